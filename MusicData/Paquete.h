#pragma once

#include "MusicCore/DatosIglesia.h"
#include "MusicData/FilasAgenda.h"
#include "MusicData/FilasIglesia.h"

#include <QTimeZone>

#include <QList>

// All rows of one church as one load read them, each list in the order the backend sent.
struct Paquete {
    FilaIglesia iglesia;
    QList<FilaMiembro> miembros;
    QList<FilaEquipo> equipos;
    QList<FilaIntegrante> integrantes;
    QList<FilaRol> roles;
    QList<FilaMiembroRol> miembroRoles;
    QList<FilaGenero> generos;
    QList<FilaCancion> canciones;
    QList<FilaEvento> eventos;
    QList<FilaItinerario> itinerario;
    QList<FilaAsignacion> asignaciones;
    QList<FilaAnuncio> anuncios;

    // The church as the application holds it: `yo` is the first member (in read order) whose
    // account is `perfil`; archived teams and songs out of the library are dropped; teams
    // sorted by orden (stable), genres by plain text order; per-date keys rebuilt in `zona`.
    // Pure; never fails.
    DatosIglesia datos(const QString& perfil,
                       const QTimeZone& zona = QTimeZone::systemTimeZone()) const&;
    // The same, consuming the rows: each list is freed once converted, so that a large church
    // does not hold its rows and its data at once.
    DatosIglesia datos(const QString& perfil,
                       const QTimeZone& zona = QTimeZone::systemTimeZone()) &&;
};
