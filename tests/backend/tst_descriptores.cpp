#include "Backend.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

// Many idle connections do not take the server's descriptors from new clients: it raises its
// soft limit to the hard one, and at the hard one it closes idle connections, the longest idle
// first and never one with a request in progress, and goes on accepting.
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
        }
    };
    static void start(Started& s, const QString& limit) {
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
        s.process.start("prlimit", {"--nofile=" + limit, "--", program, "--env-file",
                                    qEnvironmentVariable("VELKARO_BACKEND_ENV"), "--set",
                                    "VELKARO_LISTEN=127.0.0.1:" + p, "--set",
                                    "VELKARO_URL=" + s.url, "--set", "VELKARO_POOL_SIZE=2"});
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

    static std::unique_ptr<QTcpSocket> connectTo(const QString& base) {
        auto socket = std::make_unique<QTcpSocket>();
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
};

QTEST_GUILESS_MAIN(PruebaDescriptores)
#include "tst_descriptores.moc"
