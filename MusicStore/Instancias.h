#pragma once

#include "MusicCore/Asignacion.h"
#include "MusicCore/Evento.h"
#include "MusicCore/Instancia.h"

#include <QDateTime>
#include <QList>
#include <QString>

class Store;

// The dated lists of the loaded church, recomputed on every call, and the member's answers to
// assignments.
QList<Evento> visibles(const Store& store);
// The first instant of the current day in the store's zone: windows of "the next N days"
// count whole days from it, so today's earlier dates stay in and the last day's do not.
QDateTime inicioDeHoy(const Store& store);
// Visible occurrences from the start of the day of `desde` to `dias` calendar days after it,
// by date (ties in visibles order).
QList<Instancia> instancias(const Store& store, const QDateTime& desde, qint64 dias);
// Visible occurrences from 7 days before the first of the month of `enMes` to 42 days after
// it.
QList<Instancia> instancias(const Store& store, const QDateTime& enMes);
bool bloqueada(const Store& store, const QString& miembro, const QDateTime& fecha);
// The occurrence's assignments the signed-in member may see, in list order.
QList<Asignacion> asignaciones(const Store& store, const Instancia& instancia);
QList<Asignacion> misAsignaciones(const Store& store, const Instancia& instancia);
// Occurrences from the start of today to the start of the 60th day with a sent assignment of
// the signed-in member.
QList<Instancia> misProximas(const Store& store);
// Those of misProximas still waiting for the member's answer.
QList<Instancia> porConfirmar(const Store& store);
// Sets the state of every assignment of the member on that date and sends the answers; not a
// counted write.
void responder(Store& store, const Instancia& instancia, Asignacion::Estado estado);
