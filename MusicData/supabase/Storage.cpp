#include "MusicData/supabase/Storage.h"

#include "MusicData/supabase/Client.h"
#include "MusicData/supabase/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace supabase {

namespace {

QString encodeParts(const QString& path) {
    QStringList partes;
    for (const QString& parte : path.split(QLatin1Char('/')))
        partes.append(QString::fromLatin1(QUrl::toPercentEncoding(parte)));
    return partes.join(QLatin1Char('/'));
}

HttpRequest jsonRequest(QByteArray method, QUrl url, const QJsonObject& body) {
    HttpRequest peticion;
    peticion.method = std::move(method);
    peticion.url = std::move(url);
    peticion.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    peticion.headers.append({QByteArrayLiteral("Content-Type"), "application/json"});
    return peticion;
}

QJsonDocument parse(const QByteArray& body) {
    QJsonParseError fallo{};
    QJsonDocument documento = QJsonDocument::fromJson(body, &fallo);
    if (fallo.error != QJsonParseError::NoError)
        throw ErrorDecodificacion(
            QStringLiteral("La respuesta del almacenamiento de archivos no se pudo leer."));
    return documento;
}

void requireValid(const QString& path) {
    if (!StorageBucket::validPath(path))
        throw ErrorStorage(QStringLiteral("La ruta del archivo no es válida."),
                           QStringLiteral("InvalidKey"), 0);
}

} // namespace

StorageBucket::StorageBucket(Client& client, QString bucket)
    : client_(&client)
    , bucket_(std::move(bucket)) {}

bool StorageBucket::validPath(const QString& path) {
    if (path.isEmpty()) return false;
    for (const QString& parte : path.split(QLatin1Char('/'))) {
        if (parte.isEmpty() || parte == QLatin1String(".") || parte == QLatin1String(".."))
            return false;
    }
    return true;
}

QUrl StorageBucket::objectUrl(const QString& prefix, const QString& path) const {
    QUrl url = client_->storageUrl();
    QString ruta = url.path() + QLatin1Char('/') + prefix + QLatin1Char('/') +
                   QString::fromLatin1(QUrl::toPercentEncoding(bucket_));
    if (!path.isEmpty()) ruta += QLatin1Char('/') + encodeParts(path);
    // Already encoded: keep "%2F", "%3F" and the like exactly as written.
    url.setPath(ruta, QUrl::StrictMode);
    return url;
}

HttpResponse StorageBucket::check(HttpResponse response) {
    if (response.status >= 200 && response.status < 300) return response;
    QJsonParseError fallo{};
    const QJsonDocument documento = QJsonDocument::fromJson(response.body, &fallo);
    if (fallo.error == QJsonParseError::NoError && documento.isObject()) {
        const QJsonObject o = documento.object();
        const QString mensaje = o.value(QLatin1String("message")).toString();
        const QString error = o.value(QLatin1String("error")).toString();
        if (!mensaje.isEmpty() || !error.isEmpty())
            throw ErrorStorage(mensaje.isEmpty() ? error : mensaje, error, response.status);
    }
    throw ErrorStorage(QStringLiteral("El almacenamiento de archivos respondió con el error %1.")
                           .arg(response.status),
                       QString(), response.status);
}

QCoro::Task<QString> StorageBucket::upload(QString path, QByteArray data, FileOptions options,
                                           CancelToken cancel) const {
    requireValid(path);
    HttpRequest peticion;
    peticion.method = "POST";
    peticion.url = objectUrl(QStringLiteral("object"), path);
    peticion.body = std::move(data);
    peticion.headers.append({QByteArrayLiteral("Content-Type"), options.contentType.toUtf8()});
    peticion.headers.append(
        {QByteArrayLiteral("Cache-Control"), "max-age=" + options.cacheControl.toUtf8()});
    peticion.headers.append({QByteArrayLiteral("x-upsert"), options.upsert ? "true" : "false"});
    const HttpResponse respuesta =
        check(co_await client_->send(std::move(peticion), std::move(cancel)));
    const QJsonDocument documento = parse(respuesta.body);
    const QJsonValue clave = documento.object().value(QLatin1String("Key"));
    if (!clave.isString())
        throw ErrorDecodificacion(
            QStringLiteral("El almacenamiento de archivos no devolvió la clave del archivo."));
    co_return clave.toString();
}

QCoro::Task<> StorageBucket::remove(QStringList paths, CancelToken cancel) const {
    // The service refuses an empty list; removing nothing needs no request.
    if (paths.isEmpty()) co_return;
    // Paths travel in the body, not the address: no encoding can change them.
    HttpRequest peticion =
        jsonRequest("DELETE", objectUrl(QStringLiteral("object"), QString()),
                    QJsonObject{{QStringLiteral("prefixes"), QJsonArray::fromStringList(paths)}});
    check(co_await client_->send(std::move(peticion), std::move(cancel)));
}

QCoro::Task<QUrl> StorageBucket::createSignedUrl(QString path, qint64 expiresIn,
                                                 CancelToken cancel) const {
    requireValid(path);
    HttpRequest peticion = jsonRequest("POST", objectUrl(QStringLiteral("object/sign"), path),
                                       QJsonObject{{QStringLiteral("expiresIn"), expiresIn}});
    const HttpResponse respuesta =
        check(co_await client_->send(std::move(peticion), std::move(cancel)));
    const QJsonValue firmada = parse(respuesta.body).object().value(QLatin1String("signedURL"));
    if (!firmada.isString() || firmada.toString().isEmpty())
        throw ErrorDecodificacion(
            QStringLiteral("El almacenamiento de archivos no devolvió la dirección firmada."));
    co_return QUrl(client_->storageUrl().toString() + firmada.toString());
}

QCoro::Task<QList<SignedUrl>> StorageBucket::createSignedUrls(QStringList paths, qint64 expiresIn,
                                                              CancelToken cancel) const {
    HttpRequest peticion =
        jsonRequest("POST", objectUrl(QStringLiteral("object/sign"), QString()),
                    QJsonObject{{QStringLiteral("expiresIn"), expiresIn},
                                {QStringLiteral("paths"), QJsonArray::fromStringList(paths)}});
    const HttpResponse respuesta =
        check(co_await client_->send(std::move(peticion), std::move(cancel)));
    const QJsonDocument documento = parse(respuesta.body);
    if (!documento.isArray())
        throw ErrorDecodificacion(
            QStringLiteral("El almacenamiento de archivos no devolvió una lista de direcciones."));
    const QString base = client_->storageUrl().toString();
    QList<SignedUrl> resultado;
    for (const QJsonValue& valor : documento.array()) {
        const QJsonObject o = valor.toObject();
        SignedUrl entrada;
        entrada.path = o.value(QLatin1String("path")).toString();
        const QJsonValue firmada = o.value(QLatin1String("signedURL"));
        const QJsonValue error = o.value(QLatin1String("error"));
        if (firmada.isString() && !firmada.toString().isEmpty() &&
            (error.isNull() || error.isUndefined()))
            entrada.url = QUrl(base + firmada.toString());
        else
            entrada.error = error.isString() ? error.toString() : QStringLiteral("sin dirección");
        resultado.append(std::move(entrada));
    }
    co_return resultado;
}

} // namespace supabase
