#pragma once

#include "MusicCore/Equipo.h"
#include "MusicCore/RolEquipo.h"

#include <QList>
#include <QString>
#include <QStringList>

class Store;

// Teams, their memberships and their roles. The actions check no right themselves: screens
// offer them by the rules of Consultas (puedeOrganizar, esLider).

// A blank team of the loaded church, placed after every team; not stored.
Equipo equipoNuevo(const Store& store);
// Replaces the team of the same id, keeping its place, or appends it; saves it.
void guardar(Store& store, const Equipo& equipo);
// Drops the team from the list and every route to it; saves it inactive. Its memberships,
// roles and announcements stay.
void archivar(Store& store, const Equipo& equipo);

// Adds the members not yet in the team, in order, as non-leaders; one save each.
void agregar(Store& store, const QStringList& miembros, const QString& equipo);
// Takes the member out of the team with the member's roles of that team, in one write;
// their assignments stay.
void quitar(Store& store, const QString& miembro, const QString& equipo);
// Sets the membership's leader flag; nothing at all when the member is not in the team.
void hacerLider(Store& store, const QString& miembro, const QString& equipo, bool valor);

// The roles of a team, in role-list order.
QList<RolEquipo> rolesDe(const Store& store, const QString& equipo);
// How many people hold the role (members of any team).
qsizetype titulares(const Store& store, const QString& rol);
// A blank role of the team: no maximum, nothing combined; not stored.
RolEquipo rolNuevo(const Store& store, const QString& equipo);
// Stores the role with its combinations narrowed to existing roles of its team, and mirrors
// them on every other role; saves the role, then each role that changed.
void guardar(Store& store, const RolEquipo& rol);
// Removes the role, its id from every other role's combinations and from every member's roles,
// in one change; deletes it, then saves the roles whose combinations changed.
void borrar(Store& store, const RolEquipo& rol);
bool tiene(const Store& store, const QString& miembro, const QString& rol);
// Withdraws the role from the member, or grants it (making them a member of its team first
// when they are not).
void alternar(Store& store, const RolEquipo& rol, const QString& miembro);
