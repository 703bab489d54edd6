#pragma once

#include <QMap>
#include <QString>
#include <memory>

namespace backend {
class Server;
}

// A server of the backend inside the test's own process, over the local backend's database and
// with its keys, and some settings of its own ("VELKARO_AUTH_VERIFY_RATE" = "3", or a null
// QString for the server's own default): what the shared backend cannot be made to do for one
// test alone. It serves while the test waits on its
// requests, and stops when this object goes.
class ServidorPropio {
public:
    explicit ServidorPropio(const QMap<QString, QString>& ajustes);
    ~ServidorPropio();
    ServidorPropio(const ServidorPropio&) = delete;
    ServidorPropio& operator=(const ServidorPropio&) = delete;

    // Its base address, "http://127.0.0.1:<port>"; empty when it did not start (the test's log
    // says why).
    QString url() const { return url_; }

private:
    std::unique_ptr<backend::Server> servidor_;
    QString url_;
};
