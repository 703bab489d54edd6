// Lookups by id, the member's teams and roles, a team's members, and the permission questions.

#include "MusicStore/Consultas.h"

#include "MusicStore/Store.h"

#include "MusicCore/Texto.h"

#include <QSet>

#include <algorithm>

namespace {

// Answers questions about the store's data: who a member is, what they belong to and what they may
// do. The lookups by id scan a list from the front through this helper and return a copy of the
// first match, or nothing for an absent or unknown id. The permission questions build on `yo` and
// on the leader flag of the membership rows, so they follow whatever data the store holds at the
// time of the call.
template <typename T>
std::optional<T> primeroCon(const QList<T>& lista, const std::optional<QString>& id) {
    if (!id) return std::nullopt;
    for (const T& registro : lista)
        if (registro.id == *id) return registro;
    return std::nullopt;
}

} // namespace

std::optional<Miembro> yo(const Store& store) {
    if (store.datos().yo.isEmpty()) return std::nullopt;
    return miembro(store, store.datos().yo);
}

std::optional<Miembro> miembro(const Store& store, const std::optional<QString>& id) {
    return primeroCon(store.datos().miembros, id);
}

std::optional<Equipo> equipo(const Store& store, const std::optional<QString>& id) {
    return primeroCon(store.datos().equipos, id);
}

std::optional<Cancion> cancion(const Store& store, const std::optional<QString>& id) {
    return primeroCon(store.datos().canciones, id);
}

std::optional<RolEquipo> rol(const Store& store, const std::optional<QString>& id) {
    return primeroCon(store.datos().roles, id);
}

std::optional<Evento> evento(const Store& store, const std::optional<QString>& id) {
    return primeroCon(store.datos().eventos, id);
}

// Collects the team ids first, then walks the church's teams: the result keeps their order,
// repeated membership rows add nothing, and ids of teams not in the data drop out.
QList<Equipo> equipos(const Store& store, const QString& miembro) {
    QSet<QString> suyos;
    for (const Integrante& i : store.datos().integrantes)
        if (i.miembroID == miembro) suyos.insert(i.equipoID);
    QList<Equipo> resultado;
    for (const Equipo& e : store.datos().equipos)
        if (suyos.contains(e.id)) resultado.append(e);
    return resultado;
}

QList<Miembro> integrantes(const Store& store, const QString& equipo) {
    struct Fila {
        Miembro miembro;
        bool lider;
    };
    QList<Fila> filas;
    for (const Integrante& i : store.datos().integrantes) {
        if (i.equipoID != equipo) continue;
        // A row whose member is not in the data is skipped.
        if (auto m = miembro(store, i.miembroID)) {
            const bool lider = esLider(store, m->id, equipo);
            // `m` is moved from here, so its id has to be used before this.
            filas.append({std::move(*m), lider});
        }
    }
    std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) {
        // Leaders come first, then names in plain order: a leader named Zoe goes before Ana, who
        // does not lead.
        if (a.lider != b.lider) return a.lider;
        return compararPlano(a.miembro.nombre, b.miembro.nombre) < 0;
    });
    QList<Miembro> resultado;
    resultado.reserve(filas.size());
    for (Fila& f : filas)
        resultado.append(std::move(f.miembro));
    return resultado;
}

QList<RolEquipo> roles(const Store& store, const QString& miembro) {
    // A member without an entry gets an empty set, and so no roles.
    const QSet<QString> suyos = store.datos().miembroRoles.value(miembro);
    QList<RolEquipo> resultado;
    for (const RolEquipo& r : store.datos().roles)
        if (suyos.contains(r.id)) resultado.append(r);
    return resultado;
}

RolApp rolActual(const Store& store) {
    const std::optional<Miembro> m = yo(store);
    // Without a member record the role falls back to `colaborador`, and the comparisons below work
    // with that.
    return m ? m->rol : RolApp::colaborador;
}

bool esAdmin(const Store& store) {
    const std::optional<Miembro> m = yo(store);
    return m && m->rol == RolApp::admin;
}

bool puedeOrganizar(const Store& store) {
    // Relies on the order of the `RolApp` values: reordering them changes who may organize.
    return rolActual(store) >= RolApp::organizador;
}

bool puedeDirigir(const Store& store) {
    return rolActual(store) >= RolApp::lider;
}

bool puedeAsignar(const Store& store, const QString& equipo) {
    // An organizer may assign in any team, others only in a team they lead.
    return puedeOrganizar(store) || esLider(store, store.datos().yo, equipo);
}

bool puedeAsignarAlgo(const Store& store) {
    // Only teams the church has count: without teams there is nothing to assign.
    const QList<Equipo>& equipos = store.datos().equipos;
    return std::any_of(equipos.begin(), equipos.end(),
                       [&](const Equipo& e) { return puedeAsignar(store, e.id); });
}

bool esLider(const Store& store, const QString& miembro, const QString& equipo) {
    const QList<Integrante>& integrantes = store.datos().integrantes;
    return std::any_of(integrantes.begin(), integrantes.end(), [&](const Integrante& i) {
        // All three must hold in the same row, so leading another team does not count.
        return i.equipoID == equipo && i.miembroID == miembro && i.esLider;
    });
}
