// The keychain store where no keychain is reachable: memory only, quiet, at once.
#include "Esperar.h"
#include "MusicData/AlmacenLlavero.h"

#include <QElapsedTimer>
#include <QTest>

class PruebaAlmacenLlavero : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // No session bus: as in CI and in a bare session.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QByteArray("/nonexistent-velkaro"));
    }

    void sinLlaveroGuardaEnMemoria() {
        AlmacenLlavero a(QStringLiteral("velkaro-pruebas"));
        QVERIFY(!a.llaveroDisponible());
        QElapsedTimer reloj;
        reloj.start();
        esperar(a.load(QStringLiteral("sesion")));
        // Answers without waiting for any keychain.
        QVERIFY(reloj.elapsed() < 1000);
        QCOMPARE(a.retrieve(QStringLiteral("sesion")), std::nullopt);
        a.store(QStringLiteral("sesion"), "uno");
        a.store(QStringLiteral("sesion"), "dos");
        QCOMPARE(a.retrieve(QStringLiteral("sesion")), std::optional<QByteArray>("dos"));
        esperar(a.load(QStringLiteral("sesion")));
        QCOMPARE(a.retrieve(QStringLiteral("sesion")), std::optional<QByteArray>("dos"));
        a.remove(QStringLiteral("sesion"));
        a.remove(QStringLiteral("nunca"));
        QCOMPARE(a.retrieve(QStringLiteral("sesion")), std::nullopt);
    }

    void unoParaTodoElProceso() {
        QCOMPARE(AlmacenLlavero::compartido().get(), AlmacenLlavero::compartido().get());
    }
};

QTEST_GUILESS_MAIN(PruebaAlmacenLlavero)
#include "tst_almacen_llavero.moc"
