#pragma once

#include "MusicCore/Cancion.h"
#include "MusicCore/Escenario.h"
#include "MusicCore/Instancia.h"
#include "MusicData/AsistenteCanciones.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class Store;

// Songs: saving and archiving them, the church's song-assistant settings, and opening songs on
// stage.

// Replaces or appends the song and keeps the library in title order (localized, stable). A
// genre no exactly equal text names yet joins the genre list (plain order) and is sent before
// the song; the song is not sent when the genre fails.
void guardar(Store& store, const Cancion& cancion);
// Takes the song out of the library; the backend keeps it, inactive. Orders of service that
// name it are left alone.
void archivar(Store& store, const Cancion& cancion);

// Reloads the church's assistant settings; any failure, or no settings, leaves none, silently.
// The demo church keeps what it has. Overlapping loads: the last to finish decides; a load
// that finishes once another church (or none) is shown changes nothing. Never throws.
QCoro::Task<> cargarClaude(Store& store);
// The assistant's proposal for a song of the current church. ErrorMusic with the assistant's
// own message, "Claude no respondió." or the gateway's translation; in demo mode "Claude no
// está disponible en la iglesia de ejemplo.".
QCoro::Task<PropuestaCancion> completarCancion(Store& store, QString titulo, QString artista,
                                               QString letra);

// The songs a date's order of service plays, in its order: song items whose song is still in
// the library, each in the item's key or else the song's.
QList<PiezaEscenario> piezas(const Store& store, const Instancia& instancia);
// Opens stage mode on one song in that key.
void abrirEscenario(Store& store, const Cancion& cancion, const QString& tono);
// Opens stage mode on a date's songs from piece `desde` (the last one when past the end);
// nothing when the date plays none.
void abrirEscenario(Store& store, const Instancia& instancia, qint64 desde);
