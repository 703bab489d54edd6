#pragma once

#include "MusicCore/Anuncio.h"
#include "MusicCore/Asignacion.h"
#include "MusicCore/Cancion.h"
#include "MusicCore/ElementoItinerario.h"
#include "MusicCore/Equipo.h"
#include "MusicCore/Evento.h"
#include "MusicCore/Iglesia.h"
#include "MusicCore/Integrante.h"
#include "MusicCore/Miembro.h"
#include "MusicCore/RolEquipo.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// All data of one church as one value. It does not check the links between its records.
struct DatosIglesia {
    Iglesia iglesia;
    // The signed-in user's member id; empty (or unmatched) when the user has no member record.
    QString yo;
    QList<Miembro> miembros;
    QList<Equipo> equipos;
    QList<Integrante> integrantes;
    QList<RolEquipo> roles;
    // Member id -> ids of the team roles the member can fill.
    QMap<QString, QSet<QString>> miembroRoles;
    QList<Cancion> canciones;
    QStringList generos;
    QList<Evento> eventos;
    QList<ElementoItinerario> itinerario;
    QList<Asignacion> asignaciones;
    QList<Anuncio> anuncios;

    DatosIglesia() = default;
    DatosIglesia(Iglesia iglesia, QString yo);

    // A copy of the first member, in list order, with this id; a pointer into the list would
    // dangle after the next change.
    std::optional<Miembro> miembro(const QString& id) const;

    // The built-in demo church, dated relative to `hoy` with the calendar days of `zona` (the
    // computer's zone at the application's edge). Deterministic for a given instant and zone.
    static DatosIglesia ejemplo(const QDateTime& hoy,
                                const QTimeZone& zona = QTimeZone::systemTimeZone());
};

// Every field in order; texts (member-role ids included) compare canonically.
bool operator==(const DatosIglesia& a, const DatosIglesia& b);
