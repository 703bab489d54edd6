#pragma once

#include "backend/server/HeldBytes.h"
#include "backend/server/Http.h"
#include "backend/server/HttpParser.h"
#include "backend/server/SpooledBody.h"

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
// Requests may be pipelined: they are taken one at a time, the next only once the answer to the
// previous one has mostly left, so a client that does not read holds one answer's slice here
// and the rest waits in its own socket. A client too slow with a head or a body gets 408, a
// connection with no request under way closes after a while, and one whose client takes no byte
// of its answers for as long is dropped. An upload's body goes to disk as it comes, so the
// connection holds a buffer, not the body.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Serves a whole request; the answer may come later, from any turn of the event loop.
        std::function<void(HttpRequest, Reply)> serve;
        // The largest body the route of this head takes, however it is framed.
        std::function<qint64(const HttpRequest& head)> bodyCap;
        // Judges a request that has a body from its head alone, before the body is read: calls
        // `done` (now or later) with the refusal, or with nothing to go on and, for an upload,
        // its caller's account (empty for none). Unset: all go on.
        using Judged = std::function<void(std::optional<HttpResponse> refusal, QString account)>;
        std::function<void(const HttpRequest& head, Judged done)> checkHead;
        // True when the body of this head is an upload, kept on disk as it comes.
        std::function<bool(const HttpRequest& head)> spools;
        // Whether this head names a caller the server knows (a valid key and a user's token, or
        // the secret key), whose bytes give way after everyone else's: a check run only if
        // bytes must give way (none: known). Unset: all are known.
        std::function<std::function<bool()>(const HttpRequest& head)> vouched;
        // The one path that takes WebSocket handshakes, and who takes the upgraded connections.
        QString webSocketPath;
        std::function<void(std::unique_ptr<WebSocket>)> upgraded;
        // How long a head may take from its first byte, a body may stall, and a connection may
        // wait for its next request or for its client to take some of its answers.
        std::chrono::milliseconds headTimeout{60000};
        std::chrono::milliseconds bodyTimeout{60000};
        std::chrono::milliseconds idleTimeout{60000};
    };

    // Takes `socket` over; deletes itself when the connection ends.
    HttpConnection(QTcpSocket* socket, const Hooks& hooks, QObject* parent = nullptr);
    ~HttpConnection() override;

    // No request in progress and nothing unsent: the connection only waits for the client.
    bool idle() const;
    // When the client or the server last moved something on this connection.
    std::chrono::steady_clock::time_point lastActive() const { return lastActive_; }
    // Ends the connection at once.
    void drop();
    // Lets go of what the connection holds for its client: a request being read is answered
    // 503 (come back in a moment) after the answers owed before it, and nothing more is read;
    // one that refused its request ends once its answers are written; one whose answers are
    // under way, or that gave way already, just ends.
    void giveUp();
    const QHostAddress& peer() const { return peer_; }

private:
    enum class Stage { Reading, Done };
    // What the connection waits for from its client, under a deadline.
    // Send: answers wait unsent, and the client takes none of their bytes.
    enum class Wait { Nothing, Head, Body, Request, Send };
    struct Turn {
        bool head = false;    // a HEAD request: the answer goes without its body
        bool closes = false;  // the connection ends after this answer
        bool http10 = false;  // an HTTP/1.0 client, told when the connection stays
        bool upgrade = false; // a valid WebSocket handshake, taken over at its turn
        std::optional<HttpResponse> answer;
    };

    void readInput();
    // True while reading waits on this server: a head being judged, an answer owed, or the
    // previous answer still mostly unsent.
    bool paused() const;
    // True while bytes of answers wait to leave.
    bool unsent() const;
    // Starts, keeps or stops the deadline of what the connection now waits for; `arrived`
    // tells that bytes came since the last look.
    void watch(bool arrived);
    void timedOut();
    // A head is whole: the body is read, or the connection upgraded.
    void beginRequest();
    // Checks a WebSocket handshake and queues the upgrade at its turn.
    void beginUpgrade();
    void dispatch();
    // Answers a request whose framing or size is refused, and lets go of what the client sent
    // after its head: nothing more is read.
    void refuse(int status, const QString& message, const QByteArray& header = {},
                const QByteArray& value = {});
    void refuse(HttpResponse response);
    // 503: this client's address holds its share of the server's memory.
    void refuseBusy();
    // giveUp(), answering `refusal` to the request being read.
    void giveUp(HttpResponse refusal);
    // Has the head of a request with a body judged; its body is read once it may go on.
    void judgeHead();
    void sendContinue();
    // Keeps an upload's body of `account` on disk as it comes; false (and refused) when there
    // is no room.
    bool spool(const QString& account = {});
    void answer(quint64 turn, HttpResponse response);
    // True while the previous answer is still mostly unsent: the next one waits.
    bool sendingAnswer() const;
    void writeAnswers();
    void write(const HttpResponse& response, bool head);
    // Sends the next slices of a stored file as the socket drains.
    void pump();
    // Lets go of what the client sent and was not handed on: bytes read and unread, the body
    // being read and its room on disk.
    void dropInput();
    // Reports what this connection holds to the server-wide total.
    void account();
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
    bool judging_ = false; // a head is being judged: its body waits
    bool givenUp_ = false; // gave way: only the answers owed are still written
    // Refused its request: reads nothing more, and ends once its answers are written.
    bool refused_ = false;
    HeldBytes held_;
    std::chrono::steady_clock::time_point lastActive_;
    std::shared_ptr<SpooledBody> spool_; // the upload being read, on disk
    std::shared_ptr<FileBody> sending_;  // the file body being sent, and how much of it went
    qint64 sent_ = 0;

    QByteArray upgradeKey_;
    QUrl upgradeUrl_;

    quint64 received_ = 0;
    quint64 written_ = 0;
    std::map<quint64, Turn> turns_;
};

} // namespace backend
