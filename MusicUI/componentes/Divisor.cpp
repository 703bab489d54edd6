#include "MusicUI/componentes/Divisor.h"

#include <QPainter>

Divisor::Divisor(int sangria, QWidget* padre, Estilo::Nivel nivel)
    : QWidget(padre)
    , sangria_(sangria)
    , nivel_(nivel) {
    setFixedHeight(1);
    setObjectName(QStringLiteral("divisor"));
}

void Divisor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(sangria_, 0, width() - sangria_, 1), Estilo::relleno(nivel_, palette()));
}
