/*
 * Keeps outgoing mail as rows of a database table and serves two HTTP handlers around it. One
 * takes a message in the form of a mail API call, checks it and passes it to send(), which does
 * the insert; the other reads the same table back as JSON or as an HTML page. The checks on
 * address and tags belong to the API handler, so a direct call to send() stores what it is given.
 * The connection is held by reference and must outlive the Mailer.
 */
#include "backend/server/Mail.h"

#include "backend/server/Jwt.h"

#include <QRegularExpression>
#include <QTextStream>

namespace backend {

QString Mailer::send(const QString& to, const QString& subject, const QString& body,
                     const QString& kind, const QString& code) {
    // The values travel as bound parameters, so quotes in a subject or body need no escaping.
    // RETURNING gives the new id in the same statement; with no value back, the id is an empty
    // string. An empty code is stored as NULL.
    const QString id =
        db_.scalar(QStringLiteral("INSERT INTO local_mail.outbox (recipient, subject, body, kind, "
                                  "code) VALUES ($1, $2, $3, $4, $5) RETURNING id"),
                   {p(to), p(subject), p(body), p(kind), code.isEmpty() ? pNull() : p(code)})
            .value_or(QString());
    if (echo_) {
        // The local mail catcher: a developer reads the message here instead of an inbox.
        QTextStream err(stderr);
        err << "---- correo para " << to << ": " << subject << "\n" << body << "\n----\n";
        err.flush();
    }
    return id;
}

namespace {

HttpResponse apiError(int status, const char* name, const QString& message) {
    return HttpResponse::json(
        status, QJsonObject{{"statusCode", status}, {"name", name}, {"message", message}});
}

// An address a mail service would take: one "@", no spaces, a dotted domain. Addresses at
// the reserved ".invalid" domain are refused, as a real service refuses an address it
// cannot deliver to, so that a failed send can be provoked.
bool deliverable(const QString& address) {
    static const QRegularExpression form(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return form.match(address).hasMatch() &&
           !address.endsWith(QLatin1String(".invalid"), Qt::CaseInsensitive);
}

} // namespace

// Goes from method to key, JSON, required fields, address and tags, answering at the first
// failure; nothing is stored until all of them have passed.
HttpResponse Mailer::handleApi(const HttpRequest& r) {
    if (r.method != "POST") return apiError(405, "method_not_allowed", "Method not allowed");
    const QByteArray auth = r.header("authorization");
    // Without a configured key every request is refused; otherwise a bearer header with nothing
    // after it would compare equal to the empty key. mid(7) skips the seven characters of "Bearer
    // ".
    if (apiKey_.isEmpty() || !auth.startsWith("Bearer ") ||
        !sameBytes(auth.mid(7).trimmed(), apiKey_))
        return apiError(401, "missing_api_key", "API key is invalid");
    const std::optional<QJsonValue> parsed = parseJson(r.body);
    if (!parsed || !parsed->isObject())
        return apiError(400, "invalid_json", "The request body is not a valid JSON object");
    const QJsonObject body = parsed->toObject();
    const QJsonValue toValue = body.value("to");
    // A plain string becomes a list of one, so both forms share the check below. Any other type
    // gives an empty list, which fails the size test.
    const QJsonArray to = toValue.isString() ? QJsonArray{toValue} : toValue.toArray();
    if (to.size() != 1 || !to.first().isString() || !body.value("subject").isString() ||
        !body.value("text").isString() || !body.value("from").isString())
        return apiError(422, "validation_error",
                        "from, one address in to, subject and text are required");
    const QString address = to.first().toString();
    if (!deliverable(address))
        return apiError(422, "validation_error", "Invalid `to` field: " + address);
    QString kind = QStringLiteral("otro");
    QString code;
    // Tags as the real service takes them: ASCII letters, digits, "_" and "-" only.
    static const QRegularExpression tagText(QStringLiteral("^[A-Za-z0-9_-]{1,256}$"));
    // One bad tag refuses the whole message, and a missing name or value reads as empty text,
    // which the pattern rejects. Tags with other names are checked and then dropped; when a name
    // repeats, the last one wins. If "tags" is not an array, the loop does not run.
    for (const QJsonValue& t : body.value("tags").toArray()) {
        const QString name = t.toObject().value("name").toString();
        const QString value = t.toObject().value("value").toString();
        if (!tagText.match(name).hasMatch() || !tagText.match(value).hasMatch())
            return apiError(422, "validation_error", "Invalid tag: " + name);
        if (name == "tipo") kind = value;
        if (name == "codigo") code = value;
    }
    const QString id =
        send(address, body.value("subject").toString(), body.value("text").toString(), kind, code);
    return HttpResponse::json(200, QJsonObject{{"id", id}});
}

HttpResponse Mailer::handle(const HttpRequest& r) {
    const QString to = r.queryValue(QStringLiteral("to"));
    // The inner query picks the 200 newest rows, and the outer one folds them into a single JSON
    // text, so there is always exactly one row to read. An empty $1 switches the recipient filter
    // off. json_agg gives NULL over no rows, which coalesce turns into an empty array.
    const QString query = QStringLiteral(
        "SELECT coalesce(json_agg(json_build_object('id', id, 'to', recipient, 'subject', subject, "
        "'body', body, 'kind', kind, 'code', code, 'created_at', created_at) ORDER BY id DESC), "
        "'[]')::text FROM (SELECT * FROM local_mail.outbox WHERE $1 = '' OR lower(recipient) = "
        "lower($1) ORDER BY id DESC LIMIT 200) m");
    Result res = db_.exec(query, {p(to)});
    // The presence of "to" decides, not its value: an empty ?to= gives JSON for all recipients.
    // The database's text goes out as it is, without being parsed.
    if (r.hasQuery(QStringLiteral("to")) || r.header("accept").contains("application/json"))
        return HttpResponse::json(200, res.bytes(0, 0));
    // A result that does not parse is shown as an empty list.
    const QJsonArray mails = parseJson(res.bytes(0, 0)).value_or(QJsonArray()).toArray();
    QString html = QStringLiteral("<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\">"
                                  "<title>Correos del backend local</title></head><body>"
                                  "<h1>Correos del backend local</h1>");
    if (mails.isEmpty()) html += QStringLiteral("<p>No hay correos.</p>");
    for (const QJsonValue& v : mails) {
        const QJsonObject m = v.toObject();
        // Stored text is escaped because it may hold markup. All four values go into one arg()
        // call, which replaces the markers in a single pass; with chained calls, a "%2" inside a
        // subject would be taken for a marker.
        html +=
            QStringLiteral("<section><h2>%1</h2><p>Para: %2 &middot; %3</p><pre>%4</pre></section>")
                .arg(m.value("subject").toString().toHtmlEscaped(),
                     m.value("to").toString().toHtmlEscaped(),
                     m.value("created_at").toString().toHtmlEscaped(),
                     m.value("body").toString().toHtmlEscaped());
    }
    html += QStringLiteral("</body></html>");
    HttpResponse out;
    out.body = html.toUtf8();
    out.with("Content-Type", "text/html; charset=utf-8");
    return out;
}

} // namespace backend
