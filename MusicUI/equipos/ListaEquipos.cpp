/*
 * Shows every team in the store as a card in a grid, or a panel with an icon and a hint when there
 * are none. A card copies its team and works out faces and counts once, in its constructor, so it
 * goes stale until it is replaced. Every datosCambiados passes through programar and refresco_ to
 * reconstruir, which throws all cards away and builds new ones. That pass also checks whether the
 * user may organize, which decides if barra() offers the button for a new team.
 */
#include "MusicUI/equipos/ListaEquipos.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/CapaDeItems.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FlowLayout.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/RejillaAdaptable.h"
#include "MusicUI/equipos/FormEquipo.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kColumnaMinima = 240;
constexpr int kEspacio = 16;

} // namespace

// ---------------------------------------------------------------------------------------------
// TarjetaEquipo

TarjetaEquipo::TarjetaEquipo(Store& store, const Equipo& equipo, QWidget* padre)
    : FilaPulsable(padre)
    , store_(store)
    , equipo_(equipo) {
    setObjectName(QStringLiteral("tarjetaEquipo"));
    setAccessibleName(equipo.nombre);
    setFondo(14, [](const QPalette& p) { return Estilo::fondo(Estilo::Nivel::secundario, p); });
    // The id comes from the card's own copy, so a click does not have to look the team up in the
    // store first.
    setAlPulsar([this] { ir(store_, Destino::aEquipo(equipo_.id)); });

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(16, 16, 16, 16);
    columna->setSpacing(10);
    columna->addWidget(new IconoEquipo(equipo_, 40, this), 0, Qt::AlignLeft);
    auto* nombre = etiquetaAjustada(equipo_.nombre, this);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setFont(Estilo::fuente(Estilo::Texto::title3, QFont::DemiBold));
    columna->addWidget(nombre);
    auto* descripcion = new TextoRecortado(equipo_.descripcion, 2, this);
    descripcion->setObjectName(QStringLiteral("descripcion"));
    descripcion->setFont(Estilo::fuente(Estilo::Texto::subheadline));
    Estilo::colorear(descripcion, Estilo::Nivel::secundario);
    columna->addWidget(descripcion);

    auto* pie = new QHBoxLayout;
    pie->setSpacing(8);
    // One list feeds both the faces and the count, so the two agree with each other.
    const QList<Miembro> gente = integrantes(store_, equipo_.id);
    auto* caras = new Avatares(gente, 22, this);
    caras->setObjectName(QStringLiteral("caras"));
    pie->addWidget(caras, 0, Qt::AlignVCenter);
    conteo_ = etiquetaPlana(conteo(gente.size(), rolesDe(store_, equipo_.id).size()), this);
    conteo_->setObjectName(QStringLiteral("conteo"));
    conteo_->setFont(Estilo::fuente(Estilo::Texto::caption));
    conteo_->setWordWrap(true);
    conteo_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Estilo::colorear(conteo_, Estilo::Nivel::secundario);
    pie->addWidget(conteo_, 1);
    columna->addLayout(pie);
    // Takes the surplus height when the grid makes the card taller than its contents, which keeps
    // them at the top.
    columna->addStretch(1);
}

// Only exactly 1 takes the singular, so 0 reads as a plural: conteo(0, 1) gives "0 personas · 1
// rol".
QString TarjetaEquipo::conteo(qsizetype personas, qsizetype roles) {
    return QStringLiteral("%1 %2 · %3 %4")
        .arg(personas)
        .arg(personas == 1 ? QStringLiteral("persona") : QStringLiteral("personas"))
        .arg(roles)
        .arg(roles == 1 ? QStringLiteral("rol") : QStringLiteral("roles"));
}

QString TarjetaEquipo::conteo() const {
    return conteo_->text();
}

// ---------------------------------------------------------------------------------------------
// ListaEquipos

ListaEquipos::ListaEquipos(Store& store, QWidget* padre)
    : Pagina(padre)
    , store_(store) {
    setObjectName(QStringLiteral("listaEquipos"));
    nuevo_ = new QToolButton(this);
    nuevo_->setObjectName(QStringLiteral("nuevoEquipo"));
    nuevo_->setText(QStringLiteral("Nuevo equipo"));
    nuevo_->setToolTip(QStringLiteral("Nuevo equipo"));
    nuevo_->setIcon(iconoSimbolo(QStringLiteral("plus")));
    nuevo_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    nuevo_->setAutoRaise(true);
    // The button is a child of the page but in none of its layouts. Without this it would appear
    // on top of the page's content as soon as the page is shown.
    nuevo_->hide();
    connect(nuevo_, &QToolButton::clicked, this, &ListaEquipos::abrirNuevo);

    grilla_ = new QWidget;
    rejilla_ = new RejillaAdaptable(kColumnaMinima, kEspacio, grilla_);
    auto* margen = new MargenPagina(grilla_, 1120);
    auto* desplazable = areaDesplazable(margen, this);

    vacio_ = new QWidget(this);
    vacio_->setObjectName(QStringLiteral("sinEquipos"));
    auto* lineas = new QVBoxLayout(vacio_);
    lineas->setSpacing(8);
    lineas->addStretch(1);
    auto* icono = new QLabel(vacio_);
    Estilo::simboloSiguiendo(icono, QStringLiteral("person.3"), 48, Estilo::Nivel::secundario);
    lineas->addWidget(icono, 0, Qt::AlignHCenter);
    auto* titulo = etiquetaPlana(QStringLiteral("Sin equipos"), vacio_);
    titulo->setFont(Estilo::fuente(Estilo::Texto::title2, QFont::Bold));
    lineas->addWidget(titulo, 0, Qt::AlignHCenter);
    auto* texto = etiquetaPlana(
        QStringLiteral("Crea los equipos que sirven: alabanza, multimedia, bienvenida…"), vacio_);
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignHCenter);
    Estilo::colorear(texto, Estilo::Nivel::secundario);
    lineas->addWidget(texto);
    lineas->addStretch(1);

    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    // Both share the column, and reconstruir shows exactly one of them, which then gets the whole
    // page.
    todo->addWidget(desplazable, 1);
    todo->addWidget(vacio_, 1);

    // Queued: a store change may come from inside a card's own click.
    connect(&store_, &Store::datosCambiados, this, &ListaEquipos::programar);
    // Filled directly, so the cards exist when the constructor returns. A barraCambiada emitted in
    // here comes before outside code can connect, so the page's owner has to read barra() once by
    // itself.
    reconstruir();
}

ListaEquipos::~ListaEquipos() = default;

QList<QWidget*> ListaEquipos::barra() {
    if (!organiza_) return {};
    return {nuevo_};
}

// The cards come in grid order. The pointers hold only until the next reconstruir, which replaces
// every card.
QList<TarjetaEquipo*> ListaEquipos::tarjetas() const {
    QList<TarjetaEquipo*> r;
    for (int i = 0; i < rejilla_->count(); ++i)
        if (auto* t = qobject_cast<TarjetaEquipo*>(rejilla_->itemAt(i)->widget())) r.append(t);
    return r;
}

void ListaEquipos::abrirNuevo() {
    // hoja_ is a QPointer and turns null by itself once the form is destroyed; until then a second
    // call does nothing.
    if (hoja_) return;
    // The callback holds the store instead of the page, so it does not depend on the page
    // outliving the form.
    Store* store = &store_;
    hoja_ = new FormEquipo(store_, equipoNuevo(store_), true, this);
    hoja_->setAlCrear([store](const Equipo& e) { ir(*store, Destino::aEquipo(e.id)); });
    hoja_->mostrar();
}

void ListaEquipos::showEvent(QShowEvent* evento) {
    Pagina::showEvent(evento);
    if (evento->spontaneous() || store_.hojaInicial() != QStringLiteral("equipo-nuevo")) return;
    // Cleared before the form opens, so the request is served once and later shows of the page do
    // not open it again.
    store_.setHojaInicial(std::nullopt);
    // Opened once the page stands in its window, so the sheet has a window to sit on.
    QPointer<ListaEquipos> lista(this);
    QMetaObject::invokeMethod(
        this,
        [lista] {
            if (lista) lista->abrirNuevo();
        },
        Qt::QueuedConnection);
}

void ListaEquipos::programar() {
    refresco_.pedir();
}

void ListaEquipos::reconstruir() {
    // Without emptying the grid first, each store change would add a second set of cards.
    vaciarCapa(rejilla_);
    for (const Equipo& e : store_.datos().equipos)
        rejilla_->addWidget(new TarjetaEquipo(store_, e, grilla_));
    const bool vacia = store_.datos().equipos.isEmpty();
    vacio_->setVisible(vacia);
    // The scroll area is found by its object name and used without a null check, so that name has
    // to stay the same where it is set.
    findChild<QScrollArea*>(QStringLiteral("desplazable"))->setVisible(!vacia);
    const bool organiza = puedeOrganizar(store_);
    if (organiza != organiza_) {
        // Updated before the signal, because a listener that asks barra() again gets its answer
        // from this flag.
        organiza_ = organiza;
        if (!organiza_) nuevo_->hide();
        emit barraCambiada();
    }
}
