#include "MusicData/supabase/Postgrest.h"

#include "MusicData/supabase/Client.h"
#include "MusicData/supabase/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace supabase {

namespace {

QString textoJson(const QJsonValue& valor) {
    if (valor.isString()) return valor.toString();
    if (valor.isNull() || valor.isUndefined()) return {};
    // details sometimes arrives as an object or array; keep it readable.
    if (valor.isObject())
        return QString::fromUtf8(QJsonDocument(valor.toObject()).toJson(QJsonDocument::Compact));
    if (valor.isArray())
        return QString::fromUtf8(QJsonDocument(valor.toArray()).toJson(QJsonDocument::Compact));
    return valor.toVariant().toString();
}

QCoro::Task<HttpResponse> enviarYComprobar(Client* client, HttpRequest request,
                                           CancelToken cancel) {
    co_return PostgrestClient::check(co_await client->send(std::move(request), std::move(cancel)));
}

QByteArray cuerpoJson(const QJsonValue& valor) {
    if (valor.isArray()) return QJsonDocument(valor.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(valor.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

QString quoteInValue(const QString& value) {
    static const QString especiales = QStringLiteral(",()\"\\");
    bool comillas = value.isEmpty() || value.front().isSpace() || value.back().isSpace();
    for (const QChar c : value) {
        if (especiales.contains(c)) {
            comillas = true;
            break;
        }
    }
    if (!comillas) return value;
    QString resultado = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) resultado += QLatin1Char('\\');
        resultado += c;
    }
    resultado += QLatin1Char('"');
    return resultado;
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
    QStringList citados;
    citados.reserve(values.size());
    for (const QString& v : values)
        citados.append(quoteInValue(v));
    addParam(column, QStringLiteral("in.(") + citados.join(QLatin1Char(',')) + QLatin1Char(')'));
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
    body_ = cuerpoJson(rows);
    if (!rows.isArray()) return;
    // For a list, name the union of keys so that rows missing a key get its default, not an
    // error (what PostgREST needs to insert heterogeneous rows).
    QStringList columnas;
    QSet<QString> vistas;
    for (const QJsonValue& fila : rows.toArray()) {
        const QJsonObject objeto = fila.toObject();
        for (auto it = objeto.begin(); it != objeto.end(); ++it) {
            if (!vistas.contains(it.key())) {
                vistas.insert(it.key());
                columnas.append(it.key());
            }
        }
    }
    if (columnas.isEmpty()) return;
    QStringList citadas;
    for (const QString& c : columnas)
        citadas.append(QLatin1Char('"') + c + QLatin1Char('"'));
    addParam(QStringLiteral("columns"), citadas.join(QLatin1Char(',')));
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
    body_ = cuerpoJson(values);
    if (!returning_) returning_ = Returning::representation;
    return *this;
}

Query& Query::remove() {
    method_ = "DELETE";
    body_.clear();
    if (!returning_) returning_ = Returning::representation;
    return *this;
}

Query& Query::returning(Returning what) {
    returning_ = what;
    return *this;
}

HttpRequest Query::request() const {
    HttpRequest peticion;
    peticion.method = method_;
    // Every key and value fully percent-encoded: "+" must not turn into a space, "&" and
    // "," must not split anything.
    QByteArray consulta;
    auto agregar = [&consulta](const QString& clave, const QString& valor) {
        if (!consulta.isEmpty()) consulta += '&';
        consulta += QUrl::toPercentEncoding(clave) + '=' + QUrl::toPercentEncoding(valor);
    };
    for (const auto& [clave, valor] : params_)
        agregar(clave, valor);
    if (!orders_.isEmpty()) agregar(QStringLiteral("order"), orders_.join(QLatin1Char(',')));
    peticion.url = url_;
    peticion.url.setQuery(QString::fromLatin1(consulta), QUrl::StrictMode);
    if (!body_.isEmpty()) {
        peticion.body = body_;
        peticion.headers.append({QByteArrayLiteral("Content-Type"), "application/json"});
    }
    QStringList prefer = prefer_;
    if (returning_) {
        prefer.append(*returning_ == Returning::minimal ? QStringLiteral("return=minimal")
                                                        : QStringLiteral("return=representation"));
    }
    if (!prefer.isEmpty())
        peticion.headers.append(
            {QByteArrayLiteral("Prefer"), prefer.join(QLatin1Char(',')).toUtf8()});
    peticion.headers.append({QByteArrayLiteral("Accept"), "application/json"});
    return peticion;
}

QCoro::Task<HttpResponse> Query::execute(CancelToken cancel) const {
    return enviarYComprobar(client_, request(), std::move(cancel));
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
    HttpRequest peticion;
    peticion.method = "POST";
    peticion.url = client_->restUrl();
    peticion.url.setPath(peticion.url.path() + QStringLiteral("/rpc/") + function);
    peticion.body = QJsonDocument(params).toJson(QJsonDocument::Compact);
    peticion.headers.append({QByteArrayLiteral("Content-Type"), "application/json"});
    peticion.headers.append({QByteArrayLiteral("Accept"), "application/json"});
    return enviarYComprobar(client_, std::move(peticion), std::move(cancel));
}

HttpResponse PostgrestClient::check(HttpResponse response) {
    if (response.status >= 200 && response.status < 300) return response;
    QJsonParseError fallo{};
    const QJsonDocument documento = QJsonDocument::fromJson(response.body, &fallo);
    if (fallo.error == QJsonParseError::NoError && documento.isObject()) {
        const QJsonObject o = documento.object();
        if (o.contains(QLatin1String("message")) || o.contains(QLatin1String("code"))) {
            throw ErrorPostgrest(textoJson(o.value(QLatin1String("code"))),
                                 textoJson(o.value(QLatin1String("message"))),
                                 textoJson(o.value(QLatin1String("details"))),
                                 textoJson(o.value(QLatin1String("hint"))), response.status);
        }
    }
    // A proxy or a crashed server may answer with anything; the status is all we know.
    throw ErrorPostgrest(
        QString(), QStringLiteral("El servidor respondió con el error %1.").arg(response.status),
        QString(), QString(), response.status);
}

} // namespace supabase
