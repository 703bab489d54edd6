/*
 * Turns a connection's raw bytes into requests with a state machine over one buffer, where pos_
 * marks what is parsed. feed() appends, and next() runs step() until the stage needs the caller or
 * more bytes. Head lines are only collected at first; endHead() then checks them together, fills
 * request_ and stops at Headed. The caller must call readBody() with a cap there, and
 * takeRequest() once the stage is Whole, which resets the per-request state and leaves pipelined
 * bytes in the buffer. A broken rule ends in refuse(), whose stage next() and feed() never leave.
 */
#include "backend/server/HttpParser.h"

#include <QHostAddress>
#include <QUrl>
#include <cctype>

namespace backend {

namespace {

// Bounds a whole chunk size line, extensions included. They are dropped, but have to be buffered
// until the line end shows up.
constexpr qsizetype maxChunkLine = 4096;
// Significant hexadecimal digits of a chunk size: 15 keep it far inside 64 bits.
constexpr qsizetype maxChunkDigits = 15;

// Methods and field names must pass this. An empty string is no token, so a header line that
// starts with its colon is refused, as is a name with a space before the colon.
bool isToken(QByteArrayView s) {
    static constexpr QByteArrayView extra("!#$%&'*+-.^_`|~");
    if (s.isEmpty()) return false;
    for (const char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              extra.contains(c)))
            return false;
    return true;
}

// Stricter than toLongLong(), which also takes a sign: "+5", "-1" and an empty string all fail
// here, so a Content-Length can't be negative or blank.
bool isDigits(QByteArrayView s) {
    if (s.isEmpty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isHex(char c) {
    // isxdigit() is undefined for negative values, which bytes from 0x80 up are where char is
    // signed, hence the cast.
    return isxdigit(uchar(c)) != 0;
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

// Compares names exactly, so `name` must be lower case: endHead() stores field names that way.
bool present(const HttpRequest& r, const QByteArray& name) {
    for (const auto& h : r.headers)
        if (h.first == name) return true;
    return false;
}

// The items of every field with this name, comma-separated lists joined, trimmed.
QList<QByteArray> itemsOf(const HttpRequest& r, const QByteArray& name) {
    // Empty items are kept: "a,,b" gives three, and a field with an empty value gives one empty
    // item. A field that is present therefore yields at least one item, which endHead() relies on
    // when it calls first() and last() on the list.
    QList<QByteArray> items;
    for (const auto& h : r.headers)
        if (h.first == name)
            for (const QByteArray& item : h.second.split(','))
                items.append(withoutOws(item));
    return items;
}

// RFC 3986's unreserved characters and sub-delimiters.
bool isHostCharacter(char c) {
    static constexpr QByteArrayView extra("-._~!$&'()*+,;=");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           extra.contains(c);
}

// The inside of "[...]": an IPv6 address or the future form "v1.x".
bool isIpLiteral(const QByteArray& s) {
    if (s.startsWith('v') || s.startsWith('V')) {
        const qsizetype dot = s.indexOf('.');
        // At least one hexadecimal digit must stand between the "v" and the dot, and something
        // after it: "v.x" has its dot at 1 and "v1." ends with it, so both fail.
        if (dot < 2 || dot + 1 == s.size()) return false;
        for (qsizetype i = 1; i < dot; ++i)
            if (!isHex(s[i])) return false;
        for (qsizetype i = dot + 1; i < s.size(); ++i)
            if (!isHostCharacter(s[i]) && s[i] != ':') return false;
        return true;
    }
    // Runs before QHostAddress, whose parser is more lenient: it also takes a scope such as
    // "fe80::1%eth0", which this loop stops at the "%".
    for (const char c : s)
        if (!isHex(c) && c != ':' && c != '.') return false;
    QHostAddress address;
    return address.setAddress(QString::fromLatin1(s)) &&
           address.protocol() == QAbstractSocket::IPv6Protocol;
}

// Host = uri-host [ ":" port ] (RFC 9110 7.2, RFC 3986 3.2.2): a bracketed IP literal, or a
// name of unreserved, percent-encoded and sub-delimiter characters (an IPv4 address is one).
bool isHost(const QByteArray& v) {
    // `end` moves to just past the host, and what is left must be nothing or a port. For
    // "[::1]:8080" the bracket is at 4, `end` becomes 5 and the port is "8080"; "[::1]x" fails
    // because v[5] is no colon. An empty value passes, as does an empty port, and the port's range
    // is not checked.
    qsizetype end = 0;
    if (v.startsWith('[')) {
        end = v.indexOf(']');
        if (end < 0 || !isIpLiteral(v.sliced(1, end - 1))) return false;
        ++end;
    } else {
        while (end < v.size() && v[end] != ':') {
            if (v[end] == '%') {
                if (end + 2 >= v.size() || !isHex(v[end + 1]) || !isHex(v[end + 2])) return false;
                end += 3;
            } else if (isHostCharacter(v[end])) {
                ++end;
            } else {
                return false;
            }
        }
    }
    if (end == v.size()) return true;
    const QByteArray port = v.sliced(end + 1);
    return v[end] == ':' && (port.isEmpty() || isDigits(port));
}

// True when `s` starts with `prefix`, letters in any case.
bool startsWithAnyCase(const QByteArray& s, QByteArrayView prefix) {
    return s.size() >= prefix.size() &&
           s.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

} // namespace

// Compares whole list items, so "Connection: keep-alive, Upgrade" lists "upgrade" while "closed"
// does not count as "close". `name` must be lower case.
bool hasToken(const HttpRequest& r, const QByteArray& name, const QByteArray& token) {
    for (const QByteArray& item : itemsOf(r, name))
        if (item.compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void HttpParser::feed(QByteArrayView bytes) {
    if (stage_ == Stage::Refused || bytes.isEmpty()) return;
    // Parsed bytes are cut off here, once per feed, rather than after each line, which would move
    // the buffer's tail every time. searched_ is an index into the same buffer and has to shift by
    // the same amount.
    if (pos_ > 0) {
        in_.remove(0, pos_);
        searched_ -= pos_;
        pos_ = 0;
    }
    in_.append(bytes);
}

HttpParser::Step HttpParser::next() {
    // Loops while step() makes progress. Headed and Whole are left only through readBody() and
    // takeRequest(), so calling next() again before those returns the same step and parses nothing
    // further.
    for (;;) {
        switch (stage_) {
        case Stage::Headed:
            return Step::Head;
        case Stage::Whole:
            return Step::Request;
        case Stage::Refused:
            return Step::Refused;
        default:
            break;
        }
        if (!step()) return Step::NeedMore;
    }
}

bool HttpParser::readingBody() const {
    // Headed and Whole are left out, since there the parser waits for its caller and not for the
    // client. The chunk stages up to the trailers count, because a chunked body is complete only
    // after them.
    switch (stage_) {
    case Stage::Body:
    case Stage::ChunkSize:
    case Stage::ChunkData:
    case Stage::ChunkEnd:
    case Stage::Trailers:
        return true;
    default:
        return false;
    }
}

bool HttpParser::readBody(qint64 cap) {
    bodyCap_ = cap;
    // Only a Content-Length can trip this. For chunks length_ is 0, and the cap is applied to each
    // chunk as its size is read, in takeChunkSize().
    if (length_ > cap) {
        refuse(413, QStringLiteral("Payload too large: this address takes bodies of at most %1 "
                                   "bytes")
                        .arg(cap));
        return false;
    }
    // Without a body, "Content-Length: 0" included, the request is whole at once. False thus means
    // either refused or nothing to read, and the following next() tells which.
    if (!announcesBody()) {
        stage_ = Stage::Whole;
        return false;
    }
    remaining_ = length_;
    stage_ = chunked_ ? Stage::ChunkSize : Stage::Body;
    return true;
}

void HttpParser::sinkBody(BodySink sink, Refusal refusal) {
    // Holds for one body only: takeRequest() and refuse() both clear the sink. While it is set,
    // request_.body gets none of the bytes.
    sink_ = std::move(sink);
    sinkRefusal_ = std::move(refusal);
}

HttpRequest HttpParser::takeRequest() {
    // Per-request state is reset, but in_, pos_ and searched_ stay, as they may already hold the
    // next pipelined request. http10_, keepAlive_ and target_ also keep their values until the
    // next head is parsed, so they can still be read after this call.
    sink_ = nullptr;
    bodyRead_ = 0;
    requestLine_.clear();
    lines_.clear();
    headBytes_ = 0;
    remaining_ = 0;
    chunked_ = false;
    length_ = 0;
    stage_ = Stage::Head;
    started_ = false;
    ++taken_;
    return std::exchange(request_, HttpRequest());
}

void HttpParser::refuse(int status, const QString& message) {
    // Dropping the sink also releases whatever it captured.
    sink_ = nullptr;
    refusal_ = {status, message};
    stage_ = Stage::Refused;
}

std::optional<QByteArray> HttpParser::takeLine(qsizetype maxLength, bool& tooLong) {
    // A line ends with CRLF; a bare LF is taken as its end too (RFC 9112 2.2).
    const qsizetype end = in_.indexOf('\n', searched_);
    if (end < 0) {
        // Remembers how far the search got, so a line that trickles in is not scanned from its
        // start on each feed.
        searched_ = in_.size();
        // An unfinished line is judged too, so a client that never sends a line end can't fill the
        // buffer. The extra byte leaves room for the CR: with maxLength 0, "\r" may still wait for
        // its "\n", but two bytes without one are too long.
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

bool HttpParser::step() {
    switch (stage_) {
    case Stage::Head:
        return takeHeadLine();
    case Stage::Body:
    case Stage::ChunkData:
        return takeBody();
    case Stage::ChunkSize:
        return takeChunkSize();
    case Stage::ChunkEnd: {
        bool tooLong = false;
        const auto line = takeLine(0, tooLong);
        // Only an empty line may follow the data. Anything else means the chunk's size and its
        // data disagree, and the next size would be read from the wrong place.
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
            stage_ = Stage::Whole;
        else
            headBytes_ += line->size() + 2;
        return true;
    }
    default:
        return false;
    }
}

bool HttpParser::takeBody() {
    // Takes no more than the body or chunk still lacks, so bytes of the next request or chunk line
    // stay in the buffer.
    const qint64 n = std::min<qint64>(remaining_, in_.size() - pos_);
    if (n <= 0) return false;
    if (sink_) {
        if (!sink_(QByteArrayView(in_.constData() + pos_, n))) {
            const Refusal refusal = sinkRefusal_;
            refuse(refusal.status, refusal.message);
            return true;
        }
    } else {
        // A body of known length grows geometrically up to that length, never past it: what
        // it holds is what came, within a factor of two.
        QByteArray& body = request_.body;
        // With length_ 1000, 300 bytes held and 100 arriving, a capacity below 400 is raised to
        // min(1000, max(600, 400)) = 600. Chunked bodies have no known length and leave growth to
        // append().
        if (stage_ == Stage::Body && body.capacity() < body.size() + n)
            body.reserve(
                std::min<qint64>(length_, std::max<qint64>(2 * body.size(), body.size() + n)));
        body.append(in_.constData() + pos_, n);
    }
    bodyRead_ += n;
    pos_ += n;
    // The body skipped over bytes that takeLine() never searched. searched_ must not fall behind
    // pos_, or a newline inside the body would be taken for the end of the next line.
    searched_ = std::max(searched_, pos_);
    remaining_ -= n;
    // A sized body is finished here, while a chunk still has its line end to come.
    if (remaining_ == 0) stage_ = stage_ == Stage::Body ? Stage::Whole : Stage::ChunkEnd;
    return true;
}

bool HttpParser::takeHeadLine() {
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
        // Empty lines before a request line are ignored (RFC 9112 2.2), though they count as
        // the head begun.
        started_ = true;
        // An empty line leaves requestLine_ empty, so the next call tries again for a request
        // line.
        requestLine_ = *line;
        return true;
    }
    // headBytes_ can pass the limit by a few bytes, since it counts two for each line end. The
    // clamp to 0 still lets the empty line through that ends the head.
    const auto line = takeLine(std::max<qsizetype>(maxHeaderBytes - headBytes_, 0), tooLong);
    if (tooLong) {
        refuse(431, QStringLiteral("Request header fields too large: at most %1 bytes of "
                                   "header fields")
                        .arg(maxHeaderBytes));
        return true;
    }
    if (!line) return false;
    if (line->isEmpty()) {
        endHead();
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

bool HttpParser::takeChunkSize() {
    bool tooLong = false;
    const auto line = takeLine(maxChunkLine, tooLong);
    if (tooLong) {
        refuse(400, QStringLiteral("a chunk size line is too long"));
        return true;
    }
    if (!line) return false;
    // chunk-size [ chunk-ext ]: the extensions are ignored. Leading zeros add nothing to the
    // size, so only the digits after them are bounded.
    qsizetype zeros = 0;
    // For "001A;x=1", zeros is 2 and digits 4, so the size is 0x1A = 26 and the rest is ";x=1".
    // For "0" the slice between them is empty and converts to 0, the last chunk.
    while (zeros < line->size() && line->at(zeros) == '0')
        ++zeros;
    qsizetype digits = zeros;
    while (digits < line->size() && isHex(line->at(digits)))
        ++digits;
    const QByteArray rest = withoutOws(line->mid(digits));
    if (digits == 0 || digits - zeros > maxChunkDigits ||
        !(rest.isEmpty() || rest.startsWith(';'))) {
        refuse(400, QStringLiteral("invalid chunk size"));
        return true;
    }
    const qint64 size = line->mid(zeros, digits - zeros).toLongLong(nullptr, 16);
    // Checked before any of the chunk's data is taken. With a cap of 10 and 8 bytes read, a chunk
    // of 2 passes and one of 3 is refused.
    if (bodyRead_ + size > bodyCap_) {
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

void HttpParser::endHead() {
    const QList<QByteArray> parts = requestLine_.split(' ');
    // Splitting at every space makes a doubled space an extra empty part, so "GET  / HTTP/1.1" has
    // four parts and is refused.
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty())
        return refuse(400, QStringLiteral("malformed request line"));
    const QByteArray& version = parts[2];
    static const QByteArray otherVersion("HTTP/d.d");
    // A well-formed but different version such as "HTTP/2.0" gets 505; "HTTP/1.12" has the wrong
    // length and gets 400. otherVersion serves only for its length.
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
    // The cast matters: where char is signed, bytes from 0x80 up would compare as negative and be
    // refused as control characters.
    for (const char c : std::as_const(target_))
        if (uchar(c) <= 0x20 || uchar(c) == 0x7F)
            return refuse(400, QStringLiteral("malformed request target"));
    // The absolute form names this server: only its path and query matter. Schemes are
    // case-insensitive (RFC 3986 3.1).
    for (const QByteArrayView scheme : {QByteArrayView("http://"), QByteArrayView("https://")})
        if (startsWithAnyCase(target_, scheme)) {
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
    int hosts = 0;
    for (const QByteArray& line : std::as_const(lines_)) {
        if (line.startsWith(' ') || line.startsWith('\t'))
            return refuse(400, QStringLiteral("obsolete line folding in the header fields"));
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) return refuse(400, QStringLiteral("a header line without a colon"));
        const QByteArray name = line.left(colon);
        if (!isToken(name)) return refuse(400, QStringLiteral("invalid header field name"));
        const QByteArray value = withoutOws(line.mid(colon + 1));
        // takeLine() strips a single CR, so one still here stood inside the line or was doubled.
        // Passed on, it could read as a line end to whoever handles the value next.
        if (value.contains('\r')) return refuse(400, QStringLiteral("invalid header field value"));
        // RFC 9110 5.5: a field value with NUL is refused, not passed on.
        if (value.contains('\0'))
            return refuse(400, QStringLiteral("a header field value holds a NUL byte"));
        request_.headers.append({name.toLower(), value});
        if (request_.headers.last().first == "host") {
            ++hosts;
            if (!isHost(value)) return refuse(400, QStringLiteral("invalid Host"));
        }
    }
    // RFC 9112 3.2: one Host, which HTTP/1.1 requires.
    if (hosts > 1) return refuse(400, QStringLiteral("the request has more than one Host"));
    if (hosts == 0 && !http10_)
        return refuse(400, QStringLiteral("an HTTP/1.1 request without Host"));
    const qsizetype q = target_.indexOf('?');
    // Decoded only after the split at "?", so "%3F" stays part of the path. "%2F" turns into a
    // plain slash here; target() still has the encoded form.
    request_.path = QUrl::fromPercentEncoding(q < 0 ? target_ : target_.left(q));
    if (q >= 0) {
        // Query strings decode as the hosted services decode them: "+" is a space, and a
        // literal plus sign arrives as %2B.
        QString query = QString::fromUtf8(target_.mid(q + 1));
        query.replace(QLatin1Char('+'), QLatin1String("%20"));
        for (const auto& item : QUrlQuery(query).queryItems(QUrl::FullyDecoded))
            request_.query.append(item);
    }
    // HTTP/1.0 closes unless asked to stay, HTTP/1.1 stays unless told to close.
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
        // "chunked, gzip" gets 400, since its end can't be found, while "gzip, chunked" could be
        // framed but not decoded and gets 501.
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
            // Stripping leading zeros lets "05, 5" compare equal as text, and makes the size check
            // below count significant digits only. One digit is kept, so "000" becomes "0".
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
    chunked_ = chunked;
    length_ = length;
    requestLine_.clear();
    lines_.clear();
    // Starts the count afresh for a chunked body's trailer fields, which share this counter with
    // the header fields.
    headBytes_ = 0;
    stage_ = Stage::Headed;
}

} // namespace backend
