#pragma once

#include <QFileDialog>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>

class QTranslator;

// What one file dialog of the application asks for.
struct PedidoArchivo {
    enum class Modo { abrir, guardar };
    Modo modo = Modo::abrir;
    QString titulo;
    QString nombreObjeto;
    // Name filters in the application's wording ("PDF (*.pdf)"); the first is chosen.
    QStringList filtros;
    // Where the dialog starts while no file dialog of this run has chosen a file (the home
    // folder when the user has no such folder); after that, every dialog starts in the folder of
    // the last file chosen.
    QStandardPaths::StandardLocation carpeta = QStandardPaths::DocumentsLocation;
    // Saving: the file name offered, and the suffix added to a name typed without one.
    QString nombre;
    QString sufijo;
};

// Every file dialog of the application: Qt's own widget dialog (a native one would ignore the
// texts below), window-modal over `padre`'s window, deleted when it closes, with its labels and
// buttons in the application's wording. The chosen path goes to `alElegir`, which never runs
// once `receptor` is gone. Returns the dialog, already open.
QFileDialog* abrirDialogoArchivo(QWidget* padre, const PedidoArchivo& pedido,
                                 const QObject* receptor,
                                 std::function<void(const QString&)> alElegir);

// Qt's own texts of its file dialog in the application's Spanish: "archivo" where Qt's Spanish
// says "fichero", "carpeta" for "directorio", and "tú". Installed after Qt's Spanish, it answers
// first for the texts it knows and leaves every other one to Qt's.
QTranslator* crearTextosDialogoArchivo(QObject* padre);
