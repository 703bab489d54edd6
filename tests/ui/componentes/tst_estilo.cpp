#include "Contraste.h"

#include "MusicStore/Preferencias.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QProxyStyle>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <memory>

class TstEstilo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void colorDeTexto_data();
    void colorDeTexto();
    void colorDeMarcaNoEsElPorDefecto();

    void fechas_data();
    void fechas();
    void horaSinCeroEnDoceHoras();

    void textosPlanos();

    void preferenciasPorDefecto();
    void preferenciasAvisanSoloAlCambiar();
    void preferenciasIlegiblesUsanElPorDefecto();

    void nivelesYOscuro();

    void monoSiempreDePasoFijo_data();
    void monoSiempreDePasoFijo();
    void animacionesSegunElEscritorio();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void TstEstilo::initTestCase() {
    QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
    QVERIFY(QTimeZone(QByteArrayLiteral("America/Monterrey")).isValid());
    QVERIFY(QTimeZone(QByteArrayLiteral("America/New_York")).isValid());
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("VelkaroPruebas"));
    QCoreApplication::setApplicationName(QStringLiteral("estilo"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_->path());
}

void TstEstilo::cleanup() {
    QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
    QSettings().clear();
}

void TstEstilo::colorDeTexto_data() {
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("rojo");
    QTest::addColumn<int>("verde");
    QTest::addColumn<int>("azul");

    QTest::newRow("vacío") << "" << 30 << 107 << 255;
    QTest::newRow("solo #") << "#" << 30 << 107 << 255;
    QTest::newRow("seis dígitos") << "#AF52DE" << 0xAF << 0x52 << 0xDE;
    QTest::newRow("# en ambos extremos") << "##FF9500#" << 0xFF << 0x95 << 0x00;
    QTest::newRow("sin #") << "34C759" << 0x34 << 0xC7 << 0x59;
    QTest::newRow("minúsculas") << "#abcdef" << 0xAB << 0xCD << 0xEF;
    QTest::newRow("espacio delante") << " #FF0000" << 30 << 107 << 255;
    QTest::newRow("espacio detrás") << "#FF0000 " << 30 << 107 << 255;
    QTest::newRow("tres dígitos sin forma corta") << "#FFF" << 0 << 0x0F << 0xFF;
    QTest::newRow("ocho dígitos") << "1E6BFF80" << 0x6B << 0xFF << 0x80;
    QTest::newRow("menos uno") << "-1" << 255 << 255 << 255;
    QTest::newRow("signo más") << "+FF" << 0 << 0 << 255;
    QTest::newRow("solo signo") << "-" << 30 << 107 << 255;
    QTest::newRow("letra G") << "#12G456" << 30 << 107 << 255;
    QTest::newRow("prefijo 0x") << "0xFF0000" << 30 << 107 << 255;
    QTest::newRow("# en medio") << "FF#0000" << 30 << 107 << 255;
    QTest::newRow("dígito árabe") << QString::fromUtf8("FF٣") << 30 << 107 << 255;
    QTest::newRow("máximo de 64 bits") << "7FFFFFFFFFFFFFFF" << 255 << 255 << 255;
    QTest::newRow("mínimo de 64 bits") << "-8000000000000000" << 0 << 0 << 0;
    QTest::newRow("desborde positivo") << "8000000000000000" << 30 << 107 << 255;
    QTest::newRow("diecisiete dígitos") << "1000000000000FF00" << 30 << 107 << 255;
}

void TstEstilo::colorDeTexto() {
    QFETCH(QString, texto);
    QFETCH(int, rojo);
    QFETCH(int, verde);
    QFETCH(int, azul);
    const QColor c = colorHex(texto);
    QCOMPARE(c.red(), rojo);
    QCOMPARE(c.green(), verde);
    QCOMPARE(c.blue(), azul);
    QCOMPARE(c.alpha(), 255);
}

void TstEstilo::colorDeMarcaNoEsElPorDefecto() {
    const QColor marca = colorVelkaro();
    // QColor keeps 16 bits per channel.
    QVERIFY(qAbs(marca.redF() - 0.12f) < 1e-4f);
    QVERIFY(qAbs(marca.greenF() - 0.42f) < 1e-4f);
    QCOMPARE(marca.blueF(), 1.0f);
    QVERIFY(marca != colorHex(QString()));
}

void TstEstilo::fechas_data() {
    QTest::addColumn<QDateTime>("instante");
    QTest::addColumn<QByteArray>("zona");
    QTest::addColumn<QString>("hora");
    QTest::addColumn<QString>("dia");
    QTest::addColumn<QString>("semana");

    const auto utc = [](int mes, int dia, int h, int m) {
        return QDateTime(QDate(2026, mes, dia), QTime(h, m), QTimeZone::utc());
    };
    QTest::newRow("mañana sin cero")
        << utc(1, 4, 15, 5) << QByteArray("America/Monterrey") << "9:05"
        << "Domingo, 4 de enero"
        << "DOM";
    QTest::newRow("noche, día anterior en la zona")
        << utc(1, 5, 3, 30) << QByteArray("America/Monterrey") << "21:30"
        << "Domingo, 4 de enero"
        << "DOM";
    QTest::newRow("acento en mayúscula")
        << utc(1, 7, 18, 0) << QByteArray("America/Monterrey") << "12:00"
        << QString::fromUtf8("Miércoles, 7 de enero") << QString::fromUtf8("MIÉ");
    QTest::newRow("otra zona con horario de verano")
        << utc(7, 4, 15, 5) << QByteArray("America/New_York") << "11:05"
        << "Sábado, 4 de julio" << QString::fromUtf8("SÁB");
}

void TstEstilo::fechas() {
    QFETCH(QDateTime, instante);
    QFETCH(QByteArray, zona);
    QFETCH(QString, hora);
    QFETCH(QString, dia);
    QFETCH(QString, semana);
    const QTimeZone tz(zona);
    QCOMPARE(horaCorta(instante, tz), hora);
    QCOMPARE(diaLargo(instante, tz), dia);
    QCOMPARE(diaSemanaCorto(instante, tz), semana);
}

void TstEstilo::horaSinCeroEnDoceHoras() {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const QDateTime t(QDate(2026, 1, 4), QTime(15, 5), QTimeZone::utc());
    const QString hora = horaCorta(t, QTimeZone(QByteArrayLiteral("America/Monterrey")));
    QVERIFY2(hora.startsWith(QStringLiteral("9:05 ")), qPrintable(hora));
    QVERIFY(hora.contains(QStringLiteral("AM"), Qt::CaseInsensitive));
}

void TstEstilo::textosPlanos() {
    const QString iglesia = QStringLiteral("Paz & Gracia");

    // Menu and button texts: "&" stays a character, not a mnemonic.
    QAction accion(textoMenu(iglesia));
    QCOMPARE(accion.iconText(), iglesia);
    QCOMPARE(textoMenu(QStringLiteral("A && B")), QStringLiteral("A &&&& B"));

    // Labels never read data as markup.
    std::unique_ptr<QLabel> etiqueta(etiquetaPlana(QStringLiteral("<b>") + iglesia));
    QCOMPARE(etiqueta->textFormat(), Qt::PlainText);
    QCOMPARE(etiqueta->text(), QStringLiteral("<b>Paz & Gracia"));

    // Tooltips are always rich text with the data escaped, so both "&" and tags read literally.
    for (const QString& dato : {iglesia, QStringLiteral("Abrir <i>Culto</i> & más"),
                                QStringLiteral("&lt;b&gt;"), QStringLiteral("línea 1\nlínea 2")}) {
        const QString ayuda = textoAyuda(dato);
        QVERIFY2(Qt::mightBeRichText(ayuda), qPrintable(ayuda));
        QTextDocument doc;
        doc.setHtml(ayuda);
        QString visto = doc.toPlainText();
        visto.replace(QChar::LineSeparator, u'\n');
        QCOMPARE(visto, dato);
    }
    QVERIFY(textoAyuda(QString()).isEmpty());
}

void TstEstilo::preferenciasPorDefecto() {
    Preferencias& p = Preferencias::instancia();
    QCOMPARE(p.vistaEventos(), QStringLiteral("lista"));
    QCOMPARE(p.equiposCerrados(), QString());
    QCOMPARE(p.tamanoLetra(), 15.0);
    QCOMPARE(p.escenarioTamano(), 30.0);
    QCOMPARE(p.escenarioSoloLetra(), false);
}

void TstEstilo::preferenciasAvisanSoloAlCambiar() {
    Preferencias& p = Preferencias::instancia();
    QSignalSpy vista(&p, &Preferencias::vistaEventosCambiada);
    QSignalSpy cerrados(&p, &Preferencias::equiposCerradosCambiados);
    QSignalSpy letra(&p, &Preferencias::tamanoLetraCambiado);
    QSignalSpy escenario(&p, &Preferencias::escenarioTamanoCambiado);
    QSignalSpy solo(&p, &Preferencias::escenarioSoloLetraCambiado);

    p.setVistaEventos(QStringLiteral("columnas"));
    p.setVistaEventos(QStringLiteral("columnas"));
    p.setVistaEventos(QStringLiteral("lista")); // the default, now stored
    p.setEquiposCerrados(QStringLiteral("a,b"));
    p.setTamanoLetra(18.5);
    p.setTamanoLetra(18.5);
    p.setEscenarioTamano(33);
    p.setEscenarioSoloLetra(true);
    p.setEscenarioSoloLetra(true);
    p.setEscenarioSoloLetra(false);

    QCOMPARE(vista.count(), 2);
    QCOMPARE(vista.at(0).at(0).toString(), QStringLiteral("columnas"));
    QCOMPARE(cerrados.count(), 1);
    QCOMPARE(letra.count(), 1);
    QCOMPARE(letra.at(0).at(0).toDouble(), 18.5);
    QCOMPARE(escenario.count(), 1);
    QCOMPARE(solo.count(), 2);

    // Stored under the system's keys, where a new window or launch reads them.
    QSettings ajustes;
    ajustes.sync();
    QCOMPARE(ajustes.value(QStringLiteral("vistaEventos")).toString(), QStringLiteral("lista"));
    QCOMPARE(ajustes.value(QStringLiteral("equiposCerrados")).toString(), QStringLiteral("a,b"));
    QCOMPARE(ajustes.value(QStringLiteral("tamanoLetra")).toDouble(), 18.5);
    QCOMPARE(ajustes.value(QStringLiteral("escenarioTamano")).toDouble(), 33.0);
    QCOMPARE(ajustes.value(QStringLiteral("escenarioSoloLetra")).toBool(), false);
    QVERIFY(QFile::exists(ajustes.fileName()));
    QVERIFY(ajustes.fileName().startsWith(dir_->path()));
}

void TstEstilo::preferenciasIlegiblesUsanElPorDefecto() {
    QSettings ajustes;
    ajustes.setValue(QStringLiteral("tamanoLetra"), QStringLiteral("grande"));
    ajustes.setValue(QStringLiteral("escenarioTamano"), QStringLiteral("nan"));
    ajustes.setValue(QStringLiteral("vistaEventos"), QStringLiteral("mosaico"));
    Preferencias& p = Preferencias::instancia();
    QCOMPARE(p.tamanoLetra(), 15.0);
    QCOMPARE(p.escenarioTamano(), 30.0);
    QCOMPARE(p.vistaEventos(), QStringLiteral("mosaico")); // the screen shows the list for it

    QSignalSpy letra(&p, &Preferencias::tamanoLetraCambiado);
    p.setTamanoLetra(15); // readers saw 15 already
    QCOMPARE(letra.count(), 0);
    p.setTamanoLetra(qQNaN());
    QCOMPARE(p.tamanoLetra(), 15.0);

    // A size of zero or below reads as the default and is never written.
    for (const char* guardado : {"0", "-3", "inf"}) {
        ajustes.setValue(QStringLiteral("tamanoLetra"), QString::fromLatin1(guardado));
        ajustes.setValue(QStringLiteral("escenarioTamano"), QString::fromLatin1(guardado));
        QCOMPARE(p.tamanoLetra(), 15.0);
        QCOMPARE(p.escenarioTamano(), 30.0);
    }
    p.setTamanoLetra(-2);
    p.setEscenarioTamano(0);
    QCOMPARE(ajustes.value(QStringLiteral("tamanoLetra")).toString(), QStringLiteral("inf"));
    QCOMPARE(ajustes.value(QStringLiteral("escenarioTamano")).toString(), QStringLiteral("inf"));
    QCOMPARE(letra.count(), 0);
}

void TstEstilo::nivelesYOscuro() {
    QPalette claro;
    claro.setColor(QPalette::Window, QColor(236, 236, 236));
    claro.setColor(QPalette::WindowText, Qt::black);
    QPalette oscuro;
    oscuro.setColor(QPalette::Window, QColor(30, 30, 30));
    oscuro.setColor(QPalette::WindowText, Qt::white);
    QVERIFY(!Estilo::oscuro(claro));
    QVERIFY(Estilo::oscuro(oscuro));

    // Each level is fainter than the one before, on the palette's own text colour.
    const Estilo::Nivel niveles[] = {Estilo::Nivel::primario, Estilo::Nivel::secundario,
                                     Estilo::Nivel::terciario, Estilo::Nivel::cuaternario};
    int alfaAnterior = 256;
    for (Estilo::Nivel n : niveles) {
        const QColor c = Estilo::color(n, oscuro);
        QCOMPARE(c.rgb() & 0xFFFFFF, QColor(Qt::white).rgb() & 0xFFFFFF);
        QVERIFY(c.alpha() < alfaAnterior);
        alfaAnterior = c.alpha();
    }
    // The secondary level is the text at 55 %, more opaque only where that reads under 4.5:1 on
    // one of the scheme's fills: so on dark grey; in light, on its grouped fills, it deepens.
    QCOMPARE(Estilo::color(Estilo::Nivel::secundario, oscuro).alphaF(), 0.55f);
    const QColor secundario = Estilo::color(Estilo::Nivel::secundario, claro);
    QVERIFY(secundario.alphaF() > 0.55f);
    QVERIFY(secundario.alphaF() < Estilo::color(Estilo::Nivel::primario, claro).alphaF());
    for (const QColor& f :
         {claro.color(QPalette::Window), Estilo::fondo(Estilo::Nivel::secundario, claro),
          Estilo::fondo(Estilo::Nivel::terciario, claro)}) {
        QVERIFY2(contraste(Estilo::sobre(secundario, f), f) >= 4.5, qPrintable(f.name()));
    }

    // A label takes the level from the palette it sits in.
    QWidget padre;
    padre.setPalette(oscuro);
    auto* etiqueta = new QLabel(QStringLiteral("detalle"), &padre);
    Estilo::colorear(etiqueta, Estilo::Nivel::terciario);
    QCOMPARE(etiqueta->palette().color(QPalette::WindowText),
             Estilo::color(Estilo::Nivel::terciario, oscuro));

    // Named styles keep their order of size, and the headline is the bold body.
    QVERIFY(Estilo::fuente(Estilo::Texto::largeTitle).pixelSize() >
            Estilo::fuente(Estilo::Texto::title3).pixelSize());
    QVERIFY(Estilo::fuente(Estilo::Texto::title3).pixelSize() >
            Estilo::fuente(Estilo::Texto::callout).pixelSize());
    QCOMPARE(Estilo::fuente(Estilo::Texto::headline).pixelSize(),
             Estilo::fuente(Estilo::Texto::body).pixelSize());
    QCOMPARE(Estilo::fuente(Estilo::Texto::headline).weight(), QFont::Bold);
}

// Chord sheets line chords up by columns: whatever the desktop names as its fixed font, the
// font they get is fixed-pitch, in the size and weight asked for.
void TstEstilo::monoSiempreDePasoFijo_data() {
    QTest::addColumn<QString>("delSistema");
    QTest::addColumn<bool>("seQueda");
    QTest::newRow("de paso fijo") << "DejaVu Sans Mono" << true;
    QTest::newRow("proporcional") << "DejaVu Sans" << false;
    QTest::newRow("con serifas") << "Liberation Serif" << false;
    QTest::newRow("que no existe") << "Tipo Inexistente" << false;
}

void TstEstilo::monoSiempreDePasoFijo() {
    QFETCH(QString, delSistema);
    QFETCH(bool, seQueda);
    QVERIFY(QFontInfo(QFont(QStringLiteral("DejaVu Sans Mono"))).fixedPitch());
    const QFont base = Estilo::fuente(17, QFont::Bold);
    const QFont f = Estilo::mono(base, QFont(delSistema));
    const QFontInfo info(f);
    // Measured: fontconfig leaves some monospace faces unmarked.
    const QFontMetricsF m(f);
    for (const QString& letras : {QStringLiteral("MMMM"), QStringLiteral("....")})
        QVERIFY2(m.horizontalAdvance(QStringLiteral("iiii")) == m.horizontalAdvance(letras),
                 qPrintable(info.family()));
    QCOMPARE(f.pixelSize(), base.pixelSize());
    QCOMPARE(f.weight(), QFont::Bold);
    if (seQueda) QCOMPARE(info.family(), delSistema);
}

namespace {

// A desktop style that asks for no widget animations.
class EstiloSinAnimaciones : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* opcion, const QWidget* widget,
                  QStyleHintReturn* retorno) const override {
        if (hint == QStyle::SH_Widget_Animation_Duration) return 0;
        return QProxyStyle::styleHint(hint, opcion, widget, retorno);
    }
};

} // namespace

// Animations run unless turned off, or the desktop's style asks for none.
void TstEstilo::animacionesSegunElEscritorio() {
    // The platform's style by its name: the tests run on the application's layer over it.
    const QStyle* actual = QApplication::style();
    const auto* capa = qobject_cast<const QProxyStyle*>(actual);
    const QString nombre = (capa ? capa->baseStyle() : actual)->name();
    Estilo::setAnimaciones(true);
    QVERIFY(Estilo::animaciones());
    QApplication::setStyle(new EstiloSinAnimaciones(QStringLiteral("fusion")));
    QVERIFY(!Estilo::animaciones());
    QApplication::setStyle(nombre);
    QVERIFY(Estilo::animaciones());
    Estilo::setAnimaciones(false);
    QVERIFY(!Estilo::animaciones());
}

QTEST_MAIN(TstEstilo)
#include "tst_estilo.moc"
