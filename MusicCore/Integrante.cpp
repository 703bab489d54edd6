#include "MusicCore/Integrante.h"

#include "MusicCore/JsonEstricto.h"
#include "MusicCore/Valores.h"

Integrante::Integrante(QString equipoID_, QString miembroID_, bool esLider_)
    : equipoID(std::move(equipoID_))
    , miembroID(std::move(miembroID_))
    , esLider(esLider_) {}

bool operator==(const Integrante& a, const Integrante& b) {
    return mismoTexto(a.equipoID, b.equipoID) && mismoTexto(a.miembroID, b.miembroID) &&
           a.esLider == b.esLider;
}

size_t qHash(const Integrante& i, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, i.equipoID);
    combinarHash(h, i.miembroID);
    combinarHash(h, i.esLider);
    return h;
}

QJsonObject Integrante::aJson() const {
    return QJsonObject{{QStringLiteral("equipoID"), equipoID},
                       {QStringLiteral("miembroID"), miembroID},
                       {QStringLiteral("esLider"), esLider}};
}

std::optional<Integrante> Integrante::desdeJson(const QJsonObject& objeto) {
    LectorJson l(objeto);
    Integrante i;
    i.equipoID = l.texto(QStringLiteral("equipoID"));
    i.miembroID = l.texto(QStringLiteral("miembroID"));
    i.esLider = l.logico(QStringLiteral("esLider"));
    if (!l.ok()) return std::nullopt;
    return i;
}
