/*
 * Builds the sheet that edits a private copy of a team, e_, and hands it to the store on saving.
 * The name field, the swatches and the tiles write into e_ and then call actualizar(), which
 * refreshes the save button, the preview and both palettes from it. Palette buttons hold no chosen
 * state of their own: their painting functions compare their entry with e_ at paint time, so a
 * repaint is enough to move the mark. The description also writes into e_, but refits its own
 * height instead. Archiving takes another path, through a confirmation box that acts on the store
 * and then closes the sheet unsaved.
 */
#include "MusicUI/equipos/FormEquipo.h"

#include "MusicCore/Texto.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// A palette entry: a colour swatch or a symbol tile, painted from what the form says now.
class BotonPaleta : public QToolButton {
public:
    using Pintar = std::function<void(QPainter&, const QRectF&, bool foco)>;

    // The painting function is kept for the button's whole life and called on every repaint, so
    // whatever it captures must outlive the button. The form's lambdas capture the form itself,
    // which is an ancestor of the buttons.
    BotonPaleta(int lado, Pintar pintar, QWidget* padre)
        : QToolButton(padre)
        , pintar_(std::move(pintar)) {
        // The widget is 8 px larger than the drawn figure, 4 px on each side, because painting is
        // clipped to the widget and the focus ring lies outside the figure. A 30 px swatch gets a
        // 38 px button.
        setFixedSize(lado + 8, lado + 8);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Takes the 4 px border off again, so the painting function receives a square of the size
        // asked for: 38 px of widget gives a 30 px box starting at (4, 4).
        pintar_(p, QRectF(rect()).adjusted(4, 4, -4, -4), hasFocus());
    }

private:
    Pintar pintar_;
};

// The focus ring of a swatch runs round it, 2 px out.
void anilloFuera(QPainter& p, const QRectF& caja, qreal radio, const QPalette& paleta) {
    // Grows the box back by the same 4 px that BotonPaleta reserves, up to the widget's edge. A
    // larger value here needs a larger border there, or the ring is cut off.
    Estilo::pintarFoco(p, caja.adjusted(-4, -4, 4, 4), radio + 3, paleta);
}

// The layout is installed on `caja`, which owns it. Equal stretch on the columns spreads the
// buttons evenly over the width of the card.
QGridLayout* rejilla(QWidget* caja, int columnas) {
    auto* r = new QGridLayout(caja);
    r->setContentsMargins(12, 4 + 8, 12, 4 + 8);
    r->setVerticalSpacing(12);
    for (int c = 0; c < columnas; ++c)
        r->setColumnStretch(c, 1);
    return r;
}

} // namespace

const QStringList& Apariencia::colores() {
    // The order is the order of the grid, filled row by row, five to a row. The strings are also
    // what a click stores in the team and what the swatches' object names end in.
    static const QStringList lista{"#1E6BFF", "#5E5CE6", "#BF5AF2", "#EC4899", "#EF4444",
                                   "#DF5830", "#F59E0B", "#10B981", "#30B0C7", "#64748B"};
    return lista;
}

const QStringList& Apariencia::simbolos() {
    // Fourteen names fill two rows of seven in the grid. As with the colours, the text itself is
    // stored in the team and completes the tile's object name, so changing one leaves teams
    // already saved with it without a chosen tile.
    static const QStringList lista{"music.note",
                                   "music.mic",
                                   "guitars",
                                   "pianokeys",
                                   "video",
                                   "slider.horizontal.3",
                                   "play.rectangle",
                                   "book.closed",
                                   "hand.wave",
                                   "person.3",
                                   "figure.and.child.holdinghands",
                                   "cup.and.saucer",
                                   "fork.knife",
                                   "leaf"};
    return lista;
}

FormEquipo::FormEquipo(Store& store, const Equipo& equipo, bool nuevo, QWidget* padre)
    : HojaFormulario(nuevo ? QStringLiteral("Nuevo equipo") : QStringLiteral("Editar equipo"),
                     nuevo ? QStringLiteral("Crear") : QStringLiteral("Guardar"), padre)
    , store_(store)
    , e_(equipo)
    , nuevo_(nuevo) {
    setObjectName(QStringLiteral("formEquipo"));
    auto* datos = agregarSeccion();
    auto* fila = new QWidget;
    auto* centrado = new QHBoxLayout(fila);
    centrado->setContentsMargins(0, 12, 0, 12);
    vista_ = new IconoEquipo(e_, 64, fila);
    vista_->setObjectName(QStringLiteral("vistaPrevia"));
    centrado->addStretch(1);
    centrado->addWidget(vista_);
    centrado->addStretch(1);
    datos->agregar(fila);
    nombre_ =
        new CampoTexto(QStringLiteral("Nombre"), e_.nombre, QStringLiteral("p. ej. Alabanza"));
    nombre_->setObjectName(QStringLiteral("nombre"));
    datos->agregar(nombre_);
    descripcion_ = campoVariasLineas(QStringLiteral("Descripción"));
    descripcion_->setObjectName(QStringLiteral("descripcion"));
    descripcion_->setPlaceholderText(QStringLiteral("Descripción"));
    descripcion_->setPlainText(e_.descripcion);
    datos->agregar(descripcion_);
    // A first fit before the sheet is laid out; the event filter repeats it once the field gets
    // its real width.
    ajustarDescripcion();

    auto* color = agregarSeccion(QStringLiteral("Color"));
    auto* cajaColores = new QWidget;
    QGridLayout* colores = rejilla(cajaColores, 5);
    for (const QString& hex : Apariencia::colores()) {
        auto* b = new BotonPaleta(
            30,
            [this, hex](QPainter& p, const QRectF& caja, bool foco) {
                p.setPen(Qt::NoPen);
                p.setBrush(degradado(colorHex(hex), caja));
                p.drawEllipse(caja);
                // Stored colours may differ in case from the palette: "#1e6bff" still marks the
                // "#1E6BFF" swatch.
                if (QString::compare(hex, e_.color, Qt::CaseInsensitive) == 0) {
                    const int lado = 14;
                    // The mark is rendered for the pixel ratio of the device being painted, so it
                    // stays sharp on a scaled screen.
                    const QPixmap marca = pixmapSimbolo(QStringLiteral("checkmark"), lado,
                                                        Qt::white, p.device()->devicePixelRatioF());
                    p.drawPixmap(
                        QPointF(caja.center().x() - lado / 2.0, caja.center().y() - lado / 2.0),
                        marca);
                }
                if (foco) anilloFuera(p, caja, caja.width() / 2, palette());
            },
            cajaColores);
        b->setObjectName(QStringLiteral("color-") + hex);
        b->setAccessibleName(hex);
        b->setToolTip(hex);
        connect(b, &QToolButton::clicked, this, [this, hex] {
            e_.color = hex;
            actualizar();
        });
        // The list's size before the append is the index of this swatch: the seventh finds 6
        // entries and goes to row 1, column 1. Appending first would shift the whole grid.
        colores->addWidget(b, int(muestras_.size()) / 5, int(muestras_.size()) % 5,
                           Qt::AlignCenter);
        muestras_.append(b);
    }
    color->agregar(cajaColores);

    auto* simbolos = agregarSeccion(QStringLiteral("Ícono"));
    auto* cajaIconos = new QWidget;
    QGridLayout* iconos = rejilla(cajaIconos, 7);
    for (const QString& simbolo : Apariencia::simbolos()) {
        auto* b = new BotonPaleta(
            34,
            [this, simbolo](QPainter& p, const QRectF& caja, bool foco) {
                const bool elegido = simbolo == e_.icono;
                p.setPen(Qt::NoPen);
                // The chosen tile wears the team's colour, which is why picking a colour has to
                // repaint the symbols as well as the swatches.
                p.setBrush(elegido
                               ? QBrush(degradado(colorHex(e_.color), caja))
                               : QBrush(Estilo::relleno(Estilo::Nivel::cuaternario, palette())));
                p.drawRoundedRect(caja, 8, 8);
                const int lado = 18;
                const QColor tinta =
                    elegido ? QColor(Qt::white) : Estilo::color(Estilo::Nivel::primario, palette());
                p.drawPixmap(
                    QPointF(caja.center().x() - lado / 2.0, caja.center().y() - lado / 2.0),
                    pixmapSimbolo(simbolo, lado, tinta, p.device()->devicePixelRatioF()));
                if (foco) anilloFuera(p, caja, 8, palette());
            },
            cajaIconos);
        b->setObjectName(QStringLiteral("icono-") + simbolo);
        b->setAccessibleName(simbolo);
        connect(b, &QToolButton::clicked, this, [this, simbolo] {
            e_.icono = simbolo;
            actualizar();
        });
        // Same placing as the swatches, with seven columns: the tenth tile finds 9 entries and
        // lands in row 1, column 2.
        iconos->addWidget(b, int(iconos_.size()) / 7, int(iconos_.size()) % 7, Qt::AlignCenter);
        iconos_.append(b);
    }
    simbolos->agregar(cajaIconos);

    // A team being created has nothing to archive, and others than organizers are not offered it.
    // archivar_ then stays nullptr.
    if (!nuevo_ && puedeOrganizar(store_)) {
        auto* seccion = agregarSeccion();
        archivar_ = new QPushButton(QStringLiteral("Archivar equipo"));
        archivar_->setObjectName(QStringLiteral("archivar"));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // trigger this destructive one.
        archivar_->setAutoDefault(false);
        archivar_->setFlat(true);
        Estilo::colorearDestructivo(archivar_);
        seccion->agregar(archivar_);
        seccion->setPie(
            QStringLiteral("Deja de aparecer en la app; sus asignaciones pasadas se conservan."));
        connect(archivar_, &QPushButton::clicked, this, &FormEquipo::preguntarArchivar);
    }

    connect(nombre_, &CampoTexto::editado, this, [this](const QString& texto) {
        e_.nombre = texto;
        actualizar();
    });
    // Skips actualizar(), since whether the form can be saved depends on the name alone.
    connect(descripcion_, &QPlainTextEdit::textChanged, this, [this] {
        e_.descripcion = descripcion_->toPlainText();
        ajustarDescripcion();
    });
    // Wrapped lines depend on the width the field gets.
    descripcion_->installEventFilter(this);
    setAlGuardar([this] { guardar(); });
    nombre_->campo()->setFocus();
    // Sets the starting state: with a blank name the sheet opens unable to save.
    actualizar();
}

// Looks the button up by object name, which is case-sensitive: `color` must be spelled as in the
// palette. Gives nullptr for a colour outside it.
QToolButton* FormEquipo::muestra(const QString& color) const {
    return findChild<QToolButton*>(QStringLiteral("color-") + color);
}

QToolButton* FormEquipo::icono(const QString& simbolo) const {
    return findChild<QToolButton*>(QStringLiteral("icono-") + simbolo);
}

// Returns the palette's spelling rather than the stored one, so the result can be passed to
// muestra().
QString FormEquipo::colorElegido() const {
    for (const QString& hex : Apariencia::colores())
        if (QString::compare(hex, e_.color, Qt::CaseInsensitive) == 0) return hex;
    return {};
}

QString FormEquipo::simboloElegido() const {
    return Apariencia::simbolos().contains(e_.icono) ? e_.icono : QString();
}

bool FormEquipo::nombreValido(const QString& nombre) {
    return !recortarEspacios(nombre).isEmpty();
}

// Everything that shows e_ is refreshed together; a handler that changes the name, colour or
// symbol must end here or the marks and the save button go stale.
void FormEquipo::actualizar() {
    setPuedeGuardar(nombreValido(e_.nombre));
    vista_->setEquipo(e_);
    for (QToolButton* b : muestras_)
        b->update();
    for (QToolButton* b : iconos_)
        b->update();
}

void FormEquipo::ajustarDescripcion() {
    // Grows with its wrapped text from 1 to 4 lines; beyond that it scrolls. Measured as if
    // the scroll bar were there, so that a text that just fits never hides its last line.
    const QFontMetrics medidas = descripcion_->fontMetrics();
    const int margen = int(std::ceil(descripcion_->document()->documentMargin()));
    const int barra = descripcion_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The width left for text. A 300 px field with a margin of 4 and a 16 px scroll bar leaves 300
    // - 8 - 16 - 4 = 272; the floor of 1 covers a field not laid out yet.
    const int ancho = std::max(1, descripcion_->width() - 2 * margen - barra - 4);
    const int alto = medidas
                         .boundingRect(QRect(0, 0, ancho, 0), Qt::TextWordWrap,
                                       descripcion_->toPlainText() + QStringLiteral(" "))
                         .height();
    // Whole lines in the measured height: 51 px at a spacing of 17 is 3 lines. Both floors matter,
    // one against dividing by zero and the other to keep an empty field one line tall.
    const int todas = std::max(1, alto / std::max(1, medidas.lineSpacing()));
    descripcion_->setVerticalScrollBarPolicy(todas > 4 ? Qt::ScrollBarAsNeeded
                                                       : Qt::ScrollBarAlwaysOff);
    const QMargins m = descripcion_->contentsMargins();
    descripcion_->setFixedHeight(std::min(todas, 4) * medidas.lineSpacing() + 2 * margen + m.top() +
                                 m.bottom() + 2);
}

bool FormEquipo::eventFilter(QObject* objeto, QEvent* evento) {
    // Fitting sets the height and so causes another resize, but the same width measures the same
    // height, and the second pass changes nothing.
    if (objeto == descripcion_ && evento->type() == QEvent::Resize) ajustarDescripcion();
    return HojaFormulario::eventFilter(objeto, evento);
}

void FormEquipo::guardar() {
    // Trimmed before saving, so the store and the alCrear_ callback both get the clean name. The
    // store function shares this method's name and needs the `::` to be reached.
    e_.nombre = recortarEspacios(e_.nombre);
    ::guardar(store_, e_);
    if (nuevo_ && alCrear_) alCrear_(e_);
}

void FormEquipo::preguntarArchivar() {
    // While a confirmation box exists a second click does nothing. The QPointer clears itself when
    // the box is destroyed, and the question can be asked again.
    if (confirmacion_) return;
    const Pregunta p =
        preguntarDestructivo(this, QStringLiteral("confirmarArchivar"),
                             QStringLiteral("¿Archivar «") + e_.nombre + QStringLiteral("»?"),
                             QStringLiteral("Archivar"));
    confirmacion_ = p.caja;
    p.si->setObjectName(QStringLiteral("archivarSi"));
    p.no->setObjectName(QStringLiteral("archivarNo"));
    connect(p.si, &QPushButton::clicked, this, [this] {
        archivar(store_, e_);
        // Closed after the confirmation has gone: this is still inside its button's signal.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    });
    // open() returns at once instead of waiting for an answer, so the answer is handled in the
    // connection made above.
    confirmacion_->open();
}
