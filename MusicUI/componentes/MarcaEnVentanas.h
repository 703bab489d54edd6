#pragma once

class QCoreApplication;

// The brand colour as every window's selection and link colour: the main window's and each
// sheet's and alert's alike, so that the style's focus outline of a push button, drawn in a shade
// of the selection colour, looks the same in all of them. A desktop's dark scheme gives a deep
// selection colour, in which that outline read at under 2:1 on a dark sheet. Installed once on
// the application (at start, and by the screen tests); installing it twice is harmless.
void instalarMarcaEnVentanas(QCoreApplication* aplicacion);
