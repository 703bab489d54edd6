// PDF chord sheets: the lines of a song's lyrics, the fitted fixed-pitch size, the paragraphs
// of a sheet and of a cover, the documents read back with QtPdf (pages, texts, footers, chords
// over their syllables), and the file: its cleaned name, saving and the private temporary
// folder.

#include "MusicCore/Acordes.h"
#include "MusicData/ErrorMusic.h"
#include "MusicUI/pdf/ArchivoPDF.h"
#include "MusicUI/pdf/HojasPDF.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryDir>
#include <QTest>

using HojasPDF::Linea;
using HojasPDF::Parrafo;
using HojasPDF::Tipo;

Q_DECLARE_METATYPE(QList<Linea>)

namespace {

Cancion cancion(const QString& titulo, const QString& tono, const QString& letra) {
    Cancion c(QStringLiteral("c-1"), QStringLiteral("ig"), titulo, QStringLiteral("Autor"), tono,
              std::nullopt, QString(), letra, {});
    return c;
}

// A document read back: the text of each page.
struct Leido {
    int paginas = 0;
    QStringList textos;
};

Leido leer(QPdfDocument& documento, const QByteArray& bytes, QBuffer& buffer) {
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    documento.load(&buffer);
    Leido r;
    r.paginas = documento.pageCount();
    for (int i = 0; i < r.paginas; ++i)
        r.textos << documento.getAllText(i).text();
    return r;
}

QStringList textos(const QList<Parrafo>& parrafos) {
    QStringList r;
    for (const Parrafo& p : parrafos)
        r << p.texto;
    return r;
}

} // namespace

class PruebaHojasPDF : public QObject {
    Q_OBJECT

private slots:
    void lineas_data() {
        QTest::addColumn<QString>("letra");
        QTest::addColumn<QList<Linea>>("esperado");
        QTest::newRow("sección") << "[Coro]" << QList<Linea>{{"CORO", Tipo::seccion}};
        QTest::newRow("sección con espacios")
            << "  [Puente]  " << QList<Linea>{{"PUENTE", Tipo::seccion}};
        QTest::newRow("acorde entre corchetes") << "[G]" << QList<Linea>{{"G", Tipo::acordes}};
        QTest::newRow("acordes en línea")
            << "[G]uno [D]dos" << QList<Linea>{{"G   D", Tipo::acordes}, {"uno dos", Tipo::letra}};
        QTest::newRow("línea de acordes")
            << "  G   D/F#" << QList<Linea>{{"  G   D/F#", Tipo::acordes}};
        QTest::newRow("letra con corchetes")
            << "Coro [x2]" << QList<Linea>{{"Coro [x2]", Tipo::letra}};
        QTest::newRow("vacías") << "\n   " << QList<Linea>{{"", Tipo::vacia}, {"", Tipo::vacia}};
    }
    void lineas() {
        QFETCH(QString, letra);
        QFETCH(QList<Linea>, esperado);
        QCOMPARE(HojasPDF::lineas(letra), esperado);
    }

    void tamanoFijo_data() {
        QTest::addColumn<QList<Linea>>("lineas");
        QTest::addColumn<double>("esperado");
        const auto de = [](int n) { return Linea{QString(n, u'x'), Tipo::letra}; };
        QTest::newRow("73") << QList<Linea>{de(73)} << 11.5;
        QTest::newRow("74") << QList<Linea>{de(74)} << 516.0 / (74 * 0.61);
        QTest::newRow("100") << QList<Linea>{de(40), de(100)} << 516.0 / 61;
        QTest::newRow("150") << QList<Linea>{de(150)} << 7.0;
        QTest::newRow("sin líneas") << QList<Linea>{} << 11.5;
        QTest::newRow("solo vacías") << QList<Linea>{{"", Tipo::vacia}} << 11.5;
        // Sections do not count; graphemes do, not code units.
        QTest::newRow("sección larga")
            << QList<Linea>{{QString(150, u'X'), Tipo::seccion}, de(100)} << 516.0 / 61;
        QTest::newRow("grafemas") << QList<Linea>{{QStringLiteral("e\u0301").repeated(100),
                                                   Tipo::letra}}
                                  << 516.0 / 61;
    }
    void tamanoFijo() {
        QFETCH(QList<Linea>, lineas);
        QFETCH(double, esperado);
        QVERIFY2(qAbs(HojasPDF::tamanoFijo(lineas) - esperado) < 1e-9,
                 qPrintable(QString::number(HojasPDF::tamanoFijo(lineas))));
    }

    void lineaDeDatos_data() {
        QTest::addColumn<QString>("tono");
        QTest::addColumn<QString>("pedido");
        QTest::addColumn<std::optional<qint64>>("bpm");
        QTest::addColumn<QString>("compas");
        QTest::addColumn<QString>("esperado");
        const QString p = QStringLiteral("   \u00B7   ");
        QTest::newRow("sin tono") << ""
                                  << "" << std::optional<qint64>() << "4/4"
                                  << "Autor" + p + "4/4";
        QTest::newRow("mismo tono") << "G"
                                    << "G" << std::optional<qint64>(72) << "6/8"
                                    << "Autor" + p + "Tono: G" + p + "72 BPM" + p + "6/8";
        QTest::newRow("otro tono") << "G"
                                   << "A" << std::optional<qint64>() << ""
                                   << "Autor" + p + "Tono: A (original G)";
        QTest::newRow("tono propio") << "D"
                                     << "" << std::optional<qint64>() << ""
                                     << "Autor" + p + "Tono: D";
        QTest::newRow("canción sin tono pedida en A") << ""
                                                      << "A" << std::optional<qint64>() << ""
                                                      << "Autor" + p + "Tono: A";
    }
    void lineaDeDatos() {
        QFETCH(QString, tono);
        QFETCH(QString, pedido);
        QFETCH(std::optional<qint64>, bpm);
        QFETCH(QString, compas);
        QFETCH(QString, esperado);
        Cancion c = cancion("Título", tono, "[G]Hola");
        c.bpm = bpm;
        c.compas = compas;
        const QList<Parrafo> p = HojasPDF::texto(c, pedido);
        QCOMPARE(p.at(0).texto, QStringLiteral("Título"));
        QCOMPARE(p.at(0).fuente, HojasPDF::Fuente::sansNegrita);
        QCOMPARE(p.at(0).tamano, 22.0);
        QCOMPARE(p.at(1).texto, esperado);
        QCOMPARE(p.at(1).despues, 16.0);
        QCOMPARE(p.at(1).color, HojasPDF::gris());
    }

    // Sections, chord and lyric rows with their faces, colours and spacing; notes at the end.
    void parrafosDeUnaCancion() {
        Cancion c = cancion("T", "G", "[Verso]\n[G]Hola [C]mundo\n\n[Coro]\nG  D\r\nTe alabo");
        c.artista.clear();
        c.compas.clear();
        c.notas = QStringLiteral("Repetir\nal final");
        const QList<Parrafo> p = HojasPDF::texto(c, "A");
        QCOMPARE(textos(p),
                 (QStringList{"T", "Tono: A (original G)", "VERSO", "A    D", "Hola mundo", "",
                              "CORO", "A  E", "Te alabo", "", "Notas: Repetir", "al final"}));
        const qreal fijo = HojasPDF::tamanoFijo(HojasPDF::lineas(Acordes::enTono(c, "A").letra));
        QCOMPARE(fijo, 11.5);
        QCOMPARE(p.at(2).antes, 0.0); // the first section
        QCOMPARE(p.at(6).antes, 8.0);
        QCOMPARE(p.at(6).tamano, 9.5);
        QCOMPARE(p.at(3).fuente, HojasPDF::Fuente::fijaNegrita);
        QCOMPARE(p.at(3).color, HojasPDF::azul());
        QVERIFY(p.at(3).recortar);
        QCOMPARE(p.at(4).fuente, HojasPDF::Fuente::fija);
        QCOMPARE(p.at(4).despues, 1.5);
        QVERIFY(p.at(4).recortar);
        QCOMPARE(p.at(5).fuente, HojasPDF::Fuente::fija);
        QVERIFY(!p.at(5).recortar);
        for (int i : {9, 10, 11}) {
            QCOMPARE(p.at(i).fuente, HojasPDF::Fuente::sansCursiva);
            QCOMPARE(p.at(i).antes, 6.0);
        }
        // Blank notes are left out; no lyrics still give title and info.
        c.notas = QStringLiteral(" \n\t ");
        c.letra.clear();
        c.tono.clear();
        QCOMPARE(textos(HojasPDF::texto(c, "")), (QStringList{"T", "", ""}));
    }

    void portada() {
        const QList<Parrafo> p =
            HojasPDF::texto(HojasPDF::Portada{"Servicio", "Domingo · 11:00", {"Uno — G", "Dos"}});
        QCOMPARE(textos(p), (QStringList{"Servicio", "Domingo · 11:00", "1.  Uno — G", "2.  Dos"}));
        QCOMPARE(p.at(0).tamano, 24.0);
        QCOMPARE(p.at(1).despues, 22.0);
        QCOMPARE(p.at(3).despues, 7.0);
        QCOMPARE(textos(HojasPDF::texto(HojasPDF::Portada{})), (QStringList{"", ""}));
    }

    // The fixed-pitch face really is one, and the sans serif has Helvetica's metrics.
    void fuentes() {
        for (auto cara : {HojasPDF::Fuente::fija, HojasPDF::Fuente::fijaNegrita}) {
            const QFontInfo info(HojasPDF::fuente(cara, 10));
            QVERIFY2(info.fixedPitch(), qPrintable(info.family()));
            QCOMPARE(info.family(), QStringLiteral("DejaVu Sans Mono"));
        }
        QCOMPARE(QFontInfo(HojasPDF::fuente(HojasPDF::Fuente::sans, 10)).family(),
                 QStringLiteral("Liberation Sans"));
        QVERIFY(QFontInfo(HojasPDF::fuente(HojasPDF::Fuente::sansCursiva, 10)).italic());
    }

    // A cover and two songs, one longer than a page: each sheet starts a page and numbers its
    // own pages in the footer.
    void documento() {
        QStringList larga;
        for (int i = 1; i <= 120; ++i)
            larga << QStringLiteral("[G]Línea número %1 de la canción").arg(i);
        const QByteArray bytes = HojasPDF::crear({{cancion("Larga", "G", larga.join('\n')), "A"},
                                                  {cancion("Corta", "D", "[D]Hola"), ""}},
                                                 HojasPDF::Portada{"Servicio dominical",
                                                                   "Domingo, 15 de marzo · 11:00",
                                                                   {"Larga — A", "Anuncios"}});
        QVERIFY(bytes.startsWith("%PDF"));
        QPdfDocument documento;
        QBuffer buffer;
        const Leido leido = leer(documento, bytes, buffer);
        QCOMPARE(documento.pagePointSize(0), QSizeF(612, 792));
        // No title or author of its own.
        QCOMPARE(documento.metaData(QPdfDocument::MetaDataField::Title).toString(), QString());
        QCOMPARE(documento.metaData(QPdfDocument::MetaDataField::Author).toString(), QString());
        QVERIFY2(leido.paginas >= 5, qPrintable(QString::number(leido.paginas)));
        QVERIFY(leido.textos.at(0).contains("Servicio dominical"));
        QVERIFY(leido.textos.at(0).contains("1.  Larga — A") ||
                leido.textos.at(0).contains("1. Larga — A"));
        QVERIFY(leido.textos.at(0).contains("Velkaro Music"));
        // The long song: its title, then pages 2, 3… of its own, lines in order.
        QVERIFY(leido.textos.at(1).contains("Larga"));
        QVERIFY(leido.textos.at(1).contains("Tono: A (original G)"));
        QVERIFY(leido.textos.at(1).contains("Línea número 1 de"));
        const int ultima = leido.paginas - 1;
        for (int i = 1; i < ultima; ++i) {
            const QString pie = HojasPDF::pie(i);
            QVERIFY2(leido.textos.at(i).contains(pie), qPrintable(leido.textos.at(i)));
            if (i > 1) QVERIFY(!leido.textos.at(i).contains(HojasPDF::pie(i + 1)));
        }
        QVERIFY(leido.textos.at(ultima - 1).contains("Línea número 120 de"));
        // The short song starts afresh: its footer is page 1 again.
        QVERIFY(leido.textos.at(ultima).contains("Corta"));
        QVERIFY(leido.textos.at(ultima).contains("Velkaro Music"));
        QVERIFY(!leido.textos.at(ultima).contains("Velkaro Music ·"));
    }

    void documentosVacios() {
        QPdfDocument documento;
        QBuffer buffer;
        Leido leido = leer(documento, HojasPDF::crear({}, std::nullopt), buffer);
        QCOMPARE(leido.paginas, 1);
        QCOMPARE(leido.textos.at(0).trimmed(), QString());
        QPdfDocument otro;
        QBuffer otroBuffer;
        leido =
            leer(otro, HojasPDF::crear({}, HojasPDF::Portada{"Solo portada", "", {}}), otroBuffer);
        QCOMPARE(leido.paginas, 1);
        QVERIFY(leido.textos.at(0).contains("Solo portada"));
    }

    // A chord placed at a column stands over that column's letter on paper.
    void acordesEnSuColumna() {
        const QByteArray bytes = HojasPDF::crear(
            {{cancion("T", "", "[G]Hola [Em]mundo querido [D/F#]amigo"), ""}}, std::nullopt);
        // The fixed-pitch face travels with the file.
        QVERIFY(bytes.contains("DejaVuSansMono"));
        QVERIFY(bytes.contains("/FontFile2"));
        QPdfDocument documento;
        QBuffer buffer;
        const Leido leido = leer(documento, bytes, buffer);
        const QString t = leido.textos.at(0);
        const auto x = [&](const QString& buscado, int desde = 0) {
            const int i = int(t.indexOf(buscado, desde));
            if (i < 0) return -1.0;
            return documento.getSelectionAtIndex(0, i, 1).boundingRectangle().left();
        };
        QVERIFY2(x("Em") > 0, qPrintable(t));
        QVERIFY(qAbs(x("Em") - x("mundo")) < 0.5);
        QVERIFY(qAbs(x("D/F#") - x("amigo")) < 0.5);
        QVERIFY(qAbs(x("G") - x("Hola")) < 0.5);
    }

    void nombreArchivo_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("barra") << "Padre/Hijo (G)"
                               << "Padre-Hijo (G).pdf";
        QTest::newRow("barra invertida") << "a\\b"
                                         << "a-b.pdf";
        QTest::newRow("control") << QString("a\x01"
                                            "b\tc")
                                 << "a-b-c.pdf";
        QTest::newRow("nulo") << QString("a") + QChar(0) + "b"
                              << "a-b.pdf";
        QTest::newRow("espacios") << "  Servicio 15 mar  "
                                  << "Servicio 15 mar.pdf";
        QTest::newRow("vacío") << "   "
                               << "Evento.pdf";
        QTest::newRow("largo") << QString(130, u'a') << QString(120, u'a') + ".pdf";
        QTest::newRow("largo con acentos") << QStringLiteral("e\u0301").repeated(130)
                                           << QStringLiteral("e\u0301").repeated(120) + ".pdf";
    }
    void nombreArchivo() {
        QFETCH(QString, nombre);
        QFETCH(QString, esperado);
        QCOMPARE(ArchivoPDF::nombreArchivo(nombre), esperado);
    }

    void guardar() {
        QTemporaryDir carpeta;
        int llamadas = 0;
        const ArchivoPDF archivo{
            "Hoja", [&] {
                ++llamadas;
                return HojasPDF::crear({{cancion("T", "G", "[G]a"), ""}}, std::nullopt);
            }};
        const QString ruta = carpeta.filePath("hoja.pdf");
        archivo.guardar(ruta);
        QFile escrito(ruta);
        QVERIFY(escrito.open(QIODevice::ReadOnly));
        QVERIFY(escrito.readAll().startsWith("%PDF"));
        QCOMPARE(llamadas, 1);
        // A folder that does not exist: a failure with the path, nothing written.
        const QString mala = carpeta.filePath("no/existe/hoja.pdf");
        QVERIFY_THROWS_EXCEPTION(ErrorMusic, archivo.guardar(mala));
        QVERIFY(!QFileInfo::exists(mala));
        // An empty document is a failure, never an empty file.
        const ArchivoPDF vacio{"Vacío", [] { return QByteArray(); }};
        const QString otra = carpeta.filePath("vacio.pdf");
        QVERIFY_THROWS_EXCEPTION(ErrorMusic, vacio.guardar(otra));
        QVERIFY(!QFileInfo::exists(otra));
        // An existing file is replaced only by a complete one.
        QVERIFY_THROWS_EXCEPTION(ErrorMusic, vacio.guardar(ruta));
        QVERIFY(escrito.size() > 0);
    }

    // Each share writes a new folder inside one private folder, named by the cleaned name.
    void temporal() {
        int llamadas = 0;
        const ArchivoPDF archivo{"Padre/Hijo (G)", [&] {
                                     ++llamadas;
                                     return HojasPDF::crear({}, std::nullopt);
                                 }};
        const QString una = archivo.temporal();
        const QString otra = archivo.temporal();
        QCOMPARE(llamadas, 2);
        QCOMPARE(QFileInfo(una).fileName(), QStringLiteral("Padre-Hijo (G).pdf"));
        QVERIFY(QFileInfo(una).size() > 0);
        QVERIFY(QFileInfo(una).absolutePath() != QFileInfo(otra).absolutePath());
        const QFileInfo privada(QFileInfo(QFileInfo(una).absolutePath()).absolutePath());
        QCOMPARE(privada.absoluteFilePath(),
                 QFileInfo(QFileInfo(otra).absolutePath()).absolutePath());
        QVERIFY(privada.permissions() & QFile::ReadOwner);
        QVERIFY(!(privada.permissions() & (QFile::ReadGroup | QFile::ReadOther)));
        const ArchivoPDF vacio{"x", [] { return QByteArray(); }};
        QVERIFY_THROWS_EXCEPTION(ErrorMusic, vacio.temporal());
        // The folder goes with the application object, files and all; a later share makes
        // a new one.
        delete qApp->findChild<QObject*>("carpetaTemporalPDF");
        QVERIFY(!QFileInfo::exists(privada.absoluteFilePath()));
        QVERIFY(!QFileInfo::exists(una));
        const QString nueva = archivo.temporal();
        QVERIFY(QFileInfo::exists(nueva));
        QVERIFY(!nueva.startsWith(privada.absoluteFilePath()));
    }
};

QTEST_MAIN(PruebaHojasPDF)
#include "tst_hojas_pdf.moc"
