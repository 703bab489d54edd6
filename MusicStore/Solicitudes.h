#pragma once

#include <qcoro/qcorotask.h>

class Store;

// While the no-church screen waits on a join request: lists the user's churches and requests
// again and opens a church that became open to the user since the store last listed them (the
// request approved, or a leader added the user). When none did but the lists changed and no
// church is loaded, the store takes the new lists (a declined request stops showing as
// waiting). Only in the no-church phase; a failed check is silent, as nobody asked for it.
// Never throws.
QCoro::Task<> revisarSolicitudes(Store& store);
