#pragma once

#include "backend/server/HeldBytes.h"
#include "backend/server/Http.h"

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

// One client's HTTP/1.1 connection. Requests are framed as RFC 9112 says and bounded before
// they are read: a request line past the URL cap is refused with 414, a header block past its
// caps with 431, a body larger than its route takes with 413 (judged by Content-Length, before
// a byte of it is read), and framing that cannot be trusted (Content-Length with
// Transfer-Encoding, Content-Lengths that disagree or are not numbers, a header line without a
// colon) with 400. Each of those answers closes the connection, since what follows can no
// longer be told apart from the body. Requests may be pipelined: they are taken one at a time,
// the next only once the answer to the previous one has mostly left, so a client that does not
// read holds one answer's slice here and the rest waits in its own socket.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxTarget = 16 * 1024; // URL: path and query
    static constexpr qsizetype maxHeaderBytes = 64 * 1024;
    static constexpr int maxHeaderLines = 100;

    struct Hooks {
        // Serves a whole request; the answer may come later, from any turn of the event loop.
        std::function<void(HttpRequest, Reply)> serve;
        // The largest body the route of this path takes.
        std::function<qint64(const QString& path)> bodyCap;
        // Judges a request that has a body from its head alone, before the body is read: calls
        // `done` (now or later) with the refusal, or with nothing to go on. Unset: all go on.
        std::function<void(const HttpRequest& head,
                           std::function<void(std::optional<HttpResponse>)> done)>
            checkHead;
        // The one path that takes WebSocket handshakes, and who takes the upgraded connections.
        QString webSocketPath;
        std::function<void(std::unique_ptr<WebSocket>)> upgraded;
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

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };
    struct Turn {
        bool head = false;    // a HEAD request: the answer goes without its body
        bool closes = false;  // the connection ends after this answer
        bool http10 = false;  // an HTTP/1.0 client, told when the connection stays
        bool upgrade = false; // a valid WebSocket handshake, taken over at its turn
        std::optional<HttpResponse> answer;
    };

    void readInput();
    // Parses what it can of the input; false when it needs more.
    bool step();
    std::optional<QByteArray> takeLine(qsizetype maxLength, bool& tooLong);
    bool takeHeadLine();
    bool takeChunkSize();
    void beginRequest();
    // Checks a WebSocket handshake and queues the upgrade at its turn.
    void beginUpgrade(bool hasBody);
    void dispatch();
    // Answers a request whose framing or size is refused, and reads nothing more.
    void refuse(int status, const QString& message, const QByteArray& header = {},
                const QByteArray& value = {});
    void refuse(HttpResponse response);
    // Has the head of a request with a body judged; its body is read once it may go on.
    void judgeHead();
    void sendContinue();
    void answer(quint64 turn, HttpResponse response);
    // True while the previous answer is still mostly unsent: the next one waits.
    bool sendingAnswer() const;
    void writeAnswers();
    void write(const HttpResponse& response, bool head);
    // Sends the next slices of a stored file as the socket drains.
    void pump();
    // Reports what this connection holds to the server-wide total.
    void account();
    void upgrade();
    void closeAfterWrites();
    void lingerThenClose();
    qint64 waiting() const { return qint64(received_ - written_); }

    QTcpSocket* socket_;
    Hooks hooks_;
    QTimer* linger_;
    QByteArray in_; // read but not parsed, from pos_
    qsizetype pos_ = 0;
    qsizetype searched_ = 0; // in_ from pos_ up to here holds no line end
    Stage stage_ = Stage::Head;
    bool reading_ = false;
    bool closing_ = false;
    bool halfClosed_ = false;
    bool judging_ = false; // a head is being judged: its body waits
    HeldBytes held_;
    std::chrono::steady_clock::time_point lastActive_;
    std::shared_ptr<FileBody> sending_; // the file body being sent, and how much of it went
    qint64 sent_ = 0;

    // The request being read.
    QByteArray requestLine_;
    QList<QByteArray> lines_;
    qsizetype headBytes_ = 0;
    HttpRequest request_;
    QByteArray target_;
    bool http10_ = false;
    bool keepAlive_ = true;
    qint64 remaining_ = 0; // body bytes (or bytes of this chunk) still to read
    qint64 bodyCap_ = 0;

    QByteArray upgradeKey_;
    QUrl upgradeUrl_;

    quint64 received_ = 0;
    quint64 written_ = 0;
    std::map<quint64, Turn> turns_;
};

} // namespace backend
