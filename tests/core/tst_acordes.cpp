#include "MusicCore/Acordes.h"
#include "MusicCore/Cancion.h"
#include "ReferenciaAcordes.h"

#include <QRandomGenerator>
#include <QTest>

#include <thread>

using namespace Acordes;
using namespace Qt::StringLiterals;

namespace {

// A lone surrogate cannot be written in a literal.
QString suelto(char16_t c) {
    return QString(QChar(c));
}

// Row names stay on one line.
QByteArray nombre(const char* prefijo, const char16_t* texto) {
    return prefijo + QString::fromUtf16(texto).replace(u'\n', u"\\n"_s).toUtf8();
}

QStringList lineas(const QString& texto) {
    return texto.split(u'\n');
}

QString sinEspacios(QString texto) {
    return texto.remove(u' ');
}

QString sinAcordes(const QString& linea) {
    QString resto;
    qsizetype posicion = 0;
    for (const AcordeEnLinea& a : acordesEnLinea(linea)) {
        resto += linea.mid(posicion, a.rango.inicio - posicion);
        posicion = a.rango.fin;
    }
    return resto + linea.mid(posicion);
}

// Pieces random texts are made of: chord material, brackets, separators, Unicode spaces,
// digits of other scripts, letters of scripts with breaking rules of their own, combining
// marks, emoji, lone surrogates.
QStringList fragmentos() {
    return {u"A"_s,      u"B"_s,          u"C"_s,          u"D"_s,          u"E"_s,
            u"F"_s,      u"G"_s,          u"H"_s,          u"c"_s,          u"x"_s,
            u"Hola"_s,   u"#"_s,          u"b"_s,          u"\u266F"_s,     u"\u266D"_s,
            u"m"_s,      u"maj"_s,        u"sus"_s,        u"M"_s,          u"7"_s,
            u"9"_s,      u"\u0667"_s,     u"\U0001D7D5"_s, u"°"_s,          u"ø"_s,
            u"+"_s,      u"["_s,          u"]"_s,          u"("_s,          u")"_s,
            u"|"_s,      u","_s,          u"-"_s,          u"/"_s,          u" "_s,
            u"  "_s,     u"\t"_s,         u"\u00A0"_s,     u"\u3000"_s,     u"\n"_s,
            u"\r"_s,     u"\u0301"_s,     u"\u0308"_s,     u"\U0001F3B8"_s, u"\u200D"_s,
            u"\u0600"_s, u"\U0001F1F2"_s, u"N.C."_s,       u"[Coro]"_s,     u"[G]"_s,
            u"[D/F#]"_s, u"\u0938"_s,     u"\u0E01"_s,     suelto(0xD83C),  suelto(0xDFB8)};
}

QString textoAlAzar(QRandomGenerator& azar, const QStringList& piezas) {
    QString texto;
    const int cuantas = int(azar.bounded(40));
    for (int i = 0; i < cuantas; ++i)
        texto += piezas.at(int(azar.bounded(piezas.size())));
    return texto;
}

} // namespace

class PruebaAcordes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tablasYExpresiones() {
        QCOMPARE(sostenidos[1], u"C#");
        QCOMPARE(bemoles[10], u"Bb");
        QCOMPARE(tonos[6], u"F#");
        QCOMPARE(tonos[8], u"Ab");
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(indice(sostenidos[i]), i);
            QCOMPARE(indice(bemoles[i]), i);
            QCOMPARE(indice(tonos[i]), i);
        }
        QVERIFY2(sufijo().isValid(), qPrintable(sufijo().errorString()));
        QVERIFY2(enLinea().isValid(), qPrintable(enLinea().errorString()));
        // Digits of any script, and the Unicode spaces a chord may not contain.
        QVERIFY(sufijo().match(u"maj7\u0667").hasMatch());
        QVERIFY(!sufijo().match(u"Maj7").hasMatch());
        QCOMPARE(enLinea().match(u"x [Am] y").captured(1), u"Am"_s);
        QVERIFY(!enLinea().match(u"[A\u00A0m]").hasMatch());
        QVERIFY(!enLinea().match(u"[A\u3000m]").hasMatch());
    }

    // Recognition reads common suffixes without the expression: both must agree.
    void sufijosComoLaExpresion() {
        const QStringList piezas{
            u"maj"_s, u"min"_s,    u"dim"_s,    u"aug"_s,        u"sus"_s,      u"add"_s, u"no"_s,
            u"m"_s,   u"M"_s,      u"\u00B0"_s, u"\u00F8"_s,     u"+"_s,        u"#"_s,   u"b"_s,
            u"7"_s,   u"\u0667"_s, u"("_s,      u")"_s,          u"a"_s,        u"j"_s,   u"i"_s,
            u"d"_s,   u"n"_s,      u"s"_s,      u"u"_s,          u"g"_s,        u"o"_s,   u"x"_s,
            u"\n"_s,  u"\u00B2"_s, u"\u0301"_s, u"\U0001D7D5"_s, suelto(0xD835)};
        QRandomGenerator azar(11);
        int aceptados = 0;
        for (int vuelta = 0; vuelta < 5000; ++vuelta) {
            QString resto;
            const int cuantas = int(azar.bounded(6));
            for (int i = 0; i < cuantas; ++i)
                resto += piezas[azar.bounded(piezas.size())];
            const QRegularExpressionMatch m = sufijo().match(resto);
            const bool esperado = m.hasMatch() && m.capturedLength() == resto.size();
            aceptados += esperado;
            QVERIFY2(esAcorde(u"C"_s + resto) == esperado, qPrintable(resto));
        }
        QVERIFY(aceptados > 500 && aceptados < 4500); // both answers were exercised
        // Any length: the expression itself gives up on repetitions this long.
        QVERIFY(esAcorde(u"C"_s + QString(100000, QChar(0x0667))));
        QVERIFY(!esAcorde(u"C"_s + QString(100000, QChar(0x0667)) + u"x"_s));
    }

    void indices_data() {
        QTest::addColumn<QString>("nota");
        QTest::addColumn<int>("clase"); // -1: none
        QTest::newRow("C#") << u"C#"_s << 1;
        QTest::newRow("C sostenido") << u"C\u266F"_s << 1;
        QTest::newRow("Db") << u"Db"_s << 1;
        QTest::newRow("D bemol") << u"D\u266D"_s << 1;
        QTest::newRow("F#") << u"F#"_s << 6;
        QTest::newRow("Gb") << u"Gb"_s << 6;
        QTest::newRow("B") << u"B"_s << 11;
        QTest::newRow("minuscula") << u"c"_s << -1;
        QTest::newRow("H") << u"H"_s << -1;
        QTest::newRow("E#") << u"E#"_s << -1;
        QTest::newRow("Cb") << u"Cb"_s << -1;
        QTest::newRow("doble") << u"C##"_s << -1;
        QTest::newRow("con sufijo") << u"Cm"_s << -1;
        QTest::newRow("vacia") << QString() << -1;
    }
    void indices() {
        QFETCH(QString, nota);
        QFETCH(int, clase);
        QCOMPARE(indice(nota), clase < 0 ? std::nullopt : std::optional<int>(clase));
    }

    void raices_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("tiene");
        QTest::addColumn<QString>("raiz");
        QTest::addColumn<QString>("resto");
        QTest::newRow("Bbm7") << u"Bbm7"_s << true << u"Bb"_s << u"m7"_s;
        QTest::newRow("C sostenido m") << u"C\u266Fm"_s << true << u"C\u266F"_s << u"m"_s;
        QTest::newRow("una alteracion") << u"C##"_s << true << u"C#"_s << u"#"_s;
        QTest::newRow("sola") << u"G"_s << true << u"G"_s << QString();
        QTest::newRow("E#") << u"E#"_s << true << u"E#"_s << QString();
        QTest::newRow("minuscula") << u"bm"_s << false << QString() << QString();
        QTest::newRow("vacio") << QString() << false << QString() << QString();
        QTest::newRow("parentesis") << u"(G)"_s << false << QString() << QString();
        // A letter with a combining accent is another character; so is "b" with one.
        QTest::newRow("letra acentuada") << u"C\u0301"_s << false << QString() << QString();
        QTest::newRow("alteracion acentuada") << u"Cb\u0301"_s << true << u"C"_s << u"b\u0301"_s;
    }
    void raices() {
        QFETCH(QString, token);
        QFETCH(bool, tiene);
        QFETCH(QString, raiz);
        QFETCH(QString, resto);
        const std::optional<Raiz> r = Acordes::raiz(token);
        QCOMPARE(r.has_value(), tiene);
        if (!r) return;
        QCOMPARE(r->raiz, raiz);
        QCOMPARE(r->resto.toString(), resto);
        QCOMPARE(r->resto.data(), token.constData() + r->raiz.size()); // a slice of the token
    }

    void reconocimiento_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("acorde");
        QTest::addColumn<bool>("conBajo");
        for (const char16_t* t :
             {u"C",     u"Am",        u"F#m7",        u"Bbmaj7", u"CM7",     u"Csus4",
              u"Cadd9", u"C7#9",      u"Bm7b5",       u"C°7",    u"Cø",      u"C+",
              u"C2",    u"(Am)",      u"|G",          u"E#",     u"Cb",      u"C\u266Fm",
              u"C(#9)", u"Cm7\u0667", u"C\U0001D7D5", u"G,",     u"Cmaj7no3"})
            QTest::newRow(nombre("", t).constData()) << QString::fromUtf16(t) << true << false;
        for (const char16_t* t : {u"CMaj7", u"Cmi", u"H7", u"N.C.", u"x2", u"Intro", u"Coro", u"G/",
                                  u"", u"()", u"|", u"A\u0301", u"Am\u0301", u"G7\u00B2", u"Am\n",
                                  u"Cm\u0085", u"[G]", u"G-", u"G\u266F\u266F"})
            QTest::newRow(nombre("no ", t).constData()) << QString::fromUtf16(t) << false << false;
        for (const char16_t* t : {u"G/B", u"D/F#", u"C/Bb7", u"(G/B)", u"Am7/G", u"E#/B#"})
            QTest::newRow(nombre("", t).constData()) << QString::fromUtf16(t) << false << true;
        for (const char16_t* t : {u"/B", u"G/B/D", u"G/x", u"G//B", u"G/\u0301B", u"/"})
            QTest::newRow(nombre("no ", t).constData()) << QString::fromUtf16(t) << false << false;
        QTest::newRow("surrogado suelto") << u"Am"_s + suelto(0xD83C) << false << false;
    }
    void reconocimiento() {
        QFETCH(QString, token);
        QFETCH(bool, acorde);
        QFETCH(bool, conBajo);
        QCOMPARE(esAcorde(token), acorde);
        QCOMPARE(esAcordeConBajo(token), conBajo);
    }

    void partesDeUnToken_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("esperadas");
        QTest::newRow("G-Am") << u"G-Am"_s << QStringList{u"G"_s, u"-"_s, u"Am"_s};
        QTest::newRow("|G|") << u"|G|"_s << QStringList{u"|"_s, u"G"_s, u"|"_s};
        QTest::newRow("--") << u"--"_s << QStringList{u"-"_s, u"-"_s};
        QTest::newRow("vacio") << QString() << QStringList();
        QTest::newRow("coma") << u"G,Am/C"_s << QStringList{u"G"_s, u","_s, u"Am/C"_s};
        // A hyphen carrying a combining mark is another character, not a separator.
        QTest::newRow("guion acentuado") << u"G-\u0301A"_s << QStringList{u"G-\u0301A"_s};
    }
    void partesDeUnToken() {
        QFETCH(QString, token);
        QFETCH(QStringList, esperadas);
        QStringList obtenidas;
        for (QStringView parte : partes(token))
            obtenidas.append(parte.toString());
        QCOMPARE(obtenidas, esperadas);
    }

    void lineasDeAcordes_data() {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<bool>("esperado");
        QTest::newRow("acordes") << u"G  D/F#  Em7  C"_s << true;
        QTest::newRow("compases") << u"| G | D |"_s << true;
        QTest::newRow("guiones") << u"G-Am-F"_s << true;
        QTest::newRow("parentesis") << u"(G) D"_s << true;
        QTest::newRow("solo separadores") << u"---"_s << true;
        QTest::newRow("barras y comas") << u"G / , D"_s << true;
        QTest::newRow("espacios unicode") << u"\tG\u00A0D\u3000Em\u2003C\r"_s << true;
        QTest::newRow("vacia") << QString() << false;
        QTest::newRow("espacios") << u"   "_s << false;
        QTest::newRow("x2") << u"G D x2"_s << false;
        QTest::newRow("letra") << u"A ti"_s << false;
        QTest::newRow("en linea") << u"[G]Hola"_s << false;
        QTest::newRow("solo en linea") << u"[G] [D]"_s << false;
        QTest::newRow("marca suelta") << u"G \u0301D"_s << false;
    }
    void lineasDeAcordes() {
        QFETCH(QString, linea);
        QFETCH(bool, esperado);
        QCOMPARE(esLineaDeAcordes(linea), esperado);
    }

    void acordesDentroDeLinea() {
        using L = QList<AcordeEnLinea>;
        QCOMPARE(acordesEnLinea(u"[G]Hola [D/F#]mundo"),
                 (L{{{0, 3}, u"G"_s}, {{8, 14}, u"D/F#"_s}}));
        QCOMPARE(acordesEnLinea(u"[Coro]"), L{});
        QCOMPARE(acordesEnLinea(u"[N.C.] [x2] [Am]"), (L{{{12, 16}, u"Am"_s}}));
        // "[[G]" is one match whose text "[G" is no chord; the search goes on after it.
        QCOMPARE(acordesEnLinea(u"[[G]"), L{});
        QCOMPARE(acordesEnLinea(u"[[G][D]"), (L{{{4, 7}, u"D"_s}}));
        QCOMPARE(acordesEnLinea(u"[A\u00A0m] [A\u3000m]"), L{});
        QCOMPARE(acordesEnLinea(u"[(G/B)]"), (L{{{0, 7}, u"(G/B)"_s}}));
        // Ranges are code-unit offsets: an emoji before a chord takes two.
        QCOMPARE(acordesEnLinea(u"\U0001F3B8[G]"), (L{{{2, 5}, u"G"_s}}));
        // A lone surrogate elsewhere in the line does not hide its chords.
        const QString conSuelto = suelto(0xDC00) + u"[G]x[Am"_s + suelto(0xD800) + u"]"_s;
        QCOMPARE(acordesEnLinea(conSuelto), (L{{{1, 4}, u"G"_s}}));
    }

    void separarLinea_data() {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<bool>("tiene");
        QTest::addColumn<QString>("acordes");
        QTest::addColumn<QString>("letra");
        QTest::newRow("sin acordes") << u"Hola"_s << false << QString() << QString();
        QTest::newRow("vacia") << QString() << false << QString() << QString();
        QTest::newRow("etiqueta") << u"[Coro]"_s << false << QString() << QString();
        QTest::newRow("dos acordes")
            << u"[G]Hola [D]mundo"_s << true << u"G    D"_s << u"Hola mundo"_s;
        QTest::newRow("juntos") << u"[G][D]Hola"_s << true << u"G D"_s << u"  Hola"_s;
        QTest::newRow("al final") << u"Hola[G]"_s << true << u"    G"_s << u"Hola"_s;
        QTest::newRow("solo") << u"[G]"_s << true << u"G"_s << QString();
        QTest::newRow("con etiqueta") << u"[G] [Intro]"_s << true << u"G"_s << u" [Intro]"_s;
        QTest::newRow("dos solos") << u"[G][D]"_s << true << u"G D"_s << u"  "_s;
        QTest::newRow("N.C.") << u"[G]Hola [N.C.]"_s << true << u"G"_s << u"Hola [N.C.]"_s;
        QTest::newRow("sangria") << u"  [Am]Hola"_s << true << u"  Am"_s << u"  Hola"_s;
        QTest::newRow("empuja") << u"[Am7][G]x y[D]"_s << true << u"Am7 G  D"_s << u"    x y"_s;
        QTest::newRow("espacios al final") << u"[G]a  "_s << true << u"G"_s << u"a  "_s;
        QTest::newRow("acento compuesto")
            << u"Canci\u00F3n [D]fiel"_s << true << u"        D"_s << u"Canci\u00F3n fiel"_s;
        QTest::newRow("acento descompuesto")
            << u"Cancio\u0301n [D]fiel"_s << true << u"        D"_s << u"Cancio\u0301n fiel"_s;
        QTest::newRow("emoji") << u"\U0001F3B8 [G]x"_s << true << u"  G"_s << u"\U0001F3B8 x"_s;
        QTest::newRow("familia") << u"\U0001F468\u200D\U0001F469\u200D\U0001F467[Em]a[D]"_s << true
                                 << u" Em D"_s
                                 << u"\U0001F468\u200D\U0001F469\u200D\U0001F467a  "_s;
        // The accent after the first chord joins the "e" before it: columns are counted on
        // the whole lyric line, so the second chord pads it by two, not one.
        QTest::newRow("acento partido")
            << u"e[G]\u0301[D]x"_s << true << u" G D"_s << u"e\u0301  x"_s;
        QTest::newRow("tabulador") << u"\t[G]a"_s << true << u" G"_s << u"\ta"_s;
        // A flag after an emoji is one character; a chord inside the flag goes after it.
        QTest::newRow("bandera tras emoji") << u"\U0001F600\U0001F1F2[G]\U0001F1FD[D]x"_s << true
                                            << u"  G D"_s << u"\U0001F600\U0001F1F2\U0001F1FD  x"_s;
        // A space after U+0600 joins it, so the lyric is padded by one more to reach the chord.
        QTest::newRow("marca antepuesta")
            << u"[Am]\u0600[C] x"_s << true << u"Am C"_s << u"\u0600    x"_s;
    }
    void separarLinea() {
        QFETCH(QString, linea);
        QFETCH(bool, tiene);
        QFETCH(QString, acordes);
        QFETCH(QString, letra);
        const std::optional<LineaSeparada> s = separar(linea);
        QCOMPARE(s.has_value(), tiene);
        if (!s) return;
        QCOMPARE(s->acordes, acordes);
        QCOMPARE(s->letra, letra);
    }

    // Columns count the characters of the whole line, which the boundary finder reads in script
    // runs: characters of no script take the script around them, and some scripts have rules
    // of their own. The first row is a fuzz input, read as the fuzz target reads it: step and
    // flags first (UTF-8 here), then decomposed accents, invalid sequences, an emoji cut inside
    // a ZWJ sequence, a NUL run and a Devanagari letter.
    void separarComoLaReferencia_data() {
        QTest::addColumn<QString>("linea");
        static const char datos[] =
            "\x03\x01"
            "\x43\x61\x6e\x63\x69\x6f\xcc\x81\x6e\x20\x5b\x44\x5d\x66\x69\x65\x6c\x20\x65\xa4"
            "\xb8\x9e\x78\x20\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x5b\x47\x5d\xcc\x81\x5b\x00"
            "\x00\x00\x00\x00\x00\x00\x00\xe0\xa4\xb8\x9e\x78\x20\xf0\x9f\x91\xa8\xe2\x80\x8d"
            "\xf0\x9f\x24\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7\x5b\x45\x6d\x5d\x61\x5b\x44\x5d";
        static_assert(sizeof datos - 1 == 81);
        QTest::newRow("fuzz") << QString::fromUtf8(datos + 2, qsizetype(sizeof datos - 3));
        QTest::newRow("emoji y luego devanagari") << u"\U0001F468[G] \U0001F468[D]\u0938x[Em]a"_s;
        QTest::newRow("devanagari y luego emoji")
            << u"\u0938 [G]\U0001F468 [D]\U0001F468\u0301[Em]a"_s;
        QTest::newRow("devanagari y luego latin") << u"\u0938[G]\u0301 [D]\uFFFD\u0301x[Em]a"_s;
        // A fuzz input: a flag split by a chord after a pictograph, and U+0600 before a chord.
        QTest::newRow("bandera partida y marca antepuesta") << QString::fromUtf8(
            "\xf0\x9f\x97\xb2\xf0\x9f\x87\xbd[G]\xf0\x9f\x87\xb2[Am]\xd8\x80[C] x");
        // One letter and then only chords: every column after it is in the letter's run.
        QTest::newRow("devanagari y solo acordes") << u"\u0915[C] [C] [C] [C] [C]x"_s;
        // Chords inside a conjunct (क्ष), between a base and its vowel sign, and a nukta alone.
        QTest::newRow("conjunto partido") << u"\u0915\u094D[C]\u0937[D]\u093F[E]x"_s;
        QTest::newRow("signo tras acorde") << u"\u0915[C]\u093F [D]\u093C[E]\u0902 x"_s;
        QTest::newRow("banderas en devanagari")
            << u"\u0915[C]\U0001F1F2\U0001F1FD\U0001F1F2[D]\U0001F1FD\U0001F1F2[E]x"_s;
        QTest::newRow("secuencia zwj en devanagari")
            << u"\u0915[C] \U0001F468\u200D[D]\U0001F469\u200D\U0001F467[E]x"_s;
        QTest::newRow("tabuladores y espacio ancho") << u"\t\u0915[C]\t[D]\u3000[Em]x"_s;
        QTest::newRow("thai") << u"\u0E01[C] \u0E31[D]\u0E31\u0E48[E]x\u0E33"_s;
        QTest::newRow("jemer") << u"\u1780[C] \u17D2[D]\u1780\u17B6[E]x"_s;
        QTest::newRow("tibetano y birmano") << u"\u0F40[C] \u0F90[D]\u1000[E]\u1039\u1000 x"_s;
        // A mark of a script with rules of its own in the run of another script: it stays in
        // that run, though read alone it would start its own.
        QTest::newRow("vocal thai tras U+FFFD") << u"\u0627\uFFFD[G]\u0E31[G]"_s;
        QTest::newRow("virama birmano tras corchete") << u"x][C]\u1039[C]"_s;
        QTest::newRow("marcas de tres escrituras") << u"\u0EB1\u102C\u0DCA[C][A]"_s;
        QTest::newRow("anusvara tras retorno") << u"e[A7]\r\u0308\u0902[C]"_s;
        QTest::newRow("coeng tras tabulador") << u"\u0600\t\u17D2[G]\u200D[G]"_s;
    }
    void separarComoLaReferencia() {
        QFETCH(QString, linea);
        const std::optional<LineaSeparada> s = separar(linea);
        const std::optional<LineaSeparada> referencia = ReferenciaAcordes::separar(linea);
        QVERIFY(s && referencia);
        QCOMPARE(s->acordes, referencia->acordes);
        QCOMPARE(s->letra, referencia->letra);
    }

    // Random lines of letters, signs and marks of the scripts that break by rules of their
    // own, mixed with other scripts, emoji, flags, controls and many chords: the columns are
    // those of the whole texts, however a chord falls.
    void separarAlAzarComoLaReferencia() {
        // One piece per character, and chords, runs of spaces and characters beyond the BMP.
        const QString sueltos = u" \tx\u0301\u0915\u094D\u093F\u093C\u0902\u0905\u0966\u200D"
                                u"\u200C\u25CC\u0E01\u0E31\u0E48\u0E33\u1780\u17D2\u17B6\u1000"
                                u"\u1039\u103A\u102C\u0F40\u0F90\u0F72\u0D9A\u0DCA\u0E81\u0EB1"
                                u"\u0BCD\uFE0F\u0600\u0627\r\u0001\uFFFD\u1161\u11A8\u4E00"_s;
        QStringList piezas{u"[C]"_s,        u"[Am7]"_s,      u"  "_s,
                           u"\U0001F468"_s, u"\U0001F1F2"_s, u"\U0001F3FD"_s};
        for (QChar c : sueltos)
            piezas << QString(c);
        QRandomGenerator azar(41);
        for (int vuelta = 0; vuelta < 4000; ++vuelta) {
            QString linea;
            const int cuantas = int(azar.bounded(1, 40));
            for (int i = 0; i < cuantas; ++i)
                linea += piezas.at(int(azar.bounded(piezas.size())));
            QVERIFY2(separar(linea) == ReferenciaAcordes::separar(linea),
                     qPrintable(u"vuelta %1: "_s.arg(vuelta) + linea));
        }
    }

    void bemolesYDistancias() {
        for (const char16_t* t : {u"Bb", u"Db", u"Eb", u"Ab", u"Gb", u"Bbm", u"Abm7b5", u"Db/F",
                                  u"B\u266D", u"/Db", u"Cmb"})
            QVERIFY2(esBemol(QString::fromUtf16(t)), qPrintable(QString::fromUtf16(t)));
        for (const char16_t* t :
             {u"F#", u"C", u"G", u"Gm", u"B", u"", u"//", u"b", u"C/Bb", u"Gb\u0301", u"bC"})
            QVERIFY2(!esBemol(QString::fromUtf16(t)), qPrintable(QString::fromUtf16(t)));

        QCOMPARE(distancia(u"C", u"D"), 2);
        QCOMPARE(distancia(u"D", u"C"), 10);
        QCOMPARE(distancia(u"G", u"Am"), 2);
        QCOMPARE(distancia(u"C", u"Am"), 9);
        QCOMPARE(distancia(u" A ", u"C"), 3);
        QCOMPARE(distancia(u"\tA\u00A0", u"C"), 3);
        QCOMPARE(distancia(u"C\u266F", u"Db"), 0);
        QCOMPARE(distancia(u"", u"D"), 0);
        QCOMPARE(distancia(u"c", u"D"), 0);
        QCOMPARE(distancia(u"E#", u"G"), 0);
        QCOMPARE(distancia(u"G", u"Cb"), 0);
        QCOMPARE(distancia(u"\nA", u"C"), 0); // only spaces and tabs are trimmed
        QCOMPARE(distancia(u"Bb", u"A"), 11);
    }

    void moverUnAcorde_data() {
        QTest::addColumn<QString>("acorde");
        QTest::addColumn<int>("semitonos");
        QTest::addColumn<bool>("conBemoles");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("sostenido a sostenido") << u"C\u266Fm"_s << 2 << false << u"D#m"_s;
        QTest::newRow("respeta el resto") << u"Bbmaj7"_s << 2 << false << u"Cmaj7"_s;
        QTest::newRow("bemoles") << u"G7"_s << 1 << true << u"Ab7"_s;
        QTest::newRow("hacia abajo") << u"C"_s << -1 << false << u"B"_s;
        QTest::newRow("mas de una vuelta") << u"C"_s << 26 << false << u"D"_s;
        QTest::newRow("fuera de tabla") << u"E#m"_s << 2 << false << u"E#m"_s;
        QTest::newRow("parentesis") << u"(G)"_s << 2 << false << u"(A)"_s;
        QTest::newRow("barra") << u"|G"_s << 2 << false << u"|A"_s;
        QTest::newRow("parentesis interior") << u"C(#9)"_s << 2 << false << u"D(#9)"_s;
        QTest::newRow("sin raiz") << u"x2"_s << 2 << false << u"x2"_s;
        // Recognition reads "B)♭" as B♭: moving reads the same root, and the parenthesis stays
        // between the letter and the accidental.
        QTest::newRow("ignorado ante la alteracion") << u"B)\u266D"_s << 1 << true << u"B)"_s;
        QTest::newRow("ignorado respelado") << u"B)\u266Dm"_s << 0 << false << u"A)#m"_s;
        QTest::newRow("ignorados por todas partes") << u"(|E,b)7"_s << 2 << false << u"(|F,)7"_s;
        QTest::newRow("alteracion nueva tras ignorado") << u"G)"_s << 1 << true << u"Ab)"_s;
        QTest::newRow("vacio") << QString() << 2 << false << QString();
    }
    void moverUnAcorde() {
        QFETCH(QString, acorde);
        QFETCH(int, semitonos);
        QFETCH(bool, conBemoles);
        QFETCH(QString, esperado);
        QCOMPARE(mover(acorde, semitonos, conBemoles), esperado);
    }

    void transponerHojas_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("semitonos");
        QTest::addColumn<bool>("conBemoles");
        QTest::addColumn<QString>("esperado");
        const QString tresLineas = u"[Coro]\nG  D\nHola"_s;
        QTest::newRow("0") << u"Db  F#"_s << 0 << false << u"Db  F#"_s;
        QTest::newRow("12 sin respelar") << u"Db  F#"_s << 12 << false << u"Db  F#"_s;
        QTest::newRow("-12") << u"Db  F#"_s << -12 << true << u"Db  F#"_s;
        QTest::newRow("vacio") << QString() << 5 << false << QString();
        QTest::newRow("-1 bemoles") << tresLineas << -1 << true << u"[Coro]\nGb  Db\nHola"_s;
        QTest::newRow("11 bemoles") << tresLineas << 11 << true << u"[Coro]\nGb  Db\nHola"_s;
        QTest::newRow("en linea") << u"[G]Hola [D/F#]mundo"_s << 2 << false
                                  << u"[A]Hola [E/G#]mundo"_s;
        QTest::newRow("huecos bemoles") << u"G    D/F#   Em"_s << 1 << true << u"Ab    Eb/G   Fm"_s;
        QTest::newRow("huecos sostenidos")
            << u"G    D/F#   Em"_s << 1 << false << u"G#    D#/G   Fm"_s;
        QTest::newRow("compases") << u"| G | D |"_s << 2 << false << u"| A | E |"_s;
        QTest::newRow("guion y coma") << u"G-Am,F"_s << 2 << false << u"A-Bm,G"_s;
        QTest::newRow("x2") << u"G D x2"_s << 2 << false << u"G D x2"_s;
        QTest::newRow("letra") << u"A ti"_s << 2 << false << u"A ti"_s;
        QTest::newRow("fuera de tabla") << u"E# Cb"_s << 2 << false << u"E# Cb"_s;
        QTest::newRow("parentesis") << u"(G) D (G/B)"_s << 2 << false << u"(A) E (A/C#)"_s;
        QTest::newRow("parentesis en linea")
            << u"[(G)]a [(G/B)]b [|G]"_s << 2 << false << u"[(A)]a [(A/C#)]b [|A]"_s;
        QTest::newRow("espacios copiados")
            << u"G\tD\u00A0Em\u3000C  "_s << 2 << false << u"A\tE\u00A0F#m\u3000D  "_s;
        QTest::newRow("saltos") << u"\nG\n\nD\n"_s << 2 << false << u"\nA\n\nE\n"_s;
        QTest::newRow("crlf") << u"G D\r\nHola\r\n[C]a\r\n"_s << 2 << false
                              << u"A E\r\nHola\r\n[D]a\r\n"_s;
        QTest::newRow("etiqueta en linea") << u"[Intro] [G]"_s << 5 << false << u"[Intro] [C]"_s;
        QTest::newRow("digitos arabes") << u"C\u0667 G"_s << 2 << false << u"D\u0667 A"_s;
        QTest::newRow("acento no es acorde") << u"A\u0301 G"_s << 2 << false << u"A\u0301 G"_s;
        QTest::newRow("bajo con sufijo") << u"C/Bb7"_s << 2 << true << u"D/C7"_s;
        QTest::newRow("ignorado en la raiz")
            << u"[B)\u266D]x  [A/C,#]y"_s << 2 << false << u"[C)]x  [B/D,#]y"_s;
    }
    void transponerHojas() {
        QFETCH(QString, texto);
        QFETCH(int, semitonos);
        QFETCH(bool, conBemoles);
        QFETCH(QString, esperado);
        QCOMPARE(transponer(texto, semitonos, conBemoles), esperado);
    }

    void cancionEnTono_data() {
        QTest::addColumn<QString>("tonoCancion");
        QTest::addColumn<std::optional<QString>>("pedido");
        QTest::addColumn<QString>("tono");
        QTest::addColumn<QString>("letra");
        const QString enG = u"[Coro]\nG  C/E\n[G]Hola [D7]mundo\n"_s;
        QTest::newRow("A") << u"G"_s << std::optional(u"A"_s) << u"A"_s
                           << u"[Coro]\nA  D/F#\n[A]Hola [E7]mundo\n"_s;
        QTest::newRow("Bb") << u"G"_s << std::optional(u"Bb"_s) << u"Bb"_s
                            << u"[Coro]\nBb  Eb/G\n[Bb]Hola [F7]mundo\n"_s;
        QTest::newRow("mismo") << u"G"_s << std::optional(u"G"_s) << u"G"_s << enG;
        QTest::newRow("vacio") << u"G"_s << std::optional(QString()) << u"G"_s << enG;
        QTest::newRow("ninguno") << u"G"_s << std::optional<QString>() << u"G"_s << enG;
        QTest::newRow("sin tono") << QString() << std::optional(u"A"_s) << u"A"_s << enG;
        // The key comes back exactly as asked; a minor key is measured by its root.
        QTest::newRow("con espacios") << u"G"_s << std::optional(u" Am "_s) << u" Am "_s
                                      << u"[Coro]\nA  D/F#\n[A]Hola [E7]mundo\n"_s;
        QTest::newRow("Gb desde F#") << u"F#"_s << std::optional(u"Gb"_s) << u"Gb"_s << enG;
    }
    void cancionEnTono() {
        QFETCH(QString, tonoCancion);
        QFETCH(std::optional<QString>, pedido);
        QFETCH(QString, tono);
        QFETCH(QString, letra);
        const Cancion cancion(u"c1"_s, u"i1"_s, u"Hola"_s, QString(), tonoCancion, std::nullopt,
                              QString(), u"[Coro]\nG  C/E\n[G]Hola [D7]mundo\n"_s, {});
        QCOMPARE(enTono(cancion, pedido), (CancionEnTono{tono, letra}));
    }

    // Thousands of random texts through every function: nothing crashes, and the results keep
    // the shapes the engine promises.
    void textosAlAzar() {
        QRandomGenerator azar(20261216);
        const QStringList piezas = fragmentos();
        for (int vuelta = 0; vuelta < 3000; ++vuelta) {
            const QString texto = textoAlAzar(azar, piezas);
            const QByteArray donde = "vuelta " + QByteArray::number(vuelta);

            if (const std::optional<Raiz> r = raiz(texto)) {
                QVERIFY2(r->raiz + r->resto.toString() == texto, donde);
                QVERIFY2(r->resto.data() == texto.constData() + r->raiz.size(), donde);
            }
            QString unidas;
            for (QStringView parte : partes(texto)) {
                QVERIFY2(!parte.isEmpty(), donde);
                unidas += parte;
            }
            QVERIFY2(unidas == texto, donde);
            QVERIFY2(!(esAcorde(texto) && esAcordeConBajo(texto)), donde);
            if (esAcordeConBajo(texto)) QVERIFY2(texto.contains(u'/'), donde);
            indice(texto);
            esBemol(texto);
            const QString otro = textoAlAzar(azar, piezas);
            const int d = distancia(texto, otro);
            QVERIFY2(d >= 0 && d < 12, donde);
            QVERIFY2((d + distancia(otro, texto)) % 12 == 0, donde);
            QCOMPARE(distancia(texto, texto), 0);
            const int paso = int(azar.bounded(-30, 30));
            const QString movido1 = mover(texto, paso, azar.bounded(2) == 1);
            // A chord moves by the root recognition read in it.
            if (esAcorde(texto) && ReferenciaAcordes::claseReconocida(texto)) {
                QVERIFY2(esAcorde(movido1), donde);
                QVERIFY2(ReferenciaAcordes::claseReconocida(movido1) ==
                             (*ReferenciaAcordes::claseReconocida(texto) + paso + 36) % 12,
                         donde);
            }

            for (const QString& linea : lineas(texto)) {
                const QList<AcordeEnLinea> enLinea = acordesEnLinea(linea);
                qsizetype posicion = 0;
                QString acordes;
                for (const AcordeEnLinea& a : enLinea) {
                    QVERIFY2(a.rango.inicio >= posicion && a.rango.fin <= linea.size(), donde);
                    QVERIFY2(linea.mid(a.rango.inicio, a.rango.fin - a.rango.inicio) ==
                                 u'[' + a.acorde + u']',
                             donde);
                    QVERIFY2(esAcorde(a.acorde) || esAcordeConBajo(a.acorde), donde);
                    posicion = a.rango.fin;
                    acordes += a.acorde;
                }
                if (esLineaDeAcordes(linea)) QVERIFY2(enLinea.isEmpty(), donde);
                // The one-pass scan finds what the expression finds (PCRE2 refuses lone
                // surrogates, which the scan reads like any other character).
                if (!linea.contains(suelto(0xD83C)) && !linea.contains(suelto(0xDFB8)))
                    QVERIFY2(enLinea == ReferenciaAcordes::acordesEnLinea(linea), donde);
                const std::optional<LineaSeparada> s = separar(linea);
                QVERIFY2(s == ReferenciaAcordes::separar(linea), donde);
                QVERIFY2(s.has_value() == !enLinea.isEmpty(), donde);
                if (s) {
                    // Only spaces are added: the chords in order above, the rest below.
                    QVERIFY2(sinEspacios(s->acordes) == acordes, donde);
                    QVERIFY2(sinEspacios(s->letra) == sinEspacios(sinAcordes(linea)), donde);
                    QVERIFY2(!s->acordes.endsWith(u' '), donde);
                }
            }

            const int n = int(azar.bounded(1, 12));
            const bool conBemoles = azar.bounded(2) == 1;
            const QString movido = transponer(texto, n, conBemoles);
            QVERIFY2(transponer(texto, 12 * int(azar.bounded(-3, 4)), conBemoles) == texto, donde);
            const QStringList antes = lineas(texto);
            const QStringList despues = lineas(movido);
            QVERIFY2(antes.size() == despues.size(), donde);
            for (qsizetype i = 0; i < antes.size(); ++i) {
                const bool deAcordes = esLineaDeAcordes(antes[i]);
                const qsizetype cuantos = acordesEnLinea(antes[i]).size();
                QVERIFY2(esLineaDeAcordes(despues[i]) == deAcordes, donde);
                QVERIFY2(acordesEnLinea(despues[i]).size() == cuantos, donde);
                if (!deAcordes && cuantos == 0) QVERIFY2(despues[i] == antes[i], donde);
            }
        }
    }

    // Sheets of chords spelled from one table come back unchanged after going there and back.
    void idaYVuelta() {
        QRandomGenerator azar(7);
        const QStringList sufijos{u""_s,     u"m"_s,    u"7"_s,      u"maj7"_s, u"m7"_s,
                                  u"sus4"_s, u"add9"_s, u"m7(b5)"_s, u"°7"_s,   u"2"_s};
        const QStringList letras{u"Hola mundo"_s, u"[Coro]"_s,  u"Canci\u00F3n de \u00E9l"_s,
                                 QString(),       u"Ven, x2"_s, u"\U0001F3B8 Intro"_s};
        for (int vuelta = 0; vuelta < 500; ++vuelta) {
            const bool conBemoles = azar.bounded(2) == 1;
            const auto& tabla = conBemoles ? bemoles : sostenidos;
            const auto acorde = [&] {
                QString a = tabla[azar.bounded(12)].toString() + sufijos[azar.bounded(10)];
                if (azar.bounded(4) == 0) a += u'/' + tabla[azar.bounded(12)].toString();
                if (azar.bounded(8) == 0) a = u'(' + a + u')';
                return a;
            };
            QStringList hoja;
            for (int i = 0; i < 12; ++i) {
                switch (azar.bounded(3)) {
                case 0: {
                    QString linea;
                    for (int j = 0; j < 4; ++j)
                        linea += acorde() + QString(int(azar.bounded(1, 4)), u' ');
                    hoja << linea;
                    break;
                }
                case 1:
                    hoja << u"["_s + acorde() + u"]Ho["_s + acorde() + u"]la"_s;
                    break;
                default:
                    hoja << letras[azar.bounded(letras.size())];
                }
            }
            const QString texto = hoja.join(u'\n');
            const int n = int(azar.bounded(1, 12));
            const QString movido = transponer(texto, n, conBemoles);
            QVERIFY(movido != texto);
            QCOMPARE(transponer(movido, -n, conBemoles), texto);
            QCOMPARE(transponer(movido, 12 - n, conBemoles), texto);
        }
    }

    void variosHilos() {
        const QString hoja = u"[Coro]\nG  D/F#  Em7\n[G]Hola [D]mundo\n| C | Am |"_s;
        const QString esperado = transponer(hoja, 3, true);
        std::atomic<int> fallos = 0;
        std::vector<std::thread> hilos;
        for (int h = 0; h < 4; ++h)
            hilos.emplace_back([&] {
                for (int i = 0; i < 200; ++i) {
                    if (transponer(hoja, 3, true) != esperado) ++fallos;
                    if (!separar(u"[G]Hola [D]mundo")) ++fallos;
                }
            });
        for (std::thread& hilo : hilos)
            hilo.join();
        QCOMPARE(fallos.load(), 0);
    }
};

QTEST_GUILESS_MAIN(PruebaAcordes)
#include "tst_acordes.moc"
