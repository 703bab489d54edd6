#include "backend/server/Server.h"

#include "backend/server/Caller.h"
#include "backend/server/Functions.h"
#include "backend/server/HeldBytes.h"
#include "backend/server/HttpConnection.h"
#include "backend/server/PasswordHashing.h"
#include "backend/server/Pool.h"
#include "backend/server/Realtime.h"
#include "backend/server/SpooledBody.h"
#include "backend/server/WebSocket.h"

#include <QDir>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace backend {

namespace {

// Password hashes worked out side by side: a quarter of the workers, at least two, so that
// sign-ins take a bounded part of the processors. A client address holds at most a quarter of
// all the hashes that may wait, more than the hosted rate's burst of sign-ins.
int hashingThreads(const Config& config) {
    return std::max(config.poolSize / 4, 2);
}
constexpr qsizetype hashesHeld = 256;
constexpr qsizetype hashesPerAddress = hashesHeld / 4;

// Connections closed at once when descriptors run short.
constexpr qsizetype idleBatch = 32;
// Connections accepted in one turn of the event loop; the rest wait for the next turn.
constexpr int acceptBatch = 256;

// The limit of open descriptors now.
qsizetype fileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 1024;
    return files.rlim_cur == RLIM_INFINITY ? qsizetype(1) << 20 : qsizetype(files.rlim_cur);
}

// True when the head is a storage upload's.
bool takesUpload(const HttpRequest& head) {
    return head.path.startsWith(QLatin1String("/storage/v1/")) &&
           StorageService::takesUpload(head, head.path.mid(12));
}

// Raises the soft limit of open descriptors to the hard one.
void raiseFileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

} // namespace

Server::Server(Config config, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
    , listener_(new QTcpServer(this))
    , functions_(std::make_unique<FunctionsService>(config_))
    , realtime_(std::make_unique<Realtime>(config_)) {}

Server::~Server() {
    // Hashing stops first (it hands finished hashes to the workers), then the workers (they
    // hand finished work back to the services on the event loop); work handed to them
    // afterwards, as a late network answer may, is dropped.
    if (hashing_) hashing_->stop();
    pool_.reset();
    // Sockets closing as their owners go no longer report here.
    for (const auto& [id, open] : sockets_)
        open.socket->disconnect(this);
    releaseSpares();
}

void Server::start() {
    HeldBytes::setLimits(config_.maxHeld, config_.maxHeldPerAddress);
    SpooledBody::configure(config_.spoolDir, config_.maxSpooled);
    raiseFileLimit();
    holdSpares();
    // Client sockets may take what is left after the descriptors open now, the database's
    // connections (two per worker, one per hashing thread, one for realtime) and a reserve for
    // files.
    const qsizetype openNow = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size();
    ownFiles_ = openNow + 2 * config_.poolSize + hashingThreads(config_) + 1 + reservedFiles;
    // Both database roles must be reachable before the first request; workers then open their
    // own connections.
    Connection(config_.dbUrl).open();
    Connection(config_.dbAdminUrl).open();
    pool_ = std::make_unique<WorkerPool>(config_, config_.poolSize);
    hashing_ = std::make_unique<PasswordHashing>(config_.dbAdminUrl, hashingThreads(config_),
                                                 hashesPerAddress, hashesHeld);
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
    // Accepting is done here rather than by QTcpServer, which (Qt 6.4) neither reports nor
    // pauses on a failure for want of descriptors and spins on the listening socket.
    listener_->pauseAccepting();
    accepting_ = new QSocketNotifier(listener_->socketDescriptor(), QSocketNotifier::Read, this);
    connect(accepting_, &QSocketNotifier::activated, this, &Server::acceptPending);
    // The limit may be lowered from outside: sockets past it give way before the database's
    // descriptors run out.
    auto* limits = new QTimer(this);
    connect(limits, &QTimer::timeout, this, [this] {
        if (const qsizetype over = overLimit(); over > 0) reclaim(over);
        holdSpares();
    });
    limits->start(std::chrono::seconds(config_.limitCheckInterval));
    functions_->start(onWorker);
}

quint16 Server::port() const {
    return listener_->serverPort();
}

qsizetype Server::maxSockets() const {
    return std::max<qsizetype>(fileLimit() - ownFiles_, 1);
}

qsizetype Server::maxPerAddress() const {
    if (config_.addressConnections > 0) return config_.addressConnections;
    return std::max<qsizetype>(maxSockets() / 2, 1);
}

qsizetype Server::overLimit(qsizetype extra) const {
    return qsizetype(sockets_.size()) + FileBody::opened() + SpooledBody::opened() + extra -
           maxSockets();
}

void Server::holdSpares() {
    for (int& fd : spares_)
        if (fd < 0) fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void Server::releaseSpares() {
    for (int& fd : spares_)
        if (fd >= 0) ::close(std::exchange(fd, -1));
}

void Server::acceptPending() {
    acceptSome();
    holdSpares();
}

void Server::acceptSome() {
    const int listening = int(listener_->socketDescriptor());
    for (int i = 0; i < acceptBatch; ++i) {
        const int fd = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            auto* socket = new QTcpSocket(this);
            if (socket->setSocketDescriptor(fd))
                admit(socket);
            else {
                ::close(fd);
                delete socket;
            }
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors, however they were counted: connections make room and
            // accepting goes on, at once when some closed, else after a pause as nginx does.
            releaseSpares();
            if (reclaim(std::max<qsizetype>(overLimit(1), 1)) > 0) continue;
            // Every connection is busy: new clients wait in the listening queue meanwhile.
            QTextStream(stderr) << "out of descriptors and no connection can make room: "
                                   "accepting again in 500 ms\n";
            accepting_->setEnabled(false);
            QTimer::singleShot(500, this, [this] { accepting_->setEnabled(true); });
        }
        return;
    }
}

void Server::admit(QTcpSocket* socket) {
    // A socket's descriptor is counted until it closes, however that comes.
    const quint64 id = accepted_++;
    const ClientAddress address(socket->peerAddress());
    sockets_.emplace(id, OpenSocket{socket, address});
    const qsizetype mine = perAddress_.add(address);
    const auto closed = [this, id] { forget(id); };
    connect(socket, &QAbstractSocket::disconnected, this, closed);
    connect(socket, &QObject::destroyed, this, closed);
    const auto turnAway = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    // One address holds at most its share of the sockets: its own idle ones make room.
    if (const qsizetype over = mine - maxPerAddress(); over > 0 && closeIdle(over, &address) < over)
        return turnAway();
    // Descriptors in reserve stay free: idle connections make room for a new one, then the
    // address holding the most sockets gives one up, unless that is the new one's own.
    if (const qsizetype over = overLimit(); over > 0 && reclaim(over, mine) < over)
        return turnAway();
    HttpConnection::Hooks hooks;
    hooks.serve = [this](HttpRequest r, Reply reply) { route(r, reply); };
    hooks.checkHead = [this](const HttpRequest& head, HttpConnection::Hooks::Judged done) {
        checkHead(head, std::move(done));
    };
    // Only uploads take files; the other storage requests take JSON.
    hooks.bodyCap = [this](const HttpRequest& head) {
        return takesUpload(head) ? config_.maxUpload + multipartRoom : maxBody;
    };
    hooks.spools = takesUpload;
    hooks.vouched = [this](const HttpRequest& head) -> std::function<bool()> {
        const KeyCheck key = checkApiKey(config_, apiKeyOf(head));
        if (key == KeyCheck::Secret) return nullptr;
        QString bearer = bearerOf(head);
        // A token longer than any valid one is not kept until then.
        if (key != KeyCheck::Publishable || bearer.size() > maxJwtLength)
            return [] { return false; };
        return [this, key, bearer = std::move(bearer)] {
            const auto resolved = resolveCaller(config_, bearer, key);
            const auto* caller = std::get_if<Caller>(&resolved);
            return caller && (caller->isUser() || caller->role == QLatin1String("service_role"));
        };
    };
    hooks.webSocketPath = QStringLiteral("/realtime/v1/websocket");
    hooks.upgraded = [this](std::unique_ptr<WebSocket> ws) { realtime_->accept(std::move(ws)); };
    hooks.headTimeout = std::chrono::seconds(config_.httpHeadTimeout);
    hooks.bodyTimeout = std::chrono::seconds(config_.httpBodyTimeout);
    hooks.idleTimeout = std::chrono::seconds(config_.httpIdleTimeout);
    auto* connection = new HttpConnection(socket, hooks, this);
    connections_.insert(connection);
    connect(connection, &QObject::destroyed, this,
            [this, connection] { connections_.erase(connection); });
}

void Server::forget(quint64 id) {
    const auto it = sockets_.find(id);
    if (it == sockets_.end()) return;
    // A socket may outlive its count (a realtime socket closed, not yet deleted): it reports
    // here no more, not even from its owner's destructor once this server's maps are gone.
    it->second.socket->disconnect(this);
    perAddress_.remove(it->second.address);
    sockets_.erase(it);
}

qsizetype Server::closeIdle(qsizetype wanted, const ClientAddress* only) {
    // For want of descriptors, a batch at a time, as nginx closes its reusable connections.
    std::vector<HttpConnection*> idle;
    for (HttpConnection* c : connections_)
        if (c->idle() && (!only || ClientAddress(c->peer()) == *only)) idle.push_back(c);
    // One address's own bound frees only what it needs.
    const qsizetype n =
        std::min<qsizetype>(qsizetype(idle.size()), only ? wanted : std::max(wanted, idleBatch));
    std::partial_sort(
        idle.begin(), idle.begin() + n, idle.end(),
        [](HttpConnection* a, HttpConnection* b) { return a->lastActive() < b->lastActive(); });
    // A dropped connection goes from the event loop: it must not be counted again meanwhile.
    for (qsizetype i = 0; i < n; ++i) {
        idle[size_t(i)]->drop();
        connections_.erase(idle[size_t(i)]);
    }
    return n;
}

qsizetype Server::reclaim(qsizetype wanted, qsizetype than) {
    qsizetype freed = closeIdle(wanted);
    while (freed < wanted) {
        const auto most = perAddress_.most();
        if (!most || most->second <= std::max<qsizetype>(than, 1)) break;
        const auto oldest = std::find_if(sockets_.begin(), sockets_.end(), [&](const auto& s) {
            return s.second.address == most->first;
        });
        if (oldest == sockets_.end()) break;
        // Aborting closes its descriptor now (its owner goes from the event loop) and may
        // uncount it at once.
        const quint64 id = oldest->first;
        oldest->second.socket->abort();
        forget(id);
        ++freed;
    }
    return freed;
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
        answer(lane, r, std::move(reply), serve(lane, r));
    });
}

// Goes on with an authentication request once its password was worked out (or refused).
static std::variant<HttpResponse, PasswordWork> resumeAuth(Lane& lane, const HttpRequest& r,
                                                           const PasswordWork& done) {
    try {
        return lane.auth.resume(r, r.path.mid(9), done); // after /auth/v1/, the one that hashes
    } catch (const std::exception& e) {
        return failure(e);
    }
}

void Server::answer(Lane& lane, const HttpRequest& r, Reply reply,
                    std::variant<HttpResponse, PasswordWork> served) {
    while (auto* work = std::get_if<PasswordWork>(&served)) {
        const auto resumed = [this, r, reply](PasswordWork done) {
            pool_->submit([this, r, reply, done](Lane& lane) {
                answer(lane, r, reply, resumeAuth(lane, r, done));
            });
        };
        if (hashing_->submit(ClientAddress(r.remote), *work, resumed)) return;
        work->refused = true;
        served = resumeAuth(lane, r, *work);
    }
    // Answered on the event loop, which owns the socket; the reply is released there too.
    onLoop([reply = std::move(reply), response = std::get<HttpResponse>(std::move(served))] {
        reply(response);
    });
}

void Server::checkHead(const HttpRequest& head,
                       std::function<void(std::optional<HttpResponse>, QString)> done) {
    // The other requests take JSON, bounded as any other body.
    if (!takesUpload(head)) return done(std::nullopt, {});
    const QString rest = head.path.mid(12);
    // An upload is judged on its key, token, bucket and path before a byte of it is held.
    pool_->submit([this, head, rest, done = std::move(done)](Lane& lane) mutable {
        std::optional<HttpResponse> refusal;
        QString account; // whose room on disk its body takes
        try {
            const auto caller = storageCaller(head);
            if (const auto* r = std::get_if<HttpResponse>(&caller)) {
                refusal = *r;
            } else {
                refusal = lane.storage.checkUpload(head, rest, std::get<Caller>(caller));
                account = std::get<Caller>(caller).userId;
            }
        } catch (const std::exception& e) {
            refusal = failure(e);
        }
        onLoop([done = std::move(done), refusal, account] { done(refusal, account); });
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

std::variant<HttpResponse, PasswordWork> Server::serve(Lane& lane, const HttpRequest& r) {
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
