#pragma once

#include "MusicCore/Miembro.h"

#include <QString>
#include <QStringList>

class Store;

// The people of the loaded church: adding, editing, approving and removing members, and the
// church's e-mail switch. Each action changes the local copy at once, then writes through the
// store's write path (nothing is sent on the demo church).

// A blank member of the loaded church: a new id, no name or address, colaborador, activo.
// Nothing is stored or sent.
Miembro personaNueva(const Store& store);

// Adds the member (the list stays sorted by name, localized and numeric) with a membership in
// each of `equipos` and the team roles `roles`, then inserts it, its memberships and its roles
// in that order. With `invitar`, an e-mail invitation follows; its outcome becomes `nota` or
// `error` and never undoes the member.
void crear(Store& store, const Miembro& miembro, const QStringList& equipos,
           const QStringList& roles, bool invitar);

// Replaces the member of the same id in place and sends its changed contact data, application
// role and state, in that order, each only after the previous one succeeded. Nothing when the
// member is not in the list; nothing is sent when none of those changed.
void guardarPersona(Store& store, const Miembro& miembro);

// Makes a pending member active and a member of each requested team that still exists.
void aprobar(Store& store, const Miembro& miembro);

// Removes the member with its memberships, team roles, assignments and open pages; only the
// member row is deleted on the backend.
void quitarPersona(Store& store, const Miembro& miembro);

// Switches the church's e-mails on or off.
void correos(Store& store, bool activos);

// Whether the whole text is one address: no white space (any Unicode space, a no-break space
// too) and exactly one "@", followed by a dot with text on both sides.
bool esCorreo(const QString& correo);
