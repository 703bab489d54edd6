#pragma once

#include "MusicCore/Anuncio.h"
#include "MusicCore/Asignacion.h"
#include "MusicCore/Avisos.h"
#include "MusicCore/Cancion.h"
#include "MusicCore/ElementoItinerario.h"
#include "MusicCore/Equipo.h"
#include "MusicCore/Evento.h"
#include "MusicCore/Integrante.h"
#include "MusicCore/Miembro.h"
#include "MusicCore/RolEquipo.h"
#include "MusicData/AsistenteCanciones.h"
#include "MusicData/CorreoEnviado.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/LecturaFila.h"
#include "MusicData/OtroHilo.h"
#include "MusicData/Paquete.h"
#include "MusicData/Procedimientos.h"
#include "MusicData/RespuestaAvisos.h"
#include "MusicData/Suscripcion.h"
#include "MusicData/supabase/Client.h"

#include "MusicCore/Iglesia.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The one object through which the application reaches the backend. It holds only the backend
// client: no cache, no copy of any row, no current church. Its operations are virtual so that a
// scripted gateway can stand in for it where a test must force a failure. Coroutines use `this`:
// keep the gateway alive until they end.
class Servidor {
public:
    // Needs no network. `enMemoria` keeps the session in a new SesionEnMemoria (starts signed
    // out); otherwise in the storage shared by every gateway of the process.
    explicit Servidor(bool enMemoria);
    // The same against an explicit backend (tests: the local backend's address and key).
    Servidor(bool enMemoria, QUrl url, QString clavePublica);
    virtual ~Servidor();
    Servidor(const Servidor&) = delete;
    Servidor& operator=(const Servidor&) = delete;

    // The backend client itself, for tests that reach the services directly.
    supabase::Client& cliente() { return *cliente_; }

    // Turns any error into a message for users through the fixed list of phrases; without a
    // match, the error's own description unchanged.
    static QString traducir(const std::exception& error);
    // A data-interface error whose message has neither "row-level security" nor "violates"
    // passes unchanged (messages raised by the backend's procedures); the rest is traducir.
    static QString mensajeServidor(const std::exception& error);

    // Every row of a table, optionally only the church's and in ascending order of a column
    // (nulls last). Pages through the backend's row cap, whatever it is, in a stable order,
    // until the row total each page reports is reached (without a total: until a page holds
    // fewer than filasPorPagina rows). Errors pass through untranslated.
    template <LecturaFila::Registro Fila>
    // Page k+1 is asked for as soon as page k's range shows more rows to come; pages are
    // decoded off the caller's thread, bare days in `zona`.
    QCoro::Task<QList<Fila>> leer(QString tabla, std::optional<QString> iglesia,
                                  std::optional<QString> orden, supabase::CancelToken cancel = {},
                                  QTimeZone zona = QTimeZone::systemTimeZone());

    // The twelve reads of a church (bare days in `zona`), started at once and awaited in their
    // fixed order. The first failure in that order (or a church id no readable church row has:
    // "No tienes acceso a esta iglesia.") cancels the rest and is thrown once all twelve have
    // ended.
    virtual QCoro::Task<Paquete> leerPaquete(QString iglesia, supabase::CancelToken cancel = {},
                                             QTimeZone zona = QTimeZone::systemTimeZone());

    // The whole church: what Paquete::datos makes of leerPaquete for the signed-in account
    // `perfil`, with leerPaquete's failures, in the computer's zone as read once at the start.
    // Each table is converted off the caller's thread as soon as its rows are in.
    virtual QCoro::Task<DatosIglesia> cargar(QString iglesia, QString perfil,
                                             supabase::CancelToken cancel = {});

    // The pool pages of leer are decoded on, and cargar's tables converted, two threads for
    // the whole process: every page being decoded holds its text, its parsed form and its
    // rows at once, a table being converted its rows and its data, and more threads only
    // raise that peak while the network sets the pace.
    static QThreadPool* poolDeLectura();

    // Rows a page of leer asks for; the hosted service's default cap.
    static constexpr qint64 filasPorPagina = 1000;
    // The most rows leer makes room for ahead, whatever total the server reports.
    static constexpr qint64 reservaMaxima = 200 * filasPorPagina;

    // Writes. Each returns once the backend has applied it. Unless noted, any failure is thrown
    // as ErrorMusic(mensajeServidor(error)); a single-row update by id that changes no row
    // (refused by the access rules, or the row is gone) is thrown as the permission message.

    // A new record id: a random UUID, lower case, 36 characters.
    static QString nuevoID();
    // Awaits the call and turns any failure into ErrorMusic(mensajeServidor(error)) of the
    // same kind.
    template <class T> static QCoro::Task<T> ejecutar(QCoro::Task<T> llamada);

    // Events, service order, assignments, songs and genres.
    virtual QCoro::Task<> guardar(Evento evento);
    // One date (`dia`, a day key) of the series `serie` becomes the event `nuevo`.
    virtual QCoro::Task<> separar(QString serie, QString dia, Evento nuevo);
    virtual QCoro::Task<> borrarEvento(QString evento);
    // One request for the whole list; an empty list sends nothing.
    virtual QCoro::Task<> guardar(QList<ElementoItinerario> elementos, QString iglesia);
    // An empty list sends nothing.
    virtual QCoro::Task<> borrarItinerario(QStringList elementos);
    virtual QCoro::Task<> crear(Asignacion asignacion, QString iglesia);
    // Records each assignment's signature with one notice time, one request each in list
    // order; the first failure stops the rest. An empty list sends nothing.
    virtual QCoro::Task<> marcarEnviadas(QList<Asignacion> asignaciones);
    virtual QCoro::Task<> borrarAsignacion(QString asignacion);
    // The member's answer for each assignment id, one call each in list order. The first
    // failure stops the rest and is thrown as the backend client reported it (untranslated).
    // `evento` and `fechaInstancia` are not sent. An empty list sends nothing.
    virtual QCoro::Task<> responder(QString evento, std::optional<QDateTime> fechaInstancia,
                                    Asignacion::Estado estado, QStringList asignaciones);
    // Failures are thrown as the backend client reported them (untranslated).
    virtual QCoro::Task<> guardar(Cancion cancion);
    virtual QCoro::Task<> archivar(QString cancion);
    // Adding a name the church already has changes nothing and succeeds.
    virtual QCoro::Task<> agregarGenero(QString nombre, QString iglesia);

    // Teams, roles, members, the church, announcements and member settings.
    virtual QCoro::Task<> guardar(Equipo equipo);
    // An existing membership takes the given leader flag.
    virtual QCoro::Task<> agregar(Integrante integrante, QString iglesia);
    // Takes the member out of the team with their roles of that team in one transaction: a
    // refusal leaves both.
    virtual QCoro::Task<> quitarDelEquipo(QString miembro, QString equipo);
    // Sets (does not toggle) the membership's leader flag.
    virtual QCoro::Task<> lider(Integrante integrante);
    virtual QCoro::Task<> guardar(RolEquipo rol, QString iglesia);
    virtual QCoro::Task<> borrarRol(QString rol);
    // Giving a role the member already has changes nothing and succeeds.
    virtual QCoro::Task<> dar(QString rol, QString miembro, QString iglesia);
    virtual QCoro::Task<> quitar(QString rol, QString miembro);
    virtual QCoro::Task<> crear(Miembro miembro);
    // Sets the given columns (name -> JSON value) of the member's row, sent unchanged.
    virtual QCoro::Task<> actualizarMiembro(QString miembro, QJsonObject columnas);
    virtual QCoro::Task<> borrarMiembro(QString miembro);
    // Sets the given columns of the church's row, sent unchanged.
    virtual QCoro::Task<> actualizarIglesia(QString iglesia, QJsonObject columnas);
    virtual QCoro::Task<> guardar(Anuncio anuncio, QString iglesia);
    virtual QCoro::Task<> borrarAnuncio(QString anuncio);
    // Replaces the member's blocked days by the local days of `instantes`, once each, sorted;
    // an empty list clears them.
    virtual QCoro::Task<> bloquear(QList<QDateTime> instantes, QString miembro);
    // Replaces the member's notice preferences, all ten of them.
    virtual QCoro::Task<> guardar(Avisos avisos, QString miembro);

    // Sign-in, session, the user's churches, passwords and identity providers. Every operation
    // that signs in returns the user's id as lower-case UUID text; arguments are sent unchanged.
    // `espera`: how long a request may go without any data before it gives up.
    Servidor(std::shared_ptr<supabase::SessionStorage> almacen, QUrl url, QString clavePublica,
             std::chrono::milliseconds espera = std::chrono::seconds(60));
    // Who is signed in, checked with the service; never fails. Offline, or when the service
    // has a fault (5xx, 429), the locally held user; signs out only when refused.
    virtual QCoro::Task<std::optional<QString>> sesion();
    // The e-mail address of the locally held session, without a request. Like tieneContrasena
    // and proveedoresDeLaCuenta it reads what the keychain gave: ask after sesion().
    virtual std::optional<QString> correo();
    // FaltaCodigo when the address is not confirmed yet; ErrorMusic otherwise.
    virtual QCoro::Task<QString> iniciarSesion(QString correo, QString contrasena);
    virtual QCoro::Task<QString> registrarse(QString nombre, QString correo, QString contrasena);
    // Confirms a sign-up with the e-mailed code; then `contrasena` and `nombre` (what the user
    // typed, if anything) become the account's password and name, and every other session of
    // the account ends. `alGuardarse` runs once the password is known to be the account's,
    // before the steps that finish the sign-in. Past an accepted code, a failure is a
    // CuentaConfirmada saying what became of the password and leaves nobody signed in; a
    // cancelled `cancel` ends it with Cancelled at once, signed out as well.
    virtual QCoro::Task<QString> confirmar(QString correo, QString codigo, QString contrasena,
                                           QString nombre, supabase::CancelToken cancel = {},
                                           std::function<void()> alGuardarse = {});
    virtual QCoro::Task<> reenviarCodigo(QString correo);
    // Ends every session of the user; never fails.
    virtual QCoro::Task<> cerrarSesion();
    // Errors pass through untranslated.
    virtual QCoro::Task<QList<Iglesia>> misIglesias();
    virtual QCoro::Task<QStringList> solicitudesPendientes(QString perfil);
    virtual QCoro::Task<> recuperarContrasena(QString correo);
    virtual QCoro::Task<QString> restablecerContrasena(QString correo, QString codigo,
                                                       QString nueva);
    virtual QCoro::Task<> cambiarContrasena(QString nueva);
    virtual bool tieneContrasena();
    virtual QStringList proveedoresDeLaCuenta();
    // The identity providers among "apple" and "google" the backend offers; empty on any
    // failure.
    static QCoro::Task<QSet<QString>> proveedores();
    static QCoro::Task<QSet<QString>> proveedores(QUrl url, QString clavePublica);
    // The same for this gateway's backend.
    QCoro::Task<QSet<QString>> proveedoresDisponibles();
    virtual QCoro::Task<QString> iniciarConApple(QString idToken, QString nonce,
                                                 std::optional<QString> nombre);
    // Web sign-ins through the user's browser: an error of kind TipoError::cancelado when the
    // user cancels or the wait times out, ErrorMusic otherwise.
    virtual QCoro::Task<QString> iniciarConAppleWeb();
    virtual QCoro::Task<QString> iniciarConGoogle();
    virtual QCoro::Task<QString>
    conProveedorWeb(QString proveedor, std::optional<QString> scopes,
                    QList<std::pair<QString, std::optional<QString>>> queryParams);

    // Procedures, functions, files, e-mail log and the realtime feed
    // Creates a church in the computer's current time zone; the new church's id. Errors pass
    // through untranslated.
    virtual QCoro::Task<QString> crearIglesia(QString nombre);
    // Joins with an invitation code; the church's id. ErrorMusic with the backend's message.
    virtual QCoro::Task<QString> unirse(QString codigo);
    // Asks to join with the church's request code. ErrorMusic with the backend's message.
    virtual QCoro::Task<QString> solicitarIngreso(QString codigo, QString motivo);
    // The invitation page's address with "?unirse=<code>" (the code percent-encoded).
    // ErrorMusic with the backend's message, or when the result is no valid address.
    virtual QCoro::Task<EnlaceInvitacion> enlaceInvitacion(QString iglesia, bool renovar);
    // The user's churches and whether each goes with the account. Errors untranslated.
    virtual QCoro::Task<QList<IglesiaAfectada>> antesDeEliminarCuenta();
    // Deletes the signed-in account on the backend, then forgets this computer's session (the
    // account's other devices are not asked). ErrorMusic with the backend's message; when the
    // deletion fails the user stays signed in.
    virtual QCoro::Task<> eliminarMiCuenta();
    virtual QCoro::Task<> registrarDispositivo(QString token, QString plataforma, QString entorno);
    // Never fails.
    virtual QCoro::Task<> quitarDispositivo(QString token);
    // Answers an assignment with the token of a notification. Errors untranslated.
    virtual QCoro::Task<> responder(QString token, Asignacion::Estado estado);

    // The notices function with the caller's body, unchanged. ErrorMusic: the function's own
    // "error" text, "No se pudo enviar el correo." for another error body, else traducir.
    virtual QCoro::Task<RespuestaAvisos> avisos(QJsonObject cuerpo);

    // The church's song-assistant setting; absent without one. Errors untranslated.
    virtual QCoro::Task<std::optional<AjustesClaude>> ajustesClaude(QString iglesia);
    // Sets (or with no key removes) the church's assistant key. The key travels only in this
    // request: it is never logged or kept. ErrorMusic.
    virtual QCoro::Task<> configurarClaude(QString iglesia, std::optional<QString> clave);
    virtual QCoro::Task<PropuestaCancion> completarCancion(QString iglesia, QString titulo,
                                                           QString artista, QString letra);

    // Uploads a member's JPEG photo, links it to the member and removes the previous photo
    // when it is in this church's photo folder. The new path. ErrorMusic.
    virtual QCoro::Task<QString> subirFoto(QByteArray jpeg, QString iglesia, QString miembro,
                                           std::optional<QString> anterior);
    // Unlinks the member's photo, then removes the file when it is that member's photo in
    // the member's church. ErrorMusic.
    virtual QCoro::Task<> quitarFoto(QString miembro, QString ruta);
    // Signed addresses (24 h) of the paths that have one; never fails (empty on failure).
    virtual QCoro::Task<QMap<QString, QUrl>> enlaces(QStringList rutas);
    // Uploads an attachment of a service-order item under a cleaned name; the new path.
    // ErrorMusic.
    virtual QCoro::Task<QString> subirArchivo(QByteArray datos, QString nombre, QString tipo,
                                              QString iglesia, QString elemento);
    // Removes a file; never fails.
    virtual QCoro::Task<> borrarArchivo(QString ruta);
    // A signed address (1 h) of an attachment. Errors untranslated.
    virtual QCoro::Task<QUrl> enlaceArchivo(QString ruta);
    // The church's e-mail log, newest first, push notices left out. Errors untranslated.
    virtual QCoro::Task<QList<CorreoEnviado>> correosEnviados(QString iglesia, qint64 limite);

    // Starts the church's realtime feed and returns once the subscription was tried (a
    // refusal is not reported: the returned subscription then simply ends). Never fails.
    virtual QCoro::Task<std::unique_ptr<Suscripcion>> escuchar(QString iglesia,
                                                               std::function<void()> alCambiar);

    // The cleaned form of a file name in attachment paths: folded, every character that is
    // not a letter, a number, ".", "-" or "_" one "-", the last 80 characters.
    static QString nombreLimpio(const QString& nombre);

private:
    // A page's body, the offset it was asked from and, when its Content-Range says, how many
    // rows it holds and how many the read has in all.
    struct Pagina {
        QByteArray cuerpo;
        qint64 desde = 0;
        std::optional<qint64> filas;
        std::optional<qint64> total;
    };
    // Whether rows remain after a page that brought `filas` rows: its total says so; without
    // one, only a full page may have more behind it. A page that brought none ends the read.
    static bool quedanFilas(const Pagina& pagina, qint64 filas);
    QCoro::Task<Pagina> leerPagina(QString tabla, std::optional<QString> iglesia,
                                   std::optional<QString> orden, QString clave, qint64 desde,
                                   supabase::CancelToken cancel);
    QCoro::Task<std::optional<FilaIglesia>> leerIglesia(QString iglesia,
                                                        supabase::CancelToken cancel);
    // The twelve reads of a church, started at once in the table's order.
    struct Lecturas {
        QCoro::Task<std::optional<FilaIglesia>> iglesia;
        QCoro::Task<QList<FilaMiembro>> miembros;
        QCoro::Task<QList<FilaEquipo>> equipos;
        QCoro::Task<QList<FilaIntegrante>> integrantes;
        QCoro::Task<QList<FilaRol>> roles;
        QCoro::Task<QList<FilaMiembroRol>> miembroRoles;
        QCoro::Task<QList<FilaGenero>> generos;
        QCoro::Task<QList<FilaCancion>> canciones;
        QCoro::Task<QList<FilaEvento>> eventos;
        QCoro::Task<QList<FilaItinerario>> itinerario;
        QCoro::Task<QList<FilaAsignacion>> asignaciones;
        QCoro::Task<QList<FilaAnuncio>> anuncios;
    };
    Lecturas empezarLecturas(const QString& iglesia, const supabase::CancelToken& cancel,
                             const QTimeZone& zona);

    std::unique_ptr<supabase::Client> cliente_;
};

template <LecturaFila::Registro Fila>
QCoro::Task<QList<Fila>> Servidor::leer(QString tabla, std::optional<QString> iglesia,
                                        std::optional<QString> orden, supabase::CancelToken cancel,
                                        QTimeZone zona) {
    // Our own token: a failure cancels the page already asked for.
    const auto propio = supabase::Cancellation::following(cancel);
    const QString clave = QString::fromLatin1(Fila::clave);
    QList<Fila> filas;
    // The table's repeated texts, shared across its pages (decoded one at a time).
    const auto textos = std::make_shared<QSet<QString>>();
    std::optional<QCoro::Task<Pagina>> siguiente;
    qint64 desdeSiguiente = 0;
    std::exception_ptr fallo;
    try {
        Pagina pagina = co_await leerPagina(tabla, iglesia, orden, clave, 0, propio);
        // Room for the whole table at once rather than growing it page by page, within
        // reason: the total is the server's word.
        if (pagina.total) filas.reserve(std::min(*pagina.total, reservaMaxima));
        for (;;) {
            // A page whose range shows more rows to come asks for the next one before it is
            // decoded.
            if (pagina.filas && quedanFilas(pagina, *pagina.filas)) {
                desdeSiguiente = pagina.desde + *pagina.filas;
                siguiente.emplace(leerPagina(tabla, iglesia, orden, clave, desdeSiguiente, propio));
            }
            // Named: g++ 12 destroys twice a lambda or aggregate built in the same full
            // expression as a co_await (classes with constructors, qCoro(...) included, are safe).
            auto decodificar = [cuerpo = std::move(pagina.cuerpo), zona,
                                textos]() mutable -> QList<Fila> {
                const Fechas::ZonaDeLectura enZona(zona);
                const LecturaFila::TextosCompartidos compartidos(*textos);
                return LecturaFila::lista<Fila>(std::move(cuerpo));
            };
            QList<Fila> lote = co_await enOtroHilo(std::move(decodificar), poolDeLectura());
            const qint64 leidas = lote.size();
            filas.append(std::move(lote));
            if (!quedanFilas(pagina, leidas)) break;
            const qint64 desde = pagina.desde + leidas;
            std::optional<QCoro::Task<Pagina>> pedida = std::exchange(siguiente, std::nullopt);
            // The range and the rows disagree: the rows count, and the page asked for ahead
            // started elsewhere.
            if (pedida && desdeSiguiente != desde) {
                try {
                    co_await *pedida;
                } catch (...) {
                }
                pedida.reset();
            }
            if (pedida)
                pagina = co_await *pedida;
            else
                pagina = co_await leerPagina(tabla, iglesia, orden, clave, desde, propio);
        }
        if (!siguiente) co_return filas;
        // The range said more rows were coming, the rows said otherwise: the rows count.
    } catch (...) {
        fallo = std::current_exception();
    }
    // Nothing may outlive the read.
    propio->cancel();
    if (siguiente) {
        try {
            co_await *siguiente;
        } catch (...) {
        }
    }
    if (fallo) std::rethrow_exception(fallo);
    co_return filas;
}

template <class T> QCoro::Task<T> Servidor::ejecutar(QCoro::Task<T> llamada) {
    try {
        co_return co_await llamada;
    } catch (const std::exception& e) {
        throw ErrorMusic(mensajeServidor(e), e);
    }
}
