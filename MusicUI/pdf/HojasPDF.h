#pragma once

#include "MusicCore/Cancion.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// PDF chord sheets: a US Letter document (612 × 792 points) with an optional cover listing the
// order of service, then one sheet per song in the key asked for. Each sheet starts a page and
// numbers its pages from 1 in the footer. Pure functions; `crear` may run on any thread while a
// QGuiApplication exists (fonts).
namespace HojasPDF {

// What a cover shows: a title, a subtitle and the numbered lines of the order of service.
struct Portada {
    QString titulo;
    QString subtitulo;
    QStringList orden;
    friend bool operator==(const Portada&, const Portada&) = default;
};

// The kind of one laid-out line of lyrics.
enum class Tipo { seccion, acordes, letra, vacia };

struct Linea {
    QString texto;
    Tipo tipo = Tipo::letra;
    friend bool operator==(const Linea&, const Linea&) = default;
};

// The faces a sheet uses: a Helvetica-metric sans serif, and a fixed-pitch face whose advance
// (0.602 em) keeps chords over their syllables.
enum class Fuente { sans, sansNegrita, sansCursiva, fija, fijaNegrita };

// One paragraph of a sheet before layout: one line of text (it may wrap), its face, size in
// points, colour and spacing. `recortar` cuts the line at the right edge instead of wrapping.
struct Parrafo {
    QString texto;
    Fuente fuente = Fuente::sans;
    qreal tamano = 11;
    QColor color;
    qreal antes = 0;
    qreal despues = 0;
    bool recortar = false;
    friend bool operator==(const Parrafo&, const Parrafo&) = default;
};

QColor negro();
QColor gris();
QColor azul();

// The font of a face at a size in points.
QFont fuente(Fuente cara, qreal tamano);

// A song's lyrics as laid-out lines, classified as the chord sheet on screen does. Texts are
// the untrimmed lines (carriage returns dropped after classifying).
QList<Linea> lineas(const QString& letra);

// The fixed-pitch size that fits the widest non-section line into the text width, 7 to 11.5.
qreal tamanoFijo(const QList<Linea>& lineas);

// The paragraphs of a song's sheet in the key `tono` (the song's own when empty).
QList<Parrafo> texto(const Cancion& cancion, const QString& tono);
// The paragraphs of a cover.
QList<Parrafo> texto(const Portada& portada);

// The footer of a sheet's page, counted from 1.
QString pie(int pagina);

// The whole document: the cover, if any, then each song in its key. With neither, one blank
// page. Empty only when the document could not be started.
QByteArray crear(const QList<std::pair<Cancion, QString>>& canciones,
                 const std::optional<Portada>& portada);

} // namespace HojasPDF
