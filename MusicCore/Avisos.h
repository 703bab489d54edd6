#pragma once

#include <QJsonObject>

#include <optional>

// A member's notice preferences; a record made without arguments holds the defaults.
struct Avisos {
    bool correo = true;
    bool asignaciones = true;
    bool cambios = true;
    bool recordatorios = true;
    bool anuncios = true;
    qint64 horasAntes = 24;
    bool push = true;
    bool pushAsignaciones = true;
    bool pushRecordatorios = true;
    bool pushAnuncios = true;

    QJsonObject aJson() const;
    static std::optional<Avisos> desdeJson(const QJsonObject& objeto);
};

bool operator==(const Avisos& a, const Avisos& b);
size_t qHash(const Avisos& avisos, size_t semilla = 0);
