#include "Pantallas.h"

#include "Contraste.h"

#include "MusicUI/componentes/FocoDeVuelta.h"
#include "MusicUI/componentes/FocoEnPlanos.h"
#include "MusicUI/componentes/MarcaEnVentanas.h"
#include "MusicUI/componentes/RuedaConFoco.h"
#include "MusicUI/componentes/TeclaSostenida.h"
#include "MusicUI/componentes/TeclasEnBotones.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

// Screens see the application's own handling of the mouse wheel, its focus on flat buttons, its
// windows' brand colour, its keys on buttons, where the focus goes back and a held key acting
// once, as installed at start.
// The tests link this support whole, so it runs in each of them.
void comoAlArrancar() {
    instalarRuedaConFoco(QCoreApplication::instance());
    instalarFocoEnPlanos();
    instalarMarcaEnVentanas(QCoreApplication::instance());
    instalarTeclasEnBotones(QCoreApplication::instance());
    instalarFocoDeVuelta(QCoreApplication::instance());
    instalarTeclaSostenida(QCoreApplication::instance());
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

namespace {

// The control's look without and with the keyboard focus, as `ver` takes it (empty images when
// the focus did not move); the focus goes back where it was.
std::pair<QImage, QImage> aspectosDelFoco(QWidget* control, QWidget* otro,
                                          const std::function<QImage()>& ver) {
    QPointer<QWidget> antes = QApplication::focusWidget();
    if (otro)
        otro->setFocus(Qt::TabFocusReason);
    else
        control->clearFocus();
    if (!QTest::qWaitFor([&] { return !control->hasFocus(); }, 5000)) return {};
    asentar();
    const QImage sin = ver();
    control->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([&] { return control->hasFocus(); }, 5000)) return {};
    asentar();
    const QImage con = ver();
    if (antes && antes != control) antes->setFocus(Qt::TabFocusReason);
    return {sin, con};
}

// The control's look with what is 3 px around it, as the window shows it, with whatever its
// card behind the control paints, without and with the focus (aspectosDelFoco).
std::pair<QImage, QImage> aspectosEnLaVentana(QWidget* control, QWidget* otro) {
    QWidget* ventana = control->window();
    const QRect zona(control->mapTo(ventana, QPoint(-3, -3)), control->size() + QSize(6, 6));
    return aspectosDelFoco(control, otro, [&] { return ventana->grab(zona).toImage(); });
}

} // namespace

int cambioAlEnfocar(QWidget* control, QWidget* otro, const QRect& parte) {
    const auto [sin, con] = aspectosDelFoco(control, otro, [control] { return aspecto(control); });
    if (con.isNull()) return -1;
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

qreal contrasteDelAnillo(QWidget* control, QString* junto) {
    const auto [sin, con] = aspectosEnLaVentana(control, nullptr);
    if (con.isNull()) return 0;
    const QRect pixeles(QPoint(), con.size().boundedTo(sin.size()));
    const auto cambia = [&](int x, int y) { return con.pixel(x, y) != sin.pixel(x, y); };
    QHash<QRgb, int> veces;
    for (int y = 0; y < pixeles.height(); ++y)
        for (int x = 0; x < pixeles.width(); ++x)
            if (cambia(x, y)) ++veces[con.pixel(x, y)];
    if (veces.isEmpty()) return 0;
    QRgb anillo = veces.begin().key();
    for (auto it = veces.cbegin(); it != veces.cend(); ++it)
        if (it.value() > veces.value(anillo)) anillo = it.key();
    // The unchanged pixels beside the ring's own: the first one on each side, past the ring's
    // antialiased edge (a pixel at most), not across another mark the focus drew.
    QHash<QRgb, int> vecinos;
    int total = 0;
    for (int y = 0; y < pixeles.height(); ++y)
        for (int x = 0; x < pixeles.width(); ++x) {
            if (con.pixel(x, y) != anillo || !cambia(x, y)) continue;
            for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
                for (QPoint v = QPoint(x, y) + d;
                     pixeles.contains(v) && (v - QPoint(x, y)).manhattanLength() <= 2; v += d)
                    if (!cambia(v.x(), v.y())) {
                        ++vecinos[con.pixel(v)];
                        ++total;
                        break;
                    }
        }
    qreal menor = 21;
    // The fills, not the few antialiased pixels where a rounded corner meets them.
    for (auto it = vecinos.cbegin(); it != vecinos.cend(); ++it) {
        if (it.value() * 20 < total) continue;
        const qreal c = contraste(QColor(anillo), QColor(it.key()));
        if (c >= menor) continue;
        menor = c;
        if (junto)
            *junto = QColor(anillo).name() + QStringLiteral(" on ") + QColor(it.key()).name();
    }
    return menor;
}

qreal contrasteDelFoco(QWidget* control, QWidget* otro) {
    const auto [sin, con] = aspectosEnLaVentana(control, otro);
    if (con.isNull()) return 0;
    // What surrounds the control: the corner of its margin, outside it.
    const QColor alrededor = sin.pixelColor(0, 0);
    qreal mejor = 1;
    for (int y = 0; y < std::min(sin.height(), con.height()); ++y)
        for (int x = 0; x < std::min(sin.width(), con.width()); ++x)
            if (con.pixel(x, y) != sin.pixel(x, y))
                mejor = std::max(mejor, contraste(con.pixelColor(x, y), alrededor));
    return mejor;
}
