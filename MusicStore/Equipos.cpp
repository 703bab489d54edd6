// Teams, memberships and roles: blank records for the forms, saving and archiving teams, who
// belongs and who leads, and roles with their combinations kept symmetric.

#include "MusicStore/Equipos.h"

#include "MusicStore/Store.h"

#include "MusicData/Servidor.h"

#include <algorithm>

namespace {

// Matches by id and overwrites the first hit in place, so an edited record keeps its position; an
// unknown id goes to the end.
template <typename T> void reemplazarOAgregar(QList<T>& lista, const T& registro) {
    const auto it =
        std::find_if(lista.begin(), lista.end(), [&](const T& r) { return r.id == registro.id; });
    if (it != lista.end())
        *it = registro;
    else
        lista.append(registro);
}

// Yields end() when the member is not in the team. The iterator points into the list itself, so it
// must not be used after the list grows or shrinks.
QList<Integrante>::iterator membresia(QList<Integrante>& lista, const QString& miembro,
                                      const QString& equipo) {
    return std::find_if(lista.begin(), lista.end(), [&](const Integrante& i) {
        return i.equipoID == equipo && i.miembroID == miembro;
    });
}

} // namespace

Equipo equipoNuevo(const Store& store) {
    const DatosIglesia& datos = store.datos();
    Equipo e;
    e.id = store.nuevoID();
    e.iglesiaID = datos.iglesia.id;
    e.activo = true;
    if (datos.equipos.isEmpty()) {
        e.orden = 1;
    } else {
        // Starting from the first team's order instead of 0 keeps the result right when all are
        // negative: -3 and -2 give -1. Orders 1, 2.5 and 7 give 8.
        double mayor = datos.equipos.first().orden;
        for (const Equipo& otro : datos.equipos)
            mayor = std::max(mayor, otro.orden);
        e.orden = mayor + 1;
    }
    return e;
}

void guardar(Store& store, const Equipo& equipo) {
    store.cambiarDatos([&](DatosIglesia& datos) {
        reemplazarOAgregar(datos.equipos, equipo);
        return true;
    });
    // The call holds its own copy of the team, so it does not lean on the caller's reference.
    store.enviar([equipo](Servidor& s) { return s.guardar(equipo); });
}

void archivar(Store& store, const Equipo& equipo) {
    Equipo archivado = equipo;
    archivado.activo = false;
    // Routes are removed by equality, which for a team means case and id; a person's route with
    // the same id stays.
    const Destino ruta = Destino::aEquipo(equipo.id);
    Rutas rutas = store.rutas();
    for (auto& [seccion, pila] : rutas)
        pila.removeAll(ruta);
    // The list and the routes change in one call, so no route is left pointing at a team that has
    // already gone from the list.
    store.cambiarDatos(
        [&](DatosIglesia& datos) {
            return datos.equipos.removeIf([&](const Equipo& e) { return e.id == equipo.id; }) > 0;
        },
        std::move(rutas));
    // Sent even if the team was not in the local list; only the flag differs from the record
    // passed in.
    store.enviar([archivado](Servidor& s) { return s.guardar(archivado); });
}

void agregar(Store& store, const QStringList& miembros, const QString& equipo) {
    QList<Integrante> nuevos;
    store.cambiarDatos([&](DatosIglesia& datos) {
        for (const QString& m : miembros) {
            // Checked against the list as it grows, so an id given twice in miembros is added only
            // once.
            if (membresia(datos.integrantes, m, equipo) != datos.integrantes.end()) continue;
            nuevos.append(Integrante(equipo, m, false));
            datos.integrantes.append(nuevos.last());
        }
        return !nuevos.isEmpty();
    });
    // Handed over even when empty: the write path counts it like any other.
    store.enviar([nuevos, iglesia = store.datos().iglesia.id](Servidor& s) -> QCoro::Task<> {
        // The saves run one after another in the order of the additions. If one throws, the rest
        // are not sent.
        for (const Integrante& i : nuevos)
            co_await s.agregar(i, iglesia);
    });
}

void quitar(Store& store, const QString& miembro, const QString& equipo) {
    store.cambiarDatos([&](DatosIglesia& datos) {
        bool cambio = datos.integrantes.removeIf([&](const Integrante& i) {
            return i.equipoID == equipo && i.miembroID == miembro;
        }) > 0;
        // Looked up with find, because operator[] would create an empty entry for a member without
        // roles.
        const auto entrada = datos.miembroRoles.find(miembro);
        if (entrada != datos.miembroRoles.end()) {
            // The removal stands before the ||. The other way round, once cambio was true the
            // remaining roles of the team would be skipped and stay with the member. Roles of
            // other teams are untouched.
            for (const RolEquipo& r : datos.roles)
                if (r.equipoID == equipo) cambio = entrada->remove(r.id) || cambio;
        }
        return cambio;
    });
    // One backend call for the roles and the membership: a refusal leaves both, never a member
    // stripped of their roles.
    store.enviar([miembro, equipo](Servidor& s) { return s.quitarDelEquipo(miembro, equipo); });
}

void hacerLider(Store& store, const QString& miembro, const QString& equipo, bool valor) {
    // Takes a copy of the membership after the change, so that the backend receives the whole
    // record; it stays empty when there is no membership.
    std::optional<Integrante> escrito;
    store.cambiarDatos([&](DatosIglesia& datos) {
        const auto it = membresia(datos.integrantes, miembro, equipo);
        if (it == datos.integrantes.end()) return false;
        // Setting the flag to the value it already has reports no local change, yet the membership
        // is still sent.
        const bool cambio = it->esLider != valor;
        it->esLider = valor;
        escrito = *it;
        return cambio;
    });
    if (!escrito) return;
    store.enviar([integrante = *escrito](Servidor& s) { return s.lider(integrante); });
}

QList<RolEquipo> rolesDe(const Store& store, const QString& equipo) {
    QList<RolEquipo> resultado;
    for (const RolEquipo& r : store.datos().roles)
        if (r.equipoID == equipo) resultado.append(r);
    return resultado;
}

// The map has one entry per member, so counting the sets that contain the role counts each person
// once. An unknown role gives 0.
qsizetype titulares(const Store& store, const QString& rol) {
    const auto& miembroRoles = store.datos().miembroRoles;
    return std::count_if(miembroRoles.begin(), miembroRoles.end(),
                         [&](const QSet<QString>& suyos) { return suyos.contains(rol); });
}

RolEquipo rolNuevo(const Store& store, const QString& equipo) {
    return RolEquipo(store.nuevoID(), equipo, QString(), std::nullopt);
}

void guardar(Store& store, const RolEquipo& rol) {
    // The role goes out as passed in; the local copy keeps only combinations that still name
    // a role of its team.
    QList<RolEquipo> escritos{rol};
    store.cambiarDatos([&](DatosIglesia& datos) {
        RolEquipo filtrado = rol;
        // Drops ids of deleted roles and of roles from other teams, so that the mirroring below
        // works on combinations that can exist.
        filtrado.combinables.removeIf([&](const QString& id) {
            return std::none_of(datos.roles.begin(), datos.roles.end(), [&](const RolEquipo& r) {
                return r.id == id && r.equipoID == rol.equipoID;
            });
        });
        reemplazarOAgregar(datos.roles, filtrado);
        // Makes the relation mutual. If A was combined with B and is now saved with C instead, B
        // loses A and C gains it, and both are queued after A. A role that already agrees is
        // neither changed nor sent. Roles of other teams never appear in the filtered list, so a
        // mention of this role there is removed too.
        for (RolEquipo& otro : datos.roles) {
            if (otro.id == rol.id) continue;
            const bool debe = filtrado.combinables.contains(otro.id);
            const bool lista = otro.combinables.contains(rol.id);
            if (debe == lista) continue;
            if (debe)
                otro.combinables.append(rol.id);
            else
                otro.combinables.removeAll(rol.id);
            escritos.append(otro);
        }
        return true;
    });
    store.enviar([escritos, iglesia = store.datos().iglesia.id](Servidor& s) -> QCoro::Task<> {
        for (const RolEquipo& r : escritos)
            co_await s.guardar(r, iglesia);
    });
}

void borrar(Store& store, const RolEquipo& rol) {
    // Every trace of the role goes in the same change, and the roles that named it are saved
    // without it, so a reload does not bring the dead id back into their combinations.
    QList<RolEquipo> cambiados;
    store.cambiarDatos([&](DatosIglesia& datos) {
        bool cambio = datos.roles.removeIf([&](const RolEquipo& r) { return r.id == rol.id; }) > 0;
        for (RolEquipo& otro : datos.roles) {
            // Only the roles that really named the deleted one are collected for saving.
            if (otro.combinables.removeAll(rol.id) == 0) continue;
            cambiados.append(otro);
            cambio = true;
        }
        // The removal comes before the || so that it runs for every member, even once a change has
        // been noted. A set that becomes empty keeps its entry.
        for (QSet<QString>& suyos : datos.miembroRoles)
            cambio = suyos.remove(rol.id) || cambio;
        return cambio;
    });
    store.enviar(
        [id = rol.id, cambiados, iglesia = store.datos().iglesia.id](Servidor& s) -> QCoro::Task<> {
            co_await s.borrarRol(id);
            for (const RolEquipo& r : cambiados)
                co_await s.guardar(r, iglesia);
        });
}

// Uses constFind so that asking about a member without roles adds nothing to the map; the answer
// is then false.
bool tiene(const Store& store, const QString& miembro, const QString& rol) {
    const auto& miembroRoles = store.datos().miembroRoles;
    const auto it = miembroRoles.constFind(miembro);
    return it != miembroRoles.constEnd() && it->contains(rol);
}

// The direction is decided from the local data before anything changes. Withdrawing leaves the
// membership alone, so toggling twice for someone outside the team ends with the role gone but the
// person still a member.
void alternar(Store& store, const RolEquipo& rol, const QString& miembro) {
    const QString iglesia = store.datos().iglesia.id;
    if (tiene(store, miembro, rol.id)) {
        store.cambiarDatos([&](DatosIglesia& datos) {
            datos.miembroRoles[miembro].remove(rol.id);
            return true;
        });
        store.enviar([id = rol.id, miembro](Servidor& s) { return s.quitar(id, miembro); });
        return;
    }
    std::optional<Integrante> nueva;
    store.cambiarDatos([&](DatosIglesia& datos) {
        if (membresia(datos.integrantes, miembro, rol.equipoID) == datos.integrantes.end()) {
            nueva = Integrante(rol.equipoID, miembro, false);
            datos.integrantes.append(*nueva);
        }
        // Here operator[] is wanted: it creates the set for a member who had no roles yet.
        datos.miembroRoles[miembro].insert(rol.id);
        return true;
    });
    store.enviar([nueva, id = rol.id, miembro, iglesia](Servidor& s) -> QCoro::Task<> {
        // The membership goes first, and the role is granted only once that call has succeeded.
        if (nueva) co_await s.agregar(*nueva, iglesia);
        co_await s.dar(id, miembro, iglesia);
    });
}
