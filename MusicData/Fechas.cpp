/*
 * Converts between QDateTime values and their text on the wire. Writing normalises the instant to
 * UTC first; reading accepts one of two strict patterns and gives a UTC instant or nothing. Row
 * decoding enters through decodificador, which turns a failed reading into ErrorLectura. Its zone
 * for bare days comes from a thread-local pointer that the innermost ZonaDeLectura sets and its
 * destructor puts back.
 */
#include "MusicData/Fechas.h"

#include "MusicCore/Calendario.h"
#include "MusicCore/Evento.h"
#include "MusicData/ErrorMusic.h"

#include <QRegularExpression>

namespace Fechas {

QString momento(const QDateTime& instante) {
    return instante.toUTC().toString(Qt::ISODateWithMs);
}

QString momentoSinFraccion(const QDateTime& instante) {
    return instante.toUTC().toString(Qt::ISODate);
}

QString dia(const QDateTime& instante, const QTimeZone& zona) {
    return Evento::dia(instante, zona);
}

std::optional<QDateTime> leer(const QString& texto, const QTimeZone& zona) {
    // Qt's own ISO reader also takes texts without a zone (as local time) and other loose
    // forms, so the shape is checked here first.
    static const QRegularExpression momentoIso(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{1,9}))?"
        "(?:(Z)|([+-])([0-9]{2}):([0-9]{2}))$"));
    static const QRegularExpression diaIso(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));

    if (const auto m = momentoIso.match(texto); m.hasMatch()) {
        const QDate fecha(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // Fractions beyond milliseconds (PostgREST sends microseconds) are cut, not rounded.
        const int milis =
            m.capturedLength(7) ? m.captured(7).left(3).leftJustified(3, u'0').toInt() : 0;
        // Padding to three digits makes ".5" count as 500 ms, not 5; ".123456" becomes 123 ms.
        const QTime hora(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                         milis);
        // The pattern checks digits only; month 13, 30 February or second 60 are turned away here.
        if (!fecha.isValid() || !hora.isValid()) return std::nullopt;
        qint64 desfase = 0;
        if (!m.capturedLength(8)) {
            const int horas = m.captured(10).toInt();
            const int minutos = m.captured(11).toInt();
            if (horas > 23 || minutos > 59) return std::nullopt;
            desfase = (horas * 60 + minutos) * 60;
            if (m.captured(9) == QLatin1String("-")) desfase = -desfase;
        }
        // The offset is local time minus UTC, so it is subtracted: 10:00:00-05:00 gives desfase
        // -18000, and adding 18000 s yields 15:00:00 UTC.
        return QDateTime(fecha, hora, Qt::UTC).addSecs(-desfase);
    }
    if (const auto m = diaIso.match(texto); m.hasMatch()) {
        const QDate fecha(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!fecha.isValid()) return std::nullopt;
        // startOfDay gives the first instant the day has in the zone, which is later than 00:00
        // where a clock change skips midnight.
        const QDateTime inicio = fecha.startOfDay(zona);
        if (!inicio.isValid()) return std::nullopt;
        return inicio.toUTC();
    }
    return std::nullopt;
}

namespace {
// Null while no scope is alive on this thread; decodificador then uses the default zone of leer.
thread_local const QTimeZone* zonaDeLectura = nullptr;
} // namespace

ZonaDeLectura::ZonaDeLectura(QTimeZone zona)
    : zona_(std::move(zona))
    , anterior_(zonaDeLectura) {
    // The pointer refers to this object's own member, so scopes on a thread must end in reverse
    // order of their creation.
    zonaDeLectura = &zona_;
}

ZonaDeLectura::~ZonaDeLectura() {
    zonaDeLectura = anterior_;
}

QDateTime decodificador(const QJsonValue& valor) {
    if (!valor.isString()) throw ErrorLectura(QStringLiteral("Se esperaba una fecha como texto."));
    const QString texto = valor.toString();
    if (auto instante = zonaDeLectura ? leer(texto, *zonaDeLectura) : leer(texto)) return *instante;
    throw ErrorLectura(QStringLiteral("Fecha: ") + texto);
}

} // namespace Fechas

std::optional<QDateTime> fechaInstancia(const std::optional<QDateTime>& dia, const Evento* evento,
                                        const QTimeZone& zona) {
    if (!dia || !evento) return std::nullopt;
    const QDateTime instante = mismaHoraEnDia(diaLocal(*dia, zona), evento->inicio, zona);
    if (!instante.isValid()) return std::nullopt;
    return instante;
}
