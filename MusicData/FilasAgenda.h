#pragma once

#include "MusicCore/Cancion.h"
#include "MusicCore/Evento.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Rows of songs, events, service order, assignments and announcements. Decoded strictly
// (LecturaFila); the service-order, assignment and announcement rows carry no church id.

struct FilaCancion {
    QString id;
    QString iglesia_id;
    QString titulo;
    QString artista;
    QString tono;
    std::optional<qint64> bpm;
    QString compas;
    QString letra;
    QString spotify_url;
    QString youtube_url;
    QString genero;
    QString notas;
    QStringList etiquetas;
    bool activa = true;

    FilaCancion() = default;
    // Field by field, unchanged.
    explicit FilaCancion(const Cancion& c);

    static FilaCancion desdeJson(const QJsonObject& o);
    // Columns that tell rows apart, so that reads page in a stable order.
    static constexpr const char* clave = "id";
    // The body of the songs upsert: all fourteen keys, except "bpm" when there is none.
    QJsonObject aJson() const;
};

struct FilaEvento {
    QString id;
    QString iglesia_id;
    QString titulo;
    QString descripcion;
    QString tipo;
    QDateTime inicio;
    std::optional<QDateTime> fin;
    QString lugar;
    QString estado;
    QString repeticion;
    std::optional<QDateTime> repetir_hasta;
    QStringList equipo_ids;
    std::optional<QString> padre_id;
    std::optional<QStringList> fechas_omitidas;

    static FilaEvento desdeJson(const QJsonObject& o);
    // Unknown kinds read as otro, states as borrador, repetitions as ninguna; omitted dates cut
    // to their day key (first ten characters).
    Evento modelo() const;
    // Columns that tell rows apart, so that reads page in a stable order.
    static constexpr const char* clave = "id";
};

struct FilaItinerario {
    QString id;
    QString evento_id;
    std::optional<QDateTime> fecha_instancia;
    std::optional<QString> padre_id;
    double orden = 0;
    QString tipo;
    QString titulo;
    std::optional<QString> cancion_id;
    QString tono;
    std::optional<qint64> duracion_min;
    QString notas;
    std::optional<QString> archivo_ruta;
    std::optional<QString> archivo_nombre;
    QStringList cantantes;
    std::optional<QString> responsable_id;

    static FilaItinerario desdeJson(const QJsonObject& o);
    // Columns that tell rows apart, so that reads page in a stable order.
    static constexpr const char* clave = "id";
};

struct FilaAsignacion {
    QString id;
    QString evento_id;
    std::optional<QDateTime> fecha_instancia;
    QString miembro_id;
    std::optional<QString> equipo_id;
    std::optional<QString> rol_id;
    QString estado;
    QString notas;
    std::optional<QString> firma_notificada;
    std::optional<QDateTime> notificada_en;

    static FilaAsignacion desdeJson(const QJsonObject& o);
    // Columns that tell rows apart, so that reads page in a stable order.
    static constexpr const char* clave = "id";
};

struct FilaAnuncio {
    QString id;
    QString titulo;
    QString contenido;
    std::optional<QString> autor_id;
    QString audiencia;
    std::optional<QString> equipo_id;
    std::optional<QString> evento_id;
    bool fijado = false;
    QDateTime creado;

    static FilaAnuncio desdeJson(const QJsonObject& o);
    // Columns that tell rows apart, so that reads page in a stable order.
    static constexpr const char* clave = "id";
};
