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

bool quitarRutas(Rutas& rutas, const std::function<bool(const Destino&)>& quitar) {
    bool alguna = false;
    for (auto it = rutas.begin(); it != rutas.end();) {
        alguna = it->second.removeIf(quitar) > 0 || alguna;
        it = it->second.isEmpty() ? rutas.erase(it) : std::next(it);
    }
    return alguna;
}
