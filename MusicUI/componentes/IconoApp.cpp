#include "MusicUI/componentes/IconoApp.h"

#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace NotaRayo {

QPainterPath path(const QRectF& rect) {
    // The beam frame: anchor A, axis a (up to the right), unit normal n (down to the right).
    const QPointF A(34, 41);
    const QPointF a(39, -15);
    const double L = std::sqrt(1746.0);
    const QPointF n(15 / L, 39 / L);
    const auto punto = [&](double p, double q) { return A + p * a + 30 * q * n; };

    QPainterPath figura;
    figura.setFillRule(Qt::WindingFill);

    // Bolt: clockwise on screen, like the rectangles and ellipses below, so the winding fill
    // gives the union of all five.
    const double rayo[8][2] = {{-0.12, -0.48}, {0.70, -0.48}, {0.53, -0.04}, {1.00, -0.04},
                               {1.12, 0.42},   {0.26, 0.42},  {0.43, -0.10}, {0.00, -0.10}};
    QPolygonF poligono;
    for (const auto& pq : rayo)
        poligono << punto(pq[0], pq[1]);
    figura.addPolygon(poligono);
    figura.closeSubpath();

    const auto nota = [&figura](const QPointF& arribaIzquierda) {
        figura.addRect(QRectF(arribaIzquierda, QSizeF(6, 36)));
        QPainterPath cabeza;
        cabeza.addEllipse(QPointF(0, 0), 10.6, 7.8);
        QTransform giro;
        giro.translate(arribaIzquierda.x() - 2.6, arribaIzquierda.y() + 35);
        giro.rotateRadians(-0.38); // y points down: the right end rises
        figura.addPath(giro.map(cabeza));
    };
    nota(A - 7.5 * n);                     // left stem and head
    nota(A + a + 4.8 * n - QPointF(6, 0)); // right stem (given by its top-right)

    const double u = rect.width() / 100.0;
    QTransform escala;
    escala.translate(rect.x(), rect.y());
    escala.scale(u, u);
    QPainterPath resultado = escala.map(figura);
    resultado.setFillRule(Qt::WindingFill);
    return resultado;
}

} // namespace NotaRayo

namespace {

// Three box-blur passes approximate a Gaussian of the given radius on the alpha channel.
QImage desenfocar(const QImage& origen, qreal radio) {
    QImage img = origen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int r = std::max(0, int(std::lround(radio / 2.0)));
    if (r == 0) return img;
    const int w = img.width();
    const int h = img.height();
    // One detach, here; the passes then address pixels directly (scanLine() checks for a
    // detach on every call).
    uchar* const bits = img.bits();
    const qsizetype porLinea = img.bytesPerLine();
    std::vector<int> linea(std::max(w, h));
    const auto pasada = [&](bool horizontal) {
        const int largo = horizontal ? w : h;
        const int lineas = horizontal ? h : w;
        for (int l = 0; l < lineas; ++l) {
            auto pixel = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(bits + l * porLinea)[i]
                                  : reinterpret_cast<QRgb*>(bits + i * porLinea)[l];
            };
            for (int i = 0; i < largo; ++i)
                linea[i] = qAlpha(pixel(i));
            int suma = 0;
            for (int i = -r; i <= r; ++i)
                suma += (i >= 0 && i < largo) ? linea[i] : 0;
            for (int i = 0; i < largo; ++i) {
                const int alfa = suma / (2 * r + 1);
                pixel(i) = qRgba(0, 0, 0, alfa);
                const int sale = i - r;
                const int entra = i + r + 1;
                if (sale >= 0) suma -= linea[sale];
                if (entra < largo) suma += linea[entra];
            }
        }
    };
    for (int vez = 0; vez < 3; ++vez) {
        pasada(true);
        pasada(false);
    }
    return img;
}

// A soft black shadow of a path, drawn at an offset.
void pintarSombra(QPainter& painter, const QPainterPath& forma, qreal radio, QPointF desplazamiento,
                  qreal opacidad) {
    const qreal escala = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF caja =
        forma.boundingRect().adjusted(-2 * radio - 1, -2 * radio - 1, 2 * radio + 1, 2 * radio + 1);
    QImage alfa((caja.size() * escala).toSize(), QImage::Format_ARGB32_Premultiplied);
    alfa.fill(Qt::transparent);
    {
        QPainter p(&alfa);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(escala, escala);
        p.translate(-caja.topLeft());
        p.fillPath(forma, Qt::black);
    }
    QImage borrosa = desenfocar(alfa, radio * escala);
    borrosa.setDevicePixelRatio(escala);
    painter.save();
    painter.setOpacity(painter.opacity() * opacidad);
    painter.drawImage(caja.topLeft() + desplazamiento, borrosa);
    painter.restore();
}

QPainterPath base(const QPointF& origen, qreal t) {
    QPainterPath cuadro;
    cuadro.addRoundedRect(QRectF(origen, QSizeF(t, t)), 0.225 * t, 0.225 * t);
    return cuadro;
}

} // namespace

IconoApp::IconoApp(qreal tamano, QWidget* padre)
    : QWidget(padre)
    , tamano_(tamano) {
    const int lado = int(std::ceil(tamano));
    setFixedSize(lado, lado);
    // The outer shadow falls outside the square, so the parent draws it.
    auto* sombra = new QGraphicsDropShadowEffect(this);
    sombra->setColor(QColor(0, 0, 0, 46));
    sombra->setBlurRadius(2 * 0.08 * tamano);
    sombra->setOffset(0, 0.04 * tamano);
    setGraphicsEffect(sombra);
}

QSize IconoApp::sizeHint() const {
    return size();
}

void IconoApp::pintar(QPainter& painter, const QPointF& origen, qreal t) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fondo(origen, origen + QPointF(0, t));
    fondo.setColorAt(0, QColor::fromRgbF(0.3f, 0.62f, 1.0f));
    fondo.setColorAt(1, QColor::fromRgbF(0.04f, 0.3f, 0.86f));
    painter.fillPath(base(origen, t), fondo);
    const QPainterPath figura = NotaRayo::path(QRectF(origen, QSizeF(t, t)));
    pintarSombra(painter, figura, 0.02 * t, QPointF(0, 0.008 * t), 0.18);
    painter.fillPath(figura, Qt::white);
    painter.restore();
}

QPixmap IconoApp::imagen(int lado, qreal escalaPantalla) {
    // The square shrinks so its outer shadow fits in the picture.
    const qreal t = lado / (1 + 2 * 0.12);
    const QPointF origen((lado - t) / 2, (lado - t) / 2 - 0.04 * t);
    QPixmap px(QSize(lado, lado) * escalaPantalla);
    px.setDevicePixelRatio(escalaPantalla);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    pintarSombra(p, base(origen, t), 0.08 * t, QPointF(0, 0.04 * t), 0.18);
    pintar(p, origen, t);
    return px;
}

void IconoApp::paintEvent(QPaintEvent*) {
    const qreal escala = devicePixelRatioF();
    if (pintado_.isNull() || pintado_.devicePixelRatio() != escala) {
        pintado_ = QPixmap(size() * escala);
        pintado_.setDevicePixelRatio(escala);
        pintado_.fill(Qt::transparent);
        QPainter lienzo(&pintado_);
        pintar(lienzo, QPointF(0, 0), tamano_);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, pintado_);
}
