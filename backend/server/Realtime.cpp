#include "backend/server/Realtime.h"

#include "backend/server/Caller.h"
#include "backend/server/Http.h"
#include "backend/server/Jwt.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrlQuery>
#include <libpq-fe.h>

namespace backend {

Realtime::Realtime(const Config& config, QObject* parent)
    : QObject(parent)
    , config_(config)
    , members_(config.dbAdminUrl)
    , changes_(config.dbAdminUrl)
    , publication_(changes_)
    , poll_(new QTimer(this)) {
    poll_->setInterval(100);
    connect(poll_, &QTimer::timeout, this, &Realtime::readPublication);
}

Realtime::~Realtime() {
    for (auto& [s, c] : clients_)
        c.socket->disconnect(this);
}

void Realtime::start(Runner runner) {
    runner_ = std::move(runner);
    open();
}

void Realtime::open() {
    listen_ = std::make_unique<Connection>(config_.dbAdminUrl);
    listen_->open();
    listen_->exec(QStringLiteral("LISTEN realtime_cambios"));
    listen_->exec(QStringLiteral("LISTEN anuncios_por_enviar"));
    delete notifier_;
    notifier_ = new QSocketNotifier(PQsocket(listen_->raw()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Realtime::readNotices);
    publication_.open();
    poll_->start();
}

void Realtime::readPublication() {
    try {
        for (const QJsonObject& change : publication_.read())
            deliver(change);
    } catch (const DbError& e) {
        // A new connection has lost the slot of the old one: the next poll reads a new slot.
        qWarning("realtime: reading the publication failed: %s", qPrintable(e.message));
        try {
            publication_.open();
        } catch (const DbError&) {
        }
    }
}

void Realtime::readNotices() {
    PGconn* conn = listen_->raw();
    if (!PQconsumeInput(conn)) {
        notifier_->setEnabled(false);
        qWarning("realtime: lost the database connection that listens for changes; retrying");
        retry();
        return;
    }
    while (PGnotify* n = PQnotifies(conn)) {
        const QByteArray channel(n->relname);
        PQfreemem(n);
        if (channel == "realtime_cambios")
            readPublication();
        else if (channel == "anuncios_por_enviar")
            Q_EMIT announcementsOwed();
    }
}

// Changes made while the connection was down are not replayed, but every subscriber hears
// once that it should read again; owed announcements are, as they wait in their table.
void Realtime::retry() {
    QTimer::singleShot(2000, this, [this] {
        try {
            open();
        } catch (const DbError&) {
            retry();
            return;
        }
        reportGap();
        Q_EMIT announcementsOwed();
    });
}

void Realtime::reportGap() {
    for (auto& [socket, c] : clients_)
        for (const auto& [topic, ch] : c.channels)
            if (!ch.church.isEmpty()) confirmSubscribed(c, topic, ch);
}

void Realtime::confirmSubscribed(Client& c, const QString& topic, const Channel& ch) {
    send(c, ch.joinRef, QJsonValue(), topic, "system",
         QJsonObject{{"status", "ok"},
                     {"extension", "postgres_changes"},
                     {"message", "Subscribed to PostgreSQL"},
                     {"channel", topic.mid(9)}});
}

void Realtime::accept(std::unique_ptr<WebSocket> socket) {
    const QUrlQuery query(socket->requestUrl());
    const KeyCheck key = checkApiKey(config_, query.queryItemValue(QStringLiteral("apikey")));
    if (key != KeyCheck::Publishable && key != KeyCheck::Secret) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                      QStringLiteral("Invalid API key"));
        socket.release()->deleteLater();
        return;
    }
    WebSocket* s = socket.get();
    Client& c = clients_[s];
    c.serial = nextSerial_++;
    c.arrays = query.queryItemValue(QStringLiteral("vsn")).startsWith(QLatin1String("2."));
    c.socket = std::move(socket);
    connect(s, &WebSocket::textMessageReceived, this,
            [this, s](const QString& text) { receive(s, text); });
    connect(s, &WebSocket::disconnected, this, [this, s] {
        auto it = clients_.find(s);
        if (it == clients_.end()) return;
        it->second.socket.release()->deleteLater();
        clients_.erase(it);
    });
}

void Realtime::send(Client& c, const QJsonValue& joinRef, const QJsonValue& ref,
                    const QString& topic, const QString& event, const QJsonObject& payload) {
    QByteArray frame;
    if (c.arrays)
        frame = toJson(QJsonArray{joinRef, ref, topic, event, payload});
    else
        frame = toJson(QJsonObject{{"topic", topic},
                                   {"event", event},
                                   {"payload", payload},
                                   {"ref", ref},
                                   {"join_ref", joinRef}});
    c.socket->sendTextMessage(QString::fromUtf8(frame));
}

void Realtime::receive(WebSocket* socket, const QString& text) {
    auto it = clients_.find(socket);
    if (it == clients_.end()) return;
    Client& c = it->second;
    if (c.closing) return;
    // Each frame costs the event loop its reading and its answer: past this rate a socket is
    // a flood, and it is closed before it can hold up everyone else.
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (c.window != second) {
        c.window = second;
        c.messages = 0;
        c.joins = 0;
    }
    if (++c.messages > kMaxMessagesPerSecond) {
        c.closing = true;
        c.socket->close(
            QWebSocketProtocol::CloseCodePolicyViolated,
            QStringLiteral("Too many messages per second (at most %1)").arg(kMaxMessagesPerSecond));
        return;
    }
    const auto frame = parseJson(text.toUtf8());
    QJsonValue joinRef, ref;
    QString topic, event;
    QJsonObject payload;
    // Accept both frame forms, whatever the socket announced.
    if (frame && frame->isArray() && frame->toArray().size() == 5) {
        const QJsonArray a = frame->toArray();
        joinRef = a[0];
        ref = a[1];
        topic = a[2].toString();
        event = a[3].toString();
        payload = a[4].toObject();
    } else if (frame && frame->isObject()) {
        const QJsonObject o = frame->toObject();
        joinRef = o.value("join_ref");
        ref = o.value("ref");
        topic = o.value("topic").toString();
        event = o.value("event").toString();
        payload = o.value("payload").toObject();
    } else {
        return;
    }
    if (joinRef.isUndefined()) joinRef = QJsonValue();
    if (ref.isUndefined()) ref = QJsonValue();
    const QJsonObject ok{{"status", "ok"}, {"response", QJsonObject()}};
    if (topic == "phoenix") {
        if (event == "heartbeat") send(c, QJsonValue(), ref, topic, "phx_reply", ok);
        return;
    }
    if (event == "phx_join") return join(c, topic, joinRef, ref, payload);
    auto ch = c.channels.find(topic);
    if (ch == c.channels.end() && event == "phx_leave" && c.joining.erase(topic)) {
        // Left before its check came back: the join is dropped.
        send(c, joinRef, ref, topic, "phx_reply", ok);
        return;
    }
    if (ch == c.channels.end()) {
        send(c, joinRef, ref, topic, "phx_reply",
             QJsonObject{{"status", "error"},
                         {"response", QJsonObject{{"reason", "unmatched topic"}}}});
        return;
    }
    if (event == "phx_leave") {
        send(c, ch->second.joinRef, ref, topic, "phx_reply", ok);
        send(c, ch->second.joinRef, ch->second.joinRef, topic, "phx_close", QJsonObject());
        c.channels.erase(ch);
        return;
    }
    if (event == "access_token") {
        const QString token = payload.value("access_token").toString();
        const JwtCheck check = verifyJwt(token, config_.jwtSecret, nowSeconds());
        if (!check.claims || (!ch->second.userId.isEmpty() &&
                              check.claims->value("sub").toString() != ch->second.userId))
            return close(c, topic, QStringLiteral("Invalid JWT"));
        ch->second.expires = expiryOf(*check.claims);
        return;
    }
    // Broadcast and presence are not offered; answer so that a client does not wait.
    if (!ref.isNull()) send(c, ch->second.joinRef, ref, topic, "phx_reply", ok);
}

void Realtime::join(Client& c, const QString& topic, const QJsonValue& joinRef,
                    const QJsonValue& ref, const QJsonObject& payload) {
    auto refuse = [&](const QString& reason) {
        send(c, joinRef, ref, topic, "phx_reply",
             QJsonObject{{"status", "error"}, {"response", QJsonObject{{"reason", reason}}}});
    };
    // Everything up to the membership check is decided here without the database, so a flood
    // of joins costs the event loop no more than reading them.
    if (!topic.startsWith(QLatin1String("realtime:")))
        return refuse(QStringLiteral("unknown topic"));
    const bool again = c.channels.count(topic) || c.joining.count(topic);
    if (!again && c.channels.size() + c.joining.size() >= size_t(kMaxChannels))
        return refuse(QStringLiteral("ChannelRateLimitReached: Too many channels (at most %1 "
                                     "on one connection)")
                          .arg(kMaxChannels));
    if (++c.joins > kMaxJoinsPerSecond)
        return refuse(QStringLiteral("ClientJoinRateLimitReached: Too many joins per second (at "
                                     "most %1)")
                          .arg(kMaxJoinsPerSecond));
    const QString name = topic.mid(9);
    Channel ch;
    ch.joinRef = joinRef.isString() ? joinRef.toString() : ref.toString();
    const QString token = payload.value("access_token").toString();
    if (!token.isEmpty() && checkApiKey(config_, token) == KeyCheck::Invalid) {
        const JwtCheck check = verifyJwt(token, config_.jwtSecret, nowSeconds());
        if (!check.claims)
            return refuse(
                QStringLiteral("Invalid JWT: the token is expired or its signature is wrong"));
        ch.userId = check.claims->value("sub").toString();
        ch.expires = expiryOf(*check.claims);
    }
    const QJsonArray wanted =
        payload.value("config").toObject().value("postgres_changes").toArray();
    static const QRegularExpression church(
        QStringLiteral("^iglesia-([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})$"));
    const auto m = church.match(name);
    if (!wanted.isEmpty()) {
        if (!m.hasMatch())
            return refuse(QStringLiteral("no database changes are published on this channel"));
        if (ch.userId.isEmpty())
            return refuse(
                QStringLiteral("Unauthorized: you are not an active member of this church"));
        ch.church = m.captured(1);
    }
    QJsonArray answer;
    for (const QJsonValue& v : wanted) {
        const QJsonObject w = v.toObject();
        QJsonObject change{{"id", nextId_++},
                           {"event", w.value("event").toString("*")},
                           {"schema", w.value("schema").toString("public")},
                           {"table", w.value("table").toString("*")}};
        if (w.contains("filter")) change.insert("filter", w.value("filter"));
        ch.changes.append(change);
        // Clients match the reply against what they asked, key by key: echo it as sent.
        QJsonObject echo = w;
        echo.insert("id", change.value("id"));
        answer.append(echo);
    }
    // A channel without database changes needs nothing more.
    if (wanted.isEmpty()) return admit(c, topic, joinRef, ref, ch, answer);
    // A rejoin replaces the channel once its own check passes.
    c.joining[topic] = ch.joinRef;
    Admitted pending{c.socket.get(), c.serial, topic, joinRef, ref, ch, answer};
    auto check = [this, pending = std::move(pending)](Connection& db) mutable {
        bool member = false;
        try {
            member = activeMember(db, pending.channel.church, pending.channel.userId);
        } catch (...) {
        }
        QMetaObject::invokeMethod(
            this,
            [this, pending = std::move(pending), member]() mutable {
                checked(std::move(pending), member);
            },
            Qt::QueuedConnection);
    };
    if (runner_)
        runner_(check);
    else
        check(members_);
}

void Realtime::checked(Admitted a, bool member) {
    auto it = clients_.find(a.socket);
    if (it == clients_.end() || it->second.serial != a.serial) return;
    Client& c = it->second;
    // Left, or asked again, meanwhile: only the latest join of the topic counts.
    const auto waiting = c.joining.find(a.topic);
    if (waiting == c.joining.end() || waiting->second != a.channel.joinRef) return;
    if (!member) {
        c.joining.erase(waiting);
        send(c, a.joinRef, a.ref, a.topic, "phx_reply",
             QJsonObject{{"status", "error"},
                         {"response",
                          QJsonObject{{"reason", "Unauthorized: you are not an active member of "
                                                 "this church"}}}});
        return;
    }
    // Changes committed before the join are delivered first, so the new channel hears only
    // later ones; joins that pass together share one read.
    if (owed_.empty()) QTimer::singleShot(0, this, &Realtime::admitOwed);
    owed_.push_back(std::move(a));
}

void Realtime::admitOwed() {
    readPublication();
    std::vector<Admitted> owed;
    owed.swap(owed_);
    for (Admitted& a : owed) {
        auto it = clients_.find(a.socket);
        if (it == clients_.end() || it->second.serial != a.serial) continue;
        Client& c = it->second;
        const auto waiting = c.joining.find(a.topic);
        if (waiting == c.joining.end() || waiting->second != a.channel.joinRef) continue;
        c.joining.erase(waiting);
        admit(c, a.topic, a.joinRef, a.ref, a.channel, a.answer);
    }
}

void Realtime::admit(Client& c, const QString& topic, const QJsonValue& joinRef,
                     const QJsonValue& ref, const Channel& ch, const QJsonArray& answer) {
    const QString joined = ch.joinRef;
    const bool changes = !ch.changes.isEmpty();
    c.channels[topic] = ch;
    send(c, joinRef, ref, topic, "phx_reply",
         QJsonObject{{"status", "ok"}, {"response", QJsonObject{{"postgres_changes", answer}}}});
    send(c, joinRef, QJsonValue(), topic, "presence_state", QJsonObject());
    if (!changes) return;
    // The hosted service confirms the database subscription a moment after the join reply.
    QPointer<WebSocket> socket = c.socket.get();
    QTimer::singleShot(50, this, [this, socket, topic, joined] {
        if (!socket) return;
        auto it = clients_.find(socket.data());
        if (it == clients_.end()) return;
        const auto ch = it->second.channels.find(topic);
        if (ch == it->second.channels.end() || ch->second.joinRef != joined) return;
        confirmSubscribed(it->second, topic, ch->second);
    });
}

void Realtime::close(Client& c, const QString& topic, const QString& reason) {
    auto ch = c.channels.find(topic);
    if (ch == c.channels.end()) return;
    const QString joinRef = ch->second.joinRef;
    send(c, joinRef, QJsonValue(), topic, "system",
         QJsonObject{{"status", "error"}, {"extension", "system"}, {"message", reason}});
    send(c, joinRef, joinRef, topic, "phx_close", QJsonObject());
    c.channels.erase(ch);
}

bool Realtime::activeMember(Connection& db, const QString& church, const QString& user) {
    try {
        return db
            .scalar(QStringLiteral("SELECT 1 FROM public.miembros WHERE iglesia_id::text = $1 "
                                   "AND perfil_id::text = $2 AND estado = 'activo' LIMIT 1"),
                    {p(church), p(user)})
            .has_value();
    } catch (const DbError& e) {
        qWarning("realtime: membership check failed: %s", qPrintable(e.message));
        return false;
    }
}

void Realtime::deliver(const QJsonObject& notice) {
    const QString church = notice.value("iglesia_id").toString();
    if (church.isEmpty()) return;
    const QString table = notice.value("table").toString();
    const QString type = notice.value("type").toString();
    const qint64 now = nowSeconds();
    QHash<QString, bool> member; // one check per user and notice
    std::vector<std::pair<WebSocket*, QString>> expired;
    for (auto& [socket, c] : clients_) {
        for (auto& [topic, ch] : c.channels) {
            if (ch.church != church) continue;
            if (ch.expires > 0 && ch.expires <= now) {
                expired.emplace_back(socket, topic);
                continue;
            }
            if (!member.contains(ch.userId))
                member.insert(ch.userId, activeMember(members_, church, ch.userId));
            if (!member.value(ch.userId)) continue;
            QJsonArray ids;
            for (const QJsonObject& w : ch.changes) {
                const QString e = w.value("event").toString();
                const QString t = w.value("table").toString();
                if ((e == "*" || e == type) && (t == "*" || t == table)) ids.append(w.value("id"));
            }
            if (ids.isEmpty()) continue;
            const QJsonObject data{{"schema", notice.value("schema").toString("public")},
                                   {"table", table},
                                   {"commit_timestamp", notice.value("commit_timestamp")},
                                   {"eventType", type},
                                   {"type", type},
                                   {"new", QJsonObject()},
                                   {"old", QJsonObject()},
                                   {"record", QJsonObject()},
                                   {"old_record", QJsonObject()},
                                   {"columns", QJsonArray()},
                                   {"errors", QJsonValue()}};
            send(c, ch.joinRef, QJsonValue(), topic, "postgres_changes",
                 QJsonObject{{"ids", ids}, {"data", data}});
        }
    }
    for (const auto& [socket, topic] : expired) {
        auto it = clients_.find(socket);
        if (it != clients_.end())
            close(it->second, topic, QStringLiteral("Token has expired 0 seconds ago"));
    }
}

} // namespace backend
