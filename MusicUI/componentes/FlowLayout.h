#pragma once

#include "MusicUI/componentes/CapaDeItems.h"

#include <QList>
#include <QSize>
#include <QWidget>

#include <limits>

class QScrollArea;

// Places its items left to right at their ideal size (sizeHint) and wraps them into further
// rows when the width runs out; each item is centred vertically in its row. An item wider than
// the row gets the row's width, down to its own minimum width, which bounds the layout's.
class FlowLayout : public CapaDeItems {
    Q_OBJECT
public:
    // One laid-out row.
    struct Fila {
        QList<int> indices; // positions of the row's items, in order
        QList<int> xs;      // each item's offset from the leading edge
        int y = 0;          // the row's top
        int alto = 0;       // the row's height: its tallest item
        int ancho = 0;      // the row's width (only measuring reads it)
        bool operator==(const Fila&) const = default;
    };

    static constexpr int sinLimite = std::numeric_limits<int>::max();

    // The row breaking shared by measuring and placing. Never empty: without items, one empty
    // row. A row breaks when it holds an item and ancho + espacio + w > available width.
    static QList<Fila> acomodar(int ancho, const QList<QSize>& tamanos, int espacio);

    // Size for an available width (sinLimite: one row): widest row × last row's bottom.
    static QSize medir(int ancho, const QList<QSize>& tamanos, int espacio);

    explicit FlowLayout(int espacio = 8, QWidget* padre = nullptr);

    int espacio() const { return espacio_; }
    void setEspacio(int espacio);

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSize> tamanosVisibles() const;

    int espacio_;
};

// A page container: insets its content by 28 on every edge (16 when compact, which a desktop
// window never is), keeps the inset block at most `ancho` wide and centres the block in the
// available width, the content keeping to the leading side inside it.
class MargenPagina : public QWidget {
    Q_OBJECT
public:
    MargenPagina(QWidget* contenido, int ancho, QWidget* padre = nullptr);

    QWidget* contenido() const { return contenido_; }
    int ancho() const { return ancho_; }
    void setAncho(int ancho);
    bool compacto() const { return compacto_; }
    void setCompacto(bool compacto);
    int margen() const { return compacto_ ? 16 : 28; }

    // The rectangle the content gets inside a page of the given size.
    QRect areaContenido(const QSize& pagina) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int ancho) const override;

protected:
    void resizeEvent(QResizeEvent* evento) override;
    bool event(QEvent* evento) override;

private:
    void colocar();

    QWidget* contenido_;
    int ancho_;
    bool compacto_ = false;
};

// How a page's scroll area takes part in Tab. A page whose content has Tab stops of its own
// leaves the area out: it draws no focus, and it scrolls to the focused child anyway. A page of
// plain text keeps the area as its one stop that scrolls by keyboard, with a focus mark drawn
// round it.
enum class ParadaArea { ninguna, visible };

// A page's scroll area (object name "desplazable"): frameless, resizing its widget, the page's
// inset content scrolling as one.
QScrollArea* areaDesplazable(MargenPagina* margen, QWidget* padre = nullptr,
                             ParadaArea parada = ParadaArea::ninguna);
