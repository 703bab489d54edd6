#pragma once

#include "BackendLocal.h"

#include "MusicCore/Asignacion.h"
#include "MusicCore/Equipo.h"
#include "MusicCore/Evento.h"
#include "MusicCore/RolEquipo.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <optional>

class Notificaciones;
class Store;

// Helpers of the journeys on the local backend.

// Runs queued rebuilds and deferred deletions, as the event loop does between two clicks.
void asentar();

// The next Sunday after today, at 10:00 in the zone.
QDateTime proximoDomingo(const QTimeZone& zona);

// A live store on the local backend, signed in as the account, its settings in the file
// `ajustes`, with the church loaded and its feed open. Without a zone, the computer's; without
// notices, the store's default.
std::unique_ptr<Store> entrarEn(const BackendLocal& backend, const BackendLocal::Cuenta& cuenta,
                                const QString& iglesia, const QString& ajustes,
                                std::optional<QTimeZone> zona = std::nullopt,
                                std::shared_ptr<Notificaciones> notificaciones = nullptr);

// A date to serve on, set up through the organizer's gateway: a team with one role "Bajo",
// the member in both, a one-off service next Sunday at 10:00 and the member's assignment on
// it, pending and not sent yet.
struct TurnoPreparado {
    Equipo equipo;
    RolEquipo rol;
    Evento evento;
    Asignacion turno;
};
TurnoPreparado prepararTurno(const BackendLocal& backend, const BackendLocal::Cuenta& organizador,
                             const QString& iglesia, const QString& miembro, const QTimeZone& zona);
