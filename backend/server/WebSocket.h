#pragma once

#include "backend/server/HeldBytes.h"
#include "backend/server/WebSocketReader.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebSocketProtocol>
#include <chrono>

class QTcpSocket;
class QTimer;

namespace backend {

// The server side of one RFC 6455 connection, after the HTTP layer answered the handshake; its
// frames are read by WebSocketReader. The end of the connection is always signalled from the
// event loop, never from inside a send or a close: whoever sends from a handler of
// textMessageReceived keeps its own state until that handler returns.
class WebSocket : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxMessage = WebSocketReader::maxMessage;
    // Frames a client does not read are held up to this much while the server holds more than
    // its total for its clients (8 MiB otherwise); past it the client is dropped.
    static constexpr qint64 maxUnsentWhenBusy = 1024 * 1024;
    // Bytes read from the socket at once, and so held for a client that sends faster than it
    // is served.
    static constexpr qint64 readAhead = 64 * 1024;
    // Frames a client may send in a second, control and continuation frames included: each
    // costs the event loop its reading (and a ping its answer). Past it the connection is
    // closed as a flood (1008).
    static constexpr int maxFramesPerSecond = 1000;

    // Takes `socket` over (it becomes a child); `pending` holds bytes read past the handshake.
    WebSocket(QTcpSocket* socket, QUrl requestUrl, QByteArray pending, QObject* parent = nullptr);
    ~WebSocket() override;

    QUrl requestUrl() const { return url_; }
    // The client's address; null once the connection is gone.
    QHostAddress peerAddress() const;
    // A connection over which the client sends no frame for this long is closed (1001); zero
    // keeps it open however quiet.
    void setIdleTimeout(std::chrono::milliseconds timeout);
    // A connection whose client takes no byte of the frames waiting for it for this long is
    // dropped, whatever it sends meanwhile; zero waits for ever.
    void setSendTimeout(std::chrono::milliseconds timeout);
    void sendTextMessage(const QString& text);
    // Starts the closing handshake; the socket closes when the client answers, or soon anyway.
    void close(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
               const QString& reason = {});

Q_SIGNALS:
    void textMessageReceived(const QString& text);
    // Emitted once, from the event loop, when the TCP connection is gone.
    void disconnected();

private:
    void readFrames();
    // Handles one frame; false when nothing more is to be read now.
    bool take(const WebSocketReader::Frame& frame);
    // Counts a frame against the rate; false when it is one too many.
    bool count();
    void sendFrame(int opcode, const QByteArray& payload);
    void fail(QWebSocketProtocol::CloseCode code, const QString& reason);
    void gone();
    // Times the client's reading while frames wait unsent.
    void watchSending();

    QTcpSocket* socket_;
    QUrl url_;
    WebSocketReader reader_;
    qint64 window_ = 0; // the second the frames below were counted in
    int frames_ = 0;
    bool closing_ = false;
    bool gone_ = false;
    bool turnQueued_ = false; // frames wait for the next turn
    QTimer* closeTimer_;
    QTimer* idleTimer_;
    QTimer* sendTimer_;
    HeldBytes held_; // frames not yet sent
};

} // namespace backend
