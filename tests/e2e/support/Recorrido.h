#pragma once

#include <QDateTime>
#include <QTimeZone>

// Helpers of the journeys on the local backend.

// Runs queued rebuilds and deferred deletions, as the event loop does between two clicks.
void asentar();

// The next Sunday after today, at 10:00 in the zone.
QDateTime proximoDomingo(const QTimeZone& zona);
