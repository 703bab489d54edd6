#include "MusicUI/componentes/Navegador.h"

#include <QProcess>
#include <QStandardPaths>

Navegador& Navegador::instancia() {
    static Navegador* unica = new Navegador; // lives for the whole process
    return *unica;
}

QString Navegador::mensajeSinNavegador() {
    return QStringLiteral("No se pudo abrir el navegador. Instala uno o elige uno "
                          "predeterminado, e inténtalo otra vez.");
}

bool Navegador::abrir(const QUrl& direccion) {
    const QString esquema = direccion.scheme().toLower();
    if (!direccion.isValid() ||
        (esquema != QLatin1String("http") && esquema != QLatin1String("https")))
        return false;
    QString programa = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (programa.isEmpty()) {
        // $BROWSER may list several programs separated by colons; the first one is tried.
        const QString elegido = qEnvironmentVariable("BROWSER").section(QLatin1Char(':'), 0, 0);
        if (!elegido.isEmpty()) programa = QStandardPaths::findExecutable(elegido);
    }
    if (programa.isEmpty()) {
        emit instancia().noAbrio();
        return false;
    }
    lanzar(programa, direccion, true);
    return true;
}

bool Navegador::abrirCorreo(const QUrl& correo) {
    if (!correo.isValid() || correo.scheme().toLower() != QLatin1String("mailto")) return false;
    const QString programa = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (programa.isEmpty()) return false;
    lanzar(programa, correo, false);
    return true;
}

void Navegador::lanzar(const QString& programa, const QUrl& direccion, bool avisar) {
    Navegador& yo = instancia();
    auto* proceso = new QProcess(&yo);
    proceso->setProgram(programa);
    proceso->setArguments({direccion.toString(QUrl::FullyEncoded)});
    proceso->setStandardInputFile(QProcess::nullDevice());
    proceso->setStandardOutputFile(QProcess::nullDevice());
    proceso->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(proceso, &QProcess::finished, &yo,
                     [proceso, avisar](int codigo, QProcess::ExitStatus estado) {
                         proceso->deleteLater();
                         if (avisar && (estado != QProcess::NormalExit || codigo != 0))
                             emit instancia().noAbrio();
                     });
    QObject::connect(proceso, &QProcess::errorOccurred, &yo,
                     [proceso, avisar](QProcess::ProcessError e) {
                         if (e != QProcess::FailedToStart) return;
                         proceso->deleteLater();
                         if (avisar) emit instancia().noAbrio();
                     });
    proceso->start();
}
