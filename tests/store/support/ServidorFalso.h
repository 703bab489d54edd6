#pragma once

#include "MusicData/Servidor.h"
#include "MusicStore/Notificaciones.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <any>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

// Holds scripted calls until the test opens it.
class Compuerta : public QObject {
    Q_OBJECT
public:
    void abrir();
    bool abierta() const { return abierta_; }
    QCoro::Task<> esperar();

signals:
    void abrio();

private:
    bool abierta_ = false;
};

// A gateway for the store's tests: every operation the store calls is logged with its
// arguments and answered from a script, after at least one turn of the event loop (as the
// network would). Nothing reaches a backend.
class ServidorFalso : public Servidor {
public:
    // One scripted answer: a delay, a gate to wait for, then a failure or a value (of the
    // operation's exact result type; none gives the default answer).
    struct Guion {
        std::chrono::milliseconds demora{0};
        std::shared_ptr<Compuerta> compuerta = nullptr;
        std::exception_ptr error = nullptr;
        std::any valor = {};
    };

    ServidorFalso();

    // Answers for an operation (its name, as in the log), used one per call in order; once
    // they run out, the operation's standing answer, else the default one.
    void guionar(const QString& operacion, Guion guion);
    void siempre(const QString& operacion, Guion guion);
    // A failure with a message ready for users.
    static std::exception_ptr fallo(const QString& mensaje);

    // Default answers: sesion the user set here, misIglesias and solicitudesPendientes these
    // lists, cargar the church stored under its id (else "No tienes acceso a esta iglesia."),
    // enlaces one link per path that names the batch it came in ("?lote=1", "?lote=2", …).
    std::optional<QString> usuario;
    QList<Iglesia> iglesias;
    QStringList pendientes;
    QMap<QString, DatosIglesia> datosDe;

    // Every call so far, "operation(arg, arg)", in call order.
    const QStringList& registro() const { return *registro_; }
    // The same log, still readable once this gateway is gone.
    std::shared_ptr<const QStringList> registroCompartido() const { return registro_; }
    // The calls of one operation only.
    QStringList llamadas(const QString& operacion) const;
    void limpiarRegistro() { registro_->clear(); }
    // Calls not answered yet.
    int enCurso() const { return *enCurso_; }

    // Realtime: every feed handed out still listening gets one change report, delivered as the
    // backend's would be; how many feeds still listen.
    void reportarCambio();
    // Every feed handed out ends as the service ends one (its connection given up).
    void terminarEscuchas();
    // Every feed handed out ends as the service ends one whose user is not, or no longer, a
    // member of its church.
    void rechazarEscuchas();
    qsizetype suscripcionesActivas() const;
    // Expires when this gateway is destroyed, i.e. when the last task holding it has ended.
    std::weak_ptr<const void> testigo() const { return testigo_; }
    // The churches of the feeds still listening, in the order they were handed out.
    QStringList iglesiasEscuchadas() const;

    // Sign-in and church roads: sign-ins answer the user set here (else "u1"); crearIglesia
    // and unirse the first church's id; solicitarIngreso an empty text.
    QCoro::Task<QString> iniciarSesion(QString correo, QString contrasena) override;
    QCoro::Task<QString> registrarse(QString nombre, QString correo, QString contrasena) override;
    // Cancelled, it ends with Cancelled at once; `alGuardarse` is not called.
    QCoro::Task<QString> confirmar(QString correo, QString codigo, QString contrasena,
                                   QString nombre, supabase::CancelToken cancel = {},
                                   std::function<void()> alGuardarse = {}) override;
    QCoro::Task<> reenviarCodigo(QString correo) override;
    QCoro::Task<> recuperarContrasena(QString correo) override;
    QCoro::Task<QString> restablecerContrasena(QString correo, QString codigo,
                                               QString nueva) override;
    QCoro::Task<QString> iniciarConAppleWeb() override;
    QCoro::Task<QString> iniciarConGoogle() override;
    QCoro::Task<QString> crearIglesia(QString nombre) override;
    QCoro::Task<QString> unirse(QString codigo) override;
    QCoro::Task<QString> solicitarIngreso(QString codigo, QString motivo) override;

    QCoro::Task<std::optional<QString>> sesion() override;
    QCoro::Task<> cerrarSesion() override;
    QCoro::Task<QList<Iglesia>> misIglesias() override;
    QCoro::Task<QStringList> solicitudesPendientes(QString perfil) override;
    QCoro::Task<DatosIglesia> cargar(QString iglesia, QString perfil,
                                     supabase::CancelToken cancel = {}) override;
    QCoro::Task<QMap<QString, QUrl>> enlaces(QStringList rutas) override;
    QCoro::Task<std::unique_ptr<Suscripcion>> escuchar(QString iglesia,
                                                       std::function<void()> alCambiar) override;
    QCoro::Task<> quitarDispositivo(QString token) override;
    QCoro::Task<RespuestaAvisos> avisos(QJsonObject cuerpo) override;
    QCoro::Task<> guardar(Evento evento) override;
    QCoro::Task<> separar(QString serie, QString dia, Evento nuevo) override;
    QCoro::Task<> borrarEvento(QString evento) override;
    // Logged as bloquear(member, [day keys]).
    QCoro::Task<> bloquear(QList<QDateTime> instantes, QString miembro) override;
    QCoro::Task<> crear(Asignacion asignacion, QString iglesia) override;
    QCoro::Task<> marcarEnviadas(QList<Asignacion> asignaciones) override;
    QCoro::Task<> borrarAsignacion(QString asignacion) override;
    QCoro::Task<> responder(QString evento, std::optional<QDateTime> fechaInstancia,
                            Asignacion::Estado estado, QStringList asignaciones) override;
    // Logged as guardarAnuncio(id, title, audience, team or -, event or -, fijado=0|1,
    // avisar=0|1, church). A save that succeeds is kept in that church's data, read back with
    // `avisar` on, as the backend's rows load.
    QCoro::Task<> guardar(Anuncio anuncio, QString iglesia) override;
    // Teams, memberships and roles, logged as guardarEquipo(id, nombre, activo=0|1, iglesia),
    // agregar(equipo, miembro, iglesia), quitarDelEquipo(equipo, miembro), lider(equipo, miembro,
    // 0|1), guardarRol(id, nombre, maximo or -, [combinables], iglesia), borrarRol(id), dar(rol,
    // miembro, iglesia), quitarRol(rol, miembro).
    QCoro::Task<> guardar(Equipo equipo) override;
    QCoro::Task<> agregar(Integrante integrante, QString iglesia) override;
    QCoro::Task<> quitarDelEquipo(QString miembro, QString equipo) override;
    QCoro::Task<> lider(Integrante integrante) override;
    QCoro::Task<> guardar(RolEquipo rol, QString iglesia) override;
    QCoro::Task<> borrarRol(QString rol) override;
    QCoro::Task<> dar(QString rol, QString miembro, QString iglesia) override;
    QCoro::Task<> quitar(QString rol, QString miembro) override;

    // People and the church: crearMiembro(id, name, e-mail, phone, role, church),
    // actualizarMiembro(id, {columns}), borrarMiembro(id), actualizarIglesia(id, {columns});
    // memberships and roles as the teams log them.
    QCoro::Task<> crear(Miembro miembro) override;
    QCoro::Task<> actualizarMiembro(QString miembro, QJsonObject columnas) override;
    QCoro::Task<> borrarMiembro(QString miembro) override;
    QCoro::Task<> actualizarIglesia(QString iglesia, QJsonObject columnas) override;

    // Songs: guardarCancion(id, title, genre), archivar(id), agregarGenero(name, church).
    QCoro::Task<> guardar(Cancion cancion) override;
    QCoro::Task<> archivar(QString cancion) override;
    QCoro::Task<> agregarGenero(QString nombre, QString iglesia) override;
    // The assistant: ajustesClaude(church) answers none by default; completarCancion(church,
    // title, artist, lyrics) a proposal that found nothing.
    QCoro::Task<std::optional<AjustesClaude>> ajustesClaude(QString iglesia) override;
    QCoro::Task<PropuestaCancion> completarCancion(QString iglesia, QString titulo, QString artista,
                                                   QString letra) override;
    // configurarClaude(church, a key's length as "clave de N" or "sin clave"): the log never
    // holds the key itself. correosEnviados(church, limit) answers none; enlaceInvitacion(church,
    // renovar=0|1) a link with the code "FALS" and the call's number, expiring in 30 days.
    QCoro::Task<> configurarClaude(QString iglesia, std::optional<QString> clave) override;
    QCoro::Task<QList<CorreoEnviado>> correosEnviados(QString iglesia, qint64 limite) override;
    QCoro::Task<EnlaceInvitacion> enlaceInvitacion(QString iglesia, bool renovar) override;

    // Order of service: guardarItinerario(id@orden@padre-or-dash, ..., church),
    // borrarItinerario(ids...); attachments: subirArchivo(name, type, size, church, item)
    // answers "<church>/itinerario/<item>-<name>", borrarArchivo(path), enlaceArchivo(path)
    // answers a link naming the path and the call's number.
    QCoro::Task<> guardar(QList<ElementoItinerario> elementos, QString iglesia) override;
    QCoro::Task<> borrarItinerario(QStringList elementos) override;
    QCoro::Task<QString> subirArchivo(QByteArray datos, QString nombre, QString tipo,
                                      QString iglesia, QString elemento) override;
    QCoro::Task<> borrarArchivo(QString ruta) override;
    QCoro::Task<QUrl> enlaceArchivo(QString ruta) override;

    // The own profile and account: guardarAvisos(member, {preferences}), subirFoto(WxH, church,
    // member, previous or -) answering "<church>/fotos/<member>-<n>.jpg" (the JPEG itself in
    // ultimaFoto), quitarFoto(member, path), registrarDispositivo(token, platform, environment),
    // cambiarContrasena(new), antesDeEliminarCuenta() answering afectadas,
    // eliminarMiCuenta(). correo and tieneContrasena answer the fields below, unlogged.
    QCoro::Task<> guardar(Avisos avisos, QString miembro) override;
    QCoro::Task<QString> subirFoto(QByteArray jpeg, QString iglesia, QString miembro,
                                   std::optional<QString> anterior) override;
    QCoro::Task<> quitarFoto(QString miembro, QString ruta) override;
    QCoro::Task<> registrarDispositivo(QString token, QString plataforma, QString entorno) override;
    QCoro::Task<> cambiarContrasena(QString nueva) override;
    QCoro::Task<QList<IglesiaAfectada>> antesDeEliminarCuenta() override;
    QCoro::Task<> eliminarMiCuenta() override;
    // Logged as responderToken(token, state).
    QCoro::Task<> responder(QString token, Asignacion::Estado estado) override;
    std::optional<QString> correo() override { return correoSesion; }
    bool tieneContrasena() override { return conContrasena; }
    QByteArray ultimaFoto;
    QList<IglesiaAfectada> afectadas;
    std::optional<QString> correoSesion;
    bool conContrasena = true;

private:
    // Logs the call, then plays its script; the value, when the script gives one. A cancelled
    // token ends the call with supabase::Cancelled right inside cancel(), as closing the real
    // client ends its replies. (A string literal as the name: QStringLiteral inside a co_await
    // trips g++ 12.)
    QCoro::Task<std::any> llamar(const char* operacion, QStringList argumentos,
                                 supabase::CancelToken cancel = {});
    // A scripted operation that answers a text.
    QCoro::Task<QString> texto(const char* operacion, QStringList argumentos, QString porDefecto);
    template <typename T> static T valorO(const std::any& valor, T porDefecto) {
        return valor.has_value() ? std::any_cast<T>(valor) : std::move(porDefecto);
    }

    QMap<QString, QList<Guion>> guiones_;
    QMap<QString, Guion> siempre_;
    std::shared_ptr<QStringList> registro_;
    std::shared_ptr<int> enCurso_ = std::make_shared<int>(0);
    std::shared_ptr<const void> testigo_ = std::make_shared<int>(0);
    qint64 lotesDeEnlaces_ = 0;
    qint64 enlacesDeArchivo_ = 0;
    qint64 enlacesDeInvitacion_ = 0;
    qint64 fotosSubidas_ = 0;
    // Channels of the client that are never joined: the reports are emitted on them here.
    struct Escucha {
        QString iglesia;
        QPointer<supabase::RealtimeChannel> canal;
        QPointer<Suscripcion> suscripcion;
    };
    QList<Escucha> escuchas_;
};

// Push notifications with a token the test sets, counting activations.
class NotificacionesFalsas : public Notificaciones {
public:
    std::optional<QString> token() const override { return token_; }
    QCoro::Task<> activar(QPointer<Store> store) override;

    std::optional<QString> token_;
    qint64 activaciones = 0;
    QPointer<Store> store;
};
