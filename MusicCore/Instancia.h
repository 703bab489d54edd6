#pragma once

#include "MusicCore/Evento.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One dated occurrence of an event.
struct Instancia {
    Evento evento;
    QDateTime fecha;

    Instancia() = default;
    Instancia(Evento evento, QDateTime fecha);

    // The event id, "@", and the start in whole seconds since 1970 (truncated toward zero).
    QString id() const;
    // The start plus the elapsed length of the event's first date; absent without an end.
    std::optional<QDateTime> fin() const;
    // The key of this date's order of service and assignments: absent for a one-off event and
    // for the first date of a series, otherwise the start itself.
    std::optional<QDateTime> fechaInstancia() const;
};

bool operator==(const Instancia& a, const Instancia& b);
size_t qHash(const Instancia& instancia, size_t semilla = 0);
