/*
 * Shows event instances side by side as fixed-width columns in a row that scrolls sideways.
 * ColumnasEventos lays out one empty place per instance and puts a ColumnaEvento in it only once
 * the place comes near the viewport, so huecos_ and instancias_ must keep the same order and
 * length. A column, once built, follows the store by itself: refrescar fetches its instance again,
 * builds new content and swaps it for the old. Assignments are made in sheets opened from here,
 * and a set hoja_ keeps a second one from opening over the first.
 */
#include "MusicUI/asignaciones/ColumnasEventos.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Itinerario.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"
#include "MusicUI/asignaciones/HojaAsignarRol.h"
#include "MusicUI/asignaciones/HojaAutoAsignar.h"
#include "MusicUI/componentes/Acentos.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/TextoRecortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int kAncho = 300;

// A column's own vertical scrolling; a sideways or Shift wheel goes on to the row of columns.
class DesplazableColumna : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // ignore() is what lets Qt offer the event to the parent widgets and so reach DesplazableFila;
    // an accepted event would stop here. A turn of (30, 120) scrolls the column, one of (120, 30)
    // goes on.
    void wheelEvent(QWheelEvent* e) override {
        const QPoint d = e->angleDelta();
        if ((e->modifiers() & Qt::ShiftModifier) || qAbs(d.x()) > qAbs(d.y())) {
            e->ignore();
            return;
        }
        QScrollArea::wheelEvent(e);
    }
};

// The row of columns: every wheel turn that reaches it scrolls sideways.
class DesplazableFila : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* e) override {
        // Touchpads may report pixels, while an ordinary mouse wheel gives only the angle, so the
        // angle is the fallback. The larger axis wins: a notch of (0, -120) with the bar at 300
        // moves it to 420, and the bar itself clamps at both ends.
        const QPoint d = e->pixelDelta().isNull() ? e->angleDelta() : e->pixelDelta();
        const int paso = qAbs(d.x()) > qAbs(d.y()) ? d.x() : d.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - paso);
        e->accept();
    }
};

// An item of the order of service: two lines at most, one when the text fits on one.
class LineaElemento : public TextoRecortado {
public:
    LineaElemento(const QString& texto, QWidget* padre)
        : TextoRecortado(texto, 2, padre) {
        QSizePolicy politica = sizePolicy();
        // Height depends on width here, so the policy has to say so along with the two overrides
        // below.
        politica.setHeightForWidth(true);
        setSizePolicy(politica);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override {
        const QFontMetrics fm(font());
        // The rectangle is made very tall so that only the width limits the wrapping, and at least
        // 1 wide for calls made before layout. The height is then held between one and two lines:
        // with a line spacing of 16, a text of three lines (48) gives 32 and an empty one gives
        // 16.
        const int alto =
            fm.boundingRect(QRect(0, 0, std::max(ancho, 1), 1 << 20), Qt::TextWordWrap, texto())
                .height();
        return std::min(std::max(alto, fm.lineSpacing()), 2 * fm.lineSpacing());
    }
    // A minimum width of 0 lets a long title shrink to the column instead of pushing it wider.
    QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing()}; }
};

// The column built in a place, if any yet.
ColumnaEvento* columnaEn(const QWidget* hueco) {
    // Gives null while the place is still empty. Only direct children are searched, which is
    // enough because construirVisibles creates the column with the place as its parent.
    return hueco->findChild<ColumnaEvento*>(QString(), Qt::FindDirectChildrenOnly);
}

// With `ajustada`, the text wraps in the narrow column, inside a word too wide for it.
QLabel* pequena(const QString& texto, const QFont& fuente, Estilo::Nivel nivel, QWidget* padre,
                bool ajustada = false) {
    auto* e = ajustada ? etiquetaAjustada(texto, padre) : etiquetaPlana(texto, padre);
    e->setFont(fuente);
    Estilo::colorear(e, nivel);
    return e;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ColumnaEvento

ColumnaEvento::ColumnaEvento(Store& store, const Instancia& instancia, QWidget* padre)
    : QWidget(padre)
    , store_(store)
    , instancia_(instancia) {
    setObjectName(QStringLiteral("columna-") + instancia.id());
    setFixedWidth(kAncho);
    auto* fondo = new Redondeado(
        14, [](const QPalette& p) { return Estilo::fondo(Estilo::Nivel::secundario, p); }, this);
    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->addWidget(fondo);
    auto* dentro = new QVBoxLayout(fondo);
    // The scroll bar stays inside the rounded card, clear of its corners.
    dentro->setContentsMargins(0, 7, 3, 7);
    desplazable_ = new DesplazableColumna(fondo);
    desplazable_->setObjectName(QStringLiteral("desplazableColumna"));
    desplazable_->setWidgetResizable(true);
    desplazable_->setFrameShape(QFrame::NoFrame);
    // With no sideways bar, content wider than the card would be cut off, which is why the texts
    // below wrap or elide.
    desplazable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desplazable_->viewport()->setAutoFillBackground(false);
    dentro->addWidget(desplazable_);
    connect(&store_, &Store::datosCambiados, this, &ColumnaEvento::programar);
    // The first build is made directly, so the column has content as soon as it is constructed;
    // later ones are asked for through programar.
    refrescar();
}

// The new instance is stored at once but the widgets change only with the refresh, so several
// calls before it leave just the last instance to show.
void ColumnaEvento::setInstancia(const Instancia& instancia) {
    instancia_ = instancia;
    programar();
}

void ColumnaEvento::programar() {
    refresco_.pedir();
}

// Rebuilds everything below the scroll area instead of updating single labels. The order matters:
// the scroll position is read before the swap, the new content is completed next, and the position
// is put back last. Pointers to widgets inside the content must not be kept across a call.
void ColumnaEvento::refrescar() {
    // When the store no longer yields this instance, the last known copy stays on show.
    if (const std::optional<Instancia> ahora = actual(store_, instancia_)) instancia_ = *ahora;
    const int desplazado = desplazable_->verticalScrollBar()->value();
    // Created without a parent; setWidget takes ownership further down.
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenido"));
    contenido->setAutoFillBackground(false);
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(18, 18, 18, 18);
    columna->setSpacing(22);

    const Evento& e = instancia_.evento;
    const QTimeZone& zona = store_.zona();
    auto* cabecera = new FilaPulsable(contenido);
    cabecera->setObjectName(QStringLiteral("abrir"));
    cabecera->setToolTip(textoAyuda(QStringLiteral("Abrir ") + e.titulo));
    cabecera->setAccessibleName(QStringLiteral("Abrir ") + e.titulo);
    // The click handler holds its own copy of the instance and a guarded pointer to the store, so
    // it relies on neither this column's fields nor the store still being alive.
    QPointer<Store> store(&store_);
    const Instancia destino = instancia_;
    cabecera->setAlPulsar([store, destino] {
        if (store) ir(*store, Destino::aInstancia(destino), Seccion::eventos);
    });
    auto* filaCabecera = new QHBoxLayout(cabecera);
    filaCabecera->setContentsMargins(0, 0, 0, 0);
    filaCabecera->setSpacing(12);
    filaCabecera->addWidget(new FechaMosaico(instancia_.fecha, zona, cabecera), 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* tipo = new QHBoxLayout;
    tipo->setSpacing(6);
    const QFont caption = Estilo::fuente(Estilo::Texto::caption, QFont::DemiBold);
    auto* simboloTipo = new QLabel(cabecera);
    simboloTipo->setObjectName(QStringLiteral("simboloTipo"));
    simboloTipo->setProperty("simbolo", simbolo(e.tipo));
    // The symbol is sized by the ascent of the caption font, so it follows the text beside it if
    // that font changes.
    Estilo::simboloSiguiendo(simboloTipo, simbolo(e.tipo), QFontMetrics(caption).ascent(),
                             Estilo::Nivel::secundario);
    tipo->addWidget(simboloTipo);
    auto* nombreTipo = pequena(nombre(e.tipo), caption, Estilo::Nivel::secundario, cabecera);
    nombreTipo->setObjectName(QStringLiteral("tipo"));
    tipo->addWidget(nombreTipo);
    if (e.estado == Evento::Estado::borrador) {
        auto* borrador = etiquetaPlana(QStringLiteral("Borrador"), cabecera);
        borrador->setObjectName(QStringLiteral("borrador"));
        borrador->setFont(caption);
        Estilo::colorearSiguiendo(borrador, &Estilo::naranja);
        tipo->addWidget(borrador);
    }
    tipo->addStretch(1);
    textos->addLayout(tipo);
    auto* titulo = etiquetaAjustada(e.titulo, cabecera);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setFont(Estilo::fuente(Estilo::Texto::headline));
    textos->addWidget(titulo);
    std::optional<QDateTime> fin;
    // The event's own start and end serve only for the duration, which is then added to this
    // instance's date. An event from 19:00 to 20:30 lasts 5400 seconds, so an instance at 10:00
    // ends at 11:30. Without an end, fin stays empty.
    if (e.fin) fin = instancia_.fecha.addSecs(e.inicio.secsTo(*e.fin));
    const QString hora = horario(instancia_.fecha, fin, zona);
    auto* lineaHora = pequena(hora, Estilo::fuente(Estilo::Texto::subheadline),
                              Estilo::Nivel::secundario, cabecera);
    lineaHora->setObjectName(QStringLiteral("hora"));
    textos->addWidget(lineaHora);
    // An event with no place gets no line at all, so no lone pin icon appears.
    if (!e.lugar.isEmpty()) {
        auto* lugar = new QHBoxLayout;
        lugar->setSpacing(4);
        auto* icono = new QLabel(cabecera);
        const QFont sub = Estilo::fuente(Estilo::Texto::subheadline);
        Estilo::simboloSiguiendo(icono, QStringLiteral("mappin.and.ellipse"),
                                 QFontMetrics(sub).ascent(), Estilo::Nivel::secundario);
        lugar->addWidget(icono, 0, Qt::AlignTop);
        auto* texto = etiquetaAjustada(e.lugar, cabecera);
        texto->setObjectName(QStringLiteral("lugar"));
        texto->setFont(sub);
        Estilo::colorear(texto, Estilo::Nivel::secundario);
        lugar->addWidget(texto, 1);
        textos->addLayout(lugar);
    }
    filaCabecera->addLayout(textos, 1);
    columna->addWidget(cabecera);

    columna->addWidget(itinerario(contenido));
    // equipo returns null for a team id the store does not know, and such a team is left out
    // without a gap.
    for (const QString& id : e.equipoIDs)
        if (QWidget* bloque = equipo(id, contenido)) columna->addWidget(bloque);
    // The content is stretched to fill the viewport, so this takes up the spare height and keeps
    // short columns packed at the top.
    columna->addStretch(1);

    // The old content goes once this slot returns: a click in it may have started this.
    if (QWidget* viejo = desplazable_->takeWidget()) {
        // takeWidget hands ownership back to the caller, so the old content would leak if it were
        // not deleted here.
        viejo->hide();
        viejo->deleteLater();
    }
    desplazable_->setWidget(contenido);
    // setWidget fills the content's background; the column's rounded fill shows through.
    contenido->setAutoFillBackground(false);
    contenido_ = contenido;
    // The position is restored from the event loop because the bar may not have the new content's
    // range yet, and setValue clamps: 400 set while the maximum is still 0 would end as 0. If the
    // new content is shorter, the bar stops at its new end. With this as context, the call is
    // dropped when the column is destroyed first.
    QPointer<QScrollBar> barra(desplazable_->verticalScrollBar());
    QMetaObject::invokeMethod(
        this,
        [barra, desplazado] {
            if (barra) barra->setValue(desplazado);
        },
        Qt::QueuedConnection);
}

// Builds the order of service from what ordenVisible gives for the instance. The block is returned
// even with no items, holding a placeholder line, so the caller can add it without a null check.
QWidget* ColumnaEvento::itinerario(QWidget* padre) {
    auto* bloque = new QWidget(padre);
    bloque->setObjectName(QStringLiteral("itinerario"));
    auto* lineas = new QVBoxLayout(bloque);
    lineas->setContentsMargins(0, 0, 0, 0);
    lineas->setSpacing(6);
    lineas->addWidget(pequena(QStringLiteral("Itinerario"),
                              Estilo::fuente(Estilo::Texto::caption, QFont::DemiBold),
                              Estilo::Nivel::secundario, bloque));
    const QList<ElementoItinerario> orden = ordenVisible(store_, instancia_);
    if (orden.isEmpty()) {
        auto* vacio =
            pequena(QStringLiteral("Sin itinerario"), Estilo::fuente(Estilo::Texto::callout),
                    Estilo::Nivel::terciario, bloque);
        vacio->setObjectName(QStringLiteral("sinItinerario"));
        lineas->addWidget(vacio);
        return bloque;
    }
    const QFont mono = Estilo::mono(Estilo::fuente(Estilo::Texto::caption));
    const QFont texto = Estilo::fuente(Estilo::Texto::subheadline);
    for (const ElementoItinerario& el : orden) {
        // A section is a heading with neither icon nor key, so it is finished here and skips the
        // item layout below.
        if (el.tipo == ElementoItinerario::Tipo::seccion) {
            auto* seccion =
                pequena(el.titulo.toUpper(), Estilo::fuente(Estilo::Texto::caption2, QFont::Bold),
                        Estilo::Nivel::secundario, bloque, true);
            seccion->setObjectName(QStringLiteral("seccion"));
            seccion->setContentsMargins(0, 8, 0, 0);
            lugarParaAcentos(seccion);
            lineas->addWidget(seccion);
            continue;
        }
        // A song item shows its song's title and key while the library has the song; once the
        // song is gone, the item's own title and no key.
        const std::optional<Cancion> c = el.tipo == ElementoItinerario::Tipo::cancion
                                             ? cancion(store_, el.cancionID)
                                             : std::nullopt;
        auto* fila = new QHBoxLayout;
        fila->setSpacing(6);
        auto* icono = new QLabel(bloque);
        // A fixed icon width makes all titles start at the same place, whatever the symbol's own
        // width.
        icono->setFixedWidth(14);
        Estilo::simboloSiguiendo(icono, simbolo(el.tipo), 12, Estilo::Nivel::secundario);
        fila->addWidget(icono, 0, Qt::AlignTop);
        auto* nombreItem = new LineaElemento(c ? c->titulo : el.titulo, bloque);
        nombreItem->setObjectName(QStringLiteral("elemento"));
        nombreItem->setFont(texto);
        fila->addWidget(nombreItem, 1);
        if (c) {
            // The key set on the item wins over the song's: an item in D for a song in G shows D,
            // and an item with no key shows G.
            const QString tono = !el.tono.isEmpty() ? el.tono : c->tono;
            auto* t = pequena(tono, mono, Estilo::Nivel::secundario, bloque);
            t->setObjectName(QStringLiteral("tono"));
            fila->addWidget(t, 0, Qt::AlignTop);
        }
        lineas->addLayout(fila);
    }
    return bloque;
}

// Builds a team's block: its name, then a row per role with the people assigned to it in this
// instance. Returns null, before creating any widget, when the store has no such team.
QWidget* ColumnaEvento::equipo(const QString& id, QWidget* padre) {
    // The leading :: is needed because this method has the same name and would hide the free
    // function.
    const std::optional<Equipo> eq = ::equipo(store_, id);
    if (!eq) return nullptr;
    const bool puede = puedeAsignar(store_, id);
    // Fetched once for the whole instance and filtered by role in the loop below, so someone with
    // two roles appears under both.
    const QList<Asignacion> lista = asignaciones(store_, instancia_);
    auto* bloque = new QWidget(padre);
    bloque->setObjectName(QStringLiteral("equipo-") + id);
    auto* lineas = new QVBoxLayout(bloque);
    lineas->setContentsMargins(0, 0, 0, 0);
    lineas->setSpacing(6);
    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(6);
    cabecera->addWidget(new IconoEquipo(*eq, 18, bloque));
    auto* nombreEq = new EtiquetaElidida(eq->nombre, bloque);
    nombreEq->setFont(Estilo::fuente(Estilo::Texto::subheadline, QFont::DemiBold));
    cabecera->addWidget(nombreEq, 1);
    lineas->addLayout(cabecera);
    const QFont caption = Estilo::fuente(Estilo::Texto::caption);
    for (const RolEquipo& r : rolesDe(store_, id)) {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(6);
        auto* nombreRol = pequena(r.nombre, caption, Estilo::Nivel::secundario, bloque, true);
        // The fixed width lines up the people of all roles in one column; a longer role name wraps
        // within it.
        nombreRol->setFixedWidth(78);
        fila->addWidget(nombreRol, 0, Qt::AlignTop);
        auto* personas = new QVBoxLayout;
        personas->setSpacing(2);
        bool alguien = false;
        for (const Asignacion& a : lista) {
            if (a.rolID != r.id) continue;
            alguien = true;
            // An assignment whose member is not found still counts as filling the role: its line
            // keeps the status beside an empty name, and the role is not offered as vacant.
            const std::optional<Miembro> m = miembro(store_, a.miembroID);
            auto* linea = new QHBoxLayout;
            linea->setSpacing(4);
            auto* quien = new EtiquetaElidida(m ? m->nombre : QString(), bloque);
            quien->setObjectName(QStringLiteral("persona"));
            quien->setFont(caption);
            linea->addWidget(quien, 1);
            // A sent assignment shows its state as an icon; one not yet sent says so in words,
            // since its state is not shown.
            if (a.enviada()) {
                linea->addWidget(
                    new EstadoAsignacion(a.estado, EstadoAsignacion::Modo::SoloIcono, bloque));
            } else {
                auto* sin =
                    pequena(QStringLiteral("Sin enviar"), Estilo::fuente(9, QFont::DemiBold),
                            Estilo::Nivel::secundario, bloque);
                sin->setObjectName(QStringLiteral("sinEnviar"));
                linea->addWidget(sin);
            }
            personas->addLayout(linea);
        }
        // A role with nobody in it ends in one of two ways: a button to assign someone when the
        // user may do so for this team, otherwise a plain dash.
        if (!alguien && puede) {
            auto* vacio = new QToolButton(bloque);
            vacio->setObjectName(QStringLiteral("sinAsignar-") + r.id);
            vacio->setText(QStringLiteral("Sin asignar"));
            Estilo::iconoSiguiendo(vacio, QStringLiteral("plus.circle"), Estilo::Nivel::terciario);
            vacio->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            vacio->setAutoRaise(true);
            vacio->setFont(caption);
            vacio->setCursor(Qt::PointingHandCursor);
            Estilo::colorear(vacio, Estilo::Nivel::terciario);
            vacio->setToolTip(textoAyuda(QStringLiteral("Asignar ") + r.nombre));
            vacio->setAccessibleName(QStringLiteral("Asignar ") + r.nombre);
            // The role is captured by value because the loop's reference ends with the loop, long
            // before a click. The sheet is given the column, not the button, since a refresh
            // deletes the button along with the old content.
            connect(vacio, &QToolButton::clicked, this, [this, r] {
                if (hoja_) return;
                hoja_ = new HojaAsignarRol(store_, instancia_, r, this);
                hoja_->mostrar();
            });
            personas->addWidget(vacio, 0, Qt::AlignLeft);
            // The button is taller than a line: the name sits on its middle.
            fila->setAlignment(nombreRol, Qt::AlignVCenter);
        } else if (!alguien) {
            auto* raya = pequena(QStringLiteral("—"), caption, Estilo::Nivel::terciario, bloque);
            raya->setObjectName(QStringLiteral("raya"));
            personas->addWidget(raya);
        }
        fila->addLayout(personas, 1);
        lineas->addLayout(fila);
    }
    return bloque;
}

// ---------------------------------------------------------------------------------------------
// ColumnasEventos

ColumnasEventos::ColumnasEventos(Store& store, QWidget* padre)
    : QWidget(padre)
    , store_(store) {
    setObjectName(QStringLiteral("columnas"));
    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->setSpacing(0);

    banner_ = new AvisoCerrable(
        QStringLiteral("wand.and.stars"),
        [this] {
            mensaje_.reset();
            mostrarMensaje();
        },
        this);
    // The banner's margin goes with it when it hides.
    auto* marco = new QWidget(this);
    marco->setObjectName(QStringLiteral("marcoMensaje"));
    auto* margenBanner = new QVBoxLayout(marco);
    margenBanner->setContentsMargins(16, 16, 16, 0);
    // mostrarMensaje shows and hides the banner's parent, so that parent has to be marco. Were it
    // still this widget, clearing the message would hide the whole view.
    banner_->setParent(marco);
    margenBanner->addWidget(banner_);
    todo->addWidget(marco);

    desplazable_ = new DesplazableFila(this);
    desplazable_->setObjectName(QStringLiteral("desplazableColumnas"));
    desplazable_->setFrameShape(QFrame::NoFrame);
    desplazable_->setWidgetResizable(true);
    desplazable_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contenido = new QWidget;
    fila_ = new QHBoxLayout(contenido);
    fila_->setContentsMargins(16, 16, 16, 16);
    fila_->setSpacing(16);
    // This stretch must remain the last item: it keeps the columns to the left when they do not
    // fill the width, and setInstancias inserts before it.
    fila_->addStretch(1);
    desplazable_->setWidget(contenido);
    todo->addWidget(desplazable_, 1);
    // Scrolling is one of the triggers for building columns; new instances, showing and resizing
    // are the others.
    connect(desplazable_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &ColumnasEventos::construirVisibles);

    auto_ = new QToolButton(this);
    auto_->setObjectName(QStringLiteral("autoAsignarColumnas"));
    auto_->setIcon(iconoSimbolo(QStringLiteral("wand.and.stars")));
    auto_->setText(QStringLiteral("Auto-asignar"));
    auto_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto_->setToolTip(
        QStringLiteral("Llena en borrador los roles vacíos de los eventos y equipos que elijas"));
    auto_->setAccessibleName(QStringLiteral("Auto-asignar"));
    auto_->setAutoRaise(true);
    // The button is in no layout of this widget, so if left visible it would lie over the view's
    // top left corner.
    auto_->hide();
    connect(auto_, &QToolButton::clicked, this, &ColumnasEventos::autoAsignar);
    // Sets the first visibility too, so an empty banner takes no room.
    mostrarMensaje();
}

bool ColumnasEventos::muestraAuto() const {
    return puedeAsignarAlgo(store_);
}

// Compares ids in order, not as a set: going from A, B to B, A rebuilds the row, while A, B again
// keeps the columns with their scroll positions. The list is stored before the comparison because
// places still empty read their instance from it when their turn comes.
void ColumnasEventos::setInstancias(const QList<Instancia>& instancias) {
    instancias_ = instancias;
    QStringList ids;
    for (const Instancia& i : instancias)
        ids.append(i.id());
    if (ids == ids_) {
        // Same dates in the same places: the built columns take their new data themselves.
        for (qsizetype i = 0; i < huecos_.size(); ++i)
            if (ColumnaEvento* c = columnaEn(huecos_[i])) c->setInstancia(instancias[i]);
        return;
    }
    ids_ = ids;
    for (QWidget* h : std::as_const(huecos_)) {
        // Deletion is delayed, so the place leaves the layout now; otherwise the old places would
        // still take room beside the new ones.
        fila_->removeWidget(h);
        h->hide();
        h->deleteLater();
    }
    huecos_.clear();
    QWidget* contenido = desplazable_->widget();
    for (const Instancia& i : instancias) {
        auto* hueco = new QWidget(contenido);
        hueco->setObjectName(QStringLiteral("hueco-") + i.id());
        hueco->setFixedWidth(kAncho);
        auto* l = new QVBoxLayout(hueco);
        l->setContentsMargins(0, 0, 0, 0);
        // Inserts just before the stretch: with the stretch alone the count is 1 and the first
        // place goes to index 0, the next to 1, which keeps the order of the list.
        fila_->insertWidget(fila_->count() - 1, hueco);
        huecos_.append(hueco);
    }
    construirVisibles();
}

// Gives only the columns built so far, from left to right, so it can be shorter than the list of
// instances.
QList<ColumnaEvento*> ColumnasEventos::columnas() const {
    QList<ColumnaEvento*> r;
    for (QWidget* h : huecos_)
        if (ColumnaEvento* c = columnaEn(h)) r.append(c);
    return r;
}

// Fills the empty places near the visible part and leaves the rest, so a long list does not build
// all its columns at once. Calling it again is cheap and harmless: a filled place is skipped, and
// scrolling away never removes a column.
void ColumnasEventos::construirVisibles() {
    const int inicio = desplazable_->horizontalScrollBar()->value();
    // Before the first layout the viewport can be very narrow, so at least one column's width is
    // assumed.
    const int ancho = std::max(desplazable_->viewport()->width(), kAncho);
    // Within about one viewport of what shows, on either side.
    const int desde = inicio - ancho, hasta = inicio + 2 * ancho;
    for (qsizetype i = 0; i < huecos_.size(); ++i) {
        QWidget* h = huecos_[i];
        // Positions are calculated instead of read from the widgets, which may not be laid out
        // yet. The two 16s repeat the margin and spacing of fila_ and must change with them.
        // Places start at 16, 332, 648 and so on; with a viewport of 900 at scroll 0 the limit is
        // 1800, so the first six are built, the sixth starting at 1596.
        const int x = 16 + int(i) * (kAncho + 16);
        if (x + kAncho < desde || x > hasta) continue;
        if (h->layout()->count() > 0) continue;
        h->layout()->addWidget(new ColumnaEvento(store_, instancias_[i], h));
    }
}

void ColumnasEventos::autoAsignar() {
    // The permission is checked here as well because showEvent calls this without going through
    // the button.
    if (hoja_ || !muestraAuto()) return;
    // The sheet's callback may run after this view is gone, so it goes through a guarded pointer
    // instead of a bare this.
    QPointer<ColumnasEventos> vivo(this);
    hoja_ = new HojaAutoAsignar(
        store_, instancias_,
        [vivo](const QString& frase) {
            if (!vivo) return;
            vivo->mensaje_ = frase;
            vivo->mostrarMensaje();
        },
        this);
    hoja_->mostrar();
}

// Clears the result message in the same way as closing the banner by hand.
void ColumnasEventos::dejar() {
    mensaje_.reset();
    mostrarMensaje();
}

void ColumnasEventos::mostrarMensaje() {
    banner_->mostrar(mensaje_);
    banner_->parentWidget()->setVisible(mensaje_.has_value());
}

// The viewport may get its real width only on showing, so columns are built here too. A request
// for the auto-assign sheet waiting in the store is also served at this point.
void ColumnasEventos::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    construirVisibles();
    // Spontaneous shows come from the window system, such as restoring a minimised window, and
    // must not open a sheet.
    if (evento->spontaneous() || store_.hojaInicial() != QStringLiteral("autoasignar")) return;
    // Cleared before the sheet is opened, so the request is used once and later shows do not
    // repeat it.
    store_.setHojaInicial(std::nullopt);
    // Queued so that the sheet opens after the show event has been handled, not in the middle of
    // it.
    QMetaObject::invokeMethod(this, &ColumnasEventos::autoAsignar, Qt::QueuedConnection);
}

void ColumnasEventos::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    // A wider viewport can bring more places into range without moving the scroll bar, so
    // valueChanged alone would miss them.
    construirVisibles();
}

HojaAsignarRol* ColumnaEvento::hojaAsignar() const {
    return hoja_;
}

// Exposes the same pointer that autoAsignar tests; while it is set, no other auto-assign sheet
// opens.
HojaAutoAsignar* ColumnasEventos::hojaAuto() const {
    return hoja_;
}
