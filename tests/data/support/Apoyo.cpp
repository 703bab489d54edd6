#include "Apoyo.h"

#include <QTcpServer>

QDateTime utc(int anio, int mes, int dia, int hora, int minuto, int segundo, int milis) {
    return QDateTime(QDate(anio, mes, dia), QTime(hora, minuto, segundo, milis), Qt::UTC);
}

QTimeZone zona(const char* id) {
    QTimeZone z(id);
    if (!z.isValid()) qFatal("time zone %s missing: install tzdata", id);
    return z;
}

quint16 puertoLibre() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) qFatal("no free loopback port");
    const quint16 puerto = s.serverPort();
    s.close();
    return puerto;
}

QUrl sinServidor() {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(puertoLibre()));
}
