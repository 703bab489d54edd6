#include "backend/server/Server.h"

#include "backend/server/Caller.h"
#include "backend/server/Functions.h"
#include "backend/server/HeldBytes.h"
#include "backend/server/HttpConnection.h"
#include "backend/server/Pool.h"
#include "backend/server/Realtime.h"
#include "backend/server/WebSocket.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <sys/resource.h>

namespace backend {

namespace {

// Connections closed at once when descriptors run short.
constexpr qsizetype idleBatch = 32;

// Raises the soft limit of open descriptors to the hard one; the limit now.
qsizetype openFileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 1024;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::getrlimit(RLIMIT_NOFILE, &files);
    }
    return files.rlim_cur == RLIM_INFINITY ? qsizetype(1) << 20 : qsizetype(files.rlim_cur);
}

} // namespace

Server::Server(Config config, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
    , listener_(new QTcpServer(this))
    , functions_(std::make_unique<FunctionsService>(config_))
    , realtime_(std::make_unique<Realtime>(config_)) {
    connect(listener_, &QTcpServer::newConnection, this, &Server::accept);
    // Out of descriptors (Qt stops accepting then): idle connections make room and accepting
    // goes on, at once when some closed, else after a pause as nginx does.
    connect(listener_, &QTcpServer::acceptError, this, [this] {
        const bool room = closeIdle(idleBatch) > 0;
        QTimer::singleShot(room ? 0 : 500, listener_, &QTcpServer::resumeAccepting);
    });
}

Server::~Server() {
    // Workers stop first (they hand finished work back to the services on the event loop);
    // work handed to them afterwards, as a late network answer may, is dropped.
    pool_.reset();
}

void Server::start() {
    HeldBytes::setLimit(config_.maxHeld);
    // Client sockets may take what is left after the descriptors open now, the database's
    // connections (two per worker, one for realtime) and a reserve for files.
    const qsizetype openNow = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size();
    maxSockets_ = std::max<qsizetype>(
        openFileLimit() - openNow - 2 * config_.poolSize - 1 - reservedFiles, 1);
    // Both database roles must be reachable before the first request; workers then open their
    // own connections.
    Connection(config_.dbUrl).open();
    Connection(config_.dbAdminUrl).open();
    pool_ = std::make_unique<WorkerPool>(config_, config_.poolSize);
    // Statements of the scheduled jobs and of realtime joins run on a worker, as requests do.
    const auto onWorker = [this](std::function<void(Connection&)> work) {
        if (pool_) pool_->submit([work = std::move(work)](Lane& lane) { work(lane.admin); });
    };
    realtime_->start(onWorker);
    // The scheduled job that mails announcements runs at once when one is owed.
    connect(realtime_.get(), &Realtime::announcementsOwed, functions_.get(),
            &FunctionsService::runJobs);
    if (!listener_->listen(config_.host, config_.port))
        throw std::runtime_error("cannot listen on " + config_.host.toString().toStdString() + ":" +
                                 std::to_string(config_.port));
    functions_->start(onWorker);
}

quint16 Server::port() const {
    return listener_->serverPort();
}

void Server::accept() {
    HttpConnection::Hooks hooks;
    hooks.serve = [this](HttpRequest r, Reply reply) { route(r, reply); };
    hooks.checkHead = [this](const HttpRequest& head,
                             std::function<void(std::optional<HttpResponse>)> done) {
        checkHead(head, std::move(done));
    };
    hooks.bodyCap = [this](const QString& path) {
        return path.startsWith(QLatin1String("/storage/v1/")) ? config_.maxUpload + multipartRoom
                                                              : maxBody;
    };
    hooks.webSocketPath = QStringLiteral("/realtime/v1/websocket");
    hooks.upgraded = [this](std::unique_ptr<WebSocket> socket) {
        realtime_->accept(std::move(socket));
    };
    hooks.headTimeout = std::chrono::seconds(config_.httpHeadTimeout);
    hooks.bodyTimeout = std::chrono::seconds(config_.httpBodyTimeout);
    hooks.idleTimeout = std::chrono::seconds(config_.httpIdleTimeout);
    while (QTcpSocket* socket = listener_->nextPendingConnection()) {
        // A socket's descriptor is counted until it closes, however that comes.
        auto open = std::make_shared<bool>(true);
        const auto closed = [this, open] {
            if (std::exchange(*open, false)) --openSockets_;
        };
        ++openSockets_;
        connect(socket, &QAbstractSocket::disconnected, this, closed);
        connect(socket, &QObject::destroyed, this, closed);
        // Descriptors in reserve stay free: idle connections make room for a new one, which
        // is turned away when none is idle.
        const qsizetype over = openSockets_ + FileBody::opened() - maxSockets_;
        if (over > 0 && closeIdle(over) < over) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new HttpConnection(socket, hooks, this);
        connections_.insert(connection);
        connect(connection, &QObject::destroyed, this,
                [this, connection] { connections_.erase(connection); });
    }
}

qsizetype Server::closeIdle(qsizetype wanted) {
    // A batch at a time, as nginx closes its reusable connections.
    std::vector<HttpConnection*> idle;
    for (HttpConnection* c : connections_)
        if (c->idle()) idle.push_back(c);
    const qsizetype n = std::min<qsizetype>(qsizetype(idle.size()), std::max(wanted, idleBatch));
    std::partial_sort(
        idle.begin(), idle.begin() + n, idle.end(),
        [](HttpConnection* a, HttpConnection* b) { return a->lastActive() < b->lastActive(); });
    for (qsizetype i = 0; i < n; ++i)
        idle[size_t(i)]->drop();
    return n;
}

static HttpResponse keyFailure(KeyCheck k) {
    if (k == KeyCheck::Missing)
        return HttpResponse::json(
            401, QJsonObject{{"message", "No API key found in request"},
                             {"hint", "No `apikey` request header or url param was found."}});
    return HttpResponse::json(
        401, QJsonObject{{"message", "Invalid API key"}, {"hint", "Double check your API key."}});
}

// The answer to a request that failed unexpectedly; the cause goes to the log.
static HttpResponse failure(const std::exception& e) {
    if (const auto* db = dynamic_cast<const DbError*>(&e)) {
        QTextStream(stderr) << "database error: " << db->sqlstate << " " << db->message << "\n";
        return HttpResponse::json(503, QJsonObject{{"message", "database unavailable"}});
    }
    QTextStream(stderr) << "request failed: " << e.what() << "\n";
    return HttpResponse::json(500, QJsonObject{{"message", "internal error"}});
}

// A request's text reaches the database as C strings: refuse U+0000 before anything reads it.
static bool carriesNul(const HttpRequest& r) {
    if (hasNul(r.path)) return true;
    for (const auto& [name, value] : r.query)
        if (hasNul(name) || hasNul(value)) return true;
    for (const auto& h : r.headers)
        if (h.second.contains('\0')) return true;
    return false;
}

void Server::route(const HttpRequest& r, const Reply& reply) {
    if (carriesNul(r))
        return reply(HttpResponse::json(
            400, QJsonObject{{"message", "the request carries a NUL character (U+0000)"}}));
    // Relayed to the functions runtime with the event loop, not on a worker. As on the hosted
    // gateway, neither key nor token is checked here: the functions check their callers.
    if (r.path == QLatin1String("/functions/v1") ||
        r.path.startsWith(QLatin1String("/functions/v1/")))
        return functions_->handle(r, r.path.mid(14), reply);
    pool_->submit([this, r, reply](Lane& lane) mutable {
        HttpResponse response = serve(lane, r);
        // Answered on the event loop, which owns the socket; the reply is released there too.
        onLoop([reply = std::move(reply), response = std::move(response)] { reply(response); });
    });
}

void Server::checkHead(const HttpRequest& head,
                       std::function<void(std::optional<HttpResponse>)> done) {
    if (!head.path.startsWith(QLatin1String("/storage/v1/"))) return done(std::nullopt);
    const QString rest = head.path.mid(12);
    if (!StorageService::takesUpload(head, rest)) {
        // Only uploads take files; the other storage requests take JSON.
        if (head.header("content-length").toLongLong() > maxBody)
            return done(HttpResponse::json(
                413, QJsonObject{{"message", QStringLiteral("Payload too large: this address "
                                                            "takes bodies of at most %1 bytes")
                                                 .arg(maxBody)}}));
        return done(std::nullopt);
    }
    // An upload is judged on its key, token, bucket and path before a byte of it is held.
    pool_->submit([this, head, rest, done = std::move(done)](Lane& lane) mutable {
        std::optional<HttpResponse> refusal;
        try {
            const auto caller = storageCaller(head);
            if (const auto* r = std::get_if<HttpResponse>(&caller))
                refusal = *r;
            else
                refusal = lane.storage.checkUpload(head, rest, std::get<Caller>(caller));
        } catch (const std::exception& e) {
            refusal = failure(e);
        }
        onLoop([done = std::move(done), refusal] { done(refusal); });
    });
}

void Server::onLoop(std::function<void()> work) {
    bool wake = false;
    {
        std::lock_guard lock(answersMutex_);
        wake = answers_.empty();
        answers_.push_back(std::move(work));
    }
    if (wake) QMetaObject::invokeMethod(this, &Server::deliverAnswers, Qt::QueuedConnection);
}

void Server::deliverAnswers() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(answersMutex_);
        ready.swap(answers_);
    }
    for (auto& work : ready)
        work();
}

std::variant<Caller, HttpResponse> Server::storageCaller(const HttpRequest& r) const {
    const KeyCheck key = checkApiKey(config_, apiKeyOf(r));
    if (key != KeyCheck::Publishable && key != KeyCheck::Secret) return keyFailure(key);
    const auto resolved = resolveCaller(config_, bearerOf(r), key);
    if (const auto* f = std::get_if<CallerFailure>(&resolved))
        return HttpResponse::json(
            400,
            QJsonObject{{"statusCode", "403"}, {"error", "Unauthorized"}, {"message", f->message}});
    return std::get<Caller>(resolved);
}

HttpResponse Server::serve(Lane& lane, const HttpRequest& r) {
    try {
        const KeyCheck key = checkApiKey(config_, apiKeyOf(r));
        const bool keyOk = key == KeyCheck::Publishable || key == KeyCheck::Secret;
        auto under = [&](const char* prefix, QString& rest) {
            const QString p = QString::fromLatin1(prefix);
            if (r.path == p.chopped(1)) {
                rest.clear();
                return true;
            }
            if (!r.path.startsWith(p)) return false;
            rest = r.path.mid(p.size());
            return true;
        };
        QString rest;
        if (under("/rest/v1/", rest)) {
            if (!keyOk) return keyFailure(key);
            const auto caller = resolveCaller(config_, bearerOf(r), key);
            if (const auto* f = std::get_if<CallerFailure>(&caller))
                return RestService::error(f->status, f->code, f->message)
                    .with("WWW-Authenticate", "Bearer error=\"invalid_token\"");
            return lane.rest.handle(r, rest, std::get<Caller>(caller));
        }
        if (under("/auth/v1/", rest)) {
            // The browser reaches the sign-in pages without the key.
            const bool browser = rest == "authorize" || rest == "_local/proveedor";
            if (!keyOk && !browser) return keyFailure(key);
            // The stand-in provider vouches for any address typed in: this computer only.
            if (rest == "_local/proveedor" && !r.remote.isLoopback())
                return HttpResponse::json(403, QJsonObject{{"message", "local only"}});
            return lane.auth.handle(r, rest);
        }
        if (under("/storage/v1/", rest)) {
            Caller caller;
            if (StorageService::needsKey(r, rest)) {
                const auto who = storageCaller(r);
                if (const auto* refusal = std::get_if<HttpResponse>(&who)) return *refusal;
                caller = std::get<Caller>(who);
            }
            return lane.storage.handle(r, rest, caller);
        }
        if (r.path == "/_local/mail" || r.path == "/_local/mail-api/emails") {
            // Codes are in there: only this computer may read them.
            if (!r.remote.isLoopback())
                return HttpResponse::json(403, QJsonObject{{"message", "local only"}});
            return r.path == "/_local/mail" ? lane.mail.handle(r) : lane.mail.handleApi(r);
        }
        return HttpResponse::json(404, QJsonObject{{"message", "no route"}});
    } catch (const std::exception& e) {
        return failure(e);
    } catch (...) {
        return HttpResponse::json(500, QJsonObject{{"message", "internal error"}});
    }
}

} // namespace backend
