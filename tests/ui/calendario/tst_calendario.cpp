// The month calendar on the demo church: the grid's days from the first weekday, the dates in
// each day and which are the member's, blocking mode with clicks and the day menu, the month
// buttons and the start-up request "bloquear".

#include "Pantallas.h"

#include "MusicCore/Calendario.h"
#include "MusicStore/Bloqueos.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicUI/calendario/VistaCalendario.h"
#include "MusicUI/componentes/Estilo.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// Tests the month calendar against a demo church whose clock is pinned to Wednesday 11 March 2026
// at 10:00, so weekdays, past days and titles are fixed. Tests that need a view build a fresh
// store and a VistaCalendario on it, drive it with clicks, keys or buttons, then read back the
// grid's cells, the store's route or the member's blocked dates. Dates are written as offsets from
// the pinned day: +4 is Sunday 15 March, +20 is the 31st. The first weekday is static state shared
// by the views, so it is reset before each test.
const QDate kMiercoles(2026, 3, 11);

} // namespace

// Qt Test runs each private slot as a test, apart from the init functions and the _data slots,
// which supply rows to the test of the same name. The one environment object serves them all.
// Within a test the store is declared before the view, because the view works on a reference to it
// and must be destroyed first.
class PruebaCalendario : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    QDateTime hoy() const { return prueba.local(kMiercoles, 10); }

    // Linear search for the cell of a date; -1 means the grid does not show it. Most callers pass
    // the result straight to at() or caja(), so they must ask for a date inside the 42 days on
    // display. With Sunday first, March 2026 runs from 1 March to 11 April, which puts the 11th at
    // index 10.
    static int indice(VistaCalendario& v, QDate dia) {
        const QList<CeldaDia>& celdas = v.cuadricula()->celdas();
        for (int i = 0; i < celdas.size(); ++i)
            if (celdas.at(i).dia == dia) return i;
        return -1;
    }
    // Sends a real left click to the middle of the day's box, in the grid's own coordinates. The
    // view has to be laid out first, so callers run mostrar() before this.
    static void clic(VistaCalendario& v, QDate dia) {
        const QPoint centro = v.cuadricula()->caja(indice(v, dia)).center().toPoint();
        QTest::mouseClick(v.cuadricula(), Qt::LeftButton, {}, centro);
    }

private slots:
    void initTestCase() {
        // Must come before any view is built: the expected month titles and weekday names are
        // Spanish, and a plain QLocale takes this default.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
        Estilo::setAnimaciones(false);
    }
    // Runs before every test and every data row. Without it the Monday set in semanaYTitulo would
    // carry over and shift the grid in later tests.
    void init() { VistaCalendario::fijarPrimerDia(Qt::Sunday); }

    // The first date of the grid and how many days of the month before it shows.
    void dias_data() {
        QTest::addColumn<QDate>("mes");
        QTest::addColumn<int>("primero");
        QTest::addColumn<QDate>("inicio");
        // Any day of the month may be passed, here the 14th. February 2026 fills exactly four
        // weeks from Sunday, yet the grid still has six, so it runs on to 14 March.
        QTest::newRow("febrero empieza en domingo")
            << QDate(2026, 2, 14) << int(Qt::Sunday) << QDate(2026, 2, 1);
        // 1 February is a Sunday, the last column when weeks start on Monday, so six January days,
        // 26 to 31, come before it.
        QTest::newRow("con lunes primero")
            << QDate(2026, 2, 1) << int(Qt::Monday) << QDate(2026, 1, 26);
        QTest::newRow("marzo con domingo")
            << QDate(2026, 3, 31) << int(Qt::Sunday) << QDate(2026, 3, 1);
        // 1 May is a Friday, so four April days, 27 to 30, fill the row before it.
        QTest::newRow("mayo con lunes")
            << QDate(2026, 5, 1) << int(Qt::Monday) << QDate(2026, 4, 27);
    }
    void dias() {
        QFETCH(QDate, mes);
        QFETCH(int, primero);
        QFETCH(QDate, inicio);
        const QList<QDate> d = VistaCalendario::dias(mes, Qt::DayOfWeek(primero));
        // Six weeks of seven days whatever the month, so the last date is the first plus 41.
        QCOMPARE(d.size(), 42);
        QCOMPARE(d.first(), inicio);
        QCOMPARE(d.last(), inicio.addDays(41));
        QCOMPARE(d.first().dayOfWeek(), primero);
    }

    void semanaYTitulo() {
        auto store = storeDemo(prueba, hoy());
        VistaCalendario domingo(*store);
        QCOMPARE(domingo.titulo(), QStringLiteral("Calendario"));
        QCOMPARE(domingo.findChild<QLabel*>("tituloMes")->text(), QStringLiteral("Marzo de 2026"));
        const QLocale es;
        // The full text is compared with Qt's own locale data, since the exact abbreviation
        // belongs to Qt; the DOM prefix below then pins the language.
        QCOMPARE(domingo.diasSemana().first(),
                 es.dayName(Qt::Sunday, QLocale::ShortFormat).toUpper());
        QVERIFY(domingo.diasSemana().first().startsWith("DOM"));
        QCOMPARE(domingo.diasSemana().last(),
                 es.dayName(Qt::Saturday, QLocale::ShortFormat).toUpper());
        // Changes the static setting while the first view is alive. That view keeps the order it
        // was built with: its first name is still Sunday, which the new view now shows last.
        VistaCalendario::fijarPrimerDia(Qt::Monday);
        VistaCalendario lunes(*store);
        QVERIFY(lunes.diasSemana().first().startsWith("LUN"));
        QCOMPARE(lunes.diasSemana().last(), domingo.diasSemana().first());
    }

    // Each day its own dates, at most three, earliest first; days of the neighbouring months
    // too; a date is mine only once its assignment was sent.
    void celdas() {
        DatosIglesia datos = iglesiaDemo(prueba, hoy());
        const QDate lleno = kMiercoles.addDays(20);
        // The hours are added out of order on purpose. The cell must sort them before cutting to
        // three, so 7, 9 and 13 stay and 18 and 21 are dropped; cutting first would leave 21, 9
        // and 13.
        for (int h : {21, 9, 13, 7, 18}) {
            datos.eventos.append(Evento(QString("e%1").arg(h), datos.iglesia.id,
                                        QString("Evento de las %1").arg(h), Evento::Tipo::otro,
                                        prueba.local(lleno, h), std::nullopt, {},
                                        Evento::Estado::publicado, Repeticion::ninguna, {}));
        }
        auto store = storeDemo(prueba, hoy(), datos);
        VistaCalendario v(*store);
        mostrar(v);
        const QList<CeldaDia>& c = v.cuadricula()->celdas();
        const CeldaDia& hoyCelda = c.at(indice(v, kMiercoles));
        QVERIFY(hoyCelda.hoy && hoyCelda.enMes && !hoyCelda.pasado);
        QVERIFY(c.at(indice(v, kMiercoles.addDays(-1))).pasado);
        const CeldaDia& muchos = c.at(indice(v, lleno));
        QStringList titulos;
        for (const Instancia& i : muchos.instancias)
            titulos << i.evento.titulo;
        QCOMPARE(titulos, (QStringList{"Evento de las 7", "Evento de las 9", "Evento de las 13"}));
        QCOMPARE(muchos.horas.first(), QStringLiteral("7:00"));
        // 1 April shows in the March grid, outside the month.
        const int abril = indice(v, QDate(2026, 4, 1));
        QVERIFY(abril >= 0 && !c.at(abril).enMes);
        // The first Sunday service: a-1 of mine is not sent yet.
        const CeldaDia& domingo = c.at(indice(v, kMiercoles.addDays(4)));
        // The lists of a cell run in parallel: mias.first() answers for instancias.first(), just
        // as horas.first() holds its time.
        QCOMPARE(domingo.instancias.first().evento.id, QStringLiteral("ev-domingo"));
        QCOMPARE(domingo.mias.first(), false);
        // Same church and same Sunday, but built with the flag that makes the assignment count as
        // sent; only the mias value is expected to differ.
        auto conAviso = storeDemo(prueba, hoy(), iglesiaDemo(prueba, hoy(), true));
        VistaCalendario enviada(*conAviso);
        QCOMPARE(
            enviada.cuadricula()->celdas().at(indice(enviada, kMiercoles.addDays(4))).mias.first(),
            true);
    }

    void abrirUnaFecha() {
        auto store = storeDemo(prueba, hoy());
        store->setSeccion(Seccion::calendario);
        VistaCalendario v(*store);
        mostrar(v);
        const int i = indice(v, kMiercoles.addDays(4));
        const Instancia servicio = v.cuadricula()->celdas().at(i).instancias.first();
        // Aims at the rectangle of the cell's first entry rather than the middle of the cell,
        // because outside blocking mode it is the entry that opens a date.
        QTest::mouseClick(v.cuadricula(), Qt::LeftButton, {},
                          v.cuadricula()->entradaEn(i, 0).center().toPoint());
        // The route must hold exactly one destination, so a click that opened the date twice would
        // fail too.
        QCOMPARE(store->ruta(Seccion::calendario), QList{Destino::aInstancia(servicio)});
    }

    // Walks through the whole life of the mode in one view: on from the bar button, block and
    // unblock a day, a past day, another month, and off from the notice's own button. The steps
    // build on each other, so their order matters.
    void modoBloqueo() {
        auto store = storeDemo(prueba, hoy());
        store->setSeccion(Seccion::calendario);
        VistaCalendario v(*store);
        mostrar(v);
        QCOMPARE(v.barra().size(), 1);
        auto* boton = qobject_cast<QToolButton*>(v.barra().first());
        QCOMPARE(boton->text(), QStringLiteral("Bloquear fechas"));
        QCOMPARE(boton->toolTip(), QStringLiteral("Marca los días en que no puedes servir"));
        boton->click();
        QVERIFY(v.bloqueando());
        QCOMPARE(boton->text(), QStringLiteral("Listo"));
        QVERIFY(v.findChild<QWidget*>("avisoBloqueo")->isVisible());

        // A Sunday with a service is chosen so that the click has an entry to compete with. The
        // same click toggles: the first leaves one block, the second none.
        const QDate dia = kMiercoles.addDays(4);
        clic(v, dia);
        QCOMPARE(misBloqueos(*store).size(), 1);
        QVERIFY(v.cuadricula()->celdas().at(indice(v, dia)).bloqueado);
        // The entries lie under the tap layer: nothing opens.
        QVERIFY(store->ruta(Seccion::calendario).isEmpty());
        clic(v, dia);
        QVERIFY(misBloqueos(*store).isEmpty());
        // Yesterday does nothing and has no menu; today does.
        clic(v, kMiercoles.addDays(-1));
        QVERIFY(!bloqueada(*store, "m-daniel", prueba.local(kMiercoles.addDays(-1), 12)));
        QVERIFY(!v.cuadricula()->crearMenu(indice(v, kMiercoles.addDays(-1)), &v));
        // Another month keeps the mode.
        v.findChild<QToolButton*>("mesSiguiente")->click();
        QVERIFY(v.bloqueando());
        QCOMPARE(v.findChild<QLabel*>("tituloMes")->text(), QStringLiteral("Abril de 2026"));
        // 20 April lies outside the March grid, so this click works only if the cells were rebuilt
        // for April.
        clic(v, QDate(2026, 4, 20));
        QVERIFY(bloqueada(*store, "m-daniel", prueba.local(QDate(2026, 4, 20), 8)));
        v.findChild<QPushButton*>("listo")->click();
        QVERIFY(!v.bloqueando());
        QVERIFY(!v.findChild<QWidget*>("avisoBloqueo")->isVisible());
    }

    // The keyboard: the focus starts on today; arrows move it, Space blocks in blocking mode
    // and opens the day's first date otherwise.
    void teclado() {
        auto store = storeDemo(prueba, hoy());
        store->setSeccion(Seccion::calendario);
        VistaCalendario v(*store);
        mostrar(v);
        CuadriculaMes* c = v.cuadricula();
        c->setFocus();
        // Index 10 at the start; Right adds one and Down adds a week of seven, so the focus ends
        // on 18, Thursday 19 March.
        QCOMPARE(c->foco(), indice(v, kMiercoles));
        QTest::keyClick(c, Qt::Key_Right);
        QTest::keyClick(c, Qt::Key_Down);
        QCOMPARE(c->foco(), indice(v, kMiercoles.addDays(8)));
        v.setBloqueando(true);
        QTest::keyClick(c, Qt::Key_Space);
        QVERIFY(bloqueada(*store, "m-daniel", prueba.local(kMiercoles.addDays(8), 9)));
        v.setBloqueando(false);
        // Leaving the mode does not lift the block on the 19th, and a blocked day still opens its
        // first date.
        QTest::keyClick(c, Qt::Key_Return);
        QCOMPARE(store->ruta(Seccion::calendario).size(), 1);
        QCOMPARE(store->ruta(Seccion::calendario).first().instancia.evento.id,
                 QStringLiteral("ev-ensayo"));
    }

    void menuDelDia() {
        auto store = storeDemo(prueba, hoy());
        VistaCalendario v(*store);
        mostrar(v);
        const int i = indice(v, kMiercoles);
        // The menu is created with the view as parent but held here. Being declared after the
        // view, it is deleted first, and a QObject deleted early leaves its parent's list of
        // children, so it is not deleted twice.
        std::unique_ptr<QMenu> menu(v.cuadricula()->crearMenu(i, &v));
        QVERIFY(menu);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("No puedo servir este día"));
        menu->actions().first()->trigger();
        QVERIFY(bloqueada(*store, "m-daniel", hoy()));
        QVERIFY(v.cuadricula()->celdas().at(i).bloqueado);
        // The text is chosen when the menu is created, so a new one is needed to see the blocked
        // state.
        menu.reset(v.cuadricula()->crearMenu(i, &v));
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Ya puedo servir este día"));
    }

    void sinMiembroNiBotonNiMenu() {
        DatosIglesia datos = iglesiaDemo(prueba, hoy());
        // An id that matches no member, so there is nobody to block dates for. The day tried below
        // is a coming Saturday, which rules out the past as the reason for the missing menu; the
        // services are still listed.
        datos.yo = "nadie";
        auto store = storeDemo(prueba, hoy(), datos);
        VistaCalendario v(*store);
        mostrar(v);
        QVERIFY(v.barra().isEmpty());
        QVERIFY(!v.cuadricula()->crearMenu(indice(v, kMiercoles.addDays(3)), &v));
        QVERIFY(
            !v.cuadricula()->celdas().at(indice(v, kMiercoles.addDays(4))).instancias.isEmpty());
    }

    void botonesDeMes() {
        auto store = storeDemo(prueba, hoy());
        VistaCalendario v(*store);
        mostrar(v);
        // Pressed while already on the current month, it must leave the view there. mes() is the
        // first day of the month shown.
        v.findChild<QToolButton*>("hoy")->click();
        QCOMPARE(v.mes(), QDate(2026, 3, 1));
        v.findChild<QToolButton*>("mesAnterior")->click();
        v.findChild<QToolButton*>("mesAnterior")->click();
        QCOMPARE(v.mes(), QDate(2026, 1, 1));
        QCOMPARE(v.findChild<QLabel*>("tituloMes")->text(), QStringLiteral("Enero de 2026"));
        // Today's red circle also outside the month shown.
        v.findChild<QToolButton*>("mesSiguiente")->click();
        // The February grid runs from 1 February to 14 March, so the 11th appears at index 38,
        // outside the month.
        const CeldaDia& hoyCelda = v.cuadricula()->celdas().at(indice(v, kMiercoles));
        QVERIFY(hoyCelda.hoy && !hoyCelda.enMes);
        v.findChild<QToolButton*>("hoy")->click();
        QCOMPARE(v.mes(), QDate(2026, 3, 1));
    }

    // "bloquear" turns the mode on about 0.4 s after the screen shows, and is used up; even a
    // screen that goes away first leaves the request used up. Other requests stay.
    void peticionDeArranque_data() {
        QTest::addColumn<QString>("hoja");
        QTest::addColumn<bool>("seVa");
        QTest::newRow("bloquear") << "bloquear" << false;
        QTest::newRow("bloquear y se va") << "bloquear" << true;
        QTest::newRow("otra") << "evento" << false;
    }
    void peticionDeArranque() {
        QFETCH(QString, hoja);
        QFETCH(bool, seVa);
        auto store = storeDemo(prueba, hoy());
        store->setHojaInicial(hoja);
        // Held by pointer so that one row can destroy the view before its delay ends. The request
        // is set beforehand, as it would be at start-up.
        auto v = std::make_unique<VistaCalendario>(*store);
        mostrar(*v);
        QVERIFY(!v->bloqueando());
        if (seVa) v.reset();
        // Longer than the delay of about 0.4 s, and it keeps the event loop running so that a
        // pending timer can fire.
        QTest::qWait(600);
        const bool usa = hoja == "bloquear";
        QCOMPARE(store->hojaInicial().has_value(), !usa);
        if (v) QCOMPARE(v->bloqueando(), usa);
    }

    // Short windows get shorter cells: the grid never asks for 6 × 92 points.
    void cabeEnUnaVentanaBaja() {
        auto store = storeDemo(prueba, hoy());
        VistaCalendario v(*store);
        QVERIFY(v.minimumSizeHint().height() < 400);
        // Six rows of 92 points would need 552, more than this window's whole height, so the grid
        // fits only if its rows shrink.
        v.resize(800, 500);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        asentar();
        QVERIFY(v.cuadricula()->geometry().bottom() <= 500);
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after
// the class because Q_OBJECT is used inside a .cpp file.
QTEST_MAIN(PruebaCalendario)
#include "tst_calendario.moc"
