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
// An answer has mostly left once no more than this of it waits unsent here; a stored file
// goes out in slices of this size.
constexpr qint64 fileSlice = 64 * 1024;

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

// 503: the server cannot take this request now, and may in a moment.
HttpResponse comeBack(const QString& message) {
    return HttpResponse::json(503, QJsonObject{{"message", message}}).with("Retry-After", "1");
}

const QString busy = QStringLiteral("The server is busy with this address's other requests: try "
                                    "again in a moment");
const QString noRoom = QStringLiteral("The server has no room for this upload now: try again in a "
                                      "moment");

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, const Hooks& hooks, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , hooks_(hooks)
    , linger_(new QTimer(this))
    , deadline_(new QTimer(this))
    , peer_(socket->peerAddress())
    , held_(peer_, [this] { giveUp(); }) {
    socket_->setParent(this);
    // Known to no one until a head names its caller.
    held_.vouch([] { return false; });
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, &HttpConnection::timedOut);
    // What this connection is not ready to read stays with the kernel, which slows the client.
    socket_->setReadBufferSize(4 * readChunk);
    linger_->setSingleShot(true);
    connect(linger_, &QTimer::timeout, this, [this] {
        socket_->abort();
        deleteLater();
    });
    lastActive_ = std::chrono::steady_clock::now();
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
        lastActive_ = std::chrono::steady_clock::now();
        held_.progressed();
        readInput();
        account();
    });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        lastActive_ = std::chrono::steady_clock::now();
        held_.progressed();
        // The client took some of its answers: it is given the full time again.
        if (waitingFor_ == Wait::Send) deadline_->start(hooks_.idleTimeout);
        pump();
        if (!closing_)
            writeAnswers();
        else if (!halfClosed_ && !unsent())
            lingerThenClose();
        watch(false);
        account();
    });
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // The first request is awaited as every later one.
    watch(false);
}

HttpConnection::~HttpConnection() = default;

bool HttpConnection::idle() const {
    if (!socket_) return false;
    if (closing_) return halfClosed_;
    return stage_ == Stage::Reading && parser_.idle() && !judging_ &&
           socket_->bytesAvailable() == 0 && turns_.empty() && !unsent();
}

void HttpConnection::drop() {
    if (socket_) socket_->abort();
    deleteLater();
}

void HttpConnection::giveUp() {
    giveUp(comeBack(busy));
}

void HttpConnection::giveUp(HttpResponse refusal) {
    if (!socket_) return drop();
    // A refusal holds its answer and at most a slice of one before it: they are written, then
    // the connection ends. Closed at once, its client would see no answer and not come back.
    if (refused_ && !sendingAnswer()) {
        givenUp_ = true;
        return;
    }
    // An answer under way cannot be followed by another, nor what it holds be let go; one that
    // gave way already let go of all it could.
    if (closing_ || givenUp_ || sendingAnswer()) return drop();
    dropInput();
    // Answers go in order: that of a request still with a worker first, then the refusal. After
    // a request that closes the connection, none is being read.
    if (stage_ == Stage::Reading) refuse(std::move(refusal));
    // Only now: the refusal is not what it owes from before.
    givenUp_ = true;
}

void HttpConnection::dropInput() {
    parser_ = HttpParser();
    spool_.reset();
    judging_ = false;
    socket_->readAll();
}

void HttpConnection::account() {
    qint64 n = 0;
    if (socket_) {
        n = parser_.held() + socket_->bytesAvailable() + socket_->bytesToWrite();
        for (const auto& [turn, t] : turns_)
            if (t.answer) n += t.answer->body.size();
    }
    held_.set(n);
}

bool HttpConnection::paused() const {
    return judging_ || waiting() > 0 || sendingAnswer();
}

bool HttpConnection::unsent() const {
    return sending_ || socket_->bytesToWrite() > 0;
}

void HttpConnection::readInput() {
    if (!socket_) return; // handed over to a WebSocket
    if (closing_ || givenUp_ || refused_) {
        // Whatever comes after the last answer is read only to be dropped.
        socket_->readAll();
        return;
    }
    if (reading_) return;
    reading_ = true;
    bool arrived = false;
    while (stage_ != Stage::Done && !paused()) {
        const HttpParser::Step step = parser_.next();
        if (step == HttpParser::Step::Head) {
            beginRequest();
        } else if (step == HttpParser::Step::Request) {
            dispatch();
        } else if (step == HttpParser::Step::Refused) {
            const HttpParser::Refusal& refusal = parser_.refusal();
            // 503: there was no room for the body now, and may be in a moment.
            if (refusal.status == 503)
                refuse(refusal.status, refusal.message, "Retry-After", "1");
            else
                refuse(refusal.status, refusal.message);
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
    // Answers left unsent time the client's reading, whatever else it does.
    Wait now = Wait::Nothing;
    if (socket_ && !halfClosed_ && unsent()) {
        now = Wait::Send;
    } else if (socket_ && !closing_ && stage_ == Stage::Reading && !paused()) {
        if (parser_.readingHead())
            now = Wait::Head;
        else if (parser_.readingBody())
            now = Wait::Body;
        else if (parser_.idle() && turns_.empty())
            now = Wait::Request;
    }
    // A head's deadline runs from its first byte however the rest comes; a body's and an idle
    // connection's from the last byte; a send's from the last byte the client took.
    bool restart = now != waitingFor_;
    if (now == Wait::Head)
        restart = restart || parser_.taken() != timedHead_;
    else if (now != Wait::Send)
        restart = restart || arrived;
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
    // A client that takes nothing of its answers cannot be told anything more: it is dropped,
    // or the connection would wait on it for ever.
    if (socket_ && waitingFor_ == Wait::Send) return drop();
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
    case Wait::Send:
        return;
    }
}

void HttpConnection::beginRequest() {
    const HttpRequest& request = parser_.request();
    if (request.path == hooks_.webSocketPath && hasToken(request, "upgrade", "websocket"))
        return beginUpgrade();
    const qint64 cap = hooks_.bodyCap(request);
    held_.vouch(parser_.announcesBody() && hooks_.vouched ? hooks_.vouched(request) : nullptr);
    // An address that holds its share already waits until its own bytes have left (a body over
    // its cap is refused as such); others' holdings never turn it away. An upload, kept on
    // disk, holds no more than a buffer.
    const bool spooled = hooks_.spools && hooks_.spools(request);
    if (!spooled && parser_.length() <= cap && held_.overShare(parser_.length()))
        return refuseBusy();
    if (parser_.readBody(cap)) judgeHead();
}

void HttpConnection::judgeHead() {
    if (!hooks_.checkHead) {
        if (spool()) sendContinue();
        return;
    }
    judging_ = true;
    QPointer<HttpConnection> self(this);
    hooks_.checkHead(parser_.request(),
                     [self](std::optional<HttpResponse> refusal, QString account) {
                         if (!self || !self->judging_) return;
                         self->judging_ = false;
                         if (refusal)
                             self->refuse(std::move(*refusal));
                         else if (self->spool(account))
                             self->sendContinue();
                         self->readInput();
                         self->account();
                     });
}

bool HttpConnection::spool(const QString& account) {
    if (!hooks_.spools || !hooks_.spools(parser_.request())) return true;
    // A body of known length has all its room set aside before a byte of it comes; while it is
    // read, it may give way to another.
    QPointer<HttpConnection> self(this);
    spool_ = SpooledBody::create(parser_.length(), peer_, account, [self] {
        if (self) self->giveUp(comeBack(noRoom));
    });
    if (!spool_) {
        refuse(comeBack(noRoom));
        return false;
    }
    parser_.sinkBody([body = spool_.get()](QByteArrayView bytes) { return body->append(bytes); },
                     {503, QStringLiteral("The server has no room for the rest of this upload "
                                          "now: try again in a moment")});
    return true;
}

void HttpConnection::sendContinue() {
    // A client that waits for leave to send its body gets it, unless earlier answers are still
    // owed (it sends anyway after a while).
    if (!parser_.http10() && waiting() == 0 &&
        parser_.request().header("expect").toLower() == "100-continue")
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
}

void HttpConnection::beginUpgrade() {
    const HttpRequest& request = parser_.request();
    if (request.method != "GET" || parser_.http10() || parser_.announcesBody() ||
        !hasToken(request, "connection", "upgrade"))
        return refuse(400, QStringLiteral("a WebSocket handshake is a GET over HTTP/1.1 with "
                                          "Connection: Upgrade and no body"));
    // A socket holds what it reads ahead.
    if (held_.overShare(WebSocket::readAhead)) return refuseBusy();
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
    if (spool_) spool_->seal();
    request.spooled = std::move(spool_);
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
    HttpResponse response = HttpResponse::json(status, QJsonObject{{"message", message}});
    if (!header.isEmpty()) response.with(header, value);
    refuse(std::move(response));
}

void HttpConnection::refuseBusy() {
    refuse(comeBack(busy));
}

void HttpConnection::refuse(HttpResponse response) {
    // What the client sent after the head is never read: it goes now, not when the connection
    // ends, and so does a refused body's room on disk.
    dropInput();
    refused_ = true;
    Turn t;
    t.closes = true;
    const quint64 turn = received_++;
    turns_.emplace(turn, t);
    stage_ = Stage::Done;
    answer(turn, std::move(response));
}

void HttpConnection::answer(quint64 turn, HttpResponse response) {
    const auto it = turns_.find(turn);
    if (it == turns_.end()) return;
    it->second.answer = std::move(response);
    lastActive_ = std::chrono::steady_clock::now();
    // Owed from before it gave way: what it holds counts again.
    if (givenUp_) held_.rejoin();
    writeAnswers();
    account();
}

bool HttpConnection::sendingAnswer() const {
    return sending_ || socket_->bytesToWrite() > fileSlice;
}

void HttpConnection::writeAnswers() {
    while (!closing_ && !sendingAnswer()) {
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
    if (!bodiless) out += "Content-Length: " + QByteArray::number(response.bodySize()) + "\r\n";
    out += "\r\n";
    if (!bodiless && !head) {
        out += response.body;
        sending_ = response.file;
        sent_ = 0;
    }
    socket_->write(out);
    pump();
}

void HttpConnection::pump() {
    while (sending_ && socket_->bytesToWrite() < fileSlice) {
        if (sent_ == sending_->length()) {
            sending_.reset();
            break;
        }
        const QByteArray slice = sending_->read(sent_, fileSlice);
        if (slice.isEmpty()) {
            // The file broke off: the length already promised cannot be kept.
            sending_.reset();
            closing_ = true;
            socket_->abort();
            return;
        }
        socket_->write(slice);
        sent_ += slice.size();
        if (sent_ == sending_->length()) sending_.reset();
    }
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
    // Its frames wait on the client's reading as answers do.
    ws->setSendTimeout(hooks_.idleTimeout);
    socket_ = nullptr;
    hooks_.upgraded(std::move(ws));
    deleteLater();
}

void HttpConnection::closeAfterWrites() {
    closing_ = true;
    stage_ = Stage::Done;
    if (!unsent()) lingerThenClose();
    watch(false);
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
