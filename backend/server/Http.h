#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <functional>

namespace backend {

// What the server keeps of one HTTP request.
struct HttpRequest {
    QByteArray method;                            // upper case
    QString path;                                 // decoded, without the query
    QList<QPair<QString, QString>> query;         // decoded, in order
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;
    QHostAddress remote;

    QByteArray header(const QByteArray& lowerName) const;
    // The body's media type from Content-Type, lower case, without parameters ("; charset=");
    // empty only without the field, the whole field when it names no type.
    QByteArray mediaType() const;
    QString queryValue(const QString& name) const;
    bool hasQuery(const QString& name) const;
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpResponse json(int status, const QJsonValue& value);
    static HttpResponse json(int status, const QByteArray& rawJson);
    static HttpResponse empty(int status);
    HttpResponse& with(const QByteArray& name, const QByteArray& value) {
        headers.append({name, value});
        return *this;
    }
    // True when the connection closes after this answer ("Connection: close").
    bool closes() const;
};

// Handlers answer through this, at once or later (after an upstream call).
using Reply = std::function<void(HttpResponse)>;

QByteArray toJson(const QJsonValue& v);
// True when `text` holds U+0000, which no value bound for the database may carry.
bool hasNul(const QString& text);
// Parses a JSON body, strictly as RFC 8259 writes JSON; nothing when it is not such JSON or
// carries U+0000 anywhere. Every JSON the server reads goes through here.
std::optional<QJsonValue> parseJson(const QByteArray& body);
// The request's body as one JSON object, as the routes that take JSON read it; nothing when it
// is not one.
std::optional<QJsonObject> bodyObject(const HttpRequest& r);

} // namespace backend
