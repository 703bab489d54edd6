#include "Backend.h"
#include "BaseLocal.h"
#include "MarcoCliente.h"
#include "ServidorPropio.h"
#include "backend/server/HeldBytes.h"
#include "backend/server/SpooledBody.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

// What the server holds for clients that send and do not read: pipelined requests wait for the
// answer before them to leave, stored files leave from disk as the client reads, uploads are
// judged before their body comes, answers and realtime frames a client does not take are
// bounded, and past an address's share or the server's total the address holding the most
// gives way, never another one.
class PruebaRetencion : public QObject {
    Q_OBJECT

    User ana;
    QString church;
    User beto; // another account, with a church of its own
    QString betoChurch;
    QString bigFile; // path under /storage/v1/object/public/
    QByteArray bigBytes;

    static QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    // One raw connection that reads only when told to, into a small buffer of its own: what
    // it does not read stays in the kernel and the server's socket.
    struct Client {
        QTcpSocket socket;
        QByteArray in;

        explicit Client(const QString& base = {}, const QHostAddress& from = {}) {
            const QUrl url(base.isEmpty() ? Backend::get().url : base);
            if (!from.isNull()) QVERIFY2(socket.bind(from), qPrintable(socket.errorString()));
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
        // Reads until `n` whole answers have come (to HEAD requests when `heads`), or the
        // connection closed; their statuses in order.
        QList<int> answers(int n, bool heads = false) {
            QList<int> statuses;
            (void)QTest::qWaitFor(
                [&] {
                    const bool closed = socket.state() == QAbstractSocket::UnconnectedState;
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
                    return statuses.size() == n || closed;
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
    static QByteArray fieldsOf(const User& who) {
        return "apikey: " + Backend::get().publishableKey.toUtf8() + "\r\nAuthorization: Bearer " +
               who.accessToken.toUtf8();
    }
    QByteArray userFields() const { return fieldsOf(ana); }
    int songsTitled(const QString& title) const { return ::songsTitled(ana, church, title); }

    // A body of `size` bytes that differs for each `seed`, so that one upload's bytes cannot
    // pass for another's.
    static QByteArray pattern(qint64 size, int seed) {
        QByteArray block(4096, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((i * 31 + seed * 131) & 0xFF);
        QByteArray out;
        out.reserve(size);
        // Each block carries its own number: a block out of place shows.
        for (qint64 n = 0; out.size() < size; ++n)
            out += QByteArray::number(n).rightJustified(12, '0') + block;
        out.truncate(size);
        return out;
    }
    static QByteArray md5(const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    }
    // This process's descriptors open on files under `dir` (the test's own server runs here).
    static QStringList openUnder(const QString& dir) {
        QStringList out;
        const QByteArray canonical = QFile::encodeName(QFileInfo(dir).canonicalFilePath()) + '/';
        // Read with readdir and readlink alone: this runs between turns of a busy event loop.
        DIR* fds = ::opendir("/proc/self/fd");
        if (!fds) return {QStringLiteral("/proc/self/fd unreadable")};
        while (const dirent* entry = ::readdir(fds)) {
            const QByteArray fd = QByteArray("/proc/self/fd/") + entry->d_name;
            char target[4096];
            const ssize_t n = ::readlink(fd.constData(), target, sizeof target);
            if (n > 0 && QByteArray(target, n).startsWith(canonical))
                out << QString::fromLocal8Bit(fd);
        }
        ::closedir(fds);
        return out;
    }
    // Waits for `done` while the event loop runs without a pause: the test's own server moves
    // bodies of tens of MB in this thread, which QTest::qWaitFor's naps between turns slow.
    static bool until(const std::function<bool()>& done, int ms) {
        QEventLoop loop;
        QElapsedTimer time;
        time.start();
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done() || time.elapsed() > ms) loop.quit();
        });
        check.start(5);
        if (!done()) loop.exec();
        return done();
    }
    // The bytes of a stored object as they lie on disk: its id is in the upload's answer.
    static QByteArray fileMd5(const QByteArray& answer) {
        const QString id = QJsonDocument::fromJson(answer).object().value("Id").toString();
        QFile f(QDir(Backend::get().all.value("VELKARO_STORAGE_DIR")).filePath("archivos/" + id));
        if (id.isEmpty() || !f.open(QIODevice::ReadOnly)) return "no file for " + answer;
        QCryptographicHash h(QCryptographicHash::Md5);
        h.addData(&f);
        return h.result();
    }
    QString uploadPath() const { return "archivos/" + church + "/itinerario/" + uuid() + ".pdf"; }
    // A server of the test's own whose upload bodies take at most `bound` bytes of disk
    // together, in a folder of the test's.
    struct SmallDisk {
        QTemporaryDir spool;
        ServidorPropio server;

        explicit SmallDisk(qint64 bound)
            : server({{"VELKARO_SPOOL_DIR", spool.filePath("cuerpos")},
                      {"VELKARO_MAX_SPOOLED", QString::number(bound)}}) {}
        QString url() const { return spool.isValid() ? server.url() : QString(); }
    };

    // The head of `who`'s upload of `length` bytes to `path`, which waits to be invited.
    static QByteArray uploadHead(const User& who, const QString& path, qint64 length) {
        return head("POST", "/storage/v1/object/" + path,
                    {fieldsOf(who), "Content-Type: application/pdf", "Expect: 100-continue",
                     "Content-Length: " + QByteArray::number(length)});
    }

    // Uploads under way, each held open short of its last byte. While `trickle` runs, a few more
    // bytes of each come every tenth of a second, so that none stalls.
    struct Uploads {
        std::vector<std::unique_ptr<Client>> clients;
        std::vector<qint64> lengths;
        std::vector<qint64> sent;
        QTimer trickle;

        Uploads() {
            QObject::connect(&trickle, &QTimer::timeout, &trickle, [this] {
                for (size_t i = 0; i < clients.size(); ++i)
                    if (clients[i]->socket.state() == QAbstractSocket::ConnectedState)
                        send(i, std::min<qint64>(64, lengths[i] - 1 - sent[i]));
            });
            trickle.setInterval(100);
        }
        // Announces `who`'s upload of `length` bytes from `from`; true once it is invited in and
        // its first byte sent.
        bool add(const QString& base, const QHostAddress& from, const User& who,
                 const QString& path, qint64 length) {
            clients.push_back(std::make_unique<Client>(base, from));
            lengths.push_back(length);
            sent.push_back(0);
            clients.back()->send(uploadHead(who, path, length));
            if (clients.back()->answers(1) != QList<int>{100}) return false;
            send(clients.size() - 1, 1);
            return true;
        }
        void send(size_t i, qint64 n) {
            if (n <= 0) return;
            clients[i]->send(QByteArray(n, '%'));
            sent[i] += n;
        }
        // What each one's client was told, in order: one still under way is sent whole first
        // (200 once stored); a 503 that does not say when to come back, or none, counts as 0.
        QList<int> outcomes() {
            QList<int> out;
            for (size_t i = 0; i < clients.size(); ++i) {
                Client& c = *clients[i];
                c.read();
                if (c.in.isEmpty() && c.socket.state() == QAbstractSocket::ConnectedState)
                    send(i, lengths[i] - sent[i]);
                const QList<int> answer = c.answers(1);
                const bool told = !answer.isEmpty() &&
                                  (answer.first() != 503 || c.lastHead.contains("Retry-After: 1"));
                out << (told ? answer.first() : 0);
            }
            return out;
        }
    };
    // Reads a stored object back as its owner, from the test's own server.
    QByteArray storedMd5(const QString& base, const QString& path) const {
        const Answer a =
            requestFrom(QHostAddress::LocalHost, "GET", "/storage/v1/object/authenticated/" + path,
                        {}, {{"Authorization", "Bearer " + ana.accessToken.toUtf8()}}, base);
        return a.status == 200 ? md5(a.body) : QByteArray::number(a.status);
    }

private Q_SLOTS:
    void initTestCase() {
        ana = signUpConfirmed("Ana");
        church = createChurch(ana, "Iglesia de los que no leen");
        QVERIFY(!church.isEmpty());
        beto = signUpConfirmed("Beto");
        betoChurch = createChurch(beto, "Iglesia de los que suben");
        QVERIFY(!betoChurch.isEmpty());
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
        // One worker takes requests in the order they are handed to it: had the insert been
        // handed on with the download, it would be done before a later count.
        ServidorPropio own({{"VELKARO_POOL_SIZE", "1"}});
        QVERIFY(!own.url().isEmpty());
        const QString title = "Detrás de la descarga " + uuid();
        const QByteArray row =
            QJsonDocument(QJsonObject{{"id", uuid()}, {"iglesia_id", church}, {"titulo", title}})
                .toJson(QJsonDocument::Compact);
        Client client(own.url());
        client.send(head("GET", "/storage/v1/object/public/" + bigFile) +
                    head("POST", "/rest/v1/canciones",
                         {userFields(), "Content-Type: application/json",
                          "Content-Length: " + QByteArray::number(row.size())}) +
                    row);
        // The download has begun; while it waits in the client's buffers, the insert waits.
        QVERIFY(QTest::qWaitFor([&] { return client.socket.bytesAvailable() > 0; }, 20000));
        const auto counted = [&] {
            const Answer a = requestFrom(
                QHostAddress::LocalHost, "GET",
                "/rest/v1/canciones?select=id&titulo=eq." + QUrl::toPercentEncoding(title), {},
                {{"Authorization", "Bearer " + ana.accessToken.toUtf8()}}, own.url());
            return a.status == 200 ? a.array().size() : -1;
        };
        QCOMPARE(counted(), 0);
        QCOMPARE(client.answers(2), (QList<int>{200, 201}));
        QCOMPARE(counted(), 1);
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

    // Only bytes really held count: bodies announced and not sent hold nothing, and the
    // address holding the most, past its share (half the total here), loses its biggest
    // holders while another address is served.
    void theAddressHoldingTheMostGivesWay() {
        constexpr qint64 total = 1024 * 1024;
        ServidorPropio own({{"VELKARO_MAX_HELD", QString::number(total)}});
        QVERIFY(!own.url().isEmpty());
        const QHostAddress greedy("127.0.0.2");
        const QHostAddress other("127.0.0.3");
        const auto post = [&](qint64 length) {
            return head("POST", "/rest/v1/canciones",
                        {userFields(), "Content-Type: application/json", "Expect: 100-continue",
                         "Content-Length: " + QByteArray::number(length)});
        };
        const auto servedFrom = [&](const QHostAddress& from) {
            Client c(own.url(), from);
            c.send(head("GET", "/auth/v1/settings", {userFields()}));
            return c.answers(1);
        };

        // Heads announcing all the total leaves, then one body byte each.
        std::vector<std::unique_ptr<Client>> announced;
        for (qint64 gap = total; gap > 4096 && announced.size() < 8;
             gap = total - backend::HeldBytes::total()) {
            announced.push_back(std::make_unique<Client>(own.url(), greedy));
            announced.back()->send(post(std::min<qint64>(256 * 1024, gap)));
            QCOMPARE(announced.back()->answers(1), QList<int>{100});
        }
        for (const auto& c : announced)
            c->send("[");
        QCOMPARE(servedFrom(other), QList<int>{200});
        QCOMPARE(servedFrom(greedy), QList<int>{200});
        QVERIFY2(backend::HeldBytes::total() < total / 2,
                 QByteArray::number(backend::HeldBytes::total()));
        announced.clear();

        // Bodies that really come, past the greedy address's share: its biggest holders go
        // until it holds no more than its share, and the other address is served.
        std::vector<std::unique_ptr<Client>> sending;
        for (int i = 0; i < 3; ++i) {
            sending.push_back(std::make_unique<Client>(own.url(), greedy));
            sending.back()->send(post(300 * 1024));
            QCOMPARE(sending.back()->answers(1), QList<int>{100});
        }
        for (const auto& c : sending)
            c->send(QByteArray(290 * 1024, ' '));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::count_if(sending.begin(), sending.end(), [](const auto& c) {
                           return c->socket.state() != QAbstractSocket::ConnectedState;
                       }) >= 2;
            },
            20000));
        QVERIFY2(backend::HeldBytes::total() <= total / 2,
                 QByteArray::number(backend::HeldBytes::total()));
        QCOMPARE(servedFrom(other), QList<int>{200});
        sending.clear();
        QVERIFY(QTest::qWaitFor([] { return backend::HeldBytes::total() == 0; }, 20000));
    }

    // A connection that gives way while a request of its own is still with a worker answers that
    // request first, then tells the one behind it, whose bytes it let go, to come back.
    void aConnectionGivingWayAnswersWhatItOwes() {
        constexpr qint64 share = 128 * 1024;
        ServidorPropio own({{"VELKARO_MAX_HELD_PER_ADDRESS", QString::number(share)}});
        QVERIFY(!own.url().isEmpty());
        const QString id = uuid();
        QCOMPARE(requestJson("POST", "/rest/v1/canciones",
                             QJsonObject{{"id", id}, {"iglesia_id", church}, {"titulo", "Antes"}},
                             ana.accessToken)
                     .status,
                 201);
        // The test holds the song's row: its update waits at a worker.
        BaseLocal base;
        QVERIFY2(base.problema().isEmpty(), qPrintable(base.problema()));
        const auto lock =
            base.bloquearCon("select 1 from canciones where id = '" + id + "' for update");
        QVERIFY(lock);
        const QString title = "Después " + uuid();
        const QByteArray change =
            QJsonDocument(QJsonObject{{"titulo", title}}).toJson(QJsonDocument::Compact);
        const QByteArray next(300 * 1024, ' ');
        Client client(own.url(), QHostAddress("127.0.0.2"));
        client.send(head("PATCH", "/rest/v1/canciones?id=eq." + id,
                         {userFields(), "Content-Type: application/json",
                          "Content-Length: " + QByteArray::number(change.size())}) +
                    change +
                    head("POST", "/rest/v1/canciones",
                         {userFields(), "Content-Type: application/json",
                          "Content-Length: " + QByteArray::number(next.size())}) +
                    next.first(96 * 1024));
        // The next request's bytes wait behind the update, held; past the share, let go.
        QVERIFY(until([] { return backend::HeldBytes::total() >= 96 * 1024; }, 20000));
        client.send(next.sliced(96 * 1024));
        QVERIFY(until([] { return backend::HeldBytes::total() == 0; }, 20000));
        QVERIFY(BaseLocal::soltar(*lock));
        QCOMPARE(client.answers(2), (QList<int>{204, 503}));
        QVERIFY2(client.lastHead.contains("Retry-After: 1"), client.lastHead);
        QCOMPARE(songsTitled(title), 1);
    }

    // A request refused at its head because its address holds its share lets go at once of the
    // body sent with it, so that no body of its address gives way for it, and its connection,
    // chosen to give way all the same, writes the 503 before it closes: a client that finds its
    // connection just closed does not come back.
    void aRefusalIsAnsweredBeforeItsConnectionCloses_data() {
        QTest::addColumn<qint64>("share");
        QTest::addColumn<qint64>("held");    // by a member's body under way at the same address
        QTest::addColumn<qint64>("refused"); // the refused body's length, all sent with its head
        QTest::addColumn<bool>("keyless");   // the refused request names no caller: it goes first
        constexpr qint64 kib = 1024;
        QTest::newRow("beside a bigger body") << 128 * kib << 100 * kib << 64 * kib << false;
        QTest::newRow("bigger than the body beside it")
            << 64 * kib << 30 * kib << 100 * kib << false;
        QTest::newRow("its answer alone past the share")
            << 64 * kib << 64 * kib - 100 << qint64(1000) << true;
    }
    void aRefusalIsAnsweredBeforeItsConnectionCloses() {
        QFETCH(qint64, share);
        QFETCH(qint64, held);
        QFETCH(qint64, refused);
        QFETCH(bool, keyless);
        ServidorPropio own({{"VELKARO_MAX_HELD_PER_ADDRESS", QString::number(share)}});
        QVERIFY(!own.url().isEmpty());
        const QHostAddress from("127.0.0.2");
        const QString title = "Junto al rechazo " + uuid();
        QByteArray row =
            QJsonDocument(QJsonObject{{"id", uuid()}, {"iglesia_id", church}, {"titulo", title}})
                .toJson(QJsonDocument::Compact);
        row += QByteArray(held + 1 - row.size(), ' ');
        Client member(own.url(), from);
        member.send(head("POST", "/rest/v1/canciones",
                         {userFields(), "Content-Type: application/json",
                          "Content-Length: " + QByteArray::number(row.size())}) +
                    row.chopped(1));
        QVERIFY(until([&] { return backend::HeldBytes::total() >= held; }, 20000));
        QByteArray change =
            QJsonDocument(QJsonObject{{"titulo", "Rechazado"}}).toJson(QJsonDocument::Compact);
        change += QByteArray(refused - change.size(), ' ');
        Client next(own.url(), from);
        next.send(head("PATCH", "/rest/v1/canciones?id=eq." + uuid(),
                       {keyless ? QByteArray("x-nada: 1") : userFields(),
                        "Content-Type: application/json",
                        "Content-Length: " + QByteArray::number(change.size())}) +
                  change);
        QCOMPARE(next.answers(1), QList<int>{503});
        QVERIFY2(next.lastHead.contains("Retry-After: 1"), next.lastHead);
        // The member's body kept its room: its last byte makes it whole, and it is stored.
        member.send(row.last(1));
        QCOMPARE(member.answers(1), QList<int>{201});
        QCOMPARE(songsTitled(title), 1);
    }

    // Connections of one address, each sending two requests with their bodies at once, pass its
    // share together: every request is answered or told to come back, and no connection closes
    // without saying why.
    void connectionsOfOneAddressAreAllAnswered() {
        ServidorPropio own({{"VELKARO_MAX_HELD_PER_ADDRESS", QString::number(128 * 1024)}});
        QVERIFY(!own.url().isEmpty());
        QByteArray change =
            QJsonDocument(QJsonObject{{"titulo", "Nadie"}}).toJson(QJsonDocument::Compact);
        change += QByteArray(70 * 1024 - change.size(), ' ');
        const QByteArray request = head("PATCH", "/rest/v1/canciones?id=eq." + uuid(),
                                        {userFields(), "Content-Type: application/json",
                                         "Content-Length: " + QByteArray::number(change.size())}) +
                                   change;
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < 20; ++i)
            clients.push_back(std::make_unique<Client>(own.url(), QHostAddress("127.0.0.2")));
        for (const auto& c : clients)
            c->send(request + request);
        int comeBack = 0;
        for (const auto& c : clients) {
            const QList<int> statuses = c->answers(2);
            const QByteArray seen = QByteArray::number(statuses.size()) + " answers: " + c->in;
            QVERIFY2(!statuses.isEmpty(), seen);
            for (const int status : statuses)
                QVERIFY2(status == 204 || status == 503, seen);
            // Fewer answers than requests: the last one says why.
            if (statuses.size() < 2) QCOMPARE(statuses.last(), 503);
            if (statuses.last() == 503) QVERIFY2(c->lastHead.contains("Retry-After: 1"), seen);
            comeBack += int(statuses.count(503));
        }
        QVERIFY(comeBack > 0);
    }

    // An address holding near its share gets 503 for a new body or realtime socket of its own
    // (a socket holds the 64 KiB it reads ahead); another address is taken.
    void anAddressAtItsShareWaits_data() {
        QTest::addColumn<bool>("sameAddress");
        QTest::addColumn<bool>("webSocket");
        QTest::addColumn<int>("status");
        QTest::newRow("a body, same address") << true << false << 503;
        QTest::newRow("a body, another address") << false << false << 100;
        QTest::newRow("a WebSocket, same address") << true << true << 503;
        QTest::newRow("a WebSocket, another address") << false << true << 101;
    }
    void anAddressAtItsShareWaits() {
        QFETCH(bool, sameAddress);
        QFETCH(bool, webSocket);
        QFETCH(int, status);
        ServidorPropio own({{"VELKARO_MAX_HELD", QString::number(64 * 1024 * 1024)},
                            {"VELKARO_MAX_HELD_PER_ADDRESS", QString::number(1024 * 1024)}});
        QVERIFY(!own.url().isEmpty());
        // 32 KiB under its share, once the body's last byte but one came.
        constexpr qint64 length = 992 * 1024;
        const QHostAddress holder("127.0.0.2");
        Client stalled(own.url(), holder);
        stalled.send(head("POST", "/rest/v1/canciones",
                          {userFields(), "Content-Type: application/json",
                           "Content-Length: " + QByteArray::number(length)}) +
                     QByteArray(length - 1, ' '));
        QVERIFY(QTest::qWaitFor([&] { return backend::HeldBytes::total() >= length - 1; }, 20000));
        Client next(own.url(), sameAddress ? holder : QHostAddress("127.0.0.3"));
        if (webSocket)
            next.send(saludoWebSocket("/realtime/v1/websocket?vsn=1.0.0&apikey=" +
                                      Backend::get().publishableKey.toUtf8()));
        else
            next.send(head("POST", "/rest/v1/canciones",
                           {userFields(), "Content-Type: application/json", "Expect: 100-continue",
                            "Content-Length: 65536"}));
        QCOMPARE(next.answers(1, webSocket), QList<int>{status});
        if (status == 503) QVERIFY(next.lastHead.contains("Retry-After: 1"));
        QCOMPARE(stalled.socket.state(), QAbstractSocket::ConnectedState);
    }

    // A JSON body is bounded however it is framed: storage's JSON paths take 4 MiB in chunks as
    // with a length.
    void chunkedJsonBodiesAreBounded() {
        const QString path = "/storage/v1/object/sign/archivos/" + church + "/x.pdf";
        Client client;
        client.send(
            head("POST", path,
                 {userFields(), "Content-Type: application/json", "Transfer-Encoding: chunked"}));
        const QByteArray chunk(256 * 1024, ' ');
        for (int i = 0; i < 20 && client.socket.state() == QAbstractSocket::ConnectedState; ++i)
            client.send(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        QCOMPARE(client.answers(1), QList<int>{413});
        QVERIFY2(client.lastBody.contains("Payload too large"), client.lastBody);
    }

    // A realtime client that takes none of its frames is dropped after the idle time, however
    // many frames (pongs here) it sends meanwhile; no other timeout may end it first.
    void webSocketsThatTakeNothingAreDropped() {
        ServidorPropio own(
            {{"VELKARO_HTTP_IDLE_TIMEOUT", "2"}, {"VELKARO_REALTIME_JOIN_TIMEOUT", "600"}});
        QVERIFY(!own.url().isEmpty());
        Client client(own.url());
        client.send(saludoWebSocket("/realtime/v1/websocket?vsn=1.0.0&apikey=" +
                                    Backend::get().publishableKey.toUtf8()));
        // Heartbeats whose replies carry back their long refs: megabytes left unread.
        const QByteArray ref(900 * 1024, 'r');
        for (int i = 0; i < 7; ++i)
            client.send(marcoCliente(0x81, "{\"topic\":\"phoenix\",\"event\":\"heartbeat\","
                                           "\"payload\":{},\"ref\":\"" +
                                               ref + "\"}"));
        QVERIFY(QTest::qWaitFor([] { return backend::HeldBytes::total() > 1024 * 1024; }, 20000));
        QTimer pongs;
        QObject::connect(&pongs, &QTimer::timeout, &client.socket,
                         [&] { client.send(marcoCliente(0x8A, {})); });
        pongs.start(200);
        QVERIFY(QTest::qWaitFor([] { return backend::HeldBytes::total() == 0; }, 30000));
        QVERIFY(QTest::qWaitFor(
            [&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }, 20000));
    }

    // One answer is bounded before it is built: rows past VELKARO_MAX_ANSWER bytes get a clear
    // 400, and a write whose rows would come back past it is undone; fewer rows go through.
    void answersPastTheirBoundAreRefused() {
        ServidorPropio own({{"VELKARO_MAX_ANSWER", "100000"}});
        QVERIFY(!own.url().isEmpty());
        const QString tag = uuid();
        const Headers member{{"Authorization", "Bearer " + ana.accessToken.toUtf8()},
                             {"Content-Type", "application/json"}};
        QJsonArray rows;
        for (int i = 0; i < 3; ++i)
            rows.append(QJsonObject{{"id", uuid()},
                                    {"iglesia_id", church},
                                    {"titulo", tag},
                                    {"letra", QString(40000, QLatin1Char('l'))}});
        const QByteArray body = QJsonDocument(rows).toJson(QJsonDocument::Compact);
        const auto from = [&](const QByteArray& method, const QString& path, const QByteArray& sent,
                              Headers h) {
            return requestFrom(QHostAddress::LocalHost, method, path, sent, h, own.url());
        };
        Headers representation = member;
        representation.append({QByteArray("Prefer"), QByteArray("return=representation")});
        Answer a = from("POST", "/rest/v1/canciones", body, representation);
        QCOMPARE(a.status, 400);
        QVERIFY2(a.object().value("message").toString().contains("100000"), a.body);
        QCOMPARE(songsTitled(tag), 0);
        QCOMPARE(from("POST", "/rest/v1/canciones", body, member).status, 201);
        const QString byTag = "/rest/v1/canciones?titulo=eq." + tag;
        a = from("GET", byTag + "&select=*", {}, member);
        QCOMPARE(a.status, 400);
        QCOMPARE(a.object().value("code").toString(), QStringLiteral("54000"));
        a = from("GET", byTag + "&select=titulo", {}, member);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.array().size(), 3);
        QCOMPARE(from("GET", byTag + "&select=*&limit=2", {}, member).status, 200);
    }

    // Uploads from one address under way side by side, each under the cap and together past
    // the address's share, are all stored whole: their bodies wait on disk as they come, in
    // files of the server's user alone, and the disk is given back when they are done.
    void honestUploadsAreAllStored_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("size");
        QTest::newRow("3 x 48 MB") << 3 << qint64(48'000'000);
        QTest::newRow("60 x 5 MB") << 60 << qint64(5'000'000);
    }
    void honestUploadsAreAllStored() {
        QFETCH(int, count);
        QFETCH(qint64, size);
        QTemporaryDir spool;
        QVERIFY(spool.isValid());
        const QString spoolDir = spool.filePath("cuerpos");
        ServidorPropio own({{"VELKARO_SPOOL_DIR", spoolDir}});
        QVERIFY(!own.url().isEmpty());
        struct stat dir {};
        QCOMPARE(::stat(qPrintable(spoolDir), &dir), 0);
        QCOMPARE(dir.st_mode & 0777, mode_t(0700));
        std::vector<std::unique_ptr<Client>> clients;
        QStringList paths;
        QList<QByteArray> sums;
        QByteArray lastBytes;
        // Every body under way at once: all but its last byte sent and taken in, then the rest.
        for (int i = 0; i < count; ++i) {
            const QByteArray body = pattern(size, i);
            sums << md5(body);
            lastBytes += body.back();
            paths << uploadPath();
            clients.push_back(std::make_unique<Client>(own.url()));
            clients.back()->send(head("POST", "/storage/v1/object/" + paths.back(),
                                      {userFields(), "Content-Type: application/pdf",
                                       "Content-Length: " + QByteArray::number(size)}) +
                                 body.chopped(1));
        }
        QVERIFY(until(
            [&] {
                return std::all_of(clients.begin(), clients.end(), [](const auto& c) {
                    return c->socket.bytesToWrite() == 0 ||
                           c->socket.state() != QAbstractSocket::ConnectedState;
                });
            },
            300000));
        for (int i = 0; i < count; ++i)
            clients[size_t(i)]->send(lastBytes.mid(i, 1));
        // While they come, the server holds buffers, not bodies; the bodies' files are its
        // user's alone.
        qint64 most = 0;
        bool sawPrivateFile = false;
        QStringList notPrivate;
        const auto done = [&](Client& c) {
            return c.socket.state() != QAbstractSocket::ConnectedState ||
                   c.socket.peek(12).startsWith("HTTP/1.1");
        };
        QVERIFY(until(
            [&] {
                most = std::max(most, backend::HeldBytes::total());
                for (const QString& fd : openUnder(spoolDir)) {
                    struct stat st {};
                    if (::stat(qPrintable(fd), &st) != 0) continue; // closed meanwhile
                    if ((st.st_mode & 0777) != 0600) notPrivate << fd;
                    sawPrivateFile = true;
                }
                return std::all_of(clients.begin(), clients.end(),
                                   [&](const auto& c) { return done(*c); });
            },
            300000));
        for (int i = 0; i < count; ++i) {
            QCOMPARE(clients[size_t(i)]->answers(1), QList<int>{200});
            QVERIFY2(clients[size_t(i)]->lastBody.contains(paths[i].toUtf8()),
                     clients[size_t(i)]->lastBody);
            QCOMPARE(fileMd5(clients[size_t(i)]->lastBody), sums[i]);
        }
        QVERIFY2(most < 64 * 1024 * 1024, QByteArray::number(most));
        QVERIFY(sawPrivateFile);
        QCOMPARE(notPrivate, QStringList());
        // And served back as stored.
        QCOMPARE(storedMd5(own.url(), paths.last()), sums.last());
        clients.clear();
        QVERIFY(QTest::qWaitFor([&] { return backend::SpooledBody::used() == 0; }, 20000));
        QCOMPARE(openUnder(spoolDir), QStringList());
        QCOMPARE(QDir(spoolDir).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Clients with no key holding a body just under 4 MiB on each of 64 addresses, the total
    // all but full, do not cost an honest upload from another address: theirs give way, each
    // told so before its connection ends.
    void uploadsBesideKeylessHoldersAreStored() {
        QTemporaryDir spool;
        QVERIFY(spool.isValid());
        ServidorPropio own({{"VELKARO_SPOOL_DIR", spool.filePath("cuerpos")}});
        QVERIFY(!own.url().isEmpty());
        constexpr qint64 length = 4 * 1024 * 1024;
        std::vector<std::unique_ptr<Client>> holders;
        for (int i = 0; i < 64; ++i) {
            holders.push_back(
                std::make_unique<Client>(own.url(), QHostAddress(QHostAddress(0x7F000002 + i))));
            holders.back()->send(head("POST", "/rest/v1/canciones",
                                      {"Content-Type: application/json",
                                       "Content-Length: " + QByteArray::number(length)}) +
                                 QByteArray(length - 1, ' '));
        }
        QVERIFY(until([&] { return backend::HeldBytes::total() >= 64 * (length - 1) - 64 * 1024; },
                      120000));
        const QString path = uploadPath();
        const QByteArray body = pattern(5'000'000, 7);
        Client honest(own.url());
        honest.send(head("POST", "/storage/v1/object/" + path,
                         {userFields(), "Content-Type: application/pdf",
                          "Content-Length: " + QByteArray::number(body.size())}) +
                    body);
        QVERIFY(until([&] { return honest.socket.bytesAvailable() > 0; }, 120000));
        QCOMPARE(honest.answers(1), QList<int>{200});
        QCOMPARE(storedMd5(own.url(), path), md5(body));
        // Those that gave way were answered first.
        int gaveWay = 0;
        for (const auto& h : holders) {
            h->read();
            if (h->socket.state() == QAbstractSocket::ConnectedState && h->in.isEmpty()) continue;
            QCOMPARE(h->answers(1), QList<int>{503});
            QVERIFY(h->lastHead.contains("Retry-After: 1"));
            ++gaveWay;
        }
        QVERIFY(gaveWay > 0);
    }

    // An upload's file on disk goes however its request ends, and the disk's room with it.
    void spooledBodiesGoHoweverTheirRequestEnds_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("whole");  // the whole body is sent
        QTest::addColumn<bool>("hangUp"); // the client goes before its answer
        QTest::addColumn<int>("status");
        QTest::newRow("answered") << QByteArray("application/pdf") << true << false << 200;
        QTest::newRow("refused after its body")
            << QByteArray("multipart/form-data; boundary=xyz") << true << false << 400;
        QTest::newRow("timed out") << QByteArray("application/pdf") << false << false << 408;
        QTest::newRow("client gone") << QByteArray("application/pdf") << false << true << 0;
    }
    void spooledBodiesGoHoweverTheirRequestEnds() {
        QFETCH(QByteArray, type);
        QFETCH(bool, whole);
        QFETCH(bool, hangUp);
        QFETCH(int, status);
        QTemporaryDir spool;
        QVERIFY(spool.isValid());
        const QString spoolDir = spool.filePath("cuerpos");
        ServidorPropio own({{"VELKARO_SPOOL_DIR", spoolDir}, {"VELKARO_HTTP_BODY_TIMEOUT", "1"}});
        QVERIFY(!own.url().isEmpty());
        const QByteArray body = pattern(3 * 1024 * 1024, 1);
        Client client(own.url());
        client.send(head("POST", "/storage/v1/object/" + uploadPath(),
                         {userFields(), "Content-Type: " + type,
                          "Content-Length: " + QByteArray::number(body.size())}) +
                    (whole ? body : body.first(body.size() / 2)));
        // The body is on disk before the request ends.
        QVERIFY(until([] { return backend::SpooledBody::used() > 0; }, 60000));
        QCOMPARE(openUnder(spoolDir).size(), 1);
        if (hangUp)
            client.socket.abort();
        else
            QCOMPARE(client.answers(1), QList<int>{status});
        QVERIFY2(
            until(
                [&] { return backend::SpooledBody::used() == 0 && openUnder(spoolDir).isEmpty(); },
                20000),
            qPrintable(openUnder(spoolDir).join(' ')));
        QCOMPARE(QDir(spoolDir).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A spool folder shared with others (mode 1777, as /var/tmp is) keeps its mode and what
    // others keep there: the server spools in a private folder of its own inside it, cleans only
    // that one, and does not start where that folder's name leads to another.
    void aSharedSpoolFolderIsLeftAsItWas() {
        QTemporaryDir shared;
        QVERIFY(shared.isValid());
        QCOMPARE(::chmod(qPrintable(shared.path()), 01777), 0);
        const auto write = [](const QString& file, const QByteArray& bytes) {
            QFile f(file);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        const auto contents = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(gone)");
        };
        const auto mode = [](const QString& path) {
            struct stat st {};
            return ::lstat(qPrintable(path), &st) == 0 ? st.st_mode : mode_t(0);
        };
        const QString foreign = shared.filePath("cuerpo-x");
        QVERIFY(write(foreign, "de otro"));
        const auto untouched = [&] {
            return mode(shared.path()) == (S_IFDIR | 01777) && contents(foreign) == "de otro";
        };
        const QMap<QString, QString> settings{{"VELKARO_SPOOL_DIR", shared.path()}};
        QString ownFolder;
        {
            ServidorPropio own(settings);
            QVERIFY(!own.url().isEmpty());
            const QByteArray body = pattern(64 * 1024, 9);
            Client client(own.url());
            client.send(head("POST", "/storage/v1/object/" + uploadPath(),
                             {userFields(), "Content-Type: application/pdf",
                              "Content-Length: " + QByteArray::number(body.size())}) +
                        body);
            QCOMPARE(client.answers(1), QList<int>{200});
            QCOMPARE(fileMd5(client.lastBody), md5(body));
            QVERIFY(untouched());
            // Its own folder is the one other entry: a folder its user alone may enter.
            QStringList others =
                QDir(shared.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            others.removeOne("cuerpo-x");
            QCOMPARE(others.size(), 1);
            ownFolder = shared.filePath(others.first());
            QCOMPARE(mode(ownFolder), mode_t(S_IFDIR | 0700));
        }
        // What a crash left in its own folder goes at the next start.
        QVERIFY(write(ownFolder + "/cuerpo-viejo", "restos"));
        QVERIFY(!ServidorPropio(settings).url().isEmpty());
        QVERIFY(!QFileInfo::exists(ownFolder + "/cuerpo-viejo"));
        QVERIFY(untouched());
        // Its folder's name made a link to another folder: it neither starts nor changes that one.
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString left = elsewhere.filePath("cuerpo-z");
        QVERIFY(write(left, "ajeno"));
        QVERIFY(QDir(ownFolder).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), ownFolder));
        const mode_t elsewhereMode = mode(elsewhere.path());
        QVERIFY(ServidorPropio(settings).url().isEmpty());
        QCOMPARE(contents(left), QByteArray("ajeno"));
        QCOMPARE(mode(elsewhere.path()), elsewhereMode);
        QVERIFY(untouched());
    }

    // Upload bodies on disk take at most VELKARO_MAX_SPOOLED together: one announced past the
    // room left is told to come back before a byte of it is read, and a chunked one that
    // outgrows it is cut off with the same answer.
    void uploadsPastTheDiskBoundWait_data() {
        QTest::addColumn<qint64>("heldByAnother"); // announced by an upload under way
        QTest::addColumn<qint64>("length");        // 0: chunked
        QTest::addColumn<int>("status");
        constexpr qint64 kib = 1024;
        QTest::newRow("within the room") << qint64(0) << 512 * kib << 200;
        QTest::newRow("announced past it") << qint64(0) << 2048 * kib << 503;
        QTest::newRow("past what another left") << 768 * kib << 512 * kib << 503;
        QTest::newRow("chunked past it") << qint64(0) << qint64(0) << 503;
    }
    void uploadsPastTheDiskBoundWait() {
        QFETCH(qint64, heldByAnother);
        QFETCH(qint64, length);
        QFETCH(int, status);
        const SmallDisk own(1024 * 1024);
        QVERIFY(!own.url().isEmpty());
        const auto upload = [&](qint64 size) {
            return head("POST", "/storage/v1/object/" + uploadPath(),
                        {userFields(), "Content-Type: application/pdf", "Expect: 100-continue",
                         size > 0 ? "Content-Length: " + QByteArray::number(size)
                                  : QByteArray("Transfer-Encoding: chunked")});
        };
        Client another(own.url());
        // Its body keeps coming, a byte at a time, from the new upload's address: it holds its
        // room.
        QTimer moving;
        QObject::connect(&moving, &QTimer::timeout, &another.socket, [&] { another.send("%"); });
        if (heldByAnother > 0) {
            another.send(upload(heldByAnother));
            QCOMPARE(another.answers(1), QList<int>{100});
            moving.start(100);
        }
        Client client(own.url());
        client.send(upload(length));
        const QList<int> first = client.answers(1);
        if (status == 200 || length == 0) {
            QCOMPARE(first, QList<int>{100});
            if (length > 0) {
                client.send(pattern(length, 2));
            } else {
                const QByteArray chunk = pattern(256 * 1024, 3);
                for (int i = 0; i < 8 && client.socket.state() == QAbstractSocket::ConnectedState;
                     ++i)
                    client.send(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
                client.send("0\r\n\r\n");
            }
            QCOMPARE(client.answers(1), QList<int>{status});
        } else {
            QCOMPARE(first, QList<int>{status});
        }
        if (status == 503) QVERIFY2(client.lastHead.contains("Retry-After: 1"), client.lastHead);
        QCOMPARE(another.socket.state(), QAbstractSocket::ConnectedState);
    }

    // With the disk bound full, bodies that hold its room give way to a new upload: one that
    // moved no byte for 2 s, to its own address or account; one of an address or account holding
    // more than its share while another waits, however its bytes keep coming; the biggest first.
    // Each is told to come back, no more give way than the new upload needs, and the others go
    // on. In each row only one of these rules makes the room.
    void bodiesHoldingTheDiskGiveWay_data() {
        QTest::addColumn<QList<qint64>>("held"); // KiB, by one member's bodies from .2
        QTest::addColumn<bool>("trickles");      // the held bodies keep coming
        QTest::addColumn<bool>("sameAccount");   // the new upload is the holder's, else another's
        QTest::addColumn<QString>("from");       // the new upload's address
        QTest::addColumn<QList<int>>("told");    // what each held body's client is told
        const QList<qint64> halves{512, 512};
        // Which of two like bodies goes is not told: either may.
        const QList<int> either{};
        QTest::newRow("stalled, to its own address and account")
            << halves << false << true << QStringLiteral("127.0.0.2") << either;
        QTest::newRow("address past its share, still coming, same account")
            << halves << true << true << QStringLiteral("127.0.0.3") << either;
        QTest::newRow("account past its share, still coming, same address")
            << halves << true << false << QStringLiteral("127.0.0.2") << either;
        QTest::newRow("the biggest first, of an address and account past their shares")
            << QList<qint64>{768, 64, 64, 64, 64} << true << false << QStringLiteral("127.0.0.3")
            << QList<int>{503, 200, 200, 200, 200};
    }
    void bodiesHoldingTheDiskGiveWay() {
        QFETCH(QList<qint64>, held);
        QFETCH(bool, trickles);
        QFETCH(bool, sameAccount);
        QFETCH(QString, from);
        QFETCH(QList<int>, told);
        constexpr qint64 kib = 1024;
        const SmallDisk own(1024 * kib);
        QVERIFY(!own.url().isEmpty());
        // One member's bodies take all the room.
        Uploads holders;
        for (const qint64 size : held)
            QVERIFY(
                holders.add(own.url(), QHostAddress("127.0.0.2"), ana, uploadPath(), size * kib));
        QCOMPARE(backend::SpooledBody::used(), 1024 * kib);
        if (trickles) holders.trickle.start();
        // The new upload, sent again as its answers say until it is stored.
        const User& who = sameAccount ? ana : beto;
        const QByteArray body = pattern(256 * kib, 5);
        const QString path =
            "archivos/" + (sameAccount ? church : betoChurch) + "/itinerario/" + uuid() + ".pdf";
        QByteArray stored;
        QElapsedTimer time;
        time.start();
        while (stored.isEmpty() && time.elapsed() < 30000) {
            Client next(own.url(), QHostAddress(from));
            next.send(uploadHead(who, path, body.size()));
            if (next.answers(1) != QList<int>{100}) {
                QVERIFY2(next.lastHead.contains("Retry-After: 1"), next.lastHead);
                QTest::qWait(1000); // as Retry-After asks
                continue;
            }
            next.send(body);
            QCOMPARE(next.answers(1), QList<int>{200});
            stored = next.lastBody;
        }
        holders.trickle.stop();
        QVERIFY2(!stored.isEmpty(), "the new upload was never taken");
        QCOMPARE(fileMd5(stored), md5(body));
        // One held body gave way, told to come back; the others are stored whole.
        const QList<int> outcomes = holders.outcomes();
        if (told.isEmpty()) {
            QCOMPARE(outcomes.count(503), 1);
            QCOMPARE(outcomes.count(200), outcomes.size() - 1);
        } else {
            QCOMPARE(outcomes, told);
        }
        // Room and descriptors all given back.
        holders.clients.clear();
        QVERIFY(until(
            [] { return backend::SpooledBody::used() == 0 && backend::SpooledBody::opened() == 0; },
            20000));
    }

    // An upload within its caller's shares that pauses past the stall time, as a mobile uplink
    // does, keeps its room while another account past its share fills the rest and keeps
    // announcing bodies: those are told to come back, and the paused one is stored once its
    // bytes come again.
    void aPausedUploadKeepsItsRoom_data() {
        QTest::addColumn<int>("pause"); // ms
        QTest::newRow("no pause") << 0;
        QTest::newRow("a pause past the stall time") << 3000;
    }
    void aPausedUploadKeepsItsRoom() {
        QFETCH(int, pause);
        constexpr qint64 kib = 1024;
        const SmallDisk own(1024 * kib);
        QVERIFY(!own.url().isEmpty());
        const QHostAddress greedy("127.0.0.2");
        Uploads full;
        for (int i = 0; i < 2; ++i)
            QVERIFY(full.add(own.url(), greedy, ana, uploadPath(), 384 * kib));
        full.trickle.start();
        const QByteArray body = pattern(256 * kib, 6);
        const QString path = "archivos/" + betoChurch + "/itinerario/" + uuid() + ".pdf";
        Client paused(own.url(), QHostAddress("127.0.0.3"));
        paused.send(uploadHead(beto, path, body.size()));
        QCOMPARE(paused.answers(1), QList<int>{100});
        QCOMPARE(backend::SpooledBody::used(), 1024 * kib);
        paused.send(body.first(body.size() / 2));
        // Meanwhile the greedy account announces one body after another.
        QList<int> announced;
        QElapsedTimer time;
        time.start();
        do {
            Client another(own.url(), greedy);
            another.send(uploadHead(ana, uploadPath(), 256 * kib));
            announced += another.answers(1);
            QTest::qWait(250); // a new one four times a second
        } while (time.elapsed() < pause);
        paused.send(body.sliced(body.size() / 2));
        QCOMPARE(paused.answers(1), QList<int>{200});
        QCOMPARE(fileMd5(paused.lastBody), md5(body));
        QCOMPARE(announced, QList<int>(announced.size(), 503));
    }

    // Past the total, the bytes of a caller the server does not know, or of a client that stopped
    // sending, give way before those of a member whose body keeps coming, though the member's
    // address holds the most.
    void unknownAndStalledCallersGiveWayFirst_data() {
        QTest::addColumn<bool>("keyless"); // the other holder sends no key, else it is a member
        QTest::addColumn<int>("pace");     // ms between the member's pieces
        QTest::newRow("no key") << true << 10;
        // Slow enough that the total is passed seconds after the other holder last sent.
        QTest::newRow("a member who stopped sending") << false << 100;
    }
    void unknownAndStalledCallersGiveWayFirst() {
        QFETCH(bool, keyless);
        QFETCH(int, pace);
        constexpr qint64 mib = 1024 * 1024;
        ServidorPropio own({{"VELKARO_MAX_HELD", QString::number(3 * mib)},
                            {"VELKARO_MAX_HELD_PER_ADDRESS", QString::number(2 * mib)}});
        QVERIFY(!own.url().isEmpty());
        const auto post = [&](const QByteArray& caller, qint64 length) {
            return head("POST", "/rest/v1/canciones",
                        {caller, "Content-Type: application/json",
                         "Content-Length: " + QByteArray::number(length)});
        };
        // It holds 1.2 MiB from the start, and sends nothing more.
        Client other(own.url(), QHostAddress("127.0.0.2"));
        other.send(post(keyless ? QByteArray("x-nada: 1") : userFields(), 2 * mib) +
                   QByteArray(1200 * 1024, ' '));
        QVERIFY(until([] { return backend::HeldBytes::total() >= 1200 * 1024; }, 20000));
        // The member's row, padded to 1.9 MiB, comes 32 KiB at a time: past 1.8 MiB the total
        // is passed.
        const QString title = "Sigue llegando " + uuid();
        QByteArray row =
            QJsonDocument(QJsonObject{{"id", uuid()}, {"iglesia_id", church}, {"titulo", title}})
                .toJson(QJsonDocument::Compact);
        row += QByteArray(1900 * 1024 - row.size(), ' ');
        Client member(own.url(), QHostAddress("127.0.0.3"));
        member.send(post(userFields(), row.size()));
        qsizetype sent = 0;
        QTimer pieces;
        QObject::connect(&pieces, &QTimer::timeout, &member.socket, [&] {
            member.send(row.mid(sent, 32 * 1024));
            sent = std::min(row.size(), sent + 32 * 1024);
        });
        pieces.start(pace);
        QVERIFY(until([&] { return sent == row.size(); }, 120000));
        pieces.stop();
        QCOMPARE(member.answers(1), QList<int>{201});
        QCOMPARE(songsTitled(title), 1);
        QCOMPARE(other.answers(1), QList<int>{503});
        QVERIFY(other.lastHead.contains("Retry-After: 1"));
    }

    // Sizes are read as 64-bit numbers: a total past 2 GiB is taken as written.
    void sizesPast2GiBAreTaken() {
        ServidorPropio own(
            {{"VELKARO_MAX_HELD", "8589934592"}, {"VELKARO_MAX_UPLOAD", "3221225472"}});
        QVERIFY(!own.url().isEmpty());
        Client client(own.url());
        client.send(head("GET", "/auth/v1/settings", {userFields()}));
        QCOMPARE(client.answers(1), QList<int>{200});
    }
};

QTEST_GUILESS_MAIN(PruebaRetencion)
#include "tst_retencion.moc"
