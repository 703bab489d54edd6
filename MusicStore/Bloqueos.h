#pragma once

#include <QDateTime>
#include <QList>

class Store;

// The days on which the signed-in member cannot serve, as the calendar and the profile show
// and change them.

// Blocks the calendar day of `fecha`, or unblocks it when it is blocked. Past days leave the
// list on every toggle; the list is stored sorted and written whole. Nothing without a member.
void alternarBloqueo(Store& store, const QDateTime& fecha);

// The member's blocked days from the start of today on, ascending; empty without a member.
QList<QDateTime> misBloqueos(const Store& store);
