#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// What kind of failure an error is, for callers that react to the kind and not the words.
enum class TipoError {
    sinRed,        // no network at all: host not found, no route, refused by a remote host
    sinServicio,   // the network works but the service does not answer: refused on this
                   // computer, connection dropped
    tiempoAgotado, // no answer in time
    respuesta,     // the service answered with an error status (estadoHttp gives it)
    cancelado,     // the user or the caller cancelled
    otro,
};

// An error whose message is ready for users: what nearly every gateway operation throws. It
// keeps the kind of the failure it words.
class ErrorMusic : public std::exception {
public:
    explicit ErrorMusic(QString mensaje, TipoError tipo = TipoError::otro,
                        std::optional<int> estado = std::nullopt);
    // `mensaje` for the failure `causa`, keeping its kind, its status and whether its outcome
    // is unknown.
    ErrorMusic(QString mensaje, const std::exception& causa);
    const char* what() const noexcept override { return utf8_.constData(); }
    const QString& mensaje() const { return mensaje_; }
    TipoError tipo() const { return tipo_; }
    std::optional<int> estado() const { return estado_; }
    // The request went out and no answer came: the service may have acted on it.
    bool incierto() const { return incierto_; }
    // Changes the message; what() follows.
    void setMensaje(QString mensaje);

private:
    QString mensaje_;
    QByteArray utf8_;
    TipoError tipo_ = TipoError::otro;
    std::optional<int> estado_;
    bool incierto_ = false;
};

// An answer of the backend the gateway could not read.
class ErrorLectura : public ErrorMusic {
public:
    explicit ErrorLectura(QString mensaje);
};

// The account still needs the six-digit code the authentication service e-mailed: the sign-in
// screen catches it and asks for the code.
class FaltaCodigo : public std::exception {
public:
    const char* what() const noexcept override;
};

// The e-mailed code was accepted, so the account is confirmed and the code spent, but the
// sign-in did not end: the message tells how to go on (sign in, or set a password).
class CuentaConfirmada : public ErrorMusic {
public:
    explicit CuentaConfirmada(QString mensaje);
};

// The description of any error as users read it: the message of an ErrorMusic, the Spanish
// wording of a backend client error, and the what() text of anything else.
QString descripcion(const std::exception& error);

// The kind of any error: an ErrorMusic's own, a backend client error's, otro for the rest.
TipoError tipoError(const std::exception& error);
// The status of an error answer of the service, when the error is one.
std::optional<int> estadoHttp(const std::exception& error);
// No connection: no network, or a service that does not answer at all.
bool faltaConexion(const std::exception& error);
// What users read about a missing connection, worded by its kind (not by the error's own
// text): no network, or the service not answering. Absent for any other failure.
std::optional<QString> mensajeSinConexion(const std::exception& error);
// A failure that leaves the outcome unknown: the request went out and the connection dropped or
// timed out before the answer. Only reading the data back tells whether it was applied. A
// refusal, an error answer or a connection that never reached the service is not one.
bool desenlaceIncierto(const std::exception& error);
// A failure that passes by itself: no connection, no answer in time, a fault of the service
// (5xx) or its rate limit. Trying again later may succeed; the data are not at fault.
bool pasajero(const std::exception& error);
