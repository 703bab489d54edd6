#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// An error whose message is ready for users: what nearly every gateway operation throws.
class ErrorMusic : public std::exception {
public:
    explicit ErrorMusic(QString mensaje);
    const char* what() const noexcept override { return utf8_.constData(); }
    const QString& mensaje() const { return mensaje_; }
    // Changes the message; what() follows.
    void setMensaje(QString mensaje);

private:
    QString mensaje_;
    QByteArray utf8_;
};

// The account still needs the six-digit code the authentication service e-mailed: the sign-in
// screen catches it and asks for the code.
class FaltaCodigo : public std::exception {
public:
    const char* what() const noexcept override;
};

// The description of any error as users read it: the message of an ErrorMusic, the
// description of a backend client error, and the what() text of anything else.
QString descripcion(const std::exception& error);
