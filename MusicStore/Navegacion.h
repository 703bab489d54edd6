#pragma once

#include "MusicStore/Destino.h"

#include <optional>

class Store;

// Navigation: opens the target in the given section, else the shown one, else inicio.
void ir(Store& store, const Destino& destino, std::optional<Seccion> seccion = std::nullopt);
