#include "MusicUI/componentes/Divisor.h"

#include "MusicUI/componentes/Estilo.h"

#include <QPainter>

Divisor::Divisor(int sangria, QWidget* padre)
    : QWidget(padre)
    , sangria_(sangria) {
    setFixedHeight(1);
    setObjectName(QStringLiteral("divisor"));
}

void Divisor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(sangria_, 0, width() - sangria_, 1),
               Estilo::relleno(Estilo::Nivel::secundario, palette()));
}
