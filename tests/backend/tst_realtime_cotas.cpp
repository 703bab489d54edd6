#include "Backend.h"
#include "MarcoCliente.h"
#include "ServidorPropio.h"
#include "SocketRealtime.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <vector>

// Sockets of one member that rejoin their church's channel over and over, from a thread of
// their own, dropping what comes back: `porSegundo` joins a second on each socket.
class Avalancha {
public:
    Avalancha(const QString& url, const QByteArray& unirse, int sockets, int porSegundo,
              int segundos)
        : url_(url)
        , union_(unirse)
        , sockets_(sockets)
        , porSegundo_(porSegundo)
        , segundos_(segundos)
        , hilo_([this] { correr(); }) {}
    ~Avalancha() { hilo_.join(); }
    bool terminada() const { return terminada_; }
    int abiertos() const { return abiertos_; }
    qint64 enviadas() const { return enviadas_; }

private:
    void correr() {
        std::vector<std::unique_ptr<QTcpSocket>> abiertos;
        for (int i = 0; i < sockets_; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(url_.host(), quint16(url_.port()));
            if (!s->waitForConnected(20000)) continue;
            s->write(saludoWebSocket("/realtime/v1/websocket?vsn=1.0.0&apikey=" +
                                     Backend::get().publishableKey.toUtf8()));
            QByteArray cabeza;
            while (!cabeza.contains("\r\n\r\n") && s->waitForReadyRead(20000))
                cabeza += s->readAll();
            if (cabeza.startsWith("HTTP/1.1 101")) abiertos.push_back(std::move(s));
        }
        abiertos_ = int(abiertos.size());
        // A hundred turns a second, each with its share of joins on every socket.
        QElapsedTimer reloj;
        reloj.start();
        for (int turno = 1; reloj.elapsed() < segundos_ * 1000; ++turno) {
            for (const auto& s : abiertos) {
                for (int i = 0; i < porSegundo_ / 100; ++i)
                    s->write(union_);
                enviadas_ += porSegundo_ / 100;
                s->flush();
                s->waitForReadyRead(0);
                s->readAll();
            }
            const qint64 espera = turno * 10 - reloj.elapsed();
            if (espera > 0) std::this_thread::sleep_for(std::chrono::milliseconds(espera));
        }
        terminada_ = true;
    }

    const QUrl url_;
    const QByteArray union_;
    const int sockets_, porSegundo_, segundos_;
    std::atomic<bool> terminada_{false};
    std::atomic<int> abiertos_{0};
    std::atomic<qint64> enviadas_{0};
    std::thread hilo_;
};

// What a realtime client that reads nothing, vanishes, stays silent or floods can do to the
// server: each case against a server of the test's own (in this process, so its sanitizers
// watch it), with small bounds where the bound is the point.
class PruebaRealtimeCotas : public QObject {
    Q_OBJECT

    static QByteArray texto(const QJsonObject& frame) {
        return QJsonDocument(frame).toJson(QJsonDocument::Compact);
    }
    // A client frame of protocol 1.0.0; a heartbeat's has no join_ref.
    static QByteArray frameOf(const QString& topic, const QString& event,
                              const QJsonObject& payload, const QString& ref) {
        const QJsonValue joinRef = topic == "phoenix" ? QJsonValue() : QJsonValue(ref);
        return marcoCliente(0x81, texto(QJsonObject{{"topic", topic},
                                                    {"event", event},
                                                    {"payload", payload},
                                                    {"ref", ref},
                                                    {"join_ref", joinRef}}));
    }
    static QJsonObject changes(const QString& token) {
        return QJsonObject{
            {"config",
             QJsonObject{{"postgres_changes",
                          QJsonArray{QJsonObject{{"event", "*"}, {"schema", "public"}}}}}},
            {"access_token", token}};
    }
    // A raw realtime socket on `url`, its handshake answered; waits in the event loop, as the
    // server may run in this thread.
    static bool open(QTcpSocket& socket, const QString& url) {
        const QUrl to(url);
        socket.connectToHost(to.host(), quint16(to.port()));
        if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                             20000))
            return false;
        socket.write(saludoWebSocket("/realtime/v1/websocket?vsn=1.0.0&apikey=" +
                                     Backend::get().publishableKey.toUtf8()));
        // Only the head is taken: what follows it is the server's frames.
        qsizetype end = -1;
        const bool answered = QTest::qWaitFor(
            [&] {
                end = socket.peek(socket.bytesAvailable()).indexOf("\r\n\r\n");
                return end >= 0;
            },
            20000);
        return answered && socket.read(end + 4).startsWith("HTTP/1.1 101");
    }
    // The server still serves: a new socket's heartbeat is answered.
    static bool serves(const QString& url) {
        Socket s(false, Backend::get().publishableKey, url);
        if (!s.waitOpen()) return false;
        s.push("phoenix", "heartbeat", {}, 1);
        return s.next("phoenix", "phx_reply", 20000).payload.value("status") == "ok";
    }

private Q_SLOTS:
    // A client that reads nothing while it asks for large answers is dropped once far too much
    // waits for it (less while the server holds more than its total for its clients): the drop
    // ends the connection after the handler that sent returns, so the handler never goes on
    // with a client that is gone.
    void aClientThatReadsNothingLeavesTheServerStanding_data() {
        QTest::addColumn<QString>("total"); // VELKARO_MAX_HELD; empty: the default
        QTest::addColumn<int>("rounds");    // of a large heartbeat and a join
        QTest::newRow("past 8 MiB unsent") << QString() << 60;
        // Under 8 MiB in all: only the total can drop it.
        QTest::newRow("past 1 MiB unsent with the server over its total")
            << QString::number(512 * 1024) << 8;
    }
    void aClientThatReadsNothingLeavesTheServerStanding() {
        QFETCH(QString, total);
        QFETCH(int, rounds);
        QMap<QString, QString> ajustes;
        if (!total.isEmpty()) ajustes.insert("VELKARO_MAX_HELD", total);
        ServidorPropio servidor(ajustes);
        QVERIFY(!servidor.url().isEmpty());
        QTcpSocket lento;
        lento.setReadBufferSize(4096);
        QVERIFY(open(lento, servidor.url()));
        lento.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        // Each heartbeat's reply echoes its ref; each join without database changes is
        // answered at once, with two frames.
        const QString ref(900 * 1024, u'7');
        for (int i = 1; i <= rounds; ++i) {
            lento.write(frameOf("phoenix", "heartbeat", {}, ref));
            lento.write(frameOf("realtime:sala-" + QString::number(i), "phx_join",
                                QJsonObject{{"config", QJsonObject()}}, QString::number(i)));
        }
        // Small heartbeats go on: writing is how a client that reads nothing learns of the drop.
        QVERIFY(QTest::qWaitFor(
            [&] {
                lento.write(frameOf("phoenix", "heartbeat", {}, "0"));
                return lento.state() == QAbstractSocket::UnconnectedState;
            },
            120000));
        QVERIFY(serves(servidor.url()));
    }

    // Clients that go away while the server handles what they sent: every handler (heartbeat,
    // joins with and without database changes, a refused join, a token, a leave, an unknown
    // topic, a flood that closes the socket) meets a socket already closed or reset.
    void clientsThatVanishMidHandlerLeaveTheServerStanding() {
        ServidorPropio servidor({});
        QVERIFY(!servidor.url().isEmpty());
        const User ana = signUpConfirmed("Ana");
        const QString church = createChurch(ana, "Iglesia que se va");
        QVERIFY(!church.isEmpty());
        const QString topic = "realtime:iglesia-" + church;
        QByteArray tanda;
        tanda += frameOf("phoenix", "heartbeat", {}, "1");
        tanda += frameOf(topic, "phx_join", changes(ana.accessToken), "2");
        tanda += frameOf("realtime:sala", "phx_join", QJsonObject{{"config", QJsonObject()}}, "3");
        tanda += frameOf("realtime:otra", "phx_join", changes("no.es.token"), "4");
        tanda += frameOf(topic, "access_token", QJsonObject{{"access_token", "no.es.token"}}, "5");
        tanda += frameOf("realtime:sala", "phx_leave", {}, "6");
        tanda += frameOf("realtime:nada", "broadcast", {}, "7");
        QByteArray avalancha = tanda;
        for (int i = 0; i < 1200; ++i)
            avalancha += frameOf("phoenix", "heartbeat", {}, QString::number(i));
        for (int vuelta = 0; vuelta < 24; ++vuelta) {
            std::vector<std::unique_ptr<QTcpSocket>> sockets;
            for (int i = 0; i < 4; ++i) {
                sockets.push_back(std::make_unique<QTcpSocket>());
                QVERIFY(open(*sockets.back(), servidor.url()));
                sockets.back()->write(i % 2 ? avalancha : tanda);
                sockets.back()->flush();
            }
            // Some wait for the first answer, then go; half close, half reset the connection.
            if (vuelta % 2)
                QVERIFY(
                    QTest::qWaitFor([&] { return sockets.front()->bytesAvailable() > 0; }, 20000));
            for (size_t i = 0; i < sockets.size(); ++i) {
                if ((i + vuelta) % 2) {
                    const linger reset{1, 0};
                    ::setsockopt(int(sockets[i]->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                                 sizeof reset);
                    sockets[i]->abort();
                } else {
                    sockets[i]->disconnectFromHost();
                }
            }
            QTest::qWait(vuelta % 3 * 40);
        }
        // The membership checks and frames owed to the sockets gone come back meanwhile.
        QTest::qWait(1000);
        QVERIFY(serves(servidor.url()));
    }

    // A socket that sends no frame, not even a heartbeat, for the idle time is closed; one
    // that beats stays.
    void aSilentSocketIsClosed() {
        const int segundos = 2;
        ServidorPropio servidor({{"VELKARO_REALTIME_IDLE_TIMEOUT", QString::number(segundos)}});
        QVERIFY(!servidor.url().isEmpty());
        QElapsedTimer reloj;
        reloj.start();
        Socket callado(false, Backend::get().publishableKey, servidor.url());
        Socket latiendo(true, Backend::get().publishableKey, servidor.url());
        QVERIFY(callado.waitOpen());
        QVERIFY(latiendo.waitOpen());
        QTimer latido;
        int ref = 0;
        connect(&latido, &QTimer::timeout, this,
                [&] { latiendo.push("phoenix", "heartbeat", {}, ++ref); });
        latido.start(200);
        QVERIFY(callado.closed(60000));
        QVERIFY2(callado.closeReason().contains("heartbeat"), qPrintable(callado.closeReason()));
        // Well past the idle time, the beating socket is still served.
        while (reloj.elapsed() < 3 * segundos * 1000)
            QTest::qWait(100);
        QVERIFY(!latiendo.closed(0));
        latiendo.frames.clear();
        QVERIFY(!latiendo.next("phoenix", "phx_reply", 20000).topic.isEmpty());
    }

    // The project's sockets and joins a second, and each user's, are bounded, and answered past
    // the bound as the hosted service answers.
    void theProjectAndEachUserAreBounded() {
        ServidorPropio servidor({{"VELKARO_REALTIME_CONNECTIONS", "6"},
                                 {"VELKARO_REALTIME_USER_CONNECTIONS", "2"},
                                 {"VELKARO_REALTIME_JOINS_PER_SECOND", "40"},
                                 {"VELKARO_REALTIME_USER_JOINS_PER_SECOND", "5"}});
        QVERIFY(!servidor.url().isEmpty());
        const User ana = signUpConfirmed("Ana");
        const User beto = signUpConfirmed("Beto");
        std::vector<std::unique_ptr<Socket>> sockets;
        for (int i = 0; i < 5; ++i) {
            sockets.push_back(
                std::make_unique<Socket>(false, Backend::get().publishableKey, servidor.url()));
            QVERIFY(sockets.back()->waitOpen());
        }
        const auto joinAs = [](Socket& s, const QString& topic, const QString& token, int ref) {
            s.push(topic, "phx_join",
                   QJsonObject{{"config", QJsonObject()}, {"access_token", token}}, ref, ref);
            return s.next(topic, "phx_reply", 20000);
        };
        // A user's third socket is one too many; another user's is not.
        QCOMPARE(joinAs(*sockets[0], "realtime:a", ana.accessToken, 1).payload.value("status"),
                 "ok");
        QCOMPARE(joinAs(*sockets[1], "realtime:a", ana.accessToken, 1).payload.value("status"),
                 "ok");
        const Socket::Frame tercero = joinAs(*sockets[2], "realtime:a", ana.accessToken, 1);
        QCOMPARE(tercero.payload.value("status"), "error");
        QCOMPARE(tercero.payload.value("response").toObject().value("reason").toString(),
                 "ConnectionRateLimitReached: Too many connected users");
        QCOMPARE(joinAs(*sockets[2], "realtime:b", beto.accessToken, 2).payload.value("status"),
                 "ok");

        // A user's joins a second, over their sockets within their own bound.
        for (int i = 10; i < 40; ++i)
            sockets[0]->push("realtime:u" + QString::number(i), "phx_join",
                             QJsonObject{{"access_token", ana.accessToken}}, i, i);
        QVERIFY(Socket::waitUntil([&] { return sockets[0]->frames.size() >= 30; }, 20000));
        QVERIFY(sockets[0]->refusals("ClientJoinRateLimitReached: Too many joins per second") > 0);

        // The project's joins a second, over sockets within their own bound.
        for (int s = 3; s < 5; ++s)
            for (int i = 1; i <= 90; ++i)
                sockets[s]->push("realtime:p" + QString::number(i), "phx_join", {}, i, i);
        QVERIFY(Socket::waitUntil(
            [&] { return sockets[3]->frames.size() >= 90 && sockets[4]->frames.size() >= 90; },
            20000));
        QVERIFY(sockets[3]->refusals("ClientJoinRateLimitReached") +
                    sockets[4]->refusals("ClientJoinRateLimitReached") >
                0);

        // The project's sockets: the sixth is served, the seventh closed with the reason.
        Socket sexto(false, Backend::get().publishableKey, servidor.url());
        QVERIFY(sexto.waitOpen());
        Socket septimo(false, Backend::get().publishableKey, servidor.url());
        QVERIFY(septimo.closed(20000));
        QCOMPARE(septimo.closeReason(), "ConnectionRateLimitReached: Too many connected users");
        QVERIFY(!sexto.closed(0));
    }

    // One member's many sockets rejoining their church's channel as fast as each may: the
    // joins past the project's and the member's bounds are refused before their token is
    // checked or a membership check is asked, so every HTTP answer stays prompt meanwhile.
    void aMembersFloodOfJoinsHoldsUpNobody() {
        ServidorPropio servidor({});
        QVERIFY(!servidor.url().isEmpty());
        const User ana = signUpConfirmed("Ana");
        const QString church = createChurch(ana, "Iglesia inundada");
        QVERIFY(!church.isEmpty());
        const QByteArray union_ =
            frameOf("realtime:iglesia-" + church, "phx_join", changes(ana.accessToken), "1");
        Sondeo sondeo(servidor.url());
        Avalancha avalancha(servidor.url(), union_, 100, 100, 6);
        QVERIFY(QTest::qWaitFor([&] { return avalancha.terminada(); }, 120000));
        sondeo.parar();
        QCOMPARE(avalancha.abiertos(), 100);
        QVERIFY(avalancha.enviadas() > 10000);
        QVERIFY(sondeo.respuestas() > 0);
        QCOMPARE(sondeo.fallas(), 0);
        // Without the bounds every probe waits its whole 20 s for the joins ahead of it.
        QVERIFY2(sondeo.peor() < 10000, qPrintable(QString::number(sondeo.peor()) + " ms"));
    }
};

QTEST_GUILESS_MAIN(PruebaRealtimeCotas)
#include "tst_realtime_cotas.moc"
