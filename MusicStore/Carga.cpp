// Start-up, choosing and loading a church, the realtime feed, reloads, photo links and
// signing out.

#include "MusicStore/Store.h"

#include "MusicData/Servidor.h"
#include "MusicData/Suscripcion.h"

#include <QPointer>

#include <algorithm>

namespace {

const QString kClaveIglesia = QStringLiteral("iglesia");
constexpr qint64 kVidaEnlaceFoto = 23 * 3600; // signed links last 24 hours
const QString kYaNoEresMiembro = QStringLiteral("Ya no eres miembro de «%1».");

// A failure that says nothing about the data: the backend out of reach, slow or faulty.
bool pasajero(const std::exception_ptr& fallo) {
    return fallaPor(fallo, ::pasajero);
}

} // namespace

void Store::setIglesias(QList<Iglesia> iglesias) {
    comprobarHilo();
    if (iglesias_ == iglesias) return;
    iglesias_ = std::move(iglesias);
    emit iglesiasCambiadas();
}

void Store::setPendientes(QStringList pendientes) {
    comprobarHilo();
    if (pendientes_ == pendientes) return;
    pendientes_ = std::move(pendientes);
    emit pendientesCambiados();
}

bool Store::eleccionVigente(quint64 generacion, const QString& iglesia,
                            const QString& perfil) const {
    return generacion == generacion_ && iglesiaElegida_ == iglesia && perfil_ == perfil;
}

void Store::elegirLaMostrada() {
    if (datos_.iglesia.id.isEmpty())
        iglesiaElegida_.reset();
    else
        iglesiaElegida_ = datos_.iglesia.id;
}

QCoro::Task<> Store::arrancar() {
    comprobarHilo();
    if (!servidor_ || arrancado_) co_return;
    arrancado_ = true;
    const std::shared_ptr<Servidor> servidor = servidor_;
    QPointer<Store> vivo(this);
    std::optional<QString> usuario;
    try {
        usuario = co_await servidor->sesion();
    } catch (...) {
        // The probe never fails towards the store: a failure is no user.
    }
    if (!vivo) co_return;
    if (usuario) {
        setPerfil(usuario);
        co_await elegirIglesia(std::nullopt);
    } else {
        setFase(Fase::acceso);
    }
}

QCoro::Task<> Store::entrar(QString perfil) {
    setPerfil(std::move(perfil));
    co_await elegirIglesia(std::nullopt);
}

QCoro::Task<> Store::elegirIglesia(std::optional<QString> pedida) {
    comprobarHilo();
    if (!servidor_ || !perfil_) co_return;
    const quint64 generacion = ++generacion_;
    const std::shared_ptr<Servidor> servidor = servidor_;
    const QString perfil = *perfil_;
    QPointer<Store> vivo(this);
    // A newer choice or a sign-out makes this one give up after any wait.
    const auto vigente = [&] { return vivo && generacion == generacion_; };

    std::exception_ptr fallo;
    Iglesia elegida;
    try {
        QList<Iglesia> iglesias = co_await servidor->misIglesias();
        if (!vigente()) co_return;
        setIglesias(std::move(iglesias));
        QStringList pendientes = co_await servidor->solicitudesPendientes(perfil);
        if (!vigente()) co_return;
        setPendientes(std::move(pendientes));

        QList<Iglesia> disponibles;
        for (const Iglesia& i : std::as_const(iglesias_))
            if (!pendientes_.contains(i.id)) disponibles.append(i);
        if (disponibles.isEmpty()) {
            elegirLaMostrada();
            setSinConexion(false);
            setFase(Fase::sinIglesia);
            co_return;
        }
        const QVariant guardada = ajustes_->value(kClaveIglesia);
        const std::optional<QString> buscada =
            pedida ? pedida
                   : (guardada.isValid() ? std::optional(guardada.toString()) : std::nullopt);
        elegida = disponibles.first();
        if (buscada)
            for (const Iglesia& i : std::as_const(disponibles))
                if (i.id == *buscada) {
                    elegida = i;
                    break;
                }
        // Saved before the load: it stays even when the load fails.
        ajustes_->setValue(kClaveIglesia, elegida.id);
        ajustes_->sync();
        iglesiaElegida_ = elegida.id;

        const quint64 carga = ++cargasPedidas_;
        DatosIglesia datos = co_await servidor->cargar(elegida.id, perfil, cargas_);
        if (!vigente() || !eleccionVigente(generacion, elegida.id, perfil)) co_return;
        // A reload of this church that started later may have landed first, or while the data
        // were compared: its data stay, and the choice still ends as every choice does.
        bool cambio = false;
        if (carga > ultimaCargaAplicada_) {
            const std::function<bool()> puedenAplicarse = [&] {
                return vigente() && eleccionVigente(generacion, elegida.id, perfil) &&
                       carga > ultimaCargaAplicada_;
            };
            const std::optional<bool> difieren =
                co_await difierenDeLosMostrados(datos, puedenAplicarse);
            if (!vigente() || !eleccionVigente(generacion, elegida.id, perfil)) co_return;
            if (carga > ultimaCargaAplicada_) {
                cambio = difieren.value_or(false);
                ultimaCargaAplicada_ = carga;
                tomarCargados(std::move(datos));
            }
        }
        const bool habiaRutas = !rutas_.empty();
        rutas_.clear();
        if (cambio) emit datosCambiados();
        if (habiaRutas) emit rutasCambiadas();
    } catch (...) {
        fallo = std::current_exception();
    }
    if (fallo) {
        if (!vigente()) co_return;
        // The church shown stays, with its feed; its reloads must land again.
        elegirLaMostrada();
        if (pasajero(fallo)) {
            // Not an answer about the user's churches: the phase stays (loading, at start-up)
            // and the store tries again by itself.
            perderConexion();
            co_return;
        }
        setError(descripcion(fallo));
        if (fase_ == Fase::arrancando) setFase(Fase::sinIglesia);
        co_return;
    }

    co_await cargarFotos();
    if (!vivo) co_return;
    const QString iglesia = elegida.id;
    // A choice overtaken once its data landed still gives them their feed while they are
    // shown: the newer choice may yet fail and leave them there. After a sign-out nothing is
    // kept (the profile is gone, or the sign-out drops the feed when it ends).
    const auto mostrada = [&] { return vivo && perfil_ == perfil && datos_.iglesia.id == iglesia; };
    const bool propia = vigente();
    if (!propia && !mostrada()) co_return;
    if (propia) {
        setFase(Fase::lista);
        activarNotificaciones();
    }
    if (escucha_) escucha_->cancelar();
    // (Arguments of a co_await are named objects: g++ 12 may destroy a temporary there twice.)
    const std::function<void()> aviso = alCambiar();
    std::unique_ptr<Suscripcion> suscripcion = co_await servidor->escuchar(iglesia, aviso);
    if (!vivo) co_return;
    // A newer choice owns the feed, unless it has not subscribed yet while this church's data
    // are still shown and nothing listens.
    const bool sinEscucha = !escucha_ || !escucha_->activa();
    if (vigente() || (mostrada() && sinEscucha)) tomarEscucha(std::move(suscripcion));
}

std::function<void()> Store::alCambiar() {
    // Reports reach the store through its own event loop, and only while it lives.
    QPointer<Store> vivo(this);
    return [vivo] {
        if (Store* store = vivo.data())
            QMetaObject::invokeMethod(
                store,
                [vivo] {
                    if (vivo) vivo->programarRecarga();
                },
                Qt::QueuedConnection);
    };
}

void Store::tomarEscucha(std::unique_ptr<Suscripcion> escucha) {
    if (escucha_) escucha_->cancelar();
    escucha_ = std::move(escucha);
    Suscripcion* propia = escucha_.get();
    // A feed the service ended (its connection lost for good, the channel closed) hears no
    // more changes: cut off until a new one listens. One we cancelled is no loss, and one the
    // service refused for want of membership is no lost connection: reads still answer, unless
    // the user was taken off the church, which the membership check finds out.
    const bool rechazadaAlTomarla = propia->rechazada();
    connect(propia, &Suscripcion::terminada, this, [this, propia, rechazadaAlTomarla] {
        if (escucha_.get() != propia || propia->cancelada()) return;
        if (!propia->rechazada())
            perderConexion();
        else if (!rechazadaAlTomarla)
            revisarMembresia(); // runs on by itself; never throws
    });
    if (propia->activa() || propia->rechazada())
        setSinConexion(false);
    else
        perderConexion();
    if (rechazadaAlTomarla) revisarMembresia();
}

QCoro::Task<> Store::revisarMembresia() {
    comprobarHilo();
    if (!servidor_ || !perfil_ || datos_.iglesia.id.isEmpty()) co_return;
    const std::shared_ptr<Servidor> servidor = servidor_;
    const Iglesia iglesia = datos_.iglesia;
    const QString perfil = *perfil_;
    const quint64 generacion = generacion_;
    QPointer<Store> vivo(this);
    QList<Iglesia> iglesias;
    try {
        iglesias = co_await servidor->misIglesias();
    } catch (...) {
        // Nothing learnt: the next refusal asks again.
        co_return;
    }
    if (!vivo || generacion != generacion_ || perfil_ != perfil || datos_.iglesia.id != iglesia.id)
        co_return;
    if (std::any_of(iglesias.cbegin(), iglesias.cend(),
                    [&](const Iglesia& i) { return i.id == iglesia.id; }))
        co_return;
    // Nothing of a church that is no longer the user's stays on screen, not even a page of it
    // left blank; the next one opens as at start-up.
    setIglesias(std::move(iglesias));
    const Soltada soltada = soltarIglesia();
    setEscenario(std::nullopt);
    setClaude(std::nullopt);
    if (soltada.datos) emit datosCambiados();
    if (soltada.rutas) emit rutasCambiadas();
    setSinConexion(false);
    // Nothing failed: the user learns it as a note, and an error of the church that went (a
    // refused write) goes with it.
    setError(std::nullopt);
    setNota(kYaNoEresMiembro.arg(iglesia.nombre));
    setFase(Fase::arrancando);
    co_await elegirIglesia(std::nullopt);
}

Store::Soltada Store::soltarIglesia() {
    ++generacion_;
    iglesiaElegida_.reset();
    escucha_.reset();
    // Writes in doubt belong to the church that goes: no load will judge them now.
    const qsizetype antes = escrituras_.size();
    escrituras_.removeIf([](const Escritura& e) { return e.enDuda; });
    if (escrituras_.size() != antes) revisarGuardando();
    Soltada soltada;
    soltada.rutas = !rutas_.empty();
    rutas_.clear();
    soltada.datos = datos_ != iglesiaVacia();
    tomarCargados(iglesiaVacia());
    return soltada;
}

QCoro::Task<> Store::reintentar(bool avisar) {
    comprobarHilo();
    reintento_.stop();
    if (!servidor_ || !perfil_) co_return;
    if (datos_.iglesia.id.isEmpty()) {
        // Nothing loaded yet: the list of churches and the saved choice again.
        co_await elegirIglesia(std::nullopt);
        co_return;
    }
    QPointer<Store> vivo(this);
    const std::shared_ptr<Servidor> servidor = servidor_;
    const quint64 generacion = generacion_;
    const QString iglesia = datos_.iglesia.id;
    const auto mostrada = [&] {
        return vivo && generacion == generacion_ && datos_.iglesia.id == iglesia;
    };
    const bool cargada = co_await recargar(avisar);
    if (!cargada || !mostrada()) co_return;
    if (escucha_ && escucha_->activa()) {
        setSinConexion(false);
        co_return;
    }
    const std::function<void()> aviso = alCambiar();
    std::unique_ptr<Suscripcion> suscripcion = co_await servidor->escuchar(iglesia, aviso);
    // Another try may have subscribed meanwhile.
    if (!mostrada() || (escucha_ && escucha_->activa())) co_return;
    tomarEscucha(std::move(suscripcion));
}

QCoro::Task<> Store::activarNotificaciones() {
    // Nobody awaits this task: it keeps the object it calls and swallows every failure.
    const std::shared_ptr<Notificaciones> notificaciones = notificaciones_;
    const QPointer<Store> store(this);
    try {
        co_await notificaciones->activar(store);
    } catch (...) {
    }
}

QCoro::Task<> Store::refrescar(bool avisar) {
    co_await recargar(avisar);
}

QCoro::Task<bool> Store::recargar(bool avisar) {
    comprobarHilo();
    if (!servidor_ || !perfil_ || datos_.iglesia.id.isEmpty()) co_return false;
    const std::shared_ptr<Servidor> servidor = servidor_;
    const quint64 generacion = generacion_;
    const QString iglesia = datos_.iglesia.id;
    const QString perfil = *perfil_;
    const quint64 carga = ++cargasPedidas_;
    const quint64 actividad = actividad_;
    QPointer<Store> vivo(this);
    std::optional<DatosIglesia> datos;
    std::exception_ptr fallo;
    try {
        datos = co_await servidor->cargar(iglesia, perfil, cargas_);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!vivo || !eleccionVigente(generacion, iglesia, perfil)) co_return false;
    if (fallo) {
        // A failed reload keeps the old copy, without an alert unless the user asked for it;
        // a backend out of reach cuts the store off until a try gets through. A refusal may
        // mean that the church is no longer the user's.
        if (avisar) setError(descripcion(fallo));
        if (pasajero(fallo))
            perderConexion();
        else
            revisarMembresia(); // runs on by itself; never throws
        co_return false;
    }
    if (sinConexion_ && escucha_ && escucha_->activa()) setSinConexion(false);
    // Read after writes whose answer never came: what they hold says whether those were taken.
    juzgarDudosas(*datos, carga);
    // Data read while the user changed something, or while a write was on its way, may miss
    // it: showing them would undo it on screen. A later reload reads it back.
    const auto alDia = [&] { return actividad == actividad_ && escrituras_.isEmpty(); };
    const auto aplazar = [&] {
        programarRecarga();
        return true;
    };
    if (carga <= ultimaCargaAplicada_) co_return true;
    if (!alDia()) co_return aplazar();
    // A local change or a newer load meanwhile keeps these data from landing: no point in
    // comparing them again.
    const std::function<bool()> puedenAplicarse = [&] {
        return eleccionVigente(generacion, iglesia, perfil) && carga > ultimaCargaAplicada_ &&
               alDia();
    };
    const std::optional<bool> cambio = co_await difierenDeLosMostrados(*datos, puedenAplicarse);
    if (!vivo || !eleccionVigente(generacion, iglesia, perfil)) co_return false;
    // A newer reload landed meanwhile.
    if (carga <= ultimaCargaAplicada_) co_return true;
    if (!alDia()) co_return aplazar();
    ultimaCargaAplicada_ = carga;
    tomarCargados(std::move(*datos));
    if (cambio.value_or(false)) emit datosCambiados();
    co_await cargarFotos();
    co_return true;
}

QCoro::Task<> Store::cargarFotos() {
    comprobarHilo();
    if (!servidor_) co_return;
    const QDateTime ahora = this->ahora();
    QStringList rutas;
    for (const Miembro& m : std::as_const(datos_.miembros)) {
        if (!m.fotoRuta || rutas.contains(*m.fotoRuta)) continue;
        const auto pedida = fotosPedidas_.constFind(*m.fotoRuta);
        const bool vigente = fotos_.contains(*m.fotoRuta) && pedida != fotosPedidas_.cend() &&
                             pedida->secsTo(ahora) < kVidaEnlaceFoto;
        if (!vigente) rutas.append(*m.fotoRuta);
    }
    if (rutas.isEmpty()) co_return;
    const std::shared_ptr<Servidor> servidor = servidor_;
    QPointer<Store> vivo(this);
    QMap<QString, QUrl> enlaces;
    try {
        enlaces = co_await servidor->enlaces(rutas);
    } catch (...) {
        // Never fails towards the store: no links this time.
    }
    if (!vivo || enlaces.isEmpty()) co_return;
    bool cambio = false;
    for (auto it = enlaces.cbegin(); it != enlaces.cend(); ++it) {
        fotosPedidas_.insert(it.key(), ahora);
        if (fotos_.value(it.key()) == it.value()) continue;
        fotos_.insert(it.key(), it.value());
        cambio = true;
    }
    if (cambio) emit fotosCambiadas();
}

std::optional<QDateTime> Store::fotoPedida(const QString& ruta) const {
    const auto it = fotosPedidas_.constFind(ruta);
    if (it == fotosPedidas_.cend() || !fotos_.contains(ruta)) return std::nullopt;
    return *it;
}

QCoro::Task<> Store::cerrarSesion() {
    comprobarHilo();
    // Loads still on their way belong to the user who is leaving.
    ++generacion_;
    iglesiaElegida_.reset();
    if (escucha_) escucha_->cancelar();
    setSinConexion(false);
    const std::shared_ptr<Servidor> servidor = servidor_;
    const std::optional<QString> token = notificaciones_->token();
    QPointer<Store> vivo(this);
    if (servidor && token) {
        // This computer gets no more notices for the user who is leaving.
        const QString dispositivo = *token;
        try {
            co_await servidor->quitarDispositivo(dispositivo);
        } catch (...) {
        }
        if (!vivo) co_return;
    }
    if (servidor) {
        try {
            co_await servidor->cerrarSesion();
        } catch (...) {
        }
        if (!vivo) co_return;
    }
    // The next person at this computer sees nothing of this church, its stage or its
    // assistant settings.
    const Soltada soltada = soltarIglesia();
    setPerfil(std::nullopt);
    setIglesias({});
    setSeccion(Seccion::inicio);
    setEscenario(std::nullopt);
    setClaude(std::nullopt);
    if (soltada.datos) emit datosCambiados();
    if (soltada.rutas) emit rutasCambiadas();
    setFase(Fase::acceso);
}
