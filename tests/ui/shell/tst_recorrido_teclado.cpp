// The keyboard's place in the window: wherever something closes, goes away or is rebuilt, the
// focus lands on a control of the page or sheet in front, drawn with its ring, and on the
// sidebar only where the user went; and a service planned by keyboard alone, from signing in
// to the invitations, with that check after every step.

#include "Contraste.h"
#include "Pantallas.h"
#include "StoreVivo.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Personas.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FilaInstancia.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/eventos/DetalleEvento.h"
#include "MusicUI/personas/ListaPersonas.h"
#include "MusicUI/shell/BarraLateral.h"
#include "MusicUI/shell/Raiz.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

namespace {

const QDate kMiercoles(2026, 3, 4);

QString nombreDelFoco() {
    QWidget* f = QApplication::focusWidget();
    return f ? nombreEnFallo(f) : QStringLiteral("(nadie)");
}

// The last shown widget named `nombre` in `dentro`.
QWidget* visible(const QWidget* dentro, const QString& nombre) {
    QWidget* r = nullptr;
    for (QWidget* w : dentro->findChildren<QWidget*>(nombre))
        if (w->isVisible()) r = w;
    return r;
}

// Where the focus may be after a step: on the page or sheet in front, or on the sidebar (where
// the user went there).
enum class Lugar { pagina, barra };

// The controls that act at one key with no question: an answer, a request approved or
// rejected, an assignment's remove mark, the arrows that leave the date. The focus reaches
// them only where the user takes it, never by itself.
const QStringList kActuan{"confirmar", "noPuedo",  "aprobar",  "rechazar",
                          "quitar",    "anterior", "siguiente"};

// Why the focus would not show the user where the keys go, once it has settled: nobody has it,
// it sits on a hidden, disabled or bare widget (a page, a container), on another window than
// the one in front, on the sidebar where the user did not go (or off it where they did), on a
// control that acts at one key, or it is drawn without a ring. Empty when it shows.
QString focoPerdido(Lugar lugar) {
    const auto asentado = [] {
        QWidget* f = QApplication::focusWidget();
        return f && f->isVisible() && f->isEnabled() && (f->focusPolicy() & Qt::TabFocus) &&
               !f->inherits("Pagina") && f->window() == QApplication::activeWindow();
    };
    (void)QTest::qWaitFor(asentado, 10000);
    asentar();
    QWidget* f = QApplication::focusWidget();
    if (!f) return QStringLiteral("nadie tiene el foco");
    if (!asentado()) return nombreDelFoco() + QStringLiteral(": no es un control a la vista");
    const auto* barra = f->window()->findChild<BarraLateral*>();
    const bool enLaBarra = barra && barra->isAncestorOf(f);
    if (enLaBarra != (lugar == Lugar::barra))
        return nombreDelFoco() + (enLaBarra ? QStringLiteral(": en la barra")
                                            : QStringLiteral(": fuera de la barra"));
    if (kActuan.contains(f->objectName()))
        return nombreDelFoco() + QStringLiteral(": actúa con una tecla");
    return paradaSinFoco(f);
}

// Tab (or Shift+Tab, `atras`) from the focused control until one that `buscado` accepts has the
// focus, as a user walks to it; false when none is reached in `maximo` presses.
bool tabHasta(const std::function<bool(QWidget*)>& buscado, bool atras = false, int maximo = 80) {
    for (int i = 0; i < maximo; ++i) {
        QWidget* f = QApplication::focusWidget();
        if (f && f->isVisible() && buscado(f)) return true;
        if (!f) return false;
        asentar();
        if (atras)
            QTest::keyClick(f, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(f, Qt::Key_Tab);
    }
    return false;
}

bool tabHasta(const QString& nombre, bool atras = false) {
    return tabHasta([nombre](QWidget* w) { return w->objectName() == nombre; }, atras);
}

// A key pressed on the focused control, once what the last one started has settled, as between
// a user's two presses.
void tecla(int tecla, Qt::KeyboardModifiers modificadores = Qt::NoModifier) {
    asentar();
    QWidget* f = QApplication::focusWidget();
    QVERIFY2(f, "nadie tiene el foco");
    QTest::keyClick(f, Qt::Key(tecla), modificadores);
}

// The rows "Confirmar" and "No puedo" of a test's data, in its column "boton".
void filasDeRespuesta() {
    QTest::addColumn<QString>("boton");
    QTest::newRow("Confirmar") << "confirmar";
    QTest::newRow("No puedo") << "noPuedo";
}

QDialog* hojaAlFrente() {
    return qobject_cast<QDialog*>(QApplication::activeWindow());
}

// The sheet in front closed: offscreen no window manager activates the window below again, so
// it is done as one would.
bool vuelveLaVentana(QWidget& ventana, QPointer<QDialog> hoja) {
    if (!QTest::qWaitFor([&] { return !hoja || !hoja->isVisible(); }, 10000)) return false;
    ventana.activateWindow();
    return QTest::qWaitForWindowActive(&ventana);
}

// The titles of the pages shown: a page opened (a date, a person) adds its own.
QStringList paginasALaVista(const QWidget& ventana) {
    QStringList r;
    for (const Pagina* p : ventana.findChildren<Pagina*>())
        if (p->isVisible()) r << p->titulo();
    return r;
}

int pendientes(const Store& store) {
    int n = 0;
    for (const Miembro& m : store.datos().miembros)
        n += m.estado == Miembro::Estado::pendiente ? 1 : 0;
    return n;
}

} // namespace

class PruebaRecorridoTeclado : public QObject {
    Q_OBJECT

    QTemporaryDir ajustes_;
    EntornoPrueba entorno_;
    const QDateTime hoy_ = entorno_.local(kMiercoles, 10);

    Instancia domingo(const Store& s) const {
        return Instancia(*evento(s, "ev-domingo"), entorno_.local(kMiercoles.addDays(4), 11));
    }

    // The demo church, its assignments still to be answered already sent to the member.
    std::unique_ptr<Store> demo() {
        return storeDemo(entorno_, hoy_, iglesiaDemo(entorno_, hoy_, true));
    }

    // The demo church with a second join request, Inés's, before Paola's.
    std::unique_ptr<Store> dosSolicitudes() {
        DatosIglesia datos = iglesiaDemo(entorno_, hoy_, true);
        Miembro ines(QStringLiteral("m-ines"), datos.iglesia.id, QStringLiteral("Inés Salas"),
                     QStringLiteral("ines@x.example"), RolApp::colaborador);
        ines.estado = Miembro::Estado::pendiente;
        datos.miembros.append(ines);
        return storeDemo(entorno_, hoy_, datos);
    }

    // The date's "Equipo" tab shown, in a window of its own.
    void abrirEquipo(Store& store) {
        ir(store, Destino::aInstancia(domingo(store)), Seccion::eventos);
        asentar();
        for (DetalleEvento* d : QApplication::activeWindow()->findChildren<DetalleEvento*>())
            if (d->isVisible()) d->setPestana(1);
        asentar();
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes_.path());
        Estilo::setAnimaciones(false);
    }

    // A new window starts with the focus on its page, drawn with its ring, not on the sidebar's
    // first row.
    void ventanaNuevaEmpiezaEnSuPagina() {
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        const QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable(falla));
    }

    // A role's sheet opened from its "Sin asignar" and closed once someone is assigned: the
    // ring is on that role's chip, which took the button's place (not on the next empty role,
    // nor lost). With every other assignment sent and the role at the foot of the view, the
    // first one to send adds "Enviar invitaciones" and its note above the roles: the ring is
    // kept in view.
    void rolAsignadoDejaElFocoEnSuRol_data() {
        QTest::addColumn<int>("cerrar");
        QTest::addColumn<bool>("alPie");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
        QTest::newRow("Listo") << int(Qt::Key_Return) << false;
        QTest::newRow("Listo, al pie de la vista") << int(Qt::Key_Return) << true;
    }
    void rolAsignadoDejaElFocoEnSuRol() {
        QFETCH(int, cerrar);
        QFETCH(bool, alPie);
        DatosIglesia datos = iglesiaDemo(entorno_, hoy_, true);
        if (alPie)
            for (Asignacion& a : datos.asignaciones) {
                a.notificadaEn = hoy_;
                a.firmaNotificada = a.firma();
            }
        auto store = storeDemo(entorno_, hoy_, datos);
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        abrirEquipo(*store);
        QWidget* vacio = visible(visible(&ventana, "rol-r-teclado"), "sinAsignar");
        QVERIFY(vacio);
        QScrollArea* area = nullptr;
        for (QWidget* p = vacio->parentWidget(); p && !area; p = p->parentWidget())
            area = qobject_cast<QScrollArea*>(p);
        QVERIFY(area);
        vacio->setFocus(Qt::TabFocusReason);
        if (alPie) {
            QVERIFY(!visible(&ventana, "enviarInvitaciones"));
            ventana.resize(800, 600);
            asentar();
            area->verticalScrollBar()->setValue(vacio->mapTo(area->widget(), QPoint()).y() +
                                                vacio->height() - area->viewport()->height() + 4);
            asentar();
            QVERIFY(focoEnVista(area));
        }
        tecla(Qt::Key_Return);
        QTRY_VERIFY(hojaAlFrente());
        QPointer<QDialog> hoja = hojaAlFrente();
        asentar();
        QWidget* tomas = visible(hoja, "fila-m-tomas");
        QVERIFY(tomas);
        tomas->setFocus(Qt::TabFocusReason);
        tecla(Qt::Key_Return);
        QTRY_VERIFY(asignacionDe(*store, "m-tomas", "r-teclado"));
        asentar();
        if (cerrar == Qt::Key_Return) QVERIFY(tabHasta("listo"));
        tecla(cerrar);
        QVERIFY(vuelveLaVentana(ventana, hoja));
        const QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable(falla));
        QWidget* rol = visible(&ventana, "rol-r-teclado");
        QVERIFY2(rol->isAncestorOf(QApplication::focusWidget()), qPrintable(nombreDelFoco()));
        if (alPie) {
            QVERIFY(visible(&ventana, "enviarInvitaciones"));
            QVERIFY2(focoEnVista(area), qPrintable(nombreDelFoco()));
        }
        // The chip's remove mark is a Tab stop as before, where the user takes it.
        QVERIFY(tabHasta("quitar", true));
        QVERIFY2(rol->isAncestorOf(QApplication::focusWidget()), qPrintable(nombreDelFoco()));
    }

    // The last join request rejected, on the list or on the person's page: the ring lands on
    // the people of the list, whose rows Tab still takes first, before the settings.
    void rechazarLaUltimaSolicitud_data() {
        QTest::addColumn<bool>("enSuPagina");
        QTest::newRow("en la lista") << false;
        QTest::newRow("en su página") << true;
    }
    void rechazarLaUltimaSolicitud() {
        QFETCH(bool, enSuPagina);
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        store->setSeccion(Seccion::personas);
        if (enSuPagina) ir(*store, Destino::aPersona("m-paola"), Seccion::personas);
        asentar();
        QWidget* rechazar = visible(&ventana, "rechazar");
        QVERIFY(rechazar);
        rechazar->setFocus(Qt::TabFocusReason);
        tecla(Qt::Key_Space);
        QTRY_VERIFY(!miembro(*store, "m-paola"));
        const QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable(falla));
        QCOMPARE(nombreDelFoco(), QStringLiteral("filaPersona"));

        // From the section's row, Tab goes through the bar's items into the people.
        QWidget* fila = visible(&ventana, "fila-personas");
        fila->setFocus(Qt::TabFocusReason);
        QStringList paradas;
        for (QWidget* w : paradasDeTab(40)) {
            if (w->objectName() == QLatin1String("filaPersona")) break;
            if (!ventana.raiz()->barraLateral()->isAncestorOf(w)) paradas << nombreEnFallo(w);
        }
        QCOMPARE(paradas, (QStringList{"busqueda", "equipo", "invitarPorLiga", "agregarPersona"}));
    }

    // A section shortcut takes the focus with the section, from the page or from the sidebar:
    // to the new page, so that no other sidebar row keeps a ring beside the selected one; on
    // "Canciones", to its search, lent to the bar.
    void atajoLlevaElFoco_data() {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<bool>("desdeLaBarra");
        QTest::addColumn<QString>("parada");
        QTest::newRow("Ctrl+2 desde la página") << int(Qt::Key_2) << false << QString();
        QTest::newRow("Ctrl+3 desde la página") << int(Qt::Key_3) << false << QString();
        QTest::newRow("Ctrl+4 desde la página") << int(Qt::Key_4) << false << "busqueda";
        QTest::newRow("Ctrl+5 desde la página") << int(Qt::Key_5) << false << QString();
        QTest::newRow("Ctrl+6 desde la página") << int(Qt::Key_6) << false << QString();
        QTest::newRow("Ctrl+2 desde la barra") << int(Qt::Key_2) << true << QString();
        QTest::newRow("Ctrl+4 desde la barra") << int(Qt::Key_4) << true << "busqueda";
        QTest::newRow("Ctrl+6 desde la barra") << int(Qt::Key_6) << true << QString();
    }
    void atajoLlevaElFoco() {
        QFETCH(int, tecla);
        QFETCH(bool, desdeLaBarra);
        QFETCH(QString, parada);
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        asentar();
        QWidget* inicio = visible(&ventana, desdeLaBarra ? "fila-inicio" : "nuevoAnuncio");
        inicio->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(inicio->hasFocus());
        ::tecla(tecla, Qt::ControlModifier);
        QVERIFY(store->seccion() != Seccion::inicio);
        const QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable(falla));
        QVERIFY(!visible(&ventana, "fila-inicio")->hasFocus());
        if (!parada.isEmpty()) QCOMPARE(nombreDelFoco(), parada);
    }

    // Up, Down, Home and End move through the sidebar and the focus stays there: the page each
    // one opens ("Canciones", with its search) leaves it alone.
    void flechasDeLaBarra() {
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        store->setSeccion(Seccion::equipos);
        asentar();
        QWidget* equipos = visible(&ventana, "fila-equipos");
        equipos->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(equipos->hasFocus());
        const QList<std::pair<int, QString>> pasos{
            {Qt::Key_Up, "fila-canciones"},     {Qt::Key_Up, "fila-calendario"},
            {Qt::Key_Down, "fila-canciones"},   {Qt::Key_Home, "fila-inicio"},
            {Qt::Key_End, "equipo-e-alabanza"}, {Qt::Key_Up, "fila-personas"}};
        for (const auto& [t, fila] : pasos) {
            tecla(t);
            // The page opened has had its turns to take the focus, were it to.
            asentar();
            QVERIFY2(QApplication::focusWidget() == visible(&ventana, fila),
                     qPrintable(fila + ": " + nombreDelFoco()));
            const QString falla = focoPerdido(Lugar::barra);
            QVERIFY2(falla.isEmpty(), qPrintable(fila + ": " + falla));
        }
        QCOMPARE(store->seccion(), Seccion::personas);
    }

    // "Crear" in "Nuevo evento" opens the new date's page with its first field focused.
    void crearEventoEnfocaSuPagina() {
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        store->setSeccion(Seccion::eventos);
        asentar();
        QWidget* nuevo = visible(&ventana, "nuevoEvento");
        nuevo->setFocus(Qt::TabFocusReason);
        tecla(Qt::Key_Return);
        QTRY_VERIFY(hojaAlFrente());
        QPointer<QDialog> hoja = hojaAlFrente();
        asentar();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Culto de Navidad"));
        tecla(Qt::Key_Return);
        QVERIFY(vuelveLaVentana(ventana, hoja));
        auto* pila = ventana.findChild<PilaNavegacion*>();
        QTRY_COMPARE(pila->arriba()->titulo(), QStringLiteral("Culto de Navidad"));
        const QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable(falla));
        QVERIFY2(pila->arriba()->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(nombreDelFoco()));
        // Its first field, "Agregar" to its order of service, the date's arrows above it being
        // where the user takes them.
        QCOMPARE(nombreDelFoco(), QStringLiteral("agregar"));
    }

    // "Confirmar" or "No puedo" on Inicio: the card goes, and the ring goes to the next card
    // itself, not to its same answer, then, with the last card gone, to its neighbour on the
    // page. Pressed twice, as a doubled or held key, it answers one date only.
    void responderDejaElFocoEnLaTarjeta_data() { filasDeRespuesta(); }
    void responderDejaElFocoEnLaTarjeta() {
        QFETCH(QString, boton);
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        asentar();
        for (int quedan = 2; quedan > 0; --quedan) {
            QWidget* respuesta = visible(&ventana, boton);
            QVERIFY(respuesta);
            respuesta->setFocus(Qt::TabFocusReason);
            tecla(Qt::Key_Space);
            QTRY_COMPARE(porConfirmar(*store).size(), quedan - 1);
            const QString falla = focoPerdido(Lugar::pagina);
            QVERIFY2(falla.isEmpty(), qPrintable(falla));
            if (quedan == 2) QCOMPARE(nombreDelFoco(), QStringLiteral("tarjetaConfirmar"));
        }
    }

    void respuestaDobleRespondeUnaVez_data() { filasDeRespuesta(); }
    void respuestaDobleRespondeUnaVez() {
        QFETCH(QString, boton);
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        asentar();
        QCOMPARE(porConfirmar(*store).size(), 2);
        QWidget* respuesta = visible(&ventana, boton);
        QVERIFY(respuesta);
        respuesta->setFocus(Qt::TabFocusReason);
        tecla(Qt::Key_Space);
        QTRY_COMPARE(porConfirmar(*store).size(), 1);
        tecla(Qt::Key_Space);
        const QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable(falla));
        QCOMPARE(porConfirmar(*store).size(), 1);
    }

    // A request approved or rejected from the list: the ring goes to the next person's row, not
    // to its same button, and a doubled press answers one request only.
    void solicitudesSeguidas_data() {
        QTest::addColumn<QString>("boton");
        QTest::newRow("Aprobar") << "aprobar";
        QTest::newRow("Rechazar") << "rechazar";
    }
    void solicitudesSeguidas() {
        QFETCH(QString, boton);
        auto store = dosSolicitudes();
        QCOMPARE(pendientes(*store), 2);
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        store->setSeccion(Seccion::personas);
        asentar();
        QWidget* primero = visible(&ventana, boton);
        QVERIFY(primero);
        primero->setFocus(Qt::TabFocusReason);
        tecla(Qt::Key_Space);
        QTRY_COMPARE(pendientes(*store), 1);
        const QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable(falla));
        QCOMPARE(nombreDelFoco(), QStringLiteral("filaPersona"));
        tecla(Qt::Key_Space);
        asentar();
        QCOMPARE(pendientes(*store), 1);
    }

    // A key held on "Aprobar", "Rechazar", "Confirmar" or "No puedo" answers once: its repeats,
    // which reach the next row or card the focus moved to, open no page, sheet or menu and
    // answer nothing more.
    void teclaSostenidaActuaUnaVez_data() {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<int>("tecla");
        QTest::addColumn<bool>("marcadas");
        for (const char* boton : {"aprobar", "rechazar", "confirmar", "noPuedo"}) {
            QTest::addRow("%s, Return", boton) << boton << int(Qt::Key_Return) << false;
            QTest::addRow("%s, espacio", boton) << boton << int(Qt::Key_Space) << false;
        }
        QTest::addRow("rechazar, Return, repeticiones marcadas")
            << "rechazar" << int(Qt::Key_Return) << true;
        QTest::addRow("noPuedo, Enter, repeticiones marcadas")
            << "noPuedo" << int(Qt::Key_Enter) << true;
    }
    void teclaSostenidaActuaUnaVez() {
        QFETCH(QString, boton);
        QFETCH(int, tecla);
        QFETCH(bool, marcadas);
        const bool solicitud = boton == "aprobar" || boton == "rechazar";
        auto store = solicitud ? dosSolicitudes() : demo();
        const auto quedan = [&] {
            return solicitud ? pendientes(*store) : int(porConfirmar(*store).size());
        };
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        if (solicitud) store->setSeccion(Seccion::personas);
        asentar();
        const int antes = quedan();
        QCOMPARE(antes, 2);
        QWidget* control = visible(&ventana, boton);
        QVERIFY(control);
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        const QStringList paginas = paginasALaVista(ventana);
        int menus = 0;
        sostener(tecla, 12, marcadas, &menus);
        QTRY_COMPARE(quedan(), antes - 1);
        asentar();
        QCOMPARE(quedan(), antes - 1);
        QCOMPARE(paginasALaVista(ventana), paginas);
        QCOMPARE(menus, 0);
        QVERIFY(!hojaAlFrente());
        const QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable(falla));
    }

    // Three quick presses on a request's "Rechazar": the first rejects, the second opens the
    // next request's person from its row, and that page's focus is on no control that acts at
    // one key, so the third answers nothing.
    void tresPulsacionesEnRechazar() {
        auto store = dosSolicitudes();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        store->setSeccion(Seccion::personas);
        asentar();
        QWidget* rechazar = visible(&ventana, "rechazar");
        QVERIFY(rechazar);
        rechazar->setFocus(Qt::TabFocusReason);
        tecla(Qt::Key_Space);
        QTRY_COMPARE(pendientes(*store), 1);
        QTRY_COMPARE(nombreDelFoco(), QStringLiteral("filaPersona"));
        tecla(Qt::Key_Space);
        QTRY_VERIFY(visible(&ventana, "detallePersona"));
        QVERIFY(visible(&ventana, "aprobar"));
        QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable(falla));
        QVERIFY2(visible(&ventana, "detallePersona")->isAncestorOf(QApplication::focusWidget()) ||
                     QApplication::focusWidget()->objectName() == QLatin1String("editar"),
                 qPrintable(nombreDelFoco()));
        tecla(Qt::Key_Space);
        asentar();
        QCOMPARE(pendientes(*store), 1);
    }

    // A page left with nothing the focus could stay on: a request approved on the person's page
    // (its buttons gone with the section), the one member a filtered list showed removed, and
    // the section's shortcut to that empty list. The focus goes to a control of the page in
    // front (the person's "Editar", the list's search), never to nowhere, from where the next Tab
    // would go to the sidebar's first row.
    void paginaSinParadasTomaElFoco() {
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        ir(*store, Destino::aPersona("m-paola"), Seccion::personas);
        asentar();
        QWidget* aprobar = visible(&ventana, "aprobar");
        QVERIFY(aprobar);
        aprobar->setFocus(Qt::TabFocusReason);
        tecla(Qt::Key_Space);
        QTRY_COMPARE(miembro(*store, "m-paola")->estado, Miembro::Estado::activo);
        QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable("aprobada: " + falla));

        tecla(Qt::Key_Left, Qt::AltModifier);
        auto* lista = ventana.findChild<ListaPersonas*>();
        QTRY_VERIFY(lista->isVisible());
        const Miembro tomas = *miembro(*store, "m-tomas");
        lista->busqueda()->setText(tomas.nombre);
        asentar();
        QTRY_COMPARE(visible(&ventana, "filaPersona")->accessibleName(), tomas.nombre);
        ir(*store, Destino::aPersona(tomas.id), Seccion::personas);
        QTRY_VERIFY(visible(&ventana, "detallePersona"));
        visible(&ventana, "editar")->setFocus(Qt::TabFocusReason);
        quitarPersona(*store, tomas);
        QTRY_VERIFY(!miembro(*store, "m-tomas"));
        QTRY_VERIFY(!visible(&ventana, "detallePersona"));
        QVERIFY(!visible(&ventana, "filaPersona"));
        falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable("quitado: " + falla));
        QCOMPARE(nombreDelFoco(), QStringLiteral("busqueda"));

        // From the sidebar, where the user went.
        visible(&ventana, "fila-personas")->setFocus(Qt::TabFocusReason);
        tecla(Qt::Key_6, Qt::ControlModifier);
        falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable("Ctrl+6: " + falla));
        QCOMPARE(nombreDelFoco(), QStringLiteral("busqueda"));
    }

    // A person's page opened by Return on her row of a filtered list, or come back to with
    // Ctrl+6 (also after the user had Tabbed to "Enviar invitación por correo"), starts on its
    // "Editar", never on that button: a second Return, as a quick double press, opens the sheet
    // and sends nothing. An approved member with no team, whose page has no stop of its own,
    // lends the focus to "Editar" too, drawn with its ring.
    void paginaDePersonaNoEmpiezaEnUnEnvio_data() {
        QTest::addColumn<QString>("persona");
        QTest::addColumn<QString>("llegada");
        QTest::newRow("sin cuenta, Intro") << "m-otro"
                                           << "intro";
        QTest::newRow("sin cuenta, de vuelta con Ctrl+6") << "m-otro"
                                                          << "vuelta";
        QTest::newRow("sin cuenta, de vuelta tras ir a Enviar") << "m-otro"
                                                                << "enviar";
        QTest::newRow("con cuenta y sin equipo, Intro") << "m-ana"
                                                        << "intro";
    }
    void paginaDePersonaNoEmpiezaEnUnEnvio() {
        QFETCH(QString, persona);
        QFETCH(QString, llegada);
        StoreVivo v(entorno_);
        // "Otro" has an e-mail and no account; Ana has an account and no team.
        DatosIglesia datos = StoreVivo::iglesia("ig-a");
        Miembro ana(QStringLiteral("m-ana"), "ig-a", QStringLiteral("Ana"),
                    QStringLiteral("ana@x.example"), RolApp::colaborador);
        ana.perfilID = QStringLiteral("u-ana");
        datos.miembros.append(ana);
        v.cargar(datos);
        VentanaPrincipal ventana(*v.store, false);
        mostrarActiva(ventana);
        tecla(Qt::Key_6, Qt::ControlModifier);
        ListaPersonas* lista = nullptr;
        QTRY_VERIFY((lista = ventana.findChild<ListaPersonas*>()) && lista->isVisible());
        const Miembro m = *miembro(*v.store, persona);
        lista->busqueda()->setText(m.nombre);
        QTRY_VERIFY(visible(&ventana, "filaPersona") &&
                    visible(&ventana, "filaPersona")->accessibleName() == m.nombre);
        visible(&ventana, "filaPersona")->setFocus(Qt::TabFocusReason);
        tecla(Qt::Key_Return);
        QTRY_VERIFY(visible(&ventana, "detallePersona"));
        QCOMPARE(bool(visible(&ventana, "invitar")), persona == QLatin1String("m-otro"));
        if (llegada != QLatin1String("intro")) {
            if (llegada == QLatin1String("enviar")) QVERIFY(tabHasta("invitar"));
            tecla(Qt::Key_1, Qt::ControlModifier);
            QTRY_VERIFY(!visible(&ventana, "detallePersona"));
            tecla(Qt::Key_6, Qt::ControlModifier);
            QTRY_VERIFY(visible(&ventana, "detallePersona"));
        }
        const QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable(falla));
        QCOMPARE(nombreDelFoco(), QStringLiteral("editar"));
        tecla(Qt::Key_Return);
        QTRY_VERIFY(hojaAlFrente());
        asentar();
        QCOMPARE(v.falso->llamadas("avisos").size(), 0);
    }

    // A member removed by keyboard from her page's "Editar" sheet, on the list filtered to her
    // or not: once the sheet and her page go, the window is the active one again by itself, with
    // the ring on the list's search (nobody else is listed) or on a person's row.
    void quitarPersonaDevuelveLaVentana_data() {
        QTest::addColumn<bool>("filtrada");
        QTest::newRow("lista filtrada") << true;
        QTest::newRow("lista entera") << false;
    }
    void quitarPersonaDevuelveLaVentana() {
        QFETCH(bool, filtrada);
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        tecla(Qt::Key_6, Qt::ControlModifier);
        ListaPersonas* lista = nullptr;
        QTRY_VERIFY((lista = ventana.findChild<ListaPersonas*>()) && lista->isVisible());
        const Miembro tomas = *miembro(*store, "m-tomas");
        if (filtrada) {
            lista->busqueda()->setText(tomas.nombre);
            QTRY_VERIFY(visible(&ventana, "filaPersona") &&
                        visible(&ventana, "filaPersona")->accessibleName() == tomas.nombre);
        }
        asentar();
        QWidget* fila = nullptr;
        for (QWidget* w : ventana.findChildren<FilaPersona*>())
            if (w->isVisible() && w->accessibleName() == tomas.nombre) fila = w;
        QVERIFY(fila);
        fila->setFocus(Qt::TabFocusReason);
        tecla(Qt::Key_Return);
        QTRY_VERIFY(visible(&ventana, "detallePersona"));
        QVERIFY(tabHasta("editar"));
        tecla(Qt::Key_Return);
        QTRY_VERIFY(hojaAlFrente());
        QPointer<QDialog> hoja = hojaAlFrente();
        asentar();
        QVERIFY(tabHasta("quitar"));
        tecla(Qt::Key_Space);
        QTRY_VERIFY(hojaAlFrente() && hojaAlFrente() != hoja);
        asentar();
        QVERIFY(tabHasta("quitarSi"));
        tecla(Qt::Key_Space);
        QTRY_VERIFY(!miembro(*store, "m-tomas"));
        QTRY_VERIFY(!hoja);
        QTRY_VERIFY2(QApplication::activeWindow() == &ventana,
                     qPrintable(QApplication::activeWindow()
                                    ? nombreEnFallo(QApplication::activeWindow())
                                    : QStringLiteral("(ninguna)")));
        const QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable(falla));
        QCOMPARE(nombreDelFoco(),
                 filtrada ? QStringLiteral("busqueda") : QStringLiteral("filaPersona"));
    }

    // On a people list taller than its window, Down from a person's row goes one row a press,
    // the page scrolling with it, down to the settings, never out of view and never onto a
    // control the next Down would change; Up brings it back.
    void flechasEnPersonasLlevanElAnillo() {
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        ventana.resize(800, 420);
        store->setSeccion(Seccion::personas);
        asentar();
        auto* area = ventana.findChild<ListaPersonas*>()->findChild<QScrollArea*>("desplazable");
        QVERIFY(area);
        // The list's first row, at the top.
        QWidget* fila = area->widget()->findChild<FilaPersona*>("filaPersona");
        for (FilaPersona* otra : area->widget()->findChildren<FilaPersona*>())
            if (otra->mapTo(area, QPoint()).y() < fila->mapTo(area, QPoint()).y()) fila = otra;
        fila->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(fila->hasFocus());
        // The rows top to bottom: each Down takes the next.
        QList<FilaPersona*> filas = area->widget()->findChildren<FilaPersona*>();
        filas.removeIf([](const FilaPersona* f) { return !f->isVisible(); });
        std::sort(filas.begin(), filas.end(), [area](const FilaPersona* a, const FilaPersona* b) {
            return a->mapTo(area, QPoint()).y() < b->mapTo(area, QPoint()).y();
        });
        QVERIFY(filas.size() > 4);
        for (qsizetype i = 1; i < filas.size(); ++i) {
            tecla(Qt::Key_Down);
            QVERIFY2(filas.at(i)->hasFocus(),
                     qPrintable(QStringLiteral("%1: %2").arg(i).arg(
                         nombreDelFoco() + " " + QApplication::focusWidget()->accessibleName())));
        }
        filas.first()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(filas.first()->hasFocus());
        for (const int t : {Qt::Key_Down, Qt::Key_Up}) {
            for (int i = 0; i < 40; ++i) {
                tecla(t);
                asentar();
                QWidget* f = QApplication::focusWidget();
                QVERIFY2(f && area->widget()->isAncestorOf(f), qPrintable(nombreDelFoco()));
                QVERIFY2(focoEnVista(area),
                         qPrintable(QStringLiteral("%1: %2").arg(i).arg(nombreDelFoco())));
                QVERIFY2(!qobject_cast<QComboBox*>(f), qPrintable(nombreDelFoco()));
            }
            QCOMPARE(area->verticalScrollBar()->value(),
                     t == Qt::Key_Down ? area->verticalScrollBar()->maximum() : 0);
        }
    }

    // A sheet opened from a row's context menu by keyboard (the Menu key, then "Editar…") shows
    // its first field's ring at once: a song's item, whose first field is "Cambiar".
    void hojaDelMenuConAnillo() {
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        ir(*store, Destino::aInstancia(domingo(*store)), Seccion::eventos);
        asentar();
        QWidget* cancion = nullptr;
        for (QWidget* w : visible(&ventana, "itinerario")->findChildren<QWidget*>())
            if (w->isVisible() && w->objectName().startsWith(QLatin1String("fila-")) &&
                w->findChild<QWidget*>("tono"))
                cancion = w;
        QVERIFY(cancion);
        cancion->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(cancion->hasFocus());
        alAbrirseMenu([](QMenu* menu) {
            menu->setActiveAction(accion(*menu, "editar"));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        tecla(Qt::Key_Menu);
        QTRY_VERIFY(hojaAlFrente());
        QTRY_COMPARE(nombreDelFoco(), QStringLiteral("cambiarCancion"));
        const QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable(falla));
    }

    // "Enviar invitaciones" goes once they are sent: the ring stays beside where it was, not on
    // a team's header further down.
    void enviarInvitacionesDejaElFocoCerca() {
        auto store = storeDemo(entorno_, hoy_);
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        abrirEquipo(*store);
        QWidget* enviar = visible(&ventana, "enviarInvitaciones");
        QVERIFY(enviar);
        enviar->setFocus(Qt::TabFocusReason);
        tecla(Qt::Key_Return);
        QTRY_VERIFY(!visible(&ventana, "enviarInvitaciones"));
        const QString falla = focoPerdido(Lugar::pagina);
        QVERIFY2(falla.isEmpty(), qPrintable(falla));
        QVERIFY2(!nombreDelFoco().startsWith(QLatin1String("cabecera-")),
                 qPrintable(nombreDelFoco()));
    }

    // Alt+V opens "Ver"; one Escape closes it and leaves the menu bar too: the keys go back to
    // the control that had them, whatever it does (the user's own place).
    void menuVerYEscape_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("Nuevo anuncio") << "nuevoAnuncio";
        QTest::newRow("No puedo") << "noPuedo";
    }
    void menuVerYEscape() {
        QFETCH(QString, control);
        auto store = demo();
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        asentar();
        QWidget* nuevo = visible(&ventana, control);
        nuevo->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(nuevo->hasFocus());
        tecla(Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        asentar();
        // Offscreen, the closed menu's window stays the active one: activated as one would.
        ventana.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        QTRY_COMPARE(nombreDelFoco(), control);
        asentar();
        QCOMPARE(nombreDelFoco(), control);
        QVERIFY(!ventana.menuBar()->hasFocus());
    }

    // A service planned by keyboard alone, on the scripted gateway, from signing in to the
    // invitations, a request approved and one rejected, and the section shortcuts: after every
    // step the focus is on a visible control of the page or sheet in front, with its ring, and
    // on the sidebar only where the user went.
    void planearPorTeclado_data() {
        QTest::addColumn<bool>("oscura");
        QTest::addColumn<bool>("largos");
        QTest::newRow("claro") << false << false;
        QTest::newRow("oscuro, nombres de 100 letras") << true << true;
    }
    void planearPorTeclado() {
        QFETCH(bool, oscura);
        QFETCH(bool, largos);
        const auto paleta = apariencia(oscura);
        StoreVivo v(entorno_);
        DatosIglesia datos = iglesiaDemo(entorno_, hoy_, true);
        datos.iglesia.id = "ig-a";
        datos.iglesia.correosActivos = true;
        Miembro ines(QStringLiteral("m-ines"), "ig-a", QStringLiteral("Inés Salas"),
                     QStringLiteral("ines@x.example"), RolApp::colaborador);
        ines.estado = Miembro::Estado::pendiente;
        datos.miembros.append(ines);
        if (largos) alargarNombres(datos);
        v.falso->datosDe.insert("ig-a", datos);
        v.falso->iglesias = {datos.iglesia};
        v.falso->usuario.reset();
        entorno_.fijarReloj(hoy_);
        VentanaPrincipal ventana(*v.store, false);
        mostrarActiva(ventana);
        QTRY_COMPARE(ventana.raiz()->faseMostrada(), Store::Fase::acceso);
        const auto paso = [&](const QString& nombre, Lugar lugar = Lugar::pagina) {
            const QString falla = focoPerdido(lugar);
            if (!falla.isEmpty()) qWarning("%s: %s", qPrintable(nombre), qPrintable(falla));
            return falla.isEmpty();
        };
        QVERIFY(paso("acceso"));

        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("daniel@x.example"));
        tecla(Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secreta 1"));
        tecla(Qt::Key_Return);
        QTRY_COMPARE(ventana.raiz()->faseMostrada(), Store::Fase::lista);
        QVERIFY(paso("entrar"));
        // Inicio opens on a card waiting for an answer, and one stray key answers nothing.
        QVERIFY(visible(&ventana, "noPuedo"));
        QVERIFY2(nombreDelFoco() != QLatin1String("noPuedo") &&
                     nombreDelFoco() != QLatin1String("confirmar"),
                 qPrintable(nombreDelFoco()));
        // "No puedo" on both cards in turn: each time the ring is on the next card, not on its
        // "No puedo".
        for (int quedan = 1; quedan >= 0; --quedan) {
            QVERIFY(tabHasta("noPuedo"));
            tecla(Qt::Key_Space);
            QTRY_COMPARE(porConfirmar(*v.store).size(), quedan);
            QVERIFY(paso(QStringLiteral("No puedo, quedan %1").arg(quedan)));
            if (quedan > 0) QCOMPARE(nombreDelFoco(), QStringLiteral("tarjetaConfirmar"));
        }

        tecla(Qt::Key_2, Qt::ControlModifier);
        QVERIFY(paso("Ctrl+2"));
        QVERIFY(tabHasta("nuevoEvento", true));
        tecla(Qt::Key_Return);
        QTRY_VERIFY(hojaAlFrente());
        QPointer<QDialog> hoja = hojaAlFrente();
        asentar();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Culto de Navidad"));
        // Published, so that the invitations go; the church's teams serve it, as proposed.
        QVERIFY(tabHasta("estado"));
        tecla(Qt::Key_Down);
        QVERIFY(paso("estado"));
        QVERIFY(tabHasta("equipo-e-alabanza"));
        QVERIFY(paso("equipo-e-alabanza"));
        tecla(Qt::Key_Return);
        QVERIFY(vuelveLaVentana(ventana, hoja));
        QTRY_COMPARE(ventana.raiz()->pila()->arriba()->titulo(),
                     QStringLiteral("Culto de Navidad"));
        QVERIFY(paso("Crear"));

        // "Agregar" → "Canción": the song searched, picked, put in E and added.
        QVERIFY(tabHasta("agregar"));
        alAbrirseMenu([](QMenu* menu) {
            menu->setActiveAction(accion(*menu, "cancion"));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        tecla(Qt::Key_Return);
        QTRY_VERIFY(hojaAlFrente());
        hoja = hojaAlFrente();
        asentar();
        QVERIFY(paso("hoja de canción"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("gracia"));
        tecla(Qt::Key_Down);
        tecla(Qt::Key_Return);
        QTRY_COMPARE(nombreDelFoco(), QStringLiteral("tono"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("E"));
        QVERIFY(paso("tono"));
        tecla(Qt::Key_Return);
        QVERIFY(vuelveLaVentana(ventana, hoja));
        QVERIFY(paso("canción agregada"));
        QCOMPARE(nombreDelFoco(), QStringLiteral("agregar"));

        // The Sunday service's team: each empty role assigned from its sheet.
        tecla(Qt::Key_2, Qt::ControlModifier);
        QVERIFY(paso("Ctrl+2, otra vez"));
        tecla(Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(ventana.raiz()->pila()->paginas().size(), 1);
        QVERIFY(paso("Atrás"));
        QVERIFY(tabHasta([](QWidget* w) {
            auto* fila = qobject_cast<FilaInstancia*>(w);
            return fila && fila->instancia().evento.id == QLatin1String("ev-domingo");
        }));
        tecla(Qt::Key_Return);
        QTRY_COMPARE(ventana.raiz()->pila()->arriba()->titulo(),
                     evento(*v.store, "ev-domingo")->titulo);
        QVERIFY(paso("Servicio dominical"));
        // The view's switch: the tab shown is its Tab stop, the arrows move to the other.
        QVERIFY(tabHasta([](QWidget* w) { return w->objectName().startsWith("segmento"); }, true));
        if (nombreDelFoco() == QLatin1String("segmento0")) tecla(Qt::Key_Right);
        QTRY_COMPARE(nombreDelFoco(), QStringLiteral("segmento1"));
        tecla(Qt::Key_Space);
        QTRY_VERIFY(visible(&ventana, "rol-r-teclado"));
        QVERIFY(paso("Equipo"));
        const QList<std::pair<QString, QString>> roles{{"r-teclado", "m-tomas"},
                                                       {"r-luces", "m-elena"}};
        for (const auto& [rol, persona] : roles) {
            QVERIFY(tabHasta("sinAsignar"));
            QVERIFY(visible(&ventana, "rol-" + rol)->isAncestorOf(QApplication::focusWidget()));
            tecla(Qt::Key_Return);
            QTRY_VERIFY(hojaAlFrente());
            hoja = hojaAlFrente();
            asentar();
            QVERIFY(paso("hoja de " + rol));
            QVERIFY(tabHasta("fila-" + persona));
            tecla(Qt::Key_Return);
            QTRY_VERIFY(asignacionDe(*v.store, persona, rol));
            QVERIFY(paso("asignado " + persona));
            // Closed by Esc once, by "Listo" the other time.
            if (rol == QLatin1String("r-luces")) QVERIFY(tabHasta("listo"));
            tecla(rol == QLatin1String("r-luces") ? Qt::Key_Return : Qt::Key_Escape);
            QVERIFY(vuelveLaVentana(ventana, hoja));
            QVERIFY(paso("rol " + rol));
            QVERIFY2(visible(&ventana, "rol-" + rol)->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(rol + ": " + nombreDelFoco()));
        }
        QVERIFY(tabHasta("enviarInvitaciones", true));
        QPointer<QWidget> enviar = QApplication::focusWidget();
        tecla(Qt::Key_Return);
        QTRY_COMPARE(v.falso->llamadas("avisos").size(), 1);
        QTRY_VERIFY(!enviar || !enviar->isVisible() || enviar->isEnabled());
        QVERIFY(paso("Enviar invitaciones"));
        QVERIFY2(!nombreDelFoco().startsWith(QLatin1String("cabecera-")),
                 qPrintable(nombreDelFoco()));

        // The requests: one approved, one rejected.
        tecla(Qt::Key_6, Qt::ControlModifier);
        QVERIFY(paso("Ctrl+6"));
        QVERIFY(tabHasta("aprobar"));
        tecla(Qt::Key_Space);
        QTRY_VERIFY(miembro(*v.store, "m-ines")->estado == Miembro::Estado::activo ||
                    miembro(*v.store, "m-paola")->estado == Miembro::Estado::activo);
        QVERIFY(paso("Aprobar"));
        QVERIFY(tabHasta("rechazar"));
        tecla(Qt::Key_Space);
        QTRY_VERIFY(!miembro(*v.store, "m-ines") || !miembro(*v.store, "m-paola"));
        QVERIFY(paso("Rechazar"));

        for (const int t : {Qt::Key_1, Qt::Key_3, Qt::Key_4, Qt::Key_5}) {
            tecla(t, Qt::ControlModifier);
            QVERIFY(paso(QStringLiteral("Ctrl+%1").arg(QChar(t))));
        }
        // Back to the sidebar's rows, where the arrows move and the focus stays.
        QVERIFY(tabHasta([](QWidget* w) { return qobject_cast<FilaBarra*>(w); }, true));
        QVERIFY(paso("barra", Lugar::barra));
        tecla(Qt::Key_Home);
        QVERIFY(paso("Inicio", Lugar::barra));
        tecla(Qt::Key_Down);
        QVERIFY(paso("Eventos", Lugar::barra));
        QCOMPARE(v.store->seccion(), Seccion::eventos);
    }

private:
    // The church's, its teams', roles', people's and events' names and places 100 letters long.
    static void alargarNombres(DatosIglesia& datos) {
        const auto largo = [](const QString& nombre) {
            const QString resto = QStringLiteral(
                " del Ministerio de la Iglesia Nueva Esperanza de la Ciudad de Monterrey, Nuevo "
                "León, en México y el mundo entero");
            return (nombre + resto).left(100);
        };
        datos.iglesia.nombre = largo(datos.iglesia.nombre);
        for (Equipo& e : datos.equipos)
            e.nombre = largo(e.nombre);
        for (RolEquipo& r : datos.roles)
            r.nombre = largo(r.nombre);
        for (Miembro& m : datos.miembros)
            m.nombre = largo(m.nombre);
        for (Evento& e : datos.eventos) {
            e.titulo = largo(e.titulo);
            e.lugar = largo(e.lugar);
        }
    }

    static bool asignacionDe(const Store& store, const QString& miembro, const QString& rol) {
        for (const Asignacion& a : store.datos().asignaciones)
            if (a.miembroID == miembro && a.rolID == rol) return true;
        return false;
    }
};

QTEST_MAIN(PruebaRecorridoTeclado)
#include "tst_recorrido_teclado.moc"
