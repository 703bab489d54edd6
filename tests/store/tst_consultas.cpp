// Lookups by id, a member's teams and roles, a team's members and the permission questions.

#include "EntornoPrueba.h"
#include "Ids.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Store.h"

#include <QTest>

// Lets the optional role travel through a QTest data column, since addColumn and QFETCH store
// values by metatype. The macro has to stay at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(std::optional<RolApp>)

namespace {

// The e-mail is built from the id, so distinct ids give distinct addresses. The church is fixed to
// "ig", the id each test gives its church.
Miembro persona(const QString& id, const QString& nombre, RolApp rol = RolApp::colaborador) {
    return Miembro(id, QStringLiteral("ig"), nombre, id + QStringLiteral("@x.example"), rol);
}

// Shares its name with the lookup equipo(store, id); the number of arguments tells the two apart.
// The id is passed a second time as the third argument, so a team needs no other text.
Equipo equipo(const QString& id) {
    return Equipo(id, QStringLiteral("ig"), id, QStringLiteral("#000000"), QStringLiteral("x"),
                  QString());
}

} // namespace

// QTest runs all the slots on one object, so they share the same prueba. Each test still builds
// its own data and Store, and none relies on what another left behind.
class PruebaConsultas : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

private slots:
    void busquedas() {
        DatosIglesia d(Iglesia("ig", "Iglesia"), "m1");
        // An empty id and a repeated "m1" are put in on purpose: the checks below depend on both,
        // and on "Primera" coming before "Segunda".
        d.miembros = {persona("", "Sin id"), persona("m1", "Primera"), persona("m1", "Segunda")};
        d.equipos = {equipo("e1")};
        d.canciones = {Cancion("c1", "ig", "Canto", {}, "G", std::nullopt, {}, {}, {})};
        d.roles = {RolEquipo("r1", "e1", "Voz", std::nullopt)};
        d.eventos = {Evento("ev1", "ig", "Servicio", Evento::Tipo::servicio,
                            QDateTime::currentDateTimeUtc(), std::nullopt, {},
                            Evento::Estado::publicado, Repeticion::ninguna, {})};
        Store store(d, prueba.entorno());

        // No id and an empty id are different questions: nullopt finds nobody, while an empty
        // string is matched like any other id and finds "Sin id".
        QVERIFY(!miembro(store, std::nullopt));
        QCOMPARE(miembro(store, QString())->nombre, QStringLiteral("Sin id"));
        // With a repeated id the first record in the list wins; yo(store) resolves "m1" to the
        // same one.
        QCOMPARE(miembro(store, QStringLiteral("m1"))->nombre, QStringLiteral("Primera"));
        QVERIFY(!miembro(store, QStringLiteral("m9")));
        QCOMPARE(yo(store)->nombre, QStringLiteral("Primera"));
        QCOMPARE(equipo(store, QStringLiteral("e1"))->id, QStringLiteral("e1"));
        QVERIFY(!equipo(store, std::nullopt));
        QCOMPARE(cancion(store, QStringLiteral("c1"))->titulo, QStringLiteral("Canto"));
        QCOMPARE(rol(store, QStringLiteral("r1"))->nombre, QStringLiteral("Voz"));
        QCOMPARE(evento(store, QStringLiteral("ev1"))->titulo, QStringLiteral("Servicio"));
        QVERIFY(!evento(store, QStringLiteral("ev2")));

        // An empty yo names nobody, not even the member whose id is empty.
        d.yo.clear();
        Store sinYo(d, prueba.entorno());
        QVERIFY(!yo(sinYo));
    }

    // The signed-in member's role (absent: no member record) and whether it leads team A.
    void permisos_data() {
        // The first two columns are the input and the rest the expected answers. Rows are filled
        // by position, so a new column needs a value at the same place in every row.
        QTest::addColumn<std::optional<RolApp>>("rol");
        QTest::addColumn<bool>("lideraA");
        QTest::addColumn<bool>("esAdmin");
        QTest::addColumn<bool>("organiza");
        QTest::addColumn<bool>("dirige");
        QTest::addColumn<bool>("asignaA");
        QTest::addColumn<bool>("asignaB");
        QTest::addColumn<bool>("asignaInexistente");
        QTest::addColumn<bool>("asignaAlgo");
        using R = std::optional<RolApp>;
        QTest::newRow("sin registro")
            << R() << false << false << false << false << false << false << false << false;
        // Leading a team comes from the membership records, not from the member's own record, so
        // assigning in A works even without one.
        QTest::newRow("sin registro, lidera A")
            << R() << true << false << false << false << true << false << false << true;
        QTest::newRow("colaborador") << R(RolApp::colaborador) << false << false << false << false
                                     << false << false << false << false;
        QTest::newRow("colaborador que lidera A")
            << R(RolApp::colaborador) << true << false << false << false << true << false << false
            << true;
        // The leader role alone allows directing but no assigning; that takes a leading membership
        // in the team concerned.
        QTest::newRow("líder sin equipo") << R(RolApp::lider) << false << false << false << true
                                          << false << false << false << false;
        // For this role the team is not looked up: assigning is allowed even in an id that no team
        // has.
        QTest::newRow("organizador") << R(RolApp::organizador) << false << false << true << true
                                     << true << true << true << true;
        QTest::newRow("admin") << R(RolApp::admin) << false << true << true << true << true << true
                               << true << true;
    }
    void permisos() {
        QFETCH(std::optional<RolApp>, rol);
        QFETCH(bool, lideraA);
        DatosIglesia d(Iglesia("ig", "Iglesia"), "yo");
        // Without a role the member list stays empty while yo still names "yo", which is the "sin
        // registro" case.
        if (rol) d.miembros = {persona("yo", "Yo", *rol)};
        d.equipos = {equipo("A"), equipo("B")};
        // Non-leading records in B never count, however many.
        d.integrantes = {Integrante("A", "yo", lideraA), Integrante("B", "yo", false),
                         Integrante("B", "yo", false), Integrante("B", "otro", true)};
        Store store(d, prueba.entorno());
        // A missing member record counts as colaborador, the role with the fewest permissions in
        // the table.
        QCOMPARE(rolActual(store), rol.value_or(RolApp::colaborador));
        // QTEST compares with the current row's column of that name, so these strings must match
        // those in permisos_data.
        QTEST(esAdmin(store), "esAdmin");
        QTEST(puedeOrganizar(store), "organiza");
        QTEST(puedeDirigir(store), "dirige");
        QTEST(puedeAsignar(store, "A"), "asignaA");
        QTEST(puedeAsignar(store, "B"), "asignaB");
        QTEST(puedeAsignar(store, "no-existe"), "asignaInexistente");
        QTEST(puedeAsignarAlgo(store), "asignaAlgo");
        QCOMPARE(esLider(store, "yo", "A"), lideraA);
        // "otro" has no member record either; the membership alone makes a leader.
        QVERIFY(esLider(store, "otro", "B"));
        QVERIFY(!esLider(store, "yo", "B"));
    }

    // Assigning "something" needs a team of the church to assign in: an admin of a church
    // without teams may not, nor a leader whose team is gone.
    void asignarAlgoSinEquipos_data() {
        QTest::addColumn<RolApp>("rol");
        QTest::addColumn<bool>("conEquipo");
        QTest::addColumn<bool>("asignaAlgo");
        QTest::newRow("admin sin equipos") << RolApp::admin << false << false;
        QTest::newRow("organizador sin equipos") << RolApp::organizador << false << false;
        // The membership in A remains but A is not among the teams, so it gives nothing to assign
        // in.
        QTest::newRow("líder de un equipo que ya no está") << RolApp::lider << false << false;
        QTest::newRow("organizador con equipo") << RolApp::organizador << true << true;
        QTest::newRow("líder de su equipo") << RolApp::lider << true << true;
    }
    void asignarAlgoSinEquipos() {
        QFETCH(RolApp, rol);
        QFETCH(bool, conEquipo);
        DatosIglesia d(Iglesia("ig", "Iglesia"), "yo");
        d.miembros = {persona("yo", "Yo", rol)};
        if (conEquipo) d.equipos = {equipo("A")};
        // Present in every row, so that only the role and the existence of team A vary.
        d.integrantes = {Integrante("A", "yo", true)};
        Store store(d, prueba.entorno());
        QTEST(puedeAsignarAlgo(store), "asignaAlgo");
    }

    void integrantesLideresPrimeroYPorNombre() {
        DatosIglesia d(Iglesia("ig", "Iglesia"), "x");
        // The members list d1 before d2 and the memberships the reverse, so the expected d2, d1
        // shows which order settles a tie.
        d.miembros = {persona("a1", "ana"),
                      persona("b1", "Beto"),
                      persona("z1", "Zoe"),
                      persona("a2", "\u00C1lvaro"),
                      persona("d1", "Dani"),
                      persona("d2", "Dani"),
                      persona("o1", "Fuera de \u00E9l")};
        // "fantasma" leads T but has no member record and is left out: eight records in T give
        // seven names. Zoe comes first only because she leads; by name she would fall between Dani
        // and ana.
        d.integrantes = {Integrante("T", "a2", false), Integrante("T", "a1", false),
                         Integrante("T", "d2", false), Integrante("T", "b1", false),
                         Integrante("T", "z1", true),  Integrante("T", "fantasma", true),
                         Integrante("T", "d1", false), Integrante("U", "o1", true),
                         Integrante("T", "b1", false)};
        Store store(d, prueba.entorno());
        // Leader first; then plain order: capitals before lower case, accented capitals last.
        // Equal names keep the membership order; a member twice is listed twice.
        QCOMPARE(ids(integrantes(store, "T")),
                 QStringList({"z1", "b1", "b1", "d2", "d1", "a1", "a2"}));
        QVERIFY(integrantes(store, "nadie").isEmpty());
    }

    void equiposYRolesDeUnMiembro() {
        DatosIglesia d(Iglesia("ig", "Iglesia"), "m");
        d.equipos = {equipo("E1"), equipo("E2"), equipo("E3")};
        // E3 appears twice yet is listed once, and X is dropped because the church has no such
        // team. E1 comes out before E3 although the memberships name E3 first.
        d.integrantes = {Integrante("E3", "m", false), Integrante("X", "m", true),
                         Integrante("E1", "m", false), Integrante("E3", "m", true),
                         Integrante("E2", "otro", false)};
        d.roles = {RolEquipo("r1", "E1", "Uno", std::nullopt),
                   RolEquipo("r2", "E1", "Dos", std::nullopt),
                   RolEquipo("r3", "E3", "Tres", std::nullopt)};
        // The unknown role id is dropped, and the result is r1, r3 rather than the r3, r1 written
        // here.
        d.miembroRoles = {{"m", {"r3", "r1", "fantasma"}}};
        Store store(d, prueba.entorno());
        QCOMPARE(ids(equipos(store, "m")), QStringList({"E1", "E3"}));
        QVERIFY(equipos(store, "nadie").isEmpty());
        QCOMPARE(ids(roles(store, "m")), QStringList({"r1", "r3"}));
        QVERIFY(roles(store, "otro").isEmpty());
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc is included at the end because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(PruebaConsultas)
#include "tst_consultas.moc"
