/*
 * Builds a song's detail page and the key control bar on it. The bar keeps no decisions of its
 * own: its buttons emit signals, the page stores the new key or mode and pushes it back to the bar
 * and the chord sheet through setters that block the widgets' signals, so nothing loops. Text size
 * takes a longer path, through the shared preferences and back. When the store reports changes,
 * the page looks its song up again by id and refreshes only if it differs. A show that does not
 * come from the window system puts the key back to its starting value.
 */
#include "MusicUI/canciones/HojaCancion.h"

#include "MusicCore/Acordes.h"
#include "MusicStore/Canciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Preferencias.h"
#include "MusicStore/Store.h"
#include "MusicUI/canciones/FormCancion.h"
#include "MusicUI/canciones/HojaAcordes.h"
#include "MusicUI/componentes/Acentos.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FlowLayout.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Lanzador.h"
#include "MusicUI/componentes/ListaExacta.h"
#include "MusicUI/pdf/HojasPDF.h"
#include "MusicUI/pdf/MenuPDF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The slider works in tenths: QSlider holds integers only.
constexpr double kMinTamano = 11;
constexpr double kMaxTamano = 28;

// The song's square tile: a blue gradient with a white note.
class MosaicoCancion : public QWidget {
public:
    MosaicoCancion(int lado, QWidget* padre)
        : QWidget(padre)
        , lado_(lado) {
        setFixedSize(lado, lado + 6); // room for the shadow
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF cuadro(0, 0, lado_, lado_);
        p.setPen(Qt::NoPen);
        // The shadow is painted first so the tile covers most of it. Shifted down by 4, it ends at
        // `lado_` + 4, inside the widget's height of `lado_` + 6; a larger shift would be cut off
        // at the bottom edge.
        p.setBrush(QColor(0, 0, 0, 38));
        p.drawRoundedRect(cuadro.translated(0, 4), 18, 18);
        QLinearGradient g(cuadro.topLeft(), cuadro.bottomLeft());
        g.setColorAt(0, QColor::fromRgbF(0.3f, 0.62f, 1.0f));
        g.setColorAt(1, QColor::fromRgbF(0.04f, 0.3f, 0.86f));
        p.setBrush(g);
        p.drawRoundedRect(cuadro, 18, 18);
        // Multiplying before dividing keeps the integer arithmetic from giving zero. For the
        // page's 120 px tile the glyph is 44 px wide and starts at (120 − 44) / 2 = 38 on both
        // axes.
        const int glifo = lado_ * 44 / 120;
        const QPixmap nota =
            pixmapSimbolo(QStringLiteral("music.note"), glifo, Qt::white, devicePixelRatioF());
        // The target is in logical pixels and the source in the pixmap's own pixels, so the whole
        // image is scaled into the glyph's square whatever the screen's pixel ratio.
        p.drawPixmap(QRectF((lado_ - glifo) / 2.0, (lado_ - glifo) / 2.0, glifo, glifo), nota,
                     QRectF(nota.rect()));
    }

private:
    int lado_;
};

// A symbol and a text side by side, as the header's detail row shows them.
QWidget* conSimbolo(const QString& simbolo, QLabel* texto, QWidget* padre) {
    // The icon takes its size from the label's font, so that font must be set before the call. The
    // layout moves `texto` under the new widget, which means hiding the returned widget hides
    // symbol and text together.
    auto* w = new QWidget(padre);
    auto* fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(4);
    auto* icono = new QLabel(w);
    const int lado = texto->fontMetrics().height();
    Estilo::simboloSiguiendo(icono, simbolo, lado, Estilo::Nivel::secundario);
    fila->addWidget(icono);
    fila->addWidget(texto);
    return w;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ControlesTono

ControlesTono::ControlesTono(QWidget* padre)
    : QWidget(padre)
    , menos_(new QToolButton(this))
    , selector_(new ListaExacta(this))
    , mas_(new QToolButton(this))
    , texto_(etiquetaPlana(QString(), this))
    , restablecer_(new QPushButton(QStringLiteral("Restablecer"), this))
    , soloLetra_(new QCheckBox(QStringLiteral("Solo letra"), this))
    , tamano_(new QSlider(Qt::Horizontal, this)) {
    setObjectName(QStringLiteral("controlesTono"));
    menos_->setObjectName(QStringLiteral("tonoMenos"));
    mas_->setObjectName(QStringLiteral("tonoMas"));
    selector_->setObjectName(QStringLiteral("selectorTono"));
    texto_->setObjectName(QStringLiteral("desplazamiento"));
    restablecer_->setObjectName(QStringLiteral("restablecer"));
    soloLetra_->setObjectName(QStringLiteral("soloLetra"));
    tamano_->setObjectName(QStringLiteral("tamanoLetra"));

    menos_->setIcon(iconoSimbolo(QStringLiteral("minus")));
    mas_->setIcon(iconoSimbolo(QStringLiteral("plus")));
    menos_->setToolTip(QStringLiteral("Bajar medio tono"));
    mas_->setToolTip(QStringLiteral("Subir medio tono"));
    selector_->setAccessibleName(QStringLiteral("Tono"));
    // The picker grows with its items, so a key added outside the usual list is not cut short.
    selector_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    texto_->setFont(Estilo::fuente(Estilo::Texto::subheadline));
    Estilo::colorear(texto_, Estilo::Nivel::secundario);
    // In a dialog an auto-default button can be pressed by Enter; without this, Enter could throw
    // away the chosen key.
    restablecer_->setAutoDefault(false);
    // 11 to 28 px become slider positions 110 to 280, one per tenth of a pixel.
    tamano_->setRange(int(kMinTamano * 10), int(kMaxTamano * 10));
    tamano_->setFixedWidth(110);
    tamano_->setAccessibleName(QStringLiteral("Tamaño de letra"));

    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(14);
    auto* selector = new QHBoxLayout;
    selector->setSpacing(2);
    selector->addWidget(menos_);
    selector->addWidget(selector_);
    selector->addWidget(mas_);
    fila->addLayout(selector);
    fila->addWidget(texto_);
    fila->addWidget(restablecer_);
    fila->addStretch(1);
    fila->addWidget(soloLetra_);
    auto* tamano = new QHBoxLayout;
    tamano->setSpacing(6);
    const auto simbolo = [this](const QString& nombre) {
        auto* l = new QLabel(this);
        Estilo::simboloSiguiendo(l, nombre, 16, Estilo::Nivel::secundario);
        return l;
    };
    tamano->addWidget(simbolo(QStringLiteral("textformat.size.smaller")));
    tamano->addWidget(tamano_);
    tamano->addWidget(simbolo(QStringLiteral("textformat.size.larger")));
    fila->addLayout(tamano);

    // The step is computed from the last key given to setTono and only announced. `tono_` changes
    // when the owner answers with setTono; an owner that ignores the signal leaves the bar as it
    // was.
    connect(menos_, &QToolButton::clicked, this, [this] { emit tonoElegido(mover(tono_, -1)); });
    connect(mas_, &QToolButton::clicked, this, [this] { emit tonoElegido(mover(tono_, +1)); });
    // Only the user's choice: a refill under a blocker must not echo back.
    connect(selector_, &QComboBox::activated, this,
            [this](int i) { emit tonoElegido(selector_->itemData(i).toString()); });
    connect(restablecer_, &QPushButton::clicked, this, [this] { emit tonoElegido(original_); });
    // Unlike the picker's activated signal, toggled and valueChanged also fire when code changes
    // the widget, which is why setSoloLetra and setTamano need their blockers.
    connect(soloLetra_, &QCheckBox::toggled, this, &ControlesTono::soloLetraElegido);
    connect(tamano_, &QSlider::valueChanged, this, [this](int v) { emit tamanoElegido(v / 10.0); });
    llenarSelector();
    mostrarTexto();
}

// The current key is found by pitch distance, not by spelling, and the index stays 0 when nothing
// matches.
QString ControlesTono::mover(const QString& tono, int paso) {
    int i = 0;
    for (int k = 0; k < int(Acordes::tonos.size()); ++k)
        if (Acordes::distancia(Acordes::tonos[k], tono) == 0) {
            i = k;
            break;
        }
    // C++ remainders keep the sign, so 12 is added before the last one. From index 0 a step of −1
    // gives (0 − 1 + 12) % 12 = 11, and −13 gives the same. The literal 12 relies on the key list
    // having twelve entries.
    return Acordes::tonos[(i + paso % 12 + 12) % 12].toString();
}

QString ControlesTono::desplazamiento(const QString& original, const QString& tono) {
    const int d = Acordes::distancia(original, tono);
    if (d == 0) return QStringLiteral("Tono original");
    // The upward distance is turned into the shorter way round: 6 stays +6, 7 becomes −5 and 11
    // becomes −1. The sign is written separately as a true minus character, so the number itself
    // is printed from its absolute value.
    const int n = d < 7 ? d : d - 12;
    return (n > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(std::abs(n)) +
           (std::abs(n) == 1 ? QStringLiteral(" semitono") : QStringLiteral(" semitonos"));
}

// Only the offset and the reset button depend on the song's own key, so the picker is not
// refilled.
void ControlesTono::setOriginal(const QString& original) {
    original_ = original;
    mostrarTexto();
}

void ControlesTono::setTono(const QString& tono) {
    tono_ = tono;
    llenarSelector();
    mostrarTexto();
}

void ControlesTono::setTamano(double tamano) {
    // Shown clamped; the stored value is not written back.
    const QSignalBlocker bloqueo(tamano_);
    // A stored 40 shows as 28, slider position 280. Rounding matters because a product a hair
    // below a whole number would lose a tenth if merely truncated.
    tamano_->setValue(int(std::lround(std::clamp(tamano, kMinTamano, kMaxTamano) * 10)));
}

void ControlesTono::setSoloLetra(bool soloLetra) {
    const QSignalBlocker bloqueo(soloLetra_);
    soloLetra_->setChecked(soloLetra);
}

void ControlesTono::llenarSelector() {
    const QSignalBlocker bloqueo(selector_);
    selector_->clear();
    int actual = -1;
    for (const QStringView t : Acordes::tonos) {
        // The match is by exact spelling, and count() is read before the item is added, so it is
        // the index that item will get.
        if (t == tono_) actual = selector_->count();
        selector_->addItem(t.toString(), t.toString());
    }
    // A key outside the list (an enharmonic name, a minor key, none) gets its own item.
    if (actual < 0) {
        actual = selector_->count();
        selector_->addItem(tono_, tono_);
    }
    selector_->setCurrentIndex(actual);
}

void ControlesTono::mostrarTexto() {
    texto_->setText(desplazamiento(original_, tono_));
    // Visibility goes by distance rather than by text: two spellings of the same pitch leave
    // nothing to reset.
    restablecer_->setVisible(Acordes::distancia(original_, tono_) != 0);
}

// ---------------------------------------------------------------------------------------------
// HojaCancion

HojaCancion::HojaCancion(Store& store, const Cancion& cancion, std::optional<QString> tonoInicial,
                         QWidget* padre)
    : Pagina(padre)
    , store_(store)
    , cancion_(cancion)
    , tonoInicial_(std::move(tonoInicial)) {
    setObjectName(QStringLiteral("hojaCancion"));
    // A missing starting key and an empty one both fall back to the song's own key.
    tono_ = tonoInicial_ && !tonoInicial_->isEmpty() ? *tonoInicial_ : cancion_.tono;

    auto* contenido = new QWidget;
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(20);

    // Header: tile, then the song's data.
    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(18);
    cabecera->addWidget(new MosaicoCancion(120, contenido), 0, Qt::AlignTop);
    auto* datos = new QVBoxLayout;
    datos->setSpacing(6);
    genero_ = etiquetaPlana(QString(), contenido);
    genero_->setObjectName(QStringLiteral("genero"));
    genero_->setFont(Estilo::fuente(Estilo::Texto::caption, QFont::DemiBold));
    lugarParaAcentos(genero_);
    Estilo::colorear(genero_, Estilo::Nivel::secundario);
    tituloEtiqueta_ = etiquetaAjustada(QString(), contenido);
    tituloEtiqueta_->setObjectName(QStringLiteral("tituloCancion"));
    tituloEtiqueta_->setFont(Estilo::fuente(Estilo::Texto::largeTitle, QFont::Bold));
    // Beside the tile, a dozen of these large letters would widen a narrow page: half of them
    // is still a readable title.
    tituloEtiqueta_->setMinimumWidth(
        tituloEtiqueta_->fontMetrics().horizontalAdvance(QString(6, QLatin1Char('M'))));
    artista_ = etiquetaAjustada(QString(), contenido);
    artista_->setObjectName(QStringLiteral("artista"));
    artista_->setFont(Estilo::fuente(Estilo::Texto::title3));
    // The brand colour itself in light and dark: large text, it reads at 3:1 on either.
    Estilo::colorearSiguiendo(artista_, [](const QPalette&) { return colorVelkaro(); });
    const auto detalle = [contenido](const QString& nombre) {
        QLabel* l = etiquetaPlana(QString(), contenido);
        l->setObjectName(nombre);
        l->setFont(Estilo::fuente(Estilo::Texto::subheadline));
        Estilo::colorear(l, Estilo::Nivel::secundario);
        return l;
    };
    original_ = detalle(QStringLiteral("original"));
    bpmTexto_ = detalle(QStringLiteral("bpm"));
    compas_ = detalle(QStringLiteral("compas"));
    auto* fila = new FlowLayout(14);
    fila->addWidget(conSimbolo(QStringLiteral("tuningfork"), original_, contenido));
    // The wrapper is kept as well as its label, so that a song without a BPM can lose the symbol
    // too.
    bpm_ = conSimbolo(QStringLiteral("metronome"), bpmTexto_, contenido);
    fila->addWidget(bpm_);
    fila->addWidget(conSimbolo(QStringLiteral("music.quarternote.3"), compas_, contenido));
    datos->addWidget(genero_);
    datos->addWidget(tituloEtiqueta_);
    datos->addWidget(artista_);
    datos->addSpacing(4);
    datos->addLayout(fila);
    cabecera->addLayout(datos, 1);
    columna->addLayout(cabecera);

    controles_ = new ControlesTono(contenido);
    columna->addWidget(controles_);

    auto* caja = new Redondeado(
        14, [](const QPalette& p) { return Estilo::fondo(Estilo::Nivel::secundario, p); },
        contenido);
    caja->setObjectName(QStringLiteral("cajaHoja"));
    auto* dentro = new QVBoxLayout(caja);
    dentro->setContentsMargins(22, 22, 22, 22);
    hoja_ = new HojaAcordes(caja);
    dentro->addWidget(hoja_);
    columna->addWidget(caja);
    columna->addStretch(1);

    auto* margen = new MargenPagina(contenido, 860);
    // The chord sheet is read, not edited: the page itself is the stop that scrolls it by
    // keyboard.
    auto* desplazable = areaDesplazable(margen, this, ParadaArea::visible);
    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->addWidget(desplazable);

    video_ = botonBarra(QStringLiteral("play.rectangle"), QStringLiteral("YouTube"), QString(),
                        QStringLiteral("video"), this);
    escenario_ = botonBarra(QStringLiteral("play.display"), QStringLiteral("Escenario"),
                            QStringLiteral("Letra a pantalla completa para tocar en vivo"),
                            QStringLiteral("escenario"), this);
    // The menu receives a function rather than a finished file description, so the song and key
    // are read when it is called, not when the page is built.
    pdf_ = new MenuPDF([this] { return archivoPDF(); }, this);
    editar_ = botonBarra(QStringLiteral("pencil"), QStringLiteral("Editar"),
                         QStringLiteral("Editar canción"), QStringLiteral("editar"), this);
    // The link is checked again on each click because the song may have been replaced since the
    // button was made.
    connect(video_, &QToolButton::clicked, this, [this] {
        if (const auto url = enlaceVideo(cancion_.youtubeURL))
            Lanzador::abrir(*url, this,
                            [this] { store_.setError(Lanzador::mensajeSinNavegador()); });
    });
    connect(escenario_, &QToolButton::clicked, this,
            [this] { abrirEscenario(store_, cancion_, tono_); });
    connect(editar_, &QToolButton::clicked, this, &HojaCancion::editar);

    controles_->setTamano(Preferencias::instancia().tamanoLetra());
    hoja_->setTamano(Preferencias::instancia().tamanoLetra());
    connect(controles_, &ControlesTono::tonoElegido, this, &HojaCancion::setTono);
    connect(controles_, &ControlesTono::soloLetraElegido, this, &HojaCancion::setSoloLetra);
    // The slider's value goes only to the preferences. The sheet is resized by the change signal
    // connected below, which reaches this page like any other open one.
    connect(controles_, &ControlesTono::tamanoElegido, this,
            [](double t) { Preferencias::instancia().setTamanoLetra(t); });
    // Every open sheet follows the one shared size.
    connect(&Preferencias::instancia(), &Preferencias::tamanoLetraCambiado, this, [this](double) {
        const double t = Preferencias::instancia().tamanoLetra();
        controles_->setTamano(t);
        // The sheet is handed the stored size as it is, while the slider stops at its ends.
        hoja_->setTamano(t);
    });
    connect(&store_, &Store::datosCambiados, this, [this] {
        // The leading `::` is needed because the member cancion() hides the free lookup function
        // of the same name.
        const std::optional<Cancion> nueva = ::cancion(store_, cancion_.id);
        // A song that is gone leaves the page to the shell.
        if (!nueva || *nueva == cancion_) return;
        // The titles must be compared before the song is overwritten. The signal waits until after
        // the refresh, so a listener that asks for titulo() gets the new one.
        const bool otroTitulo = nueva->titulo != cancion_.titulo;
        cancion_ = *nueva;
        actualizar();
        if (otroTitulo) emit barraCambiada();
    });
    actualizar();
}

HojaCancion::~HojaCancion() {
    // The form has this page as its parent, so it can still exist while the base classes are being
    // destroyed. Emptying its close callback here keeps it from calling into a page whose own
    // members are already gone.
    if (editor_) editor_->setAlCerrar({});
}

QList<QWidget*> HojaCancion::barra() {
    // The buttons belong to the page and are only listed here; the video button exists even when
    // the song has no link that may open.
    QList<QWidget*> items;
    if (enlaceVideo(cancion_.youtubeURL)) items.append(video_);
    items.append(escenario_);
    items.append(pdf_);
    items.append(editar_);
    return items;
}

ArchivoPDF HojaCancion::archivoPDF() const {
    // A song titled "Luz" in G gives the name "Luz (G)". The song and key are captured by value,
    // so the PDF matches the moment of the request and does not need the page to be alive.
    return {cancion_.titulo + QStringLiteral(" (") + tono_ + QLatin1Char(')'),
            [cancion = cancion_, tono = tono_] {
                return HojasPDF::crear({{cancion, tono}}, {});
            }};
}

std::optional<QUrl> HojaCancion::enlaceVideo(const QString& texto) {
    if (texto.isEmpty()) return std::nullopt;
    // Strict parsing rejects malformed text instead of repairing it. Text without a scheme, with
    // another scheme such as file, or without a host gives nothing, which both hides the button
    // and makes a click do nothing.
    const QUrl url(texto, QUrl::StrictMode);
    const QString esquema = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (esquema != QLatin1String("http") && esquema != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// The one place where a new key takes effect: the bar's signal ends here, and the bar shows the
// choice only because it is handed back.
void HojaCancion::setTono(const QString& tono) {
    tono_ = tono;
    controles_->setTono(tono_);
    mostrarTexto();
}

// The transposed text does not change with this mode, so the sheet is told directly and nothing is
// transposed again.
void HojaCancion::setSoloLetra(bool soloLetra) {
    soloLetra_ = soloLetra;
    controles_->setSoloLetra(soloLetra);
    hoja_->setSoloLetra(soloLetra);
}

void HojaCancion::actualizar() {
    genero_->setText(cancion_.genero.toUpper());
    tituloEtiqueta_->setText(cancion_.titulo);
    artista_->setText(cancion_.artista);
    artista_->setVisible(!cancion_.artista.isEmpty());
    // A song without a key reads "Original en " with nothing after it.
    original_->setText(QStringLiteral("Original en ") + cancion_.tono);
    bpm_->setVisible(cancion_.bpm.has_value());
    if (cancion_.bpm) bpmTexto_->setText(QString::number(*cancion_.bpm) + QStringLiteral(" BPM"));
    compas_->setText(cancion_.compas);
    video_->setToolTip(textoAyuda(cancion_.youtubeURL));
    controles_->setOriginal(cancion_.tono);
    // The chosen key survives a change to the song's own key. If the song moves from C to D while
    // the page shows C, the sheet stays in C and the offset reads "−2 semitonos".
    controles_->setTono(tono_);
    mostrarTexto();
}

void HojaCancion::mostrarTexto() {
    // Transposition starts from the stored song each time, never from the text on display, so
    // repeated steps cannot pile up changes.
    hoja_->setLetra(Acordes::enTono(cancion_, tono_).letra);
}

void HojaCancion::editar() {
    // The guarded pointer becomes null when the form is deleted, and only then does another call
    // open a new one.
    if (editor_) return;
    editor_ = new FormCancion(store_, cancion_, false, {}, this);
    editor_->mostrar();
}

void HojaCancion::showEvent(QShowEvent* evento) {
    Pagina::showEvent(evento);
    // A window coming back from the taskbar keeps the chosen key.
    if (evento->spontaneous()) return;
    // Showing the page again from within the application drops a key picked earlier and returns to
    // the starting one.
    setTono(tonoInicial_ && !tonoInicial_->isEmpty() ? *tonoInicial_ : cancion_.tono);
    // The request is only looked at here and is cleared in consumirHojaInicial. If the page is
    // shown twice before the timer fires, the second call finds nothing left to open.
    if (store_.hojaInicial()) {
        QPointer<HojaCancion> vista(this);
        // After the window has settled, as a user's click would come.
        QTimer::singleShot(0, this, [vista] {
            if (vista) vista->consumirHojaInicial();
        });
    }
}

void HojaCancion::consumirHojaInicial() {
    if (store_.hojaInicial() == QStringLiteral("cancion")) {
        // Cleared before opening, so a later show does not open the same sheet again. A value that
        // matches neither name stays in the store untouched.
        store_.setHojaInicial(std::nullopt);
        editar();
    }
    if (store_.hojaInicial() == QStringLiteral("escenario")) {
        store_.setHojaInicial(std::nullopt);
        abrirEscenario(store_, cancion_, tonoInicial_ ? *tonoInicial_ : cancion_.tono);
    }
}
