#pragma once

#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Http.h"
#include "backend/server/Mail.h"
#include "backend/server/PasswordHashing.h"
#include "backend/server/RateLimit.h"

#include <variant>

namespace backend {

// The user behind a bearer token whose session still exists.
struct AuthUser {
    QString id;
    QString sessionId;
};

// An answer, or a password to work out away from the workers before the request goes on
// (resume).
using AuthAnswer = std::variant<HttpResponse, PasswordWork>;

// The authentication API under /auth/v1 (a subset of Supabase Auth): e-mail sign-up with
// e-mailed codes, password, refresh, Apple id-token and PKCE grants, a local stand-in page for
// the web providers, the user, sign-out and the public settings.
class AuthService {
public:
    AuthService(const Config& config, Connection& db, Mailer& mail, RateLimiter& limits)
        : config_(config)
        , db_(db)
        , mail_(mail)
        , limits_(limits) {}

    // `path` is what follows /auth/v1/. A sign-up, a password sign-in or a new password answers
    // first with the password to work out, then is resumed with it.
    AuthAnswer handle(const HttpRequest& r, const QString& path);
    AuthAnswer resume(const HttpRequest& r, const QString& path, const PasswordWork& done);

    // Checks a bearer access token against its signature, expiry and live session.
    std::variant<AuthUser, HttpResponse> authenticate(const HttpRequest& r);

private:
    AuthAnswer serve(const HttpRequest& r, const QString& path, const PasswordWork* done);
    HttpResponse unexpectedFailure(const HttpRequest& r);
    HttpResponse settings();
    // Those that hash: with `done` null on arrival, then with the password worked out.
    AuthAnswer signup(const HttpRequest& r, const PasswordWork* done);
    AuthAnswer token(const HttpRequest& r, const PasswordWork* done);
    AuthAnswer passwordGrant(const HttpRequest& r, const QJsonObject& b, const PasswordWork* done);
    HttpResponse verify(const HttpRequest& r);
    HttpResponse resend(const HttpRequest& r);
    HttpResponse recover(const HttpRequest& r);
    HttpResponse user(const HttpRequest& r);
    AuthAnswer updateUser(const HttpRequest& r, const PasswordWork* done);
    HttpResponse logout(const HttpRequest& r);
    HttpResponse authorize(const HttpRequest& r);
    HttpResponse providerPage(const HttpRequest& r);

    HttpResponse fail(const HttpRequest& r, int status, const QString& code, const QString& msg,
                      const QJsonObject& extra = {});
    // The answer to a token whose session no longer exists.
    HttpResponse sessionGone(const HttpRequest& r);
    // Locks the account's row; the refusal when the caller's session ended meanwhile.
    std::optional<HttpResponse> holdAccount(const HttpRequest& r, const AuthUser& u);
    // The answer past a client's rate, or when no room is left to hash its password.
    HttpResponse overRate(const HttpRequest& r);
    // Spends one of the client's sign-ins and sign-ups; false when it has none left.
    bool signinAllowed(const HttpRequest& r);
    // The answer to a body that is not one JSON object.
    HttpResponse badJson(const HttpRequest& r);
    // The answer to a password that cannot be set: too short, or longer than bcrypt reads.
    std::optional<HttpResponse> refusedPassword(const HttpRequest& r, const QString& password);
    QJsonObject userJson(const QString& id);
    // Opens a session for the user and answers with the session object.
    QJsonObject issueSession(const QString& userId, const QString& method);
    // The refresh token that replaces `token`, and the session's live one down that line.
    QString successor(const QString& token) const;
    std::optional<QString> liveSuccessor(const QString& token, const QString& session);
    QJsonObject sessionFor(const QString& userId, const QString& sessionId, const QString& method,
                           const QString& refreshToken);
    // Sends a fresh code; false when the last one went out less than the interval ago.
    bool sendCode(const QString& userId, const QString& email, const QString& kind);
    QString redirectAllowed(const QString& address) const;
    // The user of an identity vouched for by a provider: found, linked by address, or made.
    QString externalUser(const QString& provider, const QString& providerId, const QString& email,
                         const QString& name);

    const Config& config_;
    Connection& db_;
    Mailer& mail_;
    RateLimiter& limits_; // shared by every worker
};

} // namespace backend
