#include "MusicCore/Evento.h"

#include "MusicCore/Valores.h"

Evento::Evento(QString id_, QString iglesiaID_, QString titulo_, Tipo tipo_, QDateTime inicio_,
               std::optional<QDateTime> fin_, QString lugar_, Estado estado_,
               Repeticion repeticion_, QStringList equipoIDs_)
    : id(std::move(id_))
    , iglesiaID(std::move(iglesiaID_))
    , titulo(std::move(titulo_))
    , tipo(tipo_)
    , inicio(std::move(inicio_))
    , fin(std::move(fin_))
    , lugar(std::move(lugar_))
    , estado(estado_)
    , repeticion(repeticion_)
    , equipoIDs(std::move(equipoIDs_)) {}

// Display names of kinds and states are their raw values with the first letter capitalised.
static QString capitalizado(const QString& crudo) {
    return crudo.isEmpty() ? crudo : crudo.left(1).toUpper() + crudo.mid(1);
}

QString crudo(Evento::Tipo tipo) {
    switch (tipo) {
    case Evento::Tipo::servicio:
        return QStringLiteral("servicio");
    case Evento::Tipo::ensayo:
        return QStringLiteral("ensayo");
    case Evento::Tipo::junta:
        return QStringLiteral("junta");
    case Evento::Tipo::especial:
        return QStringLiteral("especial");
    case Evento::Tipo::otro:
        return QStringLiteral("otro");
    }
    return QString();
}

QString nombre(Evento::Tipo tipo) {
    return capitalizado(crudo(tipo));
}

QString simbolo(Evento::Tipo tipo) {
    switch (tipo) {
    case Evento::Tipo::servicio:
        return QStringLiteral("building.columns");
    case Evento::Tipo::ensayo:
        return QStringLiteral("music.mic");
    case Evento::Tipo::junta:
        return QStringLiteral("person.3");
    case Evento::Tipo::especial:
        return QStringLiteral("sparkles");
    case Evento::Tipo::otro:
        return QStringLiteral("calendar");
    }
    return QString();
}

QString crudo(Evento::Estado estado) {
    switch (estado) {
    case Evento::Estado::borrador:
        return QStringLiteral("borrador");
    case Evento::Estado::publicado:
        return QStringLiteral("publicado");
    case Evento::Estado::cancelado:
        return QStringLiteral("cancelado");
    case Evento::Estado::completado:
        return QStringLiteral("completado");
    }
    return QString();
}

QString nombre(Evento::Estado estado) {
    return capitalizado(crudo(estado));
}

bool operator==(const Evento& a, const Evento& b) {
    return mismoTexto(a.id, b.id) && mismoTexto(a.iglesiaID, b.iglesiaID) &&
           mismoTexto(a.titulo, b.titulo) && mismoTexto(a.descripcion, b.descripcion) &&
           a.tipo == b.tipo && a.inicio == b.inicio && a.fin == b.fin &&
           mismoTexto(a.lugar, b.lugar) && a.estado == b.estado && a.repeticion == b.repeticion &&
           a.repetirHasta == b.repetirHasta && mismaListaDeTextos(a.equipoIDs, b.equipoIDs) &&
           mismoTextoOpcional(a.padreID, b.padreID) &&
           mismoConjuntoDeTextos(a.fechasOmitidas, b.fechasOmitidas);
}

size_t qHash(const Evento& e, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, e.id);
    combinarHash(h, e.iglesiaID);
    combinarHash(h, e.titulo);
    combinarHash(h, e.descripcion);
    combinarHash(h, e.tipo);
    combinarHash(h, e.inicio);
    combinarHash(h, e.fin);
    combinarHash(h, e.lugar);
    combinarHash(h, e.estado);
    combinarHash(h, e.repeticion);
    combinarHash(h, e.repetirHasta);
    combinarHash(h, e.equipoIDs);
    combinarHash(h, e.padreID);
    combinarHash(h, e.fechasOmitidas);
    return h;
}
