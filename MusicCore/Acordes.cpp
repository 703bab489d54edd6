#include "MusicCore/Acordes.h"

#include "MusicCore/Cancion.h"
#include "MusicCore/Texto.h"

#include <QTextBoundaryFinder>
#include <QVarLengthArray>

namespace Acordes {

namespace {

QRegularExpression construir(const QString& patron) {
    QRegularExpression expresion(patron);
    if (!expresion.isValid()) qFatal("Invalid chord expression: %s", qPrintable(patron));
    expresion.optimize();
    return expresion;
}

// Every code unit below U+0300 is a user-perceived character of its own, except CR LF.
bool esSencillo(QStringView texto) {
    for (const QChar c : texto)
        if (c.unicode() >= 0x300) return false;
    return true;
}

// Walks the user-perceived characters of a text; plain text needs no boundary finder.
class Caracteres {
public:
    explicit Caracteres(QStringView texto)
        : texto_(texto) {
        if (!esSencillo(texto)) buscador_.emplace(QTextBoundaryFinder::Grapheme, texto);
    }

    // End of the character that starts at `inicio`, a boundary before the end of the text.
    qsizetype fin(qsizetype inicio) {
        if (!buscador_) {
            const bool crlf = texto_[inicio] == u'\r' && inicio + 1 < texto_.size() &&
                              texto_[inicio + 1] == u'\n';
            return inicio + (crlf ? 2 : 1);
        }
        buscador_->setPosition(inicio);
        const qsizetype siguiente = buscador_->toNextBoundary();
        return siguiente > inicio ? siguiente : texto_.size();
    }

    // Whether the character starting at `inicio` and ending at `fin` is exactly `c`.
    bool es(qsizetype inicio, qsizetype fin, char16_t c) const {
        return fin == inicio + 1 && texto_[inicio] == c;
    }

private:
    QStringView texto_;
    std::optional<QTextBoundaryFinder> buscador_;
};

bool esLetraDeRaiz(char16_t c) {
    return c >= u'A' && c <= u'G';
}
bool esAlteracion(char16_t c) {
    return c == u'#' || c == u'b' || c == u'\u266F' || c == u'\u266D';
}
bool esSeparador(char16_t c) {
    return c == u'-' || c == u'|' || c == u',';
}
// Characters that recognition ignores wherever they stand.
bool esIgnorado(char16_t c) {
    return c == u'|' || c == u',' || c == u'(' || c == u')';
}

bool tieneSurrogadoSuelto(QStringView texto) {
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c.isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// End of the root that starts at `desde`, or -1 when no root starts there.
qsizetype finDeRaiz(QStringView token, Caracteres& caracteres, qsizetype desde) {
    if (desde >= token.size()) return -1;
    const qsizetype letra = caracteres.fin(desde);
    if (letra != desde + 1 || !esLetraDeRaiz(token[desde].unicode())) return -1;
    if (letra < token.size()) {
        const qsizetype alteracion = caracteres.fin(letra);
        if (alteracion == letra + 1 && esAlteracion(token[letra].unicode())) return alteracion;
    }
    return letra;
}

// Whether a rest after a root matches `sufijo` as a whole. The expression is read by hand:
// each piece is told by its first letter ("m" alone unless "maj" or "min" follows), so no
// backtracking is needed. PCRE2 gives up on long repetitions of its group (and refuses lone
// surrogates), and a match allocates; the tests hold this reader to the expression.
bool esSufijo(QStringView resto) {
    const auto sigue = [&](qsizetype i, QStringView pieza) {
        return resto.sliced(i).startsWith(pieza);
    };
    for (qsizetype i = 0; i < resto.size();) {
        const char16_t c = resto[i].unicode();
        qsizetype largo = 0;
        if (c == u'm')
            largo = sigue(i, u"maj") || sigue(i, u"min") ? 3 : 1;
        else if (c == u'd')
            largo = sigue(i, u"dim") ? 3 : 0;
        else if (c == u'a')
            largo = sigue(i, u"aug") || sigue(i, u"add") ? 3 : 0;
        else if (c == u's')
            largo = sigue(i, u"sus") ? 3 : 0;
        else if (c == u'n')
            largo = sigue(i, u"no") ? 2 : 0;
        else if ((c >= u'0' && c <= u'9') || c == u'M' || c == u'+' || c == u'#' || c == u'b' ||
                 c == u'(' || c == u')' || c == u'\u00B0' || c == u'\u00F8')
            largo = 1;
        else if (c >= 0x80) {
            // A decimal digit of any script; a lone surrogate is none.
            char32_t punto = c;
            qsizetype ancho = 1;
            if (QChar::isHighSurrogate(c) && i + 1 < resto.size() &&
                resto[i + 1].isLowSurrogate()) {
                punto = QChar::surrogateToUcs4(c, resto[i + 1].unicode());
                ancho = 2;
            }
            largo = QChar::category(punto) == QChar::Number_DecimalDigit ? ancho : 0;
        }
        if (largo == 0) return false;
        i += largo;
    }
    return true;
}

// Position of the first character that is exactly "/", or -1.
qsizetype primeraBarra(QStringView token) {
    if (!token.contains(u'/')) return -1;
    Caracteres caracteres(token);
    for (qsizetype i = 0; i < token.size();) {
        const qsizetype fin = caracteres.fin(i);
        if (caracteres.es(i, fin, u'/')) return i;
        i = fin;
    }
    return -1;
}

// Calls f(parte) for each part of the token until f returns false.
template <typename F> bool recorrerPartes(QStringView token, F&& f) {
    Caracteres caracteres(token);
    qsizetype desde = 0;
    for (qsizetype i = 0; i < token.size();) {
        const qsizetype fin = caracteres.fin(i);
        if (fin == i + 1 && esSeparador(token[i].unicode())) {
            if (i > desde && !f(token.sliced(desde, i - desde))) return false;
            if (!f(token.sliced(i, 1))) return false;
            desde = fin;
        }
        i = fin;
    }
    return token.size() <= desde || f(token.sliced(desde));
}

bool esParteSeparadora(QStringView parte) {
    return parte.size() == 1 && esSeparador(parte[0].unicode());
}

bool palabraPasa(QStringView palabra) {
    const bool soloSeparadores = std::all_of(palabra.begin(), palabra.end(), [](QChar c) {
        return esSeparador(c.unicode()) || c == u'/';
    });
    if (soloSeparadores) return true;
    return recorrerPartes(palabra, [](QStringView parte) {
        return esParteSeparadora(parte) || esAcorde(parte) || esAcordeConBajo(parte);
    });
}

// Calls f(inicio, fin, acorde) for each inline chord of the line, left to right.
template <typename F> void recorrerAcordesEnLinea(QStringView linea, F&& f) {
    if (!linea.contains(u'[')) return;
    // PCRE2 refuses subjects with lone surrogates: match a copy where each is U+FFFD (same
    // length, and like a surrogate it is neither "]" nor whitespace).
    QString copia;
    QStringView sujeto = linea;
    if (tieneSurrogadoSuelto(linea)) {
        copia = linea.toString();
        for (qsizetype i = 0; i < copia.size(); ++i) {
            if (copia[i].isHighSurrogate() && i + 1 < copia.size() && copia[i + 1].isLowSurrogate())
                ++i;
            else if (copia[i].isSurrogate())
                copia[i] = QChar::ReplacementCharacter;
        }
        sujeto = copia;
    }
    const QRegularExpression& expresion = enLinea();
    qsizetype desde = 0;
    while (desde < sujeto.size()) {
        const QRegularExpressionMatch m = expresion.match(sujeto, desde);
        if (!m.hasMatch()) break;
        const QStringView acorde = linea.sliced(m.capturedStart(1), m.capturedLength(1));
        if (esAcorde(acorde) || esAcordeConBajo(acorde))
            f(m.capturedStart(0), m.capturedEnd(0), acorde);
        desde = m.capturedEnd(0);
    }
}

// Appends a chord without bass, moved; any leading ignored characters stay in front.
void moverEn(QString& salida, QStringView acorde, int semitonos, bool conBemoles) {
    Caracteres caracteres(acorde);
    qsizetype inicio = 0;
    while (inicio < acorde.size()) {
        const qsizetype fin = caracteres.fin(inicio);
        if (fin != inicio + 1 || !esIgnorado(acorde[inicio].unicode())) break;
        inicio = fin;
    }
    const qsizetype fin = finDeRaiz(acorde, caracteres, inicio);
    const std::optional<int> clase =
        fin < 0 ? std::nullopt : indice(acorde.sliced(inicio, fin - inicio));
    if (!clase) {
        salida += acorde;
        return;
    }
    const int nueva = (*clase + semitonos) % 12;
    salida += acorde.first(inicio);
    salida += conBemoles ? bemoles[nueva] : sostenidos[nueva];
    salida += acorde.sliced(fin);
}

// Appends a chord, a slash chord (both sides moved) or, unchanged, anything else.
void moverAcordeEn(QString& salida, QStringView token, int semitonos, bool conBemoles) {
    if (esAcordeConBajo(token)) {
        const qsizetype barra = primeraBarra(token);
        moverEn(salida, token.first(barra), semitonos, conBemoles);
        salida += u'/';
        moverEn(salida, token.sliced(barra + 1), semitonos, conBemoles);
    } else if (esAcorde(token)) {
        moverEn(salida, token, semitonos, conBemoles);
    } else {
        salida += token;
    }
}

void moverLineaDeAcordes(QString& salida, QStringView linea, int semitonos, bool conBemoles) {
    const auto moverPalabra = [&](QStringView palabra) {
        recorrerPartes(palabra, [&](QStringView parte) {
            if (esParteSeparadora(parte))
                salida += parte;
            else
                moverAcordeEn(salida, parte, semitonos, conBemoles);
            return true;
        });
    };
    qsizetype palabra = 0;
    for (qsizetype i = 0; i < linea.size(); ++i) {
        if (!linea[i].isSpace()) continue;
        if (i > palabra) moverPalabra(linea.sliced(palabra, i - palabra));
        salida += linea[i];
        palabra = i + 1;
    }
    if (linea.size() > palabra) moverPalabra(linea.sliced(palabra));
}

// Appends one line of a sheet, moved. `buffer` is reused between lines.
void moverLinea(QString& salida, QStringView linea, int semitonos, bool conBemoles,
                QString& buffer) {
    QStringView actual = linea;
    if (linea.contains(u'[')) {
        buffer.clear();
        qsizetype posicion = 0;
        // Built left to right: the same text as replacing from the last chord to the first.
        recorrerAcordesEnLinea(linea, [&](qsizetype inicio, qsizetype fin, QStringView acorde) {
            buffer += linea.sliced(posicion, inicio - posicion);
            buffer += u'[';
            moverAcordeEn(buffer, acorde, semitonos, conBemoles);
            buffer += u']';
            posicion = fin;
        });
        if (posicion > 0) {
            buffer += linea.sliced(posicion);
            actual = buffer;
        }
    }
    if (esLineaDeAcordes(actual))
        moverLineaDeAcordes(salida, actual, semitonos, conBemoles);
    else
        salida += actual;
}

int reducir(int semitonos) {
    return ((semitonos % 12) + 12) % 12;
}

// Removes the last user-perceived character.
void quitarUltimo(QString& texto, bool sencillo) {
    if (texto.isEmpty()) return;
    if (sencillo) {
        texto.chop(1);
        return;
    }
    QTextBoundaryFinder buscador(QTextBoundaryFinder::Grapheme, texto);
    buscador.toEnd();
    texto.truncate(std::max<qsizetype>(0, buscador.toPreviousBoundary()));
}

} // namespace

// Both patterns spell digits and whitespace out: PCRE2's \d is ASCII only and its \s misses
// no-break and ideographic spaces.
const QRegularExpression& sufijo() {
    static const QRegularExpression expresion = construir(
        QStringLiteral(u"^(?:maj|min|dim|aug|sus|add|no|m|M|°|ø|\\+|#|b|\\p{Nd}|\\(|\\))*$"));
    return expresion;
}

const QRegularExpression& enLinea() {
    static const QRegularExpression expresion =
        construir(QStringLiteral(u"\\[([^\\]\\t\\n\\f\\r\\p{Z}]+)\\]"));
    return expresion;
}

std::optional<int> indice(QStringView nota) {
    if (nota.isEmpty() || nota.size() > 2) return std::nullopt;
    QChar nombre[2];
    for (qsizetype i = 0; i < nota.size(); ++i) {
        const QChar c = nota[i];
        nombre[i] = c == u'\u266F' ? QChar(u'#') : c == u'\u266D' ? QChar(u'b') : c;
    }
    const QStringView limpio(nombre, nota.size());
    for (int i = 0; i < 12; ++i)
        if (limpio == sostenidos[i]) return i;
    for (int i = 0; i < 12; ++i)
        if (limpio == bemoles[i]) return i;
    return std::nullopt;
}

std::optional<Raiz> raiz(QStringView token) {
    Caracteres caracteres(token);
    const qsizetype fin = finDeRaiz(token, caracteres, 0);
    if (fin < 0) return std::nullopt;
    return Raiz{token.first(fin).toString(), token.sliced(fin)};
}

bool esAcorde(QStringView token) {
    QVarLengthArray<QChar, 32> limpio;
    QStringView resto = token;
    if (std::any_of(token.begin(), token.end(), [](QChar c) { return esIgnorado(c.unicode()); })) {
        Caracteres caracteres(token);
        for (qsizetype i = 0; i < token.size();) {
            const qsizetype fin = caracteres.fin(i);
            if (fin != i + 1 || !esIgnorado(token[i].unicode()))
                limpio.append(token.data() + i, fin - i);
            i = fin;
        }
        resto = QStringView(limpio.constData(), limpio.size());
    }
    if (resto.isEmpty()) return false;
    Caracteres caracteres(resto);
    const qsizetype fin = finDeRaiz(resto, caracteres, 0);
    return fin >= 0 && esSufijo(resto.sliced(fin));
}

bool esAcordeConBajo(QStringView token) {
    const qsizetype barra = primeraBarra(token);
    return barra > 0 && esAcorde(token.first(barra)) && esAcorde(token.sliced(barra + 1));
}

QList<QStringView> partes(QStringView token) {
    QList<QStringView> lista;
    recorrerPartes(token, [&](QStringView parte) {
        lista.append(parte);
        return true;
    });
    return lista;
}

bool esLineaDeAcordes(QStringView linea) {
    bool conPalabras = false;
    qsizetype palabra = 0;
    for (qsizetype i = 0; i <= linea.size(); ++i) {
        if (i < linea.size() && !linea[i].isSpace()) continue;
        if (i > palabra) {
            if (!palabraPasa(linea.sliced(palabra, i - palabra))) return false;
            conPalabras = true;
        }
        palabra = i + 1;
    }
    return conPalabras;
}

QList<AcordeEnLinea> acordesEnLinea(QStringView linea) {
    QList<AcordeEnLinea> lista;
    recorrerAcordesEnLinea(linea, [&](qsizetype inicio, qsizetype fin, QStringView acorde) {
        lista.append(AcordeEnLinea{Rango{inicio, fin}, acorde.toString()});
    });
    return lista;
}

std::optional<LineaSeparada> separar(QStringView linea) {
    struct Visto {
        qsizetype inicio;
        qsizetype fin;
        QStringView acorde;
    };
    QVarLengthArray<Visto, 16> vistos;
    recorrerAcordesEnLinea(linea, [&](qsizetype inicio, qsizetype fin, QStringView acorde) {
        vistos.append(Visto{inicio, fin, acorde});
    });
    if (vistos.isEmpty()) return std::nullopt;

    // Columns are user-perceived characters of the whole texts built so far; in plain text
    // (no CR that a later LF could join) that is the number of code units.
    const bool sencilla = esSencillo(linea) && !(linea.contains(u'\r') && linea.contains(u'\n'));
    const auto largo = [sencilla](const QString& texto) {
        return sencilla ? texto.size() : contarGrafemas(texto);
    };
    LineaSeparada separada;
    QString& acordes = separada.acordes;
    QString& letra = separada.letra;
    acordes.reserve(linea.size() + 8);
    letra.reserve(linea.size() + 8);
    qsizetype posicion = 0;
    for (const Visto& visto : vistos) {
        letra += linea.sliced(posicion, visto.inicio - posicion);
        const qsizetype columna = largo(acordes);
        qsizetype largoLetra = largo(letra);
        if (largoLetra < columna) {
            letra += QString(columna - largoLetra, u' ');
            largoLetra = largo(letra);
        }
        if (largoLetra > columna) acordes += QString(largoLetra - columna, u' ');
        acordes += visto.acorde;
        acordes += u' ';
        posicion = visto.fin;
    }
    letra += linea.sliced(posicion);
    if (recortarEspacios(acordes).isEmpty())
        acordes.clear();
    else
        quitarUltimo(acordes, sencilla);
    return separada;
}

bool esBemol(QStringView tono) {
    Caracteres caracteres(tono);
    // The first non-empty piece between "/"; the whole name when there is none.
    qsizetype inicio = -1;
    qsizetype fin = tono.size();
    qsizetype pieza = 0;
    for (qsizetype i = 0; i < tono.size();) {
        const qsizetype siguiente = caracteres.fin(i);
        if (caracteres.es(i, siguiente, u'/')) {
            if (i > pieza) {
                inicio = pieza;
                fin = i;
                break;
            }
            pieza = siguiente;
        }
        i = siguiente;
    }
    if (inicio < 0) inicio = pieza < tono.size() ? pieza : 0;
    if (inicio >= fin) return false;
    for (qsizetype i = caracteres.fin(inicio); i < fin;) {
        const qsizetype siguiente = caracteres.fin(i);
        if (caracteres.es(i, siguiente, u'b') || caracteres.es(i, siguiente, u'\u266D'))
            return true;
        i = siguiente;
    }
    return false;
}

namespace {
std::optional<int> claseDeTono(QStringView tono) {
    const QString limpio = recortarEspacios(tono.toString());
    Caracteres caracteres(limpio);
    const qsizetype fin = finDeRaiz(limpio, caracteres, 0);
    return fin < 0 ? std::nullopt : indice(QStringView(limpio).first(fin));
}
} // namespace

int distancia(QStringView de, QStringView a) {
    const std::optional<int> desde = claseDeTono(de);
    const std::optional<int> hasta = claseDeTono(a);
    if (!desde || !hasta || *desde == *hasta) return 0;
    return (*hasta - *desde + 12) % 12;
}

QString mover(QStringView acorde, int semitonos, bool conBemoles) {
    QString salida;
    moverEn(salida, acorde, reducir(semitonos), conBemoles);
    return salida;
}

QString transponer(const QString& texto, int semitonos, bool conBemoles) {
    const int n = reducir(semitonos);
    if (n == 0 || texto.isEmpty()) return texto;
    QString salida;
    salida.reserve(texto.size() + texto.size() / 8 + 16);
    QString buffer;
    buffer.reserve(256);
    const QStringView todo = texto;
    qsizetype desde = 0;
    while (true) {
        const qsizetype salto = todo.indexOf(u'\n', desde);
        const qsizetype hasta = salto < 0 ? todo.size() : salto;
        moverLinea(salida, todo.sliced(desde, hasta - desde), n, conBemoles, buffer);
        if (salto < 0) break;
        salida += u'\n';
        desde = salto + 1;
    }
    return salida;
}

CancionEnTono enTono(const Cancion& cancion, const std::optional<QString>& tono) {
    if (!tono || tono->isEmpty()) return {cancion.tono, cancion.letra};
    const int semitonos = distancia(cancion.tono, *tono);
    if (semitonos == 0) return {*tono, cancion.letra};
    return {*tono, transponer(cancion.letra, semitonos, esBemol(*tono))};
}

} // namespace Acordes
