/*
 * Two widgets of a date's page keep a copy of the date shown beside a reference to the store, and
 * both constructors end in setInstancia, so the first display and later updates take the same
 * path. The arrows look up a neighbour when a date is set, to enable themselves and fill their
 * tooltips, and again on a click, to hand it to cambiarEvento. The card passes a pressed answer to
 * responder without touching its own state. Its text, badge and buttons change when setInstancia
 * is next called, so the owner must call it after the data change.
 */
#include "MusicUI/eventos/FlechasEvento.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Botones.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FocoDeVuelta.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each name serves as the arrow's accessible name and as the start of its tooltip.
const QString kAnterior = QStringLiteral("Evento anterior");
const QString kSiguiente = QStringLiteral("Siguiente evento");

QToolButton* flecha(const QString& simbolo, const QString& nombre, QKeySequence atajo,
                    QWidget* padre) {
    auto* b = new QToolButton(padre);
    b->setIcon(iconoSimbolo(simbolo));
    b->setAccessibleName(nombre);
    b->setShortcut(atajo);
    b->setFixedSize(32, 32);
    b->setIconSize(QSize(14, 14));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // It leaves the date shown.
    setActuaConUnaTecla(b);
    // A round button on the secondary background; faded while disabled.
    Estilo::hojaSiguiendo(b, [](const QPalette& p) {
        // The radius is half the fixed side of 32, which makes the button a circle; the two
        // numbers have to change together.
        return QStringLiteral("QToolButton { border: none; border-radius: 16px; "
                              "background: palette(midlight); }"
                              "QToolButton:hover { background: palette(mid); }") +
               Estilo::reglaFoco(QStringLiteral("QToolButton"), p);
    });
    return b;
}

} // namespace

FlechasEvento::FlechasEvento(Store& store, const Instancia& instancia, QWidget* padre)
    : QWidget(padre)
    , store_(store)
    , instancia_(instancia)
    , anterior_(flecha(QStringLiteral("chevron.left"), kAnterior,
                       QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this))
    , siguiente_(flecha(QStringLiteral("chevron.right"), kSiguiente,
                        QKeySequence(Qt::CTRL | Qt::Key_BracketRight), this)) {
    anterior_->setObjectName(QStringLiteral("anterior"));
    siguiente_->setObjectName(QStringLiteral("siguiente"));
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(6);
    fila->addWidget(anterior_);
    fila->addWidget(siguiente_);
    connect(anterior_, &QToolButton::clicked, this, [this] { ir(-1); });
    connect(siguiente_, &QToolButton::clicked, this, [this] { ir(1); });
    // This comes last because it enables both buttons and writes their tooltips, so both must
    // exist.
    setInstancia(instancia);
}

QString FlechasEvento::ayuda(const QString& nombre, const std::optional<Instancia>& vecino,
                             const QTimeZone& zona) {
    if (!vecino) return nombre;
    return nombre + QStringLiteral(": ") + vecino->evento.titulo + QStringLiteral(", ") +
           diaLargo(vecino->fecha, zona);
}

// The copy is replaced before the lookups, since they start from the member and not from the
// argument.
void FlechasEvento::setInstancia(const Instancia& instancia) {
    instancia_ = instancia;
    // One lookup settles both the enabled state and the tooltip, so the two cannot disagree.
    const auto poner = [this](QToolButton* b, const QString& nombre, int paso) {
        const std::optional<Instancia> v = vecino(store_, instancia_, paso);
        b->setEnabled(v.has_value());
        b->setToolTip(textoAyuda(ayuda(nombre, v, store_.zona())));
    };
    poner(anterior_, kAnterior, -1);
    poner(siguiente_, kSiguiente, 1);
}

// With no neighbour left at the click nothing happens. The method does not set instancia_ itself;
// the arrows move on through setInstancia.
void FlechasEvento::ir(int paso) {
    // The neighbour as of the click: the data may have changed since the tooltip was made.
    if (const std::optional<Instancia> v = vecino(store_, instancia_, paso))
        cambiarEvento(store_, *v);
}

MiRespuesta::MiRespuesta(Store& store, const Instancia& instancia, QWidget* padre)
    : QFrame(padre)
    , store_(store)
    , instancia_(instancia)
    , texto_(etiquetaAjustada(QString(), this))
    , insignia_(new EstadoAsignacion(Asignacion::Estado::pendiente,
                                     EstadoAsignacion::Modo::ConTexto, this))
    , noPuedo_(nullptr)
    , confirmar_(nullptr) {
    // The answer changes the store; this card only updates in place afterwards.
    const BotonesRespuesta botones = botonesRespuesta(
        this, [this](Asignacion::Estado estado) { responder(store_, instancia_, estado); });
    // One call makes both buttons, so the initialiser list sets them to null and they get their
    // values here.
    noPuedo_ = botones.noPuedo;
    confirmar_ = botones.confirmar;
    setObjectName(QStringLiteral("miRespuesta"));
    texto_->setObjectName(QStringLiteral("texto"));
    texto_->setFont(Estilo::fuente(Estilo::Texto::headline));
    auto* simbolo = new QLabel(this);
    // The symbol's side is the height of the title font, so it grows with the text size.
    const int lado = QFontMetrics(Estilo::fuente(Estilo::Texto::title2)).height();
    simbolo->setPixmap(pixmapSimbolo(QStringLiteral("person.crop.circle.badge.checkmark"), lado,
                                     colorVelkaro(), devicePixelRatioF()));
    auto* textos = new QVBoxLayout;
    textos->setSpacing(4);
    textos->addWidget(texto_);
    textos->addWidget(insignia_, 0, Qt::AlignLeft);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(14, 14, 14, 14);
    fila->setSpacing(12);
    fila->addWidget(simbolo, 0, Qt::AlignTop);
    // The stretch of 1 gives the texts the spare width and keeps the buttons at the trailing edge.
    fila->addLayout(textos, 1);
    fila->addWidget(noPuedo_, 0, Qt::AlignVCenter);
    fila->addWidget(confirmar_, 0, Qt::AlignVCenter);
    setInstancia(instancia);
}

void MiRespuesta::setInstancia(const Instancia& instancia) {
    instancia_ = instancia;
    const QList<Asignacion> mias = misAsignaciones(store_, instancia_);
    // Hiding does not end the method: the lines below also run with an empty list.
    setVisible(!mias.isEmpty());
    QStringList roles;
    for (const Asignacion& a : mias)
        if (const std::optional<RolEquipo> r = rol(store_, a.rolID)) roles << r->nombre;
    texto_->setText(QStringLiteral("Estás asignado como ") + roles.join(QStringLiteral(" y ")));
    // The first assignment's answer stands for the whole card. An empty list has no first element,
    // so it falls back to pending.
    estado_ = mias.isEmpty() ? Asignacion::Estado::pendiente : mias.first().estado;
    insignia_->setEstado(estado_);
    // Only the button for the answer already given goes away: pending shows both, declined only
    // the confirm button, confirmed only the other.
    noPuedo_->setVisible(estado_ != Asignacion::Estado::declinado);
    confirmar_->setVisible(estado_ != Asignacion::Estado::confirmado);
}

QString MiRespuesta::texto() const {
    return texto_->text();
}

// The base class is not called, so no frame is drawn; the card is just a rounded fill at 8%
// opacity over whatever lies behind it.
void MiRespuesta::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fondo = colorVelkaro();
    fondo.setAlphaF(0.08);
    p.setBrush(fondo);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}
