#include "Backend.h"
#include "ServidorPropio.h"
#include "backend/server/HeldBytes.h"

#include <QTcpSocket>
#include <QTest>
#include <QUuid>
#include <QWebSocket>

// What the server holds for clients that send and do not read: pipelined requests wait for the
// answer before them to leave, stored files leave from disk as the client reads, uploads are
// judged before their body comes, and past the server's total new work gets 503.
class PruebaRetencion : public QObject {
    Q_OBJECT

    User ana;
    QString church;
    QString bigFile; // path under /storage/v1/object/public/
    QByteArray bigBytes;

    static QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    // One raw connection that reads only when told to, into a small buffer of its own: what
    // it does not read stays in the kernel and the server's socket.
    struct Client {
        QTcpSocket socket;
        QByteArray in;

        explicit Client(const QString& base = {}) {
            const QUrl url(base.isEmpty() ? Backend::get().url : base);
            socket.setReadBufferSize(64 * 1024);
            socket.connectToHost(url.host(), quint16(url.port()));
            (void)QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                                  20000);
        }
        void send(const QByteArray& bytes) {
            socket.write(bytes);
            socket.flush();
        }
        void read() { in += socket.readAll(); }
        // Reads until `n` whole answers have come (to HEAD requests when `heads`); their
        // statuses in order.
        QList<int> answers(int n, bool heads = false) {
            QList<int> statuses;
            (void)QTest::qWaitFor(
                [&] {
                    read();
                    while (statuses.size() < n) {
                        const qsizetype end = in.indexOf("\r\n\r\n");
                        if (end < 0) break;
                        const QByteArray head = in.left(end).toLower();
                        const qsizetype at = head.indexOf("content-length:");
                        const qint64 length =
                            at < 0 || heads
                                ? 0
                                : head.mid(at + 15).split('\r').first().trimmed().toLongLong();
                        if (in.size() < end + 4 + length) break;
                        statuses.append(in.mid(9, 3).toInt());
                        lastHead = in.left(end);
                        lastBody = in.mid(end + 4, length);
                        in.remove(0, end + 4 + length);
                    }
                    return statuses.size() == n;
                },
                60000);
            return statuses;
        }
        QByteArray lastHead;
        QByteArray lastBody;
    };

    static QByteArray head(const QByteArray& method, const QString& path,
                           const QList<QByteArray>& fields = {}) {
        QByteArray out = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const QByteArray& f : fields)
            out += f + "\r\n";
        return out + "\r\n";
    }
    QByteArray userFields() const {
        return "apikey: " + Backend::get().publishableKey.toUtf8() + "\r\nAuthorization: Bearer " +
               ana.accessToken.toUtf8();
    }
    int songsTitled(const QString& title) const { return ::songsTitled(ana, church, title); }

private Q_SLOTS:
    void initTestCase() {
        ana = signUpConfirmed("Ana");
        church = createChurch(ana, "Iglesia de los que no leen");
        QVERIFY(!church.isEmpty());
        // A release-sized file in the public bucket: more than the kernel's buffers of both
        // sides of a loopback connection hold.
        bigBytes.resize(20 * 1024 * 1024);
        for (qsizetype i = 0; i < bigBytes.size(); ++i)
            bigBytes[i] = char((i * 7 + i / 4096) & 0xFF);
        bigFile = "descargas/retencion-" + uuid() + ".bin";
        const QString secret = Backend::get().secretKey;
        const Answer up =
            request("POST", "/storage/v1/object/" + bigFile, bigBytes, secret,
                    {{"apikey", secret.toUtf8()}, {"Content-Type", "application/octet-stream"}});
        QCOMPARE(up.status, 200);
    }

    // Pipelined requests are taken one at a time: the insert behind a large answer the client
    // does not read waits for the client, and runs once it reads.
    void pipelinedRequestsWaitForTheAnswerBefore() {
        const QString title = "Detrás de la descarga " + uuid();
        const QByteArray row =
            QJsonDocument(QJsonObject{{"id", uuid()}, {"iglesia_id", church}, {"titulo", title}})
                .toJson(QJsonDocument::Compact);
        Client client;
        client.send(head("GET", "/storage/v1/object/public/" + bigFile) +
                    head("POST", "/rest/v1/canciones",
                         {userFields(), "Content-Type: application/json",
                          "Content-Length: " + QByteArray::number(row.size())}) +
                    row);
        // The download has begun; while it waits in the client's buffers, the insert waits.
        QVERIFY(QTest::qWaitFor([&] { return client.socket.bytesAvailable() > 0; }, 20000));
        QTest::qWait(3000);
        QCOMPARE(songsTitled(title), 0);
        QCOMPARE(client.answers(2), (QList<int>{200, 201}));
        QCOMPARE(songsTitled(title), 1);
    }

    // A stored file leaves from disk a slice at a time: while the client does not read, the
    // server holds a slice of it, not the file; read, it arrives whole and the same.
    void storedFilesLeaveAsTheClientReads() {
        ServidorPropio own({});
        QVERIFY(!own.url().isEmpty());
        QCOMPARE(backend::HeldBytes::total(), 0);
        for (const QByteArray& method : {QByteArray("GET"), QByteArray("HEAD")}) {
            Client client(own.url());
            client.send(head(method, "/storage/v1/object/public/" + bigFile));
            qint64 most = 0;
            const auto watch = [&] {
                most = std::max(most, backend::HeldBytes::total());
                return false;
            };
            QVERIFY(QTest::qWaitFor([&] { return watch() || client.socket.bytesAvailable() > 0; },
                                    20000));
            (void)QTest::qWaitFor(watch, 2000);
            QVERIFY2(most < 1024 * 1024, QByteArray::number(most));
            QCOMPARE(client.answers(1, method == "HEAD"), QList<int>{200});
            QVERIFY(client.lastHead.toLower().contains("content-length: " +
                                                       QByteArray::number(bigBytes.size())));
            QCOMPARE(client.lastBody.size(), method == "GET" ? bigBytes.size() : 0);
            if (method == "GET") QVERIFY(client.lastBody == bigBytes);
        }
        QVERIFY(QTest::qWaitFor([] { return backend::HeldBytes::total() == 0; }, 20000));
    }

    // A client that takes no byte of its answer for the idle time is dropped, and what the
    // server held for it goes: its connection does not wait on it for ever.
    void clientsThatTakeNothingAreDropped() {
        ServidorPropio own({{"VELKARO_HTTP_IDLE_TIMEOUT", "2"}});
        QVERIFY(!own.url().isEmpty());
        Client client(own.url());
        client.send(head("GET", "/storage/v1/object/public/" + bigFile));
        QVERIFY(QTest::qWaitFor([&] { return client.socket.bytesAvailable() > 0; }, 20000));
        QVERIFY(backend::HeldBytes::total() > 0);
        QVERIFY(QTest::qWaitFor([] { return backend::HeldBytes::total() == 0; }, 30000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                client.read();
                return client.socket.state() == QAbstractSocket::UnconnectedState;
            },
            20000));
        QVERIFY2(client.in.size() < bigBytes.size(), QByteArray::number(client.in.size()));
    }

    // A storage request is refused from its head, the answer coming while its body is not
    // sent: an upload on its key, bucket, path and type and on the bucket's rules for its
    // caller, a JSON request on its size.
    void uploadsAreJudgedBeforeTheirBody_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("caller"); // its header fields
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("says");
        const QByteArray key = "apikey: " + Backend::get().publishableKey.toUtf8();
        const QByteArray member = userFields();
        const QByteArray pdf = "application/pdf";
        const QString file = "/itinerario/" + uuid() + ".pdf";
        QTest::newRow("no key") << "descargas/x.bin" << QByteArray("x-nada: 1") << pdf << 401
                                << QByteArray("No API key");
        QTest::newRow("wrong key") << "descargas/x.bin" << QByteArray("apikey: sb_publishable_no")
                                   << pdf << 401 << QByteArray("Invalid API key");
        QTest::newRow("key only, public bucket")
            << "descargas/x.bin" << key << pdf << 403 << QByteArray("row-level security");
        QTest::newRow("no such bucket")
            << "no-existe/x.bin" << member << pdf << 404 << QByteArray("Bucket not found");
        QTest::newRow("empty path segment")
            << "archivos/a//b.bin" << member << pdf << 400 << QByteArray("Invalid key");
        QTest::newRow("another church's folder")
            << "archivos/" + uuid() + file << member << pdf << 403 << QByteArray("row-level");
        QTest::newRow("JSON request past 4 MiB")
            << "sign/archivos/" + church + file << member << QByteArray("application/json") << 413
            << QByteArray("Payload too large");
        QTest::newRow("not a media type")
            << "archivos/" + church + file << member << QByteArray("texto") << 400
            << QByteArray("Invalid Content-Type");
    }
    void uploadsAreJudgedBeforeTheirBody() {
        QFETCH(QString, path);
        QFETCH(QByteArray, caller);
        QFETCH(QByteArray, type);
        QFETCH(int, status);
        QFETCH(QByteArray, says);
        Client client;
        client.send(head("POST", "/storage/v1/object/" + path,
                         {caller, "Content-Type: " + type, "Content-Length: 40000000"}));
        QCOMPARE(client.answers(1), QList<int>{status});
        QVERIFY2(client.lastBody.contains(says), client.lastBody);
    }

    // An upload its caller may make still goes through, its body invited after the check.
    void allowedUploadsGoOn() {
        const QString path = "archivos/" + church + "/itinerario/" + uuid() + ".pdf";
        const QByteArray body(300 * 1024, 'p');
        Client client;
        client.send(head("POST", "/storage/v1/object/" + path,
                         {userFields(), "Content-Type: application/pdf", "Expect: 100-continue",
                          "Content-Length: " + QByteArray::number(body.size())}));
        QCOMPARE(client.answers(1), QList<int>{100});
        client.send(body);
        QCOMPARE(client.answers(1), QList<int>{200});
        QVERIFY(client.lastBody.contains(path.toUtf8()));
    }

    // Realtime frames a client does not read count toward the total until its socket goes.
    void unsentFramesCount() {
        ServidorPropio own({});
        QVERIFY(!own.url().isEmpty());
        QWebSocket socket;
        socket.setReadBufferSize(64 * 1024);
        QString url =
            own.url() + "/realtime/v1/websocket?vsn=1.0.0&apikey=" + Backend::get().publishableKey;
        socket.open(QUrl(url.replace(QLatin1String("http://"), QLatin1String("ws://"))));
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                                20000));
        // Each heartbeat's reply carries its long ref back: several MB the client leaves
        // unread, under the size at which a socket is dropped.
        const QString ref(900 * 1024, QLatin1Char('r'));
        for (int i = 0; i < 7; ++i)
            socket.sendTextMessage(QJsonDocument(QJsonObject{{"topic", "phoenix"},
                                                             {"event", "heartbeat"},
                                                             {"payload", QJsonObject()},
                                                             {"ref", ref}})
                                       .toJson(QJsonDocument::Compact));
        QVERIFY(QTest::qWaitFor([] { return backend::HeldBytes::total() > 1024 * 1024; }, 20000));
        socket.abort();
        QVERIFY(QTest::qWaitFor([] { return backend::HeldBytes::total() == 0; }, 20000));
    }

    // Past the server's total, a new request gets 503 with Retry-After; what a body stopped
    // short held is given back when its connection closes, and requests are served again.
    void pastTheTotalNewWorkGets503() {
        ServidorPropio own({{"VELKARO_MAX_HELD", QString::number(1024 * 1024)}});
        QVERIFY(!own.url().isEmpty());
        const QByteArray part(512 * 1024, ' ');
        auto stalled = std::make_unique<Client>(own.url());
        stalled->send(head("POST", "/rest/v1/canciones",
                           {userFields(), "Content-Type: application/json",
                            "Content-Length: " + QByteArray::number(1024 * 1024)}) +
                      part);
        QVERIFY(QTest::qWaitFor([] { return backend::HeldBytes::total() > 1024 * 1024; }, 20000));
        const QByteArray settings = head("GET", "/auth/v1/settings", {userFields()});
        Client refused(own.url());
        refused.send(settings);
        QCOMPARE(refused.answers(1), QList<int>{503});
        QVERIFY(refused.lastHead.contains("Retry-After: 1"));
        stalled.reset();
        QVERIFY(QTest::qWaitFor([] { return backend::HeldBytes::total() == 0; }, 20000));
        Client served(own.url());
        served.send(settings);
        QCOMPARE(served.answers(1), QList<int>{200});
    }
};

QTEST_GUILESS_MAIN(PruebaRetencion)
#include "tst_retencion.moc"
