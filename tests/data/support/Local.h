#pragma once

#include "MusicData/Servidor.h"
#include "MusicData/supabase/SessionStorage.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <memory>

// The running local backend, as the test fixture describes it in its env file.
struct Local {
    QUrl url;
    QString clavePublica;
    QString claveSecreta;
    // Every setting of the env file.
    QHash<QString, QString> ajustes;
    QByteArray claveApple; // HS256 key the backend checks Apple identity tokens with
    // Reads the file named by VELKARO_BACKEND_ENV; stops the test when it is missing.
    static const Local& get();
};

// A signed-in account of the local backend.
struct Usuario {
    QString id;
    QString correo;
    QString token;
    QString contrasena;
};

// Gives one fixed access token: a gateway acting as a signed-in user until sign-in exists.
class TokenFijo : public supabase::SessionProvider {
public:
    explicit TokenFijo(QString token)
        : token_(std::move(token)) {}
    QCoro::Task<std::optional<QString>> accessToken() override;

private:
    QString token_;
};

// A gateway on the local backend (or another server at `url`) acting as `usuario` (or
// anonymous when the token is empty).
std::unique_ptr<Servidor> servidorDe(const Usuario& usuario, const QUrl& url = QUrl());
// A gateway with the secret key: the service role, which every access rule lets through.
std::unique_ptr<Servidor> servidorDeServicio();

// Signs up a fresh account, reads its code from the local outbox and confirms it.
Usuario usuarioNuevo(const QString& nombre);

// Inserts rows with the service role; stops the test on any error.
void insertar(const QString& tabla, const QJsonArray& filas);
// Calls a procedure as `usuario`; its JSON answer.
QJsonValue llamar(const Usuario& usuario, const QString& procedimiento, const QJsonObject& datos);
// A fresh UUID whose first eight digits are `prefijo` (so ids sort as the test needs).
QString idCon(const char* prefijo);

// A gateway on the local backend that signs in by itself, over the given session storage (a
// new in-memory one by default).
std::unique_ptr<Servidor> servidorLocal(std::shared_ptr<supabase::SessionStorage> almacen = {});
// An address no earlier run has used.
QString correoNuevo(const QString& prefijo = QStringLiteral("persona"));
// The e-mails the local backend sent to the address, newest first, as its outbox lists them
// (objects with "to", "subject", "body", "kind", "code" and "created_at").
QJsonArray correosA(const QString& correo);
// The newest code the backend e-mailed to the address (empty when none came).
QString ultimoCodigo(const QString& correo);
// Signs up through the gateway, confirms with the e-mailed code: the gateway is signed in.
Usuario usuarioConfirmado(Servidor& servidor, const QString& nombre = QStringLiteral("Persona"));

// A plain request to the backend, outside any gateway; redirects are not followed.
struct RespuestaDirecta {
    int status = 0;
    QByteArray cuerpo;
    QByteArray ubicacion; // the Location header
};
RespuestaDirecta pedirDirecto(const QUrl& direccion);
