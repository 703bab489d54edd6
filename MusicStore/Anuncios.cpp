// Announcements: who may publish and edit them, who sees which, and saving, pinning, deleting.

#include "MusicStore/Anuncios.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Store.h"

#include "MusicData/Servidor.h"

#include <QSet>

#include <algorithm>

namespace {

// Pinned first, then newest first; equal ones keep their list order.
QList<Anuncio> ordenar(QList<Anuncio> anuncios) {
    std::stable_sort(anuncios.begin(), anuncios.end(), [](const Anuncio& a, const Anuncio& b) {
        if (a.fijado != b.fijado) return a.fijado;
        return a.creado > b.creado;
    });
    return anuncios;
}

} // namespace

bool puedeAnunciar(const Store& store) {
    return rolActual(store) >= RolApp::lider;
}

bool puedeEditar(const Store& store, const Anuncio& anuncio) {
    return (anuncio.autorID && *anuncio.autorID == store.datos().yo) || esAdmin(store);
}

QList<Anuncio> anunciosParaMi(const Store& store) {
    const DatosIglesia& datos = store.datos();
    QSet<QString> misEquipos;
    for (const Equipo& e : equipos(store, datos.yo))
        misEquipos.insert(e.id);
    const bool organiza = puedeOrganizar(store);
    QList<Anuncio> resultado;
    for (const Anuncio& a : datos.anuncios) {
        const bool visible = a.audiencia != Anuncio::Audiencia::equipo || organiza ||
                             (a.autorID && *a.autorID == datos.yo) ||
                             (a.equipoID && misEquipos.contains(*a.equipoID));
        if (visible) resultado.append(a);
    }
    return ordenar(std::move(resultado));
}

QList<Anuncio> anuncios(const Store& store, const QString& equipo) {
    QList<Anuncio> resultado;
    for (const Anuncio& a : store.datos().anuncios)
        if (a.audiencia == Anuncio::Audiencia::equipo && a.equipoID == equipo) resultado.append(a);
    return ordenar(std::move(resultado));
}

Anuncio anuncioNuevo(const Store& store, std::optional<QString> equipo) {
    Anuncio a;
    a.id = store.nuevoID();
    a.autorID = store.datos().yo;
    a.audiencia = equipo ? Anuncio::Audiencia::equipo : Anuncio::Audiencia::todos;
    a.equipoID = std::move(equipo);
    a.fijado = false;
    a.creado = store.ahora();
    a.avisar = true;
    return a;
}

void guardar(Store& store, const Anuncio& anuncio) {
    Anuncio copia = anuncio;
    if (copia.audiencia != Anuncio::Audiencia::equipo) copia.equipoID.reset();
    if (copia.audiencia != Anuncio::Audiencia::evento) copia.eventoID.reset();
    Anuncio escrito = copia;
    store.cambiarDatos([&](DatosIglesia& datos) {
        const auto it = std::find_if(datos.anuncios.begin(), datos.anuncios.end(),
                                     [&](const Anuncio& a) { return a.id == copia.id; });
        if (it == datos.anuncios.end()) {
            datos.anuncios.append(copia);
            return true;
        }
        // Loaded announcements always read `avisar` on, and the backend notifies when the flag
        // turns on: an edit or a pin of an existing one must not ask for the notice again.
        escrito.avisar = false;
        if (*it == copia) return false;
        *it = copia;
        return true;
    });
    store.enviar([escrito, iglesia = store.datos().iglesia.id](Servidor& servidor) {
        return servidor.guardar(escrito, iglesia);
    });
}

void fijar(Store& store, const Anuncio& anuncio, bool fijado) {
    Anuncio copia = anuncio;
    copia.fijado = fijado;
    guardar(store, copia);
}

void borrar(Store& store, const Anuncio& anuncio) {
    store.cambiarDatos([&](DatosIglesia& datos) {
        return datos.anuncios.removeIf([&](const Anuncio& a) { return a.id == anuncio.id; }) > 0;
    });
    store.enviar([id = anuncio.id](Servidor& servidor) { return servidor.borrarAnuncio(id); });
}
