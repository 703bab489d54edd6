// The people list (search, team filter, sections, order, rows, answers to join requests, the
// toolbar by role, the settings block and the start-up keys) and the person form (validation,
// footers, permissions, teams and roles, saving, inviting and removal).

#include "Contraste.h"
#include "EntornoPrueba.h"
#include "IglesiaPersonas.h"
#include "Pantallas.h"
#include "StoreVivo.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Personas.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/personas/AjustesIglesia.h"
#include "MusicUI/personas/FormPersona.h"
#include "MusicUI/personas/HojaLiga.h"
#include "MusicUI/personas/ListaPersonas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// The fixed present handed to the demo stores, so that nothing in these tests depends on the day
// they run.
const QDateTime kHoy(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);
using G = ServidorFalso::Guion;

QStringList nombres(const QList<Miembro>& miembros) {
    QStringList r;
    for (const Miembro& m : miembros)
        r << m.nombre;
    return r;
}

// The names of each section's rows, by section: "pendientes", "activas", "inactivas".
QMap<QString, QStringList> vista(const ListaPersonas& lista) {
    // A QMap sorts its keys, so keys() comes out in alphabetical order and not as on screen. A
    // section the list does not show has no key, which the tests use to tell that it is gone.
    QMap<QString, QStringList> r;
    for (SeccionFormulario* s : lista.secciones()) {
        QStringList filas;
        for (FilaPersona* f : lista.filas(s))
            filas << f->miembro().nombre;
        r.insert(s->objectName(), filas);
    }
    return r;
}

// setText does not send textEdited, which Qt keeps for typing. Emitting it by hand makes the form
// react as it would to a user.
void escribir(QLineEdit* campo, const QString& texto) {
    campo->setText(texto);
    emit campo->textEdited(texto);
}

} // namespace

// The people list and the person form are exercised in two ways: over a demo store when just the
// display matters, and over a fake server when the calls sent, and their order, are the point.
// Tests on the server wait until nothing is in flight before they read its record.
class PruebaListaPersonas : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    // yo is the id of the member who is using the app, and with it the role that decides what the
    // screens offer; correos turns the church's e-mails on or off.
    std::unique_ptr<Store> demo(const QString& yo, bool correos = true) {
        return demoPersonas(prueba, kHoy, yo, correos);
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
        Estilo::setAnimaciones(false);
    }
    // Runs before each test function and each data row. Restarting the ids makes the first person
    // created in a test "id-1", the id the saving tests look up.
    void init() { prueba.reiniciarIDs(); }

    void filtroYOrden_data() {
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QString>("equipo");
        QTest::addColumn<QStringList>("listadas");
        // Case is ignored and digits compare as numbers: "persona 2" comes before "Persona 10",
        // where a plain text sort would put "Persona 10" first.
        QTest::newRow("todas, por nombre y número")
            << ""
            << "" << QStringList{"Ada Admin",  "Celia Cola",    "Iris Inactiva", "Leo Líder",
                                 "Olga Org",   "Paula Pide",    "Pedro Pide",    "persona 2",
                                 "Persona 10", "Sara Sincuenta"};
        // "lider" finds "Leo Líder", so both the accent and the capital are set aside in the
        // comparison.
        QTest::newRow("sin acentos ni mayúsculas") << "lider"
                                                   << "" << QStringList{"Leo Líder"};
        // The search looks at the address as well as the name; no name holds an "@".
        QTest::newRow("por correo") << "sara@"
                                    << "" << QStringList{"Sara Sincuenta"};
        // The search is not trimmed. A lone space is looked for as typed, and the ten names each
        // contain one, so nobody drops out.
        QTest::newRow("un espacio, tal cual")
            << " "
            << "" << QStringList{"Ada Admin",  "Celia Cola",    "Iris Inactiva", "Leo Líder",
                                 "Olga Org",   "Paula Pide",    "Pedro Pide",    "persona 2",
                                 "Persona 10", "Sara Sincuenta"};
        QTest::newRow("nadie") << "zzz"
                               << "" << QStringList{};
        // The team is given by its id, and an empty one means no team filter.
        QTest::newRow("equipo A") << ""
                                  << "A" << QStringList{"Celia Cola", "Leo Líder"};
        // Both conditions must hold at once: Celia matches the search but belongs to A, not B.
        QTest::newRow("equipo y búsqueda") << "celia"
                                           << "B" << QStringList{};
    }
    void filtroYOrden() {
        QFETCH(QString, busqueda);
        QFETCH(QString, equipo);
        QFETCH(QStringList, listadas);
        auto store = demo("m-admin");
        // listadas is a static function over the store, so the filter and the order can be tested
        // without building the list widget.
        QCOMPARE(nombres(ListaPersonas::listadas(*store, busqueda, equipo)), listadas);
    }

    void mismosNombresConservanSuOrden() {
        DatosIglesia d = iglesiaPersonas("m-admin");
        // The three names are equal once case is ignored, so nothing in them can decide the order.
        d.miembros = {Miembro("x1", "ig", "Ana", "", RolApp::colaborador),
                      Miembro("x2", "ig", "ana", "", RolApp::colaborador),
                      Miembro("x3", "ig", "Ana", "", RolApp::colaborador)};
        auto store = storeDemo(prueba, kHoy, d);
        QStringList ids;
        for (const Miembro& m : ListaPersonas::listadas(*store, "", ""))
            ids << m.id;
        // Ties keep the order of the data. An unstable sort could shuffle people of the same name
        // from one refresh to the next.
        QCOMPARE(ids, (QStringList{"x1", "x2", "x3"}));
    }

    // The admin's view in full: sections, rows, opening a person, and the settings block coming
    // and going with the filters. Later steps undo the filter set by earlier ones, so their order
    // matters.
    void seccionesFilasYAjustes() {
        auto store = demo("m-admin");
        ListaPersonas lista(*store);
        mostrar(lista);
        const auto v = vista(lista);
        // Alphabetical because of the map. On screen the requests come first and the active people
        // second, as the next lines read them by position.
        QCOMPARE(v.keys(), (QStringList{"activas", "inactivas", "pendientes"}));
        QCOMPARE(v["pendientes"], (QStringList{"Paula Pide", "Pedro Pide"}));
        QCOMPARE(v["inactivas"], QStringList{"Iris Inactiva"});
        // Seven of the ten people: the two requests and the inactive one are counted in their own
        // sections.
        QCOMPARE(lista.secciones().at(1)->encabezado()->text(), QStringLiteral("7 PERSONAS"));
        QCOMPARE(lista.secciones().first()->pie()->text(),
                 QStringLiteral("Al aprobar, la persona entra a los equipos que pidió."));

        // Rows: the reason, else the e-mail, for requests; the roles held for the others.
        const auto fila = [&](const QString& seccion, int i) {
            // Finds a section by its object name, since its position shifts when another is
            // missing. The row index must be in range; an unknown section gives null.
            for (SeccionFormulario* s : lista.secciones())
                if (s->objectName() == seccion) return lista.filas(s).at(i);
            return static_cast<FilaPersona*>(nullptr);
        };
        const auto detalle = [](FilaPersona* f) {
            auto* e = f->findChild<QLabel*>("detalle");
            // A row without a detail label reads as an empty string, so the tests can compare both
            // cases in the same way.
            return e ? e->text() : QString();
        };
        // Paula gave no reason, so her address stands in its place; Pedro's own words take
        // precedence over his.
        QCOMPARE(detalle(fila("pendientes", 0)), QStringLiteral("paula@correo.example"));
        QCOMPARE(detalle(fila("pendientes", 1)), QStringLiteral("Toco la guitarra"));
        // Third in the sorted active section, after Ada and Celia. The name is checked next, so a
        // change in the sample people fails clearly here.
        FilaPersona* leo = fila("activas", 2);
        QCOMPARE(leo->miembro().nombre, QStringLiteral("Leo Líder"));
        QCOMPARE(detalle(leo), QStringLiteral("Voz, Guitarra"));
        QCOMPARE(leo->findChild<QLabel*>("insignia")->text(), QStringLiteral("Líder"));
        QCOMPARE(leo->findChildren<IconoEquipo*>().size(), 1);
        // Clear of the ring a focused row draws along its edge: it crossed the avatar and the
        // team icons, a request's answers too.
        for (SeccionFormulario* s : lista.secciones())
            for (FilaPersona* f : lista.filas(s))
                QVERIFY2(bajoElAnillo(f).isEmpty(),
                         qPrintable(f->miembro().nombre + ": " + bajoElAnillo(f).join(", ")));
        // Last of the seven active people. She has no account, which gets its own label, and
        // neither a badge nor a detail.
        FilaPersona* sara = fila("activas", 6);
        QVERIFY(sara->findChild<QLabel*>("sinCuenta"));
        QVERIFY(!sara->findChild<QLabel*>("insignia"));
        QCOMPARE(detalle(sara), QString());
        QVERIFY(fila("pendientes", 0)->botonAprobar());
        // The answers belong to requests alone; an active person's row does not have them.
        QVERIFY(!leo->botonAprobar());
        QVERIFY(lista.ajustes());
        // An admin gets four widgets in the toolbar, against the two left for a colaborador.
        QCOMPARE(lista.barra().size(), 4);

        // A click opens the person.
        store->setSeccion(Seccion::personas);
        QTest::mouseClick(leo, Qt::LeftButton);
        QCOMPARE(store->ruta(Seccion::personas), QList<Destino>{Destino::aPersona("m-lider")});

        // Any search text, or a team, drops the settings; emptied, they come back.
        QTest::keyClick(lista.busqueda(), Qt::Key_Space);
        asentar();
        // One space is already a search, so the settings go even though the same people are still
        // listed.
        QVERIFY(!lista.ajustes());
        // A single space is kept as typed: every name holding one still shows.
        QCOMPARE(vista(lista)["activas"].size(), 7);
        lista.busqueda()->clear();
        asentar();
        QVERIFY(lista.ajustes());
        lista.filtroEquipo()->setCurrentIndex(2);
        // Emitted by hand, since setCurrentIndex alone does not count as the user's choice.
        emit lista.filtroEquipo()->activated(2);
        asentar();
        QVERIFY(!lista.ajustes());
        // Sections left without rows disappear instead of staying empty, so the map has a single
        // key.
        QCOMPARE(vista(lista), (QMap<QString, QStringList>{{"activas", {"Sara Sincuenta"}}}));
        // The heading counts the people who pass the filter, not those in the church, and keeps
        // its plural form for one.
        QCOMPARE(lista.secciones().first()->encabezado()->text(), QStringLiteral("1 PERSONAS"));
        // Entry 0 is the one without a team. Back on it, with the search already empty, the
        // settings return.
        lista.filtroEquipo()->setCurrentIndex(0);
        emit lista.filtroEquipo()->activated(0);
        asentar();
        QVERIFY(lista.ajustes());
    }

    // A colaborador sees the requests but has no means to answer them, and the footer about
    // approving is hidden because it would make no sense to them.
    void colaboradorSoloMira() {
        auto store = demo("m-cola");
        ListaPersonas lista(*store);
        mostrar(lista);
        QCOMPARE(vista(lista)["pendientes"], (QStringList{"Paula Pide", "Pedro Pide"}));
        QVERIFY(lista.secciones().first()->pie()->isHidden());
        for (FilaPersona* f : lista.filas(lista.secciones().first()))
            QVERIFY(!f->botonAprobar() && !f->botonRechazar());
        QVERIFY(!lista.ajustes());
        // Just the search and the team filter remain, in that order.
        QCOMPARE(lista.barra(), (QList<QWidget*>{lista.busqueda(), lista.filtroEquipo()}));
    }

    // An organizer, and not only an admin, may answer requests. The test follows both answers from
    // the row to the calls the server gets.
    void aprobarYRechazarDesdeLaFila() {
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-org", "ig-a"));
        ListaPersonas lista(*v.store);
        mostrar(lista);
        // Requests are sorted by name, so Pedro is second after Paula.
        FilaPersona* pedro = lista.filas(lista.secciones().first()).at(1);
        QCOMPARE(pedro->miembro().id, QStringLiteral("m-pedro"));
        QTest::mouseClick(pedro->botonAprobar(), Qt::LeftButton);
        // The sections change after the click has returned, so pending work has to settle before
        // they are read again.
        asentar();
        QCOMPARE(vista(lista)["pendientes"], QStringList{"Paula Pide"});
        QVERIFY(vista(lista)["activas"].contains("Pedro Pide"));
        // Looked up anew instead of reusing an earlier pointer, as the previous answer changed the
        // rows.
        FilaPersona* paula = lista.filas(lista.secciones().first()).at(0);
        QTest::mouseClick(paula->botonRechazar(), Qt::LeftButton);
        asentar();
        // With the last request answered, the whole section goes.
        QVERIFY(!vista(lista).contains("pendientes"));
        // The record is complete once nothing is in flight; read earlier, it could lack the last
        // calls.
        QTRY_COMPARE(v.store->enCamino(), 0);
        // Approving is two steps in a fixed order: Pedro becomes active, then joins team A, the
        // one he asked for. Rejecting deletes Paula's record instead of marking it.
        QCOMPARE(v.falso->registro(),
                 (QStringList{R"(actualizarMiembro(m-pedro, {"estado":"activo"}))",
                              "agregar(A, m-pedro, ig-a)", "borrarMiembro(m-paula)"}));
    }

    // "Rechazar" reads on its button (4.5:1, on its pixels) in light and dark, and after the
    // desktop switches while the list shows, its theme handing each widget the new palette too.
    void rechazarLegible_data() {
        QTest::addColumn<QList<bool>>("esquemas");
        QTest::addColumn<bool>("tema");
        QTest::newRow("claro") << QList<bool>{false} << false;
        QTest::newRow("oscuro") << QList<bool>{true} << false;
        QTest::newRow("pasa a oscuro y vuelve") << QList<bool>{false, true, false} << false;
        QTest::newRow("el tema repinta") << QList<bool>{false, true, false} << true;
    }
    // Each row is a sequence of light and dark. The same list is kept through the whole sequence,
    // which is what catches a button that holds on to the colours it was first painted with.
    void rechazarLegible() {
        QFETCH(QList<bool>, esquemas);
        QFETCH(bool, tema);
        auto paleta = apariencia(esquemas.first());
        auto store = demo(QStringLiteral("m-org"));
        ListaPersonas lista(*store);
        mostrar(lista);
        for (qsizetype paso = 0; paso < esquemas.size(); ++paso) {
            if (paso > 0) {
                // The old appearance is let go before the next is made. A bare assignment would
                // build the new one first and tear down the old one after it.
                paleta.reset();
                paleta = apariencia(esquemas[paso]);
                // Copies a desktop theme that gives each widget a palette of its own, on top of
                // the application's change.
                if (tema) paletasComoElTema();
            }
            asentar();
            // Confirms the list has really taken the scheme before its contrast is measured.
            QCOMPARE(Estilo::oscuro(lista.palette()), esquemas[paso]);
            int vistos = 0;
            const QStringList tenues = rojoTenue(lista, &vistos);
            QVERIFY2(tenues.isEmpty(), qPrintable(tenues.join(", ")));
            // One "Rechazar" for each of the two requests. Without the count, an empty list of
            // faint buttons could also mean that none was looked at.
            QCOMPARE(vistos, 2);
        }
    }

    // A request answered by keyboard: the focus goes to the next request's row, not to its same
    // button (a doubled press would answer it too), and with none left to the people below,
    // never on the settings' "Avisos por correo", where one Space would turn the church's
    // e-mails on.
    void responderConTecladoNoTocaLosAjustes() {
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-org", "ig-a"));
        ListaPersonas lista(*v.store);
        // Keyboard focus needs an active window, so simply showing the list is not enough here.
        mostrarActiva(lista);
        QVERIFY(lista.ajustes());
        // The widget the focus must keep away from. It is checked to exist, or the final check on
        // it would prove nothing.
        auto* avisos = lista.findChild<QWidget*>("avisosPorCorreo");
        QVERIFY(avisos);
        FilaPersona* pedro = lista.filas(lista.secciones().first()).at(1);
        pedro->botonAprobar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pedro->botonAprobar(), Qt::Key_Space);
        asentar();
        QCOMPARE(vista(lista)["pendientes"], QStringList{"Paula Pide"});
        FilaPersona* paula = lista.filas(lista.secciones().first()).at(0);
        // The row itself and not a button inside it, so a second Space does not answer Paula's
        // request. The focus may move after the event loop turns, hence the wait.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(paula));
        paula->botonRechazar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(paula->botonRechazar(), Qt::Key_Space);
        asentar();
        QVERIFY(!vista(lista).contains("pendientes"));
        // Any person's row will do. The cast gives null both for another kind of widget and for no
        // focus at all, so either one fails.
        QTRY_VERIFY(qobject_cast<FilaPersona*>(QApplication::focusWidget()));
        QVERIFY(!avisos->hasFocus());
        QTRY_COMPARE(v.store->enCamino(), 0);
    }

    void clavesDeArranque_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<bool>("nueva");
        QTest::addColumn<bool>("liga");
        QTest::newRow("persona-nueva") << "persona-nueva" << true << false;
        QTest::newRow("liga") << "liga" << false << true;
        // A key that belongs to another screen: the list opens nothing for it.
        QTest::newRow("ajena") << "equipo" << false << false;
    }
    void clavesDeArranque() {
        QFETCH(QString, clave);
        QFETCH(bool, nueva);
        QFETCH(bool, liga);
        // Even a colaborador: the key opens the sheet without the button's role test.
        auto store = demo("m-cola");
        // Set before the list is built and shown, as the key is read when the list appears.
        store->setHojaInicial(clave);
        ListaPersonas lista(*store);
        mostrar(lista);
        QCOMPARE(bool(lista.hojaPersona()), nueva);
        QCOMPARE(bool(lista.hojaLiga()), liga);
        // A key the list understands is used up, while a foreign one such as "equipo" stays in the
        // store for the screen it belongs to.
        QCOMPARE(store->hojaInicial(), nueva || liga ? std::nullopt : std::optional(clave));
        if (lista.hojaPersona()) QVERIFY(lista.hojaPersona()->nueva());
        // Shown again later, nothing opens a second time.
        if (lista.hojaPersona()) lista.hojaPersona()->reject();
        // Closed first, so that whatever is open after the list is hidden and shown again could
        // only come from the key being used twice.
        if (lista.hojaLiga()) lista.hojaLiga()->reject();
        asentar();
        lista.hide();
        lista.show();
        asentar();
        QVERIFY(!lista.hojaPersona() && !lista.hojaLiga());
    }

    // ---- The person form.

    void botonYPieDelFormulario_data() {
        // Each row ties what is typed to three results: whether saving is allowed, the button's
        // label and the footer.
        QTest::addColumn<bool>("correos");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("correo");
        QTest::addColumn<bool>("puede");
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("pie");
        const QString sinCorreo = "Con su correo, le llega la invitación para crear su cuenta. "
                                  "Sin correo, solo queda en Personas.";
        const QString apagados =
            "Los correos de la iglesia están apagados: se agrega sin mandar invitación.";
        QTest::newRow("solo nombre") << true << "Ana"
                                     << "" << true << "Agregar" << sinCorreo;
        // With the church's e-mails off, the footer says so whether or not an address is typed,
        // and the button keeps to "Agregar".
        QTest::newRow("solo nombre, apagados") << false << "Ana"
                                               << "" << true << "Agregar" << apagados;
        // A space and a tab do not make a name, so the button is off.
        QTest::newRow("nombre en blanco") << true << " \t"
                                          << "" << false << "Agregar" << sinCorreo;
        // Spaces around the address and its capitals are accepted. A valid address turns the
        // button from adding into inviting.
        QTest::newRow("correo válido")
            << true << "Ana"
            << "  Ana@Correo.Example " << true << "Enviar invitación"
            << "Le llega un correo para crear su cuenta. Desde ahora puedes asignarla.";
        QTest::newRow("válido, apagados") << false << "Ana"
                                          << "ana@correo.example" << true << "Agregar" << apagados;
        // An address with no dot after the "@" is incomplete. Saving is blocked, and the label and
        // footer stay as if there were no address yet.
        QTest::newRow("sin punto") << true << "Ana"
                                   << "ana@correo" << false << "Agregar" << sinCorreo;
        QTest::newRow("dos arrobas") << true << "Ana"
                                     << "a@b@c.mx" << false << "Agregar" << sinCorreo;
        QTest::newRow("espacio dentro") << true << "Ana"
                                        << "a b@c.mx" << false << "Agregar" << sinCorreo;
        // The no-break space counts as a space too. It is written as an escape because on screen
        // it looks like an ordinary one; the escape takes exactly four digits, so the "b" after it
        // is a letter of its own.
        QTest::newRow("espacio sin corte") << true << "Ana"
                                           << "a\u00A0b@c.mx" << false << "Agregar" << sinCorreo;
        // The address is well formed, so the label still offers an invitation, but the button is
        // off and the footer names the person who has it. The comparison ignores case.
        QTest::newRow("ya existe, otra caja")
            << true << "Ana"
            << "LEO@correo.example" << false << "Enviar invitación"
            << "Ya hay una persona con ese correo: Leo Líder.";
    }
    void botonYPieDelFormulario() {
        QFETCH(bool, correos);
        QFETCH(QString, nombre);
        QFETCH(QString, correo);
        QFETCH(bool, puede);
        QFETCH(QString, boton);
        QFETCH(QString, pie);
        auto store = demo("m-admin", correos);
        auto* form = new FormPersona(*store, personaNueva(*store), true, nullptr);
        escribir(form->campoNombre()->campo(), nombre);
        escribir(form->campoCorreo()->campo(), correo);
        QCOMPARE(form->botonGuardar()->isEnabled(), puede);
        QCOMPARE(form->botonGuardar()->text(), boton);
        QCOMPARE(form->seccionDatos()->pie()->text(), pie);
        // The form was never shown or closed, so the test has to delete it itself.
        delete form;
    }

    // Editing a person: an address another person of the church has is refused as when adding
    // one, since the address decides whose account the person becomes; their own stays theirs.
    void editarConCorreoDeOtra_data() {
        QTest::addColumn<QString>("miembro");
        QTest::addColumn<QString>("correo");
        QTest::addColumn<bool>("puede");
        QTest::addColumn<QString>("pie");
        QTest::newRow("de otra, otra caja")
            << "m-sara"
            << " LEO@correo.example " << false << "Ya hay una persona con ese correo: Leo Líder.";
        // Inactive people still hold their address, so it cannot be given to someone else.
        QTest::newRow("de una inactiva") << "m-10"
                                         << "iris@correo.example" << false
                                         << "Ya hay una persona con ese correo: Iris Inactiva.";
        // The person being edited is left out of the search for duplicates; otherwise their own
        // address would block each save.
        QTest::newRow("el suyo, otra caja") << "m-sara"
                                            << "Sara@Correo.Example" << true << "";
        QTest::newRow("uno nuevo") << "m-sara"
                                   << "sara.nueva@correo.example" << true << "";
    }
    void editarConCorreoDeOtra() {
        QFETCH(QString, miembro);
        QFETCH(QString, correo);
        QFETCH(bool, puede);
        QFETCH(QString, pie);
        auto store = demo("m-admin");
        std::optional<Miembro> m;
        for (const Miembro& x : store->datos().miembros)
            if (x.id == miembro) m = x;
        // Stops here if the id is not among the sample people, since the next line dereferences
        // the optional.
        QVERIFY(m);
        auto* form = new FormPersona(*store, *m, false, nullptr);
        escribir(form->campoCorreo()->campo(), correo);
        QCOMPARE(form->botonGuardar()->isEnabled(), puede);
        // When editing, the footer carries just the clash and is otherwise empty; the invitation
        // texts belong to new people.
        QCOMPARE(form->seccionDatos()->pie()->text(), pie);
        delete form;
    }

    // Adds a person as an organizer, from typing to the calls sent, and covers on the way what
    // happens to chosen roles when their team is unchosen.
    void nuevaConEquiposRolesEInvitacion() {
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-org", "ig-a"));
        RespuestaAvisos enviada;
        // The server's reply that the invitation went out. The note checked at the end is the one
        // for this reply.
        enviada.enviado = true;
        v.falso->guionar("avisos", G{.valor = enviada});
        auto* form = new FormPersona(*v.store, personaNueva(*v.store), true, nullptr);
        form->mostrar();
        // Some platforms refuse to activate a window, and then no field can hold the focus, so the
        // check applies just when the form is active.
        QVERIFY(form->campoNombre()->campo()->hasFocus() || !form->isActiveWindow());
        escribir(form->campoNombre()->campo(), "  Nueva Persona\t");
        escribir(form->campoCorreo()->campo(), " Nueva@Correo.Example ");
        // An organizer may pick "Organizador", and is told it will not stick.
        form->selectorRol()->setCurrentIndex(2);
        emit form->selectorRol()->activated(2);
        QVERIFY(
            form->seccionPermisos()->pie()->text().endsWith(" Solo un admin puede dar ese rol."));
        // Roles show under a chosen team; unchoosing it drops them.
        QVERIFY(!form->filaRol("r-voz")->isVisibleTo(form));
        QTest::mouseClick(form->filaEquipo("A"), Qt::LeftButton);
        // isVisibleTo asks whether the row would show if the form did, so the answer does not
        // depend on the window being on screen.
        QVERIFY(form->filaRol("r-voz")->isVisibleTo(form));
        QTest::mouseClick(form->filaRol("r-guitarra"), Qt::LeftButton);
        QCOMPARE(form->rolesElegidos(), QSet<QString>{"r-guitarra"});
        QTest::mouseClick(form->filaEquipo("A"), Qt::LeftButton);
        // Dropping the team has to clear its roles, or the person would be saved with a role in a
        // team they are not in.
        QVERIFY(form->rolesElegidos().isEmpty());
        QTest::mouseClick(form->filaEquipo("A"), Qt::LeftButton);
        // Choosing the team again starts clean: the guitar role picked earlier does not come back.
        QVERIFY(!form->filaRol("r-guitarra")->elegido());
        QTest::mouseClick(form->filaRol("r-voz"), Qt::LeftButton);
        QTest::mouseClick(form->filaEquipo("B"), Qt::LeftButton);
        QCOMPARE(form->botonGuardar()->text(), QStringLiteral("Enviar invitación"));
        QTest::mouseClick(form->botonGuardar(), Qt::LeftButton);
        asentar();
        QTRY_COMPARE(v.store->enCamino(), 0);
        // "id-1" is the first id handed out after init() restarted the count.
        const std::optional<Miembro> nueva = miembro(*v.store, "id-1");
        QVERIFY(nueva);
        QCOMPARE(nueva->nombre, QStringLiteral("Nueva Persona"));
        QCOMPARE(nueva->correo, QStringLiteral("nueva@correo.example"));
        QCOMPARE(nueva->rol, RolApp::colaborador);
        // The order is part of the rule. The person has to exist before teams and roles can name
        // "id-1", teams come before the role that hangs on one, and the invitation goes last, when
        // the record is complete.
        QCOMPARE(
            v.falso->registro(),
            (QStringList{
                "crearMiembro(id-1, Nueva Persona, nueva@correo.example, , colaborador, ig-a)",
                "agregar(A, id-1, ig-a)", "agregar(B, id-1, ig-a)", "dar(r-voz, id-1, ig-a)",
                R"(avisos({"accion":"invitar","correo":"nueva@correo.example","iglesia":"ig-a","nombre":"Nueva Persona","rol":"colaborador"}))"}));
        QCOMPARE(v.store->nota(), QStringLiteral("Invitación enviada a nueva@correo.example."));
    }

    // The opposite case to the organizer's: an admin's choice of role is kept, and with the
    // church's e-mails off a valid address brings no invitation.
    void adminConservaElRolYApagadosNoInvitan() {
        StoreVivo v(prueba);
        DatosIglesia d = iglesiaPersonas("m-admin", "ig-a");
        d.iglesia.correosActivos = false;
        // Teams and roles are emptied together, so the form has nothing to offer in that section.
        d.equipos.clear();
        d.roles.clear();
        v.cargar(d);
        auto* form = new FormPersona(*v.store, personaNueva(*v.store), true, nullptr);
        QVERIFY(!form->filaEquipo("A"));
        // Without teams the section stays, with no rows.
        auto* equipos = form->findChild<QWidget*>("equiposYRoles");
        QVERIFY(equipos && equipos->isVisibleTo(form));
        QVERIFY(equipos->findChildren<FilaEleccion*>().isEmpty());
        QWidget* seccion = equipos->parentWidget();
        // The container of the rows sits somewhere inside its section, so the parents are climbed
        // until one is a section or none is left.
        while (seccion && !qobject_cast<SeccionFormulario*>(seccion))
            seccion = seccion->parentWidget();
        QVERIFY(seccion);
        QVERIFY(static_cast<SeccionFormulario*>(seccion)->encabezado()->isVisibleTo(form));
        escribir(form->campoNombre()->campo(), "Otra");
        escribir(form->campoCorreo()->campo(), "otra@correo.example");
        // Entry 3 is the admin role. The call recorded below carries "admin", unlike the
        // organizer's choice above.
        form->selectorRol()->setCurrentIndex(3);
        emit form->selectorRol()->activated(3);
        QCOMPARE(form->botonGuardar()->text(), QStringLiteral("Agregar"));
        QTest::mouseClick(form->botonGuardar(), Qt::LeftButton);
        QTRY_COMPARE(v.store->enCamino(), 0);
        // One call and no "avisos" after it, although the address was valid.
        QCOMPARE(v.falso->registro(),
                 QStringList{"crearMiembro(id-1, Otra, otra@correo.example, , admin, ig-a)"});
    }

    // Each row pairs who is editing with whom, and says which controls the form offers.
    void permisosAlEditar_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<QString>("persona");
        QTest::addColumn<bool>("permisos");
        QTest::addColumn<bool>("rolActivo");
        QTest::addColumn<int>("activa"); // -1 absent, 0 disabled, 1 enabled
        QTest::addColumn<bool>("quitar");
        QTest::addColumn<bool>("soloAdminCambia");
        QTest::newRow("admin a otra") << "m-admin"
                                      << "m-cola" << true << true << 1 << true << false;
        // An admin can neither change their own role nor deactivate or remove themselves, which
        // keeps them from locking themselves out by mistake.
        QTest::newRow("admin a sí") << "m-admin"
                                    << "m-admin" << true << false << -1 << false << false;
        QTest::newRow("org a otra") << "m-org"
                                    << "m-cola" << true << false << 1 << false << true;
        // An organizer sees an admin's active switch but cannot move it; for a colaborador the
        // same switch works.
        QTest::newRow("org a un admin") << "m-org"
                                        << "m-admin" << true << false << 0 << false << true;
        // A pending person is neither active nor inactive yet, so there is no switch at all.
        QTest::newRow("org a pendiente") << "m-org"
                                         << "m-pedro" << true << false << -1 << false << true;
        // With no say over permissions, the whole section is missing, not merely disabled.
        QTest::newRow("colaborador a sí") << "m-cola"
                                          << "m-cola" << false << false << -1 << false << false;
    }
    void permisosAlEditar() {
        QFETCH(QString, yo);
        QFETCH(QString, persona);
        QFETCH(bool, permisos);
        QFETCH(bool, rolActivo);
        QFETCH(int, activa);
        QFETCH(bool, quitar);
        QFETCH(bool, soloAdminCambia);
        auto store = demo(yo);
        // miembro() returns an optional that is dereferenced unchecked, so the ids in the rows
        // must exist among the sample people.
        FormPersona form(*store, *miembro(*store, persona), false, nullptr);
        QCOMPARE(form.titulo(), QStringLiteral("Editar persona"));
        QCOMPARE(form.botonGuardar()->text(), QStringLiteral("Guardar"));
        QCOMPARE(form.seccionDatos()->pie()->isHidden(), true);
        QCOMPARE(bool(form.seccionPermisos()), permisos);
        if (permisos) {
            QCOMPARE(form.selectorRol()->isEnabled(), rolActivo);
            // The whole comparison is against the column, so the sentence must be there in the
            // rows that say so and absent from the others.
            QCOMPARE(
                form.seccionPermisos()->pie()->text().endsWith(" Solo un admin cambia el rol."),
                soloAdminCambia);
        }
        // Folds two questions into one number: -1 when there is no switch, otherwise 0 or 1 for
        // disabled or enabled.
        QCOMPARE(form.interruptorActiva() ? int(form.interruptorActiva()->isEnabled()) : -1,
                 activa);
        QCOMPARE(bool(form.botonQuitar()), quitar);
        // Teams are chosen in this form when adding a person, not when editing one.
        QVERIFY(!form.filaEquipo("A"));
    }

    void editarGuardaYQuitarPregunta() {
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-admin", "ig-a"));
        v.store->setSeccion(Seccion::personas);
        // The person's page is open in the route, so the test can see it close when they are
        // removed.
        v.store->setRuta(Seccion::personas, {Destino::aPersona("m-cola")});
        auto* form = new FormPersona(*v.store, *miembro(*v.store, "m-cola"), false, nullptr);
        escribir(form->campoTelefono()->campo(), "555");
        form->interruptorActiva()->click();
        QTest::mouseClick(form->botonGuardar(), Qt::LeftButton);
        QTRY_COMPARE(v.store->enCamino(), 0);
        // The phone and the state travel as two calls, phone first, and neither carries fields
        // that were not touched.
        QCOMPARE(v.falso->registro(),
                 (QStringList{R"(actualizarMiembro(m-cola, {"telefono":"555"}))",
                              R"(actualizarMiembro(m-cola, {"estado":"inactivo"}))"}));
        // Emptied so that the last comparison sees the removal alone.
        v.falso->limpiarRegistro();

        // The person is read from the store again, because the first save changed them.
        auto* otro = new FormPersona(*v.store, *miembro(*v.store, "m-cola"), false, nullptr);
        QPointer<FormPersona> vivo(otro);
        otro->mostrar();
        // This press just asks. Nothing is deleted until the confirmation's own button is clicked.
        QTest::mouseClick(otro->botonQuitar(), Qt::LeftButton);
        QVERIFY(otro->confirmacion());
        QCOMPARE(otro->confirmacion()->text(),
                 QStringLiteral("¿Quitar a Celia Cola de Iglesia Central?"));
        otro->confirmacion()->findChild<QPushButton*>("quitarSi")->click();
        asentar();
        // One confirmation has three effects in the app: the form closes and deletes itself, the
        // person leaves the store, and the route that pointed to them is emptied.
        QVERIFY(!vivo);
        QVERIFY(!miembro(*v.store, "m-cola"));
        QVERIFY(v.store->ruta(Seccion::personas).isEmpty());
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->registro(), QStringList{"borrarMiembro(m-cola)"});
    }
};

// Supplies main() and the application object. The .moc include below brings in the meta-object
// code for the test class, which is declared in this source file.
QTEST_MAIN(PruebaListaPersonas)
#include "tst_lista_personas.moc"
