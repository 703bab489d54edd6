#include "MusicUI/componentes/Formato.h"

#include "MusicCore/Texto.h"

#include <QLabel>
#include <QLocale>

namespace {

// The locale's format with its hour fields cut to one letter, so hours are not padded. Quoted
// literal text is left alone.
QString sinCeroEnHora(const QString& formato) {
    QString salida;
    bool citado = false;
    for (qsizetype i = 0; i < formato.size(); ++i) {
        const QChar c = formato.at(i);
        if (c == u'\'') citado = !citado;
        if (!citado && (c == u'H' || c == u'h') && i + 1 < formato.size() &&
            formato.at(i + 1) == c) {
            salida += c;
            ++i;
            continue;
        }
        salida += c;
    }
    return salida;
}

QString primeraMayuscula(const QString& texto) {
    const QString primero = primerosGrafemas(texto, 1);
    return primero.toUpper() + texto.mid(primero.size());
}

} // namespace

QString horaCorta(const QDateTime& instante, const QTimeZone& zona) {
    const QLocale local;
    return local.toString(instante.toTimeZone(zona).time(),
                          sinCeroEnHora(local.timeFormat(QLocale::ShortFormat)));
}

QString horario(const QDateTime& inicio, const std::optional<QDateTime>& fin,
                const QTimeZone& zona) {
    QString texto = horaCorta(inicio, zona);
    if (!fin || *fin <= inicio) return texto;
    texto += QStringLiteral("–") + horaCorta(*fin, zona);
    const qint64 dias = inicio.toTimeZone(zona).date().daysTo(fin->toTimeZone(zona).date());
    if (dias == 1) texto += QStringLiteral(" (día siguiente)");
    if (dias > 1) texto += QStringLiteral(" (+%1 días)").arg(dias);
    return texto;
}

QString diaLargo(const QDateTime& instante, const QTimeZone& zona) {
    return primeraMayuscula(
        QLocale().toString(instante.toTimeZone(zona).date(), QStringLiteral("dddd, d 'de' MMMM")));
}

namespace {

QString cantidad(qint64 n, const char* uno, const char* varios, bool pasado) {
    const QString unidad = QString::fromUtf8(n == 1 ? uno : varios);
    const QString texto = QStringLiteral("%1 %2").arg(n).arg(unidad);
    return pasado ? QStringLiteral("hace ") + texto : QStringLiteral("dentro de ") + texto;
}

} // namespace

QString tiempoRelativo(const QDateTime& instante, const QDateTime& ahora, const QTimeZone& zona) {
    const qint64 segundos = ahora.secsTo(instante);
    const bool pasado = segundos < 0;
    const qint64 distancia = pasado ? -segundos : segundos;
    if (distancia < 60) return QStringLiteral("ahora");
    if (distancia < 3600) return cantidad(distancia / 60, "minuto", "minutos", pasado);
    if (distancia < 86400) return cantidad(distancia / 3600, "hora", "horas", pasado);

    const QDate hoy = ahora.toTimeZone(zona).date();
    const QDate dia = instante.toTimeZone(zona).date();
    const qint64 dias = pasado ? dia.daysTo(hoy) : hoy.daysTo(dia);
    if (dias <= 1) return pasado ? QStringLiteral("ayer") : QStringLiteral("mañana");
    if (dias == 2) return pasado ? QStringLiteral("anteayer") : QStringLiteral("pasado mañana");
    if (dias < 7) return cantidad(dias, "día", "días", pasado);

    const QDate desde = pasado ? dia : hoy;
    const QDate hasta = pasado ? hoy : dia;
    qint64 meses = (hasta.year() - desde.year()) * 12 + (hasta.month() - desde.month());
    if (hasta.day() < desde.day()) --meses;
    if (meses < 1) {
        const qint64 semanas = dias / 7;
        if (semanas == 1)
            return pasado ? QStringLiteral("la semana pasada")
                          : QStringLiteral("la próxima semana");
        return cantidad(semanas, "semana", "semanas", pasado);
    }
    if (meses < 12) {
        if (meses == 1)
            return pasado ? QStringLiteral("el mes pasado") : QStringLiteral("el próximo mes");
        return cantidad(meses, "mes", "meses", pasado);
    }
    const qint64 anos = meses / 12;
    if (anos == 1)
        return pasado ? QStringLiteral("el año pasado") : QStringLiteral("el próximo año");
    return cantidad(anos, "año", "años", pasado);
}

QString diaSemanaCorto(const QDateTime& instante, const QTimeZone& zona) {
    return QLocale().toString(instante.toTimeZone(zona).date(), QStringLiteral("ddd")).toUpper();
}

QLabel* etiquetaPlana(const QString& texto, QWidget* padre) {
    auto* etiqueta = new QLabel(padre);
    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->setText(texto);
    return etiqueta;
}

QString textoMenu(const QString& texto) {
    QString salida = texto;
    return salida.replace(u'&', QStringLiteral("&&"));
}

QString textoAyuda(const QString& texto) {
    if (texto.isEmpty()) return texto; // an empty tooltip hides it
    QString cuerpo = texto.toHtmlEscaped();
    cuerpo.replace(u'\n', QStringLiteral("<br>"));
    return QStringLiteral("<qt>") + cuerpo + QStringLiteral("</qt>");
}
