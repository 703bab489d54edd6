/*
 * Words the description of each error once, at construction, and keeps the raw fields beside it
 * for callers to branch on. The service errors with a text of their own share answerText; the
 * others use fixed sentences. Base classes are initialised before members, so a description is
 * built from the parameters before they are moved into the fields.
 */
#include "MusicData/supabase/Errors.h"

namespace supabase {

namespace {

// The service's own text; without one, why the client raised the error itself (status 0) or
// the status the service answered with.
QString answerText(const QString& message, const QString& reason, const QString& service,
                   int status) {
    if (!message.isEmpty()) return message;
    // An AuthError with no message, code "session_missing" and status 0 reads "auth service error:
    // session_missing."
    if (status == 0) return QStringLiteral("%1 error: %2.").arg(service, reason);
    return QStringLiteral("The %1 answered with status %2.").arg(service).arg(status);
}

} // namespace

// utf8_ is converted from the member, since the parameter has been moved from by then;
// description_ must therefore stay declared first.
Error::Error(QString description)
    : description_(std::move(description))
    , utf8_(description_.toUtf8()) {}

ApiError::ApiError(QString description, int status_)
    : Error(std::move(description))
    , status(status_) {}

PostgrestError::PostgrestError(QString code_, QString message_, QString details_, QString hint_,
                               int status_)
    : ApiError(answerText(message_, code_, QStringLiteral("data service"), status_), status_)
    , code(std::move(code_))
    , message(std::move(message_))
    , details(std::move(details_))
    , hint(std::move(hint_)) {}

AuthError::AuthError(QString message_, QString errorCode_, int status_)
    : ApiError(answerText(message_, errorCode_, QStringLiteral("auth service"), status_), status_)
    , message(std::move(message_))
    , errorCode(std::move(errorCode_)) {}

StorageError::StorageError(QString message_, QString error_, int status_)
    : ApiError(answerText(message_, error_, QStringLiteral("file storage"), status_), status_)
    , message(std::move(message_))
    , error(std::move(error_)) {}

FunctionError::FunctionError(int status_, QByteArray body_)
    : ApiError(QStringLiteral("The function answered with status %1.").arg(status_), status_)
    , body(std::move(body_)) {}

RelayError::RelayError(int status_, QByteArray body_)
    : ApiError(QStringLiteral("The functions relay failed with status %1.").arg(status_), status_)
    , body(std::move(body_)) {}

// Derives from Error directly, so a handler for ApiError does not catch it.
NetworkError::NetworkError(Kind kind_, int code_, QString description, bool requestSent_)
    : Error(std::move(description))
    , kind(kind_)
    , code(code_)
    , requestSent(requestSent_) {}

// "auth" with "id" reads: The auth answer lacks a valid "id".
DecodeError::DecodeError(QString service_, QString field_)
    : Error(field_.isEmpty()
                ? QStringLiteral("The %1 answer could not be read.").arg(service_)
                : QStringLiteral("The %1 answer lacks a valid \"%2\".").arg(service_, field_))
    , service(std::move(service_))
    , field(std::move(field_)) {}

// A handler for Error catches this too, so code that treats cancellation apart must catch
// Cancelled first.
Cancelled::Cancelled()
    : Error(QStringLiteral("The operation was cancelled.")) {}

} // namespace supabase
