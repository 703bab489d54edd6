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

// Rows drawn at once: more than a screen holds at the smallest size. The rest follow this many
// per turn of the event loop, each stretch well under a frame's worth of work.
constexpr qsizetype kFilasPrimero = 200;
constexpr qsizetype kFilasPorVuelta = 300;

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
    : QTextEdit(padre) {
    setObjectName(QStringLiteral("hojaAcordes"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The box around the sheet paints the background.
    viewport()->setAutoFillBackground(false);
    // A long text grows the sheet a stretch at a time, below what shows: growing repaints only
    // what comes into view, not the whole visible sheet each time.
    setAttribute(Qt::WA_StaticContents);
    viewport()->setAttribute(Qt::WA_StaticContents);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    // Drawing is not an edit the user could undo: no history to keep.
    document()->setUndoRedoEnabled(false);
    seguir_.setSingleShot(true);
    seguir_.setInterval(0);
    connect(&seguir_, &QTimer::timeout, this, [this] { ponerFilas(kFilasPorVuelta); });
    dibujar();
}

void HojaAcordes::setLetra(const QString& letra) {
    setLetra(letra, tamano_);
}

void HojaAcordes::setLetra(const QString& letra, qreal tamano) {
    const bool otraLetra = letra != letra_;
    const bool otroTamano = std::isfinite(tamano) && tamano > 0 && tamano != tamano_;
    if (!otraLetra && !otroTamano) return;
    if (otraLetra) {
        letra_ = letra;
        caracteres_ = caracteres(letra_);
        filasVigentes_ = false;
    }
    if (otroTamano) tamano_ = tamano;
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
    filasVigentes_ = false;
    dibujar();
}

QColor HojaAcordes::colorAcordes() const {
    return colorAcordes_.value_or(Estilo::marca(palette()));
}

void HojaAcordes::setColorAcordes(const QColor& color) {
    if (colorAcordes_ == color) return;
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
    seguir_.stop();
    // Read once per text and mode: a new size or colour draws the same rows.
    if (!filasVigentes_) {
        filas_ = filasHoja(letra_, soloLetra_);
        filasVigentes_ = true;
    }
    puestas_ = 0;
    dibujadaCon_ = {palette().color(QPalette::Text),
                    Estilo::color(Estilo::Nivel::secundario, palette()), colorAcordes(), font()};
    setLineWrapMode(soloLetra_ ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    QTextDocument* doc = document();
    doc->clear();
    doc->setDefaultFont(fuenteFija(tamano_, false));
    ponerFilas(kFilasPrimero);
}

void HojaAcordes::ponerFilas(qsizetype cuantas) {
    using T = FilaHoja::Tipo;
    // One format per kind of row, made once: a font per row would ask the screen its
    // resolution thousands of times.
    struct Formato {
        QTextBlockFormat bloque;
        QTextCharFormat letra;
    };
    Formato encabezado, acordes, letra, espacio;
    {
        // Headers stand apart from the chord columns: the default font in any mode.
        QFont f = fuenteProporcional(0.72 * tamano_);
        f.setBold(true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        encabezado.letra.setFont(f);
        encabezado.letra.setForeground(Estilo::color(Estilo::Nivel::secundario, palette()));
        encabezado.bloque.setTopMargin(0.9 * tamano_);
        encabezado.bloque.setBottomMargin(4);
    }
    acordes.letra.setFont(fuenteFija(tamano_, true));
    acordes.letra.setForeground(dibujadaCon_.acordes);
    letra.letra.setFont(soloLetra_ ? fuenteProporcional(1.1 * tamano_)
                                   : fuenteFija(tamano_, false));
    letra.letra.setForeground(palette().color(QPalette::Text));
    letra.bloque.setBottomMargin(soloLetra_ ? 4 : 2);
    espacio.letra.setFont(fuenteFija(tamano_, false));
    espacio.bloque.setLineHeight(0.6 * tamano_, QTextBlockFormat::FixedHeight);

    QTextDocument* doc = document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    // One edit: the document is laid out once for the stretch, not once per row.
    cursor.beginEditBlock();
    const qsizetype hasta = std::min(filas_.size(), puestas_ + cuantas);
    for (; puestas_ < hasta; ++puestas_) {
        const FilaHoja& fila = filas_.at(puestas_);
        const Formato& formato = fila.tipo == T::encabezado ? encabezado
                                 : fila.tipo == T::acordes  ? acordes
                                 : fila.tipo == T::letra    ? letra
                                                            : espacio;
        if (puestas_ > 0)
            cursor.insertBlock(formato.bloque, formato.letra);
        else {
            cursor.setBlockFormat(formato.bloque);
            cursor.setBlockCharFormat(formato.letra);
            cursor.setCharFormat(formato.letra);
        }
        cursor.insertText(fila.texto, formato.letra);
    }
    cursor.endEditBlock();
    ajustarAltura();
    if (!completa()) seguir_.start();
}

void HojaAcordes::ajustarAltura() {
    QTextDocument* doc = document();
    // Only a real change: any new width lays the whole document out again.
    const qreal ancho = lineWrapMode() == QTextEdit::WidgetWidth ? viewport()->width() : -1;
    if (doc->textWidth() != ancho) doc->setTextWidth(ancho);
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
    // Colours and faces come from the palette and the font: redraw when the appearance
    // changes. Only a real change: a new parent sends these events with the same values.
    if (evento->type() != QEvent::PaletteChange && evento->type() != QEvent::FontChange) return;
    const Apariencia ahora{palette().color(QPalette::Text),
                           Estilo::color(Estilo::Nivel::secundario, palette()), colorAcordes(),
                           font()};
    if (!(ahora == dibujadaCon_)) dibujar();
}
