// Lookups by id, the member's teams and roles, a team's members, and the permission questions.

#include "MusicStore/Store.h"

#include "MusicCore/Texto.h"

#include <QSet>

#include <algorithm>

namespace {

template <typename T>
std::optional<T> primeroCon(const QList<T>& lista, const std::optional<QString>& id) {
    if (!id) return std::nullopt;
    for (const T& registro : lista)
        if (registro.id == *id) return registro;
    return std::nullopt;
}

} // namespace

std::optional<Miembro> Store::miembro(const std::optional<QString>& id) const {
    return primeroCon(datos_.miembros, id);
}

std::optional<Equipo> Store::equipo(const std::optional<QString>& id) const {
    return primeroCon(datos_.equipos, id);
}

std::optional<Cancion> Store::cancion(const std::optional<QString>& id) const {
    return primeroCon(datos_.canciones, id);
}

std::optional<RolEquipo> Store::rol(const std::optional<QString>& id) const {
    return primeroCon(datos_.roles, id);
}

std::optional<Evento> Store::evento(const std::optional<QString>& id) const {
    return primeroCon(datos_.eventos, id);
}

QList<Equipo> Store::equipos(const QString& miembro) const {
    QSet<QString> suyos;
    for (const Integrante& i : datos_.integrantes)
        if (i.miembroID == miembro) suyos.insert(i.equipoID);
    QList<Equipo> resultado;
    for (const Equipo& e : datos_.equipos)
        if (suyos.contains(e.id)) resultado.append(e);
    return resultado;
}

QList<Miembro> Store::integrantes(const QString& equipo) const {
    struct Fila {
        Miembro miembro;
        bool lider;
    };
    QList<Fila> filas;
    for (const Integrante& i : datos_.integrantes) {
        if (i.equipoID != equipo) continue;
        if (auto m = miembro(i.miembroID)) {
            const bool lider = esLider(m->id, equipo);
            filas.append({std::move(*m), lider});
        }
    }
    std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) {
        if (a.lider != b.lider) return a.lider;
        return compararPlano(a.miembro.nombre, b.miembro.nombre) < 0;
    });
    QList<Miembro> resultado;
    resultado.reserve(filas.size());
    for (Fila& f : filas)
        resultado.append(std::move(f.miembro));
    return resultado;
}

QList<RolEquipo> Store::roles(const QString& miembro) const {
    const QSet<QString> suyos = datos_.miembroRoles.value(miembro);
    QList<RolEquipo> resultado;
    for (const RolEquipo& r : datos_.roles)
        if (suyos.contains(r.id)) resultado.append(r);
    return resultado;
}

RolApp Store::rolActual() const {
    const std::optional<Miembro> m = yo();
    return m ? m->rol : RolApp::colaborador;
}

bool Store::esAdmin() const {
    const std::optional<Miembro> m = yo();
    return m && m->rol == RolApp::admin;
}

bool Store::puedeOrganizar() const {
    return rolActual() >= RolApp::organizador;
}

bool Store::puedeDirigir() const {
    return rolActual() >= RolApp::lider;
}

bool Store::puedeAsignar(const QString& equipo) const {
    return puedeOrganizar() || esLider(datos_.yo, equipo);
}

bool Store::puedeAsignarAlgo() const {
    if (puedeOrganizar()) return true;
    return std::any_of(datos_.integrantes.begin(), datos_.integrantes.end(),
                       [&](const Integrante& i) { return i.miembroID == datos_.yo && i.esLider; });
}

bool Store::esLider(const QString& miembro, const QString& equipo) const {
    return std::any_of(datos_.integrantes.begin(), datos_.integrantes.end(),
                       [&](const Integrante& i) {
                           return i.equipoID == equipo && i.miembroID == miembro && i.esLider;
                       });
}
