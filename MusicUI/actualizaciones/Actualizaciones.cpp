#include "MusicUI/actualizaciones/Actualizaciones.h"

#include "MusicUI/actualizaciones/ActualizacionCompilada.h"
#include "MusicUI/actualizaciones/Descarga.h"
#include "MusicUI/actualizaciones/PaqueteActualizacion.h"
#include "MusicUI/componentes/ConLaAplicacion.h"
#include "MusicUI/componentes/Lanzador.h"

#include "MusicData/Configuracion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace {

constexpr int kRegistroMs = 15000;
// Larger records are not ours.
constexpr qint64 kMaxRegistro = 64 * 1024;
constexpr qint64 kMaxFirma = 1024;
constexpr qint64 kReinicioInmediatoMs = 60000;

const QString kArchivo = QStringLiteral("VelkaroMusic.tar.gz");
const QString kPaquete = QStringLiteral("VelkaroMusic.tar");
const QString kCarpetaNueva = QStringLiteral("VelkaroMusic");

// Tools by full path: the user's PATH never chooses what unpacks a download.
const QString kGzip = QStringLiteral("/bin/gzip");
const QString kTar = QStringLiteral("/bin/tar");

QString nombreDelPrograma(const QString& ejecutable) {
    return QFileInfo(ejecutable).fileName();
}

} // namespace

QNetworkRequest pedidoSinCache(const QUrl& url, int sinDatosMs) {
    QNetworkRequest pedido(url);
    pedido.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    pedido.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    pedido.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    pedido.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    pedido.setRawHeader("Cache-Control", "no-cache");
    pedido.setTransferTimeout(sinDatosMs);
    return pedido;
}

QUrl Actualizaciones::direccionDelRegistro(QUrl base) {
    QString ruta = base.path();
    if (!ruta.endsWith(u'/')) ruta += u'/';
    base.setPath(ruta + QStringLiteral("storage/v1/object/public/descargas/version.json"));
    return base;
}

Actualizaciones::Ajustes Actualizaciones::ajustesCompilados() {
    Ajustes ajustes;
    ajustes.registro = direccionDelRegistro(Configuracion::url());
    ajustes.clavePublica =
        QByteArray::fromBase64Encoding(QByteArray(VELKARO_CLAVE_ACTUALIZACION_COMPILADA),
                                       QByteArray::AbortOnBase64DecodingErrors)
            .decoded;
    ajustes.actual = actualCompilada();
    ajustes.version = QStringLiteral(VELKARO_VERSION_COMPILADA);
    ajustes.ejecutable = QCoreApplication::applicationFilePath();
    ajustes.preparacion = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                          QStringLiteral("/VelkaroMusic/actualizacion");
    ajustes.pid = QCoreApplication::applicationPid();
    // As the "Salir" menu item does, then end the loop even if a window stays open; main()
    // still waits for writes in flight before the process ends.
    ajustes.salir = [] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    };
    ajustes.abrir = [](const QUrl& direccion, std::function<void()> siFalla) {
        Lanzador::abrir(direccion, nullptr, std::move(siFalla));
    };
    ajustes.reloj = [] { return QDateTime::currentDateTimeUtc(); };
    return ajustes;
}

QPair<QString, qint64> Actualizaciones::actualCompilada() {
    const QString version = QStringLiteral(VELKARO_VERSION_COMPILADA);
    return {version.isEmpty() ? QStringLiteral("dev") : version,
            numeroDeCompilacion(QStringLiteral(VELKARO_COMPILACION_COMPILADA))};
}

Actualizaciones::Actualizaciones(Ajustes ajustes, QObject* padre)
    : QObject(padre)
    , ajustes_(std::move(ajustes))
    , temporizador_(new QTimer(this))
    , red_(std::make_unique<QNetworkAccessManager>()) {
    if (!ajustes_.reloj) ajustes_.reloj = [] { return QDateTime::currentDateTimeUtc(); };
    inicio_ = ajustes_.reloj();
    // A monotonic timer alone would not count the time the computer spent suspended.
    temporizador_->setInterval(std::min(ajustes_.pulso, ajustes_.intervalo));
    connect(temporizador_, &QTimer::timeout, this, &Actualizaciones::pulsar);
}

Actualizaciones::~Actualizaciones() {
    // A check waiting for the record ends now (as a failure), rather than waiting forever on a
    // reply its manager is about to delete.
    temporizador_->stop();
    for (QNetworkReply* respuesta : red_->findChildren<QNetworkReply*>())
        respuesta->abort();
}

Actualizaciones& Actualizaciones::compartidas() {
    // Made on first use, on the main thread, and kept while the application runs.
    static QPointer<Actualizaciones> unica;
    if (!unica) {
        unica = new Actualizaciones(ajustesCompilados(), qApp);
        borrarConLaAplicacion(unica);
    }
    return *unica;
}

void Actualizaciones::setEstado(Estado estado) {
    if (estado == estado_) return;
    estado_ = std::move(estado);
    emit estadoCambiado();
}

void Actualizaciones::setAvance(std::optional<double> avance) {
    if (avance == avance_) return;
    avance_ = avance;
    emit avanceCambiado();
}

bool Actualizaciones::ocupada() const {
    return estado_.tipo == Estado::Tipo::descargando || estado_.tipo == Estado::Tipo::buscando ||
           estado_.tipo == Estado::Tipo::instalando;
}

void Actualizaciones::empezar() {
    if (empezada_ || ajustes_.actual.second < 1) return;
    empezada_ = true;
    ultimoPulso_ = ajustes_.reloj();
    temporizador_->start();
    ciclo();
}

void Actualizaciones::pulsar() {
    const QDateTime ahora = ajustes_.reloj();
    // Far more than one tick since the last look: the computer slept in between.
    const qint64 tick = temporizador_->interval();
    const bool desperto = ultimoPulso_.isValid() && ultimoPulso_.msecsTo(ahora) > 4 * tick;
    ultimoPulso_ = ahora;
    // A clock set back starts the count again rather than waiting for it to catch up.
    if (ultimaRevision_.isValid() && ahora < ultimaRevision_) ultimaRevision_ = ahora;
    const bool toca = !ultimaRevision_.isValid() ||
                      ultimaRevision_.msecsTo(ahora) >= qint64(ajustes_.intervalo.count());
    if (desperto || toca) ciclo();
}

QCoro::Task<> Actualizaciones::ciclo() {
    if (enCiclo_) co_return;
    enCiclo_ = true;
    QPointer<Actualizaciones> yo(this);
    co_await revisar(false);
    if (!yo) co_return;
    enCiclo_ = false;
    ultimaRevision_ = ajustes_.reloj();
}

QCoro::Task<Actualizaciones::Resultado> Actualizaciones::revisar(bool aMano) {
    if (estado_.tipo != Estado::Tipo::nada && estado_.tipo != Estado::Tipo::manual)
        co_return Resultado::nueva;
    if (!revisando_) co_return co_await revisarUnaVez(aMano);
    // Another check is waiting for the record: share its answer rather than race it into the
    // same staging folder.
    QPointer<Actualizaciones> yo(this);
    if (aMano) setEstado(Estado::buscando());
    while (yo && yo->revisando_)
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    if (!yo || !yo->ultimoResultado_) co_return Resultado::sinConexion;
    co_return *yo->ultimoResultado_;
}

QCoro::Task<Actualizaciones::Resultado> Actualizaciones::revisarUnaVez(bool aMano) {
    QPointer<Actualizaciones> yo(this);
    revisando_ = true;
    ultimoResultado_.reset();
    const auto terminar = [yo](Resultado resultado) {
        if (yo) {
            yo->revisando_ = false;
            yo->ultimoResultado_ = resultado;
        }
        return resultado;
    };
    const Estado previo = estado_;
    if (aMano) setEstado(Estado::buscando());

    const std::optional<VersionPublicada> registro = co_await leerRegistro();
    if (!yo) co_return Resultado::sinConexion;
    if (!registro) {
        setEstado(previo);
        co_return terminar(Resultado::sinConexion);
    }
    if (ajustes_.actual.second >= registro->compilacion) {
        setEstado(previo);
        co_return terminar(Resultado::alDia);
    }
    if (!sePuedeReemplazar()) {
        setEstado(Estado::manual(*registro));
        co_return terminar(Resultado::nueva);
    }

    setAvance(std::nullopt);
    setEstado(Estado::descargando(*registro));
    // Named, not a temporary of the await: g++ 12 destroys such temporaries twice, and this
    // one holds a QPointer.
    const std::function<void(double)> progreso = [yo](double f) {
        if (yo) yo->setAvance(f);
    };
    std::optional<QString> preparada;
    try {
        preparada = co_await preparar(*registro, progreso);
    } catch (...) {
        // Whatever went wrong, the user can still fetch the release by hand.
    }
    if (!yo) co_return Resultado::nueva;
    if (!preparada) {
        setEstado(Estado::manual(*registro));
        co_return terminar(Resultado::nueva);
    }
    nueva_ = *preparada;
    setEstado(Estado::lista(*registro));
    terminar(Resultado::nueva);
    if (inicio_.msecsTo(ajustes_.reloj()) < kReinicioInmediatoMs) reiniciar();
    co_return Resultado::nueva;
}

QCoro::Task<std::optional<VersionPublicada>> Actualizaciones::leerRegistro() {
    if (!esDireccionWeb(ajustes_.registro)) co_return std::nullopt;
    std::unique_ptr<QNetworkReply> respuesta(
        red_->get(pedidoSinCache(ajustes_.registro, kRegistroMs)));
    // The record is small: an answer that grows past the limit is dropped unread.
    QObject::connect(respuesta.get(), &QNetworkReply::downloadProgress, respuesta.get(),
                     [r = respuesta.get()](qint64 recibidos, qint64) {
                         if (recibidos > kMaxRegistro) r->abort();
                     });
    co_await respuesta.get();
    if (respuesta->error() != QNetworkReply::NoError ||
        respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    co_return leerVersionPublicada(respuesta->read(kMaxRegistro));
}

QCoro::Task<QString> Actualizaciones::preparar(VersionPublicada v,
                                               std::function<void(double)> progreso) {
    const QUrl url(v.url, QUrl::StrictMode);
    const QUrl urlFirma(v.url + QStringLiteral(".sig"), QUrl::StrictMode);
    if (!esDireccionWeb(url) || !esDireccionWeb(urlFirma))
        throw ErrorTexto(QStringLiteral("URL no válida"));

    const QString carpeta = ajustes_.preparacion;
    QDir(carpeta).removeRecursively();
    if (!QDir().mkpath(carpeta))
        throw ErrorTexto(QStringLiteral("No se pudo crear la carpeta ") + carpeta);
    const QDir preparacion(carpeta);
    const QString archivo = preparacion.filePath(kArchivo);
    const QString firma = archivo + QStringLiteral(".sig");
    const QString paquete = preparacion.filePath(kPaquete);
    const QString destino = preparacion.filePath(kCarpetaNueva);
    const QByteArray clave = ajustes_.clavePublica;
    const QString programa = nombreDelPrograma(ajustes_.ejecutable);

    // Objects awaited on are named locals (see revisarUnaVez).
    // The record is not signed: its size only lowers the limit, and must then be exact.
    if (v.tamano && *v.tamano > Descarga::kMaxPaquete)
        throw ErrorTexto(QStringLiteral("Descarga demasiado grande"));
    Descarga bajada(archivo, std::move(progreso), v.tamano.value_or(Descarga::kMaxPaquete));
    co_await bajada.bajar(url);
    if (v.tamano && QFileInfo(archivo).size() != *v.tamano)
        throw ErrorTexto(QStringLiteral("Descarga incompleta"));
    Descarga bajadaFirma(firma, {}, kMaxFirma);
    co_await bajadaFirma.bajar(urlFirma);

    // Nothing is unpacked before the signature holds.
    QFile archivoFirma(firma);
    if (!archivoFirma.open(QIODevice::ReadOnly) || archivoFirma.size() > kMaxFirma)
        throw ErrorTexto(QStringLiteral("Firma no válida"));
    const QByteArray bytesFirma = archivoFirma.readAll();
    archivoFirma.close();
    QFuture<bool> comprobacion =
        QtConcurrent::run(&PaqueteActualizacion::firmaValida, archivo, bytesFirma, clave);
    const bool firmada = co_await comprobacion;
    if (!firmada) throw ErrorTexto(QStringLiteral("Firma no válida"));

    // Argument lists are built before the awaits: g++ 12 cannot keep braced lists in a
    // coroutine's frame.
    const QStringList descomprimir{QStringLiteral("-d"), QStringLiteral("-c"), QStringLiteral("--"),
                                   archivo};
    const QStringList desempacar{QStringLiteral("-x"),
                                 QStringLiteral("-f"),
                                 paquete,
                                 QStringLiteral("-C"),
                                 destino,
                                 QStringLiteral("--no-same-owner"),
                                 QStringLiteral("--no-same-permissions")};
    co_await ejecutar(kGzip, descomprimir, paquete);
    // Everything is checked from the headers before a single file is written.
    QFuture<PaqueteActualizacion::Contenido> revision =
        QtConcurrent::run(&PaqueteActualizacion::revisarPaquete, paquete, programa);
    const PaqueteActualizacion::Contenido contenido = co_await revision;
    if (contenido.problema) throw ErrorTexto(QStringLiteral("Paquete no válido"));
    const std::optional<PaqueteActualizacion::Manifiesto> manifiesto =
        contenido.manifiesto ? PaqueteActualizacion::leerManifiesto(*contenido.manifiesto)
                             : std::nullopt;
    if (!manifiesto || manifiesto->id != PaqueteActualizacion::kIdAplicacion)
        throw ErrorTexto(QStringLiteral("Firma no válida"));
    if (manifiesto->compilacion < v.compilacion)
        throw ErrorTexto(QStringLiteral("Versión inesperada"));
    // Installing a copy without its program would leave nothing to start.
    if (!contenido.programa) throw ErrorTexto(QStringLiteral("Paquete no válido"));

    if (!QDir().mkpath(destino))
        throw ErrorTexto(QStringLiteral("No se pudo crear la carpeta ") + destino);
    co_await ejecutar(kTar, desempacar);

    QFile::remove(archivo);
    QFile::remove(firma);
    QFile::remove(paquete);
    co_return destino;
}

QCoro::Task<> Actualizaciones::ejecutar(QString herramienta, QStringList argumentos,
                                        QString salida) {
    QProcess proceso;
    proceso.setProgram(herramienta);
    proceso.setArguments(argumentos);
    proceso.setStandardInputFile(QProcess::nullDevice());
    proceso.setStandardOutputFile(salida.isEmpty() ? QProcess::nullDevice() : salida);
    proceso.setStandardErrorFile(QProcess::nullDevice());
    proceso.start();
    auto espera = qCoro(proceso);
    if (!co_await espera.waitForStarted()) throw ErrorTexto(proceso.errorString());
    const bool terminado = co_await espera.waitForFinished(std::chrono::minutes(10));
    if (!terminado) {
        proceso.kill();
        proceso.waitForFinished();
    }
    const int estado =
        proceso.exitStatus() == QProcess::NormalExit && terminado ? proceso.exitCode() : -1;
    if (estado != 0)
        throw ErrorTexto(herramienta + QStringLiteral(" falló (") + QString::number(estado) + u')');
}

QString Actualizaciones::carpetaInstalada() const {
    const QFileInfo programa(QFileInfo(ajustes_.ejecutable).canonicalFilePath());
    return QFileInfo(programa.absolutePath()).absolutePath();
}

bool Actualizaciones::sePuedeReemplazar() const {
    const QString real = QFileInfo(ajustes_.ejecutable).canonicalFilePath();
    if (real.isEmpty()) return false;
    const QDir bin = QFileInfo(real).absoluteDir();
    if (bin.dirName() != QLatin1String("bin")) return false;
    const QString d = carpetaInstalada();
    const QFileInfo carpeta(d);
    if (carpeta.isRoot() || !carpeta.isDir()) return false;
    const std::optional<PaqueteActualizacion::Manifiesto> manifiesto =
        PaqueteActualizacion::leerManifiestoDe(d);
    if (!manifiesto || manifiesto->id != PaqueteActualizacion::kIdAplicacion) return false;
    return carpeta.isWritable() && QFileInfo(carpeta.absolutePath()).isWritable();
}

QString Actualizaciones::guion(qint64 pid, bool reabrir) {
    // Paths come only as positional parameters; the process id is the one value written in.
    // The old copy is put back only when it was moved away: a failed move never deletes it.
    QString texto = QStringLiteral("while kill -0 ") + QString::number(pid) +
                    QStringLiteral(R"( 2>/dev/null; do sleep 0.2; done
D="$1"; N="$2"; P="$3"
rm -rf "$D.anterior"
if mv "$D" "$D.anterior"; then
    if cp -a "$N" "$D"; then
        rm -rf "$D.anterior" "$N"
    else
        rm -rf "$D"; mv "$D.anterior" "$D"
    fi
fi
)");
    if (reabrir) texto += QStringLiteral(R"("$D/bin/$P" </dev/null >/dev/null 2>&1 &)");
    return texto;
}

bool Actualizaciones::instalar(bool reabrir) {
    // Without a process to wait for, the script's wait would never end ("kill -0 0" is the
    // process group).
    if (!nueva_ || ajustes_.pid < 1) return false;
    const QString n = *nueva_;
    nueva_.reset();
    // Checked again: the folder may have changed since the release was prepared.
    if (!sePuedeReemplazar()) return false;
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), guion(ajustes_.pid, reabrir),
                             QStringLiteral("actualizar"), carpetaInstalada(), n,
                             nombreDelPrograma(ajustes_.ejecutable)});
    return true;
}

void Actualizaciones::reiniciar() {
    if (estado_.tipo != Estado::Tipo::lista || !nueva_) return;
    const VersionPublicada v = *estado_.version;
    setEstado(Estado::instalando());
    QTimer::singleShot(ajustes_.esperaReinicio, this, [this, v] {
        if (!instalar(true)) {
            setEstado(Estado::manual(v));
            return;
        }
        if (ajustes_.salir) ajustes_.salir();
    });
}

void Actualizaciones::instalarAlSalir() {
    if (estado_.tipo == Estado::Tipo::lista) instalar(false);
}

void Actualizaciones::descargarManual() {
    if (!estado_.version) return;
    const QUrl url(estado_.version->url, QUrl::StrictMode);
    if (!esDireccionWeb(url) || !ajustes_.abrir) return;
    ajustes_.abrir(url, [vivas = QPointer<Actualizaciones>(this)] {
        if (vivas) emit vivas->sinNavegador();
    });
}

namespace {

// What the menu's check ends with: the restart into a ready release, or an alert.
void responderBusqueda(Actualizaciones& act, Actualizaciones::Resultado resultado,
                       QWidget* ventana) {
    if (resultado == Actualizaciones::Resultado::nueva) {
        if (act.estado().tipo == Actualizaciones::Estado::Tipo::lista) act.reiniciar();
        return;
    }
    const bool alDia = resultado == Actualizaciones::Resultado::alDia;
    const QString titulo = alDia ? QStringLiteral("Velkaro Music está al día")
                                 : QStringLiteral("No se pudo buscar actualizaciones");
    auto* alerta = new QMessageBox(alDia ? QMessageBox::NoIcon : QMessageBox::Warning, titulo,
                                   titulo, QMessageBox::Ok, ventana);
    alerta->setObjectName(alDia ? QStringLiteral("alertaAlDia")
                                : QStringLiteral("alertaSinConexion"));
    alerta->setTextFormat(Qt::PlainText);
    alerta->setInformativeText(
        alDia ? QStringLiteral("Tienes la versión más reciente (") + act.version() +
                    QStringLiteral(").")
              : QStringLiteral("Revisa tu conexión a internet e inténtalo de nuevo."));
    alerta->setAttribute(Qt::WA_DeleteOnClose);
    alerta->setWindowModality(ventana ? Qt::WindowModal : Qt::ApplicationModal);
    alerta->open();
}

} // namespace

QCoro::Task<> buscarActualizaciones(Actualizaciones* act, QWidget* padre) {
    QPointer<Actualizaciones> actualizaciones(act);
    QPointer<QWidget> ventana(padre);
    const Actualizaciones::Resultado resultado = co_await act->revisar(true);
    if (actualizaciones) responderBusqueda(*actualizaciones, resultado, ventana);
}
