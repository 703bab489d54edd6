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

// First position from `desde` that is not a character recognition ignores.
qsizetype saltarIgnorados(QStringView token, Caracteres& caracteres, qsizetype desde) {
    while (desde < token.size()) {
        const qsizetype fin = caracteres.fin(desde);
        if (fin != desde + 1 || !esIgnorado(token[desde].unicode())) break;
        desde = fin;
    }
    return desde;
}

// Where a token's root stands, read as recognition reads it: the characters it ignores are
// skipped before the letter and between the letter and its accidental. Recognition and moving
// both read roots here, so a chord is moved by the root it was recognised by.
struct PosicionRaiz {
    qsizetype letra = 0;
    qsizetype alteracion = -1; // -1 without an accidental
    qsizetype fin = 0;         // after the accidental, or else after the letter
};
std::optional<PosicionRaiz> leerRaiz(QStringView token, Caracteres& caracteres) {
    const qsizetype letra = saltarIgnorados(token, caracteres, 0);
    if (letra >= token.size() || caracteres.fin(letra) != letra + 1 ||
        !esLetraDeRaiz(token[letra].unicode()))
        return std::nullopt;
    PosicionRaiz posicion{letra, -1, letra + 1};
    const qsizetype siguiente = saltarIgnorados(token, caracteres, letra + 1);
    if (siguiente < token.size() && caracteres.fin(siguiente) == siguiente + 1 &&
        esAlteracion(token[siguiente].unicode())) {
        posicion.alteracion = siguiente;
        posicion.fin = siguiente + 1;
    }
    return posicion;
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

// Whitespace as the inline pattern spells it: tab, line feed, form feed, carriage return and
// the separators (category Z, all of them below U+10000, so a surrogate is none).
bool esEspacioEnLinea(QChar c) {
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
    }
}

// Calls f(inicio, fin, acorde) for each inline chord of the line, left to right. The matches
// of `enLinea`, found in one pass: a regular-expression call per bracket would check the
// whole line's encoding each time (and PCRE2 refuses lone surrogates). An opening bracket
// whose match fails fails for every bracket up to where its scan stopped, so the search
// resumes there.
template <typename F> void recorrerAcordesEnLinea(QStringView linea, F&& f) {
    qsizetype desde = linea.indexOf(u'[');
    while (desde >= 0) {
        qsizetype fin = desde + 1;
        while (fin < linea.size() && linea[fin] != u']' && !esEspacioEnLinea(linea[fin]))
            ++fin;
        if (fin < linea.size() && linea[fin] == u']' && fin > desde + 1) {
            const QStringView acorde = linea.sliced(desde + 1, fin - desde - 1);
            if (esAcorde(acorde) || esAcordeConBajo(acorde)) f(desde, fin + 1, acorde);
            ++fin;
        }
        desde = linea.indexOf(u'[', fin);
    }
}

// Appends a chord without bass, moved. The characters recognition ignores stay where they
// stand, also between the letter and the accidental of the root.
void moverEn(QString& salida, QStringView acorde, int semitonos, bool conBemoles) {
    Caracteres caracteres(acorde);
    const std::optional<PosicionRaiz> posicion = leerRaiz(acorde, caracteres);
    std::optional<int> clase;
    if (posicion) {
        const QChar nombre[2]{acorde[posicion->letra],
                              posicion->alteracion < 0 ? QChar() : acorde[posicion->alteracion]};
        clase = indice(QStringView(nombre, posicion->alteracion < 0 ? 1 : 2));
    }
    if (!clase) {
        salida += acorde;
        return;
    }
    const QStringView nueva = (conBemoles ? bemoles : sostenidos)[(*clase + semitonos) % 12];
    salida += acorde.first(posicion->letra);
    salida += nueva.first(1);
    if (posicion->alteracion >= 0)
        salida += acorde.sliced(posicion->letra + 1, posicion->alteracion - posicion->letra - 1);
    salida += nueva.sliced(1);
    salida += acorde.sliced(posicion->fin);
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

// The script run in force as the boundary finder assigns them: characters of no script of
// their own (spaces, punctuation, U+FFFD) and marks stay in the run before them, and at the
// start of a text they take the first script that comes, a mark's included. `punto` is a
// character of that script.
struct Guion {
    QChar::Script guion = QChar::Script_Common;
    char32_t punto = 0;

    // Reads `texto`, up to the first change with `primero`.
    void leer(QStringView texto, bool primero = false) {
        for (qsizetype i = 0; i < texto.size(); ++i) {
            char32_t c = texto[i].unicode();
            if (texto[i].isHighSurrogate() && i + 1 < texto.size() &&
                texto[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(texto[i], texto[i + 1]);
                ++i;
            }
            const QChar::Script s = QChar::script(c);
            if (s == guion || s <= QChar::Script_Common) continue;
            if (guion > QChar::Script_Common && QChar::isMark(c)) continue;
            guion = s;
            punto = c;
            if (primero) return;
        }
    }
};

// Scripts whose characters the boundary finder breaks by rules of their own, syllable after
// syllable from the start of their run (Devanagari to Myanmar, and Khmer).
bool tieneReglasPropias(QChar::Script guion) {
    return (guion >= QChar::Script_Devanagari && guion <= QChar::Script_Myanmar) ||
           guion == QChar::Script_Khmer;
}

// The number of user-perceived characters of a text that only grows at its end. Whether a
// boundary stands before a character depends only on what comes before it, so each count
// reads again only the last character and what was appended since: by itself when read alone
// it falls in the script runs the whole text has (or where the runs differ, neither has rules
// of its own); otherwise anchored, after a character of the script in force and a line feed.
// The anchor puts the reread in the same run, and a line feed breaks before anything and
// closes a syllable, so the syllables after it are those of the whole text. Before any script
// is in force, the first one to come holds from the very start, and the whole text is read
// again; so it is too should the anchor not break where the reread begins. Either way a line
// costs time linear in its length, whatever stands before its chords.
class Columnas {
public:
    Columnas(const QString& texto, bool sencillo)
        : texto_(texto)
        , sencillo_(sencillo) {}

    qsizetype cuenta() {
        if (sencillo_) return texto_.size();
        if (leido_ < texto_.size()) {
            const QStringView cola = QStringView(texto_).sliced(ultimo_);
            Guion solo;
            solo.leer(cola, true);
            if (solo.guion == guion_.guion ||
                (!tieneReglasPropias(guion_.guion) && !tieneReglasPropias(solo.guion)))
                releer(cola, 0, ultimo_, antes_, guion_);
            else if (guion_.guion == QChar::Script_Common || !releerAnclado(cola))
                releer(texto_, 0, 0, 0, Guion());
            leido_ = texto_.size();
        }
        return antes_ + (ultimo_ < texto_.size() ? 1 : 0);
    }

private:
    // Reads `ventana` from `union_`, which stands for `desde` in the text, with `cuantos`
    // characters and the script `guion` before it. False, with nothing changed, when no
    // boundary falls at `union_`.
    bool releer(QStringView ventana, qsizetype union_, qsizetype desde, qsizetype cuantos,
                Guion guion) {
        LimitesDeGrafemas limites(ventana);
        qsizetype limite = union_ > 0 ? limites.siguiente() : 0;
        while (limite > 0 && limite < union_)
            limite = limites.siguiente();
        if (limite != union_) return false;
        qsizetype inicio = union_;
        for (limite = limites.siguiente(); limite > 0 && limite < ventana.size();
             limite = limites.siguiente()) {
            guion.leer(ventana.sliced(inicio, limite - inicio));
            ++cuantos;
            inicio = limite;
        }
        antes_ = cuantos;
        ultimo_ = desde + inicio - union_;
        guion_ = guion;
        return true;
    }

    bool releerAnclado(QStringView cola) {
        QString ventana = QString::fromUcs4(&guion_.punto, 1) + u'\n';
        const qsizetype union_ = ventana.size();
        ventana += cola;
        return releer(ventana, union_, ultimo_, antes_, guion_);
    }

    const QString& texto_;
    bool sencillo_;
    qsizetype antes_ = 0;  // characters before the last one
    qsizetype ultimo_ = 0; // where the last character starts
    qsizetype leido_ = 0;  // how much of the text was read
    Guion guion_;          // the script run in force where the last character starts
};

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
    LimitesDeGrafemas limites(texto);
    qsizetype ultimo = 0;
    for (qsizetype limite = limites.siguiente(); limite != -1 && limite < texto.size();
         limite = limites.siguiente())
        ultimo = limite;
    texto.truncate(ultimo);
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
    Caracteres caracteres(token);
    const std::optional<PosicionRaiz> posicion = leerRaiz(token, caracteres);
    if (!posicion) return false;
    const QStringView resto = token.sliced(posicion->fin);
    if (std::none_of(resto.begin(), resto.end(), [](QChar c) { return esIgnorado(c.unicode()); }))
        return esSufijo(resto);
    QVarLengthArray<QChar, 32> limpio;
    for (qsizetype i = posicion->fin; i < token.size();) {
        const qsizetype fin = caracteres.fin(i);
        if (fin != i + 1 || !esIgnorado(token[i].unicode()))
            limpio.append(token.data() + i, fin - i);
        i = fin;
    }
    return esSufijo(QStringView(limpio.constData(), limpio.size()));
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
    LineaSeparada separada;
    QString& acordes = separada.acordes;
    QString& letra = separada.letra;
    Columnas columnasAcordes(acordes, sencilla);
    Columnas columnasLetra(letra, sencilla);
    acordes.reserve(linea.size() + 8);
    letra.reserve(linea.size() + 8);
    qsizetype posicion = 0;
    for (const Visto& visto : vistos) {
        letra += linea.sliced(posicion, visto.inicio - posicion);
        const qsizetype columna = columnasAcordes.cuenta();
        qsizetype largoLetra = columnasLetra.cuenta();
        // A space after a prepended mark (U+0600) joins it: pad until the column is reached.
        while (largoLetra < columna) {
            letra += QString(columna - largoLetra, u' ');
            largoLetra = columnasLetra.cuenta();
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
