#pragma once

#include "backend/server/Auth.h"
#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Mail.h"
#include "backend/server/Rest.h"

#include <QAbstractHttpServer>
#include <memory>

class QHttpServerResponder;

namespace backend {
class StorageService;
class Realtime;
class FunctionsService;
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
    static void write(QHttpServerResponder& responder, const HttpResponse& response);

    Config config_;
    Connection requests_;
    Connection admin_;
    Mailer mail_;
    AuthService auth_;
    RestService rest_;
    std::unique_ptr<StorageService> storage_;
    std::unique_ptr<FunctionsService> functions_;
    std::unique_ptr<Realtime> realtime_;
};

} // namespace backend
