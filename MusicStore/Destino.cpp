// Sections and navigation targets.

#include "MusicStore/Destino.h"

#include "MusicCore/Valores.h"

QString crudo(Seccion seccion) {
    switch (seccion) {
    case Seccion::inicio:
        return QStringLiteral("inicio");
    case Seccion::eventos:
        return QStringLiteral("eventos");
    case Seccion::calendario:
        return QStringLiteral("calendario");
    case Seccion::canciones:
        return QStringLiteral("canciones");
    case Seccion::equipos:
        return QStringLiteral("equipos");
    case Seccion::personas:
        return QStringLiteral("personas");
    }
    // Reached only by a value outside the six sections. The switch has no default, so compilers
    // that check enum switches can point out a section added without its text.
    return {};
}

QString nombre(Seccion seccion) {
    switch (seccion) {
    case Seccion::inicio:
        return QStringLiteral("Inicio");
    case Seccion::eventos:
        return QStringLiteral("Eventos");
    case Seccion::calendario:
        return QStringLiteral("Calendario");
    case Seccion::canciones:
        return QStringLiteral("Canciones");
    case Seccion::equipos:
        return QStringLiteral("Equipos");
    case Seccion::personas:
        return QStringLiteral("Personas");
    }
    return {};
}

QString simbolo(Seccion seccion) {
    switch (seccion) {
    case Seccion::inicio:
        return QStringLiteral("house");
    case Seccion::eventos:
        return QStringLiteral("calendar.badge.clock");
    case Seccion::calendario:
        return QStringLiteral("calendar");
    case Seccion::canciones:
        return QStringLiteral("music.note.list");
    case Seccion::equipos:
        return QStringLiteral("person.3");
    case Seccion::personas:
        return QStringLiteral("person.crop.circle");
    }
    return {};
}

// Hashes the raw text rather than the enum's number, so the result does not depend on the position
// of a section in the enum.
size_t qHash(Seccion seccion, size_t semilla) {
    return hashTexto(crudo(seccion), semilla);
}

// Like the other factories, fills only the case and its payload. The remaining fields keep their
// defaults, and neither equality nor the hash reads them.
Destino Destino::aInstancia(Instancia instancia) {
    Destino d;
    d.caso = Caso::instancia;
    d.instancia = std::move(instancia);
    return d;
}

Destino Destino::aCancion(QString id, std::optional<QString> tono) {
    Destino d;
    d.caso = Caso::cancion;
    d.id = std::move(id);
    d.tono = std::move(tono);
    return d;
}

// Carries the same payload as a person's target; only the case tells the two apart.
Destino Destino::aEquipo(QString id) {
    Destino d;
    d.caso = Caso::equipo;
    d.id = std::move(id);
    return d;
}

Destino Destino::aPersona(QString id) {
    Destino d;
    d.caso = Caso::persona;
    d.id = std::move(id);
    return d;
}

// The case is compared first, so a team and a person with the same id are different targets. An
// occurrence opened with an older copy of its event can differ from a fresh one, so code that
// looks for any route to an event has to match by event id instead.
bool operator==(const Destino& a, const Destino& b) {
    if (a.caso != b.caso) return false;
    switch (a.caso) {
    case Destino::Caso::instancia:
        return a.instancia == b.instancia;
    case Destino::Caso::cancion:
        return mismoTexto(a.id, b.id) && mismoTextoOpcional(a.tono, b.tono);
    case Destino::Caso::equipo:
    case Destino::Caso::persona:
        return mismoTexto(a.id, b.id);
    }
    return false;
}

// Mixes in just the fields that operator== compares for the case, as equal targets must give equal
// hashes. A field added to one function has to be added to the other.
size_t qHash(const Destino& destino, size_t semilla) {
    size_t h = semilla;
    // The case goes in first, so that a team and a person sharing an id normally land on different
    // hashes.
    combinarHash(h, qint64(destino.caso));
    switch (destino.caso) {
    case Destino::Caso::instancia:
        mezclarHash(h, qHash(destino.instancia));
        break;
    case Destino::Caso::cancion:
        combinarHash(h, destino.id);
        combinarHash(h, destino.tono);
        break;
    case Destino::Caso::equipo:
    case Destino::Caso::persona:
        combinarHash(h, destino.id);
        break;
    }
    return h;
}
