#pragma once

#include "BackendLocal.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <optional>

class Store;

// Helpers of the journeys on the local backend.

// Runs queued rebuilds and deferred deletions, as the event loop does between two clicks.
void asentar();

// The next Sunday after today, at 10:00 in the zone.
QDateTime proximoDomingo(const QTimeZone& zona);

// A live store on the local backend, signed in as the account, its settings in the file
// `ajustes`, with the church loaded and its feed open. Without a zone, the computer's.
std::unique_ptr<Store> entrarEn(const BackendLocal& backend, const BackendLocal::Cuenta& cuenta,
                                const QString& iglesia, const QString& ajustes,
                                std::optional<QTimeZone> zona = std::nullopt);
