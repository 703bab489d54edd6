#include "MusicCore/DatosIglesia.h"

#include "MusicCore/Texto.h"
#include "MusicCore/Valores.h"

DatosIglesia::DatosIglesia(Iglesia iglesia_, QString yo_)
    : iglesia(std::move(iglesia_))
    , yo(std::move(yo_)) {}

std::optional<Miembro> DatosIglesia::miembro(const QString& id) const {
    for (const Miembro& m : miembros)
        if (mismoTexto(m.id, id)) return m;
    return std::nullopt;
}

namespace {

QMap<QString, QSet<QString>> canonicos(const QMap<QString, QSet<QString>>& roles) {
    QMap<QString, QSet<QString>> salida;
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        QSet<QString>& ids = salida[it.key().normalized(QString::NormalizationForm_C)];
        for (const QString& id : it.value())
            ids.insert(id.normalized(QString::NormalizationForm_C));
    }
    return salida;
}

} // namespace

bool operator==(const DatosIglesia& a, const DatosIglesia& b) {
    // The plain comparison first: a reload mostly brings the same texts back.
    return a.iglesia == b.iglesia && mismoTexto(a.yo, b.yo) && a.miembros == b.miembros &&
           a.equipos == b.equipos && a.integrantes == b.integrantes && a.roles == b.roles &&
           (a.miembroRoles == b.miembroRoles ||
            canonicos(a.miembroRoles) == canonicos(b.miembroRoles)) &&
           a.canciones == b.canciones && mismaListaDeTextos(a.generos, b.generos) &&
           a.eventos == b.eventos && a.itinerario == b.itinerario &&
           a.asignaciones == b.asignaciones && a.anuncios == b.anuncios;
}
