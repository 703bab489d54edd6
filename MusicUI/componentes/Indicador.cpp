#include "MusicUI/componentes/Indicador.h"

#include "MusicUI/componentes/Estilo.h"

#include <QPainter>
#include <QTimer>

Indicador::Indicador(int lado, QWidget* padre)
    : QWidget(padre)
    , lado_(lado) {
    auto* paso = new QTimer(this);
    connect(paso, &QTimer::timeout, this, [this] {
        angulo_ = (angulo_ + 30) % 360;
        update();
    });
    paso->start(80);
}

QSize Indicador::sizeHint() const {
    return {lado_ + 4, lado_ + 4};
}

void Indicador::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal trazo = lado_ >= 24 ? 3 : 2;
    const QRectF cuadro(width() / 2.0 - lado_ / 2.0 + trazo / 2,
                        height() / 2.0 - lado_ / 2.0 + trazo / 2, lado_ - trazo, lado_ - trazo);
    p.setPen(QPen(Estilo::relleno(Estilo::Nivel::terciario, palette()), trazo));
    p.drawEllipse(cuadro);
    p.setPen(QPen(colorVelkaro(), trazo, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(cuadro, -angulo_ * 16, 100 * 16);
}
