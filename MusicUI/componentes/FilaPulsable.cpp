#include "MusicUI/componentes/FilaPulsable.h"

#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Iconos.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

FilaPulsable::FilaPulsable(QWidget* padre)
    : QFrame(padre) {}

void FilaPulsable::setAlPulsar(std::function<void()> alPulsar) {
    alPulsar_ = std::move(alPulsar);
    setCursor(alPulsar_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(alPulsar_ ? Qt::StrongFocus : Qt::NoFocus);
}

QMenu* FilaPulsable::crearMenu(QWidget* padre) {
    if (!llenar_) return nullptr;
    auto* menu = new QMenu(padre);
    llenar_(*menu);
    return menu;
}

void FilaPulsable::pulsar() {
    if (alPulsar_) alPulsar_();
}

void FilaPulsable::mousePressEvent(QMouseEvent* evento) {
    if (evento->button() == Qt::LeftButton && alPulsar_) return evento->accept();
    QFrame::mousePressEvent(evento);
}

void FilaPulsable::mouseReleaseEvent(QMouseEvent* evento) {
    if (evento->button() == Qt::LeftButton && alPulsar_ &&
        rect().contains(evento->position().toPoint())) {
        evento->accept();
        pulsar();
        return;
    }
    QFrame::mouseReleaseEvent(evento);
}

void FilaPulsable::keyPressEvent(QKeyEvent* evento) {
    if (alPulsar_ && (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter ||
                      evento->key() == Qt::Key_Space)) {
        pulsar();
        return;
    }
    if (llenar_ && evento->key() == Qt::Key_Menu) {
        QMenu* menu = crearMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(rect().center()));
        return;
    }
    QFrame::keyPressEvent(evento);
}

void FilaPulsable::contextMenuEvent(QContextMenuEvent* evento) {
    QMenu* menu = crearMenu(this);
    if (!menu) return QFrame::contextMenuEvent(evento);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(evento->globalPos());
}

void FilaPulsable::enterEvent(QEnterEvent* evento) {
    encima_ = true;
    update();
    QFrame::enterEvent(evento);
}

void FilaPulsable::leaveEvent(QEvent* evento) {
    encima_ = false;
    update();
    QFrame::leaveEvent(evento);
}

void FilaPulsable::setFondo(qreal radio, std::function<QColor(const QPalette&)> relleno) {
    radio_ = radio;
    relleno_ = std::move(relleno);
    update();
}

void FilaPulsable::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF caja = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (relleno_) {
        p.setPen(Qt::NoPen);
        p.setBrush(relleno_(palette()));
        p.drawRoundedRect(caja, radio_, radio_);
    }
    if (!alPulsar_) return;
    // The hover fill and the focus ring are drawn apart: a single brush chosen between a colour
    // and Qt::NoBrush turns the latter into an opaque black colour (QColor from QRgb 0).
    if (encima_) {
        p.setPen(Qt::NoPen);
        p.setBrush(Estilo::relleno(Estilo::Nivel::cuaternario, palette()));
        p.drawRoundedRect(caja, radio_, radio_);
    }
    if (hasFocus()) Estilo::pintarFoco(p, QRectF(rect()), radio_, palette());
}

AvisoCerrable::AvisoCerrable(const QString& simbolo, std::function<void()> alCerrar, QWidget* padre)
    : FilaPulsable(padre)
    , texto_(etiquetaAjustada(QString(), this)) {
    setObjectName(QStringLiteral("mensaje"));
    setFondo(10, [](const QPalette& p) { return Estilo::fondo(Estilo::Nivel::secundario, p); });
    setToolTip(QStringLiteral("Toca para cerrar"));
    const QFont callout = Estilo::fuente(Estilo::Texto::callout);
    auto* icono = new QLabel(this);
    Estilo::simboloSiguiendo(icono, simbolo, QFontMetrics(callout).ascent(),
                             Estilo::Nivel::secundario);
    texto_->setObjectName(QStringLiteral("textoMensaje"));
    texto_->setFont(callout);
    Estilo::colorear(texto_, Estilo::Nivel::secundario);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(10, 10, 10, 10);
    fila->setSpacing(6);
    fila->addWidget(icono, 0, Qt::AlignTop);
    fila->addWidget(texto_, 1);
    setAlPulsar(std::move(alCerrar));
}

void AvisoCerrable::mostrar(const std::optional<QString>& texto) {
    texto_->setText(texto.value_or(QString()));
    setVisible(texto.has_value());
}
