/*
 * Works out which role a request acts under, from its API key and its bearer token. The key and
 * bearer are first read from the request, the key is classed against the two configured ones, and
 * resolveCaller combines both into a Caller or a 401. Nothing here touches the database, so a
 * session id taken from a token is only a claim, not proof that the session still exists.
 */
#include "backend/server/Caller.h"

#include "backend/server/Jwt.h"

namespace backend {

KeyCheck checkApiKey(const Config& c, const QString& key) {
    if (key.isEmpty()) return KeyCheck::Missing;
    const QByteArray k = key.toUtf8();
    if (sameBytes(k, c.publishableKey.toUtf8())) return KeyCheck::Publishable;
    if (sameBytes(k, c.secretKey.toUtf8())) return KeyCheck::Secret;
    return KeyCheck::Invalid;
}

// A non-empty header wins; the query parameter is read only without one.
QString apiKeyOf(const HttpRequest& r) {
    const QByteArray h = r.header("apikey");
    if (!h.isEmpty()) return QString::fromUtf8(h);
    return r.queryValue(QStringLiteral("apikey"));
}

QString bearerOf(const HttpRequest& r) {
    const QByteArray h = r.header("authorization");
    // The scheme matches in any letter case, and "Bearer " with nothing after it counts as no
    // token.
    if (h.size() > 7 && h.left(7).toLower() == "bearer ")
        return QString::fromUtf8(h.mid(7)).trimmed();
    return {};
}

QString jwtFailureText(JwtFailure failure, const QString& token) {
    switch (failure) {
    case JwtFailure::BadAlgorithm:
        return QStringLiteral("Wrong or unsupported encoding algorithm: the token's algorithm is "
                              "not accepted (only HS256 is)");
    case JwtFailure::BadSignature:
        return QStringLiteral("JWSError JWSInvalidSignature");
    case JwtFailure::Expired:
        return QStringLiteral("JWT expired");
    case JwtFailure::NotYetValid:
        return QStringLiteral("JWT not yet valid");
    case JwtFailure::Malformed:
        break;
    }
    // Parts are dots plus one, so "a.b" reports 2; three parts that still failed get the text
    // below.
    const qsizetype parts = token.count(QLatin1Char('.')) + 1;
    if (parts != 3)
        return QStringLiteral("JWSError (CompactDecodeError Invalid number of parts: Expected 3 "
                              "parts; got %1)")
            .arg(parts);
    return QStringLiteral("JWSError (CompactDecodeError): the token's parts are not base64url "
                          "JSON objects");
}

std::variant<Caller, CallerFailure> resolveCaller(const Config& c, const QString& bearer,
                                                  KeyCheck key) {
    Caller caller;
    // A Missing or Invalid key also yields anon; it is not refused here.
    caller.role = key == KeyCheck::Secret ? QStringLiteral("service_role") : QStringLiteral("anon");
    if (bearer.isEmpty()) return caller;
    // The bearer may itself be an API key, and its role then replaces the one from `key`, even
    // lowering service_role to anon.
    switch (checkApiKey(c, bearer)) {
    case KeyCheck::Publishable:
        caller.role = QStringLiteral("anon");
        return caller;
    case KeyCheck::Secret:
        caller.role = QStringLiteral("service_role");
        return caller;
    default:
        break;
    }
    const JwtCheck check = verifyJwt(bearer, c.jwtSecret, nowSeconds());
    if (!check.claims) {
        const bool timing =
            check.failure == JwtFailure::Expired || check.failure == JwtFailure::NotYetValid;
        return CallerFailure{401, timing ? QStringLiteral("PGRST303") : QStringLiteral("PGRST301"),
                             jwtFailureText(check.failure, bearer)};
    }
    // A missing or non-string role reads as empty and is refused.
    const QString role = check.claims->value("role").toString();
    if (role != "anon" && role != "authenticated" && role != "service_role")
        return CallerFailure{401, QStringLiteral("PGRST301"),
                             QStringLiteral("role \"%1\" does not exist").arg(role)};
    // Only this path fills the claims, user and session.
    caller.role = role;
    caller.claims = *check.claims;
    caller.userId = check.claims->value("sub").toString();
    caller.sessionId = check.claims->value("session_id").toString();
    caller.token = bearer;
    return caller;
}

} // namespace backend
