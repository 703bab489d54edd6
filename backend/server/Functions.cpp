/*
 * Relays calls to the Edge Functions runtime, and runs the database's scheduled jobs along with
 * the HTTP requests they queue. handle() sends a call on and answers from the finished signal. A
 * round of jobs goes back and forth: the runner executes the jobs and empties the queue, a queued
 * call brings the requests back to the event loop for send(), and their outcomes go through the
 * runner again to be stored. start() has to supply the runner first, since runJobs() returns at
 * once without one.
 */
#include "backend/server/Functions.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace backend {

FunctionsService::FunctionsService(const Config& config, QObject* parent)
    : QObject(parent)
    , config_(config)
    , net_(new QNetworkAccessManager(this))
    , minute_(new QTimer(this)) {
    minute_->setInterval(60 * 1000);
    connect(minute_, &QTimer::timeout, this, &FunctionsService::runJobs);
}

namespace {

// Headers that belong to one connection, or that the network layer sets itself (it asks
// for compression and undoes it, so the encoding never passes on).
bool hopByHop(const QByteArray& lowerName) {
    // The match is exact, so callers pass lower case: request headers are stored that way, and
    // handle() lowers the names in the runtime's answer.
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
    // Appending through setPath() keeps a "?" or "#" in the name part of the path. A base path of
    // /fn becomes /fn/ above and /fn/hello here for the name hello.
    url.setPath(url.path() + name);
    if (!r.query.isEmpty()) {
        QUrlQuery q;
        q.setQueryItems(r.query);
        url.setQuery(q);
    }
    QNetworkRequest req(url);
    for (const auto& [h, v] : r.headers)
        if (!hopByHop(h)) req.setRawHeader(h, v);
    // Set after the copied headers, so the connection's own address replaces a value the client
    // sent.
    req.setRawHeader("x-forwarded-for", r.remote.toString().toUtf8());
    // The hosted runtime ends a request after 150 seconds.
    req.setTransferTimeout(150 * 1000);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* upstream = net_->sendCustomRequest(req, r.method, r.body);
    connect(upstream, &QNetworkReply::finished, this, [upstream, reply] {
        upstream->deleteLater();
        const QVariant status = upstream->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A status exists once the runtime has answered, even with 404 or 500, and such an answer
        // is relayed. Without one, as when the connection is refused, the caller gets the 503.
        if (!status.isValid()) {
            qWarning("functions relay: %s", qPrintable(upstream->errorString()));
            return reply(HttpResponse::json(
                503, QJsonObject{{"code", "BOOT_ERROR"},
                                 {"message", "Function failed to start (please check logs)"}}));
        }
        HttpResponse out;
        out.status = status.toInt();
        // Length and encoding are among the fields left out: Qt has already unpacked the body, and
        // HttpConnection writes the length of what is sent.
        for (const auto& [h, v] : upstream->rawHeaderPairs())
            if (!hopByHop(h.toLower())) out.headers.append({h, v});
        out.body = upstream->readAll();
        reply(out);
    });
}

void FunctionsService::start(Runner runner) {
    runner_ = std::move(runner);
    minute_->start();
    runJobs();
}

void FunctionsService::runJobs() {
    if (!runner_) return;
    runner_([this](Connection& db) {
        // Copied into the queued call below, because this work may have ended by the time send()
        // runs.
        QList<Queued> queued;
        try {
            runJobsOn(db);
            // Reached even when the job list could not be read, since runJobsOn() handles database
            // errors itself: requests queued earlier still go out.
            queued = takeQueued(db);
        } catch (const std::exception& e) {
            qWarning("scheduled jobs failed: %s", e.what());
        }
        // The network requests are made from the event loop, which owns them.
        if (!queued.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, queued] { send(queued); }, Qt::QueuedConnection);
    });
}

void FunctionsService::runJobsOn(Connection& db) {
    Result jobs;
    try {
        jobs = db.exec(QStringLiteral(
            "SELECT jobname, username, command FROM cron.job WHERE active ORDER BY jobid"));
    } catch (const DbError& e) {
        qWarning("reading the scheduled jobs failed: %s %s", qPrintable(e.sqlstate),
                 qPrintable(e.message));
        return;
    }
    for (int i = 0; i < jobs.rows(); ++i) {
        // Each job runs in its own transaction as the role that scheduled it, as pg_cron runs
        // it; the command is the database's own, never a request's.
        try {
            Transaction t(db);
            // SET LOCAL ends with the transaction, so the next job does not inherit this role.
            // Quoting keeps a name such as my-role one identifier.
            db.exec(QStringLiteral("SET LOCAL ROLE ") + Connection::quoteIdent(jobs.text(i, 1)));
            db.exec(jobs.text(i, 2));
            t.commit();
        } catch (const DbError& e) {
            qWarning("scheduled job %s failed: %s %s", qPrintable(jobs.text(i, 0)),
                     qPrintable(e.sqlstate), qPrintable(e.message));
        }
    }
}

QList<FunctionsService::Queued> FunctionsService::takeQueued(Connection& db) {
    QList<Queued> out;
    try {
        // Deleting and returning in one statement means a row handed out here is no longer there
        // for the next round. A request that then fails is not queued again; send() records its
        // error.
        Result r = db.exec(QStringLiteral(
            "DELETE FROM net.http_request_queue RETURNING id, method, url, headers::text, "
            "coalesce(body::text, ''), timeout_milliseconds"));
        for (int i = 0; i < r.rows(); ++i)
            out.append({r.text(i, 0), r.bytes(i, 1), r.text(i, 2), r.bytes(i, 3), r.bytes(i, 4),
                        r.text(i, 5).toInt()});
    } catch (const DbError& e) {
        qWarning("reading the HTTP request queue failed: %s", qPrintable(e.message));
    }
    return out;
}

void FunctionsService::send(const QList<Queued>& queued) {
    for (const Queued& q : queued) {
        QNetworkRequest req{QUrl(q.url)};
        // Headers that do not parse, or are not an object, become an empty object and add nothing
        // to the request.
        const QJsonObject headers = parseJson(q.headers).value_or(QJsonObject()).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            req.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
        req.setTransferTimeout(q.timeout);
        QNetworkReply* answer = net_->sendCustomRequest(req, q.method, q.body);
        const QString id = q.id;
        connect(answer, &QNetworkReply::finished, this, [this, answer, id] {
            answer->deleteLater();
            const QVariant status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // An answer of 404 is stored with that status, its body and a null error; a refused
            // connection with a null status and the error text.
            const Params row{p(id), status.isValid() ? p(qint64(status.toInt())) : pNull(),
                             p(QString::fromUtf8(answer->readAll())),
                             status.isValid() ? pNull() : p(answer->errorString())};
            runner_([row](Connection& db) {
                try {
                    db.exec(QStringLiteral("INSERT INTO net._http_response (id, status_code, "
                                           "content, error_msg) VALUES ($1, $2, $3, $4)"),
                            row);
                } catch (const DbError& e) {
                    qWarning("recording an HTTP response failed: %s", qPrintable(e.message));
                }
            });
        });
    }
}

} // namespace backend
