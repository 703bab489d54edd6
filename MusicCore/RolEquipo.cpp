#include "MusicCore/RolEquipo.h"

#include "MusicCore/JsonEstricto.h"
#include "MusicCore/Valores.h"

#include <QJsonArray>

#include <algorithm>

RolEquipo::RolEquipo(QString id_, QString equipoID_, QString nombre_, std::optional<qint64> maximo_)
    : id(std::move(id_))
    , equipoID(std::move(equipoID_))
    , nombre(std::move(nombre_))
    , maximo(maximo_) {}

bool RolEquipo::combina(const QString& otroID) const {
    if (mismoTexto(otroID, id)) return true;
    return std::any_of(combinables.begin(), combinables.end(),
                       [&](const QString& c) { return mismoTexto(c, otroID); });
}

bool operator==(const RolEquipo& a, const RolEquipo& b) {
    return mismoTexto(a.id, b.id) && mismoTexto(a.equipoID, b.equipoID) &&
           mismoTexto(a.nombre, b.nombre) && mismoTexto(a.color, b.color) && a.maximo == b.maximo &&
           mismaListaDeTextos(a.combinables, b.combinables);
}

size_t qHash(const RolEquipo& r, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, r.id);
    combinarHash(h, r.equipoID);
    combinarHash(h, r.nombre);
    combinarHash(h, r.color);
    combinarHash(h, r.maximo);
    combinarHash(h, r.combinables);
    return h;
}

QJsonObject RolEquipo::aJson() const {
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("equipoID"), equipoID},
                  {QStringLiteral("nombre"), nombre},
                  {QStringLiteral("color"), color},
                  {QStringLiteral("combinables"), QJsonArray::fromStringList(combinables)}};
    if (maximo) o.insert(QStringLiteral("maximo"), *maximo);
    return o;
}

std::optional<RolEquipo> RolEquipo::desdeJson(const QJsonObject& objeto) {
    LectorJson l(objeto);
    RolEquipo r;
    r.id = l.texto(QStringLiteral("id"));
    r.equipoID = l.texto(QStringLiteral("equipoID"));
    r.nombre = l.texto(QStringLiteral("nombre"));
    r.color = l.texto(QStringLiteral("color"));
    r.maximo = l.enteroOpcional(QStringLiteral("maximo"));
    r.combinables = l.textos(QStringLiteral("combinables"));
    if (!l.ok()) return std::nullopt;
    return r;
}
