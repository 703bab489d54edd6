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

namespace {

const QString kNotMember =
    QStringLiteral("Unauthorized: you are not an active member of this church");
// The authentication service's words for a token whose session ended.
const QString kSessionEnded = QStringLiteral("Session from session_id claim in JWT does not exist");

} // namespace

Realtime::Realtime(const Config& config, QObject* parent)
    : QObject(parent)
    , config_(config)
    , members_(config.dbAdminUrl)
    , changes_(config.dbAdminUrl)
    , publication_(changes_)
    , poll_(new QTimer(this)) {
    poll_->setInterval(100);
    connect(poll_, &QTimer::timeout, this, &Realtime::readSoon);
}

Realtime::~Realtime() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    for (auto& [s, c] : clients_)
        c.socket->disconnect(this);
}

void Realtime::start(Runner runner) {
    runner_ = std::move(runner);
    // Before the server listens, so here the event loop may wait: the thread takes the
    // connections over once they are open.
    auto listen = listening(config_);
    publication_.open();
    members_.open();
    listenOn(std::move(listen));
    thread_ = std::thread([this] { run(); });
}

std::shared_ptr<Connection> Realtime::listening(const Config& config) {
    auto listen = std::make_shared<Connection>(config.dbAdminUrl);
    listen->open();
    listen->exec(QStringLiteral("LISTEN realtime_cambios"));
    listen->exec(QStringLiteral("LISTEN anuncios_por_enviar"));
    listen->exec(QStringLiteral("LISTEN sesiones_terminadas"));
    return listen;
}

void Realtime::listenOn(std::shared_ptr<Connection> listen) {
    listen_ = std::move(listen);
    delete notifier_;
    notifier_ = new QSocketNotifier(PQsocket(listen_->raw()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Realtime::readNotices);
    poll_->start();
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
        const QString extra = QString::fromUtf8(n->extra);
        PQfreemem(n);
        if (channel == "realtime_cambios")
            readSoon();
        else if (channel == "anuncios_por_enviar")
            Q_EMIT announcementsOwed();
        else if (channel == "sesiones_terminadas")
            sessionEnded(extra);
    }
}

// Changes made while the connection was down are not replayed, but every subscriber hears
// once that it should read again; owed announcements are, as they wait in their table.
void Realtime::retry() {
    QTimer::singleShot(2000, this, [this] {
        reopenWanted_ = true;
        dispatch();
    });
}

void Realtime::reopened(std::shared_ptr<Connection> listen) {
    busy_ = false;
    if (!listen) {
        retry();
    } else {
        listenOn(std::move(listen));
        reportGap();
        Q_EMIT announcementsOwed();
    }
    dispatch();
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
    const auto turnAway = [&socket](const QString& reason) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
        socket.release()->deleteLater();
    };
    const QUrlQuery query(socket->requestUrl());
    const KeyCheck key = checkApiKey(config_, query.queryItemValue(QStringLiteral("apikey")));
    if (key != KeyCheck::Publishable && key != KeyCheck::Secret)
        return turnAway(QStringLiteral("Invalid API key"));
    // A new socket may yet be a member's: at a bound, a socket of nobody makes room for it, else
    // one of the user holding the most there; only when every user there holds one socket is
    // the new one turned away.
    const ClientAddress address(socket->peerAddress());
    if (addressSockets_.of(address) >= config_.realtimeAddressConnections && !makeRoom(&address))
        return turnAway(
            QStringLiteral("ConnectionRateLimitReached: Too many connections from this address"));
    if (clients_.size() >= size_t(config_.realtimeConnections) && !makeRoom(nullptr))
        return turnAway(QStringLiteral("ConnectionRateLimitReached: Too many connected users"));
    WebSocket* s = socket.get();
    s->setIdleTimeout(std::chrono::seconds(config_.realtimeIdleTimeout));
    Client& c = clients_[s];
    c.serial = nextSerial_++;
    c.arrays = query.queryItemValue(QStringLiteral("vsn")).startsWith(QLatin1String("2."));
    c.address = address;
    addressSockets_.add(address);
    c.socket = std::move(socket);
    connect(s, &WebSocket::textMessageReceived, this,
            [this, s](const QString& text) { receive(s, text); });
    connect(s, &WebSocket::disconnected, this, [this, s] {
        const auto it = clients_.find(s);
        if (it != clients_.end()) forget(it)->deleteLater();
    });
    // Clients join as soon as they connect; a socket that joins nothing only holds a place.
    if (config_.realtimeJoinTimeout > 0)
        QTimer::singleShot(std::chrono::seconds(config_.realtimeJoinTimeout), s, [this, s] {
            const auto it = clients_.find(s);
            if (it == clients_.end() || !it->second.channels.empty() || !it->second.joining.empty())
                return;
            s->close(
                QWebSocketProtocol::CloseCodePolicyViolated,
                QStringLiteral("No channel joined within %1 s").arg(config_.realtimeJoinTimeout));
        });
}

bool Realtime::makeRoom(const ClientAddress* address) {
    // A socket of nobody first; else one of the user who holds the most, while that user holds
    // more than one: the new socket's user is not known before it joins, and will hold at
    // least one; if it is that very user, it trades an old socket for a new one.
    auto victim = ofNobody(address);
    QString why = QStringLiteral("this socket joined no member's channel");
    if (victim == clients_.end()) {
        victim = ofBusiestUser(address);
        why = QStringLiteral("its user holds the most connections");
    }
    if (victim == clients_.end()) return false;
    WebSocket* s = forget(victim);
    s->close(QWebSocketProtocol::CloseCodePolicyViolated,
             QStringLiteral("ConnectionRateLimitReached: Too many connected users; ") + why);
    s->deleteLater();
    return true;
}

std::map<WebSocket*, Realtime::Client>::iterator Realtime::ofNobody(const ClientAddress* address) {
    // Of the sockets of nobody (at `address`, when given), one at the address that holds the
    // most of them, its oldest: a member's socket about to join is new, and one of few at its
    // address, while whoever fills the bound with sockets of nobody holds many. One whose
    // member's join is under way is passed over: else whoever just gave a socket up for it
    // could, reconnecting at once, take its place before its check comes back.
    const auto candidate = [address](const Client& c) {
        return !c.member && c.joining.empty() && (!address || c.address == *address);
    };
    std::unordered_map<ClientAddress, int> held;
    for (const auto& [s, c] : clients_)
        if (candidate(c)) ++held[c.address];
    auto victim = clients_.end();
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        const Client& c = it->second;
        if (!candidate(c)) continue;
        if (victim == clients_.end()) {
            victim = it;
            continue;
        }
        const int more = held[c.address] - held[victim->second.address];
        if (more > 0 || (more == 0 && c.serial < victim->second.serial)) victim = it;
    }
    return victim;
}

std::map<WebSocket*, Realtime::Client>::iterator
Realtime::ofBusiestUser(const ClientAddress* address) {
    // Anyone may sign up and make a church of their own, so being a member earns no more than
    // a fair share: a user holding several sockets gives way before a newcomer is turned away.
    struct Held {
        int sockets = 0;
        std::map<WebSocket*, Client>::iterator oldest;
    };
    QHash<QString, Held> held;
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        if (address && it->second.address != *address) continue;
        for (const QString& user : it->second.users) {
            Held& h = held[user];
            if (h.sockets++ == 0 || it->second.serial < h.oldest->second.serial) h.oldest = it;
        }
    }
    // Ties go to the user whose oldest socket is oldest, so the choice does not hang on the
    // hash's order.
    const Held* most = nullptr;
    for (const Held& h : held)
        if (!most || h.sockets > most->sockets ||
            (h.sockets == most->sockets && h.oldest->second.serial < most->oldest->second.serial))
            most = &h;
    return most && most->sockets > 1 ? most->oldest : clients_.end();
}

WebSocket* Realtime::forget(std::map<WebSocket*, Client>::iterator it) {
    WebSocket* s = it->second.socket.release();
    for (const QString& user : it->second.users) {
        auto held = userSockets_.find(user);
        held->second.erase(s);
        if (held->second.empty()) userSockets_.erase(held);
    }
    addressSockets_.remove(it->second.address);
    clients_.erase(it);
    subscribers_.reset();
    return s;
}

QByteArray Realtime::frameOf(bool arrays, const QJsonValue& joinRef, const QJsonValue& ref,
                             const QString& topic, const QString& event,
                             const QJsonObject& payload) {
    if (arrays) return toJson(QJsonArray{joinRef, ref, topic, event, payload});
    return toJson(QJsonObject{{"topic", topic},
                              {"event", event},
                              {"payload", payload},
                              {"ref", ref},
                              {"join_ref", joinRef}});
}

void Realtime::send(Client& c, const QJsonValue& joinRef, const QJsonValue& ref,
                    const QString& topic, const QString& event, const QJsonObject& payload) {
    c.socket->sendTextMessage(
        QString::fromUtf8(frameOf(c.arrays, joinRef, ref, topic, event, payload)));
}

void Realtime::receive(WebSocket* socket, const QString& text) {
    auto it = clients_.find(socket);
    if (it == clients_.end()) return;
    Client& c = it->second;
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
    static const QJsonObject ok{{"status", "ok"}, {"response", QJsonObject()}};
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
        subscribers_.reset();
        return;
    }
    if (event == "access_token") {
        const QString token = payload.value("access_token").toString();
        const JwtCheck check = verifyJwt(token, config_.jwtSecret, nowSeconds());
        if (!check.claims || (!ch->second.userId.isEmpty() &&
                              check.claims->value("sub").toString() != ch->second.userId))
            return close(c, topic, QStringLiteral("Invalid JWT"));
        const QString session = check.claims->value("session_id").toString();
        if (!session.isEmpty() && (!isUuid(session) || endedSessions_.contains(session)))
            return close(c, topic, kSessionEnded);
        // A later session's token: the next batch of changes checks that session.
        if (!session.isEmpty()) ch->second.sessionId = session;
        ch->second.expires = expiryOf(*check.claims);
        subscribers_.reset();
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
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (c.window != second) {
        c.window = second;
        c.joins = 0;
    }
    if (++c.joins > kMaxJoinsPerSecond)
        return refuse(QStringLiteral("ClientJoinRateLimitReached: Too many joins per second (at "
                                     "most %1)")
                          .arg(kMaxJoinsPerSecond));
    const QString token = payload.value("access_token").toString();
    // A join that names no user costs no token check and no database work: the socket's own
    // bound is enough for it, and it spends nothing of what members' joins need. One that
    // does is counted against its address's share and the project's before its token is
    // checked, so a flood costs the event loop at most that many token checks a second.
    const bool named = !token.isEmpty() && checkApiKey(config_, token) == KeyCheck::Invalid;
    if (named)
        if (const QString refused = admissible(c, {}); !refused.isEmpty()) return refuse(refused);
    const QString name = topic.mid(9);
    Channel ch;
    ch.joinRef = joinRef.isString() ? joinRef.toString() : ref.toString();
    if (named) {
        const auto known = verified_.constFind(token);
        if (known != verified_.constEnd() && known->expires > nowSeconds()) {
            ch.userId = known->userId;
            ch.sessionId = known->sessionId;
            ch.expires = known->expires;
        } else {
            const JwtCheck check = verifyJwt(token, config_.jwtSecret, nowSeconds());
            if (!check.claims)
                return refuse(
                    QStringLiteral("Invalid JWT: the token is expired or its signature is wrong"));
            ch.userId = check.claims->value("sub").toString();
            ch.sessionId = check.claims->value("session_id").toString();
            if (!ch.sessionId.isEmpty() && !isUuid(ch.sessionId)) return refuse(kSessionEnded);
            ch.expires = expiryOf(*check.claims);
            if (verified_.size() >= kVerifiedTokens) verified_.clear();
            verified_.insert(token, {ch.userId, ch.sessionId, ch.expires});
        }
        if (endedSessions_.contains(ch.sessionId)) return refuse(kSessionEnded);
        if (const QString refused = admissible(c, ch.userId); !refused.isEmpty())
            return refuse(refused);
        c.users.insert(ch.userId);
        userSockets_[ch.userId].insert(c.socket.get());
    }
    const QJsonArray wanted =
        payload.value("config").toObject().value("postgres_changes").toArray();
    static const QRegularExpression church(
        QStringLiteral("^iglesia-([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})$"));
    const auto m = church.match(name);
    if (!wanted.isEmpty()) {
        if (!m.hasMatch())
            return refuse(QStringLiteral("no database changes are published on this channel"));
        if (ch.userId.isEmpty()) return refuse(kNotMember);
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
        QString refusal = kNotMember;
        try {
            const Channel& ch = pending.channel;
            if (activeMember(db, ch.church, ch.userId, ch.sessionId))
                refusal.clear();
            else if (!ch.sessionId.isEmpty() &&
                     !db.scalar(QStringLiteral("SELECT 1 FROM auth.sessions WHERE id = $1::uuid"),
                                {p(ch.sessionId)}))
                refusal = kSessionEnded;
        } catch (...) {
        }
        QMetaObject::invokeMethod(
            this,
            [this, pending = std::move(pending), refusal]() mutable {
                checked(std::move(pending), refusal);
            },
            Qt::QueuedConnection);
    };
    runner_(check);
}

QString Realtime::admissible(const Client& c, const QString& userId) {
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (joinWindow_ != second) {
        joinWindow_ = second;
        joins_ = 0;
        addressJoins_.clear();
        userJoins_.clear();
    }
    const QString tooMany = QStringLiteral("ClientJoinRateLimitReached: Too many joins per second");
    if (userId.isEmpty()) {
        // The address's share first: past it, nothing of the project's is spent.
        if (++addressJoins_[c.address] > config_.realtimeAddressJoinsPerSecond) return tooMany;
        return ++joins_ > config_.realtimeJoinsPerSecond ? tooMany : QString();
    }
    if (++userJoins_[userId] > config_.realtimeUserJoinsPerSecond) return tooMany;
    const auto held = userSockets_.find(userId);
    if (held != userSockets_.end() && !held->second.count(c.socket.get()) &&
        held->second.size() >= size_t(config_.realtimeUserConnections))
        return QStringLiteral("ConnectionRateLimitReached: Too many connected users");
    return {};
}

void Realtime::checked(Admitted a, const QString& refusal) {
    auto it = clients_.find(a.socket);
    if (it == clients_.end() || it->second.serial != a.serial) return;
    Client& c = it->second;
    // Left, or asked again, meanwhile: only the latest join of the topic counts.
    const auto waiting = c.joining.find(a.topic);
    if (waiting == c.joining.end() || waiting->second != a.channel.joinRef) return;
    if (refusedForEndedSession(c, a)) return;
    if (!refusal.isEmpty()) {
        c.joining.erase(waiting);
        send(c, a.joinRef, a.ref, a.topic, "phx_reply",
             QJsonObject{{"status", "error"}, {"response", QJsonObject{{"reason", refusal}}}});
        return;
    }
    // Changes committed before the join are delivered first, so the new channel hears only
    // later ones; joins that pass together share one read.
    owed_.push_back(std::move(a));
    dispatch();
}

void Realtime::admit(Client& c, const QString& topic, const QJsonValue& joinRef,
                     const QJsonValue& ref, const Channel& ch, const QJsonArray& answer) {
    const QString joined = ch.joinRef;
    const bool changes = !ch.changes.isEmpty();
    c.channels[topic] = ch;
    // Its membership was checked: the socket is a member's from now on.
    if (changes) c.member = true;
    if (changes) subscribers_.reset();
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
    subscribers_.reset();
}

bool Realtime::activeMember(Connection& db, const QString& church, const QString& user,
                            const QString& session) {
    return membership(db, church, user, session).value_or(false);
}

std::optional<bool> Realtime::membership(Connection& db, const QString& church, const QString& user,
                                         const QString& session) {
    try {
        return db
            // The membership the reads follow: inactive members still see their church.
            .scalar(QStringLiteral("SELECT 1 WHERE $1::uuid = ANY "
                                   "(private.iglesias_visibles($2::uuid)) AND ($3::uuid IS NULL "
                                   "OR EXISTS (SELECT 1 FROM auth.sessions "
                                   "WHERE id = $3::uuid AND user_id = $2::uuid))"),
                    {p(church), p(user), session.isEmpty() ? pNull() : p(session)})
            .has_value();
    } catch (const DbError& e) {
        qWarning("realtime: membership check failed: %s", qPrintable(e.message));
        return std::nullopt;
    }
}

void Realtime::sessionEnded(const QString& session) {
    if (endedSessions_.size() >= kVerifiedTokens) endedSessions_.clear();
    endedSessions_.insert(session);
    for (auto& [socket, c] : clients_) {
        QStringList topics;
        for (const auto& [topic, ch] : c.channels)
            if (ch.sessionId == session) topics << topic;
        for (const QString& topic : topics)
            close(c, topic, kSessionEnded);
    }
}

bool Realtime::refusedForEndedSession(Client& c, const Admitted& a) {
    if (a.channel.sessionId.isEmpty() || !endedSessions_.contains(a.channel.sessionId))
        return false;
    c.joining.erase(a.topic);
    send(c, a.joinRef, a.ref, a.topic, "phx_reply",
         QJsonObject{{"status", "error"}, {"response", QJsonObject{{"reason", kSessionEnded}}}});
    return true;
}

void Realtime::readSoon() {
    readWanted_ = true;
    dispatch();
}

void Realtime::dispatch() {
    if (busy_ || !thread_.joinable()) return;
    if (reopenWanted_) {
        reopenWanted_ = false;
        busy_ = true;
        post([this] {
            std::shared_ptr<Connection> listen;
            try {
                listen = listening(config_);
                publication_.open();
            } catch (const DbError&) {
                listen.reset();
            }
            QMetaObject::invokeMethod(
                this, [this, listen] { reopened(listen); }, Qt::QueuedConnection);
        });
        return;
    }
    if (!readWanted_ && owed_.empty()) return;
    readWanted_ = false;
    busy_ = true;
    // Joins admitted so far complete once this read is written: they hear what follows it.
    admitting_.swap(owed_);
    owed_.clear();
    post([this, subscribers = subscribers()] { readChanges(subscribers); });
}

Realtime::Subscribers Realtime::subscribers() {
    if (subscribers_) return subscribers_;
    auto all = std::make_shared<std::vector<Subscriber>>();
    for (const auto& [socket, c] : clients_)
        for (const auto& [topic, ch] : c.channels) {
            if (ch.church.isEmpty()) continue;
            Subscriber s{socket,    c.serial,  c.arrays,     topic, ch.joinRef,
                         ch.church, ch.userId, ch.sessionId, {}};
            for (const QJsonObject& w : ch.changes)
                s.wanted.push_back(Wanted{w.value("id").toInteger(), w.value("event").toString(),
                                          w.value("table").toString()});
            all->push_back(std::move(s));
        }
    subscribers_ = std::move(all);
    return subscribers_;
}

void Realtime::write(const Slice& slice) {
    const qint64 now = nowSeconds();
    for (const Delivery& d : slice.deliveries) {
        auto it = clients_.find(d.socket);
        if (it == clients_.end() || it->second.serial != d.serial) continue;
        Client& c = it->second;
        const auto ch = c.channels.find(d.topic);
        // Left, or joined again, since the read: the frame was meant for a channel now gone.
        if (ch == c.channels.end() || ch->second.joinRef != d.joinRef) continue;
        // A member removed since the join: told as a join would be, and the channel goes.
        if (d.notMember) {
            close(c, d.topic,
                  endedSessions_.contains(ch->second.sessionId) ? kSessionEnded : kNotMember);
            continue;
        }
        if (ch->second.expires > 0 && ch->second.expires <= now) {
            close(c, d.topic, QStringLiteral("Token has expired 0 seconds ago"));
            continue;
        }
        c.socket->sendTextMessage(QString::fromUtf8(d.frame));
    }
    {
        std::lock_guard lock(mutex_);
        --slicesOwed_;
    }
    wake_.notify_all();
    if (!slice.last) return;
    std::vector<Admitted> admitted;
    admitted.swap(admitting_);
    for (Admitted& a : admitted) {
        auto it = clients_.find(a.socket);
        if (it == clients_.end() || it->second.serial != a.serial) continue;
        Client& c = it->second;
        const auto waiting = c.joining.find(a.topic);
        if (waiting == c.joining.end() || waiting->second != a.channel.joinRef) continue;
        if (refusedForEndedSession(c, a)) continue;
        c.joining.erase(waiting);
        admit(c, a.topic, a.joinRef, a.ref, a.channel, a.answer);
    }
    busy_ = false;
    if (slice.more) readWanted_ = true;
    dispatch();
}

void Realtime::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
    }
    wake_.notify_all();
}

void Realtime::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || job_; });
            if (stopping_) return;
            job.swap(job_);
        }
        job();
    }
}

bool Realtime::handBack(std::shared_ptr<Slice> slice) {
    {
        std::unique_lock lock(mutex_);
        // One slice is made while the one before is written, no more: what waits stays bounded.
        wake_.wait(lock, [this] { return stopping_ || slicesOwed_ < 2; });
        if (stopping_) return false;
        ++slicesOwed_;
    }
    QMetaObject::invokeMethod(
        this, [this, slice] { write(*slice); }, Qt::QueuedConnection);
    return true;
}

void Realtime::readChanges(const Subscribers& subscribers) {
    QList<QJsonObject> changes;
    bool more = false;
    try {
        changes = publication_.read(kReadAtOnce, &more);
    } catch (const DbError& e) {
        // A new connection has lost the slot of the old one: the next read reads a new slot.
        qWarning("realtime: reading the publication failed: %s", qPrintable(e.message));
        try {
            publication_.open();
        } catch (const DbError&) {
        }
    }
    QHash<QString, std::vector<const Subscriber*>> byChurch;
    if (!changes.isEmpty())
        for (const Subscriber& s : *subscribers)
            byChurch[s.church].push_back(&s);
    QHash<QString, std::optional<bool>> member; // one check per church and user in a read
    // Channels whose user is no longer a member: each is closed once, and hears nothing more.
    std::set<const Subscriber*> outsiders;
    auto slice = std::make_shared<Slice>();
    qsizetype bytes = 0;
    for (const QJsonObject& change : changes) {
        const auto to = byChurch.constFind(change.value("iglesia_id").toString());
        if (to == byChurch.constEnd()) continue;
        const QString table = change.value("table").toString();
        const QString type = change.value("type").toString();
        const QJsonObject data{{"schema", change.value("schema").toString("public")},
                               {"table", table},
                               {"commit_timestamp", change.value("commit_timestamp")},
                               {"eventType", type},
                               {"type", type},
                               {"new", QJsonObject()},
                               {"old", QJsonObject()},
                               {"record", QJsonObject()},
                               {"old_record", QJsonObject()},
                               {"columns", QJsonArray()},
                               {"errors", QJsonValue()}};
        for (const Subscriber* s : *to) {
            QJsonArray ids;
            for (const Wanted& w : s->wanted)
                if ((w.event == "*" || w.event == type) && (w.table == "*" || w.table == table))
                    ids.append(w.id);
            if (ids.isEmpty()) continue;
            const QString key =
                s->church + QLatin1Char(' ') + s->userId + QLatin1Char(' ') + s->sessionId;
            auto known = member.constFind(key);
            if (known == member.constEnd())
                known =
                    member.insert(key, membership(members_, s->church, s->userId, s->sessionId));
            // A database that could not tell closes nothing: the next change asks again.
            if (!known.value().value_or(false)) {
                if (known.value().has_value() && outsiders.insert(s).second)
                    slice->deliveries.push_back(
                        Delivery{s->socket, s->serial, s->topic, s->joinRef, QByteArray(), true});
                continue;
            }
            Delivery d{s->socket, s->serial, s->topic, s->joinRef,
                       frameOf(s->arrays, s->joinRef, QJsonValue(), s->topic, "postgres_changes",
                               QJsonObject{{"ids", ids}, {"data", data}})};
            bytes += d.frame.size();
            slice->deliveries.push_back(std::move(d));
            if (bytes >= kSliceBytes) {
                if (!handBack(std::move(slice))) return;
                slice = std::make_shared<Slice>();
                bytes = 0;
            }
        }
    }
    slice->last = true;
    slice->more = more;
    handBack(std::move(slice));
}

} // namespace backend
