// The store's state, its constructors and setters, the write path and the reloads.

#include "MusicStore/Store.h"

#include "MusicData/OtroHilo.h"
#include "MusicData/Servidor.h"
#include "MusicData/Suscripcion.h"
#include "MusicData/supabase/Cancellation.h"
#include "MusicStore/Desenlace.h"

#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

constexpr auto kDemoraRecarga = std::chrono::milliseconds(400);
constexpr auto kTopeRecarga = std::chrono::milliseconds(2000);
// Tries while cut off: soon at first, then seldom enough not to burden a service coming back.
constexpr auto kPrimeraPausa = std::chrono::milliseconds(2000);
constexpr auto kPausaMaxima = std::chrono::milliseconds(60000);
// How often an action awaiting the verdict on its write in doubt looks for it.
constexpr auto kPausaVeredicto = std::chrono::milliseconds(100);
// A write waiting longer than this shows that a change is being saved.
constexpr auto kEsperaGuardando = std::chrono::milliseconds(2000);

const QString kTalVezLlegue =
    QStringLiteral("El servidor está tardando en responder; tu cambio todavía puede guardarse. "
                   "No hace falta repetirlo: en cuanto responda, verás aquí cómo quedó.");

// No answer in time, as opposed to a connection that dropped.
bool tardo(const std::exception& e) {
    return tipoError(e) == TipoError::tiempoAgotado;
}

EntornoStore completar(EntornoStore entorno) {
    if (!entorno.ajustes) entorno.ajustes = std::make_shared<QSettings>();
    if (!entorno.reloj) entorno.reloj = [] { return QDateTime::currentDateTimeUtc(); };
    if (!entorno.generadorID)
        entorno.generadorID = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    if (!entorno.zona) entorno.zona = QTimeZone::systemTimeZone();
    if (!entorno.notificaciones) entorno.notificaciones = std::make_shared<NotificacionesSinPush>();
    return entorno;
}

// A section with an empty stack is the same as one without an entry.
void sinPilasVacias(Rutas& rutas) {
    std::erase_if(rutas, [](const auto& par) { return par.second.isEmpty(); });
}

} // namespace

Store::Store(DatosIglesia datos, EntornoStore entorno, QObject* parent)
    : QObject(parent)
    , datos_(std::move(datos))
    , fase_(Fase::lista)
    , pausa_(kPrimeraPausa)
    , rebote_(kDemoraRecarga, kTopeRecarga) {
    iniciar(std::move(entorno));
}

Store::Store(std::unique_ptr<Servidor> servidor, EntornoStore entorno, QObject* parent)
    : QObject(parent)
    , datos_(iglesiaVacia())
    , servidor_(std::move(servidor))
    , fase_(Fase::arrancando)
    , pausa_(kPrimeraPausa)
    , rebote_(kDemoraRecarga, kTopeRecarga) {
    iniciar(std::move(entorno));
}

void Store::iniciar(EntornoStore entorno) {
    entorno = completar(std::move(entorno));
    ajustes_ = std::move(entorno.ajustes);
    reloj_ = std::move(entorno.reloj);
    generadorID_ = std::move(entorno.generadorID);
    // A zone the system cannot read (a misspelled TZ) has no local times at all: every day
    // computation falls back to UTC rather than showing nothing.
    zona_ = entorno.zona->isValid() ? *entorno.zona : QTimeZone::utc();
    notificaciones_ = std::move(entorno.notificaciones);
    cargas_ = supabase::Cancellation::create();

    recarga_.setSingleShot(true);
    recarga_.setTimerType(Qt::PreciseTimer);
    connect(&recarga_, &QTimer::timeout, this, [this] {
        // Reports from here on need a reload of their own.
        rebote_.cerrar();
        recargaPendiente_ = true;
        recargarSiLibre();
    });
    reintento_.setSingleShot(true);
    connect(&reintento_, &QTimer::timeout, this, [this] { reintentar(); });
    esperaGuardando_.setSingleShot(true);
    esperaGuardando_.setTimerType(Qt::PreciseTimer);
    connect(&esperaGuardando_, &QTimer::timeout, this, [this] { revisarGuardando(); });
}

Store::~Store() {
    // Loads under way see themselves overtaken (they may resume inside the cancel, while the
    // members are still here) and end without touching anything.
    ++generacion_;
    cargas_->cancel();
}

DatosIglesia Store::iglesiaVacia() {
    return DatosIglesia(Iglesia(QString(), QString()), QString());
}

void Store::comprobarHilo() const {
    Q_ASSERT(QThread::currentThread() == thread());
}

QList<Destino> Store::ruta(Seccion seccion) const {
    const auto it = rutas_.find(seccion);
    return it == rutas_.end() ? QList<Destino>() : it->second;
}

void Store::setDatos(DatosIglesia datos) {
    comprobarHilo();
    const bool cambio = datos_ != datos;
    reemplazarDatos(std::move(datos));
    if (cambio) emit datosCambiados();
}

namespace {

// Lets data go on the pool: its task holds the only reference to them. Texts and lists still
// shared with the screens stay alive, their counts being atomic.
void soltarEnOtroHilo(std::vector<DatosIglesia> viejos) {
    if (viejos.empty()) return;
    QThreadPool::globalInstance()->start([viejos = std::make_shared<std::vector<DatosIglesia>>(
                                              std::move(viejos))]() mutable { viejos.reset(); });
}

} // namespace

void Store::reemplazarDatos(DatosIglesia datos) {
    std::vector<DatosIglesia> viejos;
    viejos.push_back(std::exchange(datos_, std::move(datos)));
    ++versionDatos_;
    soltarEnOtroHilo(std::move(viejos));
}

void Store::tomarCargados(DatosIglesia datos) {
    std::vector<DatosIglesia> viejos;
    if (antesDelCambio_) viejos.push_back(*std::exchange(antesDelCambio_, std::nullopt));
    for (Escritura& e : escrituras_)
        viejos.push_back(std::exchange(e.antes, datos));
    soltarEnOtroHilo(std::move(viejos));
    reemplazarDatos(std::move(datos));
}

QCoro::Task<std::optional<bool>>
Store::difierenDeLosMostrados(DatosIglesia nuevos, std::function<bool()> puedenAplicarse) {
    QPointer<Store> vivo(this);
    for (;;) {
        const quint64 version = versionDatos_;
        // Shallow copies: the shown data stay as they are for the comparison even when this
        // thread changes them meanwhile (each change detaches).
        auto comparar = [mostrados = datos_, nuevos] { return mostrados != nuevos; };
        const bool difieren = co_await enOtroHilo(std::move(comparar));
        if (!vivo) co_return std::nullopt;
        if (version == versionDatos_) co_return difieren;
        if (!puedenAplicarse()) co_return std::nullopt;
    }
}

void Store::setSeccion(std::optional<Seccion> seccion) {
    comprobarHilo();
    if (seccion_ == seccion) return;
    seccion_ = seccion;
    emit seccionCambiada();
}

void Store::setRutas(Rutas rutas) {
    comprobarHilo();
    sinPilasVacias(rutas);
    if (rutas_ == rutas) return;
    rutas_ = std::move(rutas);
    emit rutasCambiadas();
}

void Store::setRuta(Seccion seccion, QList<Destino> destinos) {
    Rutas rutas = rutas_;
    rutas[seccion] = std::move(destinos);
    setRutas(std::move(rutas));
}

void Store::setNavegacion(std::optional<Seccion> seccion, Rutas rutas) {
    comprobarHilo();
    sinPilasVacias(rutas);
    const bool otraSeccion = seccion_ != seccion;
    const bool otrasRutas = rutas_ != rutas;
    seccion_ = seccion;
    rutas_ = std::move(rutas);
    if (otraSeccion) emit seccionCambiada();
    if (otrasRutas) emit rutasCambiadas();
}

void Store::setHojaInicial(std::optional<QString> hoja) {
    comprobarHilo();
    if (hojaInicial_ == hoja) return;
    hojaInicial_ = std::move(hoja);
    emit hojaInicialCambiada();
}

void Store::setFase(Fase fase) {
    comprobarHilo();
    if (fase_ == fase) return;
    fase_ = fase;
    emit faseCambiada();
}

void Store::setPerfil(std::optional<QString> perfil) {
    comprobarHilo();
    if (perfil_ == perfil) return;
    perfil_ = std::move(perfil);
    emit perfilCambiado();
}

void Store::setError(std::optional<QString> error) {
    comprobarHilo();
    if (error_ == error) return;
    error_ = std::move(error);
    emit errorCambiado();
}

void Store::setNota(std::optional<QString> nota) {
    comprobarHilo();
    if (nota_ == nota) return;
    nota_ = std::move(nota);
    emit notaCambiada();
}

void Store::setSinConexion(bool sinConexion) {
    comprobarHilo();
    if (!sinConexion) {
        reintento_.stop();
        pausa_ = kPrimeraPausa;
    }
    if (sinConexion_ == sinConexion) return;
    sinConexion_ = sinConexion;
    emit sinConexionCambiada();
}

void Store::perderConexion() {
    setSinConexion(true);
    if (reintento_.isActive()) return;
    reintento_.start(pausa_);
    pausa_ = std::min(pausa_ * 2, kPausaMaxima);
}

void Store::setEscenario(std::optional<Escenario> escenario) {
    comprobarHilo();
    if (escenario_ == escenario) return;
    escenario_ = std::move(escenario);
    emit escenarioCambiado();
}

void Store::setClaude(std::optional<AjustesClaude> claude) {
    comprobarHilo();
    if (claude_ == claude) return;
    claude_ = std::move(claude);
    emit claudeCambiado();
}

void Store::cambiarDatos(const std::function<bool(DatosIglesia&)>& cambio,
                         std::optional<Rutas> rutas) {
    comprobarHilo();
    if (servidor_ && !antesDelCambio_) antesDelCambio_ = datos_;
    ++versionDatos_;
    ++actividad_;
    const bool cambioDatos = cambio(datos_);
    bool cambioRutas = false;
    if (rutas) {
        sinPilasVacias(*rutas);
        cambioRutas = rutas_ != *rutas;
        rutas_ = std::move(*rutas);
    }
    if (cambioDatos) emit datosCambiados();
    if (cambioRutas) emit rutasCambiadas();
}

QDateTime Store::ahora() const {
    return reloj_();
}

QString Store::nuevoID() const {
    return generadorID_().toLower();
}

void Store::enviar(std::function<QCoro::Task<>(Servidor&)> operacion, Envio envio) {
    comprobarHilo();
    if (!servidor_) return;
    if (envio == Envio::contado) ++enCamino_;
    escribir(servidor_, std::move(operacion), envio, empezarEscritura());
}

QCoro::Task<> Store::enviarYEsperar(std::function<QCoro::Task<>(Servidor&)> operacion) {
    comprobarHilo();
    if (!servidor_) co_return;
    const std::shared_ptr<Servidor> servidor = servidor_;
    const quint64 escritura = empezarEscritura();
    QPointer<Store> vivo(this);
    std::exception_ptr fallo;
    try {
        co_await operacion(*servidor);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (vivo && fallaPor(fallo, desenlaceIncierto)) {
        // As every write whose answer never came: the change stays on screen until a load
        // judges it, and the action reports that verdict.
        dudar(escritura, fallo);
        const auto it = std::find_if(escrituras_.begin(), escrituras_.end(),
                                     [&](const Escritura& e) { return e.id == escritura; });
        if (it != escrituras_.end()) it->esperada = true;
        recargaPendiente_ = true;
        recargarSiLibre();
        const auto enDuda = [&] {
            return vivo && std::any_of(vivo->escrituras_.cbegin(), vivo->escrituras_.cend(),
                                       [&](const Escritura& e) { return e.id == escritura; });
        };
        while (enDuda())
            co_await QCoro::sleepFor(kPausaVeredicto);
        if (vivo && vivo->veredictos_.take(escritura)) co_return;
        std::rethrow_exception(fallo);
    }
    if (vivo) {
        terminarEscritura(escritura, fallo != nullptr);
        recargarSiLibre();
        // No reload follows this write's failure: a refusal has the membership checked here.
        if (fallo && !fallaPor(fallo, pasajero)) revisarMembresia();
    }
    if (fallo) std::rethrow_exception(fallo);
}

quint64 Store::empezarEscritura() {
    Escritura e;
    e.id = ++ultimaEscritura_;
    e.antes = antesDelCambio_.value_or(datos_);
    e.sinCambio = e.antes;
    e.conCambio = datos_;
    e.inicio = std::chrono::steady_clock::now();
    escrituras_.append(std::move(e));
    antesDelCambio_.reset();
    revisarGuardando();
    return ultimaEscritura_;
}

void Store::terminarEscritura(quint64 escritura, bool fallo) {
    const auto it = std::find_if(escrituras_.begin(), escrituras_.end(),
                                 [&](const Escritura& e) { return e.id == escritura; });
    if (it == escrituras_.end()) return;
    // A reload that read before this write reached the backend must not land.
    ++actividad_;
    const DatosIglesia antes = it->antes;
    const auto siguiente = escrituras_.erase(it);
    if (fallo) {
        // Later writes' changes were made on top of this one: they go with it, and their own
        // failure falls back to the same point.
        for (auto e = siguiente; e != escrituras_.end(); ++e)
            e->antes = antes;
        setDatos(antes);
    }
    revisarGuardando();
}

void Store::dudar(quint64 escritura, std::exception_ptr fallo) {
    const auto it = std::find_if(escrituras_.begin(), escrituras_.end(),
                                 [&](const Escritura& e) { return e.id == escritura; });
    if (it == escrituras_.end()) return;
    it->enDuda = true;
    it->cargaAlDudar = cargasPedidas_;
    it->mensaje = descripcion(fallo);
    if (fallaPor(fallo, tardo)) setNota(kTalVezLlegue);
}

void Store::juzgarDudosas(const DatosIglesia& guardados, quint64 carga) {
    QList<quint64> juzgables;
    for (const Escritura& e : std::as_const(escrituras_))
        if (e.enDuda && e.cargaAlDudar < carga) juzgables.append(e.id);
    for (const quint64 id : std::as_const(juzgables)) {
        const auto it = std::find_if(escrituras_.cbegin(), escrituras_.cend(),
                                     [&](const Escritura& e) { return e.id == id; });
        if (it == escrituras_.cend()) continue;
        // Data of another church say nothing about it; nor is there anything of it to put back.
        const bool otraIglesia = it->conCambio.iglesia.id != guardados.iglesia.id;
        const bool guardada =
            otraIglesia || cambioGuardado(it->sinCambio, it->conCambio, guardados);
        const QString mensaje = it->mensaje;
        const bool esperada = it->esperada;
        if (esperada) veredictos_.insert(id, guardada);
        terminarEscritura(id, !guardada);
        if (!guardada && !esperada) setError(mensaje);
    }
}

bool Store::escribiendo() const {
    return std::any_of(escrituras_.cbegin(), escrituras_.cend(),
                       [](const Escritura& e) { return !e.enDuda; });
}

void Store::revisarGuardando() {
    using Reloj = std::chrono::steady_clock;
    const Reloj::time_point ahora = Reloj::now();
    bool largo = false;
    std::optional<Reloj::time_point> proxima;
    for (const Escritura& e : std::as_const(escrituras_)) {
        const Reloj::time_point limite = e.inicio + kEsperaGuardando;
        if (limite <= ahora)
            largo = true;
        else if (!proxima || limite < *proxima)
            proxima = limite;
    }
    if (largo || !proxima)
        esperaGuardando_.stop();
    else
        esperaGuardando_.start(std::chrono::ceil<std::chrono::milliseconds>(*proxima - ahora));
    setGuardando(largo);
}

void Store::setGuardando(bool guardando) {
    if (guardando_ == guardando) return;
    guardando_ = guardando;
    emit guardandoCambiado();
}

QCoro::Task<> Store::escribir(std::shared_ptr<Servidor> servidor,
                              std::function<QCoro::Task<>(Servidor&)> operacion, Envio envio,
                              quint64 escritura) {
    // The gateway and the operation live in this frame until the write ends, even when the
    // store goes first.
    QPointer<Store> vivo(this);
    std::exception_ptr fallo;
    try {
        // Starts on the next turn of the event loop: the caller's action ends first.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await operacion(*servidor);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!vivo) co_return;
    if (fallaPor(fallo, desenlaceIncierto)) {
        // Neither saved nor failed yet: the change stays on screen, and the next load that
        // gets through tells (one is asked for at once, and retried while cut off).
        dudar(escritura, fallo);
        if (envio == Envio::contado) --enCamino_;
        recargaPendiente_ = true;
        recargarSiLibre();
        co_return;
    }
    terminarEscritura(escritura, fallo != nullptr);
    if (envio == Envio::suelto && fallo) {
        // The backend client's own text, then the backend's state (a reload that a write
        // still under way puts off follows it).
        setError(descripcion(fallo));
        recargaPendiente_ = false;
        co_await refrescar();
        co_return;
    }
    if (envio == Envio::contado) --enCamino_;
    if (fallo) {
        setError(descripcion(fallo));
        recargaPendiente_ = true;
    }
    recargarSiLibre();
}

void Store::programarRecarga() {
    comprobarHilo();
    recarga_.start(rebote_.avisar(Rebote::Reloj::now()));
}

void Store::recargarSiLibre() {
    if (!recargaPendiente_ || escribiendo()) return;
    recargaPendiente_ = false;
    refrescar(); // runs on by itself; never throws
}

bool fallaPor(const std::exception_ptr& fallo, bool (*prueba)(const std::exception&)) {
    try {
        if (fallo) std::rethrow_exception(fallo);
    } catch (const std::exception& e) {
        return prueba(e);
    } catch (...) {
    }
    return false;
}

QString descripcion(std::exception_ptr fallo) {
    try {
        if (fallo) std::rethrow_exception(fallo);
    } catch (const std::exception& e) {
        return descripcion(e);
    } catch (...) {
    }
    return QStringLiteral("Ocurrió un error inesperado.");
}
