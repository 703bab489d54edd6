/*
 * Turns one project address and key into service addresses and authorised requests. A request
 * enters through send, which first gets its bearer from accessToken, which in turn asks the
 * current provider; only then does the shared HTTP client receive it. accessToken also remembers
 * the last token, so an open realtime client hears only of changes.
 */
#include "MusicData/supabase/Client.h"

#include <stdexcept>

namespace supabase {

Client::Client(QUrl url, QString key, ClientOptions options)
    : url_(std::move(url))
    , key_(std::move(key))
    , options_(std::move(options))
    , http_(options_.timeout)
    , postgrest_(*this) {
    if (!addressAllowed(url_)) {
        throw std::invalid_argument("the backend address must be https (http only on loopback)");
    }
    // auth_ and provider_ start as the same object; sessionExpiry compares them to tell whether
    // tokens still come from the auth client.
    auth_ = std::make_shared<AuthClient>(*this);
    provider_ = auth_;
}

Client::~Client() {
    // Work still waiting for an answer (a token refresh the realtime client started, a read
    // nobody awaits any more) ends now, while the services it resumes into still exist.
    http_.close();
}

bool Client::addressAllowed(const QUrl& url) {
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    return isLoopbackHost(url.host());
}

QUrl Client::service(const QString& path) const {
    QUrl result = url_;
    QString base = result.path();
    // A path in the project address is kept: "/api" gives "/api/rest/v1", while an empty path
    // gives "/rest/v1".
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    result.setPath(base + path);
    result.setQuery(QString());
    result.setFragment(QString());
    return result;
}

QUrl Client::realtimeUrl() const {
    QUrl result = service(QStringLiteral("realtime/v1"));
    result.setScheme(url_.scheme().toLower() == QLatin1String("https") ? QStringLiteral("wss")
                                                                       : QStringLiteral("ws"));
    return result;
}

void Client::setSessionProvider(std::shared_ptr<SessionProvider> provider) {
    provider_ = std::move(provider);
}

RealtimeClient& Client::realtime() {
    if (!realtime_) realtime_ = std::make_unique<RealtimeClient>(*this, options_.realtime);
    return *realtime_;
}

QCoro::Task<QString> Client::accessToken() {
    std::optional<QString> token;
    // The local copy keeps the provider alive across the suspension, even if setSessionProvider
    // replaces it meanwhile.
    if (auto sessionSource = provider_) token = co_await sessionSource->accessToken();
    // Joined realtime channels hear of every new token, and close when the session ends.
    if (token != lastToken_) {
        const bool ended = lastToken_.has_value() && !token;
        lastToken_ = token;
        if (realtime_ && (token || ended)) realtime_->setAccessToken(token);
    }
    co_return token.value_or(key_);
}

std::optional<qint64> Client::sessionExpiry() const {
    if (provider_ != auth_) return std::nullopt;
    const std::optional<Session> sess = auth_->currentSession();
    if (!sess) return std::nullopt;
    // Nothing is refreshed here, so this time may already have passed.
    return sess->expiresAt;
}

QCoro::Task<HttpResponse> Client::send(HttpRequest request, CancelToken cancel) {
    // A failed refresh throws here, before the request goes out. When nobody is signed in, both
    // headers below carry the project's key.
    const QString token = co_await accessToken();
    request.headers.append({QByteArrayLiteral("apikey"), key_.toUtf8()});
    request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()});
    co_return co_await http_.send(std::move(request), std::move(cancel));
}

} // namespace supabase
