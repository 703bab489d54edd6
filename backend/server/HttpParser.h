#pragma once

#include "backend/server/Http.h"

#include <functional>

namespace backend {

// True when a field of this name lists `token` (comma-separated items, case-insensitive).
bool hasToken(const HttpRequest& r, const QByteArray& name, const QByteArray& token);

// Reads HTTP/1.1 requests from the bytes of one connection, knowing nothing of the connection:
// bytes go in, and out comes "need more", a request's head, the whole request, or the answer
// that refuses it. Everything is bounded before it is held: a request line past the URL cap is
// refused with 414, a header block past its caps with 431, a body past the cap its reader names
// with 413 (judged by Content-Length, before a byte of it is read), and framing that cannot be
// trusted (Content-Length with Transfer-Encoding, Content-Lengths that disagree or are not
// numbers, a header line without a colon, a field value with NUL) with 400, as is an HTTP/1.1
// request without exactly one valid Host. After a refusal nothing more is read: what follows
// can no longer be told apart from a body.
class HttpParser {
public:
    static constexpr qsizetype maxTarget = 16 * 1024; // URL: path and query
    static constexpr qsizetype maxHeaderBytes = 64 * 1024;
    static constexpr int maxHeaderLines = 100;

    enum class Step {
        NeedMore, // every byte fed is used: feed more
        Head,     // a head is whole: call readBody(), or stop reading
        Request,  // a request is whole: takeRequest()
        Refused,  // refusal() says why; nothing more is read
    };
    struct Refusal {
        int status = 400;
        QString message;
    };

    void feed(QByteArrayView bytes);
    // Parses what it can of the bytes fed.
    Step next();

    // After Head: the request without its body (method, path, query, headers).
    const HttpRequest& request() const { return request_; }
    // After Head: the target as sent, reduced to path and query.
    const QByteArray& target() const { return target_; }
    bool http10() const { return http10_; }
    bool keepAlive() const { return keepAlive_; }
    // After Head: true when the head announces a body (a length above 0, or chunks).
    bool announcesBody() const { return chunked_ || length_ > 0; }
    // After Head: the body's announced length (0 for chunks, whose length is not known).
    qint64 length() const { return length_; }
    // After Head: reads the body, taking at most `cap` bytes of it. True when the body is still
    // to come, which a client that waits for leave to send it is then told.
    bool readBody(qint64 cap);
    // Takes the bytes of a body being read as they come, instead of the request; false refuses
    // the body with `refusal` (the sink had no room for them).
    using BodySink = std::function<bool(QByteArrayView)>;
    void sinkBody(BodySink sink, Refusal refusal);
    // After Request: the request, and the parser goes on with the next one.
    HttpRequest takeRequest();
    const Refusal& refusal() const { return refusal_; }

    // Bytes fed and not parsed: after a head, what a protocol switch takes over.
    QByteArray rest() const { return in_.sliced(pos_); }
    // True when no byte of the next request has come: between requests.
    bool idle() const { return stage_ == Stage::Head && !started_ && pos_ == in_.size(); }
    // True while a head is read, from its first byte; or while a body is.
    bool readingHead() const { return stage_ == Stage::Head && !idle(); }
    bool readingBody() const;
    // Requests taken so far: tells one head from the next.
    quint64 taken() const { return taken_; }
    // The bytes this parser holds: received and not yet handed on (a body's announced rest
    // counts only once it comes).
    qint64 held() const { return in_.size() - pos_ + request_.body.size(); }
    // Bytes of the body read so far, wherever they went.
    qint64 bodyRead() const { return bodyRead_; }

private:
    enum class Stage {
        Head,
        Headed,
        Body,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        Whole,
        Refused
    };

    // Parses one piece; false when it needs more bytes.
    bool step();
    std::optional<QByteArray> takeLine(qsizetype maxLength, bool& tooLong);
    bool takeHeadLine();
    bool takeChunkSize();
    bool takeBody();
    void endHead();
    void refuse(int status, const QString& message);

    QByteArray in_; // fed but not parsed, from pos_
    qsizetype pos_ = 0;
    qsizetype searched_ = 0; // in_ from pos_ up to here holds no line end
    Stage stage_ = Stage::Head;
    bool started_ = false; // a line of the next head was taken
    quint64 taken_ = 0;
    Refusal refusal_;

    // The request being read.
    QByteArray requestLine_;
    QList<QByteArray> lines_;
    qsizetype headBytes_ = 0;
    HttpRequest request_;
    QByteArray target_;
    bool http10_ = false;
    bool keepAlive_ = true;
    bool chunked_ = false;
    qint64 length_ = 0;
    qint64 remaining_ = 0; // body bytes (or bytes of this chunk) still to read
    qint64 bodyCap_ = 0;
    qint64 bodyRead_ = 0;
    BodySink sink_;
    Refusal sinkRefusal_;
};

} // namespace backend
