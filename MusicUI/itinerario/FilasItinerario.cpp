#include "MusicUI/itinerario/FilasItinerario.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Itinerario.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/TextoRecortado.h"
#include "MusicUI/equipos/DetalleEquipo.h"
#include "MusicUI/itinerario/Archivos.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

int arrastres = 0;

Qt::DropAction arrastreDelSistema(QDrag& d) {
    return d.exec(Qt::MoveAction);
}

Arrastrable::Arrastre& arrastre() {
    static Arrastrable::Arrastre a = arrastreDelSistema;
    return a;
}

QLabel* simboloEn(const QString& simbolo, int lado, const Estilo::Tinta& tinta, int marco,
                  QWidget* padre) {
    auto* l = new QLabel(padre);
    l->setObjectName(QStringLiteral("simbolo"));
    l->setProperty("simbolo", simbolo);
    Estilo::simboloSiguiendo(l, simbolo, lado, tinta);
    l->setAlignment(Qt::AlignCenter);
    if (marco > 0) l->setFixedWidth(marco);
    return l;
}

// "45 min" at its natural size, never cut.
QLabel* etiquetaMinutos(const QString& texto, Estilo::Nivel nivel, QWidget* padre) {
    QLabel* l = etiquetaPlana(texto, padre);
    l->setObjectName(QStringLiteral("minutos"));
    l->setFont(Estilo::fuente(Estilo::Texto::subheadline));
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    Estilo::colorear(l, nivel);
    return l;
}

// Beside a title: the title keeps the larger share of the row.
QLabel* nombrePersona(const QString& texto, QWidget* padre) {
    auto* l = new EtiquetaElidida(texto, padre);
    l->setCaracteres(18, 8);
    l->setObjectName(QStringLiteral("personas"));
    l->setFont(Estilo::fuente(Estilo::Texto::subheadline));
    Estilo::colorear(l, Estilo::Nivel::secundario);
    return l;
}

} // namespace

AvisoArrastre& AvisoArrastre::instancia() {
    static AvisoArrastre* unico = new AvisoArrastre; // lives for the whole process
    return *unico;
}

QString Arrastrable::tipoMime() {
    return QStringLiteral("application/x-velkaro-elemento");
}

bool Arrastrable::arrastrando() {
    return arrastres > 0;
}

void Arrastrable::setArrastre(Arrastre a) {
    arrastre() = a ? std::move(a) : arrastreDelSistema;
}

Arrastrable::Arrastrable(Store& store, const QString& id, QWidget* padre)
    : QFrame(padre)
    , store_(store)
    , id_(id) {
    setAttribute(Qt::WA_Hover);
}

void Arrastrable::setArrastrable(bool activo) {
    activo_ = activo;
    setAcceptDrops(activo);
}

void Arrastrable::setAlPulsar(std::function<void()> alPulsar) {
    alPulsar_ = std::move(alPulsar);
    setCursor(alPulsar_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(alPulsar_ || menu_ ? Qt::StrongFocus : Qt::NoFocus);
}

void Arrastrable::pulsar() {
    if (alPulsar_) alPulsar_();
}

bool Arrastrable::soltar(const QString& texto) {
    if (texto.isEmpty() || texto == id_) return false;
    colocar(store_, texto, id_);
    return true;
}

void Arrastrable::mousePressEvent(QMouseEvent* evento) {
    if (evento->button() != Qt::LeftButton || (!alPulsar_ && !activo_))
        return QFrame::mousePressEvent(evento);
    presionado_ = true;
    bajo_ = true;
    inicio_ = evento->position().toPoint();
    update();
    evento->accept();
}

void Arrastrable::mouseMoveEvent(QMouseEvent* evento) {
    if (!presionado_ || !activo_) return QFrame::mouseMoveEvent(evento);
    if ((evento->position().toPoint() - inicio_).manhattanLength() <
        QApplication::startDragDistance())
        return;
    // The press becomes a drag: no click follows.
    presionado_ = false;
    bajo_ = false;
    update();
    arrastrar();
}

void Arrastrable::mouseReleaseEvent(QMouseEvent* evento) {
    if (evento->button() != Qt::LeftButton || !bajo_) return QFrame::mouseReleaseEvent(evento);
    const bool dentro = rect().contains(evento->position().toPoint()) && presionado_;
    presionado_ = false;
    bajo_ = false;
    update();
    evento->accept();
    if (dentro) pulsar();
}

void Arrastrable::arrastrar() {
    auto* datos = new QMimeData;
    datos->setText(id_);
    datos->setData(tipoMime(), id_.toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(datos);
    const QPixmap imagen = grab();
    drag->setPixmap(imagen);
    drag->setHotSpot(inicio_);
    ++arrastres;
    // A nested loop: rows may not be rebuilt until it returns (the editor waits for the flag).
    arrastre()(*drag);
    --arrastres;
    emit AvisoArrastre::instancia().terminado();
}

void Arrastrable::keyPressEvent(QKeyEvent* evento) {
    const int tecla = evento->key();
    if (alMover_ && evento->modifiers() == Qt::AltModifier &&
        (tecla == Qt::Key_Up || tecla == Qt::Key_Down)) {
        alMover_(tecla == Qt::Key_Up ? -1 : 1);
        return;
    }
    if (alPulsar_ &&
        (tecla == Qt::Key_Return || tecla == Qt::Key_Enter || tecla == Qt::Key_Space)) {
        pulsar();
        return;
    }
    if (menu_ && tecla == Qt::Key_Menu) {
        abrirMenu(mapToGlobal(rect().center()));
        return;
    }
    QFrame::keyPressEvent(evento);
}

void Arrastrable::contextMenuEvent(QContextMenuEvent* evento) {
    if (!menu_) return QFrame::contextMenuEvent(evento);
    abrirMenu(evento->globalPos());
}

void Arrastrable::abrirMenu(const QPoint& donde) {
    QMenu* menu = menu_();
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(donde);
}

void Arrastrable::enterEvent(QEnterEvent* evento) {
    update();
    QFrame::enterEvent(evento);
}

void Arrastrable::leaveEvent(QEvent* evento) {
    update();
    QFrame::leaveEvent(evento);
}

void Arrastrable::setEncima(bool encima) {
    if (encima_ == encima) return;
    encima_ = encima;
    update();
}

void Arrastrable::dragEnterEvent(QDragEnterEvent* evento) {
    if (!activo_ || !evento->mimeData()->hasText()) return evento->ignore();
    setEncima(true);
    evento->acceptProposedAction();
}

void Arrastrable::dragMoveEvent(QDragMoveEvent* evento) {
    if (!activo_ || !evento->mimeData()->hasText()) return evento->ignore();
    evento->acceptProposedAction();
}

void Arrastrable::dragLeaveEvent(QDragLeaveEvent* evento) {
    setEncima(false);
    QFrame::dragLeaveEvent(evento);
}

void Arrastrable::dropEvent(QDropEvent* evento) {
    setEncima(false);
    if (!activo_) return evento->ignore();
    // The first dropped string: plain text from elsewhere may hold several lines.
    const QString texto = evento->mimeData()->text().section(QLatin1Char('\n'), 0, 0);
    if (!soltar(texto)) return evento->ignore();
    evento->acceptProposedAction();
}

void Arrastrable::paintEvent(QPaintEvent* evento) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor relleno = fondo();
    if (relleno.isValid()) p.fillRect(rect(), relleno);
    if (alPulsar_ && (underMouse() || bajo_))
        p.fillRect(rect(),
                   Estilo::relleno(bajo_ ? Estilo::Nivel::terciario : Estilo::Nivel::cuaternario,
                                   palette()));
    if (hasFocus()) Estilo::pintarFoco(p, QRectF(rect()).adjusted(2, 2, -2, -2), 8, palette());
    if (encima_) {
        p.setPen(QPen(colorVelkaro(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    QFrame::paintEvent(evento);
}

FilaSeccion::FilaSeccion(Store& store, const ElementoItinerario& elemento, QWidget* padre)
    : Arrastrable(store, elemento.id, padre) {
    setObjectName(QStringLiteral("seccion-") + elemento.id);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(14, 10, 14, 10);
    fila->setSpacing(8);
    fila->addWidget(simboloEn(
        QStringLiteral("folder.fill"), 18, [](const QPalette&) { return colorVelkaro(); }, 0,
        this));
    QLabel* titulo = etiquetaAjustada(elemento.titulo, this);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setFont(Estilo::fuente(Estilo::Texto::headline));
    fila->addWidget(titulo, 1);
    if (const std::optional<Miembro> responsable = miembro(store, elemento.responsableID)) {
        fila->addWidget(new Avatar(responsable, 20, this));
        // Sections always show the name, also where item rows show faces only.
        fila->addWidget(nombrePersona(responsable->nombre, this));
    }
    const QString min = FilaElemento::minutos(elemento.duracionMin);
    if (!min.isEmpty()) fila->addWidget(etiquetaMinutos(min, Estilo::Nivel::secundario, this));
}

QColor FilaSeccion::fondo() const {
    QColor c = colorVelkaro();
    c.setAlphaF(0.06);
    return c;
}

QString FilaElemento::minutos(const std::optional<qint64>& duracion) {
    // Not a localized format: a plain number and "min".
    if (!duracion || *duracion < 1) return {};
    return QString::number(*duracion) + QStringLiteral(" min");
}

FilaElemento::FilaElemento(Store& store, const ElementoItinerario& elemento, bool sangria,
                           std::function<void()> alEditar, bool compacto, QWidget* padre)
    : Arrastrable(store, elemento.id, padre) {
    setObjectName(QStringLiteral("fila-") + elemento.id);
    const std::optional<Cancion> c = cancion(store, elemento.cancionID);
    tieneCancion_ = c.has_value();

    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(sangria ? 30 : 14, 9, 14, 9);
    fila->setSpacing(12);
    const bool conCancion = tieneCancion_;
    const auto colorSimbolo = [conCancion](const QPalette& p) {
        return conCancion ? colorVelkaro() : Estilo::color(Estilo::Nivel::secundario, p);
    };
    fila->addWidget(simboloEn(simbolo(elemento.tipo), 18, colorSimbolo, 22, this));

    auto* columna = new QVBoxLayout;
    columna->setSpacing(2);
    QLabel* titulo = etiquetaAjustada(tieneCancion_ ? c->titulo : elemento.titulo, this);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setFont(
        Estilo::fuente(Estilo::Texto::body, tieneCancion_ ? QFont::Medium : QFont::Normal));
    columna->addWidget(titulo);
    if (tieneCancion_ && !c->artista.isEmpty()) {
        QLabel* artista = etiquetaAjustada(c->artista, this);
        artista->setObjectName(QStringLiteral("artista"));
        artista->setFont(Estilo::fuente(Estilo::Texto::subheadline));
        Estilo::colorear(artista, Estilo::Nivel::secundario);
        columna->addWidget(artista);
    }
    if (!elemento.notas.isEmpty()) {
        auto* notas = new TextoRecortado(elemento.notas, 2, this);
        notas->setObjectName(QStringLiteral("notas"));
        notas->setFont(Estilo::fuente(Estilo::Texto::caption));
        Estilo::colorear(notas, Estilo::Nivel::secundario);
        columna->addWidget(notas);
    }
    if (elemento.archivoRuta) {
        columna->addSpacing(2);
        auto* archivo = new BotonArchivo(store, *elemento.archivoRuta,
                                         elemento.archivoNombre.value_or(QStringLiteral("Archivo")),
                                         false, this);
        columna->addWidget(archivo, 0, Qt::AlignLeft);
    }
    fila->addLayout(columna, 1);

    QList<Miembro> cantantes;
    for (const QString& id : elemento.cantantes)
        if (const std::optional<Miembro> m = miembro(store, id)) cantantes.append(*m);
    if (!cantantes.isEmpty()) {
        auto* caras = new Avatares(cantantes, 20, this);
        caras->setObjectName(QStringLiteral("caras"));
        fila->addWidget(caras);
        if (!compacto) {
            QStringList nombres;
            for (const Miembro& m : cantantes)
                nombres.append(DetalleEquipo::primeraPalabra(m.nombre));
            fila->addWidget(nombrePersona(nombres.join(QStringLiteral(", ")), this));
        }
    } else if (const std::optional<Miembro> responsable = miembro(store, elemento.responsableID)) {
        auto* cara = new Avatar(responsable, 20, this);
        cara->setObjectName(QStringLiteral("caras"));
        fila->addWidget(cara);
        if (!compacto) fila->addWidget(nombrePersona(responsable->nombre, this));
    }
    if (tieneCancion_) {
        auto* tono = new Tono(elemento.tono.isEmpty() ? c->tono : elemento.tono, this);
        tono->setObjectName(QStringLiteral("tono"));
        fila->addWidget(tono);
    }
    const QString min = minutos(elemento.duracionMin);
    if (!min.isEmpty()) fila->addWidget(etiquetaMinutos(min, Estilo::Nivel::terciario, this));
    if (tieneCancion_) {
        QLabel* chevron = simboloEn(
            QStringLiteral("chevron.right"), 12,
            [](const QPalette& p) { return Estilo::color(Estilo::Nivel::terciario, p); }, 0, this);
        chevron->setObjectName(QStringLiteral("chevron"));
        fila->addWidget(chevron);
        const QString cancionID = c->id;
        const QString tono = elemento.tono;
        setAlPulsar([&store, cancionID, tono] {
            ir(store, Destino::aCancion(cancionID, tono.isEmpty() ? std::nullopt
                                                                  : std::optional<QString>(tono)));
        });
    } else if (alEditar) {
        setAlPulsar(std::move(alEditar));
    }
}
