/*
 * Signs users in and out against the auth service and keeps the session in the client's
 * SessionStorage. Awaited requests go through call(), which builds them with request() and hands
 * the answer to authJson(), where a failing status becomes an AuthError. AuthClient holds no copy
 * of the session: it reads the storage again each time, which is why load() comes before those
 * reads in the coroutines. session() returns the stored session or renews it through refreshed(),
 * where callers with the same storage and key share one request. A browser sign-in pairs
 * oauthSignIn() with sessionFromUrl() through a stored verifier.
 */
#include "MusicData/supabase/Auth.h"

#include "MusicData/supabase/Client.h"
#include "MusicData/supabase/Errors.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <qcoro/qcorosignal.h>

#include <atomic>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace supabase {

namespace {

// In seconds, the unit expires_at is kept in.
qint64 now() {
    return QDateTime::currentSecsSinceEpoch();
}

// Absent, null and non-text values all read as none. authJson() relies on this to pass over a
// numeric "code".
std::optional<QString> optionalText(const QJsonObject& json, const char* key) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    return std::nullopt;
}

// Throws a DecodeError naming the field when it is absent or not text; an empty text passes.
QString requiredText(const QJsonObject& json, const char* key) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isString()) throw DecodeError(u"auth"_s, QString::fromLatin1(key));
    return v.toString();
}

QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// 64 random bytes become 86 characters without padding, within the 43 to 128 that PKCE allows for
// a verifier.
QString newVerifier() {
    QByteArray bytes(64, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(base64Url(bytes));
}

// The project ref is the first label of the host, as the hosted clients name their key.
QString storageKeyFor(const QUrl& url) {
    // A host "abc.example.com" gives "sb-abc-auth-token". Hosts that share their first label
    // therefore share the key within one storage.
    return u"sb-%1-auth-token"_s.arg(url.host().section(QLatin1Char('.'), 0, 0));
}

// One refresh under way for a stored session. Callers that find one wait for it instead of
// spending the refresh token a second time.
class Flight : public QObject {
    Q_OBJECT
public:
    // Tells a late caller that done() has already been emitted, so that it does not wait for a
    // signal that will not come again.
    bool finished = false;
    std::optional<Session> result;
    std::exception_ptr error;

    // Valid once the flight has finished: by then either the error or the result is set. Each
    // caller gets the same session or the same exception.
    Session take() const {
        if (error) std::rethrow_exception(error);
        return *result;
    }

Q_SIGNALS:
    void done();
};

using FlightKey = std::pair<const void*, QString>;

// Process-wide and keyed by storage and storage key, so separate clients over one storage find
// each other's refresh. The lock covers the map alone and is released before anything is awaited.
struct Flights {
    QMutex lock;
    QHash<FlightKey, std::shared_ptr<Flight>> running;
};

Flights& flights() {
    static Flights f;
    return f;
}

// Counts the refresh requests of the whole process, failed ones included.
std::atomic<int> refreshCount{0};

// Named, not literal: g++ 12 rejects string literals converted inside co_await expressions.
const QByteArray getMethod = QByteArrayLiteral("GET");
const QByteArray putMethod = QByteArrayLiteral("PUT");
const QByteArray postMethod = QByteArrayLiteral("POST");

QList<std::pair<QString, QString>> grant(const QString& type) {
    return {{u"grant_type"_s, type}};
}

// Sends a request nobody awaits and gives up on its answer after `bound`. Touches nothing but
// its own frame once the request has gone: the HTTP session aborts it when it goes.
QCoro::Task<> tellInBackground(HttpClient* http, HttpRequest request,
                               std::chrono::milliseconds bound) {
    const CancelToken cancel = Cancellation::create();
    // The token is also the timer's context object: if it is destroyed first the timer does not
    // fire, so the raw pointer cannot dangle.
    QTimer::singleShot(bound, cancel.get(), [c = cancel.get()] { c->cancel(); });
    try {
        co_await http->send(std::move(request), cancel);
    } catch (...) {
        // Nobody waits for the answer.
    }
}

} // namespace

// Only the id is required. A missing or malformed optional field leaves its member unset or empty
// instead of failing the whole user.
User User::fromJson(const QJsonObject& json) {
    User u;
    u.id = requiredText(json, "id");
    u.email = optionalText(json, "email");
    // An empty address counts as no address, so callers have one case to test.
    if (u.email && u.email->isEmpty()) u.email.reset();
    const QJsonValue identities = json.value(QLatin1String("identities"));
    // An absent list leaves identities unset, which stays distinct from an empty list sent by the
    // service.
    if (identities.isArray()) {
        QList<Identity> list;
        for (const QJsonValue& v : identities.toArray()) {
            const QJsonObject o = v.toObject();
            Identity i;
            // Prefers "identity_id", then "id", then an empty text.
            i.id =
                optionalText(o, "identity_id").value_or(optionalText(o, "id").value_or(QString()));
            i.provider = optionalText(o, "provider").value_or(QString());
            list.append(i);
        }
        u.identities = list;
    }
    u.userMetadata = json.value(QLatin1String("user_metadata")).toObject();
    u.appMetadata = json.value(QLatin1String("app_metadata")).toObject();
    return u;
}

// Takes the JSON by value because it may add "expires_at" to it. The amended object is kept whole
// in the session and is what saveSession() writes, so fields not parsed here survive storage.
Session Session::fromJson(QJsonObject json) {
    Session s;
    s.accessToken = requiredText(json, "access_token");
    s.refreshToken = requiredText(json, "refresh_token");
    const QJsonValue user = json.value(QLatin1String("user"));
    if (!user.isObject()) throw DecodeError(u"auth"_s, u"user"_s);
    s.user = User::fromJson(user.toObject());
    const QJsonValue at = json.value(QLatin1String("expires_at"));
    // An absolute expiry wins over a relative one when both are present.
    if (at.isDouble()) {
        s.expiresAt = qint64(at.toDouble());
    } else {
        const QJsonValue in = json.value(QLatin1String("expires_in"));
        if (!in.isDouble()) throw DecodeError(u"auth"_s, u"expires_in"_s);
        // With the clock at 1000 and "expires_in" 3600 the expiry is 4600. It is written back into
        // the JSON, since a session read from storage later would otherwise count its 3600 seconds
        // from the time of reading.
        s.expiresAt = now() + qint64(in.toDouble());
        json.insert(u"expires_at"_s, double(s.expiresAt));
    }
    s.json = std::move(json);
    return s;
}

// Turns an answer into its JSON object or throws: AuthError for a status outside 200 to 299,
// DecodeError for a success whose body is not an object. An error body that is not JSON reads as
// an empty object, so the AuthError still carries the status.
QJsonObject authJson(const HttpResponse& response) {
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    const QJsonObject body = doc.object();
    if (response.status < 200 || response.status > 299) {
        // Both shapes: {"code": "<error_code>", "message"} with the API version header,
        // {"code": <status>, "error_code", "msg"} without, and OAuth's {"error",
        // "error_description"}.
        QString message;
        // The first text that is not empty wins, from the most specific key to the bare OAuth
        // error.
        for (const char* key : {"msg", "message", "error_description", "error"}) {
            if (const auto v = optionalText(body, key); v && !v->isEmpty()) {
                message = *v;
                break;
            }
        }
        // "error_code" goes before "code", which may be the numeric status. For {"code": 400,
        // "error_code": "user_banned"} the result is "user_banned"; with the number alone the
        // search moves on to the header and then to "error".
        QString code = optionalText(body, "error_code").value_or(QString());
        if (code.isEmpty()) code = optionalText(body, "code").value_or(QString());
        if (code.isEmpty()) code = QString::fromLatin1(response.header("x-sb-error-code"));
        if (code.isEmpty()) code = optionalText(body, "error").value_or(QString());
        throw AuthError(message, code, response.status);
    }
    // A success without a body is valid, as for a logout. A caller that needs fields fails later,
    // when it parses the empty object.
    if (response.body.trimmed().isEmpty()) return {};
    if (!doc.isObject()) throw DecodeError(u"auth"_s, QString());
    return body;
}

AuthClient::AuthClient(Client& client)
    : client_(client)
    , storageKey_(storageKeyFor(client.url())) {}

AuthClient::~AuthClient() = default;

QUrl AuthClient::endpoint(const QString& path, const Query& query) const {
    QUrl url = client_.authUrl();
    url.setPath(url.path() + QLatin1Char('/') + path);
    if (!query.isEmpty()) {
        QByteArray text;
        for (const auto& [k, v] : query) {
            if (!text.isEmpty()) text += '&';
            text += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
        }
        url.setQuery(QString::fromLatin1(text), QUrl::StrictMode);
    }
    return url;
}

// Without a user's token the client's key also serves as the bearer. Without a body no
// Content-Type is sent.
HttpRequest AuthClient::request(const QByteArray& method, const QString& path,
                                const std::optional<QJsonObject>& body, const Query& query,
                                const std::optional<QString>& token) const {
    HttpRequest request;
    request.method = method;
    request.url = endpoint(path, query);
    request.headers.append({QByteArrayLiteral("apikey"), client_.key().toUtf8()});
    request.headers.append(
        {QByteArrayLiteral("Authorization"), "Bearer " + token.value_or(client_.key()).toUtf8()});
    request.headers.append({QByteArrayLiteral("X-Supabase-Api-Version"), "2024-01-01"});
    if (body) {
        request.headers.append({QByteArrayLiteral("Content-Type"), "application/json"});
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    return request;
}

// Parameters are taken by value because they must live in the coroutine's frame across the
// suspension. Exceptions from the HTTP client pass through unchanged; bad answers throw from
// authJson().
QCoro::Task<QJsonObject> AuthClient::call(QByteArray method, QString path,
                                          std::optional<QJsonObject> body, Query query,
                                          std::optional<QString> token, CancelToken cancel) {
    const HttpResponse response =
        co_await client_.http().send(request(method, path, body, query, token), std::move(cancel));
    co_return authJson(response);
}

// Without a storage this does nothing and get() finds nothing: a sign-in still returns its
// session, but the client does not remember it.
void AuthClient::put(const QString& key, const QByteArray& value) {
    if (SessionStorage* storage = client_.storage()) storage->store(key, value);
}

std::optional<QByteArray> AuthClient::get(const QString& key) const {
    SessionStorage* storage = client_.storage();
    return storage ? storage->retrieve(key) : std::nullopt;
}

void AuthClient::drop(const QString& key) {
    if (SessionStorage* storage = client_.storage()) storage->remove(key);
}

void AuthClient::saveSession(const Session& session) {
    put(storageKey_, QJsonDocument(session.json).toJson(QJsonDocument::Compact));
}

void AuthClient::removeSession() {
    drop(storageKey_);
}

// A storage that throws, broken JSON and missing fields all read as signed out. The expiry is not
// looked at here, so the result may be stale; session() is the one that checks it.
std::optional<Session> AuthClient::currentSession() const {
    std::optional<QByteArray> stored;
    try {
        stored = get(storageKey_);
    } catch (...) {
        return std::nullopt;
    }
    if (!stored) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*stored);
    if (!doc.isObject()) return std::nullopt;
    try {
        return Session::fromJson(doc.object());
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// An answer with an access token is a full session and is stored. Otherwise it is a bare user, as
// after a sign-up that still awaits confirmation, and any stored session is left alone.
AuthResponse AuthClient::keep(const QJsonObject& json) {
    AuthResponse r;
    if (json.contains(QLatin1String("access_token"))) {
        r.session = Session::fromJson(json);
        saveSession(*r.session);
    } else {
        r.user = User::fromJson(json);
    }
    return r;
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, QJsonObject data) {
    QJsonObject body{{u"email"_s, email}, {u"password"_s, password}};
    if (!data.isEmpty()) body.insert(u"data"_s, data);
    const QJsonObject json = co_await call(postMethod, u"signup"_s, body);
    co_return keep(json);
}

// The answer is parsed before anything is saved, so a refused or malformed one leaves the earlier
// session in place.
QCoro::Task<Session> AuthClient::signInWithPassword(QString email, QString password,
                                                    CancelToken cancel) {
    const QJsonObject body{{u"email"_s, email}, {u"password"_s, password}};
    const QJsonObject json = co_await call(postMethod, u"token"_s, body, grant(u"password"_s),
                                           std::nullopt, std::move(cancel));
    Session s = Session::fromJson(json);
    saveSession(s);
    co_return s;
}

QCoro::Task<Session> AuthClient::signInWithIdToken(QString provider, QString idToken,
                                                   std::optional<QString> nonce) {
    QJsonObject body{{u"provider"_s, provider}, {u"id_token"_s, idToken}};
    // Left out of the body when the caller has none, instead of being sent empty.
    if (nonce) body.insert(u"nonce"_s, *nonce);
    const QJsonObject json = co_await call(postMethod, u"token"_s, body, grant(u"id_token"_s));
    Session s = Session::fromJson(json);
    saveSession(s);
    co_return s;
}

QCoro::Task<AuthResponse> AuthClient::verifyOtp(QString email, QString token, QString type,
                                                CancelToken cancel) {
    const QJsonObject body{{u"type"_s, type}, {u"email"_s, email}, {u"token"_s, token}};
    const QJsonObject json =
        co_await call(postMethod, u"verify"_s, body, {}, std::nullopt, std::move(cancel));
    co_return keep(json);
}

// The answer's content is ignored; a refusal still reaches the caller as an exception from call().
QCoro::Task<> AuthClient::resend(QString email, QString type) {
    const QJsonObject body{{u"type"_s, type}, {u"email"_s, email}};
    co_await call(postMethod, u"resend"_s, body);
}

QCoro::Task<> AuthClient::resetPasswordForEmail(QString email) {
    const QJsonObject body{{u"email"_s, email}};
    co_await call(postMethod, u"recover"_s, body);
}

// Awaits the storage's own load() for both keys, because currentSession() and get() read
// synchronously and cannot wait.
QCoro::Task<> AuthClient::load() {
    SessionStorage* storage = client_.storage();
    if (!storage) co_return;
    co_await storage->load(storageKey_);
    co_await storage->load(verifierKey());
}

// Throws "session_missing" with status 0 when nobody is signed in. A session that expires within
// expiryMargin is renewed first, so that the token handed out does not run out on its way.
QCoro::Task<Session> AuthClient::session() {
    co_await load();
    std::optional<Session> stored = currentSession();
    if (!stored) throw AuthError(QString(), u"session_missing"_s, 0);
    if (!stored->expiresWithin(now(), AuthClient::expiryMargin)) co_return *stored;
    co_return co_await refreshed(std::move(*stored));
}

// The first caller registers a flight and sends the request; those that find it wait for its
// outcome. If A and B both hold refresh token R, A spends R once and both return the same new
// session. A second request with R could be refused as already used.
QCoro::Task<Session> AuthClient::refreshed(Session stale) {
    const FlightKey key{client_.storage(), storageKey_};
    std::shared_ptr<Flight> flight;
    bool mine = false;
    {
        const QMutexLocker locked(&flights().lock);
        flight = flights().running.value(key);
        if (!flight) {
            flight = std::make_shared<Flight>();
            flights().running.insert(key, flight);
            mine = true;
        }
    }
    if (!mine) {
        if (!flight->finished) co_await qCoro(flight.get(), &Flight::done);
        co_return flight->take();
    }

    try {
        Session fresh = co_await refreshRequest(stale.refreshToken);
        // Stored before the waiters wake, so one that reads the storage on resuming finds the new
        // session.
        saveSession(fresh);
        flight->result = std::move(fresh);
    } catch (const std::exception& e) {
        flight->error = std::current_exception();
        // Only a refusal ends the session, and only the one that was refused: another client
        // may have stored a newer session meanwhile.
        if (definitiveRefusal(e)) {
            const std::optional<Session> now = currentSession();
            if (now && now->refreshToken == stale.refreshToken) removeSession();
        }
    }
    {
        // The flight leaves the map before done() is emitted: a waiter that resumes and asks again
        // then starts a new refresh instead of joining this finished one.
        const QMutexLocker locked(&flights().lock);
        flights().running.remove(key);
    }
    flight->finished = true;
    Q_EMIT flight->done();
    co_return flight->take();
}

// Leaves saving to refreshed(), the one place that decides what happens to the stored session.
QCoro::Task<Session> AuthClient::refreshRequest(QString refreshToken) {
    ++refreshCount;
    const QJsonObject body{{u"refresh_token"_s, refreshToken}};
    const QJsonObject json = co_await call(postMethod, u"token"_s, body, grant(u"refresh_token"_s));
    co_return Session::fromJson(json);
}

int AuthClient::refreshRequests() {
    return refreshCount.load();
}

// Decides whether a failed refresh means the session is dead. A 401 or 403 does; another 4xx needs
// a known code or a message that mentions the refresh token. So 400 with "invalid_grant" ends the
// session, while 408, 429, 503 and errors that are not an AuthError keep it for a later attempt.
bool AuthClient::definitiveRefusal(const std::exception& error) {
    const auto* auth = dynamic_cast<const AuthError*>(&error);
    if (!auth) return false;
    if (auth->status == 401 || auth->status == 403) return true;
    static const QStringList codes{u"refresh_token_not_found"_s,
                                   u"refresh_token_already_used"_s,
                                   u"session_not_found"_s,
                                   u"session_expired"_s,
                                   u"user_not_found"_s,
                                   u"user_banned"_s,
                                   u"bad_jwt"_s,
                                   u"invalid_grant"_s};
    if (auth->status >= 400 && auth->status < 500 && auth->status != 408 && auth->status != 429)
        return codes.contains(auth->errorCode) ||
               auth->message.contains(QLatin1String("refresh token"), Qt::CaseInsensitive);
    return false;
}

// None means signed out. A session that exists but cannot be renewed throws instead, so callers
// can tell the two apart.
QCoro::Task<std::optional<QString>> AuthClient::accessToken() {
    co_await load();
    if (!currentSession()) co_return std::nullopt;
    const Session s = co_await session();
    co_return s.accessToken;
}

// Asks the service and leaves the stored session's user as it was; updateUser() is the one that
// writes it back.
QCoro::Task<User> AuthClient::user(CancelToken cancel) {
    const Session s = co_await session();
    const QJsonObject json =
        co_await call(getMethod, u"user"_s, std::nullopt, {}, s.accessToken, std::move(cancel));
    co_return User::fromJson(json);
}

QCoro::Task<User> AuthClient::updateUser(QJsonObject attributes, CancelToken cancel) {
    const Session s = co_await session();
    const QJsonObject json =
        co_await call(putMethod, u"user"_s, attributes, {}, s.accessToken, std::move(cancel));
    User u = User::fromJson(json);
    // Keep the stored session's user current (identities, metadata), unless it changed hands.
    if (const auto stored = currentSession(); stored && stored->accessToken == s.accessToken) {
        // Only "user" is replaced, so tokens and expiry stay as stored. Parsing the result again
        // before saving keeps an incomplete session out of the storage.
        QJsonObject updated = stored->json;
        updated.insert(u"user"_s, json);
        saveSession(Session::fromJson(updated));
    }
    co_return u;
}

// Tells the service first, while the token is still at hand, then clears the storage even if that
// call failed, and reports the failure last. Without a usable token the service is not called and
// no error is raised.
QCoro::Task<> AuthClient::signOut(SignOutScope scope, CancelToken cancel) {
    co_await load();
    std::optional<QString> token;
    std::exception_ptr failure;
    try {
        if (currentSession()) token = (co_await session()).accessToken;
    } catch (...) {
        // A session that cannot be refreshed is dropped all the same.
    }
    if (token) {
        const QString name = scope == SignOutScope::global  ? u"global"_s
                             : scope == SignOutScope::local ? u"local"_s
                                                            : u"others"_s;
        try {
            const Query query{{u"scope"_s, name}};
            co_await call(postMethod, u"logout"_s, std::nullopt, query, token, cancel);
        } catch (const AuthError& e) {
            // These statuses mean the service no longer honours the session, which is what a
            // sign-out wants, so they count as success.
            if (e.status != 401 && e.status != 403 && e.status != 404)
                failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Signing out the other sessions leaves this one, and any browser sign-in under way,
    // untouched.
    if (scope != SignOutScope::others) {
        removeSession();
        drop(verifierKey());
    }
    if (failure) std::rethrow_exception(failure);
}

// Returns without waiting for the network. The session is read before it is removed, because the
// background request still needs its access token.
void AuthClient::signOutLocally(std::chrono::milliseconds bound) {
    // The access token as stored: refreshing it would wait on the network, and the service
    // refuses an expired one all the same.
    const std::optional<Session> stored = currentSession();
    removeSession();
    drop(verifierKey());
    if (!stored) return;
    // The returned task is dropped on purpose: QCoro starts a coroutine when it is called and lets
    // it run to its end without its handle.
    tellInBackground(&client_.http(),
                     request(postMethod, u"logout"_s, std::nullopt, {{u"scope"_s, u"local"_s}},
                             stored->accessToken),
                     bound);
}

// Prepares a browser sign-in without any request: it makes the verifier, stores it and builds the
// address. The verifier is returned too, because a later call overwrites the stored one and the
// caller may still need its own.
OAuthStart
AuthClient::oauthSignIn(const QString& provider, const std::optional<QString>& scopes,
                        const QUrl& redirectTo,
                        const QList<std::pair<QString, std::optional<QString>>>& queryParams) {
    const QString verifier = newVerifier();
    // The address carries only the hash, 43 characters for 32 bytes. The verifier itself goes out
    // in the code exchange, where the service can match it to this challenge.
    const QString challenge = QString::fromLatin1(
        base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
    put(verifierKey(), verifier.toLatin1());

    Query query{{u"provider"_s, provider},
                {u"redirect_to"_s, redirectTo.toString(QUrl::FullyEncoded)}};
    if (scopes) query.append({u"scopes"_s, *scopes});
    query.append({u"code_challenge"_s, challenge});
    query.append({u"code_challenge_method"_s, u"s256"_s});
    for (const auto& [name, value] : queryParams)
        query.append({name, value.value_or(QString())});
    return OAuthStart{endpoint(u"authorize"_s, query), verifier};
}

// Looks for errors before the code. "?error=access_denied" gives an AuthError with "access_denied"
// as both message and code; a description, when present, becomes the message. Status 0 marks
// errors that did not come from an HTTP answer.
QCoro::Task<Session> AuthClient::sessionFromUrl(QUrl url, std::optional<QString> verifier) {
    // Errors come in the query, or in the fragment on some paths.
    for (const QUrlQuery& q : {QUrlQuery(url.query()), QUrlQuery(url.fragment())}) {
        const QString description = q.queryItemValue(u"error_description"_s, QUrl::FullyDecoded);
        const QString error = q.queryItemValue(u"error"_s, QUrl::FullyDecoded);
        if (!description.isEmpty() || !error.isEmpty()) {
            QString code = q.queryItemValue(u"error_code"_s, QUrl::FullyDecoded);
            if (code.isEmpty()) code = error;
            throw AuthError(description.isEmpty() ? error : description, code, 0);
        }
    }
    const QString code = QUrlQuery(url.query()).queryItemValue(u"code"_s, QUrl::FullyDecoded);
    if (code.isEmpty()) throw AuthError(QString(), u"validation_failed"_s, 0);
    co_return co_await exchangeCodeForSession(code, std::move(verifier));
}

// A verifier passed in wins over the stored one; with neither, it throws before any request is
// sent.
QCoro::Task<Session> AuthClient::exchangeCodeForSession(QString authCode,
                                                        std::optional<QString> verifier) {
    co_await load();
    if (!verifier) {
        if (const auto stored = get(verifierKey())) verifier = QString::fromLatin1(*stored);
    }
    if (!verifier || verifier->isEmpty()) throw AuthError(QString(), u"flow_state_not_found"_s, 0);
    // The failure is held back so that the used verifier is dropped on both paths before it is
    // rethrown.
    std::exception_ptr failure;
    std::optional<Session> s;
    const QJsonObject body{{u"auth_code"_s, authCode}, {u"code_verifier"_s, *verifier}};
    try {
        const QJsonObject json = co_await call(postMethod, u"token"_s, body, grant(u"pkce"_s));
        s = Session::fromJson(json);
    } catch (...) {
        failure = std::current_exception();
    }
    // The verifier serves one exchange, whatever its outcome; a newer sign-in's verifier stays.
    if (const auto stored = get(verifierKey()); stored && QString::fromLatin1(*stored) == *verifier)
        drop(verifierKey());
    if (failure) std::rethrow_exception(failure);
    // Reached only after a successful exchange, so a failed one leaves an earlier session stored.
    saveSession(*s);
    co_return *s;
}

} // namespace supabase

#include "Auth.moc"
