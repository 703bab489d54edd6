#include "MusicCore/Equipo.h"

#include "MusicCore/JsonEstricto.h"
#include "MusicCore/Valores.h"

Equipo::Equipo(QString id_, QString iglesiaID_, QString nombre_, QString color_, QString icono_,
               QString descripcion_)
    : id(std::move(id_))
    , iglesiaID(std::move(iglesiaID_))
    , nombre(std::move(nombre_))
    , descripcion(std::move(descripcion_))
    , color(std::move(color_))
    , icono(std::move(icono_)) {}

bool operator==(const Equipo& a, const Equipo& b) {
    return mismoTexto(a.id, b.id) && mismoTexto(a.iglesiaID, b.iglesiaID) &&
           mismoTexto(a.nombre, b.nombre) && mismoTexto(a.descripcion, b.descripcion) &&
           mismoTexto(a.color, b.color) && mismoTexto(a.icono, b.icono) && a.activo == b.activo &&
           a.orden == b.orden;
}

size_t qHash(const Equipo& e, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, e.id);
    combinarHash(h, e.iglesiaID);
    combinarHash(h, e.nombre);
    combinarHash(h, e.descripcion);
    combinarHash(h, e.color);
    combinarHash(h, e.icono);
    combinarHash(h, e.activo);
    combinarHash(h, e.orden);
    return h;
}

QJsonObject Equipo::aJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},         {QStringLiteral("iglesiaID"), iglesiaID},
        {QStringLiteral("nombre"), nombre}, {QStringLiteral("descripcion"), descripcion},
        {QStringLiteral("color"), color},   {QStringLiteral("icono"), icono},
        {QStringLiteral("activo"), activo}, {QStringLiteral("orden"), orden}};
}

std::optional<Equipo> Equipo::desdeJson(const QJsonObject& objeto) {
    LectorJson l(objeto);
    Equipo e;
    e.id = l.texto(QStringLiteral("id"));
    e.iglesiaID = l.texto(QStringLiteral("iglesiaID"));
    e.nombre = l.texto(QStringLiteral("nombre"));
    e.descripcion = l.texto(QStringLiteral("descripcion"));
    e.color = l.texto(QStringLiteral("color"));
    e.icono = l.texto(QStringLiteral("icono"));
    e.activo = l.logico(QStringLiteral("activo"));
    e.orden = l.real(QStringLiteral("orden"));
    if (!l.ok()) return std::nullopt;
    return e;
}
