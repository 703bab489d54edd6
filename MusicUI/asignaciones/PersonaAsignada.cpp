#include "MusicUI/asignaciones/PersonaAsignada.h"

#include "MusicStore/Asignaciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FocoDeVuelta.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace {} // namespace

PersonaAsignada::PersonaAsignada(Store& store, const Asignacion& asignacion, const RolEquipo& rol,
                                 const QDateTime& fecha, bool puedeQuitar, QWidget* padre)
    : QWidget(padre)
    , store_(store)
    , asignacion_(asignacion)
    , rol_(rol)
    , puedeQuitar_(puedeQuitar) {
    setObjectName(QStringLiteral("persona-") + asignacion.id);
    const std::optional<Miembro> m = miembro(store, asignacion.miembroID);
    const QString nombre = m ? m->nombre : QString();
    setAccessibleName(nombre);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(3, 3, puedeQuitar ? 3 : 10, 3);
    fila->setSpacing(6);
    fila->addWidget(new Avatar(m, 22, this));
    auto* etiqueta = new EtiquetaElidida(nombre, this);
    etiqueta->setObjectName(QStringLiteral("nombre"));
    fila->addWidget(etiqueta, 1);
    if (asignacion.enviada()) {
        auto* estado =
            new EstadoAsignacion(asignacion.estado, EstadoAsignacion::Modo::SoloIcono, this);
        estado->setObjectName(QStringLiteral("estado"));
        estado->setToolTip(::nombre(asignacion.estado));
        fila->addWidget(estado);
    } else {
        auto* sinEnviar = etiquetaPlana(QStringLiteral("Sin enviar"), this);
        sinEnviar->setObjectName(QStringLiteral("sinEnviar"));
        sinEnviar->setFont(Estilo::fuente(Estilo::Texto::caption2, QFont::DemiBold));
        sinEnviar->setToolTip(QStringLiteral("Todavía no se le envía la invitación: no la ve."));
        Estilo::colorear(sinEnviar, Estilo::Nivel::secundario);
        fila->addWidget(sinEnviar);
    }
    if (bloqueada(store, asignacion.miembroID, fecha)) {
        auto* bloqueo = new QLabel(this);
        bloqueo->setObjectName(QStringLiteral("bloqueada"));
        const int lado = QFontMetrics(Estilo::fuente(Estilo::Texto::caption)).height();
        bloqueo->setPixmap(pixmapSimbolo(QStringLiteral("calendar.badge.exclamationmark"), lado,
                                         colorRojo(), devicePixelRatioF()));
        bloqueo->setToolTip(QStringLiteral("Bloqueó esta fecha"));
        fila->addWidget(bloqueo);
    }
    if (puedeQuitar) {
        quitar_ = new QToolButton(this);
        quitar_->setObjectName(QStringLiteral("quitar"));
        quitar_->setAutoRaise(true);
        quitar_->setFixedSize(22, 22);
        quitar_->setIconSize(QSize(16, 16));
        Estilo::iconoSiguiendo(quitar_, QStringLiteral("xmark.circle.fill"),
                               Estilo::Nivel::secundario);
        quitar_->setCursor(Qt::PointingHandCursor);
        // The native focus frame of a small raised-on-hover button is a faint square in dark:
        // the ring instead, round like the mark.
        Estilo::hojaSiguiendo(quitar_, [](const QPalette& p) {
            return QStringLiteral("QToolButton { border: 2px solid transparent; "
                                  "border-radius: 11px; padding: 0; }") +
                   Estilo::reglaFoco(QStringLiteral("QToolButton"), p);
        });
        quitar_->setToolTip(textoAyuda(QStringLiteral("Quitar de ") + rol.nombre));
        quitar_->setAccessibleName(QStringLiteral("Quitar a ") + nombre + QStringLiteral(" de ") +
                                   rol.nombre);
        setActuaConUnaTecla(quitar_);
        connect(quitar_, &QToolButton::clicked, this, &PersonaAsignada::quitarla);
        fila->addWidget(quitar_);
    }
}

void PersonaAsignada::quitarla() {
    // The tab rebuilds its chips queued, so this chip outlives its own click.
    quitar(store_, asignacion_);
}

QMenu* PersonaAsignada::crearMenu(QWidget* padre) {
    if (!puedeQuitar_) return nullptr;
    auto* menu = new QMenu(padre);
    QAction* a = menu->addAction(iconoSimbolo(QStringLiteral("person.badge.minus"), colorRojo()),
                                 textoMenu(QStringLiteral("Quitar de ") + rol_.nombre));
    a->setObjectName(QStringLiteral("quitarDe"));
    // The entry holds the assignment, not the chip, which the removal takes away.
    QPointer<Store> store(&store_);
    const Asignacion asignacion = asignacion_;
    connect(a, &QAction::triggered, menu, [store, asignacion] {
        if (store) quitar(*store, asignacion);
    });
    return menu;
}

void PersonaAsignada::contextMenuEvent(QContextMenuEvent* evento) {
    QMenu* menu = crearMenu(this);
    if (!menu) {
        evento->ignore();
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(evento->globalPos());
}

void PersonaAsignada::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Estilo::fondo(Estilo::Nivel::terciario, palette()));
    const QRectF caja(rect());
    p.drawRoundedRect(caja, caja.height() / 2, caja.height() / 2);
}
