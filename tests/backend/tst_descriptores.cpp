#include "Backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <algorithm>
#include <memory>
#include <signal.h>
#include <vector>

// Many idle connections do not take the server's descriptors from new clients: it raises its
// soft limit to the hard one, and at the hard one it closes idle connections, the longest idle
// first and never one with a request in progress, and goes on accepting. Realtime sockets give
// their descriptors back, a limit lowered while the server runs is met, and no client address
// holds every descriptor.
class PruebaDescriptores : public QObject {
    Q_OBJECT

    static constexpr int idleClients = 200;

    // The server program (VELKARO_BACKEND_SERVER, else this build's), under a descriptor limit
    // of its own.
    struct Started {
        QProcess process;
        QString url;
        ~Started() {
            process.kill();
            process.waitForFinished(20000);
            // What the server said, when it may tell why the test failed.
            if (QTest::currentTestFailed()) qWarning("%s", process.readAll().constData());
        }
    };
    static void start(Started& s, const QString& limit, const QStringList& settings = {}) {
        const QString program = qEnvironmentVariable("VELKARO_BACKEND_SERVER",
                                                     QCoreApplication::applicationDirPath() +
                                                         "/../backend/server/velkaro-backend");
        QProcess port;
        port.start(program, {"--free-port"});
        QVERIFY(port.waitForFinished(60000));
        const QString p = QString::fromUtf8(port.readAllStandardOutput()).trimmed();
        QVERIFY(!p.isEmpty());
        s.url = "http://127.0.0.1:" + p;
        s.process.setProcessChannelMode(QProcess::MergedChannels);
        s.process.start("prlimit",
                        QStringList{"--nofile=" + limit, "--", program, "--env-file",
                                    qEnvironmentVariable("VELKARO_BACKEND_ENV"), "--set",
                                    "VELKARO_LISTEN=127.0.0.1:" + p, "--set",
                                    "VELKARO_URL=" + s.url, "--set", "VELKARO_POOL_SIZE=2"} +
                            settings);
        QByteArray log;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         log += s.process.readAll();
                         return log.contains("listening on") ||
                                s.process.state() == QProcess::NotRunning;
                     },
                     60000),
                 log);
        QVERIFY2(log.contains("listening on"), log);
    }

    static std::unique_ptr<QTcpSocket> connectTo(const QString& base,
                                                 const QHostAddress& from = {}) {
        auto socket = std::make_unique<QTcpSocket>();
        if (!from.isNull()) socket->bind(from);
        const QUrl url(base);
        socket->connectToHost(url.host(), quint16(url.port()));
        return socket;
    }
    static QByteArray settings(bool whole) {
        const QByteArray start = "GET /auth/v1/settings HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        return whole ? start + "apikey: " + Backend::get().publishableKey.toUtf8() + "\r\n\r\n"
                     : start;
    }
    // The status of the answer that arrives on `socket`, 0 when none comes.
    static int status(QTcpSocket& socket) {
        QByteArray in;
        (void)QTest::qWaitFor(
            [&] {
                in += socket.readAll();
                return in.contains("\r\n\r\n") ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            },
            60000);
        return in.startsWith("HTTP/1.1 ") ? in.mid(9, 3).toInt() : 0;
    }

    static bool settled(const std::vector<std::unique_ptr<QTcpSocket>>& sockets) {
        return std::all_of(sockets.begin(), sockets.end(), [](const auto& s) {
            return s->state() != QAbstractSocket::ConnectingState &&
                   s->state() != QAbstractSocket::HostLookupState;
        });
    }
    // Connections still open; what came on them is read, or a socket whose buffer holds
    // unread bytes may not notice that the server closed it.
    static qsizetype connected(const std::vector<std::unique_ptr<QTcpSocket>>& sockets) {
        return std::count_if(sockets.begin(), sockets.end(), [](const auto& s) {
            s->readAll();
            return s->state() == QAbstractSocket::ConnectedState;
        });
    }
    // A fresh client's settings, answered.
    static int served(const QString& base, const QHostAddress& from = {}) {
        auto fresh = connectTo(base, from);
        if (!fresh->waitForConnected(20000)) return 0;
        fresh->write(settings(true));
        return status(*fresh);
    }
    // Opens a realtime socket, waits for it, and closes it: `n` times, one after another.
    static void openAndCloseRealtime(const QString& base, int n) {
        QString url =
            base + "/realtime/v1/websocket?vsn=1.0.0&apikey=" + Backend::get().publishableKey;
        url.replace(QLatin1String("http://"), QLatin1String("ws://"));
        for (int i = 0; i < n; ++i) {
            QWebSocket socket;
            socket.open(QUrl(url));
            QVERIFY2(QTest::qWaitFor(
                         [&] { return socket.state() == QAbstractSocket::ConnectedState; }, 20000),
                     qPrintable(QString::number(i)));
            socket.close();
            QVERIFY(QTest::qWaitFor(
                [&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 20000));
        }
    }

private Q_SLOTS:
    void newClientsAreServed_data() {
        QTest::addColumn<QString>("limit"); // soft:hard
        QTest::addColumn<bool>("allKept");  // no idle connection has to close
        QTest::newRow("soft limit under the hard one") << "64:4096" << true;
        QTest::newRow("at the hard limit") << "160:160" << false;
    }
    void newClientsAreServed() {
        QFETCH(QString, limit);
        QFETCH(bool, allKept);
        Started server;
        start(server, limit);
        if (QTest::currentTestFailed()) return;
        // The oldest connection has a request under way; then more idle ones than the limit.
        auto underWay = connectTo(server.url);
        QVERIFY(underWay->waitForConnected(20000));
        underWay->write(settings(false));
        QVERIFY(underWay->waitForBytesWritten(20000));
        QTest::qWait(200);
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < idleClients; ++i)
            idle.push_back(connectTo(server.url));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::all_of(idle.begin(), idle.end(), [](const auto& s) {
                    return s->state() != QAbstractSocket::ConnectingState &&
                           s->state() != QAbstractSocket::HostLookupState;
                });
            },
            120000));

        auto fresh = connectTo(server.url);
        QVERIFY(fresh->waitForConnected(20000));
        fresh->write(settings(true));
        QCOMPARE(status(*fresh), 200);
        underWay->write("apikey: " + Backend::get().publishableKey.toUtf8() + "\r\n\r\n");
        QCOMPARE(status(*underWay), 200);

        const auto closed = [&] {
            return std::count_if(idle.begin(), idle.end(), [](const auto& s) {
                return s->state() != QAbstractSocket::ConnectedState;
            });
        };
        if (allKept)
            QCOMPARE(closed(), 0);
        else
            QVERIFY(QTest::qWaitFor([&] { return closed() > 0; }, 20000));
    }

    // Realtime sockets opened and closed one after another, more than the limit holds, give
    // back their descriptors: new clients are served and idle connections kept.
    void realtimeSocketsGiveTheirDescriptorsBack() {
        Started server;
        start(server, "160:160");
        if (QTest::currentTestFailed()) return;
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 10; ++i)
            idle.push_back(connectTo(server.url));
        QVERIFY(QTest::qWaitFor([&] { return settled(idle); }, 20000));
        openAndCloseRealtime(server.url, 200);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(served(server.url), 200);
        QCOMPARE(connected(idle), qsizetype(10));
    }

    // The limit lowered from outside while the server runs, below the connections it holds:
    // idle ones give way, new clients and the database's work are served, and the server's
    // descriptors come under the new limit.
    void aLimitLoweredWhileRunningIsMet() {
        Started server;
        // The server's own look at the limit never comes round meanwhile: only a failed accept
        // can make room for the client that waits below.
        start(server, "1024:1024", {"--set", "VELKARO_LIMIT_CHECK_INTERVAL=3600"});
        if (QTest::currentTestFailed()) return;
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // Idle connections only: with realtime sockets opened and closed among them, the server
        // was seen polling more sockets than a limit at its lowest free descriptor allows, and
        // then only its own look at the limit can make room.
        for (int i = 0; i < 300; ++i)
            idle.push_back(connectTo(server.url));
        QVERIFY(QTest::qWaitFor([&] { return settled(idle); }, 60000));
        QCOMPARE(connected(idle), qsizetype(300));
        const QString pid = QString::number(server.process.processId());
        const QDir fds("/proc/" + pid + "/fd");
        // First lowered, while the server is stopped, to its lowest free descriptor, and a new
        // client waiting when it goes on: its accept fails, and idle connections make room for
        // it there and then; accepting never pauses while they could.
        QCOMPARE(::kill(pid_t(server.process.processId()), SIGSTOP), 0);
        QList<int> taken;
        for (const QString& fd : fds.entryList(QDir::Files))
            taken << fd.toInt();
        std::sort(taken.begin(), taken.end());
        int lowestFree = 0;
        while (lowestFree < taken.size() && taken[lowestFree] == lowestFree)
            ++lowestFree;
        // The soft limit only: the hard one stays, so that the limit can be set again below
        // (raising a hard limit takes a privilege a test need not have).
        const QString atLowestFree = QStringLiteral("--nofile=%1:1024").arg(lowestFree);
        QCOMPARE(QProcess::execute("prlimit", {"--pid", pid, atLowestFree}), 0);
        auto waiting = connectTo(server.url);
        const bool queued = waiting->waitForConnected(20000);
        QCOMPARE(::kill(pid_t(server.process.processId()), SIGCONT), 0);
        QVERIFY(queued);
        waiting->write(settings(true));
        QCOMPARE(status(*waiting), 200);
        const QByteArray said = server.process.peek(1 << 20);
        QVERIFY2(!said.contains("no connection can make room"), said);
        QCOMPARE(QProcess::execute("prlimit", {"--pid", pid, "--nofile=200:200"}), 0);
        QCOMPARE(served(server.url), 200);
        openAndCloseRealtime(server.url, 10);
        if (QTest::currentTestFailed()) return;
        // A sign-in, which the database answers (503 when it cannot be reached).
        auto signIn = connectTo(server.url);
        QVERIFY(signIn->waitForConnected(20000));
        const QByteArray body = "{\"email\":\"nadie@ejemplo.com\",\"password\":\"no-es-esta\"}";
        signIn->write("POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Content-Type: application/json\r\napikey: " +
                      Backend::get().publishableKey.toUtf8() +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QCOMPARE(status(*signIn), 400);
        QVERIFY2(QTest::qWaitFor([&] { return fds.entryList(QDir::Files).size() < 200; }, 20000),
                 qPrintable(QString::number(fds.entryList(QDir::Files).size())));
    }

    // Connections of one address or two, each with a body under way, do not take every
    // descriptor: another address is served. VELKARO_ADDRESS_CONNECTIONS bounds one address.
    void noAddressHoldsEveryDescriptor_data() {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("greedy"); // their addresses
        QTest::addColumn<int>("mostKept");       // of the first address's connections
        // Unless set, one address holds at most half of what the limit leaves for clients: 160
        // less the reserve, two descriptors per worker and realtime's one, and those open at
        // start.
        const int half = (160 - 64 - 2 * 2 - 1) / 2;
        QTest::newRow("one address") << QStringList() << QStringList{"127.0.0.2"} << half;
        QTest::newRow("two addresses")
            << QStringList() << QStringList{"127.0.0.2", "127.0.0.4"} << half;
        QTest::newRow("an address's own bound")
            << QStringList{"--set", "VELKARO_ADDRESS_CONNECTIONS=20"} << QStringList{"127.0.0.2"}
            << 20;
    }
    void noAddressHoldsEveryDescriptor() {
        QFETCH(QStringList, settings);
        QFETCH(QStringList, greedy);
        QFETCH(int, mostKept);
        Started server;
        start(server, "160:160", settings);
        if (QTest::currentTestFailed()) return;
        // The server invites each body it has begun to read.
        const QByteArray head = "POST /rest/v1/canciones HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/json\r\nExpect: 100-continue\r\n"
                                "Content-Length: 100\r\n\r\n";
        std::vector<std::vector<std::unique_ptr<QTcpSocket>>> held(size_t(greedy.size()));
        for (qsizetype a = 0; a < greedy.size(); ++a) {
            auto& mine = held[size_t(a)];
            // All connect before any sends, and the server, stopped meanwhile, meets the first
            // ones at once, as many as wait to be accepted.
            const pid_t pid = pid_t(server.process.processId());
            QCOMPARE(::kill(pid, SIGSTOP), 0);
            for (int i = 0; i < 150; ++i)
                mine.push_back(connectTo(server.url, QHostAddress(greedy[a])));
            const bool queued = QTest::qWaitFor([&] { return connected(mine) >= 40; }, 20000);
            QCOMPARE(::kill(pid, SIGCONT), 0);
            QVERIFY(queued);
            QVERIFY(QTest::qWaitFor([&] { return settled(mine); }, 60000));
            for (const auto& s : mine)
                if (s->state() == QAbstractSocket::ConnectedState) s->write(head);
            // Each kept connection is invited, and its body begun; the others are closed.
            const auto begun = [](QTcpSocket& s) {
                return s.state() == QAbstractSocket::UnconnectedState ||
                       s.peek(12).startsWith("HTTP/1.1 100");
            };
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return std::all_of(mine.begin(), mine.end(),
                                       [&](const auto& s) { return begun(*s); });
                },
                60000));
            for (const auto& s : mine)
                if (s->state() == QAbstractSocket::ConnectedState) s->write("[");
        }
        QCOMPARE(served(server.url, QHostAddress("127.0.0.3")), 200);
        const QDir fds("/proc/" + QString::number(server.process.processId()) + "/fd");
        QVERIFY2(QTest::qWaitFor([&] { return connected(held[0]) <= mostKept; }, 20000),
                 qPrintable(QStringLiteral("%1 open, the server holds %2 descriptors")
                                .arg(connected(held[0]))
                                .arg(fds.entryList(QDir::Files).size())));
    }
};

QTEST_GUILESS_MAIN(PruebaDescriptores)
#include "tst_descriptores.moc"
