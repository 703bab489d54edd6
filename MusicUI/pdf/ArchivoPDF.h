#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// A PDF file made on demand: its name without extension and the function that builds its
// bytes (callable on any thread). Builders capture copies of their data, so the file shows
// the data as they were when the value was made.
struct ArchivoPDF {
    QString nombre;
    std::function<QByteArray()> crear;

    // The file name offered and written: "/", "\", NUL and control characters become "-",
    // spaces trimmed, at most 120 characters, "Evento" when nothing is left; then ".pdf".
    static QString nombreArchivo(const QString& nombre);

    // Builds the bytes and writes them to `ruta` through a temporary file that replaces it
    // only when complete. ErrorMusic, with a message for the user, when the document came out
    // empty or the file could not be written.
    void guardar(const QString& ruta) const;

    // Builds the bytes into a new folder of the program's private temporary folder (readable
    // by the user only, removed when the program ends) and returns the file's path.
    // ErrorMusic as for guardar.
    QString temporal() const;
};
