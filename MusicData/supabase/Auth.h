#pragma once

#include "MusicData/supabase/Http.h"
#include "MusicData/supabase/SessionStorage.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace supabase {

class Client;

struct Identity {
    QString id;
    QString provider;
};

struct User {
    QString id;
    std::optional<QString> email;
    // Absent when the answer carries no list at all (not the same as an empty list: the
    // service answers a sign-up for a taken address with an empty one).
    std::optional<QList<Identity>> identities;
    QJsonObject userMetadata;
    QJsonObject appMetadata;

    // Throws DecodeError when "id" is missing or not a text.
    static User fromJson(const QJsonObject& json);
};

struct Session {
    QString accessToken;
    QString refreshToken;
    qint64 expiresAt = 0; // seconds since the epoch
    User user;
    QJsonObject json; // the object as the service sent it (plus expires_at), as stored

    // Throws DecodeError when a required key is missing.
    static Session fromJson(QJsonObject json);
    // True when the access token ends within `margin` seconds of `now`.
    bool expiresWithin(qint64 now, qint64 margin) const { return expiresAt - margin <= now; }
};

// Sign-up and one-time code answers: a session, or a user alone when the account still needs
// its confirmation.
struct AuthResponse {
    std::optional<Session> session;
    std::optional<User> user;

    // The session's user, else the bare user.
    const User& theUser() const { return session ? session->user : *user; }
};

enum class SignOutScope { global, local, others };

// What the web sign-in needs to finish: the address to open and the PKCE verifier that alone
// can exchange the code the callback brings.
struct OAuthStart {
    QUrl url;
    QString verifier;
};

// The authentication service (/auth/v1). The session lives only in the client's storage and is
// read from it each time, so every client sharing a storage sees the same session; refreshing
// an expired session is single-flight per storage for the whole process, because refresh tokens
// are single-use and a second use ends the session.
class AuthClient : public SessionProvider {
public:
    explicit AuthClient(Client& client);
    ~AuthClient() override;
    AuthClient(const AuthClient&) = delete;
    AuthClient& operator=(const AuthClient&) = delete;

    // Seconds before its end at which an access token is refreshed, so that it is still
    // valid when it arrives.
    static constexpr qint64 expiryMargin = 30;

    // "sb-<project ref>-auth-token": where the session is stored.
    const QString& storageKey() const { return storageKey_; }
    QString verifierKey() const { return storageKey_ + QStringLiteral("-code-verifier"); }

    QCoro::Task<AuthResponse> signUp(QString email, QString password, QJsonObject data = {});
    // Requests that take a token end with Cancelled once it is cancelled (their replies
    // aborted and ended).
    QCoro::Task<Session> signInWithPassword(QString email, QString password,
                                            CancelToken cancel = {});
    // Sign-in with a provider's identity token; `nonce` is the raw nonce.
    QCoro::Task<Session> signInWithIdToken(QString provider, QString idToken,
                                           std::optional<QString> nonce);
    // Verifies an e-mailed code ("signup", "recovery", "email", ...).
    QCoro::Task<AuthResponse> verifyOtp(QString email, QString token, QString type,
                                        CancelToken cancel = {});
    QCoro::Task<> resend(QString email, QString type);
    QCoro::Task<> resetPasswordForEmail(QString email);

    // The stored session, refreshed first when its access token has expired. Throws AuthError
    // "session_missing" when nobody is signed in, or the refresh's error.
    QCoro::Task<Session> session();
    // Makes the stored session readable (the keychain answers asynchronously); the
    // asynchronous operations do it themselves.
    QCoro::Task<> load();
    // The stored session as it is, without any request.
    std::optional<Session> currentSession() const;

    // The user behind the current session, as the service sees it now.
    QCoro::Task<User> user(CancelToken cancel = {});
    QCoro::Task<User> updateUser(QJsonObject attributes, CancelToken cancel = {});

    // Ends the session on the service (except for `others`) and drops the stored one, also
    // when the request fails; refusals of an already dead session are not errors.
    QCoro::Task<> signOut(SignOutScope scope, CancelToken cancel = {});
    // Drops the stored session at once and tells the service in the background (scope
    // "local"), giving up on its answer after `bound`: never waits on the network. The request
    // holds nothing of this client but its HTTP session, which aborts it when it goes.
    void signOutLocally(std::chrono::milliseconds bound);

    // The provider's sign-in address for the PKCE flow; the verifier is also kept in storage.
    OAuthStart oauthSignIn(const QString& provider, const std::optional<QString>& scopes,
                           const QUrl& redirectTo,
                           const QList<std::pair<QString, std::optional<QString>>>& queryParams);
    // Exchanges the code of a callback address for a session, with the given verifier (or the
    // stored one). An address carrying "error" throws AuthError with its description.
    QCoro::Task<Session> sessionFromUrl(QUrl url, std::optional<QString> verifier = {});
    QCoro::Task<Session> exchangeCodeForSession(QString authCode,
                                                std::optional<QString> verifier = {});

    // SessionProvider: the current access token, refreshed when needed; absent when nobody is
    // signed in. A failed refresh throws, so that a read never goes out anonymously in place
    // of the user.
    QCoro::Task<std::optional<QString>> accessToken() override;

    // The service refused the session or its refresh token for good (as opposed to a network
    // failure, a rate limit or a server fault, which leave the session as it is).
    static bool definitiveRefusal(const std::exception& error);

    // Refresh requests sent by every client of the process.
    static int refreshRequests();

    // Clears the stored session (no request).
    void removeSession();

private:
    using Query = QList<std::pair<QString, QString>>;
    // Sends straight over the HTTP session: auth requests must not wait for (or trigger) a
    // refresh of the session they may be replacing.
    QCoro::Task<QJsonObject> call(QByteArray method, QString path, std::optional<QJsonObject> body,
                                  Query query = {}, std::optional<QString> token = {},
                                  CancelToken cancel = {});
    HttpRequest request(const QByteArray& method, const QString& path,
                        const std::optional<QJsonObject>& body, const Query& query,
                        const std::optional<QString>& token) const;
    QCoro::Task<Session> refreshed(Session stale);
    QCoro::Task<Session> refreshRequest(QString refreshToken);
    void saveSession(const Session& session);
    // A session answer is stored; a bare user is only read.
    AuthResponse keep(const QJsonObject& json);
    // The client's storage; without one no session is kept.
    void put(const QString& key, const QByteArray& value);
    std::optional<QByteArray> get(const QString& key) const;
    void drop(const QString& key);
    QUrl endpoint(const QString& path, const Query& query = {}) const;

    Client& client_;
    QString storageKey_;
};

// Reads an auth answer: throws AuthError for statuses outside 2xx (either body shape),
// DecodeError for a body that is not a JSON object; returns the object.
QJsonObject authJson(const HttpResponse& response);

} // namespace supabase
