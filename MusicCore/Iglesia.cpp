#include "MusicCore/Iglesia.h"

#include "MusicCore/JsonEstricto.h"
#include "MusicCore/Valores.h"

Iglesia::Iglesia(QString id_, QString nombre_)
    : id(std::move(id_))
    , nombre(std::move(nombre_)) {}

bool operator==(const Iglesia& a, const Iglesia& b) {
    return mismoTexto(a.id, b.id) && mismoTexto(a.nombre, b.nombre) &&
           mismoTexto(a.zonaHoraria, b.zonaHoraria) &&
           mismoTexto(a.codigoSolicitud, b.codigoSolicitud) && a.correosActivos == b.correosActivos;
}

size_t qHash(const Iglesia& i, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, i.id);
    combinarHash(h, i.nombre);
    combinarHash(h, i.zonaHoraria);
    combinarHash(h, i.codigoSolicitud);
    combinarHash(h, i.correosActivos);
    return h;
}

QJsonObject Iglesia::aJson() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("nombre"), nombre},
                       {QStringLiteral("zonaHoraria"), zonaHoraria},
                       {QStringLiteral("codigoSolicitud"), codigoSolicitud},
                       {QStringLiteral("correosActivos"), correosActivos}};
}

std::optional<Iglesia> Iglesia::desdeJson(const QJsonObject& objeto) {
    LectorJson l(objeto);
    Iglesia i;
    i.id = l.texto(QStringLiteral("id"));
    i.nombre = l.texto(QStringLiteral("nombre"));
    i.zonaHoraria = l.texto(QStringLiteral("zonaHoraria"));
    i.codigoSolicitud = l.texto(QStringLiteral("codigoSolicitud"));
    i.correosActivos = l.logico(QStringLiteral("correosActivos"));
    if (!l.ok()) return std::nullopt;
    return i;
}
