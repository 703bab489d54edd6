/*
 * Shows the store's songs as a filtered, sorted table and leads from a row to its song or from the
 * toolbar to a new one. Data flows one way: actualizar() reads the songs, the chosen genre, the
 * search text and the sort keys, filasBiblioteca builds a fresh list from them, the model takes it
 * and the delegate paints it. A change of search, genre, sorting or stored data ends in
 * actualizar(). Since new rows reset the model, selection and current row are carried over by song
 * id. Column numbers are the values of ColumnaBiblioteca cast to int, so the enum, the headings
 * and kColumnas must change together.
 */
#include "MusicUI/canciones/Biblioteca.h"

#include "MusicCore/Texto.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"
#include "MusicUI/canciones/FormCancion.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FocoDeVuelta.h"
#include "MusicUI/componentes/FocoEnPlanos.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/VistaElementos.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using C = ColumnaBiblioteca;

// Must match the number of ColumnaBiblioteca values; kColumnas - 1 also serves as the last column
// when a whole row is selected or ringed.
constexpr int kColumnas = 6;
// Side of the title's tile in logical pixels. Painting, size hint and row height derive from it.
constexpr int kLadoMosaico = 24;

// Tempo and tags have no text in textoDe to compare, so they cannot be sort keys.
bool ordenable(C columna) {
    return columna != C::bpm && columna != C::etiquetas;
}

// The reference points into the song itself, so sorting copies no strings, but it must not outlive
// the song.
const QString& textoDe(const Cancion& c, C columna) {
    switch (columna) {
    case C::artista:
        return c.artista;
    case C::tono:
        return c.tono;
    case C::genero:
        return c.genero;
    default:
        // Tempo and tags would land here and yield the title. Callers keep them away: the sort
        // skips them through ordenable, and the model's data() handles both before calling.
        return c.titulo;
    }
}

// A song with its folded search text, computed once per filtering.
bool coincide(const Cancion& c, const QString& buscada) {
    // The search must arrive already folded, as only the song's side is folded here. Tags are
    // joined with a space, so a search can run across two neighbours: "navidad" and "coro" match
    // "dad co".
    return plegarBusqueda(c.titulo).contains(buscada) ||
           plegarBusqueda(c.artista).contains(buscada) ||
           plegarBusqueda(c.etiquetas.join(QLatin1Char(' '))).contains(buscada);
}

// Paints the title's tile and the key's capsule; other cells as usual.
class DelegadoBiblioteca : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& opcion,
               const QModelIndex& indice) const override {
        const C columna = C(indice.column());
        if (columna != C::titulo && columna != C::tono) {
            QStyledItemDelegate::paint(p, opcion, indice);
            return;
        }
        // The option arrives const; the copy can be filled with the model's text and font and then
        // altered.
        QStyleOptionViewItem o = opcion;
        initStyleOption(&o, indice);
        const QString texto = o.text;
        // With its text removed, the style draws just the background and selection. Left in, the
        // text would appear twice, once under the tile or capsule.
        o.text.clear();
        const QWidget* w = o.widget;
        QStyle* estilo = w ? w->style() : QApplication::style();
        estilo->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        const QRect r = o.rect.adjusted(6, 0, -6, 0);
        const bool elegida = o.state & QStyle::State_Selected;
        // On the selection the brand blue would vanish: the tile and capsule take its text colour.
        const QColor tinta =
            elegida ? o.palette.color(QPalette::HighlightedText) : Estilo::marca(o.palette);
        if (columna == C::tono) {
            const QSize m = Tono::medida(texto);
            Tono::pintar(*p, QRectF(QPointF(r.left(), r.center().y() - m.height() / 2.0), m), texto,
                         tinta);
            return;
        }
        // The painter is shared with the cells drawn next, so the smoothing, font, brush and pen
        // set below must be undone by restore().
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // QRect::center() rounds down to whole pixels, hence the extra half. In a row 35 high
        // starting at 0 the centre is 17, so the tile runs from 5.5 to 29.5, with equal space
        // above and below.
        const QRectF mosaico(r.left(), r.center().y() - kLadoMosaico / 2.0 + 0.5, kLadoMosaico,
                             kLadoMosaico);
        QColor fondo = tinta;
        fondo.setAlphaF(0.14f);
        p->setPen(Qt::NoPen);
        p->setBrush(fondo);
        p->drawRoundedRect(mosaico, 5, 5);
        const int glifo = 12;
        // Requested at the device's pixel ratio to stay sharp on dense screens. The draw call maps
        // the pixmap's full pixel area onto 12 × 12 logical pixels, whatever its real size.
        const QPixmap nota = pixmapSimbolo(QStringLiteral("music.note"), glifo, tinta,
                                           p->device()->devicePixelRatioF());
        p->drawPixmap(
            QRectF(mosaico.center() - QPointF(glifo / 2.0, glifo / 2.0), QSizeF(glifo, glifo)),
            nota, QRectF(nota.rect()));
        QFont f = o.font;
        f.setWeight(QFont::Medium);
        p->setFont(f);
        p->setPen(o.palette.color(elegida ? QPalette::HighlightedText : QPalette::Text));
        // Text starts 32 pixels in: 24 of tile and 8 of gap. It is elided with the metrics of the
        // medium weight it is drawn in, as the normal weight would measure it wrongly.
        const QRect zonaTexto = r.adjusted(kLadoMosaico + 8, 0, 0, 0);
        p->drawText(zonaTexto, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(f).elidedText(texto, Qt::ElideRight, zonaTexto.width()));
        p->restore();
    }

    // Adds the room that paint() takes beyond plain text: 32 pixels of width for the title, and a
    // height of at least 32 so the tile keeps 4 pixels above and below.
    QSize sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override {
        QSize s = QStyledItemDelegate::sizeHint(opcion, indice);
        if (C(indice.column()) == C::titulo) s.rwidth() += kLadoMosaico + 8;
        s.setHeight(std::max(s.height(), kLadoMosaico + 8));
        return s;
    }
};

// The table: its context menu opens the songs under the pointer; with the keyboard focus it
// rings the current row, which Return opens.
class TablaBiblioteca : public QTableView {
public:
    TablaBiblioteca(Biblioteca* biblioteca, QWidget* padre)
        : QTableView(padre)
        , biblioteca_(biblioteca) {}

protected:
    void focusInEvent(QFocusEvent* evento) override {
        // The base class goes first because it may set the current row, which the check below
        // depends on.
        QTableView::focusInEvent(evento);
        // Coming in by Tab the view makes the first row current but selects nothing: select
        // it, so the row Return opens is the one that shows.
        if (evento->reason() != Qt::MouseFocusReason && currentIndex().isValid() &&
            !selectionModel()->hasSelection())
            selectRow(currentIndex().row());
        viewport()->update(); // the ring spans the row, not only the current cell
    }

    void focusOutEvent(QFocusEvent* evento) override {
        QTableView::focusOutEvent(evento);
        viewport()->update();
    }

    void currentChanged(const QModelIndex& actual, const QModelIndex& anterior) override {
        QTableView::currentChanged(actual, anterior);
        // Both the row left and the row entered need repainting over their full width to move the
        // ring.
        viewport()->update();
    }

    void paintEvent(QPaintEvent* evento) override {
        // Cells first, so that the ring lies over them.
        QTableView::paintEvent(evento);
        const QModelIndex actual = currentIndex();
        if (!hasFocus() || !actual.isValid()) return;
        const QRect fila = visualRect(model()->index(actual.row(), 0))
                               .united(visualRect(model()->index(actual.row(), kColumnas - 1)));
        QPainter p(viewport());
        Estilo::pintarFoco(p, QRectF(fila), 4, palette());
    }

    void contextMenuEvent(QContextMenuEvent* evento) override {
        // From the pointer the event comes through the viewport, in its coordinates; from the
        // keyboard it is about the current row.
        const QModelIndex bajo = evento->reason() == QContextMenuEvent::Keyboard
                                     ? currentIndex()
                                     : indexAt(evento->pos());
        // A click on the empty area below the rows, or the menu key without a current row, opens
        // no menu.
        if (!bajo.isValid()) return;
        // The row under the pointer, or the selection it belongs to.
        if (!selectionModel()->isRowSelected(bajo.row(), QModelIndex()))
            selectionModel()->select(bajo, QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
        // Moves the current row without touching the selection. abrirSeleccion() prefers the
        // current row among the selected ones, so a right click on row 5 of a selection from 3 to
        // 7 opens row 5.
        selectionModel()->setCurrentIndex(bajo, QItemSelectionModel::NoUpdate);
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("menuCancion"));
        // popup() returns at once, so the menu has to outlive this method and frees itself on
        // closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* abrir = menu->addAction(QStringLiteral("&Abrir"));
        abrir->setObjectName(QStringLiteral("abrir"));
        // Queued: the menu is closing when its action fires.
        connect(abrir, &QAction::triggered, biblioteca_, &Biblioteca::abrirSeleccion,
                Qt::QueuedConnection);
        menu->popup(evento->globalPos());
    }

private:
    Biblioteca* biblioteca_;
};

} // namespace

// Decomposing splits an accented letter into base and mark, and the marks are then dropped:
// "Canción" becomes "cancion". The tilde of ñ is such a mark too, so "año" and "ano" find each
// other. Both sides of a comparison must pass through here.
QString plegarBusqueda(const QString& texto) {
    const QString d = texto.normalized(QString::NormalizationForm_D);
    QString r;
    r.reserve(d.size());
    for (const QChar ch : d)
        if (ch.category() != QChar::Mark_NonSpacing) r.append(ch);
    return r.toCaseFolded();
}

QList<Cancion> filasBiblioteca(const QList<Cancion>& canciones,
                               const std::optional<QString>& genero, const QString& busqueda,
                               const QList<OrdenBiblioteca>& orden) {
    // Folded once here rather than again for each song.
    const QString buscada = plegarBusqueda(busqueda);
    QList<Cancion> filas;
    for (const Cancion& c : canciones) {
        if (genero && c.genero != *genero) continue;
        if (!busqueda.isEmpty() && !coincide(c, buscada)) continue;
        filas.append(c);
    }
    // The first key on which two songs differ decides. Full ties return false, as a strict
    // ordering requires, and the stable sort then leaves those songs in the order they came in.
    std::stable_sort(filas.begin(), filas.end(), [&](const Cancion& a, const Cancion& b) {
        for (const OrdenBiblioteca& o : orden) {
            if (!ordenable(o.columna)) continue;
            const int r = compararLocal(textoDe(a, o.columna), textoDe(b, o.columna));
            if (r != 0) return o.ascendente ? r < 0 : r > 0;
        }
        return false;
    });
    return filas;
}

// From [título ascending], a click on artist gives [artist ascending, título ascending]; a second
// click gives [artist descending, título ascending]. Earlier choices thus live on as tie-breakers.
// A list that is not empty stays so, which ordenarPor relies on when it takes the first key.
QList<OrdenBiblioteca> ordenTrasClic(QList<OrdenBiblioteca> orden, ColumnaBiblioteca columna) {
    if (!ordenable(columna)) return orden;
    if (!orden.isEmpty() && orden.first().columna == columna) {
        orden.first().ascendente = !orden.first().ascendente;
        return orden;
    }
    // Removing the column before putting it in front keeps it from appearing twice in the keys.
    orden.removeIf([&](const OrdenBiblioteca& o) { return o.columna == columna; });
    orden.prepend({columna, true});
    return orden;
}

// ---------------------------------------------------------------------------------------------
// ModeloBiblioteca

void ModeloBiblioteca::setFilas(QList<Cancion> filas) {
    // A reset makes the view drop its selection and current row, so equal rows are left alone.
    // Otherwise actualizar() has to restore both afterwards.
    if (filas == filas_) return;
    beginResetModel();
    filas_ = std::move(filas);
    endResetModel();
}

int ModeloBiblioteca::rowCount(const QModelIndex& padre) const {
    // Rows have no children in a table, so a valid parent reports zero.
    return padre.isValid() ? 0 : int(filas_.size());
}

int ModeloBiblioteca::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : kColumnas;
}

QVariant ModeloBiblioteca::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= filas_.size()) return {};
    const Cancion& c = filas_.at(indice.row());
    const C columna = C(indice.column());
    // Shared by the display and tooltip roles, so the hover text matches the cell's.
    const auto texto = [&]() -> QString {
        switch (columna) {
        case C::bpm:
            return c.bpm ? QString::number(*c.bpm) : QStringLiteral("\u2014");
        case C::etiquetas:
            return c.etiquetas.join(QStringLiteral(", "));
        default:
            return textoDe(c, columna);
        }
    };
    switch (rol) {
    case Qt::DisplayRole:
        return texto();
    case Qt::ToolTipRole: {
        // Long texts are elided in their cells; the whole text shows on hover.
        const QString t = texto();
        if (columna == C::tono || columna == C::bpm || t.isEmpty()) return {};
        return textoAyuda(t);
    }
    // The id is returned for any column, so an index from anywhere in the row identifies its song.
    // Selection, opening and refreshing depend on this.
    case Qt::UserRole:
        return c.id;
    case Qt::FontRole:
        if (columna == C::bpm) {
            return Estilo::mono(QApplication::font());
        }
        return {};
    case Qt::ForegroundRole:
        if (columna == C::bpm || columna == C::etiquetas)
            return Estilo::color(Estilo::Nivel::secundario);
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignVCenter | Qt::AlignLeft);
    default:
        return {};
    }
}

QVariant ModeloBiblioteca::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
    if (orientacion != Qt::Horizontal || rol != Qt::DisplayRole) return {};
    // Indexed by section number, so the order must follow ColumnaBiblioteca.
    static const QStringList titulos{QStringLiteral("Título"), QStringLiteral("Artista"),
                                     QStringLiteral("Tono"),   QStringLiteral("BPM"),
                                     QStringLiteral("Género"), QStringLiteral("Etiquetas")};
    return titulos.value(seccion);
}

// ---------------------------------------------------------------------------------------------
// Biblioteca

Biblioteca::Biblioteca(Store& store, QWidget* padre)
    : Pagina(padre)
    , store_(store)
    , modelo_(new ModeloBiblioteca(this)) {
    setObjectName(QStringLiteral("biblioteca"));
    tabla_ = new TablaBiblioteca(this, this);
    tabla_->setObjectName(QStringLiteral("tablaCanciones"));
    prepararVista(tabla_);
    // The selection model comes into being with the model, and actualizar() uses it, so this must
    // precede the first refresh.
    tabla_->setModel(modelo_);
    tabla_->setItemDelegate(new DelegadoBiblioteca(tabla_));
    tabla_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tabla_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla_->setShowGrid(false);
    tabla_->setAlternatingRowColors(true);
    tabla_->setWordWrap(false);
    tabla_->setTextElideMode(Qt::ElideRight);
    tabla_->setFrameShape(QFrame::NoFrame);
    // Without a frame, the focus showed only as the style's faint mark on the current cell.
    marcarFoco(tabla_);
    tabla_->verticalHeader()->hide();
    // One height for the rows: 34 pixels, or more once the font is taller than 22.
    tabla_->verticalHeader()->setDefaultSectionSize(
        std::max(kLadoMosaico + 10, tabla_->fontMetrics().height() + 12));
    tabla_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* cabecera = tabla_->horizontalHeader();
    cabecera->setSectionsClickable(true);
    cabecera->setSortIndicatorShown(true);
    cabecera->setHighlightSections(false);
    cabecera->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cabecera->setMinimumSectionSize(50);
    // Fixed key and tempo columns; the others share the width (see repartirColumnas).
    cabecera->setSectionResizeMode(QHeaderView::Interactive);
    // Key and tempo stay at 60 and 50 pixels, the same figures repartirColumnas subtracts; change
    // them in both places.
    cabecera->setSectionResizeMode(int(C::tono), QHeaderView::Fixed);
    cabecera->setSectionResizeMode(int(C::bpm), QHeaderView::Fixed);
    // The tags column takes whatever width the others leave, which is why repartirColumnas never
    // sets it.
    cabecera->setStretchLastSection(true);
    cabecera->resizeSection(int(C::tono), 60);
    cabecera->resizeSection(int(C::bpm), 50);
    // The viewport is watched rather than the page, since its width already excludes a vertical
    // scroll bar.
    tabla_->viewport()->installEventFilter(this);
    connect(cabecera, &QHeaderView::sectionClicked, this, &Biblioteca::ordenarPor);
    connect(tabla_, &QTableView::activated, this, [this] { abrirSeleccion(); });

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(tabla_);

    // Toolbar items: the count, the genre, the search and "Nueva canción".
    subtitulo_ = etiquetaPlana(QString(), this);
    subtitulo_->setObjectName(QStringLiteral("subtitulo"));
    Estilo::colorear(subtitulo_, Estilo::Nivel::secundario);
    generos_ = new QComboBox(this);
    generos_->setObjectName(QStringLiteral("generos"));
    generos_->setAccessibleName(QStringLiteral("Género"));
    generos_->setToolTip(QStringLiteral("Género"));
    generos_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    generos_->setMaximumWidth(260);
    busqueda_ = busquedaBarra(QStringLiteral("Título, artista o etiqueta"),
                              QStringLiteral("busqueda"), this);
    nuevo_ = new QToolButton(this);
    nuevo_->setObjectName(QStringLiteral("nuevaCancion"));
    nuevo_->setIcon(iconoSimbolo(QStringLiteral("plus")));
    nuevo_->setText(QStringLiteral("Nueva canción"));
    nuevo_->setToolTip(QStringLiteral("Nueva canción"));
    nuevo_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    nuevo_->setAutoRaise(true);
    for (QWidget* w : std::initializer_list<QWidget*>{subtitulo_, generos_, busqueda_, nuevo_})
        w->hide(); // the navigation bar shows them while the page is on top
    // No focus proxy to the search: Qt makes a widget with a proxy a Tab stop of its own, at
    // its place in the chain, before the items it lends to the bar; Tab would go from the
    // sidebar straight to the search and skip the genre. The page's focus starts there instead.
    setPrimeraParada(this, busqueda_);

    connect(busqueda_, &QLineEdit::textChanged, this, &Biblioteca::actualizar);
    // activated comes from the user's choice and not from code, so refilling the list does not
    // filter again. Entry 0 means no genre filter. The name is read from the item's data because
    // the label went through textoMenu.
    connect(generos_, &QComboBox::activated, this, [this](int i) {
        genero_ = i == 0 ? std::nullopt : std::optional(generos_->itemData(i).toString());
        actualizar();
    });
    connect(nuevo_, &QToolButton::clicked, this, &Biblioteca::nuevaCancion);
    connect(&store_, &Store::datosCambiados, this, [this] {
        llenarGeneros();
        actualizar();
        repartirColumnas(); // a new genre may be longer
    });
    llenarGeneros();
    actualizar();
}

Biblioteca::~Biblioteca() {
    // A sheet still open gets an empty close callback while the page is still whole. The QPointer
    // is null if the sheet is already gone.
    if (nueva_) nueva_->setAlCerrar({});
}

QList<QWidget*> Biblioteca::barra() {
    return {subtitulo_, generos_, busqueda_, nuevo_};
}

QString Biblioteca::subtitulo() const {
    // Counts the rows left after filtering, not the church's whole list.
    return QString::number(modelo_->rowCount()) + QStringLiteral(" canciones");
}

void Biblioteca::llenarGeneros() {
    // Clearing and refilling moves the combo's index several times; listeners should not see those
    // steps.
    const QSignalBlocker bloqueo(generos_);
    generos_->clear();
    generos_->addItem(QStringLiteral("Todos los géneros"));
    int actual = 0;
    for (const QString& g : store_.datos().generos) {
        // The count before adding is the index the item is about to take, 1 for the first genre.
        // Zero therefore remains free to mean "not found" in the check after the loop.
        if (genero_ && g == *genero_) actual = generos_->count();
        generos_->addItem(textoMenu(g), g);
    }
    // A genre that left the church's list stays chosen until the user picks another.
    if (genero_ && actual == 0) {
        actual = generos_->count();
        generos_->addItem(textoMenu(*genero_), *genero_);
    }
    generos_->setCurrentIndex(actual);
}

void Biblioteca::actualizar() {
    // The selection is kept by song id across the new rows.
    QSet<QString> elegidas;
    // Collected before the rows change, since a reset empties the selection and invalidates these
    // indexes.
    for (const QModelIndex& i : tabla_->selectionModel()->selectedRows())
        elegidas.insert(i.data(Qt::UserRole).toString());
    const QString actual = tabla_->currentIndex().data(Qt::UserRole).toString();
    modelo_->setFilas(
        filasBiblioteca(store_.datos().canciones, genero_, busqueda_->text(), orden_));
    QItemSelection seleccion;
    for (int fila = 0; fila < modelo_->rowCount(); ++fila) {
        const QModelIndex i = modelo_->index(fila, 0);
        const QString id = i.data(Qt::UserRole).toString();
        // Spans from the first to the last column, so that the row counts as fully selected and
        // selectedRows() reports it next time.
        if (elegidas.contains(id)) seleccion.select(i, modelo_->index(fila, kColumnas - 1));
        if (id == actual)
            tabla_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    }
    // Songs the filter hides drop out of the selection and do not return to it when the filter is
    // lifted. With nothing selected before, the selection is not touched.
    if (!elegidas.isEmpty())
        tabla_->selectionModel()->select(seleccion, QItemSelectionModel::ClearAndSelect);
    const QString s = subtitulo();
    if (subtitulo_->text() != s) subtitulo_->setText(s);
}

bool Biblioteca::eventFilter(QObject* objeto, QEvent* evento) {
    // Only reacts to the resize; the event still goes on to the view.
    if (objeto == tabla_->viewport() && evento->type() == QEvent::Resize) repartirColumnas();
    return Pagina::eventFilter(objeto, evento);
}

void Biblioteca::repartirColumnas() {
    // Genre as wide as the longest genre name, from 90 up to a fifth of the room; title at
    // least 200 (260 when there is room); what is left goes to the title, the artist and the
    // tags alike, so a wide window does not elide the title.
    QHeaderView* cabecera = tabla_->horizontalHeader();
    // What remains after the fixed key and tempo columns.
    const int libre = tabla_->viewport()->width() - 60 - 50;
    const QFontMetrics medidas = tabla_->fontMetrics();
    // The header's name and sort mark, and a cell's margins on either side.
    int nombres = cabecera->fontMetrics().horizontalAdvance(QStringLiteral("Género")) + 20;
    for (const QString& g : store_.datos().generos)
        nombres = std::max(nombres, medidas.horizontalAdvance(g));
    // The upper bound is itself at least 90, because clamp needs its limits in order. With 1000
    // pixels free and names measuring 120, genre gets 136, under the limit of 200; with 500 free
    // the limit is 100 and genre gets that.
    const int genero = std::clamp(nombres + 16, 90, std::max(90, libre / 5));
    const int resto = libre - genero;
    // Continuing with 864 left of 1000, three eighths give the title 324, and artist and tags get
    // 270 each. With 400 left of 500, the title holds its minimum of 200 and the other two get 100
    // each.
    const int titulo = std::max(200, std::max(std::min(260, resto / 2), resto * 3 / 8));
    const int artista = std::max(100, (resto - titulo) / 2);
    cabecera->resizeSection(int(C::titulo), titulo);
    cabecera->resizeSection(int(C::artista), artista);
    cabecera->resizeSection(int(C::genero), genero);
}

void Biblioteca::ordenarPor(int columna) {
    orden_ = ordenTrasClic(orden_, C(columna));
    const OrdenBiblioteca& primero = orden_.first();
    // The header moves its mark to the clicked section by itself. Setting it from the first key
    // puts it back after a click on tempo or tags, which change no keys.
    tabla_->horizontalHeader()->setSortIndicator(
        int(primero.columna), primero.ascendente ? Qt::AscendingOrder : Qt::DescendingOrder);
    actualizar();
}

void Biblioteca::abrirSeleccion() {
    const QModelIndexList filas = tabla_->selectionModel()->selectedRows();
    // With nothing selected the current row serves. Otherwise the first selected row is the
    // fallback, replaced below by the current row if that is among the selected.
    QModelIndex elegida = filas.isEmpty() ? tabla_->currentIndex() : filas.first();
    if (!elegida.isValid()) return;
    for (const QModelIndex& i : filas)
        if (i.row() == tabla_->currentIndex().row()) elegida = i;
    ir(store_, Destino::aCancion(elegida.data(Qt::UserRole).toString()));
}

void Biblioteca::nuevaCancion() {
    // One sheet at a time; the pointer clears itself when the sheet is destroyed, which allows the
    // next.
    if (nueva_) return;
    Cancion c;
    // The id is assigned before editing, so the song already has its identity when the form
    // receives it. Nothing is added to the store here.
    c.id = store_.nuevoID();
    c.iglesiaID = store_.datos().iglesia.id;
    // The callback runs later, after saving, and may find the store gone. It holds a guarded
    // pointer to the store and nothing of the page.
    QPointer<Store> store(&store_);
    nueva_ = new FormCancion(
        store_, c, true,
        [store](const Cancion& guardada) {
            if (store) ir(*store, Destino::aCancion(guardada.id));
        },
        this);
    nueva_->mostrar();
}

void Biblioteca::showEvent(QShowEvent* evento) {
    Pagina::showEvent(evento);
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored; the page was not newly shown then.
    if (evento->spontaneous()) return;
    // Tab goes on from the bar's last item into the songs, once the bar shows the items.
    QTimer::singleShot(0, this, [this] {
        // By the time this runs the page may have been left again, so the order is set just if the
        // search is really on screen.
        if (busqueda_->isVisible()) QWidget::setTabOrder(nuevo_, tabla_);
    });
    // The constructor sets no sort mark, so the first showing makes it agree with the initial key.
    tabla_->horizontalHeader()->setSortIndicator(int(orden_.first().columna),
                                                 orden_.first().ascendente ? Qt::AscendingOrder
                                                                           : Qt::DescendingOrder);
}
