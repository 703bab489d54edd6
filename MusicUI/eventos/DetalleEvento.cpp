/*
 * Builds the page of one dated occurrence of an event: a header, an answer card, two tabs (running
 * order and team) and the buttons offered for a bar outside the page. The constructor creates the
 * widgets once, mostly without text, and ends in refrescar(), which fills the header from
 * instancia_; later store changes ask for that same refresh through programar(). instancia_ is the
 * state shared by the header, the edit sheet, the stage and the PDF, and is replaced by the
 * store's present copy whenever there is one. barra() works out its list from the current state,
 * so barraCambiada is emitted when that list may differ.
 */
#include "MusicUI/eventos/DetalleEvento.h"

#include "MusicStore/Canciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Itinerario.h"
#include "MusicStore/Store.h"
#include "MusicUI/asignaciones/EquipoDelEvento.h"
#include "MusicUI/componentes/Acentos.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FilaOColumna.h"
#include "MusicUI/componentes/FlowLayout.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/componentes/Segmentado.h"
#include "MusicUI/eventos/FlechasEvento.h"
#include "MusicUI/eventos/FormEvento.h"
#include "MusicUI/itinerario/Itinerario.h"
#include "MusicUI/pdf/HojasPDF.h"
#include "MusicUI/pdf/MenuPDF.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A tab's page, as tall as it needs at its width: a stack is as tall as its tallest page and
// at least as tall as the minimum of the one shown (guessed for a narrow width), and the page
// shown would spread the difference between its parts as empty bands. A hidden page asks for
// no room, and a page whose height follows its width has it from heightForWidth alone.
class PaginaPestana : public QWidget {
public:
    explicit PaginaPestana(QWidget* pagina) {
        auto* capa = new QVBoxLayout(this);
        capa->setContentsMargins(0, 0, 0, 0);
        // The layout must not impose a minimum size of its own: the overrides below are meant to
        // be what the stack hears.
        capa->setSizeConstraint(QLayout::SetNoConstraint);
        capa->addWidget(pagina);
    }
    // isHidden() is used rather than !isVisible(), because the stack's current page is not hidden
    // even while a parent is off screen, and it must still report its real size then.
    QSize sizeHint() const override { return isHidden() ? QSize(0, 0) : QWidget::sizeHint(); }
    // The width minimum is kept, but for wrapping content the height minimum drops to 0, since a
    // minimum worked out at a narrow width would be too tall at the real one.
    QSize minimumSizeHint() const override {
        if (isHidden()) return QSize(0, 0);
        const QSize minimo = QWidget::minimumSizeHint();
        return hasHeightForWidth() ? QSize(minimo.width(), 0) : minimo;
    }
    // The stack takes the largest answer among its pages, so a hidden page must answer 0: with a
    // hidden page of 900 and a shown one of 300 the stack gets 300, not 900.
    int heightForWidth(int ancho) const override {
        return isHidden() ? 0 : QWidget::heightForWidth(ancho);
    }
};

// The 76 × 76 tile of the event's kind: its symbol in white on the brand gradient.
class MosaicoTipo : public QWidget {
public:
    explicit MosaicoTipo(QWidget* padre = nullptr)
        : QWidget(padre) {
        setFixedSize(76, 76);
    }
    void setSimbolo(const QString& simbolo) {
        simbolo_ = simbolo;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF caja(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(degradado(colorVelkaro(), caja));
        p.drawRoundedRect(caja, 16, 16);
        // A 34 px symbol in the 76 px tile leaves (76 − 34) / 2 = 21 px on each side. The pixmap
        // is requested with the device pixel ratio so that it stays sharp on dense screens.
        const int lado = 34;
        p.drawPixmap(QRect((width() - lado) / 2, (height() - lado) / 2, lado, lado),
                     pixmapSimbolo(simbolo_, lado, Qt::white, devicePixelRatioF()));
    }

private:
    QString simbolo_;
};

// A line of the header: a symbol and a text that wraps. Its text is set by the page.
QWidget* lineaConSimbolo(const QString& simbolo, const QString& nombre, QWidget* padre) {
    auto* w = new QWidget(padre);
    w->setObjectName(nombre);
    auto* fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(6);
    const QFont fuente = Estilo::fuente(Estilo::Texto::subheadline);
    auto* icono = new QLabel(w);
    // The symbol is as tall as the font's ascent, and it is aligned to the top below, so it stays
    // beside the first line when the text wraps.
    const int lado = QFontMetrics(fuente).ascent();
    Estilo::simboloSiguiendo(icono, simbolo, lado, Estilo::Nivel::secundario);
    auto* texto = etiquetaAjustada(QString(), w);
    // ponerLinea() finds the label by this name, so the two must change together.
    texto->setObjectName(QStringLiteral("texto"));
    texto->setFont(fuente);
    Estilo::colorear(texto, Estilo::Nivel::secundario);
    fila->addWidget(icono, 0, Qt::AlignTop);
    fila->addWidget(texto, 1);
    return w;
}

// Empty text hides the whole line, symbol included, so no lone icon is left in the header.
void ponerLinea(QWidget* linea, const QString& texto) {
    linea->findChild<QLabel*>(QStringLiteral("texto"))->setText(texto);
    linea->setVisible(!texto.isEmpty());
}

} // namespace

// The instance received may be older than the store's data, so the present copy is preferred and
// the given one is used only when there is none. This happens before the body runs because the
// arrows, the answer card and both tabs are built from instancia_.
DetalleEvento::DetalleEvento(Store& store, const Instancia& instancia, QWidget* padre)
    : Pagina(padre)
    , store_(store)
    , instancia_(actual(store, instancia).value_or(instancia)) {
    setObjectName(QStringLiteral("detalleEvento"));
    auto* contenido = new QWidget;
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(20);

    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(18);
    auto* mosaico = new MosaicoTipo(contenido);
    mosaico->setObjectName(QStringLiteral("mosaico"));
    cabecera->addWidget(mosaico, 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(4);
    auto* filaTipo = new QHBoxLayout;
    filaTipo->setSpacing(8);
    tipo_ = etiquetaPlana(QString(), contenido);
    tipo_->setObjectName(QStringLiteral("tipo"));
    tipo_->setFont(Estilo::fuente(Estilo::Texto::caption, QFont::DemiBold));
    lugarParaAcentos(tipo_);
    Estilo::colorear(tipo_, Estilo::Nivel::secundario);
    flechas_ = new FlechasEvento(store_, instancia_, contenido);
    flechas_->setObjectName(QStringLiteral("flechas"));
    filaTipo->addWidget(tipo_, 0, Qt::AlignVCenter);
    filaTipo->addStretch(1);
    filaTipo->addWidget(flechas_);
    textos->addLayout(filaTipo);
    titulo_ = etiquetaAjustada(QString(), contenido);
    titulo_->setObjectName(QStringLiteral("titulo"));
    titulo_->setFont(Estilo::fuente(Estilo::Texto::largeTitle, QFont::Bold));
    textos->addWidget(titulo_);
    fecha_ = etiquetaPlana(QString(), contenido);
    fecha_->setObjectName(QStringLiteral("fecha"));
    fecha_->setFont(Estilo::fuente(Estilo::Texto::title3));
    fecha_->setWordWrap(true);
    Estilo::colorear(fecha_, Estilo::Nivel::secundario);
    textos->addWidget(fecha_);
    lugar_ =
        lineaConSimbolo(QStringLiteral("mappin.and.ellipse"), QStringLiteral("lugar"), contenido);
    repeticion_ =
        lineaConSimbolo(QStringLiteral("repeat"), QStringLiteral("repeticion"), contenido);
    descripcion_ =
        lineaConSimbolo(QStringLiteral("text.alignleft"), QStringLiteral("descripcion"), contenido);
    textos->addSpacing(4);
    // One row when the three fit side by side, else one under another.
    auto* etiquetas = new QWidget(contenido);
    etiquetas->setObjectName(QStringLiteral("etiquetas"));
    auto* filaEtiquetas = new FilaOColumna(14, 4, etiquetas);
    for (QWidget* w : {lugar_, repeticion_, descripcion_})
        filaEtiquetas->addWidget(w);
    textos->addWidget(etiquetas);
    cabecera->addLayout(textos, 1);
    columna->addLayout(cabecera);

    respuesta_ = new MiRespuesta(store_, instancia_, contenido);
    columna->addWidget(respuesta_);

    // The order of these entries must match the order in which the pages are added to the stack: 0
    // is the running order and 1 the team. setPestana() uses one index for both, and showEvent()
    // relies on 1.
    vista_ = new Segmentado(
        QStringLiteral("Vista"),
        {{QStringLiteral("Itinerario"), QString()}, {QStringLiteral("Equipo"), QString()}},
        contenido);
    vista_->setObjectName(QStringLiteral("vista"));
    columna->addWidget(vista_, 0, Qt::AlignLeft);
    pestanas_ = new QStackedWidget(contenido);
    pestanas_->setObjectName(QStringLiteral("pestanas"));
    pestanas_->addWidget(new PaginaPestana(crearItinerario()));
    pestanas_->addWidget(new PaginaPestana(crearEquipo()));
    // The stack's size depends on which page is shown, so the surrounding layout has to ask for it
    // again after each switch.
    connect(pestanas_, &QStackedWidget::currentChanged, pestanas_, &QWidget::updateGeometry);
    columna->addWidget(pestanas_);
    columna->addStretch(1);
    connect(vista_, &Segmentado::elegido, this, &DetalleEvento::setPestana);

    auto* desplazable = areaDesplazable(new MargenPagina(contenido, 860), this);
    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->addWidget(desplazable);

    editar_ = new QToolButton(this);
    editar_->setObjectName(QStringLiteral("editarEvento"));
    editar_->setIcon(iconoSimbolo(QStringLiteral("pencil")));
    editar_->setText(QStringLiteral("Editar evento"));
    editar_->setToolTip(QStringLiteral("Editar evento"));
    editar_->setAccessibleName(QStringLiteral("Editar evento"));
    editar_->setAutoRaise(true);
    // The button is in no layout here, so it stays hidden rather than lying over the page's corner
    // until the bar takes it.
    editar_->hide();
    connect(editar_, &QToolButton::clicked, this, &DetalleEvento::editar);

    escenario_ =
        botonBarra(QStringLiteral("play.display"), QStringLiteral("Escenario"),
                   QStringLiteral("Las canciones del servicio a pantalla completa, en orden"),
                   QStringLiteral("escenario"), this);
    connect(escenario_, &QToolButton::clicked, this,
            [this] { abrirEscenario(store_, instancia_, 0); });
    // A function is passed instead of a finished value, so each call reads instancia_ and the
    // songs as they are at that moment.
    pdf_ = new MenuPDF([this] { return archivoPDF(); }, this);
    // Remembers whether there were songs, so the bar is announced as changed only when the answer
    // flips: going from three pieces to two emits nothing, going from one to none does.
    conPiezas_ = !piezas(store_, instancia_).isEmpty();
    connect(&store_, &Store::datosCambiados, this, [this] {
        const bool ahora = !piezas(store_, instancia_).isEmpty();
        if (ahora == conPiezas_) return;
        conPiezas_ = ahora;
        emit barraCambiada();
    });

    // Queued: an answer from the card changes the data while its button is still emitting.
    connect(&store_, &Store::datosCambiados, this, &DetalleEvento::programar);
    refrescar();
}

DetalleEvento::~DetalleEvento() {
    // The sheet's parent is the window, so it can outlive this page; whatever was set to run at
    // its closing is emptied before the page goes.
    if (hoja_) hoja_->setAlCerrar({});
}

QString DetalleEvento::titulo() const {
    return instancia_.evento.titulo;
}

QList<QWidget*> DetalleEvento::barra() {
    QList<QWidget*> items;
    // The stage and the PDF need at least one piece, while editing needs the right to organise; an
    // organiser on a date without songs gets only the edit button.
    if (conPiezas_) items << escenario_ << pdf_;
    if (puedeOrganizar(store_)) items << editar_;
    return items;
}

ArchivoPDF DetalleEvento::archivoPDF() const {
    const Evento& e = instancia_.evento;
    QList<std::pair<Cancion, QString>> canciones;
    // Pieces whose song can no longer be found are left out of the sheets.
    for (const PiezaEscenario& p : piezas(store_, instancia_))
        if (const std::optional<Cancion> c = cancion(store_, p.cancionID))
            canciones.append({*c, p.tono});
    HojasPDF::Portada portada;
    portada.titulo = e.titulo;
    const QTimeZone& zona = store_.zona();
    portada.subtitulo = diaLargo(instancia_.fecha, zona) + QStringLiteral(" · ") +
                        horaCorta(instancia_.fecha, zona);
    // The cover lists the order without its section headings. A song appears with its title and
    // key, the item's key winning over the song's own: a song in C set to D for this date shows D.
    // Other items, and songs that are gone, show the item's title.
    for (const ElementoItinerario& item : itinerario(store_, instancia_)) {
        if (item.tipo == ElementoItinerario::Tipo::seccion) continue;
        const std::optional<Cancion> c = item.tipo == ElementoItinerario::Tipo::cancion
                                             ? cancion(store_, item.cancionID)
                                             : std::nullopt;
        portada.orden << (c ? c->titulo + QStringLiteral(" \u2014 ") +
                                  (item.tono.isEmpty() ? c->tono : item.tono)
                            : item.titulo);
    }
    // The day is taken in the store's time zone, not the machine's: 02:00 UTC on the 6th is still
    // the 5th at UTC−5.
    const QString dia =
        QLocale().toString(instancia_.fecha.toTimeZone(zona).date(), QStringLiteral("d MMM"));
    // The songs and cover are captured by value, so the sheets can be made later without touching
    // this page or the store.
    return {e.titulo + QLatin1Char(' ') + dia,
            [canciones, portada] { return HojasPDF::crear(canciones, portada); }};
}

int DetalleEvento::pestana() const {
    return pestanas_->currentIndex();
}

void DetalleEvento::setPestana(int pestana) {
    // Both are set here because the call may come from showEvent() as well as from a click, and
    // the selector must agree with the page shown.
    pestanas_->setCurrentIndex(pestana);
    vista_->setActual(pestana);
}

QWidget* DetalleEvento::crearItinerario() {
    return new Itinerario(store_, instancia_);
}

QWidget* DetalleEvento::crearEquipo() {
    return new EquipoDelEvento(store_, instancia_);
}

QString DetalleEvento::lineaFecha(const Instancia& instancia, const QTimeZone& zona) {
    const Evento& e = instancia.evento;
    std::optional<QDateTime> fin;
    // The event's own start and end serve only for its length, which is added to this occurrence's
    // start. An event stored as 19:00 to 21:00 gives 7200 seconds, so a later date starting at
    // 19:00 ends at 21:00 that day. Without an end, fin stays empty.
    if (e.fin) fin = instancia.fecha.addSecs(e.inicio.secsTo(*e.fin));
    return diaLargo(instancia.fecha, zona) + QStringLiteral(" · ") +
           horario(instancia.fecha, fin, zona);
}

void DetalleEvento::editar() {
    // Allows one sheet at a time. The permission is checked here too, because a start-up request
    // reaches this method without the button.
    if (hoja_ || !puedeOrganizar(store_)) return;
    // The sheet belongs to the window: saving may replace this page meanwhile.
    hoja_ = new FormEvento(store_, instancia_.evento, false, instancia_, {}, window());
    hoja_->mostrar();
}

void DetalleEvento::showEvent(QShowEvent* evento) {
    Pagina::showEvent(evento);
    // Spontaneous shows come from the window system, such as restoring a minimised window, and are
    // not the page being opened.
    if (evento->spontaneous()) return;
    // Start-up requests for this page, in order.
    const std::optional<QString> hoja = store_.hojaInicial();
    if (hoja == QStringLiteral("escenario")) {
        // Nothing opens on a date without songs; the request is spent all the same.
        store_.setHojaInicial(std::nullopt);
        abrirEscenario(store_, instancia_, 0);
    } else if (hoja == QStringLiteral("evento")) {
        // Cleared before the sheet opens, so a later show does not open it again; it is spent even
        // if editar() declines.
        store_.setHojaInicial(std::nullopt);
        editar();
    } else if (hoja == QStringLiteral("equipo")) {
        store_.setHojaInicial(std::nullopt);
        setPestana(1);
    } else if (hoja == QStringLiteral("asignar")) {
        // The team tab consumes this one.
        setPestana(1);
    }
}

void DetalleEvento::programar() {
    refresco_.pedir();
}

void DetalleEvento::refrescar() {
    // Taken before instancia_ is replaced, for the comparison at the end.
    const QString antes = instancia_.evento.titulo;
    // A date whose event is gone keeps what it showed; the stack replaces the page.
    if (const std::optional<Instancia> ahora = actual(store_, instancia_)) instancia_ = *ahora;
    const Evento& e = instancia_.evento;
    const QTimeZone& zona = store_.zona();
    // The tile's class has no Q_OBJECT, so it is looked up as a plain QWidget by name and cast.
    // The name must therefore stay on a MosaicoTipo.
    static_cast<MosaicoTipo*>(findChild<QWidget*>(QStringLiteral("mosaico")))
        ->setSimbolo(simbolo(e.tipo));
    tipo_->setText(nombre(e.tipo).toUpper());
    titulo_->setText(e.titulo);
    fecha_->setText(lineaFecha(instancia_, zona));
    ponerLinea(lugar_, e.lugar);
    // An event that does not repeat passes empty text, which hides the line.
    ponerLinea(repeticion_, e.repeticion == Repeticion::ninguna ? QString() : nombre(e.repeticion));
    ponerLinea(descripcion_, e.descripcion);
    flechas_->setInstancia(instancia_);
    respuesta_->setInstancia(instancia_);
    const bool organiza = puedeOrganizar(store_);
    // The property on the button holds the permission last announced. A new title counts as well,
    // since titulo() returns it to whoever shows the page; other changes leave the bar alone.
    if (editar_->property("organiza") != organiza || antes != e.titulo) {
        editar_->setProperty("organiza", organiza);
        emit barraCambiada();
    }
}

FormEvento* DetalleEvento::hojaEvento() const {
    return hoja_;
}
