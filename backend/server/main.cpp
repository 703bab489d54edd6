#include "backend/server/Server.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTextStream>
#include <malloc.h>

// velkaro-backend [--env-file FILE] [--set KEY=VALUE]...
// velkaro-backend --free-port   prints a loopback port that is free now (for the start script)
int main(int argc, char** argv) {
    // Large buffers (request bodies, answers) get mappings of their own, which go back to the
    // system when they are freed; glibc's moving threshold would soon put them in the heap,
    // where what clients' bodies held stays after their connections close.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (app.arguments().value(1) == QLatin1String("--free-port")) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) return 1;
        QTextStream(stdout) << probe.serverPort() << "\n";
        return 0;
    }
    try {
        backend::Server server(backend::Config::load(app.arguments()));
        server.start();
        err << "velkaro-backend listening on " << server.config().url << "\n";
        err.flush();
        return app.exec();
    } catch (const std::exception& e) {
        err << "velkaro-backend: " << e.what() << "\n";
        return 1;
    }
}
