#pragma once

#include "MusicData/supabase/Auth.h"
#include "MusicData/supabase/Functions.h"
#include "MusicData/supabase/Http.h"
#include "MusicData/supabase/Postgrest.h"
#include "MusicData/supabase/Realtime.h"
#include "MusicData/supabase/SessionStorage.h"
#include "MusicData/supabase/Storage.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace supabase {

struct ClientOptions {
    // Where the auth client keeps the session; without one, nobody stays signed in.
    std::shared_ptr<SessionStorage> storage;
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    RealtimeOptions realtime = {};
};

// The client of one Supabase project: builds the base address of each service and sends
// every request with the project's key and the caller's access token. One instance per
// gateway; the service clients (data, and later auth, storage, functions, realtime) share its
// one HTTP session.
class Client {
public:
    // `url` must be an absolute https address, or http on a loopback host (the local backend);
    // anything else throws std::invalid_argument.
    Client(QUrl url, QString key, ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    const QUrl& url() const { return url_; }
    const QString& key() const { return key_; }
    QUrl restUrl() const { return service(QStringLiteral("rest/v1")); }
    QUrl authUrl() const { return service(QStringLiteral("auth/v1")); }
    QUrl storageUrl() const { return service(QStringLiteral("storage/v1")); }
    QUrl functionsUrl() const { return service(QStringLiteral("functions/v1")); }
    QUrl realtimeUrl() const;

    SessionStorage* storage() const { return options_.storage.get(); }
    // Gives the access token of requests; the auth client by default.
    void setSessionProvider(std::shared_ptr<SessionProvider> provider);

    // The authentication service; keeps the session in storage().
    AuthClient& auth() { return *auth_; }

    // The data interface.
    PostgrestClient& postgrest() { return postgrest_; }
    Query from(const QString& table) { return postgrest_.from(table); }

    // The file storage: the objects of one bucket.
    StorageBucket bucket(const QString& id) { return StorageBucket(*this, id); }
    // The server-side functions.
    FunctionsClient functions() { return FunctionsClient(*this); }
    // The realtime service: one socket for the whole client, made on first use.
    RealtimeClient& realtime();

    // What requests carry as bearer: the signed-in user's access token (refreshed when
    // needed), else the publishable key. A token other than the last one goes to the realtime
    // channels (setAccessToken); a session that ended closes them.
    QCoro::Task<QString> accessToken();
    // When the signed-in session's access token ends (seconds since the epoch); absent when
    // nobody is signed in or tokens come from another provider.
    std::optional<qint64> sessionExpiry() const;
    // Sends a request with "apikey" and "Authorization: Bearer <token or key>" added.
    QCoro::Task<HttpResponse> send(HttpRequest request, CancelToken cancel = {});

    HttpClient& http() { return http_; }

    // True for https addresses and for http ones on a loopback host.
    static bool addressAllowed(const QUrl& url);

private:
    QUrl service(const QString& path) const;

    QUrl url_;
    QString key_;
    ClientOptions options_;
    std::shared_ptr<SessionProvider> provider_;
    HttpClient http_;
    std::shared_ptr<AuthClient> auth_;
    PostgrestClient postgrest_;
    std::optional<QString> lastToken_; // the last token the provider gave
    std::unique_ptr<RealtimeClient> realtime_;
};

} // namespace supabase
