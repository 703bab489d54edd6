#pragma once

#include "MusicCore/Enumeracion.h"
#include "MusicCore/Repeticion.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

struct Instancia;

// One planned gathering or, when it repeats, the whole series of its dates.
struct Evento {
    enum class Tipo { servicio, ensayo, junta, especial, otro };
    enum class Estado { borrador, publicado, cancelado, completado };

    QString id;
    QString iglesiaID;
    QString titulo;
    QString descripcion;
    Tipo tipo = Tipo::servicio;
    QDateTime inicio;
    std::optional<QDateTime> fin;
    QString lugar;
    Estado estado = Estado::borrador;
    Repeticion repeticion = Repeticion::ninguna;
    // Only its local calendar day counts: the series ends at 23:59:59 of that day.
    std::optional<QDateTime> repetirHasta;
    QStringList equipoIDs;
    std::optional<QString> padreID;
    // Day keys ("yyyy-MM-dd") of dates split off the series.
    QSet<QString> fechasOmitidas;

    Evento() = default;
    Evento(QString id, QString iglesiaID, QString titulo, Tipo tipo, QDateTime inicio,
           std::optional<QDateTime> fin, QString lugar, Estado estado, Repeticion repeticion,
           QStringList equipoIDs);

    // The occurrences whose start lies from the start of `desde`'s local day to `hasta`, both
    // inclusive, in ascending order. Calendar arithmetic happens in `zona`; never fails.
    QList<Instancia> instancias(const QDateTime& desde, const QDateTime& hasta,
                                const QTimeZone& zona) const;

    // The "yyyy-MM-dd" key of the local day of `instante` in `zona` (0 for what is unknown).
    static QString dia(const QDateTime& instante, const QTimeZone& zona);
};

template <> struct CasosDe<Evento::Tipo> {
    static constexpr std::array todos{Evento::Tipo::servicio, Evento::Tipo::ensayo,
                                      Evento::Tipo::junta, Evento::Tipo::especial,
                                      Evento::Tipo::otro};
};

template <> struct CasosDe<Evento::Estado> {
    static constexpr std::array todos{Evento::Estado::borrador, Evento::Estado::publicado,
                                      Evento::Estado::cancelado, Evento::Estado::completado};
};

QString crudo(Evento::Tipo tipo);
QString nombre(Evento::Tipo tipo);
QString simbolo(Evento::Tipo tipo);
QString crudo(Evento::Estado estado);
QString nombre(Evento::Estado estado);

bool operator==(const Evento& a, const Evento& b);
size_t qHash(const Evento& evento, size_t semilla = 0);

// Occurrences come with events: whoever expands an event needs the type of its result.
#include "MusicCore/Instancia.h"
