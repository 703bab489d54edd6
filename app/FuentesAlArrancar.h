#pragma once

#include <thread>

// Reads the system's font configuration on a thread of its own while the application connects
// to the display: the first text the window draws waits for it otherwise (several
// milliseconds on every start). `esperar` returns once it is done; the configuration is the
// process's own, so Qt finds it ready.
class FuentesAlArrancar {
public:
    FuentesAlArrancar();
    ~FuentesAlArrancar();
    FuentesAlArrancar(const FuentesAlArrancar&) = delete;
    FuentesAlArrancar& operator=(const FuentesAlArrancar&) = delete;

    void esperar();

private:
    std::thread hilo_;
};
