/*
 * Draws the small widgets that screens share: a capsule for a key, a date tile and a section
 * header. The first two paint themselves from a stored value, so their setters store it, refresh
 * the accessible name and ask for a repaint. The header leaves the painting to two labels and has
 * to realign them whenever its font or palette changes.
 */
#include "MusicUI/Componentes.h"

#include "MusicUI/Estilo.h"
#include "MusicUI/Formato.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

// ---- Tono

Tono::Tono(const QString& tono, QWidget* padre)
    : QWidget(padre) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTono(tono);
}

// The size policy is fixed, so the widget takes exactly its sizeHint, which depends on the text.
// Without updateGeometry the layout would keep the width of the previous key.
void Tono::setTono(const QString& tono) {
    tono_ = tono;
    setAccessibleName(tono);
    setVisible(!tono.isEmpty());
    updateGeometry();
    update();
}

// The family stays the system's fixed-width one; just the pixel size comes from the caption style.
QFont Tono::fuente() const {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont base = Estilo::fuente(Estilo::Texto::caption);
    f.setPixelSize(base.pixelSize());
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize Tono::sizeHint() const {
    if (tono_.isEmpty()) return QSize(0, 0);
    const QFontMetrics fm(fuente());
    // Leaves 6 pixels on each side and 2 above and below: a text 20 wide and 14 high gives 32 by
    // 18.
    return QSize(fm.horizontalAdvance(tono_) + 12, fm.height() + 4);
}

void Tono::paintEvent(QPaintEvent*) {
    if (tono_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fondo = colorVelkaro();
    fondo.setAlphaF(0.14f);
    const QRectF caja = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(fondo);
    // A radius of half the height turns both ends into semicircles.
    p.drawRoundedRect(caja, caja.height() / 2, caja.height() / 2);
    p.setPen(colorVelkaro());
    p.setFont(fuente());
    p.drawText(caja, Qt::AlignCenter, tono_);
}

// ---- FechaMosaico

FechaMosaico::FechaMosaico(const QDateTime& fecha, const QTimeZone& zona, QWidget* padre)
    : QWidget(padre)
    , fecha_(fecha)
    , zona_(zona) {
    setFixedSize(42, 42);
    setAccessibleName(diaLargo(fecha_, zona_));
}

void FechaMosaico::setFecha(const QDateTime& fecha) {
    fecha_ = fecha;
    setAccessibleName(diaLargo(fecha_, zona_));
    update();
}

QString FechaMosaico::diaSemana() const {
    return diaSemanaCorto(fecha_, zona_);
}

QString FechaMosaico::diaMes() const {
    // The day is read in the tile's zone, not in the zone the instant was given in: 02:00 UTC on
    // the 5th shows 4 in a zone five hours behind.
    return QString::number(fecha_.toTimeZone(zona_).date().day());
}

void FechaMosaico::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Estilo::fondo(Estilo::Nivel::secundario, palette()));
    p.drawRoundedRect(QRectF(rect()), 9, 9);

    const QFont fSemana = Estilo::fuente(9, QFont::Bold);
    const QFont fDia = Estilo::fuente(19, QFont::Medium);
    const QFontMetrics mSemana(fSemana);
    const QFontMetrics mDia(fDia);
    // Both lines stacked without a gap, the pair centred in the tile.
    const int alto = mSemana.height() + mDia.height();
    // With line heights of 11 and 23 the pair is 34 high and starts at (42 - 34) / 2 = 4.
    const int arriba = (height() - alto) / 2;
    p.setFont(fSemana);
    p.setPen(QColor(Qt::red).darker(110));
    p.drawText(QRect(0, arriba, width(), mSemana.height()), Qt::AlignCenter, diaSemana());
    p.setFont(fDia);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, arriba + mSemana.height(), width(), mDia.height()), Qt::AlignCenter,
               diaMes());
}

// ---- Encabezado

Encabezado::Encabezado(const QString& titulo, const std::optional<QString>& detalle, QWidget* padre)
    : QWidget(padre)
    , titulo_(etiquetaPlana(titulo, this))
    , detalle_(etiquetaPlana(QString(), this)) {
    titulo_->setFont(Estilo::fuente(Estilo::Texto::title3, QFont::DemiBold));
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addWidget(titulo_, 0, Qt::AlignBottom);
    fila->addWidget(detalle_, 0, Qt::AlignBottom);
    // The stretch takes the spare width, which keeps both labels at the leading edge.
    fila->addStretch(1);
    setDetalle(detalle);
    ajustarLinea();
}

void Encabezado::setTitulo(const QString& titulo) {
    titulo_->setText(titulo);
}

void Encabezado::setDetalle(const std::optional<QString>& detalle) {
    detalle_->setText(detalle.value_or(QString()));
    // No value hides the label, whereas an empty text leaves it visible.
    detalle_->setVisible(detalle.has_value());
}

void Encabezado::changeEvent(QEvent* evento) {
    QWidget::changeEvent(evento);
    // ajustarLinea changes the palette of the label, not of this widget, so it does not bring
    // control back here.
    if (evento->type() == QEvent::PaletteChange || evento->type() == QEvent::FontChange)
        ajustarLinea();
}

// Bottom-aligned labels of two fonts sit on one baseline once the smaller font's label is
// raised by the difference of their descents.
void Encabezado::ajustarLinea() {
    QPalette paleta = detalle_->palette();
    paleta.setColor(QPalette::WindowText, Estilo::color(Estilo::Nivel::secundario, palette()));
    detalle_->setPalette(paleta);
    const int diferencia =
        QFontMetrics(titulo_->font()).descent() - QFontMetrics(detalle_->font()).descent();
    // Descents of 5 and 3 raise the detail by 2 pixels. A detail font with the deeper descent gets
    // no margin, as a negative one would push it down.
    detalle_->setContentsMargins(0, 0, 0, std::max(0, diferencia));
}
