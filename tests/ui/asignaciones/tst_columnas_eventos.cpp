// The events in columns on the demo church: columns built only near the visible part, what a
// column shows (header, order of service, teams and people), the role sheet from an empty
// role, the toolbar's automatic fill and its banner, and the start-up request.

#include "Pantallas.h"

#include "MusicStore/Asignaciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Itinerario.h"
#include "MusicStore/Preferencias.h"
#include "MusicUI/asignaciones/ColumnasEventos.h"
#include "MusicUI/asignaciones/HojaAsignarRol.h"
#include "MusicUI/asignaciones/HojaAutoAsignar.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/TextoRecortado.h"
#include "MusicUI/eventos/ListaEventos.h"

#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Qt Test cases that drive the column view of events as a user would and read the result back from
// the widget tree by object name. Each test builds a store from demo data dated to a fixed moment,
// hands its dates to a ColumnasEventos directly or through ListaEventos, shows it and lets pending
// work settle before checking. Changes go in through the store, clicks or the shared view
// preference, and the checks then look at columns, sheets, labels and store state. The store has
// to outlive the widgets that hold a reference to it, so it is created first in every test.
const QDate kMiercoles(2026, 3, 11);

// Searches the built columns only, so null can mean that the event's column has not been built
// yet, not just that the event is absent. The dates of a repeating event share one event id; the
// first match in the order of columnas() wins.
ColumnaEvento* columnaDe(ColumnasEventos& c, const QString& evento) {
    for (ColumnaEvento* col : c.columnas())
        if (col->instancia().evento.id == evento) return col;
    return nullptr;
}

// Counts descendants with this object name that would show if w itself were shown. isVisibleTo
// looks at explicit hiding between the child and w, so an item scrolled out of sight still counts,
// while one inside a hidden parent does not.
int cuantos(QWidget* w, const QString& nombre) {
    int n = 0;
    for (QWidget* x : w->findChildren<QWidget*>(nombre))
        if (x->isVisibleTo(w)) ++n;
    return n;
}

} // namespace

// The tests share the environment, the settings folder and the process-wide Preferencias, but each
// one makes its own store, so data changed in one never reaches the next. The tests that use
// ListaEventos set the view preference themselves before relying on it.
class PruebaColumnasEventos : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;
    // A member rather than a local of initTestCase, because the folder is deleted when the object
    // is destroyed and has to last through all the tests.
    QTemporaryDir ajustes;

    // The fixed "now" behind both the demo data and the range of dates asked for. 11 March 2026 is
    // a Wednesday, so a 14-day range reaches the Sunday of the 15th, whatever day the tests run.
    QDateTime hoy() const { return prueba.local(kMiercoles, 10); }

private slots:
    // Qt Test calls this once before the other slots. The locale and the settings path have to be
    // in place before the screens are made: a QSettings object that already exists does not follow
    // a later setPath, and the texts compared below are in Spanish.
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes.path());
        // With animations off, a check made right after a change does not catch a half-finished
        // transition.
        Estilo::setAnimaciones(false);
    }

    // A year of dates: only those near the visible part are built, the rest on scrolling.
    void perezosas() {
        auto store = storeDemo(prueba, hoy());
        ColumnasEventos c(*store);
        const QList<Instancia> anio = instancias(*store, hoy(), 365);
        QVERIFY(anio.size() > 100);
        c.setInstancias(anio);
        mostrar(c);
        const qsizetype construidas = c.columnas().size();
        // The lower bound shows that the visible part gets filled, the upper one that the rest
        // waits. With more than 100 dates, 12 columns is far from building them all.
        QVERIFY(construidas >= 3);
        QVERIFY(construidas <= 12);
        QCOMPARE(c.columnas().first()->instancia().id(), anio.first().id());
        QScrollBar* barra = c.findChild<QScrollArea*>("desplazableColumnas")->horizontalScrollBar();
        // Jumps straight to the end instead of passing gradually over the dates between, so the
        // columns in the middle need not be built.
        barra->setValue(barra->maximum());
        asentar();
        QCOMPARE(c.columnas().last()->instancia().id(), anio.last().id());
        // Bounds what is built after the jump: with 101 dates the integer division gives 50, so at
        // most 49 columns may exist.
        QVERIFY(c.columnas().size() < anio.size() / 2);
        // The same dates again keep the built columns.
        ColumnaEvento* primera = c.columnas().first();
        c.setInstancias(anio);
        asentar();
        // Compares pointers, not contents: an equal column built anew would be a different widget
        // and fail here.
        QCOMPARE(c.columnas().first(), primera);
    }

    // The first Sunday's column: its header, the order of service, the teams and people.
    void columnaDelDomingo() {
        auto store = storeDemo(prueba, hoy());
        ColumnasEventos c(*store);
        c.setInstancias(instancias(*store, hoy(), 14));
        mostrar(c);
        ColumnaEvento* col = columnaDe(c, "ev-domingo");
        QVERIFY(col);
        QCOMPARE(col->findChild<QLabel*>("titulo")->text(), QStringLiteral("Servicio dominical"));
        QCOMPARE(col->findChild<QLabel*>("hora")->text(), QStringLiteral("11:00–13:00"));
        QCOMPARE(col->findChild<QLabel*>("lugar")->text(), QStringLiteral("Auditorio principal"));
        QCOMPARE(col->findChild<FilaPulsable*>("abrir")->accessibleName(),
                 QStringLiteral("Abrir Servicio dominical"));
        // The event type's name beside its symbol.
        const Evento::Tipo tipo = col->instancia().evento.tipo;
        auto* nombreTipo = col->findChild<QLabel*>("tipo");
        QVERIFY(nombreTipo);
        QCOMPARE(nombreTipo->text(), nombre(tipo));
        auto* simboloTipo = col->findChild<QLabel*>("simboloTipo");
        QVERIFY(simboloTipo && simboloTipo->isVisibleTo(col));
        QCOMPARE(simboloTipo->property("simbolo").toString(), simbolo(tipo));
        QVERIFY(!simboloTipo->pixmap().isNull());
        // The expected content comes from the same visible order the store gives for this date, so
        // the demo's order of service can change without touching this test. Sections are compared
        // by their upper-case titles, the other items only by number.
        const QList<ElementoItinerario> orden = ordenVisible(*store, col->instancia());
        int items = 0;
        QStringList secciones;
        for (const ElementoItinerario& e : orden)
            if (e.tipo == ElementoItinerario::Tipo::seccion)
                secciones << e.titulo.toUpper();
            else
                ++items;
        QCOMPARE(cuantos(col, "elemento"), items);
        QStringList vistas;
        for (QLabel* l : col->findChildren<QLabel*>("seccion"))
            vistas << l->text();
        // The lists are compared whole, so a missing, repeated or misplaced section fails as well
        // as a wrong title.
        QCOMPARE(vistas, secciones);
        if (items == 0) QVERIFY(col->findChild<QLabel*>("sinItinerario"));
        // Teams in the event's order, one empty role button in Alabanza (Teclado), the unsent
        // assignments marked.
        QVERIFY(col->findChild<QWidget*>("equipo-e-alabanza"));
        QVERIFY(col->findChild<QToolButton*>("sinAsignar-r-teclado"));
        QCOMPARE(cuantos(col, "sinEnviar"), 2);
        // The header opens the date.
        col->findChild<FilaPulsable*>("abrir")->pulsar();
        QCOMPARE(store->seccion(), std::optional(Seccion::eventos));
        QCOMPARE(store->ruta(Seccion::eventos).size(), 1);
        // A change of the data reaches the built column.
        quitar(*store, store->datos().asignaciones.first());
        asentar();
        // The column is looked up again after the change instead of reusing col, so the test holds
        // whether the widget is updated in place or replaced.
        QCOMPARE(cuantos(columnaDe(c, "ev-domingo"), "sinEnviar"), 1);
        // An empty role opens its sheet.
        QTest::mouseClick(
            columnaDe(c, "ev-domingo")->findChild<QToolButton*>("sinAsignar-r-teclado"),
            Qt::LeftButton);
        QVERIFY(columnaDe(c, "ev-domingo")->hojaAsignar());
        QCOMPARE(columnaDe(c, "ev-domingo")->hojaAsignar()->rol().id, QStringLiteral("r-teclado"));
        columnaDe(c, "ev-domingo")->hojaAsignar()->reject();
    }

    // A column taller than the window scrolls with a bar that stays inside its rounded card.
    void barraDentroDeLaTarjeta() {
        auto store = storeDemo(prueba, hoy());
        ColumnasEventos c(*store);
        c.setInstancias(instancias(*store, hoy(), 14));
        mostrar(c);
        // A height of 320 forces the column's content to overflow; without that the bar would not
        // be visible and there would be nothing to measure.
        c.resize(800, 320);
        asentar();
        ColumnaEvento* col = columnaDe(c, "ev-domingo");
        QVERIFY(col);
        QScrollBar* barra = col->findChild<QScrollArea*>("desplazableColumna")->verticalScrollBar();
        QVERIFY(barra->isVisible());
        QPainterPath tarjeta;
        // The path follows the card's outline with corners of radius 14, and contains() needs the
        // whole bar inside it. A bar corner 4 px from both edges lies about 14.1 from the arc's
        // centre (10 × √2) and fails; at 5 px it lies about 12.7 away and fits.
        tarjeta.addRoundedRect(QRectF(col->rect()), 14, 14);
        // Moves the bar's origin into the column's coordinates, the same system the card path
        // uses.
        const QRectF lugar(barra->mapTo(col, QPoint(0, 0)), barra->size());
        QVERIFY2(tarjeta.contains(lugar), qPrintable(QStringLiteral("%1,%2 %3×%4 en %5×%6")
                                                         .arg(lugar.x())
                                                         .arg(lugar.y())
                                                         .arg(lugar.width())
                                                         .arg(lugar.height())
                                                         .arg(col->width())
                                                         .arg(col->height())));
    }

    // Role and section names of one long word wrap inside the word in the narrow column: they
    // were cut at its edge.
    void nombresDeUnaPalabra() {
        const QString palabra = QStringLiteral("Coordinacióndevocescorosyarmoníasparaelservicio");
        // The names are changed in the data before the store exists, so the columns are built with
        // the long word from the start.
        DatosIglesia d = iglesiaDemo(prueba, hoy());
        for (RolEquipo& r : d.roles)
            r.nombre = palabra;
        for (ElementoItinerario& el : d.itinerario)
            if (el.tipo == ElementoItinerario::Tipo::seccion) el.titulo = palabra;
        auto store = storeDemo(prueba, hoy(), d);
        ColumnasEventos c(*store);
        c.setInstancias(instancias(*store, hoy(), 14));
        c.resize(1200, 4000);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        asentar();
        ColumnaEvento* col = columnaDe(c, "ev-domingo");
        QVERIFY(col);
        int largas = 0;
        // Each visible label holding the word adds one. Case is ignored because section titles
        // appear in upper case.
        for (QLabel* e : col->findChildren<QLabel*>())
            largas += e->isVisibleTo(col) && e->text().contains(palabra, Qt::CaseInsensitive);
        // Guards against an empty pass: if the long names were not on screen, noCaben could find
        // no misfit and the test would prove nothing.
        QVERIFY(largas > 1);
        const QStringList fallos = noCaben(col);
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral("\n"))));
    }

    // A song item whose song left the library shows its own title and no key, not even the
    // key the item itself holds.
    void cancionQuitada() {
        auto store = storeDemo(prueba, hoy());
        ColumnasEventos c(*store);
        c.setInstancias(instancias(*store, hoy(), 14));
        mostrar(c);
        // A copy, so it stays usable after the data change even if the column it came from is
        // replaced.
        const Instancia domingo = columnaDe(c, "ev-domingo")->instancia();
        // Takes the first item whose song is still in the library and counts them all, since each
        // such item should show one key label. The item is kept by value because the itinerary is
        // modified below.
        std::optional<ElementoItinerario> item;
        int conCancion = 0;
        for (const ElementoItinerario& e : ordenVisible(*store, domingo)) {
            if (e.tipo != ElementoItinerario::Tipo::cancion || !cancion(*store, e.cancionID))
                continue;
            ++conCancion;
            if (!item) item = e;
        }
        QVERIFY(item);
        QCOMPARE(cuantos(columnaDe(c, "ev-domingo"), "tono"), conCancion);
        store->cambiarDatos([&](DatosIglesia& d) {
            d.canciones.removeIf([&](const Cancion& x) { return x.id == item->cancionID; });
            for (ElementoItinerario& e : d.itinerario)
                if (e.id == item->id) {
                    // Gives the item a key of its own, so the check at the end can tell a hidden
                    // key from one that was never there.
                    e.tono = QStringLiteral("Bb");
                    e.titulo = QStringLiteral("Canción que ya no está");
                }
            return true;
        });
        asentar();
        ColumnaEvento* col = columnaDe(c, "ev-domingo");
        QStringList textos;
        for (TextoRecortado* t : col->findChildren<TextoRecortado*>("elemento"))
            textos << t->texto();
        QVERIFY(textos.contains(QStringLiteral("Canción que ya no está")));
        // Counted afresh instead of taking one from conCancion, because several items may use the
        // removed song: with three song items, two of them sharing it, one key remains, not two.
        int restantes = 0;
        for (const ElementoItinerario& e : ordenVisible(*store, domingo))
            if (e.tipo == ElementoItinerario::Tipo::cancion && cancion(*store, e.cancionID))
                ++restantes;
        QCOMPARE(cuantos(col, "tono"), restantes);
        for (QLabel* t : col->findChildren<QLabel*>("tono"))
            QVERIFY(t->text() != QStringLiteral("Bb"));
    }

    // A church without teams: nobody sees "Auto-asignar", not even its organizers, and the
    // columns show no team blocks.
    void sinEquipos() {
        DatosIglesia d = iglesiaDemo(prueba, hoy());
        d.equipos.clear();
        d.roles.clear();
        d.integrantes.clear();
        auto store = storeDemo(prueba, hoy(), d);
        // Makes sure the user does have the right to organize, so the missing button can only come
        // from the lack of teams.
        QVERIFY(puedeOrganizar(*store));
        Preferencias::instancia().setVistaEventos("columnas");
        ListaEventos l(*store);
        mostrar(l);
        QVERIFY(!l.columnas()->muestraAuto());
        for (QWidget* w : l.barra())
            QVERIFY(w->objectName() != QLatin1String("autoAsignarColumnas"));
        // Calls the action directly, past the missing button: it too must open no sheet when there
        // are no teams.
        l.columnas()->autoAsignar();
        QVERIFY(!l.columnas()->hojaAuto());
        ColumnaEvento* col = columnaDe(*l.columnas(), "ev-domingo");
        QVERIFY(col);
        for (QWidget* w : col->findChildren<QWidget*>())
            QVERIFY(!w->objectName().startsWith(QLatin1String("equipo-")));
        // The preference outlives this test's widgets, so it is put back to the list for whatever
        // runs next.
        Preferencias::instancia().setVistaEventos("lista");
    }

    // Who may not assign sees "—" in empty roles and no toolbar item.
    void colaborador() {
        DatosIglesia d = iglesiaDemo(prueba, hoy());
        // Changes who the current user is while keeping the teams and roles, so the differences
        // from the Sunday column test come from permissions alone. The same empty role that is a
        // button there must not be one here.
        d.yo = "m-jorge";
        auto store = storeDemo(prueba, hoy(), d);
        Preferencias::instancia().setVistaEventos("columnas");
        ListaEventos l(*store);
        mostrar(l);
        ColumnasEventos* c = l.columnas();
        QVERIFY(!c->muestraAuto());
        for (QWidget* w : l.barra())
            QVERIFY(w->objectName() != QLatin1String("autoAsignarColumnas"));
        ColumnaEvento* col = columnaDe(*c, "ev-domingo");
        QVERIFY(col);
        QVERIFY(!col->findChild<QToolButton*>("sinAsignar-r-teclado"));
        QVERIFY(cuantos(col, "raya") >= 1);
        Preferencias::instancia().setVistaEventos("lista");
    }

    // The toolbar's automatic fill, its banner and the start-up request.
    void autoAsignar() {
        auto store = storeDemo(prueba, hoy());
        Preferencias::instancia().setVistaEventos("lista");
        // Held by pointer so this screen can be destroyed midway, before the start-up request is
        // tried. The references l and c and the lambda tieneAuto must not be used after the reset.
        auto lista = std::make_unique<ListaEventos>(*store);
        ListaEventos& l = *lista;
        mostrar(l);
        // Reads the toolbar anew on each call, so it reflects the view in force at that moment.
        const auto tieneAuto = [&] {
            for (QWidget* w : l.barra())
                if (w->objectName() == QLatin1String("autoAsignarColumnas")) return true;
            return false;
        };
        QVERIFY(!tieneAuto());
        Preferencias::instancia().setVistaEventos("columnas");
        // Checked with no settling in between: the toolbar has to follow the preference as soon as
        // it changes.
        QVERIFY(tieneAuto());
        ColumnasEventos* c = l.columnas();
        QVERIFY(!c->findChild<QWidget*>("marcoMensaje")->isVisible());
        QTest::mouseClick(c->botonAuto(), Qt::LeftButton);
        QVERIFY(c->hojaAuto());
        // The sheet opens with one choice already made, so saving straight away has something to
        // fill.
        QCOMPARE(c->hojaAuto()->elegidas().size(), 1);
        QTest::mouseClick(c->hojaAuto()->botonGuardar(), Qt::LeftButton);
        asentar();
        QVERIFY(c->mensaje().has_value());
        QCOMPARE(c->findChild<QLabel*>("textoMensaje")->text(), *c->mensaje());
        QVERIFY(c->findChild<QWidget*>("marcoMensaje")->isVisible());
        // Pressing the banner dismisses it: both the stored message and its frame have to go.
        c->findChild<FilaPulsable*>("mensaje")->pulsar();
        QVERIFY(!c->mensaje());
        QVERIFY(!c->findChild<QWidget*>("marcoMensaje")->isVisible());
        // A message left standing goes when the screen switches to the list and back.
        QTest::mouseClick(c->botonAuto(), Qt::LeftButton);
        QTest::mouseClick(c->hojaAuto()->botonGuardar(), Qt::LeftButton);
        asentar();
        QVERIFY(c->mensaje().has_value());
        Preferencias::instancia().setVistaEventos("lista");
        Preferencias::instancia().setVistaEventos("columnas");
        asentar();
        QVERIFY(!l.columnas()->mensaje());
        QVERIFY(!l.columnas()->findChild<QWidget*>("marcoMensaje")->isVisible());
        Preferencias::instancia().setVistaEventos("lista");
        // Destroys the first screen before the request is set. Both screens use the same store, so
        // this leaves the second as the only one that can take the request.
        lista.reset();

        store->setHojaInicial("autoasignar");
        // Set before the new screen is built, so it starts in columns, where the sheet belongs.
        Preferencias::instancia().setVistaEventos("columnas");
        QWidget ventana;
        // Owned by ventana, which deletes it at the end of the test; the store was declared
        // earlier and so is still alive then.
        auto* otra = new ListaEventos(*store, &ventana);
        mostrar(ventana);
        asentar();
        // The request is used up once served, so a screen made later would not open the sheet
        // again.
        QCOMPARE(store->hojaInicial(), std::nullopt);
        QVERIFY(otra->columnas()->hojaAuto());
        otra->columnas()->hojaAuto()->reject();
        Preferencias::instancia().setVistaEventos("lista");
    }
};

// Provides main() with the application object and runs the private slots in the order they are
// declared. The moc include after it is needed because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(PruebaColumnasEventos)
#include "tst_columnas_eventos.moc"
