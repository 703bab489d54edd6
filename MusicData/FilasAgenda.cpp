/*
 * Turns JSON rows of songs, events, service-order items, assignments and announcements into typed
 * structs, and songs back into JSON. Each column is read by its literal name, through requerido
 * when the row must have it and through opcional when the field is a std::optional. Kinds and
 * states stay raw text while decoding. Only FilaEvento::modelo maps them to enumerations, with a
 * fallback for each, so an unknown word there does not cost the whole event.
 */
#include "MusicData/FilasAgenda.h"

#include "MusicCore/Texto.h"
#include "MusicData/LecturaFila.h"

using LecturaFila::opcional;
using LecturaFila::requerido;
using namespace Qt::StringLiterals;

// The tempo is copied as an optional, so a song without one still has none here and aJson leaves
// its key out.
FilaCancion::FilaCancion(const Cancion& c)
    : id(c.id)
    , iglesia_id(c.iglesiaID)
    , titulo(c.titulo)
    , artista(c.artista)
    , tono(c.tono)
    , bpm(c.bpm)
    , compas(c.compas)
    , letra(c.letra)
    , spotify_url(c.spotifyURL)
    , youtube_url(c.youtubeURL)
    , genero(c.genero)
    , notas(c.notas)
    , etiquetas(c.etiquetas)
    , activa(c.activa) {}

FilaCancion FilaCancion::desdeJson(const QJsonObject& o) {
    // Read in column order, so the first bad column is the one reported.
    FilaCancion f;
    f.id = requerido<QString>(o, "id"_L1);
    f.iglesia_id = requerido<QString>(o, "iglesia_id"_L1);
    f.titulo = requerido<QString>(o, "titulo"_L1);
    f.artista = requerido<QString>(o, "artista"_L1);
    f.tono = requerido<QString>(o, "tono"_L1);
    // The one column of a song that may be missing.
    f.bpm = opcional<qint64>(o, "bpm"_L1);
    f.compas = requerido<QString>(o, "compas"_L1);
    f.letra = requerido<QString>(o, "letra"_L1);
    f.spotify_url = requerido<QString>(o, "spotify_url"_L1);
    f.youtube_url = requerido<QString>(o, "youtube_url"_L1);
    f.genero = requerido<QString>(o, "genero"_L1);
    f.notas = requerido<QString>(o, "notas"_L1);
    f.etiquetas = requerido<QStringList>(o, "etiquetas"_L1);
    f.activa = requerido<bool>(o, "activa"_L1);
    return f;
}

// Thirteen keys are written whatever their value, empty texts and lists included; "bpm" is the
// fourteenth.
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
    // With a tempo of 120 the object gains "bpm": 120; without one the key is missing, not null.
    // An upsert that must clear a stored tempo needs escrituraCancion, which writes the null.
    if (bpm) o.insert("bpm"_L1, *bpm);
    return o;
}

// The braces fill the struct by position, so this list must keep the order in which FilaEvento
// declares its fields. Swapping two neighbours of the same type, such as titulo and descripcion,
// would still compile and mix up the columns. Braced initialisers are evaluated left to right, so
// columns are also read in this order.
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

// Filled by position as well. Here the two archivo columns come before cantantes and
// responsable_id, whereas EscrituraItinerario declares them last, so the order of one cannot be
// copied to the other.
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

// The last two columns are optional because the insert body, EscrituraAsignacion, does not send
// them. equipo_id and rol_id have the same type, so only their position keeps them apart.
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

// Read across each line, then down, to match the field order. creado is required although
// EscrituraAnuncio never sends it: the backend supplies it.
FilaAnuncio FilaAnuncio::desdeJson(const QJsonObject& o) {
    return {requerido<QString>(o, "id"_L1),        requerido<QString>(o, "titulo"_L1),
            requerido<QString>(o, "contenido"_L1), opcional<QString>(o, "autor_id"_L1),
            requerido<QString>(o, "audiencia"_L1), opcional<QString>(o, "equipo_id"_L1),
            opcional<QString>(o, "evento_id"_L1),  requerido<bool>(o, "fijado"_L1),
            requerido<QDateTime>(o, "creado"_L1)};
}

// An event whose repeticion is an unknown word becomes a one-off event, and one with an unknown
// estado becomes a draft. Only the fallback reaches the Evento, not the word that was stored.
Evento FilaEvento::modelo() const {
    Evento e(id, iglesia_id, titulo, desdeCrudo<Evento::Tipo>(tipo).value_or(Evento::Tipo::otro),
             inicio, fin, lugar,
             desdeCrudo<Evento::Estado>(estado).value_or(Evento::Estado::borrador),
             desdeCrudo<Repeticion>(repeticion).value_or(Repeticion::ninguna), equipo_ids);
    // These values are not constructor arguments and are set afterwards. For the omitted dates,
    // "2024-05-12T00:00:00Z" is stored as "2024-05-12", a bare day key stays as it is, and a
    // missing column adds nothing.
    e.descripcion = descripcion;
    e.repetirHasta = repetir_hasta;
    e.padreID = padre_id;
    // A stored instant text starts with its day key; user-perceived characters, so a cut
    // never splits a surrogate pair or an accent.
    for (const QString& fecha : fechas_omitidas.value_or(QStringList()))
        e.fechasOmitidas.insert(primerosGrafemas(fecha, 10));
    return e;
}
