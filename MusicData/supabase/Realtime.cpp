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

const QString eventoReply = QStringLiteral("phx_reply");

QString texto(const QJsonValue& valor) {
    if (valor.isString()) return valor.toString();
    if (valor.isDouble()) return QString::number(valor.toInteger());
    return {};
}

} // namespace

ErrorRealtime::ErrorRealtime(QString reason)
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
        QPointer<RealtimeChannel> yo(this);
        Q_EMIT joinAnswered(false, QStringLiteral("El servicio en tiempo real no respondió."));
        if (yo && state_ == State::joining) rejoinLater();
    });
    connect(&leaveTimer_, &QTimer::timeout, this, [this] { finish(QString()); });
}

void RealtimeChannel::onPostgresChanges(QString event, QString schema, QString table,
                                        QString filter) {
    QJsonObject cambio{{QStringLiteral("event"), event}, {QStringLiteral("schema"), schema}};
    if (!table.isEmpty()) cambio.insert(QStringLiteral("table"), table);
    if (!filter.isEmpty()) cambio.insert(QStringLiteral("filter"), filter);
    changes_.append(cambio);
}

QJsonObject RealtimeChannel::joinPayload(const QString& token) const {
    QJsonArray cambios;
    for (const QJsonObject& c : changes_)
        cambios.append(c);
    const QJsonObject config{
        {QStringLiteral("broadcast"),
         QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"),
         QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
        {QStringLiteral("postgres_changes"), cambios},
        {QStringLiteral("private"), false}};
    return QJsonObject{{QStringLiteral("config"), config}, {QStringLiteral("access_token"), token}};
}

QCoro::Task<> RealtimeChannel::subscribe() {
    if (state_ == State::joined) co_return;
    if (state_ == State::leaving)
        throw ErrorRealtime(QStringLiteral("El canal ya se está cerrando."));
    wanted_ = true;
    if (state_ == State::closed) {
        state_ = State::joining;
        client_->ensureConnected();
        if (client_->isConnected()) client_->joinWithFreshToken(this);
    }
    // finish() answers every pending join before the channel goes away, so this resumes.
    const std::tuple<bool, QString> respuesta =
        co_await qCoro(this, &RealtimeChannel::joinAnswered);
    if (!std::get<0>(respuesta)) throw ErrorRealtime(std::get<1>(respuesta));
}

QCoro::Task<> RealtimeChannel::unsubscribe() {
    if (state_ == State::closed) co_return;
    QPointer<RealtimeChannel> yo(this);
    leave();
    if (yo && state_ != State::closed) co_await qCoro(this, &RealtimeChannel::closed);
}

void RealtimeChannel::leave() {
    if (state_ == State::closed || state_ == State::leaving) return;
    wanted_ = false;
    if (!client_->isConnected() || joinRef_.isEmpty()) {
        finish(QStringLiteral("Se canceló la suscripción."));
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
        client_->scheduleRefresh();
        Q_EMIT joinAnswered(true, QString());
        return;
    }
    QString razon = payload.value(QLatin1String("response"))
                        .toObject()
                        .value(QLatin1String("reason"))
                        .toString();
    if (razon.isEmpty()) razon = QStringLiteral("El servicio en tiempo real rechazó el canal.");
    finish(razon);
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
        finish(QStringLiteral("El canal se perdió."));
        return;
    }
    ++rejoins_;
    state_ = State::joining;
    // Nothing to do if, meanwhile, the join was answered or the connection was lost (its
    // reconnection joins again).
    QTimer::singleShot(client_->options().reconnectDelay, this, [this, antes = joinRef_] {
        if (state_ != State::joining || joinRef_ != antes || !client_->isConnected()) return;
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
    QPointer<RealtimeChannel> yo(this);
    Q_EMIT joinAnswered(false, reason.isEmpty() ? QStringLiteral("El canal se cerró.") : reason);
    if (yo) Q_EMIT closed();
    if (yo) client_->removed(this);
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
    for (const QPointer<RealtimeChannel>& canal : QList(channels_)) {
        if (canal) canal->finish(QStringLiteral("Se cerró la conexión."));
    }
    if (socket_) socket_->abort();
}

RealtimeChannel* RealtimeClient::channel(const QString& name) {
    auto* canal = new RealtimeChannel(*this, name);
    channels_.append(canal);
    disconnectTimer_.stop();
    return canal;
}

QList<RealtimeChannel*> RealtimeClient::channels() const {
    QList<RealtimeChannel*> vivos;
    for (const QPointer<RealtimeChannel>& canal : channels_) {
        if (canal && canal->state() != RealtimeChannel::State::closed) vivos.append(canal.data());
    }
    return vivos;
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
    const QJsonObject marco{
        {QStringLiteral("topic"), topic},
        {QStringLiteral("event"), event},
        {QStringLiteral("payload"), payload},
        {QStringLiteral("ref"), ref.isEmpty() ? QJsonValue() : QJsonValue(ref)},
        {QStringLiteral("join_ref"), joinRef.isEmpty() ? QJsonValue() : QJsonValue(joinRef)}};
    socket_->sendTextMessage(
        QString::fromUtf8(QJsonDocument(marco).toJson(QJsonDocument::Compact)));
}

void RealtimeClient::ensureConnected() {
    disconnectTimer_.stop();
    if (connected_ || connecting_ || destroying_) return;
    if (!socket_) {
        socket_ = std::make_unique<QWebSocket>();
        connect(socket_.get(), &QWebSocket::connected, this, &RealtimeClient::onConnected);
        connect(socket_.get(), &QWebSocket::stateChanged, this,
                [this](QAbstractSocket::SocketState estado) {
                    if (estado == QAbstractSocket::UnconnectedState) onDisconnected();
                });
        connect(socket_.get(), &QWebSocket::textMessageReceived, this, &RealtimeClient::onText);
    }
    QUrl url = client_->realtimeUrl();
    url.setPath(url.path() + QStringLiteral("/websocket"));
    QUrlQuery consulta;
    consulta.addQueryItem(QStringLiteral("apikey"),
                          QString::fromLatin1(QUrl::toPercentEncoding(client_->key())));
    consulta.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(consulta);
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
    for (const QPointer<RealtimeChannel>& canal : QList(channels_)) {
        if (canal && canal->state() == RealtimeChannel::State::joining && canal->joinRef_.isEmpty())
            joinWithFreshToken(canal);
    }
}

void RealtimeClient::onDisconnected() {
    const bool estaba = connected_;
    const bool intentaba = connecting_;
    connected_ = false;
    connecting_ = false;
    heartbeatTimer_.stop();
    pendingHeartbeat_.clear();
    if (!estaba && !intentaba) return;
    if (estaba) Q_EMIT connectedChanged(false);
    if (destroying_) return;
    bool quedan = false;
    for (const QPointer<RealtimeChannel>& canal : QList(channels_)) {
        if (!canal) continue;
        if (canal->state() == RealtimeChannel::State::leaving) {
            // Gone with the connection: that is a leave too.
            canal->finish(QString());
        } else if (canal->wanted_) {
            canal->state_ = RealtimeChannel::State::joining;
            canal->joinRef_.clear();
            quedan = true;
        }
    }
    if (!quedan) return;
    if (attempts_ >= options_.maxRetries) {
        giveUp();
        return;
    }
    ++attempts_;
    reconnectTimer_.start(options_.reconnectDelay);
}

void RealtimeClient::giveUp() {
    for (const QPointer<RealtimeChannel>& canal : QList(channels_)) {
        if (canal) canal->finish(QStringLiteral("Se perdió la conexión en tiempo real."));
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

void RealtimeClient::join(RealtimeChannel* canal, const QString& token) {
    if (!connected_ || canal->state() != RealtimeChannel::State::joining ||
        !canal->joinRef_.isEmpty())
        return;
    canal->joinRef_ = nextRef();
    send(canal->topic(), QStringLiteral("phx_join"), canal->joinPayload(token), canal->joinRef_,
         canal->joinRef_);
    canal->joinTimer_.start(options_.timeout);
}

QCoro::Task<> RealtimeClient::joinWithFreshToken(QPointer<RealtimeChannel> canal) {
    QPointer<RealtimeClient> yo(this);
    QString token;
    try {
        token = co_await client_->accessToken();
    } catch (...) {
        // Without a session the channel joins as the public key; the service decides.
        if (!yo) co_return;
        token = client_->key();
    }
    if (yo && canal) join(canal.data(), token);
}

void RealtimeClient::removed(RealtimeChannel* canal) {
    channels_.removeAll(canal);
    channels_.removeAll(nullptr);
    if (destroying_) return;
    canal->deleteLater();
    if (channels_.isEmpty()) refreshTimer_.stop();
    if (channels_.isEmpty() && (connected_ || connecting_))
        disconnectTimer_.start(options_.disconnectDelay);
}

void RealtimeClient::scheduleRefresh() {
    const std::optional<qint64> fin = client_->sessionExpiry();
    bool quiere = false;
    for (const QPointer<RealtimeChannel>& canal : channels_) {
        if (canal && canal->wanted_) quiere = true;
    }
    if (!fin || !quiere || destroying_) {
        refreshTimer_.stop();
        return;
    }
    using namespace std::chrono;
    const milliseconds margen = seconds(AuthClient::expiryMargin);
    const milliseconds queda = milliseconds(*fin * 1000 - QDateTime::currentMSecsSinceEpoch());
    // Inside the margin (plus a second for the clock's whole seconds); a token shorter than
    // twice the margin is refreshed at half its remaining life instead, never in a busy loop.
    milliseconds espera = queda > 2 * margen ? queda - margen + seconds(1) : queda / 2;
    espera = std::max(espera, milliseconds(200));
    refreshTimer_.start(espera);
}

QCoro::Task<> RealtimeClient::refreshBeforeExpiry() {
    QPointer<RealtimeClient> yo(this);
    Client* cliente = client_;
    bool definitiva = false;
    try {
        // Refreshes through the single-flight path, and hands a new token to the channels.
        co_await cliente->accessToken();
    } catch (const std::exception& e) {
        if (!yo) co_return;
        definitiva = AuthClient::definitiveRefusal(e);
        if (!definitiva) {
            refreshTimer_.start(options_.refreshRetry);
            co_return;
        }
    } catch (...) {
        if (yo) refreshTimer_.start(options_.refreshRetry);
        co_return;
    }
    if (definitiva) {
        // The session was refused for good and is gone: asking again ends the channels as
        // any request would.
        try {
            co_await cliente->accessToken();
        } catch (...) {
        }
    }
    if (yo) scheduleRefresh();
}

void RealtimeClient::setAccessToken(std::optional<QString> token) {
    if (!token) {
        refreshTimer_.stop();
        for (const QPointer<RealtimeChannel>& canal : QList(channels_)) {
            if (canal) canal->finish(QStringLiteral("Se cerró la sesión."));
        }
        closeSocket();
        return;
    }
    for (const QPointer<RealtimeChannel>& canal : QList(channels_)) {
        if (canal && canal->state() == RealtimeChannel::State::joined)
            send(canal->topic(), QStringLiteral("access_token"),
                 QJsonObject{{QStringLiteral("access_token"), *token}}, nextRef(), canal->joinRef_);
    }
    scheduleRefresh();
}

void RealtimeClient::onText(const QString& text) {
    const QJsonObject marco = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = marco.value(QLatin1String("topic")).toString();
    const QString evento = marco.value(QLatin1String("event")).toString();
    const QJsonObject payload = marco.value(QLatin1String("payload")).toObject();
    const QString ref = texto(marco.value(QLatin1String("ref")));
    const QString joinRef = texto(marco.value(QLatin1String("join_ref")));

    if (topic == QLatin1String("phoenix")) {
        if (evento == eventoReply && !ref.isEmpty() && ref == pendingHeartbeat_)
            pendingHeartbeat_.clear();
        return;
    }
    // Several channels may share a topic; the join reference tells their frames apart.
    QList<QPointer<RealtimeChannel>> destino;
    for (const QPointer<RealtimeChannel>& canal : channels_) {
        if (!canal || canal->topic() != topic) continue;
        if (!joinRef.isEmpty() && !canal->joinRef_.isEmpty() && joinRef != canal->joinRef_)
            continue;
        destino.append(canal);
    }
    for (const QPointer<RealtimeChannel>& canal : destino) {
        if (!canal) continue;
        if (evento == eventoReply) {
            if (!ref.isEmpty() && ref == canal->joinRef_)
                canal->answered(payload);
            else if (!ref.isEmpty() && ref == canal->leaveRef_)
                canal->finish(QString());
        } else if (evento == QLatin1String("postgres_changes")) {
            if (canal->state() == RealtimeChannel::State::joined)
                Q_EMIT canal->postgresChange(payload);
        } else if (evento == QLatin1String("system")) {
            if (payload.value(QLatin1String("status")).toString() == QLatin1String("ok") &&
                payload.value(QLatin1String("extension")).toString() ==
                    QLatin1String("postgres_changes") &&
                canal->state() == RealtimeChannel::State::joined)
                Q_EMIT canal->databaseSubscribed();
        } else if (evento == QLatin1String("phx_close")) {
            canal->finish(QStringLiteral("El servicio cerró el canal."));
        } else if (evento == QLatin1String("phx_error")) {
            canal->errored();
        }
    }
}

} // namespace supabase
