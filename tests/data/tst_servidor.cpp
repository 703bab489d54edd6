/*
 * Checks the gateway's fixed parts without sending a request: the compiled address and public key,
 * the in-memory session store, and the service addresses derived from a base URL. It also sets
 * gateways that share one session store beside one that keeps its own, writing through one and
 * reading through the others. Each test builds the objects it needs, but the shared store outlives
 * them.
 */
#include "MusicData/Configuracion.h"
#include "MusicData/Servidor.h"
#include "MusicData/SesionEnMemoria.h"

#include <QRegularExpression>
#include <QTest>

class PruebaServidor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void configuracionCompilada() {
        QVERIFY(supabase::Client::addressAllowed(Configuracion::url()));
        // Matches 46 characters: 15 of whatever kind, then 31 letters, digits or underscores. A
        // hyphen in the tail fails.
        static const QRegularExpression forma(QStringLiteral("^.{15}[A-Za-z0-9_]{31}$"));
        QVERIFY(forma.isValid());
        QVERIFY(forma.match(Configuracion::clavePublica()).hasMatch());
    }

    void sesionEnMemoria() {
        SesionEnMemoria s;
        QVERIFY(!s.retrieve(QStringLiteral("k")));
        s.store(QStringLiteral("k"), "uno");
        s.store(QStringLiteral("k"), "dos");
        QCOMPARE(s.retrieve(QStringLiteral("k")), std::optional<QByteArray>("dos"));
        s.remove(QStringLiteral("k"));
        // Removing a key that was never stored has to pass quietly.
        s.remove(QStringLiteral("nunca"));
        QVERIFY(!s.retrieve(QStringLiteral("k")));
    }

    // Built without any network; gateways with the shared storage see one session, one in
    // memory starts empty.
    void almacenDeSesion() {
        Servidor a(false), b(false), c(true);
        QCOMPARE(a.cliente().url(), Configuracion::url());
        QCOMPARE(a.cliente().key(), Configuracion::clavePublica());
        a.cliente().storage()->store(QStringLiteral("sesion"), "s");
        QCOMPARE(b.cliente().storage()->retrieve(QStringLiteral("sesion")),
                 std::optional<QByteArray>("s"));
        QVERIFY(!c.cliente().storage()->retrieve(QStringLiteral("sesion")));
        // The shared store belongs to the process, so a value left here would still be there for
        // later gateways.
        a.cliente().storage()->remove(QStringLiteral("sesion"));
    }

    void direccionesDeServicios() {
        Servidor s(true, QUrl(QStringLiteral("https://abc.supabase.co")), QStringLiteral("k"));
        QCOMPARE(s.cliente().restUrl(), QUrl(QStringLiteral("https://abc.supabase.co/rest/v1")));
        QCOMPARE(s.cliente().authUrl(), QUrl(QStringLiteral("https://abc.supabase.co/auth/v1")));
        // Realtime runs over a web socket: the https scheme becomes wss while the host stays the
        // same.
        QCOMPARE(s.cliente().realtimeUrl(),
                 QUrl(QStringLiteral("wss://abc.supabase.co/realtime/v1")));
        QCOMPARE(s.cliente().from(QStringLiteral("eventos")).request().url.path(),
                 QStringLiteral("/rest/v1/eventos"));
    }
};

QTEST_GUILESS_MAIN(PruebaServidor)
#include "tst_servidor.moc"
