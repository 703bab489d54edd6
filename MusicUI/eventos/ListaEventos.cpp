/*
 * Builds the page of coming events: a list grouped by month and a set of columns, both fed with
 * the same dates. A store change reaches refrescar through programar; refrescar asks porMes for
 * the dates, passes them flat to the columns and rebuilds the list's rows from them. The view
 * switch takes a longer way: a click only writes the preference, and the preference's signal makes
 * mostrarVista turn the page. The toolbar's widgets are made here but handed out by barra, so
 * whatever alters its answer has to be followed by barraCambiada.
 */
#include "MusicUI/eventos/ListaEventos.h"

#include "MusicCore/Calendario.h"
#include "MusicCore/Texto.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Preferencias.h"
#include "MusicStore/Store.h"
#include "MusicUI/asignaciones/ColumnasEventos.h"
#include "MusicUI/componentes/CapaDeItems.h"
#include "MusicUI/componentes/Divisor.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FilaInstancia.h"
#include "MusicUI/componentes/FlowLayout.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Segmentado.h"
#include "MusicUI/eventos/FormEvento.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace {

// The two values written to the view preference. mostrarVista compares with kColumnas alone, so
// any other value shows the list.
const QString kLista = QStringLiteral("lista");
const QString kColumnas = QStringLiteral("columnas");

// Raises what primerosGrafemas returns rather than the first QChar, so a letter made of several
// code units is not cut in two: "marzo de 2026" becomes "Marzo de 2026".
QString primeraMayuscula(const QString& texto) {
    const QString primero = primerosGrafemas(texto, 1);
    return primero.toUpper() + texto.mid(primero.size());
}

} // namespace

ListaEventos::ListaEventos(Store& store, QWidget* padre)
    : Pagina(padre)
    , store_(store)
    , vistas_(new QStackedWidget(this))
    , desplazable_(new QScrollArea) {
    setObjectName(QStringLiteral("listaEventos"));
    auto* contenido = new QWidget;
    // This layout belongs to contenido, which refrescar gets back through lista_->parentWidget()
    // as the parent of the month blocks.
    lista_ = new QVBoxLayout(contenido);
    lista_->setContentsMargins(0, 0, 0, 0);
    lista_->setSpacing(24);
    desplazable_->setObjectName(QStringLiteral("desplazable"));
    desplazable_->setWidgetResizable(true);
    desplazable_->setFrameShape(QFrame::NoFrame);
    desplazable_->setFocusPolicy(Qt::NoFocus); // the rows are the Tab stops
    desplazable_->setWidget(new MargenPagina(contenido, 900));
    // Page 0 is the list and page 1 the columns. barra, mostrarVista and the order of the segments
    // in vista_ rely on these numbers.
    vistas_->addWidget(desplazable_);
    vistas_->addWidget(crearColumnas());

    // The empty state lies over either view.
    vacio_ = new QWidget(this);
    vacio_->setObjectName(QStringLiteral("vacio"));
    auto* columnaVacio = new QVBoxLayout(vacio_);
    columnaVacio->setSpacing(8);
    auto* icono = new QLabel(vacio_);
    Estilo::simboloSiguiendo(icono, QStringLiteral("calendar"), 44, Estilo::Nivel::terciario);
    auto* tituloVacio = etiquetaPlana(QStringLiteral("Sin eventos próximos"), vacio_);
    tituloVacio->setFont(Estilo::fuente(Estilo::Texto::title2, QFont::Bold));
    textoVacio_ = etiquetaPlana(QString(), vacio_);
    textoVacio_->setObjectName(QStringLiteral("textoVacio"));
    textoVacio_->setWordWrap(true);
    textoVacio_->setAlignment(Qt::AlignHCenter);
    Estilo::colorear(textoVacio_, Estilo::Nivel::secundario);
    columnaVacio->addStretch(1);
    columnaVacio->addWidget(icono, 0, Qt::AlignHCenter);
    columnaVacio->addWidget(tituloVacio, 0, Qt::AlignHCenter);
    columnaVacio->addWidget(textoVacio_);
    columnaVacio->addStretch(1);
    // It shares a grid cell with the views and lies on top, so without this it would take the
    // clicks and the wheel meant for them.
    vacio_->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* todo = new QGridLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->addWidget(vistas_, 0, 0);
    todo->addWidget(vacio_, 0, 0);

    vista_ = new Segmentado(QStringLiteral("Vista"),
                            {{QStringLiteral("Lista"), QStringLiteral("list.bullet")},
                             {QStringLiteral("Columnas"), QStringLiteral("rectangle.split.3x1")}},
                            this);
    vista_->setObjectName(QStringLiteral("vista"));
    vista_->setToolTip(QStringLiteral("Ver los eventos en lista o en columnas, uno junto al otro"));
    connect(vista_, &Segmentado::elegido, this,
            [](int i) { Preferencias::instancia().setVistaEventos(i == 1 ? kColumnas : kLista); });
    tipoCampo_ = new QComboBox(this);
    tipoCampo_->setObjectName(QStringLiteral("tipo"));
    tipoCampo_->setAccessibleName(QStringLiteral("Tipo"));
    tipoCampo_->setToolTip(QStringLiteral("Tipo"));
    // The empty data stands for no filter; setTipo looks this entry up by it.
    tipoCampo_->addItem(QStringLiteral("Todos"), QString());
    for (const Evento::Tipo t : CasosDe<Evento::Tipo>::todos)
        tipoCampo_->addItem(iconoSimbolo(simbolo(t)), nombre(t), crudo(t));
    // activated comes only from the user's choice, so setTipo can move the combo from code without
    // being called again.
    connect(tipoCampo_, &QComboBox::activated, this, [this](int i) {
        setTipo(desdeCrudo<Evento::Tipo>(tipoCampo_->itemData(i).toString()));
    });
    nuevoBoton_ = new QToolButton(this);
    nuevoBoton_->setObjectName(QStringLiteral("nuevoEvento"));
    nuevoBoton_->setIcon(iconoSimbolo(QStringLiteral("plus")));
    nuevoBoton_->setToolTip(QStringLiteral("Nuevo evento"));
    nuevoBoton_->setAccessibleName(QStringLiteral("Nuevo evento"));
    nuevoBoton_->setAutoRaise(true);
    connect(nuevoBoton_, &QToolButton::clicked, this, &ListaEventos::abrirNuevo);
    // They are children of the page but sit in none of its layouts, so they would show over its
    // corner if left visible.
    for (QWidget* w : {static_cast<QWidget*>(vista_), static_cast<QWidget*>(tipoCampo_),
                       static_cast<QWidget*>(nuevoBoton_)})
        w->hide();

    connect(&store_, &Store::datosCambiados, this, &ListaEventos::programar);
    connect(&Preferencias::instancia(), &Preferencias::vistaEventosCambiada, this,
            &ListaEventos::mostrarVista);
    // Both calls touch widgets made above, so they stay at the end. refrescar is called directly
    // here, so the page is filled by the time the constructor returns.
    mostrarVista(Preferencias::instancia().vistaEventos());
    refrescar();
}

// The sheet's parent is the window, so it can outlive this page. Its closing callback captures
// this page and has to be dropped first.
ListaEventos::~ListaEventos() {
    if (hoja_) hoja_->setAlCerrar({});
}

QList<QWidget*> ListaEventos::barra() {
    QList<QWidget*> items{vista_, tipoCampo_};
    if (vistas_->currentIndex() == 1 && columnas_->muestraAuto())
        items.append(columnas_->botonAuto());
    if (organiza()) items.append(nuevoBoton_);
    return items;
}

bool ListaEventos::organiza() const {
    // A member of the church from organizador on; no member counts as colaborador.
    const std::optional<Miembro> m = yo(store_);
    return m && m->rol >= RolApp::organizador;
}

// Groups by the first day of the month, taken from the date's local day in the store's zone: 15
// March 2026 goes under the key 1 March 2026. In a zone six hours behind UTC, 03:00 UTC on 1 April
// is still 31 March and counts as March. Months without a date get no entry.
QList<ListaEventos::Mes> ListaEventos::porMes(const Store& store,
                                              std::optional<Evento::Tipo> tipo) {
    const QTimeZone& zona = store.zona();
    std::map<QDate, Mes> grupos;
    for (const Instancia& i : instancias(store, inicioDeHoy(store), 120)) {
        // Filtering before the map is touched keeps a month with no matching date from leaving an
        // empty group.
        if (tipo && i.evento.tipo != *tipo) continue;
        const QDate dia = diaLocal(i.fecha, zona);
        const QDate primero(dia.year(), dia.month(), 1);
        Mes& mes = grupos[primero];
        // The map's [] creates a blank Mes, so the first date of a month fills in its start and
        // label and later ones are only appended.
        if (mes.instancias.isEmpty()) {
            mes.inicio = instanteLocal(primero, QTime(0, 0), zona);
            // The quotes keep "de" as plain text; without them its d would be read as the day
            // number.
            mes.etiqueta =
                primeraMayuscula(QLocale().toString(primero, QStringLiteral("MMMM 'de' yyyy")));
        }
        mes.instancias.append(i);
    }
    QList<Mes> resultado;
    // The map walks its keys in ascending order, which puts the months in order. It is local, so
    // its values can be moved out.
    for (auto& [primero, mes] : grupos)
        resultado.append(std::move(mes));
    return resultado;
}

void ListaEventos::setTipo(std::optional<Evento::Tipo> tipo) {
    tipo_ = tipo;
    tipoCampo_->setCurrentIndex(tipoCampo_->findData(tipo ? crudo(*tipo) : QString()));
    refrescar();
}

void ListaEventos::abrirNuevo() {
    if (hoja_ || !organiza()) return;
    nuevo_ = eventoNuevo(store_);
    // The callback holds only a guarded pointer to the store and nothing of the page, so it still
    // works if the page is gone when the event is saved.
    QPointer<Store> store(&store_);
    // The new event's first date, even outside the window or the filter.
    hoja_ = new FormEvento(
        store_, *nuevo_, true, std::nullopt,
        [store](const Evento& e) {
            if (store) ir(*store, Destino::aInstancia(Instancia(e, e.inicio)), Seccion::eventos);
        },
        window());
    // This one does capture the page, which is why the destructor clears it.
    hoja_->setAlCerrar([this] { nuevo_.reset(); });
    hoja_->mostrar();
}

FormEvento* ListaEventos::hojaNuevo() const {
    return hoja_;
}

// Rows are held by QPointer, so one already destroyed is left out instead of being returned
// dangling.
QList<FilaInstancia*> ListaEventos::filas() const {
    QList<FilaInstancia*> r;
    for (const QPointer<FilaInstancia>& f : filas_)
        if (f) r.append(f);
    return r;
}

// Reads the labels from the built widgets. The stretch at the end of the layout has no widget and
// is skipped; each block must keep a label named "mes", since the result of the search is used
// without a check.
QStringList ListaEventos::meses() const {
    QStringList r;
    for (int i = 0; i < lista_->count(); ++i)
        if (QWidget* bloque = lista_->itemAt(i)->widget())
            r << bloque->findChild<QLabel*>(QStringLiteral("mes"))->text();
    return r;
}

QWidget* ListaEventos::crearColumnas() {
    columnas_ = new ColumnasEventos(store_);
    return columnas_;
}

void ListaEventos::mostrarVista(const QString& vista) {
    const bool columnas = vista == kColumnas;
    // Set before the early return, so the switch agrees with the preference even when the right
    // page is already showing.
    vista_->setActual(columnas ? 1 : 0);
    if (vistas_->currentIndex() == (columnas ? 1 : 0)) return;
    // Called only when leaving the columns, and before the page changes.
    if (!columnas) columnas_->dejar();
    vistas_->setCurrentIndex(columnas ? 1 : 0);
    // The columns bring their own toolbar item.
    emit barraCambiada();
}

void ListaEventos::programar() {
    refresco_.pedir();
}

void ListaEventos::refrescar() {
    const QList<Mes> grupos = porMes(store_, tipo_);
    QList<Instancia> todas;
    for (const Mes& mes : grupos)
        todas.append(mes.instancias);
    columnas_->setInstancias(todas);
    // Rebuilt whole (a few hundred rows at most), at the same scroll position.
    const int desplazado = desplazable_->verticalScrollBar()->value();
    vaciarCapa(lista_);
    QWidget* contenido = lista_->parentWidget();
    filas_.clear();
    for (const Mes& mes : grupos) {
        auto* bloque = new QWidget(contenido);
        auto* columna = new QVBoxLayout(bloque);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(8);
        auto* etiqueta = etiquetaPlana(mes.etiqueta, bloque);
        etiqueta->setObjectName(QStringLiteral("mes"));
        etiqueta->setFont(Estilo::fuente(Estilo::Texto::title3, QFont::DemiBold));
        columna->addWidget(etiqueta);
        auto* caja = new Redondeado(
            12, [](const QPalette& p) { return Estilo::fondo(Estilo::Nivel::secundario, p); },
            bloque);
        auto* filas = new QVBoxLayout(caja);
        filas->setContentsMargins(12, 4, 12, 4);
        filas->setSpacing(0);
        for (const Instancia& i : mes.instancias) {
            // A divider goes before each row but the first, so three dates give three rows and two
            // dividers.
            if (filas->count() > 0) filas->addWidget(new Divisor(54, caja));
            auto* fila = new FilaInstancia(store_, i, false, false, caja);
            filas_.append(fila);
            // The date is captured by value, since the groups are local and gone by the time of a
            // click.
            connect(fila, &FilaInstancia::pulsada, this,
                    [this, i] { ir(store_, Destino::aInstancia(i), Seccion::eventos); });
            filas->addWidget(fila);
        }
        columna->addWidget(caja);
        lista_->addWidget(bloque);
    }
    // Takes up the spare height so that a short list stays at the top.
    lista_->addStretch(1);
    const bool organiza = this->organiza();
    textoVacio_->setText(organiza ? QStringLiteral("Crea uno con el botón +.")
                                  : QStringLiteral("Cuando haya eventos aparecerán aquí."));
    vacio_->setVisible(grupos.isEmpty());
    // The toolbar changes only with the right to create events or to assign.
    const bool asigna = columnas_->muestraAuto();
    // Both remembered values start empty, so the first refresh always differs and emits once;
    // later ones emit only when one of the two answers changes.
    if (organizaMostrado_ != organiza || asignaMostrado_ != asigna) {
        organizaMostrado_ = organiza;
        asignaMostrado_ = asigna;
        emit barraCambiada();
    }
    // Once the new rows are laid out.
    QPointer<QScrollBar> barra(desplazable_->verticalScrollBar());
    // The bar gets its new range only when the layout has run. Setting 800 now could be cut down
    // to a smaller maximum, so it waits for the event loop, and is dropped if the page is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [barra, desplazado] {
            if (barra) barra->setValue(desplazado);
        },
        Qt::QueuedConnection);
}
