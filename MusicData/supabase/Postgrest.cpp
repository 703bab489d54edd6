#include "MusicData/supabase/Postgrest.h"

#include "MusicData/supabase/Client.h"
#include "MusicData/supabase/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace supabase {

namespace {

QString jsonText(const QJsonValue& val) {
    if (val.isString()) return val.toString();
    if (val.isNull() || val.isUndefined()) return {};
    // details sometimes arrives as an object or array; keep it readable.
    if (val.isObject())
        return QString::fromUtf8(QJsonDocument(val.toObject()).toJson(QJsonDocument::Compact));
    if (val.isArray())
        return QString::fromUtf8(QJsonDocument(val.toArray()).toJson(QJsonDocument::Compact));
    return val.toVariant().toString();
}

QCoro::Task<HttpResponse> sendChecked(Client* client, HttpRequest request, CancelToken cancel) {
    co_return PostgrestClient::check(co_await client->send(std::move(request), std::move(cancel)));
}

QByteArray jsonBody(const QJsonValue& val) {
    if (val.isArray()) return QJsonDocument(val.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(val.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

QString quoteInValue(const QString& value) {
    static const QString specials = QStringLiteral(",()\"\\");
    bool needsQuotes = value.isEmpty() || value.front().isSpace() || value.back().isSpace();
    for (const QChar c : value) {
        if (specials.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes) return value;
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

Query::Query(Client* client, QUrl url)
    : client_(client)
    , url_(std::move(url)) {}

void Query::addParam(const QString& key, const QString& value) {
    params_.append({key, value});
}

Query& Query::select(const QString& columns) {
    addParam(QStringLiteral("select"), columns);
    return *this;
}

Query& Query::eq(const QString& column, const QString& value) {
    addParam(column, QStringLiteral("eq.") + value);
    return *this;
}

Query& Query::neq(const QString& column, const QString& value) {
    addParam(column, QStringLiteral("neq.") + value);
    return *this;
}

Query& Query::in(const QString& column, const QStringList& values) {
    QStringList quotedValues;
    quotedValues.reserve(values.size());
    for (const QString& v : values)
        quotedValues.append(quoteInValue(v));
    addParam(column,
             QStringLiteral("in.(") + quotedValues.join(QLatin1Char(',')) + QLatin1Char(')'));
    return *this;
}

Query& Query::isNull(const QString& column) {
    addParam(column, QStringLiteral("is.null"));
    return *this;
}

Query& Query::order(const QString& column, bool ascending, bool nullsFirst) {
    orders_.append(column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc")) +
                   (nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast")));
    return *this;
}

Query& Query::limit(qint64 count) {
    addParam(QStringLiteral("limit"), QString::number(count));
    return *this;
}

Query& Query::offset(qint64 count) {
    addParam(QStringLiteral("offset"), QString::number(count));
    return *this;
}

void Query::setRows(const QJsonValue& rows) {
    body_ = jsonBody(rows);
    if (!rows.isArray()) return;
    // For a list, name the union of keys so that rows missing a key get its default, not an
    // error (what PostgREST needs to insert heterogeneous rows).
    QStringList columnList;
    QSet<QString> seen;
    for (const QJsonValue& row : rows.toArray()) {
        const QJsonObject obj = row.toObject();
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            if (!seen.contains(it.key())) {
                seen.insert(it.key());
                columnList.append(it.key());
            }
        }
    }
    if (columnList.isEmpty()) return;
    QStringList quotedColumns;
    for (const QString& c : columnList)
        quotedColumns.append(QLatin1Char('"') + c + QLatin1Char('"'));
    addParam(QStringLiteral("columns"), quotedColumns.join(QLatin1Char(',')));
}

Query& Query::insert(const QJsonValue& rows) {
    method_ = "POST";
    setRows(rows);
    if (!returning_) returning_ = Returning::minimal;
    return *this;
}

Query& Query::upsert(const QJsonValue& rows, const QString& onConflict, bool ignoreDuplicates) {
    method_ = "POST";
    setRows(rows);
    prefer_.append(ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates")
                                    : QStringLiteral("resolution=merge-duplicates"));
    if (!onConflict.isEmpty()) addParam(QStringLiteral("on_conflict"), onConflict);
    if (!returning_) returning_ = Returning::representation;
    return *this;
}

Query& Query::update(const QJsonObject& values) {
    method_ = "PATCH";
    body_ = jsonBody(values);
    if (!returning_) returning_ = Returning::representation;
    return *this;
}

Query& Query::remove() {
    method_ = "DELETE";
    body_.clear();
    if (!returning_) returning_ = Returning::representation;
    return *this;
}

Query& Query::exactCount() {
    prefer_.append(QStringLiteral("count=exact"));
    return *this;
}

Query& Query::returning(Returning what) {
    returning_ = what;
    return *this;
}

HttpRequest Query::request() const {
    HttpRequest httpRequest;
    httpRequest.method = method_;
    // Every key and value fully percent-encoded: "+" must not turn into a space, "&" and
    // "," must not split anything.
    QByteArray urlQuery;
    auto addItem = [&urlQuery](const QString& keyName, const QString& val) {
        if (!urlQuery.isEmpty()) urlQuery += '&';
        urlQuery += QUrl::toPercentEncoding(keyName) + '=' + QUrl::toPercentEncoding(val);
    };
    for (const auto& [keyName, val] : params_)
        addItem(keyName, val);
    if (!orders_.isEmpty()) addItem(QStringLiteral("order"), orders_.join(QLatin1Char(',')));
    httpRequest.url = url_;
    httpRequest.url.setQuery(QString::fromLatin1(urlQuery), QUrl::StrictMode);
    if (!body_.isEmpty()) {
        httpRequest.body = body_;
        httpRequest.headers.append({QByteArrayLiteral("Content-Type"), "application/json"});
    }
    QStringList prefer = prefer_;
    if (returning_) {
        prefer.append(*returning_ == Returning::minimal ? QStringLiteral("return=minimal")
                                                        : QStringLiteral("return=representation"));
    }
    if (!prefer.isEmpty())
        httpRequest.headers.append(
            {QByteArrayLiteral("Prefer"), prefer.join(QLatin1Char(',')).toUtf8()});
    httpRequest.headers.append({QByteArrayLiteral("Accept"), "application/json"});
    return httpRequest;
}

QCoro::Task<HttpResponse> Query::execute(CancelToken cancel) const {
    return sendChecked(client_, request(), std::move(cancel));
}

PostgrestClient::PostgrestClient(Client& client)
    : client_(&client) {}

Query PostgrestClient::from(const QString& table) const {
    QUrl url = client_->restUrl();
    url.setPath(url.path() + QLatin1Char('/') + table);
    return Query(client_, url);
}

QCoro::Task<HttpResponse> PostgrestClient::rpc(const QString& function, const QJsonObject& params,
                                               CancelToken cancel) const {
    HttpRequest httpRequest;
    httpRequest.method = "POST";
    httpRequest.url = client_->restUrl();
    httpRequest.url.setPath(httpRequest.url.path() + QStringLiteral("/rpc/") + function);
    httpRequest.body = QJsonDocument(params).toJson(QJsonDocument::Compact);
    httpRequest.headers.append({QByteArrayLiteral("Content-Type"), "application/json"});
    httpRequest.headers.append({QByteArrayLiteral("Accept"), "application/json"});
    return sendChecked(client_, std::move(httpRequest), std::move(cancel));
}

HttpResponse PostgrestClient::check(HttpResponse response) {
    if (response.status >= 200 && response.status < 300) return response;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject o = document.object();
        if (o.contains(QLatin1String("message")) || o.contains(QLatin1String("code"))) {
            throw PostgrestError(jsonText(o.value(QLatin1String("code"))),
                                 jsonText(o.value(QLatin1String("message"))),
                                 jsonText(o.value(QLatin1String("details"))),
                                 jsonText(o.value(QLatin1String("hint"))), response.status);
        }
    }
    // A proxy or a crashed server may answer with anything; the status is all we know.
    throw PostgrestError(QString(), QString(), QString(), QString(), response.status);
}

} // namespace supabase
