// A person the church added by address, without an account, becomes the account that confirms
// that address: at the confirmation, and when the account joins the church with a code.
#include "Backend.h"
#include "BaseLocal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUuid>

namespace {

// A church with its admin, a team with one role and an event, made as the database owner.
struct Iglesia {
    QString id;
    QString codigo; // the request code
    QString admin;  // the admin's account
    QString equipo;
    QString rol;
    QString evento;
};

QString codigoNuevo() {
    return QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper();
}

} // namespace

class PruebaCuentas : public QObject {
    Q_OBJECT

    BaseLocal base;

    Iglesia nuevaIglesia() {
        Iglesia i{BaseLocal::nuevoId(), codigoNuevo(),        base.nuevoUsuario("Admin"),
                  BaseLocal::nuevoId(), BaseLocal::nuevoId(), BaseLocal::nuevoId()};
        const Respuesta r = base.admin(
            QString("insert into iglesias (id, nombre, codigo_solicitud) values "
                    "('%1', 'Iglesia', '%2');"
                    "insert into miembros (iglesia_id, perfil_id, nombre, rol) values "
                    "('%1', '%3', 'Admin', 'admin');"
                    "insert into equipos (id, iglesia_id, nombre) values ('%4', '%1', 'Alabanza');"
                    "insert into roles (id, iglesia_id, equipo_id, nombre) values "
                    "('%5', '%1', '%4', 'Voz');"
                    "insert into eventos (id, iglesia_id, titulo, inicio) values "
                    "('%6', '%1', 'Culto', now());")
                .arg(i.id, i.codigo, i.admin, i.equipo, i.rol, i.evento));
        if (!r.ok) qWarning("church not made: %s", qPrintable(r.error));
        return i;
    }

    // A person the admin adds with that address, in the team with its role, assigned to the
    // event and with a blocked date; `segundos` later than now. Their id.
    QString agregar(const Iglesia& i, const QString& correo, const QString& rol = "lider",
                    const QString& estado = "activo", int segundos = 0) {
        const QString id = BaseLocal::nuevoId();
        QString literal = correo;
        literal.replace("'", "''");
        const Respuesta r = base.admin(
            QString("insert into miembros (id, iglesia_id, nombre, correo, rol, estado, "
                    "fechas_bloqueadas, creado) values ('%1', '%2', 'Elena Ruiz', '%3', '%4', "
                    "'%5', '{2030-01-06}', now() + make_interval(secs => %6));"
                    "insert into equipo_miembros (equipo_id, miembro_id, iglesia_id) values "
                    "('%7', '%1', '%2');"
                    "insert into miembro_roles (miembro_id, rol_id, iglesia_id) values "
                    "('%1', '%8', '%2');"
                    "insert into asignaciones (iglesia_id, evento_id, miembro_id, equipo_id, "
                    "rol_id) values ('%2', '%9', '%1', '%7', '%8');")
                .arg(id, i.id, literal, rol, estado, QString::number(segundos), i.equipo, i.rol,
                     i.evento));
        if (!r.ok) qWarning("member not added: %s", qPrintable(r.error));
        return id;
    }

    // What the church gave a member row, and whose account it is.
    QString fila(const QString& miembro) {
        return base
            .admin(QString("select coalesce(perfil_id::text, '-') || '|' || rol || '|' || "
                           "estado || '|' || fechas_bloqueadas::text || '|' || "
                           "(select count(*) from equipo_miembros where miembro_id = m.id) || "
                           "'|' || (select count(*) from miembro_roles where miembro_id = m.id) "
                           "|| '|' || (select count(*) from asignaciones where miembro_id = m.id) "
                           "from miembros m where id = '%1';")
                       .arg(miembro))
            .valor();
    }
    static QString dada(const QString& cuenta, const QString& rol = "lider",
                        const QString& estado = "activo") {
        return cuenta + "|" + rol + "|" + estado + "|{2030-01-06}|1|1|1";
    }
    // The account's member rows in the church.
    QStringList filasDe(const QString& cuenta, const Iglesia& i) {
        return base
            .admin(QString("select id::text || '|' || estado from miembros where perfil_id = "
                           "'%1' and iglesia_id = '%2' order by creado;")
                       .arg(cuenta, i.id))
            .filas();
    }
    // A new account whose address the authentication service has confirmed; its address.
    QString confirmada(const QString& cuenta) {
        const Respuesta r =
            base.admin(QString("update auth.users set email_confirmed_at = now() where id = '%1' "
                               "returning email;")
                           .arg(cuenta));
        return r.valor();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(base.problema().isEmpty(), qPrintable(base.problema())); }

    // Added first, then the account signs up with the address: nothing until the code
    // confirms it, then every church's row is theirs, as the church made it.
    void agregadaAntesDeLaCuenta() {
        const QString correo = newEmail("elena");
        const Iglesia a = nuevaIglesia(), b = nuevaIglesia(), c = nuevaIglesia();
        // Typed by the admin in capitals with spaces; a later copy of her stays for an admin.
        const QString enA = agregar(a, "  " + correo.toUpper() + " ");
        const QString copia = agregar(a, correo, "colaborador", "activo", 5);
        const QString enB = agregar(b, correo, "colaborador", "inactivo");
        // A row of someone else's account that carries the address is theirs.
        const QString otra = base.nuevoUsuario("Otra");
        const QString deOtra = agregar(c, correo);
        QVERIFY(base.admin(QString("update miembros set perfil_id = '%1' where id = '%2';")
                               .arg(otra, deOtra))
                    .ok);

        const Answer alta = requestJson("POST", "/auth/v1/signup",
                                        QJsonObject{{"email", correo},
                                                    {"password", "secreto1"},
                                                    {"data", QJsonObject{{"nombre", "Elena"}}}});
        QCOMPARE(alta.status, 200);
        const QString cuenta = alta.object().value("id").toString();
        QVERIFY(!cuenta.isEmpty());
        // Not confirmed: nothing is hers yet.
        QCOMPARE(fila(enA), dada("-"));
        QCOMPARE(fila(enB), dada("-", "colaborador", "inactivo"));

        const Answer ok = requestJson(
            "POST", "/auth/v1/verify",
            QJsonObject{{"type", "signup"}, {"email", correo}, {"token", lastCode(correo)}});
        QCOMPARE(ok.status, 200);
        QCOMPARE(fila(enA), dada(cuenta));
        QCOMPARE(fila(copia), dada("-", "colaborador"));
        QCOMPARE(fila(enB), dada(cuenta, "colaborador", "inactivo"));
        QCOMPARE(fila(deOtra), dada(otra));
        QCOMPARE(filasDe(cuenta, a), QStringList{enA + "|activo"});
        QCOMPARE(filasDe(cuenta, c), QStringList{});

        // Her session reads both churches, as any member's does.
        const QString token = ok.object().value("access_token").toString();
        const Answer iglesias =
            request("GET", "/rest/v1/iglesias?select=id&order=id.asc", {}, token);
        QCOMPARE(iglesias.status, 200);
        QStringList ids;
        for (const QJsonValue& v : iglesias.array())
            ids << v.toObject().value("id").toString();
        QStringList esperadas{a.id, b.id};
        esperadas.sort();
        QCOMPARE(ids, esperadas);
    }

    // The authentication service confirms as its own role (which has no rights on the
    // church's tables): an account made already confirmed (a provider vouching for the
    // address), one confirmed later, and a confirmed account whose address changes to it.
    void confirmadaPorElServicio_data() {
        QTest::addColumn<QString>("sql"); // %1 the account, %2 the address
        QTest::newRow("alta de un proveedor")
            << "insert into auth.users (id, email, email_confirmed_at) values ('%1', '%2', now());";
        QTest::newRow("confirmada después")
            << "insert into auth.users (id, email) values ('%1', '%2');"
               "update auth.users set email_confirmed_at = now() where id = '%1';";
        QTest::newRow("dirección cambiada")
            << "insert into auth.users (id, email, email_confirmed_at) values "
               "('%1', '%1@prueba.local', now());"
               "update auth.users set email = '%2' where id = '%1';";
    }
    void confirmadaPorElServicio() {
        QFETCH(QString, sql);
        const QString correo = newEmail("servicio");
        const Iglesia i = nuevaIglesia();
        const QString agregada = agregar(i, correo.toUpper());
        const QString cuenta = BaseLocal::nuevoId();
        const Respuesta r =
            base.admin("set local role supabase_auth_admin;" + sql.arg(cuenta, correo));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(fila(agregada), dada(cuenta));
    }

    // An address nobody confirmed links nothing, not even through the join procedures.
    void sinConfirmarNoVincula() {
        const Iglesia i = nuevaIglesia();
        const QString cuenta = base.nuevoUsuario("Sin confirmar");
        const QString correo =
            base.admin(QString("select email from auth.users where id = '%1';").arg(cuenta))
                .valor();
        QVERIFY(!correo.isEmpty());
        const QString agregada = agregar(i, correo);
        const Respuesta pedida =
            base.como(cuenta, QString("select solicitar_ingreso('%1', '');").arg(i.codigo));
        QVERIFY2(pedida.ok, qPrintable(pedida.error));
        QCOMPARE(fila(agregada), dada("-"));
        const QStringList filas = filasDe(cuenta, i);
        QCOMPARE(filas.size(), 1);
        QVERIFY(filas.first().endsWith("|pendiente"));

        const Iglesia otra = nuevaIglesia();
        const QString enOtra = agregar(otra, correo);
        const Respuesta enlace =
            base.como(otra.admin,
                      QString("select enlace_invitacion('%1', false) ->> 'codigo';").arg(otra.id));
        QVERIFY2(enlace.ok, qPrintable(enlace.error));
        const Respuesta unida =
            base.como(cuenta, QString("select unirse_con_codigo('%1');").arg(enlace.valor()));
        QVERIFY2(unida.ok, qPrintable(unida.error));
        QCOMPARE(fila(enOtra), dada("-"));
        QCOMPARE(filasDe(cuenta, otra).size(), 1);
    }

    // An account whose address is confirmed joins a church that added it afterwards: the
    // added person is linked, as the admin made them, with no request waiting and no second
    // person. A row of another account with the address stays theirs, and the join goes on
    // as for anyone.
    void unirseVinculaLaFilaAgregada_data() {
        QTest::addColumn<bool>("conSolicitud"); // the request code, or the invitation link
        QTest::addColumn<bool>("deOtra");       // the only row with the address is another's
        QTest::newRow("código de la iglesia") << true << false;
        QTest::newRow("enlace de invitación") << false << false;
        QTest::newRow("código, fila de otra cuenta") << true << true;
        QTest::newRow("enlace, fila de otra cuenta") << false << true;
    }
    void unirseVinculaLaFilaAgregada() {
        QFETCH(bool, conSolicitud);
        QFETCH(bool, deOtra);
        const QString cuenta = base.nuevoUsuario("Elena");
        const QString correo = confirmada(cuenta);
        QVERIFY(!correo.isEmpty());
        const Iglesia i = nuevaIglesia();
        const QString agregada = agregar(i, " " + correo.toUpper());
        const QString otra = deOtra ? base.nuevoUsuario("Otra") : QString();
        if (deOtra)
            QVERIFY(base.admin(QString("update miembros set perfil_id = '%1' where id = '%2';")
                                   .arg(otra, agregada))
                        .ok);
        QString sql = QString("select solicitar_ingreso('%1', 'Canto');").arg(i.codigo.toLower());
        if (!conSolicitud) {
            const Respuesta enlace = base.como(
                i.admin, QString("select enlace_invitacion('%1', false) ->> 'codigo';").arg(i.id));
            QVERIFY2(enlace.ok, qPrintable(enlace.error));
            sql = QString("select unirse_con_codigo('%1');").arg(enlace.valor());
        }
        const Respuesta unida = base.como(cuenta, sql);
        QVERIFY2(unida.ok, qPrintable(unida.error));
        QCOMPARE(unida.valor(), i.id);
        if (deOtra) {
            QCOMPARE(fila(agregada), dada(otra));
            const QStringList filas = filasDe(cuenta, i);
            QCOMPARE(filas.size(), 1);
            QVERIFY2(filas.first().endsWith(conSolicitud ? "|pendiente" : "|activo"),
                     qPrintable(filas.first()));
            return;
        }
        QCOMPARE(fila(agregada), dada(cuenta));
        QCOMPARE(filasDe(cuenta, i), QStringList{agregada + "|activo"});
        QCOMPARE(base.admin(QString("select count(*) from miembros where iglesia_id = '%1' and "
                                    "lower(btrim(correo)) = '%2';")
                                .arg(i.id, correo.toLower()))
                     .valor(),
                 "1");
        // Joining again changes nothing.
        QVERIFY(base.como(cuenta, sql).ok);
        QCOMPARE(filasDe(cuenta, i), QStringList{agregada + "|activo"});
    }

    // An e-mail invitation names a person the church added: once an account holds that
    // person, the code admits nobody else, neither under their name nor as someone new. Rows
    // linked before links closed their invitations are held the same way.
    void invitacionDeQuienYaTieneCuenta_data() {
        QTest::addColumn<bool>("deAntes");
        QTest::newRow("vinculada al confirmar") << false;
        QTest::newRow("vinculada con la invitación abierta") << true;
    }
    void invitacionDeQuienYaTieneCuenta() {
        QFETCH(bool, deAntes);
        const Iglesia i = nuevaIglesia();
        const QString nora = base.nuevoUsuario("Nora");
        const QString correo =
            base.admin(QString("select email from auth.users where id = '%1';").arg(nora)).valor();
        QVERIFY(!correo.isEmpty());
        const QString agregada = agregar(i, correo);
        const Respuesta invitacion =
            base.admin(QString("select private.invitar('%1', '%2', '%3', 'Nora Paz', "
                               "'colaborador');")
                           .arg(i.id, i.admin, correo));
        QVERIFY2(invitacion.ok, qPrintable(invitacion.error));
        const QString codigo = invitacion.valor();
        const QString abierta =
            QString("select count(*) from private.invitaciones where codigo = '%1' and usada is "
                    "null;")
                .arg(codigo);
        if (deAntes) {
            // Linked with no trigger firing, as rows were before links closed invitations.
            QVERIFY(base.admin(QString("set local session_replication_role = replica;"
                                       "update miembros set perfil_id = '%1' where id = '%2';")
                                   .arg(nora, agregada))
                        .ok);
            QCOMPARE(base.admin(abierta).valor(), "1");
        } else {
            QVERIFY(!confirmada(nora).isEmpty());
            QCOMPARE(base.admin(abierta).valor(), "0");
        }
        QCOMPARE(fila(agregada), dada(nora));

        const QString extrana = base.nuevoUsuario("Extraña");
        const Respuesta unida =
            base.como(extrana, QString("select unirse_con_codigo('%1');").arg(codigo));
        QVERIFY(!unida.ok);
        QVERIFY2(unida.error.contains("El código no es válido o ya venció."),
                 qPrintable(unida.error));
        QCOMPARE(filasDe(extrana, i), QStringList{});
        QCOMPARE(fila(agregada), dada(nora));
        // Nora herself with her own code is in as she was.
        if (deAntes) {
            const Respuesta suya =
                base.como(nora, QString("select unirse_con_codigo('%1');").arg(codigo));
            QVERIFY2(suya.ok, qPrintable(suya.error));
            QCOMPARE(filasDe(nora, i), QStringList{agregada + "|activo"});
        }
    }

    // One account is one person of a church: a second row of the account is refused, however
    // it comes (two joins racing both found no row). Copies stored before that rule are
    // settled by the migration that brought it: the row the church counts on stays the
    // account's, a repeated request goes, and another copy is left without an account.
    void unaCuentaUnaPersona() {
        const Iglesia i = nuevaIglesia();
        const QString cuenta = base.nuevoUsuario("Doble");
        const QString inactiva = agregar(i, "", "admin", "inactivo");
        const QString activa = agregar(i, "", "colaborador", "activo", 5);
        const QString pedida = BaseLocal::nuevoId();
        QVERIFY(base.admin(QString("update miembros set perfil_id = '%1' where id = '%2';")
                               .arg(cuenta, activa))
                    .ok);
        const QString otraFila = QString("insert into miembros (id, iglesia_id, perfil_id, "
                                         "nombre, estado) values ('%1', '%2', '%3', 'Doble', "
                                         "'pendiente');")
                                     .arg(pedida, i.id, cuenta);
        const Respuesta doble = base.admin(otraFila);
        QVERIFY(!doble.ok);
        QVERIFY2(doble.error.contains("miembros_una_cuenta"), qPrintable(doble.error));

        // The migration's own settling, run again over copies made without the rule.
        const QString config = QFINDTESTDATA("../../supabase/config.toml");
        QVERIFY(!config.isEmpty());
        QFile archivo(QFileInfo(config).dir().filePath(
            "migrations/20250101000160_una_cuenta_una_persona.sql"));
        QVERIFY(archivo.open(QIODevice::ReadOnly));
        const QString migracion = QString::fromUtf8(archivo.readAll());
        const qsizetype desde = migracion.indexOf("do $$");
        const qsizetype hasta = migracion.indexOf("$$;", migracion.indexOf("$$", desde + 5));
        QVERIFY(desde >= 0 && hasta > desde);
        const Respuesta arreglada = base.admin(
            "drop index miembros_una_cuenta;" + otraFila +
            QString("update miembros set perfil_id = '%1' where id = '%2';").arg(cuenta, inactiva) +
            migracion.mid(desde, hasta + 3 - desde) +
            "create unique index miembros_una_cuenta on public.miembros (iglesia_id, perfil_id) "
            "where perfil_id is not null;");
        QVERIFY2(arreglada.ok, qPrintable(arreglada.error));
        QCOMPARE(filasDe(cuenta, i), QStringList{activa + "|activo"});
        QCOMPARE(fila(inactiva), dada("-", "admin", "inactivo"));
        QCOMPARE(base.admin(QString("select count(*) from miembros where id = '%1';").arg(pedida))
                     .valor(),
                 "0");
    }

    // Only the database's owner and the server reach the linking function.
    void vincularNoEsDeLosClientes() {
        const QString cuenta = base.nuevoUsuario("Intrusa");
        const Respuesta r =
            base.como(cuenta, QString("select private.vincular_por_correo('%1');").arg(cuenta));
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("permission denied"), qPrintable(r.error));
    }
};

QTEST_GUILESS_MAIN(PruebaCuentas)
#include "tst_cuentas.moc"
