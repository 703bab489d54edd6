#pragma once

#include "MusicData/supabase/Cancellation.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <utility>

class QNetworkAccessManager;

namespace supabase {

using Header = std::pair<QByteArray, QByteArray>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<Header> headers;
    QByteArray body;
};

struct HttpResponse {
    int status = 0;
    QList<Header> headers;
    QByteArray body;

    // Value of a header (names compare case-insensitively); empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// "localhost" or a loopback address.
bool isLoopbackHost(const QString& host);

// One QNetworkAccessManager for every request of a client. Its requests run on the event
// loop of the thread that created it; nothing here blocks the caller.
class HttpClient {
public:
    explicit HttpClient(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request. Any answer with a status is returned, error statuses included (each
    // service reads its own error bodies). No answer at all throws NetworkError; a cancelled
    // token throws Cancelled once the reply has ended.
    QCoro::Task<HttpResponse> send(HttpRequest request, CancelToken cancel = {});

    // Time without any data after which a request gives up.
    std::chrono::milliseconds timeout() const { return timeout_; }

    // Requests whose reply has not ended yet (shows that cancelled work really stopped).
    int inFlight() const { return *inFlight_; }

    // Aborts every request still waiting, so that whoever awaits it resumes (with a
    // NetworkError) instead of waiting forever on a reply that goes with the client; later
    // requests throw Cancelled at once. The owner calls it while everything those waiting
    // coroutines resume into is still alive.
    void close();

private:
    std::chrono::milliseconds timeout_;
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
    bool closed_ = false;
    std::unique_ptr<QNetworkAccessManager> network_;
};

} // namespace supabase
