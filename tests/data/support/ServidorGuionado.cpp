#include "ServidorGuionado.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

ServidorGuionado::ServidorGuionado(QObject* padre)
    : ServidorGuionado(0, padre) {}

ServidorGuionado::ServidorGuionado(quint16 puerto, QObject* padre)
    : QObject(padre) {
    servidor_.listen(QHostAddress::LocalHost, puerto);
    connect(&servidor_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = servidor_.nextPendingConnection()) {
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { leer(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

QUrl ServidorGuionado::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(servidor_.serverPort()));
}

int ServidorGuionado::colgadasAbiertas() const {
    int n = 0;
    for (const auto& s : colgadas_) {
        if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
    }
    return n;
}

void ServidorGuionado::leer(QTcpSocket* s) {
    QByteArray& datos = pendiente_[s];
    datos += s->readAll();
    const qsizetype fin = datos.indexOf("\r\n\r\n");
    if (fin < 0) return;
    Peticion p;
    const QList<QByteArray> lineas = datos.left(fin).split('\n');
    const QList<QByteArray> primera = lineas.value(0).trimmed().split(' ');
    p.metodo = primera.value(0);
    p.ruta = primera.value(1);
    qsizetype largo = 0;
    for (qsizetype i = 1; i < lineas.size(); ++i) {
        const QByteArray linea = lineas[i].trimmed();
        const qsizetype dos = linea.indexOf(':');
        if (dos < 0) continue;
        const QByteArray nombre = linea.left(dos).trimmed().toLower();
        const QByteArray valor = linea.mid(dos + 1).trimmed();
        p.cabeceras.insert(nombre, valor);
        if (nombre == "content-length") largo = valor.toLongLong();
    }
    if (datos.size() < fin + 4 + largo) return;
    p.cuerpo = datos.mid(fin + 4, largo);
    pendiente_.remove(s);
    peticiones_.append(p);

    const QByteArray camino =
        p.ruta.left(p.ruta.indexOf('?') < 0 ? p.ruta.size() : p.ruta.indexOf('?'));
    const QString segmento = QString::fromUtf8(camino.mid(camino.lastIndexOf('/') + 1));
    const Guion g = siguiente(p.metodo, segmento);
    if (g.colgar) {
        colgadas_.append(s);
        return;
    }
    QPointer<QTcpSocket> guardado(s);
    if (g.demoraMs > 0) {
        QTimer::singleShot(g.demoraMs, this,
                           [this, guardado, segmento, g] { responder(guardado, segmento, g); });
    } else {
        responder(guardado, segmento, g);
    }
}

ServidorGuionado::Guion ServidorGuionado::siguiente(const QByteArray& metodo,
                                                    const QString& segmento) {
    auto it = guiones_.find(QString::fromLatin1(metodo) + u' ' + segmento);
    if (it == guiones_.end()) it = guiones_.find(segmento);
    if (it == guiones_.end() || it->isEmpty()) return porOmision_;
    return it->size() > 1 ? it->takeFirst() : it->first();
}

void ServidorGuionado::responder(QPointer<QTcpSocket> s, const QString& segmento, const Guion& g) {
    if (!s || s->state() != QAbstractSocket::ConnectedState) return;
    respondidas_.append(segmento);
    if (g.cortar) {
        s->abort();
        return;
    }
    QByteArray r = "HTTP/1.1 " + QByteArray::number(g.status) + " Guion\r\n";
    r += "Content-Type: application/json\r\n";
    r += "Content-Length: " + QByteArray::number(g.body.size()) + "\r\n";
    r += g.cabeceras;
    r += "Connection: close\r\n\r\n";
    r += g.body;
    s->write(r);
    s->disconnectFromHost();
}

QByteArray sesionGuardada(qint64 segundos, const QString& id) {
    const QJsonObject usuario{{"id", id},
                              {"email", "ana@ejemplo.test"},
                              {"identities", QJsonArray{QJsonObject{{"provider", "google"}},
                                                        QJsonObject{{"provider", "apple"}}}}};
    return QJsonDocument(
               QJsonObject{{"access_token", "llave"},
                           {"token_type", "bearer"},
                           {"expires_in", 3600},
                           {"expires_at", double(QDateTime::currentSecsSinceEpoch() + segundos)},
                           {"refresh_token", "renovar"},
                           {"user", usuario}})
        .toJson(QJsonDocument::Compact);
}
