// Sign-in, session, the user's churches, passwords and identity providers.
#include "MusicCore/Texto.h"
#include "MusicData/Configuracion.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"
#include "MusicData/VentanaWeb.h"
#include "MusicData/supabase/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using supabase::AuthClient;

namespace {

const QString codigoIncorrecto = u"El código no es correcto o ya venció."_s;
const QString retornoWeb = u"velkaromusic://auth"_s;
const QString esquemaWeb = u"velkaromusic"_s;

QString idDe(const supabase::User& usuario) {
    return usuario.id.toLower();
}

// A church the signed-in user has a pending request to join.
struct FilaSolicitud {
    QString iglesia_id;
    static FilaSolicitud desdeJson(const QJsonObject& o) {
        return {LecturaFila::requerido<QString>(o, QLatin1StringView("iglesia_id"))};
    }
};

// Checks an e-mailed code. Any failure but a rate limit reads as a wrong code; its kind stays
// for whoever tells them apart.
QCoro::Task<supabase::AuthResponse> verificar(AuthClient& auth, QString correo, QString codigo,
                                              QString tipo, supabase::CancelToken cancel = {}) {
    try {
        co_return co_await auth.verifyOtp(correo, codigo, tipo, cancel);
    } catch (const supabase::Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        // Too many attempts say nothing of the code, which may well be right: the user waits
        // instead of typing it again.
        if (estadoHttp(e) == 429) throw ErrorMusic(Servidor::traducir(e), e);
        throw ErrorMusic(codigoIncorrecto, e);
    } catch (...) {
        throw ErrorMusic(codigoIncorrecto);
    }
}

// The service refused a new password equal to the one the account has.
bool mismaContrasena(const std::exception& e) {
    const QString texto = descripcion(e).toLower();
    return texto.contains(u"different from the old"_s) || texto.contains(u"same"_s);
}

// The service refused a password sign-in: the password is not the account's.
bool credencialesRechazadas(const std::exception& e) {
    const auto* auth = dynamic_cast<const supabase::AuthError*>(&e);
    return auth && auth->status == 400 &&
           (auth->errorCode == u"invalid_credentials"_s ||
            auth->message.contains(u"invalid login credentials"_s, Qt::CaseInsensitive));
}

// How often a step of a confirmation is tried while it fails only in passing, and the pause
// between tries.
constexpr int kIntentos = 3;
constexpr std::chrono::milliseconds kPausaEntreIntentos(500);
// The longest the steps after a kept password may take (or the client's time-out, when
// shorter): past it she signs in herself rather than wait on them.
constexpr std::chrono::milliseconds kPlazoFinal(15000);

// Signs out on this computer at once; the service hears of it in the background, within the
// client's time-out and the bound above.
void cerrarAqui(supabase::Client& cliente) {
    cliente.auth().signOutLocally(std::min(cliente.http().timeout(), kPlazoFinal));
}

// Waits `pausa`; a cancelled token ends the wait at once with Cancelled.
QCoro::Task<> pausar(std::chrono::milliseconds pausa, supabase::CancelToken cancel) {
    if (!cancel) {
        co_await QCoro::sleepFor(pausa);
        co_return;
    }
    if (!cancel->isCancelled()) {
        const auto senal = co_await qCoro(cancel.get(), &supabase::Cancellation::cancelled, pausa);
        Q_UNUSED(senal);
    }
    if (cancel->isCancelled()) throw supabase::Cancelled();
}

// `paso` again while it fails only in passing (no connection, a fault or a rate limit of the
// service); its last failure passes on. A try that got no answer in time already waited the
// client's whole time: it is not repeated.
QCoro::Task<> reintentar(std::function<QCoro::Task<>()> paso, supabase::CancelToken cancel) {
    for (int intento = 1;; ++intento) {
        try {
            co_await paso();
            co_return;
        } catch (const std::exception& e) {
            if (intento == kIntentos || !pasajero(e) || tipoError(e) == TipoError::tiempoAgotado)
                throw;
        }
        co_await pausar(kPausaEntreIntentos, cancel);
    }
}

} // namespace

Servidor::Servidor(std::shared_ptr<supabase::SessionStorage> almacen, QUrl url,
                   QString clavePublica, std::chrono::milliseconds espera)
    : cliente_(std::make_unique<supabase::Client>(
          std::move(url), std::move(clavePublica),
          supabase::ClientOptions{.storage = std::move(almacen), .timeout = espera})) {}

QCoro::Task<std::optional<QString>> Servidor::sesion() {
    AuthClient& auth = cliente_->auth();
    co_await auth.load();
    if (!auth.currentSession()) co_return std::nullopt;
    // Refreshes an expired session; a refused refresh drops it by itself. No answer, a rate
    // limit or a fault of the service keep it, and its user with it.
    std::optional<bool> renovada;
    try {
        co_await auth.session();
        renovada = true;
    } catch (const std::exception& e) {
        if (!AuthClient::definitiveRefusal(e)) renovada = false;
    } catch (...) {
    }
    if (!renovada) co_return std::nullopt;
    if (!*renovada) {
        const auto local = auth.currentSession();
        if (!local) co_return std::nullopt;
        co_return idDe(local->user);
    }

    bool rechazada = false;
    try {
        const supabase::User usuario = co_await auth.user();
        co_return idDe(usuario);
    } catch (const std::exception& e) {
        // Only a refusal of the user or the token signs out. No connection, a time-out, a
        // rate limit or a fault of the service keep the user signed in.
        rechazada = AuthClient::definitiveRefusal(e);
    }
    if (rechazada) {
        cerrarAqui(*cliente_);
        co_return std::nullopt;
    }
    const auto local = auth.currentSession();
    if (!local) co_return std::nullopt;
    co_return idDe(local->user);
}

std::optional<QString> Servidor::correo() {
    const auto sesion = cliente_->auth().currentSession();
    if (!sesion) return std::nullopt;
    return sesion->user.email;
}

QCoro::Task<QString> Servidor::iniciarSesion(QString correo, QString contrasena) {
    try {
        const supabase::Session s =
            co_await cliente_->auth().signInWithPassword(correo, contrasena);
        co_return idDe(s.user);
    } catch (const std::exception& e) {
        if (descripcion(e).toLower().contains(u"not confirmed"_s)) throw FaltaCodigo();
        throw ErrorMusic(traducir(e), e);
    }
}

QCoro::Task<QString> Servidor::registrarse(QString nombre, QString correo, QString contrasena) {
    supabase::AuthResponse respuesta;
    const QJsonObject datos{{u"nombre"_s, nombre}};
    try {
        respuesta = co_await cliente_->auth().signUp(correo, contrasena, datos);
    } catch (const std::exception& e) {
        throw ErrorMusic(traducir(e), e);
    }
    const supabase::User& usuario = respuesta.theUser();
    // The service answers a taken address with a user without identities (and no session).
    if (usuario.identities && usuario.identities->isEmpty())
        throw ErrorMusic(u"Ya hay una cuenta con este correo. Inicia sesión."_s);
    if (!respuesta.session) throw FaltaCodigo();
    co_return idDe(usuario);
}

QCoro::Task<QString> Servidor::confirmar(QString correo, QString codigo, QString contrasena,
                                         QString nombre, supabase::CancelToken cancel,
                                         std::function<void()> alGuardarse) {
    AuthClient& auth = cliente_->auth();
    const supabase::AuthResponse respuesta =
        co_await verificar(auth, correo, codigo, u"signup"_s, cancel);
    // A sign-up again with an unconfirmed address keeps the password and name of whoever
    // signed up first, who need not be the address's owner: the code proves that this is the
    // owner, so what they just typed replaces both (the profile follows the account's name)
    // and every other session of the account ends. A step that fails only in passing is tried
    // again: a new password sent again after an answer that never came is refused as the one
    // the account already has, which tells that it was kept.
    const QString limpio = recortarEspacios(nombre);
    const QJsonObject datos{{u"data"_s, QJsonObject{{u"nombre"_s, limpio}}}};
    QJsonObject cambio = limpio.isEmpty() ? QJsonObject() : datos;
    if (!contrasena.isEmpty()) cambio.insert(u"password"_s, contrasena);
    bool mismaQueAntes = false;
    const std::function<QCoro::Task<>()> cambiar = [&]() -> QCoro::Task<> {
        try {
            co_await auth.updateUser(cambio, cancel);
        } catch (const std::exception& e) {
            if (!mismaContrasena(e)) throw;
            mismaQueAntes = true;
        }
    };
    const std::function<QCoro::Task<>()> entrar = [&]() -> QCoro::Task<> {
        co_await auth.signInWithPassword(correo, contrasena, cancel);
    };
    // The steps that finish the sign-in give up at a bound of their own.
    const supabase::CancelToken final = supabase::Cancellation::following(cancel);
    const std::function<QCoro::Task<>()> nombrar = [&]() -> QCoro::Task<> {
        co_await auth.updateUser(datos, final);
    };
    const std::function<QCoro::Task<>()> cerrarOtras = [&]() -> QCoro::Task<> {
        co_await auth.signOut(supabase::SignOutScope::others, final);
    };
    const std::function<QCoro::Task<>()> comprobar = [&]() -> QCoro::Task<> {
        co_await auth.user(final);
    };
    const std::chrono::milliseconds plazo = std::min(cliente_->http().timeout(), kPlazoFinal);
    bool guardada = false;
    // Whether what became of the password is known.
    bool sabida = true;
    std::exception_ptr fallo;
    try {
        if (!cambio.isEmpty()) {
            std::exception_ptr sinRespuesta;
            try {
                co_await reintentar(cambiar, cancel);
            } catch (const std::exception& e) {
                if (contrasena.isEmpty() || !pasajero(e)) throw;
                sinRespuesta = std::current_exception();
            }
            // The service never said what became of the change: a sign-in with the password
            // tells (and holds a session of its own, which the sign-out of the others keeps).
            if (sinRespuesta) {
                try {
                    co_await reintentar(entrar, cancel);
                } catch (const std::exception& e) {
                    sabida = credencialesRechazadas(e);
                    std::rethrow_exception(sinRespuesta);
                }
            }
        }
        guardada = !contrasena.isEmpty();
        if (guardada && alGuardarse) alGuardarse();
        QTimer::singleShot(plazo, final.get(), [f = final.get()] { f->cancel(); });
        // The password refused as the one it already has: the name goes alone.
        if (mismaQueAntes && !limpio.isEmpty()) co_await reintentar(nombrar, final);
        co_await reintentar(cerrarOtras, final);
        // Whoever shared the account until now may have ended this session in the meantime
        // (their sign-out of the others racing ours): only a session that still stands keeps
        // the account.
        co_await reintentar(comprobar, final);
    } catch (const std::exception& e) {
        fallo = std::current_exception();
        // Only a refusal of this session says that someone else won; past a kept password,
        // any other failure leaves it the account's.
        if (AuthClient::definitiveRefusal(e)) guardada = false;
    } catch (...) {
        fallo = std::current_exception();
    }
    if (fallo) {
        // Signed in, the account would keep a password its owner may not have chosen; with
        // the check undone, it is not known to be this session's alone. Nothing here waits on
        // the network.
        cerrarAqui(*cliente_);
        if (cancel && cancel->isCancelled()) throw supabase::Cancelled();
        if (guardada)
            throw CuentaConfirmada(u"Tu cuenta quedó confirmada y tu contraseña se guardó, pero "
                                   u"no se pudo terminar de iniciar tu sesión. Inicia sesión con "
                                   u"tu contraseña."_s);
        if (!sabida)
            throw CuentaConfirmada(u"Tu cuenta quedó confirmada, pero no se pudo saber si tu "
                                   u"contraseña se guardó. Inicia sesión con ella o restablécela "
                                   u"con «¿Olvidaste tu contraseña?»."_s);
        throw CuentaConfirmada(u"Tu cuenta quedó confirmada, pero no se pudo guardar tu "
                               u"contraseña. Restablécela con «¿Olvidaste tu contraseña?»."_s);
    }
    co_return idDe(respuesta.theUser());
}

QCoro::Task<> Servidor::reenviarCodigo(QString correo) {
    try {
        co_await cliente_->auth().resend(correo, u"signup"_s);
    } catch (const std::exception& e) {
        throw ErrorMusic(traducir(e), e);
    }
}

QCoro::Task<> Servidor::cerrarSesion() {
    try {
        co_await cliente_->auth().signOut(supabase::SignOutScope::global);
    } catch (...) {
        // The stored session is gone all the same.
    }
    // Realtime channels hear that the session ended when the token is next asked for: ask now,
    // so that they close at once, a join still on its way included, and none goes on as the
    // user who left.
    try {
        co_await cliente_->accessToken();
    } catch (...) {
    }
}

QCoro::Task<QList<Iglesia>> Servidor::misIglesias() {
    const QList<FilaIglesia> filas =
        co_await leer<FilaIglesia>(u"iglesias"_s, std::nullopt, u"creado"_s);
    QList<Iglesia> iglesias;
    iglesias.reserve(filas.size());
    for (const FilaIglesia& fila : filas) {
        Iglesia i(fila.id, fila.nombre);
        i.zonaHoraria = fila.zona_horaria;
        i.codigoSolicitud = fila.codigo_solicitud;
        i.correosActivos = fila.correos_activos.value_or(false);
        iglesias.append(std::move(i));
    }
    co_return iglesias;
}

QCoro::Task<QStringList> Servidor::solicitudesPendientes(QString perfil) {
    auto consulta = cliente_->from(u"miembros"_s);
    consulta.select(u"iglesia_id"_s);
    consulta.eq(u"perfil_id"_s, perfil);
    consulta.eq(u"estado"_s, u"pendiente"_s);
    const supabase::HttpResponse respuesta = co_await consulta.execute();
    QStringList ids;
    for (const FilaSolicitud& fila : LecturaFila::lista<FilaSolicitud>(respuesta.body))
        ids.append(fila.iglesia_id);
    co_return ids;
}

QCoro::Task<> Servidor::recuperarContrasena(QString correo) {
    try {
        co_await cliente_->auth().resetPasswordForEmail(correo);
    } catch (const std::exception& e) {
        throw ErrorMusic(traducir(e), e);
    }
}

QCoro::Task<QString> Servidor::restablecerContrasena(QString correo, QString codigo,
                                                     QString nueva) {
    const supabase::AuthResponse respuesta =
        co_await verificar(cliente_->auth(), correo, codigo, u"recovery"_s);
    // Signed in from here on; a refused change leaves the user signed in.
    co_await cambiarContrasena(nueva);
    co_return idDe(respuesta.theUser());
}

QCoro::Task<> Servidor::cambiarContrasena(QString nueva) {
    const QJsonObject cambio{{u"password"_s, nueva}};
    try {
        co_await cliente_->auth().updateUser(cambio);
    } catch (const std::exception& e) {
        const QString texto = descripcion(e).toLower();
        if (mismaContrasena(e))
            throw ErrorMusic(u"La contraseña nueva debe ser distinta de la anterior."_s);
        if (texto.contains(u"reauthentication"_s) || texto.contains(u"recent login"_s))
            throw ErrorMusic(
                u"Por seguridad, cierra sesión, vuelve a entrar e inténtalo de nuevo."_s);
        throw ErrorMusic(traducir(e), e);
    }
}

bool Servidor::tieneContrasena() {
    return proveedoresDeLaCuenta().contains(u"email"_s);
}

QStringList Servidor::proveedoresDeLaCuenta() {
    QStringList nombres;
    const auto sesion = cliente_->auth().currentSession();
    if (!sesion || !sesion->user.identities) return nombres;
    for (const supabase::Identity& identidad : *sesion->user.identities)
        nombres.append(identidad.provider);
    return nombres;
}

QCoro::Task<QSet<QString>> Servidor::proveedores() {
    co_return co_await proveedores(Configuracion::url(), Configuracion::clavePublica());
}

QCoro::Task<QSet<QString>> Servidor::proveedores(QUrl url, QString clavePublica) {
    QSet<QString> resultado;
    try {
        supabase::HttpClient http(std::chrono::seconds(10));
        supabase::HttpRequest peticion;
        QString camino = url.path();
        if (!camino.endsWith(u'/')) camino += u'/';
        url.setPath(camino + u"auth/v1/settings"_s);
        url.setQuery(QString());
        peticion.url = url;
        peticion.headers.append({QByteArrayLiteral("apikey"), clavePublica.toUtf8()});
        // The status is not looked at: a well-formed body is read whatever it says.
        const supabase::HttpResponse respuesta = co_await http.send(std::move(peticion));
        const QJsonValue externos =
            QJsonDocument::fromJson(respuesta.body).object().value(u"external"_s);
        if (!externos.isObject()) co_return resultado;
        const QJsonObject mapa = externos.toObject();
        for (const QString& nombre : {u"apple"_s, u"google"_s}) {
            if (mapa.value(nombre).isBool() && mapa.value(nombre).toBool())
                resultado.insert(nombre);
        }
    } catch (...) {
        resultado.clear();
    }
    co_return resultado;
}

QCoro::Task<QString> Servidor::iniciarConApple(QString idToken, QString nonce,
                                               std::optional<QString> nombre) {
    QString id;
    try {
        const supabase::Session s =
            co_await cliente_->auth().signInWithIdToken(u"apple"_s, idToken, nonce);
        id = idDe(s.user);
    } catch (const std::exception& e) {
        throw ErrorMusic(traducir(e), e);
    }
    const QString limpio = nombre ? recortarEspacios(*nombre) : QString();
    if (!limpio.isEmpty()) {
        try {
            auto consulta = cliente_->from(u"perfiles"_s);
            consulta.update(QJsonObject{{u"nombre"_s, limpio}});
            consulta.eq(u"id"_s, id);
            consulta.returning(supabase::Query::Returning::representation);
            co_await consulta.execute();
        } catch (...) {
            // The sign-in stands without the name.
        }
    }
    co_return id;
}

QCoro::Task<QString> Servidor::iniciarConAppleWeb() {
    co_return co_await conProveedorWeb(u"apple"_s, u"name email"_s, {});
}

QCoro::Task<QString> Servidor::iniciarConGoogle() {
    const QList<std::pair<QString, std::optional<QString>>> consulta{
        {u"prompt"_s, u"select_account"_s}};
    co_return co_await conProveedorWeb(u"google"_s, std::nullopt, consulta);
}

QCoro::Task<QString>
Servidor::conProveedorWeb(QString proveedor, std::optional<QString> scopes,
                          QList<std::pair<QString, std::optional<QString>>> queryParams) {
    AuthClient& auth = cliente_->auth();
    try {
        co_await auth.load();
        const supabase::OAuthStart inicio =
            auth.oauthSignIn(proveedor, scopes, QUrl(retornoWeb), queryParams);
        const QUrl retorno = co_await VentanaWeb::abrir(inicio.url, esquemaWeb);
        // Only this sign-in's verifier can exchange the code of its callback.
        const supabase::Session s = co_await auth.sessionFromUrl(retorno, inicio.verifier);
        co_return idDe(s.user);
    } catch (const supabase::Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        throw ErrorMusic(traducir(e), e);
    }
}
