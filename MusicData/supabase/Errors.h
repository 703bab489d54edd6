#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Errors of the Supabase services. Every one carries a description ready to show (Spanish
// where the text is ours) and keeps the UTF-8 form of it alive for what().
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

// An error answer of the data interface (PostgREST): {code, message, details, hint}.
class ErrorPostgrest : public Error {
public:
    ErrorPostgrest(QString code, QString message, QString details, QString hint, int status);
    QString code;
    QString message;
    QString details;
    QString hint;
    int status = 0;
};

// An error answer of the authentication service.
class ErrorAuth : public Error {
public:
    ErrorAuth(QString message, QString errorCode, int status);
    QString message;
    QString errorCode;
    int status = 0;
};

// An error answer of the file storage.
class ErrorStorage : public Error {
public:
    ErrorStorage(QString message, QString error, int status);
    QString message;
    QString error;
    int status = 0;
};

// A server-side function answered with a status outside 2xx; the body is kept as received.
class ErrorFuncionHttp : public Error {
public:
    ErrorFuncionHttp(int status, QByteArray body);
    int status = 0;
    QByteArray body;
};

// The functions relay failed before reaching the function (header x-relay-error): an error
// of the service, not the function's own answer.
class ErrorRelay : public Error {
public:
    ErrorRelay(int status, QByteArray body);
    int status = 0;
    QByteArray body;
};

// The request did not get an answer at all.
class ErrorRed : public Error {
public:
    enum class Tipo {
        sinConexion, // no route, host not found, connection refused or dropped
        tiempoAgotado,
        conexionSegura, // TLS handshake or certificate
        otro,
    };
    ErrorRed(Tipo kind, QString description);
    Tipo kind;
};

// An answer arrived but its body is not what the protocol promises.
class ErrorDecodificacion : public Error {
public:
    explicit ErrorDecodificacion(QString description);
};

// The caller cancelled the operation.
class Cancelado : public Error {
public:
    Cancelado();
};

} // namespace supabase
