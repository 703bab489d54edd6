#pragma once

class QLabel;

// Room at the top of a label of capitals for the accents over them ("DESCRIPCIÓN", "MIÉ"): in
// some faces (DejaVu Sans at small sizes) an accented capital rises above the font's ascent, and
// the label, as tall as the font, cuts it. Call it once the label has its font.
void lugarParaAcentos(QLabel* etiqueta);
