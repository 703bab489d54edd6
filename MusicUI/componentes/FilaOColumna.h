#pragma once

#include "MusicUI/componentes/CapaDeItems.h"

#include <QList>

// One row when every item fits at its ideal size, otherwise one item under another, each at
// the leading edge. A row can push its last items to the trailing edge. Its minimum is the
// stacked form's, so a row of buttons never makes a narrow page wider than its window.
class FilaOColumna : public CapaDeItems {
    Q_OBJECT
public:
    FilaOColumna(int espacioFila, int espacioColumna, QWidget* padre = nullptr);

    // In the row form, the items from this position on sit at the trailing edge.
    void setAlFinalDesde(int indice);

    // Whether items of these ideal widths fit one row of `ancho` with `espacio` between them.
    static bool cabeEnFila(int ancho, const QList<int>& anchos, int espacio);
    bool enFila(int ancho) const;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // The row's or the column's height for the width; places the items when `colocar`.
    int acomodar(const QRect& rect, bool colocar) const;

    int espacioFila_;
    int espacioColumna_;
    int alFinalDesde_ = -1;
};
