#pragma once

#include "MusicData/supabase/Http.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace supabase {

class Client;

// A value in a filter of the query string. `in` lists quote values that carry the list's own
// delimiters: , ( ) " \ or surrounding spaces.
QString quoteInValue(const QString& value);

// One request to the data interface, built step by step and then executed. A plain value:
// executing does not keep the builder, so a temporary may be executed and dropped.
class Query {
public:
    enum class Returning { minimal, representation };

    // Reads.
    Query& select(const QString& columns = QStringLiteral("*"));
    // Filters; several are combined with AND.
    Query& eq(const QString& column, const QString& value);
    Query& neq(const QString& column, const QString& value);
    Query& in(const QString& column, const QStringList& values);
    Query& isNull(const QString& column);
    // Order: appended to earlier orders. Nulls go last unless nullsFirst.
    Query& order(const QString& column, bool ascending = true, bool nullsFirst = false);
    Query& limit(qint64 count);
    Query& offset(qint64 count);
    // Asks for the number of rows the filters match in all, the total of the answer's
    // Content-Range ("0-999/5000"), whatever the limit and the service's row cap.
    Query& exactCount();

    // Writes. Inserts ask for no rows back; upserts, updates and deletes for the affected
    // rows unless `returning` says otherwise.
    Query& insert(const QJsonValue& rows);
    Query& upsert(const QJsonValue& rows, const QString& onConflict = {},
                  bool ignoreDuplicates = false);
    Query& update(const QJsonObject& values);
    Query& remove();
    Query& returning(Returning what);

    HttpRequest request() const;
    // Sends the request; an answer outside 2xx throws PostgrestError.
    QCoro::Task<HttpResponse> execute(CancelToken cancel = {}) const;

private:
    friend class PostgrestClient;
    Query(Client* client, QUrl url);
    void addParam(const QString& key, const QString& value);
    void setRows(const QJsonValue& rows);

    Client* client_;
    QUrl url_;
    QList<std::pair<QString, QString>> params_;
    QStringList orders_;
    QByteArray method_ = "GET";
    QByteArray body_;
    QStringList prefer_;
    std::optional<Returning> returning_;
};

class PostgrestClient {
public:
    explicit PostgrestClient(Client& client);

    Query from(const QString& table) const;
    // POST /rpc/<fn> with named parameters as one JSON object.
    QCoro::Task<HttpResponse> rpc(const QString& function, const QJsonObject& params,
                                  CancelToken cancel = {}) const;

    // Throws the PostgrestError an answer outside 2xx carries; returns the answer otherwise.
    static HttpResponse check(HttpResponse response);

private:
    Client* client_;
};

} // namespace supabase
