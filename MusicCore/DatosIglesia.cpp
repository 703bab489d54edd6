#include "MusicCore/DatosIglesia.h"

#include "MusicCore/Texto.h"

DatosIglesia::DatosIglesia(Iglesia iglesia_, QString yo_)
    : iglesia(std::move(iglesia_))
    , yo(std::move(yo_)) {}

std::optional<Miembro> DatosIglesia::miembro(const QString& id) const {
    for (const Miembro& m : miembros)
        if (mismoTexto(m.id, id)) return m;
    return std::nullopt;
}
