#pragma once

#include "MusicData/supabase/Errors.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QWebSocket;

namespace supabase {

class Client;
class RealtimeClient;

// Timings of the realtime connection. Tests shorten them.
struct RealtimeOptions {
    std::chrono::milliseconds heartbeatInterval = std::chrono::seconds(25);
    // Wait before each new connection attempt after the socket was lost.
    std::chrono::milliseconds reconnectDelay = std::chrono::seconds(7);
    // Wait for the answer to a join or a leave.
    std::chrono::milliseconds timeout = std::chrono::seconds(10);
    // Connection attempts in a row before every channel is given up.
    int maxRetries = 5;
    // Wait before trying again a token refresh that failed for a passing reason.
    std::chrono::milliseconds refreshRetry = std::chrono::seconds(10);
    // The socket closes this long after its last channel was removed.
    std::chrono::milliseconds disconnectDelay = std::chrono::seconds(50);
};

// A join the service refused or did not answer in time.
class RealtimeError : public Error {
public:
    explicit RealtimeError(QString reason);
};

// One channel "realtime:<name>" on the client's socket. Created by RealtimeClient::channel and
// owned by the client until it is closed; hold it by QPointer.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    enum class State { closed, joining, joined, leaving };

    const QString& name() const { return name_; }
    QString topic() const { return QStringLiteral("realtime:") + name_; }
    State state() const { return state_; }

    // Asks for database row changes (event "*", "INSERT", "UPDATE" or "DELETE"); an empty table
    // means every table, an empty filter no filter. Only before subscribe().
    void onPostgresChanges(QString event = QStringLiteral("*"),
                           QString schema = QStringLiteral("public"), QString table = {},
                           QString filter = {});

    // Joins with the current access token and returns once the service agreed. A refusal or no
    // answer within the time-out throws RealtimeError; a refused channel is closed, one that
    // timed out joins again after the reconnect delay (taking a late answer until then), up to
    // the retry limit, and then closes.
    QCoro::Task<> subscribe();
    // Leaves and returns once the service answered (or the time-out passed); never throws.
    // The channel is then closed and removed from the client.
    QCoro::Task<> unsubscribe();
    // The same without waiting.
    void leave();

Q_SIGNALS:
    // A database change as the service sent it ({"ids", "data"}).
    void postgresChange(const QJsonObject& payload);
    // The service confirmed that database changes now flow (again, after each reconnection).
    void databaseSubscribed();
    // The channel ended: left, closed by the service, or given up with the connection. Its
    // stream of changes is finished; no signal follows.
    void closed();
    // Internal: the outcome of a join.
    void joinAnswered(bool ok, const QString& reason);

private:
    friend class RealtimeClient;
    RealtimeChannel(RealtimeClient& client, QString name);

    QJsonObject joinPayload(const QString& token) const;
    void answered(const QJsonObject& payload);
    void errored();
    void rejoinLater();
    void finish(const QString& reason);

    RealtimeClient* client_;
    QString name_;
    QList<QJsonObject> changes_;
    State state_ = State::closed;
    bool wanted_ = false; // joined or asked to: rejoin after a reconnection
    QString joinRef_;
    QString leaveRef_;
    // What the service said in a system error before it closed the channel: the close's reason.
    QString closeReason_;
    int rejoins_ = 0;
    QTimer joinTimer_;
    QTimer leaveTimer_;
};

// The realtime service (/realtime/v1): one websocket per client, shared by every channel,
// connected on the first subscribe. It keeps the connection alive with a heartbeat, and when
// the socket is lost reconnects after a delay, up to a number of attempts in a row, joining
// again every channel that was joined. Lives on the thread that created it.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    explicit RealtimeClient(Client& client, RealtimeOptions options = {});
    ~RealtimeClient() override;

    // A new channel; each call makes its own, also for a name already in use.
    RealtimeChannel* channel(const QString& name);
    // Channels not yet closed.
    QList<RealtimeChannel*> channels() const;

    // The hook of the authentication client, called after every token refresh: the token goes
    // to every joined channel. Absent (signed out): every channel closes and the socket
    // disconnects.
    void setAccessToken(std::optional<QString> token);

    bool isConnected() const;
    const RealtimeOptions& options() const { return options_; }

Q_SIGNALS:
    void connectedChanged(bool connected);

private:
    friend class RealtimeChannel;

    QString nextRef();
    void send(const QString& topic, const QString& event, const QJsonObject& payload,
              const QString& ref, const QString& joinRef);
    void ensureConnected();
    void onConnected();
    void onDisconnected();
    void onText(const QString& text);
    void heartbeat();
    void join(RealtimeChannel* channel, const QString& token);
    QCoro::Task<> joinWithFreshToken(QPointer<RealtimeChannel> channel);
    void removed(RealtimeChannel* channel);
    void giveUp();
    void closeSocket();
    // While channels are wanted, a refresh of the session just before its access token ends:
    // the service closes a channel whose token expired, and nothing else would refresh it when
    // the application makes no requests.
    void scheduleRefresh();
    QCoro::Task<> refreshBeforeExpiry();

    Client* client_;
    RealtimeOptions options_;
    std::unique_ptr<QWebSocket> socket_;
    bool connected_ = false;
    bool connecting_ = false;
    bool destroying_ = false;
    int attempts_ = 0;
    quint64 ref_ = 0;
    QString pendingHeartbeat_;
    QList<QPointer<RealtimeChannel>> channels_;
    QTimer heartbeatTimer_;
    QTimer reconnectTimer_;
    QTimer disconnectTimer_;
    QTimer refreshTimer_;
};

} // namespace supabase
