/*
 * Runs FcInit on its own thread; the destructor joins it if nobody has.
 */
#include "FuentesAlArrancar.h"

#include <fontconfig/fontconfig.h>

FuentesAlArrancar::FuentesAlArrancar()
    : hilo_([] { FcInit(); }) {}

FuentesAlArrancar::~FuentesAlArrancar() {
    esperar();
}

void FuentesAlArrancar::esperar() {
    if (hilo_.joinable()) hilo_.join();
}
