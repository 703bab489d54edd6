#include "Apoyo.h"
#include "BackendLocal.h"
#include "Esperar.h"
#include "MusicData/Servidor.h"
#include "MusicData/supabase/Client.h"
#include "MusicData/supabase/Realtime.h"
#include "ServidorAparte.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

using namespace supabase;

namespace {

// A realtime service by script, for what the real one cannot be made to do on demand: stay
// silent on heartbeats, drop every connection, refuse to come back.
class RealtimeGuionado : public QObject {
public:
    bool rechazar = false;        // refuse every join
    bool mudo = false;            // never answer heartbeats
    bool confirmarCambios = true; // send "Subscribed to PostgreSQL" after a join
    int sinResponder = 0;         // joins left unanswered, from the first
    int demoraUnionMs = 0;        // answer joins this late
    QList<QJsonObject> marcos;    // every frame received, in order
    int conexiones = 0;

    RealtimeGuionado() {
        servidor_.listen(QHostAddress::LocalHost, 0);
        connect(&servidor_, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* s = servidor_.nextPendingConnection()) {
                ++conexiones;
                s->setParent(this);
                sockets_.append(s);
                connect(s, &QWebSocket::textMessageReceived, this,
                        [this, s](const QString& t) { recibir(s, t); });
            }
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(servidor_.serverPort()));
    }

    // Sends a frame to every open connection.
    void enviar(const QString& topic, const QString& evento, const QJsonObject& payload,
                const QJsonValue& ref = QJsonValue()) {
        for (const QPointer<QWebSocket>& s : sockets_) {
            if (s && s->state() == QAbstractSocket::ConnectedState)
                responder(s, topic, evento, payload, ref);
        }
    }
    void cambio(const QString& topic) {
        enviar(topic, QStringLiteral("postgres_changes"),
               QJsonObject{{"ids", QJsonArray{1}},
                           {"data", QJsonObject{{"table", "generos"}, {"type", "INSERT"}}}});
    }
    void cortarTodo() {
        for (const QPointer<QWebSocket>& s : sockets_) {
            if (s) s->abort();
        }
    }
    void apagar() {
        cortarTodo();
        servidor_.close();
    }
    QList<QJsonObject> eventos(const QString& evento) const {
        QList<QJsonObject> r;
        for (const QJsonObject& m : marcos) {
            if (m.value("event").toString() == evento) r.append(m);
        }
        return r;
    }

private:
    void responder(QWebSocket* s, const QString& topic, const QString& evento,
                   const QJsonObject& payload, const QJsonValue& ref) {
        s->sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{"topic", topic},
                                                                       {"event", evento},
                                                                       {"payload", payload},
                                                                       {"ref", ref}})
                                                 .toJson(QJsonDocument::Compact)));
    }
    void recibir(QWebSocket* s, const QString& texto) {
        const QJsonObject m = QJsonDocument::fromJson(texto.toUtf8()).object();
        marcos.append(m);
        const QString topic = m.value("topic").toString();
        const QString evento = m.value("event").toString();
        const QJsonValue ref = m.value("ref");
        const QJsonObject ok{{"status", "ok"}, {"response", QJsonObject()}};
        if (evento == "heartbeat") {
            if (!mudo) responder(s, topic, "phx_reply", ok, ref);
        } else if (evento == "phx_join") {
            if (rechazar) {
                responder(s, topic, "phx_reply",
                          QJsonObject{{"status", "error"},
                                      {"response", QJsonObject{{"reason", "no eres miembro"}}}},
                          ref);
                return;
            }
            if (sinResponder > 0) {
                --sinResponder;
                return;
            }
            const auto aceptar = [this, s = QPointer<QWebSocket>(s), topic, ref, ok] {
                if (!s) return;
                responder(s, topic, "phx_reply", ok, ref);
                if (confirmarCambios)
                    responder(s, topic, "system",
                              QJsonObject{{"status", "ok"},
                                          {"extension", "postgres_changes"},
                                          {"message", "Subscribed to PostgreSQL"}},
                              QJsonValue());
            };
            if (demoraUnionMs > 0)
                QTimer::singleShot(demoraUnionMs, this, aceptar);
            else
                aceptar();
        } else if (evento == "phx_leave") {
            responder(s, topic, "phx_reply", ok, ref);
            responder(s, topic, "phx_close", QJsonObject(), QJsonValue());
        }
    }

    QWebSocketServer servidor_{QStringLiteral("guion"), QWebSocketServer::NonSecureMode};
    QList<QPointer<QWebSocket>> sockets_;
};

RealtimeOptions rapidas() {
    RealtimeOptions o;
    o.heartbeatInterval = std::chrono::milliseconds(150);
    o.reconnectDelay = std::chrono::milliseconds(100);
    o.timeout = std::chrono::milliseconds(1000);
    o.maxRetries = 2;
    o.disconnectDelay = std::chrono::milliseconds(200);
    return o;
}

std::unique_ptr<Client> cliente(const QUrl& url, RealtimeOptions o = rapidas()) {
    ClientOptions opciones;
    opciones.realtime = o;
    return std::make_unique<Client>(url, QStringLiteral("clave-publica"), opciones);
}

// A session whose token the test changes.
class ProveedorCambiante : public SessionProvider {
public:
    std::optional<QString> token;
    QCoro::Task<std::optional<QString>> accessToken() override {
        co_return std::optional<QString>(token);
    }
};

// Counts handler calls.
struct Contador {
    std::shared_ptr<int> veces = std::make_shared<int>(0);
    std::function<void()> manejador() {
        auto v = veces;
        return [v] { ++*v; };
    }
    int operator()() const { return *veces; }
};

} // namespace

class PruebaTiempoReal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The gateway joins "realtime:iglesia-<id>" with the access token, every change of the
    // public schema, no table and no filter; reports reach the handler one call each, plus one
    // when the database subscription is confirmed; after cancelar() none.
    void escucharReportaCadaCambioHastaCancelar() {
        RealtimeGuionado guion;
        Servidor servidor(true, guion.url(), QStringLiteral("clave-publica"));
        Contador contador;
        std::unique_ptr<Suscripcion> s =
            esperar(servidor.escuchar(QStringLiteral("abc-123"), contador.manejador()));
        QVERIFY(s->activa());
        const QList<QJsonObject> uniones = guion.eventos("phx_join");
        QCOMPARE(uniones.size(), 1);
        QCOMPARE(uniones[0].value("topic").toString(), "realtime:iglesia-abc-123");
        const QJsonObject payload = uniones[0].value("payload").toObject();
        QCOMPARE(payload.value("access_token").toString(), "clave-publica");
        QCOMPARE(payload.value("config").toObject().value("postgres_changes").toArray(),
                 (QJsonArray{QJsonObject{{"event", "*"}, {"schema", "public"}}}));
        QTRY_COMPARE(contador(), 1); // the confirmation

        for (int i = 0; i < 3; ++i)
            guion.cambio("realtime:iglesia-abc-123");
        QTRY_COMPARE(contador(), 4);

        s->cancelar();
        QVERIFY(!s->activa());
        QSignalSpy fin(s.get(), &Suscripcion::terminada);
        QTRY_COMPARE(guion.eventos("phx_leave").size(), 1);
        QTRY_COMPARE(fin.size(), 1);
        guion.cambio("realtime:iglesia-abc-123");
        QTest::qWait(100);
        QCOMPARE(contador(), 4);
    }

    // A refused subscription is not an error: escuchar returns a subscription that has ended
    // and can still be cancelled (and destroyed) cleanly.
    void suscripcionRechazadaDevuelveUnaQueSePuedeCancelar() {
        RealtimeGuionado guion;
        guion.rechazar = true;
        Servidor servidor(true, guion.url(), QStringLiteral("clave-publica"));
        Contador contador;
        std::unique_ptr<Suscripcion> s =
            esperar(servidor.escuchar(QStringLiteral("x"), contador.manejador()));
        QVERIFY(s);
        QTRY_VERIFY(!s->activa());
        s->cancelar();
        s.reset();
        guion.cambio("realtime:iglesia-x");
        QTest::qWait(100);
        QCOMPARE(contador(), 0);
        QCOMPARE(guion.eventos("phx_leave").size(), 0);
    }

    // Channels share one socket; frames go to the channel whose topic they name.
    void canalesCompartenUnSocket() {
        RealtimeGuionado guion;
        auto c = cliente(guion.url());
        RealtimeChannel* a = c->realtime().channel(QStringLiteral("a"));
        RealtimeChannel* b = c->realtime().channel(QStringLiteral("b"));
        a->onPostgresChanges();
        b->onPostgresChanges();
        esperar(a->subscribe());
        esperar(b->subscribe());
        QCOMPARE(guion.conexiones, 1);
        QSignalSpy cambiosA(a, &RealtimeChannel::postgresChange);
        QSignalSpy cambiosB(b, &RealtimeChannel::postgresChange);
        guion.cambio("realtime:b");
        QTRY_COMPARE(cambiosB.size(), 1);
        QCOMPARE(cambiosA.size(), 0);
    }

    // An unanswered heartbeat means the connection is dead: the client reconnects after the
    // delay and joins its channels again, with a new confirmation.
    void latidoSinRespuestaReconectaYVuelveAUnirse() {
        RealtimeGuionado guion;
        guion.mudo = true;
        auto c = cliente(guion.url());
        RealtimeChannel* canal = c->realtime().channel(QStringLiteral("iglesia-1"));
        canal->onPostgresChanges();
        QSignalSpy confirmado(canal, &RealtimeChannel::databaseSubscribed);
        esperar(canal->subscribe());
        QTRY_COMPARE(confirmado.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(guion.conexiones >= 2, 3000);
        guion.mudo = false;
        QTRY_VERIFY(guion.eventos("phx_join").size() >= 2);
        QTRY_VERIFY(confirmado.size() >= 2);
        QCOMPARE(canal->state(), RealtimeChannel::State::joined);
        QVERIFY(!guion.eventos("heartbeat").isEmpty());
    }

    // A lost connection is retried after the delay a limited number of times in a row; then the
    // channel ends.
    void conexionPerdidaSeReintentaYLuegoSeAbandona() {
        auto guion = std::make_unique<RealtimeGuionado>();
        auto c = cliente(guion->url());
        RealtimeChannel* canal = c->realtime().channel(QStringLiteral("iglesia-1"));
        canal->onPostgresChanges();
        esperar(canal->subscribe());
        QSignalSpy cerrado(canal, &RealtimeChannel::closed);

        guion->cortarTodo();
        QTRY_COMPARE(guion->conexiones, 2);
        QTRY_COMPARE(canal->state(), RealtimeChannel::State::joined);
        QCOMPARE(cerrado.size(), 0);

        guion->apagar();
        QTRY_COMPARE_WITH_TIMEOUT(cerrado.size(), 1, 3000);
        QVERIFY(!c->realtime().isConnected());
    }

    // A join without an answer in time fails its subscriber and is sent again after the delay,
    // on the same socket, up to the retry limit; an answer that comes late but before the
    // retry is taken.
    void unionSinRespuestaSeReintenta_data() {
        QTest::addColumn<int>("sinResponder");
        QTest::addColumn<int>("demoraMs");
        QTest::addColumn<int>("uniones");
        QTest::addColumn<bool>("unido");
        QTest::newRow("una sin respuesta") << 1 << 0 << 2 << true;
        QTest::newRow("ninguna respondida") << 99 << 0 << 3 << false;
        QTest::newRow("respuesta tardia") << 0 << 700 << 1 << true;
    }
    void unionSinRespuestaSeReintenta() {
        QFETCH(int, sinResponder);
        QFETCH(int, demoraMs);
        QFETCH(int, uniones);
        QFETCH(bool, unido);
        RealtimeGuionado guion;
        guion.sinResponder = sinResponder;
        guion.demoraUnionMs = demoraMs;
        RealtimeOptions o = rapidas();
        o.timeout = std::chrono::milliseconds(500);
        o.reconnectDelay = std::chrono::milliseconds(1500);
        auto c = cliente(guion.url(), o);
        RealtimeChannel* canal = c->realtime().channel(QStringLiteral("iglesia-1"));
        canal->onPostgresChanges();
        QPointer<RealtimeChannel> vigilado(canal);
        QSignalSpy cerrado(canal, &RealtimeChannel::closed);
        QSignalSpy confirmado(canal, &RealtimeChannel::databaseSubscribed);
        QSignalSpy cambios(canal, &RealtimeChannel::postgresChange);
        QVERIFY_THROWS_EXCEPTION(RealtimeError, esperar(canal->subscribe()));

        if (unido) {
            QTRY_VERIFY_WITH_TIMEOUT(
                vigilado && vigilado->state() == RealtimeChannel::State::joined, 5000);
            QCOMPARE(confirmado.size(), 1);
            QTest::qWait(2000); // past any retry
            guion.cambio(QStringLiteral("realtime:iglesia-1"));
            QTRY_COMPARE(cambios.size(), 1);
            QCOMPARE(cerrado.size(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(cerrado.size(), 1, 10000);
            QCOMPARE(confirmado.size(), 0);
        }
        const QList<QJsonObject> enviadas = guion.eventos("phx_join");
        QCOMPARE(enviadas.size(), uniones);
        QSet<QString> refs;
        for (const QJsonObject& m : enviadas)
            refs.insert(m.value("ref").toString());
        QCOMPARE(refs.size(), uniones);
        QCOMPARE(guion.conexiones, 1);
    }

    // After a token refresh the new token goes to every joined channel; signing out closes them.
    void tokenNuevoLlegaALosCanales() {
        RealtimeGuionado guion;
        auto c = cliente(guion.url());
        RealtimeChannel* canal = c->realtime().channel(QStringLiteral("iglesia-1"));
        canal->onPostgresChanges();
        esperar(canal->subscribe());
        QPointer<RealtimeChannel> vigilado(canal);
        QSignalSpy cerrado(canal, &RealtimeChannel::closed);
        c->realtime().setAccessToken(QStringLiteral("token-2"));
        QTRY_COMPARE(guion.eventos("access_token").size(), 1);
        const QJsonObject m = guion.eventos("access_token").first();
        QCOMPARE(m.value("topic").toString(), "realtime:iglesia-1");
        QCOMPARE(m.value("payload").toObject().value("access_token").toString(), "token-2");

        c->realtime().setAccessToken(std::nullopt);
        QCOMPARE(cerrado.size(), 1);
        QTRY_VERIFY(!vigilado);
        QVERIFY(!c->realtime().isConnected());
    }

    // The client passes a refreshed token on by itself the first time it sees it, and closes
    // the channels when the session is gone.
    void tokenDelProveedorLlegaALosCanales() {
        RealtimeGuionado guion;
        auto c = cliente(guion.url());
        auto proveedor = std::make_shared<ProveedorCambiante>();
        proveedor->token = QStringLiteral("token-1");
        c->setSessionProvider(proveedor);
        RealtimeChannel* canal = c->realtime().channel(QStringLiteral("iglesia-1"));
        canal->onPostgresChanges();
        esperar(canal->subscribe());
        QCOMPARE(guion.eventos("phx_join")
                     .first()
                     .value("payload")
                     .toObject()
                     .value("access_token")
                     .toString(),
                 "token-1");
        QCOMPARE(esperar(c->accessToken()), "token-1");
        QTest::qWait(50);
        QCOMPARE(guion.eventos("access_token").size(), 0);

        proveedor->token = QStringLiteral("token-2");
        QCOMPARE(esperar(c->accessToken()), "token-2");
        QTRY_COMPARE(guion.eventos("access_token").size(), 1);
        QSignalSpy cerrado(canal, &RealtimeChannel::closed);
        proveedor->token.reset();
        QCOMPARE(esperar(c->accessToken()), "clave-publica");
        QCOMPARE(cerrado.size(), 1);
    }

    // Leaving the last channel closes the socket after the delay.
    void sinCanalesSeDesconecta() {
        RealtimeGuionado guion;
        auto c = cliente(guion.url());
        RealtimeChannel* canal = c->realtime().channel(QStringLiteral("iglesia-1"));
        canal->onPostgresChanges();
        esperar(canal->subscribe());
        QVERIFY(c->realtime().isConnected());
        esperar(canal->unsubscribe());
        QCOMPARE(guion.eventos("phx_leave").size(), 1);
        QVERIFY(c->realtime().isConnected());
        QTRY_VERIFY(!c->realtime().isConnected());
    }

    // Against the local backend: a change another user makes in the church reaches the
    // handler; after cancelar() nothing does; a church the user does not belong to is refused
    // and still yields a cancellable subscription.
    void cambiosDeOtroUsuarioEnElBackend() {
        const BackendLocal backend;
        QVERIFY2(backend.problema().isEmpty(), qPrintable(backend.problema()));
        const auto ana = backend.nuevaCuenta(QStringLiteral("Ana"));
        const auto beto = backend.nuevaCuenta(QStringLiteral("Beto"));
        const QString iglesia = backend.crearIglesia(ana);
        backend.unirse(ana, iglesia, beto);

        Servidor deBeto(true, backend.url(), backend.clavePublica());
        backend.entrar(deBeto, beto);
        Contador contador;
        std::unique_ptr<Suscripcion> s = esperar(deBeto.escuchar(iglesia, contador.manejador()));
        QTRY_COMPARE(contador(), 1); // the confirmation of the database subscription

        Servidor deAna(true, backend.url(), backend.clavePublica());
        backend.entrar(deAna, ana);
        const QJsonObject genero{{"iglesia_id", iglesia}, {"nombre", "Himnos"}};
        esperar(deAna.cliente().from(QStringLiteral("generos")).insert(genero).execute());
        QTRY_COMPARE(contador(), 2);

        s->cancelar();
        QSignalSpy fin(s.get(), &Suscripcion::terminada);
        QTRY_COMPARE(fin.size(), 1);
        const QJsonObject otro{{"iglesia_id", iglesia}, {"nombre", "Coros"}};
        esperar(deAna.cliente().from(QStringLiteral("generos")).insert(otro).execute());
        QTest::qWait(300);
        QCOMPARE(contador(), 2);

        // Not a member there.
        const auto carla = backend.nuevaCuenta(QStringLiteral("Carla"));
        Servidor deCarla(true, backend.url(), backend.clavePublica());
        backend.entrar(deCarla, carla);
        Contador ajeno;
        std::unique_ptr<Suscripcion> rechazada =
            esperar(deCarla.escuchar(iglesia, ajeno.manejador()));
        QTRY_VERIFY(!rechazada->activa());
        rechazada->cancelar();
        esperar(deAna.cliente()
                    .from(QStringLiteral("generos"))
                    .insert(QJsonObject{{"iglesia_id", iglesia}, {"nombre", "Salmos"}})
                    .execute());
        QTest::qWait(300);
        QCOMPARE(ajeno(), 0);
    }

    // A member taken off the church: the service closes the feed with the words it refuses a
    // join with, so the feed ends refused (no lost connection) at the next change of the church,
    // the removal itself.
    void quitadoDeLaIglesiaPierdeLaEscucha() {
        const BackendLocal backend;
        const auto ana = backend.nuevaCuenta(QStringLiteral("Ana"));
        const auto beto = backend.nuevaCuenta(QStringLiteral("Beto"));
        const QString iglesia = backend.crearIglesia(ana);
        const QString miembro = backend.unirse(ana, iglesia, beto);

        Servidor deBeto(true, backend.url(), backend.clavePublica());
        backend.entrar(deBeto, beto);
        Contador contador;
        std::unique_ptr<Suscripcion> s = esperar(deBeto.escuchar(iglesia, contador.manejador()));
        QTRY_COMPARE(contador(), 1); // the confirmation of the database subscription
        QSignalSpy fin(s.get(), &Suscripcion::terminada);

        Servidor deAna(true, backend.url(), backend.clavePublica());
        backend.entrar(deAna, ana);
        esperar(deAna.borrarMiembro(miembro));
        QTRY_COMPARE_WITH_TIMEOUT(fin.size(), 1, 30000);
        QVERIFY(s->rechazada());
        QVERIFY(!s->cancelada());
        QCOMPARE(contador(), 1);
    }

    // Signing out ends the feed of the user who leaves at once, not at the next request: no
    // channel goes on (or goes on joining) as them, and nothing waits on it.
    void cerrarSesionTerminaLaEscucha() {
        const BackendLocal backend;
        QVERIFY2(backend.problema().isEmpty(), qPrintable(backend.problema()));
        const auto ana = backend.nuevaCuenta(QStringLiteral("Ana"));
        const QString iglesia = backend.crearIglesia(ana);
        // Signed in as the application signs in, so that signing out ends the session.
        Servidor deAna(true, backend.url(), backend.clavePublica());
        QCOMPARE(esperar(deAna.iniciarSesion(ana.correo, ana.contrasena)), ana.id);
        Contador contador;
        std::unique_ptr<Suscripcion> s = esperar(deAna.escuchar(iglesia, contador.manejador()));
        QTRY_COMPARE(contador(), 1);
        QVERIFY(s->activa());
        QSignalSpy fin(s.get(), &Suscripcion::terminada);

        esperar(deAna.cerrarSesion());
        QTRY_COMPARE(fin.size(), 1);
        QVERIFY(!s->activa());
    }

    // An application left open makes no requests: the session is still refreshed before its
    // access token ends and the new token reaches the channel, so a change made long after the
    // first token expired is still heard.
    void cambiosSeOyenPasadoElFinDelToken() {
        const BackendLocal backend;
        // Access tokens there live three seconds.
        const ServidorAparte corto({QStringLiteral("VELKARO_JWT_EXPIRY=3")});
        QVERIFY(corto.listo());
        const auto ana = backend.nuevaCuenta(QStringLiteral("Ana"));
        const auto beto = backend.nuevaCuenta(QStringLiteral("Beto"));
        const QString iglesia = backend.crearIglesia(ana);
        backend.unirse(ana, iglesia, beto);

        Servidor deBeto(true, corto.url(), backend.clavePublica());
        esperar(deBeto.iniciarSesion(beto.correo, beto.contrasena));
        const qint64 fin = deBeto.cliente().auth().currentSession()->expiresAt;
        QVERIFY(fin <= QDateTime::currentSecsSinceEpoch() + 3);
        Contador contador;
        std::unique_ptr<Suscripcion> s = esperar(deBeto.escuchar(iglesia, contador.manejador()));
        QTRY_COMPARE(contador(), 1);

        const int renovaciones = AuthClient::refreshRequests();
        // Well past the first token's end, and the next one's.
        QTest::qWait(int((fin + 2 - QDateTime::currentSecsSinceEpoch()) * 1000));

        Servidor deAna(true, backend.url(), backend.clavePublica());
        backend.entrar(deAna, ana);
        const QJsonObject genero{{"iglesia_id", iglesia}, {"nombre", "Himnos"}};
        esperar(deAna.cliente().from(QStringLiteral("generos")).insert(genero).execute());
        QTRY_COMPARE(contador(), 2);
        QVERIFY(s->activa());
        QVERIFY(AuthClient::refreshRequests() > renovaciones);
        QVERIFY(deBeto.cliente().auth().currentSession()->expiresAt > fin);
        s->cancelar();
    }
};

QTEST_GUILESS_MAIN(PruebaTiempoReal)
#include "tst_tiempo_real.moc"
