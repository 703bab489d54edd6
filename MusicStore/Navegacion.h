#pragma once

#include "MusicStore/Destino.h"

#include <functional>
#include <optional>

class Store;

// Navigation: opens the target in the given section, else the shown one, else inicio.
void ir(Store& store, const Destino& destino, std::optional<Seccion> seccion = std::nullopt);

// Removes every route that matches from every stack (a stack left empty goes with them); true
// when one went.
bool quitarRutas(Rutas& rutas, const std::function<bool(const Destino&)>& quitar);
