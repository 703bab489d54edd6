#include "MusicCore/Instancia.h"

#include "MusicCore/Calendario.h"
#include "MusicCore/Valores.h"

#include <algorithm>

Instancia::Instancia(Evento evento_, QDateTime fecha_)
    : evento(std::move(evento_))
    , fecha(std::move(fecha_)) {}

QString Instancia::id() const {
    // Integer division truncates toward zero, also before 1970.
    return evento.id + QLatin1Char('@') + QString::number(fecha.toMSecsSinceEpoch() / 1000);
}

std::optional<QDateTime> Instancia::fin() const {
    if (!evento.fin) return std::nullopt;
    return fecha.addMSecs(evento.inicio.msecsTo(*evento.fin));
}

std::optional<QDateTime> Instancia::fechaInstancia() const {
    if (evento.repeticion == Repeticion::ninguna || fecha == evento.inicio) return std::nullopt;
    return fecha;
}

bool operator==(const Instancia& a, const Instancia& b) {
    return a.evento == b.evento && a.fecha == b.fecha;
}

size_t qHash(const Instancia& i, size_t semilla) {
    size_t h = qHash(i.evento, semilla);
    combinarHash(h, i.fecha);
    return h;
}

QString Evento::dia(const QDateTime& instante, const QTimeZone& zona) {
    const QDate d = diaLocal(instante, zona);
    if (!d.isValid()) return QStringLiteral("0000-00-00");
    return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

namespace {

// At most this many candidate dates are looked at per expansion.
constexpr qint64 kCandidatos = 200;

// Floor division, so dates before the series' start give negative steps.
qint64 pisoDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

QList<Instancia> Evento::instancias(const QDateTime& desde, const QDateTime& hasta,
                                    const QTimeZone& zona) const {
    QList<Instancia> salida;
    if (!desde.isValid() || !hasta.isValid() || !inicio.isValid() || !zona.isValid()) return salida;
    const QDate primerDia = diaLocal(desde, zona);
    // The first instant of that day: where midnight repeats, the earlier of the two.
    const QDateTime comienzo = instanteLocal(primerDia, QTime(0, 0), zona);

    if (repeticion == Repeticion::ninguna) {
        if (comienzo <= inicio && inicio <= hasta) salida.append(Instancia(*this, inicio));
        return salida;
    }

    QDateTime limite = hasta;
    if (repetirHasta && repetirHasta->isValid()) {
        const QDateTime ultimo =
            instanteLocal(diaLocal(*repetirHasta, zona), QTime(23, 59, 59), zona);
        if (ultimo.isValid() && ultimo < limite) limite = ultimo;
    }

    // Count candidates from the window rather than from the first date, so a long-running
    // series keeps its dates: skip the steps that end before the window's first day (less one
    // for safety). Every candidate is still computed from `inicio` itself.
    const QDate diaInicio = diaLocal(inicio, zona);
    qint64 pasosAntes = 0;
    switch (repeticion) {
    case Repeticion::semanal:
        pasosAntes = pisoDiv(diaInicio.daysTo(primerDia), 7);
        break;
    case Repeticion::quincenal:
        pasosAntes = pisoDiv(diaInicio.daysTo(primerDia), 14);
        break;
    case Repeticion::mensual:
        pasosAntes = qint64(primerDia.year() - diaInicio.year()) * 12 +
                     (primerDia.month() - diaInicio.month());
        break;
    case Repeticion::ninguna:
        break;
    }
    const qint64 desdePaso = std::max<qint64>(0, pasosAntes - 1);

    for (qint64 k = desdePaso; k < desdePaso + kCandidatos; ++k) {
        QDateTime fecha;
        if (k == 0) {
            fecha = inicio;
        } else {
            QDate diaCandidato;
            switch (repeticion) {
            case Repeticion::semanal:
                diaCandidato = diaInicio.addDays(7 * k);
                break;
            case Repeticion::quincenal:
                diaCandidato = diaInicio.addDays(14 * k);
                break;
            case Repeticion::mensual:
                if (k > std::numeric_limits<int>::max()) return salida;
                diaCandidato = diaInicio.addMonths(int(k));
                break;
            case Repeticion::ninguna:
                break;
            }
            fecha = mismaHoraEnDia(diaCandidato, inicio, zona);
        }
        if (!fecha.isValid() || fecha > limite) break;
        if (fecha < comienzo) continue;
        if (fechasOmitidas.contains(dia(fecha, zona))) continue;
        salida.append(Instancia(*this, fecha));
    }
    return salida;
}
