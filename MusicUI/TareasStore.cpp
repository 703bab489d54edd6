#include "MusicUI/TareasStore.h"

#include "MusicUI/Store.h"

#include <QPointer>

namespace {

QCoro::Task<> refrescar(QPointer<Store> store) {
    if (store) co_await store->refrescar();
}

} // namespace

// Until the live store (start-up, churches, session) is on main, only the demo store exists: it
// is ready from the start, and has neither churches to choose nor a session to end.
void arrancarEnFondo(Store&) {}

void refrescarEnFondo(Store& store) {
    refrescar(&store);
}

void elegirIglesiaEnFondo(Store&, const QString&) {}

void cerrarSesionEnFondo(Store&) {}
