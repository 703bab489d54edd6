#include "backend/server/Server.h"

#include "backend/server/Caller.h"
#include "backend/server/Functions.h"
#include "backend/server/Realtime.h"
#include "backend/server/Storage.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTextStream>

namespace backend {

Server::Server(Config config, QObject* parent)
    : QAbstractHttpServer(parent)
    , config_(std::move(config))
    , requests_(config_.dbUrl)
    , admin_(config_.dbAdminUrl)
    , mail_(admin_, config_.mailEcho, config_.mailApiKey)
    , auth_(config_, admin_, mail_)
    , rest_(config_, requests_, admin_)
    , storage_(std::make_unique<StorageService>(config_, requests_, admin_))
    , functions_(std::make_unique<FunctionsService>(config_, admin_))
    , realtime_(std::make_unique<Realtime>(config_, admin_)) {
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        while (hasPendingWebSocketConnections())
            realtime_->accept(nextPendingWebSocketConnection());
    });
}

Server::~Server() = default;

void Server::start() {
    requests_.open();
    admin_.open();
    realtime_->start();
    // The scheduled job that mails announcements runs at once when one is owed.
    connect(realtime_.get(), &Realtime::announcementsOwed, functions_.get(),
            &FunctionsService::runJobs);
    if (listen(config_.host, config_.port) == 0)
        throw std::runtime_error("cannot listen on " + config_.host.toString().toStdString() + ":" +
                                 std::to_string(config_.port));
    functions_->start();
}

static HttpRequest convert(const QHttpServerRequest& request) {
    HttpRequest r;
    static const QByteArray names[] = {"GET", "PUT", "DELETE", "POST", "HEAD", "OPTIONS", "PATCH"};
    static const QHttpServerRequest::Method methods[] = {
        QHttpServerRequest::Method::Get,    QHttpServerRequest::Method::Put,
        QHttpServerRequest::Method::Delete, QHttpServerRequest::Method::Post,
        QHttpServerRequest::Method::Head,   QHttpServerRequest::Method::Options,
        QHttpServerRequest::Method::Patch};
    for (size_t i = 0; i < std::size(methods); ++i)
        if (request.method() == methods[i]) r.method = names[i];
    const QUrl url = request.url();
    r.path = url.path(QUrl::FullyDecoded);
    // Query strings decode as the hosted services decode them: "+" is a space, and a literal
    // plus sign arrives as %2B.
    QString query = url.query(QUrl::FullyEncoded);
    query.replace(QLatin1Char('+'), QLatin1String("%20"));
    for (const auto& item : QUrlQuery(query).queryItems(QUrl::FullyDecoded))
        r.query.append(item);
    for (const auto& h : request.headers())
        r.headers.append({h.first.toLower(), h.second});
    r.body = request.body();
    r.remote = request.remoteAddress();
    return r;
}

void Server::write(QHttpServerResponder& responder, const HttpResponse& response) {
    responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    for (const auto& h : response.headers)
        responder.writeHeader(h.first, h.second);
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    responder.writeBody(response.body);
}

bool Server::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // A WebSocket upgrade is taken over by the server when no response is written.
    if (request.url().path() == QLatin1String("/realtime/v1/websocket") &&
        request.value("upgrade").toLower() == "websocket")
        return true;
    HttpRequest r = convert(request);
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    // A late answer (after an upstream call) finds the client gone when it gave up waiting.
    QPointer<QTcpSocket> alive(socket);
    route(r, [responder, alive](HttpResponse response) {
        if (alive && alive->isOpen()) write(*responder, response);
    });
    return true;
}

void Server::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    auto responder = makeResponder(request, socket);
    write(responder, HttpResponse::json(404, QJsonObject{{"message", "no route"}}));
}

static HttpResponse keyFailure(KeyCheck k) {
    if (k == KeyCheck::Missing)
        return HttpResponse::json(
            401, QJsonObject{{"message", "No API key found in request"},
                             {"hint", "No `apikey` request header or url param was found."}});
    return HttpResponse::json(
        401, QJsonObject{{"message", "Invalid API key"}, {"hint", "Double check your API key."}});
}

void Server::route(const HttpRequest& r, const Reply& reply) {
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
            if (!keyOk) return reply(keyFailure(key));
            const auto caller = resolveCaller(config_, bearerOf(r), key);
            if (const auto* f = std::get_if<CallerFailure>(&caller))
                return reply(RestService::error(f->status, f->code, f->message)
                                 .with("WWW-Authenticate", "Bearer error=\"invalid_token\""));
            return reply(rest_.handle(r, rest, std::get<Caller>(caller)));
        }
        if (under("/auth/v1/", rest)) {
            // The browser reaches the sign-in pages without the key.
            const bool browser = rest == "authorize" || rest == "_local/proveedor";
            if (!keyOk && !browser) return reply(keyFailure(key));
            // The stand-in provider vouches for any address typed in: this computer only.
            if (rest == "_local/proveedor" && !r.remote.isLoopback())
                return reply(HttpResponse::json(403, QJsonObject{{"message", "local only"}}));
            return reply(auth_.handle(r, rest));
        }
        if (under("/storage/v1/", rest)) {
            Caller caller;
            if (StorageService::needsKey(r, rest)) {
                if (!keyOk) return reply(keyFailure(key));
                const auto resolved = resolveCaller(config_, bearerOf(r), key);
                if (const auto* f = std::get_if<CallerFailure>(&resolved))
                    return reply(HttpResponse::json(400, QJsonObject{{"statusCode", "403"},
                                                                     {"error", "Unauthorized"},
                                                                     {"message", f->message}}));
                caller = std::get<Caller>(resolved);
            }
            return reply(storage_->handle(r, rest, caller));
        }
        // As on the hosted gateway, neither key nor token is checked here for functions.
        if (under("/functions/v1/", rest)) return functions_->handle(r, rest, reply);
        if (r.path == "/_local/mail" || r.path == "/_local/mail-api/emails") {
            // Codes are in there: only this computer may read them.
            if (!r.remote.isLoopback())
                return reply(HttpResponse::json(403, QJsonObject{{"message", "local only"}}));
            return reply(r.path == "/_local/mail" ? mail_.handle(r) : mail_.handleApi(r));
        }
        return reply(HttpResponse::json(404, QJsonObject{{"message", "no route"}}));
    } catch (const DbError& e) {
        QTextStream(stderr) << "database error: " << e.sqlstate << " " << e.message << "\n";
        return reply(HttpResponse::json(503, QJsonObject{{"message", "database unavailable"}}));
    } catch (const std::exception& e) {
        QTextStream(stderr) << "request failed: " << e.what() << "\n";
        return reply(HttpResponse::json(500, QJsonObject{{"message", "internal error"}}));
    }
}

} // namespace backend
