// The chord engine, every public function, on any text. The first byte is the step, the
// second chooses flats and how the rest is read (UTF-8, or raw UTF-16 with lone surrogates).
#include "Fuzz.h"
#include "ReferenciaAcordes.h"

#include "MusicCore/Acordes.h"
#include "MusicCore/Cancion.h"

#include <QRegularExpression>
#include <QStringList>

using fuzz::exigir;
using namespace Acordes;

namespace {

// A root with an accidental followed by another "#" or "b" ("Dbb", "D,b,b": D♭ with the
// suffix "b"). Moved to a root without accidental it reads as another root ("Fb"), so such a
// line does not come back from a round trip: recognition reads the token greedily, as defined.
bool ambiguo(QString linea) {
    static const QRegularExpression patron(QStringLiteral(u"[A-G][#b\u266F\u266D][#b]"));
    if (patron.match(linea).hasMatch()) return true;
    linea.remove(QRegularExpression(QStringLiteral("[(),|]")));
    return patron.match(linea).hasMatch();
}

void comprobarToken(const QString& token, int paso, bool conBemoles) {
    if (const std::optional<Raiz> r = raiz(token))
        exigir(r->raiz + r->resto.toString() == token, "raiz: root and rest make the token");
    QString unidas;
    for (QStringView parte : partes(token)) {
        exigir(!parte.isEmpty(), "partes: no empty part");
        unidas += parte;
    }
    exigir(unidas == token, "partes: the parts make the token");
    exigir(!(esAcorde(token) && esAcordeConBajo(token)), "a chord and a slash chord at once");
    if (const std::optional<int> i = indice(token)) exigir(*i >= 0 && *i < 12, "indice: 0-11");
    esBemol(token);
    const QString movido = mover(token, paso, conBemoles);
    // A chord moves by the root recognition read in it.
    if (esAcorde(token) && !ambiguo(token)) {
        exigir(esAcorde(movido), "mover: a chord stays a chord");
        if (const std::optional<int> clase = ReferenciaAcordes::claseReconocida(token))
            exigir(ReferenciaAcordes::claseReconocida(movido) == ((*clase + paso) % 12 + 12) % 12,
                   "mover: the recognised root moves by the step");
    }
}

void comprobarLinea(const QString& linea) {
    const QList<AcordeEnLinea> enLinea = acordesEnLinea(linea);
    qsizetype posicion = 0;
    for (const AcordeEnLinea& a : enLinea) {
        exigir(a.rango.inicio >= posicion && a.rango.fin <= linea.size(), "ranges in order");
        exigir(linea.mid(a.rango.inicio, a.rango.fin - a.rango.inicio) == u'[' + a.acorde + u']',
               "a range holds its bracketed chord");
        exigir(esAcorde(a.acorde) || esAcordeConBajo(a.acorde), "inline chords are chords");
        posicion = a.rango.fin;
    }
    bool suelto = false;
    for (QChar c : linea)
        suelto = suelto || c.isSurrogate();
    // The expression refuses lone surrogates (and pairs cost nothing to leave out).
    if (!suelto)
        exigir(enLinea == ReferenciaAcordes::acordesEnLinea(linea), "the scan finds the matches");
    if (esLineaDeAcordes(linea)) exigir(enLinea.isEmpty(), "a chord line has no inline chord");
    const std::optional<LineaSeparada> separada = separar(linea);
    exigir(separada.has_value() == !enLinea.isEmpty(), "separar: only lines with chords");
    // The plain reference recounts the whole line for every chord: short lines only.
    if (linea.size() < 2000)
        exigir(separada == ReferenciaAcordes::separar(linea), "separar: as defined");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    if (largo < 2) return 0;
    const int paso = int(int8_t(datos[0]));
    const bool conBemoles = datos[1] & 1;
    const QString texto = fuzz::texto(datos + 2, largo - 2, datos[1] & 2);

    comprobarToken(texto, paso, conBemoles);
    const QStringList lineas = texto.split(u'\n');
    for (const QString& linea : lineas)
        comprobarLinea(linea);

    // A step of 0 or a whole octave changes nothing, not even the spelling.
    exigir(transponer(texto, 0, conBemoles) == texto, "transponer by 0");
    exigir(transponer(texto, 12, conBemoles) == texto, "transponer by 12");
    exigir(transponer(texto, -24, conBemoles) == texto, "transponer by -24");

    const QString ida = transponer(texto, paso, conBemoles);
    const QString vuelta = transponer(ida, -paso, conBemoles);
    const QStringList lineasIda = ida.split(u'\n');
    const QStringList lineasVuelta = vuelta.split(u'\n');
    exigir(lineasIda.size() == lineas.size() && lineasVuelta.size() == lineas.size(),
           "transponer keeps the lines");
    for (qsizetype i = 0; i < lineas.size(); ++i) {
        const bool deAcordes = esLineaDeAcordes(lineas[i]);
        const QList<AcordeEnLinea> antes = acordesEnLinea(lineas[i]);
        exigir(esLineaDeAcordes(lineasIda[i]) == deAcordes, "a chord line stays one");
        exigir(acordesEnLinea(lineasIda[i]).size() == antes.size(), "inline chords stay");
        // A line without chords comes back byte for byte.
        if (!deAcordes && antes.isEmpty())
            exigir(lineasIda[i] == lineas[i], "no chords, no change");
        // There and back: the same chords at the same places (only respelled).
        QList<Rango> rangos;
        for (const AcordeEnLinea& a : antes)
            rangos.append(a.rango);
        QList<Rango> rangosVuelta;
        for (const AcordeEnLinea& a : acordesEnLinea(lineasVuelta[i]))
            rangosVuelta.append(a.rango);
        if (ambiguo(lineas[i])) continue;
        exigir(rangos == rangosVuelta, "there and back: chords at their places");
        exigir(transponer(lineasVuelta[i], paso, conBemoles) == lineasIda[i],
               "there and back: the same chords");
    }
    exigir(transponer(ida, 12 - ((paso % 12) + 12) % 12, conBemoles) == vuelta,
           "back by -n or by 12 - n alike");

    const qsizetype corte = texto.indexOf(u' ');
    const QString de = corte < 0 ? texto : texto.first(corte);
    const QString a = corte < 0 ? QString() : texto.sliced(corte + 1).section(u' ', 0, 0);
    const int d = distancia(de, a);
    exigir(d >= 0 && d < 12, "distancia: 0-11");
    exigir((d + distancia(a, de)) % 12 == 0, "distancia: there and back is an octave");
    Cancion cancion;
    cancion.tono = de;
    cancion.letra = texto;
    const CancionEnTono enOtro = enTono(cancion, a);
    exigir(enOtro.tono == (a.isEmpty() ? de : a), "enTono: the key asked for");
    exigir(d != 0 || enOtro.letra == texto, "enTono: no distance, no change");
    return 0;
}
