// Teams, memberships and roles on the scripted gateway: what each action changes in the
// church copy, what it sends and in which order, and what a failed call leaves.

#include "StoreVivo.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Navegacion.h"

#include <QSignalSpy>
#include <QTest>

using G = ServidorFalso::Guion;

namespace {

Equipo equipo(const QString& id, double orden = 0) {
    Equipo e(id, QStringLiteral("ig-a"), QStringLiteral("Equipo ") + id, QStringLiteral("#1E6BFF"),
             QStringLiteral("music.note"), QString());
    e.orden = orden;
    return e;
}

RolEquipo rol(const QString& id, const QString& equipo, QStringList combinables = {}) {
    RolEquipo r(id, equipo, QStringLiteral("Rol ") + id, std::nullopt);
    r.combinables = std::move(combinables);
    return r;
}

Miembro miembro(const QString& id) {
    return Miembro(id, QStringLiteral("ig-a"), QStringLiteral("Miembro ") + id,
                   id + QStringLiteral("@x.example"), RolApp::colaborador);
}

// Church "ig-a": teams A and B; m1 in A (holding a1 of A and b1 of B), m2 in B; roles a1, a2,
// a3 of A (a3 lists a1) and b1 of B.
DatosIglesia iglesiaConEquipos() {
    DatosIglesia d = StoreVivo::iglesia(QStringLiteral("ig-a"));
    d.miembros << miembro("m1") << miembro("m2");
    d.equipos = {equipo("A", 1), equipo("B", 2)};
    d.integrantes = {Integrante("A", "m1", false), Integrante("B", "m2", true)};
    d.roles = {rol("a1", "A"), rol("a2", "A"), rol("a3", "A", {"a1"}), rol("b1", "B")};
    d.miembroRoles = {{"m1", {"a1", "b1"}}};
    d.asignaciones = {Asignacion("as-1", "ev", "m1", "A", "a1", Asignacion::Estado::confirmado)};
    return d;
}

// Each role as its id and the ids it combines with.
QStringList rolesYCombinables(const QList<RolEquipo>& roles) {
    QStringList r;
    for (const RolEquipo& x : roles)
        r << x.id + QLatin1Char(':') + x.combinables.join(QLatin1Char(','));
    return r;
}

} // namespace

class PruebaEquipos : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    // A live store on iglesiaConEquipos, the gateway's log emptied.
    std::unique_ptr<StoreVivo> cargado() {
        auto v = std::make_unique<StoreVivo>(prueba);
        v->falso->datosDe.insert(QStringLiteral("ig-a"), iglesiaConEquipos());
        esperar(v->store->arrancar());
        [&] { QCOMPARE(v->store->fase(), Store::Fase::lista); }();
        v->falso->limpiarRegistro();
        return v;
    }

    // Runs the event loop until no write is in flight.
    static void terminar(StoreVivo& v) {
        QTRY_COMPARE_WITH_TIMEOUT(v.store->enCamino(), 0, 10000);
        girar();
    }

private slots:
    void init() { prueba.reiniciarIDs(); }

    void equipoNuevoVaDespuesDeTodos_data() {
        QTest::addColumn<QList<double>>("ordenes");
        QTest::addColumn<double>("esperado");
        QTest::newRow("sin equipos") << QList<double>{} << 1.0;
        QTest::newRow("fraccionarios") << QList<double>{2.5, 7} << 8.0;
        QTest::newRow("desordenados") << QList<double>{9, -3, 4} << 10.0;
    }
    void equipoNuevoVaDespuesDeTodos() {
        QFETCH(QList<double>, ordenes);
        QFETCH(double, esperado);
        DatosIglesia d(Iglesia("ig", "Iglesia"), "yo");
        for (double o : ordenes)
            d.equipos << equipo(QString::number(o), o);
        Store store(d, prueba.entorno());
        const Equipo e = equipoNuevo(store);
        QCOMPARE(e.orden, esperado);
        QCOMPARE(e.id, QStringLiteral("id-1"));
        QCOMPARE(e.iglesiaID, QStringLiteral("ig"));
        QCOMPARE(e.color, QStringLiteral("#1E6BFF"));
        QCOMPARE(e.icono, QStringLiteral("music.note"));
        QVERIFY(e.activo && e.nombre.isEmpty() && e.descripcion.isEmpty());
        QCOMPARE(store.datos().equipos.size(), ordenes.size());

        const RolEquipo r = rolNuevo(store, "A");
        QCOMPARE(r.id, QStringLiteral("id-2"));
        QCOMPARE(r.equipoID, QStringLiteral("A"));
        QVERIFY(r.nombre.isEmpty() && !r.maximo && r.combinables.isEmpty());
        QCOMPARE(r.color, QStringLiteral("#1E6BFF"));
    }

    void guardarYArchivarEquipos() {
        auto v = cargado();
        Store& s = *v->store;
        Equipo cambiado = equipo("A", 1);
        cambiado.nombre = QStringLiteral("Alabanza");
        guardar(s, cambiado);
        guardar(s, equipo("C", 3));
        QCOMPARE(s.datos().equipos.at(0).nombre, QStringLiteral("Alabanza"));
        QCOMPARE(s.datos().equipos.at(2).id, QStringLiteral("C"));

        // A's page twice under equipos, a person between them, and once under inicio.
        s.setRutas({{Seccion::equipos,
                     {Destino::aEquipo("A"), Destino::aPersona("m1"), Destino::aEquipo("A")}},
                    {Seccion::inicio, {Destino::aEquipo("A")}},
                    {Seccion::personas, {Destino::aEquipo("B")}}});
        s.setSeccion(Seccion::equipos);
        archivar(s, cambiado);
        QCOMPARE(s.ruta(Seccion::equipos), QList<Destino>{Destino::aPersona("m1")});
        QVERIFY(s.ruta(Seccion::inicio).isEmpty());
        QCOMPARE(s.ruta(Seccion::personas), QList<Destino>{Destino::aEquipo("B")});
        QCOMPARE(s.seccion(), Seccion::equipos);
        QVERIFY(!::equipo(s, QStringLiteral("A")));
        // Its memberships and grants stay in the copy.
        QVERIFY(esLider(s, "m2", "B"));
        QCOMPARE(integrantes(s, "A").size(), 1);
        QVERIFY(tiene(s, "m1", "a1"));
        terminar(*v);
        QCOMPARE(v->falso->registro(), QStringList({"guardarEquipo(A, Alabanza, activo=1, ig-a)",
                                                    "guardarEquipo(C, Equipo C, activo=1, ig-a)",
                                                    "guardarEquipo(A, Alabanza, activo=0, ig-a)"}));
    }

    void membresias() {
        auto v = cargado();
        Store& s = *v->store;
        QSignalSpy datos(&s, &Store::datosCambiados);

        // Only the new one is added and sent.
        agregar(s, {"m1", "m2", "m-yo"}, "A");
        QCOMPARE(datos.size(), 1);
        QCOMPARE(s.datos().integrantes.mid(2),
                 QList<Integrante>({Integrante("A", "m2", false), Integrante("A", "m-yo", false)}));
        // Nobody new: no change, but the write is still handed over (and counted).
        agregar(s, {"m1"}, "A");
        QCOMPARE(datos.size(), 1);
        QCOMPARE(s.enCamino(), 2);
        // Separate writes may interleave; the calls of one write keep their order.
        terminar(*v);

        // A missing membership: nothing at all.
        hacerLider(s, "m1", "B", true);
        QCOMPARE(s.enCamino(), 0);
        QCOMPARE(datos.size(), 1);
        hacerLider(s, "m1", "A", true);
        QVERIFY(esLider(s, "m1", "A"));
        terminar(*v);

        // m1 leaves A with a1; b1 of B and the assignment to a1 stay.
        quitar(s, "m1", "A");
        QVERIFY(!esLider(s, "m1", "A"));
        QCOMPARE(s.datos().miembroRoles.value("m1"), QSet<QString>{"b1"});
        QCOMPARE(s.datos().asignaciones.size(), 1);
        QVERIFY(std::none_of(s.datos().integrantes.begin(), s.datos().integrantes.end(),
                             [](const Integrante& i) { return i.miembroID == "m1"; }));
        terminar(*v);
        QCOMPARE(v->falso->registro(),
                 QStringList({"agregar(A, m2, ig-a)", "agregar(A, m-yo, ig-a)", "lider(A, m1, 1)",
                              "quitarDelEquipo(A, m1)"}));
    }

    void combinacionesSimetricas() {
        auto v = cargado();
        Store& s = *v->store;
        // a1 now combines with a2 (and names b1 of another team and a gone role).
        guardar(s, rol("a1", "A", {"a2", "b1", "borrado"}));
        QCOMPARE(rolesYCombinables(s.datos().roles), QStringList({"a1:a2", "a2:a1", "a3:", "b1:"}));
        terminar(*v);
        // A new role that combines with a3 is appended, and a3 lists it.
        guardar(s, rol("a4", "A", {"a3"}));
        QCOMPARE(rolesYCombinables(s.datos().roles),
                 QStringList({"a1:a2", "a2:a1", "a3:a4", "b1:", "a4:a3"}));
        terminar(*v);
        // The role first, as passed in; then the changed ones in list order.
        QCOMPARE(v->falso->llamadas("guardarRol"),
                 QStringList({"guardarRol(a1, Rol a1, -, [a2 b1 borrado], ig-a)",
                              "guardarRol(a2, Rol a2, -, [a1], ig-a)",
                              "guardarRol(a3, Rol a3, -, [], ig-a)",
                              "guardarRol(a4, Rol a4, -, [a3], ig-a)",
                              "guardarRol(a3, Rol a3, -, [a4], ig-a)"}));
    }

    void borrarRolEnUnPaso() {
        auto v = cargado();
        Store& s = *v->store;
        alternar(s, rol("a1", "A"), "m2"); // m2 holds a1 too
        terminar(*v);
        v->falso->limpiarRegistro();
        QSignalSpy datos(&s, &Store::datosCambiados);
        borrar(s, rol("a1", "A"));
        QCOMPARE(datos.size(), 1);
        QCOMPARE(rolesYCombinables(s.datos().roles), QStringList({"a2:", "a3:", "b1:"}));
        QCOMPARE(s.datos().miembroRoles.value("m1"), QSet<QString>{"b1"});
        QVERIFY(s.datos().miembroRoles.value("m2").isEmpty());
        QCOMPARE(s.datos().asignaciones.first().rolID, QStringLiteral("a1"));
        terminar(*v);
        QCOMPARE(v->falso->registro(),
                 QStringList({"borrarRol(a1)", "guardarRol(a3, Rol a3, -, [], ig-a)"}));
    }

    void alternarDaYQuita() {
        auto v = cargado();
        Store& s = *v->store;
        QVERIFY(!tiene(s, "m-otro", "b1"));
        QVERIFY(!tiene(s, "nadie", "b1"));
        // Outside the team: member first, then the grant.
        alternar(s, rol("b1", "B"), "m-otro");
        QVERIFY(tiene(s, "m-otro", "b1"));
        QCOMPARE(s.datos().integrantes.last(), Integrante("B", "m-otro", false));
        terminar(*v);
        // Again: withdrawn, the membership stays.
        alternar(s, rol("b1", "B"), "m-otro");
        QVERIFY(!tiene(s, "m-otro", "b1"));
        QCOMPARE(integrantes(s, "B").size(), 2);
        terminar(*v);
        QCOMPARE(v->falso->registro(),
                 QStringList({"agregar(B, m-otro, ig-a)", "dar(b1, m-otro, ig-a)",
                              "quitarRol(b1, m-otro)"}));
    }

    // A refused membership stops the grant; the reload shows the backend's copy again.
    void unFalloDetieneElRestoYRecarga() {
        auto v = cargado();
        Store& s = *v->store;
        v->falso->guionar("agregar", G{.error = ServidorFalso::fallo("No permitido.")});
        alternar(s, rol("b1", "B"), "m-otro");
        QVERIFY(tiene(s, "m-otro", "b1"));
        terminar(*v);
        QTRY_VERIFY_WITH_TIMEOUT(!tiene(s, "m-otro", "b1"), 10000);
        QCOMPARE(s.error(), std::optional<QString>("No permitido."));
        QVERIFY(v->falso->llamadas("dar").isEmpty());
        QCOMPARE(integrantes(s, "B").size(), 1);
    }

    void enDemoSoloCambiaLaCopia() {
        Store store(iglesiaConEquipos(), prueba.entorno());
        agregar(store, {"m2"}, "A");
        alternar(store, rol("a2", "A"), "m2");
        borrar(store, rol("a1", "A"));
        QVERIFY(tiene(store, "m2", "a2"));
        QCOMPARE(integrantes(store, "A").size(), 2);
        QCOMPARE(store.enCamino(), 0);
    }
};

QTEST_GUILESS_MAIN(PruebaEquipos)
#include "tst_equipos.moc"
