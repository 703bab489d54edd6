#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Errors of the Supabase services. Descriptions are plain English for logs and developers;
// an application words its own messages from the fields. Each keeps the UTF-8 form of its
// description alive for what().
namespace supabase {

class Error : public std::exception {
public:
    explicit Error(QString description);
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString description_;
    QByteArray utf8_;
};

// A service answered with an error status. `status` is 0 where the client refused the
// operation itself, before any request.
class ApiError : public Error {
public:
    ApiError(QString description, int status);
    int status = 0;
};

// An error answer of the data interface (PostgREST): {code, message, details, hint}. Code and
// message are both empty when the body was not such an object.
class PostgrestError : public ApiError {
public:
    PostgrestError(QString code, QString message, QString details, QString hint, int status);
    QString code;
    QString message;
    QString details;
    QString hint;
};

// An error of the authentication service. `message` is the service's own text, empty when it
// sent none or the client raised the error itself (then `errorCode` says why).
class AuthError : public ApiError {
public:
    AuthError(QString message, QString errorCode, int status);
    QString message;
    QString errorCode;
};

// An error of the file storage. `message` is the service's own text, empty when it sent none
// or the client raised the error itself (then `error` says why).
class StorageError : public ApiError {
public:
    StorageError(QString message, QString error, int status);
    QString message;
    QString error;
};

// A server-side function answered with a status outside 2xx; the body is kept as received.
class FunctionError : public ApiError {
public:
    FunctionError(int status, QByteArray body);
    QByteArray body;
};

// The functions relay failed before reaching the function (header x-relay-error): an error
// of the service, not the function's own answer.
class RelayError : public ApiError {
public:
    RelayError(int status, QByteArray body);
    QByteArray body;
};

// The request did not get an answer at all. When it had gone out (`requestSent`), the service
// may have acted on it: the connection dropped or timed out after sending, before the answer.
class NetworkError : public Error {
public:
    enum class Kind {
        offline,     // no network: host not found, no route, refused by a remote host
        unreachable, // the network works but the service does not: refused on loopback, dropped
        timeout,
        tls, // TLS handshake or certificate
        other,
    };
    // `code` is Qt's QNetworkReply::NetworkError.
    NetworkError(Kind kind, int code, QString description, bool requestSent = false);
    Kind kind;
    int code = 0;
    bool requestSent = false;
};

// An answer arrived but its body is not what the protocol promises. `service` names the
// service ("auth", "storage") and `field` the missing or malformed member, empty when the
// body could not be read at all.
class DecodeError : public Error {
public:
    DecodeError(QString service, QString field);
    QString service;
    QString field;
};

// The caller cancelled the operation.
class Cancelled : public Error {
public:
    Cancelled();
};

} // namespace supabase
