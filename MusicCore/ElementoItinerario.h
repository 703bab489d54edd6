#pragma once

#include "MusicCore/Enumeracion.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One line of the order of service of one date of an event.
struct ElementoItinerario {
    enum class Tipo { seccion, cancion, mensaje, oracion, anuncio, otro };

    QString id;
    QString eventoID;
    // The date's key (Instancia::fechaInstancia): absent for a one-off event and the first date.
    std::optional<QDateTime> fechaInstancia;
    std::optional<QString> padreID;
    double orden = 0;
    Tipo tipo = Tipo::otro;
    QString titulo;
    std::optional<QString> cancionID;
    // Empty means the song's own key.
    QString tono;
    std::optional<qint64> duracionMin;
    QString notas;
    std::optional<QString> archivoNombre;
    std::optional<QString> archivoRuta;
    QStringList cantantes;
    std::optional<QString> responsableID;

    ElementoItinerario() = default;
    // The date, notes and attachment always take their defaults here.
    ElementoItinerario(QString id, QString eventoID, double orden, Tipo tipo, QString titulo,
                       std::optional<QString> padreID, std::optional<QString> cancionID,
                       QString tono, std::optional<qint64> duracionMin, QStringList cantantes,
                       std::optional<QString> responsableID);
};

template <> struct CasosDe<ElementoItinerario::Tipo> {
    using T = ElementoItinerario::Tipo;
    static constexpr std::array todos{T::seccion, T::cancion, T::mensaje,
                                      T::oracion, T::anuncio, T::otro};
};

QString crudo(ElementoItinerario::Tipo tipo);
QString nombre(ElementoItinerario::Tipo tipo);
QString simbolo(ElementoItinerario::Tipo tipo);

bool operator==(const ElementoItinerario& a, const ElementoItinerario& b);
size_t qHash(const ElementoItinerario& elemento, size_t semilla = 0);
