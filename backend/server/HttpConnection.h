#pragma once

#include "backend/server/Http.h"
#include "backend/server/HttpParser.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QTcpSocket;
class QTimer;

namespace backend {

class WebSocket;

// One client's HTTP/1.1 connection: `HttpParser` frames and bounds its requests, and each
// refusal closes the connection, since what follows can no longer be told apart from the body.
// Requests may be pipelined: answers go out in the order the requests came, and reading pauses
// while too many wait. A client too slow with a head or a body gets 408, and a connection with
// no request under way closes after a while.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Serves a whole request; the answer may come later, from any turn of the event loop.
        std::function<void(HttpRequest, Reply)> serve;
        // The largest body the route of this path takes.
        std::function<qint64(const QString& path)> bodyCap;
        // The one path that takes WebSocket handshakes, and who takes the upgraded connections.
        QString webSocketPath;
        std::function<void(std::unique_ptr<WebSocket>)> upgraded;
        // How long a head may take from its first byte, a body may stall, and a connection may
        // wait for its next request.
        std::chrono::milliseconds headTimeout{60000};
        std::chrono::milliseconds bodyTimeout{60000};
        std::chrono::milliseconds idleTimeout{60000};
    };

    // Takes `socket` over; deletes itself when the connection ends.
    HttpConnection(QTcpSocket* socket, const Hooks& hooks, QObject* parent = nullptr);
    ~HttpConnection() override;

private:
    enum class Stage { Reading, Done };
    // What the connection waits for from its client, under a deadline.
    enum class Wait { Nothing, Head, Body, Request };
    struct Turn {
        bool head = false;    // a HEAD request: the answer goes without its body
        bool closes = false;  // the connection ends after this answer
        bool http10 = false;  // an HTTP/1.0 client, told when the connection stays
        bool upgrade = false; // a valid WebSocket handshake, taken over at its turn
        std::optional<HttpResponse> answer;
    };

    void readInput();
    // Starts, keeps or stops the deadline of what the connection now waits for; `arrived`
    // tells that bytes came since the last look.
    void watch(bool arrived);
    void timedOut();
    // A head is whole: the body is read, or the connection upgraded.
    void beginRequest();
    // Checks a WebSocket handshake and queues the upgrade at its turn.
    void beginUpgrade();
    void dispatch();
    // Answers a request whose framing or size is refused, and reads nothing more.
    void refuse(int status, const QString& message, const QByteArray& header = {},
                const QByteArray& value = {});
    void answer(quint64 turn, HttpResponse response);
    void writeAnswers();
    void write(const HttpResponse& response, bool head);
    void upgrade();
    void closeAfterWrites();
    void lingerThenClose();
    qint64 waiting() const { return qint64(received_ - written_); }

    QTcpSocket* socket_;
    Hooks hooks_;
    QTimer* linger_;
    QTimer* deadline_;
    Wait waitingFor_ = Wait::Nothing;
    quint64 timedHead_ = 0; // requests the parser had taken when the head's deadline started
    QHostAddress peer_;
    HttpParser parser_;
    Stage stage_ = Stage::Reading;
    bool reading_ = false;
    bool closing_ = false;
    bool halfClosed_ = false;

    QByteArray upgradeKey_;
    QUrl upgradeUrl_;

    quint64 received_ = 0;
    quint64 written_ = 0;
    std::map<quint64, Turn> turns_;
};

} // namespace backend
