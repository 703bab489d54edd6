#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where windows go on a screen: every window and sheet of the application is bounded and placed
// by these, so that none reaches past the screen it opens on.

// Bounds a window's minimum size and its size so that, with a frame of `borde` around it (what
// the window manager adds; zero before it shows), it fits in `area`. A usual minimum is made
// for a common screen, and on a small one (or at a large scale) it would put the window's edge,
// and its buttons, off the screen.
void acotarAlArea(QWidget* ventana, const QSize& area, const QSize& borde);

// The top-left corner that moves `marco` by the least into `area`; where it is larger than the
// area, its top-left corner stays inside, as that is where a window's title and first fields are.
QPoint dentroDelArea(const QRect& marco, const QRect& area);

// The application's window a widget belongs to: past the sheets and dialogs opened over it, the
// outermost window. Sizes meant to follow "the window" take it, not a small sheet's.
QWidget* ventanaDeLaAplicacion(QWidget* widget);
