#include "MusicData/supabase/Http.h"

#include "MusicData/supabase/Errors.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

namespace supabase {

namespace {

// Sorts Qt's failures into what a caller can act on: no network at all, a service that
// does not answer, a time-out. A refusal on this computer means the service is down, not the
// network.
NetworkError networkError(QNetworkReply::NetworkError code, const QUrl& url, bool sent) {
    using E = QNetworkReply::NetworkError;
    using Kind = NetworkError::Kind;
    Kind kind = Kind::other;
    switch (code) {
    case E::ConnectionRefusedError:
        kind = isLoopbackHost(url.host()) ? Kind::unreachable : Kind::offline;
        break;
    case E::HostNotFoundError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::ProxyNotFoundError:
    case E::UnknownNetworkError:
        kind = Kind::offline;
        break;
    case E::RemoteHostClosedError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
        kind = Kind::unreachable;
        break;
    case E::TimeoutError:
    case E::OperationCanceledError: // what the transfer time-out reports
    case E::ProxyTimeoutError:
        kind = Kind::timeout;
        break;
    case E::SslHandshakeFailedError:
        kind = Kind::tls;
        break;
    default:
        break;
    }
    // Qt's own text may name the address: only the code is kept.
    static const char* const names[] = {"offline", "unreachable", "timeout", "tls", "other"};
    return NetworkError(kind, int(code),
                        QStringLiteral("Network failure (%1, Qt network error %2).")
                            .arg(QLatin1String(names[int(kind)]))
                            .arg(int(code)),
                        sent);
}

// Ends the link between a reply and its token and lets Qt delete the reply, also when the
// coroutine frame is torn down by an exception.
struct ReplyGuard {
    QNetworkReply* reply;
    std::shared_ptr<int> inFlight;
    QMetaObject::Connection link;
    ReplyGuard(QNetworkReply* r, std::shared_ptr<int> c)
        : reply(r)
        , inFlight(std::move(c)) {
        ++*inFlight;
    }
    ~ReplyGuard() {
        QObject::disconnect(link);
        reply->deleteLater();
        --*inFlight;
    }
    ReplyGuard(const ReplyGuard&) = delete;
    ReplyGuard& operator=(const ReplyGuard&) = delete;
};

} // namespace

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

HttpClient::HttpClient(std::chrono::milliseconds timeout)
    : timeout_(timeout)
    , network_(std::make_unique<QNetworkAccessManager>()) {
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpClient::~HttpClient() {
    close();
}

void HttpClient::close() {
    closed_ = true;
    // Aborting ends each reply with finished() at once; its coroutine resumes right here.
    for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>())
        if (reply->isRunning()) reply->abort();
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request, CancelToken cancel) {
    if (closed_ || (cancel && cancel->isCancelled())) throw Cancelled();

    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setTransferTimeout(int(timeout_.count()));

    QNetworkReply* reply =
        request.body.isEmpty() && request.method == "GET"
            ? network_->get(networkRequest)
            : network_->sendCustomRequest(networkRequest, request.method, request.body);
    ReplyGuard guard(reply, inFlight_);
    // Once the request has gone out (Qt may send it again on a new connection), a failure no
    // longer says the service did not act on it.
    auto sent = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [sent] { *sent = true; });
    if (cancel) {
        // Queued: the abort never runs inside whoever called cancel().
        guard.link = QObject::connect(
            cancel.get(), &Cancellation::cancelled, reply, [reply] { reply->abort(); },
            Qt::QueuedConnection);
    }

    co_await reply;

    if (cancel && cancel->isCancelled()) throw Cancelled();
    // Connection and proxy failures (codes below 200) lose the answer even when a status
    // line came: the body may be cut short.
    const auto code = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if ((code != QNetworkReply::NoError && int(code) < 200) || !status.isValid())
        throw networkError(code, request.url, *sent);

    HttpResponse result;
    result.status = status.toInt();
    result.headers = reply->rawHeaderPairs();
    result.body = reply->readAll();
    co_return result;
}

} // namespace supabase
