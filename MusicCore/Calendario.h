#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

// Turning local days and clock times into instants. Every place that rebuilds an instant from
// a day and a clock time goes through instanteLocal, so the expansion of a series and the
// per-date keys read back from storage agree.

// The instant (UTC) at which the clocks of `zona` show `hora` on `dia`. In a daylight-saving
// gap it is the next time that exists (the end of the gap); for a clock time that happens twice
// it is the first of the two. Invalid when an argument is invalid.
QDateTime instanteLocal(QDate dia, QTime hora, const QTimeZone& zona);

// The instant on `dia` at the full local clock time (hours to milliseconds) that `modelo`
// shows in `zona`: the start of a series' date, or a stored day turned back into its key.
QDateTime mismaHoraEnDia(QDate dia, const QDateTime& modelo, const QTimeZone& zona);

// The calendar day on which `instante` falls in `zona`.
QDate diaLocal(const QDateTime& instante, const QTimeZone& zona);
