#include "MusicUI/componentes/MarcaEnVentanas.h"

#include "MusicUI/componentes/Estilo.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

const QString kNombre = QStringLiteral("marcaEnVentanas");

class MarcaEnVentanas : public QObject {
public:
    explicit MarcaEnVentanas(QObject* padre)
        : QObject(padre) {
        setObjectName(kNombre);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        // Once per widget, before it first shows; popups (menus, lists) and tooltips keep the
        // desktop's colours.
        if (evento->type() != QEvent::Polish || !objeto->isWidgetType()) return false;
        auto* ventana = static_cast<QWidget*>(objeto);
        const Qt::WindowType tipo = ventana->windowType();
        if (!ventana->isWindow() || (tipo != Qt::Window && tipo != Qt::Dialog && tipo != Qt::Sheet))
            return false;
        // Only these roles become the window's own, kept through every palette the desktop
        // hands it: the rest follows the desktop's switches.
        Estilo::colorearRoles(ventana, {QPalette::Highlight, QPalette::Link},
                              [](const QPalette&) { return colorVelkaro(); });
        return false;
    }
};

} // namespace

void instalarMarcaEnVentanas(QCoreApplication* aplicacion) {
    if (!aplicacion || aplicacion->findChild<QObject*>(kNombre, Qt::FindDirectChildrenOnly)) return;
    aplicacion->installEventFilter(new MarcaEnVentanas(aplicacion));
}
