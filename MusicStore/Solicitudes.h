#pragma once

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

class Store;

// While the no-church screen waits on a join request: lists the user's churches and requests
// again and opens a church that became open to the user since the store last listed them (the
// request approved, or a leader added the user). When none did but the lists changed and no
// church is loaded, the store takes the new lists (a declined request stops showing as
// waiting). Only in the no-church phase; a failed check is silent, as nobody asked for it.
// Gives the churches whose requests the backend still holds, or nothing when no check was
// made (another phase, or it failed). Never throws.
QCoro::Task<std::optional<QStringList>> revisarSolicitudes(Store& store);
