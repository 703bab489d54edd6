// The assign-role sheet and the automatic-fill sheet on the demo church: who is listed and
// how, the search, the one-click toggles, the adding dialog's two ways, and the automatic
// fill's choices of dates and teams and its report.

#include "Pantallas.h"

#include "MusicStore/Asignaciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicUI/asignaciones/HojaAsignarRol.h"
#include "MusicUI/asignaciones/HojaAutoAsignar.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// Stands for today in these tests. 11 March 2026 is a Wednesday, so adding 4 days lands on Sunday
// 15 March; another weekday here would move domingo() off Sunday.
const QDate kMiercoles(2026, 3, 11);

// Keeps the order of the list, so comparing the result checks the sorting as well as who is in it.
QStringList nombres(const QList<Miembro>& lista) {
    QStringList r;
    for (const Miembro& m : lista)
        r << m.nombre;
    return r;
}

// Rows are named "fila-" plus the member id; mid(5) cuts that prefix and a chosen row gets a star,
// so "fila-m-sofia" chosen reads "m-sofia*". One comparison then covers order, people and state.
QStringList ids(const QList<FilaEleccion*>& filas) {
    QStringList r;
    for (FilaEleccion* f : filas)
        r << f->objectName().mid(5) + (f->elegido() ? "*" : "");
    return r;
}

// A row without a caption label gives an empty string, the same as a label with no text.
QString leyendaDe(QWidget* fila) {
    auto* e = fila->findChild<QLabel*>("leyenda");
    return e ? e->text() : QString();
}

} // namespace

// The tests drive the two sheets over a demo church. Those that need data build a fresh store at
// the same "now", so a change made in one test does not reach the next. The usual cycle is to act
// on a widget or call the sheet, let asentar() settle the interface, then read both the store and
// the widgets again. Static rules such as captions, candidates and sentences are checked without
// opening a sheet.
class PruebaHojasAsignar : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    QDateTime hoy() const { return prueba.local(kMiercoles, 10); }
    // The Sunday service at 11:00, `semanas` weeks after the nearest one: 0 gives 15 March, 1
    // gives 22 March and 2 gives 29 March. The event is dereferenced unchecked, so the store must
    // contain "ev-domingo".
    Instancia domingo(const Store& s, int semanas = 0) const {
        return Instancia(*evento(s, "ev-domingo"),
                         prueba.local(kMiercoles.addDays(4 + 7 * semanas), 11));
    }
    // The assignments of one role on one date, in the order asignaciones() returns them. Callers
    // rely on that order when they take last() as the one just added.
    QList<Asignacion> de(const Store& s, const Instancia& i, const QString& rol) {
        QList<Asignacion> r = asignaciones(s, i);
        r.removeIf([&](const Asignacion& a) { return a.rolID != rol; });
        return r;
    }

    // A role's sheet opened over a window of its own.
    struct Abierta {
        // Given to the sheet as its parent, so it has to live as long as the sheet is used: a test
        // keeps the whole Abierta, not just the pointer. Being on the heap, the window keeps its
        // address when the struct is moved out of abrir().
        std::unique_ptr<QWidget> ventana = std::make_unique<QWidget>();
        // Borrowed, not deleted through this struct; good for use only while `ventana` lives and
        // the sheet has not been closed.
        HojaAsignarRol* hoja = nullptr;
    };
    // Opens the sheet for this week's Sunday, so tests compare with domingo(*store) without an
    // offset. The parent window is shown before the sheet, and asentar() runs last so that callers
    // find the rows and the focus in place. The role id must exist.
    Abierta abrir(Store& store, const QString& rolID) {
        Abierta a;
        a.hoja = new HojaAsignarRol(store, domingo(store), *rol(store, rolID), a.ventana.get());
        mostrar(*a.ventana);
        a.hoja->mostrar();
        asentar();
        return a;
    }

private slots:
    // Qt Test runs this once before the tests, so the Spanish locale and the disabled animations
    // hold for the whole run whatever the machine's own settings.
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
        Estilo::setAnimaciones(false);
    }

    void reglasDelRol() {
        auto store = storeDemo(prueba, hoy());
        const Instancia i = domingo(*store);
        const RolEquipo coros = *rol(*store, "r-coros");
        // Sofía is the one assigned to Coros on this date, and the role has three places, hence "1
        // de 3".
        QCOMPARE(HojaAsignarRol::encabezado(*store, i, coros),
                 QStringLiteral("Con este rol · 1 de 3 asignados"));
        // Works on a copy, so the role in the store keeps its maximum. Without a maximum the
        // heading drops the "de 3" part.
        RolEquipo sinMaximo = coros;
        sinMaximo.maximo.reset();
        QCOMPARE(HojaAsignarRol::encabezado(*store, i, sinMaximo),
                 QStringLiteral("Con este rol · 1 asignados"));
        // Spaces and tabs are trimmed at both ends and letters go to lower case, while the accent
        // stays: " \tMaRía \t" becomes "maría".
        QCOMPARE(HojaAsignarRol::textoBusqueda(" \tMaRía \t"), QStringLiteral("maría"));
        // A line break is not trimmed, so this input does not turn into an empty search.
        QCOMPARE(HojaAsignarRol::textoBusqueda(" \n"), QStringLiteral("\n"));
        // Team members first, each group in plain order; holders, people assigned here and the
        // pending member never.
        QCOMPARE(nombres(HojaAsignarRol::candidatos(*store, i, coros, "")),
                 (QStringList{"Daniel Ortega", "Jorge Castillo", "Tomás Rivas", "Elena Cantú",
                              "Marcos Villarreal", "Rubén Medina"}));
        // The search is normalised to "ri" first and then found in "Rivas", which shows that a
        // match need not begin at the start of the full name.
        QCOMPARE(nombres(HojaAsignarRol::candidatos(*store, i, coros, "  RI ")),
                 (QStringList{"Tomás Rivas"}));
        // Case folds, accents do not.
        QCOMPARE(nombres(HojaAsignarRol::candidatos(*store, i, coros, "ruben")), QStringList());
        // Folding has to cover accented letters too: "É" must become "é" for this to match.
        QCOMPARE(nombres(HojaAsignarRol::candidatos(*store, i, coros, "RUBÉN")),
                 QStringList{"Rubén Medina"});
    }

    // The caption's precedence: blocked day, other roles here, this date only.
    void leyendas() {
        // Lucía's block is stored at 7:00 and the service starts at 11:00, so the caption depends
        // on comparing days, not exact times.
        DatosIglesia d = iglesiaDemo(prueba, hoy());
        for (Miembro& m : d.miembros)
            if (m.id == "m-lucia") m.fechasBloqueadas = {prueba.local(kMiercoles.addDays(4), 7)};
        auto store = storeDemo(prueba, hoy(), d);
        const Instancia i = domingo(*store);
        const RolEquipo coros = *rol(*store, "r-coros");
        using T = HojaAsignarRol::Leyenda::Tipo;
        // Returns the whole caption so that its type and its text can be checked apart. `ocasion`
        // says whether the person is listed for this date only.
        const auto tipo = [&](const QString& m, bool ocasion) {
            return HojaAsignarRol::leyenda(*store, i, coros, m, ocasion);
        };
        // Lucía meets all three conditions at once: she blocked the day, she already sings Voz
        // principal on it and the flag is true. The block must win.
        QCOMPARE(int(tipo("m-lucia", true).tipo), int(T::bloqueo));
        QCOMPARE(tipo("m-lucia", true).texto, QStringLiteral("Bloqueó esta fecha"));
        // The flag is true here as well, yet the other role on the same date is what gets named.
        QCOMPARE(tipo("m-daniel", true).texto, QStringLiteral("Ya está como Guitarra eléctrica"));
        // Elena has neither a block nor another role here, so the flag alone decides between the
        // "this date" caption and none.
        QCOMPARE(int(tipo("m-elena", true).tipo), int(T::ocasion));
        QCOMPARE(int(tipo("m-elena", false).tipo), int(T::ninguna));
    }

    // Holders first, then people of this date only; each row toggles at once.
    void filasYAlternar() {
        auto store = storeDemo(prueba, hoy());
        const Instancia i = domingo(*store);
        const Abierta a = abrir(*store, "r-coros");
        HojaAsignarRol* h = a.hoja;
        QCOMPARE(h->windowTitle(), QStringLiteral("Coros · Alabanza"));
        QCOMPARE(h->findChild<QLabel*>("titulo")->text(), QStringLiteral("Coros · Alabanza"));
        // Rows list who holds the role, assigned or not: Lucía holds Coros but is not assigned on
        // this date, so she has no star.
        QCOMPARE(ids(h->filas()), (QStringList{"m-lucia", "m-sofia*"}));
        QCOMPARE(leyendaDe(h->filas().first()), QStringLiteral("Ya está como Voz principal"));
        QCOMPARE(h->campoBuscar(), QApplication::focusWidget());
        QTest::mouseClick(h->filas().first(), Qt::LeftButton);
        asentar();
        // The click alone wrote to the store, with no saving step: Sofía's assignment plus Lucía's
        // new one make two.
        QCOMPARE(de(*store, i, "r-coros").size(), 2);
        // Choosing a person does not move the row; only the star changes.
        QCOMPARE(ids(h->filas()), (QStringList{"m-lucia*", "m-sofia*"}));
        // The keyboard toggles too, and stays on the row.
        h->filas().last()->setFocus();
        QTest::keyClick(h->filas().last(), Qt::Key_Space);
        asentar();
        QCOMPARE(ids(h->filas()), (QStringList{"m-lucia*", "m-sofia"}));
        // The change rebuilds the rows, so the list is asked for again: the focus must be on the
        // row that now stands for Sofía, not on a widget from before.
        QCOMPARE(QApplication::focusWidget(), h->filas().last());
        QCOMPARE(de(*store, i, "r-coros").first().miembroID, QStringLiteral("m-lucia"));
        // Someone added for this date only shows after the holders.
        asignar(*store, "m-elena", *rol(*store, "r-coros"), i);
        asentar();
        // Elena was assigned through the store and not through the sheet, so her row proves that
        // the open sheet follows changes made elsewhere. Lucía and Sofía hold the role and stay
        // ahead of her, even with Sofía unassigned.
        QCOMPARE(ids(h->filas()), (QStringList{"m-lucia*", "m-sofia", "m-elena*"}));
        QCOMPARE(leyendaDe(h->filas().last()), QStringLiteral("Solo esta fecha"));
        h->accept();
    }

    // Tab runs down the sheet as it reads: "Listo", the people with the role, the search, the
    // people found; "Listo" no longer sits between the people and the search.
    void ordenDeTab() {
        auto store = storeDemo(prueba, hoy());
        const Abierta a = abrir(*store, "r-coros");
        HojaAsignarRol* h = a.hoja;
        auto* listo = h->findChild<QPushButton*>("listo");
        // The walk along the tab stops starts from the focused widget, so "Listo" must really have
        // the focus before paradasDeTab() is called.
        listo->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(listo->hasFocus());
        QStringList nombres;
        for (QWidget* w : paradasDeTab(5))
            nombres << w->objectName();
        // Five stops are collected but four compared: the check ends at the first person found by
        // the search.
        QCOMPARE(nombres.mid(0, 4), (QStringList{"fila-m-lucia", "fila-m-sofia", "buscar",
                                                 h->candidatosMostrados().first()->objectName()}));
        // The same after the rows are rebuilt by a change.
        h->filas().first()->setFocus(Qt::TabFocusReason);
        // Toggling makes the sheet create new rows. Qt puts new widgets at the end of the tab
        // chain, so without setting the order again they would come after the search.
        QTest::keyClick(h->filas().first(), Qt::Key_Space);
        asentar();
        listo->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(listo->hasFocus());
        nombres.clear();
        for (QWidget* w : paradasDeTab(3))
            nombres << w->objectName();
        QCOMPARE(nombres, (QStringList{"fila-m-lucia", "fila-m-sofia", "buscar"}));
        h->accept();
    }

    // "Listo" is one key from the search where the sheet opens, Return, however many people
    // hold the role; Return on a person's row still gives or takes the role, the sheet open.
    void listoDesdeLaBusqueda() {
        auto store = storeDemo(prueba, hoy());
        const Abierta a = abrir(*store, "r-coros");
        HojaAsignarRol* h = a.hoja;
        // Becomes null if closing destroys the sheet, which lets the last check accept either a
        // deleted sheet or a hidden one without touching freed memory.
        QPointer<HojaAsignarRol> vista(h);
        QTRY_COMPARE(QApplication::focusWidget(), h->findChild<QWidget*>("buscar"));
        FilaEleccion* fila = h->filas().first();
        const bool antes = fila->elegido();
        // The name is kept because toggling rebuilds the rows: afterwards `fila` may dangle, and
        // the row is looked up again by this name.
        const QString id = fila->objectName();
        fila->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(fila->hasFocus());
        // In a dialog Return normally presses the default button, so the row has to take the key
        // itself or the sheet would close here.
        QTest::keyClick(fila, Qt::Key_Return);
        asentar();
        QVERIFY(vista && h->isVisible());
        QCOMPARE(h->findChild<FilaEleccion*>(id)->elegido(), !antes);
        h->findChild<QWidget*>("buscar")->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), h->findChild<QWidget*>("buscar"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!vista || !vista->isVisible());
    }

    // A full role greys unassigned holders and still takes people; without anybody the sheet
    // says so.
    void llenoYVacio() {
        auto store = storeDemo(prueba, hoy());
        const Instancia i = domingo(*store);
        QWidget ventana;
        auto* h = new HojaAsignarRol(*store, i, *rol(*store, "r-voz"), &ventana);
        mostrar(ventana);
        // Voz: one place, Lucía has it; Daniel holds the role and is greyed but can be added.
        QCOMPARE(h->findChild<SeccionFormulario*>("personas")->encabezado()->text(),
                 QStringLiteral("CON ESTE ROL · 1 DE 1 ASIGNADOS"));
        FilaEleccion* daniel = h->findChild<FilaEleccion*>("fila-m-daniel");
        // Reads the colour of the name label in a row. The row is looked up on each call, so the
        // helper holds no pointer that a rebuild could leave dangling.
        const auto tinta = [&](const QString& fila) {
            return h->findChild<FilaEleccion*>(fila)->findChild<QLabel*>("nombre")->palette().color(
                QPalette::WindowText);
        };
        // Compares the two colours with each other instead of with a fixed value, so a change of
        // palette does not break the test.
        QVERIFY(tinta("fila-m-daniel") != tinta("fila-m-lucia"));
        QTest::mouseClick(daniel, Qt::LeftButton);
        asentar();
        // The maximum is informative and not a limit: a second person enters a role with one
        // place, and the heading then reads "2 DE 1".
        QCOMPARE(de(*store, i, "r-voz").size(), 2);
        QCOMPARE(h->findChild<SeccionFormulario*>("personas")->encabezado()->text(),
                 QStringLiteral("CON ESTE ROL · 2 DE 1 ASIGNADOS"));
        h->reject();
        auto* teclado = new HojaAsignarRol(*store, i, *rol(*store, "r-teclado"), &ventana);
        teclado->show();
        asentar();
        // Nobody is assigned to Teclado on this date, but somebody holds the role. The "nadie"
        // text is about holders, so it stays hidden.
        QVERIFY(!teclado->findChild<QLabel*>("nadie")->isVisible());
        // A role created on the spot is sure to have no holders. It is saved before its sheet
        // opens, so the store already knows it.
        RolEquipo nuevo = rolNuevo(*store, "e-produccion");
        nuevo.nombre = "Transmisión";
        guardar(*store, nuevo);
        auto* vacio = new HojaAsignarRol(*store, i, nuevo, &ventana);
        vacio->show();
        asentar();
        QVERIFY(vacio->findChild<QLabel*>("nadie")->isVisible());
        QVERIFY(vacio->filas().isEmpty());
        teclado->reject();
        vacio->reject();
    }

    // Eight candidates show at most without a search, with a hint naming the rest; a search
    // with nobody says so.
    void candidatosYPista() {
        DatosIglesia d = iglesiaDemo(prueba, hoy());
        // This store only supplies the role. Each round below copies `d` and builds its own store,
        // so the added people do not pile up.
        auto store0 = storeDemo(prueba, hoy(), d);
        const RolEquipo coros = *rol(*store0, "r-coros");
        // The demo has six candidates for Coros. Two more make eight, which all fit and need no
        // hint; three more make nine, so one is left out and the hint says "1".
        for (int extra : {2, 3}) {
            DatosIglesia e = d;
            for (int n = 0; n < extra; ++n)
                e.miembros.append(Miembro(QString("m-x%1").arg(n), e.iglesia.id,
                                          QString("Zoe %1").arg(n), QString(),
                                          RolApp::colaborador));
            auto store = storeDemo(prueba, hoy(), e);
            const Abierta a = abrir(*store, coros.id);
            HojaAsignarRol* h = a.hoja;
            QCOMPARE(h->candidatosMostrados().size(), 8);
            auto* pista = h->findChild<QLabel*>("pista");
            QCOMPARE(pista->isVisible(), extra == 3);
            if (extra == 3)
                QCOMPARE(pista->text(), QStringLiteral("Busca para ver a las otras 1 personas."));
            // The search finds just the added people, two or three, which is under the limit, so
            // the hint goes away.
            QTest::keyClicks(h->campoBuscar(), "zoe");
            asentar();
            QCOMPARE(h->candidatosMostrados().size(), extra);
            QVERIFY(!pista->isVisible());
            // setText() replaces "zoe"; typing would have added to it.
            h->campoBuscar()->setText("nadie así");
            asentar();
            QCOMPARE(h->candidatosMostrados().size(), 0);
            QVERIFY(h->findChild<QLabel*>("sinCandidatos")->isVisible());
            h->reject();
        }
    }

    // The adding dialog: giving the role for good (joining the team when needed) or this date
    // only; both clear the search.
    void sumar_data() {
        // The last column, `tieneRol`, is whether the person holds the role for good afterwards.
        // It is false for the date-only button, even though that one assigns the person as well.
        QTest::addColumn<QString>("miembro");
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("textoBoton");
        QTest::addColumn<QString>("leyenda");
        QTest::addColumn<bool>("tieneRol");
        // Jorge is already in Alabanza, so the button offers just the role; for Elena, in the next
        // row, the same button also names the team she would join.
        QTest::newRow("del equipo, para siempre") << "m-jorge"
                                                  << "darRol"
                                                  << "Darle el rol Coros"
                                                  << "En Alabanza, sin este rol" << true;
        QTest::newRow("de fuera, para siempre") << "m-elena"
                                                << "darRol"
                                                << "Agregarlo a Alabanza como Coros"
                                                << "No está en Alabanza" << true;
        QTest::newRow("solo esta fecha") << "m-elena"
                                         << "soloFecha"
                                         << "Solo para esta fecha"
                                         << "No está en Alabanza" << false;
    }
    void sumar() {
        QFETCH(QString, miembro);
        QFETCH(QString, boton);
        QFETCH(QString, textoBoton);
        QFETCH(QString, leyenda);
        QFETCH(bool, tieneRol);
        auto store = storeDemo(prueba, hoy());
        const Instancia i = domingo(*store);
        const Abierta a = abrir(*store, "r-coros");
        HojaAsignarRol* h = a.hoja;
        // The parameter `miembro` hides the function of the same name, hence the `::`. Four
        // letters, "Jorg" or "Elen", are enough to bring up the candidate.
        QTest::keyClicks(h->campoBuscar(), ::miembro(*store, miembro)->nombre.left(4));
        asentar();
        auto* candidato = h->findChild<FilaPulsable*>("candidato-" + miembro);
        QCOMPARE(leyendaDe(candidato), leyenda);
        QTest::mouseClick(candidato, Qt::LeftButton);
        QMessageBox* d = h->dialogo();
        QVERIFY(d);
        QCOMPARE(d->text(), "¿Cómo sumas a " + ::miembro(*store, miembro)->nombre + "?");
        // The button is found by its object name, so its visible text can be checked separately on
        // the next line.
        auto* b = d->findChild<QPushButton*>(boton);
        QCOMPARE(b->text(), textoBoton);
        QTest::mouseClick(b, Qt::LeftButton);
        asentar();
        QVERIFY(!h->dialogo());
        QCOMPARE(h->campoBuscar()->text(), QString());
        QCOMPARE(tiene(*store, miembro, "r-coros"), tieneRol);
        const bool enEquipo =
            std::any_of(store->datos().integrantes.begin(), store->datos().integrantes.end(),
                        [&](const Integrante& x) {
                            return x.miembroID == miembro && x.equipoID == "e-alabanza";
                        });
        // Jorge belonged to the team from the start. Elena joins only through "darRol"; with
        // "soloFecha" both sides are false, so a date-only assignment must leave the team
        // unchanged.
        QCOMPARE(enEquipo, tieneRol || miembro == "m-jorge");
        QCOMPARE(de(*store, i, "r-coros").last().miembroID, miembro);
        // The person now has a chosen row among those with the role, also when added for this date
        // only.
        QCOMPARE(h->findChild<FilaEleccion*>("fila-" + miembro)->elegido(), true);
    }

    // By keyboard: Down from the search reaches the candidates, Return asks how to add the one
    // focused, Return there adds for this date only; the focus comes back to the search.
    void sumarConTeclado() {
        auto store = storeDemo(prueba, hoy());
        const Instancia i = domingo(*store);
        auto ventana = std::make_unique<QWidget>();
        mostrarActiva(*ventana);
        QPointer<HojaAsignarRol> h =
            new HojaAsignarRol(*store, i, *rol(*store, "r-coros"), ventana.get());
        h->mostrar();
        // Offscreen, no window manager activates a new window: done as one would.
        const auto activar = [](QWidget* w) {
            // Keyboard focus is reported only for an active window, so the helper asks for
            // activation and waits for it; it returns false if the wait times out.
            w->activateWindow();
            return QTest::qWaitFor([w] { return w->isActiveWindow(); });
        };
        QVERIFY(activar(h));
        QCOMPARE(QApplication::focusWidget(), h->campoBuscar());
        QTest::keyClicks(h->campoBuscar(), "Elena");
        asentar();
        QTest::keyClick(h->campoBuscar(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("candidato-m-elena"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The dialog deletes itself after closing. The guarded pointer lets the test wait for that
        // instead of reading a dead object.
        QPointer<QMessageBox> d = h->dialogo();
        QVERIFY(d);
        QVERIFY(activar(d));
        // The focus starts on the date-only button, so pressing Return straight away does not give
        // the role for good.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("soloFecha"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!d);
        QCOMPARE(de(*store, i, "r-coros").last().miembroID, QStringLiteral("m-elena"));
        // Closing the dialog does not activate the sheet again by itself here, and without that
        // the focus check below would fail.
        QVERIFY(activar(h));
        asentar();
        QTRY_COMPARE(QApplication::focusWidget(), h->campoBuscar());
        h->reject();
    }

    // With a team and a role of 100 characters the adding dialog still fits the window, and
    // its first button shows its words whole (the names cut), the whole text as its tooltip.
    void sumarConNombresLargos_data() {
        // `palabras` is the fixed beginning of the button's text. It is the part that must survive
        // the shortening, and the full text is built from it below.
        QTest::addColumn<QString>("miembro");
        QTest::addColumn<QString>("palabras");
        QTest::addColumn<int>("ancho"); // the window's; the test screen is 800 wide
        QTest::newRow("de fuera") << "m-elena"
                                  << "Agregarlo a " << 640;
        QTest::newRow("del equipo") << "m-jorge"
                                    << "Darle el rol " << 640;
        // A message box grows no wider than the screen however wide the window is.
        QTest::newRow("ventana más ancha que la pantalla") << "m-jorge"
                                                           << "Darle el rol " << 1000;
    }
    void sumarConNombresLargos() {
        QFETCH(QString, miembro);
        QFETCH(QString, palabras);
        QFETCH(int, ancho);
        // Repeats the words six times and cuts at 100: "Alabanza" plus the 23-character tail is
        // 31, so 186 characters are available; "Coros" gives 168. The different beginnings keep
        // team and role apart.
        const auto largo = [](const QString& inicio) {
            return (inicio + QStringLiteral(" de la Iglesia Central ")).repeated(6).left(100);
        };
        DatosIglesia d = iglesiaDemo(prueba, hoy());
        for (Equipo& e : d.equipos)
            if (e.id == "e-alabanza") e.nombre = largo("Alabanza");
        for (RolEquipo& r : d.roles)
            if (r.id == "r-coros") r.nombre = largo("Coros");
        auto store = storeDemo(prueba, hoy(), d);
        QWidget ventana;
        // Sized by hand instead of through mostrar(), because the width of the window is what the
        // test varies.
        ventana.setGeometry(60, 60, ancho, 600);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        auto* h = new HojaAsignarRol(*store, domingo(*store), *rol(*store, "r-coros"), &ventana);
        h->mostrar();
        // Opens the adding dialog directly, skipping the search. The call returns while the dialog
        // is open, so the test can measure it.
        h->sumar(*::miembro(*store, miembro));
        QMessageBox* dialogo = h->dialogo();
        QVERIFY(QTest::qWaitForWindowExposed(dialogo));
        asentar();
        QVERIFY2(dialogo->frameGeometry().width() <= ventana.frameGeometry().width(),
                 qPrintable(QString::number(dialogo->frameGeometry().width())));
        auto* b = dialogo->findChild<QPushButton*>("darRol");
        QVERIFY(b->text().startsWith(palabras));
        // A button at least as wide as its size hint shows its shortened text without clipping it
        // further.
        QVERIFY2(b->width() >= b->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 < %2").arg(b->width()).arg(b->sizeHint().width())));
        // Elena's button names the team and the role, Jorge's just the role. The uncut text must
        // remain available as accessible name and tooltip.
        const QString entero = miembro == "m-elena"
                                   ? palabras + largo("Alabanza") + " como " + largo("Coros")
                                   : palabras + largo("Coros");
        QCOMPARE(b->accessibleName(), entero);
        QCOMPARE(b->toolTip(), textoAyuda(entero));
        h->reject();
    }

    // "Darle el rol" keeps a role the person got meanwhile; "Cancelar" adds nothing.
    void darRolYaDado() {
        auto store = storeDemo(prueba, hoy());
        const Instancia i = domingo(*store);
        const Abierta a = abrir(*store, "r-coros");
        HojaAsignarRol* h = a.hoja;
        h->sumar(*miembro(*store, "m-jorge"));
        // The role arrives while the question is already open. If the button toggled the role
        // instead of making sure it is held, the click would take it away again.
        alternar(*store, *rol(*store, "r-coros"), "m-jorge");
        QTest::mouseClick(h->dialogo()->findChild<QPushButton*>("darRol"), Qt::LeftButton);
        asentar();
        QVERIFY(tiene(*store, "m-jorge", "r-coros"));
        // Sofía and Jorge: having the role beforehand does not stop the assignment for this date.
        QCOMPARE(de(*store, i, "r-coros").size(), 2);
        h->sumar(*miembro(*store, "m-elena"));
        QTest::mouseClick(h->dialogo()->findChild<QPushButton*>("cancelar"), Qt::LeftButton);
        asentar();
        QCOMPARE(de(*store, i, "r-coros").size(), 2);
        QVERIFY(!tiene(*store, "m-elena", "r-coros"));
    }

    void frases_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("eventos");
        QTest::addColumn<QString>("frase");
        const QString cola =
            " como borrador. Revisa y luego toca «Enviar invitaciones» en cada evento.";
        const QString nada = "No quedó nada por llenar: los roles ya tienen gente o nadie más "
                             "tiene ese rol disponible.";
        // With nothing filled the number of events plays no part: three dates give the same
        // sentence as one would.
        QTest::newRow("nada") << 0 << 3 << nada;
        QTest::newRow("uno") << 1 << 1 << "Se llenaron 1 lugar" + cola;
        QTest::newRow("varios en uno") << 5 << 1 << "Se llenaron 5 lugares" + cola;
        // The total is written without a thousands separator in spite of the Spanish locale, and
        // the number of events is named only when there is more than one.
        QTest::newRow("en varios") << 1234 << 2 << "Se llenaron 1234 lugares en 2 eventos" + cola;
    }
    void frases() {
        QFETCH(int, total);
        QFETCH(int, eventos);
        QFETCH(QString, frase);
        QCOMPARE(HojaAutoAsignar::frase(total, eventos), frase);
    }

    // Several dates: the first chosen, quick picks, the teams of the chosen dates the user
    // may fill; the fill goes in date order and reports once.
    void autoVariasFechas() {
        auto store = storeDemo(prueba, hoy());
        // Listed latest first, 29, 22 and 15 March, so that "the first" of the list and "the
        // earliest" are different dates and the tests below can tell them apart.
        const QList<Instancia> fechas{domingo(*store, 2), domingo(*store, 1), domingo(*store)};
        QString reporte;
        QWidget ventana;
        auto* h = new HojaAutoAsignar(
            *store, fechas, [&](const QString& f) { reporte = f; }, &ventana);
        mostrar(ventana);
        h->mostrar();
        asentar();
        QCOMPARE(h->elegidas().size(), 1);
        QCOMPARE(h->elegidas().first().fecha, fechas.first().fecha);
        QVERIFY(h->valida());
        QCOMPARE(h->findChild<SeccionFormulario*>("eventos")->encabezado()->text(),
                 QStringLiteral("EVENTOS (1)"));
        // Asking for more dates than there are chooses all three.
        QTest::mouseClick(h->findChild<QPushButton*>("proximos-8"), Qt::LeftButton);
        QCOMPARE(h->elegidas().size(), 3);
        // A quick pick replaces the choice instead of adding to it, so three chosen dates go down
        // to two.
        QTest::mouseClick(h->findChild<QPushButton*>("proximos-2"), Qt::LeftButton);
        QCOMPARE(h->elegidas().size(), 2);
        // Each date's row shows whether it is chosen.
        const auto marcada = [&](const Instancia& i) {
            return h->findChild<FilaEleccion*>("evento-" + i.id())->elegido();
        };
        // Quick picks count from the start of the list as given: here 29 and 22 March, not the two
        // soonest.
        QVERIFY(marcada(fechas[0]) && marcada(fechas[1]) && !marcada(fechas[2]));
        QStringList equipos;
        for (const Equipo& e : h->equiposPosibles())
            equipos << e.id;
        QCOMPARE(equipos,
                 (QStringList{"e-alabanza", "e-produccion", "e-multimedia", "e-bienvenida"}));
        // Unchoosing every team makes it invalid; the hidden ones stay chosen.
        for (const QString& id : equipos)
            h->alternarEquipo(id);
        QVERIFY(!h->valida());
        QVERIFY(!h->botonGuardar()->isEnabled());
        h->alternarEquipo("e-alabanza");
        QVERIFY(h->valida());
        // Leaves the first date alone, which the next line then unchooses. A team is still chosen,
        // so the sheet is invalid purely for lack of dates.
        QTest::mouseClick(h->findChild<QPushButton*>("proximos-1"), Qt::LeftButton);
        h->alternarEvento(fechas.first().id());
        QVERIFY(!h->valida());
        QVERIFY(!marcada(fechas[0]) && !marcada(fechas[1]) && !marcada(fechas[2]));
        QCOMPARE(h->findChild<QLabel*>("sinEquipos")->text(),
                 QStringLiteral("Elige al menos un evento."));
        // Choosing dates again brings Alabanza back as the one chosen team: the choice of teams
        // outlived the moment without events.
        h->proximos(2);
        // New assignments go to the end of the list, so its size before the fill is also the index
        // of the first one created.
        const qsizetype antes = store->datos().asignaciones.size();
        QTest::mouseClick(h->botonGuardar(), Qt::LeftButton);
        asentar();
        const qsizetype creadas = store->datos().asignaciones.size() - antes;
        QVERIFY(creadas > 0);
        QCOMPARE(reporte, HojaAutoAsignar::frase(int(creadas), 2));
        // Only Alabanza was filled, the earlier Sunday first.
        std::optional<QDateTime> anterior;
        for (const Asignacion& a : store->datos().asignaciones.mid(antes)) {
            QCOMPARE(a.equipoID, std::optional<QString>("e-alabanza"));
            // Equal dates are allowed, since one date receives several people; what must not
            // happen is going back to an earlier one.
            QVERIFY(!anterior || *anterior <= *a.fechaInstancia);
            anterior = a.fechaInstancia;
        }
        // 22 March comes first although 29 March leads the list, so the fill sorts the dates
        // itself.
        QCOMPARE(store->datos().asignaciones.at(antes).fechaInstancia,
                 domingo(*store, 1).fechaInstancia());
    }

    // One date: no date section; a leader sees only the teams they lead; one who leads none
    // of the date's teams is told so.
    void autoUnaFecha() {
        DatosIglesia d = iglesiaDemo(prueba, hoy());
        d.yo = "m-ruben"; // leads Multimedia
        auto store = storeDemo(prueba, hoy(), d);
        QWidget ventana;
        // Closing the sheet without filling must not call the report, so this has to stay false.
        bool llamado = false;
        auto* h = new HojaAutoAsignar(
            *store, {domingo(*store)}, [&](const QString&) { llamado = true; }, &ventana);
        mostrar(ventana);
        QVERIFY(!h->findChild<SeccionFormulario*>("eventos"));
        QCOMPARE(h->minimumHeight(), 320);
        QCOMPARE(h->equiposPosibles().size(), 1);
        QCOMPARE(h->equiposPosibles().first().id, QStringLiteral("e-multimedia"));
        h->reject();
        asentar();
        QVERIFY(!llamado);
        const Evento ensayo = *evento(*store, "ev-ensayo");
        auto* otra = new HojaAutoAsignar(
            *store, {Instancia(ensayo, ensayo.inicio)}, [](const QString&) {}, &ventana);
        otra->show();
        asentar();
        // With no team to fill, the sheet cannot be valid even though its date is chosen.
        QVERIFY(!otra->valida());
        QCOMPARE(otra->findChild<QLabel*>("sinEquipos")->text(),
                 QStringLiteral("No diriges ninguno de los equipos de estos eventos."));
        otra->reject();
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(PruebaHojasAsignar)
#include "tst_hojas_asignar.moc"
