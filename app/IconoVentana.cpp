/*
 * Supplies the window icon through a Qt icon engine that picks a prepared PNG by size. Painting
 * turns the box into device pixels and asks the same lookup, which scales the chosen file when the
 * request differs from it.
 */
#include "IconoVentana.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>

namespace {

// Must stay ascending: pixmap stops at the first side that covers the request and takes the last
// as the largest.
constexpr std::array kLados{16, 24, 32, 48, 64, 128, 256};

class MotorIconoVentana : public QIconEngine {
public:
    QPixmap pixmap(const QSize& pedido, QIcon::Mode, QIcon::State) override {
        const int lado = std::max(pedido.width(), pedido.height());
        // The smallest drawn size that covers the request, else the largest.
        int elegido = kLados.back();
        for (const int l : kLados)
            if (l >= lado) {
                elegido = l;
                break;
            }
        // A 40x40 request loads 48 and shrinks it; a 300x300 one loads 256 and enlarges it.
        QPixmap px(QStringLiteral(":/app/icono/%1.png").arg(elegido), "PNG");
        if (px.isNull() || px.size() == pedido) return px;
        return px.scaled(pedido, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* pintor, const QRect& caja, QIcon::Mode modo,
               QIcon::State estado) override {
        // A 24-unit box at ratio 2 asks for 48 pixels.
        const qreal escala = pintor->device() ? pintor->device()->devicePixelRatioF() : 1.0;
        pintor->drawPixmap(caja, pixmap(caja.size() * escala, modo, estado));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> tamanos;
        for (const int l : kLados)
            tamanos.append(QSize(l, l));
        return tamanos;
    }

    QSize actualSize(const QSize& pedido, QIcon::Mode, QIcon::State) override {
        const int lado = std::min({pedido.width(), pedido.height(), kLados.back()});
        return QSize(lado, lado);
    }

    QIconEngine* clone() const override { return new MotorIconoVentana; }
    QString key() const override { return QStringLiteral("velkaro-icono-ventana"); }
};

} // namespace

QIcon iconoVentana() {
    return QIcon(new MotorIconoVentana);
}
