#pragma once

#include "MusicUI/componentes/CapaDeItems.h"

// A grid of equal columns, as many as fit at `minimo` wide (or at the widest minimum of its
// items, when wider: a larger font) with `espacio` between them (at least one); each row is as
// tall as its tallest item for the column width, so cards that wrap their texts grow and a row's
// cards line up.
class RejillaAdaptable : public CapaDeItems {
    Q_OBJECT
public:
    RejillaAdaptable(int minimo, int espacio, QWidget* padre = nullptr);

    // max(1, ⌊(ancho + espacio) / (minimo + espacio)⌋).
    static int columnas(int ancho, int minimo, int espacio);
    int columnas(int ancho) const { return columnas(ancho, columnaMinima(), espacio_); }

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // The narrowest a column may be: `minimo`, or the widest minimum of the items.
    int columnaMinima() const;
    // Lays the items out in `rect` (only measures when `colocar` is false); the height used.
    int acomodar(const QRect& rect, bool colocar) const;

    int minimo_;
    int espacio_;
};
