#include "Backend.h"
#include "MarcoCliente.h"
#include "ServidorPropio.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>
#include <QtEndian>

// The server's HTTP/1.1 and WebSocket framing, byte for byte as a client could send it: what
// cannot be framed safely is refused and ends the connection, and nothing hidden behind it runs.
class PruebaHttp : public QObject {
    Q_OBJECT

    User ana;
    QString church;

    struct Reply {
        int status = 0;
        QByteArray head;
        QByteArray body;
    };

    // One raw connection to the server.
    struct Raw {
        QTcpSocket socket;
        QByteArray in;

        explicit Raw(const QString& base = Backend::get().url) {
            const QUrl url(base);
            socket.connectToHost(url.host(), quint16(url.port()));
            socket.waitForConnected(10000);
        }
        void send(const QByteArray& bytes) { socket.write(bytes); }
        void read() {
            socket.waitForReadyRead(20);
            in += socket.readAll();
        }
        // The next whole answer (interim 1xx answers included), if one comes in time.
        std::optional<Reply> next() {
            std::optional<Reply> out;
            (void)QTest::qWaitFor(
                [&] {
                    read();
                    const qsizetype end = in.indexOf("\r\n\r\n");
                    if (end < 0) return false;
                    Reply r;
                    r.head = in.left(end);
                    r.status = in.mid(9, 3).toInt();
                    qsizetype length = 0;
                    for (const QByteArray& line : r.head.split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    if (in.size() < end + 4 + length) return false;
                    r.body = in.mid(end + 4, length);
                    in.remove(0, end + 4 + length);
                    out = r;
                    return true;
                },
                20000);
            return out;
        }
        bool closes() {
            return QTest::qWaitFor(
                [&] {
                    read();
                    return socket.state() == QAbstractSocket::UnconnectedState;
                },
                20000);
        }
    };

    static QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    QByteArray headers() const {
        const QUrl url(Backend::get().url);
        return "Host: " + url.authority().toUtf8() +
               "\r\napikey: " + Backend::get().publishableKey.toUtf8() +
               "\r\nAuthorization: Bearer " + ana.accessToken.toUtf8() + "\r\n";
    }
    QByteArray songRow(const QString& title) const {
        return QJsonDocument(QJsonObject{{"id", uuid()}, {"iglesia_id", church}, {"titulo", title}})
            .toJson(QJsonDocument::Compact);
    }
    // A whole request that writes a song: what a smuggled request would do.
    QByteArray insertion(const QString& title) const {
        const QByteArray body = songRow(title);
        return "POST /rest/v1/canciones HTTP/1.1\r\n" + headers() +
               "Content-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    int songsTitled(const QString& title) const { return ::songsTitled(ana, church, title); }

private Q_SLOTS:
    void initTestCase() {
        ana = signUpConfirmed("Ana");
        church = createChurch(ana, "Iglesia del protocolo");
        QVERIFY(!church.isEmpty());
    }
    void cleanupTestCase() { own.reset(); }

    // Framing that cannot be trusted gets one answer and the connection ends: the request
    // hidden after it is never read as a request.
    void untrustedFramingEndsTheConnection_data() {
        QTest::addColumn<QByteArray>("framing"); // header lines and body after the usual ones
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("Content-Length and chunked")
            << QByteArray("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 400
            << QByteArray("both Content-Length and Transfer-Encoding");
        QTest::newRow("two Content-Lengths")
            << QByteArray("Content-Length: 2\r\nContent-Length: 4\r\n\r\n[]") << 400
            << QByteArray("Content-Length values that differ");
        QTest::newRow("Content-Length list") << QByteArray("Content-Length: 2, 4\r\n\r\n[]") << 400
                                             << QByteArray("Content-Length values that differ");
        QTest::newRow("negative Content-Length") << QByteArray("Content-Length: -1\r\n\r\n") << 400
                                                 << QByteArray("invalid Content-Length");
        QTest::newRow("non-numeric Content-Length") << QByteArray("Content-Length: 2x\r\n\r\n[]")
                                                    << 400 << QByteArray("invalid Content-Length");
        QTest::newRow("chunked not the last coding")
            << QByteArray("Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n") << 400
            << QByteArray("chunked is not the last transfer coding");
        QTest::newRow("header line without a colon")
            << QByteArray("x-sin-dos-puntos\r\nContent-Length: 2\r\n\r\n[]") << 400
            << QByteArray("without a colon");
        QTest::newRow("space before the colon") << QByteArray("Content-Length : 2\r\n\r\n[]") << 400
                                                << QByteArray("invalid header field name");
        QTest::newRow("NUL in a field value")
            << "x-a: a" + QByteArray(1, '\0') + "b\r\nContent-Length: 2\r\n\r\n[]" << 400
            << QByteArray("holds a NUL byte");
        QTest::newRow("chunk size past 15 digits after its zeros")
            << QByteArray("Transfer-Encoding: chunked\r\n\r\n00001000000000000000\r\n") << 400
            << QByteArray("invalid chunk size");
        QTest::newRow("body over the cap, not sent")
            << QByteArray("Content-Length: 52428800\r\n\r\n") << 413
            << QByteArray("Payload too large");
        QTest::newRow("chunk over the cap")
            << QByteArray("Transfer-Encoding: chunked\r\n\r\n3200000\r\n") << 413
            << QByteArray("Payload too large");
    }
    void untrustedFramingEndsTheConnection() {
        QFETCH(QByteArray, framing);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        const QString hidden = "oculta-" + uuid();
        Raw raw;
        raw.send("POST /rest/v1/canciones HTTP/1.1\r\n" + headers() +
                 "Content-Type: application/json\r\n" + framing + insertion(hidden));
        const auto answer = raw.next();
        QVERIFY2(answer, raw.in.left(300));
        QCOMPARE(answer->status, status);
        QVERIFY2(answer->body.contains(message), answer->body);
        QVERIFY(answer->head.toLower().contains("connection: close"));
        QVERIFY(raw.closes());
        QVERIFY2(!raw.in.contains("HTTP/1.1"), raw.in.left(300));
        QCOMPARE(songsTitled(hidden), 0);
    }

    // Limits on the head: the request line (414) and the header block (431).
    void headLimits_data() {
        QTest::addColumn<QByteArray>("requestLine");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("status");
        const QByteArray songs = "/rest/v1/canciones?select=titulo&titulo=neq.";
        QTest::newRow("long URL") << "GET " + songs + QByteArray(20000, 'a') + " HTTP/1.1"
                                  << QByteArray() << 414;
        QTest::newRow("URL within the cap")
            << "GET " + songs + QByteArray(15000, 'a') + " HTTP/1.1" << QByteArray() << 200;
        const QByteArray authority = QUrl(Backend::get().url).authority().toUtf8();
        QTest::newRow("absolute form, upper-case scheme")
            << "GET HTTP://" + authority + songs + "a HTTP/1.1" << QByteArray() << 200;
        QTest::newRow("absolute form, mixed-case scheme")
            << "GET hTtP://" + authority + songs + "a HTTP/1.1" << QByteArray() << 200;
        QTest::newRow("folded header line")
            << "GET " + songs + "a HTTP/1.1" << QByteArray("x-a: 1\r\n  sigue\r\n") << 400;
        QTest::newRow("other HTTP version") << "GET " + songs + "a HTTP/2.0" << QByteArray() << 505;
    }
    void headLimits() {
        QFETCH(QByteArray, requestLine);
        QFETCH(QByteArray, extra);
        QFETCH(int, status);
        Raw raw;
        raw.send(requestLine + "\r\n" + headers() + extra + "\r\n");
        const auto answer = raw.next();
        QVERIFY2(answer, raw.in.left(300));
        QCOMPARE(answer->status, status);
        if (status != 200) QVERIFY(raw.closes());
    }

    // RFC 9112 3.2: an HTTP/1.1 request names its host once, validly; the refusal ends the
    // connection as framing refusals do.
    void hostIsNamedOnce_data() {
        QTest::addColumn<QByteArray>("head"); // request line and Host fields
        QTest::addColumn<int>("status");
        const QByteArray get = "GET /rest/v1/nada HTTP/1.1\r\n";
        QTest::newRow("without Host") << get << 400;
        QTest::newRow("two Hosts") << get + "Host: localhost\r\nHost: localhost\r\n" << 400;
        QTest::newRow("space inside") << get + "Host: local host\r\n" << 400;
        QTest::newRow("with a path") << get + "Host: localhost/rest\r\n" << 400;
        QTest::newRow("with a user") << get + "Host: ana@localhost\r\n" << 400;
        QTest::newRow("port not a number") << get + "Host: localhost:5o\r\n" << 400;
        QTest::newRow("unclosed IPv6") << get + "Host: [::1:80\r\n" << 400;
        QTest::newRow("bad escape") << get + "Host: local%zzhost\r\n" << 400;
        QTest::newRow("name and port") << get + "Host: localhost:54321\r\n" << 404;
        QTest::newRow("IPv4") << get + "Host: 127.0.0.1\r\n" << 404;
        QTest::newRow("IPv6 and port") << get + "Host: [::1]:8080\r\n" << 404;
        QTest::newRow("escaped name") << get + "Host: local%2Dhost\r\n" << 404;
        QTest::newRow("empty, for a target without authority") << get + "Host:\r\n" << 404;
        QTest::newRow("HTTP/1.0 without Host")
            << QByteArray("GET /rest/v1/nada HTTP/1.0\r\nConnection: keep-alive\r\n") << 404;
    }
    void hostIsNamedOnce() {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        Raw raw;
        raw.send(head + "apikey: " + Backend::get().publishableKey.toUtf8() + "\r\n\r\n");
        const auto answer = raw.next();
        QVERIFY2(answer, raw.in.left(300));
        QCOMPARE(answer->status, status);
        if (status == 400) {
            QVERIFY2(answer->body.contains("Host"), answer->body);
            QVERIFY(raw.closes());
        }
    }

    // Timeouts, on a server of the test's own that gives 2 s to each: a head must be whole in
    // that time from its first byte, however steadily it comes; a body may not stall that long
    // (nor fail to start after leave to send it); a connection waits that long for a request.
    void slowHeadsAndStalledBodiesEndWith408_data() {
        QTest::addColumn<QByteArray>("sent");     // at once
        QTest::addColumn<QByteArray>("trickled"); // then a byte every 100 ms until an answer
        QTest::addColumn<QList<int>>("statuses");
        const QByteArray post = "POST /rest/v1/nada HTTP/1.1\r\nHost: localhost\r\n";
        QTest::newRow("a byte at a time, head never whole")
            << QByteArray("G") << "ET /rest/v1/nada HTTP/1.1\r\nx-a: " + QByteArray(2000, 'a')
            << QList<int>{408};
        QTest::newRow("body stopped midway")
            << post + "Content-Length: 10\r\n\r\n[1," << QByteArray() << QList<int>{408};
        QTest::newRow("leave to send, no body")
            << post + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n"
            << QByteArray() << QList<int>{100, 408};
    }
    void slowHeadsAndStalledBodiesEndWith408() {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, trickled);
        QFETCH(QList<int>, statuses);
        Raw raw(ownServer());
        raw.send(sent);
        // 60 s at most; the answer comes after about 2.
        qsizetype trickledSoFar = 0;
        while (trickledSoFar < std::min<qsizetype>(trickled.size(), 600) &&
               !raw.in.contains("HTTP/1.1 408")) {
            raw.send(trickled.mid(trickledSoFar++, 1));
            QTest::qWait(100);
            raw.read();
        }
        for (const int status : statuses) {
            const auto answer = raw.next();
            QVERIFY2(answer, raw.in.left(300));
            QCOMPARE(answer->status, status);
            if (status == 408) QVERIFY(answer->head.toLower().contains("connection: close"));
        }
        QVERIFY(raw.closes());
        // The head's deadline held although its bytes kept coming.
        if (!trickled.isEmpty()) QVERIFY(trickledSoFar < trickled.size());
    }

    // A body that keeps coming, slowly, is read whole however long it takes in all.
    void slowButSteadyBodyIsRead() {
        Raw raw(ownServer());
        const QByteArray body = "[" + QByteArray(40, ' ') + "]"; // 42 bytes: 8 s or more
        raw.send("POST /rest/v1/nada HTTP/1.1\r\nHost: localhost\r\napikey: " +
                 Backend::get().publishableKey.toUtf8() +
                 "\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n");
        for (const char c : body) {
            QTest::qWait(200);
            raw.read();
            QVERIFY2(raw.in.isEmpty() && raw.socket.state() == QAbstractSocket::ConnectedState,
                     raw.in.left(300));
            raw.send(QByteArray(1, c));
        }
        const auto answer = raw.next();
        QVERIFY2(answer, raw.in.left(300));
        QCOMPARE(answer->status, 404);
    }

    // A connection with no request under way closes once it has waited long enough: before its
    // first request and after its last answer.
    void idleConnectionsClose() {
        Raw before(ownServer());
        QVERIFY(before.closes());
        QVERIFY2(before.in.isEmpty(), before.in.left(300));

        Raw between(ownServer());
        between.send("GET /rest/v1/nada HTTP/1.1\r\nHost: localhost\r\napikey: " +
                     Backend::get().publishableKey.toUtf8() + "\r\n\r\n");
        const auto answer = between.next();
        QVERIFY2(answer, between.in.left(300));
        QCOMPARE(answer->status, 404);
        QVERIFY(between.closes());
        QVERIFY2(between.in.isEmpty(), between.in.left(300));
    }

    // A client that sends a large body whole still hears why it was refused.
    void largeBodiesAreRefusedUnread_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("rows") << "/rest/v1/canciones";
        QTest::newRow("procedure") << "/rest/v1/rpc/no_existe";
        QTest::newRow("sign-up") << "/auth/v1/signup";
    }
    void largeBodiesAreRefusedUnread() {
        QFETCH(QString, path);
        const QString title = "grande-" + uuid();
        QJsonObject row{{"id", uuid()}, {"iglesia_id", church}, {"titulo", title}};
        row.insert("letra", QString(5 * 1024 * 1024, QLatin1Char('x')));
        const Answer a = requestJson("POST", path, row, ana.accessToken);
        QCOMPARE(a.status, 413);
        QVERIFY2(a.object().value("message").toString().startsWith("Payload too large"), a.body);
        QCOMPARE(songsTitled(title), 0);
        // A body well within the cap is read and served as before.
        QJsonObject small = row;
        small.insert("letra", QString(200 * 1024, QLatin1Char('x')));
        QVERIFY(requestJson("POST", path, small, ana.accessToken).status != 413);
    }

    // Sound framing keeps the connection: chunked bodies, a client that waits for leave to
    // send its body, and a flood of pipelined requests answered in order.
    void soundFramingKeepsTheConnection() {
        Raw raw;
        const QString chunkedTitle = "por-trozos-" + uuid();
        const QByteArray row = songRow(chunkedTitle);
        const QByteArray first = row.left(10);
        const QByteArray second = row.mid(10, 10);
        const QByteArray rest = row.mid(20);
        // Leading zeros add nothing to a size, however many.
        raw.send("POST /rest/v1/canciones HTTP/1.1\r\n" + headers() +
                 "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                 QByteArray::number(first.size(), 16) + ";ext=1\r\n" + first + "\r\n" +
                 QByteArray(20, '0') + QByteArray::number(second.size(), 16) + "\r\n" + second +
                 "\r\n" + QByteArray::number(rest.size(), 16) + "\r\n" + rest +
                 "\r\n0\r\nx-fin: 1\r\n\r\n");
        auto answer = raw.next();
        QVERIFY2(answer, raw.in.left(300));
        QCOMPARE(answer->status, 201);
        QCOMPARE(songsTitled(chunkedTitle), 1);

        const QString waitingTitle = "con-permiso-" + uuid();
        const QByteArray body = songRow(waitingTitle);
        raw.send("POST /rest/v1/canciones HTTP/1.1\r\n" + headers() +
                 "Content-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n");
        answer = raw.next();
        QVERIFY2(answer, raw.in.left(300));
        QCOMPARE(answer->status, 100);
        raw.send(body);
        answer = raw.next();
        QVERIFY2(answer, raw.in.left(300));
        QCOMPARE(answer->status, 201);

        QByteArray flood;
        for (int i = 0; i < 300; ++i)
            flood += "GET /rest/v1/" + QByteArray(i % 2 ? "canciones?select=id&limit=1" : "nada") +
                     " HTTP/1.1\r\n" + headers() + "\r\n";
        raw.send(flood);
        for (int i = 0; i < 300; ++i) {
            answer = raw.next();
            QVERIFY2(answer, qPrintable(QString::number(i)));
            QCOMPARE(answer->status, i % 2 ? 200 : 404);
        }
        QCOMPARE(raw.socket.state(), QAbstractSocket::ConnectedState);
    }

    // HTTP/1.0 connections end after each answer unless the client asks to keep them.
    void http10KeepsTheConnectionOnlyWhenAsked() {
        Raw raw;
        const QByteArray get = "GET /rest/v1/canciones?select=id&limit=1 HTTP/1.0\r\n" + headers();
        raw.send(get + "Connection: keep-alive\r\n\r\n");
        auto answer = raw.next();
        QVERIFY2(answer, raw.in.left(300));
        QCOMPARE(answer->status, 200);
        QVERIFY(answer->head.toLower().contains("connection: keep-alive"));
        raw.send(get + "\r\n");
        answer = raw.next();
        QVERIFY2(answer, raw.in.left(300));
        QCOMPARE(answer->status, 200);
        QVERIFY(answer->head.toLower().contains("connection: close"));
        QVERIFY(raw.closes());
    }

    // A Content-Type that names no media type is not read as JSON without one.
    void contentTypeWithoutMediaType_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("semicolon") << QByteArray(";");
        QTest::newRow("parameters only") << QByteArray("; charset=utf-8");
    }
    void contentTypeWithoutMediaType() {
        QFETCH(QByteArray, type);
        const QString title = "sin-tipo-" + uuid();
        const Answer a = request("POST", "/rest/v1/canciones", songRow(title), ana.accessToken,
                                 {{"Content-Type", type}});
        QCOMPARE(a.status, 415);
        QCOMPARE(a.object().value("code").toString(), "PGRST107");
        QCOMPARE(songsTitled(title), 0);
    }

    // RFC 6455: a client frame that breaks the framing rules fails the connection with the
    // close code named for it; a well-formed one is served.
    void webSocketFramesFollowTheRules_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("code");
        const QByteArray beat = heartbeat("2");
        QTest::newRow("unmasked") << frame(0x81, beat, false) << 1002;
        QTest::newRow("reserved bit") << frame(0xC1, beat) << 1002;
        QTest::newRow("unknown opcode") << frame(0x83, beat) << 1002;
        QTest::newRow("fragmented ping") << frame(0x09, "x") << 1002;
        QTest::newRow("continuation first") << frame(0x80, beat) << 1002;
        QTest::newRow("not UTF-8") << frame(0x81, "\xff\xfe") << 1007;
        // Only the header: the announced size alone is refused.
        QTest::newRow("message over the cap")
            << frame(0x81, QByteArray(2 * 1024 * 1024, 'x')).left(14) << 1009;
        // RFC 6455 7.4: a client's close code must be one a client may send; its reason, text.
        const auto closing = [](quint16 code, const QByteArray& reason = {}) {
            QByteArray payload(2, Qt::Uninitialized);
            qToBigEndian(code, payload.data());
            return frame(0x88, payload + reason);
        };
        for (const quint16 code : {0, 999, 1004, 1005, 1006, 1015, 1016, 2999, 5000, 65535})
            QTest::addRow("close code %d", code) << closing(code) << 1002;
        QTest::newRow("close reason not UTF-8") << closing(1000, "\xc3\x28") << 1007;
        QTest::newRow("close code 1 byte") << frame(0x88, "\x03") << 1002;
        for (const quint16 code : {1000, 1001, 1003, 1007, 1011, 1014, 3000, 4999})
            QTest::addRow("close code %d is echoed", code) << closing(code, "adiós") << int(code);
    }
    void webSocketFramesFollowTheRules() {
        QFETCH(QByteArray, frame);
        QFETCH(int, code);
        Raw raw;
        openWebSocket(raw);
        // A masked heartbeat is answered, also in two fragments.
        const QByteArray beat = heartbeat("1");
        raw.send(PruebaHttp::frame(0x01, beat.left(5)) + PruebaHttp::frame(0x89, "ping") +
                 PruebaHttp::frame(0x80, beat.mid(5)));
        QVERIFY(QTest::qWaitFor(
            [&] {
                raw.read();
                return raw.in.contains("phx_reply");
            },
            20000));
        QVERIFY(raw.in.contains(QByteArray("\x8a\x04ping", 6)));
        raw.in.clear();

        raw.send(frame);
        QVERIFY(raw.closes());
        QCOMPARE(closeCode(raw.in), code);
        QVERIFY(!raw.in.contains("phx_reply"));
    }

    // Each frame costs the server its reading (a ping its answer too): control and continuation
    // frames count toward the 1,000 frames a second as messages do, and past them the socket is
    // closed as a flood.
    void everyFrameCountsTowardTheFloodBound_data() {
        QTest::addColumn<QByteArray>("flood");
        const int frames = 4000;
        QByteArray pings, pongs;
        for (int i = 0; i < frames; ++i) {
            pings += frame(0x89, "p");
            pongs += frame(0x8A, "p");
        }
        // One heartbeat in as many fragments.
        const QByteArray beat = heartbeat("9");
        QByteArray fragments = frame(0x01, beat.left(1));
        for (int i = 0; i < frames; ++i)
            fragments += frame(0x00, {});
        fragments += frame(0x80, beat.mid(1));
        QTest::newRow("pings") << pings;
        QTest::newRow("pongs") << pongs;
        QTest::newRow("continuation frames") << fragments;
    }
    void everyFrameCountsTowardTheFloodBound() {
        QFETCH(QByteArray, flood);
        Raw raw;
        openWebSocket(raw);
        raw.send(flood);
        QVERIFY(raw.closes());
        QCOMPARE(closeCode(raw.in), 1008);
        QVERIFY(!raw.in.contains("phx_reply"));
    }

private:
    std::unique_ptr<ServidorPropio> own;

    // The base address of the test's own server, with short timeouts.
    QString ownServer() {
        if (!own)
            own = std::make_unique<ServidorPropio>(
                QMap<QString, QString>{{"VELKARO_HTTP_HEAD_TIMEOUT", "2"},
                                       {"VELKARO_HTTP_BODY_TIMEOUT", "2"},
                                       {"VELKARO_HTTP_IDLE_TIMEOUT", "2"},
                                       {"VELKARO_POOL_SIZE", "2"}});
        return own->url();
    }
    static QByteArray heartbeat(const QByteArray& ref) {
        return "{\"topic\":\"phoenix\",\"event\":\"heartbeat\",\"payload\":{},\"ref\":\"" + ref +
               "\"}";
    }
    // The code of the server's close frame among what it sent; 0 when there is none.
    static int closeCode(const QByteArray& in) {
        const qsizetype close = in.indexOf(char(0x88));
        if (close < 0 || in.size() < close + 4) return 0;
        return qFromBigEndian<quint16>(in.constData() + close + 2);
    }
    static QByteArray frame(quint8 first, const QByteArray& payload, bool masked = true) {
        return marcoCliente(first, payload, masked);
    }
    static void openWebSocket(Raw& raw) {
        const QByteArray key = QByteArray("0123456789abcdef").toBase64();
        raw.send(saludoWebSocket("/realtime/v1/websocket?apikey=" +
                                 Backend::get().publishableKey.toUtf8() + "&vsn=1.0.0"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                raw.read();
                return raw.in.contains("\r\n\r\n");
            },
            20000));
        QVERIFY2(raw.in.startsWith("HTTP/1.1 101"), raw.in);
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                     QCryptographicHash::Sha1)
                .toBase64();
        QVERIFY2(raw.in.contains("Sec-WebSocket-Accept: " + accept), raw.in);
        raw.in.remove(0, raw.in.indexOf("\r\n\r\n") + 4);
    }
};

QTEST_GUILESS_MAIN(PruebaHttp)
#include "tst_http.moc"
