#pragma once

#include "backend/server/HeldBytes.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebSocketProtocol>

class QTcpSocket;
class QTimer;

namespace backend {

// The server side of one RFC 6455 connection, after the HTTP layer answered the handshake.
// Strict where Qt's QWebSocket is lenient: an unmasked client frame, a reserved bit or opcode,
// a fragmented or oversized control frame, a message past the size cap or text that is not
// UTF-8 fails the connection with the close code RFC 6455 names for it.
class WebSocket : public QObject {
    Q_OBJECT
public:
    // Largest message a client may send (fragments together); realtime messages are small.
    static constexpr qint64 maxMessage = 1024 * 1024;

    // Takes `socket` over (it becomes a child); `pending` holds bytes read past the handshake.
    WebSocket(QTcpSocket* socket, QUrl requestUrl, QByteArray pending, QObject* parent = nullptr);
    ~WebSocket() override;

    QUrl requestUrl() const { return url_; }
    void sendTextMessage(const QString& text);
    // Starts the closing handshake; the socket closes when the client answers, or soon anyway.
    void close(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
               const QString& reason = {});

Q_SIGNALS:
    void textMessageReceived(const QString& text);
    // Emitted once, when the TCP connection is gone.
    void disconnected();

private:
    void readFrames();
    // Parses one frame from in_; false when it is not complete yet or the connection failed.
    bool takeFrame();
    void message(int opcode, const QByteArray& payload);
    void sendFrame(int opcode, const QByteArray& payload);
    void fail(QWebSocketProtocol::CloseCode code, const QString& reason);
    void gone();

    QTcpSocket* socket_;
    QUrl url_;
    QByteArray in_;
    QByteArray message_;  // fragments of the message being received
    int messageType_ = 0; // its opcode, 0 between messages
    bool closing_ = false;
    bool gone_ = false;
    QTimer* closeTimer_;
    HeldBytes held_; // frames not yet sent
};

} // namespace backend
