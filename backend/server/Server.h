#pragma once

#include "backend/server/Caller.h"
#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Http.h"

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

class QTcpServer;

namespace backend {
class HttpConnection;
class Realtime;
class FunctionsService;
class WorkerPool;
struct Lane;
} // namespace backend

namespace backend {

// One HTTP address for every service, routed by path prefix as the hosted gateway does.
class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(Config config, QObject* parent = nullptr);
    ~Server() override;
    // Connects to the database and starts listening; throws on failure.
    void start();
    const Config& config() const { return config_; }
    // The port it listens on (the one the system chose when the settings ask for port 0).
    quint16 port() const;

    // Bodies outside storage: JSON rows, calls and sign-ins, never files.
    static constexpr qint64 maxBody = 4 * 1024 * 1024;
    // Room for a multipart upload's boundaries and part headers around the largest file.
    static constexpr qint64 multipartRoom = 64 * 1024;
    // Descriptors kept free for the database connections, stored files and logs.
    static constexpr int reservedFiles = 64;

private:
    void accept();
    // Closes idle connections, the longest idle first, at least `wanted` of them when there
    // are; how many it closed.
    qsizetype closeIdle(qsizetype wanted);
    void route(const HttpRequest& r, const Reply& reply);
    // Judges a request with a body from its head, before the body is read.
    void checkHead(const HttpRequest& head, std::function<void(std::optional<HttpResponse>)> done);
    // The services that answer from the database, on a worker's lane.
    HttpResponse serve(Lane& lane, const HttpRequest& r);
    // Who sends a storage request that needs the key, or the answer that refuses it.
    std::variant<Caller, HttpResponse> storageCaller(const HttpRequest& r) const;
    // Runs `work` on the event loop, from a worker.
    void onLoop(std::function<void()> work);
    // Runs what the workers finished (answers to write), on the event loop.
    void deliverAnswers();

    Config config_;
    QTcpServer* listener_;
    std::unique_ptr<FunctionsService> functions_;
    std::unique_ptr<Realtime> realtime_;
    std::mutex answersMutex_;
    std::vector<std::function<void()>> answers_; // finished on a worker, not yet run here
    std::unique_ptr<WorkerPool> pool_;
    // Open client sockets (HTTP and WebSocket) and the most the descriptor limit leaves room
    // for; the HTTP connections, to close idle ones when descriptors run short.
    qsizetype openSockets_ = 0;
    qsizetype maxSockets_ = 0;
    std::unordered_set<HttpConnection*> connections_;
};

} // namespace backend
