// A person's page: header, join request, contact, the e-mail invitation and its outcomes,
// teams and roles, blocked dates, the own profile, the edit button by role and the start-up
// key.

#include "Contraste.h"
#include "EntornoPrueba.h"
#include "IglesiaPersonas.h"
#include "Pantallas.h"
#include "StoreVivo.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/perfil/FotoEditable.h"
#include "MusicUI/personas/DetallePersona.h"
#include "MusicUI/personas/FormPersona.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Builds a person's page on top of a store and checks what it shows, and what it sends, for
// different viewers and people. Most tests use a demo store fixed at one moment; those that follow
// server calls use a live store over a scripted fake, whose gate holds a reply back until the test
// opens it. The fixture has to be altered before the store is made, and the store before the page.
// After a click the tests let the event loop settle, then read labels by object name and, for the
// live store, the recorded calls.
const QDateTime kHoy(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);
using G = ServidorFalso::Guion;

// A missing label, a hidden one and one with empty text all come back as an empty string, so
// comparing with QString() proves only that nothing can be read there. Visibility is taken
// relative to the page, which counts a label hidden by a container inside it as hidden too.
QString texto(const QWidget& w, const QString& nombre) {
    auto* e = w.findChild<QLabel*>(nombre);
    return e && e->isVisibleTo(&w) ? e->text() : QString();
}

// Keeps the order in which findChildren meets the labels, so the comparisons also check the order
// of rows. A visible label with no text still adds an entry: {""} means one empty label, {} means
// none.
QStringList textos(const QWidget& w, const QString& nombre) {
    QStringList r;
    for (QLabel* e : w.findChildren<QLabel*>(nombre))
        if (e->isVisibleTo(&w)) r << e->text();
    return r;
}

} // namespace

// The environment is shared by all the tests, but each one makes its own store, so an approval or
// an opened form in one test cannot reach the next.
class PruebaDetallePersona : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    // The fixture is taken by value, so a test can alter its own copy first and pass it in. The
    // viewer set in it is overwritten with yo, which is why the default can leave it empty.
    std::unique_ptr<Store> demo(const QString& yo, DatosIglesia d = iglesiaPersonas({})) {
        d.yo = yo;
        return storeDemo(prueba, kHoy, d);
    }

private slots:
    void initTestCase() {
        // fechasBloqueadas compares Spanish weekday and month names, so the locale has to be set
        // before any page formats a date.
        QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
        Estilo::setAnimaciones(false);
    }

    // Qt pairs this table with cabeceraYSecciones by the _data suffix, whatever stands between the
    // two. The three flags are independent: the same request from m-pedro gives a leader the
    // status text only, while an organizer also gets the edit button and the request section.
    void cabeceraYSecciones_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<QString>("persona");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("resumen");
        QTest::addColumn<bool>("editar");
        QTest::addColumn<bool>("solicitud");
        QTest::addColumn<bool>("invitacion");
        QTest::newRow("propio, colaborador") << "m-cola"
                                             << "m-cola"
                                             << "Mi perfil"
                                             << "Colaborador" << true << false << false;
        QTest::newRow("colaborador ve a otra")
            << "m-cola"
            << "m-sara"
            << "Sara Sincuenta"
            << "Colaborador · Sin cuenta todavía" << false << false << false;
        QTest::newRow("líder ve una solicitud")
            << "m-lider"
            << "m-pedro"
            << "Pedro Pide"
            << "Colaborador · Solicitud pendiente" << false << false << false;
        QTest::newRow("organizador ve una solicitud")
            << "m-org"
            << "m-pedro"
            << "Pedro Pide"
            << "Colaborador · Solicitud pendiente" << true << true << false;
        QTest::newRow("organizador ve a quien no tiene cuenta")
            << "m-org"
            << "m-sara"
            << "Sara Sincuenta"
            << "Colaborador · Sin cuenta todavía" << true << false << true;
        QTest::newRow("inactiva") << "m-admin"
                                  << "m-iris"
                                  << "Iris Inactiva"
                                  << "Colaborador · Inactiva" << true << false << false;
        QTest::newRow("líder activo") << "m-admin"
                                      << "m-lider"
                                      << "Leo Líder"
                                      << "Líder" << true << false << false;
    }
    // On a dark desktop "Enviar invitación por correo" takes the brand colour's light tint.
    void invitarLegibleEnOscuro() {
        auto store = demo("m-org");
        // The dark palette is in place before the page is built, so the page takes its colours
        // from it from the start. Being declared earlier than the page, it is also destroyed after
        // it.
        const PaletaDeApp oscura(paletaOscura(QApplication::palette()));
        DetallePersona pagina(*store, "m-sara");
        mostrar(pagina);
        QVERIFY(pagina.botonInvitar() && pagina.botonInvitar()->isVisible());
        QCOMPARE(marcaTenue(pagina), QStringList());
    }

    void cabeceraYSecciones() {
        QFETCH(QString, yo);
        QFETCH(QString, persona);
        QFETCH(QString, titulo);
        QFETCH(QString, resumen);
        QFETCH(bool, editar);
        QFETCH(bool, solicitud);
        QFETCH(bool, invitacion);
        auto store = demo(yo);
        DetallePersona pagina(*store, persona);
        mostrar(pagina);
        QCOMPARE(pagina.titulo(), titulo);
        QCOMPARE(texto(pagina, "resumen"), resumen);
        // The bar holds either nothing or exactly one widget, so the flag doubles as the expected
        // count: true gives 1, false gives 0.
        QCOMPARE(pagina.barra().size(), int(editar));
        QCOMPARE(bool(pagina.findChild<SeccionFormulario*>("solicitud")), solicitud);
        QCOMPARE(bool(pagina.botonInvitar()), invitacion);
        // The own profile embeds the photo editor and the own sections; anyone else's shows
        // the plain avatar. The demo church has no gateway: no account section.
        const bool propio = yo == persona;
        // Both kinds of picture use the object name "foto", so only the cast tells them apart. If
        // the widget were absent both casts would give null, and one of these two lines would fail
        // in every row.
        QCOMPARE(bool(qobject_cast<FotoEditable*>(pagina.findChild<QWidget*>("foto"))), propio);
        QCOMPARE(bool(qobject_cast<Avatar*>(pagina.findChild<QWidget*>("foto"))), !propio);
        QCOMPARE(bool(pagina.findChild<QWidget*>("seccionesMiPerfil")), propio);
        QVERIFY(!pagina.findChild<QWidget*>("seccionCuenta"));
    }

    void solicitudContactoYEquipos() {
        auto store = demo("m-org");
        DetallePersona pedro(*store, "m-pedro");
        mostrar(pedro);
        QCOMPARE(texto(pedro, "motivo"), QStringLiteral("Toco la guitarra"));
        // The deleted team is left out.
        QCOMPARE(texto(pedro, "quiereServir"), QStringLiteral("Alabanza y Adoración Dominical"));
        DetallePersona paula(*store, "m-paula");
        mostrar(paula);
        // A request without a reason or chosen teams keeps its section; only the two texts are
        // empty. Checking the section first shows that the empty strings below do not come from a
        // page with no request.
        QVERIFY(paula.findChild<SeccionFormulario*>("solicitud"));
        QCOMPARE(texto(paula, "motivo"), QString());
        QCOMPARE(texto(paula, "quiereServir"), QString());

        DetallePersona sara(*store, "m-sara");
        mostrar(sara);
        QCOMPARE(texto(sara, "correo"), QStringLiteral("sara@correo.example"));
        QCOMPARE(texto(sara, "telefono"), QStringLiteral("81 1234 5678"));
        QCOMPARE(sara.findChild<SeccionFormulario*>("invitacion")->pie()->text(),
                 QStringLiteral("Le llega un enlace para crear su cuenta con sara@correo.example; "
                                "al entrar verá sus asignaciones."));
        QCOMPARE(textos(sara, "nombreEquipo"), QStringList{"Bienvenida"});
        // Sara is in a team without holding a role there, so her row has one empty roles label and
        // the list is {""}, not {}.
        QCOMPARE(textos(sara, "roles"), QStringList{""});

        DetallePersona leo(*store, "m-lider");
        mostrar(leo);
        QCOMPARE(texto(leo, "correo"), QStringLiteral("leo@correo.example"));
        QCOMPARE(texto(leo, "telefono"), QString());
        QCOMPARE(textos(leo, "lider"), QStringList{"Líder"});
        QCOMPARE(textos(leo, "roles"), QStringList{"Voz, Guitarra"});
        // A team row opens the team on the current section.
        store->setSeccion(Seccion::personas);
        QTest::mouseClick(leo.findChild<QWidget*>("filaEquipo"), Qt::LeftButton);
        QCOMPARE(store->ruta(Seccion::personas), QList<Destino>{Destino::aEquipo("A")});

        DetallePersona iris(*store, "m-iris");
        mostrar(iris);
        QCOMPARE(texto(iris, "sinEquipos"), QStringLiteral("Todavía no está en ningún equipo."));
    }

    // Beside a long team name, every role the person holds in it reads whole, on a narrow page
    // and a wide one: the roles go under the team where both do not fit one line.
    void rolesJuntoAUnEquipoLargo_data() {
        QTest::addColumn<int>("ancho");
        QTest::newRow("angosta") << 520;
        QTest::newRow("ancha") << 1200;
    }
    void rolesJuntoAUnEquipoLargo() {
        QFETCH(int, ancho);
        DatosIglesia d = iglesiaPersonas({});
        // The phrase with its closing space is 35 characters; three times that is 105, and
        // left(100) cuts the last five, so the name ends in "Adora". That is far too long to share
        // a narrow line with the roles.
        d.equipos[0].nombre =
            QStringLiteral("Ministerio de Alabanza y Adoración ").repeated(3).left(100);
        // These two are the roles m-lider holds in that team, shown as "Voz, Guitarra" in the
        // unaltered fixture. Longer names make the roles label compete with the team name for
        // width.
        d.roles[0].nombre = QStringLiteral("Director de alabanza");
        d.roles[1].nombre = QStringLiteral("Guitarra eléctrica");
        auto store = demo("m-admin", d);
        DetallePersona pagina(*store, "m-lider");
        // The width is set before the page is shown, so the row is laid out for it from its first
        // display.
        pagina.resize(ancho, 700);
        mostrar(pagina);
        auto* fila = pagina.findChild<QWidget*>("filaEquipo");
        auto* roles = fila->findChild<QLabel*>("roles");
        // text() returns the full string even when part of it is cut off on screen, so the checks
        // below measure the label's geometry as well.
        QCOMPARE(roles->text(), QStringLiteral("Director de alabanza, Guitarra eléctrica"));
        QVERIFY(roles->isVisible());
        QVERIFY(fila->rect().contains(roles->geometry()));
        // Whole: on its lines where it wraps, on its one line otherwise.
        if (roles->wordWrap())
            QVERIFY(roles->height() >= roles->heightForWidth(roles->width()));
        else
            QVERIFY(QFontMetrics(roles->font()).horizontalAdvance(roles->text()) <=
                    roles->contentsRect().width());
        // The team's name still starts readable.
        auto* nombre = fila->findChild<EtiquetaElidida*>("nombreEquipo");
        QVERIFY(nombre->textoVisible().startsWith(QStringLiteral("Ministerio")));
        // Apart from the team's icon: it had touched the name's first letter.
        auto* icono = fila->findChild<IconoEquipo*>();
        QVERIFY(icono);
        // QRect::right() is the last column inside the rectangle, hence the extra 1. An icon
        // ending at column 37 and a name starting at 44 leave 44 - 37 - 1 = 6 free columns, the
        // least that passes; a name starting at 38 would touch it and give 0.
        const int hueco = nombre->geometry().left() - icono->geometry().right() - 1;
        QVERIFY2(hueco >= 6, qPrintable(QString::number(hueco)));
        // Clear of the ring the focused row draws along its edge: it crossed the icon and the
        // roles.
        QCOMPARE(bajoElAnillo(fila), QStringList());
    }

    // The address is shown as it was written, with a dash standing for an empty one. The
    // invitation depends on nothing more than an "@": "x@y" is enough to offer it.
    void correoVacioOSinArroba_data() {
        QTest::addColumn<QString>("correo");
        QTest::addColumn<QString>("mostrado");
        QTest::addColumn<bool>("invitacion");
        QTest::newRow("vacío") << ""
                               << "—" << false;
        QTest::newRow("sin arroba") << "sara.correo"
                                    << "sara.correo" << false;
        QTest::newRow("cualquier arroba") << "x@y"
                                          << "x@y" << true;
    }
    void correoVacioOSinArroba() {
        QFETCH(QString, correo);
        QFETCH(QString, mostrado);
        QFETCH(bool, invitacion);
        DatosIglesia d = iglesiaPersonas({});
        // Members are reached by position, and index 4 has to be m-sara, the person whose page is
        // opened below. Reordering the fixture would change somebody else's address.
        d.miembros[4].correo = correo;
        auto store = demo("m-admin", d);
        DetallePersona pagina(*store, "m-sara");
        mostrar(pagina);
        QCOMPARE(texto(pagina, "correo"), mostrado);
        QCOMPARE(bool(pagina.botonInvitar()), invitacion);
    }

    void fechasBloqueadas() {
        DatosIglesia d = iglesiaPersonas({});
        // The dates are given out of order on purpose. With today at 4 March, the 1st is dropped
        // as past, the 4th stays because today still counts, and the rest come out sorted: 4, then
        // 20.
        d.miembros[4].fechasBloqueadas = {prueba.local(QDate(2026, 3, 20), 0),
                                          prueba.local(QDate(2026, 3, 1), 0),
                                          prueba.local(QDate(2026, 3, 4), 0)};
        // The viewer gets a date as well, so that the missing "fechas" section on the own profile
        // cannot be put down to an empty list.
        d.miembros[3].fechasBloqueadas = {prueba.local(QDate(2026, 3, 20), 0)};
        auto store = demo("m-cola", d);
        DetallePersona sara(*store, "m-sara");
        mostrar(sara);
        QCOMPARE(textos(sara, "fecha"),
                 (QStringList{"Miércoles, 4 de marzo", "Viernes, 20 de marzo"}));
        // On the own profile the own sections hold the dates: no read-only list.
        DetallePersona propio(*store, "m-cola");
        mostrar(propio);
        QVERIFY(!propio.findChild<SeccionFormulario*>("fechas"));
    }

    void invitacionYSusResultados_data() {
        // caso picks the scripted reply: 0 is sent with a code, 1 sent without one, 2 a reply left
        // at its defaults, so not sent, and 3 an error in place of a reply. The error's own text
        // becomes the message on the page.
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("enviada con código") << 0 << "Invitación enviada. Código: ABCD1234";
        QTest::newRow("enviada sin código") << 1 << "Invitación enviada. Código: ";
        QTest::newRow("no enviada") << 2 << "No se pudo enviar; inténtalo otra vez.";
        QTest::newRow("fallo") << 3 << "Sin conexión.";
    }
    void invitacionYSusResultados() {
        QFETCH(int, caso);
        QFETCH(QString, mensaje);
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-org", "ig-a"));
        // The gate keeps the reply waiting, which makes the sending state last long enough to be
        // checked: the changed text and the disabled button. Without it the answer could arrive
        // before those lines run.
        auto compuerta = std::make_shared<Compuerta>();
        RespuestaAvisos r;
        if (caso <= 1) r.enviado = true;
        if (caso == 0) r.codigo = "ABCD1234";
        G guion{.compuerta = compuerta, .valor = r};
        if (caso == 3)
            guion = G{.compuerta = compuerta, .error = ServidorFalso::fallo("Sin conexión.")};
        v.falso->guionar("avisos", guion);
        DetallePersona pagina(*v.store, "m-sara");
        mostrar(pagina);
        QTest::mouseClick(pagina.botonInvitar(), Qt::LeftButton);
        asentar();
        QCOMPARE(pagina.botonInvitar()->text(), QStringLiteral("Enviando…"));
        QVERIFY(!pagina.botonInvitar()->isEnabled());
        compuerta->abrir();
        QTRY_VERIFY(!pagina.enviando());
        asentar();
        QCOMPARE(pagina.lineaMensaje()->text(), mensaje);
        QVERIFY(pagina.botonInvitar()->isEnabled());
        // Comparing the whole list checks the body and also that there was a single call, so a
        // failed or unsent invitation is not tried again by itself.
        QCOMPARE(
            v.falso->llamadas("avisos"),
            QStringList{
                R"(avisos({"accion":"invitar","correo":"sara@correo.example","iglesia":"ig-a","nombre":"Sara Sincuenta","rol":"colaborador"}))"});
        // The test waits until the store has nothing under way before the page and the store go
        // out of scope.
        QTRY_COMPARE(v.store->enCamino(), 0);
        girar(100);
    }

    void invitacionDemoYPaginaCerrada() {
        auto store = demo("m-admin");
        DetallePersona pagina(*store, "m-sara");
        mostrar(pagina);
        QTest::mouseClick(pagina.botonInvitar(), Qt::LeftButton);
        QTRY_VERIFY(pagina.mensaje().has_value());
        asentar();
        QCOMPARE(pagina.lineaMensaje()->text(),
                 QStringLiteral("Sin servidor (modo demostración)."));

        // The invitation outlives a page closed meanwhile, which it then leaves alone.
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-org", "ig-a"));
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("avisos", G{.compuerta = compuerta});
        // Created with new so that it can be deleted between the click and the opening of the
        // gate. The reply then arrives when its page no longer exists.
        auto* cerrada = new DetallePersona(*v.store, "m-sara");
        mostrar(*cerrada);
        QTest::mouseClick(cerrada->botonInvitar(), Qt::LeftButton);
        delete cerrada;
        compuerta->abrir();
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
        girar(100);
    }

    void aprobarYRechazar() {
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-org", "ig-a"));
        v.store->setSeccion(Seccion::personas);
        // Both people are on the path so that rejecting one can be seen to remove that entry
        // alone: {m-pedro, m-paula} becomes {m-pedro}.
        v.store->setRuta(Seccion::personas,
                         {Destino::aPersona("m-pedro"), Destino::aPersona("m-paula")});
        DetallePersona pedro(*v.store, "m-pedro");
        mostrar(pedro);
        pedro.findChild<QPushButton*>("aprobar")->click();
        asentar();
        QVERIFY(!pedro.findChild<SeccionFormulario*>("solicitud"));
        QCOMPARE(texto(pedro, "resumen"), QStringLiteral("Colaborador"));
        // Approving does two things: the status becomes active, and the person joins the requested
        // team. The deleted team among the requests adds no row here and no call in the record
        // below.
        QCOMPARE(textos(pedro, "nombreEquipo"), QStringList{"Alabanza y Adoración Dominical"});

        auto* paula = new DetallePersona(*v.store, "m-paula");
        mostrar(*paula);
        paula->findChild<QPushButton*>("rechazar")->click();
        asentar();
        QCOMPARE(v.store->ruta(Seccion::personas), QList<Destino>{Destino::aPersona("m-pedro")});
        // What the page still shows stays put until the window drops it.
        QCOMPARE(paula->titulo(), QStringLiteral("Paula Pide"));
        delete paula;
        QTRY_COMPARE(v.store->enCamino(), 0);
        // The record is compared whole and in order: the status first, then the team membership,
        // then the removal of the rejected person. An extra or reordered write fails here, and the
        // wait above makes sure that all of them have gone out.
        QCOMPARE(v.falso->registro(),
                 (QStringList{R"(actualizarMiembro(m-pedro, {"estado":"activo"}))",
                              "agregar(A, m-pedro, ig-a)", "borrarMiembro(m-paula)"}));
    }

    void editarYClaveDeArranque() {
        auto store = demo("m-cola");
        // Set before the page is built, since the page reads it to decide whether to open the
        // form.
        store->setHojaInicial(QStringLiteral("persona"));
        // The key opens the form whatever the viewer's role.
        DetallePersona pagina(*store, "m-sara");
        mostrar(pagina);
        QVERIFY(pagina.hoja());
        QVERIFY(!pagina.hoja()->nueva());
        QCOMPARE(pagina.hoja()->miembro().id, QStringLiteral("m-sara"));
        // The key is used up by the first opening. Hiding and showing the page further down checks
        // that the form does not come back once it has been closed.
        QCOMPARE(store->hojaInicial(), std::nullopt);
        pagina.hoja()->reject();
        asentar();
        pagina.hide();
        pagina.show();
        asentar();
        QVERIFY(!pagina.hoja());
        // Its own page offers "Editar" to a colaborador.
        DetallePersona propia(*store, "m-cola");
        mostrar(propia);
        // Compares the widget itself and not just the count, so the only thing in the bar must be
        // the edit button.
        QCOMPARE(propia.barra(), QList<QWidget*>{propia.botonEditar()});
        QTest::mouseClick(propia.botonEditar(), Qt::LeftButton);
        QVERIFY(propia.hoja());
        // A colaborador may edit the own details, but the form leaves out the permissions section.
        QVERIFY(!propia.hoja()->seccionPermisos());
        propia.hoja()->reject();
        asentar();
    }
};

// Supplies main() with an application object and runs the private slots in the order they are
// declared, after initTestCase. The class is declared in a .cpp, so its moc output has to be
// included here; without it the Q_OBJECT members have no definition and linking fails.
QTEST_MAIN(PruebaDetallePersona)
#include "tst_detalle_persona.moc"
