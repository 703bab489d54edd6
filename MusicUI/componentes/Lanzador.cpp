#include "MusicUI/componentes/Lanzador.h"

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The caller's failure handler, kept from running once its context is gone.
std::function<void()> guardado(QObject* contexto, Lanzador::SiFalla siFalla) {
    if (!siFalla) return [] {};
    if (!contexto) return siFalla;
    return [vivo = QPointer<QObject>(contexto), siFalla = std::move(siFalla)] {
        if (vivo) siFalla();
    };
}

} // namespace

Lanzador& Lanzador::instancia() {
    static Lanzador* unica = new Lanzador; // lives for the whole process
    return *unica;
}

QString Lanzador::mensajeSinNavegador() {
    return QStringLiteral("No se pudo abrir el navegador. Instala uno o elige uno "
                          "predeterminado, e inténtalo otra vez.");
}

QString Lanzador::mensajeSinCorreo() {
    return QStringLiteral("No se pudo abrir el correo. Instala un programa de correo o elige "
                          "uno predeterminado, e inténtalo otra vez.");
}

bool Lanzador::abrir(const QUrl& direccion, QObject* contexto, SiFalla siFalla) {
    const std::function<void()> fallo = guardado(contexto, std::move(siFalla));
    const QString esquema = direccion.scheme().toLower();
    if (!direccion.isValid() ||
        (esquema != QLatin1String("http") && esquema != QLatin1String("https"))) {
        fallo();
        return false;
    }
    QString programa = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (programa.isEmpty()) {
        // $BROWSER may list several programs separated by colons; the first one is tried.
        const QString elegido = qEnvironmentVariable("BROWSER").section(QLatin1Char(':'), 0, 0);
        if (!elegido.isEmpty()) programa = QStandardPaths::findExecutable(elegido);
    }
    if (programa.isEmpty()) {
        emit instancia().noAbrio();
        fallo();
        return false;
    }
    lanzar(programa, direccion, [fallo] {
        emit instancia().noAbrio();
        fallo();
    });
    return true;
}

bool Lanzador::abrirCorreo(const QUrl& correo, QObject* contexto, SiFalla siFalla) {
    return abrirConEscritorio(
        correo, correo.isValid() && correo.scheme().toLower() == QLatin1String("mailto"), contexto,
        std::move(siFalla));
}

bool Lanzador::abrirArchivo(const QUrl& archivo, QObject* contexto, SiFalla siFalla) {
    return abrirConEscritorio(archivo, archivo.isValid() && archivo.isLocalFile(), contexto,
                              std::move(siFalla));
}

bool Lanzador::abrirConEscritorio(const QUrl& direccion, bool aceptada, QObject* contexto,
                                  SiFalla siFalla) {
    const std::function<void()> fallo = guardado(contexto, std::move(siFalla));
    const QString programa = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!aceptada || programa.isEmpty()) {
        fallo();
        return false;
    }
    lanzar(programa, direccion, fallo);
    return true;
}

void Lanzador::lanzar(const QString& programa, const QUrl& direccion,
                      std::function<void()> alFallar) {
    Lanzador& yo = instancia();
    auto* proceso = new QProcess(&yo);
    proceso->setProgram(programa);
    proceso->setArguments({direccion.toString(QUrl::FullyEncoded)});
    proceso->setStandardInputFile(QProcess::nullDevice());
    proceso->setStandardOutputFile(QProcess::nullDevice());
    proceso->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(proceso, &QProcess::finished, &yo,
                     [proceso, alFallar](int codigo, QProcess::ExitStatus estado) {
                         proceso->deleteLater();
                         if (estado != QProcess::NormalExit || codigo != 0) alFallar();
                     });
    QObject::connect(proceso, &QProcess::errorOccurred, &yo,
                     [proceso, alFallar](QProcess::ProcessError e) {
                         if (e != QProcess::FailedToStart) return;
                         proceso->deleteLater();
                         alFallar();
                     });
    proceso->start();
}
