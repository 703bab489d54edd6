#include "ServidorFalso.h"

#include "MusicData/ErrorMusic.h"
#include "MusicData/Fechas.h"
#include "MusicData/supabase/Errors.h"
#include "MusicData/supabase/Realtime.h"

#include <QImage>
#include <QJsonDocument>
#include <QScopeGuard>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <coroutine>

namespace {

// A JSON object as one compact line of the log.
QString comoTexto(const QJsonObject& objeto) {
    return QString::fromUtf8(QJsonDocument(objeto).toJson(QJsonDocument::Compact));
}

// What a scripted call waits for. It resumes its coroutine right inside whatever releases it
// (qCoro's signal awaiter waits for the next turn of the event loop): a load cancelled by a
// store being destroyed ends before the store is gone.
class Suelta {
public:
    // The coroutine may end (and this object go) inside the call.
    void soltar() {
        soltada_ = true;
        if (espera_) std::exchange(espera_, nullptr).resume();
    }
    void rearmar() { soltada_ = false; }

    // What co_await takes: QCoro's promise copies an awaitable it is handed directly. (A class
    // with a constructor: g++ 12 destroys an aggregate built in a co_await twice.)
    class Espera {
    public:
        explicit Espera(Suelta* suelta)
            : suelta_(suelta) {}
        bool await_ready() const noexcept { return suelta_->soltada_; }
        void await_suspend(std::coroutine_handle<> espera) noexcept { suelta_->espera_ = espera; }
        void await_resume() const noexcept {}

    private:
        Suelta* suelta_;
    };
    Espera esperar() { return Espera(this); }

private:
    bool soltada_ = false;
    std::coroutine_handle<> espera_;
};

} // namespace

void Compuerta::abrir() {
    if (abierta_) return;
    abierta_ = true;
    emit abrio();
}

QCoro::Task<> Compuerta::esperar() {
    if (!abierta_) co_await qCoro(this, &Compuerta::abrio);
}

ServidorFalso::ServidorFalso()
    : Servidor(true)
    , registro_(std::make_shared<QStringList>()) {}

void ServidorFalso::guionar(const QString& operacion, Guion guion) {
    guiones_[operacion].append(std::move(guion));
}

void ServidorFalso::siempre(const QString& operacion, Guion guion) {
    siempre_[operacion] = std::move(guion);
}

std::exception_ptr ServidorFalso::fallo(const QString& mensaje) {
    return std::make_exception_ptr(ErrorMusic(mensaje));
}

QStringList ServidorFalso::llamadas(const QString& operacion) const {
    QStringList r;
    for (const QString& llamada : std::as_const(*registro_))
        if (llamada.startsWith(operacion + QLatin1Char('('))) r.append(llamada);
    return r;
}

QCoro::Task<std::any> ServidorFalso::llamar(const char* nombre, QStringList argumentos,
                                            supabase::CancelToken cancel) {
    const QString operacion = QString::fromLatin1(nombre);
    registro_->append(operacion + QLatin1Char('(') + argumentos.join(QStringLiteral(", ")) +
                      QLatin1Char(')'));
    Guion guion;
    if (auto it = guiones_.find(operacion); it != guiones_.end() && !it->isEmpty())
        guion = it->takeFirst();
    else
        guion = siempre_.value(operacion);
    const auto cancelado = [&] { return cancel && cancel->isCancelled(); };
    if (cancelado()) throw supabase::Cancelled();
    // Counted until the call ends, whatever way; the count outlives this gateway.
    const std::shared_ptr<int> enCurso = enCurso_;
    ++*enCurso;
    const auto fin = qScopeGuard([enCurso] { --*enCurso; });
    // Always at least one turn of the event loop, as the network. The connections go with the
    // call (the context is destroyed first).
    Suelta suelta;
    QTimer reloj;
    QObject contexto;
    reloj.setSingleShot(true);
    QObject::connect(&reloj, &QTimer::timeout, &contexto, [&suelta] { suelta.soltar(); });
    if (cancel)
        QObject::connect(cancel.get(), &supabase::Cancellation::cancelled, &contexto,
                         [&suelta] { suelta.soltar(); });
    reloj.start(guion.demora);
    co_await suelta.esperar();
    if (guion.compuerta && !guion.compuerta->abierta() && !cancelado()) {
        suelta.rearmar();
        // On the next turn, as the network would answer.
        QObject::connect(
            guion.compuerta.get(), &Compuerta::abrio, &contexto, [&suelta] { suelta.soltar(); },
            Qt::QueuedConnection);
        co_await suelta.esperar();
    }
    if (cancelado()) throw supabase::Cancelled();
    if (guion.error) std::rethrow_exception(guion.error);
    co_return guion.valor;
}

void ServidorFalso::reportarCambio() {
    for (const Escucha& e : std::as_const(escuchas_))
        if (e.canal) emit e.canal->postgresChange(QJsonObject());
}

void ServidorFalso::terminarEscuchas() {
    for (const Escucha& e : std::as_const(escuchas_))
        if (e.canal) emit e.canal->closed();
}

void ServidorFalso::rechazarEscuchas() {
    for (const Escucha& e : std::as_const(escuchas_))
        if (e.canal) {
            // The words of the service's refusal, then the end of the channel.
            emit e.canal->joinAnswered(
                false, QStringLiteral("Unauthorized: you are not an active member of this church"));
            if (e.canal) emit e.canal->closed();
        }
}

qsizetype ServidorFalso::suscripcionesActivas() const {
    return std::count_if(escuchas_.cbegin(), escuchas_.cend(),
                         [](const Escucha& e) { return e.suscripcion && e.suscripcion->activa(); });
}

QStringList ServidorFalso::iglesiasEscuchadas() const {
    QStringList r;
    for (const Escucha& e : std::as_const(escuchas_))
        if (e.suscripcion && e.suscripcion->activa()) r.append(e.iglesia);
    return r;
}

QCoro::Task<QMap<QString, QUrl>> ServidorFalso::enlaces(QStringList rutas) {
    const std::any v = co_await llamar("enlaces", rutas);
    if (v.has_value()) co_return std::any_cast<QMap<QString, QUrl>>(v);
    ++lotesDeEnlaces_;
    QMap<QString, QUrl> r;
    for (const QString& ruta : std::as_const(rutas))
        r.insert(ruta, QUrl(QStringLiteral("https://archivos.example/%1?lote=%2")
                                .arg(ruta)
                                .arg(lotesDeEnlaces_)));
    co_return r;
}

QCoro::Task<std::unique_ptr<Suscripcion>> ServidorFalso::escuchar(QString iglesia,
                                                                  std::function<void()> alCambiar) {
    const QStringList argumentos{iglesia};
    co_await llamar("escuchar", argumentos);
    // A channel of the client that never joins: nothing goes over the network.
    supabase::RealtimeChannel* canal =
        cliente().realtime().channel(QStringLiteral("iglesia-") + iglesia);
    auto suscripcion = std::make_unique<Suscripcion>(canal, std::move(alCambiar));
    escuchas_.append({iglesia, canal, suscripcion.get()});
    co_return suscripcion;
}

QCoro::Task<> ServidorFalso::quitarDispositivo(QString token) {
    const QStringList argumentos{token};
    co_await llamar("quitarDispositivo", argumentos);
}

QCoro::Task<RespuestaAvisos> ServidorFalso::avisos(QJsonObject cuerpo) {
    const QStringList argumentos{comoTexto(cuerpo)};
    const std::any v = co_await llamar("avisos", argumentos);
    const RespuestaAvisos porDefecto;
    co_return valorO(v, porDefecto);
}

QCoro::Task<QString> ServidorFalso::texto(const char* operacion, QStringList argumentos,
                                          QString porDefecto) {
    const std::any v = co_await llamar(operacion, std::move(argumentos));
    co_return valorO(v, std::move(porDefecto));
}

QCoro::Task<QString> ServidorFalso::iniciarSesion(QString correo, QString contrasena) {
    return texto("iniciarSesion", {correo, contrasena}, usuario.value_or(QStringLiteral("u1")));
}

QCoro::Task<QString> ServidorFalso::registrarse(QString nombre, QString correo,
                                                QString contrasena) {
    return texto("registrarse", {nombre, correo, contrasena},
                 usuario.value_or(QStringLiteral("u1")));
}

QCoro::Task<QString> ServidorFalso::confirmar(QString correo, QString codigo, QString contrasena,
                                              QString nombre, supabase::CancelToken cancel,
                                              std::function<void()>) {
    const QStringList argumentos{correo, codigo, contrasena, nombre};
    const std::any v = co_await llamar("confirmar", argumentos, std::move(cancel));
    co_return valorO(v, usuario.value_or(QStringLiteral("u1")));
}

QCoro::Task<> ServidorFalso::reenviarCodigo(QString correo) {
    const QStringList argumentos{correo};
    co_await llamar("reenviarCodigo", argumentos);
}

QCoro::Task<> ServidorFalso::recuperarContrasena(QString correo) {
    const QStringList argumentos{correo};
    co_await llamar("recuperarContrasena", argumentos);
}

QCoro::Task<QString> ServidorFalso::restablecerContrasena(QString correo, QString codigo,
                                                          QString nueva) {
    return texto("restablecerContrasena", {correo, codigo, nueva},
                 usuario.value_or(QStringLiteral("u1")));
}

QCoro::Task<QString> ServidorFalso::iniciarConAppleWeb() {
    return texto("iniciarConAppleWeb", {}, usuario.value_or(QStringLiteral("u1")));
}

QCoro::Task<QString> ServidorFalso::iniciarConGoogle() {
    return texto("iniciarConGoogle", {}, usuario.value_or(QStringLiteral("u1")));
}

QCoro::Task<QString> ServidorFalso::crearIglesia(QString nombre) {
    return texto("crearIglesia", {nombre}, iglesias.isEmpty() ? QString() : iglesias.first().id);
}

QCoro::Task<QString> ServidorFalso::unirse(QString codigo) {
    return texto("unirse", {codigo}, iglesias.isEmpty() ? QString() : iglesias.first().id);
}

QCoro::Task<QString> ServidorFalso::solicitarIngreso(QString codigo, QString motivo) {
    return texto("solicitarIngreso", {codigo, motivo}, QString());
}

QCoro::Task<std::optional<QString>> ServidorFalso::sesion() {
    const std::any v = co_await llamar("sesion", QStringList());
    co_return valorO(v, usuario);
}

QCoro::Task<> ServidorFalso::cerrarSesion() {
    co_await llamar("cerrarSesion", QStringList());
}

QCoro::Task<QList<Iglesia>> ServidorFalso::misIglesias() {
    const std::any v = co_await llamar("misIglesias", QStringList());
    co_return valorO(v, iglesias);
}

QCoro::Task<QStringList> ServidorFalso::solicitudesPendientes(QString perfil) {
    const QStringList argumentos{perfil};
    const std::any v = co_await llamar("solicitudesPendientes", argumentos);
    co_return valorO(v, pendientes);
}

QCoro::Task<DatosIglesia> ServidorFalso::cargar(QString iglesia, QString perfil,
                                                supabase::CancelToken cancel) {
    const QStringList argumentos{iglesia, perfil};
    const std::any v = co_await llamar("cargar", argumentos, cancel);
    if (v.has_value()) co_return std::any_cast<DatosIglesia>(v);
    if (!datosDe.contains(iglesia))
        throw ErrorMusic(QStringLiteral("No tienes acceso a esta iglesia."));
    co_return datosDe.value(iglesia);
}

QCoro::Task<> ServidorFalso::guardar(Evento evento) {
    const QStringList argumentos{evento.id, evento.titulo, Fechas::momento(evento.inicio)};
    co_await llamar("guardar", argumentos);
}

QCoro::Task<> ServidorFalso::separar(QString serie, QString dia, Evento nuevo) {
    const QStringList argumentos{serie, dia, nuevo.id, Fechas::momento(nuevo.inicio)};
    co_await llamar("separar", argumentos);
}

QCoro::Task<> ServidorFalso::borrarEvento(QString evento) {
    const QStringList argumentos{evento};
    co_await llamar("borrarEvento", argumentos);
}

QCoro::Task<> ServidorFalso::bloquear(QList<QDateTime> instantes, QString miembro) {
    QStringList dias;
    for (const QDateTime& instante : instantes)
        dias.append(Fechas::dia(instante));
    const QStringList argumentos{miembro,
                                 QLatin1Char('[') + dias.join(QLatin1Char(' ')) + QLatin1Char(']')};
    co_await llamar("bloquear", argumentos);
}

QCoro::Task<> ServidorFalso::crear(Asignacion asignacion, QString iglesia) {
    const QStringList argumentos{
        asignacion.id, asignacion.miembroID, asignacion.rolID.value_or(QStringLiteral("-")),
        asignacion.fechaInstancia ? Fechas::momento(*asignacion.fechaInstancia)
                                  : QStringLiteral("-"),
        iglesia};
    co_await llamar("crearAsignacion", argumentos);
}

QCoro::Task<> ServidorFalso::marcarEnviadas(QList<Asignacion> asignaciones) {
    QStringList ids;
    for (const Asignacion& a : asignaciones)
        ids.append(a.id + QLatin1Char('=') + a.firmaNotificada.value_or(QStringLiteral("-")));
    const QStringList argumentos{QLatin1Char('[') + ids.join(QLatin1Char(' ')) + QLatin1Char(']')};
    co_await llamar("marcarEnviadas", argumentos);
}

QCoro::Task<> ServidorFalso::borrarAsignacion(QString asignacion) {
    const QStringList argumentos{asignacion};
    co_await llamar("borrarAsignacion", argumentos);
}

QCoro::Task<> ServidorFalso::responder(QString evento, std::optional<QDateTime> fechaInstancia,
                                       Asignacion::Estado estado, QStringList asignaciones) {
    const QStringList argumentos{
        evento, fechaInstancia ? Fechas::momento(*fechaInstancia) : QStringLiteral("-"),
        crudo(estado), QLatin1Char('[') + asignaciones.join(QLatin1Char(' ')) + QLatin1Char(']')};
    co_await llamar("responder", argumentos);
}

QCoro::Task<> ServidorFalso::guardar(Anuncio anuncio, QString iglesia) {
    const auto texto = [](const std::optional<QString>& id) {
        return id.value_or(QStringLiteral("-"));
    };
    const QStringList argumentos{anuncio.id,
                                 anuncio.titulo,
                                 crudo(anuncio.audiencia),
                                 texto(anuncio.equipoID),
                                 texto(anuncio.eventoID),
                                 QStringLiteral("fijado=%1").arg(int(anuncio.fijado)),
                                 QStringLiteral("avisar=%1").arg(int(anuncio.avisar)),
                                 iglesia};
    co_await llamar("guardarAnuncio", argumentos);
    if (!datosDe.contains(iglesia)) co_return;
    QList<Anuncio>& anuncios = datosDe[iglesia].anuncios;
    anuncio.avisar = true;
    const auto it = std::find_if(anuncios.begin(), anuncios.end(),
                                 [&](const Anuncio& a) { return a.id == anuncio.id; });
    if (it == anuncios.end())
        anuncios.append(anuncio);
    else
        *it = anuncio;
}

QCoro::Task<> NotificacionesFalsas::activar(QPointer<Store> store) {
    ++activaciones;
    this->store = store;
    co_return;
}

QCoro::Task<> ServidorFalso::guardar(Cancion cancion) {
    const QStringList argumentos{cancion.id, cancion.titulo, cancion.genero};
    co_await llamar("guardarCancion", argumentos);
}

QCoro::Task<> ServidorFalso::archivar(QString cancion) {
    const QStringList argumentos{cancion};
    co_await llamar("archivar", argumentos);
}

QCoro::Task<> ServidorFalso::agregarGenero(QString nombre, QString iglesia) {
    const QStringList argumentos{nombre, iglesia};
    co_await llamar("agregarGenero", argumentos);
}

QCoro::Task<std::optional<AjustesClaude>> ServidorFalso::ajustesClaude(QString iglesia) {
    const QStringList argumentos{iglesia};
    const std::any v = co_await llamar("ajustesClaude", argumentos);
    co_return valorO(v, std::optional<AjustesClaude>());
}

QCoro::Task<PropuestaCancion> ServidorFalso::completarCancion(QString iglesia, QString titulo,
                                                              QString artista, QString letra) {
    const QStringList argumentos{iglesia, titulo, artista, letra};
    const std::any v = co_await llamar("completarCancion", argumentos);
    co_return valorO(v, PropuestaCancion());
}

QCoro::Task<> ServidorFalso::configurarClaude(QString iglesia, std::optional<QString> clave) {
    const QStringList argumentos{iglesia, clave ? QStringLiteral("clave de %1").arg(clave->size())
                                                : QStringLiteral("sin clave")};
    co_await llamar("configurarClaude", argumentos);
}

QCoro::Task<QList<CorreoEnviado>> ServidorFalso::correosEnviados(QString iglesia, qint64 limite) {
    const QStringList argumentos{iglesia, QString::number(limite)};
    const std::any v = co_await llamar("correosEnviados", argumentos);
    co_return valorO(v, QList<CorreoEnviado>());
}

QCoro::Task<EnlaceInvitacion> ServidorFalso::enlaceInvitacion(QString iglesia, bool renovar) {
    const QStringList argumentos{iglesia, QStringLiteral("renovar=%1").arg(int(renovar))};
    const qint64 numero = ++enlacesDeInvitacion_;
    const std::any v = co_await llamar("enlaceInvitacion", argumentos);
    co_return valorO(v,
                     EnlaceInvitacion{QUrl(QStringLiteral("https://velkaro.example/?unirse=FALS%1")
                                               .arg(numero, 4, 10, QLatin1Char('0'))),
                                      QDateTime::currentDateTimeUtc().addDays(30)});
}

QCoro::Task<> ServidorFalso::guardar(Equipo equipo) {
    const QStringList argumentos{equipo.id, equipo.nombre,
                                 QStringLiteral("activo=%1").arg(int(equipo.activo)),
                                 equipo.iglesiaID};
    co_await llamar("guardarEquipo", argumentos);
}

QCoro::Task<> ServidorFalso::agregar(Integrante integrante, QString iglesia) {
    const QStringList argumentos{integrante.equipoID, integrante.miembroID, iglesia};
    co_await llamar("agregar", argumentos);
}

QCoro::Task<> ServidorFalso::quitarDelEquipo(QString miembro, QString equipo) {
    const QStringList argumentos{equipo, miembro};
    co_await llamar("quitarDelEquipo", argumentos);
}

QCoro::Task<> ServidorFalso::lider(Integrante integrante) {
    const QStringList argumentos{integrante.equipoID, integrante.miembroID,
                                 QString::number(int(integrante.esLider))};
    co_await llamar("lider", argumentos);
}

QCoro::Task<> ServidorFalso::guardar(RolEquipo rol, QString iglesia) {
    const QStringList argumentos{
        rol.id, rol.nombre, rol.maximo ? QString::number(*rol.maximo) : QStringLiteral("-"),
        QLatin1Char('[') + rol.combinables.join(QLatin1Char(' ')) + QLatin1Char(']'), iglesia};
    co_await llamar("guardarRol", argumentos);
}

QCoro::Task<> ServidorFalso::borrarRol(QString rol) {
    const QStringList argumentos{rol};
    co_await llamar("borrarRol", argumentos);
}

QCoro::Task<> ServidorFalso::crear(Miembro miembro) {
    const QStringList argumentos{miembro.id,       miembro.nombre,     miembro.correo,
                                 miembro.telefono, crudo(miembro.rol), miembro.iglesiaID};
    co_await llamar("crearMiembro", argumentos);
}

QCoro::Task<> ServidorFalso::dar(QString rol, QString miembro, QString iglesia) {
    const QStringList argumentos{rol, miembro, iglesia};
    co_await llamar("dar", argumentos);
}

QCoro::Task<> ServidorFalso::quitar(QString rol, QString miembro) {
    const QStringList argumentos{rol, miembro};
    co_await llamar("quitarRol", argumentos);
}

QCoro::Task<> ServidorFalso::actualizarMiembro(QString miembro, QJsonObject columnas) {
    const QStringList argumentos{miembro, comoTexto(columnas)};
    co_await llamar("actualizarMiembro", argumentos);
}

QCoro::Task<> ServidorFalso::borrarMiembro(QString miembro) {
    const QStringList argumentos{miembro};
    co_await llamar("borrarMiembro", argumentos);
}

QCoro::Task<> ServidorFalso::actualizarIglesia(QString iglesia, QJsonObject columnas) {
    const QStringList argumentos{iglesia, comoTexto(columnas)};
    co_await llamar("actualizarIglesia", argumentos);
}

QCoro::Task<> ServidorFalso::guardar(QList<ElementoItinerario> elementos, QString iglesia) {
    QStringList argumentos;
    for (const ElementoItinerario& e : elementos)
        argumentos.append(QStringLiteral("%1@%2@%3")
                              .arg(e.id)
                              .arg(e.orden)
                              .arg(e.padreID.value_or(QStringLiteral("-"))));
    argumentos.append(iglesia);
    co_await llamar("guardarItinerario", argumentos);
}

QCoro::Task<> ServidorFalso::borrarItinerario(QStringList elementos) {
    co_await llamar("borrarItinerario", elementos);
}

QCoro::Task<QString> ServidorFalso::subirArchivo(QByteArray datos, QString nombre, QString tipo,
                                                 QString iglesia, QString elemento) {
    const QString ruta =
        iglesia + QStringLiteral("/itinerario/") + elemento + QLatin1Char('-') + nombre;
    return texto("subirArchivo", {nombre, tipo, QString::number(datos.size()), iglesia, elemento},
                 ruta);
}

QCoro::Task<> ServidorFalso::borrarArchivo(QString ruta) {
    const QStringList argumentos{ruta};
    co_await llamar("borrarArchivo", argumentos);
}

QCoro::Task<QUrl> ServidorFalso::enlaceArchivo(QString ruta) {
    const QStringList argumentos{ruta};
    const qint64 numero = ++enlacesDeArchivo_;
    const std::any v = co_await llamar("enlaceArchivo", argumentos);
    co_return valorO(
        v, QUrl(QStringLiteral("https://archivos.example/%1?firma=%2").arg(ruta).arg(numero)));
}

QCoro::Task<> ServidorFalso::guardar(Avisos avisos, QString miembro) {
    const QStringList argumentos{miembro, comoTexto(avisos.aJson())};
    co_await llamar("guardarAvisos", argumentos);
}

QCoro::Task<QString> ServidorFalso::subirFoto(QByteArray jpeg, QString iglesia, QString miembro,
                                              std::optional<QString> anterior) {
    const QImage imagen = QImage::fromData(jpeg, "JPEG");
    ultimaFoto = jpeg;
    const QString ruta =
        QStringLiteral("%1/fotos/%2-%3.jpg").arg(iglesia, miembro).arg(++fotosSubidas_);
    return texto("subirFoto",
                 {QStringLiteral("%1x%2").arg(imagen.width()).arg(imagen.height()), iglesia,
                  miembro, anterior.value_or(QStringLiteral("-"))},
                 ruta);
}

QCoro::Task<> ServidorFalso::quitarFoto(QString miembro, QString ruta) {
    const QStringList argumentos{miembro, ruta};
    co_await llamar("quitarFoto", argumentos);
}

QCoro::Task<> ServidorFalso::registrarDispositivo(QString token, QString plataforma,
                                                  QString entorno) {
    const QStringList argumentos{token, plataforma, entorno};
    co_await llamar("registrarDispositivo", argumentos);
}

QCoro::Task<> ServidorFalso::cambiarContrasena(QString nueva) {
    const QStringList argumentos{nueva};
    co_await llamar("cambiarContrasena", argumentos);
}

QCoro::Task<QList<IglesiaAfectada>> ServidorFalso::antesDeEliminarCuenta() {
    const std::any v = co_await llamar("antesDeEliminarCuenta", {});
    co_return valorO(v, afectadas);
}

QCoro::Task<> ServidorFalso::eliminarMiCuenta() {
    co_await llamar("eliminarMiCuenta", {});
}

QCoro::Task<> ServidorFalso::responder(QString token, Asignacion::Estado estado) {
    const QStringList argumentos{token, crudo(estado)};
    co_await llamar("responderToken", argumentos);
}
