#pragma once

#include "MusicCore/Instancia.h"

#include <QDateTime>

#include <optional>

// Per-date keys of assignments and service-order items (Instancia::fechaInstancia) are equal
// when both are absent or both name the same instant.
inline bool mismaClaveFecha(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || a->toMSecsSinceEpoch() == b->toMSecsSinceEpoch();
}

// Whether a per-date record (an assignment or a service-order item) belongs to the occurrence:
// same event id and the same date key.
template <typename Registro> bool esDeInstancia(const Registro& r, const Instancia& instancia) {
    return r.eventoID == instancia.evento.id &&
           mismaClaveFecha(r.fechaInstancia, instancia.fechaInstancia());
}
