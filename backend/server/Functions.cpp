#include "backend/server/Functions.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace backend {

FunctionsService::FunctionsService(const Config& config, Connection& admin, QObject* parent)
    : QObject(parent)
    , config_(config)
    , admin_(admin)
    , net_(new QNetworkAccessManager(this))
    , minute_(new QTimer(this)) {
    minute_->setInterval(60 * 1000);
    connect(minute_, &QTimer::timeout, this, &FunctionsService::runJobs);
}

namespace {

// Headers that belong to one connection, or that the network layer sets itself (it asks
// for compression and undoes it, so the encoding never passes on).
bool hopByHop(const QByteArray& lowerName) {
    static const QList<QByteArray> names = {"host",
                                            "connection",
                                            "keep-alive",
                                            "transfer-encoding",
                                            "te",
                                            "trailer",
                                            "upgrade",
                                            "proxy-authorization",
                                            "proxy-connection",
                                            "content-length",
                                            "accept-encoding",
                                            "content-encoding"};
    return names.contains(lowerName);
}

} // namespace

void FunctionsService::handle(const HttpRequest& r, const QString& name, const Reply& reply) {
    if (config_.functionsUrl.isEmpty())
        return reply(HttpResponse::json(
            503, QJsonObject{{"code", "BOOT_ERROR"}, {"message", "no functions runtime"}}));
    QUrl url(config_.functionsUrl + QLatin1Char('/'));
    url.setPath(url.path() + name);
    if (!r.query.isEmpty()) {
        QUrlQuery q;
        q.setQueryItems(r.query);
        url.setQuery(q);
    }
    QNetworkRequest req(url);
    for (const auto& [h, v] : r.headers)
        if (!hopByHop(h)) req.setRawHeader(h, v);
    req.setRawHeader("x-forwarded-for", r.remote.toString().toUtf8());
    // The hosted runtime ends a request after 150 seconds.
    req.setTransferTimeout(150 * 1000);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* upstream = net_->sendCustomRequest(req, r.method, r.body);
    connect(upstream, &QNetworkReply::finished, this, [upstream, reply] {
        upstream->deleteLater();
        const QVariant status = upstream->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            qWarning("functions relay: %s", qPrintable(upstream->errorString()));
            return reply(HttpResponse::json(
                503, QJsonObject{{"code", "BOOT_ERROR"},
                                 {"message", "Function failed to start (please check logs)"}}));
        }
        HttpResponse out;
        out.status = status.toInt();
        for (const auto& [h, v] : upstream->rawHeaderPairs())
            if (!hopByHop(h.toLower())) out.headers.append({h, v});
        out.body = upstream->readAll();
        reply(out);
    });
}

void FunctionsService::start() {
    minute_->start();
    runJobs();
}

void FunctionsService::runJobs() {
    try {
        Result jobs = admin_.exec(QStringLiteral(
            "SELECT jobname, username, command FROM cron.job WHERE active ORDER BY jobid"));
        for (int i = 0; i < jobs.rows(); ++i) {
            // Each job runs in its own transaction as the role that scheduled it, as pg_cron
            // runs it; the command is the database's own, never a request's.
            try {
                Transaction t(admin_);
                admin_.exec(QStringLiteral("SET LOCAL ROLE ") +
                            Connection::quoteIdent(jobs.text(i, 1)));
                admin_.exec(jobs.text(i, 2));
                t.commit();
            } catch (const DbError& e) {
                qWarning("scheduled job %s failed: %s %s", qPrintable(jobs.text(i, 0)),
                         qPrintable(e.sqlstate), qPrintable(e.message));
            }
        }
    } catch (const DbError& e) {
        qWarning("reading the scheduled jobs failed: %s %s", qPrintable(e.sqlstate),
                 qPrintable(e.message));
        return;
    }
    sendQueuedRequests();
}

void FunctionsService::sendQueuedRequests() {
    Result queued;
    try {
        queued = admin_.exec(QStringLiteral(
            "DELETE FROM net.http_request_queue RETURNING id, method, url, headers::text, "
            "coalesce(body::text, ''), timeout_milliseconds"));
    } catch (const DbError& e) {
        qWarning("reading the HTTP request queue failed: %s", qPrintable(e.message));
        return;
    }
    for (int i = 0; i < queued.rows(); ++i) {
        const QString id = queued.text(i, 0);
        QNetworkRequest req{QUrl(queued.text(i, 2))};
        const QJsonObject headers =
            parseJson(queued.bytes(i, 3)).value_or(QJsonObject()).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            req.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
        req.setTransferTimeout(queued.text(i, 5).toInt());
        QNetworkReply* answer =
            net_->sendCustomRequest(req, queued.bytes(i, 1), queued.bytes(i, 4));
        connect(answer, &QNetworkReply::finished, this, [this, answer, id] {
            answer->deleteLater();
            const QVariant status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            try {
                admin_.exec(QStringLiteral("INSERT INTO net._http_response (id, status_code, "
                                           "content, error_msg) VALUES ($1, $2, $3, $4)"),
                            {p(id), status.isValid() ? p(qint64(status.toInt())) : pNull(),
                             p(QString::fromUtf8(answer->readAll())),
                             status.isValid() ? pNull() : p(answer->errorString())});
            } catch (const DbError& e) {
                qWarning("recording an HTTP response failed: %s", qPrintable(e.message));
            }
        });
    }
}

} // namespace backend
