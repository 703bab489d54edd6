#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One row of a church's e-mail log. Identified by `id`; equal and hashed over every field.
struct CorreoEnviado {
    QString id;
    QString correo; // the address; "push" marks a push notice (left out of the log)
    QString tipo;   // the kind, e.g. "asignacion" or "anuncio:…"; the part before ":" labels it
    std::optional<QString> miembroID;
    QDateTime enviado;

    static CorreoEnviado desdeJson(const QJsonObject& o);
    static constexpr const char* clave = "id";
};

bool operator==(const CorreoEnviado& a, const CorreoEnviado& b);
size_t qHash(const CorreoEnviado& correo, size_t semilla = 0);
