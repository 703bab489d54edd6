/*
 * Builds, compares, hashes and converts to and from JSON a record of texts, flags, a creation
 * instant and an audience. Equality and hashing walk the same ten fields, and aJson and desdeJson
 * use the same ten keys, so a new field has to be added to all four together. Reading yields a
 * whole record or nothing.
 */
#include "MusicCore/Anuncio.h"

#include "MusicCore/JsonEstricto.h"
#include "MusicCore/Valores.h"

// Leaves audiencia, equipoID, eventoID and avisar at their defaults; a caller that needs other
// values assigns them afterwards.
Anuncio::Anuncio(QString id_, QString titulo_, QString contenido_, std::optional<QString> autorID_,
                 bool fijado_, QDateTime creado_)
    : id(std::move(id_))
    , titulo(std::move(titulo_))
    , contenido(std::move(contenido_))
    , autorID(std::move(autorID_))
    , fijado(fijado_)
    , creado(std::move(creado_)) {}

QString crudo(Anuncio::Audiencia audiencia) {
    switch (audiencia) {
    case Anuncio::Audiencia::todos:
        return QStringLiteral("todos");
    case Anuncio::Audiencia::equipo:
        return QStringLiteral("equipo");
    case Anuncio::Audiencia::evento:
        return QStringLiteral("evento");
    }
    // Reached only by a value outside the enumeration, which gives a null string.
    return QString();
}

// QDateTime compares moments, so 12:00 UTC equals 13:00 at UTC+1.
bool operator==(const Anuncio& a, const Anuncio& b) {
    return mismoTexto(a.id, b.id) && mismoTexto(a.titulo, b.titulo) &&
           mismoTexto(a.contenido, b.contenido) && mismoTextoOpcional(a.autorID, b.autorID) &&
           a.audiencia == b.audiencia && mismoTextoOpcional(a.equipoID, b.equipoID) &&
           mismoTextoOpcional(a.eventoID, b.eventoID) && a.fijado == b.fijado &&
           a.creado == b.creado && a.avisar == b.avisar;
}

// Each step folds one field into h, starting from the seed. Equal records must hash alike, so a
// field left out of operator== must stay out of here too.
size_t qHash(const Anuncio& a, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, a.id);
    combinarHash(h, a.titulo);
    combinarHash(h, a.contenido);
    combinarHash(h, a.autorID);
    combinarHash(h, a.audiencia);
    combinarHash(h, a.equipoID);
    combinarHash(h, a.eventoID);
    combinarHash(h, a.fijado);
    combinarHash(h, a.creado);
    combinarHash(h, a.avisar);
    return h;
}

QJsonObject Anuncio::aJson() const {
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("titulo"), titulo},
                  {QStringLiteral("contenido"), contenido},
                  {QStringLiteral("audiencia"), crudo(audiencia)},
                  {QStringLiteral("fijado"), fijado},
                  {QStringLiteral("creado"), instanteATexto(creado)},
                  {QStringLiteral("avisar"), avisar}};
    // An unset optional leaves its key out instead of writing null; a set but empty text is still
    // written.
    if (autorID) o.insert(QStringLiteral("autorID"), *autorID);
    if (equipoID) o.insert(QStringLiteral("equipoID"), *equipoID);
    if (eventoID) o.insert(QStringLiteral("eventoID"), *eventoID);
    return o;
}

std::optional<Anuncio> Anuncio::desdeJson(const QJsonObject& objeto) {
    LectorJson l(objeto);
    Anuncio a;
    a.id = l.texto(QStringLiteral("id"));
    a.titulo = l.texto(QStringLiteral("titulo"));
    a.contenido = l.texto(QStringLiteral("contenido"));
    a.autorID = l.textoOpcional(QStringLiteral("autorID"));
    a.audiencia = l.enumeracion(QStringLiteral("audiencia"), Audiencia::todos);
    a.equipoID = l.textoOpcional(QStringLiteral("equipoID"));
    a.eventoID = l.textoOpcional(QStringLiteral("eventoID"));
    a.fijado = l.logico(QStringLiteral("fijado"));
    a.creado = l.instante(QStringLiteral("creado"));
    a.avisar = l.logico(QStringLiteral("avisar"));
    // One check after the last read covers them all, so any further field must be read above it.
    if (!l.ok()) return std::nullopt;
    return a;
}
