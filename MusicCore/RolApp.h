#pragma once

#include "MusicCore/Enumeracion.h"

#include <QString>

// Application role of a member. The declared order is the order of power that every permission
// question compares against (the built-in comparisons of the enumeration give it).
enum class RolApp { colaborador, lider, organizador, admin };

template <> struct CasosDe<RolApp> {
    static constexpr std::array todos{RolApp::colaborador, RolApp::lider, RolApp::organizador,
                                      RolApp::admin};
};

QString crudo(RolApp rol);
QString nombre(RolApp rol);
