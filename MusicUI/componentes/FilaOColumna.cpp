#include "MusicUI/componentes/FilaOColumna.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

FilaOColumna::FilaOColumna(int espacioFila, int espacioColumna, QWidget* padre)
    : CapaDeItems(padre)
    , espacioFila_(espacioFila)
    , espacioColumna_(espacioColumna) {}

void FilaOColumna::setAlFinalDesde(int indice) {
    alFinalDesde_ = indice;
    invalidate();
}

bool FilaOColumna::cabeEnFila(int ancho, const QList<int>& anchos, int espacio) {
    int total = 0;
    for (qsizetype i = 0; i < anchos.size(); ++i)
        total += anchos.at(i) + (i > 0 ? espacio : 0);
    return total <= ancho;
}

bool FilaOColumna::enFila(int ancho) const {
    QList<int> anchos;
    for (QLayoutItem* item : visibles())
        anchos.append(item->sizeHint().width());
    return cabeEnFila(ancho, anchos, espacioFila_);
}

int FilaOColumna::heightForWidth(int ancho) const {
    return acomodar(QRect(0, 0, ancho, 0), false);
}

QSize FilaOColumna::sizeHint() const {
    int ancho = 0;
    int alto = 0;
    const QList<QLayoutItem*> items = visibles();
    for (QLayoutItem* item : items) {
        ancho += item->sizeHint().width();
        alto = std::max(alto, item->sizeHint().height());
    }
    if (!items.isEmpty()) ancho += espacioFila_ * int(items.size() - 1);
    return {ancho, alto};
}

QSize FilaOColumna::minimumSize() const {
    int ancho = 0;
    int alto = 0;
    const QList<QLayoutItem*> items = visibles();
    for (QLayoutItem* item : items) {
        ancho = std::max(ancho, item->minimumSize().width());
        alto += item->minimumSize().height();
    }
    if (!items.isEmpty()) alto += espacioColumna_ * int(items.size() - 1);
    return {ancho, alto};
}

void FilaOColumna::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    acomodar(rect, true);
}

int FilaOColumna::acomodar(const QRect& rect, bool colocar) const {
    const QList<QLayoutItem*> items = visibles();
    const Qt::LayoutDirection direccion =
        parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    const auto poner = [&](QLayoutItem* item, const QRect& r) {
        if (colocar) item->setGeometry(QStyle::visualRect(direccion, rect, r));
    };
    if (enFila(rect.width())) {
        const auto alFinal = [&](QLayoutItem* item) {
            return alFinalDesde_ >= 0 && this->items().indexOf(item) >= alFinalDesde_;
        };
        int alto = 0;
        int finales = 0;
        for (QLayoutItem* item : items) {
            alto = std::max(alto, item->sizeHint().height());
            if (alFinal(item)) finales += item->sizeHint().width() + espacioFila_;
        }
        int x = rect.x();
        bool empujado = false;
        for (QLayoutItem* item : items) {
            if (!empujado && alFinal(item)) {
                x = std::max(x, rect.right() + 1 - finales + espacioFila_);
                empujado = true;
            }
            const QSize s = item->sizeHint();
            poner(item, QRect(x, rect.y() + (alto - s.height()) / 2, s.width(), s.height()));
            x += s.width() + espacioFila_;
        }
        return alto;
    }
    int y = rect.y();
    for (QLayoutItem* item : items) {
        const int ancho = std::min(item->sizeHint().width(), rect.width());
        const int alto =
            item->hasHeightForWidth() ? item->heightForWidth(ancho) : item->sizeHint().height();
        poner(item, QRect(rect.x(), y, ancho, alto));
        y += alto + espacioColumna_;
    }
    return items.isEmpty() ? 0 : y - espacioColumna_ - rect.y();
}
