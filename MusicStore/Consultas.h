#pragma once

#include "MusicCore/DatosIglesia.h"

#include <QList>
#include <QString>

#include <optional>

class Store;

// Questions about the loaded church that every area asks: records by id, who belongs where,
// and what the signed-in member may do.

// The signed-in member: the member whose id is datos().yo, absent when there is none.
std::optional<Miembro> yo(const Store& store);

// Lookups by id: the first record with that id; absent for an absent id.
std::optional<Miembro> miembro(const Store& store, const std::optional<QString>& id);
std::optional<Equipo> equipo(const Store& store, const std::optional<QString>& id);
std::optional<Cancion> cancion(const Store& store, const std::optional<QString>& id);
std::optional<RolEquipo> rol(const Store& store, const std::optional<QString>& id);
std::optional<Evento> evento(const Store& store, const std::optional<QString>& id);
// The member's teams, in team-list order.
QList<Equipo> equipos(const Store& store, const QString& miembro);
// The team's members, leaders first, then by name in plain order.
QList<Miembro> integrantes(const Store& store, const QString& equipo);
// The team roles the member holds, in role-list order.
QList<RolEquipo> roles(const Store& store, const QString& miembro);

// Permissions of the signed-in member (colaborador without a member record).
RolApp rolActual(const Store& store);
bool esAdmin(const Store& store);
bool puedeOrganizar(const Store& store);
bool puedeDirigir(const Store& store);
bool puedeAsignar(const Store& store, const QString& equipo);
// May assign in at least one team of the church (never in a church without teams).
bool puedeAsignarAlgo(const Store& store);
bool esLider(const Store& store, const QString& miembro, const QString& equipo);
