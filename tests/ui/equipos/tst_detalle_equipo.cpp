// The team page: header texts, the cards by right (members, roles, services, announcements),
// folding, clicks and menus, the sheet keys, the compact layout, and a refused write on the
// scripted gateway.

#include "Contraste.h"
#include "StoreVivo.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Navegacion.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/TextoRecortado.h"
#include "MusicUI/equipos/DetalleEquipo.h"
#include "MusicUI/equipos/FormEquipo.h"
#include "MusicUI/equipos/FormRol.h"
#include "MusicUI/equipos/HojasIntegrantes.h"
#include "MusicUI/equipos/ListaEquipos.h"
#include "MusicUI/inicio/Anuncios.h"
#include "Pantallas.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using G = ServidorFalso::Guion;

namespace {

// Every date in these tests is counted from this fixed day, so none of them depends on the real
// clock. Sunday the 8th is kDia + 4, and the Sunday after it is kDia + 11.
const QDate kDia(2026, 3, 4); // a Wednesday

// Team A: m-lidcola (colaborador, leader), m-cola and five more (7 members); roles r-voz
// (max 2, three holders), r-gui (no max, two holders), r-bat (max 1, nobody). m-admin, m-org
// and m-lider (app role lider) are outside the team. Team B has nothing.
DatosIglesia iglesia(const QString& yo, const EntornoPrueba& prueba) {
    // The second argument names the member the data is seen as. It need not be one of the members
    // listed here: the server test passes "m-yo" and adds that person itself.
    DatosIglesia d(Iglesia("ig-a", "Iglesia"), yo);
    // The two leading spaces in María's name are deliberate input. The header has to skip them to
    // find "María", while her row shows the name exactly as stored.
    d.miembros = {
        Miembro("m-admin", "ig-a", "Ada Admin", "", RolApp::admin),
        Miembro("m-org", "ig-a", "Olga Org", "", RolApp::organizador),
        Miembro("m-lider", "ig-a", "Leo Líder", "", RolApp::lider),
        Miembro("m-lidcola", "ig-a", "  María José de la Concepción", "", RolApp::colaborador),
        Miembro("m-cola", "ig-a", "Celia Cola", "", RolApp::colaborador)};
    d.equipos = {Equipo("A", "ig-a", "Alabanza y Adoración Dominical", "#1E6BFF", "music.mic",
                        "Voces e instrumentos"),
                 Equipo("B", "ig-a", "Bienvenida", "#10B981", "hand.wave", "")};
    d.integrantes = {Integrante("A", "m-lidcola", true), Integrante("A", "m-cola", false)};
    // These five go in out of order, so the sorted rows the page shows cannot simply come from the
    // order of the data.
    for (const char* n : {"m-5", "m-6", "m-7", "m-3", "m-4"}) {
        d.miembros << Miembro(n, "ig-a", QString("persona ") + n, "", RolApp::colaborador);
        d.integrantes << Integrante("A", n, false);
    }
    RolEquipo voz("r-voz", "A", "Voz", 2);
    d.roles = {voz, RolEquipo("r-gui", "A", "Guitarra", std::nullopt),
               RolEquipo("r-bat", "A", "Batería", 1)};
    // m-admin holds two roles of a team it does not belong to, and the role counts include it: Voz
    // has m-cola, m-3 and m-admin, hence "3/2", over its maximum of 2.
    d.miembroRoles = {
        {"m-cola", {"r-voz", "r-gui"}}, {"m-3", {"r-voz"}}, {"m-admin", {"r-voz", "r-gui"}}};
    // Weekly on Sundays (assignments of the first date carry no date key) at 10:00 for A, from the
    // coming Sunday: five dates in the window.
    const QDateTime domingo = prueba.local(kDia.addDays(4), 10);
    Evento serie("ev", "ig-a", "Servicio dominical con un título muy largo que no cabe",
                 Evento::Tipo::servicio, domingo, domingo.addSecs(3600), "Templo",
                 Evento::Estado::publicado, Repeticion::semanal, {"A"});
    // Starts two hours after the first Sunday service and belongs to B alone, so it must be
    // missing from A's card and be the single date on B's.
    Evento otro("ev-b", "ig-a", "Solo de B", Evento::Tipo::servicio, domingo.addSecs(7200),
                domingo.addSecs(9000), "", Evento::Estado::publicado, Repeticion::ninguna, {"B"});
    d.eventos = {serie, otro};
    // No date is given, so the assignment belongs to the first Sunday only and the second one
    // reads "sin asignar".
    Asignacion a1("as1", "ev", "m-cola", "A", "r-voz", Asignacion::Estado::confirmado);
    a1.notificadaEn = domingo.addDays(-3);
    Asignacion a2("as2", "ev", "m-3", "A", "r-voz", Asignacion::Estado::pendiente);
    a2.notificadaEn = domingo.addDays(-3);
    // Same event and person but assigned for team B. If A's card counted it, the first Sunday
    // would read "2 de 3 confirmados" instead of "1 de 2".
    Asignacion deB("as3", "ev", "m-3", "B", std::nullopt, Asignacion::Estado::confirmado);
    deB.notificadaEn = domingo.addDays(-3);
    d.asignaciones = {a1, a2, deB};
    return d;
}

// Each announcement is n minutes younger than creado, so among unpinned ones the highest n is the
// newest. The number also makes the id that the order checks look for, "an-2" for n = 2.
Anuncio anuncio(int n, const QString& equipo, bool fijado, const QDateTime& creado) {
    Anuncio a(QString("an-%1").arg(n), QString("Aviso %1").arg(n), "Texto", "m-admin", fijado,
              creado.addSecs(n * 60));
    a.audiencia = Anuncio::Audiencia::equipo;
    a.equipoID = equipo;
    return a;
}

// Visibility is judged relative to w, so a row folded away inside w is left out even though
// findChildren still finds it. The result follows the order of the child widgets, which the
// callers read as the order on the page. A null name matches widgets of any name, which is how the
// announcement cards are collected.
template <typename T> QList<T*> visibles(const QWidget* w, const QString& nombre) {
    QList<T*> r;
    for (T* x : w->findChildren<T*>(nombre))
        if (x->isVisibleTo(w)) r.append(x);
    return r;
}

// Every row must contain a QLabel with the given name: the lookup result is used without a null
// check, so a missing label crashes the test instead of failing it.
QStringList textos(const QList<FilaPulsable*>& filas, const QString& etiqueta) {
    QStringList r;
    for (FilaPulsable* f : filas)
        r << f->findChild<QLabel*>(etiqueta)->text();
    return r;
}

// Takes ownership of the menu and deletes it once the texts are copied, so callers can pass a
// parentless one straight from crearMenu(nullptr). A null menu and an empty one both give an empty
// list. The texts keep their "&" mnemonics.
QStringList acciones(QMenu* menu) {
    QStringList r;
    if (!menu) return r;
    for (QAction* a : menu->actions())
        r << a->text();
    delete menu;
    return r;
}

} // namespace

// Qt Test runs each private slot as a test, once for every row of the matching _data slot where
// there is one. The tests share only the environment; each builds its own store and page, so what
// one writes does not reach the next. The page holds a reference to its store, which is why the
// store is declared first and destroyed last.
class PruebaDetalleEquipo : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    // Builds a fresh store at noon on kDia, seen as the given member. Noon matters to the checks
    // on dates: the first service is still four days ahead.
    std::unique_ptr<Store> store(const QString& yo) {
        return storeDemo(prueba, prueba.local(kDia, 12), iglesia(yo, prueba));
    }

    // Gives null when the page has no panel of that name. The panel belongs to the page, so the
    // pointer is good only while the page lives.
    static PanelEquipo* panel(const DetalleEquipo& v, const char* nombre) {
        return v.findChild<PanelEquipo*>(nombre);
    }

private slots:
    // Runs once before the first test. The default locale only reaches QLocale objects created
    // afterwards, so it has to be set before any page exists.
    void initTestCase() {
        QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
        Estilo::setAnimaciones(false);
    }

    void textosDeLaCabecera_data() {
        QTest::addColumn<QStringList>("nombres");
        QTest::addColumn<QString>("lideres");
        QTest::newRow("ninguno") << QStringList{} << "";
        QTest::newRow("uno") << QStringList{"Ana María"} << "Líder: Ana";
        QTest::newRow("dos") << QStringList{"Ana María", "  Beto"} << "Líderes: Ana, Beto";
        // A name made only of spaces still takes its place in the list, leaving the gap between
        // the commas, and still counts towards the plural.
        QTest::newRow("solo espacios")
            << QStringList{"Ana", "   ", "Ceci"} << "Líderes: Ana, , Ceci";
    }
    // The leaders' text depends on the row; the other checks are fixed and repeat for each. The
    // singular is used for exactly 1, so 0 takes the plural. In estadoServicio the confirmed count
    // comes before the total, and a total of 0 switches the text to "sin asignar".
    void textosDeLaCabecera() {
        QFETCH(QStringList, nombres);
        QFETCH(QString, lideres);
        QList<Miembro> gente;
        for (const QString& n : nombres)
            gente << Miembro("x", "ig", n, "", RolApp::colaborador);
        QCOMPARE(DetalleEquipo::textoLideres(gente), lideres);
        QCOMPARE(DetalleEquipo::textoIntegrantes(0), QStringLiteral("0 integrantes"));
        QCOMPARE(DetalleEquipo::textoIntegrantes(1), QStringLiteral("1 integrante"));
        QCOMPARE(DetalleEquipo::estadoServicio("10:00", 0, 0),
                 QStringLiteral("10:00 · sin asignar"));
        QCOMPARE(DetalleEquipo::estadoServicio("10:00", 1, 3),
                 QStringLiteral("10:00 · 1 de 3 confirmados"));
    }

    // What each right offers on the page and its cards.
    void derechos_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("gestiona");
        QTest::addColumn<bool>("anuncia");
        QTest::newRow("admin") << "m-admin" << true << true;
        QTest::newRow("organizador") << "m-org" << true << true;
        // This row and the next hold the two rights apart: leading the team lets a colaborador
        // manage it but not announce, while the app role lider lets someone outside announce but
        // not manage.
        QTest::newRow("colaborador líder del equipo") << "m-lidcola" << true << false;
        QTest::newRow("líder de fuera") << "m-lider" << false << true;
        QTest::newRow("colaborador") << "m-cola" << false << false;
    }
    // Walks the page once per kind of user: first which controls exist, then the menus, then what
    // a click does. The clicks come last because they open sheets or move the route.
    void derechos() {
        QFETCH(QString, yo);
        QFETCH(bool, gestiona);
        QFETCH(bool, anuncia);
        auto s = store(yo);
        // The route read after the click is the one of this section, so the section is made
        // current before the page exists.
        s->setSeccion(Seccion::equipos);
        DetalleEquipo v(*s, "A");
        mostrar(v);
        QCOMPARE(v.titulo(), QStringLiteral("Alabanza y Adoración Dominical"));
        QCOMPARE(v.barra().size(), gestiona ? 1 : 0);
        // findChild also finds hidden widgets, so comparing with nullptr demands that a control
        // the user has no right to is not created at all.
        QCOMPARE(v.findChild<QToolButton*>("agregarIntegrantes") != nullptr, gestiona);
        QCOMPARE(v.findChild<QToolButton*>("nuevoRol") != nullptr, gestiona);
        QCOMPARE(v.findChild<QPushButton*>("nuevoAnuncio") != nullptr, anuncia);
        QCOMPARE(v.findChild<QLabel*>("textoSinAnuncios")->text(),
                 anuncia ? QStringLiteral("Publica avisos para el equipo: ensayos, cambios, "
                                          "recordatorios. Los verán en su Inicio.")
                         : QStringLiteral("Aquí verás los avisos de los líderes del equipo."));

        const QList<FilaPulsable*> gente =
            visibles<FilaPulsable>(panel(v, "panelIntegrantes"), "integrante");
        QStringList menu{"&Ver perfil"};
        if (gestiona)
            menu << "&Roles y liderazgo…"
                 << "&Quitar del equipo";
        // crearMenu gets no parent here; acciones() deletes what it returns.
        QCOMPARE(acciones(gente.first()->crearMenu(nullptr)), menu);
        const QList<FilaPulsable*> roles = visibles<FilaPulsable>(panel(v, "panelRoles"), "rol");
        QCOMPARE(roles.first()->pulsable(), gestiona);
        // Without the right to manage, a role row has nothing to offer: no menu or an empty one
        // both satisfy this check.
        QCOMPARE(acciones(roles.first()->crearMenu(nullptr)),
                 gestiona ? QStringList({"&Editar rol", "&Borrar rol"}) : QStringList());

        // A click on a member: the sheet for managers, the person's page for the others.
        QTest::mouseClick(gente.at(1), Qt::LeftButton, {}, QPoint(5, 5));
        if (gestiona) {
            QVERIFY(v.hojaIntegrante());
            // Row 1 is m-cola: the leader takes row 0 and "Celia Cola" sorts first among the rest.
            QCOMPARE(v.hojaIntegrante()->miembro().id, QStringLiteral("m-cola"));
            // The sheet opens over the page, so the route must stay as it was.
            QVERIFY(s->ruta(Seccion::equipos).isEmpty());
        } else {
            QVERIFY(!v.hojaIntegrante());
            QCOMPARE(s->ruta(Seccion::equipos), QList<Destino>{Destino::aPersona("m-cola")});
        }
        // A click on a role opens it only for managers, as an existing role.
        QTest::mouseClick(roles.first(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(v.hojaRol() != nullptr, gestiona);
        if (gestiona) QVERIFY(!v.hojaRol()->nuevo());
    }

    // On a dark desktop the texts in the brand colour ("Ver los 7", the panels' actions) take
    // its light tint and stay readable.
    void marcaLegibleEnOscuro() {
        auto s = store("m-admin");
        // Has to be in place before the page is built, and stays alive until the test ends, so
        // that both the building and the contrast check see the dark palette.
        const PaletaDeApp oscura(paletaOscura(QApplication::palette()));
        DetalleEquipo v(*s, "A");
        mostrar(v);
        // Makes sure the fold button is on screen; otherwise the contrast check could pass without
        // having looked at it.
        QVERIFY(v.findChild<QPushButton*>("verIntegrantes")->isVisible());
        QCOMPARE(marcaTenue(v), QStringList());
    }

    // Header, members folded at six, role counts against their maximum, leaders first.
    void cabeceraYTarjetas() {
        auto s = store("m-admin");
        DetalleEquipo v(*s, "A");
        mostrar(v);
        QCOMPARE(v.findChild<QLabel*>("resumen")->text(),
                 QStringLiteral("7 integrantes  ·  Líder: María"));
        QVERIFY(v.findChild<Avatares*>("caras")->isVisible());
        PanelEquipo* gente = panel(v, "panelIntegrantes");
        // The panel's figure is the whole team, 7, even while only 6 rows are on show.
        QCOMPARE(gente->detalle(), std::optional<QString>("7"));
        QList<FilaPulsable*> filas = visibles<FilaPulsable>(gente, "integrante");
        QCOMPARE(filas.size(), 6);
        QCOMPARE(textos(filas, "nombre").first(), QStringLiteral("  María José de la Concepción"));
        QVERIFY(filas.first()->findChild<QLabel*>("lider"));
        // Plain order after the leader: upper case before lower case.
        QCOMPARE(textos(filas, "nombre").mid(1),
                 QStringList(
                     {"Celia Cola", "persona m-3", "persona m-4", "persona m-5", "persona m-6"}));
        // Roles follow the order of the rows above. Leading the team is not a role, so the leader
        // in row 0 reads "Sin rol".
        QCOMPARE(textos(filas, "roles"),
                 QStringList({"Sin rol", "Voz, Guitarra", "Voz", "Sin rol", "Sin rol", "Sin rol"}));
        auto* mas = gente->findChild<QPushButton*>("verIntegrantes");
        QCOMPARE(mas->text(), QStringLiteral("Ver los 7"));
        QTest::mouseClick(mas, Qt::LeftButton);
        asentar();
        QCOMPARE(visibles<FilaPulsable>(gente, "integrante").size(), 7);
        // The button is looked up again instead of going through mas, since its text changes with
        // the unfolding and the card may have been rebuilt.
        QCOMPARE(gente->findChild<QPushButton*>("verIntegrantes")->text(),
                 QStringLiteral("Ver menos"));

        const QList<FilaPulsable*> roles = visibles<FilaPulsable>(panel(v, "panelRoles"), "rol");
        // A role with a maximum shows holders/maximum, one without shows the bare count. The
        // maximum is not a limit on the display: Voz stands at 3/2.
        QCOMPARE(textos(roles, "cuenta"), QStringList({"3/2", "2", "0/1"}));
        const auto tinta = [&](int i) {
            return roles.at(i)->findChild<QLabel*>("cuenta")->palette().color(QPalette::WindowText);
        };
        // The scheme's orange for text, which reads on the row.
        const QColor naranja = Estilo::naranja(roles.at(0)->palette());
        // Voz, with 3 holders for a maximum of 2, is over and turns orange; Batería, at 0/1, must
        // keep another colour.
        QCOMPARE(tinta(0), naranja);
        QVERIFY(tinta(2) != naranja);
        QVERIFY(!panel(v, "panelRoles")->detalle());

        // A member taken out from the menu goes at once; the view keeps everything unfolded.
        QMenu* menu = visibles<FilaPulsable>(gente, "integrante").at(1)->crearMenu(&v);
        menu->actions().last()->trigger();
        delete menu;
        asentar();
        // m-cola leaves the team but stays a member of the church, which the dereference of
        // miembro() relies on.
        QVERIFY(!integrantes(*s, "A").contains(*miembro(*s, QString("m-cola"))));
        QCOMPARE(visibles<FilaPulsable>(gente, "integrante").size(), 6);
        QCOMPARE(gente->detalle(), std::optional<QString>("6"));
        // Six members fit without folding, so the button goes away together with the seventh.
        QVERIFY(!gente->findChild<QPushButton*>("verIntegrantes"));
        // Leaving the team also drops the roles held in it: m-cola had Voz and Guitarra, so 3/2
        // becomes 2/2 and 2 becomes 1.
        QCOMPARE(textos(visibles<FilaPulsable>(panel(v, "panelRoles"), "rol"), "cuenta"),
                 QStringList({"2/2", "1", "0/1"}));
        // Deleting a role from its menu.
        menu = visibles<FilaPulsable>(panel(v, "panelRoles"), "rol").first()->crearMenu(&v);
        // The first role is Voz and the last action is "Borrar rol"; Guitarra and Batería remain.
        menu->actions().last()->trigger();
        delete menu;
        asentar();
        QCOMPARE(visibles<FilaPulsable>(panel(v, "panelRoles"), "rol").size(), 2);
    }

    // A member's and a role's row keep their avatar, names and counts clear of the ring they
    // draw along their edge when focused: it crossed the avatar and ran along the name.
    void filasLibresDelAnillo() {
        auto s = store("m-admin");
        DetalleEquipo v(*s, "A");
        mostrar(v);
        const QList<FilaPulsable*> filas =
            visibles<FilaPulsable>(panel(v, "panelIntegrantes"), "integrante") +
            visibles<FilaPulsable>(panel(v, "panelRoles"), "rol");
        // Six member rows, the seventh being folded away, plus three roles. The count keeps the
        // loop below from passing on an empty list.
        QCOMPARE(filas.size(), 9);
        for (FilaPulsable* f : filas)
            QVERIFY2(bajoElAnillo(f).isEmpty(),
                     qPrintable(f->accessibleName() + ": " + bajoElAnillo(f).join(", ")));
    }

    // The next four dates of the team, with its own assignments only; a click opens the date.
    void servicios() {
        auto s = store("m-admin");
        s->setSeccion(Seccion::equipos);
        DetalleEquipo v(*s, "A");
        mostrar(v);
        const QList<FilaPulsable*> filas =
            visibles<FilaPulsable>(panel(v, "panelServicios"), "servicio");
        // The weekly series has more dates than this; the card stops at four.
        QCOMPARE(filas.size(), 4);
        // m-cola has confirmed and m-3 is still pending, which gives 1 of 2.
        QCOMPARE(filas.first()->findChild<QLabel*>("estado")->text(),
                 QStringLiteral("10:00 · 1 de 2 confirmados"));
        QCOMPARE(filas.at(1)->findChild<QLabel*>("estado")->text(),
                 QStringLiteral("10:00 · sin asignar"));
        auto* titulo = filas.first()->findChild<TextoRecortado*>("titulo");
        // The long title has to be cut to a single line instead of wrapping.
        QCOMPARE(titulo->lineasMostradas().size(), 1);
        QTest::mouseClick(filas.at(1), Qt::LeftButton, {}, QPoint(5, 5));
        const QList<Destino> ruta = s->ruta(Seccion::equipos);
        QCOMPARE(ruta.size(), 1);
        QCOMPARE(ruta.first().caso, Destino::Caso::instancia);
        // All dates of the series share one event id, so the destination must carry the date as
        // well. The second row is Sunday the 15th at 10:00, kDia + 11.
        QCOMPARE(ruta.first().instancia.fecha, prueba.local(kDia.addDays(11), 10));

        // Team B: its one date, nobody, no roles.
        DetalleEquipo b(*s, "B");
        mostrar(b);
        QCOMPARE(visibles<FilaPulsable>(panel(b, "panelServicios"), "servicio").size(), 1);
        QCOMPARE(panel(b, "panelIntegrantes")->detalle(), std::optional<QString>("0"));
        QVERIFY(b.findChild<QLabel*>("sinIntegrantes"));
        QVERIFY(b.findChild<QLabel*>("sinRoles"));
        QCOMPARE(b.findChild<QLabel*>("resumen")->text(), QStringLiteral("0 integrantes"));
        // Unlike the buttons tied to a right, the strip of faces exists even with nobody in the
        // team and is only hidden.
        QVERIFY(!b.findChild<Avatares*>("caras")->isVisible());
    }

    // A focused service row shows its ring over its date tile too, which reaches the row's edge,
    // in light and dark.
    void anilloSobreLaFecha_data() { filasClaroYOscuro(); }
    void anilloSobreLaFecha() {
        QFETCH(bool, oscura);
        // Held for the whole test so that the page is built and drawn in the light or dark scheme
        // of the row.
        const auto paleta = apariencia(oscura);
        auto s = store("m-admin");
        DetalleEquipo v(*s, "A");
        // The window must be active, because a widget only receives keyboard focus inside an
        // active window.
        mostrarActiva(v);
        FilaPulsable* fila = visibles<FilaPulsable>(panel(v, "panelServicios"), "servicio").first();
        auto* mosaico = fila->findChild<FechaMosaico*>();
        QVERIFY(mosaico);
        // The ring's line down the tile's leading edge, away from its rounded corners.
        const QRect tile = mosaico->geometry();
        // Compares a strip 3 pixels wide that leaves out 10 pixels at each end: a tile 50 high
        // would be read over its middle 30.
        const int cambio =
            cambioAlEnfocar(fila, nullptr, QRect(tile.x(), tile.y() + 10, 3, tile.height() - 20));
        QVERIFY2(cambio > kFocoVisible, qPrintable(QString::number(cambio)));
    }

    // The services card counts 60 whole days from the start of today: a date earlier today
    // is in, one on the 60th day after today is out whatever its hour.
    void ventanaDeServicios_data() {
        QTest::addColumn<QByteArray>("zona");
        QTest::newRow("Monterrey") << QByteArray("America/Monterrey");
        // New York puts its clocks forward on 8 March 2026, inside the window, so 60 calendar days
        // there are one hour short of 60 × 24. Monterrey keeps the same offset throughout.
        QTest::newRow("Nueva York (cambia de horario)") << QByteArray("America/New_York");
    }
    void ventanaDeServicios() {
        QFETCH(QByteArray, zona);
        EntornoPrueba entorno{QTimeZone(zona)};
        // An unknown zone name gives an invalid QTimeZone; stopping here tells a system without
        // that zone from an error in the window.
        QVERIFY(entorno.zona().isValid());
        DatosIglesia d = iglesia("m-admin", entorno);
        // The id doubles as the title, so the accessible names of the rows can be compared with
        // the ids directly. The event has no end, does not repeat and belongs to B.
        const auto unaVez = [&](const char* id, const QDateTime& cuando) {
            return Evento(id, "ig-a", id, Evento::Tipo::servicio, cuando, std::nullopt, "",
                          Evento::Estado::publicado, Repeticion::ninguna, {"B"});
        };
        // With today as day 0 the window covers days 0 to 59. The clock stands at noon, so
        // "temprano" at 8:00 has already passed and still counts. "ultimo" falls at 23:00 on 2
        // May, day 59. "fuera", at 9:00 on 3 May, is less than 60 × 24 hours from noon today, so a
        // window measured from the current time would wrongly let it in.
        d.eventos = {unaVez("temprano", entorno.local(kDia, 8)),
                     unaVez("ultimo", entorno.local(kDia.addDays(59), 23)),
                     unaVez("fuera", entorno.local(kDia.addDays(60), 9))};
        auto s = storeDemo(entorno, entorno.local(kDia, 12), d);
        DetalleEquipo v(*s, "B");
        mostrar(v);
        QStringList nombres;
        for (FilaPulsable* f : visibles<FilaPulsable>(panel(v, "panelServicios"), "servicio"))
            nombres << f->accessibleName();
        QCOMPARE(nombres, (QStringList{"temprano", "ultimo"}));
    }

    // Five announcements show whole; a sixth folds them, pinned ones first on their tint.
    void anuncios() {
        auto s = store("m-admin");
        const QDateTime ahora = prueba.local(kDia, 12);
        DatosIglesia d = s->datos();
        for (int n = 1; n <= 5; ++n)
            d.anuncios << anuncio(n, "A", n == 2, ahora.addDays(-1));
        // The newest of all, but for team B: it must neither raise A's count to 6 nor trigger the
        // folding.
        d.anuncios << anuncio(9, "B", false, ahora);
        auto conCinco = storeDemo(prueba, ahora, d);
        DetalleEquipo v(*conCinco, "A");
        mostrar(v);
        PanelEquipo* p = panel(v, "panelAnuncios");
        QCOMPARE(p->detalle(), std::optional<QString>("5"));
        QList<TarjetaAnuncio*> tarjetas = visibles<TarjetaAnuncio>(p, QString());
        QCOMPARE(tarjetas.size(), 5);
        // an-2 is the only pinned one and leads; an-5 follows as the newest of the rest, five
        // minutes younger than the base time.
        QCOMPARE(tarjetas.first()->anuncio().id, QStringLiteral("an-2"));
        QCOMPARE(tarjetas.at(1)->anuncio().id, QStringLiteral("an-5"));
        QCOMPARE(visibles<QWidget>(p, "anuncioFijado").size(), 1);
        // Dividers go between cards only, so five cards have four.
        QCOMPARE(visibles<QWidget>(p, "divisor").size(), 4);
        QVERIFY(!p->findChild<QPushButton*>("verAnuncios"));

        d.anuncios << anuncio(6, "A", false, ahora);
        auto conSeis = storeDemo(prueba, ahora, d);
        DetalleEquipo w(*conSeis, "A");
        mostrar(w);
        p = panel(w, "panelAnuncios");
        QCOMPARE(visibles<TarjetaAnuncio>(p, QString()).size(), 5);
        auto* mas = p->findChild<QPushButton*>("verAnuncios");
        QCOMPARE(mas->text(), QStringLiteral("Ver los 6 anuncios"));
        QTest::mouseClick(mas, Qt::LeftButton);
        asentar();
        QCOMPARE(visibles<TarjetaAnuncio>(p, QString()).size(), 6);
        QVERIFY(w.todosAnuncios());
        QTest::mouseClick(w.findChild<QPushButton*>("nuevoAnuncio"), Qt::LeftButton);
        QVERIFY(w.hojaAnuncio());
        // The form opened from a team's page starts out addressed to that team.
        QCOMPARE(w.hojaAnuncio()->anuncio().equipoID, std::optional<QString>("A"));
    }

    // The last column tells whether the page uses up the key. A key it knows is cleared even if
    // there is nobody or no role to open it on; one meant for another screen stays in the store.
    void clavesDeHoja_data() {
        QTest::addColumn<QString>("equipo");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("abre");
        QTest::addColumn<bool>("limpia");
        QTest::newRow("equipo") << "A"
                                << "equipo"
                                << "formEquipo" << true;
        QTest::newRow("integrantes") << "A"
                                     << "integrantes"
                                     << "hojaAgregarIntegrantes" << true;
        QTest::newRow("integrante") << "A"
                                    << "integrante"
                                    << "hojaIntegrante" << true;
        QTest::newRow("integrante sin gente") << "B"
                                              << "integrante"
                                              << "" << true;
        QTest::newRow("rol") << "A"
                             << "rol"
                             << "formRol" << true;
        QTest::newRow("rol sin roles") << "B"
                                       << "rol"
                                       << "" << true;
        QTest::newRow("anuncio") << "B"
                                 << "anuncio"
                                 << "formAnuncio" << true;
        QTest::newRow("de otra pantalla") << "A"
                                          << "persona"
                                          << "" << false;
    }
    void clavesDeHoja() {
        QFETCH(QString, equipo);
        QFETCH(QString, clave);
        QFETCH(QString, abre);
        QFETCH(bool, limpia);
        // The keys open whatever the right.
        auto s = store("m-cola");
        // Set before the page is built, since the page takes the key up as it starts.
        s->setHojaInicial(clave);
        DetalleEquipo v(*s, equipo);
        mostrar(v);
        asentar();
        QCOMPARE(s->hojaInicial().has_value(), !limpia);
        QList<QDialog*> hojas = v.findChildren<QDialog*>();
        // Counts dialogs of any kind under the page, so a second sheet opened by mistake would
        // fail too.
        QCOMPARE(hojas.size(), abre.isEmpty() ? 0 : 1);
        if (abre.isEmpty()) return;
        if (abre == QLatin1String("formAnuncio"))
            QVERIFY(v.hojaAnuncio());
        else
            QCOMPARE(hojas.first()->objectName(), abre);
        // The key opens an existing role, not the blank form behind the new-role button.
        if (clave == QLatin1String("rol")) QVERIFY(!v.hojaRol()->nuevo());
        // With no person named by the key, the sheet opens on the leader, who is also the first
        // row.
        if (clave == QLatin1String("integrante"))
            QCOMPARE(v.hojaIntegrante()->miembro().id, QStringLiteral("m-lidcola"));
    }

    // Long names wrap in the narrow column, and their rows grow to show every line.
    void nombresLargosCrecen() {
        // The names are changed in the data before the store exists, so the page lays the long
        // texts out from the start.
        DatosIglesia d = iglesia("m-admin", prueba);
        for (Miembro& m : d.miembros)
            if (m.id == "m-cola") m.nombre = "Guadalupe María José de la Concepción Hernández";
        d.roles[0].nombre = "Voz principal y dirección de la alabanza dominical";
        auto s = storeDemo(prueba, prueba.local(kDia, 12), d);
        DetalleEquipo v(*s, "A");
        v.resize(1200, 900);
        mostrar(v);
        // Set again after showing, so that the widths measured below belong to a page of 1200
        // whatever size mostrar() left.
        v.resize(1200, 900);
        asentar();
        for (FilaPulsable* fila :
             visibles<FilaPulsable>(panel(v, "panelIntegrantes"), "integrante"))
            for (QLabel* l : fila->findChildren<QLabel*>())
                if (l->wordWrap())
                    QVERIFY2(l->height() >= l->heightForWidth(l->width()),
                             qPrintable(l->text() + QString(" %1 < %2 at %3")
                                                        .arg(l->height())
                                                        .arg(l->heightForWidth(l->width()))
                                                        .arg(l->width())));
        for (FilaPulsable* fila : visibles<FilaPulsable>(panel(v, "panelRoles"), "rol")) {
            QLabel* l = fila->findChild<QLabel*>("nombre");
            QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->text()));
        }
        // The page of the narrowest window beside the sidebar needs no sideways scrolling.
        v.resize(760, 900);
        asentar();
        // A scroll bar whose maximum is 0 has nowhere to go, which means the content fits the
        // width.
        QCOMPARE(v.findChild<QScrollArea*>("desplazable")->horizontalScrollBar()->maximum(), 0);
    }

    void compacto() {
        auto s = store("m-admin");
        DetalleEquipo v(*s, "A");
        mostrar(v);
        auto* zona = v.findChild<QWidget*>("lateral")->parentWidget();
        // The same layout object is kept and only its direction changes; the pointer is read again
        // after the switch, so replacing the layout would break this test.
        auto* caja = qobject_cast<QBoxLayout*>(zona->layout());
        QCOMPARE(caja->direction(), QBoxLayout::LeftToRight);
        QCOMPARE(v.findChild<QWidget*>("lateral")->width(), 330);
        v.forzarCompacto(true);
        asentar();
        QCOMPARE(caja->direction(), QBoxLayout::TopToBottom);
        QVERIFY(!v.findChild<Avatares*>("caras")->isVisible());
        // In one column the announcements come first and the side cards follow below them.
        QVERIFY(panel(v, "panelAnuncios")->geometry().bottom() <
                v.findChild<QWidget*>("lateral")->geometry().top());
        // A change of the store keeps the layout.
        hacerLider(*s, "m-cola", "A", true);
        asentar();
        QVERIFY(!v.findChild<Avatares*>("caras")->isVisible());
        QCOMPARE(v.findChild<QLabel*>("resumen")->text(),
                 QStringLiteral("7 integrantes  ·  Líderes: María, Celia"));
    }

    // The new-role button opens a blank role; the role form writes through the gateway, and a
    // refused membership comes back out of the page with the reload.
    void escriturasEnElServidor() {
        EntornoPrueba entorno;
        StoreVivo vivo(entorno);
        vivo.falso->datosDe.insert("ig-a", iglesia("m-yo", entorno));
        // A reference into the gateway's own data: members added through it are there when
        // arrancar() loads the church.
        DatosIglesia& d = vivo.falso->datosDe["ig-a"];
        // The fixture has no "m-yo", so it is added here as organizador, the app role that makes
        // the page offer the new-role button.
        Miembro yo("m-yo", "ig-a", "Yo", "", RolApp::organizador);
        yo.perfilID = "u1";
        d.miembros << yo;
        vivo.falso->iglesias = {Iglesia("ig-a", "Iglesia")};
        esperar(vivo.store->arrancar());
        QCOMPARE(vivo.store->fase(), Store::Fase::lista);
        // Forgets the calls made while starting, leaving only what the page causes.
        vivo.falso->limpiarRegistro();
        Store& s = *vivo.store;
        DetalleEquipo v(s, "A");
        mostrar(v);
        QTest::mouseClick(v.findChild<QToolButton*>("nuevoRol"), Qt::LeftButton);
        FormRol* hoja = v.hojaRol();
        QVERIFY(hoja && hoja->nuevo());
        QCOMPARE(hoja->windowTitle(), QStringLiteral("Nuevo rol"));
        hoja->campoNombre()->campo()->setText("Teclado");
        // setText() does not emit textEdited, which Qt keeps for typing by the user, so the signal
        // is sent by hand for the form to take the change as an edit.
        emit hoja->campoNombre()->campo()->textEdited("Teclado");
        // The field accepts text around the number: "3 personas" is written as 3.
        hoja->campoMaximo()->campo()->setText("3 personas");
        emit hoja->campoMaximo()->campo()->textEdited("3 personas");
        // Position 1 is Guitarra, following the order of the roles in the data; the space bar
        // ticks it.
        hoja->combinaciones().at(1)->setFocus();
        QTest::keyClick(hoja->combinaciones().at(1), Qt::Key_Space);
        QTest::mouseClick(hoja->botonGuardar(), Qt::LeftButton);
        asentar();
        // Waits, for up to 10 seconds, until no write is on its way; only then is the gateway's
        // record complete.
        QTRY_COMPARE_WITH_TIMEOUT(s.enCamino(), 0, 10000);
        // The id is made when the form saves, so it is read from the store, where the new role
        // comes last.
        const QString nuevo = rolesDe(s, "A").last().id;
        // A combination holds in both directions, so one save sends two writes: the new role
        // listing r-gui, then r-gui listing the new role. The "-" stands for Guitarra having no
        // maximum.
        QCOMPARE(vivo.falso->llamadas("guardarRol"),
                 QStringList({"guardarRol(" + nuevo + ", Teclado, 3, [r-gui], ig-a)",
                              "guardarRol(r-gui, Guitarra, -, [" + nuevo + "], ig-a)"}));
        QCOMPARE(visibles<FilaPulsable>(panel(v, "panelRoles"), "rol").size(), 4);

        // The refusal waits behind a gate, so the page is seen with the new member first.
        auto compuerta = std::make_shared<Compuerta>();
        // The script is set before the call it answers. The gate is shared by the script and the
        // test, which decides when the refusal is let through.
        vivo.falso->guionar(
            "agregar", G{.compuerta = compuerta, .error = ServidorFalso::fallo("Sin permiso.")});
        agregar(s, {"m-org"}, "A");
        asentar();
        // The page shows the eighth member before the server has answered. Without the gate the
        // refusal could arrive first and this state would be missed.
        QCOMPARE(panel(v, "panelIntegrantes")->detalle(), std::optional<QString>("8"));
        compuerta->abrir();
        // After the refusal the count has to return to 7 by itself, with no action on the page;
        // the wait allows for the reload.
        QTRY_COMPARE_WITH_TIMEOUT(panel(v, "panelIntegrantes")->detalle(),
                                  std::optional<QString>("7"), 10000);
        // The server's message stays in the store after the reload has undone the change.
        QCOMPARE(s.error(), std::optional<QString>("Sin permiso."));
    }
};

// Provides main() with a QApplication, which widgets need. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PruebaDetalleEquipo)
#include "tst_detalle_equipo.moc"
