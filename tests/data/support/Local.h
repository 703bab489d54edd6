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
    // Reads the file named by VELKARO_BACKEND_ENV; stops the test when it is missing.
    static const Local& get();
};

// A signed-in account of the local backend.
struct Usuario {
    QString id;
    QString correo;
    QString token;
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

// A gateway on the local backend acting as `usuario` (or anonymous when the token is empty).
std::unique_ptr<Servidor> servidorDe(const Usuario& usuario);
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
