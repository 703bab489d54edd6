#include "MusicData/ErrorMusic.h"

#include "MusicData/supabase/Errors.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct Texto {
    const char16_t* clave;
    const char16_t* mensaje;
};

// Answers of the services the client could not read: service and field -> what users read.
constexpr Texto ilegibles[] = {
    {u"auth:", u"La respuesta del servicio de cuentas no se pudo leer."},
    {u"auth:id", u"La respuesta de la cuenta no trae el identificador del usuario."},
    {u"auth:access_token", u"La respuesta de la cuenta no trae la llave de acceso."},
    {u"auth:refresh_token", u"La respuesta de la cuenta no trae la llave de renovación."},
    {u"auth:user", u"La respuesta de la cuenta no trae el usuario."},
    {u"auth:expires_in", u"La respuesta de la cuenta no dice cuándo vence la sesión."},
    {u"storage:", u"La respuesta del almacenamiento de archivos no se pudo leer."},
    {u"storage:Key", u"El almacenamiento de archivos no devolvió la clave del archivo."},
    {u"storage:signedURL", u"El almacenamiento de archivos no devolvió la dirección firmada."},
    {u"storage:signedURLs", u"El almacenamiento de archivos no devolvió una lista de direcciones."},
};

// Errors the client raises itself, by their code.
constexpr Texto propios[] = {
    {u"session_missing", u"No hay ninguna sesión iniciada."},
    {u"validation_failed", u"La respuesta del inicio de sesión no trae ningún código."},
    {u"flow_state_not_found", u"Este inicio de sesión ya no está en curso."},
    {u"InvalidKey", u"La ruta del archivo no es válida."},
};

const QString sinRed = u"Sin conexión a internet."_s;
// The network works but the service does not answer, or answers that it cannot serve.
const QString sinRespuesta =
    u"El servidor no responde en este momento. Inténtalo de nuevo en unos minutos."_s;

std::optional<QString> buscar(const auto& tabla, const QString& clave) {
    for (const Texto& t : tabla) {
        if (clave == QStringView(t.clave)) return QString::fromUtf16(t.mensaje);
    }
    return std::nullopt;
}

QString deRed(const supabase::NetworkError& e) {
    using Kind = supabase::NetworkError::Kind;
    switch (e.kind) {
    case Kind::offline:
        return sinRed;
    case Kind::unreachable:
        return sinRespuesta;
    case Kind::timeout:
        return u"El servidor tardó demasiado en responder. Inténtalo otra vez."_s;
    case Kind::tls:
        return u"No se pudo establecer una conexión segura con el servidor."_s;
    case Kind::other:
        break;
    }
    return u"No se pudo hablar con el servidor (error de red %1)."_s.arg(e.code);
}

// The Spanish wording of a backend client error. The services' own texts pass unchanged
// (Servidor::traducir words the known ones); where the client raised the error or the service
// sent no text, ours.
QString delCliente(const supabase::Error& error) {
    using namespace supabase;
    if (const auto* e = dynamic_cast<const NetworkError*>(&error)) return deRed(*e);
    if (dynamic_cast<const Cancelled*>(&error)) return u"Se canceló la operación."_s;
    if (const auto* e = dynamic_cast<const DecodeError*>(&error))
        return buscar(ilegibles, e->service + u':' + e->field)
            .value_or(u"La respuesta del servidor no se pudo leer."_s);
    // A fault of the service (its database away, an overloaded relay) says nothing users can
    // act on beyond waiting; its own text is English and often empty.
    // A function's own answer is the function's to word: its body stays for the caller.
    if (const auto* e = dynamic_cast<const ApiError*>(&error);
        e && e->status >= 500 && !dynamic_cast<const FunctionError*>(&error))
        return sinRespuesta;
    if (const auto* e = dynamic_cast<const PostgrestError*>(&error)) {
        if (!e->message.isEmpty()) return e->message;
        return u"El servidor respondió con el error %1."_s.arg(e->status);
    }
    if (const auto* e = dynamic_cast<const AuthError*>(&error)) {
        if (!e->message.isEmpty()) return e->message;
        if (e->status == 0)
            if (auto propio = buscar(propios, e->errorCode)) return *propio;
        return u"El servicio de cuentas no pudo atender la solicitud (error %1)."_s.arg(e->status);
    }
    if (const auto* e = dynamic_cast<const StorageError*>(&error)) {
        if (!e->message.isEmpty()) return e->message;
        if (e->status == 0)
            if (auto propio = buscar(propios, e->error)) return *propio;
        return u"El almacenamiento de archivos respondió con el error %1."_s.arg(e->status);
    }
    if (const auto* e = dynamic_cast<const RelayError*>(&error))
        return u"No se pudo llegar a la función del servidor (error %1)."_s.arg(e->status);
    if (const auto* e = dynamic_cast<const FunctionError*>(&error))
        return u"La función respondió con el error %1."_s.arg(e->status);
    return error.description();
}

} // namespace

ErrorMusic::ErrorMusic(QString mensaje, TipoError tipo, std::optional<int> estado)
    : mensaje_(std::move(mensaje))
    , utf8_(mensaje_.toUtf8())
    , tipo_(tipo)
    , estado_(estado) {}

ErrorMusic::ErrorMusic(QString mensaje, const std::exception& causa)
    : ErrorMusic(std::move(mensaje), tipoError(causa), estadoHttp(causa)) {
    incierto_ = desenlaceIncierto(causa);
}

void ErrorMusic::setMensaje(QString mensaje) {
    mensaje_ = std::move(mensaje);
    utf8_ = mensaje_.toUtf8();
}

ErrorLectura::ErrorLectura(QString mensaje)
    : ErrorMusic(std::move(mensaje)) {}

CuentaConfirmada::CuentaConfirmada(QString mensaje)
    : ErrorMusic(std::move(mensaje)) {}

const char* FaltaCodigo::what() const noexcept {
    return "Falta confirmar la cuenta con el código que llegó por correo.";
}

QString descripcion(const std::exception& error) {
    if (const auto* musica = dynamic_cast<const ErrorMusic*>(&error)) return musica->mensaje();
    if (const auto* cliente = dynamic_cast<const supabase::Error*>(&error))
        return delCliente(*cliente);
    return QString::fromUtf8(error.what());
}

TipoError tipoError(const std::exception& error) {
    using Kind = supabase::NetworkError::Kind;
    if (const auto* musica = dynamic_cast<const ErrorMusic*>(&error)) return musica->tipo();
    if (dynamic_cast<const supabase::Cancelled*>(&error)) return TipoError::cancelado;
    if (dynamic_cast<const supabase::ApiError*>(&error))
        return estadoHttp(error) ? TipoError::respuesta : TipoError::otro;
    if (const auto* red = dynamic_cast<const supabase::NetworkError*>(&error)) {
        switch (red->kind) {
        case Kind::offline:
            return TipoError::sinRed;
        case Kind::unreachable:
            return TipoError::sinServicio;
        case Kind::timeout:
            return TipoError::tiempoAgotado;
        case Kind::tls:
        case Kind::other:
            break;
        }
    }
    return TipoError::otro;
}

std::optional<int> estadoHttp(const std::exception& error) {
    if (const auto* musica = dynamic_cast<const ErrorMusic*>(&error)) return musica->estado();
    // Status 0: the client refused the operation itself, no answer came.
    if (const auto* api = dynamic_cast<const supabase::ApiError*>(&error); api && api->status)
        return api->status;
    return std::nullopt;
}

bool faltaConexion(const std::exception& error) {
    const TipoError tipo = tipoError(error);
    return tipo == TipoError::sinRed || tipo == TipoError::sinServicio;
}

std::optional<QString> mensajeSinConexion(const std::exception& error) {
    switch (tipoError(error)) {
    case TipoError::sinRed:
        return sinRed;
    case TipoError::sinServicio:
        return sinRespuesta;
    default:
        return std::nullopt;
    }
}

bool desenlaceIncierto(const std::exception& error) {
    if (const auto* musica = dynamic_cast<const ErrorMusic*>(&error)) return musica->incierto();
    if (const auto* red = dynamic_cast<const supabase::NetworkError*>(&error))
        return red->requestSent;
    return false;
}

bool pasajero(const std::exception& error) {
    switch (tipoError(error)) {
    case TipoError::sinRed:
    case TipoError::sinServicio:
    case TipoError::tiempoAgotado:
        return true;
    case TipoError::respuesta: {
        const int estado = estadoHttp(error).value_or(0);
        return estado >= 500 || estado == 429 || estado == 408;
    }
    case TipoError::cancelado:
    case TipoError::otro:
        break;
    }
    return false;
}
