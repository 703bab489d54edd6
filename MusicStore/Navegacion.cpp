// The store's navigation between sections and detail screens.

#include "MusicStore/Navegacion.h"

#include "MusicStore/Store.h"

void ir(Store& store, const Destino& destino, std::optional<Seccion> seccion) {
    const Seccion destinoSeccion = seccion.value_or(store.seccion().value_or(Seccion::inicio));
    Rutas rutas = store.rutas();
    // Another section opens on this target alone.
    if (store.seccion() != destinoSeccion) rutas.erase(destinoSeccion);
    rutas[destinoSeccion].append(destino);
    store.setNavegacion(destinoSeccion, std::move(rutas));
}
