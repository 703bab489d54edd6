#pragma once

#include "backend/server/Caller.h"
#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Http.h"

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

class QTcpServer;

namespace backend {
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

private:
    void accept();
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
};

} // namespace backend
