#include "backend/server/WebSocketReader.h"

#include <QStringDecoder>
#include <QtEndian>

namespace backend {

namespace {
enum Opcode { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };

// Decodes strictly; false when the bytes are not UTF-8.
bool utf8(const QByteArray& bytes, QString* out) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    *out = decoder(bytes);
    return !decoder.hasError();
}
} // namespace

bool WebSocketReader::validCloseCode(int code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
           (code >= 3000 && code <= 4999);
}

void WebSocketReader::append(QByteArrayView bytes) {
    if (failed_) return;
    // What was taken goes once it is most of the buffer, so each byte moves about once.
    if (at_ > 0 && at_ >= in_.size() / 2) {
        in_.remove(0, at_);
        at_ = 0;
    }
    in_.append(bytes);
}

WebSocketReader::Frame WebSocketReader::fail(QWebSocketProtocol::CloseCode code, const char* why) {
    failed_ = true;
    in_.clear();
    at_ = 0;
    message_.clear();
    Frame f;
    f.kind = Kind::Failed;
    f.code = code;
    f.text = QString::fromLatin1(why);
    return f;
}

WebSocketReader::Frame WebSocketReader::close(const QByteArray& payload) {
    Frame f;
    f.kind = Kind::Close;
    f.payload = payload;
    if (payload.isEmpty()) {
        f.code = QWebSocketProtocol::CloseCodeMissingStatusCode;
        return f;
    }
    if (payload.size() == 1)
        return fail(QWebSocketProtocol::CloseCodeProtocolError, "truncated close code");
    const int code = qFromBigEndian<quint16>(payload.constData());
    if (!validCloseCode(code))
        return fail(QWebSocketProtocol::CloseCodeProtocolError, "invalid close code");
    if (!utf8(payload.mid(2), &f.text))
        return fail(QWebSocketProtocol::CloseCodeWrongDatatype, "close reason is not UTF-8");
    f.code = code;
    return f;
}

WebSocketReader::Frame WebSocketReader::next() {
    if (failed_ || buffered() < 2) return {};
    const auto* b = reinterpret_cast<const uchar*>(in_.constData() + at_);
    const qsizetype available = buffered();
    const bool fin = b[0] & 0x80;
    const int opcode = b[0] & 0x0F;
    const bool masked = b[1] & 0x80;
    qint64 length = b[1] & 0x7F;
    qsizetype at = 2;
    if (b[0] & 0x70) return fail(QWebSocketProtocol::CloseCodeProtocolError, "reserved bits set");
    // RFC 6455 5.1: a server fails the connection on an unmasked client frame.
    if (!masked) return fail(QWebSocketProtocol::CloseCodeProtocolError, "unmasked frame");
    const bool control = opcode & 0x8;
    if (opcode != Continuation && opcode != Text && opcode != Binary && opcode != Close &&
        opcode != Ping && opcode != Pong)
        return fail(QWebSocketProtocol::CloseCodeProtocolError, "unknown opcode");
    if (control && (!fin || length > 125))
        return fail(QWebSocketProtocol::CloseCodeProtocolError,
                    "fragmented or oversized control frame");
    if (length == 126) {
        if (available < at + 2) return {};
        length = qFromBigEndian<quint16>(b + at);
        at += 2;
    } else if (length == 127) {
        if (available < at + 8) return {};
        const quint64 wide = qFromBigEndian<quint64>(b + at);
        length = wide > quint64(maxMessage) ? maxMessage + 1 : qint64(wide);
        at += 8;
    }
    if (!control) {
        if ((opcode == Continuation) != (messageType_ != 0))
            return fail(QWebSocketProtocol::CloseCodeProtocolError, "fragment out of sequence");
        if (message_.size() + length > maxMessage)
            return fail(QWebSocketProtocol::CloseCodeTooMuchData, "message too large");
    }
    if (available < at + 4 + length) return {};
    const uchar* mask = b + at;
    QByteArray payload(in_.constData() + at_ + at + 4, length);
    char* bytes = payload.data();
    for (qsizetype i = 0; i < payload.size(); ++i)
        bytes[i] = char(uchar(bytes[i]) ^ mask[i % 4]);
    at_ += at + 4 + length;
    if (at_ == in_.size()) {
        in_.clear();
        at_ = 0;
    }

    Frame f;
    switch (opcode) {
    case Ping:
        f.kind = Kind::Ping;
        f.payload = std::move(payload);
        return f;
    case Pong:
        f.kind = Kind::Pong;
        f.payload = std::move(payload);
        return f;
    case Close:
        return close(payload);
    }
    if (opcode != Continuation) messageType_ = opcode;
    message_ += payload;
    if (!fin) {
        f.kind = Kind::Fragment;
        return f;
    }
    const int type = std::exchange(messageType_, 0);
    const QByteArray whole = std::exchange(message_, {});
    if (type == Binary) {
        f.kind = Kind::Binary;
        f.payload = whole;
        return f;
    }
    if (!utf8(whole, &f.text))
        return fail(QWebSocketProtocol::CloseCodeWrongDatatype, "text is not UTF-8");
    f.kind = Kind::Text;
    return f;
}

} // namespace backend
