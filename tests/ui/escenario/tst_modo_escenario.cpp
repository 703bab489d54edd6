// Stage mode on the demo church: the fitted size and paging rules, what the view shows song by
// song, its keys, buttons, dots and swipes, keys and sizes, a song gone from the library, and
// the window's full screen (taken only by the active window, at start-up once it is activated,
// kept across a replacing set, left on closing, without the menu bar meanwhile).

#include "Contraste.h"
#include "Pantallas.h"
#include "StoreVivo.h"

#include "MusicCore/Acordes.h"
#include "MusicStore/Canciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Preferencias.h"
#include "MusicUI/canciones/HojaAcordes.h"
#include "MusicUI/canciones/HojaCancion.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/escenario/ModoEscenario.h"
#include "MusicUI/pdf/HojasPDF.h"
#include "MusicUI/shell/Arranque.h"
#include "MusicUI/shell/Raiz.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

using Medida = ModoEscenario::Medida;
using Paso = ModoEscenario::Paso;

Q_DECLARE_METATYPE(ModoEscenario::Medida)
Q_DECLARE_METATYPE(ModoEscenario::Paso)

namespace {

QString texto(QWidget* w, const char* nombre) {
    auto* e = w->findChild<QLabel*>(nombre);
    return e ? e->text() : QStringLiteral("<none>");
}

QScrollBar* barra(ModoEscenario& v) {
    return v.findChild<QScrollArea*>("desplazableEscenario")->verticalScrollBar();
}

// A song of `lineas` lyric lines under one chord line each.
Cancion larga(int lineas) {
    QStringList texto;
    for (int i = 1; i <= lineas; ++i)
        texto << QStringLiteral("[G]Verso número %1").arg(i);
    Cancion c(QStringLiteral("c-larga"), QStringLiteral("ig"), QStringLiteral("Larga"),
              QStringLiteral("Autor"), QStringLiteral("G"), 80, QString(), texto.join('\n'), {});
    return c;
}

} // namespace

class PruebaModoEscenario : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;
    QTemporaryDir ajustes;
    const QDateTime hoy = prueba.local(QDate(2026, 3, 11), 10);

    static Escenario conjunto(QList<PiezaEscenario> piezas, qint64 inicio = 0,
                              const QString& id = QStringLiteral("esc-1")) {
        return Escenario{id, QStringLiteral("Servicio dominical"), std::move(piezas), inicio};
    }

    std::unique_ptr<Store> store() {
        DatosIglesia datos = iglesiaDemo(prueba, hoy);
        datos.canciones.append(larga(120));
        return storeDemo(prueba, hoy, std::move(datos));
    }

private slots:
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("VelkaroPruebas"));
        QCoreApplication::setApplicationName(QStringLiteral("escenario"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes.path());
        Estilo::setAnimaciones(false);
    }
    void init() {
        QSettings().clear();
        ModoEscenario::setPantallaCompleta(PantallaCompleta::sistema());
    }

    void ajustar_data() {
        QTest::addColumn<int>("caracteres");
        QTest::addColumn<double>("ancho");
        QTest::addColumn<bool>("soloLetra");
        QTest::addColumn<double>("esperado");
        QTest::newRow("cabe al tamaño") << 20 << 904.0 << false << 30.0;
        QTest::newRow("se achica") << 100 << 904.0 << false << 904.0 / 61;
        QTest::newRow("nunca menos de 10") << 200 << 904.0 << false << 10.0;
        QTest::newRow("solo letra") << 200 << 904.0 << true << 30.0;
        QTest::newRow("sin texto") << 0 << 904.0 << false << 30.0;
        QTest::newRow("sin ancho") << 100 << 0.0 << false << 30.0;
        QTest::newRow("ancho negativo") << 100 << -10.0 << false << 30.0;
    }
    void ajustar() {
        QFETCH(int, caracteres);
        QFETCH(double, ancho);
        QFETCH(bool, soloLetra);
        QFETCH(double, esperado);
        QCOMPARE(ModoEscenario::ajustar(caracteres, ancho, 30, soloLetra), esperado);
    }

    void paginar_data() {
        QTest::addColumn<Medida>("medida");
        QTest::addColumn<int>("direccion");
        QTest::addColumn<Paso>("esperado");
        const auto a = [](qreal y) { return Paso{y, 0}; };
        QTest::newRow("0 → 510") << Medida{0, 600, 2000} << 1 << a(510);
        QTest::newRow("510 → 1020") << Medida{510, 600, 2000} << 1 << a(1020);
        QTest::newRow("1020 → límite") << Medida{1020, 600, 2000} << 1 << a(1400);
        QTest::newRow("al final, la siguiente") << Medida{1400, 600, 2000} << 1 << Paso{{}, 1};
        QTest::newRow("casi al final") << Medida{1396, 600, 2000} << 1 << Paso{{}, 1};
        QTest::newRow("atrás") << Medida{1400, 600, 2000} << -1 << a(890);
        QTest::newRow("atrás hasta arriba") << Medida{300, 600, 2000} << -1 << a(0);
        QTest::newRow("arriba, la anterior") << Medida{4, 600, 2000} << -1 << Paso{{}, -1};
        QTest::newRow("área baja, 80") << Medida{0, 90, 1000} << 1 << a(80);
        QTest::newRow("canción corta") << Medida{0, 600, 500} << 1 << Paso{{}, 1};
        QTest::newRow("canción corta, atrás") << Medida{0, 600, 500} << -1 << Paso{{}, -1};
    }
    void paginar() {
        QFETCH(Medida, medida);
        QFETCH(int, direccion);
        QFETCH(Paso, esperado);
        QCOMPARE(ModoEscenario::paginar(medida, direccion), esperado);
    }

    // Song by song: header, keys, placeholder for a song gone, bottom bar and dots.
    void recorrido() {
        auto s = store();
        s->setEscenario(conjunto({{"c-despierta", "A"}, {"c-borrada", "G"}, {"c-camino", ""}}));
        QWidget ventana;
        auto* v = new ModoEscenario(*s, *s->escenario(), &ventana);
        v->resize(1000, 700);
        mostrarActiva(ventana);
        v->resize(ventana.size());
        asentar();
        QCOMPARE(ventana.focusWidget(), v);
        const Cancion despierta = *cancion(*s, "c-despierta");
        QCOMPARE(texto(v, "tituloEscenario"), despierta.titulo);
        QCOMPARE(texto(v, "detalleEscenario"), despierta.artista + " · 1 de 3");
        QCOMPARE(v->findChild<QLabel*>("tonoEscenario")->text(), QStringLiteral("A"));
        // The key in the brand colour, readable on the black stage; the chords in its light tint.
        const QColor tinta =
            v->findChild<QLabel*>("tonoEscenario")->palette().color(QPalette::WindowText);
        QCOMPARE(tinta, colorVelkaro());
        QVERIFY2(contraste(tinta, Qt::black) >= 4.5, qPrintable(tinta.name()));
        QCOMPARE(v->findChild<HojaAcordes*>("hojaEscenario")->colorAcordes(),
                 QColor::fromRgbF(0.42f, 0.68f, 1.0f));
        QCOMPARE(v->findChild<HojaAcordes*>("hojaEscenario")->letra(), despierta.letra);
        auto* anterior = v->findChild<QToolButton*>("anterior");
        auto* siguiente = v->findChild<QToolButton*>("siguiente");
        QVERIFY(!anterior->isVisible() && !anterior->isEnabled());
        QVERIFY(siguiente->isVisible());
        QVERIFY(v->findChild<PuntosEscenario*>("puntos")->isVisible());

        QTest::keyClick(v, Qt::Key_Right);
        QCOMPARE(v->indice(), 1);
        auto* area = v->findChild<QStackedWidget*>("areaEscenario");
        QCOMPARE(area->currentWidget()->objectName(), QStringLiteral("sinCancion"));
        QCOMPARE(texto(v, "tituloEscenario"), QString());
        QCOMPARE(texto(v, "detalleEscenario"), QStringLiteral("2 de 3"));
        QCOMPARE(anterior->text(), despierta.titulo);
        // Its key still moves.
        v->findChild<QToolButton*>("subirTono")->click();
        QCOMPARE(v->tono(), QStringLiteral("Ab"));

        QTest::keyClick(v, Qt::Key_Right);
        QCOMPARE(v->indice(), 2);
        QCOMPARE(anterior->text(), QString()); // the song before is gone
        QVERIFY(!siguiente->isVisible() && !siguiente->isEnabled());
        // An empty key is the song's own text; moving it up gives Db.
        const Cancion camino = *cancion(*s, "c-camino");
        QCOMPARE(v->findChild<HojaAcordes*>("hojaEscenario")->letra(), camino.letra);
        v->moverTono(1);
        QCOMPARE(v->tono(), QStringLiteral("Db"));
        QCOMPARE(v->findChild<HojaAcordes*>("hojaEscenario")->letra(),
                 Acordes::enTono(camino, QStringLiteral("Db")).letra);
        QTest::keyClick(v, Qt::Key_Right); // the last: nothing
        QCOMPARE(v->indice(), 2);

        // Moved keys stay while the stage is open, and never reach the set.
        QTest::keyClick(v, Qt::Key_Left);
        QCOMPARE(v->tono(), QStringLiteral("Ab"));
        QCOMPARE(v->tonos(), (QStringList{"A", "Ab", "Db"}));
        QCOMPARE(s->escenario()->piezas.at(1).tono, QStringLiteral("G"));
        // A dot goes to its song.
        auto* puntos = v->findChild<PuntosEscenario*>("puntos");
        QTest::mouseClick(puntos, Qt::LeftButton, {}, puntos->centro(0));
        QCOMPARE(v->indice(), 0);
        QTest::mouseClick(siguiente, Qt::LeftButton);
        QCOMPARE(v->indice(), 1);

        QTest::keyClick(v, Qt::Key_Escape);
        QCOMPARE(s->escenario(), std::nullopt);
    }

    // One song: no dots, no position, neither song button; nothing moves.
    void unaCancion() {
        auto s = store();
        QWidget ventana;
        auto* v = new ModoEscenario(*s, conjunto({{"c-fidelidad", ""}}, -3), &ventana);
        mostrar(ventana);
        QCOMPARE(v->indice(), 0);
        const Cancion c = *cancion(*s, "c-fidelidad");
        QCOMPARE(texto(v, "detalleEscenario"), c.artista);
        QVERIFY(!v->findChild<PuntosEscenario*>("puntos")->isVisible());
        QVERIFY(!v->findChild<QToolButton*>("anterior")->isVisible());
        QVERIFY(!v->findChild<QToolButton*>("siguiente")->isVisible());
        for (const Qt::Key tecla : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Space, Qt::Key_PageUp})
            QTest::keyClick(v, tecla);
        QCOMPARE(v->indice(), 0);
        v->moverTono(-1);
        QCOMPARE(v->tono(), QStringLiteral("B"));
    }

    // A title too long for the header is cut with "…" and whole in its tooltip; the next
    // song's short title shows whole.
    void tituloLargo() {
        DatosIglesia datos = iglesiaDemo(prueba, hoy);
        Cancion c = larga(3);
        c.id = "c-titulo";
        c.titulo = QStringLiteral("Cuán grande es Él ").repeated(20).trimmed();
        datos.canciones << c;
        auto s = storeDemo(prueba, hoy, std::move(datos));
        QWidget ventana;
        auto* v = new ModoEscenario(*s, conjunto({{"c-titulo", ""}, {"c-gracia", ""}}), &ventana);
        ventana.resize(1000, 700);
        mostrar(ventana);
        v->resize(1000, 700);
        asentar();
        auto* titulo = v->findChild<EtiquetaElidida*>("tituloEscenario");
        QVERIFY(titulo);
        QCOMPARE(titulo->text(), c.titulo);
        QVERIFY(titulo->elidida());
        QVERIFY(titulo->textoVisible().endsWith(QStringLiteral("…")));
        QVERIFY(titulo->width() < v->width());
        QCOMPARE(titulo->toolTip(), textoAyuda(c.titulo));

        QTest::keyClick(v, Qt::Key_Right);
        asentar();
        QCOMPARE(titulo->text(), cancion(*s, "c-gracia")->titulo);
        QVERIFY(!titulo->elidida());
        QCOMPARE(titulo->textoVisible(), titulo->text());
    }

    void tamanoYSoloLetra_data() {
        QTest::addColumn<double>("guardado");
        QTest::addColumn<QString>("boton");
        QTest::addColumn<double>("esperado");
        QTest::newRow("16, más chica") << 16.0 << "letraChica" << 16.0;
        QTest::newRow("64, más grande") << 64.0 << "letraGrande" << 64.0;
        QTest::newRow("30, más grande") << 30.0 << "letraGrande" << 33.0;
        QTest::newRow("70 guardado, más grande") << 70.0 << "letraGrande" << 64.0;
        QTest::newRow("70 guardado, más chica") << 70.0 << "letraChica" << 67.0;
    }
    void tamanoYSoloLetra() {
        QFETCH(double, guardado);
        QFETCH(QString, boton);
        QFETCH(double, esperado);
        QSettings().setValue("escenarioTamano", guardado);
        auto s = store();
        QWidget ventana;
        auto* v = new ModoEscenario(*s, conjunto({{"c-gracia", ""}}), &ventana);
        ventana.resize(1400, 800);
        v->resize(1400, 800);
        mostrar(ventana);
        v->resize(1400, 800);
        asentar();
        QCOMPARE(v->tamano(), guardado);
        v->findChild<QToolButton*>(boton)->click();
        QCOMPARE(v->tamano(), esperado);
        QCOMPARE(QSettings().value("escenarioTamano").toDouble(), esperado);

        auto* solo = v->findChild<QPushButton*>("soloLetra");
        QVERIFY(!solo->isChecked());
        solo->click();
        QVERIFY(v->soloLetra());
        QVERIFY(v->findChild<HojaAcordes*>("hojaEscenario")->soloLetra());
        QCOMPARE(QSettings().value("escenarioSoloLetra").toBool(), true);
        QCOMPARE(v->tamanoMostrado(), esperado);
        // The next opening starts with both.
        auto* otra = new ModoEscenario(*s, conjunto({{"c-gracia", ""}}, 0, "esc-2"), &ventana);
        QVERIFY(otra->soloLetra());
        QVERIFY(otra->findChild<QPushButton*>("soloLetra")->isChecked());
        QCOMPARE(otra->tamano(), esperado);
    }

    // The widest line fits the width at the chosen size, never under 10.
    void ajusteAlAncho() {
        DatosIglesia datos = iglesiaDemo(prueba, hoy);
        Cancion ancha = larga(3);
        ancha.id = "c-ancha";
        ancha.letra += "\n" + QString(100, u'x');
        Cancion enorme = larga(3);
        enorme.id = "c-enorme";
        enorme.letra += "\n" + QString(400, u'x');
        datos.canciones << ancha << enorme;
        auto s = storeDemo(prueba, hoy, std::move(datos));
        QWidget ventana;
        auto* v = new ModoEscenario(*s, conjunto({{"c-ancha", ""}, {"c-enorme", ""}}), &ventana);
        ventana.resize(1200, 800);
        mostrar(ventana);
        v->resize(1200, 800);
        asentar();
        auto* area = v->findChild<QScrollArea*>("desplazableEscenario");
        const qreal ancho = area->viewport()->width() - 96;
        QVERIFY(qAbs(v->tamanoMostrado() - ancho / 61) < 1e-6);
        // In pixels: the widest line is as wide as the width it was fitted to.
        auto* hoja = v->findChild<HojaAcordes*>("hojaEscenario");
        QVERIFY2(hoja->document()->idealWidth() <= ancho + 2,
                 qPrintable(QString::number(hoja->document()->idealWidth())));
        QVERIFY(hoja->document()->idealWidth() > ancho * 0.9);
        QTest::keyClick(v, Qt::Key_Right);
        QCOMPARE(v->tamanoMostrado(), 10.0);
    }

    // Space and the page keys page a long song; past its end the next song shows from the top.
    void paginas() {
        auto s = store();
        QWidget ventana;
        auto* v = new ModoEscenario(*s, conjunto({{"c-larga", ""}, {"c-gracia", ""}}), &ventana);
        ventana.resize(1000, 700);
        mostrar(ventana);
        v->resize(1000, 700);
        asentar();
        QScrollBar* b = barra(*v);
        const Medida m = v->medida();
        QVERIFY(m.contenido > 3 * m.alto);
        QTest::keyClick(v, Qt::Key_Space);
        QCOMPARE(b->value(), qRound(m.alto * 0.85));
        QTest::keyClick(v, Qt::Key_PageDown);
        QCOMPARE(b->value(), qRound(2 * qRound(m.alto * 0.85) * 1.0));
        QTest::keyClick(v, Qt::Key_Up);
        QCOMPARE(b->value(), qRound(m.alto * 0.85));
        int pulsaciones = 0;
        while (v->indice() == 0 && pulsaciones++ < 100)
            QTest::keyClick(v, Qt::Key_Down);
        QCOMPARE(v->indice(), 1);
        QCOMPARE(b->value(), 0);
        // Back at the top of the second song: the first again, from its top.
        QTest::keyClick(v, Qt::Key_PageUp);
        QCOMPARE(v->indice(), 0);
        QCOMPARE(b->value(), 0);
    }

    // A song of 5,000 lines opens without holding the window: its first rows show at once and
    // the rest follow over the next turns of the event loop; paging at the end of what is
    // drawn so far stays in the song, and once drawn the song pages to its end.
    void cancionLargaNoDetieneLaVentana() {
        DatosIglesia datos = iglesiaDemo(prueba, hoy);
        datos.canciones.append(larga(5000));
        auto s = storeDemo(prueba, hoy, std::move(datos));
        QWidget ventana;
        ventana.resize(1000, 700);
        mostrar(ventana);
        int filasEnElPrimerTurno = -1;
        ModoEscenario* v = nullptr;
        QTimer::singleShot(0, &ventana, [&] {
            filasEnElPrimerTurno = v->findChild<HojaAcordes*>()->document()->blockCount();
        });
        v = new ModoEscenario(*s, conjunto({{"c-larga", ""}, {"c-gracia", ""}}), &ventana);
        v->resize(ventana.size());
        v->show();
        auto* hoja = v->findChild<HojaAcordes*>("hojaEscenario");
        QTRY_VERIFY(filasEnElPrimerTurno >= 0);
        QVERIFY(filasEnElPrimerTurno > 0);
        QVERIFY2(filasEnElPrimerTurno < 10000, qPrintable(QString::number(filasEnElPrimerTurno)));
        QVERIFY(!hoja->completa());
        QScrollBar* b = barra(*v);
        b->setValue(b->maximum());
        QTest::keyClick(v, Qt::Key_PageDown);
        QCOMPARE(v->indice(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(hoja->completa(), 60000);
        QCOMPARE(hoja->document()->blockCount(), 10000);
        QCOMPARE(hoja->document()->lastBlock().text(), "Verso número 5000");
        asentar();
        QVERIFY(v->medida().contenido >= hoja->document()->size().height());
        b->setValue(b->maximum());
        QTest::keyClick(v, Qt::Key_PageDown);
        QCOMPARE(v->indice(), 1);
    }

    // The buttons never keep the focus: after a click Space still pages.
    void focoYTeclas() {
        auto s = store();
        QWidget ventana;
        auto* v = new ModoEscenario(*s, conjunto({{"c-larga", "G"}}), &ventana);
        ventana.resize(1000, 700);
        mostrarActiva(ventana);
        v->resize(1000, 700);
        asentar();
        QTest::mouseClick(v->findChild<QToolButton*>("subirTono"), Qt::LeftButton);
        QCOMPARE(v->tono(), QStringLiteral("Ab"));
        QCOMPARE(QApplication::focusWidget(), v);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(v->tono(), QStringLiteral("Ab"));
        QVERIFY(barra(*v)->value() > 0);
        for (const char* nombre :
             {"cerrarEscenario", "bajarTono", "subirTono", "letraChica", "letraGrande", "soloLetra",
              "anterior", "siguiente", "desplazableEscenario", "hojaEscenario"})
            QVERIFY2(v->findChild<QWidget*>(nombre)->focusPolicy() == Qt::NoFocus, nombre);
        QCOMPARE(v->findChild<HojaAcordes*>("hojaEscenario")->textInteractionFlags(),
                 Qt::TextSelectableByMouse);
    }

    void deslizar_data() {
        QTest::addColumn<QPoint>("movimiento");
        QTest::addColumn<int>("indice");
        QTest::newRow("a la izquierda, la siguiente") << QPoint(-100, 10) << 2;
        QTest::newRow("a la derecha, la anterior") << QPoint(100, -10) << 0;
        QTest::newRow("corto") << QPoint(-50, 0) << 1;
        QTest::newRow("en diagonal") << QPoint(-90, 70) << 1;
    }
    void deslizar() {
        QFETCH(QPoint, movimiento);
        QFETCH(int, indice);
        auto s = store();
        QWidget ventana;
        auto* v = new ModoEscenario(
            *s, conjunto({{"c-gracia", ""}, {"c-camino", ""}, {"c-refugio", ""}}, 1), &ventana);
        ventana.resize(1000, 700);
        mostrar(ventana);
        v->resize(1000, 700);
        asentar();
        QWidget* donde = v->findChild<HojaAcordes*>("hojaEscenario")->viewport();
        const QPoint desde(200, 20);
        QTest::mousePress(donde, Qt::LeftButton, {}, desde);
        QTest::mouseRelease(donde, Qt::LeftButton, {}, desde + movimiento);
        QCOMPARE(v->indice(), indice);
    }

    // The active window goes full screen while the stage shows, and back when it closes.
    void pantallaCompleta() {
        auto s = store();
        VentanaPrincipal ventana(*s, false);
        mostrarActiva(ventana);
        abrirEscenario(*s, *cancion(*s, "c-gracia"), "G");
        asentar();
        auto* v = qobject_cast<ModoEscenario*>(ventana.raiz()->escenario());
        QVERIFY(v);
        QVERIFY(v->entreAPantallaCompleta());
        QVERIFY(ventana.isFullScreen());
        // Nothing light stays above the black stage; its commands' shortcuts still work.
        QVERIFY(!ventana.menuBar()->isVisible());
        QSignalSpy actualizada(ventana.accion("actualizar"), &QAction::triggered);
        QTest::keyClick(v, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(actualizada.size(), 1);
        // What it covers takes no keys meanwhile.
        QVERIFY(!ventana.raiz()->contenido()->isEnabled());
        QTest::keyClick(v, Qt::Key_Escape);
        asentar();
        QVERIFY(!ventana.isFullScreen());
        QVERIFY(ventana.menuBar()->isVisible());
        QVERIFY(ventana.raiz()->contenido()->isEnabled());

        // Already full screen: left so.
        ventana.setWindowState(ventana.windowState() | Qt::WindowFullScreen);
        abrirEscenario(*s, *cancion(*s, "c-gracia"), "G");
        asentar();
        QVERIFY(
            !qobject_cast<ModoEscenario*>(ventana.raiz()->escenario())->entreAPantallaCompleta());
        QVERIFY(!ventana.menuBar()->isVisible());
        QTest::keyClick(ventana.raiz()->escenario(), Qt::Key_Escape);
        asentar();
        QVERIFY(ventana.isFullScreen());
        QVERIFY(ventana.menuBar()->isVisible());
        ventana.setWindowState(ventana.windowState() & ~Qt::WindowFullScreen);

        // The user leaving full screen while the stage shows brings the menu bar back.
        abrirEscenario(*s, *cancion(*s, "c-gracia"), "G");
        asentar();
        QVERIFY(ventana.isFullScreen());
        ventana.setWindowState(ventana.windowState() & ~Qt::WindowFullScreen);
        QVERIFY(ventana.menuBar()->isVisible());
        s->setEscenario(std::nullopt);
        asentar();
        QVERIFY(!ventana.isFullScreen());
    }

    // Opened at start-up ("--abrir=evento --hoja=escenario"), the stage shows before the window
    // manager activates the new window: the window goes full screen once it is activated, as
    // from a song.
    void pantallaCompletaAlArrancar() {
        bool activada = false;
        PantallaCompleta alArrancar = PantallaCompleta::sistema();
        alArrancar.ventanaClave = [&activada] {
            return activada ? QApplication::activeWindow() : nullptr;
        };
        ModoEscenario::setPantallaCompleta(alArrancar);
        auto s = store();
        abrirObjetivo(*s, QStringLiteral("evento"), QStringLiteral("escenario"));
        VentanaPrincipal ventana(*s, false);
        mostrarActiva(ventana);
        QTRY_VERIFY(qobject_cast<ModoEscenario*>(ventana.raiz()->escenario()));
        QVERIFY(!ventana.isFullScreen());
        QVERIFY(ventana.menuBar()->isVisible());
        // As the window system does when the window manager activates it.
        activada = true;
        QEvent activa(QEvent::WindowActivate);
        QApplication::sendEvent(&ventana, &activa);
        asentar();
        auto* v = qobject_cast<ModoEscenario*>(ventana.raiz()->escenario());
        QVERIFY(v->entreAPantallaCompleta());
        QVERIFY(ventana.isFullScreen());
        QVERIFY(!ventana.menuBar()->isVisible());
        // A later activation changes nothing more; closing leaves full screen.
        QApplication::sendEvent(&ventana, &activa);
        asentar();
        QVERIFY(ventana.isFullScreen());
        QTest::keyClick(v, Qt::Key_Escape);
        asentar();
        QVERIFY(!ventana.isFullScreen());
        QVERIFY(ventana.menuBar()->isVisible());
    }

    // A new set replaces the view and keeps full screen; closing it leaves full screen.
    void conjuntoNuevo() {
        auto s = store();
        VentanaPrincipal ventana(*s, false);
        mostrarActiva(ventana);
        abrirEscenario(*s, *cancion(*s, "c-gracia"), "G");
        asentar();
        QPointer<QWidget> primera = ventana.raiz()->escenario();
        qobject_cast<ModoEscenario*>(primera.data())->moverTono(1);
        abrirEscenario(*s, *cancion(*s, "c-camino"), "");
        asentar();
        auto* segunda = qobject_cast<ModoEscenario*>(ventana.raiz()->escenario());
        QVERIFY(segunda && segunda != primera);
        QVERIFY(!primera);
        QCOMPARE(segunda->tonos(), QStringList{""});
        QVERIFY(ventana.isFullScreen());
        QTest::keyClick(segunda, Qt::Key_Escape);
        asentar();
        QVERIFY(!ventana.isFullScreen());
    }

    // Two windows on one store: only the active one goes full screen, and closing the stage
    // from the other leaves it.
    void dosVentanas() {
        auto s = store();
        VentanaPrincipal una(*s, false);
        VentanaPrincipal otra(*s, false);
        mostrar(otra);
        mostrarActiva(una);
        QCOMPARE(QApplication::activeWindow(), &una);
        abrirEscenario(*s, *cancion(*s, "c-gracia"), "G");
        asentar();
        QVERIFY(una.raiz()->escenario() && otra.raiz()->escenario());
        QVERIFY(una.isFullScreen());
        QVERIFY(!otra.isFullScreen());
        otra.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&otra));
        QTest::keyClick(otra.raiz()->escenario(), Qt::Key_Escape);
        asentar();
        QVERIFY(!una.raiz()->escenario());
        QVERIFY(!una.isFullScreen());
        QVERIFY(!otra.isFullScreen());
    }

    // On a live store the stage and the song's PDF send nothing to the gateway: keys, sizes
    // and pages stay on this computer.
    void nadaAlServidor() {
        StoreVivo v(prueba);
        DatosIglesia datos = StoreVivo::iglesia(QStringLiteral("ig-a"));
        datos.canciones = {larga(60)};
        v.cargar(datos);
        QWidget ventana;
        auto* hoja = new HojaCancion(*v.store, larga(60), QStringLiteral("A"), &ventana);
        mostrar(ventana);
        hoja->findChild<QToolButton*>("escenario")->click();
        QVERIFY(v.store->escenario());
        auto* e = new ModoEscenario(*v.store, *v.store->escenario(), &ventana);
        e->resize(900, 600);
        e->show();
        asentar();
        e->moverTono(1);
        e->pagina(1);
        e->cambiarTamano(3);
        e->setSoloLetra(true);
        QVERIFY(hoja->archivoPDF().crear().startsWith("%PDF"));
        e->cerrar();
        girar();
        QCOMPARE(v.store->escenario(), std::nullopt);
        QCOMPARE(v.falso->registro(), QStringList());
    }
};

QTEST_MAIN(PruebaModoEscenario)
#include "tst_modo_escenario.moc"
