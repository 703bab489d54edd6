#include "MusicCore/Cancion.h"

#include "MusicCore/JsonEstricto.h"
#include "MusicCore/Valores.h"

#include <QJsonArray>

Cancion::Cancion(QString id_, QString iglesiaID_, QString titulo_, QString artista_, QString tono_,
                 std::optional<qint64> bpm_, QString genero_, QString letra_,
                 QStringList etiquetas_)
    : id(std::move(id_))
    , iglesiaID(std::move(iglesiaID_))
    , titulo(std::move(titulo_))
    , artista(std::move(artista_))
    , tono(std::move(tono_))
    , bpm(bpm_)
    , letra(std::move(letra_))
    , genero(std::move(genero_))
    , etiquetas(std::move(etiquetas_)) {}

bool operator==(const Cancion& a, const Cancion& b) {
    return mismoTexto(a.id, b.id) && mismoTexto(a.iglesiaID, b.iglesiaID) &&
           mismoTexto(a.titulo, b.titulo) && mismoTexto(a.artista, b.artista) &&
           mismoTexto(a.tono, b.tono) && a.bpm == b.bpm && mismoTexto(a.compas, b.compas) &&
           mismoTexto(a.letra, b.letra) && mismoTexto(a.spotifyURL, b.spotifyURL) &&
           mismoTexto(a.youtubeURL, b.youtubeURL) && mismoTexto(a.genero, b.genero) &&
           mismoTexto(a.notas, b.notas) && mismaListaDeTextos(a.etiquetas, b.etiquetas) &&
           a.activa == b.activa;
}

size_t qHash(const Cancion& c, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, c.id);
    combinarHash(h, c.iglesiaID);
    combinarHash(h, c.titulo);
    combinarHash(h, c.artista);
    combinarHash(h, c.tono);
    combinarHash(h, c.bpm);
    combinarHash(h, c.compas);
    combinarHash(h, c.letra);
    combinarHash(h, c.spotifyURL);
    combinarHash(h, c.youtubeURL);
    combinarHash(h, c.genero);
    combinarHash(h, c.notas);
    combinarHash(h, c.etiquetas);
    combinarHash(h, c.activa);
    return h;
}

QJsonObject Cancion::aJson() const {
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("iglesiaID"), iglesiaID},
                  {QStringLiteral("titulo"), titulo},
                  {QStringLiteral("artista"), artista},
                  {QStringLiteral("tono"), tono},
                  {QStringLiteral("compas"), compas},
                  {QStringLiteral("letra"), letra},
                  {QStringLiteral("spotifyURL"), spotifyURL},
                  {QStringLiteral("youtubeURL"), youtubeURL},
                  {QStringLiteral("genero"), genero},
                  {QStringLiteral("notas"), notas},
                  {QStringLiteral("etiquetas"), QJsonArray::fromStringList(etiquetas)},
                  {QStringLiteral("activa"), activa}};
    if (bpm) o.insert(QStringLiteral("bpm"), *bpm);
    return o;
}

std::optional<Cancion> Cancion::desdeJson(const QJsonObject& objeto) {
    LectorJson l(objeto);
    Cancion c;
    c.id = l.texto(QStringLiteral("id"));
    c.iglesiaID = l.texto(QStringLiteral("iglesiaID"));
    c.titulo = l.texto(QStringLiteral("titulo"));
    c.artista = l.texto(QStringLiteral("artista"));
    c.tono = l.texto(QStringLiteral("tono"));
    c.bpm = l.enteroOpcional(QStringLiteral("bpm"));
    c.compas = l.texto(QStringLiteral("compas"));
    c.letra = l.texto(QStringLiteral("letra"));
    c.spotifyURL = l.texto(QStringLiteral("spotifyURL"));
    c.youtubeURL = l.texto(QStringLiteral("youtubeURL"));
    c.genero = l.texto(QStringLiteral("genero"));
    c.notas = l.texto(QStringLiteral("notas"));
    c.etiquetas = l.textos(QStringLiteral("etiquetas"));
    c.activa = l.logico(QStringLiteral("activa"));
    if (!l.ok()) return std::nullopt;
    return c;
}
