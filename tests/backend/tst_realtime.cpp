#include "Backend.h"
#include "BaseLocal.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <functional>

// One realtime socket that keeps every frame it receives, in either protocol form.
class Socket : public QObject {
    Q_OBJECT
public:
    struct Frame {
        QJsonValue joinRef, ref;
        QString topic, event;
        QJsonObject payload;
    };

    explicit Socket(bool arrays, const QString& key = Backend::get().publishableKey)
        : arrays_(arrays) {
        connect(&ws_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8());
            Frame f;
            if (d.isArray()) {
                const QJsonArray a = d.array();
                f = Frame{a[0], a[1], a[2].toString(), a[3].toString(), a[4].toObject()};
            } else {
                const QJsonObject o = d.object();
                f = Frame{o.value("join_ref"), o.value("ref"), o.value("topic").toString(),
                          o.value("event").toString(), o.value("payload").toObject()};
            }
            frames.append(f);
        });
        QString url = Backend::get().url + "/realtime/v1/websocket?apikey=" + key +
                      "&vsn=" + (arrays ? "2.0.0" : "1.0.0");
        url.replace(QLatin1String("http://"), QLatin1String("ws://"));
        ws_.open(QUrl(url));
    }

    bool waitOpen() {
        return waitUntil([this] { return ws_.state() == QAbstractSocket::ConnectedState; });
    }
    bool closed() {
        return waitUntil([this] { return ws_.state() == QAbstractSocket::UnconnectedState; });
    }

    void push(const QString& topic, const QString& event, const QJsonObject& payload, int ref,
              int joinRef = 0) {
        const QJsonValue j = joinRef ? QJsonValue(QString::number(joinRef)) : QJsonValue();
        const QString r = QString::number(ref);
        const QByteArray text = arrays_ ? QJsonDocument(QJsonArray{j, r, topic, event, payload})
                                              .toJson(QJsonDocument::Compact)
                                        : QJsonDocument(QJsonObject{{"topic", topic},
                                                                    {"event", event},
                                                                    {"payload", payload},
                                                                    {"ref", r},
                                                                    {"join_ref", j}})
                                              .toJson(QJsonDocument::Compact);
        ws_.sendTextMessage(QString::fromUtf8(text));
    }

    // Waits for a frame of that topic and event; gives it, or an empty topic on time-out.
    Frame next(const QString& topic, const QString& event, int ms = 5000) {
        Frame out;
        waitUntil(
            [&] {
                for (qsizetype i = 0; i < frames.size(); ++i)
                    if (frames[i].topic == topic && frames[i].event == event) {
                        out = frames.takeAt(i);
                        return true;
                    }
                return false;
            },
            ms);
        return out;
    }

    static bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    QList<Frame> frames;

private:
    bool arrays_;
    QWebSocket ws_;
};

class PruebaRealtime : public QObject {
    Q_OBJECT

    static QJsonObject joinPayload(const QString& token) {
        return QJsonObject{
            {"config", QJsonObject{{"broadcast", QJsonObject{{"ack", false}, {"self", false}}},
                                   {"presence", QJsonObject{{"key", ""}}},
                                   {"postgres_changes",
                                    QJsonArray{QJsonObject{{"event", "*"}, {"schema", "public"}}}},
                                   {"private", false}}},
            {"access_token", token}};
    }
    static int addGenre(const User& u, const QString& church, const QString& name) {
        return requestJson("POST", "/rest/v1/generos",
                           QJsonObject{{"iglesia_id", church}, {"nombre", name}}, u.accessToken)
            .status;
    }

private Q_SLOTS:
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
        const QJsonValue id = subs.first().toObject().value("id");
        const Socket::Frame system = s.next(topic, "system");
        QCOMPARE(system.payload.value("message").toString(), "Subscribed to PostgreSQL");
        QCOMPARE(system.payload.value("channel").toString(), "iglesia-" + church);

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
        QVERIFY(!s.next(topic, "postgres_changes").topic.isEmpty());
        s.push(topic, "phx_leave", {}, 4, 1);
        QCOMPARE(s.next(topic, "phx_reply").ref.toString(), "4");
        QVERIFY(!s.next(topic, "phx_close").topic.isEmpty());
        QCOMPARE(addGenre(ana, church, "Alabanza"), 201);
        QVERIFY(s.next(topic, "postgres_changes", 600).topic.isEmpty());
    }

    void othersAreRefused() {
        const User ana = signUpConfirmed("Ana");
        const User beto = signUpConfirmed("Beto");
        const QString church = createChurch(ana, "Iglesia en vivo");
        const QString topic = "realtime:iglesia-" + church;
        Socket s(false);
        QVERIFY(s.waitOpen());
        s.push(topic, "phx_join", joinPayload(beto.accessToken), 1, 1);
        QCOMPARE(s.next(topic, "phx_reply").payload.value("status").toString(), "error");
        s.push(topic, "phx_join", joinPayload("no.es.token"), 2, 2);
        QCOMPARE(s.next(topic, "phx_reply").payload.value("status").toString(), "error");
        s.push(topic, "phx_join", joinPayload(Backend::get().publishableKey), 3, 3);
        QCOMPARE(s.next(topic, "phx_reply").payload.value("status").toString(), "error");
        QCOMPARE(addGenre(ana, church, "Gospel"), 201);
        QVERIFY(s.next(topic, "postgres_changes", 600).topic.isEmpty());

        // A member who swaps in someone else's token loses the channel.
        Socket t(false);
        QVERIFY(t.waitOpen());
        t.push(topic, "phx_join", joinPayload(ana.accessToken), 1, 1);
        QCOMPARE(t.next(topic, "phx_reply").payload.value("status").toString(), "ok");
        t.push(topic, "access_token", QJsonObject{{"access_token", beto.accessToken}}, 2, 1);
        QVERIFY(!t.next(topic, "phx_close").topic.isEmpty());
        QCOMPARE(addGenre(ana, church, "Salsa"), 201);
        QVERIFY(t.next(topic, "postgres_changes", 600).topic.isEmpty());
    }

    void aDeactivatedMemberStopsHearing() {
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
        QCOMPARE(requestJson("PATCH", "/rest/v1/miembros?id=eq." + memberId(carla, church),
                             QJsonObject{{"estado", "inactivo"}}, ana.accessToken)
                     .status,
                 204);
        s.frames.clear();
        QCOMPARE(addGenre(ana, church, "Despues"), 201);
        QVERIFY(s.next(topic, "postgres_changes", 600).topic.isEmpty());
    }

    // Changes travel through the publication supabase_realtime, as on the hosted service: a
    // table with no trigger of ours is heard once it is published, and no more once it is not.
    void changesTravelThroughThePublication() {
        const BaseLocal base;
        QVERIFY2(base.problema().isEmpty(), qPrintable(base.problema()));
        const User ana = signUpConfirmed("Ana");
        const QString church = createChurch(ana, "Iglesia publicada");
        const QString topic = "realtime:iglesia-" + church;
        const QString table = "publicada_" + BaseLocal::nuevoId().left(8);
        const auto admin = [&](const QString& sql) {
            const Respuesta r = base.admin(sql);
            return r.ok ? QString() : r.error;
        };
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
        QVERIFY(s.next(topic, "postgres_changes", 600).topic.isEmpty());
        QCOMPARE(admin("drop table public." + table), QString());
    }

    void socketWithoutTheKeyIsClosed() {
        Socket s(false, QStringLiteral("clave-falsa"));
        QVERIFY(s.closed());
        QVERIFY(s.frames.isEmpty());
    }
};

QTEST_GUILESS_MAIN(PruebaRealtime)
#include "tst_realtime.moc"
