/*
 * Answers the account endpoints: sign-up, token grants, one-time codes, the caller's own account,
 * sign-out and a local provider page. handle and resume both go through serve, which picks the
 * route; sign-up, the password grant and a password change can first return PasswordWork instead
 * of a response, and run again from the top when its result comes back. Apart from authorize, the
 * routes that write open a Transaction, hold rows in a fixed order and commit explicitly.
 * Successful sign-ins end in issueSession, which stores the session and the hash of its first
 * refresh token; refreshes rotate that token.
 */
#include "backend/server/Auth.h"

#include "backend/server/Caller.h"
#include "backend/server/HashLookups.h"
#include "backend/server/Jwt.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace backend {
namespace {

// Seconds during which the token just replaced still answers (the hosted service's default).
constexpr int kRefreshReuseInterval = 10;
// How many rotations a late duplicate may trail behind.
constexpr int kRefreshChain = 10;

// Seconds over which a client or an address earns back its whole verification budget.
constexpr double kVerifyPeriod = 300;
// Times a sign-in's password is checked again when the account's password changed meanwhile.
constexpr int kPasswordRounds = 3;
// bcrypt reads only a password's first 72 bytes: with a longer one any tail would sign in.
constexpr qsizetype kMaxPasswordBytes = 72;

bool validEmail(const QString& e) {
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return e.size() <= 254 && re.match(e).hasMatch();
}

QString sixDigits() {
    // bounded(1000000) yields 0 to 999999, and the padding keeps the length fixed: 42 becomes
    // "000042".
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10,
                                    QLatin1Char('0'));
}

QString codeHash(const QString& email, const QString& code) {
    // The address is part of the hashed text, so equal digits mailed to two addresses give
    // different hashes. sendCode and verify must therefore pass the address in the same lowercase
    // form, or a correct code would not match.
    return QString::fromLatin1(sha256Hex((email + code).toUtf8()));
}

HttpResponse html(int status, const QString& page) {
    HttpResponse out;
    out.status = status;
    out.body = page.toUtf8();
    out.with("Content-Type", "text/html; charset=utf-8");
    return out;
}

HttpResponse redirect(const QString& to) {
    HttpResponse out = HttpResponse::empty(302);
    // toEncoded gives percent-encoded bytes, which a header can carry even when the address holds
    // accented characters.
    out.with("Location", QUrl(to).toEncoded());
    return out;
}

} // namespace

// Builds an error body in one of two shapes, chosen by whether the client sent an API version
// header; its value is echoed, not interpreted. For a 429, `code` is the text
// "over_request_rate_limit" with the header and the number 429 without it, where the text moves to
// `error_code`. The x-sb-error-code header carries the text in both cases.
HttpResponse AuthService::fail(const HttpRequest& r, int status, const QString& code,
                               const QString& msg, const QJsonObject& extra) {
    const QByteArray version = r.header("x-supabase-api-version");
    // The extra fields go in first, so the standard keys inserted afterwards win if a name
    // coincides.
    QJsonObject o = extra;
    if (!version.isEmpty()) {
        o.insert("code", code);
        o.insert("message", msg);
    } else {
        o.insert("code", status);
        o.insert("error_code", code);
        o.insert("msg", msg);
    }
    HttpResponse out = HttpResponse::json(status, o);
    out.with("x-sb-error-code", code.toLatin1());
    if (!version.isEmpty()) out.with("X-Supabase-Api-Version", version);
    return out;
}

// Shared by authenticate and holdAccount, so a session that is gone at the first check and one
// that ends while the request waits for its locks get the same answer.
HttpResponse AuthService::sessionGone(const HttpRequest& r) {
    return fail(r, 403, QStringLiteral("session_not_found"),
                QStringLiteral("Session from session_id claim in JWT does not exist"));
}

HttpResponse AuthService::badJson(const HttpRequest& r) {
    return fail(r, 400, QStringLiteral("bad_json"),
                QStringLiteral("Could not parse request body as JSON: the body must be one JSON "
                               "object"));
}

// Returns the refusal, or nullopt when the password may be used. The two limits count different
// things: the minimum counts UTF-16 units, the maximum UTF-8 bytes. Forty "ñ" are 40 units but 80
// bytes, so they pass the first test and fail the second.
std::optional<HttpResponse> AuthService::refusedPassword(const HttpRequest& r,
                                                         const QString& password) {
    if (password.size() < 6)
        return fail(r, 422, QStringLiteral("weak_password"),
                    QStringLiteral("Password should be at least 6 characters."),
                    {{"weak_password", QJsonObject{{"reasons", QJsonArray{"length"}}}}});
    if (password.toUtf8().size() > kMaxPasswordBytes)
        return fail(
            r, 422, QStringLiteral("validation_failed"),
            QStringLiteral("Password cannot be longer than %1 bytes").arg(kMaxPasswordBytes));
    return std::nullopt;
}

// Gives an empty object both when the query returns no value and when its text does not parse, so
// callers get an object without checking; a field read from it is then undefined.
QJsonObject AuthService::userJson(const QString& id) {
    const auto text = db_.scalar(QStringLiteral("SELECT auth.user_json($1::uuid)::text"), {p(id)});
    return text ? parseJson(text->toUtf8()).value_or(QJsonObject()).toObject() : QJsonObject();
}

// A refresh token's replacement is derived from it with the server's secret, so a racing
// duplicate can be answered with the token that replaced it without keeping any token readable.
QString AuthService::successor(const QString& token) const {
    // The result depends on nothing but the token and the secret, so it can be recomputed at will.
    // The prefix sets this use apart, since the same secret also signs access tokens. Changing the
    // secret breaks the link between tokens already rotated and their stored replacements.
    return QString::fromLatin1(base64Url(QMessageAuthenticationCode::hash(
        "refresh:" + token.toUtf8(), config_.jwtSecret, QCryptographicHash::Sha256)));
}

// Follows the chain of replacements from a used token to the one still live in the same session.
// If T0 became T1 and T1 became T2, a late T0 derives T1, finds it revoked, derives T2 and returns
// it. The given token itself is not looked up. nullopt means that a derived token has no row in
// this session, or that none of the first ten replacements was live.
std::optional<QString> AuthService::liveSuccessor(const QString& token, const QString& session) {
    QString current = token;
    for (int i = 0; i < kRefreshChain; ++i) {
        current = successor(current);
        // The table holds just hashes; the readable token that goes back to the client comes from
        // the derivation, not from this row.
        Result row = db_.exec(QStringLiteral("SELECT revoked FROM auth.refresh_tokens "
                                             "WHERE token_hash = $1 AND session_id = $2"),
                              {p(sha256Hex(current.toUtf8())), p(session)});
        if (row.rows() == 0) return std::nullopt;
        if (!row.boolean(0, 0)) return current;
    }
    return std::nullopt;
}

// Assembles the answer of a sign-in or a refresh and writes nothing. The refresh token arrives
// readable and is passed on as it is, so its hash must already be stored by the caller, or be
// found there as in liveSuccessor.
QJsonObject AuthService::sessionFor(const QString& userId, const QString& sessionId,
                                    const QString& method, const QString& refreshToken) {
    const QJsonObject user = userJson(userId);
    const qint64 now = nowSeconds();
    // One value feeds both the signed `exp` and the `expires_at` of the answer, so the client's
    // clock of the session agrees with the token: at 1000 with an expiry of 3600, both say 4600.
    const qint64 expires = now + config_.jwtExpiry;
    // The e-mail and metadata are copies taken at this moment; a later change shows up in the next
    // token issued. `session_id` matters most: authenticate looks it up on each call, which is
    // what lets a deleted session stop a token that has not expired yet.
    const QJsonObject claims{
        {"aud", "authenticated"},
        {"exp", expires},
        {"iat", now},
        {"iss", config_.url + "/auth/v1"},
        {"sub", userId},
        {"email", user.value("email")},
        {"phone", ""},
        {"app_metadata", user.value("app_metadata")},
        {"user_metadata", user.value("user_metadata")},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", QJsonArray{QJsonObject{{"method", method}, {"timestamp", now}}}},
        {"session_id", sessionId},
        {"is_anonymous", false}};
    return QJsonObject{{"access_token", signJwt(claims, config_.jwtSecret)},
                       {"token_type", "bearer"},
                       {"expires_in", config_.jwtExpiry},
                       {"expires_at", expires},
                       {"refresh_token", refreshToken},
                       {"user", user}};
}

// Opens a new session for an account that has already proved itself; it checks nothing. The
// session row comes first because the refresh token refers to its id. Callers keep a Transaction
// open around it and commit afterwards, so that a session, its token and the writes that led to it
// appear together.
QJsonObject AuthService::issueSession(const QString& userId, const QString& method) {
    const QString sessionId = *db_.scalar(
        QStringLiteral("INSERT INTO auth.sessions (user_id, amr) VALUES ($1, $2) RETURNING id"),
        {p(userId), p(method)});
    // The first token of a session is random; the ones after it are derived by successor when the
    // client refreshes.
    const QString refresh = randomToken(32);
    db_.exec(
        QStringLiteral("INSERT INTO auth.refresh_tokens (token_hash, session_id) VALUES ($1, $2)"),
        {p(sha256Hex(refresh.toUtf8())), p(sessionId)});
    // Written before sessionFor reads the account, so that the user in the answer is read after
    // this sign-in is recorded.
    db_.exec(QStringLiteral("UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1"),
             {p(userId)});
    return sessionFor(userId, sessionId, method, refresh);
}

// Replaces the account's code of one kind and mails the new one. Returns false, having changed and
// sent nothing, when the present code of that kind is younger than the configured interval: with
// 60 seconds, a code made 20 seconds ago blocks a new one. The kinds are timed apart, so a recent
// sign-up code does not hold back a recovery code. Callers hold the account's row, which makes two
// requests take turns through this check.
bool AuthService::sendCode(const QString& userId, const QString& email, const QString& kind) {
    const auto recent = db_.scalar(
        QStringLiteral("SELECT 1 FROM auth.one_time_codes WHERE user_id = $1 AND kind = $2 "
                       "AND created_at > now() - make_interval(secs => $3)"),
        {p(userId), p(kind), p(qint64(config_.emailInterval))});
    if (recent) return false;
    const QString code = sixDigits();
    // One row per account and kind: the new hash overwrites the old, so the code mailed earlier
    // stops matching. Misses start again at zero and created_at restarts both the expiry and the
    // sending interval.
    db_.exec(QStringLiteral("INSERT INTO auth.one_time_codes (user_id, kind, code_hash) "
                            "VALUES ($1, $2, $3) ON CONFLICT (user_id, kind) DO UPDATE SET "
                            "code_hash = EXCLUDED.code_hash, attempts = 0, created_at = now()"),
             {p(userId), p(kind), p(codeHash(email, code))});
    const bool signup = kind == QLatin1String("signup");
    db_.exec(
        signup ? QStringLiteral("UPDATE auth.users SET confirmation_sent_at = now() WHERE id = $1")
               : QStringLiteral("UPDATE auth.users SET recovery_sent_at = now() WHERE id = $1"),
        {p(userId)});
    // The mail takes the readable code, while the table received its hash; the code cannot be read
    // back afterwards, so a repeat request makes a new one.
    mail_.send(email,
               signup ? QStringLiteral("Confirma tu cuenta de Velkaro Music")
                      : QStringLiteral("Restablece tu contraseña de Velkaro Music"),
               (signup ? QStringLiteral("Tu código para confirmar tu cuenta es: %1\n")
                       : QStringLiteral("Tu código para restablecer tu contraseña es: %1\n"))
                       .arg(code) +
                   QStringLiteral("Si no lo pediste, ignora este correo."),
               signup ? QStringLiteral("signup") : QStringLiteral("recovery"), code);
    return true;
}

// Finds or creates the account behind a provider's identity, trying in order the identity already
// linked, an account with the same address, and a new account. The address must come lowercased
// and may be empty, which skips the second step. Callers run it inside their Transaction, since
// the cleanup, the account and its identity have to stand or fall together.
QString AuthService::externalUser(const QString& provider, const QString& providerId,
                                  const QString& email, const QString& name) {
    // The provider vouches for the address: an account with it gets the identity linked.
    auto id = db_.scalar(QStringLiteral("SELECT user_id FROM auth.identities "
                                        "WHERE provider = $1 AND provider_id = $2"),
                         {p(provider), p(providerId)});
    // A linked identity decides before the address does, so a person whose address at the provider
    // changed still reaches the same account.
    if (!id && !email.isEmpty()) {
        // The statement below depends on its first step, u: it returns a row only while the
        // account is unconfirmed. For a confirmed account u is empty, so the update and the three
        // deletes touch nothing and its password and sessions stay.
        id = db_.scalar(QStringLiteral("SELECT id FROM auth.users WHERE lower(email) = $1"),
                        {p(email)});
        // Nobody proved an unconfirmed sign-up's address: whoever made it keeps nothing of it
        // (password, identities, name, pending code) once the provider vouches for the
        // address, as the hosted service does.
        if (id)
            db_.exec(
                QStringLiteral(
                    "WITH u AS (UPDATE auth.users SET encrypted_password = NULL, "
                    "raw_user_meta_data = CASE WHEN $2 = '' THEN '{}'::jsonb ELSE "
                    "jsonb_build_object('full_name', $2::text, 'nombre', $2::text) END, "
                    "updated_at = now() WHERE id = $1 AND email_confirmed_at IS NULL "
                    "RETURNING id), "
                    "i AS (DELETE FROM auth.identities WHERE user_id IN (SELECT id FROM u)), "
                    "c AS (DELETE FROM auth.one_time_codes WHERE user_id IN (SELECT id FROM u)) "
                    "DELETE FROM auth.sessions WHERE user_id IN (SELECT id FROM u)"),
                {p(*id), p(name)});
    }
    // The account starts confirmed. An empty address is stored as NULL and an empty name as an
    // empty metadata object, so a provider that gives neither still gets an account.
    if (!id)
        id = db_.scalar(
            QStringLiteral("INSERT INTO auth.users (email, email_confirmed_at, raw_user_meta_data) "
                           "VALUES (nullif($1, ''), now(), CASE WHEN $2 = '' THEN '{}'::jsonb "
                           "ELSE jsonb_build_object('full_name', $2::text, 'nombre', $2::text) "
                           "END) RETURNING id"),
            {p(email), p(name)});
    // The conflict branch refreshes dates and nothing else: an identity that exists keeps its
    // account and the data recorded when it was first linked.
    db_.exec(QStringLiteral(
                 "INSERT INTO auth.identities (user_id, provider, provider_id, identity_data, "
                 "last_sign_in_at) VALUES ($1, $2, $3, jsonb_build_object('sub', $3::text, "
                 "'email', nullif($4::text, ''), 'email_verified', true), now()) "
                 "ON CONFLICT (provider, provider_id) DO UPDATE SET last_sign_in_at = now(), "
                 "updated_at = now()"),
             {p(*id), p(provider), p(providerId), p(email)});
    // Confirms the account only when its own address is the one the provider gave; a linked
    // account with a different address is left alone. An empty address becomes NULL, which equals
    // nothing, so no row changes. coalesce keeps the date of an earlier confirmation.
    db_.exec(QStringLiteral(
                 "UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()) "
                 "WHERE id = $1 AND lower(email) = nullif($2, '')"),
             {p(*id), p(email)});
    return *id;
}

// The null pointer marks a first pass. The answer may be PasswordWork instead of a response; the
// work is then done elsewhere and its result handed to resume together with the same request and
// path.
AuthAnswer AuthService::handle(const HttpRequest& r, const QString& path) {
    return serve(r, path, nullptr);
}

// Second half of a password request. Nothing is kept between the passes but `done`, so the route
// parses and checks the request again. Work that was refused or failed is answered here, before a
// route can read a result that is not there.
AuthAnswer AuthService::resume(const HttpRequest& r, const QString& path,
                               const PasswordWork& done) {
    if (done.refused) return overRate(r);
    if (done.failed) return unexpectedFailure(r);
    return serve(r, path, &done);
}

HttpResponse AuthService::unexpectedFailure(const HttpRequest& r) {
    return fail(r, 500, QStringLiteral("unexpected_failure"),
                QStringLiteral("Unexpected failure, please check server logs for more "
                               "information"));
}

HttpResponse AuthService::overRate(const HttpRequest& r) {
    return fail(r, 429, QStringLiteral("over_request_rate_limit"),
                QStringLiteral("Request rate limit reached"));
}

// Password sign-ins and sign-ups spend one bucket of the client's, as on the hosted service;
// refreshes and verifications are counted apart.
bool AuthService::signinAllowed(const HttpRequest& r) {
    // Both callers skip this when they resume, so one sign-in costs one unit even if its password
    // has to be checked several times.
    return limits_.take(QStringLiteral("signin-client:") +
                            HashLookups::key(ClientAddress(r.remote)),
                        config_.signinRate, kVerifyPeriod);
}

// Matches path and method together, so a known path with another method gets the same 404 as an
// unknown one. `done` goes to the three routes that can ask for password work. Routes let DbError
// escape: it is turned into a plain 500 here, after unwinding has destroyed their Transaction
// uncommitted.
AuthAnswer AuthService::serve(const HttpRequest& r, const QString& path, const PasswordWork* done) {
    try {
        const QByteArray m = r.method;
        if (path == "settings" && m == "GET") return settings();
        if (path == "signup" && m == "POST") return signup(r, done);
        if (path == "token" && m == "POST") return token(r, done);
        if (path == "verify" && m == "POST") return verify(r);
        if (path == "resend" && m == "POST") return resend(r);
        if (path == "recover" && m == "POST") return recover(r);
        if (path == "user" && m == "GET") return user(r);
        if (path == "user" && m == "PUT") return updateUser(r, done);
        if (path == "logout" && m == "POST") return logout(r);
        if (path == "authorize" && m == "GET") return authorize(r);
        if (path == "_local/proveedor" && (m == "GET" || m == "POST")) return providerPage(r);
        return fail(r, 404, QStringLiteral("not_found"), QStringLiteral("Not found"));
    } catch (const DbError& e) {
        // The database's own words go to the log, never to the client.
        QTextStream(stderr) << "auth: database error " << e.sqlstate << " " << e.message << "\n";
        return unexpectedFailure(r);
    }
}

HttpResponse AuthService::settings() {
    QJsonObject external{{"email", true}, {"phone", false}};
    // The names are a fixed list, so a client sees each of them as true or false; a configured
    // provider outside the list is not announced.
    for (const char* name : {"apple", "google", "github", "azure", "facebook", "gitlab"})
        external.insert(name, config_.providers.contains(QString::fromLatin1(name)));
    return HttpResponse::json(200, QJsonObject{{"external", external},
                                               {"disable_signup", false},
                                               {"mailer_autoconfirm", config_.autoconfirm},
                                               {"phone_autoconfirm", false},
                                               {"sms_provider", ""},
                                               {"saml_enabled", false},
                                               {"anonymous_users", false}});
}

// A first pass for an unused address ends by returning the password to hash; the second pass
// validates everything again and then inserts. An address that already has an account needs no
// hash and is answered in whichever pass finds it. The outcomes are a session, an unconfirmed user
// with a code on its way, or an answer of the same form for an address already confirmed.
AuthAnswer AuthService::signup(const HttpRequest& r, const PasswordWork* done) {
    if (!done && !signinAllowed(r)) return overRate(r);
    const auto body = bodyObject(r);
    if (!body) return badJson(r);
    const QJsonObject& b = *body;
    // A missing field or one of another JSON type reads as an empty string, so it is refused by
    // the checks below instead of needing a test of its own.
    const QString email = b.value("email").toString().trimmed().toLower();
    const QString password = b.value("password").toString();
    if (!validEmail(email))
        return fail(r, 400, QStringLiteral("validation_failed"),
                    QStringLiteral("Unable to validate email address: invalid format"));
    if (password.isEmpty())
        return fail(r, 422, QStringLiteral("validation_failed"),
                    QStringLiteral("Signup requires a valid password"));
    if (auto refused = refusedPassword(r, password)) return *refused;
    // Anything but an object turns into {}, so the jsonb column receives an object whatever the
    // client sent.
    const QString dataJson = QString::fromUtf8(toJson(b.value("data").toObject()));

    Transaction t(db_);
    // Holds the account's row until the transaction ends. With no row there is nothing to hold, so
    // two sign-ups of a new address can both get past this point; the insert below settles which
    // one creates the account. It is a lambda because the loser has to look again.
    const auto holdAddress = [&] {
        return db_.exec(QStringLiteral("SELECT id, email_confirmed_at IS NOT NULL FROM auth.users "
                                       "WHERE lower(email) = $1 FOR UPDATE"),
                        {p(email)});
    };
    Result existing = holdAddress();
    std::optional<QString> created;
    if (existing.rows() == 0) {
        // A new account: its password is hashed away from the workers, and the sign-up then
        // comes back here to find the address as it is by then.
        if (!done) return PasswordWork::toHash(password);
        // ON CONFLICT DO NOTHING returns no id when the address was taken meanwhile, which leaves
        // `created` empty and sends the request down the path of an existing account instead of
        // failing it.
        created = db_.scalar(
            QStringLiteral(
                "INSERT INTO auth.users (email, encrypted_password, raw_user_meta_data, "
                "raw_app_meta_data, email_confirmed_at) VALUES ($1, $2, "
                "$3::jsonb, '{\"provider\":\"email\",\"providers\":[\"email\"]}', "
                "CASE WHEN $4::boolean THEN now() END) ON CONFLICT DO NOTHING RETURNING id"),
            {p(email), p(done->hashed), p(dataJson), p(config_.autoconfirm)});
        // Another sign-up of the address made its row first and this one waited for it: it is
        // a sign-up again, and takes nothing of the other's row but what that path gives.
        if (!created) existing = holdAddress();
        // The insert met a conflict and yet there is no row to hold, for instance because it was
        // deleted in between. Without this check the code below would read row 0 of an empty
        // result.
        if (!created && existing.rows() == 0)
            return fail(r, 500, QStringLiteral("unexpected_failure"),
                        QStringLiteral("Database error saving new user"));
    }
    // Reached by an address that had an account from the start and by one that lost the race
    // above; both hold the row in `existing`.
    if (!created) {
        const QString id = existing.text(0, 0);
        if (existing.boolean(0, 1)) {
            // Confirmed address: an obfuscated user with no identities tells nothing away.
            t.commit();
            // Starting from the real account's JSON gives the answer the same keys as that of a
            // new sign-up. The values below then replace its id, identities, metadata and dates,
            // with null where an unconfirmed account has no date yet.
            QJsonObject fake = userJson(id);
            const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
            fake.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
            fake.insert("identities", QJsonArray());
            fake.insert("user_metadata", QJsonObject());
            fake.insert("created_at", stamp);
            fake.insert("updated_at", stamp);
            fake.insert("email_confirmed_at", QJsonValue());
            fake.insert("confirmed_at", QJsonValue());
            fake.insert("last_sign_in_at", QJsonValue());
            return HttpResponse::json(200, fake);
        }
        // A request that comes too soon leaves before the update below, so the account's data
        // keeps matching the sign-up whose code is still live.
        if (!sendCode(id, email, QStringLiteral("signup")))
            return fail(r, 429, QStringLiteral("over_email_send_rate_limit"),
                        QStringLiteral("For security purposes, you can only request this after %1 "
                                       "seconds.")
                            .arg(config_.emailInterval));
        // The live code is this sign-up's, and so is the account's data (the name its owner
        // typed, when she is the one who reads the code). Its password is not taken: the second
        // code leaves the account with none once it is confirmed (a migration's trigger does
        // it, as on the hosted service, which keeps the first sign-up's data as well; the app
        // sends her name again with her password).
        db_.exec(QStringLiteral("UPDATE auth.users SET raw_user_meta_data = $2::jsonb, "
                                "updated_at = now() WHERE id = $1"),
                 {p(id), p(dataJson)});
        t.commit();
        return HttpResponse::json(200, userJson(id));
    }
    const QString id = *created;
    // For the e-mail provider the provider's id is the account's own. It is passed twice because a
    // PostgreSQL parameter has a single type: $1 serves as the account's key and $4 as text.
    // email_verified starts as the autoconfirm setting, and verify turns it true later.
    db_.exec(QStringLiteral(
                 "INSERT INTO auth.identities (user_id, provider, provider_id, identity_data) "
                 "VALUES ($1, 'email', $4::text, jsonb_build_object('sub', $4::text, "
                 "'email', $2::text, 'email_verified', $3::boolean, 'phone_verified', false))"),
             {p(id), p(email), p(config_.autoconfirm), p(id)});
    // With autoconfirm there is no code to wait for, so the sign-up answers with a session right
    // away; otherwise it answers with the bare user.
    if (config_.autoconfirm) {
        QJsonObject session = issueSession(id, QStringLiteral("password"));
        t.commit();
        return HttpResponse::json(200, session);
    }
    // The result can be ignored: the account was created in this same transaction, so it has no
    // earlier code that could make this one too soon.
    sendCode(id, email, QStringLiteral("signup"));
    t.commit();
    return HttpResponse::json(200, userJson(id));
}

// The first pass reads the stored hash and returns it as work; the second takes the result, holds
// the account and issues the session only if the hash is still the one that was checked. An
// unknown address, an account without a password and a wrong password share one answer, so the
// caller cannot tell them apart by it.
AuthAnswer AuthService::passwordGrant(const HttpRequest& r, const QJsonObject& b,
                                      const PasswordWork* done) {
    const QString email = b.value("email").toString().trimmed().toLower();
    const QString password = b.value("password").toString();
    const auto refused = [&] {
        return fail(r, 400, QStringLiteral("invalid_credentials"),
                    QStringLiteral("Invalid login credentials"));
    };
    // No password that long can be set, and bcrypt would compare only its first 72 bytes.
    if (password.toUtf8().size() > kMaxPasswordBytes) return refused();
    // The condition on encrypted_password also drops NULL, since NULL <> '' is not true; an
    // account made through a provider, which has no password, is refused like an unknown address.
    if (!done) {
        // The slow hash is checked away from the workers and before the account's row is held,
        // so that sign-ins of one account hash side by side.
        Result u = db_.exec(QStringLiteral("SELECT id, encrypted_password FROM auth.users WHERE "
                                           "lower(email) = $1 AND encrypted_password <> ''"),
                            {p(email)});
        if (u.rows() == 0) return refused();
        // The work carries the account's id and the hash that was read. The second pass uses both,
        // so it judges the account that was checked even if the address has moved to another one.
        return PasswordWork::toCheck(password, u.text(0, 1), u.text(0, 0));
    }
    if (!done->matches) return refused();
    Transaction t(db_);
    // Then the row is held as a writer holds it, since the session writes to it: sign-ins and
    // password changes of one account take turns in the order they came (shared holds
    // deadlocked two sign-ins, and their stream kept a password change waiting). One that comes
    // after a password change is judged by the new password, checked again away from the
    // workers with the row let go meanwhile; the change ends the session of one before it.
    Result held = db_.exec(
        QStringLiteral("SELECT email_confirmed_at IS NOT NULL, coalesce(encrypted_password, '') "
                       "FROM auth.users WHERE id = $1 FOR NO KEY UPDATE"),
        {p(done->account)});
    if (held.rows() == 0) return refused();
    // Hashes are compared, not passwords: a difference means that a change was committed between
    // the check and the hold. An emptied password is refused at once. Otherwise the new hash goes
    // back to be checked, up to the limit of three: work at round 2 returns as round 3, and work
    // at round 3 is refused.
    if (held.text(0, 1) != *done->stored) {
        if (held.text(0, 1).isEmpty() || done->rounds >= kPasswordRounds) return refused();
        PasswordWork again = *done;
        again.stored = held.text(0, 1);
        // The earlier match belongs to the old hash, so it is cleared; leaving it would let the
        // old password sign in if the new check did not overwrite it.
        again.matches = false;
        ++again.rounds;
        return again;
    }
    // Tested after the password, so that only someone who gave the right one learns that the
    // address is still unconfirmed.
    if (!held.boolean(0, 0))
        return fail(r, 400, QStringLiteral("email_not_confirmed"),
                    QStringLiteral("Email not confirmed"));
    QJsonObject session = issueSession(done->account, QStringLiteral("password"));
    t.commit();
    return HttpResponse::json(200, session);
}

// Chooses among four grants by the query's grant_type; the body holds the credentials. Only the
// password grant can return work and spends the sign-in budget, and it does so before the body is
// read, so malformed attempts count as well. Each grant commits its own transaction.
AuthAnswer AuthService::token(const HttpRequest& r, const PasswordWork* done) {
    const QString grant = r.queryValue(QStringLiteral("grant_type"));
    if (grant == "password" && !done && !signinAllowed(r)) return overRate(r);
    const auto body = bodyObject(r);
    if (!body) return badJson(r);
    const QJsonObject& b = *body;
    if (grant == "password") return passwordGrant(r, b, done);
    if (grant == "refresh_token") {
        const QString refresh = b.value("refresh_token").toString();
        Transaction t(db_);
        // The session is held before its token, in the order of whoever ends sessions (a
        // sign-out, a new password: the session, then its tokens with it); holding the token
        // first deadlocked the two.
        db_.exec(QStringLiteral("SELECT 1 FROM auth.sessions WHERE id = (SELECT session_id FROM "
                                "auth.refresh_tokens WHERE token_hash = $1) FOR NO KEY UPDATE"),
                 {p(sha256Hex(refresh.toUtf8()))});
        // The statement above only takes the session's lock; this one reads the token and holds
        // it, so two refreshes with the same token see each other's result. The last column says
        // whether it was replaced within the reuse interval: true at 4 seconds, false at 25, and
        // false through coalesce for a token never revoked.
        Result row = db_.exec(
            QStringLiteral("SELECT rt.session_id, rt.revoked, s.user_id, s.amr, "
                           "  coalesce(rt.revoked_at > now() - make_interval(secs => $2), false) "
                           "FROM auth.refresh_tokens rt "
                           "JOIN auth.sessions s ON s.id = rt.session_id "
                           "WHERE rt.token_hash = $1 FOR UPDATE OF rt"),
            {p(sha256Hex(refresh.toUtf8())), p(qint64(kRefreshReuseInterval))});
        // The inner join means that a token whose session is gone also counts as not found.
        if (refresh.isEmpty() || row.rows() == 0)
            return fail(r, 400, QStringLiteral("refresh_token_not_found"),
                        QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
        const QString session = row.text(0, 0);
        if (row.boolean(0, 1)) {
            // Two refreshes that race (two windows, or an answer lost with a dropped
            // connection) reuse the token just replaced: within the interval, answer with the
            // session's current token, as the hosted service does.
            if (row.boolean(0, 4)) {
                // If no live replacement is found, control falls through to ending the session,
                // just as for a token that comes back after the interval.
                if (const auto current = liveSuccessor(refresh, session)) {
                    // Nothing rotates here. Both racing requests receive the same refresh token,
                    // so whichever answer the client keeps, it holds the live one.
                    QJsonObject out = sessionFor(row.text(0, 2), session, row.text(0, 3), *current);
                    t.commit();
                    return HttpResponse::json(200, out);
                }
            }
            // A used token coming back later means it leaked: end the whole session.
            db_.exec(QStringLiteral("DELETE FROM auth.sessions WHERE id = $1"), {p(session)});
            // The answer is an error, but the deletion has to last, so the transaction is
            // committed before returning.
            t.commit();
            return fail(r, 400, QStringLiteral("refresh_token_already_used"),
                        QStringLiteral("Invalid Refresh Token: Already Used"));
        }
        // From here the token is spent: revoked_at starts the interval in which a duplicate is
        // still answered. The revocation and the insert of the replacement share one transaction;
        // apart, a failure between them would leave the session without a live token.
        db_.exec(QStringLiteral("UPDATE auth.refresh_tokens SET revoked = true, revoked_at = now() "
                                "WHERE token_hash = $1"),
                 {p(sha256Hex(refresh.toUtf8()))});
        // It must be derived and not random, because liveSuccessor finds the replacement by
        // repeating this same derivation.
        const QString next = successor(refresh);
        db_.exec(QStringLiteral(
                     "INSERT INTO auth.refresh_tokens (token_hash, session_id) VALUES ($1, $2)"),
                 {p(sha256Hex(next.toUtf8())), p(session)});
        db_.exec(QStringLiteral("UPDATE auth.sessions SET refreshed_at = now() WHERE id = $1"),
                 {p(session)});
        QJsonObject out = sessionFor(row.text(0, 2), session, row.text(0, 3), next);
        t.commit();
        return HttpResponse::json(200, out);
    }
    if (grant == "id_token") {
        const QString provider = b.value("provider").toString();
        // This grant takes tokens from one provider, and only while it is enabled; another enabled
        // provider is refused here and has to go through authorize.
        if (provider != "apple" || !config_.providers.contains(provider))
            return fail(r, 400, QStringLiteral("provider_disabled"),
                        QStringLiteral("Custom OIDC provider \"%1\" not allowed").arg(provider));
        if (config_.appleKey.isEmpty())
            return fail(r, 400, QStringLiteral("provider_disabled"),
                        QStringLiteral("Apple sign-in has no verification key on this backend"));
        const JwtCheck check =
            verifyJwt(b.value("id_token").toString(), config_.appleKey, nowSeconds());
        if (!check.claims)
            return fail(r, 400, QStringLiteral("bad_oauth_callback"),
                        check.failure == JwtFailure::Expired
                            ? QStringLiteral("Unable to verify the ID token: token is expired")
                            : QStringLiteral("Unable to verify the ID token"));
        const QJsonObject c = *check.claims;
        // A token that verified can still be meant for someone else. The issuer must match, the
        // subject must not be empty and `exp` must be a number, so a token without an expiry is
        // refused. The audience is compared when one is configured; an `aud` given as an array
        // then reads as an empty string and is refused.
        if (c.value("iss").toString() != "https://appleid.apple.com" ||
            c.value("sub").toString().isEmpty() || !c.value("exp").isDouble() ||
            (!config_.appleAudience.isEmpty() &&
             c.value("aud").toString() != config_.appleAudience))
            return fail(
                r, 400, QStringLiteral("bad_oauth_callback"),
                QStringLiteral("Unable to verify the ID token: wrong issuer, audience or subject"));
        const QString nonce = b.value("nonce").toString();
        const QString claimed = c.value("nonce").toString();
        // A nonce on one side alone proves nothing, so both must be present or both absent; a
        // token that carries one cannot be used by leaving it out of the request.
        if (nonce.isEmpty() != claimed.isEmpty())
            return fail(r, 400, QStringLiteral("validation_failed"),
                        QStringLiteral(
                            "Passed nonce and nonce in id_token should either both exist or not."));
        // The request brings the nonce itself and the token its SHA-256 in hexadecimal, so the
        // first is hashed before the two are compared.
        if (!nonce.isEmpty() && !sameBytes(sha256Hex(nonce.toUtf8()), claimed.toLatin1()))
            return fail(r, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("Nonces mismatch"));
        const QString sub = c.value("sub").toString();
        const QString email = c.value("email").toString().trimmed().toLower();
        Transaction t(db_);
        // No name is passed, so an account created here starts with empty metadata. The token may
        // also lack an address; the subject is then what identifies the person.
        const QString id = externalUser(QStringLiteral("apple"), sub, email, {});
        QJsonObject session = issueSession(id, QStringLiteral("id_token"));
        t.commit();
        return HttpResponse::json(200, session);
    }
    if (grant == "pkce") {
        const QString code = b.value("auth_code").toString();
        const QString verifier = b.value("code_verifier").toString();
        if (code.isEmpty() || verifier.isEmpty())
            return fail(
                r, 400, QStringLiteral("validation_failed"),
                QStringLiteral(
                    "invalid request: both auth code and code verifier should be non-empty"));
        Transaction t(db_);
        // Deleting and reading in one statement makes the code good for a single exchange: of two
        // requests with the same code, one gets the row. user_id is set by providerPage, so a flow
        // still waiting for the person does not match. That page also resets created_at, and the
        // five minutes count from the code and not from authorize.
        Result flow = db_.exec(
            QStringLiteral(
                "DELETE FROM auth.flow_state WHERE auth_code_hash = $1 AND user_id IS NOT NULL "
                "RETURNING user_id, code_challenge, code_challenge_method, provider, "
                "created_at > now() - interval '5 minutes'"),
            {p(sha256Hex(code.toUtf8()))});
        if (flow.rows() == 0 || !flow.boolean(0, 4)) {
            // An expired code has been deleted by the query above; committing keeps it so although
            // the answer is an error.
            t.commit();
            return fail(r, 404, QStringLiteral("flow_state_not_found"),
                        QStringLiteral("invalid flow state, no valid flow state found"));
        }
        const QString challenge = flow.text(0, 1);
        // With "s256" the stored challenge is the base64url of the verifier's SHA-256, so the same
        // is computed from what the client sends now; with "plain" the verifier is the challenge
        // itself.
        const QString computed = flow.text(0, 2) == "s256"
                                     ? QString::fromLatin1(base64Url(QCryptographicHash::hash(
                                           verifier.toUtf8(), QCryptographicHash::Sha256)))
                                     : verifier;
        if (!sameBytes(computed.toLatin1(), challenge.toLatin1())) {
            t.commit(); // the code is spent either way
            return fail(
                r, 400, QStringLiteral("bad_code_verifier"),
                QStringLiteral("code challenge does not match previously saved code verifier"));
        }
        QJsonObject session = issueSession(flow.text(0, 0), QStringLiteral("oauth"));
        t.commit();
        return HttpResponse::json(200, session);
    }
    return fail(r, 400, QStringLiteral("unsupported_grant_type"),
                QStringLiteral("unsupported_grant_type"));
}

// Exchanges a mailed code for a session. The code comes either as address and digits or as its
// hash alone; both paths end with a user id, an address and a hash in `given`, and share the rest.
// Three budgets apply in turn: the client's, the one for lookups by hash, and the address's. An
// unknown address, an expired code and a wrong one all get the same answer.
HttpResponse AuthService::verify(const HttpRequest& r) {
    const auto body = bodyObject(r);
    if (!body) return badJson(r);
    const QJsonObject& b = *body;
    const QString type = b.value("type").toString();
    // A code opens only its own type: sign-up codes "signup" and the clients' "email",
    // recovery codes "recovery" and "magiclink".
    QString kind;
    if (type == "signup" || type == "email")
        kind = QStringLiteral("signup");
    else if (type == "recovery" || type == "magiclink")
        kind = QStringLiteral("recovery");
    else
        return fail(r, 400, QStringLiteral("validation_failed"),
                    QStringLiteral("Verify requires a verification type"));
    auto expired = [&] {
        return fail(r, 403, QStringLiteral("otp_expired"),
                    QStringLiteral("Token has expired or is invalid"));
    };
    auto limited = [&] { return overRate(r); };
    const double rate = config_.verifyRate;
    // Every verification spends from its client's bucket before anything is looked up.
    const ClientAddress client(r.remote);
    if (!limits_.take(QStringLiteral("verify-client:") + HashLookups::key(client), rate,
                      kVerifyPeriod))
        return limited();
    Transaction t(db_);
    QString userId;
    QString address;
    QString given;
    const bool byHash = b.contains("token_hash");
    if (byHash) {
        given = b.value("token_hash").toString();
        // A hash that matches no code names no address to count against: past its client's own
        // budget, spent above, lookups are bounded in all (see HashLookups).
        HashLookups lookups(limits_, config_.hashMissRate);
        if (!lookups.admit(client)) return limited();
        // The stored hash is itself the key, so this path learns the account and the address from
        // the database, not from the client.
        Result owner = db_.exec(
            QStringLiteral("SELECT u.id, coalesce(lower(u.email), '') FROM auth.one_time_codes c "
                           "JOIN auth.users u ON u.id = c.user_id WHERE c.code_hash = $1 LIMIT 1"),
            {p(given)});
        // An empty hash is handled as a miss. What `missed` returns decides between the usual
        // answer and the one for an exhausted budget.
        if (given.isEmpty() || owner.rows() == 0)
            return lookups.missed(client) ? expired() : limited();
        userId = owner.text(0, 0);
        address = owner.text(0, 1);
    } else {
        address = b.value("email").toString().trimmed().toLower();
        // Rebuilds the hash sendCode stored, from the address in the same lowercase form; trimming
        // forgives spaces copied along with the digits.
        given = codeHash(address, b.value("token").toString().trimmed());
    }
    // Both paths spend the same bucket of the address, so switching between digits and hash gains
    // no extra tries. With digits it is spent before the account is looked up, so an unknown
    // address runs out just as a known one does.
    if (!limits_.take(QStringLiteral("verify-address:") + address, rate, kVerifyPeriod))
        return limited();
    if (!byHash) {
        const auto owner = db_.scalar(
            QStringLiteral("SELECT id FROM auth.users WHERE lower(email) = $1"), {p(address)});
        if (!owner) return expired();
        userId = *owner;
    }
    // The account's row before its codes, in the order of whoever sends a code (a sign-up, a
    // resend, a reset): holding the code first deadlocked a sign-up sending a new one.
    db_.exec(QStringLiteral("SELECT 1 FROM auth.users WHERE id = $1 FOR NO KEY UPDATE"),
             {p(userId)});
    // Reads the codes of every kind and lets the loop choose, so a request with the wrong type
    // goes on to the miss below. The third column says whether the code is still within its
    // lifetime.
    Result code = db_.exec(
        QStringLiteral("SELECT kind, code_hash, created_at > now() - make_interval(secs => $2) "
                       "FROM auth.one_time_codes WHERE user_id = $1 FOR UPDATE"),
        {p(userId), p(qint64(config_.otpExpiry))});
    for (int i = 0; i < code.rows(); ++i) {
        if (code.text(i, 0) != kind || !code.boolean(i, 2) ||
            !sameBytes(code.bytes(i, 1), given.toLatin1()))
            continue;
        // Deleting the row makes the code work once. A code of the other kind stays and can still
        // be used.
        db_.exec(QStringLiteral("DELETE FROM auth.one_time_codes WHERE user_id = $1 AND kind = $2"),
                 {p(userId), p(kind)});
        // Either kind of code confirms the address, since both were read from its mailbox: a
        // person who recovers a password before confirming the sign-up ends up confirmed. An
        // earlier date is kept.
        db_.exec(
            QStringLiteral(
                "UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), "
                "updated_at = now() WHERE id = $1"),
            {p(userId)});
        db_.exec(QStringLiteral(
                     "UPDATE auth.identities SET identity_data = identity_data || "
                     "'{\"email_verified\": true}' WHERE user_id = $1 AND provider = 'email'"),
                 {p(userId)});
        QJsonObject session = issueSession(userId, QStringLiteral("otp"));
        t.commit();
        return HttpResponse::json(200, session);
    }
    // A miss, by whichever path and for whichever type, counts against every code of the
    // address, and a code dies after too many.
    db_.exec(
        QStringLiteral("UPDATE auth.one_time_codes SET attempts = attempts + 1 WHERE user_id = $1"),
        {p(userId)});
    // With a limit of 5, the fifth miss raises the count to 5 and this removes the code, so the
    // right digits no longer match after that.
    db_.exec(
        QStringLiteral("DELETE FROM auth.one_time_codes WHERE user_id = $1 AND attempts >= $2"),
        {p(userId), p(qint64(config_.otpAttempts))});
    // Committed although the answer is a refusal: without it the count would go back and the limit
    // would never be reached.
    t.commit();
    return expired();
}

// Sends a new sign-up code to an account that is still unconfirmed. An unknown address, a
// confirmed one and the type email_change get the same empty success with no mail sent; only a
// repeat within the interval gets a 429.
HttpResponse AuthService::resend(const HttpRequest& r) {
    const auto body = bodyObject(r);
    if (!body) return badJson(r);
    const QJsonObject& b = *body;
    const QString type = b.value("type").toString();
    const QString email = b.value("email").toString().trimmed().toLower();
    if (type != "signup" && type != "email_change")
        return fail(r, 400, QStringLiteral("validation_failed"),
                    QStringLiteral("Missing one of these types: signup, email_change"));
    if (!validEmail(email))
        return fail(r, 400, QStringLiteral("validation_failed"),
                    QStringLiteral("Unable to validate email address: invalid format"));
    Transaction t(db_);
    const auto id = db_.scalar(QStringLiteral("SELECT id FROM auth.users WHERE lower(email) = $1 "
                                              "AND email_confirmed_at IS NULL FOR UPDATE"),
                               {p(email)});
    // The order of the tests matters because sendCode writes and mails: it must run only for a
    // sign-up with an account to send to.
    if (type == "signup" && id && !sendCode(*id, email, QStringLiteral("signup")))
        return fail(
            r, 429, QStringLiteral("over_email_send_rate_limit"),
            QStringLiteral("For security purposes, you can only request this after %1 seconds.")
                .arg(config_.emailInterval));
    t.commit();
    return HttpResponse::json(200, QJsonObject{});
}

// Mails a recovery code, which verify exchanges for a session where the password can then be
// changed. Unlike resend it does not ask whether the address is confirmed. An unknown address gets
// the same empty success as a known one.
HttpResponse AuthService::recover(const HttpRequest& r) {
    const auto body = bodyObject(r);
    if (!body) return badJson(r);
    const QString email = body->value("email").toString().trimmed().toLower();
    if (!validEmail(email))
        return fail(r, 400, QStringLiteral("validation_failed"),
                    QStringLiteral("Unable to validate email address: invalid format"));
    Transaction t(db_);
    const auto id = db_.scalar(
        QStringLiteral("SELECT id FROM auth.users WHERE lower(email) = $1 FOR UPDATE"), {p(email)});
    if (id && !sendCode(*id, email, QStringLiteral("recovery")))
        return fail(
            r, 429, QStringLiteral("over_email_send_rate_limit"),
            QStringLiteral("For security purposes, you can only request this after %1 seconds.")
                .arg(config_.emailInterval));
    t.commit();
    return HttpResponse::json(200, QJsonObject{});
}

// Turns the bearer token into a user and session, or into the response to return. A valid
// signature is not enough: the account and the session must still exist, so a sign-out takes
// effect before the token expires. Nothing is held here; routes that end sessions check again in
// holdAccount once they have the locks.
std::variant<AuthUser, HttpResponse> AuthService::authenticate(const HttpRequest& r) {
    const QString bearer = bearerOf(r);
    if (bearer.isEmpty())
        return fail(r, 401, QStringLiteral("no_authorization"),
                    QStringLiteral("This endpoint requires a valid Bearer token"));
    const JwtCheck check = verifyJwt(bearer, config_.jwtSecret, nowSeconds());
    if (!check.claims)
        return fail(
            r, 403, QStringLiteral("bad_jwt"),
            check.failure == JwtFailure::Expired
                ? QStringLiteral("invalid JWT: unable to parse or verify signature, token has "
                                 "invalid claims: token is expired")
            : check.failure == JwtFailure::NotYetValid
                ? QStringLiteral("invalid JWT: unable to parse or verify signature, token has "
                                 "invalid claims: token is not valid yet")
            : check.failure == JwtFailure::BadAlgorithm
                ? QStringLiteral("invalid JWT: unable to parse or verify signature, the token's "
                                 "signing algorithm is not accepted (only HS256 is)")
                : QStringLiteral("invalid JWT: unable to parse or verify signature"));
    const QString sub = check.claims->value("sub").toString();
    const QString session = check.claims->value("session_id").toString();
    // Checked before the queries, where PostgreSQL would reject text that is not a uuid with an
    // error, and the client would get a 500 instead of this refusal.
    if (!isUuid(sub) || !isUuid(session))
        return fail(r, 403, QStringLiteral("bad_jwt"),
                    QStringLiteral("invalid claim: missing sub claim"));
    if (!db_.scalar(QStringLiteral("SELECT 1 FROM auth.users WHERE id = $1"), {p(sub)}))
        return fail(r, 403, QStringLiteral("user_not_found"),
                    QStringLiteral("User from sub claim in JWT does not exist"));
    // Asking for both ids ties the session to the token's subject; a session of another account
    // does not count.
    if (!db_.scalar(QStringLiteral("SELECT 1 FROM auth.sessions WHERE id = $1 AND user_id = $2"),
                    {p(session), p(sub)}))
        return sessionGone(r);
    return AuthUser{sub, session};
}

// Whoever ends the account's sessions (a new password, a sign-out) holds its row first: a
// session ended by the one before then changes nothing, where checking it beforehand let two
// racing password changes both pass and the later one win.
std::optional<HttpResponse> AuthService::holdAccount(const HttpRequest& r, const AuthUser& u) {
    // The account's sessions first: requests of the account under way finish, and none starts,
    // before a session it ends is gone (local/10_auth.sql). Taken after the row, it would
    // deadlock with a request of the account that waits for the row (a key it references).
    db_.exec(QStringLiteral("SELECT pg_advisory_xact_lock(auth.session_lock($1))"), {p(u.id)});
    // This lock and the advisory one last until the transaction ends, so the caller must have
    // opened its Transaction before calling and do its writes in it. The session is looked up
    // after both, when nobody else going through here can end it.
    db_.exec(QStringLiteral("SELECT 1 FROM auth.users WHERE id = $1 FOR UPDATE"), {p(u.id)});
    if (!db_.scalar(QStringLiteral("SELECT 1 FROM auth.sessions WHERE id = $1 AND user_id = $2"),
                    {p(u.sessionId), p(u.id)}))
        return sessionGone(r);
    return std::nullopt;
}

HttpResponse AuthService::user(const HttpRequest& r) {
    auto who = authenticate(r);
    if (auto* e = std::get_if<HttpResponse>(&who)) return *e;
    return HttpResponse::json(200, userJson(std::get<AuthUser>(who).id));
}

// Changes the password, the metadata or both. A new password takes two passes: the first returns
// the work with the hash read so far, the second holds the account and writes only if that hash is
// still current. The caller is authenticated in both passes, so a session ended while the hash was
// being worked out stops the change.
AuthAnswer AuthService::updateUser(const HttpRequest& r, const PasswordWork* done) {
    auto who = authenticate(r);
    if (auto* e = std::get_if<HttpResponse>(&who)) return *e;
    const AuthUser caller = std::get<AuthUser>(who);
    const QString id = caller.id;
    const auto body = bodyObject(r);
    if (!body) return badJson(r);
    const QJsonObject& b = *body;
    // An empty address, or a value that is not a string, passes and is ignored, so a client may
    // send the field without asking for a change.
    if (b.contains("email") && !b.value("email").toString().isEmpty())
        return fail(
            r, 422, QStringLiteral("feature_not_available"),
            QStringLiteral("Changing the e-mail address is not offered by the local backend"));
    // Presence decides, not content: a password sent as null or "" reads as empty and is refused
    // as too short, instead of being skipped in silence.
    const bool newPassword = b.contains("password");
    const QString password = b.value("password").toString();
    if (newPassword) {
        if (auto refused = refusedPassword(r, password)) return *refused;
        // Whether it is the account's password already, and its hash, are worked out away from
        // the workers before the row is held.
        if (!done)
            return PasswordWork::toChange(
                password,
                db_.scalar(QStringLiteral("SELECT coalesce(encrypted_password, '') FROM "
                                          "auth.users WHERE id = $1"),
                           {p(id)})
                    .value_or(QString()),
                id);
    }
    Transaction t(db_);
    if (auto ended = holdAccount(r, caller)) return *ended;
    if (newPassword) {
        const QString current =
            db_.scalar(QStringLiteral("SELECT coalesce(encrypted_password, '') FROM auth.users "
                                      "WHERE id = $1"),
                       {p(id)})
                .value_or(QString());
        // Another change came first: this one is judged against it, worked out again.
        if (current != *done->stored) {
            // The three rounds end here in a 409, where passwordGrant answers as for a wrong
            // password: this caller is already signed in and can be told what happened.
            if (done->rounds >= kPasswordRounds)
                return fail(r, 409, QStringLiteral("conflict"),
                            QStringLiteral("The password changed meanwhile; try again."));
            PasswordWork again = PasswordWork::toChange(password, current, id);
            // toChange makes new work, so the count has to be carried over by hand; otherwise a
            // steady stream of changes could send this request back without end.
            again.rounds = done->rounds + 1;
            return again;
        }
        // Judged after the hash proved current, so the comparison is with the password the account
        // has now and not with one already replaced.
        if (done->matches)
            return fail(r, 422, QStringLiteral("same_password"),
                        QStringLiteral("New password should be different from the old password."));
        db_.exec(QStringLiteral("UPDATE auth.users SET encrypted_password = $2, "
                                "updated_at = now() WHERE id = $1"),
                 {p(id), p(done->hashed)});
        // As the hosted service does: whoever knew the old password is signed out everywhere
        // but here.
        db_.exec(QStringLiteral("DELETE FROM auth.sessions WHERE user_id = $1 AND id <> $2"),
                 {p(id), p(caller.sessionId)});
    }
    // `||` merges at the top level: {"a":1,"b":2} with {"b":3} gives {"a":1,"b":3}. Keys not sent
    // stay, a nested object is replaced whole, and a null is stored as a value, not taken as a
    // removal. It runs in the same transaction as the password, so both changes hold or neither
    // does.
    if (b.value("data").isObject())
        db_.exec(QStringLiteral(
                     "UPDATE auth.users SET raw_user_meta_data = raw_user_meta_data || $2::jsonb, "
                     "updated_at = now() WHERE id = $1"),
                 {p(id), p(QString::fromUtf8(toJson(b.value("data"))))});
    t.commit();
    return HttpResponse::json(200, userJson(id));
}

HttpResponse AuthService::logout(const HttpRequest& r) {
    auto who = authenticate(r);
    if (auto* e = std::get_if<HttpResponse>(&who)) return *e;
    const AuthUser u = std::get<AuthUser>(who);
    // Leaving the scope out ends all the sessions of the account, this one included. A scope that
    // is present but empty is not the default: it matches no case below and is refused.
    const QString scope = r.hasQuery("scope") ? r.queryValue("scope") : QStringLiteral("global");
    Transaction t(db_);
    // Held before the scope is looked at, so an unsupported scope leaves with the transaction
    // uncommitted and no session ended.
    if (auto ended = holdAccount(r, u)) return *ended;
    if (scope == "local")
        db_.exec(QStringLiteral("DELETE FROM auth.sessions WHERE id = $1"), {p(u.sessionId)});
    else if (scope == "others")
        db_.exec(QStringLiteral("DELETE FROM auth.sessions WHERE user_id = $1 AND id <> $2"),
                 {p(u.id), p(u.sessionId)});
    else if (scope == "global")
        db_.exec(QStringLiteral("DELETE FROM auth.sessions WHERE user_id = $1"), {p(u.id)});
    else
        return fail(r, 400, QStringLiteral("validation_failed"),
                    QStringLiteral("Unsupported logout scope \"%1\"").arg(scope));
    t.commit();
    return HttpResponse::empty(204);
}

// Returns the address itself when an entry allows it and an empty string otherwise. An entry
// matches exactly unless it ends in *, which makes the rest a prefix: "app:*" allows "app:login",
// while "app:" allows only itself.
QString AuthService::redirectAllowed(const QString& address) const {
    for (const QString& allowed : config_.redirects)
        if (address == allowed || (allowed.endsWith('*') && address.startsWith(allowed.chopped(1))))
            return address;
    return {};
}

// Starts a sign-in with a provider. The address to return to and the challenge are checked now and
// stored with the flow; the browser carries on with the flow's id alone, so it cannot change them
// on the way.
HttpResponse AuthService::authorize(const HttpRequest& r) {
    const QString provider = r.queryValue("provider");
    if (!config_.providers.contains(provider))
        return fail(r, 400, QStringLiteral("validation_failed"),
                    QStringLiteral("Unsupported provider: provider is not enabled"));
    const QString to = redirectAllowed(r.queryValue("redirect_to"));
    if (to.isEmpty())
        return fail(r, 400, QStringLiteral("validation_failed"),
                    QStringLiteral("redirect_to is not an allowed address"));
    const QString challenge = r.queryValue("code_challenge");
    QString method = r.queryValue("code_challenge_method").toLower();
    if (method.isEmpty()) method = QStringLiteral("plain");
    // 43 is the length of a SHA-256 in base64url: 32 bytes make 43 characters without padding. A
    // plain challenge is the verifier itself and has the same range, 43 to 128.
    if (challenge.size() < 43 || challenge.size() > 128 || (method != "s256" && method != "plain"))
        return fail(r, 400, QStringLiteral("validation_failed"),
                    QStringLiteral("PKCE flow requires code_challenge and code_challenge_method"));
    const QString flow = *db_.scalar(
        QStringLiteral(
            "INSERT INTO auth.flow_state (provider, code_challenge, code_challenge_method, "
            "redirect_to) VALUES ($1, $2, $3, $4) RETURNING id"),
        {p(provider), p(challenge), p(method), p(to)});
    return redirect(config_.url + "/auth/v1/_local/proveedor?flujo=" + flow);
}

// Stands in for the provider's own sign-in page: asks for an address (or takes ?correo= at
// once), signs that person in with the provider and sends the browser back with a code.
HttpResponse AuthService::providerPage(const HttpRequest& r) {
    QUrlQuery form;
    // Forms send a space as +, which QUrlQuery leaves as it is, so it is replaced before decoding:
    // "Ana+Ruiz" becomes "Ana Ruiz". A real plus arrives as %2B and is decoded later, untouched by
    // this.
    if (r.method == "POST") form.setQuery(QString::fromUtf8(r.body).replace('+', ' '));
    // PostgreSQL text cannot hold a NUL character, so such input is refused before it reaches a
    // query.
    for (const auto& [name, v] : form.queryItems(QUrl::FullyDecoded))
        if (hasNul(name) || hasNul(v))
            return html(400, QStringLiteral("<!doctype html><p>Solicitud no válida.</p>"));
    // A posted field wins over the query's. This lets the form's answer and an address given
    // directly in the query go through the same code.
    auto value = [&](const QString& k) {
        const QString v = form.queryItemValue(k, QUrl::FullyDecoded);
        return v.isEmpty() ? r.queryValue(k) : v;
    };
    const QString flow = value("flujo");
    // Besides sparing the query a malformed uuid, this check covers the form below, which inserts
    // the flow's id into the page without escaping it.
    if (!isUuid(flow))
        return html(
            400, QStringLiteral("<!doctype html><p>Solicitud de inicio de sesión no válida.</p>"));
    Transaction t(db_);
    // A flow is finished once: user_id must still be empty, and the hold makes two submissions of
    // the same form take turns, so the second finds it set and is told that the request expired.
    // The ten minutes count from authorize.
    Result state = db_.exec(
        QStringLiteral("SELECT provider, redirect_to FROM auth.flow_state WHERE id = $1 "
                       "AND user_id IS NULL AND created_at > now() - interval '10 minutes' "
                       "FOR UPDATE"),
        {p(flow)});
    if (state.rows() == 0)
        return html(
            400,
            QStringLiteral("<!doctype html><p>Esta solicitud de inicio de sesión ya venció.</p>"));
    const QString provider = state.text(0, 0);
    const QString email = value("correo").trimmed().toLower();
    const QString name = value("nombre").trimmed();
    // A missing or malformed address shows the form and is not an error. Nothing has been written
    // by then, so the flow stays open for the submission that follows.
    if (!validEmail(email)) {
        const QString title =
            provider == "apple" ? QStringLiteral("Apple") : QStringLiteral("Google");
        return html(
            200, QStringLiteral(
                     "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\">"
                     "<title>Iniciar sesión con %1 (local)</title></head><body>"
                     "<h1>Iniciar sesión con %1</h1><p>Proveedor de prueba del backend local.</p>"
                     "<form method=\"post\"><input type=\"hidden\" name=\"flujo\" value=\"%2\">"
                     "<label>Correo <input name=\"correo\" type=\"email\" required></label> "
                     "<label>Nombre <input name=\"nombre\"></label> "
                     "<button type=\"submit\">Continuar</button></form></body></html>")
                     .arg(title.toHtmlEscaped(), flow));
    }
    // The identity's id is built from the address, so signing in again with the same one reaches
    // the same identity and account.
    const QString id = externalUser(provider, QStringLiteral("local-") + email, email, name);
    const QString code = randomToken(32);
    // Setting user_id closes the flow to this page and opens it to the pkce grant, which looks for
    // the code's hash. Resetting created_at gives the client the full five minutes for the
    // exchange, however long the person took with the form.
    db_.exec(QStringLiteral(
                 "UPDATE auth.flow_state SET user_id = $2, auth_code_hash = $3, created_at = now() "
                 "WHERE id = $1"),
             {p(flow), p(id), p(sha256Hex(code.toUtf8()))});
    // Committed before the browser is sent back, so the code can be found as soon as the client
    // tries to exchange it.
    t.commit();
    QUrl back(state.text(0, 1));
    // Starts from the query the return address already has, so its own parameters survive and the
    // code is added after them.
    QUrlQuery q(back);
    q.addQueryItem(QStringLiteral("code"), code);
    back.setQuery(q);
    return redirect(back.toString());
}

} // namespace backend
