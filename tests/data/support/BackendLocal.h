#pragma once

#include "Local.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <memory>
#include <stdexcept>

class Servidor;

// What tests of the gateway's writes and procedures set up on the local backend (Local.h)
// without the application's own sign-in: confirmed accounts, churches and members, and rows
// read back past every access rule. Every name and address is fresh, so tests running at the
// same time never meet. Calls block in a nested event loop.
class BackendLocal {
public:
    struct Cuenta {
        QString id; // the account's user id
        QString correo;
        QString token; // access token of a fresh session
        QString contrasena;
    };

    // Stops the test when the local backend is not running.
    BackendLocal();

    // Kept for callers that check it; Local stops the test before it could say anything.
    QString problema() const { return {}; }
    QUrl url() const { return Local::get().url; }
    QString clavePublica() const { return Local::get().clavePublica; }
    // Any setting of the env file; empty when absent.
    QString ajuste(const QString& clave) const { return Local::get().ajustes.value(clave); }

    // A new account, signed up, confirmed with the code from the local mail outbox and signed
    // in. `nombre` becomes the profile's name.
    Cuenta nuevaCuenta(const QString& nombre) const;
    // A new church created by `admin` (who becomes its admin member); returns its id.
    QString crearIglesia(const Cuenta& admin,
                         const QString& nombre = QStringLiteral("Iglesia")) const;
    // Brings `quien` into the church as a collaborator through the invitation link that
    // `organizador` gets; returns the new member's id.
    QString unirse(const Cuenta& organizador, const QString& iglesia, const Cuenta& quien) const;
    // The member id of the account in the church.
    QString miembroDe(const Cuenta& cuenta, const QString& iglesia) const;

    // A gateway whose requests carry the account's access token.
    void entrar(Servidor& servidor, const Cuenta& cuenta) const;
    // A new gateway to this backend, signed in as the account (session in memory).
    std::unique_ptr<Servidor> servidor(const Cuenta& cuenta) const;

    // Calls a procedure as the account; returns its JSON answer (null for none). A refusal
    // throws the backend client's error.
    QJsonValue rpc(const Cuenta& cuenta, const QString& funcion, const QJsonObject& params) const;
    // Rows of a table as the server's service role (past every access rule), filtered by a
    // query string such as "id=eq.x"; "select=*" is added.
    QJsonArray filas(const QString& tabla, const QString& consulta) const;
    // The one row of a table with that id; throws FalloBackend when there is none.
    QJsonObject fila(const QString& tabla, const QString& id) const;
    // Inserts one row as the service role, past every access rule.
    void insertar(const QString& tabla, const QJsonObject& filaNueva) const;

    // The first column of the statement's rows as the database owner, through psql, for the
    // tables no interface serves (private.*); stops the test when psql fails.
    QStringList consultarBase(const QString& sql) const;

    static QString nuevoId();
};

class FalloBackend : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
