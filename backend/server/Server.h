#pragma once

#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Http.h"

#include <QAbstractHttpServer>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QHttpServerResponder;
class QTcpSocket;

namespace backend {
class Realtime;
class FunctionsService;
class WorkerPool;
struct Lane;
} // namespace backend

namespace backend {

// One HTTP address for every service, routed by path prefix as the hosted gateway does.
class Server : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit Server(Config config, QObject* parent = nullptr);
    ~Server() override;
    // Connects to the database and starts listening; throws on failure.
    void start();
    const Config& config() const { return config_; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void route(const HttpRequest& r, const Reply& reply);
    // The services that answer from the database, on a worker's lane.
    HttpResponse serve(Lane& lane, const HttpRequest& r);
    // Writes the answers the workers finished, on the event loop.
    void deliverAnswers();
    static void write(QHttpServerResponder& responder, const HttpResponse& response);

    // The answers of one connection not yet written, by arrival.
    struct Answers {
        quint64 received = 0;
        quint64 written = 0;
        std::map<quint64, std::pair<std::shared_ptr<QHttpServerResponder>, HttpResponse>> ready;
    };
    std::map<QTcpSocket*, Answers> connections_;

    Config config_;
    std::unique_ptr<FunctionsService> functions_;
    std::unique_ptr<Realtime> realtime_;
    std::mutex answersMutex_;
    std::vector<std::pair<Reply, HttpResponse>> answers_; // finished, not yet written
    std::unique_ptr<WorkerPool> pool_;
};

} // namespace backend
