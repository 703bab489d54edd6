#pragma once

#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Http.h"

#include <QObject>
#include <functional>

class QNetworkAccessManager;
class QTimer;

namespace backend {

// /functions/v1/<name>: relayed, as the hosted gateway relays them, to the Edge Functions
// runtime that runs supabase/functions (Deno, started beside this server). The gateway
// checks no token: the functions check their callers themselves.
//
// Also the local stand-ins of pg_cron and pg_net: the jobs in cron.job run every minute and
// whenever an announcement is owed, and the HTTP requests they queue in
// net.http_request_queue are made here.
class FunctionsService : public QObject {
    Q_OBJECT
public:
    // Statements over a connection with the database owner's rights.
    using Work = std::function<void(Connection&)>;
    // Runs work off the event loop (on a worker), so that realtime never waits for it.
    using Runner = std::function<void(Work)>;

    explicit FunctionsService(const Config& config, QObject* parent = nullptr);
    void handle(const HttpRequest& r, const QString& name, const Reply& reply);
    // Starts the minute timer of the scheduled jobs and runs them once.
    void start(Runner runner);
    // Runs every active scheduled job now, as the role that scheduled it, then makes the
    // HTTP requests they queued.
    void runJobs();

private:
    struct Queued {
        QString id;
        QByteArray method;
        QString url;
        QByteArray headers;
        QByteArray body;
        int timeout = 0;
    };
    static void runJobsOn(Connection& db);
    static QList<Queued> takeQueued(Connection& db);
    void send(const QList<Queued>& queued);

    const Config& config_;
    Runner runner_;
    QNetworkAccessManager* net_;
    QTimer* minute_;
};

} // namespace backend
