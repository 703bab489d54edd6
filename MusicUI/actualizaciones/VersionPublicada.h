#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// The published version record ("version.json" in the backend's public "descargas" bucket).
struct VersionPublicada {
    QString version;                // shown to the user
    qint64 compilacion{};           // build number, compared with the running one
    QString notas;                  // shown by the manual-download card
    QString url;                    // the release archive; its signature is at url + ".sig"
    std::optional<qint64> tamano{}; // the archive's size in bytes, when the record states it

    bool operator==(const VersionPublicada& otra) const;
};

// Strict decoding: the four keys above "tamano" required with their JSON types ("compilacion"
// a whole number, never text); "tamano", when present, a whole number not below 0; other keys
// are ignored. Nothing for any other body.
std::optional<VersionPublicada> leerVersionPublicada(const QByteArray& json);

// A build number written as text: an optional sign, then only the digits 0-9, within qint64;
// anything else (empty, spaces, "0x", a fraction) reads as 0.
qint64 numeroDeCompilacion(const QString& texto);

class QUrl;
// An absolute http or https address with a host: the only kind the updater downloads or
// opens.
bool esDireccionWeb(const QUrl& url);
