// The people of a church: adding, editing, approving and removing members, and the church's
// e-mail switch, on the demo church and on the scripted gateway.

#include "StoreVivo.h"

#include "MusicStore/Navegacion.h"
#include "MusicStore/Personas.h"

#include <QSignalSpy>
#include <QTest>

using G = ServidorFalso::Guion;
Q_DECLARE_METATYPE(ServidorFalso::Guion)

namespace {

const QString kIg = QStringLiteral("ig-a");

Miembro persona(const QString& id, const QString& nombre,
                Miembro::Estado estado = Miembro::Estado::activo) {
    Miembro m(id, kIg, nombre, id + QStringLiteral("@x.example"), RolApp::colaborador);
    m.estado = estado;
    return m;
}

// Church "ig-a" with two teams, a pending request for a live team, a deleted one and a team the
// requester already leads, and an assignment of "m-otro".
DatosIglesia conSolicitud() {
    DatosIglesia d = StoreVivo::iglesia(kIg);
    d.equipos = {Equipo("eq-1", kIg, "Alabanza", "azul", "music.note", ""),
                 Equipo("eq-2", kIg, "Sonido", "rojo", "speaker", "")};
    Miembro p = persona("m-pide", "Pide", Miembro::Estado::pendiente);
    p.solicitudEquipos = {"eq-1", "eq-borrado", "eq-2"};
    d.miembros.append(p);
    d.integrantes = {Integrante("eq-2", "m-pide", true), Integrante("eq-1", "m-otro", false)};
    d.miembroRoles.insert("m-otro", {"rol-1"});
    d.asignaciones = {
        Asignacion("a1", "ev1", "m-otro", "eq-1", "rol-1", Asignacion::Estado::pendiente),
        Asignacion("a2", "ev2", "m-otro", "eq-1", std::nullopt, Asignacion::Estado::confirmado),
        Asignacion("a3", "ev1", "m-yo", "eq-1", std::nullopt, Asignacion::Estado::pendiente)};
    return d;
}

QStringList nombres(const Store& store) {
    QStringList r;
    for (const Miembro& m : store.datos().miembros)
        r << m.nombre;
    return r;
}

const Miembro* buscar(const Store& store, const QString& id) {
    for (const Miembro& m : store.datos().miembros)
        if (m.id == id) return &m;
    return nullptr;
}

} // namespace

class PruebaPersonas : public QObject {
    Q_OBJECT

private slots:
    void personaNuevaNoGuardaNada() {
        EntornoPrueba prueba;
        Store store(DatosIglesia::ejemplo(prueba.local(QDate(2026, 3, 11), 10), prueba.zona()),
                    prueba.entorno());
        const DatosIglesia antes = store.datos();
        QSignalSpy cambios(&store, &Store::datosCambiados);
        const Miembro m = personaNueva(store);
        QCOMPARE(m.id, QStringLiteral("id-1"));
        QCOMPARE(m.iglesiaID, antes.iglesia.id);
        QVERIFY(m.nombre.isEmpty() && m.correo.isEmpty() && m.telefono.isEmpty());
        QCOMPARE(m.rol, RolApp::colaborador);
        QCOMPARE(m.estado, Miembro::Estado::activo);
        QVERIFY(!m.tieneCuenta());
        QVERIFY(m.solicitudEquipos.isEmpty());
        QCOMPARE(cambios.size(), 0);
        QVERIFY(store.datos() == antes);
    }

    void crearOrdenaPorNombre_data() {
        QTest::addColumn<QStringList>("hay");
        QTest::addColumn<QString>("nuevo");
        QTest::addColumn<QStringList>("queda");
        QTest::newRow("al principio")
            << QStringList{"Beto", "Carla"} << "ana" << QStringList{"ana", "Beto", "Carla"};
        QTest::newRow("2 antes que 10") << QStringList{"Coro 1", "Coro 10"} << "Coro 2"
                                        << QStringList{"Coro 1", "Coro 2", "Coro 10"};
        QTest::newRow("acentos y mayúsculas")
            << QStringList{"Ángel", "Óscar"} << "mario" << QStringList{"Ángel", "mario", "Óscar"};
        // Equal names keep their order: the new one goes after.
        QTest::newRow("iguales, estable")
            << QStringList{"Ana", "Beto"} << "ANA" << QStringList{"Ana", "ANA", "Beto"};
    }
    void crearOrdenaPorNombre() {
        QFETCH(QStringList, hay);
        QFETCH(QString, nuevo);
        QFETCH(QStringList, queda);
        EntornoPrueba prueba;
        DatosIglesia d(Iglesia(kIg, "Iglesia"), "m0");
        for (const QString& n : hay)
            d.miembros.append(persona(n, n));
        Store store(std::move(d), prueba.entorno());
        QSignalSpy cambios(&store, &Store::datosCambiados);
        crear(store, persona("nuevo", nuevo), {}, {}, true);
        QCOMPARE(nombres(store), queda);
        QCOMPARE(cambios.size(), 1);
        // The demo church sends nothing and attempts no invitation.
        QVERIFY(!store.error() && !store.nota());
        QVERIFY(store.datos().miembroRoles.isEmpty());
    }

    // What a new member sends, and how the invitation's outcome is reported.
    void crearEnvia_data() {
        QTest::addColumn<QStringList>("equipos");
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<bool>("invitar");
        QTest::addColumn<G>("respuesta");
        QTest::addColumn<QStringList>("registro");
        QTest::addColumn<QString>("nota");
        QTest::addColumn<QString>("error");
        const QString alta = "crearMiembro(id-n, Nueva Persona, nueva@x.example, 55, lider, ig-a)";
        const QString invitacion = R"(avisos({"accion":"invitar","correo":"nueva@x.example",)"
                                   R"("iglesia":"ig-a","nombre":"Nueva Persona","rol":"lider"}))";
        RespuestaAvisos si;
        si.enviado = true;
        RespuestaAvisos no;
        no.enviado = false;
        QTest::newRow("sin equipos ni roles")
            << QStringList{} << QStringList{} << false << G{} << QStringList{alta} << ""
            << "";
        QTest::newRow("equipos y roles en orden")
            << QStringList{"eq-2", "eq-1"} << QStringList{"r-b", "r-a"} << false << G{}
            << QStringList{alta, "agregar(eq-2, id-n, ig-a)", "agregar(eq-1, id-n, ig-a)",
                           "dar(r-b, id-n, ig-a)", "dar(r-a, id-n, ig-a)"}
            << ""
            << "";
        QTest::newRow("invitación enviada")
            << QStringList{"eq-1"} << QStringList{} << true << G{.valor = si}
            << QStringList{alta, "agregar(eq-1, id-n, ig-a)", invitacion}
            << "Invitación enviada a nueva@x.example."
            << "";
        QTest::newRow("respuesta sin enviado")
            << QStringList{} << QStringList{} << true << G{} << QStringList{alta, invitacion} << ""
            << "Nueva Persona quedó en Personas, pero no salió la invitación: inténtalo desde su "
               "ficha.";
        QTest::newRow("enviado falso")
            << QStringList{} << QStringList{} << true << G{.valor = no}
            << QStringList{alta, invitacion} << ""
            << "Nueva Persona quedó en Personas, pero no salió la invitación: inténtalo desde su "
               "ficha.";
        QTest::newRow("la invitación falla")
            << QStringList{} << QStringList{} << true
            << G{.error = ServidorFalso::fallo("El correo no es válido.")}
            << QStringList{alta, invitacion} << ""
            << "Nueva Persona quedó en Personas, pero no salió la invitación: El correo no es "
               "válido.";
    }
    void crearEnvia() {
        QFETCH(QStringList, equipos);
        QFETCH(QStringList, roles);
        QFETCH(bool, invitar);
        QFETCH(G, respuesta);
        QFETCH(QStringList, registro);
        QFETCH(QString, nota);
        QFETCH(QString, error);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        v.falso->guionar("avisos", respuesta);
        Miembro m("id-n", kIg, "Nueva Persona", "nueva@x.example", RolApp::lider);
        m.telefono = "55";
        crear(*v.store, m, equipos, roles, invitar);
        // Local at once.
        QVERIFY(buscar(*v.store, "id-n"));
        QCOMPARE(v.store->datos().integrantes.size(), equipos.size());
        QCOMPARE(v.store->datos().miembroRoles.contains("id-n"), !roles.isEmpty());
        if (!roles.isEmpty())
            QCOMPARE(v.store->datos().miembroRoles.value("id-n"),
                     QSet<QString>(roles.begin(), roles.end()));
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->registro(), registro);
        QCOMPARE(v.store->nota().value_or(QString()), nota);
        QCOMPARE(v.store->error().value_or(QString()), error);
        // The invitation's outcome never undoes the member nor asks for a reload.
        QVERIFY(buscar(*v.store, "id-n"));
        QVERIFY(!v.store->recargaPendiente());
        girar(100);
        QVERIFY(v.falso->llamadas("cargar").isEmpty());
    }

    void crearQueFallaNoSigue() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        v.falso->guionar("crearMiembro", G{.error = ServidorFalso::fallo("No tienes permiso.")});
        crear(*v.store, persona("id-n", "Nueva"), {"eq-1"}, {"r-1"}, true);
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.store->error(), QStringLiteral("No tienes permiso."));
        QCOMPARE(v.falso->llamadas("agregar").size() + v.falso->llamadas("dar").size() +
                     v.falso->llamadas("avisos").size(),
                 0);
        // The failed member does not stay on screen.
        QVERIFY(!buscar(*v.store, "id-n"));
        QVERIFY(v.store->datos().integrantes.isEmpty());
        QVERIFY(!v.store->datos().miembroRoles.contains("id-n"));
        recargado(v);
    }

    void guardarPersona_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QStringList>("registro");
        QTest::newRow("solo la bio") << "bio" << QStringList{};
        QTest::newRow("nombre y teléfono")
            << "contacto"
            << QStringList{R"(actualizarMiembro(m-otro, {"nombre":"Otra","telefono":"81"}))"};
        QTest::newRow("nombre, rol y estado")
            << "todo"
            << QStringList{R"(actualizarMiembro(m-otro, {"nombre":"Otra"}))",
                           R"(actualizarMiembro(m-otro, {"rol":"organizador"}))",
                           R"(actualizarMiembro(m-otro, {"estado":"inactivo"}))"};
        QTest::newRow("correo y estado")
            << "correo"
            << QStringList{R"(actualizarMiembro(m-otro, {"correo":"o@y.example"}))",
                           R"(actualizarMiembro(m-otro, {"estado":"inactivo"}))"};
    }
    void guardarPersona() {
        QFETCH(QString, campo);
        QFETCH(QStringList, registro);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        Miembro m = *buscar(*v.store, "m-otro");
        m.bio = "Toca el bajo";
        if (campo == "contacto" || campo == "todo") m.nombre = "Otra";
        if (campo == "contacto") m.telefono = "81";
        if (campo == "todo") m.rol = RolApp::organizador;
        if (campo == "todo" || campo == "correo") m.estado = Miembro::Estado::inactivo;
        if (campo == "correo") m.correo = "o@y.example";
        ::guardarPersona(*v.store, m);
        // Replaced in place, every field, without sorting again ("Otra" stays after "Yo").
        QCOMPARE(v.store->datos().miembros.at(1), m);
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->registro(), registro);
        QVERIFY(!v.store->error());
    }

    void guardarPersonaQueFallaNoSigue() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        v.falso->guionar("actualizarMiembro", G{.error = ServidorFalso::fallo("Sin conexión.")});
        Miembro m = *buscar(*v.store, "m-otro");
        m.nombre = "Otra";
        m.rol = RolApp::admin;
        ::guardarPersona(*v.store, m);
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->llamadas("actualizarMiembro"),
                 QStringList{R"(actualizarMiembro(m-otro, {"nombre":"Otra"}))"});
        QCOMPARE(v.store->error(), QStringLiteral("Sin conexión."));
        QCOMPARE(buscar(*v.store, "m-otro")->nombre, QStringLiteral("Otro"));
        recargado(v);
    }

    void guardarAQuienNoEstaNoHaceNada() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        const DatosIglesia antes = v.store->datos();
        QSignalSpy cambios(v.store.get(), &Store::datosCambiados);
        ::guardarPersona(*v.store, persona("m-nadie", "Nadie"));
        aprobar(*v.store, persona("m-nadie", "Nadie", Miembro::Estado::pendiente));
        QCOMPARE(v.store->enCamino(), 0);
        girar();
        QVERIFY(v.falso->registro().isEmpty());
        QCOMPARE(cambios.size(), 0);
        QVERIFY(v.store->datos() == antes);
    }

    void aprobarSoloEquiposVigentes() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar(conSolicitud());
        aprobar(*v.store, *buscar(*v.store, "m-pide"));
        const Miembro* m = buscar(*v.store, "m-pide");
        QCOMPARE(m->estado, Miembro::Estado::activo);
        // The request itself stays as it was.
        QCOMPARE(m->solicitudEquipos, (QStringList{"eq-1", "eq-borrado", "eq-2"}));
        // The deleted team is skipped, the team already led keeps its leader.
        QCOMPARE(v.store->datos().integrantes,
                 (QList<Integrante>{Integrante("eq-2", "m-pide", true),
                                    Integrante("eq-1", "m-otro", false),
                                    Integrante("eq-1", "m-pide", false)}));
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->registro(),
                 (QStringList{R"(actualizarMiembro(m-pide, {"estado":"activo"}))",
                              "agregar(eq-1, m-pide, ig-a)"}));
    }

    void aprobarSinEquiposSoloElEstado() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        DatosIglesia d = conSolicitud();
        d.miembros.last().solicitudEquipos.clear();
        v.cargar(d);
        const qsizetype integrantes = v.store->datos().integrantes.size();
        aprobar(*v.store, *buscar(*v.store, "m-pide"));
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->registro(),
                 QStringList{R"(actualizarMiembro(m-pide, {"estado":"activo"}))"});
        QCOMPARE(v.store->datos().integrantes.size(), integrantes);
    }

    void quitarLimpiaTodo() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar(conSolicitud());
        const Destino otro = Destino::aPersona("m-otro");
        const Destino equipo = Destino::aEquipo("eq-1");
        const Destino yo = Destino::aPersona("m-yo");
        v.store->setNavegacion(Seccion::personas, Rutas{{Seccion::personas, {yo, otro}},
                                                        {Seccion::equipos, {equipo, otro, yo}},
                                                        {Seccion::inicio, {otro}}});
        QSignalSpy cambios(v.store.get(), &Store::datosCambiados);
        QSignalSpy rutas(v.store.get(), &Store::rutasCambiadas);
        quitarPersona(*v.store, *buscar(*v.store, "m-otro"));
        QCOMPARE(cambios.size(), 1);
        QCOMPARE(rutas.size(), 1);
        const DatosIglesia& d = v.store->datos();
        QCOMPARE(nombres(*v.store), (QStringList{"Yo", "Pide"}));
        QCOMPARE(d.integrantes, QList<Integrante>{Integrante("eq-2", "m-pide", true)});
        QCOMPARE(d.asignaciones.size(), 1);
        QCOMPARE(d.asignaciones.first().id, QStringLiteral("a3"));
        QVERIFY(!d.miembroRoles.contains("m-otro"));
        QCOMPARE(v.store->ruta(Seccion::personas), QList<Destino>{yo});
        QCOMPARE(v.store->ruta(Seccion::equipos), (QList<Destino>{equipo, yo}));
        QVERIFY(v.store->ruta(Seccion::inicio).isEmpty());
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->registro(), QStringList{"borrarMiembro(m-otro)"});
    }

    void quitarQueFallaVuelve() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar(conSolicitud());
        v.falso->guionar("borrarMiembro", G{.error = ServidorFalso::fallo("No tienes permiso.")});
        quitarPersona(*v.store, *buscar(*v.store, "m-otro"));
        QVERIFY(!buscar(*v.store, "m-otro"));
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.store->error(), QStringLiteral("No tienes permiso."));
        QVERIFY(buscar(*v.store, "m-otro"));
        QCOMPARE(v.store->datos().asignaciones.size(), 3);
        recargado(v);
    }

    void correosEnDemoSoloLocal() {
        EntornoPrueba prueba;
        Store store(DatosIglesia::ejemplo(prueba.local(QDate(2026, 3, 11), 10), prueba.zona()),
                    prueba.entorno());
        const bool antes = store.datos().iglesia.correosActivos;
        QSignalSpy cambios(&store, &Store::datosCambiados);
        correos(store, !antes);
        QCOMPARE(store.datos().iglesia.correosActivos, !antes);
        QCOMPARE(cambios.size(), 1);
        QCOMPARE(store.enCamino(), 0);
    }

    void correosEnvia() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        correos(*v.store, true);
        QVERIFY(v.store->datos().iglesia.correosActivos);
        correos(*v.store, false);
        QVERIFY(!v.store->datos().iglesia.correosActivos);
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->registro(),
                 (QStringList{R"(actualizarIglesia(ig-a, {"correos_activos":true}))",
                              R"(actualizarIglesia(ig-a, {"correos_activos":false}))"}));
    }

    void esCorreo_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("es");
        QTest::newRow("sencillo") << "ana@x.mx" << true;
        QTest::newRow("acentos") << "josé@iglesia.méxico" << true;
        QTest::newRow("vacío") << "" << false;
        QTest::newRow("sin arroba") << "ana.x.mx" << false;
        QTest::newRow("sin punto después") << "ana@xmx" << false;
        QTest::newRow("dos arrobas") << "a@b@c.d" << false;
        QTest::newRow("espacio") << "an a@x.mx" << false;
        QTest::newRow("espacio no separable") << QString("a\u00A0b@c.d") << false;
        QTest::newRow("espacio fino al final") << QString("a@c.d\u2009") << false;
        QTest::newRow("salto de línea") << "a@c.d\nb" << false;
        QTest::newRow("punto al final") << "a@c." << false;
    }
    void esCorreo() {
        QFETCH(QString, texto);
        QFETCH(bool, es);
        QCOMPARE(::esCorreo(texto), es);
    }
};

QTEST_GUILESS_MAIN(PruebaPersonas)
#include "tst_personas.moc"
