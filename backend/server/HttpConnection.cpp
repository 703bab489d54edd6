#include "backend/server/HttpConnection.h"

#include "backend/server/WebSocket.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QTimer>
#include <map>
#include <sys/socket.h>

namespace backend {

namespace {

constexpr qint64 readChunk = 64 * 1024;
// Reading pauses while this many pipelined requests wait for their answers, or while this
// much of the answers is not sent yet: a client cannot make the server hold more.
constexpr qint64 maxWaiting = 16;
constexpr qint64 maxUnsent = 1024 * 1024;

QByteArray reasonPhrase(int status) {
    static const std::map<int, QByteArray> phrases{{100, "Continue"},
                                                   {101, "Switching Protocols"},
                                                   {200, "OK"},
                                                   {201, "Created"},
                                                   {204, "No Content"},
                                                   {206, "Partial Content"},
                                                   {301, "Moved Permanently"},
                                                   {302, "Found"},
                                                   {303, "See Other"},
                                                   {304, "Not Modified"},
                                                   {400, "Bad Request"},
                                                   {401, "Unauthorized"},
                                                   {403, "Forbidden"},
                                                   {404, "Not Found"},
                                                   {405, "Method Not Allowed"},
                                                   {406, "Not Acceptable"},
                                                   {408, "Request Timeout"},
                                                   {409, "Conflict"},
                                                   {413, "Content Too Large"},
                                                   {414, "URI Too Long"},
                                                   {415, "Unsupported Media Type"},
                                                   {416, "Range Not Satisfiable"},
                                                   {422, "Unprocessable Content"},
                                                   {426, "Upgrade Required"},
                                                   {429, "Too Many Requests"},
                                                   {431, "Request Header Fields Too Large"},
                                                   {500, "Internal Server Error"},
                                                   {501, "Not Implemented"},
                                                   {502, "Bad Gateway"},
                                                   {503, "Service Unavailable"},
                                                   {504, "Gateway Timeout"},
                                                   {505, "HTTP Version Not Supported"}};
    const auto it = phrases.find(status);
    return it == phrases.end() ? QByteArray("Status") : it->second;
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, const Hooks& hooks, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , hooks_(hooks)
    , linger_(new QTimer(this))
    , deadline_(new QTimer(this))
    , peer_(socket->peerAddress()) {
    socket_->setParent(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, &HttpConnection::timedOut);
    // What this connection is not ready to read stays with the kernel, which slows the client.
    socket_->setReadBufferSize(4 * readChunk);
    linger_->setSingleShot(true);
    connect(linger_, &QTimer::timeout, this, [this] {
        socket_->abort();
        deleteLater();
    });
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readInput);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (!closing_)
            readInput();
        else if (!halfClosed_ && socket_->bytesToWrite() == 0)
            lingerThenClose();
    });
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // The first request is awaited as every later one.
    watch(false);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::readInput() {
    if (!socket_) return; // handed over to a WebSocket
    if (closing_) {
        // Whatever comes after the last answer is read only to be dropped.
        socket_->readAll();
        return;
    }
    if (reading_) return;
    reading_ = true;
    bool arrived = false;
    while (stage_ != Stage::Done && waiting() < maxWaiting &&
           socket_->bytesToWrite() <= maxUnsent) {
        const HttpParser::Step step = parser_.next();
        if (step == HttpParser::Step::Head) {
            beginRequest();
        } else if (step == HttpParser::Step::Request) {
            dispatch();
        } else if (step == HttpParser::Step::Refused) {
            refuse(parser_.refusal().status, parser_.refusal().message);
        } else {
            if (socket_->bytesAvailable() <= 0) break;
            parser_.feed(socket_->read(readChunk));
            arrived = true;
        }
    }
    reading_ = false;
    watch(arrived);
}

void HttpConnection::watch(bool arrived) {
    // Only the client's slowness is timed: not while reading waits for this server's answers.
    Wait now = Wait::Nothing;
    if (socket_ && !closing_ && stage_ == Stage::Reading && waiting() < maxWaiting &&
        socket_->bytesToWrite() <= maxUnsent) {
        if (parser_.readingHead())
            now = Wait::Head;
        else if (parser_.readingBody())
            now = Wait::Body;
        else if (parser_.idle() && turns_.empty())
            now = Wait::Request;
    }
    // A head's deadline runs from its first byte however the rest comes; a body's and an idle
    // connection's from the last byte.
    const bool restart =
        now != waitingFor_ || (now == Wait::Head ? parser_.taken() != timedHead_ : arrived);
    waitingFor_ = now;
    if (now == Wait::Nothing) {
        deadline_->stop();
    } else if (restart) {
        timedHead_ = parser_.taken();
        deadline_->start(now == Wait::Head   ? hooks_.headTimeout
                         : now == Wait::Body ? hooks_.bodyTimeout
                                             : hooks_.idleTimeout);
    }
}

void HttpConnection::timedOut() {
    if (!socket_ || closing_ || stage_ != Stage::Reading) return;
    const auto seconds = [](std::chrono::milliseconds t) {
        return QString::number(std::chrono::duration_cast<std::chrono::seconds>(t).count());
    };
    switch (std::exchange(waitingFor_, Wait::Nothing)) {
    case Wait::Head:
        return refuse(408, QStringLiteral("Request timeout: the request's head did not arrive "
                                          "whole within %1 seconds")
                               .arg(seconds(hooks_.headTimeout)));
    case Wait::Body:
        return refuse(408, QStringLiteral("Request timeout: no byte of the body came for %1 "
                                          "seconds")
                               .arg(seconds(hooks_.bodyTimeout)));
    case Wait::Request:
        // Nothing is owed or under way: the connection just ends, as keep-alive ones do.
        stage_ = Stage::Done;
        return closeAfterWrites();
    case Wait::Nothing:
        return;
    }
}

void HttpConnection::beginRequest() {
    const HttpRequest& request = parser_.request();
    if (request.path == hooks_.webSocketPath && hasToken(request, "upgrade", "websocket"))
        return beginUpgrade();
    if (!parser_.readBody(hooks_.bodyCap(request.path))) return;
    // A client that waits for leave to send its body gets it, unless earlier answers are still
    // owed (it sends anyway after a while).
    if (!parser_.http10() && waiting() == 0 && request.header("expect").toLower() == "100-continue")
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
}

void HttpConnection::beginUpgrade() {
    const HttpRequest& request = parser_.request();
    if (request.method != "GET" || parser_.http10() || parser_.announcesBody() ||
        !hasToken(request, "connection", "upgrade"))
        return refuse(400, QStringLiteral("a WebSocket handshake is a GET over HTTP/1.1 with "
                                          "Connection: Upgrade and no body"));
    if (request.header("sec-websocket-version") != "13")
        return refuse(426, QStringLiteral("WebSocket version 13 is required"),
                      "Sec-WebSocket-Version", "13");
    const QByteArray key = request.header("sec-websocket-key");
    const auto nonce = QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
    if (!nonce || nonce.decoded.size() != 16)
        return refuse(400, QStringLiteral("invalid Sec-WebSocket-Key"));
    upgradeKey_ = key;
    upgradeUrl_ = QUrl(QString::fromUtf8(parser_.target()));
    Turn turn;
    turn.upgrade = true;
    turns_.emplace(received_++, turn);
    stage_ = Stage::Done;
    writeAnswers();
}

void HttpConnection::dispatch() {
    Turn t;
    t.closes = !parser_.keepAlive();
    t.http10 = parser_.http10();
    HttpRequest request = parser_.takeRequest();
    request.remote = peer_;
    t.head = request.method == "HEAD";
    const quint64 turn = received_++;
    turns_.emplace(turn, t);
    if (t.closes) stage_ = Stage::Done;
    QPointer<HttpConnection> self(this);
    hooks_.serve(std::move(request), [self, turn](HttpResponse response) {
        if (self) self->answer(turn, std::move(response));
    });
}

void HttpConnection::refuse(int status, const QString& message, const QByteArray& header,
                            const QByteArray& value) {
    Turn t;
    t.closes = true;
    const quint64 turn = received_++;
    turns_.emplace(turn, t);
    stage_ = Stage::Done;
    HttpResponse response = HttpResponse::json(status, QJsonObject{{"message", message}});
    if (!header.isEmpty()) response.with(header, value);
    answer(turn, std::move(response));
}

void HttpConnection::answer(quint64 turn, HttpResponse response) {
    const auto it = turns_.find(turn);
    if (it == turns_.end()) return;
    it->second.answer = std::move(response);
    writeAnswers();
}

void HttpConnection::writeAnswers() {
    while (!closing_) {
        const auto it = turns_.find(written_);
        if (it == turns_.end()) break;
        if (it->second.upgrade) return upgrade();
        if (!it->second.answer) break;
        HttpResponse response = std::move(*it->second.answer);
        const bool head = it->second.head;
        const bool closes = it->second.closes || response.closes();
        const bool http10 = it->second.http10;
        turns_.erase(it);
        ++written_;
        if (closes && !response.closes())
            response.with("Connection", "close");
        else if (!closes && http10)
            response.with("Connection", "keep-alive");
        write(response, head);
        if (closes) return closeAfterWrites();
    }
    // Reading resumes once the answers it waited for are out.
    readInput();
}

void HttpConnection::write(const HttpResponse& response, bool head) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    // RFC 9110 8.6: no Content-Length on answers that never have a body.
    const bool bodiless = response.status < 200 || response.status == 204 || response.status == 304;
    if (!bodiless) out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "\r\n";
    if (!bodiless && !head) out += response.body;
    socket_->write(out);
}

void HttpConnection::upgrade() {
    const QByteArray accept =
        QCryptographicHash::hash(upgradeKey_ + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                 QCryptographicHash::Sha1)
            .toBase64();
    socket_->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                   accept + "\r\n\r\n");
    socket_->disconnect(this);
    closing_ = true;
    auto ws = std::make_unique<WebSocket>(socket_, upgradeUrl_, parser_.rest());
    socket_ = nullptr;
    hooks_.upgraded(std::move(ws));
    deleteLater();
}

void HttpConnection::closeAfterWrites() {
    closing_ = true;
    stage_ = Stage::Done;
    if (socket_->bytesToWrite() == 0) lingerThenClose();
}

void HttpConnection::lingerThenClose() {
    // The client may still be sending a body the last answer refused: closing at once would
    // reset the connection and could lose the answer, so the sending side closes first and
    // what still arrives is dropped for a moment.
    halfClosed_ = true;
    ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
    socket_->readAll();
    linger_->start(2000);
}

} // namespace backend
