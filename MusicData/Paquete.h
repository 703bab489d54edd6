#pragma once

#include "MusicData/FilasAgenda.h"
#include "MusicData/FilasIglesia.h"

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
};
