#pragma once

#include "MusicCore/Avisos.h"
#include "MusicCore/Miembro.h"
#include "MusicCore/RolEquipo.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Rows of the tables of a church, its members and its teams, as the data interface sends them.
// Decoded strictly (LecturaFila); defaults are applied only by the conversions to domain values.

struct FilaIglesia {
    QString id;
    QString nombre;
    QString zona_horaria;
    QString codigo_solicitud;
    std::optional<bool> correos_activos;

    static FilaIglesia desdeJson(const QJsonObject& o);
    // Columns that tell rows apart, so that reads page in a stable order.
    static constexpr const char* clave = "id";
};

// The JSON object in the `avisos` column of a member: every switch optional.
struct FilaAvisos {
    std::optional<bool> correo;
    std::optional<bool> asignaciones;
    std::optional<bool> cambios;
    std::optional<bool> recordatorios;
    std::optional<bool> anuncios;
    std::optional<qint64> horas_antes;
    std::optional<bool> push;
    std::optional<bool> push_asignaciones;
    std::optional<bool> push_recordatorios;
    std::optional<bool> push_anuncios;

    static FilaAvisos desdeJson(const QJsonObject& o);
    // Each switch as stored, true when absent; horasAntes 24 when absent.
    Avisos modelo() const;
};

struct FilaMiembro {
    QString id;
    QString iglesia_id;
    std::optional<QString> perfil_id;
    QString nombre;
    QString correo;
    QString telefono;
    QString bio;
    QString rol;
    QString estado;
    std::optional<QList<QDateTime>> fechas_bloqueadas;
    std::optional<QString> solicitud_motivo;
    std::optional<QStringList> solicitud_equipos;
    std::optional<QString> foto_ruta;
    std::optional<FilaAvisos> avisos;

    static FilaMiembro desdeJson(const QJsonObject& o);
    // Unknown roles read as colaborador and unknown states as activo.
    Miembro modelo() const;
    // Columns that tell rows apart, so that reads page in a stable order.
    static constexpr const char* clave = "id";
};

struct FilaEquipo {
    QString id;
    QString iglesia_id;
    QString nombre;
    QString descripcion;
    QString color;
    QString icono;
    bool activo = false;
    double orden = 0;

    static FilaEquipo desdeJson(const QJsonObject& o);
    // Columns that tell rows apart, so that reads page in a stable order.
    static constexpr const char* clave = "id";
};

struct FilaIntegrante {
    QString equipo_id;
    QString miembro_id;
    bool es_lider = false;

    static FilaIntegrante desdeJson(const QJsonObject& o);
    // Columns that tell rows apart, so that reads page in a stable order.
    static constexpr const char* clave = "equipo_id,miembro_id";
};

struct FilaRol {
    QString id;
    QString equipo_id;
    QString nombre;
    QString color;
    std::optional<qint64> maximo;
    std::optional<QStringList> combinables;

    static FilaRol desdeJson(const QJsonObject& o);
    // Combinable role ids lower-cased; the role's own ids kept as they are.
    RolEquipo modelo() const;
    // Columns that tell rows apart, so that reads page in a stable order.
    static constexpr const char* clave = "id";
};

struct FilaMiembroRol {
    QString miembro_id;
    QString rol_id;

    static FilaMiembroRol desdeJson(const QJsonObject& o);
    // Columns that tell rows apart, so that reads page in a stable order.
    static constexpr const char* clave = "miembro_id,rol_id";
};

struct FilaGenero {
    QString nombre;

    static FilaGenero desdeJson(const QJsonObject& o);
    // Columns that tell rows apart, so that reads page in a stable order.
    static constexpr const char* clave = "nombre";
};
