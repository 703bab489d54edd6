#pragma once

#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

// The application mark: two beamed notes whose beam is a lightning bolt.
namespace NotaRayo {

// The figure for a rectangle: laid out on a 100-unit grid scaled by the rectangle's width
// (the height is not used), placed at its top-left corner. Five subpaths: bolt, left stem,
// left head, right stem, right head. Fill it with Qt::WindingFill (set on the path) so that
// the overlaps join instead of cutting holes.
QPainterPath path(const QRectF& rect);

} // namespace NotaRayo

// The mark on its rounded blue square, t × t, with soft shadows.
class IconoApp : public QWidget {
    Q_OBJECT
public:
    explicit IconoApp(qreal tamano, QWidget* padre = nullptr);

    qreal tamano() const { return tamano_; }
    QSize sizeHint() const override;

    // Draws the mark (square, figure and the figure's shadow) into a t × t square at origen.
    static void pintar(QPainter& painter, const QPointF& origen, qreal tamano);

    // The mark as a picture (for window icons), with room for its outer shadow.
    static QPixmap imagen(int lado, qreal escalaPantalla = 1.0);

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    qreal tamano_;
    // Drawn on the first paint at the screen's scale, then reused: the shadows are blurred.
    QPixmap pintado_;
};
