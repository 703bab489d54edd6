#pragma once

#include "MusicCore/Enumeracion.h"

#include <QString>

// How an event repeats.
enum class Repeticion { ninguna, semanal, quincenal, mensual };

template <> struct CasosDe<Repeticion> {
    static constexpr std::array todos{Repeticion::ninguna, Repeticion::semanal,
                                      Repeticion::quincenal, Repeticion::mensual};
};

QString crudo(Repeticion repeticion);
QString nombre(Repeticion repeticion);
