#include "MusicData/AsistenteCanciones.h"

#include "MusicCore/Valores.h"
#include "MusicData/LecturaFila.h"

using LecturaFila::opcional;
using LecturaFila::requerido;

AjustesClaude AjustesClaude::desdeJson(const QJsonObject& o) {
    AjustesClaude a;
    a.claveFin = requerido<QString>(o, QLatin1StringView("clave_fin"));
    a.usos = requerido<qint64>(o, QLatin1StringView("usos"));
    a.error = opcional<QString>(o, QLatin1StringView("error"));
    return a;
}

PropuestaCancion PropuestaCancion::desdeJson(const QJsonObject& o) {
    PropuestaCancion p;
    p.encontrada = requerido<bool>(o, QLatin1StringView("encontrada"));
    p.titulo = requerido<QString>(o, QLatin1StringView("titulo"));
    p.artista = requerido<QString>(o, QLatin1StringView("artista"));
    p.tono = requerido<QString>(o, QLatin1StringView("tono"));
    p.bpm = opcional<qint64>(o, QLatin1StringView("bpm"));
    p.compas = requerido<QString>(o, QLatin1StringView("compas"));
    p.genero = requerido<QString>(o, QLatin1StringView("genero"));
    p.etiquetas = requerido<QList<QString>>(o, QLatin1StringView("etiquetas"));
    p.letra = requerido<QString>(o, QLatin1StringView("letra"));
    p.notas = requerido<QString>(o, QLatin1StringView("notas"));
    p.youtubeURL = requerido<QString>(o, QLatin1StringView("youtube_url"));
    p.spotifyURL = requerido<QString>(o, QLatin1StringView("spotify_url"));
    return p;
}

bool operator==(const AjustesClaude& a, const AjustesClaude& b) {
    return mismoTexto(a.claveFin, b.claveFin) && a.usos == b.usos &&
           mismoTextoOpcional(a.error, b.error);
}

bool operator==(const PropuestaCancion& a, const PropuestaCancion& b) {
    return a.encontrada == b.encontrada && mismoTexto(a.titulo, b.titulo) &&
           mismoTexto(a.artista, b.artista) && mismoTexto(a.tono, b.tono) && a.bpm == b.bpm &&
           mismoTexto(a.compas, b.compas) && mismoTexto(a.genero, b.genero) &&
           mismaListaDeTextos(a.etiquetas, b.etiquetas) && mismoTexto(a.letra, b.letra) &&
           mismoTexto(a.notas, b.notas) && mismoTexto(a.youtubeURL, b.youtubeURL) &&
           mismoTexto(a.spotifyURL, b.spotifyURL);
}
