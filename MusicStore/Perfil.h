#pragma once

#include "MusicCore/Avisos.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class Store;

// The signed-in member's own profile: notice preferences and photo. (The blocked days are in
// Bloqueos.)

// The message of an image that cannot be used as a photo.
QString mensajeImagenIlegible();

// A photo file larger than this is refused before it is read.
inline constexpr qint64 kMaximoArchivoFoto = 40 * 1024 * 1024;

// Replaces the member's notice preferences (member datos.yo) and sends all of them; nothing
// when datos.yo names no member.
void guardarAvisos(Store& store, const Avisos& avisos);

// Reduces the image to a 600-pixel square JPEG, uploads it, then records the new path on the
// member and fetches its link. Not a counted write: the gateway has already written the row
// when the copy changes. Demo or no member: nothing. An unreadable image or a failed upload
// becomes `error` and leaves the copy as it was. Never throws.
QCoro::Task<> ponerFoto(Store& store, QByteArray bytes);

// The same from a file the user chose: a file above kMaximoArchivoFoto is refused with the
// unreadable-image message before it is read; a file that cannot be read does nothing.
QCoro::Task<> ponerFotoDeArchivo(Store& store, QString ruta);

// A centred square of the image as JPEG (quality 82), at most `lado` pixels wide and never
// enlarged, with the file's orientation applied; absent when the bytes are no readable image.
// HEIC/HEIF is decoded too.
std::optional<QByteArray> reducir(const QByteArray& bytes, int lado);

// Unlinks the member's photo here and on the backend; nothing without a photo. The old link
// stays in fotos (nothing looks it up any more).
void quitarFoto(Store& store);
