#include "MusicUI/componentes/Acentos.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

void lugarParaAcentos(QLabel* etiqueta) {
    const QFontMetrics medidas(etiqueta->font());
    const int alto = -medidas.tightBoundingRect(QStringLiteral("ÁÉÍÓÚÑ")).top();
    const int sobra = std::max(0, alto - medidas.ascent());
    QMargins margenes = etiqueta->contentsMargins();
    margenes.setTop(margenes.top() + sobra);
    etiqueta->setContentsMargins(margenes);
}
