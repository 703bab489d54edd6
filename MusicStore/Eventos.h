#pragma once

#include "MusicCore/Evento.h"
#include "MusicCore/Instancia.h"

#include <QString>

#include <optional>

class Store;

// Events: a new one, saving, splitting one date off a series, deleting, and moving an event's
// detail between dates. `aviso` is the kind of change the event's members are told about once
// the event is saved; absent tells nobody.
Evento eventoNuevo(const Store& store);
void guardar(Store& store, const Evento& evento, std::optional<QString> aviso = std::nullopt);
// Saves one date of a series as an event of its own, with the values of `editado`.
void separar(Store& store, const Instancia& instancia, const Evento& editado,
             std::optional<QString> aviso = std::nullopt);
void borrar(Store& store, const Evento& evento);
// The same date of the event as it is now; absent when the event is gone.
std::optional<Instancia> actual(const Store& store, const Instancia& instancia);
// The date `paso` places away in the date list around the instance.
std::optional<Instancia> vecino(const Store& store, const Instancia& instancia, qint64 paso);
// Shows another date in the detail on top of the current stack.
void cambiarEvento(Store& store, const Instancia& instancia);
// How many different people were already told of an assignment in the event (any date of a
// series) and have not declined it: who a change notice would reach.
qint64 avisados(const Store& store, const Evento& evento);
