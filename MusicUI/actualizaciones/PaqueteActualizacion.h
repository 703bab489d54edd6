#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// Checks of a downloaded release before and after it is unpacked. All of them read files
// only and run off the main thread.
namespace PaqueteActualizacion {

// The application's id as its install folder's manifest.json names it.
inline const QString kIdAplicacion = QStringLiteral("app.velkaro.music");

// Whether `firma` (64 bytes) is the Ed25519 signature, by the key `clavePublica` (its 32 raw
// bytes), of the SHA-256 digest of the file. False for any malformed key or signature, and
// for a key or a signature point of small order (they prove nothing).
bool firmaValida(const QString& archivo, const QByteArray& firma, const QByteArray& clavePublica);

// What the headers of an uncompressed tar file say, read without unpacking anything.
struct Contenido {
    // The first problem: absolute names, ".." components, symbolic links leading out or entries
    // beneath a symbolic link, hard links to names outside, device and other special entries
    // (GNU sparse files included), extended-header keys the check does not read, headers that
    // do not read as tar, and layouts tar could read otherwise than this check: more than one
    // extended header for an entry (two pax headers, a pax header with a GNU long name or
    // link, two long names), data on a link or folder, a file named like a folder. Nothing
    // when every entry stays inside its folder.
    std::optional<QString> problema;
    // The bytes of the top-level manifest.json, when it is a small regular file.
    std::optional<QByteArray> manifiesto;
    // Whether bin/<programa> is a regular file with execute permission.
    bool programa = false;
};
Contenido revisarPaquete(const QString& tar, const QString& programa);

// An install folder's manifest.json: {"id", "version", "compilacion"}.
struct Manifiesto {
    QString id;
    QString version;
    qint64 compilacion{};
};
// Strict, like every record; nothing for malformed text.
std::optional<Manifiesto> leerManifiesto(const QByteArray& json);
// The manifest.json of an install folder; nothing when it is missing, too large or malformed.
std::optional<Manifiesto> leerManifiestoDe(const QString& carpeta);

} // namespace PaqueteActualizacion
