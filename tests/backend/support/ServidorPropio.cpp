#include "ServidorPropio.h"

#include "Backend.h"
#include "backend/server/Config.h"
#include "backend/server/Server.h"

ServidorPropio::ServidorPropio(const QMap<QString, QString>& ajustes) {
    QMap<QString, QString> valores = Backend::get().all;
    // Any free port on this computer.
    valores.insert(QStringLiteral("VELKARO_LISTEN"), QStringLiteral("127.0.0.1:0"));
    // A null value leaves the setting out: the server's own default holds.
    for (auto it = ajustes.begin(); it != ajustes.end(); ++it)
        if (it.value().isNull())
            valores.remove(it.key());
        else
            valores.insert(it.key(), it.value());
    try {
        servidor_ = std::make_unique<backend::Server>(backend::Config::fromMap(valores));
        servidor_->start();
    } catch (const std::exception& e) {
        qWarning("the test's own server did not start: %s", e.what());
        servidor_.reset();
        return;
    }
    url_ = QStringLiteral("http://127.0.0.1:%1").arg(servidor_->port());
}

ServidorPropio::~ServidorPropio() = default;
