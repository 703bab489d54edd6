#include "MusicUI/componentes/FilaInstancia.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FocoEnPlanos.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

QString misRoles(const Store& store, const Instancia& instancia) {
    QStringList nombres;
    for (const Asignacion& a : misAsignaciones(store, instancia))
        if (const std::optional<RolEquipo> rol = ::rol(store, a.rolID)) nombres.append(rol->nombre);
    return nombres.join(QStringLiteral(", "));
}

namespace {

QLabel* simboloEn(const QString& simbolo, const QFont& fuente, Estilo::Nivel nivel,
                  QWidget* padre) {
    auto* etiqueta = new QLabel(padre);
    Estilo::simboloSiguiendo(etiqueta, simbolo, QFontMetrics(fuente).ascent(), nivel);
    return etiqueta;
}

// The "Borrador" capsule: caption 2 semibold, secondary text on the quaternary fill.
QLabel* capsulaBorrador(QWidget* padre) {
    auto* etiqueta = etiquetaPlana(QStringLiteral("Borrador"), padre);
    Estilo::estiloCapsula(etiqueta);
    return etiqueta;
}

} // namespace

FilaInstancia::FilaInstancia(Store& store, const Instancia& instancia, bool mostrarMiRol,
                             bool compacto, QWidget* padre)
    : QWidget(padre)
    , store_(store)
    , instancia_(instancia)
    , mostrarMiRol_(mostrarMiRol)
    , compacto_(compacto) {
    setObjectName(QStringLiteral("filaInstancia"));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    // The fill alone is the hover's too: with the pointer on another row the focus would be
    // lost among them. The ring goes over the date tile, which covers the row's own paint.
    marcarFoco(this, 8, QMargins(2, 1, 2, 1));
    const Evento& evento = instancia_.evento;

    if (mostrarMiRol_) {
        roles_ = misRoles(store_, instancia_);
        const QList<Asignacion> mias = misAsignaciones(store_, instancia_);
        if (!mias.isEmpty()) respuesta_ = mias.first().estado;
    }
    QList<Equipo> equipos;
    if (!mostrarMiRol_) {
        for (const QString& id : evento.equipoIDs)
            if (const std::optional<Equipo> e = equipo(store_, id)) {
                equipos.append(*e);
                equipos_.append(e->id);
            }
    }

    auto* fila = new QHBoxLayout(this);
    fila->setSpacing(12);
    const int lado = mostrarMiRol_ ? 12 : 0;
    fila->setContentsMargins(lado, 6, lado, 6);
    fila->addWidget(new FechaMosaico(instancia_.fecha, store_.zona(), this));

    auto* columna = new QVBoxLayout;
    columna->setSpacing(2);
    auto* lineaTitulo = new QHBoxLayout;
    lineaTitulo->setSpacing(6);
    // The title wraps in the width the row leaves it; the marks follow at its trailing edge.
    auto* titulo = etiquetaAjustada(evento.titulo, this);
    titulo->setFont(Estilo::fuente(Estilo::Texto::body, QFont::Medium));
    titulo->setObjectName(QStringLiteral("titulo"));
    lineaTitulo->addWidget(titulo);
    if (esBorrador()) lineaTitulo->addWidget(capsulaBorrador(this), 0, Qt::AlignTop);
    if (repite()) {
        QLabel* repeticion =
            simboloEn(QStringLiteral("repeat"), Estilo::fuente(Estilo::Texto::caption2),
                      Estilo::Nivel::terciario, this);
        repeticion->setObjectName(QStringLiteral("repite"));
        lineaTitulo->addWidget(repeticion, 0, Qt::AlignVCenter);
    }
    lineaTitulo->addStretch(1);
    columna->addLayout(lineaTitulo);

    auto* lineaDetalle = new QHBoxLayout;
    lineaDetalle->setSpacing(4);
    const QFont sub = Estilo::fuente(Estilo::Texto::subheadline);
    lineaDetalle->addWidget(simboloEn(simbolo(evento.tipo), sub, Estilo::Nivel::secundario, this));
    auto* detalle = new EtiquetaElidida(this->detalle(), this);
    detalle->setObjectName(QStringLiteral("detalle"));
    detalle->setFont(sub);
    Estilo::colorear(detalle, Estilo::Nivel::secundario);
    lineaDetalle->addWidget(detalle, 1);
    columna->addLayout(lineaDetalle);

    const auto etiquetaRoles = [&] {
        auto* e = new EtiquetaElidida(roles_, this);
        e->setObjectName(QStringLiteral("roles"));
        // A long list of roles gives way to the title.
        e->setMaximumWidth(e->fontMetrics().averageCharWidth() * 28);
        e->setFont(
            Estilo::fuente(Estilo::Texto::subheadline, compacto_ ? QFont::Medium : QFont::Normal));
        return e;
    };
    if (compacto_) {
        if (mostrarMiRol_) {
            auto* lineaRol = new QHBoxLayout;
            lineaRol->setSpacing(6);
            lineaRol->addWidget(etiquetaRoles());
            if (respuesta_)
                lineaRol->addWidget(
                    new EstadoAsignacion(*respuesta_, EstadoAsignacion::Modo::SoloIcono, this));
            lineaRol->addStretch(1);
            columna->addLayout(lineaRol);
        } else {
            auto* pila = new PilaEquipos(equipos, 6, 18, this);
            pila->setContentsMargins(0, 2, 0, 0);
            columna->addWidget(pila, 0, Qt::AlignLeft);
        }
    }
    fila->addLayout(columna, 1);

    if (!compacto_) {
        if (mostrarMiRol_) {
            auto* final = new QVBoxLayout;
            final->setSpacing(2);
            final->addWidget(etiquetaRoles(), 0, Qt::AlignRight);
            if (respuesta_)
                final->addWidget(
                    new EstadoAsignacion(*respuesta_, EstadoAsignacion::Modo::ConTexto, this), 0,
                    Qt::AlignRight);
            fila->addLayout(final);
        } else {
            fila->addWidget(new PilaEquipos(equipos, 4, 20, this));
        }
    }
}

QString FilaInstancia::titulo() const {
    return instancia_.evento.titulo;
}

bool FilaInstancia::esBorrador() const {
    return instancia_.evento.estado == Evento::Estado::borrador;
}

bool FilaInstancia::repite() const {
    return instancia_.evento.repeticion != Repeticion::ninguna;
}

QString FilaInstancia::detalle() const {
    QString texto = horaCorta(instancia_.fecha, store_.zona());
    if (!instancia_.evento.lugar.isEmpty())
        texto += QStringLiteral(" · ") + instancia_.evento.lugar;
    return texto;
}

QString FilaInstancia::roles() const {
    return roles_;
}

std::optional<Asignacion::Estado> FilaInstancia::respuesta() const {
    return respuesta_;
}

QStringList FilaInstancia::equiposMostrados() const {
    return equipos_;
}

void FilaInstancia::mousePressEvent(QMouseEvent* evento) {
    if (evento->button() != Qt::LeftButton) return QWidget::mousePressEvent(evento);
    pulsando_ = true;
    update();
    evento->accept();
}

void FilaInstancia::mouseReleaseEvent(QMouseEvent* evento) {
    if (evento->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(evento);
    const bool dentro = rect().contains(evento->position().toPoint());
    pulsando_ = false;
    update();
    evento->accept();
    if (dentro) emit pulsada();
}

void FilaInstancia::keyPressEvent(QKeyEvent* evento) {
    if (evento->key() == Qt::Key_Space || evento->key() == Qt::Key_Return ||
        evento->key() == Qt::Key_Enter) {
        evento->accept();
        emit pulsada();
        return;
    }
    QWidget::keyPressEvent(evento);
}

void FilaInstancia::paintEvent(QPaintEvent*) {
    if (!pulsando_ && !underMouse() && !hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Estilo::relleno(pulsando_ ? Estilo::Nivel::secundario : Estilo::Nivel::cuaternario,
                               palette()));
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 8, 8);
}
