#include "MusicData/supabase/Errors.h"

namespace supabase {

Error::Error(QString description)
    : description_(std::move(description))
    , utf8_(description_.toUtf8()) {}

ErrorPostgrest::ErrorPostgrest(QString code_, QString message_, QString details_, QString hint_,
                               int status_)
    : Error(message_)
    , code(std::move(code_))
    , message(std::move(message_))
    , details(std::move(details_))
    , hint(std::move(hint_))
    , status(status_) {}

ErrorAuth::ErrorAuth(QString message_, QString errorCode_, int status_)
    : Error(message_)
    , message(std::move(message_))
    , errorCode(std::move(errorCode_))
    , status(status_) {}

ErrorStorage::ErrorStorage(QString message_, QString error_, int status_)
    : Error(message_)
    , message(std::move(message_))
    , error(std::move(error_))
    , status(status_) {}

ErrorRelay::ErrorRelay(int status_, QByteArray body_)
    : Error(QStringLiteral("No se pudo llegar a la función del servidor (error %1).").arg(status_))
    , status(status_)
    , body(std::move(body_)) {}

ErrorFuncionHttp::ErrorFuncionHttp(int status_, QByteArray body_)
    : Error(QStringLiteral("La función respondió con el error %1.").arg(status_))
    , status(status_)
    , body(std::move(body_)) {}

ErrorRed::ErrorRed(Tipo kind_, QString description)
    : Error(std::move(description))
    , kind(kind_) {}

ErrorDecodificacion::ErrorDecodificacion(QString description)
    : Error(std::move(description)) {}

Cancelado::Cancelado()
    : Error(QStringLiteral("Se canceló la operación.")) {}

} // namespace supabase
