#pragma once

#include "MusicCore/Acordes.h"

#include <QList>
#include <QString>

#include <optional>

// The chord engine's operations written out as plainly as they are defined, without regard to
// speed: the tests and the fuzz target hold the engine to them.
namespace ReferenciaAcordes {

// The pitch class of a token's root as recognition reads it: "(", ")", "|" and "," (each a
// user-perceived character of its own) removed first.
std::optional<int> claseReconocida(const QString& token);

// separar with the columns recounted on the whole texts for every chord.
std::optional<Acordes::LineaSeparada> separar(const QString& linea);

// The matches of the inline expression that hold chords, found by the expression itself
// (which finds nothing in a text with a lone surrogate).
QList<Acordes::AcordeEnLinea> acordesEnLinea(const QString& linea);

} // namespace ReferenciaAcordes
