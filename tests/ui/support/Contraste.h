#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QRectF>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

// Legibility checks of colours on screen, by the WCAG contrast ratio (4.5 is the least for
// normal text).

// The relative luminance of an sRGB colour.
inline qreal luminancia(const QColor& c) {
    const auto lineal = [](qreal v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lineal(c.redF()) + 0.7152 * lineal(c.greenF()) + 0.0722 * lineal(c.blueF());
}

// The contrast ratio of two colours, from 1 to 21, in either order.
inline qreal contraste(const QColor& a, const QColor& b) {
    const qreal la = luminancia(a);
    const qreal lb = luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A red of text or marks: a red hue, saturated, not washed out to pink-white.
inline bool rojizo(const QColor& c) {
    return (c.hslHue() <= 15 || c.hslHue() >= 345) && c.hslSaturationF() > 0.5 &&
           c.lightnessF() < 0.9;
}

// The ink drawn in `caja` (in the image's logical coordinates) on `fondo`: the pixel that
// stands out most from it, the core of a letter rather than its antialiased edges; among the
// pixels `entre` accepts only, when given (the red letters of a line with black ones). `fondo`
// itself when nothing is drawn there.
inline QColor tinta(const QImage& imagen, const QRectF& caja, const QColor& fondo,
                    const std::function<bool(const QColor&)>& entre = {}) {
    const qreal escala = imagen.devicePixelRatio();
    const QRect pixeles =
        QRectF(caja.topLeft() * escala, caja.size() * escala).toRect().intersected(imagen.rect());
    QColor mas = fondo;
    qreal mejor = 1;
    for (int y = pixeles.top(); y <= pixeles.bottom(); ++y)
        for (int x = pixeles.left(); x <= pixeles.right(); ++x) {
            const QColor pixel = imagen.pixelColor(x, y);
            if (entre && !entre(pixel)) continue;
            if (const qreal c = contraste(pixel, fondo); c > mejor) {
                mejor = c;
                mas = pixel;
            }
        }
    return mas;
}

// The best contrast any pixel of `caja` (in the image's logical coordinates) has against
// `fondo`: that of the ink drawn there, whatever its antialiased edges.
inline qreal mejorContraste(const QImage& imagen, const QRectF& caja, const QColor& fondo) {
    return contraste(tinta(imagen, caja, fondo), fondo);
}

// A dark appearance as a desktop gives it: dark grey behind white text.
inline QPalette paletaOscura(QPalette paleta, const QColor& fondo = QColor(30, 30, 30)) {
    for (const auto rol : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
        paleta.setColor(rol, fondo);
    paleta.setColor(QPalette::Text, Qt::white);
    paleta.setColor(QPalette::WindowText, Qt::white);
    return paleta;
}

// The application palette for a scope, as a desktop's appearance gives it to every screen
// built meanwhile.
class PaletaDeApp {
public:
    explicit PaletaDeApp(const QPalette& paleta)
        : antes_(QApplication::palette()) {
        QApplication::setPalette(paleta);
    }
    ~PaletaDeApp() { QApplication::setPalette(antes_); }
    PaletaDeApp(const PaletaDeApp&) = delete;
    PaletaDeApp& operator=(const PaletaDeApp&) = delete;

private:
    QPalette antes_;
};

// The rows "claro" and "oscuro" of a test's data, in its column "oscura".
inline void filasClaroYOscuro() {
    QTest::addColumn<bool>("oscura");
    QTest::newRow("claro") << false;
    QTest::newRow("oscuro") << true;
}

// The dark appearance for a scope when `oscura`, with the deep selection colour of a desktop's
// dark scheme (the style's own focus frames take it) and its grey buttons with white text; the
// light one (nothing changed) otherwise.
inline std::unique_ptr<PaletaDeApp> apariencia(bool oscura) {
    if (!oscura) return nullptr;
    QPalette paleta = paletaOscura(QApplication::palette());
    paleta.setColor(QPalette::Highlight, QColor(0x12, 0x60, 0x8A));
    paleta.setColor(QPalette::Button, QColor(0x4A, 0x4A, 0x4D));
    paleta.setColor(QPalette::ButtonText, Qt::white);
    return std::make_unique<PaletaDeApp>(paleta);
}

// What a desktop theme may do on a switch of scheme besides the application palette (qt6ct
// does): hand every widget the new one as its own, dropping the colours it had set.
inline void paletasComoElTema() {
    for (QWidget* w : QApplication::allWidgets())
        w->setPalette(QApplication::palette());
}

// The buttons under `raiz` with red text that reads under 4.5:1 on what it is drawn on (their
// face, or the window around a flat one), measured on their pixels, as "objectName: ratio";
// `vistos` counts the buttons looked at.
inline QStringList rojoTenue(const QWidget& raiz, int* vistos = nullptr) {
    QStringList tenues;
    for (QAbstractButton* b : raiz.findChildren<QAbstractButton*>()) {
        if (!rojizo(b->palette().color(QPalette::ButtonText)) || b->text().isEmpty() ||
            !b->isVisibleTo(&raiz))
            continue;
        if (vistos) ++*vistos;
        const QImage imagen = b->grab().toImage();
        // Left of the centred text, inside the bevel.
        const QColor fondo = imagen.pixelColor(
            QPointF(4 * imagen.devicePixelRatio(), b->height() / 2.0 * imagen.devicePixelRatio())
                .toPoint());
        const qreal c = mejorContraste(imagen, QRectF(b->rect()), fondo);
        if (c < 4.5) tenues << b->objectName() + QStringLiteral(": ") + QString::number(c);
    }
    return tenues;
}

// The labels and buttons under `raiz` whose text is in a tint of the brand blue reading under
// 4.5:1 on their window colour, as "objectName: text".
inline QStringList marcaTenue(const QWidget& raiz) {
    QStringList tenues;
    for (const QWidget* w : raiz.findChildren<QWidget*>()) {
        QColor tinta;
        QString texto;
        if (const auto* l = qobject_cast<const QLabel*>(w)) {
            tinta = l->palette().color(l->foregroundRole());
            texto = l->text();
        } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
            tinta = b->palette().color(QPalette::ButtonText);
            texto = b->text();
        }
        if (texto.isEmpty() || !w->isVisibleTo(&raiz)) continue;
        const bool azul =
            tinta.hslHue() >= 200 && tinta.hslHue() <= 235 && tinta.hslSaturationF() > 0.5;
        if (azul && contraste(tinta, w->palette().color(QPalette::Window)) < 4.5)
            tenues << w->objectName() + QStringLiteral(": ") + texto;
    }
    return tenues;
}

// The key capsules (Tono) shown under `raiz` whose key reads under 4.5:1 on the capsule's own
// fill, as "key: ratio"; `vistas` counts the capsules looked at.
inline QStringList capsulasTenues(const QWidget& raiz, int* vistas = nullptr) {
    QStringList tenues;
    for (QWidget* w : raiz.findChildren<QWidget*>()) {
        if (!w->inherits("Tono") || !w->isVisibleTo(&raiz) || w->height() < 4) continue;
        if (vistas) ++*vistas;
        const QImage imagen = w->grab().toImage();
        const qreal escala = imagen.devicePixelRatio();
        // Inside the capsule's rounded end, left of the key.
        const QColor fondo = imagen.pixelColor(int(3 * escala), int(w->height() / 2.0 * escala));
        const qreal c = mejorContraste(imagen, QRectF(w->rect()), fondo);
        if (c < 4.5) tenues << w->accessibleName() + QStringLiteral(": ") + QString::number(c);
    }
    return tenues;
}
