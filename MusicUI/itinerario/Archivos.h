#pragma once

#include "MusicCore/ElementoItinerario.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QLabel;
class QPushButton;
class Indicador;
class SeccionFormulario;
class Store;

// The files of service-order items: their symbol, the button that opens one, and the part of
// the item form that attaches, changes or removes one.

namespace IconoArchivo {
// The symbol of a file by the extension of its name (or storage path): "doc.richtext" for a
// PDF, "photo", "waveform" or "film" for images, audio and video, else "doc".
QString de(const QString& nombre);
} // namespace IconoArchivo

// The uploads made while one item form is open. Shared by the form, its attachment section and
// the upload tasks, which may outlive both: an upload that ends once the form has gone
// (`cerrado`) removes its file again.
struct SubidasFormulario {
    QStringList rutas;
    bool cerrado = false;
};

// A capsule that opens a stored file: a fresh signed link each press, handed to the desktop's
// default application. Shows the paperclip (a spinner while the link is asked for) and, unless
// compact, the file's name elided in the middle.
class BotonArchivo : public QAbstractButton {
    Q_OBJECT
public:
    BotonArchivo(Store& store, const QString& ruta, const QString& nombre, bool compacto,
                 QWidget* padre = nullptr);

    QString ruta() const { return ruta_; }
    QString nombre() const { return nombre_; }
    bool abriendo() const { return pendientes_ > 0; }

    // What opens a link; by default the browser (Lanzador), whose failure becomes the
    // store's error. Tests put their own.
    using Abridor = std::function<void(const QUrl&)>;
    static void setAbridor(Abridor abridor);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    void abrir();
    void terminar();

    Store& store_;
    QString ruta_;
    QString nombre_;
    bool compacto_;
    int pendientes_ = 0;
    Indicador* giro_;
};

// The "Archivo" section of the item form: the attached file with "Cambiar" and "Quitar", or
// "Adjuntar archivo…"; an upload's progress and its error. It edits the form's working copy
// through cambiado(); the form decides what a save or a cancel does with the files.
class SeccionArchivo : public QWidget {
    Q_OBJECT
public:
    SeccionArchivo(Store& store, std::shared_ptr<SubidasFormulario> subidas,
                   QWidget* padre = nullptr);

    // The item being edited: its id names uploads, its attachment is shown.
    void setElemento(const ElementoItinerario& elemento);
    bool subiendo() const { return subiendo_; }
    const std::optional<QString>& error() const { return error_; }

    // Opens the file chooser (not blocking); its choice goes to alElegir.
    void elegir();
    // Uploads the chosen local file for the item.
    void alElegir(const QString& camino);
    // Detaches the file from the working copy; the stored file stays until a save.
    void quitar();

signals:
    // The working copy's attachment changed (both absent when removed).
    void cambiado(std::optional<QString> ruta, std::optional<QString> nombre);
    void subiendoCambiado(bool subiendo);

private:
    // Runs one upload; it holds the record, not the section, which may go first.
    static QCoro::Task<> subir(QPointer<Store> store, std::shared_ptr<SubidasFormulario> subidas,
                               QPointer<SeccionArchivo> seccion, QString camino, QString elemento);
    void alSubir(const QString& ruta, const QString& nombre);
    void terminarSubida(const std::optional<QString>& error);
    void mostrar();

    Store& store_;
    std::shared_ptr<SubidasFormulario> subidas_;
    ElementoItinerario el_;
    bool subiendo_ = false;
    std::optional<QString> error_;
    QPointer<QFileDialog> dialogo_;

    SeccionFormulario* seccion_;
    QWidget* fila_;
    QLabel* icono_;
    QLabel* nombre_;
    QWidget* hueco_;
    BotonArchivo* boton_ = nullptr;
    QPushButton* cambiar_;
    QPushButton* quitar_;
    QPushButton* adjuntar_;
    Indicador* giro_;
    QLabel* errorEtiqueta_;
};
