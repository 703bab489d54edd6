#include "MusicData/Paquete.h"

#include "MusicCore/Texto.h"
#include "MusicData/Fechas.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace ConvertirFilas {

namespace {

// Event id -> the converted event; a repeated id names its last row.
QHash<QString, const Evento*> porID(const QList<Evento>& eventos) {
    QHash<QString, const Evento*> indice;
    indice.reserve(eventos.size());
    for (const Evento& e : eventos)
        indice.insert(e.id, &e);
    return indice;
}

// Each row's own model, in the rows' order.
template <class Fila> auto modelos(const QList<Fila>& filas) {
    QList<decltype(std::declval<const Fila&>().modelo())> lista;
    lista.reserve(filas.size());
    for (const Fila& f : filas)
        lista.append(f.modelo());
    return lista;
}

} // namespace

Iglesia iglesia(const FilaIglesia& fila) {
    Iglesia i(fila.id, fila.nombre);
    i.zonaHoraria = fila.zona_horaria;
    i.codigoSolicitud = fila.codigo_solicitud;
    i.correosActivos = fila.correos_activos.value_or(false);
    return i;
}

QList<Miembro> miembros(QList<FilaMiembro> filas) {
    return modelos(filas);
}

QString yo(const QList<Miembro>& miembros, const QString& perfil) {
    for (const Miembro& m : miembros)
        if (m.perfilID && *m.perfilID == perfil) return m.id;
    return {};
}

QList<Equipo> equipos(QList<FilaEquipo> filas) {
    QList<Equipo> lista;
    for (const FilaEquipo& f : std::as_const(filas)) {
        if (!f.activo) continue;
        Equipo e(f.id, f.iglesia_id, f.nombre, f.color, f.icono, f.descripcion);
        e.activo = f.activo;
        e.orden = f.orden;
        lista.append(e);
    }
    filas = {};
    std::stable_sort(lista.begin(), lista.end(),
                     [](const Equipo& a, const Equipo& b) { return a.orden < b.orden; });
    return lista;
}

QList<Integrante> integrantes(QList<FilaIntegrante> filas) {
    QList<Integrante> lista;
    lista.reserve(filas.size());
    for (const FilaIntegrante& f : std::as_const(filas))
        lista.append(Integrante(f.equipo_id, f.miembro_id, f.es_lider));
    return lista;
}

QList<RolEquipo> roles(QList<FilaRol> filas) {
    return modelos(filas);
}

QMap<QString, QSet<QString>> miembroRoles(QList<FilaMiembroRol> filas) {
    QMap<QString, QSet<QString>> mapa;
    for (const FilaMiembroRol& f : std::as_const(filas))
        mapa[f.miembro_id].insert(f.rol_id);
    return mapa;
}

QStringList generos(QList<FilaGenero> filas) {
    QStringList lista;
    for (const FilaGenero& f : std::as_const(filas))
        lista.append(f.nombre);
    filas = {};
    std::stable_sort(lista.begin(), lista.end(),
                     [](const QString& a, const QString& b) { return compararPlano(a, b) < 0; });
    return lista;
}

QList<Cancion> canciones(QList<FilaCancion> filas) {
    QList<Cancion> lista;
    lista.reserve(filas.size());
    for (const FilaCancion& f : std::as_const(filas)) {
        if (!f.activa) continue;
        Cancion c(f.id, f.iglesia_id, f.titulo, f.artista, f.tono, f.bpm, f.genero, f.letra,
                  f.etiquetas);
        c.compas = f.compas;
        c.spotifyURL = f.spotify_url;
        c.youtubeURL = f.youtube_url;
        c.notas = f.notas;
        c.activa = f.activa;
        lista.append(c);
    }
    return lista;
}

QList<Evento> eventos(QList<FilaEvento> filas) {
    return modelos(filas);
}

QList<ElementoItinerario> itinerario(QList<FilaItinerario> filas, const QList<Evento>& eventos,
                                     const QTimeZone& zona) {
    const QHash<QString, const Evento*> evento = porID(eventos);
    QList<ElementoItinerario> lista;
    lista.reserve(filas.size());
    for (const FilaItinerario& f : std::as_const(filas)) {
        ElementoItinerario e(
            f.id, f.evento_id, f.orden,
            desdeCrudo<ElementoItinerario::Tipo>(f.tipo).value_or(ElementoItinerario::Tipo::otro),
            f.titulo, f.padre_id, f.cancion_id, f.tono, f.duracion_min, f.cantantes,
            f.responsable_id);
        e.fechaInstancia = fechaInstancia(f.fecha_instancia, evento.value(f.evento_id), zona);
        e.notas = f.notas;
        e.archivoNombre = f.archivo_nombre;
        e.archivoRuta = f.archivo_ruta;
        lista.append(e);
    }
    return lista;
}

QList<Asignacion> asignaciones(QList<FilaAsignacion> filas, const QList<Evento>& eventos,
                               const QTimeZone& zona) {
    const QHash<QString, const Evento*> evento = porID(eventos);
    QList<Asignacion> lista;
    lista.reserve(filas.size());
    for (const FilaAsignacion& f : std::as_const(filas)) {
        Asignacion a(
            f.id, f.evento_id, f.miembro_id, f.equipo_id, f.rol_id,
            desdeCrudo<Asignacion::Estado>(f.estado).value_or(Asignacion::Estado::pendiente));
        a.fechaInstancia = fechaInstancia(f.fecha_instancia, evento.value(f.evento_id), zona);
        a.notas = f.notas;
        a.firmaNotificada = f.firma_notificada;
        a.notificadaEn = f.notificada_en;
        lista.append(a);
    }
    return lista;
}

QList<Anuncio> anuncios(QList<FilaAnuncio> filas) {
    QList<Anuncio> lista;
    lista.reserve(filas.size());
    for (const FilaAnuncio& f : std::as_const(filas)) {
        Anuncio a(f.id, f.titulo, f.contenido, f.autor_id, f.fijado, f.creado);
        a.audiencia =
            desdeCrudo<Anuncio::Audiencia>(f.audiencia).value_or(Anuncio::Audiencia::todos);
        a.equipoID = f.equipo_id;
        a.eventoID = f.evento_id;
        a.avisar = true;
        lista.append(a);
    }
    return lista;
}

} // namespace ConvertirFilas

DatosIglesia Paquete::datos(const QString& perfil, const QTimeZone& zona) const& {
    // A shallow copy: the lists are shared, and the consuming form only reads them.
    return Paquete(*this).datos(perfil, zona);
}

DatosIglesia Paquete::datos(const QString& perfil, const QTimeZone& zona) && {
    namespace C = ConvertirFilas;
    QList<Miembro> listaMiembros = C::miembros(std::exchange(miembros, {}));
    DatosIglesia d(C::iglesia(iglesia), C::yo(listaMiembros, perfil));
    d.miembros = std::move(listaMiembros);
    d.equipos = C::equipos(std::exchange(equipos, {}));
    d.integrantes = C::integrantes(std::exchange(integrantes, {}));
    d.roles = C::roles(std::exchange(roles, {}));
    d.miembroRoles = C::miembroRoles(std::exchange(miembroRoles, {}));
    d.canciones = C::canciones(std::exchange(canciones, {}));
    d.generos = C::generos(std::exchange(generos, {}));
    d.eventos = C::eventos(std::exchange(eventos, {}));
    d.itinerario = C::itinerario(std::exchange(itinerario, {}), d.eventos, zona);
    d.asignaciones = C::asignaciones(std::exchange(asignaciones, {}), d.eventos, zona);
    d.anuncios = C::anuncios(std::exchange(anuncios, {}));
    return d;
}
