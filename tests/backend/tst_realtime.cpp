/*
 * Exercises the realtime WebSocket endpoint from the client's side against a running backend and
 * database. Tests sign up users, create a church, join its channel over a Socket and then change
 * rows, through the REST endpoint or as database administrator. What the socket hears, or does not
 * hear within a short wait, is the result. Other cases measure that HTTP answers stay prompt while
 * joins or changes flood in, and that a server destroyed during delivery ends its threads. A join
 * must be answered before the change it should hear is made, since tests read a missing frame as a
 * refusal to deliver.
 */
#include "Backend.h"
#include "BaseLocal.h"
#include "SocketRealtime.h"
#include "backend/server/Jwt.h"
#include "backend/server/Realtime.h"
#include "backend/server/Server.h"
#include "backend/server/WebSocket.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// _data. QVERIFY and QCOMPARE return from the function they stand in, so the static helpers hand
// back a status for the slot to check instead of asserting themselves.
class PruebaRealtime : public QObject {
    Q_OBJECT

    static QJsonObject joinPayload(const QString& token) {
        // Asks for one subscription: any event on any table of schema public. No table is named,
        // and membersHearTheirChurch relies on that when it checks that the reply does not contain
        // one.
        return QJsonObject{
            {"config", QJsonObject{{"broadcast", QJsonObject{{"ack", false}, {"self", false}}},
                                   {"presence", QJsonObject{{"key", ""}}},
                                   {"postgres_changes",
                                    QJsonArray{QJsonObject{{"event", "*"}, {"schema", "public"}}}},
                                   {"private", false}}},
            {"access_token", token}};
    }
    // Joins the topic with the token; the status of the join's reply.
    static QString join(Socket& s, const QString& topic, const QString& token, int ref = 1) {
        // The same number serves as message ref and join ref. Later messages on the channel carry
        // their own ref but repeat this join ref, as in the leave sent with 4 and 1.
        s.push(topic, "phx_join", joinPayload(token), ref, ref);
        return s.next(topic, "phx_reply").payload.value("status").toString();
    }
    // Writes through the REST endpoint as the user, so the change comes from a real committed
    // insert. 201 means the row was created; callers check it first, because silence on a channel
    // proves nothing if no row was written.
    static int addGenre(const User& u, const QString& church, const QString& name) {
        return requestJson("POST", "/rest/v1/generos",
                           QJsonObject{{"iglesia_id", church}, {"nombre", name}}, u.accessToken)
            .status;
    }

private Q_SLOTS:
    // Both wire formats must behave alike, so the whole life of a channel runs once per format.
    void membersHearTheirChurch_data() {
        QTest::addColumn<bool>("arrays");
        QTest::newRow("vsn 1.0.0 objects") << false;
        QTest::newRow("vsn 2.0.0 arrays") << true;
    }
    void membersHearTheirChurch() {
        QFETCH(bool, arrays);
        const User ana = signUpConfirmed("Ana");
        const QString church = createChurch(ana, "Iglesia en vivo");
        QVERIFY(!church.isEmpty());
        const QString topic = "realtime:iglesia-" + church;

        Socket s(arrays);
        QVERIFY(s.waitOpen());
        // Pushed by hand rather than through join(), which keeps just the status: the rest of this
        // reply is examined below.
        s.push(topic, "phx_join", joinPayload(ana.accessToken), 1, 1);
        const Socket::Frame reply = s.next(topic, "phx_reply");
        QCOMPARE(reply.payload.value("status").toString(), "ok");
        QCOMPARE(reply.ref.toString(), "1");
        const QJsonArray subs =
            reply.payload.value("response").toObject().value("postgres_changes").toArray();
        QCOMPARE(subs.size(), 1);
        // Clients match the reply key by key against what they asked: nothing is added.
        QCOMPARE(subs.first().toObject().value("event").toString(), "*");
        QCOMPARE(subs.first().toObject().value("schema").toString(), "public");
        QVERIFY(!subs.first().toObject().contains("table"));
        // The server picks this id for the subscription. A change lists the ids of the
        // subscriptions it matches, so the insert below must carry exactly this one.
        const QJsonValue id = subs.first().toObject().value("id");
        // The system notice names the channel without the "realtime:" prefix that the topic has.
        const Socket::Frame system = s.next(topic, "system");
        QCOMPARE(system.payload.value("message").toString(), "Subscribed to PostgreSQL");
        QCOMPARE(system.payload.value("channel").toString(), "iglesia-" + church);

        // A heartbeat belongs to the fixed topic phoenix and to no channel, so no join ref is
        // given.
        s.push("phoenix", "heartbeat", {}, 2);
        const Socket::Frame beat = s.next("phoenix", "phx_reply");
        QCOMPARE(beat.ref.toString(), "2");
        QCOMPARE(beat.payload.value("status").toString(), "ok");

        QCOMPARE(addGenre(ana, church, "Himnos"), 201);
        const Socket::Frame change = s.next(topic, "postgres_changes");
        QCOMPARE(change.payload.value("ids").toArray(), QJsonArray{id});
        const QJsonObject data = change.payload.value("data").toObject();
        QCOMPARE(data.value("table").toString(), "generos");
        QCOMPARE(data.value("eventType").toString(), "INSERT");
        QCOMPARE(data.value("schema").toString(), "public");

        // A new access token keeps the channel; leaving ends it.
        const QString fresh = requestJson("POST", "/auth/v1/token?grant_type=refresh_token",
                                          QJsonObject{{"refresh_token", ana.refreshToken}})
                                  .object()
                                  .value("access_token")
                                  .toString();
        s.push(topic, "access_token", QJsonObject{{"access_token", fresh}}, 3, 1);
        QCOMPARE(addGenre(ana, church, "Coros"), 201);
        // A frame with an empty topic is what next() gives when nothing arrived in time, so a
        // topic that is not empty means the change was heard under the new token.
        QVERIFY(!s.next(topic, "postgres_changes").topic.isEmpty());
        s.push(topic, "phx_leave", {}, 4, 1);
        // Leaving brings two frames: the reply to message 4, then phx_close for the channel.
        QCOMPARE(s.next(topic, "phx_reply").ref.toString(), "4");
        QVERIFY(!s.next(topic, "phx_close").topic.isEmpty());
        QCOMPARE(addGenre(ana, church, "Alabanza"), 201);
        // Silence can be shown just by waiting. The insert has already been answered with 201, so
        // the 600 ms run from a finished write.
        QVERIFY(s.next(topic, "postgres_changes", 600).topic.isEmpty());
    }

    // A JSON number is a double, and converting one that a qint64 cannot hold is undefined
    // behaviour in C++. These rows pin the limits: too large becomes the maximum, negative or not
    // a number becomes 0.
    void expiryIsHeldInRange_data() {
        QTest::addColumn<QJsonValue>("exp");
        QTest::addColumn<qint64>("expected");
        const qint64 most = std::numeric_limits<qint64>::max();
        QTest::newRow("ordinary") << QJsonValue(1700000000.0) << qint64(1700000000);
        // The fraction is dropped, not rounded: 1700000000.75 gives 1700000000, where rounding
        // would give 1700000001.
        QTest::newRow("fraction") << QJsonValue(1700000000.75) << qint64(1700000000);
        QTest::newRow("beyond 64 bits") << QJsonValue(1e300) << most;
        // The largest qint64 is 2^63 - 1, which a double cannot hold and rounds up to 2^63. A test
        // for "greater than the maximum" made in doubles would therefore let this value through to
        // the conversion.
        QTest::newRow("exactly 2^63") << QJsonValue(9223372036854775808.0) << most;
        QTest::newRow("below zero") << QJsonValue(-1e300) << qint64(0);
        // Digits inside a string are not parsed: the claim has to be a JSON number.
        QTest::newRow("text") << QJsonValue("1700000000") << qint64(0);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(0);
    }
    void expiryIsHeldInRange() {
        QFETCH(QJsonValue, exp);
        QFETCH(qint64, expected);
        QJsonObject claims{{"sub", "x"}};
        // The "missing" row leaves exp out, so expiryOf meets an object that holds just sub.
        if (!exp.isUndefined()) claims.insert("exp", exp);
        QCOMPARE(backend::expiryOf(claims), expected);
    }

    void tokensWithFarExpiriesStayValid_data() {
        QTest::addColumn<double>("exp");
        QTest::newRow("beyond 64 bits") << 1e300;
        // This is 2^64, twice the first value that no longer fits a qint64.
        QTest::newRow("just past 2^63") << 9223372036854775808.0 * 2;
        // Fits 64 bits easily but not 32, so it catches a narrower type on the way from the claim
        // to whatever waits for the expiry.
        QTest::newRow("year 3000") << 32503680000.0;
    }
    void tokensWithFarExpiriesStayValid() {
        QFETCH(double, exp);
        const User ana = signUpConfirmed("Ana");
        const QString church = createChurch(ana, "Iglesia sin prisa");
        const QString topic = "realtime:iglesia-" + church;
        // Starts from the claims of a real token so that nothing but exp differs. If verification
        // fails, value_or gives an empty object and the check below stops the test.
        QJsonObject claims =
            backend::verifyJwt(ana.accessToken, Backend::get().jwtSecret, backend::nowSeconds())
                .claims.value_or(QJsonObject());
        QVERIFY(!claims.isEmpty());
        claims.insert("exp", exp);
        // Signed with the backend's own secret, so a refusal could not be blamed on the signature.
        const QString token = backend::signJwt(claims, Backend::get().jwtSecret);
        Socket s(true);
        QVERIFY(s.waitOpen());
        QCOMPARE(join(s, topic, token), "ok");
        // Sends the same token again as a refresh, because that message also has to cope with the
        // far expiry. The change heard afterwards shows that neither step ended the channel.
        s.push(topic, "access_token", QJsonObject{{"access_token", token}}, 2, 1);
        QCOMPARE(addGenre(ana, church, "Eterno"), 201);
        QVERIFY(!s.next(topic, "postgres_changes").topic.isEmpty());
    }

    void aBlockedRequestHoldsUpNobody() {
        const User ana = signUpConfirmed("Ana");
        const QString church = createChurch(ana, "Iglesia ocupada");
        const QString topic = "realtime:iglesia-" + church;
        Socket s(false);
        QVERIFY(s.waitOpen());
        QCOMPARE(join(s, topic, ana.accessToken), "ok");

        // Another session holds every read of the genres until it ends.
        BaseLocal base;
        QVERIFY2(base.problema().isEmpty(), qPrintable(base.problema()));
        // The lock lasts until soltar() is called on this handle. The join above has to come
        // first, so that the channel is already open when the table becomes unreadable.
        const auto bloqueo = base.bloquear("public.generos");
        QVERIFY(bloqueo);
        QNetworkAccessManager net;
        QNetworkRequest leer(QUrl(Backend::get().url + "/rest/v1/generos?iglesia_id=eq." + church));
        leer.setRawHeader("apikey", Backend::get().publishableKey.toUtf8());
        leer.setRawHeader("Authorization", "Bearer " + ana.accessToken.toUtf8());
        // get() returns at once and the reply stays pending. The request is built by hand because
        // requestJson returns a finished answer, which would leave the test waiting on its own
        // lock.
        QNetworkReply* atorada = net.get(leer);

        // Meanwhile other requests are answered and changes are delivered.
        const Answer cancion =
            requestJson("POST", "/rest/v1/canciones",
                        QJsonObject{{"iglesia_id", church}, {"titulo", "Libre"}}, ana.accessToken);
        QCOMPARE(cancion.status, 201);
        const Socket::Frame cambio = s.next(topic, "postgres_changes");
        QCOMPARE(cambio.payload.value("data").toObject().value("table").toString(), "canciones");
        // Gives the two checks above their meaning: the read was still stuck when the insert was
        // answered and its change delivered. It has to stand before the lock is released.
        QVERIFY(!atorada->isFinished());

        QVERIFY(BaseLocal::soltar(*bloqueo));
        // The held request must be late, not lost: once the lock is gone it still ends with 200.
        QVERIFY(Socket::waitUntil([&] { return atorada->isFinished(); }, 20000));
        QCOMPARE(atorada->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        delete atorada;
    }

    // The two floods cost the server different work. The first carries no user token; the second
    // carries a valid one and asks for database changes on churches that do not exist.
    void aFloodOfJoinsHoldsUpNobody_data() {
        QTest::addColumn<bool>("member");
        QTest::addColumn<int>("joins");
        QTest::newRow("junk topics with the key alone") << false << 20000;
        QTest::newRow("a member's joins with database changes") << true << 3000;
    }
    void aFloodOfJoinsHoldsUpNobody() {
        QFETCH(bool, member);
        QFETCH(int, joins);
        // Static, so one sign-up serves both rows.
        static const User ana = signUpConfirmed("Ana");
        Socket s(true);
        QVERIFY(s.waitOpen());
        // A channel first: the flood may take this client long to write on a loaded machine,
        // and a socket that has joined nothing meanwhile is closed.
        s.push("realtime:sala", "phx_join", QJsonObject{{"config", QJsonObject()}}, 0, 0);
        QCOMPARE(s.next("realtime:sala", "phx_reply", 20000).payload.value("status"), "ok");
        // Drops the answer to the first join, so that the next frame to arrive can be taken as a
        // sign that the server is reading the flood.
        s.frames.clear();
        for (int i = 1; i <= joins; ++i) {
            // No topic repeats, so no join merely replaces an earlier one. Without a member, odd
            // numbers lack the realtime prefix and even ones have it: basura-1, realtime:basura-2,
            // basura-3.
            const QString topic =
                member  ? "realtime:iglesia-" + QUuid::createUuid().toString(QUuid::WithoutBraces)
                : i % 2 ? "basura-" + QString::number(i)
                        : "realtime:basura-" + QString::number(i);
            s.push(topic, "phx_join", joinPayload(member ? ana.accessToken : QString()), i, i);
        }
        // Once the server reads the flood, an answer that needs nothing of it stays prompt: far
        // within this bound, which a join that waits on the database breaks many times over.
        QVERIFY(Socket::waitUntil([&] { return !s.frames.isEmpty(); }, 120000));
        // The clock starts after the first answer to the flood, which keeps the time this client
        // needs to write thousands of frames out of the measurement.
        QElapsedTimer t;
        t.start();
        QCOMPARE(request("GET", "/auth/v1/settings").status, 200);
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed()) + " ms"));

        // Joins past the socket's bounds are refused as the hosted service refuses them. A
        // server that reads the flood faster than a socket may send closes the socket as a
        // flood; one slowed down by a loaded machine answers every join instead.
        const auto answered = [&] {
            // Counts replies whatever their status, since a refused join is answered too.
            return std::count_if(s.frames.cbegin(), s.frames.cend(), [](const Socket::Frame& f) {
                       return f.event == "phx_reply";
                   }) >= joins;
        };
        QVERIFY(Socket::waitUntil([&] { return s.closed(0) || answered(); }, 300000));
        // Which bound is met first depends on the machine's speed, so a refusal of either kind
        // will do.
        QVERIFY(s.refusals("ClientJoinRateLimitReached") + s.refusals("ChannelRateLimitReached") >
                0);
        // A closed socket is accepted for this one reason. The text is built from the server's own
        // constant, so changing the limit does not break the test.
        if (s.closed(0))
            QCOMPARE(s.closeReason(), QStringLiteral("Too many messages per second (at most %1)")
                                          .arg(backend::WebSocket::maxFramesPerSecond));
    }

    void channelsOfOneSocketAreBounded() {
        Socket s(false);
        QVERIFY(s.waitOpen());
        const auto room = [](int i) { return "realtime:sala-" + QString::number(i); };
        const QJsonObject plain{{"config", QJsonObject{{"private", false}}}};
        int ref = 0;
        for (int i = 0; i < backend::Realtime::kMaxChannels; ++i) {
            ++ref;
            s.push(room(i), "phx_join", plain, ref, ref);
        }
        // An accepted join without database changes brings two frames, its reply and one more,
        // hence twice the number of channels.
        QVERIFY(Socket::waitUntil(
            [&] { return s.frames.size() >= 2 * backend::Realtime::kMaxChannels; }));
        // The joins are pushed without a pause, so this also needs the bound on joins per second
        // to leave room for kMaxChannels of them in one go.
        QCOMPARE(s.refusals(""), 0);
        ++ref;
        // Rooms are numbered from 0, so the loop filled 0 to kMaxChannels - 1 and this index is
        // the first one over the bound.
        s.push(room(backend::Realtime::kMaxChannels), "phx_join", plain, ref, ref);
        const Socket::Frame full = s.next(room(backend::Realtime::kMaxChannels), "phx_reply");
        QCOMPARE(full.payload.value("status").toString(), "error");
        QVERIFY2(full.payload.value("response")
                     .toObject()
                     .value("reason")
                     .toString()
                     .contains("ChannelRateLimitReached"),
                 qPrintable(QJsonDocument(full.payload).toJson()));

        // A channel left makes room; joins are counted per second, so one may wait its turn.
        s.push(room(0), "phx_leave", {}, ++ref, 1);
        QCOMPARE(s.next(room(0), "phx_reply").payload.value("status").toString(), "ok");
        const auto joinAgain = [&] {
            ++ref;
            s.push(room(backend::Realtime::kMaxChannels), "phx_join", plain, ref, ref);
            return s.next(room(backend::Realtime::kMaxChannels), "phx_reply")
                .payload.value("status")
                .toString();
        };
        // The macro evaluates joinAgain() anew on each try, so each one sends another join with a
        // fresh ref. A try refused for the join rate is simply repeated until the 20 seconds run
        // out.
        QTRY_COMPARE_WITH_TIMEOUT(joinAgain(), "ok", 20000);
    }

    void joinsPerSecondAreBounded() {
        Socket s(true);
        QVERIFY(s.waitOpen());
        const QJsonObject plain{{"config", QJsonObject{{"private", false}}}};
        // Joined and left at once: never many channels, but many joins in a second.
        const int joins = 3 * backend::Realtime::kMaxJoinsPerSecond;
        // Refs stay unique by going up in pairs: room 1 joins with 2 and leaves with 3, room 2
        // joins with 4 and leaves with 5. Each leave repeats its own join's ref as join ref.
        for (int i = 1; i <= joins; ++i) {
            const QString topic = "realtime:paso-" + QString::number(i);
            s.push(topic, "phx_join", plain, 2 * i, 2 * i);
            s.push(topic, "phx_leave", {}, 2 * i + 1, 2 * i);
        }
        // A floor rather than an exact count: an accepted join and its leave bring more than two
        // frames.
        QVERIFY(Socket::waitUntil([&] { return s.frames.size() >= 2 * joins; }, 20000));
        QVERIFY(s.refusals("ClientJoinRateLimitReached") > 0);
        // Each room is left before the next is joined, so a refusal for too many channels would
        // mean that left channels are still counted.
        QCOMPARE(s.refusals("ChannelRateLimitReached"), 0);
    }

    void othersAreRefused() {
        const User ana = signUpConfirmed("Ana");
        const User beto = signUpConfirmed("Beto");
        const QString church = createChurch(ana, "Iglesia en vivo");
        const QString topic = "realtime:iglesia-" + church;
        Socket s(false);
        QVERIFY(s.waitOpen());
        // Three tokens fail for different reasons: a valid user outside the church, text that is
        // no token, and the publishable key, which names no user.
        QCOMPARE(join(s, topic, beto.accessToken, 1), "error");
        QCOMPARE(join(s, topic, "no.es.token", 2), "error");
        QCOMPARE(join(s, topic, Backend::get().publishableKey, 3), "error");
        QCOMPARE(addGenre(ana, church, "Gospel"), 201);
        // Covers the case where a join is answered with an error but its subscription stays
        // behind.
        QVERIFY(s.next(topic, "postgres_changes", 600).topic.isEmpty());

        // A member who swaps in someone else's token loses the channel.
        Socket t(false);
        QVERIFY(t.waitOpen());
        t.push(topic, "phx_join", joinPayload(ana.accessToken), 1, 1);
        QCOMPARE(t.next(topic, "phx_reply").payload.value("status").toString(), "ok");
        // Beto's token is valid, but he is not in the church. A channel must follow the token it
        // holds now, not the one it was joined with.
        t.push(topic, "access_token", QJsonObject{{"access_token", beto.accessToken}}, 2, 1);
        QVERIFY(!t.next(topic, "phx_close").topic.isEmpty());
        QCOMPARE(addGenre(ana, church, "Salsa"), 201);
        QVERIFY(t.next(topic, "postgres_changes", 600).topic.isEmpty());
    }

    // Every batch follows the membership the reads follow: a member set inactive still reads
    // the church and hears it, on a channel joined before or after; one taken out of the
    // church hears no more.
    void hearingFollowsTheReads_data() {
        QTest::addColumn<bool>("removed");
        QTest::newRow("set inactive") << false;
        QTest::newRow("taken out") << true;
    }
    void hearingFollowsTheReads() {
        QFETCH(bool, removed);
        const User ana = signUpConfirmed("Ana");
        const User carla = signUpConfirmed("Carla");
        const QString church = createChurch(ana, "Iglesia que cambia");
        QVERIFY(joinChurch(ana, church, carla));
        const QString topic = "realtime:iglesia-" + church;
        Socket s(false);
        QVERIFY(s.waitOpen());
        s.push(topic, "phx_join", joinPayload(carla.accessToken), 1, 1);
        QCOMPARE(s.next(topic, "phx_reply").payload.value("status").toString(), "ok");
        QCOMPARE(addGenre(ana, church, "Antes"), 201);
        QVERIFY(!s.next(topic, "postgres_changes").topic.isEmpty());
        // Names the row that ties Carla to this church, not her account: her token stays valid in
        // both rows of the test, so a difference in what she hears comes from membership.
        const QString member = "/rest/v1/miembros?id=eq." + memberId(carla, church);
        const int changed =
            removed ? request("DELETE", member, {}, ana.accessToken).status
                    : requestJson("PATCH", member, QJsonObject{{"estado", "inactivo"}},
                                  ana.accessToken)
                          .status;
        QCOMPARE(changed, 204);
        // Frames from before the membership change must not count as hearing the next insert.
        s.frames.clear();
        QCOMPARE(addGenre(ana, church, "Despues"), 201);
        if (removed) {
            QVERIFY(s.next(topic, "postgres_changes", 600).topic.isEmpty());
            return;
        }
        QVERIFY(!s.next(topic, "postgres_changes").topic.isEmpty());
        // The first socket showed that an open channel goes on; this one shows that an inactive
        // member can also join anew.
        Socket later(false);
        QVERIFY(later.waitOpen());
        later.push(topic, "phx_join", joinPayload(carla.accessToken), 1, 1);
        QCOMPARE(later.next(topic, "phx_reply").payload.value("status").toString(), "ok");
    }

    // Changes travel through the publication supabase_realtime, as on the hosted service: a
    // table with no trigger of ours is heard once it is published, and no more once it is not.
    void changesTravelThroughThePublication() {
        const BaseLocal base;
        QVERIFY2(base.problema().isEmpty(), qPrintable(base.problema()));
        const User ana = signUpConfirmed("Ana");
        const QString church = createChurch(ana, "Iglesia publicada");
        const QString topic = "realtime:iglesia-" + church;
        // A new name per run avoids clashing with a table left in the database. The first eight
        // characters of a UUID hold no hyphen, so the name needs no quotes in SQL.
        const QString table = "publicada_" + BaseLocal::nuevoId().left(8);
        // Turns success into an empty string, so that a failing QCOMPARE prints the database's
        // error.
        const auto admin = [&](const QString& sql) {
            const Respuesta r = base.admin(sql);
            return r.ok ? QString() : r.error;
        };
        // PostgreSQL lets a table be added to a publication by a role that owns both, so the table
        // is handed to postgres before that role is taken. The iglesia_id column is what ties a
        // row to a church's channel.
        QCOMPARE(admin(QString("create table public.%1 (id uuid primary key, iglesia_id uuid not "
                               "null); alter table public.%1 owner to postgres; "
                               "set role postgres; "
                               "alter publication supabase_realtime add table public.%1;")
                           .arg(table)),
                 QString());
        Socket s(false);
        QVERIFY(s.waitOpen());
        s.push(topic, "phx_join", joinPayload(ana.accessToken), 1, 1);
        QCOMPARE(s.next(topic, "phx_reply").payload.value("status").toString(), "ok");

        const QString row = BaseLocal::nuevoId();
        const QString other = BaseLocal::nuevoId();
        // Both rows go in with one statement and so share a transaction: the server has to sort
        // them by church row by row, not by transaction.
        QCOMPARE(admin(QString("insert into public.%1 values ('%2', '%3'), ('%4', '%5')")
                           .arg(table, row, church, other, BaseLocal::nuevoId())),
                 QString());
        const Socket::Frame heard = s.next(topic, "postgres_changes");
        const QJsonObject data = heard.payload.value("data").toObject();
        QCOMPARE(data.value("table").toString(), table);
        QCOMPARE(data.value("eventType").toString(), "INSERT");
        QVERIFY(!data.value("commit_timestamp").toString().isEmpty());
        // The other church's row is not this channel's.
        QVERIFY(s.next(topic, "postgres_changes", 600).topic.isEmpty());

        // Deletions reach the row's church alone, here as well.
        QCOMPARE(admin(QString("delete from public.%1 where id = '%2'").arg(table, other)),
                 QString());
        // By default PostgreSQL publishes just the key of a deleted row, here id, which does not
        // tell the church. The test therefore checks both sides: silence for the other church's
        // row, and a DELETE for this one's.
        QVERIFY(s.next(topic, "postgres_changes", 600).topic.isEmpty());
        QCOMPARE(admin(QString("delete from public.%1 where id = '%2'").arg(table, row)),
                 QString());
        QCOMPARE(
            s.next(topic, "postgres_changes").payload.value("data").toObject().value("eventType"),
            "DELETE");

        QCOMPARE(admin(QString("set role postgres; alter publication supabase_realtime drop table "
                               "public.%1;")
                           .arg(table)),
                 QString());
        QCOMPARE(admin(QString("insert into public.%1 values ('%2', '%3')")
                           .arg(table, BaseLocal::nuevoId(), church)),
                 QString());
        // The channel is still joined and the row is of its own church, so leaving the publication
        // is what accounts for the silence.
        QVERIFY(s.next(topic, "postgres_changes", 600).topic.isEmpty());
        QCOMPARE(admin("drop table public." + table), QString());
    }

    // A burst of changes for many subscribed members is read, checked and turned into frames
    // off the event loop: every HTTP answer stays prompt meanwhile, and every channel hears
    // every change once, in commit order.
    void aBurstOfChangesHoldsUpNobody() {
        // Ten members with two sockets each make 20 sockets. Each hears 1000 inserts and 1000
        // deletions, so 40000 changes go out in all.
        const int miembros = 10, socketsPorMiembro = 2, filas = 1000;
        const User ana = signUpConfirmed("Ana");
        const QString church = createChurch(ana, "Iglesia concurrida");
        QVERIFY(!church.isEmpty());
        const QString topic = "realtime:iglesia-" + church;
        QList<User> gente{ana};
        for (int i = 1; i < miembros; ++i) {
            gente.append(signUpConfirmed("Miembro"));
            QVERIFY(joinChurch(ana, church, gente.last()));
        }
        std::vector<std::unique_ptr<Socket>> sockets;
        for (const User& u : gente)
            for (int k = 0; k < socketsPorMiembro; ++k) {
                // Each member gets one socket per wire format, so the burst has to be written in
                // both.
                sockets.push_back(std::make_unique<Socket>(k % 2 == 1));
                QVERIFY(sockets.back()->waitOpen());
                QCOMPARE(join(*sockets.back(), topic, u.accessToken), "ok");
            }
        // What the joins left behind (subscription notices) is not counted below.
        Socket::waitUntil([] { return false; }, 300);
        for (auto& s : sockets)
            s->frames.clear();

        // Starts probing before the first insert and is stopped after the last frame, so the whole
        // burst falls inside the measured time.
        Sondeo sondeo;
        // Two inserts of half the rows each, then one deletion of them all: three transactions.
        for (int parte = 0; parte < 2; ++parte) {
            QJsonArray nuevos;
            for (int i = 0; i < filas / 2; ++i)
                nuevos.append(QJsonObject{{"iglesia_id", church},
                                          {"nombre", QString("Ráfaga %1-%2").arg(parte).arg(i)}});
            // The array is sent as one request and inserted in one transaction of 500 rows.
            QCOMPARE(requestJson("POST", "/rest/v1/generos", nuevos, ana.accessToken).status, 201);
        }
        // %C3%A1 is the letter á in UTF-8 and * is the REST filter's wildcard, so the genres named
        // by this test go and others of the church stay.
        QCOMPARE(request("DELETE",
                         "/rest/v1/generos?iglesia_id=eq." + church + "&nombre=like.R%C3%A1faga*",
                         {}, ana.accessToken)
                     .status,
                 204);
        const auto cambios = [](const Socket& s) {
            QList<QJsonObject> out;
            for (const Socket::Frame& f : s.frames)
                if (f.event == "postgres_changes") out.append(f.payload.value("data").toObject());
            return out;
        };
        // Waits for at least the full number on the slowest socket. The exact number is checked
        // after the extra pause, where a change delivered twice would show up as one too many.
        QVERIFY(Socket::waitUntil(
            [&] {
                for (const auto& s : sockets)
                    if (cambios(*s).size() < 2 * filas) return false;
                return true;
            },
            120000));
        // Nothing more arrives: no change twice.
        Socket::waitUntil([] { return false; }, 500);
        sondeo.parar();

        for (const auto& s : sockets) {
            const QList<QJsonObject> oidos = cambios(*s);
            QCOMPARE(oidos.size(), 2 * filas);
            for (int i = 0; i < oidos.size(); ++i) {
                QCOMPARE(oidos[i].value("table").toString(), "generos");
                // Positions 0 to 999 have to be inserts and 1000 to 1999 deletions: a deletion
                // that overtook an insert fails here.
                QCOMPARE(oidos[i].value("eventType").toString(), i < filas ? "INSERT" : "DELETE");
                // Equal stamps are allowed because the rows of one transaction share its commit
                // time. They are compared as text, which gives the order in time as long as the
                // stamps keep one fixed format.
                if (i > 0)
                    QVERIFY(oidos[i - 1].value("commit_timestamp").toString() <=
                            oidos[i].value("commit_timestamp").toString());
            }
        }
        // Answers kept coming while the frames went out, each far within a second, which a
        // membership check per change and subscriber on the event loop breaks many times over.
        QVERIFY(sondeo.respuestas() > 0);
        // A failed probe must not pass for a fast one, so failures are ruled out before the worst
        // time is judged.
        QCOMPARE(sondeo.fallas(), 0);
        QVERIFY2(sondeo.peor() < 1000, qPrintable(QString::number(sondeo.peor()) + " ms"));
    }

    // A server stopped while it delivers a burst leaves nothing running behind it: its workers
    // and its realtime thread end, and nothing they handed back is used afterwards (ASan).
    void aServerStopsCleanlyMidBurst() {
        const User ana = signUpConfirmed("Ana");
        const QString church = createChurch(ana, "Iglesia que cierra");
        const QString topic = "realtime:iglesia-" + church;
        // Linux lists one directory per thread of the process here, which counts the server's
        // threads without its help.
        const auto hilos = [] {
            return QDir(QStringLiteral("/proc/self/task"))
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                .size();
        };
        const qsizetype antes = hilos();
        // Listening on port 0 lets the system pick a free port. It has to be closed again before
        // the server can listen on it.
        QTcpServer libre;
        QVERIFY(libre.listen(QHostAddress::LocalHost, 0));
        const QString url = QStringLiteral("http://127.0.0.1:%1").arg(libre.serverPort());
        libre.close();
        auto server = std::make_unique<backend::Server>(backend::Config::load(
            {QStringLiteral("prueba"), QStringLiteral("--env-file"),
             qEnvironmentVariable("VELKARO_BACKEND_ENV"), QStringLiteral("--set"),
             "VELKARO_LISTEN=" + url.mid(7), QStringLiteral("--set"), "VELKARO_URL=" + url}));
        server->start();
        // Shows that the count does see the server's threads; without this the final comparison
        // could pass for nothing.
        QVERIFY(hilos() > antes);

        std::vector<std::unique_ptr<Socket>> sockets;
        for (int i = 0; i < 5; ++i) {
            // These sockets go to the server in this process. The insert below names no address
            // and goes to the shared backend, so the change reaches this server by way of the
            // database.
            sockets.push_back(
                std::make_unique<Socket>(i % 2 == 1, Backend::get().publishableKey, url));
            QVERIFY(sockets.back()->waitOpen());
            QCOMPARE(join(*sockets.back(), topic, ana.accessToken), "ok");
        }
        QJsonArray nuevos;
        for (int i = 0; i < 3000; ++i)
            nuevos.append(
                QJsonObject{{"iglesia_id", church}, {"nombre", QString("Cierre %1").arg(i)}});
        QCOMPARE(requestJson("POST", "/rest/v1/generos", nuevos, ana.accessToken).status, 201);
        // Waits for the first change alone, not for all 3000, so that the server is destroyed
        // while the burst is still being delivered.
        QVERIFY(Socket::waitUntil(
            [&] {
                for (const Socket::Frame& f : sockets.front()->frames)
                    if (f.event == "postgres_changes") return true;
                return false;
            },
            20000));
        // Destroying the server has to close its sockets and end its threads by itself; nothing is
        // told to stop beforehand.
        server.reset();
        for (const auto& s : sockets)
            QVERIFY(s->closed());
        // At most, not exactly, as many as before: a thread unrelated to the server may have ended
        // meanwhile.
        QVERIFY2(hilos() <= antes,
                 qPrintable(QStringLiteral("%1 threads, %2 before").arg(hilos()).arg(antes)));
    }

    // A wrong key must end the connection before a single frame is sent on it.
    void socketWithoutTheKeyIsClosed() {
        Socket s(false, QStringLiteral("clave-falsa"));
        QVERIFY(s.closed());
        QVERIFY(s.frames.isEmpty());
    }
};

// Runs on a QCoreApplication: the sockets and timers need its event loop, but no display is
// required.
QTEST_GUILESS_MAIN(PruebaRealtime)
#include "tst_realtime.moc"
