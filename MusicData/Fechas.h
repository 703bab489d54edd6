#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QTimeZone>

struct Evento;

#include <optional>

// The text forms of instants and days on the wire. Pure functions: nothing is cached, so
// concurrent use is safe and the computer's zone is read at every call where it matters
// (unless a ZonaDeLectura names it).
namespace Fechas {

// "yyyy-MM-ddTHH:mm:ss.zzzZ" in UTC, always three fraction digits.
QString momento(const QDateTime& instante);

// "yyyy-MM-ddTHH:mm:ssZ" in UTC (the notice time of an assignment).
QString momentoSinFraccion(const QDateTime& instante);

// The day key "yyyy-MM-dd" of the day on which the instant falls in `zona`.
QString dia(const QDateTime& instante, const QTimeZone& zona = QTimeZone::systemTimeZone());

// Reads an internet date-time with or without fraction (zone "Z" or "+hh:mm"/"-hh:mm"), or a
// bare "yyyy-MM-dd" day (the start of that day in `zona`). Anything else is absent. The
// result is in UTC.
std::optional<QDateTime> leer(const QString& texto,
                              const QTimeZone& zona = QTimeZone::systemTimeZone());

// The date rule of row decoding: the value must be a JSON string that `leer` accepts. Another
// JSON type throws a type error; an unreadable text throws "Fecha: " followed by the text.
// Throws ErrorLectura.
QDateTime decodificador(const QJsonValue& valor);

// While one lives on a thread, decodificador on that thread reads bare days in its zone instead
// of looking the computer's zone up for every date: a load reads the zone once. Scopes nest.
class ZonaDeLectura {
public:
    explicit ZonaDeLectura(QTimeZone zona);
    ~ZonaDeLectura();
    ZonaDeLectura(const ZonaDeLectura&) = delete;
    ZonaDeLectura& operator=(const ZonaDeLectura&) = delete;

private:
    QTimeZone zona_;
    const QTimeZone* anterior_;
};

} // namespace Fechas

// The start of the occurrence stored under a day key: that day at the full local clock time
// (hours to milliseconds) of the event's start, in `zona`, through the same resolver as the
// expansion of series, so that it equals the occurrence's own key. Absent when either is
// absent or no such instant exists.
std::optional<QDateTime> fechaInstancia(const std::optional<QDateTime>& dia, const Evento* evento,
                                        const QTimeZone& zona = QTimeZone::systemTimeZone());
