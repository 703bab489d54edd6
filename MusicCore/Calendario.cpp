#include "MusicCore/Calendario.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr qint64 kHora = 3600 * 1000;

qint64 desfaseMs(const QTimeZone& zona, qint64 utcMs) {
    return qint64(zona.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC))) * 1000;
}

} // namespace

QDateTime instanteLocal(QDate dia, QTime hora, const QTimeZone& zona) {
    if (!dia.isValid() || !hora.isValid() || !zona.isValid()) return QDateTime();
    // The wall-clock reading as if it were UTC; an instant t shows it when t + offset(t) == it.
    const qint64 reloj = QDateTime(dia, hora, Qt::UTC).toMSecsSinceEpoch();

    // Offsets in force around that reading (a zone's offset stays within a day of it).
    std::array<qint64, 5> desfases{};
    const std::array<qint64, 5> sondas{-36 * kHora, -18 * kHora, 0, 18 * kHora, 36 * kHora};
    for (size_t i = 0; i < sondas.size(); ++i)
        desfases[i] = desfaseMs(zona, reloj + sondas[i]);

    std::optional<qint64> primero;
    for (qint64 d : desfases) {
        const qint64 t = reloj - d;
        if (desfaseMs(zona, t) == d && (!primero || t < *primero)) primero = t;
    }
    if (primero) return QDateTime::fromMSecsSinceEpoch(*primero, Qt::UTC);

    // A gap: the first instant whose clock reading is not earlier than the one asked for.
    const auto [minimo, maximo] = std::minmax_element(desfases.begin(), desfases.end());
    qint64 antes = reloj - *maximo;   // shows an earlier reading
    qint64 despues = reloj - *minimo; // shows a later reading
    if (antes >= despues) return QDateTime();
    while (despues - antes > 1) {
        const qint64 medio = antes + (despues - antes) / 2;
        if (medio + desfaseMs(zona, medio) >= reloj)
            despues = medio;
        else
            antes = medio;
    }
    return QDateTime::fromMSecsSinceEpoch(despues, Qt::UTC);
}

QDateTime mismaHoraEnDia(QDate dia, const QDateTime& modelo, const QTimeZone& zona) {
    if (!modelo.isValid() || !zona.isValid()) return QDateTime();
    return instanteLocal(dia, modelo.toTimeZone(zona).time(), zona);
}

QDate diaLocal(const QDateTime& instante, const QTimeZone& zona) {
    if (!instante.isValid() || !zona.isValid()) return QDate();
    return instante.toTimeZone(zona).date();
}
