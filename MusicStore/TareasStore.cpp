/*
 * Launches store coroutines without awaiting them. The public functions return at once, while each
 * coroutine keeps its own QPointer and does nothing if the store is already gone.
 */
#include "MusicStore/TareasStore.h"

#include "MusicStore/Store.h"

#include <QPointer>

namespace {

// The pointer is taken by value so that it lives in the coroutine's frame after the caller has
// returned.
QCoro::Task<> arrancar(QPointer<Store> store) {
    if (store) co_await store->arrancar();
}

QCoro::Task<> refrescar(QPointer<Store> store, bool avisar) {
    if (store) co_await store->reintentar(avisar);
}

QCoro::Task<> elegirIglesia(QPointer<Store> store, QString iglesia) {
    if (store) co_await store->elegirIglesia(iglesia);
}

QCoro::Task<> cerrarSesion(QPointer<Store> store) {
    if (store) co_await store->cerrarSesion();
}

} // namespace

void arrancarEnFondo(Store& store) {
    arrancar(&store);
}

void refrescarEnFondo(Store& store, bool avisar) {
    refrescar(&store, avisar);
}

void elegirIglesiaEnFondo(Store& store, const QString& iglesia) {
    elegirIglesia(&store, iglesia);
}

void cerrarSesionEnFondo(Store& store) {
    cerrarSesion(&store);
}
