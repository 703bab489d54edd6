// Songs: saving and archiving, the assistant's settings and proposals, and the stage openers.

#include "MusicStore/Canciones.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Itinerario.h"
#include "MusicStore/Store.h"

#include "MusicCore/Texto.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"

#include <QPointer>

#include <algorithm>

// Saves and archives songs by editing the store's data through `cambiarDatos` first and then
// passing a task for the server to `enviar`. The assistant functions await the server directly
// instead: one puts the settings in the store, the other returns a proposal without storing it.
// The stage functions turn a single song, or the song items of a date's order of service, into an
// `Escenario` and set it on the store.
void guardar(Store& store, const Cancion& cancion) {
    bool generoNuevo = false;
    store.cambiarDatos([&](DatosIglesia& datos) {
        // Compared after the sort to tell whether anything changed: saving an identical song into
        // a list already in order returns false.
        const QList<Cancion> antes = datos.canciones;
        const auto it = std::find_if(datos.canciones.begin(), datos.canciones.end(),
                                     [&](const Cancion& c) { return c.id == cancion.id; });
        if (it == datos.canciones.end())
            datos.canciones.append(cancion);
        else
            *it = cancion;
        std::stable_sort(datos.canciones.begin(), datos.canciones.end(),
                         [](const Cancion& a, const Cancion& b) {
                             return compararLocal(a.titulo, b.titulo) < 0;
                         });
        // Case-sensitive on purpose: "rock" next to "Rock" is a genre of its own.
        generoNuevo = !cancion.genero.isEmpty() && !datos.generos.contains(cancion.genero);
        if (generoNuevo) {
            datos.generos.append(cancion.genero);
            std::stable_sort(
                datos.generos.begin(), datos.generos.end(),
                [](const QString& a, const QString& b) { return compararPlano(a, b) < 0; });
        }
        return generoNuevo || datos.canciones != antes;
    });
    // The church id is copied now, so a new genre goes to the church shown when saving, even if
    // another is chosen before the task runs.
    store.enviar([cancion, generoNuevo,
                  iglesia = store.datos().iglesia.id](Servidor& servidor) -> QCoro::Task<> {
        if (generoNuevo) co_await servidor.agregarGenero(cancion.genero, iglesia);
        co_await servidor.guardar(cancion);
    });
}

void archivar(Store& store, const Cancion& cancion) {
    store.cambiarDatos([&](DatosIglesia& datos) {
        return datos.canciones.removeIf([&](const Cancion& c) { return c.id == cancion.id; }) > 0;
    });
    // Sent even when the local library did not hold the song.
    store.enviar([id = cancion.id](Servidor& servidor) { return servidor.archivar(id); });
}

QCoro::Task<> cargarClaude(Store& store) {
    const std::shared_ptr<Servidor> servidor = store.servidorCompartido();
    if (!servidor) co_return;
    // During the wait the store may be destroyed or show another church: the shared pointer keeps
    // the server alive, and `vivo` tells whether the store still exists.
    QPointer<Store> vivo(&store);
    const QString iglesia = store.datos().iglesia.id;
    std::optional<AjustesClaude> ajustes;
    try {
        ajustes = co_await servidor->ajustesClaude(iglesia);
    } catch (...) {
        // Settings that cannot be read are no settings; the screens show no failure.
        ajustes.reset();
    }
    // Another church's settings (after a switch or a sign-out meanwhile) are not these.
    if (!vivo || vivo->datos().iglesia.id != iglesia) co_return;
    vivo->setClaude(std::move(ajustes));
}

QCoro::Task<PropuestaCancion> completarCancion(Store& store, QString titulo, QString artista,
                                               QString letra) {
    const std::shared_ptr<Servidor> servidor = store.servidorCompartido();
    if (!servidor)
        throw ErrorMusic(QStringLiteral("Claude no está disponible en la iglesia de ejemplo."));
    // The store is read only before the wait, so nothing after it depends on the store still being
    // there.
    PropuestaCancion propuesta = co_await servidor->completarCancion(
        store.datos().iglesia.id, std::move(titulo), std::move(artista), std::move(letra));
    co_return propuesta;
}

QList<PiezaEscenario> piezas(const Store& store, const Instancia& instancia) {
    QList<PiezaEscenario> resultado;
    for (const ElementoItinerario& e : itinerario(store, instancia)) {
        if (e.tipo != ElementoItinerario::Tipo::cancion || !e.cancionID) continue;
        const std::optional<Cancion> c = cancion(store, e.cancionID);
        if (!c) continue;
        // An item in A of a song in G plays in A; an item with no key of its own plays in G.
        resultado.append({*e.cancionID, e.tono.isEmpty() ? c->tono : e.tono});
    }
    return resultado;
}

void abrirEscenario(Store& store, const Cancion& cancion, const QString& tono) {
    store.setEscenario(Escenario{store.nuevoID(), cancion.titulo, {{cancion.id, tono}}, 0});
}

void abrirEscenario(Store& store, const Instancia& instancia, qint64 desde) {
    const QList<PiezaEscenario> lista = piezas(store, instancia);
    // With no pieces the upper bound below would be -1, under the lower bound 0, which
    // `std::clamp` does not allow.
    if (lista.isEmpty()) return;
    // The index counts pieces, not items of the order of service. With three pieces, 7 becomes 2
    // and -1 becomes 0.
    const qint64 inicio = std::clamp<qint64>(desde, 0, lista.size() - 1);
    store.setEscenario(Escenario{store.nuevoID(), instancia.evento.titulo, lista, inicio});
}
