#include "MusicUI/componentes/TextoRecortado.h"

#include "MusicUI/componentes/Formato.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace {

// The width the text asks for when nothing narrows it.
constexpr int kAnchoPreferido = 240;

} // namespace

TextoRecortado::TextoRecortado(const QString& texto, int lineas, QWidget* padre)
    : QWidget(padre)
    , texto_(texto)
    , lineas_(lineas) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(texto);
}

QSize TextoRecortado::sizeHint() const {
    return {kAnchoPreferido, lineas_ * fontMetrics().lineSpacing()};
}

QSize TextoRecortado::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

QStringList TextoRecortado::partir(int ancho) const {
    QStringList resultado;
    if (texto_.isEmpty() || ancho <= 0) return resultado;
    QString texto = texto_;
    texto.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout diseno(texto, font());
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    diseno.setTextOption(opcion);
    diseno.beginLayout();
    while (resultado.size() < lineas_) {
        QTextLine linea = diseno.createLine();
        if (!linea.isValid()) break;
        linea.setLineWidth(ancho);
        const bool ultima = resultado.size() == lineas_ - 1;
        const QString resto = ultima ? texto.mid(linea.textStart())
                                     : texto.mid(linea.textStart(), linea.textLength());
        QString limpio = resto;
        limpio.replace(QChar::LineSeparator, QLatin1Char(' '));
        resultado.append(ultima ? fontMetrics().elidedText(limpio.trimmed(), Qt::ElideRight, ancho)
                                : limpio.trimmed());
    }
    diseno.endLayout();
    return resultado;
}

QStringList TextoRecortado::lineasMostradas() const {
    return partir(width());
}

bool TextoRecortado::recortado() const {
    const QStringList lineas = lineasMostradas();
    return !lineas.isEmpty() && lineas.last().endsWith(QChar(0x2026)) &&
           !texto_.endsWith(QChar(0x2026));
}

void TextoRecortado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const int alto = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString& linea : lineasMostradas()) {
        p.drawText(QRect(0, y, width(), alto), Qt::AlignLeft | Qt::AlignVCenter, linea);
        y += alto;
    }
}

void TextoRecortado::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    actualizarAyuda();
}

void TextoRecortado::changeEvent(QEvent* evento) {
    QWidget::changeEvent(evento);
    if (evento->type() == QEvent::FontChange) {
        updateGeometry();
        actualizarAyuda();
    }
}

void TextoRecortado::actualizarAyuda() {
    setToolTip(recortado() ? textoAyuda(texto_) : QString());
}
