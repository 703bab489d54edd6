#pragma once

#include "MusicUI/actualizaciones/VersionPublicada.h"

#include "MusicData/ErrorMusic.h"

#include <QDateTime>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTimer;
class QWidget;

// The updater's error; its message is never shown (a failed preparation only offers the
// manual download).
class ErrorTexto : public ErrorMusic {
public:
    using ErrorMusic::ErrorMusic;
};

// A GET that always asks the network, stores nothing, sends and keeps no cookies, and fails
// after `sinDatosMs` without data.
QNetworkRequest pedidoSinCache(const QUrl& url, int sinDatosMs);

// The self-updater: reads the published version record at start and every six hours by the
// wall clock (and when the user asks), downloads a newer release, verifies its signature
// before anything is unpacked, and installs it when the application quits or on a restart.
// One shared object for the whole process; its state drives the notice at the foot of the
// sidebar and the menu item.
class Actualizaciones : public QObject {
    Q_OBJECT
public:
    struct Estado {
        enum class Tipo { nada, buscando, descargando, lista, manual, instalando };
        Tipo tipo = Tipo::nada;
        // The record, for descargando, lista and manual.
        std::optional<VersionPublicada> version;

        static Estado nada() { return {}; }
        static Estado buscando() { return {Tipo::buscando, std::nullopt}; }
        static Estado descargando(VersionPublicada v) { return {Tipo::descargando, std::move(v)}; }
        static Estado lista(VersionPublicada v) { return {Tipo::lista, std::move(v)}; }
        static Estado manual(VersionPublicada v) { return {Tipo::manual, std::move(v)}; }
        static Estado instalando() { return {Tipo::instalando, std::nullopt}; }
        bool operator==(const Estado&) const = default;
    };

    // The result of one check.
    enum class Resultado { nueva, alDia, sinConexion };

    // What the updater takes from its surroundings; the shared object uses the build's own
    // (ajustesCompilados), tests their own.
    struct Ajustes {
        QUrl registro;           // the version record's address
        QByteArray clavePublica; // Ed25519 key releases are signed with, 32 raw bytes
        QPair<QString, qint64> actual{QStringLiteral("dev"), 0};
        // The version as users read it (VELKARO_VERSION): empty in a build without one.
        QString version;
        QString ejecutable;  // the running program's path
        QString preparacion; // staging folder, recreated by every preparation
        std::chrono::milliseconds intervalo = std::chrono::hours(6);
        // How often the wall clock is looked at for the periodic check (at most `intervalo`).
        std::chrono::milliseconds pulso = std::chrono::minutes(1);
        std::chrono::milliseconds esperaReinicio = std::chrono::milliseconds(1500);
        // The process the install script waits for.
        qint64 pid = 0;
        std::function<void()> salir; // ends the application (after a restart's install)
        // Opens an address in the browser; the second argument runs when it did not open, at
        // once or once the launcher failed.
        std::function<void(const QUrl&, std::function<void()>)> abrir;
        std::function<QDateTime()> reloj; // wall clock, UTC
    };
    static Ajustes ajustesCompilados();
    // The record's address on a backend: its public "descargas" bucket's "version.json".
    static QUrl direccionDelRegistro(QUrl base);

    explicit Actualizaciones(Ajustes ajustes, QObject* padre = nullptr);
    ~Actualizaciones() override;

    // The process's updater on the build's settings, made on first use.
    static Actualizaciones& compartidas();

    // The running version and build number: the build settings VELKARO_VERSION and
    // VELKARO_COMPILACION ("dev" and 0 when not given).
    static QPair<QString, qint64> actualCompilada();
    const QPair<QString, qint64>& actual() const { return ajustes_.actual; }
    const QString& version() const { return ajustes_.version; }

    const Estado& estado() const { return estado_; }
    void setEstado(Estado estado);
    const std::optional<double>& avance() const { return avance_; }
    void setAvance(std::optional<double> avance);
    // A check, a download or an installation is under way.
    bool ocupada() const;
    const QDateTime& inicio() const { return inicio_; }
    // The prepared install folder that waits to be installed.
    const std::optional<QString>& nueva() const { return nueva_; }
    bool empezada() const { return empezada_; }

    // Starts the periodic check once, in builds numbered 1 or above.
    void empezar();
    // One look at the wall clock (the periodic timer's tick): checks once `intervalo` has
    // passed since the last check ended, time asleep included, and at once when the clock
    // jumped ahead since the last look (the computer woke up).
    void pulsar();
    // When the last periodic check ended; invalid before the first.
    const QDateTime& ultimaRevision() const { return ultimaRevision_; }
    // One check (never fails); `aMano` shows the searching row while it runs.
    QCoro::Task<Resultado> revisar(bool aMano);

    // Installs the prepared release and restarts the application.
    void reiniciar();
    // Installs the prepared release after the application has ended, without reopening it.
    void instalarAlSalir();
    // Opens the release's address in the browser, in descargando, lista or manual;
    // sinNavegador() when it did not open.
    void descargarManual();

    // Whether this copy may replace itself: its program sits in D/bin/, D/manifest.json names
    // this application, and D and the folder holding it are writable. Build trees and system
    // packages never are.
    bool sePuedeReemplazar() const;
    // The folder D of the running copy (whether or not it is replaceable).
    QString carpetaInstalada() const;

    // Downloads, verifies, unpacks and checks a release into the staging folder; returns the
    // new install folder. Throws ErrorTexto ("URL no válida", "Firma no válida", "Versión
    // inesperada", "Paquete no válido", a tool's failure) or the download's errors.
    QCoro::Task<QString> preparar(VersionPublicada v, std::function<void(double)> progreso);

    // Runs a tool with an argument list, its output to the null device (or to `salida`);
    // a non-zero exit throws ErrorTexto "<tool> falló (<status>)".
    static QCoro::Task<> ejecutar(QString herramienta, QStringList argumentos, QString salida = {});

    // The install script: waits for `pid` to end, then swaps D ($1) for N ($2) keeping a
    // backup it restores on failure; with `reabrir` starts D/bin/$3 afterwards.
    static QString guion(qint64 pid, bool reabrir);

signals:
    void estadoCambiado();
    void avanceCambiado();
    void sinNavegador();

private:
    QCoro::Task<Resultado> revisarUnaVez(bool aMano);
    QCoro::Task<std::optional<VersionPublicada>> leerRegistro();
    QCoro::Task<> ciclo();
    // Starts the install script; false when the copy is not replaceable any more or nothing
    // is prepared.
    bool instalar(bool reabrir);

    Ajustes ajustes_;
    Estado estado_;
    std::optional<double> avance_;
    QDateTime inicio_;
    std::optional<QString> nueva_;
    bool empezada_ = false;
    QTimer* temporizador_;
    bool enCiclo_ = false;
    QDateTime ultimaRevision_;
    QDateTime ultimoPulso_;
    std::unique_ptr<QNetworkAccessManager> red_;
    // A check waiting for the record; a second one joins it instead of running alongside.
    bool revisando_ = false;
    std::optional<Resultado> ultimoResultado_;
};

// The menu's update check: installs at once when a release is ready, else tells the user
// whether this is the latest version or the check failed, in an alert opened on `padre`.
QCoro::Task<> buscarActualizaciones(Actualizaciones* act, QWidget* padre);
