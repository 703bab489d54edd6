#pragma once

#include <QJsonObject>
#include <QStringList>

#include <optional>

// The reply of the notices function. Every field is optional; {} is a valid reply.
struct RespuestaAvisos {
    std::optional<qint64> enviados;       // people notified by e-mail
    std::optional<qint64> fallidos;       // e-mails that failed to go out
    std::optional<QStringList> sinCorreo; // people without address or with e-mail switched off
    std::optional<bool> enviado;          // e-mail invitation: whether it went out
    std::optional<QString> codigo;        // e-mail invitation: the code created

    // Keys exactly as named here ("sinCorreo" in that case); missing and null are absent,
    // another JSON type fails.
    static RespuestaAvisos desdeJson(const QJsonObject& o);
};

bool operator==(const RespuestaAvisos& a, const RespuestaAvisos& b);
