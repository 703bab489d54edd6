#pragma once

#include <chrono>
#include <optional>

// When a debounced reload is due: `quieto` after the last report, but never later than `tope`
// after the first report of the round, so that a steady stream of reports cannot postpone it
// for ever. A round opens with its first report and closes when the reload runs. Pure: the
// caller passes the instants (a monotonic clock) and runs the timer.
class Rebote {
public:
    using Reloj = std::chrono::steady_clock;
    using Espera = std::chrono::milliseconds;

    Rebote(Espera quieto, Espera tope);

    // A report at `ahora`: how long from `ahora` until the reload is due (never negative).
    Espera avisar(Reloj::time_point ahora);
    // The reload runs: the next report opens a new round.
    void cerrar();
    bool abierto() const { return primero_.has_value(); }

private:
    Espera quieto_;
    Espera tope_;
    std::optional<Reloj::time_point> primero_;
};
