#pragma once

#include <QString>

class QComboBox;
class QFontMetrics;
class QStyle;
class QStyleOptionComboBox;
class QWidget;

// The entry a closed choice list draws: cut with "…" when it is wider than the room its style
// gives the label (less the entry's icon). The application's style draws every list's entry so,
// and a list's tooltip is decided by the same measure.
QString entradaQueCabe(const QStyleOptionComboBox& opcion, const QStyle& estilo,
                       const QWidget* lista, const QFontMetrics& metricas);

// Lets a choice list in a row be narrower than its longest entry: it asks for a few characters
// at least, and while its entry is cut the whole entry is its tooltip (the owner's tooltip
// otherwise), kept as the entry, the width, the font or the style change. Otherwise one long
// name in the list (a team, a person) would widen the sheet.
void elidirLista(QComboBox* lista);
