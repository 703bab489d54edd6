#include "Intermediario.h"

#include <QTcpSocket>

#include <stdexcept>

namespace {

const QByteArray finCabecera = QByteArrayLiteral("\r\n\r\n");

// The answer of a proxy whose server is overloaded, as a client meets it: plain English text.
const QByteArray respuesta503 = QByteArrayLiteral("HTTP/1.1 503 Service Unavailable\r\n"
                                                  "Content-Type: text/plain\r\n"
                                                  "Content-Length: 19\r\n"
                                                  "Connection: close\r\n\r\n"
                                                  "Service Unavailable");

// One header's value from a request head, matched without regard to case.
QByteArray cabecera(const QByteArray& cabeza, const QByteArray& nombre) {
    for (const QByteArray& linea : cabeza.split('\n')) {
        const qsizetype dos = linea.indexOf(':');
        if (dos > 0 && linea.left(dos).trimmed().compare(nombre, Qt::CaseInsensitive) == 0)
            return linea.mid(dos + 1).trimmed();
    }
    return {};
}

} // namespace

Intermediario::Intermediario(const QUrl& destino, QObject* padre)
    : QObject(padre)
    , destino_(destino) {
    if (!escucha_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the proxy could not listen");
    puerto_ = escucha_.serverPort();
    connect(&escucha_, &QTcpServer::newConnection, this, &Intermediario::aceptar);
}

Intermediario::~Intermediario() {
    for (Tramo* t : std::as_const(tramos_)) {
        t->cliente->disconnect(this);
        t->servidor->disconnect(this);
        delete t->cliente;
        delete t->servidor;
        delete t;
    }
}

QUrl Intermediario::url() const {
    QUrl u(QStringLiteral("http://127.0.0.1"));
    u.setPort(puerto_);
    return u;
}

void Intermediario::caer() {
    escucha_.close();
    for (Tramo* t : QList(tramos_))
        cerrar(t);
}

void Intermediario::volver() {
    if (escucha_.isListening()) return;
    if (!escucha_.listen(QHostAddress::LocalHost, puerto_))
        throw std::runtime_error("the proxy could not listen on its port again");
}

void Intermediario::fallar(std::optional<QString> prefijo) {
    fallo_ = std::move(prefijo);
}

void Intermediario::morirEn(Muerte muerte, const QString& prefijo) {
    muerte_ = std::pair(muerte, prefijo);
    murio_ = false;
}

void Intermediario::entreDos(const QString& prefijo, std::function<void()> accion) {
    prefijoAccion_ = prefijo;
    accion_ = std::move(accion);
    accionArmada_ = false;
}

void Intermediario::sinRespuesta(std::optional<QString> prefijo, bool pasan) {
    sinRespuesta_ = std::move(prefijo);
    sinRespuestaPasan_ = pasan;
}

void Intermediario::detener() {
    detenido_ = true;
}

void Intermediario::seguir() {
    detenido_ = false;
    for (Tramo* t : QList(tramos_))
        leerCliente(t);
}

void Intermediario::aceptar() {
    while (QTcpSocket* cliente = escucha_.nextPendingConnection()) {
        auto* t = new Tramo;
        t->cliente = cliente;
        t->servidor = new QTcpSocket;
        tramos_.append(t);
        connect(cliente, &QTcpSocket::readyRead, this, [this, t] { leerCliente(t); });
        connect(t->servidor, &QTcpSocket::readyRead, this, [this, t] {
            const QByteArray respuesta = t->servidor->readAll();
            if (t->mudo) return;
            if (!t->sinRespuesta) {
                t->cliente->write(respuesta);
                return;
            }
            // Committed: the server dies before its answer leaves.
            QMetaObject::invokeMethod(this, &Intermediario::caer, Qt::QueuedConnection);
        });
        connect(cliente, &QTcpSocket::disconnected, this, [this, t] { cerrar(t); });
        connect(t->servidor, &QTcpSocket::disconnected, this, [this, t] { cerrar(t); });
        connect(t->servidor, &QTcpSocket::errorOccurred, this, [this, t] { cerrar(t); });
        // Writes made while it connects are sent once it is connected.
        t->servidor->connectToHost(destino_.host(), quint16(destino_.port()));
        leerCliente(t);
    }
}

void Intermediario::leerCliente(Tramo* t) {
    if (!tramos_.contains(t)) return;
    t->pendiente += t->cliente->readAll();
    if (t->colgado) {
        t->pendiente.clear();
        return;
    }
    if (detenido_) return;
    while (!t->pendiente.isEmpty()) {
        if (t->transparente) {
            t->servidor->write(t->pendiente);
            t->pendiente.clear();
            return;
        }
        if (t->faltaCuerpo > 0) {
            const qint64 n = std::min<qint64>(t->faltaCuerpo, t->pendiente.size());
            t->servidor->write(t->pendiente.left(n));
            t->pendiente.remove(0, n);
            t->faltaCuerpo -= n;
            continue;
        }
        const qsizetype fin = t->pendiente.indexOf(finCabecera);
        if (fin < 0) return; // the rest of the head is still on its way
        const QByteArray cabeza = t->pendiente.left(fin + finCabecera.size());
        const QList<QByteArray> primera = cabeza.left(cabeza.indexOf('\r')).split(' ');
        const QString ruta = primera.size() > 1 ? QString::fromUtf8(primera[1]) : QString();
        if (fallo_ && ruta.startsWith(*fallo_)) {
            // Requests go one at a time on a connection: the answer to the one before is
            // complete, and this one gets the failure in its place.
            ++fallidas_;
            t->pendiente.clear();
            t->cliente->write(respuesta503);
            t->cliente->flush();
            // May close the connection (and end this stretch) at once.
            t->cliente->disconnectFromHost();
            return;
        }
        if (muerte_ &&
            (primera.value(0) + ' ' + ruta.toUtf8()).startsWith(muerte_->second.toUtf8())) {
            const Muerte muerte = std::exchange(muerte_, std::nullopt)->first;
            murio_ = true;
            if (muerte == Muerte::antesDeLaBase) {
                t->pendiente.clear();
                caer(); // ends this stretch
                return;
            }
            t->sinRespuesta = true;
        }
        const QByteArray metodoYRuta = primera.value(0) + ' ' + ruta.toUtf8();
        if (sinRespuesta_ && metodoYRuta.startsWith(sinRespuesta_->toUtf8())) {
            if (!sinRespuestaPasan_) {
                t->colgado = true;
                t->pendiente.clear();
                return;
            }
            t->mudo = true;
        }
        if (accion_ && accionArmada_) {
            std::exchange(accion_, nullptr)();
        } else if (accion_ && metodoYRuta.startsWith(prefijoAccion_.toUtf8())) {
            accionArmada_ = true;
        }
        t->pendiente.remove(0, cabeza.size());
        t->servidor->write(cabeza);
        t->faltaCuerpo = cabecera(cabeza, "content-length").toLongLong();
        // After a protocol switch (the realtime websocket) the bytes are no longer requests.
        if (!cabecera(cabeza, "upgrade").isEmpty()) t->transparente = true;
    }
}

void Intermediario::cerrar(Tramo* t) {
    if (!tramos_.removeOne(t)) return;
    t->cliente->disconnect(this);
    t->servidor->disconnect(this);
    // What the server already sent still reaches the client before its side closes.
    if (t->servidor->bytesAvailable() && !t->sinRespuesta)
        t->cliente->write(t->servidor->readAll());
    t->cliente->disconnectFromHost();
    t->servidor->abort();
    t->cliente->deleteLater();
    t->servidor->deleteLater();
    delete t;
}
