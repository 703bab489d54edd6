#pragma once

#include "backend/server/Db.h"
#include "backend/server/Http.h"

namespace backend {

// Captures every e-mail in local_mail.outbox instead of sending it.
class Mailer {
public:
    Mailer(Connection& db, bool echo, QByteArray apiKey = {})
        : db_(db)
        , echo_(echo)
        , apiKey_(std::move(apiKey)) {}
    // Gives the message's id in the outbox.
    QString send(const QString& to, const QString& subject, const QString& body,
                 const QString& kind, const QString& code = {});
    // GET /_local/mail: ?to=<address> gives a JSON array, newest first; without it, a page.
    HttpResponse handle(const HttpRequest& r);
    // POST /_local/mail-api/emails: the stand-in of the HTTP mail API the functions send
    // through (a bearer key; {"from", "to", "subject", "text", "tags"}), landing in the outbox.
    // The tags "tipo" and "codigo" give the outbox's kind and code.
    HttpResponse handleApi(const HttpRequest& r);

private:
    Connection& db_;
    bool echo_;
    QByteArray apiKey_;
};

} // namespace backend
