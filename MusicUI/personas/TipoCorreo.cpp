#include "MusicUI/personas/TipoCorreo.h"

#include <QStringList>

#include <optional>

namespace {

struct Tipo {
    const char* nombre;
    const char* icono;
};

// The kinds the backend writes, some under an English name as well.
std::optional<Tipo> conocido(const QString& clave) {
    static const QList<std::pair<QStringList, Tipo>> tabla{
        {{"asignacion", "assignment"}, {"Asignación", "person.badge.clock"}},
        {{"cambio"}, {"Cambio en un evento", "calendar.badge.exclamationmark"}},
        {{"cancelado"}, {"Evento cancelado", "calendar.badge.minus"}},
        {{"invitacion"}, {"Invitación", "envelope.open"}},
        {{"bienvenida", "welcome"}, {"Bienvenida", "hand.wave"}},
        {{"recordatorio", "reminder"}, {"Recordatorio del día anterior", "bell"}},
        {{"anuncio"}, {"Anuncio", "megaphone"}},
    };
    for (const auto& [claves, tipo] : tabla)
        if (claves.contains(clave)) return tipo;
    return std::nullopt;
}

} // namespace

namespace TipoCorreo {

QString clave(const QString& tipo) {
    const QStringList piezas = tipo.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return piezas.isEmpty() ? tipo : piezas.first();
}

QString nombre(const QString& tipo) {
    if (const auto t = conocido(clave(tipo))) return QString::fromUtf8(t->nombre);
    return capitalizar(tipo);
}

QString icono(const QString& tipo) {
    if (const auto t = conocido(clave(tipo))) return QString::fromUtf8(t->icono);
    return QStringLiteral("envelope");
}

QString capitalizar(const QString& texto) {
    const QString bajo = texto.toLower();
    QString r;
    r.reserve(bajo.size());
    bool inicio = true;
    for (qsizetype i = 0; i < bajo.size(); ++i) {
        const QChar c = bajo.at(i);
        if (inicio && !c.isSpace()) {
            // The word's first code point in title case ("ǆ" → "ǅ", not "Ǆ").
            if (c.isHighSurrogate() && i + 1 < bajo.size()) {
                const char32_t titulo =
                    QChar::toTitleCase(QChar::surrogateToUcs4(c, bajo.at(i + 1)));
                r += QString::fromUcs4(&titulo, 1);
                ++i;
            } else {
                r += QChar(QChar::toTitleCase(c.unicode()));
            }
        } else {
            r += c;
        }
        inicio = c.isSpace();
    }
    return r;
}

} // namespace TipoCorreo
