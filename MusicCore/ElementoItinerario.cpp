#include "MusicCore/ElementoItinerario.h"

#include "MusicCore/Valores.h"

ElementoItinerario::ElementoItinerario(QString id_, QString eventoID_, double orden_, Tipo tipo_,
                                       QString titulo_, std::optional<QString> padreID_,
                                       std::optional<QString> cancionID_, QString tono_,
                                       std::optional<qint64> duracionMin_, QStringList cantantes_,
                                       std::optional<QString> responsableID_)
    : id(std::move(id_))
    , eventoID(std::move(eventoID_))
    , padreID(std::move(padreID_))
    , orden(orden_)
    , tipo(tipo_)
    , titulo(std::move(titulo_))
    , cancionID(std::move(cancionID_))
    , tono(std::move(tono_))
    , duracionMin(duracionMin_)
    , cantantes(std::move(cantantes_))
    , responsableID(std::move(responsableID_)) {}

QString crudo(ElementoItinerario::Tipo tipo) {
    using T = ElementoItinerario::Tipo;
    switch (tipo) {
    case T::seccion:
        return QStringLiteral("seccion");
    case T::cancion:
        return QStringLiteral("cancion");
    case T::mensaje:
        return QStringLiteral("mensaje");
    case T::oracion:
        return QStringLiteral("oracion");
    case T::anuncio:
        return QStringLiteral("anuncio");
    case T::otro:
        return QStringLiteral("otro");
    }
    return QString();
}

QString nombre(ElementoItinerario::Tipo tipo) {
    using T = ElementoItinerario::Tipo;
    switch (tipo) {
    case T::seccion:
        return QStringLiteral("Secci\u00F3n");
    case T::cancion:
        return QStringLiteral("Canci\u00F3n");
    case T::mensaje:
        return QStringLiteral("Mensaje");
    case T::oracion:
        return QStringLiteral("Oraci\u00F3n");
    case T::anuncio:
        return QStringLiteral("Anuncio");
    case T::otro:
        return QStringLiteral("Otro");
    }
    return QString();
}

QString simbolo(ElementoItinerario::Tipo tipo) {
    using T = ElementoItinerario::Tipo;
    switch (tipo) {
    case T::seccion:
        return QStringLiteral("folder");
    case T::cancion:
        return QStringLiteral("music.note");
    case T::mensaje:
        return QStringLiteral("book.closed");
    case T::oracion:
        return QStringLiteral("hands.sparkles");
    case T::anuncio:
        return QStringLiteral("megaphone");
    case T::otro:
        return QStringLiteral("circle.dashed");
    }
    return QString();
}

bool operator==(const ElementoItinerario& a, const ElementoItinerario& b) {
    return mismoTexto(a.id, b.id) && mismoTexto(a.eventoID, b.eventoID) &&
           a.fechaInstancia == b.fechaInstancia && mismoTextoOpcional(a.padreID, b.padreID) &&
           a.orden == b.orden && a.tipo == b.tipo && mismoTexto(a.titulo, b.titulo) &&
           mismoTextoOpcional(a.cancionID, b.cancionID) && mismoTexto(a.tono, b.tono) &&
           a.duracionMin == b.duracionMin && mismoTexto(a.notas, b.notas) &&
           mismoTextoOpcional(a.archivoNombre, b.archivoNombre) &&
           mismoTextoOpcional(a.archivoRuta, b.archivoRuta) &&
           mismaListaDeTextos(a.cantantes, b.cantantes) &&
           mismoTextoOpcional(a.responsableID, b.responsableID);
}

size_t qHash(const ElementoItinerario& e, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, e.id);
    combinarHash(h, e.eventoID);
    combinarHash(h, e.fechaInstancia);
    combinarHash(h, e.padreID);
    combinarHash(h, e.orden);
    combinarHash(h, e.tipo);
    combinarHash(h, e.titulo);
    combinarHash(h, e.cancionID);
    combinarHash(h, e.tono);
    combinarHash(h, e.duracionMin);
    combinarHash(h, e.notas);
    combinarHash(h, e.archivoNombre);
    combinarHash(h, e.archivoRuta);
    combinarHash(h, e.cantantes);
    combinarHash(h, e.responsableID);
    return h;
}
