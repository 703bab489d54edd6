// The window's root view: content by phase, the navigation stack following the store's routes,
// the toolbar, the alerts, the stage overlay, the menus and their shortcuts.

#include "Contraste.h"
#include "Pantallas.h"

#include "MusicStore/Canciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Preferencias.h"
#include "MusicStore/Store.h"
#include "MusicUI/actualizaciones/Actualizaciones.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/shell/Arranque.h"
#include "MusicUI/shell/BarraLateral.h"
#include "MusicUI/shell/Raiz.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <algorithm>

// Drives the root view and the main window on a demo store built for a fixed morning, and checks
// that what they show follows the store. The usual path is to change the store or press a control,
// call asentar() so that deferred rebuilding and deletion happen, and then read the widgets back;
// a check placed before asentar() states that the effect is immediate. Several views or windows
// may share one store, and then must agree. The updater, the preferences, the application's
// palette and its font outlive a test, so the tests that change them also put them into a known
// state.
Q_DECLARE_METATYPE(Store::Fase)
Q_DECLARE_METATYPE(std::optional<QPoint>)

namespace {

// Reads the stack from the root page up, so a section with no route still gives one title:
// "Equipos" alone, or "Equipos", "Alabanza" after one push.
QStringList titulos(const PilaNavegacion& pila) {
    QStringList lista;
    for (const Pagina* pagina : pila.paginas())
        lista.append(pagina->titulo());
    return lista;
}

// Matches the text exactly, so a caption carrying a mnemonic, as "&OK", would not be found. The
// result is null when no button matches, and the callers pass it straight to a mouse click.
QAbstractButton* botonOK(QMessageBox* alerta) {
    for (QAbstractButton* boton : alerta->buttons())
        if (boton->text() == QLatin1String("OK")) return boton;
    return nullptr;
}

} // namespace

// Test slots run one by one on a single instance, so the settings folder and the environment are
// shared between them, while each test that needs a store makes its own with demo(). Windows
// opened on the heap are not deleted by the tests: cleanup() does that after every slot and data
// row.
class PruebaRaiz : public QObject {
    Q_OBJECT

    QTemporaryDir ajustes_;
    EntornoPrueba entorno_;
    // Must stay declared below entorno_, because members are initialised in order of declaration
    // and this one calls it. A fixed Wednesday morning keeps the dates in the demo church the same
    // on any day the tests run.
    const QDateTime hoy_ = entorno_.local(QDate(2026, 3, 4), QTime(10, 0));

    // The caller owns the store and must declare it before the views built on it, so that at the
    // end of the test the views are destroyed first.
    std::unique_ptr<Store> demo() { return storeDemo(entorno_, hoy_); }

private slots:
    // Qt Test calls this slot once, before the first test. Setting a path does not affect
    // QSettings objects that already exist, so it has to come before the tests build views that
    // read settings; from then on user settings in INI format land in the temporary folder.
    void initTestCase() {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes_.path());
        // Tests measure geometry and visibility right after asentar(), which a running animation
        // would make depend on timing.
        Estilo::setAnimaciones(false);
    }

    // Qt Test calls this slot after every test function and data row, also after one that failed
    // half way. Without it a window left open would be counted by nuevaVentanaMismoStore, which
    // expects exactly two.
    void cleanup() {
        // The windows are gathered first and deleted afterwards, so the list being walked does not
        // change under the loop. The guarded pointers turn null if deleting one window takes
        // another with it, and deleting null does nothing.
        QList<QPointer<VentanaPrincipal>> ventanas;
        for (QWidget* ventana : QApplication::topLevelWidgets())
            if (auto* principal = qobject_cast<VentanaPrincipal*>(ventana))
                ventanas.append(principal);
        for (const auto& ventana : ventanas)
            delete ventana.data();
        // Lets deferred deletions finish here, so they do not run in the middle of the next test.
        asentar();
    }

    void contenidoPorFase_data() {
        QTest::addColumn<Store::Fase>("fase");
        QTest::addColumn<QString>("nombre");
        // The object name of the content equals the phase's name in the first three rows; the
        // ready phase is the exception, its split view being called "principal".
        QTest::newRow("arrancando") << Store::Fase::arrancando << "arrancando";
        QTest::newRow("acceso") << Store::Fase::acceso << "acceso";
        QTest::newRow("sinIglesia") << Store::Fase::sinIglesia << "sinIglesia";
        QTest::newRow("lista") << Store::Fase::lista << "principal";
    }
    // The demo store starts in the ready phase, so the split view is what every row starts from.
    // The "lista" row therefore sets the phase the store already has and checks that this rebuilds
    // nothing.
    void contenidoPorFase() {
        QFETCH(Store::Fase, fase);
        QFETCH(QString, nombre);
        auto store = demo();
        VistaRaiz raiz(*store, false);
        QCOMPARE(raiz.contenido()->objectName(), "principal");
        QVERIFY(raiz.barraLateral() && raiz.pila());
        // A guarded pointer tells a deleted widget from a replaced one: it turns null on deletion,
        // where a plain pointer would still hold the old address.
        QPointer<QWidget> antes = raiz.contenido();

        store->setFase(fase);
        asentar();
        QCOMPARE(raiz.faseMostrada(), fase);
        QCOMPARE(raiz.contenido()->objectName(), nombre);
        if (fase == Store::Fase::lista) {
            QCOMPARE(raiz.contenido(), antes.data()); // no change, nothing rebuilt
        } else {
            QVERIFY(!antes); // the split view is gone, its routes stay in the store
            QVERIFY(!raiz.barraLateral() && !raiz.pila());
        }
    }

    void cadaEntradaEsNueva() {
        // Each time the phase enters acceso or sinIglesia the screen starts fresh.
        auto store = demo();
        VistaRaiz raiz(*store, false);
        store->setFase(Store::Fase::acceso);
        asentar();
        QPointer<QWidget> primera = raiz.contenido();
        // Both changes come without asentar() between them, so the phase ends where it was when
        // the first screen was made. A view that compared only the settled phase with the shown
        // one would keep the old screen and fail here.
        store->setFase(Store::Fase::lista);
        store->setFase(Store::Fase::acceso);
        asentar();
        // Checked through the guarded pointer and not by comparing addresses, since a new widget
        // may be allocated where the old one was.
        QVERIFY(!primera);
        QCOMPARE(raiz.contenido()->objectName(), "acceso");
    }

    // Walks one stack up and down: pushes through the store, then pops by the toolbar's button, by
    // the menu command of a window on the same store, and by the stack itself. The route's size
    // goes 1, 3, 2, 1, 0, and the titles are always the section's root plus one per route.
    void pilaSigueLasRutas() {
        auto store = demo();
        VistaRaiz raiz(*store, false);
        PilaNavegacion* pila = raiz.pila();
        QCOMPARE(pila->seccion(), Seccion::inicio);
        QCOMPARE(titulos(*pila), QStringList{"Inicio"});
        // The root view is never shown in this test, so isVisible() would be false for every
        // child. isVisibleTo() asks whether the button would show if the root view did.
        QVERIFY(!raiz.barraNavegacion()->botonAtras()->isVisibleTo(&raiz));

        ir(*store, Destino::aEquipo("e-alabanza"), Seccion::equipos);
        asentar();
        QCOMPARE(pila->seccion(), Seccion::equipos);
        QCOMPARE(titulos(*pila), (QStringList{"Equipos", "Alabanza"}));
        QCOMPARE(raiz.barraNavegacion()->titulo(), "Alabanza");
        QVERIFY(raiz.barraNavegacion()->botonAtras()->isVisibleTo(&raiz));
        // These are the page objects themselves, not their titles: comparing them later proves
        // that the pages below were kept and not rebuilt with the same text.
        const QList<Pagina*> antes = pila->paginas();

        // A push keeps the pages below (and their state); the same route may come twice.
        ir(*store, Destino::aPersona("m-lucia"));
        ir(*store, Destino::aPersona("m-lucia"));
        asentar();
        QCOMPARE(titulos(*pila),
                 (QStringList{"Equipos", "Alabanza", "Lucía Herrera", "Lucía Herrera"}));
        QCOMPARE(pila->paginas().mid(0, 2), antes);
        // Compared with the root view's own visibility because that view is not shown here: the
        // top page must be neither hidden on its own nor popped up as a separate window.
        QCOMPARE(pila->arriba()->isVisible(), raiz.isVisible());

        // Back writes the shortened stack; back to the root leaves an empty stack.
        QTest::mouseClick(raiz.barraNavegacion()->botonAtras(), Qt::LeftButton);
        // The route is shortened by the click itself, from three entries to two, while the pages
        // catch up in asentar(). Code that reads the store right after a back step may rely on
        // this.
        QCOMPARE(store->ruta(Seccion::equipos).size(), 2);
        asentar();
        QCOMPARE(titulos(*pila), (QStringList{"Equipos", "Alabanza", "Lucía Herrera"}));
        QCOMPARE(pila->paginas().mid(0, 2), antes);
        // Alt+Left, in the window's View menu, goes back as the button does.
        VentanaPrincipal ventana(*store, false);
        // This window has its own stack over the same store, so its command shortens the route
        // that the first view shows as well, from two entries to one.
        ventana.accion("atras")->trigger();
        QCOMPARE(store->ruta(Seccion::equipos).size(), 1);
        pila->atras();
        asentar();
        QVERIFY(store->ruta(Seccion::equipos).isEmpty());
        QCOMPARE(titulos(*pila), QStringList{"Equipos"});
        // Going back at the root must leave the empty route as it is, not remove the root page or
        // leave the section.
        pila->atras(); // nothing left to pop
        QVERIFY(store->ruta(Seccion::equipos).isEmpty());
    }

    // Routes are kept per section in the store, so a section left and entered again shows the same
    // pages.
    void cadaSeccionGuardaSuPila() {
        auto store = demo();
        VistaRaiz raiz(*store, false);
        ir(*store, Destino::aCancion("c-fidelidad"), Seccion::eventos);
        // With no section given, the destination goes on top of the stack of the current section,
        // which the line before set to Eventos. The titles read further down confirm that both
        // pages landed there.
        ir(*store, Destino::aEquipo("e-alabanza"));
        store->setSeccion(Seccion::canciones);
        asentar();
        QCOMPARE(titulos(*raiz.pila()), QStringList{"Canciones"});
        store->setSeccion(Seccion::eventos);
        asentar();
        QCOMPARE(titulos(*raiz.pila()),
                 (QStringList{"Eventos", "Fidelidad de madrugada", "Alabanza"}));
        QCOMPARE(raiz.barraNavegacion()->titulo(), "Alabanza");

        // No section shows inicio.
        store->setSeccion(std::nullopt);
        asentar();
        QCOMPARE(raiz.pila()->seccion(), Seccion::inicio);
        QCOMPARE(titulos(*raiz.pila()), QStringList{"Inicio"});
    }

    // A route to a song that does not exist still gets a page, with an empty title. Dropping it
    // would break the one-to-one match between routes and pages above the root, and a back step
    // would then remove a different page than the one on top.
    void destinoSinRegistroQuedaVacio() {
        auto store = demo();
        VistaRaiz raiz(*store, false);
        ir(*store, Destino::aCancion("no-existe"), Seccion::canciones);
        ir(*store, Destino::aPersona("m-lucia"));
        asentar();
        QCOMPARE(titulos(*raiz.pila()), (QStringList{"Canciones", "", "Lucía Herrera"}));
        QCOMPARE(store->ruta(Seccion::canciones).size(), 2);
        // Two steps back without asentar() between them: the second has to start from the route as
        // already shortened, even though the pages may not have been updated yet.
        raiz.pila()->atras();
        raiz.pila()->atras();
        asentar();
        QVERIFY(store->ruta(Seccion::canciones).isEmpty());
    }

    // The route holds an occurrence taken from the store before the edit, yet the page and the bar
    // must show the event's present title. A page that read only the occurrence it was given would
    // keep the old one.
    void instanciaSigueASuEvento() {
        auto store = demo();
        VistaRaiz raiz(*store, false);
        // Looks 30 days ahead from the fixed date, and the search below takes the first occurrence
        // of the event found. The iterator points into this list, so the list must live as long as
        // the iterator is used.
        const QList<Instancia> proximas = instancias(*store, hoy_, 30);
        const auto domingo = std::find_if(proximas.begin(), proximas.end(), [](const Instancia& i) {
            return i.evento.id == "ev-domingo";
        });
        QVERIFY(domingo != proximas.end());
        ir(*store, Destino::aInstancia(*domingo), Seccion::eventos);
        asentar();
        QCOMPARE(raiz.pila()->arriba()->titulo(), domingo->evento.titulo);

        // A copy is edited, so the occurrence in the list keeps the old title and the page can get
        // the new one only through the store. The "&" in the new title also checks that it is not
        // taken for a mnemonic mark.
        Evento editado = domingo->evento;
        editado.titulo = "Servicio & Santa Cena";
        guardar(*store, editado);
        asentar();
        QCOMPARE(raiz.pila()->arriba()->titulo(), "Servicio & Santa Cena");
        QCOMPARE(raiz.barraNavegacion()->titulo(), "Servicio & Santa Cena");

        // Once the event is gone its page is empty, or gone with its route.
        borrar(*store, editado);
        asentar();
        // Holds for both outcomes the test allows: with the route kept there are two pages and the
        // top one is untitled; with the route dropped there is the root alone, titled "Eventos".
        QCOMPARE(raiz.pila()->paginas().size(), 1 + store->ruta(Seccion::eventos).size());
        QCOMPARE(raiz.pila()->arriba()->titulo(),
                 store->ruta(Seccion::eventos).isEmpty() ? "Eventos" : "");
    }

    void elementosDeLaBarra() {
        // The toolbar borrows the top page's items and gives them back when another page is
        // on top; a page that goes takes its items with it.
        class ConBoton : public Pagina {
        public:
            QString titulo() const override { return "Con botón"; }
            QList<QWidget*> barra() override { return {boton}; }
            QPointer<QPushButton> boton = new QPushButton("Editar", this);
        };
        // Declared before the page otra, which is therefore destroyed first, while the bar still
        // exists.
        BarraNavegacion barra;
        // Made on the heap because the test deletes it while the bar is still showing it.
        auto* pagina = new ConBoton;
        PaginaVacia otra("Otra");
        barra.mostrar(pagina, true);
        QCOMPARE(barra.titulo(), "Con botón");
        QCOMPARE(barra.elementos(), QList<QWidget*>{pagina->boton.data()});
        // Borrowing changes the button's parent to the bar or something inside it; that is why the
        // page must get it back explicitly when another page is shown.
        QVERIFY(barra.isAncestorOf(pagina->boton));
        barra.mostrar(&otra, false);
        QVERIFY(barra.elementos().isEmpty());
        QCOMPARE(pagina->boton->parentWidget(), pagina);
        barra.mostrar(pagina, true);
        // Copied out of the page, because the page's own guarded pointer dies with it. While
        // borrowed, the button is not the page's child, so Qt's parent ownership alone would not
        // delete it together with the page.
        QPointer<QPushButton> boton = pagina->boton;
        delete pagina;
        asentar();
        QVERIFY(!boton);
        QVERIFY(barra.elementos().isEmpty());
        QCOMPARE(barra.titulo(), "Con botón"); // until another page is shown
    }

    // A title too long for the bar ends in "…" beside the page's items, which stay whole; the
    // tooltip tells the whole title. A title that fits has none.
    void tituloLargoSeElide_data() {
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<bool>("elidido");
        QTest::newRow("corto") << "Canciones" << false;
        QTest::newRow("largo") << "Cuán grande es Él, mi Dios y Señor, canto de alabanza eterna"
                               << true;
    }
    // Squeezes a title into a 420 px bar next to a button of at least 120 px and a search field,
    // then checks both sides of the bargain: the short title is never cut, and the long one gives
    // way but keeps a readable minimum.
    void tituloLargoSeElide() {
        QFETCH(QString, titulo);
        QFETCH(bool, elidido);
        class ConBoton : public PaginaVacia {
        public:
            using PaginaVacia::PaginaVacia;
            // The button comes first, so it is the item nearest the title; the geometry check
            // below relies on this order.
            QList<QWidget*> barra() override { return QList<QWidget*>{boton} + elementos; }
            QPointer<QPushButton> boton = new QPushButton("Escenario", this);
            QList<QWidget*> elementos;
        };
        // The page's items leave the title little room: a short title still shows whole.
        ConBoton pagina(titulo);
        pagina.boton->setMinimumWidth(120);
        auto* campo = new QLineEdit(&pagina);
        campo->setPlaceholderText("Título, artista o etiqueta");
        pagina.elementos.append(campo);
        BarraNavegacion barra;
        barra.mostrar(&pagina, true);
        barra.resize(420, 44);
        barra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&barra));
        asentar();
        auto* etiqueta = barra.findChild<EtiquetaElidida*>(QStringLiteral("tituloBarra"));
        QVERIFY(etiqueta);
        // The bar reports the whole title even when the label draws a shortened one, so callers
        // comparing titles are not affected by the width.
        QCOMPARE(barra.titulo(), titulo);
        QCOMPARE(etiqueta->textoVisible().endsWith(QStringLiteral("…")), elidido);
        QCOMPARE(etiqueta->toolTip().isEmpty(), !elidido);
        if (elidido) QVERIFY(etiqueta->toolTip().contains(titulo));
        // A short title never gives way to the items; a long one may, down to a few words.
        const int ancho = etiqueta->fontMetrics().horizontalAdvance(titulo);
        // The minimum width carries the rule: for a short title it is at least the full text
        // width, so a layout cannot shrink it, while for a long one it is less, so that the items
        // keep their room.
        QCOMPARE(etiqueta->minimumWidth() >= ancho, !elidido);
        // The floor for any title is eight average characters: with a font averaging 7 px that
        // makes 56 px.
        QVERIFY(etiqueta->minimumWidth() >= etiqueta->fontMetrics().averageCharWidth() * 8);
        QVERIFY(etiqueta->geometry().right() < pagina.boton->geometry().left());
        QVERIFY(pagina.boton->width() >= pagina.boton->sizeHint().width());
    }

    // The updater in the window: its notice above the church card of every sidebar, and the
    // menu item that reads "Buscando…" and cannot be chosen while the updater is busy.
    void avisoYMenuDeActualizaciones() {
        using Estado = Actualizaciones::Estado;
        // This updater is one object for the whole process, so its state reaches every open window
        // and would reach later tests too; the test ends by setting it back to nothing.
        Actualizaciones& act = Actualizaciones::compartidas();
        const VersionPublicada v{"2.0.0", 6, "Notas", "https://descargas.example/v.tar.gz"};
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrar(ventana);
        BarraLateral* barra = ventana.raiz()->barraLateral();
        QVERIFY(barra);
        auto* aviso = barra->findChild<QWidget*>("avisoActualizacion");
        QVERIFY(aviso);
        QVERIFY(aviso->isHidden());
        QAction* buscar = ventana.accion("buscarActualizaciones");
        QVERIFY(buscar);
        QCOMPARE(buscar->text(), "&Buscar actualizaciones…");
        QVERIFY(buscar->isEnabled());

        act.setEstado(Estado::descargando(v));
        asentar();
        // While a download runs the command changes its text and is disabled together, so a second
        // search cannot be started from the menu.
        QCOMPARE(buscar->text(), "&Buscando actualizaciones…");
        QVERIFY(!buscar->isEnabled());
        QVERIFY(aviso->isVisible());
        // Both rectangles are mapped to the sidebar's coordinates, since the notice and the card
        // may have different parents.
        const QRect enAviso(aviso->mapTo(barra, QPoint(0, 0)), aviso->size());
        const QRect enTarjeta(barra->tarjeta()->mapTo(barra, QPoint(0, 0)),
                              barra->tarjeta()->size());
        QVERIFY(enAviso.bottom() < enTarjeta.top());
        // QRect::bottom() is the last row inside the rectangle. A notice at y 500 and 60 high has
        // its bottom at 559, so a card starting at 583 passes with 24 and one at 584 fails.
        QVERIFY(enTarjeta.top() - enAviso.bottom() <= 24);

        act.setEstado(Estado::manual(v));
        // Read without asentar(): the menu command follows the updater as soon as the state
        // changes.
        QCOMPARE(buscar->text(), "&Buscar actualizaciones…");
        QVERIFY(buscar->isEnabled());
        // A window opened now shows the card at once.
        VentanaPrincipal otra(*store, false);
        mostrar(otra);
        auto* otroAviso = otra.raiz()->barraLateral()->findChild<QWidget*>("avisoActualizacion");
        QVERIFY(otroAviso && otroAviso->isVisible());
        QVERIFY(otroAviso->findChild<QWidget*>("tarjetaActualizacion")->isVisible());

        act.setEstado(Estado::nada());
        QVERIFY(aviso->isHidden());
        QVERIFY(otroAviso->isHidden());
    }

    void alertaDeError() {
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        ventana.show();
        // A backend text is shown as it is, never as markup.
        store->setError(QString("<b>No</b> se pudo & ya"));
        // Asked for right after the error is set, so the alert is created within that call and not
        // on a later turn of the event loop.
        QMessageBox* alerta = ventana.raiz()->alertaError();
        QVERIFY(alerta);
        QVERIFY(alerta->isVisible());
        // Blocks its own window and not the whole application, which matters when several windows
        // show the same store.
        QCOMPARE(alerta->windowModality(), Qt::WindowModal);
        QCOMPARE(alerta->text(), "Algo salió mal");
        QCOMPARE(alerta->buttons().size(), 1);
        // The internal name Qt gives to the label with the informative text. QMessageBox offers no
        // access to that label, and the test needs it for the format and the measured width.
        auto* mensaje = alerta->findChild<QLabel*>("qt_msgbox_informativelabel");
        QVERIFY(mensaje);
        QCOMPARE(mensaje->textFormat(), Qt::PlainText);
        QCOMPARE(mensaje->text(), "<b>No</b> se pudo & ya");

        // Wide enough to read: the title whole, a short message on one line.
        store->setError(QString("Sin conexión a internet."));
        // A new error while the alert is open changes the text of the same box, so alerts do not
        // pile up and the label found above stays usable.
        QCOMPARE(ventana.raiz()->alertaError(), alerta);
        // Recomputes the layout now, so that the widths read next belong to the new text and not
        // to the previous one.
        alerta->layout()->activate();
        QVERIFY2(alerta->width() >= 360, qPrintable(QString::number(alerta->width())));
        // Height at the present width equals height at 5000 px only when the text does not wrap:
        // if one line is 17 px high, a message broken in two would give about 34 against 17.
        QVERIFY2(mensaje->heightForWidth(mensaje->width()) == mensaje->heightForWidth(5000),
                 qPrintable(QString::number(mensaje->width())));
        QCOMPARE(mensaje->text(), "Sin conexión a internet.");

        QPointer<QMessageBox> vigilada = alerta;
        QTest::mouseClick(botonOK(alerta), Qt::LeftButton);
        // The click clears the error in the store at once, while the box itself goes away in
        // asentar(); hence the guarded pointer checked after it.
        QCOMPARE(store->error(), std::nullopt);
        asentar();
        QVERIFY(!vigilada);
        QVERIFY(!ventana.raiz()->alertaError());

        store->setError(QString("Otra vez"));
        QVERIFY(ventana.raiz()->alertaError());
        QVERIFY(ventana.raiz()->alertaError() != alerta);
    }

    // A long note (the one about the missing keychain) wraps in its alert instead of being cut
    // at the alert's edge.
    void notaLargaCabe() {
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        store->setNota(mensajeSinLlavero());
        QMessageBox* alerta = ventana.raiz()->alertaNota();
        QVERIFY(alerta);
        QVERIFY(QTest::qWaitForWindowExposed(alerta));
        asentar();
        // A note is the alert's main text, unlike an error, which goes below a fixed title. The
        // fit therefore has to be measured on the main label.
        QCOMPARE(alerta->text(), mensajeSinLlavero());
        QVERIFY2(noCaben(alerta).isEmpty(), qPrintable(noCaben(alerta).join(QStringLiteral("; "))));
        // A newer, longer value while it is open is measured again.
        store->setNota(mensajeSinLlavero() + QStringLiteral(" ") + mensajeSinLlavero());
        asentar();
        QVERIFY2(noCaben(alerta).isEmpty(), qPrintable(noCaben(alerta).join(QStringLiteral("; "))));
    }

    // Every section's bar items fit beside its title in the narrowest window, with a 12 pt
    // font too: none overlaps another or leaves the bar, and a search field shows its whole
    // hint. Buttons keep their text where there is room, and give it up (keeping the icon and
    // a tooltip) only where there is none.
    void elementosDeLaBarraCaben_data() {
        QTest::addColumn<int>("seccion");
        QTest::addColumn<int>("ancho");
        // Six sections by two widths make twelve rows, and every row runs once per font size, so
        // 24 windows are measured in all.
        for (const Seccion seccion : CasosDe<Seccion>::todos)
            for (const int ancho : {980, 1600})
                QTest::addRow("%s %d", qPrintable(crudo(seccion)), ancho) << int(seccion) << ancho;
    }
    void elementosDeLaBarraCaben() {
        QFETCH(int, seccion);
        QFETCH(int, ancho);
        for (const int puntos : {0, 12}) {
            // Declared first in the loop body, so the font is in force before the window is laid
            // out and is released after the window and the store are gone.
            const LetraDePuntos letra(puntos);
            auto store = demo();
            store->setSeccion(Seccion(seccion));
            VentanaPrincipal ventana(*store, false);
            ventana.resize(ancho, 700);
            ventana.show();
            QVERIFY(QTest::qWaitForWindowExposed(&ventana));
            asentar();
            // Guards the meaning of the row: if some item's minimum width pushed the window wider
            // than asked, the narrow case would no longer be narrow and the checks below would
            // prove nothing.
            QCOMPARE(ventana.width(), ancho);
            auto* barra = ventana.findChild<BarraNavegacion*>();
            QVERIFY(barra);
            const QString donde = QStringLiteral("%1 pt").arg(puntos);
            const QStringList conTexto{"nuevaCancion", "nuevoEquipo", "invitarPorLiga",
                                       "agregarPersona", "bloquearFechas"};
            // Starts with the title and grows by one rectangle per item. Comparing each new item
            // with the ones already there covers every pair once.
            QList<QRect> ocupados{
                barra->findChild<QLabel*>(QStringLiteral("tituloBarra"))->geometry()};
            for (QWidget* elemento : barra->elementos()) {
                if (!elemento->isVisible()) continue;
                const QRect r(elemento->mapTo(barra, QPoint()), elemento->size());
                const QString nombre = donde + QStringLiteral(", ") + elemento->objectName();
                QVERIFY2(barra->rect().contains(r), qPrintable(nombre));
                for (const QRect& otro : std::as_const(ocupados))
                    QVERIFY2(!otro.intersects(r), qPrintable(nombre));
                ocupados.append(r);
                if (auto* boton = qobject_cast<QToolButton*>(elemento)) {
                    // A tool button narrower than its size hint would draw its text or icon cut,
                    // even if it overlaps nothing.
                    QVERIFY2(boton->width() >= boton->sizeHint().width(), qPrintable(nombre));
                    if (ancho == 1600 && conTexto.contains(boton->objectName()))
                        QVERIFY2(boton->toolButtonStyle() == Qt::ToolButtonTextBesideIcon,
                                 qPrintable(nombre));
                    // A button reduced to its icon has no readable name left on it, so the tooltip
                    // is what tells the user its command.
                    if (boton->toolButtonStyle() == Qt::ToolButtonIconOnly)
                        QVERIFY2(!boton->toolTip().isEmpty(), qPrintable(nombre));
                }
                auto* campo = qobject_cast<QLineEdit*>(elemento);
                if (!campo || campo->placeholderText().isEmpty()) continue;
                // From where the text starts to where the clear button sits.
                auto* borrar = campo->findChild<QToolButton*>();
                QVERIFY(borrar);
                // In an empty field the text cursor stands where the hint begins, and the clear
                // button bounds it on the right. With the cursor's centre at 12 and the button at
                // 210 there are 198 px free: a hint of 190 fits, one of 205 fails.
                const int libre =
                    borrar->geometry().left() -
                    campo->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
                const int necesita =
                    campo->fontMetrics().horizontalAdvance(campo->placeholderText());
                QVERIFY2(libre >= necesita, qPrintable(QStringLiteral("%1: %2 px, necesita %3")
                                                           .arg(nombre)
                                                           .arg(libre)
                                                           .arg(necesita)));
            }
        }
    }

    // One store drives two windows, and an error and a note are open at the same time, four boxes
    // in all. An answer in one window clears the value in the store, which closes the matching box
    // in the other.
    void alertasEnDosVentanas() {
        auto store = demo();
        VentanaPrincipal una(*store, false);
        VentanaPrincipal otra(*store, false);
        una.show();
        otra.show();
        store->setError(QString("Falló"));
        store->setNota(QString("Invitaciones enviadas"));
        QVERIFY(una.raiz()->alertaError() && otra.raiz()->alertaError());
        QVERIFY(una.raiz()->alertaNota() && otra.raiz()->alertaNota());
        QMessageBox* nota = otra.raiz()->alertaNota();
        QCOMPARE(nota->text(), "Invitaciones enviadas");
        QCOMPARE(nota->informativeText(), "");

        // Dismissed in one window, closed in the other without answering again.
        QTest::mouseClick(botonOK(una.raiz()->alertaError()), Qt::LeftButton);
        QCOMPARE(store->error(), std::nullopt);
        // The other window's alert is gone as soon as the store's error is cleared, before any
        // event is processed, so a user cannot answer the same error twice.
        QVERIFY(!otra.raiz()->alertaError());
        QTest::mouseClick(botonOK(nota), Qt::LeftButton);
        QCOMPARE(store->nota(), std::nullopt);
        // The other direction: dismissed in the second window, closed in the first.
        QVERIFY(!una.raiz()->alertaNota());
        asentar();
        // Looked at again once the deferred closings have run: a box closed by its window must not
        // write anything back to the store.
        QCOMPARE(store->error(), std::nullopt);
        QCOMPARE(store->nota(), std::nullopt);
    }

    void escenarioCubreLaVentana() {
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        ventana.show();
        QVERIFY(!ventana.raiz()->escenario());
        Escenario escenario;
        escenario.id = "esc-1";
        escenario.titulo = "Servicio dominical";
        escenario.piezas = {PiezaEscenario{"c-fidelidad", "Eb"}};
        store->setEscenario(escenario);
        QWidget* vista = ventana.raiz()->escenario();
        QVERIFY(vista && vista->isVisible());
        // The stage lies over the root view's full rectangle and not just over the page area, and
        // must follow it when the window is resized below.
        QCOMPARE(vista->geometry(), ventana.raiz()->rect()); // the sidebar included
        ventana.resize(1300, 900);
        asentar();
        QCOMPARE(vista->geometry(), ventana.raiz()->rect());

        // Closing from inside the stage view itself.
        QPointer<QWidget> vigilada = vista;
        QTest::keyClick(vista, Qt::Key_Escape);
        // Escape clears the stage in the store at once; the view is deleted later, in asentar(),
        // so it is not destroyed while still handling its own key press.
        QCOMPARE(store->escenario(), std::nullopt);
        asentar();
        QVERIFY(!vigilada);
        QCOMPARE(ventana.raiz()->contenido()->objectName(), "principal");
    }

    void columnaPreferida() {
        auto store = demo();
        // The second argument chooses the column in front at the start: true gives the sidebar,
        // false the detail. The choice belongs to each view, so two views on one store may differ.
        VistaRaiz conBarra(*store, true);
        VistaRaiz sinBarra(*store, false);
        QCOMPARE(conBarra.columna(), VistaRaiz::Columna::barra);
        QCOMPARE(sinBarra.columna(), VistaRaiz::Columna::detalle);
        // Every navigation click in the sidebar brings the detail forward.
        conBarra.barraLateral()->fila(Seccion::canciones)->click();
        QCOMPARE(conBarra.columna(), VistaRaiz::Columna::detalle);
        QCOMPARE(store->seccion(), Seccion::canciones);
    }

    void atajosDeSeccion_data() {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<Seccion>("seccion");
        QTest::newRow("Ctrl+1") << int(Qt::Key_1) << Seccion::inicio;
        QTest::newRow("Ctrl+2") << int(Qt::Key_2) << Seccion::eventos;
        QTest::newRow("Ctrl+3") << int(Qt::Key_3) << Seccion::calendario;
        QTest::newRow("Ctrl+4") << int(Qt::Key_4) << Seccion::canciones;
        QTest::newRow("Ctrl+5") << int(Qt::Key_5) << Seccion::equipos;
        QTest::newRow("Ctrl+6") << int(Qt::Key_6) << Seccion::personas;
    }
    // Presses a section's shortcut from a store with no section chosen and two stacks filled, and
    // checks that only the section changes. Ctrl+5 thus arrives at a team's page, not at the root
    // of Equipos.
    void atajosDeSeccion() {
        QFETCH(int, tecla);
        QFETCH(Seccion, seccion);
        auto store = demo();
        // Another team than the member's own, so that "Equipos" is the active row.
        ir(*store, Destino::aEquipo("e-produccion"), Seccion::equipos);
        ir(*store, Destino::aCancion("c-fidelidad"), Seccion::canciones);
        // Cleared so that every row is a real change, Ctrl+1 included: the view already shows
        // Inicio when there is no section, but the store holds none until the key is pressed.
        store->setSeccion(std::nullopt);
        // A copy of all the stacks, compared after the key press to show that switching section
        // neither pushes nor clears a route.
        const Rutas rutas = store->rutas();
        auto* ventana = VentanaPrincipal::abrir(*store, true);
        auto* raiz = ventana->raiz();
        // Shortcuts fire only in the active window, so the key must wait for it.
        QVERIFY(QTest::qWaitForWindowActive(ventana));

        QTest::keyClick(ventana, Qt::Key(tecla), Qt::ControlModifier);
        QCOMPARE(store->seccion(), seccion);
        QVERIFY(store->rutas() == rutas); // the stacks stay as they were
        // Not a sidebar click: the preferred column stays.
        QCOMPARE(raiz->columna(), VistaRaiz::Columna::barra);
        asentar();
        QCOMPARE(raiz->pila()->seccion(), seccion);
        QCOMPARE(raiz->barraLateral()->fila(seccion)->activa(), true);
    }

    // On the stage, a command that changes the page leaves the stage first: the change shows,
    // not hidden behind it.
    void atajosDejanElEscenario_data() {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("modificador");
        QTest::addColumn<Seccion>("seccion");
        // The number of pages expected in Canciones once the stage is left; the test reads it only
        // for that section, and 0 fills the rows of the others. Ctrl+4 keeps the root and the
        // song, which makes 2, and Alt+Left also goes back from the song, which leaves 1.
        QTest::addColumn<int>("paginas");
        QTest::newRow("Ctrl+2") << int(Qt::Key_2) << int(Qt::ControlModifier) << Seccion::eventos
                                << 0;
        QTest::newRow("Ctrl+4") << int(Qt::Key_4) << int(Qt::ControlModifier) << Seccion::canciones
                                << 2;
        QTest::newRow("Ctrl+6") << int(Qt::Key_6) << int(Qt::ControlModifier) << Seccion::personas
                                << 0;
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier) << Seccion::canciones
                                  << 1;
    }
    // Puts a song's page under the stage and presses each command with the focus on the stage, as
    // a user would. The command must both leave the stage and do its own work.
    void atajosDejanElEscenario() {
        QFETCH(int, tecla);
        QFETCH(int, modificador);
        QFETCH(Seccion, seccion);
        QFETCH(int, paginas);
        auto store = demo();
        ir(*store, Destino::aCancion("c-fidelidad"), Seccion::canciones);
        auto* ventana = VentanaPrincipal::abrir(*store, false);
        QVERIFY(QTest::qWaitForWindowActive(ventana));
        abrirEscenario(*store, *cancion(*store, "c-fidelidad"), "G");
        asentar();
        QPointer<QWidget> vista = ventana->raiz()->escenario();
        // The focus matters as much as the visibility: the key goes to this widget, and the
        // window's shortcuts have to work from it.
        QVERIFY(vista && vista->isVisible() && vista->hasFocus());

        QTest::keyClick(vista, Qt::Key(tecla), Qt::KeyboardModifiers(modificador));
        // Read before asentar(), so the stage is already closed in the store when the command
        // changes the section or the route.
        QCOMPARE(store->escenario(), std::nullopt);
        QCOMPARE(store->seccion(), seccion);
        asentar();
        QVERIFY(!vista);
        QCOMPARE(ventana->raiz()->pila()->seccion(), seccion);
        if (seccion == Seccion::canciones)
            QCOMPARE(ventana->raiz()->pila()->paginas().size(), paginas);
        // What the command brought is what shows, and it takes keys again.
        QVERIFY(ventana->raiz()->contenido()->isEnabled());
        QVERIFY(ventana->raiz()->pila()->isVisible());
    }

    // No table or list of any section keeps Tab for moving between its cells: Tab leaves it.
    void tabSaleDeCadaVista_data() { filasClaroYOscuro(); }
    // First asks every view in every section whether it captures Tab, then walks the whole Tab
    // chain section by section. The first part names the guilty view directly; the second catches
    // any other stop that traps or hides the focus.
    void tabSaleDeCadaVista() {
        QFETCH(bool, oscura);
        // Held until the end of the test, because the appearance it sets lasts as long as the
        // object does.
        const auto paleta = apariencia(oscura);
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        ventana.show();
        int vistas = 0;
        for (const Seccion seccion : CasosDe<Seccion>::todos) {
            store->setSeccion(seccion);
            asentar();
            for (auto* vista : ventana.findChildren<QAbstractItemView*>()) {
                // A combo box's popup list is a window of its own, left with Escape.
                if (vista->window() != &ventana) continue;
                // Counted so that the check after the loop can fail when no view was found at all;
                // otherwise an empty search would pass for a good result.
                ++vistas;
                QVERIFY2(!vista->tabKeyNavigation(),
                         qPrintable(crudo(seccion) + ": " + vista->objectName()));
            }
        }
        QVERIFY(vistas > 0);

        // From its sidebar row Tab runs through every item of the bar and the page, each
        // showing its focus (in light and dark), and back out to the row.
        mostrarActiva(ventana);
        // A second pass over the sections, now in an active window, since keyboard focus does not
        // reach widgets of an inactive one.
        for (const Seccion seccion : CasosDe<Seccion>::todos) {
            store->setSeccion(seccion);
            asentar();
            auto* fila = ventana.findChild<QWidget*>("fila-" + crudo(seccion));
            fila->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(fila->hasFocus());
            const QList<QWidget*> paradas = paradasDeTab(300);
            QStringList recorrido;
            // Failures are collected along the walk, so one run reports all the stops without a
            // visible focus and the route that led to them.
            QStringList fallos;
            for (QWidget* parada : paradas) {
                recorrido << nombreEnFallo(parada);
                if (const QString falla = paradaSinFoco(parada); !falla.isEmpty()) fallos << falla;
            }
            const QString rotulo = crudo(seccion) + ": " + recorrido.join(", ");
            // The walk must end on the row it started from. If a widget kept Tab for itself the
            // focus would stay there, and the message shows the route taken so far.
            QVERIFY2(fila->hasFocus(), qPrintable(rotulo));
            QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(", ") + " — " + rotulo));
            // Hidden items and those that take no focus are left out on purpose; any other item in
            // the bar must be among the stops.
            for (QWidget* elemento : ventana.raiz()->barraNavegacion()->elementos())
                if (elemento->isVisible() && elemento->focusPolicy() != Qt::NoFocus)
                    QVERIFY2(paradas.contains(elemento),
                             qPrintable(elemento->objectName() + " — " + rotulo));
            const auto enLaPagina = [&](QWidget* w) {
                return ventana.raiz()->pila()->arriba()->isAncestorOf(w);
            };
            QVERIFY2(std::any_of(paradas.begin(), paradas.end(), enLaPagina), qPrintable(rotulo));
            // In the sidebar Tab goes down the rows as they are seen, the church card last.
            QWidget* barra = ventana.raiz()->barraLateral();
            // Compares neighbours in the walk only when both lie in the sidebar, so the step from
            // the page back up to the first row does not count. Rows at 40, 72 and 104 pass; two
            // stops at the same height fail, as the order must strictly descend.
            for (qsizetype i = 1; i < paradas.size(); ++i)
                if (barra->isAncestorOf(paradas[i - 1]) && barra->isAncestorOf(paradas[i]))
                    QVERIFY2(paradas[i]->mapTo(barra, QPoint()).y() >
                                 paradas[i - 1]->mapTo(barra, QPoint()).y(),
                             qPrintable(rotulo));
        }
    }

    // A sheet opened with a click and closed gives the focus back to the button that opened it,
    // not to the sidebar's first row: saved (its page rebuilt) or cancelled.
    void hojaDevuelveElFoco_data() {
        QTest::addColumn<Seccion>("seccion");
        QTest::addColumn<QString>("equipo");
        QTest::addColumn<QString>("persona");
        QTest::addColumn<QString>("boton");
        // The key that ends the sheet: Return accepts it, which may rebuild the page behind, and
        // Escape cancels it, which leaves the page as it was.
        QTest::addColumn<int>("cerrar");
        QTest::newRow("Editar equipo, guardado") << Seccion::equipos << "e-alabanza"
                                                 << ""
                                                 << "editarEquipo" << int(Qt::Key_Return);
        QTest::newRow("Editar persona, cancelado") << Seccion::personas << ""
                                                   << "m-lucia"
                                                   << "editar" << int(Qt::Key_Escape);
        QTest::newRow("Crear evento, cancelado") << Seccion::eventos << ""
                                                 << ""
                                                 << "nuevoEvento" << int(Qt::Key_Escape);
    }
    void hojaDevuelveElFoco() {
        QFETCH(Seccion, seccion);
        QFETCH(QString, equipo);
        QFETCH(QString, persona);
        QFETCH(QString, boton);
        QFETCH(int, cerrar);
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        store->setSeccion(seccion);
        if (!equipo.isEmpty()) ir(*store, Destino::aEquipo(equipo), seccion);
        if (!persona.isEmpty()) ir(*store, Destino::aPersona(persona), seccion);
        asentar();
        // More than one widget may carry this name, for instance on pages not being shown, so the
        // visible one is taken; the click needs a control the user could reach.
        QWidget* abre = nullptr;
        for (QWidget* w : ventana.findChildren<QWidget*>(boton))
            if (w->isVisible()) abre = w;
        QVERIFY(abre);
        QTest::mouseClick(abre, Qt::LeftButton);
        // Waits until a dialog is the active window, as the keys sent next go to whatever has the
        // focus then.
        QTRY_VERIFY(qobject_cast<QDialog*>(QApplication::activeWindow()));
        QPointer<QWidget> hoja = QApplication::activeWindow();
        asentar();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(cerrar));
        // Accepts both ways of closing: the sheet deleted, which turns the guarded pointer null,
        // or merely hidden.
        QTRY_VERIFY(!hoja || !hoja->isVisible());
        // Offscreen, no window manager activates the window again: done as one would.
        ventana.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        asentar();
        QTRY_VERIFY(QApplication::focusWidget());
        // Compares names and not pointers, because a saved sheet may have rebuilt the page, and
        // then the button with the focus is a new object in the old one's place.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), boton);
        QVERIFY(QApplication::focusWidget()->isVisible());
    }

    // A sheet whose action opens another page (an event created opens its own page, and the
    // toolbar's "+" goes with the list) gives the focus to the page shown, so Tab goes on
    // there, not from the sidebar's first row.
    void hojaQueAbrePaginaDaElFocoALaNueva() {
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        store->setSeccion(Seccion::eventos);
        asentar();
        QWidget* nuevo = nullptr;
        for (QWidget* w : ventana.findChildren<QWidget*>("nuevoEvento"))
            if (w->isVisible()) nuevo = w;
        QVERIFY(nuevo);
        nuevo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(nuevo, Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<QDialog*>(QApplication::activeWindow()));
        QPointer<QWidget> hoja = QApplication::activeWindow();
        asentar();
        // Typed into whatever has the focus, so this also requires the sheet to open with the
        // cursor in its title field; the page title checked below is the proof.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Culto de Navidad"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!hoja || !hoja->isVisible());
        ventana.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        auto* pila = ventana.findChild<PilaNavegacion*>();
        QVERIFY(pila);
        QTRY_COMPARE(pila->arriba()->titulo(), QStringLiteral("Culto de Navidad"));
        asentar();
        // Taken after the new page has settled on top, so the focus is compared with the page the
        // user sees and not with the list.
        QWidget* pagina = pila->arriba();
        QTRY_VERIFY(QApplication::focusWidget());
        // A control of the page ("Agregar", its last stop while the order is empty): Tab goes
        // on from there, back to the stop before it on the page.
        QVERIFY2(pagina->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(QApplication::focusWidget()->objectName()));
        // One step backwards must still be inside the page, which shows that the focus stands at a
        // real place in its Tab order and not at the start of the window's.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(pagina->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(QApplication::focusWidget()->objectName()));
    }

    // A click never leaves the ring on another control: a sidebar row clicked takes it from
    // "Inicio", and "Columnas" clicked takes it from the list it hides.
    void clicSeLlevaElFoco() {
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        store->setSeccion(Seccion::inicio);
        asentar();
        auto* inicio = ventana.findChild<QWidget*>("fila-inicio");
        // The focus is first put on another row on purpose, so that the click has something to
        // take it from.
        inicio->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(inicio->hasFocus());
        auto* eventos = ventana.findChild<QWidget*>("fila-eventos");
        QTest::mouseClick(eventos, Qt::LeftButton);
        asentar();
        QCOMPARE(store->seccion(), std::optional(Seccion::eventos));
        QCOMPARE(QApplication::focusWidget(), eventos);

        // The preference starts at the list, whatever an earlier test left, so that the click on
        // the other segment is a real change and hides the view.
        Preferencias::instancia().setVistaEventos("lista");
        asentar();
        QWidget* columnas = nullptr;
        for (QWidget* w : ventana.findChildren<QWidget*>("segmento1"))
            if (w->isVisible()) columnas = w;
        QVERIFY(columnas);
        QTest::mouseClick(columnas, Qt::LeftButton);
        asentar();
        QCOMPARE(Preferencias::instancia().vistaEventos(), QStringLiteral("columnas"));
        QCOMPARE(QApplication::focusWidget(), columnas);
        // The preferences object is shared by the whole process, so the list view is set again for
        // the tests that follow.
        Preferencias::instancia().setVistaEventos("lista");
    }

    void menus() {
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        QStringList menus;
        for (QAction* menu : ventana.menuBar()->actions())
            menus.append(menu->text());
        QCOMPARE(menus, (QStringList{"&Archivo", "&Ver", "A&yuda"}));
        QCOMPARE(ventana.accion("actualizar")->text(), "&Actualizar");
        QCOMPARE(ventana.accion("actualizar")->shortcut(), QKeySequence("Ctrl+R"));
        QCOMPARE(ventana.accion("nuevaVentana")->text(), "&Nueva ventana");
        QCOMPARE(ventana.accion("nuevaVentana")->shortcut(), QKeySequence("Ctrl+N"));
        QCOMPARE(ventana.accion("atras")->shortcut(), QKeySequence("Alt+Left"));
        QStringList secciones;
        for (const Seccion seccion : CasosDe<Seccion>::todos)
            secciones.append(ventana.accion("seccion-" + crudo(seccion))->text());
        QCOMPARE(secciones, (QStringList{"&Inicio", "&Eventos", "Ca&lendario", "&Canciones",
                                         "E&quipos", "&Personas"}));
        // Every command of a menu has its own mnemonic letter.
        for (QAction* menu : ventana.menuBar()->actions()) {
            // One set per menu: a letter may be used again in another menu, since only one menu is
            // open at a time.
            QSet<QChar> letras;
            for (QAction* a : menu->menu()->actions()) {
                if (a->isSeparator()) continue;
                // In "Ca&lendario" the mark is at 2 and the letter is "l", which leaves "c" to
                // "&Canciones". A mark that is missing or last in the text fails, and case is
                // ignored because the keyboard ignores it too.
                const qsizetype y = a->text().indexOf(u'&');
                QVERIFY2(y >= 0 && y + 1 < a->text().size(), qPrintable(a->text()));
                const QChar letra = a->text().at(y + 1).toLower();
                QVERIFY2(!letras.contains(letra), qPrintable(a->text()));
                letras.insert(letra);
            }
        }
        ventana.accion("actualizar")->trigger(); // demo mode: nothing to reload, nothing breaks
        QCOMPARE(store->error(), std::nullopt);
    }

    // The sidebar keeps the width the user gave it, in the next window too.
    void anchoDeLaBarraSeRecuerda() {
        // Removes any stored width, so the first view opens at its default of 220 and not at one
        // saved earlier.
        entorno_.ajustes()->remove("anchoBarraLateral");
        auto store = demo();
        int ancho = 0;
        {
            // Lives in its own block, so it is gone before the second view is made: the width can
            // reach that one only through the settings.
            VistaRaiz raiz(*store, false);
            raiz.resize(1200, 700);
            raiz.show();
            QVERIFY(QTest::qWaitForWindowExposed(&raiz));
            auto* division = raiz.findChild<QSplitter*>("principal");
            QCOMPARE(division->sizes().value(0), 220);
            division->setSizes({263, 937});
            // Read back and not assumed to be 263, because the splitter fits the sizes asked for
            // to the room left by its handle and to its children's limits.
            ancho = division->sizes().value(0);
            // Setting sizes from code does not emit this signal, which Qt sends when the handle
            // moves, so the test emits it to make the view save the width.
            emit division->splitterMoved(ancho, 1); // as a drag of the handle ends
        }
        // Proves that the width moved away from the default; otherwise the comparison below would
        // hold even if nothing were remembered.
        QVERIFY(ancho > 220);
        VistaRaiz otra(*store, false);
        otra.resize(1200, 700);
        otra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&otra));
        QCOMPARE(otra.findChild<QSplitter*>("principal")->sizes().value(0), ancho);
        entorno_.ajustes()->remove("anchoBarraLateral");
    }

    // Where a window goes on a screen's free area, at any scale.
    void colocarEnPantalla_data() {
        // Each row gives a screen's free area, the corner of the window it opens next to, if there
        // is one, and the frame expected.
        QTest::addColumn<QRect>("pantalla");
        QTest::addColumn<std::optional<QPoint>>("junto");
        QTest::addColumn<QRect>("ventana");
        const QRect grande(0, 0, 1920, 1080);
        // The usual 1240 × 800 window fits, so it is centred: (1920 − 1240) / 2 = 340 and (1080 −
        // 800) / 2 = 140.
        QTest::newRow("pantalla grande")
            << grande << std::optional<QPoint>() << QRect(340, 140, 1240, 800);
        // Too small for the usual size, so the window takes nine tenths of the area: 1366 gives
        // 1229 and 768 gives 691, centred with 68 and 38 px to spare.
        QTest::newRow("portátil") << QRect(0, 0, 1366, 768) << std::optional<QPoint>()
                                  << QRect(68, 38, 1229, 691);
        // 1920 × 1080 at scale 2: the window takes the whole screen rather than leave it.
        QTest::newRow("escala 2") << QRect(0, 0, 960, 540) << std::optional<QPoint>()
                                  << QRect(0, 0, 960, 540);
        // The width is nine tenths of 1280, that is 1152, but the height is 640 and not the 619
        // that nine tenths of 688 would give. Centring starts below the bar: 32 + (688 − 640) / 2
        // = 56.
        QTest::newRow("con barra arriba")
            << QRect(0, 32, 1280, 688) << std::optional<QPoint>() << QRect(64, 56, 1152, 640);
        // A window next to another is shifted 28 px right and down, so that both title bars can be
        // seen: 340 + 28 = 368 and 140 + 28 = 168.
        QTest::newRow("otra ventana")
            << grande << std::optional(QPoint(340, 140)) << QRect(368, 168, 1240, 800);
        // Shifted, the window would reach 688 + 1240 = 1928, past 1920, so it starts again from
        // the area's top left corner.
        QTest::newRow("otra ventana al borde")
            << grande << std::optional(QPoint(660, 260)) << QRect(0, 0, 1240, 800);
        // The screen does not begin at zero, so positions are in desktop coordinates: 2000 + 28 =
        // 2028, well inside the second screen.
        QTest::newRow("segunda pantalla")
            << QRect(1920, 0, 2560, 1440) << std::optional(QPoint(2000, 100))
            << QRect(2028, 128, 1240, 800);
    }
    void colocarEnPantalla() {
        QFETCH(QRect, pantalla);
        QFETCH(std::optional<QPoint>, junto);
        QFETCH(QRect, ventana);
        const QRect marco = VentanaPrincipal::colocar(pantalla, junto);
        QCOMPARE(marco, ventana);
        QVERIFY(pantalla.contains(marco));
    }

    void nuevaVentanaMismoStore() {
        auto store = demo();
        auto* primera = VentanaPrincipal::abrir(*store, true);
        // The test screen is smaller than the usual window: the window fits it whole.
        const QRect pantalla = primera->screen()->availableGeometry();
        // Tried repeatedly, because the frame's size and position are known only once the window
        // system has placed the window.
        QTRY_VERIFY2(pantalla.contains(primera->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 en %5x%6")
                                    .arg(primera->frameGeometry().x())
                                    .arg(primera->frameGeometry().y())
                                    .arg(primera->frameGeometry().width())
                                    .arg(primera->frameGeometry().height())
                                    .arg(pantalla.width())
                                    .arg(pantalla.height())));
        // Checks that fitting the screen did not make the window needlessly small. The width read
        // here leaves out the frame, which the 8 px allow for.
        QVERIFY(primera->width() >= VentanaPrincipal::colocar(pantalla, std::nullopt).width() - 8);
        QCOMPARE(primera->windowTitle(), "Velkaro Music");
        primera->accion("nuevaVentana")->trigger();
        QList<VentanaPrincipal*> ventanas;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<VentanaPrincipal*>(w)) ventanas.append(v);
        // Counts every main window in the process, so it depends on cleanup() having removed those
        // of the tests before.
        QCOMPARE(ventanas.size(), 2);
        // Qt promises no order for the top-level widgets, so the new window is found as the one
        // that is not the first.
        VentanaPrincipal* segunda =
            ventanas.first() == primera ? ventanas.last() : ventanas.first();
        // Compares addresses: the second window must use the very same store, not a copy, or
        // changes made in one would not show in the other.
        QCOMPARE(&segunda->raiz()->store(), store.get());
        QCOMPARE(segunda->raiz()->columna(), VistaRaiz::Columna::barra);
        QVERIFY(segunda->isVisible());

        // Both follow the one store.
        store->setSeccion(Seccion::personas);
        asentar();
        QCOMPARE(primera->raiz()->pila()->seccion(), Seccion::personas);
        QCOMPARE(segunda->raiz()->pila()->seccion(), Seccion::personas);
        QVERIFY(segunda->testAttribute(Qt::WA_DeleteOnClose));
        // Closing a window of this kind deletes it in a later turn of the event loop, which
        // asentar() gives; the store and the first window go on.
        QPointer<VentanaPrincipal> vigilada = segunda;
        segunda->close();
        asentar();
        QVERIFY(!vigilada);
    }

    // Grabs the window with the updater's notice in each state, light and dark, at the narrowest
    // and a wide window, into the folder named by VELKARO_CAPTURAS.
    void capturasActualizaciones() {
        using Estado = Actualizaciones::Estado;
        const QString carpeta = qEnvironmentVariable("VELKARO_CAPTURAS");
        // Skips before the font, the palette or the updater is touched, so a normal run leaves no
        // trace of this test.
        if (carpeta.isEmpty()) QSKIP("VELKARO_CAPTURAS names no folder");
        QDir().mkpath(carpeta);
        Actualizaciones& act = Actualizaciones::compartidas();
        const VersionPublicada v{
            "2.10.0", 6,
            "Alabanza y Adoración Dominical: nuevas hojas de acordes, el equipo de María José de "
            "la Concepción Hernández y arreglos para el servicio de la mañana y de la tarde.",
            "https://descargas.example/v.tar.gz"};
        // A 12 pt system font, as a user with larger text would have.
        const QFont letraAntes = QApplication::font();
        QFont letra = letraAntes;
        letra.setPointSize(12);
        // Set before the first window is built, so that every window is laid out with the larger
        // font from the start.
        QApplication::setFont(letra);
        const QPalette clara = QApplication::palette();
        QPalette oscura = clara;
        oscura.setColor(QPalette::Window, QColor(30, 30, 32));
        oscura.setColor(QPalette::Base, QColor(22, 22, 24));
        oscura.setColor(QPalette::Button, QColor(50, 50, 54));
        for (const auto rol : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            oscura.setColor(rol, QColor(235, 235, 240));
        auto store = demo();
        // Two schemes, two widths and five states make twenty pictures, named like
        // actualizacion-buscando-claro-980.png, so a later run overwrites the same files.
        for (const bool oscuro : {false, true}) {
            QApplication::setPalette(oscuro ? oscura : clara);
            for (const int ancho : {980, 1600}) {
                VentanaPrincipal ventana(*store, false);
                ventana.resize(ancho, 800);
                ventana.show();
                asentar();
                const QList<std::pair<QString, Estado>> estados{
                    {"buscando", Estado::buscando()},
                    {"descargando", Estado::descargando(v)},
                    {"lista", Estado::lista(v)},
                    {"manual", Estado::manual(v)},
                    {"instalando", Estado::instalando()}};
                for (const auto& [nombre, estado] : estados) {
                    act.setEstado(estado);
                    // Progress is given to the download alone and cleared for the other states, so
                    // that no picture shows a figure left by the one before.
                    act.setAvance(nombre == "descargando" ? std::optional<double>(0.125)
                                                          : std::nullopt);
                    asentar();
                    QTest::qWait(50);
                    QVERIFY(
                        ventana.grab().save(QString("%1/actualizacion-%2-%3-%4.png")
                                                .arg(carpeta, nombre, oscuro ? "oscuro" : "claro")
                                                .arg(ancho)));
                }
                // Resets the shared updater before the next window is built, which would otherwise
                // open with the last notice already showing.
                act.setEstado(Estado::nada());
            }
        }
        // The palette and the font belong to the application, so both are put back for the tests
        // that run later.
        QApplication::setPalette(clara);
        QApplication::setFont(letraAntes);
    }

    // Grabs the window on the demo church into the folder named by VELKARO_CAPTURAS.
    void capturas() {
        const QString carpeta = qEnvironmentVariable("VELKARO_CAPTURAS");
        if (carpeta.isEmpty()) QSKIP("VELKARO_CAPTURAS names no folder");
        QDir().mkpath(carpeta);
        // Sent assignments still waiting for Daniel, so that Inicio shows its badge.
        auto store = storeDemo(entorno_, hoy_, iglesiaDemo(entorno_, hoy_, true));
        VentanaPrincipal ventana(*store, false);
        ventana.show();
        asentar();
        // One picture per section from a single window, then a team's page and two phases. The
        // phases come last because leaving the ready phase removes the split view that the earlier
        // pictures need.
        for (const Seccion seccion : CasosDe<Seccion>::todos) {
            store->setSeccion(seccion);
            asentar();
            QVERIFY(ventana.grab().save(carpeta + "/seccion-" + crudo(seccion) + ".png"));
        }
        ir(*store, Destino::aEquipo("e-alabanza"), Seccion::equipos);
        asentar();
        QVERIFY(ventana.grab().save(carpeta + "/mi-equipo.png"));
        store->setFase(Store::Fase::arrancando);
        asentar();
        QVERIFY(ventana.grab().save(carpeta + "/arrancando.png"));
        store->setFase(Store::Fase::acceso);
        asentar();
        QVERIFY(ventana.grab().save(carpeta + "/acceso.png"));
    }
};

// Builds the application object and runs the private slots in the order they are declared. The moc
// file has to be included after the class, because the class is defined in a source file and not
// in a header.
QTEST_MAIN(PruebaRaiz)
#include "tst_raiz.moc"
