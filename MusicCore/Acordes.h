#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

struct Cancion;

// The chord engine: recognises chords in plain-text chord sheets (chord lines, and inline
// chords in square brackets) and transposes them. Pure functions over constant tables; every
// function accepts any text and may be called from several threads at once.
//
// "Characters" are user-perceived characters: a letter with combining marks, or an emoji, is
// one character. Ranges into a line are code-unit offsets of the QString (end exclusive).
namespace Acordes {

// Note names by pitch class (C = 0, in semitones upwards).
inline constexpr std::array<QStringView, 12> sostenidos{u"C",  u"C#", u"D",  u"D#", u"E",  u"F",
                                                        u"F#", u"G",  u"G#", u"A",  u"A#", u"B"};
inline constexpr std::array<QStringView, 12> bemoles{u"C",  u"Db", u"D",  u"Eb", u"E",  u"F",
                                                     u"Gb", u"G",  u"Ab", u"A",  u"Bb", u"B"};
// The keys offered to users: flats, except F#. One semitone per position.
inline constexpr std::array<QStringView, 12> tonos{u"C",  u"Db", u"D",  u"Eb", u"E",  u"F",
                                                   u"F#", u"G",  u"Ab", u"A",  u"Bb", u"B"};

// What may follow a chord's root; a rest is a suffix when the match covers all of it.
// Recognition reads this same language by hand, at any length (held to it by the tests).
const QRegularExpression& sufijo();
// An inline chord: "[", the chord (group 1: no "]" and no whitespace), "]".
const QRegularExpression& enLinea();

// Pitch class of a note name from either table ("♯" and "♭" accepted); nothing otherwise.
std::optional<int> indice(QStringView nota);

struct Raiz {
    QString raiz;
    QStringView resto; // points into the token handed in
};
// The root (A-G plus at most one accidental) and the rest of a token.
std::optional<Raiz> raiz(QStringView token);
std::optional<Raiz> raiz(QString&&) = delete; // the rest would point into a dead text

bool esAcorde(QStringView token);
// A chord over a bass note: both sides of the first "/" are chords.
bool esAcordeConBajo(QStringView token);

// The token split at "-", "|" and ","; each separator is a part of its own.
QList<QStringView> partes(QStringView token);
QList<QStringView> partes(QString&&) = delete; // the parts would point into a dead text

// A line whose every word is a chord, a slash chord or made of separators.
bool esLineaDeAcordes(QStringView linea);

struct Rango {
    qsizetype inicio = 0;
    qsizetype fin = 0;
    friend bool operator==(const Rango&, const Rango&) = default;
};
struct AcordeEnLinea {
    Rango rango; // the whole bracketed chord, brackets included
    QString acorde;
    friend bool operator==(const AcordeEnLinea&, const AcordeEnLinea&) = default;
};
// The inline chords of a line, left to right. Bracketed texts that are no chords are skipped.
QList<AcordeEnLinea> acordesEnLinea(QStringView linea);

struct LineaSeparada {
    QString acordes; // each chord over the column where its bracket stood
    QString letra;   // the line without its inline chords
    friend bool operator==(const LineaSeparada&, const LineaSeparada&) = default;
};
// Splits a line with inline chords into a chord line and a lyric line; nothing without any.
std::optional<LineaSeparada> separar(QStringView linea);

// Whether a key is spelled with flats.
bool esBemol(QStringView tono);
// Semitones up (0-11) from key `de` to key `a`, by their roots; 0 for unknown roots.
int distancia(QStringView de, QStringView a);
// A chord without bass moved by some semitones, its root spelled from the chosen table. The root
// is read as recognition reads it: "(", ")", "|" and "," are passed over before the letter and
// between it and its accidental, and stay where they stand ("B)♭" is B♭, and moves as such).
QString mover(QStringView acorde, int semitonos, bool bemoles);
// A whole chord sheet moved by any number of semitones (negative counts downwards).
QString transponer(const QString& texto, int semitonos, bool bemoles);

struct CancionEnTono {
    QString tono;  // the key the text is shown in
    QString letra; // the song's text in that key
    friend bool operator==(const CancionEnTono&, const CancionEnTono&) = default;
};
// A song's text in the requested key (spelled as the key asks); without a requested key, or
// with the empty one, the song's own key and text.
CancionEnTono enTono(const Cancion& cancion, const std::optional<QString>& tono);

} // namespace Acordes
