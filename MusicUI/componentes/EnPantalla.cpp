#include "MusicUI/componentes/EnPantalla.h"

#include <QWidget>

#include <algorithm>

void acotarAlArea(QWidget* ventana, const QSize& area, const QSize& borde) {
    const QSize cabe = (area - borde).expandedTo(QSize(1, 1));
    ventana->setMinimumSize(ventana->minimumSize().boundedTo(cabe));
    ventana->resize(ventana->size().boundedTo(cabe));
}

QPoint dentroDelArea(const QRect& marco, const QRect& area) {
    return {
        std::clamp(marco.x(), area.left(), std::max(area.left(), area.right() + 1 - marco.width())),
        std::clamp(marco.y(), area.top(),
                   std::max(area.top(), area.bottom() + 1 - marco.height()))};
}

QWidget* ventanaDeLaAplicacion(QWidget* widget) {
    QWidget* ventana = widget ? widget->window() : nullptr;
    while (ventana && ventana->parentWidget())
        ventana = ventana->parentWidget()->window();
    return ventana;
}
