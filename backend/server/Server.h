#pragma once

#include "backend/server/Caller.h"
#include "backend/server/ClientAddress.h"
#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Http.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace backend {
class HttpConnection;
class Realtime;
class FunctionsService;
class WorkerPool;
class PasswordHashing;
struct Lane;
struct PasswordWork;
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
    // Accepts what waits on the listening socket, also when descriptors run out.
    void acceptPending();
    void acceptSome();
    // Descriptors held back for the moment accepting runs out of them: let go then, they give
    // the event loop (and the sanitizers' checks, which open a pipe) room to handle it.
    void holdSpares();
    void releaseSpares();
    // Takes a new client's socket, or turns it away.
    void admit(QTcpSocket* socket);
    // Uncounts a client socket that closed.
    void forget(quint64 id);
    // The most client sockets the descriptor limit leaves room for now (it may be changed
    // from outside while the server runs), and how many one address may hold.
    qsizetype maxSockets() const;
    qsizetype maxPerAddress() const;
    // Client sockets past maxSockets(), counting `extra` more.
    qsizetype overLimit(qsizetype extra = 0) const;
    // Closes idle connections (of `only` when given), the longest idle first, at least
    // `wanted` of them when there are; how many it closed.
    qsizetype closeIdle(qsizetype wanted, const ClientAddress* only = nullptr);
    // Frees `wanted` sockets: idle connections first, then the oldest connections of the
    // address holding the most sockets while it holds more than `than`; how many it freed.
    qsizetype reclaim(qsizetype wanted, qsizetype than = 0);
    void route(const HttpRequest& r, const Reply& reply);
    // Judges a request with a body from its head, before the body is read.
    void checkHead(const HttpRequest& head,
                   std::function<void(std::optional<HttpResponse>, QString)> done);
    // The services that answer from the database, on a worker's lane: an answer, or a password
    // to work out first (see PasswordHashing).
    std::variant<HttpResponse, PasswordWork> serve(Lane& lane, const HttpRequest& r);
    // Sends what serve() gave back, on a worker: the answer, or the password to the hashing
    // threads, after which the request goes on on a worker.
    void answer(Lane& lane, const HttpRequest& r, Reply reply,
                std::variant<HttpResponse, PasswordWork> served);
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
    std::unique_ptr<PasswordHashing> hashing_;
    QSocketNotifier* accepting_ = nullptr;
    int spares_[2] = {-1, -1};
    // Open client sockets (HTTP and WebSocket) in the order they came, and how many each
    // address holds; the HTTP connections, to close idle ones when descriptors run short.
    struct OpenSocket {
        QTcpSocket* socket;
        ClientAddress address;
    };
    std::map<quint64, OpenSocket> sockets_;
    quint64 accepted_ = 0;
    AddressCounts perAddress_;
    // Descriptors that are not for clients: open at start, the database's and a reserve.
    qsizetype ownFiles_ = 0;
    std::unordered_set<HttpConnection*> connections_;
};

} // namespace backend
