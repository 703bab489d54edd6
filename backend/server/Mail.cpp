#include "backend/server/Mail.h"

#include <QTextStream>

namespace backend {

void Mailer::send(const QString& to, const QString& subject, const QString& body,
                  const QString& kind, const QString& code) {
    db_.exec(QStringLiteral("INSERT INTO local_mail.outbox (recipient, subject, body, kind, code) "
                            "VALUES ($1, $2, $3, $4, $5)"),
             {p(to), p(subject), p(body), p(kind), code.isEmpty() ? pNull() : p(code)});
    if (echo_) {
        // The local mail catcher: a developer reads the message here instead of an inbox.
        QTextStream err(stderr);
        err << "---- correo para " << to << ": " << subject << "\n" << body << "\n----\n";
        err.flush();
    }
}

HttpResponse Mailer::handle(const HttpRequest& r) {
    const QString to = r.queryValue(QStringLiteral("to"));
    const QString query = QStringLiteral(
        "SELECT coalesce(json_agg(json_build_object('id', id, 'to', recipient, 'subject', subject, "
        "'body', body, 'kind', kind, 'code', code, 'created_at', created_at) ORDER BY id DESC), "
        "'[]')::text FROM (SELECT * FROM local_mail.outbox WHERE $1 = '' OR lower(recipient) = "
        "lower($1) ORDER BY id DESC LIMIT 200) m");
    Result res = db_.exec(query, {p(to)});
    if (r.hasQuery(QStringLiteral("to")) || r.header("accept").contains("application/json"))
        return HttpResponse::json(200, res.bytes(0, 0));
    const QJsonArray mails = parseJson(res.bytes(0, 0)).value_or(QJsonArray()).toArray();
    QString html = QStringLiteral("<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\">"
                                  "<title>Correos del backend local</title></head><body>"
                                  "<h1>Correos del backend local</h1>");
    if (mails.isEmpty()) html += QStringLiteral("<p>No hay correos.</p>");
    for (const QJsonValue& v : mails) {
        const QJsonObject m = v.toObject();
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
