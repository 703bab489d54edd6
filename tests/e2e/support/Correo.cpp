#include "Correo.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QUuid>

#include <memory>

namespace {

std::unique_ptr<QNetworkReply> esperar(QNetworkReply* r) {
    QEventLoop bucle;
    QObject::connect(r, &QNetworkReply::finished, &bucle, &QEventLoop::quit);
    if (!r->isFinished()) bucle.exec();
    return std::unique_ptr<QNetworkReply>(r);
}

} // namespace

QString codigoDe(const QUrl& backend, const QString& clavePublica, const QString& correo) {
    QNetworkAccessManager red;
    QUrl u = backend;
    QString camino = u.path();
    if (camino.endsWith(u'/')) camino.chop(1);
    u.setPath(camino + QStringLiteral("/_local/mail"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("to"), correo);
    u.setQuery(q);
    QNetworkRequest pedido(u);
    pedido.setRawHeader("apikey", clavePublica.toUtf8());
    const auto r = esperar(red.get(pedido));
    // Newest first.
    for (const QJsonValue& m : QJsonDocument::fromJson(r->readAll()).array()) {
        const QString c = m[QLatin1String("code")].toString();
        if (!c.isEmpty()) return c;
    }
    return {};
}

std::pair<int, QUrl> pedirSinSeguir(const QUrl& direccion) {
    QNetworkAccessManager red;
    QNetworkRequest pedido(direccion);
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                        QNetworkRequest::ManualRedirectPolicy);
    const auto r = esperar(red.get(pedido));
    return {r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            direccion.resolved(QUrl(QString::fromUtf8(r->rawHeader("Location"))))};
}

QString correoNuevo() {
    return QStringLiteral("acceso-%1@ejemplo.test")
        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).left(13));
}
