#include "MusicUI/componentes/RejillaAdaptable.h"

#include <QWidget>

#include <algorithm>

RejillaAdaptable::RejillaAdaptable(int minimo, int espacio, QWidget* padre)
    : CapaDeItems(padre)
    , minimo_(minimo)
    , espacio_(espacio) {}

int RejillaAdaptable::columnas(int ancho, int minimo, int espacio) {
    return std::max(1, (ancho + espacio) / std::max(1, minimo + espacio));
}

int RejillaAdaptable::heightForWidth(int ancho) const {
    const QMargins m = contentsMargins();
    return acomodar(QRect(0, 0, ancho, 0).marginsRemoved(m), false) + m.top() + m.bottom();
}

QSize RejillaAdaptable::sizeHint() const {
    const int ancho = columnaMinima() + contentsMargins().left() + contentsMargins().right();
    return {ancho, heightForWidth(ancho)};
}

QSize RejillaAdaptable::minimumSize() const {
    // The height follows the width given (heightForWidth), never the narrowest one.
    return {columnaMinima() + contentsMargins().left() + contentsMargins().right(), 0};
}

int RejillaAdaptable::columnaMinima() const {
    int minimo = minimo_;
    for (const QLayoutItem* item : visibles())
        minimo = std::max(minimo, item->minimumSize().width());
    return minimo;
}

void RejillaAdaptable::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    acomodar(rect.marginsRemoved(contentsMargins()), true);
}

int RejillaAdaptable::acomodar(const QRect& rect, bool colocar) const {
    const QList<QLayoutItem*> visibles = this->visibles();
    if (visibles.isEmpty()) return 0;
    const int cols = columnas(rect.width());
    const int ancho = std::max(0, (rect.width() - (cols - 1) * espacio_) / cols);
    int y = rect.y();
    for (qsizetype inicio = 0; inicio < visibles.size(); inicio += cols) {
        const qsizetype fin = std::min<qsizetype>(inicio + cols, visibles.size());
        int alto = 0;
        for (qsizetype i = inicio; i < fin; ++i) {
            QLayoutItem* item = visibles.at(i);
            alto = std::max(alto, item->hasHeightForWidth() ? item->heightForWidth(ancho)
                                                            : item->sizeHint().height());
        }
        if (colocar)
            for (qsizetype i = inicio; i < fin; ++i)
                visibles.at(i)->setGeometry(
                    QRect(rect.x() + int(i - inicio) * (ancho + espacio_), y, ancho, alto));
        y += alto + espacio_;
    }
    return y - espacio_ - rect.y();
}
