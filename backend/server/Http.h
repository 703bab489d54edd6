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
#include <memory>

namespace backend {

class SpooledBody;

// What the server keeps of one HTTP request.
struct HttpRequest {
    QByteArray method;                            // upper case
    QString path;                                 // decoded, without the query
    QList<QPair<QString, QString>> query;         // decoded, in order
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;
    // An upload's body, kept on disk instead of `body`.
    std::shared_ptr<SpooledBody> spooled;
    QHostAddress remote;

    QByteArray header(const QByteArray& lowerName) const;
    // The body's media type from Content-Type, lower case, without parameters ("; charset=");
    // empty only without the field, the whole field when it names no type.
    QByteArray mediaType() const;
    QString queryValue(const QString& name) const;
    bool hasQuery(const QString& name) const;
};

// A body that stays on disk: an open file's bytes, read in slices as the socket drains rather than
// held whole in memory. The file is opened where the answer is made, so a later upload or removal
// of the object does not change what is sent.
class FileBody {
public:
    // The whole file; nothing when it cannot be opened.
    static std::shared_ptr<FileBody> open(const QString& path);
    ~FileBody();
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;

    qint64 length() const { return length_; }
    // How many are open in this process: each holds a descriptor.
    static qsizetype opened();
    // Up to `max` bytes from `at`; empty on a read failure.
    QByteArray read(qint64 at, qint64 max) const;

private:
    FileBody(int fd, qint64 length);
    int fd_;
    qint64 length_;
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::shared_ptr<FileBody> file; // the body instead of `body`, when it is a stored file

    static HttpResponse json(int status, const QJsonValue& value);
    static HttpResponse json(int status, const QByteArray& rawJson);
    static HttpResponse empty(int status);
    HttpResponse& with(const QByteArray& name, const QByteArray& value) {
        headers.append({name, value});
        return *this;
    }
    // True when the connection closes after this answer ("Connection: close").
    bool closes() const;
    qint64 bodySize() const { return file ? file->length() : body.size(); }
};

// Handlers answer through this, at once or later (after an upstream call).
using Reply = std::function<void(HttpResponse)>;

QByteArray toJson(const QJsonValue& v);
// True when `text` holds U+0000, which no value bound for the database may carry.
bool hasNul(const QString& text);
// True when `text` is a UUID as PostgreSQL writes one (lower case, with hyphens).
bool isUuid(const QString& text);
// Parses a JSON body, strictly as RFC 8259 writes JSON; nothing when it is not such JSON or
// carries U+0000 anywhere. Every JSON the server reads goes through here.
std::optional<QJsonValue> parseJson(const QByteArray& body);
// The request's body as one JSON object, as the routes that take JSON read it; nothing when it
// is not one.
std::optional<QJsonObject> bodyObject(const HttpRequest& r);

} // namespace backend
