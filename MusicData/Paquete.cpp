#include "MusicData/Paquete.h"

#include "MusicCore/Texto.h"
#include "MusicData/Fechas.h"

#include <QHash>

#include <algorithm>

DatosIglesia Paquete::datos(const QString& perfil, const QTimeZone& zona) const& {
    // A shallow copy: the lists are shared, and the consuming form only reads them.
    return Paquete(*this).datos(perfil, zona);
}

DatosIglesia Paquete::datos(const QString& perfil, const QTimeZone& zona) && {
    QList<Miembro> listaMiembros;
    listaMiembros.reserve(miembros.size());
    for (const FilaMiembro& fila : std::as_const(miembros))
        listaMiembros.append(fila.modelo());
    miembros = {};

    Iglesia laIglesia(iglesia.id, iglesia.nombre);
    laIglesia.zonaHoraria = iglesia.zona_horaria;
    laIglesia.codigoSolicitud = iglesia.codigo_solicitud;
    laIglesia.correosActivos = iglesia.correos_activos.value_or(false);

    QString yo;
    for (const Miembro& m : listaMiembros) {
        if (m.perfilID && *m.perfilID == perfil) {
            yo = m.id;
            break;
        }
    }

    DatosIglesia d(laIglesia, yo);
    d.miembros = std::move(listaMiembros);

    for (const FilaEquipo& f : std::as_const(equipos)) {
        if (!f.activo) continue;
        Equipo e(f.id, f.iglesia_id, f.nombre, f.color, f.icono, f.descripcion);
        e.activo = f.activo;
        e.orden = f.orden;
        d.equipos.append(e);
    }
    equipos = {};
    std::stable_sort(d.equipos.begin(), d.equipos.end(),
                     [](const Equipo& a, const Equipo& b) { return a.orden < b.orden; });

    d.integrantes.reserve(integrantes.size());
    for (const FilaIntegrante& f : std::as_const(integrantes))
        d.integrantes.append(Integrante(f.equipo_id, f.miembro_id, f.es_lider));
    integrantes = {};
    for (const FilaRol& f : std::as_const(roles))
        d.roles.append(f.modelo());
    roles = {};
    for (const FilaMiembroRol& f : std::as_const(miembroRoles))
        d.miembroRoles[f.miembro_id].insert(f.rol_id);
    miembroRoles = {};

    d.canciones.reserve(canciones.size());
    for (const FilaCancion& f : std::as_const(canciones)) {
        if (!f.activa) continue;
        Cancion c(f.id, f.iglesia_id, f.titulo, f.artista, f.tono, f.bpm, f.genero, f.letra,
                  f.etiquetas);
        c.compas = f.compas;
        c.spotifyURL = f.spotify_url;
        c.youtubeURL = f.youtube_url;
        c.notas = f.notas;
        c.activa = f.activa;
        d.canciones.append(c);
    }
    canciones = {};

    for (const FilaGenero& f : std::as_const(generos))
        d.generos.append(f.nombre);
    generos = {};
    std::stable_sort(d.generos.begin(), d.generos.end(),
                     [](const QString& a, const QString& b) { return compararPlano(a, b) < 0; });

    QHash<QString, qsizetype> evento; // id -> index in d.eventos
    d.eventos.reserve(eventos.size());
    for (const FilaEvento& f : std::as_const(eventos)) {
        evento.insert(f.id, d.eventos.size());
        d.eventos.append(f.modelo());
    }
    const auto eventoDe = [&](const QString& id) -> const Evento* {
        const auto it = evento.constFind(id);
        return it == evento.constEnd() ? nullptr : &d.eventos.at(*it);
    };

    eventos = {};
    d.itinerario.reserve(itinerario.size());
    for (const FilaItinerario& f : std::as_const(itinerario)) {
        ElementoItinerario e(
            f.id, f.evento_id, f.orden,
            desdeCrudo<ElementoItinerario::Tipo>(f.tipo).value_or(ElementoItinerario::Tipo::otro),
            f.titulo, f.padre_id, f.cancion_id, f.tono, f.duracion_min, f.cantantes,
            f.responsable_id);
        e.fechaInstancia = fechaInstancia(f.fecha_instancia, eventoDe(f.evento_id), zona);
        e.notas = f.notas;
        e.archivoNombre = f.archivo_nombre;
        e.archivoRuta = f.archivo_ruta;
        d.itinerario.append(e);
    }
    itinerario = {};

    d.asignaciones.reserve(asignaciones.size());
    for (const FilaAsignacion& f : std::as_const(asignaciones)) {
        Asignacion a(
            f.id, f.evento_id, f.miembro_id, f.equipo_id, f.rol_id,
            desdeCrudo<Asignacion::Estado>(f.estado).value_or(Asignacion::Estado::pendiente));
        a.fechaInstancia = fechaInstancia(f.fecha_instancia, eventoDe(f.evento_id), zona);
        a.notas = f.notas;
        a.firmaNotificada = f.firma_notificada;
        a.notificadaEn = f.notificada_en;
        d.asignaciones.append(a);
    }
    asignaciones = {};

    d.anuncios.reserve(anuncios.size());
    for (const FilaAnuncio& f : std::as_const(anuncios)) {
        Anuncio a(f.id, f.titulo, f.contenido, f.autor_id, f.fijado, f.creado);
        a.audiencia =
            desdeCrudo<Anuncio::Audiencia>(f.audiencia).value_or(Anuncio::Audiencia::todos);
        a.equipoID = f.equipo_id;
        a.eventoID = f.evento_id;
        a.avisar = true;
        d.anuncios.append(a);
    }
    anuncios = {};
    return d;
}
