#pragma once

#include "MusicCore/Equipo.h"
#include "MusicUI/componentes/Formularios.h"

#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <functional>

class CampoTexto;
class IconoEquipo;
class QPlainTextEdit;
class QToolButton;
class Store;

// The two palettes a team's look is chosen from. The symbol names are stored data shared with
// other clients; each has an icon in the symbol table (unknown stored names draw its fallback).
namespace Apariencia {
const QStringList& colores();
const QStringList& simbolos();
} // namespace Apariencia

// The sheet that creates or edits a team: name, description, colour and symbol, with a live
// preview; organizers and admins archive an existing team from here. Works on its own copy.
class FormEquipo : public HojaFormulario {
    Q_OBJECT
public:
    FormEquipo(Store& store, const Equipo& equipo, bool nuevo, QWidget* padre);

    const Equipo& equipo() const { return e_; }
    bool nuevo() const { return nuevo_; }
    // Run with the saved copy after a new team is saved.
    void setAlCrear(std::function<void(const Equipo&)> alCrear) { alCrear_ = std::move(alCrear); }

    CampoTexto* campoNombre() const { return nombre_; }
    QPlainTextEdit* campoDescripcion() const { return descripcion_; }
    IconoEquipo* vistaPrevia() const { return vista_; }
    QPushButton* botonArchivar() const { return archivar_; } // nullptr when not offered
    QMessageBox* confirmacion() const { return confirmacion_; }
    // The swatch of a palette colour, the tile of a palette symbol.
    QToolButton* muestra(const QString& color) const;
    QToolButton* icono(const QString& simbolo) const;
    // Which swatch and tile are marked chosen; empty when none is.
    QString colorElegido() const;
    QString simboloElegido() const;

    // Whether a name trimmed of spaces and tabs leaves anything.
    static bool nombreValido(const QString& nombre);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void guardar();
    void preguntarArchivar();
    void actualizar();
    void ajustarDescripcion();

    Store& store_;
    Equipo e_;
    bool nuevo_;
    std::function<void(const Equipo&)> alCrear_;
    IconoEquipo* vista_;
    CampoTexto* nombre_;
    QPlainTextEdit* descripcion_;
    QList<QToolButton*> muestras_;
    QList<QToolButton*> iconos_;
    QPushButton* archivar_ = nullptr;
    QPointer<QMessageBox> confirmacion_;
};
