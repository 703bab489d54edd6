#pragma once

// Qt's styles draw a push button's keyboard focus on its bevel, and a flat button draws no bevel:
// Tab reached "Nuevo anuncio", "Compartir…" or a red "Quitar…" and nothing showed where it was.
// Installed once on the application (at start, and by the screen tests), a thin layer over the
// platform's style draws the focus ring around every flat push button that has the focus. It
// also cuts a closed choice list's entry with "…" when it is wider than its place.
// Installing it twice is harmless.
void instalarFocoEnPlanos();
