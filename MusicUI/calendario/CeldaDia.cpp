#include "MusicUI/calendario/CeldaDia.h"

#include "MusicCore/Calendario.h"
#include "MusicStore/Bloqueos.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

constexpr qreal kRelleno = 5;
constexpr qreal kFilaSuperior = 24;
constexpr qreal kEspacio = 3;

QColor conAlfa(QColor c, qreal alfa) {
    c.setAlphaF(alfa);
    return c;
}

QFont fuenteEntrada() {
    return Estilo::fuente(Estilo::Texto::caption);
}

} // namespace

QRectF CeldaDia::entrada(const QRectF& caja, const QFont& fuente, int k) const {
    if (k < 0 || k >= instancias.size()) return {};
    const qreal alto = QFontMetricsF(fuente).height() + 4;
    const qreal y = caja.top() + kRelleno + kFilaSuperior + kEspacio + k * (alto + kEspacio);
    const QRectF r(caja.left() + kRelleno, y, caja.width() - 2 * kRelleno, alto);
    // A short cell shows only the entries that fit.
    if (r.bottom() > caja.bottom() - 1) return {};
    return r;
}

CeldaDia::Renglon CeldaDia::renglon(const QRectF& r, const QFont& fuente, int k) const {
    if (k < 0 || k >= instancias.size()) return {};
    const QFontMetricsF medidas(fuente);
    const QString& titulo = instancias.at(k).evento.titulo;
    Renglon renglon;
    const qreal izquierda = r.left() + 7;
    const qreal todo = std::max<qreal>(0, r.right() - 4 - izquierda);
    const QString hora = k < horas.size() ? horas.at(k) : QString();
    const qreal anchoHora = medidas.horizontalAdvance(hora);
    const qreal resto = todo - anchoHora - 4;
    // The title keeps the larger share: where the time would leave it less than twice its own
    // width and the title does not fit whole, the time gives way (the tooltip tells it).
    if (!hora.isEmpty() && (resto >= 2 * anchoHora || medidas.horizontalAdvance(titulo) <= resto)) {
        renglon.hora = hora;
        renglon.zonaHora = QRectF(r.right() - 4 - anchoHora, r.top(), anchoHora, r.height());
        renglon.zonaTitulo = QRectF(izquierda, r.top(), std::max<qreal>(0, resto), r.height());
    } else {
        renglon.zonaHora = QRectF(r.right() - 4, r.top(), 0, r.height());
        renglon.zonaTitulo = QRectF(izquierda, r.top(), todo, r.height());
    }
    renglon.titulo = medidas.elidedText(titulo, Qt::ElideRight, renglon.zonaTitulo.width());
    return renglon;
}

void CeldaDia::pintar(QPainter& p, const QRectF& caja, const QPalette& paleta,
                      bool bloqueando) const {
    p.save();
    if (bloqueando && pasado) p.setOpacity(0.5);
    if (bloqueado) p.fillRect(caja, conAlfa(colorRojo(), bloqueando ? 0.16 : 0.05));

    // Separators on the trailing and bottom edges.
    const QColor linea = Estilo::relleno(Estilo::Nivel::secundario, paleta);
    p.fillRect(QRectF(caja.right() - 1, caja.top(), 1, caja.height()), linea);
    p.fillRect(QRectF(caja.left(), caja.bottom() - 1, caja.width(), 1), linea);

    // Top row: the blocked mark, then the day number at the trailing edge.
    const QRectF superior(caja.left() + kRelleno, caja.top() + kRelleno,
                          caja.width() - 2 * kRelleno, kFilaSuperior);
    if (bloqueado) {
        const int lado = QFontMetrics(Estilo::fuente(Estilo::Texto::caption2)).ascent();
        p.drawPixmap(QRectF(superior.left(), superior.center().y() - lado / 2.0, lado, lado),
                     pixmapSimbolo(QStringLiteral("nosign"), lado, colorRojo(),
                                   p.device()->devicePixelRatioF()),
                     QRectF());
    }
    QFont numero = Estilo::fuente(Estilo::Texto::callout, hoy ? QFont::Bold : QFont::Normal);
    p.setFont(numero);
    const QString texto = QString::number(dia.day());
    const qreal ancho =
        std::max<qreal>(kFilaSuperior, QFontMetricsF(numero).horizontalAdvance(texto) + 8);
    const QRectF marco(superior.right() - ancho, superior.top(), ancho, kFilaSuperior);
    if (hoy) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colorRojo());
        p.drawEllipse(marco.center(), ancho / 2, kFilaSuperior / 2);
        p.setPen(Qt::white);
    } else {
        p.setPen(Estilo::color(enMes ? Estilo::Nivel::primario : Estilo::Nivel::terciario, paleta));
    }
    p.drawText(marco, Qt::AlignCenter, texto);

    // The entries: a brand bar, the title on one line, the start time.
    const QFont fuente = fuenteEntrada();
    p.setFont(fuente);
    for (int k = 0; k < instancias.size(); ++k) {
        const QRectF r = entrada(caja, fuente, k);
        if (r.isEmpty()) break;
        const bool mia = k < mias.size() && mias.at(k);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(conAlfa(colorVelkaro(), mia ? 0.2 : 0.08));
        p.drawRoundedRect(r, 4, 4);
        p.setBrush(colorVelkaro());
        p.drawRoundedRect(QRectF(r.left(), r.top(), 3, r.height()), 1, 1);
        const Renglon renglon = this->renglon(r, fuente, k);
        p.setPen(Estilo::color(Estilo::Nivel::secundario, paleta));
        p.drawText(renglon.zonaHora, Qt::AlignVCenter | Qt::AlignRight, renglon.hora);
        p.setPen(Estilo::color(Estilo::Nivel::primario, paleta));
        p.drawText(renglon.zonaTitulo, Qt::AlignVCenter | Qt::AlignLeft, renglon.titulo);
    }

    // Blocking mode: the whole cell is one target, showing a large mark on blocked days.
    if (bloqueando && bloqueado) {
        const int lado = QFontMetrics(Estilo::fuente(Estilo::Texto::title2)).height();
        p.drawPixmap(
            QRectF(caja.center().x() - lado / 2.0, caja.center().y() - lado / 2.0, lado, lado),
            pixmapSimbolo(QStringLiteral("nosign"), lado, conAlfa(colorRojo(), 0.6),
                          p.device()->devicePixelRatioF()),
            QRectF());
    }
    p.restore();
}

CuadriculaMes::CuadriculaMes(Store& store, QWidget* padre)
    : QWidget(padre)
    , store_(store) {
    setObjectName(QStringLiteral("cuadricula"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(QStringLiteral("Calendario"));
}

void CuadriculaMes::setCeldas(QList<CeldaDia> celdas) {
    celdas_ = std::move(celdas);
    update();
}

void CuadriculaMes::setBloqueando(bool bloqueando) {
    if (bloqueando_ == bloqueando) return;
    bloqueando_ = bloqueando;
    setCursor(bloqueando ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void CuadriculaMes::setFoco(int indice) {
    foco_ = std::clamp(indice, 0, 41);
    update();
}

QSize CuadriculaMes::sizeHint() const {
    return {7 * 110, 6 * CeldaDia::kAltoPreferido};
}

QSize CuadriculaMes::minimumSizeHint() const {
    // Short windows get shorter cells rather than a taller minimum window.
    return {7 * 40, 6 * 36};
}

QRectF CuadriculaMes::caja(int indice) const {
    const qreal ancho = width() / 7.0;
    const qreal alto = height() / 6.0;
    const int fila = indice / 7;
    const int columna = indice % 7;
    return QRectF(std::round(columna * ancho), std::round(fila * alto),
                  std::round((columna + 1) * ancho) - std::round(columna * ancho),
                  std::round((fila + 1) * alto) - std::round(fila * alto));
}

QRectF CuadriculaMes::entradaEn(int indice, int k) const {
    if (indice < 0 || indice >= celdas_.size()) return {};
    return celdas_.at(indice).entrada(caja(indice), fuenteEntrada(), k);
}

CeldaDia::Renglon CuadriculaMes::renglonEn(int indice, int k) const {
    const QRectF r = entradaEn(indice, k);
    if (r.isEmpty()) return {};
    return celdas_.at(indice).renglon(r, fuenteEntrada(), k);
}

int CuadriculaMes::indiceEn(const QPointF& punto) const {
    if (!rect().contains(punto.toPoint()) || width() <= 0 || height() <= 0) return -1;
    const int columna = std::clamp(int(punto.x() * 7 / width()), 0, 6);
    const int fila = std::clamp(int(punto.y() * 6 / height()), 0, 5);
    const int indice = fila * 7 + columna;
    return indice < celdas_.size() ? indice : -1;
}

void CuadriculaMes::accionar(int indice, std::optional<int> entrada) {
    if (indice < 0 || indice >= celdas_.size()) return;
    const CeldaDia& celda = celdas_.at(indice);
    if (bloqueando_) {
        if (!celda.pasado)
            alternarBloqueo(store_, instanteLocal(celda.dia, QTime(12, 0), store_.zona()));
        return;
    }
    if (entrada && *entrada < celda.instancias.size())
        ir(store_, Destino::aInstancia(celda.instancias.at(*entrada)));
}

void CuadriculaMes::pulsar(const QPointF& punto) {
    const int indice = indiceEn(punto);
    if (indice < 0) return;
    foco_ = indice;
    std::optional<int> entrada;
    for (int k = 0; k < CeldaDia::kMaximo; ++k)
        if (entradaEn(indice, k).contains(punto)) entrada = k;
    accionar(indice, entrada);
    update();
}

QMenu* CuadriculaMes::crearMenu(int indice, QWidget* padre) {
    if (indice < 0 || indice >= celdas_.size() || !yo(store_)) return nullptr;
    const CeldaDia& celda = celdas_.at(indice);
    if (celda.pasado) return nullptr;
    auto* menu = new QMenu(padre);
    QPointer<Store> store(&store_);
    const QDateTime dia = instanteLocal(celda.dia, QTime(12, 0), store_.zona());
    QAction* accion =
        menu->addAction(iconoSimbolo(celda.bloqueado ? QStringLiteral("calendar.badge.plus")
                                                     : QStringLiteral("calendar.badge.minus")),
                        celda.bloqueado ? QStringLiteral("Ya puedo servir este día")
                                        : QStringLiteral("No puedo servir este día"),
                        menu, [store, dia] {
                            if (store) alternarBloqueo(*store, dia);
                        });
    accion->setObjectName(QStringLiteral("alternarBloqueo"));
    return menu;
}

void CuadriculaMes::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (int i = 0; i < celdas_.size(); ++i)
        celdas_.at(i).pintar(p, caja(i), palette(), bloqueando_);
    if (hasFocus() && foco_ >= 0 && foco_ < celdas_.size()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colorVelkaro(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(caja(foco_).adjusted(2, 2, -3, -3), 4, 4);
    }
}

void CuadriculaMes::mousePressEvent(QMouseEvent* evento) {
    if (evento->button() == Qt::LeftButton) {
        pulsada_ = indiceEn(evento->position());
        evento->accept();
        return;
    }
    QWidget::mousePressEvent(evento);
}

void CuadriculaMes::mouseReleaseEvent(QMouseEvent* evento) {
    if (evento->button() == Qt::LeftButton) {
        const bool misma = pulsada_ >= 0 && indiceEn(evento->position()) == pulsada_;
        pulsada_ = -1;
        if (misma) pulsar(evento->position());
        evento->accept();
        return;
    }
    QWidget::mouseReleaseEvent(evento);
}

void CuadriculaMes::contextMenuEvent(QContextMenuEvent* evento) {
    const int indice =
        evento->reason() == QContextMenuEvent::Keyboard ? foco_ : indiceEn(evento->pos());
    QMenu* menu = crearMenu(indice, this);
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint donde = evento->reason() == QContextMenuEvent::Keyboard
                             ? mapToGlobal(caja(indice).center().toPoint())
                             : evento->globalPos();
    menu->popup(donde);
    evento->accept();
}

void CuadriculaMes::keyPressEvent(QKeyEvent* evento) {
    int paso = 0;
    switch (evento->key()) {
    case Qt::Key_Left:
        paso = -1;
        break;
    case Qt::Key_Right:
        paso = 1;
        break;
    case Qt::Key_Up:
        paso = -7;
        break;
    case Qt::Key_Down:
        paso = 7;
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accionar(foco_, 0);
        update();
        return evento->accept();
    default:
        return QWidget::keyPressEvent(evento);
    }
    foco_ = std::clamp(foco_ + paso, 0, int(celdas_.size()) - 1);
    update();
    evento->accept();
}

bool CuadriculaMes::event(QEvent* evento) {
    if (evento->type() == QEvent::ToolTip) {
        // An entry's whole title and time, since the cell may elide it.
        auto* ayuda = static_cast<QHelpEvent*>(evento);
        const int indice = indiceEn(ayuda->pos());
        for (int k = 0; indice >= 0 && k < CeldaDia::kMaximo; ++k) {
            if (!entradaEn(indice, k).contains(ayuda->pos())) continue;
            const Instancia& i = celdas_.at(indice).instancias.at(k);
            QToolTip::showText(ayuda->globalPos(),
                               textoAyuda(i.evento.titulo + QStringLiteral(" · ") +
                                          horaCorta(i.fecha, store_.zona())),
                               this);
            return true;
        }
        QToolTip::hideText();
        evento->ignore();
        return true;
    }
    return QWidget::event(evento);
}
