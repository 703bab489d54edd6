#pragma once

#include "MusicCore/Anuncio.h"
#include "MusicCore/Asignacion.h"
#include "MusicCore/Avisos.h"
#include "MusicCore/Cancion.h"
#include "MusicCore/ElementoItinerario.h"
#include "MusicCore/Equipo.h"
#include "MusicCore/Evento.h"
#include "MusicCore/Integrante.h"
#include "MusicCore/Miembro.h"
#include "MusicCore/RolEquipo.h"
#include "MusicData/FilasAgenda.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The bodies of table writes: one field per column, named as the column, already in its wire
// form (instants as Fechas::momento, days as Fechas::dia, enumerations as raw text). Built from
// a domain value without trimming or checking anything; only ever encoded.
//
// Absent values follow one of two rules, fixed per record. The upserted records with optional
// fields write every key and an absent value as null, so that saving over a row clears the
// column. The inserted assignment and the parameters of separar_fecha leave the key out, so
// that the backend's default applies.

struct EscrituraEvento {
    QString id;
    QString iglesia_id;
    QString titulo;
    QString descripcion;
    QString tipo;
    QString inicio;
    std::optional<QString> fin;
    QString lugar;
    QString estado;
    QString repeticion;
    // Only for a repeating event; a leftover end of a one-off event is not sent.
    std::optional<QString> repetir_hasta;
    QStringList equipo_ids;

    // The series columns (padre_id, fechas_omitidas) are never written here: only the
    // procedure that splits a date changes them.
    explicit EscrituraEvento(const Evento& evento);
    QJsonObject aJson() const;
};

struct EscrituraItinerario {
    QString id;
    QString iglesia_id;
    QString evento_id;
    std::optional<QString> fecha_instancia;
    std::optional<QString> padre_id;
    double orden = 0;
    QString tipo;
    QString titulo;
    std::optional<QString> cancion_id;
    QString tono;
    std::optional<qint64> duracion_min;
    QString notas;
    QStringList cantantes;
    std::optional<QString> responsable_id;
    std::optional<QString> archivo_ruta;
    // Absent whenever there is no stored file, whatever name the item holds.
    std::optional<QString> archivo_nombre;

    EscrituraItinerario(const ElementoItinerario& elemento, const QString& iglesia);
    QJsonObject aJson() const;
};

// Sent only by an insert; the notice fields are written by marcarEnviadas alone.
struct EscrituraAsignacion {
    QString id;
    QString iglesia_id;
    QString evento_id;
    std::optional<QString> fecha_instancia;
    QString miembro_id;
    std::optional<QString> equipo_id;
    std::optional<QString> rol_id;
    QString estado;
    QString notas;

    EscrituraAsignacion(const Asignacion& asignacion, const QString& iglesia);
    QJsonObject aJson() const;
};

struct EscrituraEquipo {
    QString id;
    QString iglesia_id;
    QString nombre;
    QString descripcion;
    QString color;
    QString icono;
    bool activo = true;
    double orden = 0;

    explicit EscrituraEquipo(const Equipo& equipo);
    QJsonObject aJson() const;
};

struct EscrituraRol {
    QString id;
    QString iglesia_id;
    QString equipo_id;
    QString nombre;
    QString color;
    std::optional<qint64> maximo;
    QStringList combinables;

    EscrituraRol(const RolEquipo& rol, const QString& iglesia);
    QJsonObject aJson() const;
};

// Sent only by an insert: every other column of a new member takes the backend's default.
struct EscrituraMiembro {
    QString id;
    QString iglesia_id;
    QString nombre;
    QString correo;
    QString telefono;
    QString rol;

    explicit EscrituraMiembro(const Miembro& miembro);
    QJsonObject aJson() const;
};

// The creation time is the backend's and is never sent.
struct EscrituraAnuncio {
    QString id;
    QString iglesia_id;
    QString titulo;
    QString contenido;
    std::optional<QString> autor_id;
    QString audiencia;
    std::optional<QString> equipo_id;
    std::optional<QString> evento_id;
    bool fijado = false;
    bool avisar = true;

    EscrituraAnuncio(const Anuncio& anuncio, const QString& iglesia);
    QJsonObject aJson() const;
};

// A row of equipo_miembros (a team membership).
struct EscrituraIntegrante {
    QString equipo_id;
    QString miembro_id;
    QString iglesia_id;
    bool es_lider = false;

    EscrituraIntegrante(const Integrante& integrante, const QString& iglesia);
    QJsonObject aJson() const;
};

// The parameters of the procedure separar_fecha: one date of a series becomes the event
// `nuevo`.
struct ParametrosSeparar {
    QString serie;
    QString dia;
    QString nuevo;
    QString inicio_nuevo;
    std::optional<QString> fin_nuevo;

    // `dia` is the caller's day key, sent unchanged.
    ParametrosSeparar(const QString& serie, const QString& dia, const Evento& nuevo);
    QJsonObject aJson() const;
};

// The row of a song as sent by its upsert. Unlike the row's own encoding it writes "bpm": null
// when the song has no tempo: the merge would otherwise keep a tempo the user cleared.
QJsonObject escrituraCancion(const Cancion& cancion);

// The column "avisos" of a member: all ten preferences, none left out.
QJsonObject escrituraAvisos(const Avisos& avisos);
