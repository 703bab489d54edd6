#include "MusicData/supabase/Storage.h"

#include "MusicData/supabase/Client.h"
#include "MusicData/supabase/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace supabase {

namespace {

QString encodeParts(const QString& path) {
    QStringList segments;
    for (const QString& segment : path.split(QLatin1Char('/')))
        segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    return segments.join(QLatin1Char('/'));
}

HttpRequest jsonRequest(QByteArray method, QUrl url, const QJsonObject& body) {
    HttpRequest httpRequest;
    httpRequest.method = std::move(method);
    httpRequest.url = std::move(url);
    httpRequest.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    httpRequest.headers.append({QByteArrayLiteral("Content-Type"), "application/json"});
    return httpRequest;
}

QJsonDocument parse(const QByteArray& body) {
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw DecodeError(QStringLiteral("storage"), QString());
    return document;
}

void requireValid(const QString& path) {
    if (!StorageBucket::validPath(path))
        throw StorageError(QString(), QStringLiteral("InvalidKey"), 0);
}

} // namespace

StorageBucket::StorageBucket(Client& client, QString bucket)
    : client_(&client)
    , bucket_(std::move(bucket)) {}

bool StorageBucket::validPath(const QString& path) {
    if (path.isEmpty()) return false;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return true;
}

QUrl StorageBucket::objectUrl(const QString& prefix, const QString& path) const {
    QUrl url = client_->storageUrl();
    QString fullPath = url.path() + QLatin1Char('/') + prefix + QLatin1Char('/') +
                       QString::fromLatin1(QUrl::toPercentEncoding(bucket_));
    if (!path.isEmpty()) fullPath += QLatin1Char('/') + encodeParts(path);
    // Already encoded: keep "%2F", "%3F" and the like exactly as written.
    url.setPath(fullPath, QUrl::StrictMode);
    return url;
}

HttpResponse StorageBucket::check(HttpResponse response) {
    if (response.status >= 200 && response.status < 300) return response;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject o = document.object();
        const QString msg = o.value(QLatin1String("message")).toString();
        const QString error = o.value(QLatin1String("error")).toString();
        if (!msg.isEmpty() || !error.isEmpty())
            throw StorageError(msg.isEmpty() ? error : msg, error, response.status);
    }
    throw StorageError(QString(), QString(), response.status);
}

QCoro::Task<QString> StorageBucket::upload(QString path, QByteArray data, FileOptions options,
                                           CancelToken cancel) const {
    requireValid(path);
    HttpRequest httpRequest;
    httpRequest.method = "POST";
    httpRequest.url = objectUrl(QStringLiteral("object"), path);
    httpRequest.body = std::move(data);
    httpRequest.headers.append({QByteArrayLiteral("Content-Type"), options.contentType.toUtf8()});
    httpRequest.headers.append(
        {QByteArrayLiteral("Cache-Control"), "max-age=" + options.cacheControl.toUtf8()});
    httpRequest.headers.append({QByteArrayLiteral("x-upsert"), options.upsert ? "true" : "false"});
    const HttpResponse answer =
        check(co_await client_->send(std::move(httpRequest), std::move(cancel)));
    const QJsonDocument document = parse(answer.body);
    const QJsonValue keyName = document.object().value(QLatin1String("Key"));
    if (!keyName.isString()) throw DecodeError(QStringLiteral("storage"), QStringLiteral("Key"));
    co_return keyName.toString();
}

QCoro::Task<> StorageBucket::remove(QStringList paths, CancelToken cancel) const {
    // The service refuses an empty list; removing nothing needs no request.
    if (paths.isEmpty()) co_return;
    // Paths travel in the body, not the address: no encoding can change them.
    HttpRequest httpRequest =
        jsonRequest("DELETE", objectUrl(QStringLiteral("object"), QString()),
                    QJsonObject{{QStringLiteral("prefixes"), QJsonArray::fromStringList(paths)}});
    check(co_await client_->send(std::move(httpRequest), std::move(cancel)));
}

QCoro::Task<QUrl> StorageBucket::createSignedUrl(QString path, qint64 expiresIn,
                                                 CancelToken cancel) const {
    requireValid(path);
    HttpRequest httpRequest = jsonRequest("POST", objectUrl(QStringLiteral("object/sign"), path),
                                          QJsonObject{{QStringLiteral("expiresIn"), expiresIn}});
    const HttpResponse answer =
        check(co_await client_->send(std::move(httpRequest), std::move(cancel)));
    const QJsonValue signedPath = parse(answer.body).object().value(QLatin1String("signedURL"));
    if (!signedPath.isString() || signedPath.toString().isEmpty())
        throw DecodeError(QStringLiteral("storage"), QStringLiteral("signedURL"));
    co_return QUrl(client_->storageUrl().toString() + signedPath.toString());
}

QCoro::Task<QList<SignedUrl>> StorageBucket::createSignedUrls(QStringList paths, qint64 expiresIn,
                                                              CancelToken cancel) const {
    HttpRequest httpRequest =
        jsonRequest("POST", objectUrl(QStringLiteral("object/sign"), QString()),
                    QJsonObject{{QStringLiteral("expiresIn"), expiresIn},
                                {QStringLiteral("paths"), QJsonArray::fromStringList(paths)}});
    const HttpResponse answer =
        check(co_await client_->send(std::move(httpRequest), std::move(cancel)));
    const QJsonDocument document = parse(answer.body);
    if (!document.isArray())
        throw DecodeError(QStringLiteral("storage"), QStringLiteral("signedURLs"));
    const QString base = client_->storageUrl().toString();
    QList<SignedUrl> out;
    for (const QJsonValue& val : document.array()) {
        const QJsonObject o = val.toObject();
        SignedUrl entry;
        entry.path = o.value(QLatin1String("path")).toString();
        const QJsonValue signedPath = o.value(QLatin1String("signedURL"));
        const QJsonValue error = o.value(QLatin1String("error"));
        if (signedPath.isString() && !signedPath.toString().isEmpty() &&
            (error.isNull() || error.isUndefined()))
            entry.url = QUrl(base + signedPath.toString());
        else
            entry.error = error.isString() ? error.toString() : QStringLiteral("no signed URL");
        out.append(std::move(entry));
    }
    co_return out;
}

} // namespace supabase
