/*
 * Compares three snapshots of the church list by list, and the comparisons share one Hallazgo that
 * gathers the verdict. Records are matched by key through hashes, so their order within a list
 * plays no part. The flags are only ever raised, so the order in which the lists are compared does
 * not matter either.
 */
#include "MusicStore/Desenlace.h"

#include <QHash>

#include <optional>

namespace {

// What a comparison found: whether the write touched any record, and whether the backend holds
// one of them other than as it was before.
struct Hallazgo {
    bool tocado = false;
    bool llego = false;
};

// When two records share a key the last one wins, because insert replaces.
template <class T, class Clave> QHash<QString, T> porClave(const QList<T>& registros, Clave clave) {
    QHash<QString, T> r;
    for (const T& x : registros)
        r.insert(clave(x), x);
    return r;
}

template <class T> std::optional<T> buscar(const QHash<QString, T>& registros, const QString& k) {
    const auto it = registros.constFind(k);
    return it == registros.cend() ? std::nullopt : std::optional<T>(*it);
}

// One list of records, matched by their key.
template <class T, class Clave>
void comparar(const QList<T>& antes, const QList<T>& despues, const QList<T>& guardados,
              Clave clave, Hallazgo& h) {
    const QHash<QString, T> a = porClave(antes, clave);
    const QHash<QString, T> d = porClave(despues, clave);
    const QHash<QString, T> g = porClave(guardados, clave);
    const auto mirar = [&](const QString& k) {
        // An absent record is nullopt, so additions and removals show up in the same comparison as
        // edits.
        const std::optional<T> previo = buscar(a, k);
        if (previo == buscar(d, k)) return;
        h.tocado = true;
        // The backend need not match the new value: with A before and B after, a stored C also
        // counts as arrived, and only a stored A does not.
        if (previo != buscar(g, k)) h.llego = true;
    };
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        mirar(it.key());
    // Keys present on both sides were already looked at in the first loop; this one adds the
    // records that exist only afterwards.
    for (auto it = d.cbegin(); it != d.cend(); ++it)
        if (!a.contains(it.key())) mirar(it.key());
}

template <class T> QString porID(const T& x) {
    return x.id;
}

// The member-role map as records: one member's set of roles.
QList<std::pair<QString, QSet<QString>>> roles(const QMap<QString, QSet<QString>>& mapa) {
    // A member with an empty set is still a record here, different from a member without an entry.
    QList<std::pair<QString, QSet<QString>>> r;
    for (auto it = mapa.cbegin(); it != mapa.cend(); ++it)
        r.append({it.key(), it.value()});
    return r;
}

} // namespace

bool cambioGuardado(const DatosIglesia& antes, const DatosIglesia& despues,
                    const DatosIglesia& guardados) {
    Hallazgo h;
    comparar(QList{antes.iglesia}, QList{despues.iglesia}, QList{guardados.iglesia}, porID<Iglesia>,
             h);
    comparar(antes.miembros, despues.miembros, guardados.miembros, porID<Miembro>, h);
    comparar(antes.equipos, despues.equipos, guardados.equipos, porID<Equipo>, h);
    // Memberships are matched by team and member together, for example "e1/m1".
    comparar(
        antes.integrantes, despues.integrantes, guardados.integrantes,
        [](const Integrante& i) { return i.equipoID + QLatin1Char('/') + i.miembroID; }, h);
    comparar(antes.roles, despues.roles, guardados.roles, porID<RolEquipo>, h);
    comparar(
        roles(antes.miembroRoles), roles(despues.miembroRoles), roles(guardados.miembroRoles),
        [](const auto& par) { return par.first; }, h);
    comparar(antes.canciones, despues.canciones, guardados.canciones, porID<Cancion>, h);
    // A genre is its own key, so a renamed one reads as one removal plus one addition.
    comparar(
        antes.generos, despues.generos, guardados.generos, [](const QString& g) { return g; }, h);
    comparar(antes.eventos, despues.eventos, guardados.eventos, porID<Evento>, h);
    comparar(antes.itinerario, despues.itinerario, guardados.itinerario, porID<ElementoItinerario>,
             h);
    comparar(antes.asignaciones, despues.asignaciones, guardados.asignaciones, porID<Asignacion>,
             h);
    comparar(antes.anuncios, despues.anuncios, guardados.anuncios, porID<Anuncio>, h);
    return !h.tocado || h.llego;
}
