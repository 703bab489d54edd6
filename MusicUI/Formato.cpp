/*
 * Turns instants into local times and dates, and prepares free text for labels, menus and tooltips
 * so that its special characters show as typed. The date functions convert to the given zone
 * before they take the day or hour.
 */
#include "MusicUI/Formato.h"

#include "MusicCore/Texto.h"

#include <QLabel>
#include <QLocale>

namespace {

// The locale's format with its hour fields cut to one letter, so hours are not padded. Quoted
// literal text is left alone.
QString sinCeroEnHora(const QString& formato) {
    // "HH:mm" becomes "H:mm". A doubled quote flips the flag twice and so leaves it as it was.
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

// Works on the first grapheme, so a letter and its combining accent stay together. The rest is cut
// by the original length, since upper-casing can lengthen a text.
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

QString diaLargo(const QDateTime& instante, const QTimeZone& zona) {
    return primeraMayuscula(
        QLocale().toString(instante.toTimeZone(zona).date(), QStringLiteral("dddd, d 'de' MMMM")));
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

// Qt reads a single ampersand as a shortcut mark: "Luz & Vida" has to be passed as "Luz && Vida".
QString textoMenu(const QString& texto) {
    QString salida = texto;
    return salida.replace(u'&', QStringLiteral("&&"));
}

QString textoAyuda(const QString& texto) {
    if (texto.isEmpty()) return texto; // an empty tooltip hides it
    // Escaping comes before the line breaks go in; the other way round their tags would be escaped
    // too and show as text.
    QString cuerpo = texto.toHtmlEscaped();
    cuerpo.replace(u'\n', QStringLiteral("<br>"));
    return QStringLiteral("<qt>") + cuerpo + QStringLiteral("</qt>");
}
