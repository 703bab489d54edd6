/*
 * Shows a set of songs one at a time, white on black, for playing from the screen. indice_ picks
 * the piece, and mostrar() redraws everything that depends on it: the chords in the current key,
 * the header and the bottom bar. Key changes live in tonos_ for as long as the view does, while
 * text size and lyrics-only are written to the preferences and come back from there as signals.
 * The drawn size is refitted to the longest line whenever the text, the width or those settings
 * change. Closing only empties the store's stage; the view leaves full screen when it hears of
 * that change.
 */
#include "MusicUI/escenario/ModoEscenario.h"

#include "MusicCore/Acordes.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Preferencias.h"
#include "MusicStore/Store.h"
#include "MusicUI/canciones/HojaAcordes.h"
#include "MusicUI/canciones/HojaCancion.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Narrower than this the stage stacks its controls under the title.
constexpr int kAnchoCompacto = 700;

// One set of window functions shared by all stages, made from the system's on first use. It is
// returned by reference so that setPantallaCompleta can replace it in place.
PantallaCompleta& pantallaActual() {
    static PantallaCompleta pantalla = PantallaCompleta::sistema();
    return pantalla;
}

QColor blanco(qreal opacidad) {
    QColor c(Qt::white);
    c.setAlphaF(float(opacidad));
    return c;
}

// A one-line text cut with "…" to the width its label gets; the whole text is then its
// tooltip.
QLabel* etiquetaRecortada(const QFont& fuente, const QColor& color, const QString& nombre) {
    auto* e = new EtiquetaElidida;
    e->setObjectName(nombre);
    e->setFont(fuente);
    Estilo::colorear(e, color);
    // Its width comes from the layout, never from the text.
    e->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    e->setMinimumHeight(QFontMetrics(fuente).height());
    return e;
}

// A square symbol button: 34 × 30, white glyph on white at 10 %, radius 8. Never takes the
// focus: Space would press it again instead of paging.
QToolButton* botonCuadrado(const QString& simbolo, const QString& ayuda, const QString& nombre) {
    auto* b = new QToolButton;
    b->setObjectName(nombre);
    b->setIcon(iconoSimbolo(simbolo, Qt::white));
    b->setIconSize(QSize(18, 18));
    b->setToolTip(ayuda);
    b->setAccessibleName(ayuda);
    b->setFixedSize(34, 30);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(false);
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: "
                                    "8px; } QToolButton:pressed { background: %2; }")
                         .arg(Estilo::css(blanco(0.10)), Estilo::css(blanco(0.22))));
    return b;
}

// Nothing is drawn here: the widget fills its single pixel of height with its Window colour.
QFrame* divisor() {
    auto* linea = new QFrame;
    linea->setFixedHeight(1);
    linea->setAutoFillBackground(true);
    Estilo::colorearRoles(linea, {QPalette::Window}, [](const QPalette&) { return blanco(0.12); });
    return linea;
}

// A song button of the bottom bar: its title cut to `ancho` pixels of text.
void ponerTitulo(QToolButton* boton, const QString& titulo, int ancho) {
    // The width is measured on the plain title, before textoMenu prepares it for the button.
    const QString visto = boton->fontMetrics().elidedText(titulo, Qt::ElideRight, ancho);
    boton->setText(textoMenu(visto));
    // Only a cut title needs a tooltip. The empty one removes what an earlier, longer title left
    // behind.
    boton->setToolTip(visto == titulo ? QString() : textoAyuda(titulo));
}

} // namespace

PantallaCompleta PantallaCompleta::sistema() {
    PantallaCompleta p;
    // Gives null while no window of this application is active; aparecer() then waits for an
    // activation.
    p.ventanaClave = [] { return QApplication::activeWindow(); };
    p.completa = [](QWidget* ventana) { return ventana->isFullScreen(); };
    p.alternar = [](QWidget* ventana) {
        // Flips only the full-screen bit, so a maximized window is maximized again after two
        // calls.
        ventana->setWindowState(ventana->windowState() ^ Qt::WindowFullScreen);
    };
    return p;
}

// ---------------------------------------------------------------------------------------------
// PuntosEscenario

namespace {
// The dots repeat every 7 + 6 = 13 pixels. Size, centres, painting and hit test all compute from
// these two values and must keep using the same step.
constexpr int kPunto = 7;
constexpr int kEntrePuntos = 6;
} // namespace

PuntosEscenario::PuntosEscenario(QWidget* padre)
    : QWidget(padre) {
    setObjectName(QStringLiteral("puntos"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void PuntosEscenario::mostrar(qsizetype total, qsizetype actual) {
    total_ = total;
    actual_ = actual;
    // The widget is fixed to its size hint, which depends on the total, so the layout has to ask
    // for it again.
    updateGeometry();
    update();
}

// Gaps count only between dots: 3 dots are 3 × 7 + 2 × 6 = 33 wide and 17 high. With no dots the
// width is 0.
QSize PuntosEscenario::sizeHint() const {
    const int n = int(total_);
    // A little taller than a dot, so it is easy to hit.
    return {n > 0 ? n * kPunto + (n - 1) * kEntrePuntos : 0, kPunto + 10};
}

// The halves are whole-number divisions, so dot 2 has its centre at x = 2 × 13 + 3 = 29.
QPoint PuntosEscenario::centro(qsizetype i) const {
    return {int(i) * (kPunto + kEntrePuntos) + kPunto / 2, height() / 2};
}

void PuntosEscenario::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Divided by 2.0 so that an odd difference in height keeps its half pixel.
    const qreal y = (height() - kPunto) / 2.0;
    for (qsizetype i = 0; i < total_; ++i) {
        p.setBrush(i == actual_ ? QColor(Qt::white) : blanco(0.25));
        p.drawEllipse(QRectF(qreal(i) * (kPunto + kEntrePuntos), y, kPunto, kPunto));
    }
}

void PuntosEscenario::mouseReleaseEvent(QMouseEvent* evento) {
    if (evento->button() != Qt::LeftButton) return;
    // The gap between two dots belongs to the nearer one.
    const qreal x = evento->position().x() + kEntrePuntos / 2.0;
    // With 3 added, x = 9 gives 12 / 13, dot 0, and x = 10.5 gives 13.5 / 13, dot 1. Rounding down
    // matters left of the first dot: x = -4 gives -1 and is refused, where cutting off the
    // decimals would give 0.
    const qsizetype i = qsizetype(std::floor(x / (kPunto + kEntrePuntos)));
    if (i >= 0 && i < total_) emit elegido(i);
}

// ---------------------------------------------------------------------------------------------
// ModoEscenario

void ModoEscenario::setPantallaCompleta(PantallaCompleta pantalla) {
    // Also reaches stages that already exist, since each one asks pantallaActual() at the moment
    // of use.
    pantallaActual() = std::move(pantalla);
}

// The stored size and lyrics-only choice are read before the parts are built, because the builders
// use them. The bars and the area must all exist before ajustarCompacta and mostrar run, as both
// write to their widgets.
ModoEscenario::ModoEscenario(Store& store, const Escenario& escenario, QWidget* padre)
    : QWidget(padre)
    , store_(store)
    , escenario_(escenario)
    , tamano_(Preferencias::instancia().escenarioTamano())
    , soloLetra_(Preferencias::instancia().escenarioSoloLetra()) {
    setObjectName(QStringLiteral("escenario"));
    // Dark whatever the system's appearance: black behind white text.
    Estilo::colorearRoles(this, {QPalette::Window, QPalette::Base, QPalette::Button},
                          [](const QPalette&) { return QColor(Qt::black); });
    Estilo::colorearRoles(this, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText},
                          [](const QPalette&) { return QColor(Qt::white); });
    setAutoFillBackground(true);
    // The view handles every key itself; none of its parts takes the focus.
    setFocusPolicy(Qt::StrongFocus);

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    columna->addWidget(crearBarraSuperior());
    columna->addWidget(divisor());
    columna->addWidget(crearArea(), 1);
    columna->addWidget(divisor());
    columna->addWidget(crearBarraInferior());

    // Clamped: a start outside the set shows its nearest end.
    indice_ = std::clamp<qsizetype>(escenario_.inicio, 0,
                                    std::max<qsizetype>(escenario_.piezas.size() - 1, 0));
    // A working copy of the keys, one per piece in the same order. moverTono changes these and
    // leaves escenario_ as it came. With an empty set the list stays empty and indice_ is 0, which
    // the range checks of the readers catch.
    for (const PiezaEscenario& p : escenario_.piezas)
        tonos_.append(p.tono);

    // A redraw keeps indice_ and tonos_, so a store change loses neither the current song nor a
    // key chosen here.
    connect(&store_, &Store::datosCambiados, this, &ModoEscenario::mostrar);
    connect(&store_, &Store::escenarioCambiado, this, [this] {
        // Emptied, by this view or by another window on the same store.
        if (!store_.escenario()) salirDePantallaCompleta();
    });
    connect(&Preferencias::instancia(), &Preferencias::escenarioTamanoCambiado, this,
            [this](double t) {
                // Only takes the value over and refits. Writing the preference from here would
                // send the change round again.
                tamano_ = t;
                ajustarTamano();
            });
    connect(&Preferencias::instancia(), &Preferencias::escenarioSoloLetraCambiado, this,
            [this](bool s) {
                // Set before the button is, so the toggled signal that setChecked sends finds
                // nothing to change in setSoloLetra and stops there.
                soloLetra_ = s;
                soloLetraBoton_->setChecked(s);
                hoja_->setSoloLetra(s);
                ajustarTamano();
            });
    // Comes before mostrar, which fits the text using the margins of the chosen layout.
    ajustarCompacta();
    mostrar();
}

QWidget* ModoEscenario::crearBarraSuperior() {
    barraSuperior_ = new QWidget;
    barraSuperior_->setObjectName(QStringLiteral("barraSuperior"));
    // A plain box layout, because ajustarCompacta turns its direction between row and column
    // without rebuilding the bar.
    barra_ = new QBoxLayout(QBoxLayout::LeftToRight, barraSuperior_);

    auto* cabecera = new QWidget;
    auto* filaCabecera = new QHBoxLayout(cabecera);
    filaCabecera->setContentsMargins(0, 0, 0, 0);
    filaCabecera->setSpacing(14);
    auto* cerrar = new QToolButton;
    cerrar->setObjectName(QStringLiteral("cerrarEscenario"));
    const QFont fuenteCerrar = Estilo::fuente(Estilo::Texto::title3, QFont::DemiBold);
    // The icon is as tall as a line of the title's font, so it grows with it.
    const int lado = QFontMetrics(fuenteCerrar).height();
    cerrar->setIcon(iconoSimbolo(QStringLiteral("xmark"), blanco(0.75)));
    cerrar->setIconSize(QSize(lado, lado));
    cerrar->setToolTip(QStringLiteral("Salir del modo Escenario (Esc)"));
    cerrar->setAccessibleName(QStringLiteral("Salir del modo Escenario"));
    cerrar->setAutoRaise(true);
    cerrar->setFocusPolicy(Qt::NoFocus);
    connect(cerrar, &QToolButton::clicked, this, &ModoEscenario::cerrar);
    filaCabecera->addWidget(cerrar, 0, Qt::AlignVCenter);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    tituloEtiqueta_ = etiquetaRecortada(Estilo::fuente(Estilo::Texto::title2, QFont::Bold),
                                        Qt::white, QStringLiteral("tituloEscenario"));
    detalle_ = etiquetaRecortada(Estilo::fuente(Estilo::Texto::subheadline), blanco(0.55),
                                 QStringLiteral("detalleEscenario"));
    textos->addWidget(tituloEtiqueta_);
    textos->addWidget(detalle_);
    filaCabecera->addLayout(textos, 1);

    auto* controles = new QWidget;
    controles->setObjectName(QStringLiteral("controles"));
    auto* filaControles = new QHBoxLayout(controles);
    filaControles_ = filaControles;
    filaControles->setContentsMargins(0, 0, 0, 0);
    auto* grupoTono = new QHBoxLayout;
    grupoTono->setSpacing(4);
    auto* bajar = botonCuadrado(QStringLiteral("minus"), QStringLiteral("Bajar medio tono"),
                                QStringLiteral("bajarTono"));
    tonoEtiqueta_ = etiquetaPlana(QString());
    tonoEtiqueta_->setObjectName(QStringLiteral("tonoEscenario"));
    tonoEtiqueta_->setFont(Estilo::mono(Estilo::fuente(Estilo::Texto::title3, QFont::Bold)));
    tonoEtiqueta_->setAlignment(Qt::AlignCenter);
    // Key names narrower than this leave the plus button where it is when the key changes.
    tonoEtiqueta_->setMinimumWidth(44);
    // The brand colour itself, not the chords' light tint: it reads well enough on black.
    Estilo::colorear(tonoEtiqueta_, colorVelkaro());
    auto* subir = botonCuadrado(QStringLiteral("plus"), QStringLiteral("Subir medio tono"),
                                QStringLiteral("subirTono"));
    connect(bajar, &QToolButton::clicked, this, [this] { moverTono(-1); });
    connect(subir, &QToolButton::clicked, this, [this] { moverTono(1); });
    grupoTono->addWidget(bajar);
    grupoTono->addWidget(tonoEtiqueta_);
    grupoTono->addWidget(subir);
    auto* grupoTamano = new QHBoxLayout;
    grupoTamano->setSpacing(4);
    auto* chica = botonCuadrado(QStringLiteral("textformat.size.smaller"),
                                QStringLiteral("Letra más chica"), QStringLiteral("letraChica"));
    auto* grande = botonCuadrado(QStringLiteral("textformat.size.larger"),
                                 QStringLiteral("Letra más grande"), QStringLiteral("letraGrande"));
    connect(chica, &QToolButton::clicked, this, [this] { cambiarTamano(-3); });
    connect(grande, &QToolButton::clicked, this, [this] { cambiarTamano(3); });
    grupoTamano->addWidget(chica);
    grupoTamano->addWidget(grande);
    soloLetraBoton_ = new QPushButton(QStringLiteral("Solo letra"));
    soloLetraBoton_->setObjectName(QStringLiteral("soloLetra"));
    soloLetraBoton_->setCheckable(true);
    // Set before the toggled signal is connected, so the starting state is not taken for a user's
    // choice.
    soloLetraBoton_->setChecked(soloLetra_);
    soloLetraBoton_->setFocusPolicy(Qt::NoFocus);
    soloLetraBoton_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: "
                       "8px; padding: 0 12px; min-height: 30px; } QPushButton:checked { "
                       "background: %2; }")
            .arg(Estilo::css(blanco(0.10)), Estilo::css(colorVelkaro())));
    connect(soloLetraBoton_, &QPushButton::toggled, this, &ModoEscenario::setSoloLetra);
    filaControles->addLayout(grupoTono);
    filaControles->addLayout(grupoTamano);
    // Only a compact bar is wider than its controls: the switch then goes to its end.
    filaControles->addStretch(1);
    filaControles->addWidget(soloLetraBoton_);

    // In a row the header takes all spare width, and its labels cut their text to what they get.
    barra_->addWidget(cabecera, 1);
    barra_->addWidget(controles);
    return barraSuperior_;
}

QWidget* ModoEscenario::crearArea() {
    area_ = new QStackedWidget;
    area_->setObjectName(QStringLiteral("areaEscenario"));

    auto* sinCancion = new QWidget;
    sinCancion->setObjectName(QStringLiteral("sinCancion"));
    auto* columna = new QVBoxLayout(sinCancion);
    columna->addStretch(1);
    auto* icono = new QLabel;
    icono->setPixmap(
        pixmapSimbolo(QStringLiteral("music.note"), 44, blanco(0.55), devicePixelRatioF()));
    icono->setAlignment(Qt::AlignCenter);
    columna->addWidget(icono);
    auto* aviso = etiquetaPlana(QStringLiteral("Esta canción ya no está en la biblioteca"));
    aviso->setObjectName(QStringLiteral("avisoSinCancion"));
    aviso->setFont(Estilo::fuente(Estilo::Texto::title2, QFont::Bold));
    aviso->setAlignment(Qt::AlignCenter);
    aviso->setWordWrap(true);
    columna->addWidget(aviso);
    columna->addStretch(1);
    // Must be added first: mostrar selects this page by index 0.
    area_->addWidget(sinCancion);

    desplazable_ = new QScrollArea;
    desplazable_->setObjectName(QStringLiteral("desplazableEscenario"));
    desplazable_->setFrameShape(QFrame::NoFrame);
    // The canvas follows the viewport's width, so the width tamanoPara measures is the one the
    // text really gets.
    desplazable_->setWidgetResizable(true);
    desplazable_->setFocusPolicy(Qt::NoFocus);
    desplazable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there: a bar that came and went would change the width the size is fitted to,
    // and the fit would change the height again.
    desplazable_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    desplazable_->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    auto* lienzo = new QWidget;
    lienzo->setObjectName(QStringLiteral("lienzo"));
    // It grows as a long song is drawn: only the part coming into view needs painting.
    lienzo->setAttribute(Qt::WA_StaticContents);
    // Its margins are set in ajustarCompacta and subtracted again in tamanoPara; the side values
    // must match.
    relleno_ = new QVBoxLayout(lienzo);
    relleno_->setSpacing(0);
    hoja_ = new HojaAcordes;
    hoja_->setObjectName(QStringLiteral("hojaEscenario"));
    // The stage is always dark: the light tint of the brand colour.
    hoja_->setColorAcordes(Estilo::marca(palette()));
    hoja_->setSoloLetra(soloLetra_);
    hoja_->setFocusPolicy(Qt::NoFocus);
    // Selecting with the mouse only: the keys page and turn songs.
    hoja_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A line still too wide at the smallest size is cut at the edge, not scrolled.
    hoja_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    relleno_->addWidget(hoja_);
    // Keeps a song shorter than the view at the top.
    relleno_->addStretch(1);
    desplazable_->setWidget(lienzo);
    area_->addWidget(desplazable_);

    // Swipes are read where the mouse lands, without taking the events from selection.
    desplazable_->viewport()->installEventFilter(this);
    // Both viewports are watched because a press may land on the text or beside it. The first one
    // also reports its resizes, which eventFilter uses to refit the size.
    hoja_->viewport()->installEventFilter(this);
    return area_;
}

QWidget* ModoEscenario::crearBarraInferior() {
    auto* barra = new QWidget;
    barra->setObjectName(QStringLiteral("barraInferior"));
    auto* fila = new QHBoxLayout(barra);
    fila->setContentsMargins(20, 12, 20, 12);
    const QFont fuente = Estilo::fuente(Estilo::Texto::headline);
    const auto boton = [&](const QString& simbolo, const QString& nombre) {
        auto* b = new QToolButton;
        b->setObjectName(nombre);
        b->setIcon(iconoSimbolo(simbolo, blanco(0.70)));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setFont(fuente);
        b->setFocusPolicy(Qt::NoFocus);
        Estilo::colorear(b, blanco(0.70));
        // Hidden on the first or last song, keeping its place.
        QSizePolicy politica = b->sizePolicy();
        politica.setRetainSizeWhenHidden(true);
        b->setSizePolicy(politica);
        return b;
    };
    anterior_ = boton(QStringLiteral("chevron.left"), QStringLiteral("anterior"));
    siguiente_ = boton(QStringLiteral("chevron.right"), QStringLiteral("siguiente"));
    // The chevron after the title.
    siguiente_->setLayoutDirection(Qt::RightToLeft);
    puntos_ = new PuntosEscenario;
    // No check is needed here, since ir ignores an index outside the set.
    connect(anterior_, &QToolButton::clicked, this, [this] { ir(indice_ - 1); });
    connect(siguiente_, &QToolButton::clicked, this, [this] { ir(indice_ + 1); });
    connect(puntos_, &PuntosEscenario::elegido, this, &ModoEscenario::ir);
    fila->addWidget(anterior_);
    // This stretch and the one after the dots share the spare width equally, so the dots sit
    // midway between the buttons.
    fila->addStretch(1);
    fila->addWidget(puntos_);
    fila->addStretch(1);
    fila->addWidget(siguiente_);
    return barra;
}

// The key chosen in this view comes before the one the piece was given. Outside the set the result
// is an empty text.
QString ModoEscenario::tono() const {
    if (indice_ >= 0 && indice_ < tonos_.size()) return tonos_.at(indice_);
    if (indice_ >= 0 && indice_ < escenario_.piezas.size())
        return escenario_.piezas.at(indice_).tono;
    return {};
}

// Looked up in the store on each call, so edits and deletions show at the next redraw. Nothing is
// returned outside the set or when the lookup finds no song. The leading :: is needed because this
// method hides the free function of the same name.
std::optional<Cancion> ModoEscenario::cancion() const {
    if (indice_ < 0 || indice_ >= escenario_.piezas.size()) return std::nullopt;
    return ::cancion(store_, escenario_.piezas.at(indice_).cancionID);
}

// Takes any index, so the bottom bar can ask for the neighbours of the first and last song without
// checking.
std::optional<QString> ModoEscenario::titulo(qsizetype indice) const {
    if (indice < 0 || indice >= escenario_.piezas.size()) return std::nullopt;
    if (const auto c = ::cancion(store_, escenario_.piezas.at(indice).cancionID)) return c->titulo;
    return std::nullopt;
}

ModoEscenario::Medida ModoEscenario::medida() const {
    const QScrollBar* barra = desplazable_->verticalScrollBar();
    const qreal alto = desplazable_->viewport()->height();
    // The bar's maximum is the content height less the viewport's, so adding the viewport gives
    // the content. With 600 visible and a maximum of 900 the content is 1500.
    return {qreal(barra->value()), alto, qreal(barra->maximum()) + alto};
}

qreal ModoEscenario::tamanoMostrado() const {
    // May be smaller than tamano_, which is the size asked for before fitting.
    return hoja_->tamano();
}

// Takes a character as 0.61 of the font size wide and finds the size at which the longest line
// fits. 60 characters in 732 pixels give 732 / 36.6 = 20, so a wanted 24 becomes 20 and a wanted
// 16 stays. 100 characters in 300 pixels give 4.9, which is raised to 10. Lyrics only, an empty
// text or no width leave the size as it is.
qreal ModoEscenario::ajustar(qsizetype caracteres, qreal ancho, qreal tamano, bool soloLetra) {
    if (soloLetra || caracteres <= 0 || ancho <= 0) return tamano;
    const qreal s = ancho / (qreal(caracteres) * 0.61);
    return std::max<qreal>(10, std::min(s, tamano));
}

// Returns either a scroll position or a step to another song, and moves nothing itself. With 600
// visible of 1500, a page is 510 and the limit 900: going down gives 510, then 900, then the next
// song. Going up from 900 gives 390, then 0, then the previous song. When everything fits the
// limit is 0, so either direction changes song at once.
ModoEscenario::Paso ModoEscenario::paginar(const Medida& m, int direccion) {
    const qreal paso = std::max(m.alto * 0.85, 80.0);
    const qreal limite = std::max(m.contenido - m.alto, 0.0);
    if (direccion > 0) {
        // Within 4 pixels of an end counts as being there, so no key press is spent on a scroll
        // too small to notice.
        if (m.y >= limite - 4) return {std::nullopt, 1};
        return {std::min(m.y + paso, limite), 0};
    }
    if (m.y <= 4) return {std::nullopt, -1};
    return {std::max(m.y - paso, 0.0), 0};
}

// The current index is refused too, so choosing the dot already lit does not jump back to the top.
void ModoEscenario::ir(qsizetype indice) {
    if (indice < 0 || indice >= escenario_.piezas.size() || indice == indice_) return;
    indice_ = indice;
    mostrar();
    irArriba();
}

void ModoEscenario::irArriba() {
    // A running animation would go on writing to the bar and undo the jump.
    if (animacion_) animacion_->stop();
    desplazable_->verticalScrollBar()->setValue(0);
}

void ModoEscenario::pagina(int direccion) {
    Medida m = medida();
    // Pressed again while scrolling: the next page counts from where this one is going.
    if (animacion_ && animacion_->state() == QAbstractAnimation::Running)
        m.y = animacion_->endValue().toReal();
    const Paso paso = paginar(m, direccion);
    // The end of what is drawn so far is not the end of a song still being drawn.
    if (paso.cancion > 0 && !hoja_->completa()) return;
    if (paso.cancion != 0) {
        // Past the last song or before the first, ir does nothing, so paging simply stops at the
        // ends of the set.
        ir(indice_ + paso.cancion);
        return;
    }
    QScrollBar* barra = desplazable_->verticalScrollBar();
    // The position is set whenever the song step is 0, the only case that gets here. The bar takes
    // whole pixels.
    const int destino = int(std::lround(*paso.y));
    // Two animations on one bar would both set its value.
    if (animacion_) animacion_->stop();
    if (!Estilo::animaciones()) {
        barra->setValue(destino);
        return;
    }
    auto* animacion = new QPropertyAnimation(barra, "value", this);
    animacion->setDuration(250);
    animacion->setEasingCurve(QEasingCurve::InOutQuad);
    // Starts from where the bar is now, even though the target was counted from the earlier one's
    // end, so quick presses do not make the text jump.
    animacion->setStartValue(barra->value());
    animacion->setEndValue(destino);
    animacion_ = animacion;
    // The animation deletes itself when it ends or is stopped, so animacion_ has to be tested
    // before each use.
    animacion->start(QAbstractAnimation::DeleteWhenStopped);
}

void ModoEscenario::moverTono(int semitonos) {
    if (indice_ < 0 || indice_ >= tonos_.size()) return;
    // Changes only the current piece, and each piece keeps its own key while others are shown.
    // Neither the store nor the preferences are told.
    tonos_[indice_] = ControlesTono::mover(tono(), semitonos);
    mostrar();
}

void ModoEscenario::cambiarTamano(double paso) {
    // Only a step moves the size into 16..64; a larger stored size stays until then.
    const double nuevo = paso > 0 ? std::min(tamano_ + paso, 64.0) : std::max(tamano_ + paso, 16.0);
    tamano_ = nuevo;
    Preferencias::instancia().setEscenarioTamano(nuevo);
    // Refits directly, so this view does not depend on the preference's signal to show the new
    // size.
    ajustarTamano();
}

void ModoEscenario::setSoloLetra(bool soloLetra) {
    // Ends the round trip: setChecked below emits toggled, which calls this again with the value
    // already taken over.
    if (soloLetra == soloLetra_) return;
    soloLetra_ = soloLetra;
    soloLetraBoton_->setChecked(soloLetra);
    hoja_->setSoloLetra(soloLetra);
    Preferencias::instancia().setEscenarioSoloLetra(soloLetra);
    ajustarTamano();
}

// Neither hides nor deletes the view. It only empties the store's stage, which every view on the
// same store hears about.
void ModoEscenario::cerrar() {
    // The store's change leaves full screen (see salirDePantallaCompleta), in whichever
    // window the stage was closed.
    store_.setEscenario(std::nullopt);
}

void ModoEscenario::salirDePantallaCompleta() {
    // Undoes only a full screen that a stage started; a window that was already full screen before
    // stays so.
    if (!entreAPantallaCompleta_) return;
    entreAPantallaCompleta_ = false;
    // The window this view took full screen, even when another one is active by now.
    QWidget* ventana = window();
    const PantallaCompleta& pantalla = pantallaActual();
    // The user may have left full screen by other means. As alternar switches either way, calling
    // it unchecked would put the window back in.
    if (ventana && pantalla.completa(ventana)) pantalla.alternar(ventana);
}

// Runs once, at the first show. The focus is needed because all keys are handled by this widget.
void ModoEscenario::aparecer() {
    setFocus(Qt::OtherFocusReason);
    // A set replacing the one shown takes over its full screen: closing it leaves full screen
    // as closing the first would have.
    if (QWidget* padre = parentWidget())
        for (auto* otra : padre->findChildren<ModoEscenario*>(Qt::FindDirectChildrenOnly))
            if (otra != this && otra->entreAPantallaCompleta_) {
                // The mark moves instead of being copied, so only one of the two stages will leave
                // full screen later.
                otra->entreAPantallaCompleta_ = false;
                entreAPantallaCompleta_ = true;
            }
    if (entreAPantallaCompleta_) return;
    // Every window on the store shows the stage; only the active one goes full screen. With no
    // active window yet (the stage opened at start-up, before the window manager activated the
    // new window), this window goes once it is activated.
    QWidget* clave = pantallaActual().ventanaClave();
    if (!clave) {
        // The activation is reported to the window and not to this child, so the filter goes
        // there. A stage that is a window of its own does not wait.
        if (QWidget* ventana = window(); ventana != this) {
            esperaActivacion_ = ventana;
            ventana->installEventFilter(this);
        }
        return;
    }
    entrarEnPantallaCompleta(clave);
}

void ModoEscenario::entrarEnPantallaCompleta(QWidget* clave) {
    const PantallaCompleta& pantalla = pantallaActual();
    // Skips a window other than this view's own. One that is already full screen is left unmarked,
    // so closing will not take it out.
    if (clave != window() || pantalla.completa(clave)) return;
    pantalla.alternar(clave);
    entreAPantallaCompleta_ = true;
}

// The one redraw after a change of song, key or store. It looks the song up again and does not
// touch the scroll bar itself.
void ModoEscenario::mostrar() {
    const std::optional<Cancion> c = cancion();
    if (c) {
        // Drawn once, at the size fitted to the new text.
        const QString letra = Acordes::enTono(*c, tono()).letra;
        // The size is worked out from the new text's own width, because hoja_ still holds the
        // previous song at this point.
        hoja_->setLetra(letra, tamanoPara(HojaAcordes::caracteres(letra)));
        area_->setCurrentWidget(desplazable_);
    } else {
        // The notice page. The key, header and bottom bar are still updated below, so the user can
        // move on to another song.
        area_->setCurrentIndex(0);
    }
    tonoEtiqueta_->setText(tono());
    mostrarEncabezado();
    mostrarBarraInferior();
}

// Reads like "Artista · 2 de 5". A missing artist leaves out its part and the separator, and a set
// of one song shows no position. When the song is gone the title is empty but the position stays.
void ModoEscenario::mostrarEncabezado() {
    const std::optional<Cancion> c = cancion();
    tituloEtiqueta_->setText(c ? c->titulo : QString());
    QStringList partes;
    if (c && !c->artista.isEmpty()) partes << c->artista;
    const qsizetype total = escenario_.piezas.size();
    if (total >= 2) partes << QStringLiteral("%1 de %2").arg(indice_ + 1).arg(total);
    detalle_->setText(partes.join(QStringLiteral(" · ")));
}

void ModoEscenario::mostrarBarraInferior() {
    const qsizetype total = escenario_.piezas.size();
    puntos_->mostrar(total, indice_);
    puntos_->setVisible(total >= 2);
    // Each title gets half of what the dots leave, less its chevron and margins.
    const int libre = std::max(0, width() - 40 - (total >= 2 ? puntos_->sizeHint().width() : 0));
    // With a width of 1000 and 5 dots, 1000 - 40 - 59 leaves 901; half is 450, and a 16-pixel icon
    // brings the title to 450 - 24 - 16 - 24 = 386. It never goes under 40, however narrow the
    // view.
    const int ancho = std::max(40, libre / 2 - 24 - anterior_->iconSize().width() - 24);
    // The title is blank when there is no neighbour or its song is gone; in the second case the
    // button still works.
    ponerTitulo(anterior_, titulo(indice_ - 1).value_or(QString()), ancho);
    ponerTitulo(siguiente_, titulo(indice_ + 1).value_or(QString()), ancho);
    anterior_->setEnabled(indice_ > 0);
    anterior_->setVisible(indice_ > 0);
    // Also true for an empty set, where 0 >= -1, so both buttons are hidden.
    const bool ultima = indice_ >= total - 1;
    siguiente_->setEnabled(!ultima);
    siguiente_->setVisible(!ultima);
}

// The margins repeat the side margins that ajustarCompacta gives relleno_ and must change with
// them. In a 1000-pixel viewport 904 remain in the wide layout, so 60 characters fit at about
// 24.7.
qreal ModoEscenario::tamanoPara(qsizetype caracteres) const {
    const int margen = compacta_ ? 18 : 48;
    const qreal ancho = desplazable_->viewport()->width() - 2 * margen;
    return ajustar(caracteres, ancho, tamano_, soloLetra_);
}

void ModoEscenario::ajustarTamano() {
    // For text already in place, whose width hoja_ knows. mostrar passes the count itself because
    // its text is new.
    hoja_->setTamano(tamanoPara(hoja_->anchoEnCaracteres()));
}

// Chooses the layout from the current width: 699 is compact, 700 is wide, and a width of 0 counts
// as wide. It sets margins, spacing and the title font but does not refit the text, which is left
// to the caller.
void ModoEscenario::ajustarCompacta() {
    compacta_ = width() > 0 && width() < kAnchoCompacto;
    if (compacta_) {
        barra_->setDirection(QBoxLayout::TopToBottom);
        barra_->setSpacing(10);
        barra_->setContentsMargins(16, 10, 16, 10);
        relleno_->setContentsMargins(18, 20, 18, 20);
    } else {
        barra_->setDirection(QBoxLayout::LeftToRight);
        // At least 8 between the header and the controls, 16 between all items.
        barra_->setSpacing(16);
        barra_->setContentsMargins(20, 12, 20, 12);
        relleno_->setContentsMargins(48, 32, 48, 32);
    }
    filaControles_->setSpacing(compacta_ ? 10 : 16);
    QFont fuente =
        Estilo::fuente(compacta_ ? Estilo::Texto::title3 : Estilo::Texto::title2, QFont::Bold);
    tituloEtiqueta_->setFont(fuente);
    // Set again along with the font, since the height given at creation belongs to the larger one.
    tituloEtiqueta_->setMinimumHeight(QFontMetrics(fuente).height());
}

void ModoEscenario::keyPressEvent(QKeyEvent* evento) {
    switch (evento->key()) {
    case Qt::Key_Right:
        ir(indice_ + 1);
        break;
    case Qt::Key_Left:
        ir(indice_ - 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        pagina(1);
        break;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        pagina(-1);
        break;
    case Qt::Key_Escape:
        cerrar();
        break;
    default:
        // Other keys go to the base class, which lets them travel on to the parent. The return
        // skips the accept below.
        QWidget::keyPressEvent(evento);
        return;
    }
    // Taken even when nothing moved, such as Right on the last song, so the parent does not act on
    // it.
    evento->accept();
}

void ModoEscenario::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // A view hidden and shown again does not go full screen a second time.
    if (aparecido_) return;
    aparecido_ = true;
    aparecer();
}

void ModoEscenario::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    const bool antes = compacta_;
    ajustarCompacta();
    // Crossing the limit changes the margins, and with them the width left for text. Other width
    // changes arrive as a resize of the viewport in eventFilter.
    if (antes != compacta_) ajustarTamano();
    // The room for the song titles depends on the width, so they are cut anew at every resize.
    mostrarBarraInferior();
}

// Serves three purposes: waiting for the window to become active, refitting when the viewport
// resizes, and reading swipes. It always returns false, so selection and scrolling still get their
// events.
bool ModoEscenario::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == esperaActivacion_) {
        QWidget* clave =
            evento->type() == QEvent::WindowActivate ? pantallaActual().ventanaClave() : nullptr;
        // An activation that comes before the application reports an active window does not count,
        // and the wait goes on.
        if (clave) {
            // The wait ends before going full screen, because that change sends further events to
            // the same window.
            esperaActivacion_->removeEventFilter(this);
            esperaActivacion_ = nullptr;
            // Only while this stage is still the one shown.
            if (store_.escenario() && store_.escenario()->id == escenario_.id &&
                !entreAPantallaCompleta_)
                entrarEnPantallaCompleta(clave);
        }
        return false;
    }
    if (evento->type() == QEvent::Resize) {
        // Only the outer viewport counts. The text's own viewport changes size as a result of the
        // fitting, so refitting on that would feed back into itself.
        if (objeto == desplazable_->viewport()) ajustarTamano();
        return false;
    }
    if (objeto != desplazable_->viewport() && objeto != hoja_->viewport()) return false;
    if (evento->type() == QEvent::MouseButtonPress) {
        // Screen coordinates, so the distance stays right when press and release reach different
        // widgets or the text scrolls in between.
        arrastre_ = static_cast<QMouseEvent*>(evento)->globalPosition().toPoint();
    } else if (evento->type() == QEvent::MouseButtonRelease && arrastre_) {
        const QPoint d = static_cast<QMouseEvent*>(evento)->globalPosition().toPoint() - *arrastre_;
        // Forgotten before the song turns, so a later release without its own press cannot count
        // as a swipe.
        arrastre_.reset();
        // A swipe is at least 60 pixels long and clearly sideways: (-90, 40) passes, as 90 is more
        // than 60, and goes to the next song. (-90, 70) fails, as 90 is less than 105, and remains
        // an ordinary drag.
        const qreal distancia = std::hypot(qreal(d.x()), qreal(d.y()));
        if (distancia >= 60 && std::abs(d.x()) > 1.5 * std::abs(d.y()))
            ir(indice_ + (d.x() < 0 ? 1 : -1));
    }
    return false;
}
