#pragma once

#include "MusicStore/Destino.h"

struct Escenario;
class Pagina;
class QWidget;
class Store;

// Which screen each phase, section and navigation target shows.

// The root screen of a section.
Pagina* crearRaiz(Store& store, Seccion seccion);

// Whether the target's record is in the store's current data (an instance: its event).
bool existeDestino(const Store& store, const Destino& destino);

// The detail page of a target, resolved by exact id against the current data; nullptr when the
// record is not there (the stack then shows an empty page and keeps the route).
Pagina* crearDestino(Store& store, const Destino& destino);

// The screens of the phases acceso and sinIglesia, new each time the phase is entered.
QWidget* crearAcceso(Store& store);
QWidget* crearSinIglesia(Store& store);

// The stage view laid over the whole window while a stage session is open; it closes itself by
// clearing the store's session.
QWidget* crearEscenario(Store& store, const Escenario& escenario);
