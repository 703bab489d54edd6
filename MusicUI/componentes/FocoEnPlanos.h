#pragma once

#include <QMargins>

class QWidget;

// Qt's styles draw a push button's keyboard focus on its bevel, and a flat button draws no bevel:
// Tab reached "Nuevo anuncio", "Compartir…" or a red "Quitar…" and nothing showed where it was.
// Installed once on the application (at start, and by the screen tests), a thin layer over the
// platform's style draws the focus ring around every flat or default push button (a default one
// wears the style's focus outline at all times), framed push button reached by the keyboard
// (whose outline is a faint 1 px line), tool button and check box (whose own mark is a faint
// square), choice list and framed field (an outline in the selection colour) that has the focus. It
// also cuts a closed choice list's entry with "…" when it is wider than its place. Installing it
// twice is harmless.
void instalarFocoEnPlanos();

// The focus ring of a control, drawn by a layer above its children while it has the focus, `margen`
// inside its edges: for a scroll area or a list that draws no focus (no frame, no current row to
// mark), whose viewport covers it, and for a row whose children would cover a ring it painted.
void marcarFoco(QWidget* control, qreal radio = 6, const QMargins& margen = QMargins());
