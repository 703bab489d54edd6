#pragma once

#include "MusicUI/pdf/ArchivoPDF.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QToolButton>

#include <functional>

class QUrl;

// What the share items ask of the desktop. The program's own ones by default; tests stand in.
struct Escritorio {
    // Opens a file with the desktop's default application; `siFalla` runs when nothing could,
    // at once or once the launcher failed.
    std::function<void(const QUrl& archivo, std::function<void()> siFalla)> abrir;
    // Shows a file selected in the file manager (freedesktop FileManager1), else opens its
    // folder; `siFalla` runs when neither could.
    std::function<void(const QString& ruta, std::function<void()> siFalla)> mostrar;
    // Starts a program with an argument list, never through a shell; false when it could not.
    std::function<bool(const QString& programa, const QStringList& argumentos)> lanzar;

    static Escritorio sistema();
};

// The toolbar's "PDF" menu: save the file through a save dialog, or share it (open it, show it
// in the file manager, attach it to a new e-mail, copy it). The file is built anew each time,
// from the value `archivo` gives at that moment. A failure shows an alert; nothing is written
// for an empty document.
class MenuPDF : public QToolButton {
    Q_OBJECT
public:
    explicit MenuPDF(std::function<ArchivoPDF()> archivo, QWidget* padre = nullptr);

    // "Guardar PDF…": the save dialog, with the file's name suggested (one at a time).
    void guardar();
    // The share items.
    void abrir();
    void mostrarEnCarpeta();
    void enviarPorCorreo();
    void copiar();

    // The open save dialog and the last failure's alert; null when none.
    QFileDialog* dialogo() const { return dialogo_; }
    QMessageBox* alerta() const { return alerta_; }

    static void setEscritorio(Escritorio escritorio);
    static const Escritorio& escritorio();

private:
    // The file written to a new private temporary folder; empty after a failure (shown).
    QString temporal();
    // The alert: what failed (its heading) and why.
    void fallo(const QString& titulo, const QString& mensaje);

    std::function<ArchivoPDF()> archivo_;
    QPointer<QFileDialog> dialogo_;
    QPointer<QMessageBox> alerta_;
};
