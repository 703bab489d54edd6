#pragma once

#include "MusicCore/Cancion.h"
#include "MusicUI/canciones/FormCancion.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/pdf/ArchivoPDF.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class HojaAcordes;
class MenuPDF;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class Store;

// The song sheet's control bar: the key stepper (−, the key picker, +), the offset from the
// song's own key with "Restablecer", "Solo letra" and the text-size slider. It shows the
// values it is given and reports what the user chooses; its owner keeps the state.
class ControlesTono : public QWidget {
    Q_OBJECT
public:
    explicit ControlesTono(QWidget* padre = nullptr);

    void setOriginal(const QString& original);
    void setTono(const QString& tono);
    void setTamano(double tamano);
    void setSoloLetra(bool soloLetra);
    QString tono() const { return tono_; }

    // One key step from `tono` through the offered keys; an enharmonic name counts as its
    // list key, an empty or unknown key as the first.
    static QString mover(const QString& tono, int paso);
    // "Tono original", or the signed offset from −5 to +6: "+2 semitonos", "−1 semitono".
    static QString desplazamiento(const QString& original, const QString& tono);

signals:
    void tonoElegido(const QString& tono);
    void tamanoElegido(double tamano);
    void soloLetraElegido(bool soloLetra);

private:
    void llenarSelector();
    void mostrarTexto();

    QString original_;
    QString tono_;
    QToolButton* menos_;
    QComboBox* selector_;
    QToolButton* mas_;
    QLabel* texto_;
    QPushButton* restablecer_;
    QCheckBox* soloLetra_;
    QSlider* tamano_;
};

// The detail page of one song: its header, the key controls and the chord sheet in the chosen
// key. Follows the song in place when it is saved or reloaded, keeping the chosen key,
// lyrics-only mode and an open edit sheet. The text size is the shared "tamanoLetra" setting.
class HojaCancion : public Pagina {
    Q_OBJECT
public:
    HojaCancion(Store& store, const Cancion& cancion, std::optional<QString> tonoInicial,
                QWidget* padre = nullptr);
    ~HojaCancion() override;

    QString titulo() const override { return cancion_.titulo; }
    QList<QWidget*> barra() override;

    const Cancion& cancion() const { return cancion_; }
    QString tono() const { return tono_; }
    void setTono(const QString& tono);
    bool soloLetra() const { return soloLetra_; }
    void setSoloLetra(bool soloLetra);
    HojaAcordes* hoja() const { return hoja_; }

    // Opens the edit sheet (one at a time); the sheet while it is open.
    void editar();
    FormCancion* hojaEditar() const { return editor_; }
    // The PDF file of the sheet as shown: this song in the chosen key, named after both.
    ArchivoPDF archivoPDF() const;
    // The song's video address when it may open (http or https).
    static std::optional<QUrl> enlaceVideo(const QString& texto);

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void actualizar();
    void mostrarTexto();
    void consumirHojaInicial();

    Store& store_;
    Cancion cancion_;
    std::optional<QString> tonoInicial_;
    QString tono_;
    bool soloLetra_ = false;
    QLabel* genero_;
    QLabel* tituloEtiqueta_;
    QLabel* artista_ = nullptr;
    QLabel* original_;
    // The BPM with its symbol, hidden for a song without one.
    QWidget* bpm_;
    QLabel* bpmTexto_;
    QLabel* compas_;
    ControlesTono* controles_;
    HojaAcordes* hoja_;
    QToolButton* video_;
    QToolButton* escenario_;
    MenuPDF* pdf_;
    QToolButton* editar_;
    QPointer<FormCancion> editor_;
};
