#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QProcess;

// The local backend's database, reached through psql with the settings that the backend_local
// fixture wrote to $VELKARO_BACKEND_ENV. Requests run as the data interface runs them: one
// transaction, SET LOCAL ROLE and the request's JWT claims.
struct Respuesta {
    bool ok = false;
    QString salida; // rows, one per line, columns joined by '|'
    QString error;  // the database's message when !ok

    // The first row.
    QString valor() const { return salida.section(QLatin1Char('\n'), 0, 0); }
    QStringList filas() const;
};

class BaseLocal {
public:
    BaseLocal();

    // Empty when the settings were found; otherwise why not.
    QString problema() const { return problema_; }

    // As the database owner (the server and procedures' side).
    Respuesta admin(const QString& sql) const;
    // As a signed-in user with that account id (and the token's session, when given).
    Respuesta como(const QString& usuario, const QString& sql, const QString& sesion = {}) const;
    // As an anonymous request.
    Respuesta anonimo(const QString& sql) const;
    // As the server's service role.
    Respuesta servicio(const QString& sql) const;
    // Runs a psql session that listens on a channel around the statements and returns the
    // payloads received, in order.
    QStringList escuchar(const QString& canal, const QString& sql) const;

    // A psql session as the owner that holds an exclusive lock on `tabla` until soltar() ends
    // it, so a test can keep requests waiting while it does other things; null on failure.
    std::unique_ptr<QProcess> bloquear(const QString& tabla) const;
    // The same around any locking statement (a row's "select … for update").
    std::unique_ptr<QProcess> bloquearCon(const QString& sentencia) const;
    static bool soltar(QProcess& sesion);
    // Ends it undoing what it did (a row it inserted never was).
    static bool deshacer(QProcess& sesion);

    // A new account (auth user) named `nombre`; returns its id.
    QString nuevoUsuario(const QString& nombre) const;

    static QString nuevoId();

private:
    void iniciar(QProcess& proceso) const;
    Respuesta psql(const QString& sql) const;
    Respuesta comoRol(const QString& rol, const QString& claims, const QString& sql) const;

    QString host_, puerto_, usuario_, base_, clave_, problema_;
};
