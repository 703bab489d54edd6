// The database restarts under the running server: the next request succeeds on a fresh
// connection, and a change made before the server listens again still reaches a member whose
// store is open. It restarts the one database every test shares: CTest runs it alone.

#include "BackendLocal.h"
#include "Esperar.h"

#include "MusicData/Servidor.h"
#include "MusicData/Suscripcion.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

class PruebaBaseReiniciada : public QObject {
    Q_OBJECT

    BackendLocal b;
    BackendLocal::Cuenta admin, otro;
    QString iglesia, miembroOtro;
    QTemporaryDir carpeta;

    // pg_ctl restart of the backend's cluster, as the user it runs as.
    void reiniciarBase() const {
        QStringList orden;
        if (getuid() == 0)
            orden << u"runuser"_s << u"-u"_s << b.ajuste(u"VELKARO_PG_OS_USER"_s) << u"--"_s;
        orden << u"/usr/lib/postgresql/15/bin/pg_ctl"_s << u"-D"_s << b.ajuste(u"VELKARO_PGDATA"_s)
              << u"-l"_s << b.ajuste(u"VELKARO_PG_DIR"_s) + u"/postgres.log"_s << u"-m"_s
              << u"fast"_s << u"-w"_s << u"-t"_s << u"60"_s << u"restart"_s;
        QProcess pg;
        pg.setProcessChannelMode(QProcess::MergedChannels);
        pg.start(orden.takeFirst(), orden);
        QVERIFY2(pg.waitForFinished(90000), "pg_ctl did not end");
        QVERIFY2(pg.exitCode() == 0, pg.readAll().constData());
    }

private slots:
    void initTestCase() {
        admin = b.nuevaCuenta(u"Ana Admin"_s);
        otro = b.nuevaCuenta(u"Beto Otro"_s);
        iglesia = b.crearIglesia(admin, u"Iglesia del reinicio"_s);
        miembroOtro = b.unirse(admin, iglesia, otro);
    }

    void cambioDuranteElReinicio() {
        EntornoStore entorno;
        entorno.ajustes =
            std::make_shared<QSettings>(carpeta.filePath(u"ajustes.ini"_s), QSettings::IniFormat);
        auto servidor = std::make_unique<Servidor>(true, b.url(), b.clavePublica());
        b.entrar(*servidor, admin);
        Store s(std::move(servidor), std::move(entorno));
        esperar(s.entrar(admin.id));
        QCOMPARE(s.fase(), Store::Fase::lista);
        QVERIFY(s.escucha() && s.escucha()->activa());
        // Requests side by side: the server's lanes hold connections the restart ends.
        Servidor suyo(true, b.url(), b.clavePublica());
        b.entrar(suyo, otro);
        const auto aLaVez = [&suyo] {
            std::vector<QCoro::Task<QList<Iglesia>>> lecturas;
            for (int i = 0; i < 12; ++i)
                lecturas.push_back(suyo.misIglesias());
            int leidas = 0;
            // Each is awaited, also after one failed: a failure counts as nothing read.
            for (QCoro::Task<QList<Iglesia>>& lectura : lecturas) {
                try {
                    leidas += int(esperar(std::move(lectura)).size());
                } catch (const std::exception&) {
                }
            }
            return leidas;
        };
        QCOMPARE(aLaVez(), 12);
        QTest::qWait(500);

        reiniciarBase();
        if (QTest::currentTestFailed()) return;

        // Straight away, before the server listens for changes again (it looks every 2 s): the
        // next requests succeed, and the change among them reaches the open store.
        QCOMPARE(aLaVez(), 12);
        const QDateTime dia = QDateTime::currentDateTimeUtc().addDays(30);
        esperar(suyo.bloquear({dia}, miembroOtro));
        QTRY_VERIFY_WITH_TIMEOUT(bloqueada(s, miembroOtro, dia), 20000);
        QVERIFY2(!s.error(), qPrintable(s.error().value_or(QString())));
    }
};

QTEST_GUILESS_MAIN(PruebaBaseReiniciada)
#include "tst_base_reiniciada.moc"
