#include "MusicUI/componentes/CapaDeItems.h"

#include <QWidget>

CapaDeItems::CapaDeItems(QWidget* padre)
    : QLayout(padre) {
    setContentsMargins(0, 0, 0, 0);
}

CapaDeItems::~CapaDeItems() {
    qDeleteAll(items_);
}

void CapaDeItems::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* CapaDeItems::itemAt(int indice) const {
    return indice >= 0 && indice < items_.size() ? items_.at(indice) : nullptr;
}

QLayoutItem* CapaDeItems::takeAt(int indice) {
    if (indice < 0 || indice >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(indice);
    invalidate();
    return item;
}

QList<QLayoutItem*> CapaDeItems::visibles() const {
    QList<QLayoutItem*> lista;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) lista.append(item);
    return lista;
}

void vaciarCapa(QLayout* capa) {
    while (QLayoutItem* item = capa->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* dentro = item->layout()) {
            vaciarCapa(dentro);
        }
        delete item;
    }
}
