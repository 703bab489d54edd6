#pragma once

#include <QString>

#include <array>
#include <optional>

// Every enumeration of the domain model is an `enum class` in its declared order with free
// functions `crudo` (raw text, equal to the case name) and `nombre` (display name), and a
// specialisation of CasosDe listing its cases. The parser below matches the whole raw text
// exactly and case-sensitively.
template <typename E> struct CasosDe;

template <typename E> constexpr auto todosLosCasos() {
    return CasosDe<E>::todos;
}

template <typename E> std::optional<E> desdeCrudo(const QString& texto) {
    for (E caso : CasosDe<E>::todos)
        if (crudo(caso) == texto) return caso;
    return std::nullopt;
}
