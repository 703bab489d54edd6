#include "MusicData/FilasAgenda.h"

#include "MusicData/LecturaFila.h"

using LecturaFila::opcional;
using LecturaFila::requerido;
using namespace Qt::StringLiterals;

FilaCancion FilaCancion::desdeJson(const QJsonObject& o) {
    return {requerido<QString>(o, "id"_L1),
            requerido<QString>(o, "iglesia_id"_L1),
            requerido<QString>(o, "titulo"_L1),
            requerido<QString>(o, "artista"_L1),
            requerido<QString>(o, "tono"_L1),
            opcional<qint64>(o, "bpm"_L1),
            requerido<QString>(o, "compas"_L1),
            requerido<QString>(o, "letra"_L1),
            requerido<QString>(o, "spotify_url"_L1),
            requerido<QString>(o, "youtube_url"_L1),
            requerido<QString>(o, "genero"_L1),
            requerido<QString>(o, "notas"_L1),
            requerido<QStringList>(o, "etiquetas"_L1),
            requerido<bool>(o, "activa"_L1)};
}

QJsonObject FilaCancion::aJson() const {
    QJsonObject o{{"id"_L1, id},
                  {"iglesia_id"_L1, iglesia_id},
                  {"titulo"_L1, titulo},
                  {"artista"_L1, artista},
                  {"tono"_L1, tono},
                  {"compas"_L1, compas},
                  {"letra"_L1, letra},
                  {"spotify_url"_L1, spotify_url},
                  {"youtube_url"_L1, youtube_url},
                  {"genero"_L1, genero},
                  {"notas"_L1, notas},
                  {"etiquetas"_L1, QJsonArray::fromStringList(etiquetas)},
                  {"activa"_L1, activa}};
    if (bpm) o.insert("bpm"_L1, *bpm);
    return o;
}

FilaEvento FilaEvento::desdeJson(const QJsonObject& o) {
    return {requerido<QString>(o, "id"_L1),
            requerido<QString>(o, "iglesia_id"_L1),
            requerido<QString>(o, "titulo"_L1),
            requerido<QString>(o, "descripcion"_L1),
            requerido<QString>(o, "tipo"_L1),
            requerido<QDateTime>(o, "inicio"_L1),
            opcional<QDateTime>(o, "fin"_L1),
            requerido<QString>(o, "lugar"_L1),
            requerido<QString>(o, "estado"_L1),
            requerido<QString>(o, "repeticion"_L1),
            opcional<QDateTime>(o, "repetir_hasta"_L1),
            requerido<QStringList>(o, "equipo_ids"_L1),
            opcional<QString>(o, "padre_id"_L1),
            opcional<QStringList>(o, "fechas_omitidas"_L1)};
}

FilaItinerario FilaItinerario::desdeJson(const QJsonObject& o) {
    return {requerido<QString>(o, "id"_L1),
            requerido<QString>(o, "evento_id"_L1),
            opcional<QDateTime>(o, "fecha_instancia"_L1),
            opcional<QString>(o, "padre_id"_L1),
            requerido<double>(o, "orden"_L1),
            requerido<QString>(o, "tipo"_L1),
            requerido<QString>(o, "titulo"_L1),
            opcional<QString>(o, "cancion_id"_L1),
            requerido<QString>(o, "tono"_L1),
            opcional<qint64>(o, "duracion_min"_L1),
            requerido<QString>(o, "notas"_L1),
            opcional<QString>(o, "archivo_ruta"_L1),
            opcional<QString>(o, "archivo_nombre"_L1),
            requerido<QStringList>(o, "cantantes"_L1),
            opcional<QString>(o, "responsable_id"_L1)};
}

FilaAsignacion FilaAsignacion::desdeJson(const QJsonObject& o) {
    return {requerido<QString>(o, "id"_L1),
            requerido<QString>(o, "evento_id"_L1),
            opcional<QDateTime>(o, "fecha_instancia"_L1),
            requerido<QString>(o, "miembro_id"_L1),
            opcional<QString>(o, "equipo_id"_L1),
            opcional<QString>(o, "rol_id"_L1),
            requerido<QString>(o, "estado"_L1),
            requerido<QString>(o, "notas"_L1),
            opcional<QString>(o, "firma_notificada"_L1),
            opcional<QDateTime>(o, "notificada_en"_L1)};
}

FilaAnuncio FilaAnuncio::desdeJson(const QJsonObject& o) {
    return {requerido<QString>(o, "id"_L1),        requerido<QString>(o, "titulo"_L1),
            requerido<QString>(o, "contenido"_L1), opcional<QString>(o, "autor_id"_L1),
            requerido<QString>(o, "audiencia"_L1), opcional<QString>(o, "equipo_id"_L1),
            opcional<QString>(o, "evento_id"_L1),  requerido<bool>(o, "fijado"_L1),
            requerido<QDateTime>(o, "creado"_L1)};
}
