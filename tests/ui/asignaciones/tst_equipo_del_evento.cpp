// The team tab of an event date and its assigned-person chips, on the demo church and on the
// scripted gateway: the counts, who sees which buttons, folding teams, removing people, the
// invitations' send flow and the start-up request that opens the role sheet.

#include "Pantallas.h"
#include "ServidorFalso.h"
#include "StoreVivo.h"

#include "MusicStore/Asignaciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Preferencias.h"
#include "MusicUI/asignaciones/EquipoDelEvento.h"
#include "MusicUI/asignaciones/HojaAsignarRol.h"
#include "MusicUI/asignaciones/HojaAutoAsignar.h"
#include "MusicUI/asignaciones/PersonaAsignada.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/eventos/DetalleEvento.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

const QDate kMiercoles(2026, 3, 11);

QString texto(QWidget* w, const QString& nombre) {
    auto* e = w->findChild<QLabel*>(nombre);
    return e ? e->text() : QStringLiteral("<none>");
}

bool visible(QWidget* raiz, const QString& nombre) {
    QWidget* w = raiz->findChild<QWidget*>(nombre);
    return w && w->isVisibleTo(raiz);
}

QStringList conteos(EquipoDelEvento& t) {
    return {texto(&t, "conteo-pendiente"), texto(&t, "conteo-confirmado"),
            texto(&t, "conteo-declinado")};
}

// The chips shown in a role's row, by assignment id.
QStringList chips(EquipoDelEvento& t, const QString& rol) {
    QStringList r;
    QWidget* fila = t.findChild<QWidget*>("rol-" + rol);
    if (!fila) return {"<no row>"};
    for (PersonaAsignada* p : fila->findChildren<PersonaAsignada*>())
        if (p->isVisibleTo(&t)) r << p->asignacion().id;
    return r;
}

// Visible widgets of a kind named `nombre` inside a team block.
int cuantos(EquipoDelEvento& t, const QString& equipo, const QString& nombre) {
    QWidget* bloque = t.findChild<QWidget*>("equipo-" + equipo);
    if (!bloque) return -1;
    int n = 0;
    for (QWidget* w : bloque->findChildren<QWidget*>(nombre))
        if (w->isVisibleTo(&t)) ++n;
    return n;
}

} // namespace

class PruebaEquipoDelEvento : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;
    QTemporaryDir ajustes;

    QDateTime hoy() const { return prueba.local(kMiercoles, 10); }
    Instancia domingo(const Store& s) const {
        return Instancia(*evento(s, "ev-domingo"), prueba.local(kMiercoles.addDays(4), 11));
    }
    // The demo church on the scripted gateway, its e-mails on.
    void cargarConCorreos(EntornoPrueba& entorno, StoreVivo& v) const {
        DatosIglesia d = iglesiaDemo(entorno, hoy());
        d.iglesia.id = "ig-a";
        d.iglesia.correosActivos = true;
        entorno.fijarReloj(hoy());
        v.cargar(d);
    }
    std::unique_ptr<Store> demo(const QString& yo = "m-daniel") {
        DatosIglesia d = iglesiaDemo(prueba, hoy());
        d.yo = yo;
        return storeDemo(prueba, hoy(), d);
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes.path());
        Estilo::setAnimaciones(false);
    }
    void init() { Preferencias::instancia().setEquiposCerrados(QString()); }

    void reglas() {
        using E = Asignacion::Estado;
        const auto a = [](E e) { return Asignacion("x", "ev", "m", "eq", "r", e); };
        QCOMPARE(EquipoDelEvento::conteos({}),
                 (QStringList{"0 pendientes", "0 confirmados", "0 declinados"}));
        QCOMPARE(EquipoDelEvento::conteos(
                     {a(E::confirmado), a(E::declinado), a(E::declinado), a(E::declinado)}),
                 (QStringList{"0 pendientes", "1 confirmado", "3 declinados"}));
        QCOMPARE(EquipoDelEvento::cerrados(",a,,b,"), (QSet<QString>{"a", "b"}));
        QCOMPARE(EquipoDelEvento::cerrados(""), QSet<QString>());
        QCOMPARE(EquipoDelEvento::textoCerrados({"b", "B", "a", "é"}), QStringLiteral("B,a,b,é"));
        QCOMPARE(EquipoDelEvento::textoPlegado(1, 1), QStringLiteral("1 de 1 roles"));
        QCOMPARE(EquipoDelEvento::textoBorrador(1),
                 QStringLiteral("Borrador: 1 persona todavía no ve su solicitud. Se les envía "
                                "cuando toques «Enviar invitaciones»."));
        QCOMPARE(EquipoDelEvento::textoBorrador(2),
                 QStringLiteral("Borrador: 2 personas todavía no ven su solicitud. Se les envía "
                                "cuando toques «Enviar invitaciones»."));
    }

    // The demo's Sunday: its counts, buttons, banner, teams in the event's order and chips.
    void domingoDelDemo() {
        auto store = demo();
        EquipoDelEvento t(*store, domingo(*store));
        mostrar(t);
        QCOMPARE(conteos(t), (QStringList{"2 pendientes", "4 confirmados", "1 declinado"}));
        auto* enviar = t.findChild<QPushButton*>("enviarInvitaciones");
        QVERIFY(enviar->isVisibleTo(&t));
        // Every person owed a notice: the answered ones were never notified either.
        QCOMPARE(enviar->text(), QStringLiteral("Enviar invitaciones (6)"));
        QVERIFY(visible(&t, "autoAsignar"));
        QCOMPARE(texto(&t, "textoBorrador"), EquipoDelEvento::textoBorrador(2));
        QVERIFY(!visible(&t, "mensaje"));
        QStringList bloques;
        for (QWidget* w : t.findChildren<QWidget*>(QRegularExpression("^equipo-")))
            bloques << w->objectName();
        QCOMPARE(bloques, (QStringList{"equipo-e-alabanza", "equipo-e-produccion",
                                       "equipo-e-multimedia", "equipo-e-bienvenida"}));
        QCOMPARE(chips(t, "r-guitarra"), QStringList{"a-1"});
        QCOMPARE(chips(t, "r-teclado"), QStringList());
        // An unsent chip says so; an answered one shows its answer.
        auto* a1 = t.findChild<PersonaAsignada*>("persona-a-1");
        QVERIFY(a1->findChild<QLabel*>("sinEnviar"));
        QVERIFY(!a1->findChild<EstadoAsignacion*>("estado"));
        auto* a4 = t.findChild<PersonaAsignada*>("persona-a-4");
        QCOMPARE(a4->findChild<EstadoAsignacion*>("estado")->estado(),
                 Asignacion::Estado::declinado);
        // The remove button closes the chip, after the face, the name and the answer.
        QVERIFY(a4->botonQuitar()->geometry().left() >
                a4->findChild<EstadoAsignacion*>("estado")->geometry().right());
        QCOMPARE(a4->botonQuitar()->accessibleName(),
                 QStringLiteral("Quitar a Jorge Castillo de Bajo"));
        // Empty roles offer the sheet, filled ones an add button; a team without roles shows
        // only its header.
        QCOMPARE(cuantos(t, "e-alabanza", "sinAsignar"), 1);
        QCOMPARE(cuantos(t, "e-alabanza", "agregar"), 5);
        QCOMPARE(cuantos(t, "e-bienvenida", "roles"), 0);
        QVERIFY(noCaben(&t).isEmpty());
    }

    // What each user may do: the buttons, the counts of drafts and invitations, the chips.
    void segunQuien_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("autoAsigna");
        QTest::addColumn<QString>("enviar");
        QTest::addColumn<int>("borrador");
        QTest::addColumn<int>("agregarAlabanza");
        QTest::addColumn<int>("agregarProduccion");
        QTest::addColumn<QStringList>("guitarra");
        QTest::newRow("admin") << "m-daniel" << true << "Enviar invitaciones (6)" << 2 << 6 << 2
                               << QStringList{"a-1"};
        // Marcos leads Producción only: only its person to notify, no drafts; Alabanza's
        // unsent assignment is hidden from him.
        QTest::newRow("líder de otro equipo")
            << "m-marcos" << true << "Enviar invitaciones (1)" << 0 << 0 << 2 << QStringList();
        QTest::newRow("colaborador")
            << "m-jorge" << false << QString() << 0 << 0 << 0 << QStringList();
    }
    void segunQuien() {
        QFETCH(QString, yo);
        QFETCH(bool, autoAsigna);
        QFETCH(QString, enviar);
        QFETCH(int, borrador);
        QFETCH(int, agregarAlabanza);
        QFETCH(int, agregarProduccion);
        QFETCH(QStringList, guitarra);
        auto store = demo(yo);
        EquipoDelEvento t(*store, domingo(*store));
        mostrar(t);
        QCOMPARE(visible(&t, "autoAsignar"), autoAsigna);
        auto* boton = t.findChild<QPushButton*>("enviarInvitaciones");
        QCOMPARE(boton->isVisibleTo(&t) ? boton->text() : QString(), enviar);
        QCOMPARE(EquipoDelEvento::enBorrador(*store, domingo(*store)), borrador);
        QCOMPARE(visible(&t, "borrador"), borrador > 0);
        QCOMPARE(cuantos(t, "e-alabanza", "agregar") + cuantos(t, "e-alabanza", "sinAsignar"),
                 agregarAlabanza);
        QCOMPARE(cuantos(t, "e-produccion", "agregar") + cuantos(t, "e-produccion", "sinAsignar"),
                 agregarProduccion);
        QCOMPARE(chips(t, "r-guitarra"), guitarra);
        // Removal follows the same right, button and menu alike.
        auto* audio = t.findChild<PersonaAsignada*>("persona-a-6");
        const bool quita = agregarProduccion > 0;
        QCOMPARE(bool(audio->botonQuitar()), quita);
        std::unique_ptr<QMenu> menu(audio->crearMenu(nullptr));
        QCOMPARE(bool(menu), quita);
        if (!quita && !autoAsigna) QVERIFY(visible(&t, "sinAsignarTexto"));
    }

    // Two unsent roles of one person: one person in the banner and in the button (five
    // people, not six), two pending.
    void unaPersonaDosRoles() {
        DatosIglesia d = iglesiaDemo(prueba, hoy());
        Asignacion otra = d.asignaciones.first(); // a-1, Daniel, guitar, unsent
        otra.id = "a-extra";
        otra.rolID = "r-voz";
        d.asignaciones.append(otra);
        d.asignaciones.removeIf([](const Asignacion& a) { return a.id == "a-5"; });
        auto store = storeDemo(prueba, hoy(), d);
        EquipoDelEvento t(*store, domingo(*store));
        mostrar(t);
        QCOMPARE(texto(&t, "textoBorrador"), EquipoDelEvento::textoBorrador(1));
        QCOMPARE(t.findChild<QPushButton*>("enviarInvitaciones")->text(),
                 QStringLiteral("Enviar invitaciones (5)"));
        QCOMPARE(conteos(t).first(), QStringLiteral("2 pendientes"));
    }

    // Folding is one setting for every tab; leftover commas count for nothing.
    void plegar() {
        Preferencias::instancia().setEquiposCerrados(",e-produccion,,e-multimedia,");
        auto store = demo();
        EquipoDelEvento t(*store, domingo(*store));
        EquipoDelEvento otra(*store, domingo(*store));
        mostrar(t);
        QCOMPARE(t.cerrados(), (QSet<QString>{"e-produccion", "e-multimedia"}));
        QCOMPARE(cuantos(t, "e-produccion", "roles"), 0);
        QCOMPARE(texto(t.findChild<QWidget*>("equipo-e-produccion"), "plegado"),
                 QStringLiteral("1 de 2 roles"));
        auto* cabecera = t.findChild<FilaPulsable*>("cabecera-e-alabanza");
        QCOMPARE(cabecera->toolTip(), QStringLiteral("Ocultar integrantes"));
        QCOMPARE(cabecera->accessibleName(), QStringLiteral("Alabanza, abierto"));
        QTest::mouseClick(cabecera, Qt::LeftButton);
        asentar();
        QCOMPARE(QSettings().value("equiposCerrados").toString(),
                 QStringLiteral("e-alabanza,e-multimedia,e-produccion"));
        // Folded Alabanza: 5 of its 6 roles have someone (the declined bass counts), and one
        // face per assignment, the first three shown and the other two counted.
        QWidget* alabanza = t.findChild<QWidget*>("equipo-e-alabanza");
        QCOMPARE(texto(alabanza, "plegado"), QStringLiteral("5 de 6 roles"));
        QCOMPARE(alabanza->findChild<Avatares*>("avatares")->avatares().size(), 3);
        QCOMPARE(alabanza->findChild<Avatares*>("avatares")->textoResto(), QStringLiteral("+2"));
        QCOMPARE(t.findChild<FilaPulsable*>("cabecera-e-alabanza")->accessibleName(),
                 QStringLiteral("Alabanza, cerrado"));
        // The other tab followed; opening there writes the rest back.
        QCOMPARE(cuantos(otra, "e-alabanza", "roles"), 0);
        otra.alternar("e-produccion");
        asentar();
        QCOMPARE(QSettings().value("equiposCerrados").toString(),
                 QStringLiteral("e-alabanza,e-multimedia"));
        QCOMPARE(cuantos(t, "e-produccion", "roles"), 1);
        // The keyboard folds too.
        auto* otraCabecera = t.findChild<FilaPulsable*>("cabecera-e-multimedia");
        otraCabecera->setFocus();
        QTest::keyClick(otraCabecera, Qt::Key_Space);
        asentar();
        QVERIFY(!t.cerrados().contains("e-multimedia"));
    }

    // A change of the data rebuilds the teams; the keyboard stays on the same control, or, on a
    // chip's remove mark (which one key would act on), beside it, on the role's "+".
    void focoTrasCambio() {
        auto store = demo();
        EquipoDelEvento t(*store, domingo(*store));
        mostrarActiva(t);
        QToolButton* boton = t.findChild<PersonaAsignada*>("persona-a-4")->botonQuitar();
        boton->setFocus();
        QCOMPARE(QApplication::focusWidget(), boton);
        asignar(*store, "m-tomas", *rol(*store, "r-teclado"), domingo(*store));
        asentar();
        QVERIFY(QApplication::focusWidget() != boton);
        PersonaAsignada* chip = t.findChild<PersonaAsignada*>("persona-a-4");
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("agregar"));
        QCOMPARE(QApplication::focusWidget()->parentWidget(), chip->parentWidget());
        // The header too.
        auto* cabecera = t.findChild<FilaPulsable*>("cabecera-e-produccion");
        cabecera->setFocus();
        QTest::keyClick(cabecera, Qt::Key_Space);
        asentar();
        QCOMPARE(QApplication::focusWidget(), t.findChild<FilaPulsable*>("cabecera-e-produccion"));
        QVERIFY(QApplication::focusWidget() != cabecera);
    }

    // The chip's button and menu entry remove the assignment at once.
    void quitar() {
        auto store = demo();
        EquipoDelEvento t(*store, domingo(*store));
        mostrar(t);
        QTest::mouseClick(t.findChild<PersonaAsignada*>("persona-a-4")->botonQuitar(),
                          Qt::LeftButton);
        asentar();
        QCOMPARE(chips(t, "r-bajo"), QStringList());
        QVERIFY(std::none_of(store->datos().asignaciones.begin(), store->datos().asignaciones.end(),
                             [](const Asignacion& a) { return a.id == "a-4"; }));
        std::unique_ptr<QMenu> menu(
            t.findChild<PersonaAsignada*>("persona-a-7")->crearMenu(nullptr));
        QAction* entrada = accion(*menu, "quitarDe");
        QCOMPARE(entrada->text(), QStringLiteral("Quitar de Proyección de letras"));
        entrada->trigger();
        asentar();
        QCOMPARE(chips(t, "r-letras"), QStringList());
        QCOMPARE(conteos(t), (QStringList{"2 pendientes", "3 confirmados", "0 declinados"}));
    }

    // Names are plain text: "&" is no mnemonic in the menu, markup shows as typed.
    void textosPlanos() {
        DatosIglesia d = iglesiaDemo(prueba, hoy());
        const QString nombre = "Letras & <b>Video</b>";
        for (RolEquipo& r : d.roles)
            if (r.id == "r-letras") r.nombre = nombre;
        auto store = storeDemo(prueba, hoy(), d);
        EquipoDelEvento t(*store, domingo(*store));
        mostrar(t);
        auto* chip = t.findChild<PersonaAsignada*>("persona-a-7");
        std::unique_ptr<QMenu> menu(chip->crearMenu(nullptr));
        QCOMPARE(accion(*menu, "quitarDe")->text(),
                 QStringLiteral("Quitar de Letras && <b>Video</b>"));
        QCOMPARE(chip->botonQuitar()->toolTip(), textoAyuda("Quitar de " + nombre));
        auto* etiqueta = t.findChild<QWidget*>("rol-r-letras")->findChild<QLabel*>("nombreRol");
        QCOMPARE(etiqueta->text(), nombre);
        QCOMPARE(etiqueta->textFormat(), Qt::PlainText);
    }

    // A chip of a member who blocked the day carries the red mark; one of a member gone shows
    // an empty name and can still be removed.
    void bloqueoYMiembroPerdido() {
        DatosIglesia d = iglesiaDemo(prueba, hoy());
        for (Miembro& m : d.miembros)
            if (m.id == "m-lucia")
                m.fechasBloqueadas = {prueba.local(kMiercoles.addDays(4), 8)};
            else if (m.id == "m-sofia")
                m.fechasBloqueadas = {prueba.local(kMiercoles.addDays(5), 8)};
        d.miembros.removeIf([](const Miembro& m) { return m.id == "m-ruben"; });
        auto store = storeDemo(prueba, hoy(), d);
        EquipoDelEvento t(*store, domingo(*store));
        mostrar(t);
        QVERIFY(t.findChild<PersonaAsignada*>("persona-a-2")->findChild<QLabel*>("bloqueada"));
        QVERIFY(!t.findChild<PersonaAsignada*>("persona-a-3")->findChild<QLabel*>("bloqueada"));
        auto* perdido = t.findChild<PersonaAsignada*>("persona-a-7");
        QCOMPARE(texto(perdido, "nombre"), QString());
        QCOMPARE(perdido->findChild<Avatar*>()->iniciales(), QStringLiteral("?"));
        QTest::mouseClick(perdido->botonQuitar(), Qt::LeftButton);
        asentar();
        QCOMPARE(chips(t, "r-letras"), QStringList());
    }

    // The add buttons open the role's sheet, one sheet at a time; "Auto-asignar" its sheet,
    // whose sentence lands in the message box, removed by a click.
    void hojas() {
        auto store = demo();
        QWidget ventana;
        auto* t = new EquipoDelEvento(*store, domingo(*store), false, &ventana);
        mostrar(ventana);
        QTest::mouseClick(
            t->findChild<QWidget*>("rol-r-teclado")->findChild<QAbstractButton*>("sinAsignar"),
            Qt::LeftButton);
        QVERIFY(t->hojaAsignar());
        QCOMPARE(t->hojaAsignar()->rol().id, QStringLiteral("r-teclado"));
        t->autoAsignar();
        QVERIFY(!t->hojaAuto());
        t->hojaAsignar()->reject();
        asentar();
        QVERIFY(!t->hojaAsignar());
        // Luces has a free place and Elena holds it.
        QTest::mouseClick(t->findChild<QPushButton*>("autoAsignar"), Qt::LeftButton);
        QVERIFY(t->hojaAuto());
        const qsizetype antes = store->datos().asignaciones.size();
        QTest::mouseClick(t->hojaAuto()->botonGuardar(), Qt::LeftButton);
        asentar();
        QVERIFY(!t->hojaAuto());
        const qsizetype creadas = store->datos().asignaciones.size() - antes;
        QVERIFY(creadas >= 1);
        QCOMPARE(t->mensaje(), std::optional(HojaAutoAsignar::frase(int(creadas), 1)));
        QCOMPARE(chips(*t, "r-luces").size(), 1);
        QCOMPARE(texto(t, "textoMensaje"), *t->mensaje());
        QVERIFY(visible(t, "mensaje"));
        t->findChild<FilaPulsable*>("mensaje")->pulsar();
        asentar();
        QVERIFY(!visible(t, "mensaje"));
        QVERIFY(!t->mensaje());
    }

    // Sending on the demo church: with the church's e-mails off it marks the people, who then
    // leave the button and the banner; a draft event is refused.
    void enviarEnDemo() {
        auto store = demo();
        EquipoDelEvento t(*store, domingo(*store));
        mostrar(t);
        QTest::mouseClick(t.findChild<QPushButton*>("enviarInvitaciones"), Qt::LeftButton);
        QTRY_VERIFY(t.mensaje().has_value());
        asentar();
        QCOMPARE(*t.mensaje(), QStringLiteral("Listo (modo demostración)."));
        QVERIFY(!visible(&t, "enviarInvitaciones"));
        QVERIFY(!visible(&t, "borrador"));
        QCOMPARE(chips(t, "r-guitarra"), QStringList{"a-1"});
        QVERIFY(t.findChild<PersonaAsignada*>("persona-a-1")->findChild<EstadoAsignacion*>());
        const Instancia noche(*evento(*store, "ev-noche"), evento(*store, "ev-noche")->inicio);
        EquipoDelEvento borrador(*store, noche);
        mostrar(borrador);
        borrador.enviar();
        QTRY_VERIFY(borrador.mensaje().has_value());
        QCOMPARE(*borrador.mensaje(),
                 QStringLiteral("Publica el evento antes de enviar las invitaciones: los "
                                "borradores solo los ven los organizadores."));
    }

    // On the scripted gateway: "Enviando…" and a disabled button while the send runs, a
    // second press sends nothing, the reply's sentence afterwards. Another tab of the same
    // date pressing meanwhile shows no message at all.
    void enviarConServidor() {
        EntornoPrueba entorno;
        StoreVivo v(entorno);
        cargarConCorreos(entorno, v);
        Store& s = *v.store;
        auto compuerta = std::make_shared<Compuerta>();
        RespuestaAvisos respuesta;
        respuesta.enviados = 2;
        v.falso->guionar("avisos",
                         ServidorFalso::Guion{.compuerta = compuerta, .valor = respuesta});
        EquipoDelEvento t(s, domingo(s));
        EquipoDelEvento otra(s, domingo(s));
        mostrar(t);
        mostrar(otra);
        auto* boton = t.findChild<QPushButton*>("enviarInvitaciones");
        QTest::mouseClick(boton, Qt::LeftButton);
        QCOMPARE(boton->text(), QStringLiteral("Enviando…"));
        QVERIFY(!boton->isEnabled());
        QTest::mouseClick(boton, Qt::LeftButton);
        otra.enviar();
        QTRY_VERIFY(!otra.avisando());
        QVERIFY(!otra.mensaje());
        QVERIFY(t.avisando());
        compuerta->abrir();
        QTRY_VERIFY(!t.avisando());
        QCOMPARE(*t.mensaje(), QStringLiteral("Se avisó a 2 personas por correo."));
        QCOMPARE(v.falso->llamadas("avisos").size(), 1);
        asentar();
        QVERIFY(boton->isEnabled());
        QTRY_VERIFY(!s.recargaPendiente());
    }

    // A tab destroyed while its send runs is left alone when the send ends.
    void cerrarMientrasEnvia() {
        EntornoPrueba entorno;
        StoreVivo v(entorno);
        cargarConCorreos(entorno, v);
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("avisos",
                         ServidorFalso::Guion{.compuerta = compuerta, .valor = RespuestaAvisos()});
        auto t = std::make_unique<EquipoDelEvento>(*v.store, domingo(*v.store));
        mostrar(*t);
        t->enviar();
        girar();
        t.reset();
        compuerta->abrir();
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
        girar(100);
    }

    // The start-up request "asignar" opens the sheet of the first team's first role once, and
    // is consumed; the page switches to the team tab for it.
    void solicitudAsignar() {
        auto store = demo();
        store->setHojaInicial("asignar");
        QWidget ventana;
        auto* d = new DetalleEvento(*store, domingo(*store), &ventana);
        mostrar(ventana);
        asentar();
        QCOMPARE(d->pestana(), 1);
        QCOMPARE(store->hojaInicial(), std::nullopt);
        auto* t = d->findChild<EquipoDelEvento*>();
        QVERIFY(t->hojaAsignar());
        QCOMPARE(t->hojaAsignar()->rol().id, QStringLiteral("r-voz"));
        t->hojaAsignar()->reject();
        asentar();
        d->setPestana(0);
        d->setPestana(1);
        asentar();
        QVERIFY(!t->hojaAsignar());
        // An event without teams consumes it all the same.
        store->setHojaInicial("asignar");
        const Evento junta = *evento(*store, "ev-junta");
        EquipoDelEvento sinEquipos(*store, Instancia(junta, junta.inicio));
        mostrar(sinEquipos);
        asentar();
        QCOMPARE(store->hojaInicial(), std::nullopt);
        QVERIFY(!sinEquipos.hojaAsignar());
        QVERIFY(!visible(&sinEquipos, "autoAsignar"));
        // Other requests are left alone.
        store->setHojaInicial("evento");
        EquipoDelEvento otra(*store, domingo(*store));
        mostrar(otra);
        QCOMPARE(store->hojaInicial(), std::optional<QString>("evento"));
    }

    void compacto() {
        auto store = demo();
        EquipoDelEvento t(*store, domingo(*store), true);
        mostrar(t);
        QWidget* fila = t.findChild<QWidget*>("rol-r-guitarra");
        QLabel* nombre = fila->findChild<QLabel*>("nombreRol");
        QWidget* personas = fila->findChild<QWidget*>("personas");
        QVERIFY(nombre->geometry().bottom() <= personas->geometry().top());
        QVERIFY(noCaben(&t).isEmpty());
    }
};

QTEST_MAIN(PruebaEquipoDelEvento)
#include "tst_equipo_del_evento.moc"
