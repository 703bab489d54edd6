#include "SocketRealtime.h"

Socket::Socket(bool arrays, const QString& key, const QString& server)
    : arrays_(arrays) {
    connect(&ws_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8());
        Frame f;
        if (d.isArray()) {
            const QJsonArray a = d.array();
            f = Frame{a[0], a[1], a[2].toString(), a[3].toString(), a[4].toObject()};
        } else {
            const QJsonObject o = d.object();
            f = Frame{o.value("join_ref"), o.value("ref"), o.value("topic").toString(),
                      o.value("event").toString(), o.value("payload").toObject()};
        }
        frames.append(f);
    });
    QString url =
        server + "/realtime/v1/websocket?apikey=" + key + "&vsn=" + (arrays ? "2.0.0" : "1.0.0");
    url.replace(QLatin1String("http://"), QLatin1String("ws://"));
    ws_.open(QUrl(url));
}
