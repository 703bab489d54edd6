/*
 * Passes a URL from a newly started process to the one already listening on a local socket. The
 * sender writes the encoded URL as one line and gets "ok" or "no" back as another. The sender uses
 * blocking waits and needs no event loop, while the listener works through signals and does.
 */
#include "MusicData/InstanciaUnica.h"

#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

InstanciaUnica::InstanciaUnica(QString nombre, QObject* padre)
    : QObject(padre)
    , nombre_(std::move(nombre)) {
    // Only this user's processes may hand us addresses.
    servidor_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&servidor_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = servidor_.nextPendingConnection())
            atender(s);
    });
}

InstanciaUnica::~InstanciaUnica() = default;

QString InstanciaUnica::nombrePorOmision() {
    return QStringLiteral("velkaromusic-%1").arg(::getuid());
}

bool InstanciaUnica::escuchar() {
    if (servidor_.isListening()) return true;
    {
        // A socket that answers belongs to a running instance; one that does not was left
        // behind by an instance that crashed.
        QLocalSocket prueba;
        prueba.connectToServer(nombre_);
        if (prueba.waitForConnected(500)) return false;
    }
    // On Unix a leftover socket file would make listen fail, so it is removed once nobody has
    // answered.
    QLocalServer::removeServer(nombre_);
    return servidor_.listen(nombre_);
}

void InstanciaUnica::atender(QLocalSocket* socket) {
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const QPointer<QLocalSocket> guardado(socket);
    connect(socket, &QLocalSocket::readyRead, this, [this, guardado] {
        if (!guardado) return;
        QLocalSocket* s = guardado.data();
        // The extra byte is the newline: a 16384-byte address arrives as 16385 bytes.
        if (s->bytesAvailable() > largoMaximo + 1) {
            s->abort();
            return;
        }
        // A partial line stays buffered until a later readyRead completes it.
        if (!s->canReadLine()) return;
        const QByteArray linea = s->readLine(largoMaximo + 1).trimmed();
        const QUrl direccion = QUrl::fromEncoded(linea, QUrl::StrictMode);
        // The reply goes out before recibida is emitted, and disconnectFromServer closes only
        // after pending bytes are written.
        s->write(direccion.isValid() ? "ok\n" : "no\n");
        s->disconnectFromServer();
        if (direccion.isValid()) Q_EMIT recibida(direccion);
    });
}

bool InstanciaUnica::reenviar(const QString& nombre, const QUrl& direccion, int esperaMs) {
    const QByteArray linea = direccion.toEncoded();
    // A newline ends the message, so the address itself may not contain one.
    if (!direccion.isValid() || linea.size() > largoMaximo || linea.contains('\n')) return false;
    QLocalSocket s;
    s.connectToServer(nombre);
    if (!s.waitForConnected(esperaMs)) return false;
    s.write(linea + '\n');
    if (!s.waitForBytesWritten(esperaMs)) return false;
    while (!s.canReadLine()) {
        if (!s.waitForReadyRead(esperaMs)) return false;
    }
    return s.readLine().trimmed() == "ok";
}
