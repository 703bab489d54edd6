#include "backend/server/HttpConnection.h"

#include "backend/server/WebSocket.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QTimer>
#include <cctype>
#include <map>
#include <sys/socket.h>

namespace backend {

namespace {

constexpr qint64 readChunk = 64 * 1024;
// An answer has mostly left once no more than this of it waits unsent here; a stored file
// goes out in slices of this size.
constexpr qint64 fileSlice = 64 * 1024;
constexpr qsizetype maxChunkLine = 4096;

bool isToken(QByteArrayView s) {
    static constexpr QByteArrayView extra("!#$%&'*+-.^_`|~");
    if (s.isEmpty()) return false;
    for (const char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              extra.contains(c)))
            return false;
    return true;
}

bool isDigits(QByteArrayView s) {
    if (s.isEmpty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Without the optional white space (spaces and tabs) around a field value or list item.
QByteArray withoutOws(const QByteArray& v) {
    qsizetype from = 0;
    qsizetype to = v.size();
    while (from < to && (v[from] == ' ' || v[from] == '\t'))
        ++from;
    while (to > from && (v[to - 1] == ' ' || v[to - 1] == '\t'))
        --to;
    return v.sliced(from, to - from);
}

bool present(const HttpRequest& r, const QByteArray& name) {
    for (const auto& h : r.headers)
        if (h.first == name) return true;
    return false;
}

// The items of every field with this name, comma-separated lists joined, trimmed.
QList<QByteArray> itemsOf(const HttpRequest& r, const QByteArray& name) {
    QList<QByteArray> items;
    for (const auto& h : r.headers)
        if (h.first == name)
            for (const QByteArray& item : h.second.split(','))
                items.append(withoutOws(item));
    return items;
}

bool hasToken(const HttpRequest& r, const QByteArray& name, const QByteArray& token) {
    for (const QByteArray& item : itemsOf(r, name))
        if (item.compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
}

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
    , linger_(new QTimer(this)) {
    socket_->setParent(this);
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
        readInput();
        account();
    });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        lastActive_ = std::chrono::steady_clock::now();
        pump();
        if (!closing_)
            writeAnswers();
        else if (!halfClosed_ && !sending_ && socket_->bytesToWrite() == 0)
            lingerThenClose();
        account();
    });
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

HttpConnection::~HttpConnection() = default;

bool HttpConnection::idle() const {
    if (!socket_) return false;
    if (closing_) return halfClosed_;
    return stage_ == Stage::Head && requestLine_.isEmpty() && pos_ == in_.size() &&
           socket_->bytesAvailable() == 0 && turns_.empty() && !sending_ &&
           socket_->bytesToWrite() == 0;
}

void HttpConnection::drop() {
    if (socket_) socket_->abort();
    deleteLater();
}

void HttpConnection::account() {
    qint64 n = 0;
    if (socket_) {
        // Buffers count at their capacity: that is what they take from memory.
        n = in_.capacity() + request_.body.capacity() + remaining_ + socket_->bytesAvailable() +
            socket_->bytesToWrite();
        for (const auto& [turn, t] : turns_)
            if (t.answer) n += t.answer->body.size();
    }
    held_.set(n);
}

void HttpConnection::readInput() {
    if (!socket_) return; // handed over to a WebSocket
    if (closing_) {
        // Whatever comes after the last answer is read only to be dropped.
        socket_->readAll();
        return;
    }
    if (reading_) return;
    reading_ = true;
    while (stage_ != Stage::Done && !judging_ && waiting() == 0 && !sendingAnswer()) {
        if (step()) continue;
        if (socket_->bytesAvailable() <= 0) break;
        if (pos_ > 0) {
            in_.remove(0, pos_);
            searched_ -= pos_;
            pos_ = 0;
        }
        in_ += socket_->read(readChunk);
    }
    reading_ = false;
}

std::optional<QByteArray> HttpConnection::takeLine(qsizetype maxLength, bool& tooLong) {
    // A line ends with CRLF; a bare LF is taken as its end too (RFC 9112 2.2).
    const qsizetype end = in_.indexOf('\n', searched_);
    if (end < 0) {
        searched_ = in_.size();
        tooLong = in_.size() - pos_ > maxLength + 1;
        return std::nullopt;
    }
    if (end - pos_ > maxLength + 1) {
        tooLong = true;
        return std::nullopt;
    }
    QByteArray line = in_.mid(pos_, end - pos_);
    pos_ = searched_ = end + 1;
    if (line.endsWith('\r')) line.chop(1);
    return line;
}

bool HttpConnection::step() {
    switch (stage_) {
    case Stage::Head:
        return takeHeadLine();
    case Stage::Body:
    case Stage::ChunkData: {
        const qint64 n = std::min<qint64>(remaining_, in_.size() - pos_);
        if (n <= 0) return false;
        request_.body.append(in_.constData() + pos_, n);
        pos_ += n;
        searched_ = std::max(searched_, pos_);
        remaining_ -= n;
        if (remaining_ == 0) {
            if (stage_ == Stage::Body)
                dispatch();
            else
                stage_ = Stage::ChunkEnd;
        }
        return true;
    }
    case Stage::ChunkSize:
        return takeChunkSize();
    case Stage::ChunkEnd: {
        bool tooLong = false;
        const auto line = takeLine(0, tooLong);
        if (tooLong || (line && !line->isEmpty()))
            refuse(400, QStringLiteral("a chunk's data is not followed by a line end"));
        else if (line)
            stage_ = Stage::ChunkSize;
        return tooLong || line;
    }
    case Stage::Trailers: {
        // Trailer fields are read, bounded as header fields are, and ignored.
        bool tooLong = false;
        const auto line = takeLine(maxHeaderBytes - headBytes_, tooLong);
        if (tooLong) {
            refuse(431, QStringLiteral("Request header fields too large: the trailer fields "
                                       "are too large"));
            return true;
        }
        if (!line) return false;
        if (line->isEmpty())
            dispatch();
        else
            headBytes_ += line->size() + 2;
        return true;
    }
    case Stage::Done:
        return false;
    }
    return false;
}

bool HttpConnection::takeHeadLine() {
    bool tooLong = false;
    if (requestLine_.isEmpty()) {
        // Room for the method and version around the longest target.
        const auto line = takeLine(maxTarget + 64, tooLong);
        if (tooLong) {
            refuse(414, QStringLiteral("URI too long: the address and its query may hold at "
                                       "most %1 bytes")
                            .arg(maxTarget));
            return true;
        }
        if (!line) return false;
        // Empty lines before a request line are ignored (RFC 9112 2.2).
        requestLine_ = *line;
        return true;
    }
    const auto line = takeLine(std::max<qsizetype>(maxHeaderBytes - headBytes_, 0), tooLong);
    if (tooLong) {
        refuse(431, QStringLiteral("Request header fields too large: at most %1 bytes of "
                                   "header fields")
                        .arg(maxHeaderBytes));
        return true;
    }
    if (!line) return false;
    if (line->isEmpty()) {
        beginRequest();
        return true;
    }
    if (lines_.size() >= maxHeaderLines) {
        refuse(431, QStringLiteral("Request header fields too large: at most %1 header fields")
                        .arg(maxHeaderLines));
        return true;
    }
    headBytes_ += line->size() + 2;
    lines_.append(*line);
    return true;
}

bool HttpConnection::takeChunkSize() {
    bool tooLong = false;
    const auto line = takeLine(maxChunkLine, tooLong);
    if (tooLong) {
        refuse(400, QStringLiteral("a chunk size line is too long"));
        return true;
    }
    if (!line) return false;
    // chunk-size [ chunk-ext ]: the extensions are ignored.
    qsizetype digits = 0;
    while (digits < line->size() && isxdigit(uchar(line->at(digits))))
        ++digits;
    const QByteArray rest = withoutOws(line->mid(digits));
    if (digits == 0 || digits > 15 || !(rest.isEmpty() || rest.startsWith(';'))) {
        refuse(400, QStringLiteral("invalid chunk size"));
        return true;
    }
    const qint64 size = line->left(digits).toLongLong(nullptr, 16);
    if (request_.body.size() + size > bodyCap_) {
        refuse(413, QStringLiteral("Payload too large: this address takes bodies of at most %1 "
                                   "bytes")
                        .arg(bodyCap_));
        return true;
    }
    if (size == 0) {
        stage_ = Stage::Trailers;
    } else {
        remaining_ = size;
        stage_ = Stage::ChunkData;
    }
    return true;
}

void HttpConnection::beginRequest() {
    const QList<QByteArray> parts = requestLine_.split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty())
        return refuse(400, QStringLiteral("malformed request line"));
    const QByteArray& version = parts[2];
    static const QByteArray otherVersion("HTTP/d.d");
    if (version == "HTTP/1.1" || version == "HTTP/1.0") {
        http10_ = version == "HTTP/1.0";
    } else if (version.startsWith("HTTP/") && version.size() == otherVersion.size() &&
               isDigits(version.mid(5, 1)) && version[6] == '.' && isDigits(version.mid(7))) {
        return refuse(505, QStringLiteral("HTTP version not supported"));
    } else {
        return refuse(400, QStringLiteral("malformed request line"));
    }
    target_ = parts[1];
    if (target_.size() > maxTarget)
        return refuse(414, QStringLiteral("URI too long: the address and its query may hold at "
                                          "most %1 bytes")
                               .arg(maxTarget));
    for (const char c : std::as_const(target_))
        if (uchar(c) <= 0x20 || uchar(c) == 0x7F)
            return refuse(400, QStringLiteral("malformed request target"));
    // The absolute form names this server: only its path and query matter.
    for (const QByteArrayView scheme : {QByteArrayView("http://"), QByteArrayView("https://")})
        if (target_.startsWith(scheme)) {
            const qsizetype start = target_.indexOf('/', scheme.size());
            const qsizetype query = target_.indexOf('?', scheme.size());
            if (start >= 0 && (query < 0 || start < query))
                target_ = target_.mid(start);
            else
                target_ = "/" + (query >= 0 ? target_.mid(query) : QByteArray());
        }
    if (!target_.startsWith('/') && target_ != "*")
        return refuse(400, QStringLiteral("malformed request target"));
    if (const qsizetype fragment = target_.indexOf('#'); fragment >= 0) target_.truncate(fragment);

    request_ = HttpRequest();
    request_.method = parts[0];
    for (const QByteArray& line : std::as_const(lines_)) {
        if (line.startsWith(' ') || line.startsWith('\t'))
            return refuse(400, QStringLiteral("obsolete line folding in the header fields"));
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) return refuse(400, QStringLiteral("a header line without a colon"));
        const QByteArray name = line.left(colon);
        if (!isToken(name)) return refuse(400, QStringLiteral("invalid header field name"));
        const QByteArray value = withoutOws(line.mid(colon + 1));
        if (value.contains('\r')) return refuse(400, QStringLiteral("invalid header field value"));
        request_.headers.append({name.toLower(), value});
    }
    request_.remote = socket_->peerAddress();
    const qsizetype q = target_.indexOf('?');
    request_.path = QUrl::fromPercentEncoding(q < 0 ? target_ : target_.left(q));
    if (q >= 0) {
        // Query strings decode as the hosted services decode them: "+" is a space, and a
        // literal plus sign arrives as %2B.
        QString query = QString::fromUtf8(target_.mid(q + 1));
        query.replace(QLatin1Char('+'), QLatin1String("%20"));
        for (const auto& item : QUrlQuery(query).queryItems(QUrl::FullyDecoded))
            request_.query.append(item);
    }
    keepAlive_ = http10_ ? hasToken(request_, "connection", "keep-alive")
                         : !hasToken(request_, "connection", "close");

    // Framing (RFC 9112 6.1-6.3): a length the body cannot be trusted to have ends the
    // connection, since the next request would start at a guess.
    const bool chunked = present(request_, "transfer-encoding");
    const bool sized = present(request_, "content-length");
    if (chunked && sized)
        return refuse(400, QStringLiteral("the request has both Content-Length and "
                                          "Transfer-Encoding"));
    if (chunked) {
        const QList<QByteArray> codings = itemsOf(request_, "transfer-encoding");
        if (http10_) return refuse(400, QStringLiteral("Transfer-Encoding in an HTTP/1.0 request"));
        if (codings.last().compare("chunked", Qt::CaseInsensitive) != 0)
            return refuse(400, QStringLiteral("the body's length is unknown: chunked is not the "
                                              "last transfer coding"));
        if (codings.size() != 1)
            return refuse(501, QStringLiteral("only the chunked transfer coding is supported"));
    }
    qint64 length = 0;
    if (sized) {
        // "5, 5" (two equal fields merged on the way) is 5; any other list is refused.
        QList<QByteArray> values = itemsOf(request_, "content-length");
        for (QByteArray& v : values) {
            if (!isDigits(v)) return refuse(400, QStringLiteral("invalid Content-Length"));
            while (v.size() > 1 && v.startsWith('0'))
                v.remove(0, 1);
        }
        for (const QByteArray& v : std::as_const(values))
            if (v != values.first())
                return refuse(400, QStringLiteral("the request has Content-Length values that "
                                                  "differ"));
        // Past any cap, and past what a number holds.
        if (values.first().size() > 18) return refuse(413, QStringLiteral("Payload too large"));
        length = values.first().toLongLong();
    }
    if (request_.path == hooks_.webSocketPath && hasToken(request_, "upgrade", "websocket"))
        return beginUpgrade(chunked || length > 0);
    bodyCap_ = hooks_.bodyCap(request_.path);
    if (length > bodyCap_)
        return refuse(413, QStringLiteral("Payload too large: this address takes bodies of at "
                                          "most %1 bytes")
                               .arg(bodyCap_));
    // Past the server's total, new work is refused until others' bytes have left.
    if (HeldBytes::exceeds(length))
        return refuse(503, QStringLiteral("The server is busy: try again in a moment"),
                      "Retry-After", "1");
    requestLine_.clear();
    lines_.clear();
    headBytes_ = 0;
    if (!chunked && length == 0) return dispatch();
    remaining_ = length;
    stage_ = chunked ? Stage::ChunkSize : Stage::Body;
    judgeHead();
}

void HttpConnection::judgeHead() {
    if (!hooks_.checkHead) return sendContinue();
    judging_ = true;
    HttpRequest head = request_;
    QPointer<HttpConnection> self(this);
    hooks_.checkHead(head, [self](std::optional<HttpResponse> refusal) {
        if (!self || !self->judging_) return;
        self->judging_ = false;
        if (refusal)
            self->refuse(std::move(*refusal));
        else
            self->sendContinue();
        self->readInput();
        self->account();
    });
}

void HttpConnection::sendContinue() {
    // A client that waits for leave to send its body gets it, unless earlier answers are still
    // owed (it sends anyway after a while).
    if (!http10_ && waiting() == 0 && request_.header("expect").toLower() == "100-continue")
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
}

void HttpConnection::beginUpgrade(bool hasBody) {
    if (request_.method != "GET" || http10_ || hasBody ||
        !hasToken(request_, "connection", "upgrade"))
        return refuse(400, QStringLiteral("a WebSocket handshake is a GET over HTTP/1.1 with "
                                          "Connection: Upgrade and no body"));
    if (request_.header("sec-websocket-version") != "13")
        return refuse(426, QStringLiteral("WebSocket version 13 is required"),
                      "Sec-WebSocket-Version", "13");
    const QByteArray key = request_.header("sec-websocket-key");
    const auto nonce = QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
    if (!nonce || nonce.decoded.size() != 16)
        return refuse(400, QStringLiteral("invalid Sec-WebSocket-Key"));
    upgradeKey_ = key;
    upgradeUrl_ = QUrl(QString::fromUtf8(target_));
    Turn turn;
    turn.upgrade = true;
    turns_.emplace(received_++, turn);
    stage_ = Stage::Done;
    writeAnswers();
}

void HttpConnection::dispatch() {
    Turn t;
    t.head = request_.method == "HEAD";
    t.closes = !keepAlive_;
    t.http10 = http10_;
    const quint64 turn = received_++;
    turns_.emplace(turn, t);
    requestLine_.clear();
    lines_.clear();
    headBytes_ = 0;
    remaining_ = 0;
    stage_ = keepAlive_ ? Stage::Head : Stage::Done;
    QPointer<HttpConnection> self(this);
    hooks_.serve(std::exchange(request_, HttpRequest()), [self, turn](HttpResponse response) {
        if (self) self->answer(turn, std::move(response));
    });
}

void HttpConnection::refuse(int status, const QString& message, const QByteArray& header,
                            const QByteArray& value) {
    HttpResponse response = HttpResponse::json(status, QJsonObject{{"message", message}});
    if (!header.isEmpty()) response.with(header, value);
    refuse(std::move(response));
}

void HttpConnection::refuse(HttpResponse response) {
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
    auto ws = std::make_unique<WebSocket>(socket_, upgradeUrl_, in_.mid(pos_));
    socket_ = nullptr;
    hooks_.upgraded(std::move(ws));
    deleteLater();
}

void HttpConnection::closeAfterWrites() {
    closing_ = true;
    stage_ = Stage::Done;
    if (!sending_ && socket_->bytesToWrite() == 0) lingerThenClose();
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
