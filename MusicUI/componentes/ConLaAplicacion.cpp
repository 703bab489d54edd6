#include "MusicUI/componentes/ConLaAplicacion.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>

#include <utility>

namespace {

// Main thread only, as the objects given.
QList<QPointer<QObject>>& pendientes() {
    static QList<QPointer<QObject>> objetos;
    return objetos;
}

void borrarPendientes() {
    // Newest first, as members go.
    const QList<QPointer<QObject>> objetos = std::exchange(pendientes(), {});
    for (auto it = objetos.crbegin(); it != objetos.crend(); ++it)
        delete it->data();
}

} // namespace

void borrarConLaAplicacion(QObject* objeto) {
    // Post routines run when the application object's destruction begins; each is dropped
    // once it has run, so it is added again for a later application.
    if (pendientes().isEmpty()) qAddPostRoutine(borrarPendientes);
    pendientes().append(objeto);
}
