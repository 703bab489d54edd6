#include "backend/server/WebSocket.h"

#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace backend {

namespace {
enum Opcode { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };
// A client that reads nothing while answers pile up is dropped rather than buffered for.
constexpr qint64 maxUnsent = 8 * 1024 * 1024;
// ... and while the server holds more than its total for its clients, at a smaller backlog.
constexpr qint64 maxUnsentWhenBusy = 1024 * 1024;
} // namespace

WebSocket::WebSocket(QTcpSocket* socket, QUrl requestUrl, QByteArray pending, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , url_(std::move(requestUrl))
    , in_(std::move(pending))
    , closeTimer_(new QTimer(this)) {
    socket_->setParent(this);
    socket_->disconnect();
    closeTimer_->setSingleShot(true);
    closeTimer_->setInterval(2000);
    connect(closeTimer_, &QTimer::timeout, socket_, &QTcpSocket::abort);
    connect(socket_, &QTcpSocket::readyRead, this, &WebSocket::readFrames);
    connect(socket_, &QTcpSocket::disconnected, this, &WebSocket::gone);
    connect(socket_, &QTcpSocket::bytesWritten, this,
            [this] { held_.set(socket_->bytesToWrite()); });
    if (socket_->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &WebSocket::gone, Qt::QueuedConnection);
    else if (!in_.isEmpty() || socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &WebSocket::readFrames, Qt::QueuedConnection);
}

WebSocket::~WebSocket() {
    // What is queued (a close frame) still goes out as far as the socket takes it now.
    socket_->disconnect(this);
    socket_->flush();
}

void WebSocket::gone() {
    if (gone_) return;
    gone_ = true;
    closeTimer_->stop();
    Q_EMIT disconnected();
}

void WebSocket::readFrames() {
    if (gone_) return;
    in_ += socket_->readAll();
    while (!gone_ && !closing_ && takeFrame()) {
    }
    // After the closing handshake started, only the client's close frame matters.
    while (!gone_ && closing_ && socket_->state() == QAbstractSocket::ConnectedState &&
           takeFrame()) {
    }
}

bool WebSocket::takeFrame() {
    if (in_.size() < 2) return false;
    const auto* b = reinterpret_cast<const uchar*>(in_.constData());
    const bool fin = b[0] & 0x80;
    const int opcode = b[0] & 0x0F;
    const bool masked = b[1] & 0x80;
    qint64 length = b[1] & 0x7F;
    qsizetype at = 2;
    if (b[0] & 0x70) {
        fail(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("reserved bits set"));
        return false;
    }
    if (!masked) {
        // RFC 6455 5.1: a server fails the connection on an unmasked client frame.
        fail(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("unmasked frame"));
        return false;
    }
    const bool control = opcode & 0x8;
    if (opcode != Continuation && opcode != Text && opcode != Binary && opcode != Close &&
        opcode != Ping && opcode != Pong) {
        fail(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("unknown opcode"));
        return false;
    }
    if (control && (!fin || length > 125)) {
        fail(QWebSocketProtocol::CloseCodeProtocolError,
             QStringLiteral("fragmented or oversized control frame"));
        return false;
    }
    if (length == 126) {
        if (in_.size() < at + 2) return false;
        length = qFromBigEndian<quint16>(b + at);
        at += 2;
    } else if (length == 127) {
        if (in_.size() < at + 8) return false;
        const quint64 wide = qFromBigEndian<quint64>(b + at);
        length = wide > quint64(maxMessage) ? maxMessage + 1 : qint64(wide);
        at += 8;
    }
    if (!control) {
        if ((opcode == Continuation) != (messageType_ != 0)) {
            fail(QWebSocketProtocol::CloseCodeProtocolError,
                 QStringLiteral("fragment out of sequence"));
            return false;
        }
        if (message_.size() + length > maxMessage) {
            fail(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("message too large"));
            return false;
        }
    }
    if (in_.size() < at + 4 + length) return false;
    const uchar* mask = b + at;
    QByteArray payload = in_.mid(at + 4, length);
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(uchar(payload[i]) ^ mask[i % 4]);
    in_.remove(0, at + 4 + length);

    if (control) {
        message(opcode, payload);
        return true;
    }
    if (opcode != Continuation) messageType_ = opcode;
    message_ += payload;
    if (fin) {
        const int type = messageType_;
        const QByteArray whole = std::exchange(message_, {});
        messageType_ = 0;
        message(type, whole);
    }
    return true;
}

void WebSocket::message(int opcode, const QByteArray& payload) {
    switch (opcode) {
    case Text: {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = utf8(payload);
        if (utf8.hasError())
            return fail(QWebSocketProtocol::CloseCodeWrongDatatype,
                        QStringLiteral("text is not UTF-8"));
        if (!closing_) Q_EMIT textMessageReceived(text);
        return;
    }
    case Binary:
        // Realtime speaks text only; binary messages are ignored, as they always were.
        return;
    case Ping:
        if (!closing_) sendFrame(Pong, payload);
        return;
    case Pong:
        return;
    case Close: {
        if (payload.size() == 1)
            return fail(QWebSocketProtocol::CloseCodeProtocolError,
                        QStringLiteral("truncated close code"));
        if (!closing_) {
            closing_ = true;
            sendFrame(Close, payload.left(2));
        }
        // The server closes the TCP connection first (RFC 6455 7.1.1).
        closeTimer_->start();
        socket_->disconnectFromHost();
        return;
    }
    }
}

void WebSocket::sendFrame(int opcode, const QByteArray& payload) {
    if (gone_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    if (socket_->bytesToWrite() > maxUnsent ||
        (socket_->bytesToWrite() > maxUnsentWhenBusy && HeldBytes::exceeds())) {
        socket_->abort();
        return;
    }
    QByteArray frame;
    frame.reserve(payload.size() + 10);
    frame.append(char(0x80 | opcode));
    if (payload.size() < 126) {
        frame.append(char(payload.size()));
    } else if (payload.size() <= 0xFFFF) {
        frame.append(char(126));
        uchar n[2];
        qToBigEndian<quint16>(quint16(payload.size()), n);
        frame.append(reinterpret_cast<const char*>(n), 2);
    } else {
        frame.append(char(127));
        uchar n[8];
        qToBigEndian<quint64>(quint64(payload.size()), n);
        frame.append(reinterpret_cast<const char*>(n), 8);
    }
    frame.append(payload);
    socket_->write(frame);
    held_.set(socket_->bytesToWrite());
}

void WebSocket::sendTextMessage(const QString& text) {
    if (!closing_) sendFrame(Text, text.toUtf8());
}

void WebSocket::close(QWebSocketProtocol::CloseCode code, const QString& reason) {
    if (closing_ || gone_) return;
    closing_ = true;
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(code), payload.data());
    // A control frame carries at most 125 bytes.
    sendFrame(Close, payload + reason.toUtf8().left(123));
    socket_->flush();
    closeTimer_->start();
}

void WebSocket::fail(QWebSocketProtocol::CloseCode code, const QString& reason) {
    in_.clear();
    message_.clear();
    if (!closing_) close(code, reason);
    // A failed connection reads nothing more (RFC 6455 7.1.7).
    socket_->disconnectFromHost();
}

} // namespace backend
