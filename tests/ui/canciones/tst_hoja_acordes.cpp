// The chord sheet: which rows a text gives, how wide it is in characters, and how it draws
// (fixed-pitch pixel fonts, carriage returns left out, one block per row).

#include "MusicUI/canciones/HojaAcordes.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

using T = FilaHoja::Tipo;

Q_DECLARE_METATYPE(QList<FilaHoja>)

namespace {

FilaHoja f(T tipo, const QString& texto = QString()) {
    return {tipo, texto};
}

QStringList bloques(const QTextDocument* doc) {
    QStringList r;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        r.append(b.text());
    return r;
}

// Every glyph as wide as any other (QFontInfo::fixedPitch misses some monospaced faces).
bool anchoFijo(const QFont& fuente) {
    const QFontMetricsF m(fuente);
    return m.horizontalAdvance(QLatin1Char('i')) == m.horizontalAdvance(QLatin1Char('M')) &&
           m.horizontalAdvance(QStringLiteral("é")) == m.horizontalAdvance(QLatin1Char('W'));
}

} // namespace

class PruebaHojaAcordes : public QObject {
    Q_OBJECT

private slots:
    void filas_data() {
        QTest::addColumn<QString>("letra");
        QTest::addColumn<bool>("soloLetra");
        QTest::addColumn<QList<FilaHoja>>("filas");
        const QString hoja = QStringLiteral("[Coro]\nG      D\n  Grande es\n\n[G]Tu fi[D]del");
        QTest::newRow("con acordes")
            << hoja << false
            << QList<FilaHoja>{f(T::encabezado, "CORO"),   f(T::acordes, "G      D"),
                               f(T::letra, "  Grande es"), f(T::espacio),
                               f(T::acordes, "G    D"),    f(T::letra, "Tu fidel")};
        QTest::newRow("solo letra")
            << hoja << true
            << QList<FilaHoja>{f(T::encabezado, "CORO"), f(T::letra, "  Grande es"), f(T::espacio),
                               f(T::letra, "Tu fidel")};
        // An empty text is one empty line; a line of blanks is a spacer.
        QTest::newRow("vacía") << "" << false << QList<FilaHoja>{f(T::espacio)};
        QTest::newRow("blancos") << " \t" << false << QList<FilaHoja>{f(T::espacio)};
        // Inline chords with no lyric left give only the chord row, and none in lyrics mode.
        QTest::newRow("solo acordes en línea") << "[G] [D]" << true << QList<FilaHoja>{};
        // A header keeps its inner text, upper-cased in full; the brackets are trimmed around.
        QTest::newRow("encabezado") << "  [Puente straße]\t" << false
                                    << QList<FilaHoja>{f(T::encabezado, "PUENTE STRASSE")};
        // CRLF texts read as LF ones: headers stay headers, nothing carries a CR.
        QTest::newRow("crlf") << "[Coro]\r\nG  D\r\nHola\r\n"
                              << false
                              << QList<FilaHoja>{f(T::encabezado, "CORO"), f(T::acordes, "G  D"),
                                                 f(T::letra, "Hola"), f(T::espacio)};
    }
    void filas() {
        QFETCH(QString, letra);
        QFETCH(bool, soloLetra);
        QFETCH(QList<FilaHoja>, filas);
        QCOMPARE(filasHoja(letra, soloLetra), filas);
    }

    void caracteres_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<qsizetype>("ancho");
        QTest::newRow("vacío") << "" << qsizetype(0);
        // Headers do not count; lines count untrimmed.
        QTest::newRow("encabezado") << "[Un encabezado muy largo]\n  ab" << qsizetype(4);
        // An inline line counts its wider half.
        QTest::newRow("en línea") << "[Gmaj7]a" << qsizetype(5);
        // A decomposed accent and an emoji count one each; a CR not at all.
        QTest::newRow("grafemas") << QStringLiteral("Cancio\u0301n \U0001F3B8\r\nab")
                                  << qsizetype(9);
    }
    void caracteres() {
        QFETCH(QString, texto);
        QFETCH(qsizetype, ancho);
        QCOMPARE(HojaAcordes::caracteres(texto), ancho);
    }

    void dibujaUnBloquePorFilaConFuenteFija() {
        HojaAcordes hoja;
        hoja.resize(300, 100);
        hoja.setTamano(20);
        hoja.setLetra(
            QStringLiteral("[Verso]\r\nG          D\r\nUna línea bastante larga que no cabe\r\n"));
        const QTextDocument* doc = hoja.document();
        QCOMPARE(bloques(doc), (QStringList{"VERSO", "G          D",
                                            "Una línea bastante larga que no cabe", ""}));
        QVERIFY(!doc->toPlainText().contains(QLatin1Char('\r')));
        // Section headers in the default face, bold, at 0.72 of the size, in either mode.
        const auto encabezadoNormal = [&] {
            const QFont f = doc->begin().begin().fragment().charFormat().font();
            return !anchoFijo(f) && f.bold() && f.family() == hoja.font().family() &&
                   qAbs(QFontInfo(f).pixelSize() - qRound(0.72 * 20)) <= 1;
        };
        QVERIFY(encabezadoNormal());
        // Chords in a fixed-pitch face at the asked pixel size; no wrapping with chords.
        const QTextBlock acordes = doc->begin().next();
        const QFont fuente = acordes.charFormat().font();
        QVERIFY(anchoFijo(fuente));
        QVERIFY(fuente.bold());
        QCOMPARE(QFontInfo(fuente).pixelSize(), 20);
        QCOMPARE(hoja.lineWrapMode(), QTextEdit::NoWrap);
        QVERIFY(doc->idealWidth() > 300);
        QCOMPARE(hoja.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        // The spacer line is a fixed 0.6 of the size.
        const QTextBlock espacio = doc->lastBlock();
        QCOMPARE(espacio.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
        QCOMPARE(espacio.blockFormat().lineHeight(), 12.0);
        // The widget is as tall as its rows.
        QVERIFY(hoja.height() >= int(doc->size().height()));

        // Lyrics mode wraps to the width, in a proportional face, 1.1 × the size.
        hoja.setSoloLetra(true);
        QCOMPARE(hoja.lineWrapMode(), QTextEdit::WidgetWidth);
        QCOMPARE(bloques(doc), (QStringList{"VERSO", "Una línea bastante larga que no cabe", ""}));
        const QFont letra = doc->begin().next().charFormat().font();
        QVERIFY(!anchoFijo(letra));
        QVERIFY(encabezadoNormal());
        QCOMPARE(QFontInfo(letra).pixelSize(), 22);

        // Sizes that are no size are ignored.
        hoja.setTamano(0);
        hoja.setTamano(qQNaN());
        QCOMPARE(hoja.tamano(), 20.0);
    }

    // A text of thousands of lines (a paste, an assistant's answer) never holds the window: the
    // first rows are there at once, the rest come over the next turns of the event loop, and
    // in the end every row is there, as tall as they are. A new text meanwhile replaces the
    // old one wholly.
    void textoLargoPorTramos() {
        QStringList lineas;
        for (int i = 1; i <= 5000; ++i)
            lineas << QStringLiteral("[G]Verso número %1").arg(i);
        const QString larga = lineas.join('\n');
        const qsizetype total = filasHoja(larga, false).size();
        QCOMPARE(total, 10000);

        HojaAcordes hoja;
        hoja.resize(600, 100);
        hoja.setTamano(20);
        const QTextDocument* doc = hoja.document();
        int enElPrimerTurno = -1;
        QTimer::singleShot(0, &hoja, [&] { enElPrimerTurno = doc->blockCount(); });
        hoja.setLetra(larga);
        QVERIFY(doc->blockCount() >= 100); // a screenful at once
        QTRY_VERIFY(enElPrimerTurno >= 0);
        QVERIFY2(enElPrimerTurno < total, qPrintable(QString::number(enElPrimerTurno)));
        QTRY_COMPARE_WITH_TIMEOUT(doc->blockCount(), total, 60000);
        QCOMPARE(doc->begin().text(), "G");
        QCOMPARE(doc->lastBlock().text(), "Verso número 5000");
        QVERIFY(hoja.height() >= int(doc->size().height()));
        QVERIFY(hoja.height() > 10000);

        // Replaced while drawing: only the new text, whatever turns were still due.
        hoja.setSoloLetra(true);
        QVERIFY(doc->blockCount() < total);
        hoja.setLetra(QStringLiteral("Corta\nDos"));
        QCOMPARE(bloques(doc), (QStringList{"Corta", "Dos"}));
        QTest::qWait(50);
        QCOMPARE(bloques(doc), (QStringList{"Corta", "Dos"}));
        QVERIFY(hoja.height() < 200);
    }
};

QTEST_MAIN(PruebaHojaAcordes)
#include "tst_hoja_acordes.moc"
