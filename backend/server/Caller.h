#pragma once

#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Http.h"
#include "backend/server/Jwt.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <variant>

namespace backend {

// Who sends a request: the database role it runs as and the claims that auth.uid() reads.
struct Caller {
    QString role = QStringLiteral("anon"); // anon, authenticated or service_role
    QJsonObject claims;
    QString userId;    // the "sub" claim, empty for key-only callers
    QString sessionId; // the "session_id" claim
    QString token;     // the bearer JWT as sent (empty for key-only callers)
    bool isUser() const { return !userId.isEmpty(); }
};

enum class KeyCheck { Missing, Invalid, Publishable, Secret };
KeyCheck checkApiKey(const Config& c, const QString& key);

// The API key of a request: the "apikey" header, else the query parameter of that name.
QString apiKeyOf(const HttpRequest& r);
// The token after "Bearer " in the Authorization header, empty when there is none.
QString bearerOf(const HttpRequest& r);

struct CallerFailure {
    int status;
    QString code;    // e.g. PGRST301
    QString message; // e.g. "JWT expired"
};

// What the data interface says of a refused token.
QString jwtFailureText(JwtFailure failure, const QString& token);

// Resolves the caller from the bearer token (a JWT, or one of the API keys).
std::variant<Caller, CallerFailure> resolveCaller(const Config& c, const QString& bearer,
                                                  KeyCheck key);

// Runs `work` inside one transaction as the caller's role with the caller's claims, as the
// hosted data interface runs every request; commits when `work` returns normally.
template <class F> auto asCaller(Connection& db, const Caller& caller, F&& work) {
    Transaction t(db);
    static const QStringList roles{"anon", "authenticated", "service_role"};
    const QString role = roles.contains(caller.role) ? caller.role : QStringLiteral("anon");
    QJsonObject claims = caller.claims;
    if (!claims.contains("role")) claims.insert("role", role);
    // The role is taken in the same statement as the claims (as SET LOCAL ROLE would, one round
    // trip fewer). A session's token opens nothing once the session ended: its request holds
    // the session (auth.hold_session) until it commits, or is refused with PT401.
    const QString set = QStringLiteral("SELECT set_config('role', $3, true), "
                                       "set_config('request.jwt.claims', $1, true), "
                                       "set_config('request.jwt.claim.sub', $2, true), "
                                       "set_config('request.jwt.claim.role', $3, true), "
                                       "set_config('statement_timeout', '15s', true)");
    if (caller.sessionId.isEmpty())
        db.exec(set, {p(toJson(claims)), p(caller.userId), p(role)});
    else
        db.exec(set + QStringLiteral(", auth.hold_session($5, $4)"),
                {p(toJson(claims)), p(caller.userId), p(role),
                 isUuid(caller.sessionId) ? p(caller.sessionId) : pNull(),
                 isUuid(caller.userId) ? p(caller.userId) : pNull()});
    if constexpr (std::is_void_v<decltype(work())>) {
        work();
        t.commit();
    } else {
        auto out = work();
        t.commit();
        return out;
    }
}

} // namespace backend
