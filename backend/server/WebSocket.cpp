#include "backend/server/WebSocket.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace backend {

namespace {
enum Opcode { Text = 0x1, Close = 0x8, Pong = 0xA };
// A client that reads nothing while answers pile up is dropped rather than buffered for.
constexpr qint64 maxUnsent = 8 * 1024 * 1024;
// Frames handled in one turn of the event loop.
constexpr int framesPerTurn = 4;
} // namespace

WebSocket::WebSocket(QTcpSocket* socket, QUrl requestUrl, QByteArray pending, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , url_(std::move(requestUrl))
    , closeTimer_(new QTimer(this))
    , idleTimer_(new QTimer(this))
    , sendTimer_(new QTimer(this))
    , held_(socket->peerAddress(), [this] { socket_->abort(); }) {
    // The socket's other receivers (the server counts it until it closes) stay connected.
    socket_->setParent(this);
    socket_->setReadBufferSize(readAhead);
    reader_.append(pending);
    closeTimer_->setSingleShot(true);
    closeTimer_->setInterval(2000);
    connect(closeTimer_, &QTimer::timeout, socket_, &QTcpSocket::abort);
    idleTimer_->setSingleShot(true);
    connect(idleTimer_, &QTimer::timeout, this, [this] {
        close(QWebSocketProtocol::CloseCodeGoingAway,
              QStringLiteral("No frame, not even a heartbeat, for %1 s")
                  .arg(idleTimer_->interval() / 1000.0));
    });
    sendTimer_->setSingleShot(true);
    connect(sendTimer_, &QTimer::timeout, socket_, &QTcpSocket::abort);
    connect(socket_, &QTcpSocket::readyRead, this, &WebSocket::readFrames);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        held_.progressed();
        held_.set(socket_->bytesToWrite());
        // The client took some: it is given the full time again.
        sendTimer_->stop();
        watchSending();
    });
    // Queued: a send or close that ends the connection (too much unsent, a write error)
    // returns to its caller first, and the end is handled once the caller is done.
    connect(socket_, &QTcpSocket::disconnected, this, &WebSocket::gone, Qt::QueuedConnection);
    if (socket_->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &WebSocket::gone, Qt::QueuedConnection);
    else if (reader_.buffered() > 0 || socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &WebSocket::readFrames, Qt::QueuedConnection);
}

WebSocket::~WebSocket() {
    // What is queued (a close frame) still goes out as far as the socket takes it now.
    socket_->disconnect(this);
    socket_->flush();
}

QHostAddress WebSocket::peerAddress() const {
    return socket_->peerAddress();
}

void WebSocket::setIdleTimeout(std::chrono::milliseconds timeout) {
    idleTimer_->setInterval(timeout);
    if (timeout.count() > 0 && !closing_ && !gone_)
        idleTimer_->start();
    else
        idleTimer_->stop();
}

void WebSocket::setSendTimeout(std::chrono::milliseconds timeout) {
    sendTimer_->setInterval(timeout);
    sendTimer_->stop();
    watchSending();
}

void WebSocket::watchSending() {
    if (gone_ || sendTimer_->interval() <= 0 || socket_->bytesToWrite() == 0)
        sendTimer_->stop();
    else if (!sendTimer_->isActive())
        sendTimer_->start();
}

void WebSocket::gone() {
    if (gone_) return;
    gone_ = true;
    held_.set(0);
    closeTimer_->stop();
    idleTimer_->stop();
    sendTimer_->stop();
    Q_EMIT disconnected();
}

void WebSocket::readFrames() {
    // A turn takes a few frames; what else came waits for the next turn, after every other
    // connection had its own, and meanwhile in the socket, which reads no more than a few
    // KiB ahead: a client that sends faster than it is served is held back by TCP.
    for (int taken = 0; taken < framesPerTurn;) {
        // Nothing more is read once the connection ends, fails or was dropped by a handler;
        // after the closing handshake started, only the client's close frame matters.
        if (gone_ || socket_->state() != QAbstractSocket::ConnectedState) return;
        const WebSocketReader::Frame frame = reader_.next();
        if (frame.kind == WebSocketReader::Kind::NeedMore) {
            if (reader_.failed() || socket_->bytesAvailable() == 0) return;
            reader_.append(socket_->read(readAhead));
            continue;
        }
        ++taken;
        if (!take(frame)) return;
    }
    if (turnQueued_) return;
    turnQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            turnQueued_ = false;
            readFrames();
        },
        Qt::QueuedConnection);
}

bool WebSocket::count() {
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (window_ != second) {
        window_ = second;
        frames_ = 0;
    }
    if (++frames_ <= maxFramesPerSecond) return true;
    close(QWebSocketProtocol::CloseCodePolicyViolated,
          QStringLiteral("Too many messages per second (at most %1)").arg(maxFramesPerSecond));
    return false;
}

bool WebSocket::take(const WebSocketReader::Frame& frame) {
    using Kind = WebSocketReader::Kind;
    if (frame.kind == Kind::Failed) {
        fail(QWebSocketProtocol::CloseCode(frame.code), frame.text);
        return false;
    }
    if (!closing_) {
        if (idleTimer_->interval() > 0) idleTimer_->start();
        if (!count()) return true;
    }
    switch (frame.kind) {
    case Kind::Text:
        if (!closing_) Q_EMIT textMessageReceived(frame.text);
        return true;
    case Kind::Ping:
        if (!closing_) sendFrame(Pong, frame.payload);
        return true;
    case Kind::Close:
        if (!closing_) {
            closing_ = true;
            idleTimer_->stop();
            // The client's code comes back; without one, so does an empty close frame.
            sendFrame(Close, frame.payload.left(2));
        }
        // The server closes the TCP connection first (RFC 6455 7.1.1).
        closeTimer_->start();
        socket_->disconnectFromHost();
        return false;
    default:
        // Fragments, pongs, and binary messages: realtime speaks text only.
        return true;
    }
}

void WebSocket::sendFrame(int opcode, const QByteArray& payload) {
    if (gone_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    // Dropped here, the connection still ends only from the event loop (see gone()).
    if (socket_->bytesToWrite() > maxUnsent ||
        (socket_->bytesToWrite() > maxUnsentWhenBusy && HeldBytes::exceeds())) {
        socket_->abort();
        held_.set(0);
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
    watchSending();
}

void WebSocket::sendTextMessage(const QString& text) {
    if (!closing_) sendFrame(Text, text.toUtf8());
}

void WebSocket::close(QWebSocketProtocol::CloseCode code, const QString& reason) {
    if (closing_ || gone_) return;
    closing_ = true;
    idleTimer_->stop();
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(code), payload.data());
    // A control frame carries at most 125 bytes.
    sendFrame(Close, payload + reason.toUtf8().left(123));
    socket_->flush();
    closeTimer_->start();
}

void WebSocket::fail(QWebSocketProtocol::CloseCode code, const QString& reason) {
    if (!closing_) close(code, reason);
    // A failed connection reads nothing more (RFC 6455 7.1.7).
    socket_->disconnectFromHost();
}

} // namespace backend
