// The church, account and device procedures, and the two server-side functions.
#include "MusicData/Configuracion.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Fechas.h"
#include "MusicData/Servidor.h"
#include "MusicData/supabase/Auth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace {

using LecturaFila::requerido;

QJsonDocument documento(const QByteArray& cuerpo) {
    QJsonParseError fallo{};
    QJsonDocument d = QJsonDocument::fromJson(cuerpo, &fallo);
    if (fallo.error != QJsonParseError::NoError)
        throw ErrorLectura(QStringLiteral("La respuesta del servidor no se pudo leer."));
    return d;
}

// A bare JSON text value. Qt reads only objects and arrays at the root, so the body is read as
// the single element of an array.
QString textoJson(const QByteArray& cuerpo) {
    const QJsonDocument d = documento("[" + cuerpo + "]");
    const QJsonArray valores = d.array();
    if (valores.size() != 1 || !valores.first().isString())
        throw ErrorLectura(QStringLiteral("El servidor no respondió con un texto."));
    return valores.first().toString();
}

QJsonObject objetoJson(const QByteArray& cuerpo) {
    const QJsonDocument d = documento(cuerpo);
    if (!d.isObject())
        throw ErrorLectura(QStringLiteral("El servidor no respondió con un objeto."));
    return d.object();
}

// The "error" text of a function's error body, when the body is an object with one.
std::optional<QString> errorDeFuncion(const QByteArray& cuerpo) {
    QJsonParseError fallo{};
    const QJsonDocument d = QJsonDocument::fromJson(cuerpo, &fallo);
    if (fallo.error != QJsonParseError::NoError || !d.isObject()) return std::nullopt;
    const QJsonValue error = d.object().value(QLatin1String("error"));
    if (!error.isString()) return std::nullopt;
    return error.toString();
}

// A reply whose content does not matter; it must still be JSON.
struct Vacio {};

template <class T> T decodificar(const QByteArray& cuerpo) {
    return T::desdeJson(objetoJson(cuerpo));
}

template <> Vacio decodificar<Vacio>(const QByteArray& cuerpo) {
    // Any JSON value, scalars included (read as the one element of an array).
    if (documento("[" + cuerpo + "]").array().size() != 1)
        throw ErrorLectura(QStringLiteral("La respuesta del servidor no se pudo leer."));
    return {};
}

// A procedure's answer body.
QCoro::Task<QByteArray> llamar(supabase::Client& cliente, QString procedimiento,
                               QJsonObject parametros) {
    const auto respuesta = co_await cliente.postgrest().rpc(procedimiento, parametros);
    co_return respuesta.body;
}

// A procedure's answer as `leer` reads it; a reading failure is the call's failure.
template <class T>
QCoro::Task<T> llamar(supabase::Client& cliente, QString procedimiento, QJsonObject parametros,
                      T (*leer)(const QByteArray&)) {
    co_return leer(co_await llamar(cliente, std::move(procedimiento), std::move(parametros)));
}

std::pair<QString, QString> codigoYExpira(const QByteArray& cuerpo) {
    const QJsonObject o = objetoJson(cuerpo);
    return {requerido<QString>(o, QLatin1StringView("codigo")),
            requerido<QString>(o, QLatin1StringView("expira"))};
}

// Calls a function and decodes its success body; an error status becomes the function's own
// "error" text or the fixed message, anything else traducir.
template <class T>
QCoro::Task<T> invocar(supabase::Client& cliente, QString funcion, QJsonObject cuerpo,
                       QString sinTexto) {
    try {
        const supabase::HttpResponse respuesta =
            co_await cliente.functions().invoke(funcion, std::move(cuerpo));
        co_return decodificar<T>(respuesta.body);
    } catch (const supabase::FunctionError& e) {
        throw ErrorMusic(errorDeFuncion(e.body).value_or(sinTexto), e);
    } catch (const std::exception& e) {
        throw ErrorMusic(Servidor::traducir(e), e);
    }
}

} // namespace

QCoro::Task<QString> Servidor::crearIglesia(QString nombre) {
    const QJsonObject parametros{
        {QStringLiteral("nombre"), nombre},
        {QStringLiteral("zona_horaria"), QString::fromUtf8(QTimeZone::systemTimeZoneId())}};
    co_return co_await llamar(*cliente_, QStringLiteral("crear_iglesia"), parametros, textoJson);
}

QCoro::Task<QString> Servidor::unirse(QString codigo) {
    // Parameters built apart: g++ 12 cannot keep a braced list alive across co_await.
    const QJsonObject parametros{{QStringLiteral("codigo_invitacion"), codigo}};
    co_return co_await ejecutar(
        llamar(*cliente_, QStringLiteral("unirse_con_codigo"), parametros, textoJson));
}

QCoro::Task<QString> Servidor::solicitarIngreso(QString codigo, QString motivo) {
    const QJsonObject parametros{{QStringLiteral("codigo"), codigo},
                                 {QStringLiteral("motivo"), motivo}};
    co_return co_await ejecutar(
        llamar(*cliente_, QStringLiteral("solicitar_ingreso"), parametros, textoJson));
}

QCoro::Task<EnlaceInvitacion> Servidor::enlaceInvitacion(QString iglesia, bool renovar) {
    const QJsonObject parametros{{QStringLiteral("ig"), iglesia},
                                 {QStringLiteral("renovar"), renovar}};
    const auto [codigo, expira] = co_await ejecutar(
        llamar(*cliente_, QStringLiteral("enlace_invitacion"), parametros, codigoYExpira));
    // The code is a query value: escaped, so that no code can change the address; the usual
    // letters and digits come through unchanged.
    const QString texto = Configuracion::paginaInvitacion() + QStringLiteral("?unirse=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(codigo));
    EnlaceInvitacion enlace;
    enlace.url = QUrl(texto, QUrl::StrictMode);
    if (!enlace.url.isValid() || enlace.url.isRelative())
        throw ErrorMusic(QStringLiteral("No se pudo formar el enlace de invitación."));
    enlace.expira = Fechas::leer(expira);
    co_return enlace;
}

QCoro::Task<QList<IglesiaAfectada>> Servidor::antesDeEliminarCuenta() {
    const auto respuesta = co_await cliente_->postgrest().rpc(
        QStringLiteral("antes_de_eliminar_cuenta"), QJsonObject());
    QList<IglesiaAfectada> iglesias;
    for (const QJsonValue& valor : LecturaFila::arregloDeFilas(respuesta.body)) {
        if (!valor.isObject())
            throw ErrorLectura(
                QStringLiteral("La respuesta del servidor tiene una fila que no es un objeto."));
        const QJsonObject o = valor.toObject();
        iglesias.append({requerido<QString>(o, QLatin1StringView("nombre")),
                         requerido<bool>(o, QLatin1StringView("se_borra"))});
    }
    co_return iglesias;
}

QCoro::Task<> Servidor::eliminarMiCuenta() {
    co_await ejecutar(llamar(*cliente_, QStringLiteral("eliminar_mi_cuenta"), QJsonObject()));
    try {
        co_await cliente_->auth().signOut(supabase::SignOutScope::local);
    } catch (...) {
        // The account is gone; the stored session was dropped whether or not the service
        // heard of it.
    }
}

QCoro::Task<> Servidor::registrarDispositivo(QString token, QString plataforma, QString entorno) {
    const QJsonObject parametros{{QStringLiteral("token"), token},
                                 {QStringLiteral("plataforma"), plataforma},
                                 {QStringLiteral("entorno"), entorno}};
    co_await cliente_->postgrest().rpc(QStringLiteral("registrar_dispositivo"), parametros);
}

QCoro::Task<> Servidor::quitarDispositivo(QString token) {
    const QJsonObject parametros{{QStringLiteral("token"), token}};
    try {
        co_await cliente_->postgrest().rpc(QStringLiteral("quitar_dispositivo"), parametros);
    } catch (...) {
        // Sign-out goes on whatever happens here.
    }
}

QCoro::Task<> Servidor::responder(QString token, Asignacion::Estado estado) {
    const QJsonObject parametros{{QStringLiteral("t"), token},
                                 {QStringLiteral("estado_nuevo"), crudo(estado)}};
    co_await cliente_->postgrest().rpc(QStringLiteral("responder_por_token"), parametros);
}

QCoro::Task<RespuestaAvisos> Servidor::avisos(QJsonObject cuerpo) {
    co_return co_await invocar<RespuestaAvisos>(*cliente_, QStringLiteral("avisos"),
                                                std::move(cuerpo),
                                                QStringLiteral("No se pudo enviar el correo."));
}

QCoro::Task<std::optional<AjustesClaude>> Servidor::ajustesClaude(QString iglesia) {
    const auto respuesta = co_await cliente_->from(QStringLiteral("iglesia_claude"))
                               .select(QStringLiteral("clave_fin, usos, error"))
                               .eq(QStringLiteral("iglesia_id"), iglesia)
                               .execute();
    const QList<AjustesClaude> filas = LecturaFila::lista<AjustesClaude>(respuesta.body);
    if (filas.isEmpty()) co_return std::nullopt;
    co_return filas.first();
}

QCoro::Task<> Servidor::configurarClaude(QString iglesia, std::optional<QString> clave) {
    // The key is in this body only; nothing here keeps or prints it.
    QJsonObject cuerpo{{QStringLiteral("accion"), QStringLiteral("configurar")},
                       {QStringLiteral("iglesia"), iglesia},
                       {QStringLiteral("clave"), clave ? QJsonValue(*clave) : QJsonValue()}};
    co_await invocar<Vacio>(*cliente_, QStringLiteral("canciones-ia"), std::move(cuerpo),
                            QStringLiteral("Claude no respondió."));
}

QCoro::Task<PropuestaCancion> Servidor::completarCancion(QString iglesia, QString titulo,
                                                         QString artista, QString letra) {
    QJsonObject cuerpo{{QStringLiteral("accion"), QStringLiteral("completar")},
                       {QStringLiteral("iglesia"), iglesia},
                       {QStringLiteral("titulo"), titulo},
                       {QStringLiteral("artista"), artista},
                       {QStringLiteral("letra"), letra}};
    co_return co_await invocar<PropuestaCancion>(*cliente_, QStringLiteral("canciones-ia"),
                                                 std::move(cuerpo),
                                                 QStringLiteral("Claude no respondió."));
}
