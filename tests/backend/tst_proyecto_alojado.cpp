#include "Backend.h"
#include "BaseLocal.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// The local database is built like a hosted Supabase project and gets supabase/migrations
// through Supabase's own CLI; the migrations are the schema files themselves.
class PruebaProyectoAlojado : public QObject {
    Q_OBJECT

    BaseLocal base;
    QDir raiz;

    QStringList versionesDeMigraciones() const {
        QStringList versiones;
        for (const QString& f : QDir(raiz.filePath("supabase/migrations"))
                                    .entryList({"*.sql"}, QDir::Files, QDir::Name))
            versiones << f.section(QLatin1Char('_'), 0, 0);
        return versiones;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(base.problema().isEmpty(), qPrintable(base.problema()));
        const QString config = QFINDTESTDATA("../../supabase/config.toml");
        QVERIFY(!config.isEmpty());
        raiz = QFileInfo(config).dir();
        QVERIFY(raiz.cdUp());
    }

    // Each schema file NN_name.sql is the migration 202501010000NN_name.sql (a link, so the
    // two cannot drift apart); the migrations of their own come after all of them.
    void lasMigracionesSonElEsquema() {
        const QDir esquema(raiz.filePath("backend/schema"));
        const QDir migraciones(raiz.filePath("supabase/migrations"));
        const QStringList archivos = esquema.entryList({"*.sql"}, QDir::Files, QDir::Name);
        QVERIFY(!archivos.isEmpty());
        static const QRegularExpression forma(QStringLiteral("^([0-9]{2})_([a-z0-9_]+\\.sql)$"));
        QVERIFY(forma.isValid());
        for (const QString& a : archivos) {
            const auto m = forma.match(a);
            QVERIFY2(m.hasMatch(), qPrintable(a));
            const QFileInfo enlace(
                migraciones.filePath("202501010000" + m.captured(1) + "_" + m.captured(2)));
            QVERIFY2(enlace.isSymLink(), qPrintable("missing migration link for " + a +
                                                    ": cd supabase/migrations && "
                                                    "ln -s ../../backend/schema/" +
                                                    a + " " + enlace.fileName()));
            QCOMPARE(enlace.canonicalFilePath(),
                     QFileInfo(esquema.filePath(a)).canonicalFilePath());
        }
        QString ultimaDelEsquema;
        for (const QFileInfo& m : migraciones.entryInfoList({"*.sql"}, QDir::Files, QDir::Name)) {
            if (m.isSymLink()) {
                QVERIFY2(m.exists(), qPrintable("dangling migration link " + m.fileName()));
                QVERIFY2(QFileInfo(m.canonicalFilePath()).dir() == QDir(esquema.canonicalPath()),
                         qPrintable(m.fileName()));
                ultimaDelEsquema = m.fileName();
            } else {
                QVERIFY2(m.fileName() > ultimaDelEsquema, qPrintable(m.fileName()));
            }
        }
        const QStringList versiones = versionesDeMigraciones();
        QCOMPARE(QSet<QString>(versiones.begin(), versiones.end()).size(), versiones.size());
    }

    void laBaseEsComoLaDeUnProyectoAlojado_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("postgres is no superuser")
            << "select rolsuper from pg_roles where rolname = 'postgres'"
            << "f";
        QTest::newRow("auth belongs to its service")
            << "select tableowner from pg_tables where schemaname = 'auth' and tablename = 'users'"
            << "supabase_auth_admin";
        QTest::newRow("storage belongs to its service")
            << "select tableowner from pg_tables where schemaname = 'storage' "
               "and tablename = 'objects'"
            << "supabase_storage_admin";
        QTest::newRow("the church's tables are published")
            // The realtime tests publish a table of their own ("publicada_…") for a moment.
            << "select string_agg(tablename, ',' order by tablename) from pg_publication_tables "
               "where pubname = 'supabase_realtime' and tablename not like 'publicada\\_%'"
            << "anuncios,asignaciones,canciones,correos_enviados,equipo_miembros,equipos,eventos,"
               "generos,iglesias,itinerario,miembro_roles,miembros,perfiles,roles";
        // The sign-in service fires them as its own role, which may not write the church's
        // tables: the functions run as postgres, and keep out of auth, closed to new functions.
        QTest::newRow("the triggers on auth.users")
            << "select string_agg(t.tgname || ':' || f.pronamespace::regnamespace || ':' || "
               "f.proowner::regrole || ':' || f.prosecdef, ',' order by t.tgname) "
               "from pg_trigger t join pg_proc f on f.oid = t.tgfoid "
               "where t.tgrelid = 'auth.users'::regclass and not t.tgisinternal"
            << "anotar_codigo_repetido:private:postgres:true,"
               "confirmar_sin_clave_ajena:private:postgres:true,"
               "crear_perfil:private:postgres:true,seguir_nombre_de_cuenta:private:postgres:true,"
               "vincular_al_confirmar:private:postgres:true,"
               "vincular_al_confirmar_cambio:private:postgres:true";
        QTest::newRow("both buckets")
            << "select string_agg(id || ':' || public, ',' order by id) from storage.buckets"
            << "archivos:false,descargas:true";
        QTest::newRow("the bucket policies")
            << "select count(*) from pg_policies where schemaname = 'storage' "
               "and tablename = 'objects' and policyname like 'archivos:%'"
            << "4";
        QTest::newRow("the announcements job")
            << "select jobname || ':' || username || ':' || schedule from cron.job"
            << "velkaro-anuncios:postgres:* * * * *";
        QTest::newRow("its secrets in the vault")
            << "select count(*) from vault.decrypted_secrets where name in "
               "('velkaro_avisos_url', 'velkaro_avisos_secreto') and decrypted_secret <> ''"
            << "2";
    }
    void laBaseEsComoLaDeUnProyectoAlojado() {
        QFETCH(QString, sql);
        QFETCH(QString, esperado);
        const Respuesta r = base.admin(sql);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.valor(), esperado);
    }

    // Supabase's CLI applied every migration, and finds nothing left to apply.
    void dbPushLasAplicoTodas() {
        const Respuesta aplicadas = base.admin("select string_agg(version, ',' order by version) "
                                               "from supabase_migrations.schema_migrations");
        QVERIFY2(aplicadas.ok, qPrintable(aplicadas.error));
        QCOMPARE(aplicadas.valor(), versionesDeMigraciones().join(','));

        QProcess cli;
        cli.setProcessChannelMode(QProcess::MergedChannels);
        cli.start(raiz.filePath("tools/node_modules/.bin/supabase"),
                  {"db", "push", "--workdir", raiz.path(), "--yes", "--db-url",
                   Backend::get().all.value("VELKARO_POSTGRES_URL") + "?sslmode=disable"});
        QVERIFY(cli.waitForFinished(120000));
        const QString salida = QString::fromUtf8(cli.readAll());
        QVERIFY2(cli.exitCode() == 0, qPrintable(salida));
        QVERIFY2(salida.contains("Remote database is up to date."), qPrintable(salida));
    }

    // Google and Apple sign-in on the hosted service name the account in "full_name" or
    // "name"; our own sign-up in "nombre".
    void elNombreDeLaCuenta_data() {
        QTest::addColumn<QString>("datos");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("nombre") << R"({"nombre": " Ana ", "full_name": "Otra"})"
                                << "Ana";
        QTest::newRow("full_name") << R"({"full_name": "Beto Google", "name": "B"})"
                                   << "Beto Google";
        QTest::newRow("name") << R"({"nombre": "  ", "name": "Carla Apple"})"
                              << "Carla Apple";
        QTest::newRow("none") << R"({"avatar_url": "x"})"
                              << "";
    }
    void elNombreDeLaCuenta() {
        QFETCH(QString, datos);
        QFETCH(QString, nombre);
        const QString id = BaseLocal::nuevoId();
        const Respuesta alta =
            base.admin(QString("insert into auth.users (id, email, raw_user_meta_data) "
                               "values ('%1', '%1@prueba.local', '%2');")
                           .arg(id, datos));
        QVERIFY2(alta.ok, qPrintable(alta.error));
        const Respuesta perfil = base.admin(
            QString("select '[' || nombre || ']' from public.perfiles where id = '%1'").arg(id));
        QVERIFY2(perfil.ok, qPrintable(perfil.error));
        QCOMPARE(perfil.valor(), "[" + nombre + "]");
    }

    // The hosted service keeps the first sign-up's password until the address is confirmed,
    // and only sends the code again for a later sign-up (or a resend, or a reset asked for):
    // an address sent a second code before anybody confirmed it is confirmed with no password.
    // Each row writes auth.users as the service does (the columns it sets, one step at a time),
    // then confirms the address as a code does.
    void unaClaveSinProbarNoQuedaAlConfirmar_data() {
        QTest::addColumn<QStringList>("pasos");
        QTest::addColumn<QString>("clave");
        QTest::newRow("one sign-up, its code") << QStringList{"confirmation_sent_at"} << "h";
        QTest::newRow("confirmed with no code") << QStringList{} << "h";
        QTest::newRow("a sign-up again or a resend")
            << QStringList{"confirmation_sent_at", "confirmation_sent_at"} << "";
        QTest::newRow("a reset asked for first")
            << QStringList{"confirmation_sent_at", "recovery_sent_at"} << "";
        QTest::newRow("codes again once confirmed")
            << QStringList{"confirmation_sent_at", "email_confirmed_at", "confirmation_sent_at",
                           "recovery_sent_at"}
            << "h";
    }
    void unaClaveSinProbarNoQuedaAlConfirmar() {
        QFETCH(QStringList, pasos);
        QFETCH(QString, clave);
        const QString id = BaseLocal::nuevoId();
        QString sql = QString("insert into auth.users (id, email, encrypted_password) "
                              "values ('%1', '%1@prueba.local', 'h');")
                          .arg(id);
        // One transaction: clock_timestamp() tells each step's time from the one before.
        for (const QString& columna : pasos)
            sql += QString("update auth.users set %1 = clock_timestamp() where id = '%2';")
                       .arg(columna, id);
        sql += QString("update auth.users set email_confirmed_at = coalesce(email_confirmed_at, "
                       "now()) where id = '%1';")
                   .arg(id);
        const Respuesta escrito = base.admin(sql);
        QVERIFY2(escrito.ok, qPrintable(escrito.error));
        const Respuesta r = base.admin(
            QString("select '[' || encrypted_password || ']', (select count(*) from "
                    "private.direcciones_disputadas where usuario = '%1') from auth.users "
                    "where id = '%1'")
                .arg(id));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.valor(), "[" + clave + "]|0");
    }
};

QTEST_GUILESS_MAIN(PruebaProyectoAlojado)
#include "tst_proyecto_alojado.moc"
