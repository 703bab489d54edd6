#pragma once

#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

// Text rules shared by the whole program: canonical equality, user-perceived characters,
// trimming of spaces and tabs only, and the two orders ("plain" and "localized").

// Canonical equality: "ó" precomposed equals "o" + U+0301.
bool mismoTexto(const QString& a, const QString& b);

// Hash of the canonical (NFC) form, so texts equal under mismoTexto hash alike.
size_t hashTexto(const QString& texto, size_t semilla = 0);

// Walks the grapheme cluster boundaries of a text forwards, as QTextBoundaryFinder finds them
// except between two regional indicators: those pair from the start of their run, as Unicode
// says. Qt 6.4 does not start a pair on an indicator right after a pictograph, so "😀🇲🇽"
// would read as three characters and a flag after it would be paired out of step.
class LimitesDeGrafemas {
public:
    explicit LimitesDeGrafemas(QStringView texto);

    // The next boundary after the last one given (the text's end last), then -1.
    qsizetype siguiente();

private:
    QStringView texto_;
    QTextBoundaryFinder buscador_;
    qsizetype posicion_ = 0; // the last boundary given
    qsizetype deQt_ = 0;     // Qt's first boundary not before the position read
    qsizetype racha_ = 0;    // regional indicators just before the position
};

// The user-perceived characters (grapheme clusters) of a text, in order.
QStringList grafemas(const QString& texto);

// Number of user-perceived characters.
qsizetype contarGrafemas(const QString& texto);

// The first n user-perceived characters (the whole text when it is shorter).
QString primerosGrafemas(const QString& texto, qsizetype n);

// Removes leading and trailing spaces (category Zs) and tabs; line breaks stay.
QString recortarEspacios(const QString& texto);

// Plain order: NFC forms compared by Unicode scalar value. Negative, zero or positive.
int compararPlano(const QString& a, const QString& b);

// Localized order: es_MX collation, numeric, case-insensitive. Negative, zero or positive.
int compararLocal(const QString& a, const QString& b);
