#include "MusicUI/componentes/CampoLineas.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextBlock>

#include <cmath>

CampoLineas::CampoLineas(int minimo, int maximo, QWidget* padre)
    : QPlainTextEdit(padre)
    , minimo_(minimo)
    , maximo_(maximo) {
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &CampoLineas::ajustar);
    ajustar();
}

void CampoLineas::ajustar() {
    // The plain layout counts wrapped lines of every block in its document size.
    const qreal lineas = document()->documentLayout()->documentSize().height();
    visibles_ = std::clamp(int(std::ceil(lineas)), minimo_, maximo_);
    const QMargins m = contentsMargins();
    setFixedHeight(visibles_ * fontMetrics().lineSpacing() + 2 * int(document()->documentMargin()) +
                   m.top() + m.bottom() + 2);
}

void CampoLineas::resizeEvent(QResizeEvent* evento) {
    QPlainTextEdit::resizeEvent(evento);
    ajustar();
}

void CampoLineas::changeEvent(QEvent* evento) {
    QPlainTextEdit::changeEvent(evento);
    if (evento->type() == QEvent::FontChange) ajustar();
}
