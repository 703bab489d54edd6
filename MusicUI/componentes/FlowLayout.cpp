#include "MusicUI/componentes/FlowLayout.h"

#include "MusicUI/componentes/Estilo.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>

QList<FlowLayout::Fila> FlowLayout::acomodar(int ancho, const QList<QSize>& tamanos, int espacio) {
    QList<Fila> filas{Fila{}};
    for (int i = 0; i < tamanos.size(); ++i) {
        const int w = tamanos[i].width();
        const int h = tamanos[i].height();
        Fila& r = filas.last();
        // 64-bit sum: the available width may be sinLimite.
        if (!r.indices.isEmpty() && qint64(r.ancho) + espacio + w > qint64(ancho)) {
            Fila nueva;
            nueva.indices = {i};
            nueva.xs = {0};
            nueva.y = r.y + r.alto + espacio;
            nueva.alto = h;
            nueva.ancho = std::min(ancho, w);
            filas.append(nueva);
        } else {
            const int x = r.indices.isEmpty() ? 0 : r.ancho + espacio;
            r.indices.append(i);
            r.xs.append(x);
            r.alto = std::max(r.alto, h);
            r.ancho = x + w;
        }
    }
    return filas;
}

QSize FlowLayout::medir(int ancho, const QList<QSize>& tamanos, int espacio) {
    if (tamanos.isEmpty()) return QSize(0, 0);
    const QList<Fila> filas = acomodar(ancho, tamanos, espacio);
    int anchoMayor = 0;
    for (const Fila& f : filas)
        anchoMayor = std::max(anchoMayor, f.ancho);
    if (ancho != sinLimite) anchoMayor = std::min(anchoMayor, ancho);
    return QSize(anchoMayor, filas.last().y + filas.last().alto);
}

FlowLayout::FlowLayout(int espacio, QWidget* padre)
    : CapaDeItems(padre)
    , espacio_(espacio) {}

void FlowLayout::setEspacio(int espacio) {
    if (espacio == espacio_) return;
    espacio_ = espacio;
    invalidate();
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

QList<QSize> FlowLayout::tamanosVisibles() const {
    QList<QSize> tamanos;
    for (QLayoutItem* item : visibles())
        tamanos.append(item->sizeHint());
    return tamanos;
}

int FlowLayout::heightForWidth(int ancho) const {
    const QMargins m = contentsMargins();
    const int util = std::max(0, ancho - m.left() - m.right());
    return medir(util, tamanosVisibles(), espacio_).height() + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    return medir(sinLimite, tamanosVisibles(), espacio_).grownBy(m);
}

QSize FlowLayout::minimumSize() const {
    // An item that can be narrower than its ideal (a chip whose name elides) asks for its own
    // minimum width: placed alone on a narrower row it gets that row's width. Otherwise one long
    // name would make the page wider than its window.
    QSize mayor(0, 0);
    for (QLayoutItem* item : visibles()) {
        const QSize ideal = item->sizeHint();
        const int minimo = item->minimumSize().width();
        mayor = mayor.expandedTo(
            QSize(minimo > 0 ? std::min(minimo, ideal.width()) : ideal.width(), ideal.height()));
    }
    return mayor.grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QList<QLayoutItem*> items = visibles();
    QList<QSize> tamanos;
    for (QLayoutItem* item : items)
        tamanos.append(item->sizeHint());
    for (const Fila& fila : acomodar(area.width(), tamanos, espacio_)) {
        for (int k = 0; k < fila.indices.size(); ++k) {
            const QSize t = tamanos[fila.indices[k]];
            // Odd differences round down: the extra pixel goes below the item.
            const int y = area.y() + fila.y + (fila.alto - t.height()) / 2;
            items[fila.indices[k]]->setGeometry(
                QRect(area.x() + fila.xs[k], y, std::min(area.width(), t.width()), t.height()));
        }
    }
}

MargenPagina::MargenPagina(QWidget* contenido, int ancho, QWidget* padre)
    : QWidget(padre)
    , contenido_(contenido)
    , ancho_(ancho) {
    contenido_->setParent(this);
    // A scroll area reads height-for-width from the policy, not from hasHeightForWidth(): with
    // it, the page is as tall as its wrapped texts need at the width it gets.
    QSizePolicy politica(QSizePolicy::Expanding, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

void MargenPagina::setAncho(int ancho) {
    if (ancho == ancho_) return;
    ancho_ = ancho;
    updateGeometry();
    colocar();
}

void MargenPagina::setCompacto(bool compacto) {
    if (compacto == compacto_) return;
    compacto_ = compacto;
    updateGeometry();
    colocar();
}

QRect MargenPagina::areaContenido(const QSize& pagina) const {
    const int m = margen();
    const int bloque = std::min(pagina.width(), ancho_);
    const int x = (pagina.width() - bloque) / 2;
    const int disponible = std::max(0, pagina.height() - 2 * m);
    const int anchoContenido = std::max(0, bloque - 2 * m);
    int alto = disponible;
    // Content that does not ask to grow keeps its own height, at the top.
    if (!(contenido_->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)) {
        const int natural = contenido_->hasHeightForWidth()
                                ? contenido_->heightForWidth(anchoContenido)
                                : contenido_->sizeHint().height();
        alto = std::min(disponible, std::max(natural, contenido_->minimumSizeHint().height()));
    }
    return QRect(x + m, m, anchoContenido, alto);
}

QSize MargenPagina::sizeHint() const {
    const int m = margen();
    const QSize t = contenido_->sizeHint();
    return QSize(std::min(t.width() + 2 * m, ancho_), t.height() + 2 * m);
}

QSize MargenPagina::minimumSizeHint() const {
    const int m = margen();
    const QSize t = contenido_->minimumSizeHint().expandedTo(QSize(0, 0));
    return QSize(std::min(t.width() + 2 * m, ancho_), t.height() + 2 * m);
}

bool MargenPagina::hasHeightForWidth() const {
    return contenido_->hasHeightForWidth();
}

int MargenPagina::heightForWidth(int ancho) const {
    const int m = margen();
    const int bloque = std::min(ancho, ancho_);
    const int alto = contenido_->hasHeightForWidth()
                         ? contenido_->heightForWidth(std::max(0, bloque - 2 * m))
                         : contenido_->sizeHint().height();
    return std::max(alto, contenido_->minimumSizeHint().height()) + 2 * m;
}

void MargenPagina::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    colocar();
}

bool MargenPagina::event(QEvent* evento) {
    // The content changed its size wishes: tell our own parent and place it again.
    if (evento->type() == QEvent::LayoutRequest) {
        updateGeometry();
        colocar();
    }
    return QWidget::event(evento);
}

void MargenPagina::colocar() {
    contenido_->setGeometry(areaContenido(size()));
}

namespace {

// The focus mark of a scroll area that is a Tab stop: the viewport and its content cover the
// whole area, so the ring is drawn by a layer above them that lets the mouse through.
class MarcoFoco : public QWidget {
public:
    explicit MarcoFoco(QScrollArea* area)
        : QWidget(area)
        , area_(area) {
        setObjectName(QStringLiteral("marcoFoco"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        area->installEventFilter(this);
        setGeometry(area->rect());
        setVisible(area->hasFocus());
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto == area_) {
            switch (evento->type()) {
            case QEvent::Resize:
                setGeometry(area_->rect());
                break;
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                setVisible(area_->hasFocus());
                raise();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(objeto, evento);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Estilo::pintarFoco(p, QRectF(rect()), 6);
    }

private:
    QScrollArea* area_;
};

} // namespace

QScrollArea* areaDesplazable(MargenPagina* margen, QWidget* padre, ParadaArea parada) {
    auto* area = new QScrollArea(padre);
    area->setObjectName(QStringLiteral("desplazable"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(margen);
    if (parada == ParadaArea::ninguna)
        area->setFocusPolicy(Qt::NoFocus);
    else
        new MarcoFoco(area);
    return area;
}
