#pragma once

#include "ServidorGuionado.h"

#include <QJsonObject>

#include <memory>

// A complete song proposal as the assistant answers it ("Sublime gracia", 72 bpm, one tag).
QJsonObject propuestaDeEjemplo();

// The AI vendor where the local backend calls it (the fixture's VELKARO_AI_URL, on loopback):
// a scripted server on that port whose model answers every request with `propuesta` as its
// text. Null when the port is taken; tests that use it take turns through a CTest lock.
std::unique_ptr<ServidorGuionado> vendedorIA(const QJsonObject& propuesta);
