#include "MusicStore/Rebote.h"

#include <algorithm>

Rebote::Rebote(Espera quieto, Espera tope)
    : quieto_(quieto)
    , tope_(tope) {}

Rebote::Espera Rebote::avisar(Reloj::time_point ahora) {
    if (!primero_) primero_ = ahora;
    const Reloj::time_point debido = std::min(ahora + quieto_, *primero_ + tope_);
    return std::max(Espera(0), std::chrono::ceil<Espera>(debido - ahora));
}

void Rebote::cerrar() {
    primero_.reset();
}
