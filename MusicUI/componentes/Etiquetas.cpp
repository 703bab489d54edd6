#include "MusicUI/componentes/Etiquetas.h"

#include "MusicUI/componentes/Formato.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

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

QSize EtiquetaElidida::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const QSize hint = QLabel::minimumSizeHint();
    const int ancho = fontMetrics().horizontalAdvance(QStringLiteral("…"));
    return {std::min(hint.width(), ancho + m.left() + m.right()), hint.height()};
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

QLabel* etiquetaAjustada(const QString& texto, QWidget* padre) {
    return new TextoAjustado(texto, padre);
}
