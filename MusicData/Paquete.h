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

// Each table's share of Paquete::datos, consuming its rows (freed once converted), so that a
// load can convert every table as soon as it arrives. Pure; never fail.
namespace ConvertirFilas {
Iglesia iglesia(const FilaIglesia& fila);
QList<Miembro> miembros(QList<FilaMiembro> filas);
// The first member, in list order, whose account is `perfil`; empty without one.
QString yo(const QList<Miembro>& miembros, const QString& perfil);
// Active teams only, sorted by orden (stable).
QList<Equipo> equipos(QList<FilaEquipo> filas);
QList<Integrante> integrantes(QList<FilaIntegrante> filas);
QList<RolEquipo> roles(QList<FilaRol> filas);
QMap<QString, QSet<QString>> miembroRoles(QList<FilaMiembroRol> filas);
// Plain text order (stable).
QStringList generos(QList<FilaGenero> filas);
// The songs in the library only.
QList<Cancion> canciones(QList<FilaCancion> filas);
QList<Evento> eventos(QList<FilaEvento> filas);
// Per-date keys rebuilt in `zona` from the start of the converted event they name (the last
// one with that id).
QList<ElementoItinerario> itinerario(QList<FilaItinerario> filas, const QList<Evento>& eventos,
                                     const QTimeZone& zona);
QList<Asignacion> asignaciones(QList<FilaAsignacion> filas, const QList<Evento>& eventos,
                               const QTimeZone& zona);
QList<Anuncio> anuncios(QList<FilaAnuncio> filas);
} // namespace ConvertirFilas
