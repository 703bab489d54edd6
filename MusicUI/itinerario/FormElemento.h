#pragma once

#include "MusicCore/Cancion.h"
#include "MusicCore/ElementoItinerario.h"
#include "MusicCore/Instancia.h"
#include "MusicCore/Miembro.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"
#include "MusicUI/itinerario/Archivos.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class CampoLineas;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Store;

// The sheet that adds or edits one item of a date's order of service on a working copy: the
// title (for a song, the song from the library and its key), the minutes, the section it
// belongs to, the person in charge, the singers, notes and an attached file. Nothing reaches
// the store until "Agregar"/"Guardar", or "Quitar" of an existing item. Files uploaded while
// the sheet is open and not kept by the save are removed again, however the sheet goes.
class FormElemento : public HojaFormulario {
    Q_OBJECT
public:
    FormElemento(Store& store, const ElementoItinerario& elemento, bool nuevo,
                 const Instancia& instancia, QWidget* padre);
    ~FormElemento() override;

    const ElementoItinerario& elemento() const { return el_; }
    bool nuevo() const { return nuevo_; }
    bool subiendo() const { return subiendo_; }
    const std::shared_ptr<SubidasFormulario>& subidas() const { return subidas_; }
    QMessageBox* preguntaBorrar() const { return pregunta_; }

    // The rules of the form, free of widgets.
    // "Agregar canción", "Editar sección".
    static QString tituloPara(ElementoItinerario::Tipo tipo, bool nuevo);
    // Active members, those of the event's teams first, each group in the store's order.
    static QList<Miembro> personas(const Store& store, const Instancia& instancia);
    // The library songs offered for a search: all (the first 6) for an empty text, else those
    // whose title or artist contains it, accents and case aside (the first 12).
    static QList<Cancion> cancionesPara(const QList<Cancion>& biblioteca, const QString& buscar);
    // A song item needs its song id; any other a title beyond spaces and tabs.
    static bool valido(const ElementoItinerario& elemento);

    // Shows the delete question (existing items).
    void preguntarBorrar();

private:
    void construir();
    void programar();
    void refrescar();
    void llenarCancion();
    void llenarCantantes();
    void llenarListas();
    void actualizarGuardar();
    void alternarCantante(const QString& id);
    void guardar();
    // Once, whichever way the sheet goes.
    void irse();

    Store& store_;
    ElementoItinerario el_;
    bool nuevo_;
    Instancia instancia_;
    const std::optional<QString> rutaOriginal_;
    QString buscar_;
    QString duracion_;
    std::shared_ptr<SubidasFormulario> subidas_;
    bool subiendo_ = false;
    bool guardado_ = false;
    bool ido_ = false;
    RefrescoAgrupado refresco_{this, &FormElemento::refrescar};

    QWidget* bloqueCancion_ = nullptr;
    QVBoxLayout* filasCancion_ = nullptr;
    QLineEdit* buscarCampo_ = nullptr;
    QComboBox* tono_ = nullptr;
    CampoTexto* titulo_ = nullptr;
    CampoNumero* duracionCampo_ = nullptr;
    QComboBox* dentroDe_ = nullptr;
    QWidget* filaDentroDe_ = nullptr;
    SeccionFormulario* datos_ = nullptr;
    QComboBox* responsable_ = nullptr;
    SeccionFormulario* cantantes_ = nullptr;
    QWidget* cajaCantantes_ = nullptr;
    CampoLineas* notas_ = nullptr;
    SeccionArchivo* archivo_ = nullptr;
    QPointer<QMessageBox> pregunta_;
};
