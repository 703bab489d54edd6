// Access rules of the public schema, exercised the way the data interface runs requests.
#include "BaseLocal.h"
#include "Mundo.h"

#include <QtTest>

namespace {
// Messages the gateway would translate instead of showing them.
bool traducible(const QString& mensaje) {
    // Matches PostgreSQL's stock wording for row policies and for broken constraints. The refusal
    // tests require this to be false, so a refused change must carry a message raised by the
    // schema itself.
    return mensaje.contains("row-level security") || mensaje.contains("violates");
}
} // namespace

namespace {
// Turns the role name of a data row into the account that runs the statement. A name not listed
// here falls through to the admin of church B, so data rows must spell the names exactly as below.
QString cuenta(const Mundo& m, const QString& quien) {
    if (quien == "admin") return m.admin;
    if (quien == "organizador") return m.organizador;
    if (quien == "lider") return m.lider;
    if (quien == "colaborador") return m.colaborador;
    if (quien == "liderDeEquipo") return m.liderDeEquipo;
    if (quien == "pendiente") return m.pendiente;
    if (quien == "inactivo") return m.inactivo;
    return m.adminB;
}

// Fills the placeholders by plain text replacement, wherever they occur, in statements and in file
// paths alike. A placeholder missing from the list stays in the text as it is.
QString llenar(const Mundo& m, QString sql) {
    // Order matters where one name begins another: ':mLiderDeEquipo' has to be replaced before
    // ':mLider', or the shorter one would eat its start and leave an id followed by "DeEquipo".
    const std::pair<const char*, const QString*> ids[] = {
        {":igA", &m.igA},
        {":igB", &m.igB},
        {":equipoA", &m.equipoA},
        {":otroEquipoA", &m.otroEquipoA},
        {":eventoA", &m.eventoA},
        {":mColaborador", &m.mColaborador},
        {":mSinCuenta", &m.mSinCuenta},
        {":mAdmin", &m.mAdmin},
        {":mLiderDeEquipo", &m.mLiderDeEquipo},
        {":mLider", &m.mLider},
        {":mOrganizador", &m.mOrganizador},
        {":rolA", &m.rolA},
        {":asignacionA", &m.asignacionA},
        {":anuncioColaborador", &m.anuncioColaborador},
        {":anuncioA", &m.anuncioA},
        {":mPendiente", &m.mPendiente},
        {":mInactivo", &m.mInactivo},
    };
    for (const auto& [nombre, valor] : ids)
        sql.replace(QLatin1String(nombre), *valor);
    return sql;
}
} // namespace

// Runs statements under different accounts through one shared BaseLocal and looks at what got
// through. Apart from the read test of church B, which keeps one world for its rows, each test
// builds a new Mundo per data row, so one row's changes do not alter the world of the next.
// base.como(m.admin, ...) acts as the admin of church A and is bound by the access rules;
// base.admin(...) takes no account and is used to prepare and to check.
class TstAcceso : public QObject {
    Q_OBJECT

    BaseLocal base;

    // The members of team A by name, a leader's marked with '*'.
    Respuesta integrantesDeA(const Mundo& m) {
        // Read through base.admin, so the answer does not depend on what the tested account may
        // see. Sorting by name gives a fixed text to compare: two members, the second one leading,
        // come out as "Name1,Name2*".
        return base.admin(llenar(
            m, "select string_agg(m.nombre || case when em.es_lider then '*' else '' end, ',' "
               "order by m.nombre) from equipo_miembros em join miembros m on m.id = "
               "em.miembro_id where em.equipo_id = ':equipoA';"));
    }

    // Runs one change as `quien`; its answer is the number of rows the change touched.
    Respuesta cambiarContando(const Mundo& m, const QString& quien, const QString& sql) {
        // Wraps the statement in a CTE, so `sql` must have no closing semicolon and no returning
        // clause of its own. "delete from roles where id = ':rolA'" becomes "with c as (delete ...
        // returning 1) select count(*) from c;" and answers 1 if the role went, or 0 if no row
        // matched.
        return base.como(cuenta(m, quien),
                         "with c as (" + llenar(m, sql) + " returning 1) select count(*) from c;");
    }

private slots:
    // When this check fails, Qt Test runs none of the test functions, so a database that did not
    // start shows up as one failure with its reason.
    void initTestCase() { QVERIFY2(base.problema().isEmpty(), qPrintable(base.problema())); }

    // Qt Test runs these slots in the order declared and fills a test's table from the slot of the
    // same name ending in _data. Rename both together, or the test loses its rows.
    void otraIglesiaNoSeLee_data();
    void otraIglesiaNoSeLee();
    void otraIglesiaNoSeEscribe_data();
    void otraIglesiaNoSeEscribe();
    void upsertSobreFilaAjena();
    void generoRepetidoSeIgnora();
    void archivos_data();
    void archivos();
    void perfilesVisibles();
    void anonimoNoLeeNada();
    void pendienteVeSoloSuSolicitud();
    void escriturasPorRol_data();
    void escriturasPorRol();
    void columnasProtegidas_data();
    void columnasProtegidas();
    void lideresSoloPorOrganizadores_data();
    void lideresSoloPorOrganizadores();
    void quitarDelEquipo_data();
    void quitarDelEquipo();
    void correosEnviadosSoloAdmins();
    void datosPrivadosInaccesibles_data();
    void datosPrivadosInaccesibles();
    void filasDeProcedimientosCompletas();
};

void TstAcceso::otraIglesiaNoSeLee_data() {
    QTest::addColumn<QString>("tabla");
    // The test filters each of these tables by iglesia_id and wants at least one row of church A.
    // A table added here needs that column and a row for A, from Mundo or from the test's own
    // preparation.
    for (const char* t : {"miembros", "equipos", "equipo_miembros", "roles", "miembro_roles",
                          "generos", "canciones", "eventos", "itinerario", "asignaciones",
                          "anuncios", "correos_enviados", "iglesia_claude"})
        QTest::newRow(t) << QString(t);
}

void TstAcceso::otraIglesiaNoSeLee() {
    QFETCH(QString, tabla);
    // Reads change nothing: one world serves every row.
    static const Mundo m = [this] {
        // Runs once, for the first data row. Rows go into both churches here, so that a zero for B
        // means hidden and not merely absent. In the statement %1 is church B and %2 church A.
        Mundo nuevo(base);
        const Respuesta r =
            base.admin(QString("insert into private.claves_claude (iglesia_id, clave) values "
                               "('%1', 'sk-b-secreta'), ('%2', 'sk-a-secreta');"
                               "insert into correos_enviados (iglesia_id, correo, tipo) values "
                               "('%1', 'x@y.z', 'asignacion'), ('%2', 'x@y.z', 'asignacion');")
                           .arg(nuevo.igB, nuevo.igA));
        // The world is marked as unusable instead of failing on the spot, since a lambda that
        // returns a value cannot use QVERIFY. Each data row then stops at the check of m.listo.
        if (!r.ok) nuevo.listo = false;
        return nuevo;
    }();
    QVERIFY2(m.listo, qPrintable(m.problema));

    // The admin of A sees A's rows but none of B's, even when asking for them by id.
    const QString consulta = "select count(*) filter (where iglesia_id = '%1'), "
                             "count(*) filter (where iglesia_id = '%2') from %3;";
    // One query counts both churches, so the two numbers come from the same rights. A world with
    // three rows of A in the table answers "0|3": the field before the bar is B, the one after it
    // A.
    const Respuesta r = base.como(m.admin, consulta.arg(m.igB, m.igA, tabla));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.valor().section('|', 0, 0), QString("0"));
    // Without this, an account that could read nothing at all would pass the check for B.
    QVERIFY2(r.valor().section('|', 1, 1).toInt() > 0, qPrintable(r.salida));

    // Churches are the rows themselves here and are looked up by their own id, so they get a query
    // apart. The list must hold exactly A, with no filter to help it.
    const Respuesta iglesias = base.como(m.admin, "select id from iglesias;");
    QVERIFY(iglesias.ok);
    QCOMPARE(iglesias.filas(), QStringList{m.igA});
}

// Each row has an insert aimed at church B and an assignment used to update B's rows. The
// placeholders ending in B are filled by the lambda inside the test, not by the llenar shared by
// the other tests.
void TstAcceso::otraIglesiaNoSeEscribe_data() {
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("insercion");
    QTest::addColumn<QString>("cambio");
    QTest::newRow("miembros") << "miembros"
                              << "insert into miembros (iglesia_id, nombre) values (':igB', 'X')"
                              << "nombre = 'X'";
    QTest::newRow("equipos") << "equipos"
                             << "insert into equipos (iglesia_id, nombre) values (':igB', 'X')"
                             << "nombre = 'X'";
    QTest::newRow("equipo_miembros")
        << "equipo_miembros"
        << "insert into equipo_miembros (equipo_id, miembro_id, iglesia_id) "
           "values (':equipoB', ':mAdminB', ':igB')"
        << "es_lider = false";
    QTest::newRow("roles") << "roles"
                           << "insert into roles (iglesia_id, equipo_id, nombre) "
                              "values (':igB', ':equipoB', 'X')"
                           << "nombre = 'X'";
    // This table gets an assignment that keeps the value it had. It is still an update to
    // PostgreSQL, so a row of B that could be reached would be counted.
    QTest::newRow("miembro_roles") << "miembro_roles"
                                   << "insert into miembro_roles (miembro_id, rol_id, iglesia_id) "
                                      "values (':mAdminB', ':rolB', ':igB')"
                                   << "iglesia_id = iglesia_id";
    QTest::newRow("generos") << "generos"
                             << "insert into generos (iglesia_id, nombre) values (':igB', 'X')"
                             << "nombre = 'X'";
    QTest::newRow("canciones") << "canciones"
                               << "insert into canciones (iglesia_id, titulo) values (':igB', 'X')"
                               << "titulo = 'X'";
    QTest::newRow("eventos") << "eventos"
                             << "insert into eventos (iglesia_id, titulo, inicio) "
                                "values (':igB', 'X', now())"
                             << "titulo = 'X'";
    QTest::newRow("itinerario") << "itinerario"
                                << "insert into itinerario (iglesia_id, evento_id) "
                                   "values (':igB', ':eventoB')"
                                << "titulo = 'X'";
    QTest::newRow("asignaciones") << "asignaciones"
                                  << "insert into asignaciones (iglesia_id, evento_id, miembro_id) "
                                     "values (':igB', ':eventoB', ':mAdminB')"
                                  << "notas = 'X'";
    QTest::newRow("anuncios") << "anuncios"
                              << "insert into anuncios (iglesia_id, titulo) values (':igB', 'X')"
                              << "titulo = 'X'";
}

void TstAcceso::otraIglesiaNoSeEscribe() {
    QFETCH(QString, tabla);
    QFETCH(QString, insercion);
    QFETCH(QString, cambio);
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // Hides the shared llenar on purpose of the names it fills: that one knows ':mAdmin' and would
    // turn ':mAdminB' into the id of A's admin followed by a stray "B".
    auto llenar = [&](QString sql) {
        return sql.replace(":igB", m.igB)
            .replace(":equipoB", m.equipoB)
            .replace(":mAdminB", m.mAdminB)
            .replace(":rolB", m.rolB)
            .replace(":eventoB", m.eventoB);
    };
    // A fingerprint of church B's part of the table: the number of rows and a hash over their full
    // text. Sorting the rows first makes equal content give an equal hash, and a change in any
    // column gives another one.
    const QString contar =
        QString("select count(*), md5(string_agg(t::text, ',' order by t::text)) "
                "from %1 t where iglesia_id = '%2';")
            .arg(tabla, m.igB);
    const Respuesta antes = base.admin(contar);
    QVERIFY2(antes.ok, qPrintable(antes.error));

    // An admin of A inserting into B is refused.
    const Respuesta insertar = base.como(m.admin, llenar(insercion) + ";");
    QVERIFY(!insertar.ok);
    // Updates and deletes of B's rows find nothing to change.
    const Respuesta cambiar = base.como(
        m.admin, QString("with c as (update %1 set %2 where iglesia_id = '%3' returning 1) "
                         "select count(*) from c;")
                     .arg(tabla, cambio, m.igB));
    QVERIFY2(cambiar.ok, qPrintable(cambiar.error));
    QCOMPARE(cambiar.valor(), QString("0"));
    const Respuesta borrar =
        base.como(m.admin, QString("with c as (delete from %1 where iglesia_id = '%2' returning 1) "
                                   "select count(*) from c;")
                               .arg(tabla, m.igB));
    QVERIFY2(borrar.ok, qPrintable(borrar.error));
    QCOMPARE(borrar.valor(), QString("0"));
    // Nor can a row of A be moved into B.
    const Respuesta mover =
        base.como(m.admin, QString("update %1 set iglesia_id = '%2' where iglesia_id = '%3';")
                               .arg(tabla, m.igB, m.igA));
    QVERIFY(!mover.ok);

    // The refusals above could still have left something behind; the same fingerprint, taken again
    // as the owner, shows that they did not.
    QCOMPARE(base.admin(contar).salida, antes.salida);
}

void TstAcceso::upsertSobreFilaAjena() {
    // A merge upsert whose id is another church's row must neither take nor change it.
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // The proposed row belongs to church A and would be acceptable by itself. The id already
    // exists in B, so the statement turns into an update of that row, and PostgreSQL raises an
    // error when the existing row is out of reach instead of skipping it.
    const Respuesta r = base.como(
        m.admin, QString("insert into eventos (id, iglesia_id, titulo, inicio) values ('%1', '%2', "
                         "'Mio', now()) on conflict (id) do update set titulo = excluded.titulo, "
                         "iglesia_id = excluded.iglesia_id;")
                     .arg(m.eventoB, m.igA));
    QVERIFY(!r.ok);
    // Title and church are joined into one value, so a single comparison covers both columns the
    // upsert tried to overwrite.
    QCOMPARE(base.admin(QString("select titulo || '|' || iglesia_id from eventos where id = '%1';")
                            .arg(m.eventoB))
                 .valor(),
             "Domingo B|" + m.igB);
}

void TstAcceso::generoRepetidoSeIgnora() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // The conflict target needs a unique index over exactly these two columns; without one
    // PostgreSQL rejects the statement outright.
    const QString sql = QString("insert into generos (iglesia_id, nombre) values ('%1', 'Himno') "
                                "on conflict (iglesia_id, nombre) do nothing;")
                            .arg(m.igA);
    QVERIFY(base.como(m.lider, sql).ok);
    // The second run meets the row of the first and must still succeed. The count afterwards tells
    // an ignored repeat from a second row with the same name.
    QVERIFY(base.como(m.lider, sql).ok);
    QCOMPARE(base.admin(QString("select count(*) from generos where iglesia_id = '%1' and nombre "
                                "= 'Himno';")
                            .arg(m.igA))
                 .valor(),
             QString("1"));
}

// Paths read church id, folder, file name; a photo's file name starts with the id of the member it
// shows. `sube` tells whether the upload must be accepted. The same path appears under different
// roles to show that it is the role that decides.
void TstAcceso::archivos_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<bool>("sube");
    QTest::newRow("su propia foto") << "colaborador"
                                    << ":igA/fotos/:mColaborador-1a2b3c4d.jpg" << true;
    QTest::newRow("la foto de otro") << "colaborador"
                                     << ":igA/fotos/:mLider-1a2b3c4d.jpg" << false;
    QTest::newRow("organizador sube la foto de otro") << "organizador"
                                                      << ":igA/fotos/:mLider-1a2b3c4d.jpg" << true;
    QTest::newRow("pendiente sube su foto") << "pendiente"
                                            << ":igA/fotos/:mPendiente-1a2b3c4d.jpg" << false;
    QTest::newRow("inactivo sube su foto") << "inactivo"
                                           << ":igA/fotos/:mInactivo-1a2b3c4d.jpg" << false;
    QTest::newRow("colaborador adjunta") << "colaborador"
                                         << ":igA/itinerario/x-1a2b3c4d-a.pdf" << false;
    QTest::newRow("lider adjunta") << "lider"
                                   << ":igA/itinerario/x-1a2b3c4d-a.pdf" << true;
    QTest::newRow("otra iglesia") << "admin"
                                  << ":igB/itinerario/x-1a2b3c4d-a.pdf" << false;
    // The church is the admin's own, but the folder is neither of the two that the accepted rows
    // use, so rank alone does not open a path.
    QTest::newRow("fuera de las carpetas") << "admin"
                                           << ":igA/otra/x.pdf" << false;
    // The first part is not a church id at all, and the rule must refuse it even for an admin.
    QTest::newRow("sin iglesia") << "admin"
                                 << "../x.pdf" << false;
}

void TstAcceso::archivos() {
    QFETCH(QString, quien);
    QFETCH(QString, ruta);
    QFETCH(bool, sube);
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    ruta = llenar(m, ruta).replace(":mLider", m.mLider);
    // An upload is represented by its row in storage.objects; no file content is involved.
    const Respuesta r =
        base.como(cuenta(m, quien), QString("insert into storage.objects (bucket_id, name) values "
                                            "('archivos', '%1');")
                                        .arg(ruta));
    QCOMPARE(r.ok, sube);
    // A refused upload leaves no object, so there is nothing to read or delete afterwards.
    if (!sube) return;
    // Members of the church read it; others do not, and cannot remove it.
    const QString leer =
        QString("select count(*) from storage.objects where name = '%1';").arg(ruta);
    // An inactive member still belongs to the church and reads the file, while a pending one gets
    // 0. Being hidden shows as a count of 0 here, not as an error.
    QCOMPARE(base.como(m.inactivo, leer).valor(), QString("1"));
    QCOMPARE(base.como(m.adminB, leer).valor(), QString("0"));
    QCOMPARE(base.como(m.pendiente, leer).valor(), QString("0"));
    // The delete is expected to succeed as a statement, because a row that cannot be reached is
    // skipped. The count taken next as the owner is the real proof that the file is still there.
    QVERIFY(base.como(m.adminB, QString("delete from storage.objects where name = '%1';").arg(ruta))
                .ok);
    QCOMPARE(base.admin(leer).valor(), QString("1"));
}

void TstAcceso::perfilesVisibles() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // The query asks for one person of each church. Seeing the own church and not the other gives
    // 1; a 2 would mean that profiles leak across churches, and a 0 that mates are hidden.
    const QString consulta = "select count(*) from perfiles where id in ('%1', '%2');";
    // Church mates see each other's profile; other churches' people do not.
    QCOMPARE(base.como(m.colaborador, QString(consulta).arg(m.admin, m.adminB)).valor(),
             QString("1"));
    QCOMPARE(base.como(m.adminB, QString(consulta).arg(m.admin, m.adminB)).valor(), QString("1"));
    // Nobody renames another's profile.
    QVERIFY(base.como(m.colaborador,
                      QString("update perfiles set nombre = 'X' where id = '%1';").arg(m.admin))
                .ok);
    // The rename above reports success even though it reaches no row, so the name has to be read
    // back as the owner.
    QCOMPARE(
        base.admin(QString("select nombre from perfiles where id = '%1';").arg(m.admin)).valor(),
        QString("Ana"));
}

void TstAcceso::anonimoNoLeeNada() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // Without an account the read itself must fail. This is stricter than for a pending member,
    // who may run the same kind of query and gets a count of 0.
    for (const char* t : {"iglesias", "miembros", "eventos", "asignaciones", "perfiles"}) {
        const Respuesta r = base.anonimo(QString("select count(*) from %1;").arg(t));
        QVERIFY2(!r.ok, t);
    }
    // Procedures other than the notification answer need an account.
    QVERIFY(!base.anonimo("select crear_iglesia('X', 'America/Monterrey');").ok);
}

void TstAcceso::pendienteVeSoloSuSolicitud() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // Three subqueries in one row, with nothing filtered by hand. The last one joins all member
    // rows in sight, so a second visible member would add a comma and another entry, and the
    // comparison below would fail.
    const Respuesta r = base.como(
        m.pendiente, "select (select count(*) from iglesias), (select count(*) from eventos), "
                     "(select string_agg(iglesia_id::text || ':' || estado, ',') from miembros);");
    QVERIFY2(r.ok, qPrintable(r.error));
    // No churches, no events, and the account's own request as the one member row.
    QCOMPARE(r.salida, QString("0|0|%1:pendiente").arg(m.igA));

    // An inactive member still reads the church's data but writes nothing.
    const Respuesta inactivo =
        base.como(m.inactivo, "select count(*) from iglesias; select count(*) > 1 from miembros;");
    QVERIFY2(inactivo.ok, qPrintable(inactivo.error));
    // Two statements give two lines: one church, and "t" for more than one member in sight. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(inactivo.filas(), (QStringList{"1", "t"}));
}

// Each row is an account, one change and whether it must go through. The statements carry no
// semicolon, because cambiarContando wraps them. Statements kept in a variable run under several
// accounts, so that the account is the one difference between such rows.
void TstAcceso::escriturasPorRol_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("permitido");
    const QString equipo = "insert into equipos (iglesia_id, nombre) values (':igA', 'Nuevo')";
    QTest::newRow("colaborador crea equipo") << "colaborador" << equipo << false;
    QTest::newRow("lider crea equipo") << "lider" << equipo << false;
    QTest::newRow("organizador crea equipo") << "organizador" << equipo << true;
    const QString evento =
        "insert into eventos (iglesia_id, titulo, inicio) values (':igA', 'Ensayo', now())";
    QTest::newRow("lider crea evento") << "lider" << evento << false;
    QTest::newRow("organizador crea evento") << "organizador" << evento << true;
    const QString cancion = "insert into canciones (iglesia_id, titulo) values (':igA', 'Nueva')";
    QTest::newRow("colaborador guarda cancion") << "colaborador" << cancion << false;
    QTest::newRow("lider guarda cancion") << "lider" << cancion << true;
    QTest::newRow("inactivo guarda cancion") << "inactivo" << cancion << false;
    // The clause would let a repeated genre pass with 0 rows touched, and the test wants 1. The
    // new world must therefore not contain 'Himno' already.
    const QString genero = "insert into generos (iglesia_id, nombre) values (':igA', 'Himno') "
                           "on conflict (iglesia_id, nombre) do nothing";
    QTest::newRow("lider agrega genero") << "lider" << genero << true;
    const QString anuncio = "insert into anuncios (iglesia_id, titulo) values (':igA', 'Hola')";
    QTest::newRow("colaborador anuncia") << "colaborador" << anuncio << false;
    QTest::newRow("lider anuncia") << "lider" << anuncio << true;
    // %1 takes a placeholder, not an id: asignar.arg(":otroEquipoA") gives the text
    // ':otroEquipoA', which llenar turns into the team's id once the world exists.
    const QString asignar = "insert into asignaciones (iglesia_id, evento_id, miembro_id, "
                            "equipo_id) values (':igA', ':eventoA', ':mColaborador', '%1')";
    QTest::newRow("colaborador asigna") << "colaborador" << asignar.arg(":equipoA") << false;
    QTest::newRow("lider de equipo asigna en su equipo")
        << "liderDeEquipo" << asignar.arg(":equipoA") << true;
    QTest::newRow("lider de equipo asigna en otro equipo")
        << "liderDeEquipo" << asignar.arg(":otroEquipoA") << false;
    // The church-wide role lider gives no say over assignments. What counts is leading the team
    // concerned, or being an organizer, as the rows around this one show.
    QTest::newRow("lider asigna") << "lider" << asignar.arg(":otroEquipoA") << false;
    QTest::newRow("organizador asigna") << "organizador" << asignar.arg(":otroEquipoA") << true;
    QTest::newRow("lider borra asignacion")
        << "lider"
        << "delete from asignaciones where id = ':asignacionA'" << false;
    QTest::newRow("lider de equipo borra asignacion de su equipo")
        << "liderDeEquipo"
        << "delete from asignaciones where id = ':asignacionA'" << true;
    QTest::newRow("colaborador marca enviada")
        << "colaborador"
        << "update asignaciones set firma_notificada = 'x' where id = ':asignacionA'" << false;
    // Marking an assignment as notified writes these two columns together. Organizers and the
    // team's leader may do it; the church-wide lider may not.
    const QString marcar = "update asignaciones set firma_notificada = 'x', notificada_en = now() "
                           "where id = ':asignacionA'";
    QTest::newRow("lider marca enviada") << "lider" << marcar << false;
    QTest::newRow("lider de equipo marca enviada") << "liderDeEquipo" << marcar << true;
    QTest::newRow("organizador marca enviada") << "organizador" << marcar << true;
    // The permission is per column: the organizer who may write the notification columns of this
    // same row may not set its estado.
    QTest::newRow("organizador cambia estado de asignacion")
        << "organizador"
        << "update asignaciones set estado = 'confirmado' where id = ':asignacionA'" << false;
    QTest::newRow("colaborador borra a otro")
        << "colaborador"
        << "delete from miembros where id = ':mSinCuenta'" << false;
    // Removing a person from the church is kept for admins, one step above creating teams or
    // events.
    const QString quitar = "delete from miembros where id = ':mSinCuenta'";
    QTest::newRow("organizador borra a otro") << "organizador" << quitar << false;
    QTest::newRow("admin borra a otro") << "admin" << quitar << true;
    QTest::newRow("organizador borra al admin")
        << "organizador"
        << "delete from miembros where id = ':mAdmin'" << false;
    QTest::newRow("organizador da rol de equipo")
        << "organizador"
        << "insert into miembro_roles (miembro_id, rol_id, iglesia_id) "
           "values (':mLider', ':rolA', ':igA')"
        << true;
    // Deleting an event takes its order of service and assignments with it.
    QTest::newRow("organizador borra evento con asignaciones")
        << "organizador"
        << "delete from eventos where id = ':eventoA'" << true;
    // Same statement as the row before, with the one account changed.
    QTest::newRow("lider borra evento") << "lider"
                                        << "delete from eventos where id = ':eventoA'" << false;
    const QString darRol = "insert into miembro_roles (miembro_id, rol_id, iglesia_id) "
                           "values (':mLider', ':rolA', ':igA')";
    QTest::newRow("lider da rol de equipo") << "lider" << darRol << false;
    // A team's leader manages that team, and only that team.
    QTest::newRow("lider de equipo da rol de su equipo") << "liderDeEquipo" << darRol << true;
    // Both ids are needed to point at one row: the member may hold other roles, and others may
    // hold this one.
    const QString quitarRol =
        "delete from miembro_roles where miembro_id = ':mColaborador' and rol_id = ':rolA'";
    QTest::newRow("lider de equipo quita rol de su equipo") << "liderDeEquipo" << quitarRol << true;
    QTest::newRow("colaborador quita rol") << "colaborador" << quitarRol << false;
    // The member added is one who is not in team A at the start, so the insert meets no existing
    // row and a refusal can come from the access rules.
    const QString integrar = "insert into equipo_miembros (equipo_id, miembro_id, iglesia_id) "
                             "values ('%1', ':mLider', ':igA')";
    QTest::newRow("lider de equipo agrega a su equipo")
        << "liderDeEquipo" << integrar.arg(":equipoA") << true;
    QTest::newRow("lider de equipo agrega a otro equipo")
        << "liderDeEquipo" << integrar.arg(":otroEquipoA") << false;
    QTest::newRow("lider agrega a un equipo") << "lider" << integrar.arg(":equipoA") << false;
    QTest::newRow("lider de equipo quita de su equipo")
        << "liderDeEquipo"
        << "delete from equipo_miembros where equipo_id = ':equipoA' and "
           "miembro_id = ':mColaborador'"
        << true;
    // Leading a team does not include choosing its leaders; the same person may add and remove
    // ordinary members in the rows above.
    QTest::newRow("lider de equipo nombra otro lider")
        << "liderDeEquipo"
        << "update equipo_miembros set es_lider = true where equipo_id = ':equipoA' and "
           "miembro_id = ':mColaborador'"
        << false;
    // The old row lies in the leader's team and the new one in another. A rule that looked at the
    // old row alone would let this through, so the target team has to be judged too.
    QTest::newRow("lider de equipo pasa a alguien a otro equipo")
        << "liderDeEquipo"
        << "update equipo_miembros set equipo_id = ':otroEquipoA' where equipo_id = ':equipoA' "
           "and miembro_id = ':mColaborador'"
        << false;
    // %1 is the team. Creating, editing and deleting roles follow the same line as membership:
    // allowed in the team one leads, refused elsewhere.
    const QString crearRol = "insert into roles (iglesia_id, equipo_id, nombre) "
                             "values (':igA', '%1', 'Bajo')";
    QTest::newRow("lider de equipo crea rol")
        << "liderDeEquipo" << crearRol.arg(":equipoA") << true;
    QTest::newRow("lider de equipo crea rol en otro equipo")
        << "liderDeEquipo" << crearRol.arg(":otroEquipoA") << false;
    QTest::newRow("lider de equipo edita rol")
        << "liderDeEquipo"
        << "update roles set nombre = 'Coro', maximo = 3 where id = ':rolA'" << true;
    // As with moving a member, the role starts in the leader's own team and the refusal must come
    // from where it would end up.
    QTest::newRow("lider de equipo mueve rol a otro equipo")
        << "liderDeEquipo"
        << "update roles set equipo_id = ':otroEquipoA' where id = ':rolA'" << false;
    QTest::newRow("lider de equipo borra rol") << "liderDeEquipo"
                                               << "delete from roles where id = ':rolA'" << true;
    QTest::newRow("lider borra rol") << "lider"
                                     << "delete from roles where id = ':rolA'" << false;
    // A team's leader may rename the team, although creating, archiving and deleting it are
    // refused to the same account further down.
    const QString editarEquipo = "update equipos set nombre = 'Nuevo nombre' where id = '%1'";
    QTest::newRow("lider de equipo edita su equipo")
        << "liderDeEquipo" << editarEquipo.arg(":equipoA") << true;
    QTest::newRow("lider de equipo edita otro equipo")
        << "liderDeEquipo" << editarEquipo.arg(":otroEquipoA") << false;
    QTest::newRow("lider de equipo crea equipo") << "liderDeEquipo" << equipo << false;
    // One statement with three outcomes, depending on the id. PostgreSQL applies the insert
    // policies to the proposed row even when a conflict turns it into an update, so a rule that
    // simply refused inserts would also stop leaders from saving their own team.
    const QString guardarEquipo = "insert into equipos (id, iglesia_id, nombre) values ('%1', "
                                  "':igA', 'Otro') on conflict (id) do update set nombre = "
                                  "excluded.nombre";
    QTest::newRow("lider de equipo guarda su equipo con upsert")
        << "liderDeEquipo" << guardarEquipo.arg(":equipoA") << true;
    QTest::newRow("lider de equipo guarda otro equipo con upsert")
        << "liderDeEquipo" << guardarEquipo.arg(":otroEquipoA") << false;
    // This id belongs to no team, so there is no conflict and the statement is a true insert. It
    // must be refused just like the plain insert above.
    QTest::newRow("lider de equipo crea equipo con upsert")
        << "liderDeEquipo" << guardarEquipo.arg("0c0c0c0c-0c0c-4c0c-8c0c-0c0c0c0c0c0c") << false;
    // Changes one column of a row the leader may otherwise edit, so the rule has to look at which
    // column changed.
    const QString archivar = "update equipos set activo = false where id = ':equipoA'";
    QTest::newRow("lider de equipo archiva su equipo") << "liderDeEquipo" << archivar << false;
    QTest::newRow("organizador archiva equipo") << "organizador" << archivar << true;
    QTest::newRow("lider de equipo borra su equipo")
        << "liderDeEquipo"
        << "delete from equipos where id = ':equipoA'" << false;
    // Announcements: edited or deleted by their author or an admin.
    const QString editarAnuncio = "update anuncios set titulo = 'Otro' where id = '%1'";
    // Together with the edit above this shows that authorship outweighs rank: a colaborador, who
    // may not publish, still edits and deletes an announcement of their own, while a lider or an
    // organizer may not touch it.
    const QString borrarAnuncio = "delete from anuncios where id = '%1'";
    QTest::newRow("autor edita su anuncio")
        << "colaborador" << editarAnuncio.arg(":anuncioColaborador") << true;
    QTest::newRow("autor borra su anuncio")
        << "colaborador" << borrarAnuncio.arg(":anuncioColaborador") << true;
    QTest::newRow("lider edita anuncio ajeno")
        << "lider" << editarAnuncio.arg(":anuncioColaborador") << false;
    QTest::newRow("organizador borra anuncio ajeno")
        << "organizador" << borrarAnuncio.arg(":anuncioColaborador") << false;
    // With no author to match, the announcement is left to admins.
    QTest::newRow("organizador edita anuncio sin autor")
        << "organizador" << editarAnuncio.arg(":anuncioA") << false;
    QTest::newRow("admin edita anuncio ajeno")
        << "admin" << editarAnuncio.arg(":anuncioColaborador") << true;
    QTest::newRow("admin borra anuncio sin autor")
        << "admin" << borrarAnuncio.arg(":anuncioA") << true;
}

void TstAcceso::escriturasPorRol() {
    QFETCH(QString, quien);
    QFETCH(QString, sql);
    QFETCH(bool, permitido);
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // The count matters as much as success: a change that the policies silently skip succeeds with
    // 0 rows and must not pass for an allowed one.
    const Respuesta r = cambiarContando(m, quien, sql);
    if (permitido) {
        QVERIFY2(r.ok, qPrintable(r.error));
        // One row even where others go along with it. Deleting ':eventoA' also removes its
        // assignments, but returning lists just the rows deleted from eventos itself.
        QCOMPARE(r.valor(), QString("1"));
    } else {
        // A refusal must be an error. A statement that ran and touched nothing would leave the
        // user thinking that the change was saved, so it counts as a failure here.
        QVERIFY2(!r.ok, qPrintable(r.salida));
        QVERIFY2(!traducible(r.error), qPrintable(r.error));
    }
}

// Each row runs one change and then reads the data back. For a refused change `esperado` is the
// value from before it; for an accepted one, the value after.
void TstAcceso::columnasProtegidas_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("sql");
    // Empty: allowed; otherwise a part of the message expected.
    QTest::addColumn<QString>("error");
    // Checked afterwards as the owner: a query and its expected answer.
    QTest::addColumn<QString>("consulta");
    QTest::addColumn<QString>("esperado");
    // %1 takes the placeholder of a member; the id is filled in later by the test.
    const QString rolDe = "select rol from miembros where id = '%1'";
    QTest::newRow("colaborador sube su rol")
        << "colaborador"
        << "update miembros set rol = 'admin' where id = ':mColaborador'"
        << "rol" << rolDe.arg(":mColaborador") << "colaborador";
    // Finds the row through the signed-in account instead of by id, so the rule is tried by both
    // ways of reaching one's own row.
    QTest::newRow("colaborador se hace lider")
        << "colaborador"
        << "update miembros set rol = 'lider' where perfil_id = auth.uid()"
        << "rol" << rolDe.arg(":mColaborador") << "colaborador";
    QTest::newRow("colaborador cambia su estado")
        << "colaborador"
        << "update miembros set estado = 'inactivo' where id = ':mColaborador'"
        << "estado"
        << "select estado from miembros where id = ':mColaborador'"
        << "activo";
    // The placeholders ending in Cuenta are accounts, the ones starting with m are rows of
    // miembros. The check is written as a comparison so that the expected answer is "t", whatever
    // the ids are.
    QTest::newRow("colaborador cambia su cuenta")
        << "colaborador"
        << "update miembros set perfil_id = ':organizadorCuenta' where id = ':mColaborador'"
        << "cuenta"
        << "select perfil_id = ':colaboradorCuenta' from miembros where id = ':mColaborador'"
        << "t";
    // The account may edit this row, so what has to be protected is the column that ties it to a
    // church.
    QTest::newRow("colaborador se pasa a otra iglesia")
        << "colaborador"
        << "update miembros set iglesia_id = ':igB' where id = ':mColaborador'"
        << "iglesia"
        << "select iglesia_id = ':igA' from miembros where id = ':mColaborador'"
        << "t";
    // The columns a member may change on their own row. The check joins two of them: phone "555"
    // followed by the date array as text, "{2025-03-01}", gives "555{2025-03-01}".
    QTest::newRow("colaborador cambia su telefono")
        << "colaborador"
        << "update miembros set telefono = '555', fechas_bloqueadas = '{2025-03-01}', "
           "avisos = '{\"correo\": false}' where id = ':mColaborador'"
        << ""
        << "select telefono || fechas_bloqueadas::text from miembros where id = ':mColaborador'"
        << "555{2025-03-01}";
    QTest::newRow("colaborador cambia el telefono de otro")
        << "colaborador"
        << "update miembros set telefono = '555' where id = ':mSinCuenta'"
        << "permiso"
        << "select telefono from miembros where id = ':mSinCuenta'"
        << "";
    // A pending person can reach their own request but must not be the one who approves it.
    QTest::newRow("pendiente se aprueba")
        << "pendiente"
        << "update miembros set estado = 'activo' where id = ':mPendiente'"
        << "estado"
        << "select estado from miembros where id = ':mPendiente'"
        << "pendiente";
    // This row and the next three show the limits on giving roles: a lider gives none, an
    // organizer may give lider, but giving organizador or admin needs an admin.
    QTest::newRow("lider da rol lider")
        << "lider"
        << "update miembros set rol = 'lider' where id = ':mColaborador'"
        << "permiso" << rolDe.arg(":mColaborador") << "colaborador";
    QTest::newRow("organizador da rol lider")
        << "organizador"
        << "update miembros set rol = 'lider' where id = ':mColaborador'"
        << "" << rolDe.arg(":mColaborador") << "lider";
    QTest::newRow("organizador da rol organizador")
        << "organizador"
        << "update miembros set rol = 'organizador' where id = ':mColaborador'"
        << "Solo un admin" << rolDe.arg(":mColaborador") << "colaborador";
    QTest::newRow("organizador se hace admin")
        << "organizador"
        << "update miembros set rol = 'admin' where id = ':mOrganizador'"
        << "Solo un admin" << rolDe.arg(":mOrganizador") << "organizador";
    // The limit also works downwards: the new role is one an organizer could otherwise give, but
    // the person losing rank is an admin.
    QTest::newRow("organizador baja al admin")
        << "organizador"
        << "update miembros set rol = 'colaborador' where id = ':mAdmin'"
        << "Solo un admin" << rolDe.arg(":mAdmin") << "admin";
    QTest::newRow("organizador aprueba solicitud")
        << "organizador"
        << "update miembros set estado = 'activo' where id = ':mPendiente'"
        << ""
        << "select estado from miembros where id = ':mPendiente'"
        << "activo";
    QTest::newRow("admin da rol organizador")
        << "admin"
        << "update miembros set rol = 'organizador' where id = ':mColaborador'"
        << "" << rolDe.arg(":mColaborador") << "organizador";
    // The admin has the rank, so the refusal is about the value. The test also rejects stock
    // constraint wording, so the schema has to name the problem before a constraint does.
    QTest::newRow("admin da un rol inexistente")
        << "admin"
        << "update miembros set rol = 'jefe' where id = ':mColaborador'"
        << "no existe" << rolDe.arg(":mColaborador") << "colaborador";
    // The limits on roles hold for new rows as well as for updates. Counting by name within the
    // church shows that nothing was left behind.
    QTest::newRow("organizador crea admin")
        << "organizador"
        << "insert into miembros (iglesia_id, nombre, rol) values (':igA', 'Nuevo', 'admin')"
        << "Solo un admin"
        << "select count(*) from miembros where nombre = 'Nuevo' and iglesia_id = ':igA'"
        << "0";
    // The person may be created, but not already tied to somebody's account; the next row creates
    // one without it and is accepted.
    QTest::newRow("organizador crea persona con cuenta")
        << "organizador"
        << "insert into miembros (iglesia_id, nombre, perfil_id) "
           "values (':igA', 'Nuevo', ':liderCuenta')"
        << "cuenta"
        << "select count(*) from miembros where nombre = 'Nuevo' and iglesia_id = ':igA'"
        << "0";
    // bio, estado and fechas_bloqueadas are left out of the insert. The joined text shows what
    // fills them: nothing before the first bar, the role as given, then "activo" and an empty
    // array.
    QTest::newRow("organizador crea persona")
        << "organizador"
        << "insert into miembros (id, iglesia_id, nombre, correo, telefono, rol) "
           "values (gen_random_uuid(), ':igA', 'Nuevo', '', '', 'lider')"
        << ""
        << "select bio || '|' || rol || '|' || estado || '|' || fechas_bloqueadas::text "
           "from miembros where nombre = 'Nuevo' and iglesia_id = ':igA'"
        << "|lider|activo|{}";
    // Sets one church column under three accounts in turn; just the admin gets through, and the
    // others must be told so.
    QTest::newRow("organizador activa correos")
        << "organizador"
        << "update iglesias set correos_activos = true where id = ':igA'"
        << "Solo un admin"
        << "select correos_activos from iglesias where id = ':igA'"
        << "f";
    QTest::newRow("colaborador activa correos")
        << "colaborador"
        << "update iglesias set correos_activos = true where id = ':igA'"
        << "Solo un admin"
        << "select correos_activos from iglesias where id = ':igA'"
        << "f";
    QTest::newRow("admin activa correos")
        << "admin"
        << "update iglesias set correos_activos = true where id = ':igA'"
        << ""
        << "select correos_activos from iglesias where id = ':igA'"
        << "t";
    // Not even an admin may choose the code by hand. The check asks whether it became 'ABC', so
    // the test does not have to know the code that was there.
    QTest::newRow("admin cambia el codigo de solicitud")
        << "admin"
        << "update iglesias set codigo_solicitud = 'ABC' where id = ':igA'"
        << "no se puede"
        << "select codigo_solicitud = 'ABC' from iglesias where id = ':igA'"
        << "f";
    // The value has the shape of a zone name but names none, so checking the shape would not be
    // enough. The zone the world started with must remain.
    QTest::newRow("admin pone una zona invalida")
        << "admin"
        << "update iglesias set zona_horaria = 'Marte/Olimpo' where id = ':igA'"
        << "zona horaria"
        << "select zona_horaria from iglesias where id = ':igA'"
        << "America/Monterrey";
    // Both values go in with one call: %1 is the expected author and %2 the title. The lookup goes
    // by title with no church in it, so each row that uses it has a title of its own.
    const QString autorDe = "select autor_id = '%1' from anuncios where titulo = '%2'";
    // Not refused but corrected: the insert succeeds, and the author stored is the member who ran
    // it, not the one named in the statement.
    QTest::newRow("lider anuncia a nombre de otro")
        << "lider"
        << "insert into anuncios (iglesia_id, titulo, autor_id) "
           "values (':igA', 'Firmado', ':mAdmin')"
        << "" << autorDe.arg(":mLider", "Firmado") << "t";
    // The two columns fare differently within one update: the new title is kept and the new author
    // is dropped without an error.
    QTest::newRow("autor se quita el anuncio")
        << "colaborador"
        << "update anuncios set autor_id = ':mAdmin', titulo = 'Cambiado' "
           "where id = ':anuncioColaborador'"
        << "" << autorDe.arg(":mColaborador", "Cambiado") << "t";
    // For someone who did not write the announcement the same kind of change is an error, and the
    // author stays null.
    QTest::newRow("lider se adjudica un anuncio")
        << "lider"
        << "update anuncios set autor_id = ':mLider' where id = ':anuncioA'"
        << "Solo quien"
        << "select autor_id is null from anuncios where id = ':anuncioA'"
        << "t";
    // This account may not publish, yet saving its own announcement through an upsert has to count
    // as an edit. No author is given in the insert, and the update copies the proposed one, so the
    // check also proves that the author is not lost.
    QTest::newRow("autor sin rango vuelve a guardar su anuncio")
        << "colaborador"
        << "insert into anuncios (id, iglesia_id, titulo) values (':anuncioColaborador', ':igA', "
           "'Guardado') on conflict (id) do update set titulo = excluded.titulo, "
           "autor_id = excluded.autor_id"
        << "" << autorDe.arg(":mColaborador", "Guardado") << "t";
    // The counterpart: the id belongs to an announcement of somebody else, so the conflict must
    // not become a way around the ban on publishing. The old title shows that it did not.
    QTest::newRow("colaborador anuncia con upsert")
        << "colaborador"
        << "insert into anuncios (id, iglesia_id, titulo) values (':anuncioA', ':igA', "
           "'Tomado') on conflict (id) do update set titulo = excluded.titulo"
        << "permiso"
        << "select titulo from anuncios where id = ':anuncioA'"
        << "Aviso A";
    // auth.uid() picks the account's own profile; renaming another person's is covered by
    // perfilesVisibles.
    QTest::newRow("colaborador renombra su perfil")
        << "colaborador"
        << "update perfiles set nombre = 'Carlitos' where id = auth.uid()"
        << ""
        << "select nombre from perfiles where id = ':colaboradorCuenta'"
        << "Carlitos";
}

void TstAcceso::columnasProtegidas() {
    QFETCH(QString, quien);
    QFETCH(QString, sql);
    QFETCH(QString, error);
    QFETCH(QString, consulta);
    QFETCH(QString, esperado);
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // Adds the account placeholders, which llenar does not know, and then hands the text on to it.
    // It serves the change and the later check alike, so both speak of the same ids.
    auto completar = [&](QString texto) {
        return llenar(m, texto.replace(":organizadorCuenta", m.organizador)
                             .replace(":colaboradorCuenta", m.colaborador)
                             .replace(":liderCuenta", m.lider)
                             .replace(":mPendiente", m.mPendiente));
    };
    const Respuesta r = base.como(cuenta(m, quien), completar(sql) + ";");
    // An empty fragment marks a row whose change must succeed, so a refused row has to name some
    // part of its message.
    if (error.isEmpty()) {
        QVERIFY2(r.ok, qPrintable(r.error));
    } else {
        QVERIFY2(!r.ok, "the change went through");
        // Compared without regard to case, so a fragment such as "permiso" also matches at the
        // start of a sentence.
        QVERIFY2(r.error.contains(error, Qt::CaseInsensitive), qPrintable(r.error));
        QVERIFY2(!traducible(r.error), qPrintable(r.error));
    }
    // Read back after refusals too: an error is not enough, the data must also be as it was.
    const Respuesta despues = base.admin(completar(consulta) + ";");
    QVERIFY2(despues.ok, qPrintable(despues.error));
    // Compares the whole output and not just one value, so a check that returned more than one
    // line would fail.
    QCOMPARE(despues.salida, esperado);
}

// Only organizers and admins name or remove a team's leaders; a leader who is a colaborador
// still manages the rest of the team. Equipo A starts with Tere and Sofía leading, Carlos not.
void TstAcceso::lideresSoloPorOrganizadores_data() {
    // `equipo` is the whole of team A afterwards, in the form integrantesDeA gives it. Comparing
    // the complete list also catches a change to a member the statement was not about.
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("permitido");
    QTest::addColumn<QString>("equipo");
    const QString nombrar = "update equipo_miembros set es_lider = true where equipo_id = "
                            "':equipoA' and miembro_id = ':mColaborador'";
    // Takes the flag from the second leader, whom the test adds before it runs the statement.
    const QString destituir = "update equipo_miembros set es_lider = false where equipo_id = "
                              "':equipoA' and miembro_id = ':mSinCuenta'";
    const QString quitarLider = "delete from equipo_miembros where equipo_id = ':equipoA' and "
                                "miembro_id = ':mSinCuenta'";
    // %1 is the member and %2 the flag, written as a bare true or false. For someone outside the
    // team this inserts a row; for someone already in it, it sets the flag, which makes it a
    // second way to name or remove a leader.
    const QString agregar = "insert into equipo_miembros (equipo_id, miembro_id, iglesia_id, "
                            "es_lider) values (':equipoA', '%1', ':igA', %2) on conflict "
                            "(equipo_id, miembro_id) do update set es_lider = excluded.es_lider";
    const QString inicial = "Carlos,Sofía*,Tere*";
    QTest::newRow("lider de equipo nombra lider") << "liderDeEquipo" << nombrar << false << inicial;
    QTest::newRow("lider de equipo quita el liderazgo")
        << "liderDeEquipo" << destituir << false << inicial;
    // Leaders may not give up the flag themselves either, although a row further down lets them
    // leave the team.
    QTest::newRow("lider de equipo deja de ser lider")
        << "liderDeEquipo"
        << "update equipo_miembros set es_lider = false where equipo_id = ':equipoA' and "
           "miembro_id = ':mLiderDeEquipo'"
        << false << inicial;
    // This member is not in the team yet, so here the leader's flag arrives with an insert; the
    // two rows after it go through the update side of the upsert.
    QTest::newRow("lider de equipo agrega a un lider")
        << "liderDeEquipo" << agregar.arg(":mLider", "true") << false << inicial;
    QTest::newRow("lider de equipo nombra lider con upsert")
        << "liderDeEquipo" << agregar.arg(":mColaborador", "true") << false << inicial;
    QTest::newRow("lider de equipo quita el liderazgo con upsert")
        << "liderDeEquipo" << agregar.arg(":mSinCuenta", "false") << false << inicial;
    QTest::newRow("organizador nombra lider")
        << "organizador" << nombrar << true << "Carlos*,Sofía*,Tere*";
    QTest::newRow("organizador quita el liderazgo")
        << "organizador" << destituir << true << "Carlos,Sofía,Tere*";
    QTest::newRow("organizador quita a un lider del equipo")
        << "organizador" << quitarLider << true << "Carlos,Tere*";
    QTest::newRow("admin agrega a un lider")
        << "admin" << agregar.arg(":mLider", "true") << true << "Carlos,Lidia*,Sofía*,Tere*";
    // What a team's leader manages stays theirs.
    QTest::newRow("lider de equipo agrega a alguien")
        << "liderDeEquipo" << agregar.arg(":mLider", "false") << true
        << "Carlos,Lidia,Sofía*,Tere*";
    // The flag proposed is the one the member already has, so no leader is named or removed and
    // the save must pass. It still counts as one row touched, since the upsert does rewrite the
    // row.
    QTest::newRow("lider de equipo vuelve a agregar a un lider")
        << "liderDeEquipo" << agregar.arg(":mSinCuenta", "true") << true << inicial;
    QTest::newRow("lider de equipo quita a alguien")
        << "liderDeEquipo"
        << "delete from equipo_miembros where equipo_id = ':equipoA' and "
           "miembro_id = ':mColaborador'"
        << true << "Sofía*,Tere*";
    // Removing a member is managing the team, leaders included; the flag is not touched.
    QTest::newRow("lider de equipo quita a un lider del equipo")
        << "liderDeEquipo" << quitarLider << true << "Carlos,Tere*";
    // Same idea for the leader's own row: deleting it is managing the team, while clearing its
    // flag was refused above.
    QTest::newRow("lider de equipo se quita del equipo")
        << "liderDeEquipo"
        << "delete from equipo_miembros where equipo_id = ':equipoA' and "
           "miembro_id = ':mLiderDeEquipo'"
        << true << "Carlos,Sofía*";
    // Who does not lead the team removes no one from it.
    QTest::newRow("colaborador quita a un lider del equipo")
        << "colaborador" << quitarLider << false << inicial;
    // The church-wide role lider again counts for nothing inside a team that the account does not
    // lead.
    QTest::newRow("lider quita a un lider del equipo")
        << "lider" << quitarLider << false << inicial;
}

void TstAcceso::lideresSoloPorOrganizadores() {
    QFETCH(QString, quien);
    QFETCH(QString, sql);
    QFETCH(bool, permitido);
    QFETCH(QString, equipo);
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // The second leader is not part of what Mundo builds. Without this insert the rows that take
    // the flag from that member, or remove them, would find nothing to change.
    const Respuesta sofia =
        base.admin(llenar(m, "insert into equipo_miembros (equipo_id, miembro_id, iglesia_id, "
                             "es_lider) values (':equipoA', ':mSinCuenta', ':igA', true);"));
    QVERIFY2(sofia.ok, qPrintable(sofia.error));
    const Respuesta r = cambiarContando(m, quien, sql);
    if (permitido) {
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.valor(), QString("1"));
    } else {
        QVERIFY2(!r.ok, "the change went through");
        // The message depends on the kind of change: a refused delete is a matter of general
        // permission, the other refused statements are about naming leaders. The choice goes by
        // the first word, so delete rows must begin with it in lower case.
        const QString motivo = sql.startsWith("delete")
                                   ? "No tienes permiso para hacer este cambio."
                                   : "Solo un organizador puede nombrar líderes.";
        QVERIFY2(r.error.contains(motivo), qPrintable(r.error));
    }
    // Runs after both outcomes, so a refused change must also have left the team as it started.
    const Respuesta despues = integrantesDeA(m);
    QVERIFY2(despues.ok, qPrintable(despues.error));
    QCOMPARE(despues.valor(), equipo);
}

void TstAcceso::quitarDelEquipo_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("miembro");
    QTest::addColumn<bool>("permitido");
    QTest::addColumn<QString>("equipo");
    QTest::addColumn<QString>("roles");
    // Member and role pairs, sorted by member and then by role. Rows that are refused expect this
    // full list.
    const QString todos = "Carlos:Voz,Sofía:Otro,Sofía:Voz,Tere:Voz";
    // The removed member held 'Voz' in team A and 'Otro' in another team. "Sofía:Voz" must go and
    // "Sofía:Otro" must stay, which shows that the call clears roles by team and not by member.
    QTest::newRow("lider de equipo quita a un colider") << "liderDeEquipo"
                                                        << ":mSinCuenta" << true << "Carlos,Tere*"
                                                        << "Carlos:Voz,Sofía:Otro,Tere:Voz";
    // The same call on oneself: the leader's one role in the list belongs to team A, so no entry
    // of theirs remains.
    QTest::newRow("lider de equipo se quita") << "liderDeEquipo"
                                              << ":mLiderDeEquipo" << true << "Carlos,Sofía*"
                                              << "Carlos:Voz,Sofía:Otro,Sofía:Voz";
    QTest::newRow("organizador quita a un lider") << "organizador"
                                                  << ":mSinCuenta" << true << "Carlos,Tere*"
                                                  << "Carlos:Voz,Sofía:Otro,Tere:Voz";
    // A refusal leaves the membership and every role.
    QTest::newRow("colaborador del equipo quita a un lider")
        << "colaborador"
        << ":mSinCuenta" << false << "Carlos,Sofía*,Tere*" << todos;
    QTest::newRow("lider quita a un lider")
        << "lider"
        << ":mSinCuenta" << false << "Carlos,Sofía*,Tere*" << todos;
}

// The membership and the member's roles of the team go in one call, or neither does.
void TstAcceso::quitarDelEquipo() {
    QFETCH(QString, quien);
    QFETCH(QString, miembro);
    QFETCH(bool, permitido);
    QFETCH(QString, equipo);
    QFETCH(QString, roles);
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // The last insert pairs each role of the church with two members and keeps three pairs: both
    // of them with ':rolA', and the second leader also with 'Otro', the role of the other team.
    // The colaborador's 'Voz' in the expected lists is not inserted here; it comes with the world.
    const Respuesta preparado = base.admin(llenar(
        m, "insert into equipo_miembros (equipo_id, miembro_id, iglesia_id, es_lider) values "
           "(':equipoA', ':mSinCuenta', ':igA', true);"
           "insert into roles (id, iglesia_id, equipo_id, nombre) values "
           "(gen_random_uuid(), ':igA', ':otroEquipoA', 'Otro');"
           "insert into miembro_roles (miembro_id, rol_id, iglesia_id) "
           "select x.m, r.id, ':igA' from roles r, (values (':mSinCuenta'::uuid), "
           "(':mLiderDeEquipo'::uuid)) x(m) where r.iglesia_id = ':igA' and "
           "(r.id = ':rolA' or (r.nombre = 'Otro' and x.m = ':mSinCuenta'));"));
    QVERIFY2(preparado.ok, qPrintable(preparado.error));
    // `miembro` is itself a placeholder, so it is joined to the statement before llenar runs and
    // is filled together with the team.
    const Respuesta r = base.como(
        cuenta(m, quien), llenar(m, "select quitar_del_equipo(':equipoA', '" + miembro + "');"));
    if (permitido) {
        QVERIFY2(r.ok, qPrintable(r.error));
    } else {
        QVERIFY2(!r.ok, "the removal went through");
        QVERIFY2(r.error.contains("No tienes permiso para hacer este cambio."),
                 qPrintable(r.error));
    }
    // Membership and roles are both read whatever the outcome, because a call that did half of its
    // work would show in just one of the two lists.
    const Respuesta integrantes = integrantesDeA(m);
    QVERIFY2(integrantes.ok, qPrintable(integrantes.error));
    QCOMPARE(integrantes.valor(), equipo);
    // Reads the roles of the whole church, not of team A alone; otherwise a role lost in the other
    // team would go unnoticed.
    const Respuesta suyos = base.admin(
        llenar(m, "select string_agg(m.nombre || ':' || r.nombre, ',' order by m.nombre, r.nombre) "
                  "from miembro_roles mr join miembros m on m.id = mr.miembro_id "
                  "join roles r on r.id = mr.rol_id where mr.iglesia_id = ':igA';"));
    QVERIFY2(suyos.ok, qPrintable(suyos.error));
    QCOMPARE(suyos.valor(), roles);
}

void TstAcceso::correosEnviadosSoloAdmins() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // The row is put in through base.admin because, as the end of this test shows, not even a
    // church admin may write to this table.
    QVERIFY(base.admin(QString("insert into correos_enviados (iglesia_id, correo, tipo) values "
                               "('%1', 'x@y.z', 'invitacion');")
                           .arg(m.igA))
                .ok);
    // Names no church, so the admin's count of 1 also depends on other churches' rows staying
    // hidden.
    const QString consulta = "select count(*) from correos_enviados;";
    QCOMPARE(base.como(m.admin, consulta).valor(), QString("1"));
    // For lower ranks the log looks empty instead of raising an error, so the count is what tells.
    QCOMPARE(base.como(m.organizador, consulta).valor(), QString("0"));
    QCOMPARE(base.como(m.lider, consulta).valor(), QString("0"));
    // Admins may read this log but not add to it.
    QVERIFY(!base.como(m.admin, QString("insert into correos_enviados (iglesia_id, correo, tipo) "
                                        "values ('%1', 'x', 'y');")
                                    .arg(m.igA))
                 .ok);
}

void TstAcceso::datosPrivadosInaccesibles_data() {
    QTest::addColumn<QString>("tabla");
    // Tables that an admin's account must not be able to read at all, plus storage.buckets, which
    // the test treats as an exception.
    for (const char* t :
         {"private.claves_claude", "private.invitaciones", "private.tokens_respuesta",
          "private.dispositivos", "private.anuncios_por_enviar", "auth.users", "storage.buckets"})
        QTest::newRow(t) << QString(t);
}

void TstAcceso::datosPrivadosInaccesibles() {
    QFETCH(QString, tabla);
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    const Respuesta r = base.como(m.admin, "select count(*) from " + tabla + ";");
    // Leaves before the checks for refusal, which would fail for a table that is meant to be
    // readable.
    if (tabla == "storage.buckets") {
        // Bucket names are public, like the hosted service's.
        QVERIFY2(r.ok, qPrintable(r.error));
        return;
    }
    QVERIFY2(!r.ok, qPrintable(tabla));
    // This is PostgreSQL's wording for a missing privilege. It tells a closed table from one that
    // merely shows no rows, which would count 0 without an error.
    QVERIFY2(r.error.contains("permission denied"), qPrintable(r.error));
    QVERIFY(!base.anonimo("select count(*) from " + tabla + ";").ok);
    const Respuesta servicio = base.servicio("select count(*) from " + tabla + ";");
    // The service role has to read the private tables, so closing them to everyone would fail
    // here. For auth.users nothing is asked of it.
    if (tabla.startsWith("private.")) QVERIFY2(servicio.ok, qPrintable(servicio.error));
}

void TstAcceso::filasDeProcedimientosCompletas() {
    // Every column a row record requires comes back non-null, also for rows that procedures
    // and defaults fill, and per-date columns travel as bare days.
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // Three statements in one call; the update adds no line to the output, so two lines are
    // expected. %1 is the admin's member row and %2 church A.
    const Respuesta r = base.como(
        m.admin,
        QString("update miembros set fechas_bloqueadas = '{2025-03-01,2025-03-08}' where id = "
                "'%1'; select to_json(fechas_bloqueadas)::text from miembros where id = '%1';"
                "select count(*) from miembros where iglesia_id = '%2' and (bio is null or "
                "correo is null or telefono is null or rol is null or estado is null);")
            .arg(m.mAdmin, m.igA));
    QVERIFY2(r.ok, qPrintable(r.error));
    // Dates arrive as "2025-03-01", with no time or zone attached, and no member of the church has
    // a null in the columns checked.
    QCOMPARE(r.filas(), (QStringList{R"(["2025-03-01","2025-03-08"])", "0"}));

    // Columns a row record requires are NOT NULL throughout.
    const Respuesta nulos =
        base.admin("select string_agg(table_name || '.' || column_name, ',' order by table_name, "
                   "column_name) from information_schema.columns where table_schema = 'public' and "
                   "is_nullable = 'YES' and table_name not in ('iglesia_claude');");
    QVERIFY2(nulos.ok, qPrintable(nulos.error));
    // The complete list of public columns that may be null, sorted by table and then by column,
    // leaving out iglesia_claude. A new nullable column must be added here at its sorted place; a
    // column that becomes required must be taken out.
    QCOMPARE(nulos.valor().split(','), (QStringList{"anuncios.autor_id",
                                                    "anuncios.equipo_id",
                                                    "anuncios.evento_id",
                                                    "asignaciones.equipo_id",
                                                    "asignaciones.fecha_instancia",
                                                    "asignaciones.firma_notificada",
                                                    "asignaciones.notificada_en",
                                                    "asignaciones.rol_id",
                                                    "canciones.bpm",
                                                    "correos_enviados.miembro_id",
                                                    "eventos.fin",
                                                    "eventos.padre_id",
                                                    "eventos.repetir_hasta",
                                                    "itinerario.archivo_nombre",
                                                    "itinerario.archivo_ruta",
                                                    "itinerario.cancion_id",
                                                    "itinerario.duracion_min",
                                                    "itinerario.fecha_instancia",
                                                    "itinerario.padre_id",
                                                    "itinerario.responsable_id",
                                                    "miembros.avisos",
                                                    "miembros.foto_ruta",
                                                    "miembros.perfil_id",
                                                    "miembros.solicitud_equipos",
                                                    "miembros.solicitud_motivo",
                                                    "roles.combinables",
                                                    "roles.maximo"}));
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc file follows because
// a Q_OBJECT class declared in a .cpp needs its generated code included there.
QTEST_GUILESS_MAIN(TstAcceso)
#include "tst_acceso.moc"
