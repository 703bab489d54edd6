#include "ServidorAparte.h"

#include "Apoyo.h"
#include "Local.h"

#include <QFile>
#include <QProcessEnvironment>

ServidorAparte::ServidorAparte(const QStringList& ajustes) {
    const QString pid = Local::get().ajustes.value(QStringLiteral("VELKARO_SERVER_PID"));
    const QString programa = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    const quint16 puerto = puertoLibre();
    url_ = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(puerto));
    QStringList argumentos{
        QStringLiteral("--env-file"),
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("VELKARO_BACKEND_ENV")),
        QStringLiteral("--set"),
        QStringLiteral("VELKARO_LISTEN=127.0.0.1:%1").arg(puerto),
        QStringLiteral("--set"),
        QStringLiteral("VELKARO_URL=") + url_.toString()};
    for (const QString& ajuste : ajustes)
        argumentos << QStringLiteral("--set") << ajuste;
    proceso_.setProcessChannelMode(QProcess::MergedChannels);
    proceso_.start(programa, argumentos);
    QByteArray salida;
    for (int i = 0; i < 100 && !salida.contains("listening on"); ++i) {
        proceso_.waitForReadyRead(100);
        salida += proceso_.readAll();
    }
    listo_ = salida.contains("listening on");
    if (!listo_) qWarning("%s", salida.constData());
}

ServidorAparte::~ServidorAparte() {
    proceso_.kill();
    proceso_.waitForFinished(5000);
}
