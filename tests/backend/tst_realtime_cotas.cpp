#include "Backend.h"
#include "BaseLocal.h"
#include "MarcoCliente.h"
#include "ServidorPropio.h"
#include "SocketRealtime.h"
#include "backend/server/Realtime.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <vector>

// Sockets that send one join over and over, from a thread of their own and from the client
// address `desde`, dropping what comes back: `porSegundo` joins a second on each socket, for
// `segundos` or until stopped.
class Avalancha {
public:
    Avalancha(const QString& url, const QByteArray& unirse, int sockets, int porSegundo,
              int segundos, const QHostAddress& desde = QHostAddress(QHostAddress::LocalHost))
        : url_(url)
        , union_(unirse)
        , sockets_(sockets)
        , porSegundo_(porSegundo)
        , segundos_(segundos)
        , desde_(desde)
        , hilo_([this] { correr(); }) {}
    ~Avalancha() {
        alto_ = true;
        hilo_.join();
    }
    bool terminada() const { return terminada_; }
    int abiertos() const { return abiertos_; }
    qint64 enviadas() const { return enviadas_; }

private:
    void correr() {
        std::vector<std::unique_ptr<QTcpSocket>> abiertos;
        for (int i = 0; i < sockets_; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            if (!s->bind(desde_)) continue;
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
        for (int turno = 1; !alto_ && reloj.elapsed() < segundos_ * 1000; ++turno) {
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
    const QHostAddress desde_;
    std::atomic<bool> alto_{false};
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
    // Joins the church's channel with database changes as the token's user; the reply's status.
    static QString joinChanges(Socket& s, const QString& topic, const QString& token, int ref = 1) {
        s.push(topic, "phx_join", changes(token), ref, ref);
        return s.next(topic, "phx_reply", 60000).payload.value("status").toString();
    }
    // A raw realtime socket on `url` from the client address `from`, its handshake answered;
    // waits in the event loop, as the server may run in this thread.
    static bool open(QTcpSocket& socket, const QString& url,
                     const QHostAddress& from = QHostAddress(QHostAddress::LocalHost)) {
        const QUrl to(url);
        if (!socket.bind(from)) return false;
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
    // A realtime socket from a client address of the test's choice (each 127.0.0.x is one):
    // what the server sends is only searched for texts.
    struct Crudo {
        QTcpSocket socket;
        QByteArray in;

        bool open(const QString& url, const QString& from) {
            return PruebaRealtimeCotas::open(socket, url, QHostAddress(from));
        }
        void send(const QByteArray& frame) {
            socket.write(frame);
            socket.flush();
        }
        // Whether the server sent `text` within `ms`.
        bool heard(const QByteArray& text, int ms = 20000) {
            return QTest::qWaitFor(
                [&] {
                    in += socket.readAll();
                    return in.contains(text);
                },
                ms);
        }
        bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    };
    // A signed-up user with a church of their own, as anyone may make.
    struct ConIglesia {
        User user;
        QString church; // empty when it was not made
        QString topic;
    };
    static ConIglesia withChurch(const QString& name) {
        ConIglesia out{signUpConfirmed(name), {}, {}};
        out.church = createChurch(out.user, "Iglesia de " + name);
        out.topic = "realtime:iglesia-" + out.church;
        return out;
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
        // One worker takes the membership checks in the order asked: a check asked last comes
        // back after every other.
        ServidorPropio servidor({{"VELKARO_POOL_SIZE", "1"}});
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
        // The membership checks and frames owed to the sockets gone come back before a join
        // asked after them completes.
        Socket testigo(false, Backend::get().publishableKey, servidor.url());
        QVERIFY(testigo.waitOpen());
        QCOMPARE(joinChanges(testigo, topic, ana.accessToken), "ok");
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
        // One address may hold all of it here: every socket of the test comes from one.
        ServidorPropio servidor({{"VELKARO_REALTIME_CONNECTIONS", "6"},
                                 {"VELKARO_REALTIME_ADDRESS_CONNECTIONS", "6"},
                                 {"VELKARO_REALTIME_USER_CONNECTIONS", "2"},
                                 {"VELKARO_REALTIME_JOINS_PER_SECOND", "40"},
                                 {"VELKARO_REALTIME_ADDRESS_JOINS_PER_SECOND", "40"},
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

        // The project's joins a second, over sockets within their own bound: joins that name a
        // user are counted before their token is checked.
        const QJsonObject forged{{"access_token", "no.es.token"}};
        for (int s = 3; s < 5; ++s)
            for (int i = 1; i <= 90; ++i)
                sockets[s]->push("realtime:p" + QString::number(i), "phx_join", forged, i, i);
        QVERIFY(Socket::waitUntil(
            [&] { return sockets[3]->frames.size() >= 90 && sockets[4]->frames.size() >= 90; },
            20000));
        QVERIFY(sockets[3]->refusals("ClientJoinRateLimitReached") +
                    sockets[4]->refusals("ClientJoinRateLimitReached") >
                0);

        // The project's sockets: the sixth is served; for the seventh, none of them being a
        // member's, the oldest makes room.
        Socket sexto(false, Backend::get().publishableKey, servidor.url());
        QVERIFY(sexto.waitOpen());
        Socket septimo(false, Backend::get().publishableKey, servidor.url());
        QVERIFY(septimo.waitOpen());
        QVERIFY(sockets[0]->closed(20000));
        QVERIFY2(sockets[0]->closeReason().startsWith(
                     "ConnectionRateLimitReached: Too many connected users"),
                 qPrintable(sockets[0]->closeReason()));
        for (Socket* abierto : {sockets[1].get(), sockets[4].get(), &sexto, &septimo})
            QVERIFY(!abierto->closed(0));
    }

    // Sockets of nobody (no member's join passed on them) fill the project's bound: each new
    // socket, which may be a member's, makes one of them close; only once every socket is a
    // member's does a member's socket give way.
    void socketsOfNobodyMakeRoomForMembers_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the key alone, no join") << "nada";
        QTest::newRow("the key alone, a channel without changes") << "sala";
        QTest::newRow("a fresh sign-up's channel") << "registro";
    }
    void socketsOfNobodyMakeRoomForMembers() {
        QFETCH(QString, kind);
        // Either address may hold the whole bound, and no socket runs out of time to join.
        const int bound = 4;
        ServidorPropio servidor(
            {{"VELKARO_REALTIME_CONNECTIONS", QString::number(bound)},
             {"VELKARO_REALTIME_ADDRESS_CONNECTIONS", QString::number(bound + 1)},
             {"VELKARO_REALTIME_JOIN_TIMEOUT", "3600"}});
        QVERIFY(!servidor.url().isEmpty());
        const User ana = signUpConfirmed("Ana");
        const QString church = createChurch(ana, "Iglesia con lugar");
        QVERIFY(!church.isEmpty());
        const QString topic = "realtime:iglesia-" + church;
        const QString token = kind == "registro" ? signUpConfirmed("Nadie").accessToken : QString();
        std::vector<std::unique_ptr<Crudo>> nadie;
        for (int i = 0; i < bound; ++i) {
            nadie.push_back(std::make_unique<Crudo>());
            QVERIFY(nadie.back()->open(servidor.url(), "127.0.0.2"));
            if (kind == "nada") continue;
            QJsonObject payload{{"config", QJsonObject()}};
            if (!token.isEmpty()) payload.insert("access_token", token);
            nadie.back()->send(frameOf("realtime:sala", "phx_join", payload, "1"));
            QVERIFY(nadie.back()->heard("\"status\":\"ok\""));
        }
        const auto closedOnes = [&] {
            return std::count_if(nadie.begin(), nadie.end(), [](auto& s) { return s->closed(); });
        };

        // Each member's socket is served and hears its church; one of nobody closed for each.
        std::vector<std::unique_ptr<Socket>> miembros;
        for (int i = 1; i <= bound; ++i) {
            miembros.push_back(
                std::make_unique<Socket>(false, Backend::get().publishableKey, servidor.url()));
            Socket& s = *miembros.back();
            QVERIFY(s.waitOpen());
            QCOMPARE(joinChanges(s, topic, ana.accessToken), "ok");
            QTRY_COMPARE_WITH_TIMEOUT(closedOnes(), i, 20000);
        }
        for (auto& s : nadie)
            QVERIFY(s->heard("ConnectionRateLimitReached: Too many connected users", 0));
        QCOMPARE(requestJson("POST", "/rest/v1/generos",
                             QJsonObject{{"iglesia_id", church}, {"nombre", "Coros"}},
                             ana.accessToken)
                     .status,
                 201);
        for (auto& s : miembros)
            QVERIFY(!s->next(topic, "postgres_changes", 20000).topic.isEmpty());

        // Every socket is a member's now, all of them Ana's: the next takes her oldest's place.
        Socket otro(false, Backend::get().publishableKey, servidor.url());
        QVERIFY(otro.waitOpen());
        QVERIFY(miembros[0]->closed(20000));
        QCOMPARE(miembros[0]->closeReason(), "ConnectionRateLimitReached: Too many connected "
                                             "users; its user holds the most connections");
        for (size_t i = 1; i < miembros.size(); ++i)
            QVERIFY(!miembros[i]->closed(0));
        QVERIFY(!otro.closed(0));
    }

    // Anyone may sign up and make a church of their own, so a member's sockets earn no more
    // than a fair share: at a bound (the project's or an address's) that members' sockets fill,
    // a newcomer is served and the user holding the most there gives up their oldest socket;
    // only once every user there holds one is a newcomer turned away.
    void theUserHoldingTheMostMakesRoom_data() {
        QTest::addColumn<QString>("bound"); // the setting lowered to 3
        QTest::addColumn<int>("elsewhere"); // sockets the busiest user holds at another address
        QTest::addColumn<QString>("refusal");
        QTest::newRow("the project's") << "VELKARO_REALTIME_CONNECTIONS" << 0
                                       << "ConnectionRateLimitReached: Too many connected users";
        QTest::newRow("an address's")
            << "VELKARO_REALTIME_ADDRESS_CONNECTIONS" << 3
            << "ConnectionRateLimitReached: Too many connections from this address";
    }
    void theUserHoldingTheMostMakesRoom() {
        QFETCH(QString, bound);
        QFETCH(int, elsewhere);
        QFETCH(QString, refusal);
        QMap<QString, QString> settings{{"VELKARO_REALTIME_CONNECTIONS", "100"},
                                        {"VELKARO_REALTIME_ADDRESS_CONNECTIONS", "100"},
                                        {"VELKARO_REALTIME_JOIN_TIMEOUT", "3600"}};
        settings[bound] = "3";
        ServidorPropio servidor(settings);
        QVERIFY(!servidor.url().isEmpty());
        const ConIglesia ana = withChurch("Ana"), beto = withChurch("Beto"),
                         carla = withChurch("Carla"), zoe = withChurch("Zoe");
        for (const ConIglesia* u : {&ana, &beto, &carla, &zoe})
            QVERIFY(!u->church.isEmpty());
        const auto member = [&](const ConIglesia& u) {
            auto s = std::make_unique<Socket>(false, Backend::get().publishableKey, servidor.url());
            if (!s->waitOpen() || joinChanges(*s, u.topic, u.user.accessToken) != "ok") s.reset();
            return s;
        };
        // Beto's socket is the oldest, Ana holds two: the bound is met, every socket a member's.
        std::vector<std::unique_ptr<Socket>> llenos;
        for (const ConIglesia* u : {&beto, &ana, &ana}) {
            llenos.push_back(member(*u));
            QVERIFY(llenos.back());
        }
        // Zoe holds the most of all, at an address of her own.
        std::vector<std::unique_ptr<Crudo>> lejos;
        for (int i = 0; i < elsewhere; ++i) {
            lejos.push_back(std::make_unique<Crudo>());
            QVERIFY(lejos.back()->open(servidor.url(), "127.0.0.3"));
            lejos.back()->send(frameOf(zoe.topic, "phx_join", changes(zoe.user.accessToken), "1"));
            QVERIFY(lejos.back()->heard("\"status\":\"ok\""));
        }

        // Carla, a member of another church, is served and hears it; Ana's oldest gave way.
        const std::unique_ptr<Socket> nueva = member(carla);
        QVERIFY(nueva);
        QVERIFY(llenos[1]->closed(20000));
        QCOMPARE(llenos[1]->closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        QCOMPARE(llenos[1]->closeReason(), "ConnectionRateLimitReached: Too many connected "
                                           "users; its user holds the most connections");
        QCOMPARE(requestJson("POST", "/rest/v1/generos",
                             QJsonObject{{"iglesia_id", carla.church}, {"nombre", "Coros"}},
                             carla.user.accessToken)
                     .status,
                 201);
        QVERIFY(!nueva->next(carla.topic, "postgres_changes", 20000).topic.isEmpty());

        // Every user there holds one socket: the next is turned away, and no other closes.
        Socket otro(false, Backend::get().publishableKey, servidor.url());
        QVERIFY(otro.closed(20000));
        QCOMPARE(otro.closeReason(), refusal);
        for (Socket* s : {llenos[0].get(), llenos[2].get(), nueva.get()})
            QVERIFY(!s->closed(0));
        for (auto& s : lejos) {
            QVERIFY(!s->heard("ConnectionRateLimitReached", 0));
            QVERIFY(!s->closed());
        }
    }

    // A socket whose member's join is under way is no socket of nobody: the user who gave a
    // socket up for it and reconnects at once gives up another rather than take its place
    // before its membership check comes back.
    void aJoinUnderWayKeepsItsPlace() {
        ServidorPropio servidor({{"VELKARO_REALTIME_CONNECTIONS", "3"},
                                 {"VELKARO_REALTIME_ADDRESS_CONNECTIONS", "3"},
                                 {"VELKARO_REALTIME_JOIN_TIMEOUT", "3600"}});
        QVERIFY(!servidor.url().isEmpty());
        const ConIglesia ana = withChurch("Ana"), carla = withChurch("Carla");
        QVERIFY(!ana.church.isEmpty());
        QVERIFY(!carla.church.isEmpty());
        BaseLocal base;
        QVERIFY2(base.problema().isEmpty(), qPrintable(base.problema()));
        std::vector<std::unique_ptr<Socket>> llenos;
        for (int i = 0; i < 3; ++i) {
            llenos.push_back(
                std::make_unique<Socket>(false, Backend::get().publishableKey, servidor.url()));
            QVERIFY(llenos.back()->waitOpen());
            QCOMPARE(joinChanges(*llenos.back(), ana.topic, ana.user.accessToken), "ok");
        }
        Socket nueva(false, Backend::get().publishableKey, servidor.url());
        QVERIFY(nueva.waitOpen());
        QVERIFY(llenos[0]->closed(20000));
        {
            // Carla's membership check waits on a lock; the heartbeat's reply, sent after the
            // join, says the server has read the join.
            const auto bloqueo = base.bloquear("public.miembros");
            QVERIFY(bloqueo);
            nueva.push(carla.topic, "phx_join", changes(carla.user.accessToken), 1, 1);
            nueva.push("phoenix", "heartbeat", {}, 2);
            QCOMPARE(nueva.next("phoenix", "phx_reply", 20000).payload.value("status"), "ok");
            Socket otra(false, Backend::get().publishableKey, servidor.url());
            QVERIFY(otra.waitOpen());
            QVERIFY(llenos[1]->closed(20000));
            QVERIFY(!nueva.closed(0));
            QVERIFY(BaseLocal::soltar(*bloqueo));
        }
        QCOMPARE(nueva.next(carla.topic, "phx_reply", 60000).payload.value("status"), "ok");
        QVERIFY(!nueva.closed(0));
        QVERIFY(!llenos[2]->closed(0));
    }

    // An IPv6 client is handed a whole /64, so its network is one client address; an IPv4
    // client is one address however it reaches the server.
    void aClientAddressIsAnIPv4AddressOrAnIPv6Network_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("IPv4 and the same mapped into IPv6") << "10.0.0.7"
                                                            << "::ffff:10.0.0.7" << true;
        QTest::newRow("two IPv4 addresses") << "10.0.0.7"
                                            << "10.0.0.8" << false;
        QTest::newRow("one IPv6 /64") << "2001:db8:1:2:aaaa::1"
                                      << "2001:db8:1:2:bbbb:cccc:dddd:2" << true;
        QTest::newRow("two IPv6 networks") << "2001:db8:1:2::1"
                                           << "2001:db8:1:3::1" << false;
    }
    void aClientAddressIsAnIPv4AddressOrAnIPv6Network() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(backend::ClientAddress(QHostAddress(a)) == backend::ClientAddress(QHostAddress(b)),
                 same);
    }

    // A member's new socket belongs to nobody until its join passes: sockets of nobody that
    // one address opens meanwhile, past the bound, close that address's own.
    void aMembersNewSocketOutlastsAFloodOfNobody() {
        ServidorPropio servidor({{"VELKARO_REALTIME_CONNECTIONS", "3"},
                                 {"VELKARO_REALTIME_ADDRESS_CONNECTIONS", "10"},
                                 {"VELKARO_REALTIME_JOIN_TIMEOUT", "3600"}});
        QVERIFY(!servidor.url().isEmpty());
        const User ana = signUpConfirmed("Ana");
        const QString church = createChurch(ana, "Iglesia que llega");
        QVERIFY(!church.isEmpty());
        Socket miembro(false, Backend::get().publishableKey, servidor.url());
        QVERIFY(miembro.waitOpen());
        std::vector<std::unique_ptr<Crudo>> nadie;
        for (int i = 0; i < 6; ++i) {
            nadie.push_back(std::make_unique<Crudo>());
            QVERIFY(nadie.back()->open(servidor.url(), "127.0.0.2"));
        }
        // The newest two of them are served; the rest made room for them.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(nadie.begin(), nadie.end() - 2, [](auto& s) { return s->closed(); }),
            20000);
        QCOMPARE(joinChanges(miembro, "realtime:iglesia-" + church, ana.accessToken), "ok");
        QVERIFY(!miembro.closed(0));
    }

    // One client address holds at most its share of the project's sockets: past it, a socket of
    // nobody from that address makes room, and when all of them are a member's the new one is
    // turned away, while other addresses are still served.
    void oneAddressHoldsItsShare() {
        ServidorPropio servidor({{"VELKARO_REALTIME_CONNECTIONS", "10"},
                                 {"VELKARO_REALTIME_ADDRESS_CONNECTIONS", "2"}});
        QVERIFY(!servidor.url().isEmpty());
        const User ana = signUpConfirmed("Ana");
        const QString church = createChurch(ana, "Iglesia tras un enrutador");
        QVERIFY(!church.isEmpty());
        const User beto = signUpConfirmed("Beto");
        QVERIFY(joinChurch(ana, church, beto));
        const QString topic = "realtime:iglesia-" + church;
        // Two members behind the church's router, a socket each.
        std::vector<std::unique_ptr<Socket>> miembros;
        for (const User* u : {&ana, &beto}) {
            miembros.push_back(
                std::make_unique<Socket>(false, Backend::get().publishableKey, servidor.url()));
            QVERIFY(miembros.back()->waitOpen());
            QCOMPARE(joinChanges(*miembros.back(), topic, u->accessToken), "ok");
        }
        Socket tercero(false, Backend::get().publishableKey, servidor.url());
        QVERIFY(tercero.closed(20000));
        QCOMPARE(tercero.closeReason(),
                 "ConnectionRateLimitReached: Too many connections from this address");
        for (auto& s : miembros)
            QVERIFY(!s->closed(0));

        // Another address: its third socket of nobody closes its own oldest.
        Crudo primero, segundo, nuevo;
        QVERIFY(primero.open(servidor.url(), "127.0.0.3"));
        QVERIFY(segundo.open(servidor.url(), "127.0.0.3"));
        QVERIFY(nuevo.open(servidor.url(), "127.0.0.3"));
        QVERIFY(primero.heard("ConnectionRateLimitReached"));
        QTRY_VERIFY_WITH_TIMEOUT(primero.closed(), 20000);
        for (Crudo* s : {&segundo, &nuevo}) {
            s->send(frameOf("phoenix", "heartbeat", {}, "1"));
            QVERIFY(s->heard("\"status\":\"ok\""));
        }
    }

    // A socket that joins no channel soon after it opens only holds a place: it is closed,
    // heartbeats or not; one that joined stays.
    void aSocketThatJoinsNothingIsClosed() {
        const int segundos = 1;
        ServidorPropio servidor({{"VELKARO_REALTIME_JOIN_TIMEOUT", QString::number(segundos)}});
        QVERIFY(!servidor.url().isEmpty());
        Socket unido(false, Backend::get().publishableKey, servidor.url());
        QVERIFY(unido.waitOpen());
        unido.push("realtime:sala", "phx_join", QJsonObject{{"config", QJsonObject()}}, 1, 1);
        QCOMPARE(unido.next("realtime:sala", "phx_reply", 20000).payload.value("status"), "ok");
        // Opened after the joined one: its time runs out after the other's.
        Socket solo(false, Backend::get().publishableKey, servidor.url());
        QVERIFY(solo.waitOpen());
        QTimer latido;
        int ref = 1;
        connect(&latido, &QTimer::timeout, this, [&] {
            ++ref;
            solo.push("phoenix", "heartbeat", {}, ref);
            unido.push("phoenix", "heartbeat", {}, ref);
        });
        latido.start(200);
        QVERIFY(solo.closed(60000));
        QCOMPARE(solo.closeReason(), "No channel joined within 1 s");
        QVERIFY(!unido.closed(0));
        unido.frames.clear();
        QVERIFY(!unido.next("phoenix", "phx_reply", 20000).topic.isEmpty());
    }

    // Joins from one address that a member's do not need to wait for: those that name no user
    // spend nothing of the project's joins a second, and those that do spend only their
    // address's share of them, so a member's joins from another address pass meanwhile.
    void joinsOfOneAddressLeaveAMembersJoins_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the key alone") << "clave";
        QTest::newRow("a token that is none") << "falso";
        QTest::newRow("a fresh sign-up's token") << "registro";
    }
    void joinsOfOneAddressLeaveAMembersJoins() {
        QFETCH(QString, kind);
        ServidorPropio servidor({{"VELKARO_REALTIME_JOINS_PER_SECOND", "10"},
                                 {"VELKARO_REALTIME_ADDRESS_JOINS_PER_SECOND", "5"}});
        QVERIFY(!servidor.url().isEmpty());
        const User ana = signUpConfirmed("Ana");
        const QString church = createChurch(ana, "Iglesia con prisa");
        QVERIFY(!church.isEmpty());
        const QString topic = "realtime:iglesia-" + church;
        QJsonObject payload{{"config", QJsonObject()}};
        if (kind == "falso") payload.insert("access_token", "no.es.token");
        if (kind == "registro")
            payload.insert("access_token", signUpConfirmed("Nadie").accessToken);
        // Three sockets, a hundred joins a second each: thirty times the project's bound.
        Avalancha avalancha(servidor.url(), frameOf("realtime:sala", "phx_join", payload, "1"), 3,
                            100, 120, QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY(QTest::qWaitFor([&] { return avalancha.enviadas() >= 600; }, 60000));
        QCOMPARE(avalancha.abiertos(), 3);
        Socket s(false, Backend::get().publishableKey, servidor.url());
        QVERIFY(s.waitOpen());
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(joinChanges(s, topic, ana.accessToken, i), "ok");
        QVERIFY(!avalancha.terminada());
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
