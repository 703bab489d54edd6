#include "backend/server/Server.h"

#include <QCoreApplication>
#include <QTextStream>

// velkaro-backend [--env-file FILE] [--set KEY=VALUE]...
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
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
