#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QWebSocketProtocol>

namespace backend {

// The client side of an RFC 6455 connection as bytes: append what arrives, take frames out.
// Strict where Qt's QWebSocket is lenient: an unmasked client frame, a reserved bit or opcode,
// a fragmented or oversized control frame, a message past the size cap, text that is not
// UTF-8 and a close frame with an invalid code or reason fail the connection with the close
// code RFC 6455 names for it. It holds no socket, so it can be tested and fuzzed alone.
class WebSocketReader {
public:
    // Largest message a client may send (fragments together); realtime messages are small.
    static constexpr qint64 maxMessage = 1024 * 1024;

    enum class Kind {
        NeedMore, // no whole frame yet
        Fragment, // a data frame that does not end its message
        Text,
        Binary,
        Ping,
        Pong,
        Close,
        Failed, // the connection fails: close with `code`; nothing more is read
    };
    struct Frame {
        Kind kind = Kind::NeedMore;
        QByteArray payload; // Binary, Ping, Pong: as sent; Close: the code and reason as sent
        QString text;       // Text: the message; Close: the reason; Failed: why
        // Close: the client's code (1005 when it sent none); Failed: the code to close with.
        // A plain number: codes from 3000 up are no value of QWebSocketProtocol::CloseCode.
        int code = 0;
    };

    void append(QByteArrayView bytes);
    // The next frame; a whole message comes with its last fragment. Every kind but NeedMore
    // and Failed is one frame read.
    Frame next();
    // Bytes received and not yet taken.
    qsizetype buffered() const { return in_.size() - at_; }
    bool failed() const { return failed_; }

    // Whether a client may close with `code` (RFC 6455 7.4: 1000-1003, 1007-1014 as IANA
    // registered them, and 3000-4999 for libraries and applications).
    static bool validCloseCode(int code);

private:
    Frame fail(QWebSocketProtocol::CloseCode code, const char* why);
    Frame close(const QByteArray& payload);

    QByteArray in_;
    qsizetype at_ = 0;    // start of the next frame in in_
    QByteArray message_;  // fragments of the message being received
    int messageType_ = 0; // its opcode, 0 between messages
    bool failed_ = false;
};

} // namespace backend
