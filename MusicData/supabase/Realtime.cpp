#include "MusicData/supabase/Realtime.h"

#include "MusicData/supabase/Client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>
#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace supabase {

namespace {

const QString replyEvent = QStringLiteral("phx_reply");

QString str(const QJsonValue& val) {
    if (val.isString()) return val.toString();
    if (val.isDouble()) return QString::number(val.toInteger());
    return {};
}

} // namespace

RealtimeError::RealtimeError(QString reason)
    : Error(std::move(reason)) {}

// ---- Channel ----

RealtimeChannel::RealtimeChannel(RealtimeClient& client, QString name)
    : QObject(&client)
    , client_(&client)
    , name_(std::move(name)) {
    joinTimer_.setSingleShot(true);
    leaveTimer_.setSingleShot(true);
    // The waiting caller hears of the time-out; the join is tried again like a lost channel,
    // and a late answer before that is still taken.
    connect(&joinTimer_, &QTimer::timeout, this, [this] {
        QPointer<RealtimeChannel> self(this);
        Q_EMIT joinAnswered(false, QStringLiteral("The realtime service did not answer."));
        if (self && state_ == State::joining) rejoinLater();
    });
    connect(&leaveTimer_, &QTimer::timeout, this, [this] { finish(QString()); });
}

void RealtimeChannel::onPostgresChanges(QString event, QString schema, QString table,
                                        QString filter) {
    QJsonObject change{{QStringLiteral("event"), event}, {QStringLiteral("schema"), schema}};
    if (!table.isEmpty()) change.insert(QStringLiteral("table"), table);
    if (!filter.isEmpty()) change.insert(QStringLiteral("filter"), filter);
    changes_.append(change);
}

QJsonObject RealtimeChannel::joinPayload(const QString& token) const {
    QJsonArray changeList;
    for (const QJsonObject& c : changes_)
        changeList.append(c);
    const QJsonObject config{
        {QStringLiteral("broadcast"),
         QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"),
         QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
        {QStringLiteral("postgres_changes"), changeList},
        {QStringLiteral("private"), false}};
    return QJsonObject{{QStringLiteral("config"), config}, {QStringLiteral("access_token"), token}};
}

QCoro::Task<> RealtimeChannel::subscribe() {
    if (state_ == State::joined) co_return;
    if (state_ == State::leaving)
        throw RealtimeError(QStringLiteral("The channel is already closing."));
    wanted_ = true;
    if (state_ == State::closed) {
        state_ = State::joining;
        client_->ensureConnected();
        if (client_->isConnected()) client_->joinWithFreshToken(this);
    }
    // finish() answers every pending join before the channel goes away, so this resumes.
    const std::tuple<bool, QString> answer = co_await qCoro(this, &RealtimeChannel::joinAnswered);
    if (!std::get<0>(answer)) throw RealtimeError(std::get<1>(answer));
}

QCoro::Task<> RealtimeChannel::unsubscribe() {
    if (state_ == State::closed) co_return;
    QPointer<RealtimeChannel> self(this);
    leave();
    if (self && state_ != State::closed) co_await qCoro(this, &RealtimeChannel::closed);
}

void RealtimeChannel::leave() {
    if (state_ == State::closed || state_ == State::leaving) return;
    wanted_ = false;
    if (!client_->isConnected() || joinRef_.isEmpty()) {
        finish(QStringLiteral("The subscription was cancelled."));
        return;
    }
    state_ = State::leaving;
    leaveRef_ = client_->nextRef();
    client_->send(topic(), QStringLiteral("phx_leave"), QJsonObject(), leaveRef_, joinRef_);
    leaveTimer_.start(client_->options().timeout);
}

void RealtimeChannel::answered(const QJsonObject& payload) {
    if (state_ != State::joining) return;
    joinTimer_.stop();
    if (payload.value(QLatin1String("status")).toString() == QLatin1String("ok")) {
        state_ = State::joined;
        rejoins_ = 0;
        closeReason_.clear();
        client_->scheduleRefresh();
        Q_EMIT joinAnswered(true, QString());
        return;
    }
    QString why = payload.value(QLatin1String("response"))
                      .toObject()
                      .value(QLatin1String("reason"))
                      .toString();
    if (why.isEmpty()) why = QStringLiteral("The realtime service refused the channel.");
    finish(why);
}

void RealtimeChannel::errored() {
    if (state_ != State::joined && state_ != State::joining) return;
    // The service lost the channel on its side.
    joinRef_.clear();
    rejoinLater();
}

void RealtimeChannel::rejoinLater() {
    // Join again after the delay, a few times in a row.
    if (rejoins_ >= client_->options().maxRetries) {
        finish(QStringLiteral("The channel was lost."));
        return;
    }
    ++rejoins_;
    state_ = State::joining;
    // Nothing to do if, meanwhile, the join was answered or the connection was lost (its
    // reconnection joins again).
    QTimer::singleShot(client_->options().reconnectDelay, this, [this, joinedRef = joinRef_] {
        if (state_ != State::joining || joinRef_ != joinedRef || !client_->isConnected()) return;
        joinTimer_.stop();
        joinRef_.clear();
        client_->joinWithFreshToken(this);
    });
}

void RealtimeChannel::finish(const QString& reason) {
    if (state_ == State::closed && !wanted_) {
        // Already finished (a channel never subscribed is only dropped).
        client_->removed(this);
        return;
    }
    state_ = State::closed;
    wanted_ = false;
    joinTimer_.stop();
    leaveTimer_.stop();
    QPointer<RealtimeChannel> self(this);
    Q_EMIT joinAnswered(false,
                        reason.isEmpty() ? QStringLiteral("The channel was closed.") : reason);
    if (self) Q_EMIT closed();
    if (self) client_->removed(this);
}

// ---- Client ----

RealtimeClient::RealtimeClient(Client& client, RealtimeOptions options)
    : client_(&client)
    , options_(options) {
    heartbeatTimer_.setInterval(options_.heartbeatInterval);
    connect(&heartbeatTimer_, &QTimer::timeout, this, &RealtimeClient::heartbeat);
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &RealtimeClient::ensureConnected);
    refreshTimer_.setSingleShot(true);
    // A coarse timer may fire early; the refresh must come after the margin has begun.
    refreshTimer_.setTimerType(Qt::PreciseTimer);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { refreshBeforeExpiry(); });
    disconnectTimer_.setSingleShot(true);
    connect(&disconnectTimer_, &QTimer::timeout, this, [this] {
        if (channels().isEmpty()) closeSocket();
    });
}

RealtimeClient::~RealtimeClient() {
    destroying_ = true;
    if (socket_) socket_->disconnect(this);
    for (const QPointer<RealtimeChannel>& chan : QList(channels_)) {
        if (chan) chan->finish(QStringLiteral("The connection was closed."));
    }
    if (socket_) socket_->abort();
}

RealtimeChannel* RealtimeClient::channel(const QString& name) {
    auto* chan = new RealtimeChannel(*this, name);
    channels_.append(chan);
    disconnectTimer_.stop();
    return chan;
}

QList<RealtimeChannel*> RealtimeClient::channels() const {
    QList<RealtimeChannel*> alive;
    for (const QPointer<RealtimeChannel>& chan : channels_) {
        if (chan && chan->state() != RealtimeChannel::State::closed) alive.append(chan.data());
    }
    return alive;
}

bool RealtimeClient::isConnected() const {
    return connected_;
}

QString RealtimeClient::nextRef() {
    return QString::number(++ref_);
}

void RealtimeClient::send(const QString& topic, const QString& event, const QJsonObject& payload,
                          const QString& ref, const QString& joinRef) {
    if (!connected_) return;
    const QJsonObject frame{
        {QStringLiteral("topic"), topic},
        {QStringLiteral("event"), event},
        {QStringLiteral("payload"), payload},
        {QStringLiteral("ref"), ref.isEmpty() ? QJsonValue() : QJsonValue(ref)},
        {QStringLiteral("join_ref"), joinRef.isEmpty() ? QJsonValue() : QJsonValue(joinRef)}};
    socket_->sendTextMessage(
        QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void RealtimeClient::ensureConnected() {
    disconnectTimer_.stop();
    if (connected_ || connecting_ || destroying_) return;
    if (!socket_) {
        socket_ = std::make_unique<QWebSocket>();
        connect(socket_.get(), &QWebSocket::connected, this, &RealtimeClient::onConnected);
        connect(socket_.get(), &QWebSocket::stateChanged, this,
                [this](QAbstractSocket::SocketState socketState) {
                    if (socketState == QAbstractSocket::UnconnectedState) onDisconnected();
                });
        connect(socket_.get(), &QWebSocket::textMessageReceived, this, &RealtimeClient::onText);
    }
    QUrl url = client_->realtimeUrl();
    url.setPath(url.path() + QStringLiteral("/websocket"));
    QUrlQuery urlQuery;
    urlQuery.addQueryItem(QStringLiteral("apikey"),
                          QString::fromLatin1(QUrl::toPercentEncoding(client_->key())));
    urlQuery.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(urlQuery);
    connecting_ = true;
    socket_->open(url);
}

void RealtimeClient::onConnected() {
    connecting_ = false;
    connected_ = true;
    attempts_ = 0;
    pendingHeartbeat_.clear();
    heartbeatTimer_.start();
    Q_EMIT connectedChanged(true);
    for (const QPointer<RealtimeChannel>& chan : QList(channels_)) {
        if (chan && chan->state() == RealtimeChannel::State::joining && chan->joinRef_.isEmpty())
            joinWithFreshToken(chan);
    }
}

void RealtimeClient::onDisconnected() {
    const bool wasConnected = connected_;
    const bool wasConnecting = connecting_;
    connected_ = false;
    connecting_ = false;
    heartbeatTimer_.stop();
    pendingHeartbeat_.clear();
    if (!wasConnected && !wasConnecting) return;
    if (wasConnected) Q_EMIT connectedChanged(false);
    if (destroying_) return;
    bool remaining = false;
    for (const QPointer<RealtimeChannel>& chan : QList(channels_)) {
        if (!chan) continue;
        if (chan->state() == RealtimeChannel::State::leaving) {
            // Gone with the connection: that is a leave too.
            chan->finish(QString());
        } else if (chan->wanted_) {
            chan->state_ = RealtimeChannel::State::joining;
            chan->joinRef_.clear();
            remaining = true;
        }
    }
    if (!remaining) return;
    if (attempts_ >= options_.maxRetries) {
        giveUp();
        return;
    }
    ++attempts_;
    reconnectTimer_.start(options_.reconnectDelay);
}

void RealtimeClient::giveUp() {
    for (const QPointer<RealtimeChannel>& chan : QList(channels_)) {
        if (chan) chan->finish(QStringLiteral("The realtime connection was lost."));
    }
}

void RealtimeClient::closeSocket() {
    reconnectTimer_.stop();
    if (!socket_) return;
    // Not a loss: no reconnection follows.
    connected_ = false;
    connecting_ = false;
    heartbeatTimer_.stop();
    pendingHeartbeat_.clear();
    socket_->close();
    Q_EMIT connectedChanged(false);
}

void RealtimeClient::heartbeat() {
    if (!connected_) return;
    if (!pendingHeartbeat_.isEmpty()) {
        // The last heartbeat got no answer: the connection is dead even if the socket does
        // not know yet.
        socket_->abort();
        return;
    }
    pendingHeartbeat_ = nextRef();
    send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), QJsonObject(), pendingHeartbeat_,
         QString());
}

void RealtimeClient::join(RealtimeChannel* chan, const QString& token) {
    if (!connected_ || chan->state() != RealtimeChannel::State::joining ||
        !chan->joinRef_.isEmpty())
        return;
    chan->joinRef_ = nextRef();
    send(chan->topic(), QStringLiteral("phx_join"), chan->joinPayload(token), chan->joinRef_,
         chan->joinRef_);
    chan->joinTimer_.start(options_.timeout);
}

QCoro::Task<> RealtimeClient::joinWithFreshToken(QPointer<RealtimeChannel> chan) {
    QPointer<RealtimeClient> self(this);
    QString token;
    try {
        token = co_await client_->accessToken();
    } catch (...) {
        // Without a session the channel joins as the public key; the service decides.
        if (!self) co_return;
        token = client_->key();
    }
    if (self && chan) join(chan.data(), token);
}

void RealtimeClient::removed(RealtimeChannel* chan) {
    channels_.removeAll(chan);
    channels_.removeAll(nullptr);
    if (destroying_) return;
    chan->deleteLater();
    if (channels_.isEmpty()) refreshTimer_.stop();
    if (channels_.isEmpty() && (connected_ || connecting_))
        disconnectTimer_.start(options_.disconnectDelay);
}

void RealtimeClient::scheduleRefresh() {
    const std::optional<qint64> expiry = client_->sessionExpiry();
    bool wanted = false;
    for (const QPointer<RealtimeChannel>& chan : channels_) {
        if (chan && chan->wanted_) wanted = true;
    }
    if (!expiry || !wanted || destroying_) {
        refreshTimer_.stop();
        return;
    }
    using namespace std::chrono;
    const milliseconds slack = seconds(AuthClient::expiryMargin);
    const milliseconds left = milliseconds(*expiry * 1000 - QDateTime::currentMSecsSinceEpoch());
    // Inside the margin (plus a second for the clock's whole seconds); a token shorter than
    // twice the margin is refreshed at half its remaining life instead, never in a busy loop.
    milliseconds delay = left > 2 * slack ? left - slack + seconds(1) : left / 2;
    delay = std::max(delay, milliseconds(200));
    refreshTimer_.start(delay);
}

QCoro::Task<> RealtimeClient::refreshBeforeExpiry() {
    QPointer<RealtimeClient> self(this);
    Client* owner = client_;
    bool refused = false;
    try {
        // Refreshes through the single-flight path, and hands a new token to the channels.
        co_await owner->accessToken();
    } catch (const std::exception& e) {
        if (!self) co_return;
        refused = AuthClient::definitiveRefusal(e);
        if (!refused) {
            refreshTimer_.start(options_.refreshRetry);
            co_return;
        }
    } catch (...) {
        if (self) refreshTimer_.start(options_.refreshRetry);
        co_return;
    }
    if (refused) {
        // The session was refused for good and is gone: asking again ends the channels as
        // any request would.
        try {
            co_await owner->accessToken();
        } catch (...) {
        }
    }
    if (self) scheduleRefresh();
}

void RealtimeClient::setAccessToken(std::optional<QString> token) {
    if (!token) {
        refreshTimer_.stop();
        for (const QPointer<RealtimeChannel>& chan : QList(channels_)) {
            if (chan) chan->finish(QStringLiteral("The session ended."));
        }
        closeSocket();
        return;
    }
    for (const QPointer<RealtimeChannel>& chan : QList(channels_)) {
        if (chan && chan->state() == RealtimeChannel::State::joined)
            send(chan->topic(), QStringLiteral("access_token"),
                 QJsonObject{{QStringLiteral("access_token"), *token}}, nextRef(), chan->joinRef_);
    }
    scheduleRefresh();
}

void RealtimeClient::onText(const QString& text) {
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = frame.value(QLatin1String("topic")).toString();
    const QString eventName = frame.value(QLatin1String("event")).toString();
    const QJsonObject payload = frame.value(QLatin1String("payload")).toObject();
    const QString ref = str(frame.value(QLatin1String("ref")));
    const QString joinRef = str(frame.value(QLatin1String("join_ref")));

    if (topic == QLatin1String("phoenix")) {
        if (eventName == replyEvent && !ref.isEmpty() && ref == pendingHeartbeat_)
            pendingHeartbeat_.clear();
        return;
    }
    // Several channels may share a topic; the join reference tells their frames apart.
    QList<QPointer<RealtimeChannel>> targets;
    for (const QPointer<RealtimeChannel>& chan : channels_) {
        if (!chan || chan->topic() != topic) continue;
        if (!joinRef.isEmpty() && !chan->joinRef_.isEmpty() && joinRef != chan->joinRef_) continue;
        targets.append(chan);
    }
    for (const QPointer<RealtimeChannel>& chan : targets) {
        if (!chan) continue;
        if (eventName == replyEvent) {
            if (!ref.isEmpty() && ref == chan->joinRef_)
                chan->answered(payload);
            else if (!ref.isEmpty() && ref == chan->leaveRef_)
                chan->finish(QString());
        } else if (eventName == QLatin1String("postgres_changes")) {
            if (chan->state() == RealtimeChannel::State::joined)
                Q_EMIT chan->postgresChange(payload);
        } else if (eventName == QLatin1String("system")) {
            const QString status = payload.value(QLatin1String("status")).toString();
            // The service says why before it closes a channel (an expired token, a user who is
            // no longer allowed on it).
            if (status == QLatin1String("error"))
                chan->closeReason_ = payload.value(QLatin1String("message")).toString();
            else if (status == QLatin1String("ok") &&
                     payload.value(QLatin1String("extension")).toString() ==
                         QLatin1String("postgres_changes") &&
                     chan->state() == RealtimeChannel::State::joined)
                Q_EMIT chan->databaseSubscribed();
        } else if (eventName == QLatin1String("phx_close")) {
            chan->finish(chan->closeReason_.isEmpty()
                             ? QStringLiteral("The service closed the channel.")
                             : chan->closeReason_);
        } else if (eventName == QLatin1String("phx_error")) {
            chan->errored();
        }
    }
}

} // namespace supabase
