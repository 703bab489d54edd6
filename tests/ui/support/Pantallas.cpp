#include "Pantallas.h"

#include "MusicUI/componentes/FocoDeVuelta.h"
#include "MusicUI/componentes/FocoEnPlanos.h"
#include "MusicUI/componentes/RuedaConFoco.h"
#include "MusicUI/componentes/TeclasEnBotones.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

// Screens see the application's own handling of the mouse wheel, its focus on flat buttons, its
// keys on buttons and where the focus goes back, as installed at start. The tests link this
// support whole, so it runs in each of them.
void comoAlArrancar() {
    instalarRuedaConFoco(QCoreApplication::instance());
    instalarFocoEnPlanos();
    instalarTeclasEnBotones(QCoreApplication::instance());
    instalarFocoDeVuelta(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(comoAlArrancar)

namespace {

// The control as drawn with what is 3 px around it, where a ring may run outside it.
QImage aspecto(QWidget* control) {
    QWidget* padre = control->parentWidget();
    if (!padre) return control->grab().toImage();
    return padre->grab(control->geometry().adjusted(-3, -3, 3, 3)).toImage();
}

} // namespace

int cambioAlEnfocar(QWidget* control, QWidget* otro, const QRect& parte) {
    QPointer<QWidget> antes = QApplication::focusWidget();
    if (otro)
        otro->setFocus(Qt::TabFocusReason);
    else
        control->clearFocus();
    if (!QTest::qWaitFor([&] { return !control->hasFocus(); }, 5000)) return -1;
    asentar();
    const QImage sin = aspecto(control);
    control->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([&] { return control->hasFocus(); }, 5000)) return -1;
    asentar();
    const QImage con = aspecto(control);
    if (antes && antes != control) antes->setFocus(Qt::TabFocusReason);
    // The images' pixels, in logical coordinates of the control (the ring's margin around it).
    const qreal escala = con.devicePixelRatio();
    const QPoint origen = control->parentWidget() ? QPoint(-3, -3) : QPoint();
    QRect zona(QPoint(), con.size().boundedTo(sin.size()));
    if (!parte.isNull())
        zona &= QRectF(QPointF(parte.topLeft() - origen) * escala, QSizeF(parte.size()) * escala)
                    .toAlignedRect();
    int mayor = 0;
    for (int y = zona.top(); y <= zona.bottom(); ++y)
        for (int x = zona.left(); x <= zona.right(); ++x) {
            const QColor a = sin.pixelColor(x, y);
            const QColor b = con.pixelColor(x, y);
            mayor = std::max(mayor, std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                        std::abs(a.blue() - b.blue()));
        }
    return mayor;
}
