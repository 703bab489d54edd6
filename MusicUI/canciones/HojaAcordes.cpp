#include "MusicUI/canciones/HojaAcordes.h"

#include "MusicCore/Acordes.h"
#include "MusicCore/Texto.h"
#include "MusicUI/componentes/Estilo.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {

// A carriage return would start a block of its own in a text document and breaks the header
// test of CRLF texts: the sheet reads and draws the text without them.
QString sinRetornos(const QString& texto) {
    QString r = texto;
    r.remove(QLatin1Char('\r'));
    return r;
}

bool esEncabezado(const QString& recortada) {
    return recortada.size() >= 2 && recortada.startsWith(QLatin1Char('[')) &&
           recortada.endsWith(QLatin1Char(']'));
}

} // namespace

QList<FilaHoja> filasHoja(const QString& letra, bool soloLetra) {
    using T = FilaHoja::Tipo;
    QList<FilaHoja> filas;
    const QString texto = sinRetornos(letra);
    for (const QString& linea : texto.split(QLatin1Char('\n'))) {
        const QString t = recortarEspacios(linea);
        if (const auto partes = Acordes::separar(linea)) {
            if (!soloLetra && !recortarEspacios(partes->acordes).isEmpty())
                filas.append({T::acordes, partes->acordes});
            if (!recortarEspacios(partes->letra).isEmpty()) filas.append({T::letra, partes->letra});
        } else if (esEncabezado(t)) {
            filas.append({T::encabezado, t.mid(1, t.size() - 2).toUpper()});
        } else if (Acordes::esLineaDeAcordes(linea)) {
            if (!soloLetra) filas.append({T::acordes, linea});
        } else if (!t.isEmpty()) {
            filas.append({T::letra, linea});
        } else {
            filas.append({T::espacio, QString()});
        }
    }
    return filas;
}

qsizetype HojaAcordes::caracteres(const QString& texto) {
    qsizetype maximo = 0;
    for (const QString& linea : sinRetornos(texto).split(QLatin1Char('\n'))) {
        qsizetype ancho = 0;
        if (const auto partes = Acordes::separar(linea))
            ancho = std::max(contarGrafemas(partes->acordes), contarGrafemas(partes->letra));
        else if (esEncabezado(recortarEspacios(linea)))
            continue;
        else
            ancho = contarGrafemas(linea);
        maximo = std::max(maximo, ancho);
    }
    return maximo;
}

HojaAcordes::HojaAcordes(QWidget* padre)
    : QTextEdit(padre)
    , colorAcordes_(colorVelkaro()) {
    setObjectName(QStringLiteral("hojaAcordes"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The box around the sheet paints the background.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    dibujar();
}

void HojaAcordes::setLetra(const QString& letra) {
    if (letra == letra_) return;
    letra_ = letra;
    dibujar();
}

void HojaAcordes::setTamano(qreal tamano) {
    if (!std::isfinite(tamano) || tamano <= 0 || tamano == tamano_) return;
    tamano_ = tamano;
    dibujar();
}

void HojaAcordes::setSoloLetra(bool soloLetra) {
    if (soloLetra == soloLetra_) return;
    soloLetra_ = soloLetra;
    dibujar();
}

void HojaAcordes::setColorAcordes(const QColor& color) {
    if (color == colorAcordes_) return;
    colorAcordes_ = color;
    dibujar();
}

QFont HojaAcordes::fuenteFija(qreal pixeles, bool negrita) const {
    QFont f = Estilo::mono(font());
    // Pixels, not points: the columns must match the width the stage fit assumes.
    f.setPointSizeF(pixeles * 72.0 / logicalDpiY());
    f.setBold(negrita);
    return f;
}

QFont HojaAcordes::fuenteProporcional(qreal pixeles) const {
    QFont f = font();
    f.setPointSizeF(pixeles * 72.0 / logicalDpiY());
    return f;
}

void HojaAcordes::dibujar() {
    using T = FilaHoja::Tipo;
    const QList<FilaHoja> filas = filasHoja(letra_, soloLetra_);
    setLineWrapMode(soloLetra_ ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);

    QTextDocument* doc = document();
    doc->clear();
    doc->setDefaultFont(fuenteFija(tamano_, false));
    QTextCursor cursor(doc);
    const QColor secundario = Estilo::color(Estilo::Nivel::secundario, palette());
    const QColor texto = palette().color(QPalette::Text);
    for (qsizetype i = 0; i < filas.size(); ++i) {
        const FilaHoja& fila = filas.at(i);
        QTextBlockFormat bloque;
        QTextCharFormat letra;
        switch (fila.tipo) {
        case T::encabezado: {
            // Headers stand apart from the chord columns: the default font in any mode.
            QFont f = fuenteProporcional(0.72 * tamano_);
            f.setBold(true);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
            letra.setFont(f);
            letra.setForeground(secundario);
            bloque.setTopMargin(0.9 * tamano_);
            bloque.setBottomMargin(4);
            break;
        }
        case T::acordes:
            letra.setFont(fuenteFija(tamano_, true));
            letra.setForeground(colorAcordes_);
            break;
        case T::letra:
            letra.setFont(soloLetra_ ? fuenteProporcional(1.1 * tamano_)
                                     : fuenteFija(tamano_, false));
            letra.setForeground(texto);
            bloque.setBottomMargin(soloLetra_ ? 4 : 2);
            break;
        case T::espacio:
            letra.setFont(fuenteFija(tamano_, false));
            bloque.setLineHeight(0.6 * tamano_, QTextBlockFormat::FixedHeight);
            break;
        }
        if (i > 0)
            cursor.insertBlock(bloque, letra);
        else {
            cursor.setBlockFormat(bloque);
            cursor.setBlockCharFormat(letra);
            cursor.setCharFormat(letra);
        }
        cursor.insertText(fila.texto, letra);
    }
    ajustarAltura();
}

void HojaAcordes::ajustarAltura() {
    QTextDocument* doc = document();
    if (lineWrapMode() == QTextEdit::WidgetWidth)
        doc->setTextWidth(viewport()->width());
    else
        doc->setTextWidth(-1);
    const int barra = horizontalScrollBar()->isVisible() || doc->idealWidth() > viewport()->width()
                          ? horizontalScrollBar()->sizeHint().height()
                          : 0;
    const int alto = int(std::ceil(doc->size().height())) + 2 * frameWidth() + barra;
    if (alto != height() || minimumHeight() != alto) setFixedHeight(alto);
    updateGeometry();
}

QSize HojaAcordes::sizeHint() const {
    const QTextDocument* doc = document();
    return {int(std::ceil(doc->idealWidth())) + 2 * frameWidth(), height()};
}

QSize HojaAcordes::minimumSizeHint() const {
    return {0, height()};
}

void HojaAcordes::resizeEvent(QResizeEvent* evento) {
    QTextEdit::resizeEvent(evento);
    ajustarAltura();
}

void HojaAcordes::changeEvent(QEvent* evento) {
    QTextEdit::changeEvent(evento);
    // Colours come from the palette: redraw when the appearance changes.
    if (evento->type() == QEvent::PaletteChange || evento->type() == QEvent::FontChange) dibujar();
}
