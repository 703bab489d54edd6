#pragma once

#include "MusicCore/Asignacion.h"
#include "MusicCore/Instancia.h"
#include "MusicCore/RolEquipo.h"

#include "MusicCore/RolApp.h"
#include "MusicData/Procedimientos.h"
#include "MusicData/RespuestaAvisos.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class Store;

// Who serves on a date: assignments made by hand and by the automatic fill. Every new
// assignment is unsent (pendiente, never notified) until the date's invitations go out.

// Appends a new assignment of the member to the role on that date and sends it.
void asignar(Store& store, const QString& miembro, const RolEquipo& rol,
             const Instancia& instancia);
// Removes every assignment with that id and sends the delete, even when none was held here.
void quitar(Store& store, const Asignacion& asignacion);
// Fills the free places of the event's roles the signed-in member may assign (only those of
// `equipos` when given) from the last 180 days of history; returns how many it created.
// Deterministic: the same data always give the same people.
int autoAsignar(Store& store, const Instancia& instancia,
                const std::optional<QSet<QString>>& equipos = std::nullopt);

// Notices. How many people of an event were already told is avisados (Eventos.h).

// The date's assignments that still owe their member a notice and that the signed-in member
// may send: all of them for an organizador or above, else those of the teams they lead.
QList<Asignacion> porAvisar(const Store& store, const Instancia& instancia);
// Sends the notices of a date and returns what happened, for the screen. A draft is not sent;
// with the church's e-mails off the assignments are only marked (enviarSinCorreo). One send
// per date at a time for the whole application: while one is under way, another returns an
// empty text at once and sends nothing, so nobody is e-mailed twice. Never throws.
QCoro::Task<QString> avisar(Store& store, Instancia instancia);
// Marks the date's assignments to notify as notified, here and on the backend, so they appear
// in the members' app; no e-mail. A failure takes the marks back and reloads the church.
// Never throws.
QCoro::Task<QString> enviarSinCorreo(Store& store, Instancia instancia);
// The church's invitation link; `renovar` replaces its code. Throws the backend's failure.
QCoro::Task<EnlaceInvitacion> enlaceInvitacion(Store& store, bool renovar);
// The "avisos" request that e-mails an invitation to join the church: every invitation, from
// a person's page or for a person just added, sends this one body.
QJsonObject cuerpoInvitacion(const QString& iglesia, const QString& correo, const QString& nombre,
                             RolApp rol);
// E-mails an invitation to join the church, reloads and returns the reply. Throws the
// backend's failure, and on the demo church.
QCoro::Task<RespuestaAvisos> invitar(Store& store, QString correo, QString nombre, RolApp rol);
