#include "MusicUI/componentes/Etiquetas.h"

#include "MusicUI/componentes/Formato.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

EtiquetaElidida::EtiquetaElidida(const QString& texto, QWidget* padre)
    : QLabel(padre) {
    setTextFormat(Qt::PlainText);
    setText(texto);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void EtiquetaElidida::setElision(Qt::TextElideMode modo) {
    modo_ = modo;
    update();
}

QString EtiquetaElidida::textoVisible() const {
    return fontMetrics().elidedText(text(), modo_, contentsRect().width());
}

bool EtiquetaElidida::elidida() const {
    return textoVisible() != text();
}

void EtiquetaElidida::setCaracteres(int ideal, int minimo) {
    ideal_ = ideal;
    minimo_ = minimo;
    updateGeometry();
}

int EtiquetaElidida::anchoDe(int caracteres) const {
    if (caracteres <= 0) return 0;
    const QMargins m = contentsMargins();
    return caracteres * fontMetrics().averageCharWidth() + m.left() + m.right();
}

QSize EtiquetaElidida::sizeHint() const {
    const QSize hint = QLabel::sizeHint();
    if (ideal_ <= 0) return hint;
    return {std::min(hint.width(), anchoDe(ideal_)), hint.height()};
}

QSize EtiquetaElidida::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const QSize hint = QLabel::minimumSizeHint();
    const int ancho =
        std::max(fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right(),
                 anchoDe(minimo_));
    return {std::min(hint.width(), ancho), hint.height()};
}

void EtiquetaElidida::paintEvent(QPaintEvent*) {
    sincronizarAyuda();
    QPainter p(this);
    QStyleOption opcion;
    opcion.initFrom(this);
    style()->drawItemText(&p, contentsRect(), int(alignment()) | Qt::TextSingleLine, opcion.palette,
                          isEnabled(), textoVisible(), foregroundRole());
}

void EtiquetaElidida::resizeEvent(QResizeEvent* evento) {
    QLabel::resizeEvent(evento);
    sincronizarAyuda();
}

bool EtiquetaElidida::event(QEvent* evento) {
    if (evento->type() == QEvent::ToolTip) sincronizarAyuda();
    return QLabel::event(evento);
}

void EtiquetaElidida::sincronizarAyuda() {
    const QString ayuda = elidida() ? textoAyuda(text()) : QString();
    if (toolTip() != ayuda) setToolTip(ayuda);
}

TextoAjustado::TextoAjustado(const QString& texto, QWidget* padre)
    : QLabel(padre) {
    setTextFormat(Qt::PlainText);
    setText(texto);
    setWordWrap(true);
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

QSize TextoAjustado::sizeHint() const {
    // The widest line unwrapped (a QLabel that wraps asks for a guessed, narrower width).
    const QMargins m = contentsMargins();
    int ancho = 0;
    for (const QString& linea : text().split(QLatin1Char('\n')))
        ancho = std::max(ancho, fontMetrics().horizontalAdvance(linea));
    ancho += m.left() + m.right() + 2 * margin() + 1;
    return {ancho, heightForWidth(ancho)};
}

QSize TextoAjustado::minimumSizeHint() const {
    // Its widest word, as a wrapping label asks, up to the width of a dozen wide letters: a
    // longer word (a name without spaces) breaks inside rather than widen the row.
    QSize minimo = QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    const int letras = fontMetrics().horizontalAdvance(QString(12, QLatin1Char('M'))) + m.left() +
                       m.right() + 2 * margin();
    minimo.setWidth(std::min(minimo.width(), letras));
    return minimo;
}

int TextoAjustado::anchoDeTexto(int ancho) const {
    const QMargins m = contentsMargins();
    return ancho - m.left() - m.right() - 2 * margin();
}

int TextoAjustado::palabraMasAncha() const {
    const QString clave = font().key() + QChar(0) + text();
    if (clave != claveMedida_) {
        static const QRegularExpression espacios(QStringLiteral("[\\t\\n\\f\\r\\p{Z}]+"));
        const QFontMetrics medidas(font());
        int mayor = 0;
        for (const QString& palabra : text().split(espacios, Qt::SkipEmptyParts))
            mayor = std::max(mayor, medidas.horizontalAdvance(palabra));
        claveMedida_ = clave;
        palabraMasAncha_ = mayor;
    }
    return palabraMasAncha_;
}

qreal TextoAjustado::disponer(QTextLayout& diseno, int ancho) const {
    QTextOption opcion(alignment() & Qt::AlignHorizontal_Mask);
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QString texto = text();
    texto.replace(QLatin1Char('\n'), QChar::LineSeparator);
    diseno.setText(texto);
    diseno.setFont(font());
    diseno.setTextOption(opcion);
    qreal alto = 0;
    diseno.beginLayout();
    for (QTextLine linea = diseno.createLine(); linea.isValid(); linea = diseno.createLine()) {
        linea.setLineWidth(std::max(1, ancho));
        linea.setPosition(QPointF(0, alto));
        alto += linea.height();
    }
    diseno.endLayout();
    return alto;
}

int TextoAjustado::heightForWidth(int ancho) const {
    const int texto = anchoDeTexto(ancho);
    if (palabraMasAncha() <= texto) return QLabel::heightForWidth(ancho);
    QTextLayout diseno;
    const QMargins m = contentsMargins();
    return int(std::ceil(disponer(diseno, texto))) + m.top() + m.bottom() + 2 * margin();
}

void TextoAjustado::paintEvent(QPaintEvent* evento) {
    const QRect caja = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (palabraMasAncha() <= caja.width()) {
        QLabel::paintEvent(evento);
        return;
    }
    QTextLayout diseno;
    const qreal alto = disponer(diseno, caja.width());
    qreal arriba = caja.top() + (caja.height() - alto) / 2;
    if (alignment() & Qt::AlignTop) arriba = caja.top();
    if (alignment() & Qt::AlignBottom) arriba = caja.bottom() + 1 - alto;
    QPainter p(this);
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    diseno.draw(&p, QPointF(caja.left(), std::max<qreal>(caja.top(), arriba)));
}

QLabel* etiquetaAjustada(const QString& texto, QWidget* padre) {
    return new TextoAjustado(texto, padre);
}
