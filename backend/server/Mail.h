#pragma once

#include "backend/server/Db.h"
#include "backend/server/Http.h"

namespace backend {

// Captures every e-mail in local_mail.outbox instead of sending it.
class Mailer {
public:
    Mailer(Connection& db, bool echo)
        : db_(db)
        , echo_(echo) {}
    void send(const QString& to, const QString& subject, const QString& body, const QString& kind,
              const QString& code = {});
    // GET /_local/mail: ?to=<address> gives a JSON array, newest first; without it, a page.
    HttpResponse handle(const HttpRequest& r);

private:
    Connection& db_;
    bool echo_;
};

} // namespace backend
