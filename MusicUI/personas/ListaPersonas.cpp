#include "MusicUI/personas/ListaPersonas.h"

#include "MusicCore/Texto.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Personas.h"
#include "MusicStore/Store.h"
#include "MusicUI/canciones/Biblioteca.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FlowLayout.h"
#include "MusicUI/componentes/FocoDeVuelta.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/personas/AjustesIglesia.h"
#include "MusicUI/personas/FormPersona.h"
#include "MusicUI/personas/HojaLiga.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

bool sinCuenta(const Miembro& m) {
    return !m.perfilID || m.perfilID->isEmpty();
}

// The role's badge on a capsule; none for a colaborador.
QLabel* insignia(RolApp rol, QWidget* padre) {
    auto* e = etiquetaPlana(nombre(rol), padre);
    e->setObjectName(QStringLiteral("insignia"));
    Estilo::estiloCapsula(e);
    e->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return e;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// FilaPersona

FilaPersona::FilaPersona(Store& store, const Miembro& miembro, bool responde, QWidget* padre)
    : FilaPulsable(padre)
    , store_(store)
    , miembro_(miembro) {
    setObjectName(QStringLiteral("filaPersona"));
    setAccessibleName(miembro.nombre);
    setAlPulsar([this] { ir(store_, Destino::aPersona(miembro_.id)); });

    auto* fila = new QHBoxLayout(this);
    // Room for the ring the focused row draws along its edge, clear of the avatar and buttons.
    fila->setContentsMargins(6, 6, 6, 6);
    fila->setSpacing(10);
    fila->addWidget(new Avatar(miembro, 32, this), 0, Qt::AlignVCenter);

    auto* texto = new QVBoxLayout;
    texto->setSpacing(1);
    auto* primera = new QHBoxLayout;
    primera->setSpacing(6);
    auto* nombre = new EtiquetaElidida(miembro.nombre, this);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setFont(Estilo::fuente(Estilo::Texto::body, QFont::Medium));
    // The marks stand right after the name; a long name gives way to them.
    primera->addWidget(nombre);
    if (miembro.rol != RolApp::colaborador) primera->addWidget(insignia(miembro.rol, this));
    if (sinCuenta(miembro)) {
        auto* cuenta = etiquetaPlana(QStringLiteral("Sin cuenta"), this);
        cuenta->setObjectName(QStringLiteral("sinCuenta"));
        cuenta->setFont(Estilo::fuente(Estilo::Texto::caption2));
        Estilo::colorearSiguiendo(cuenta, &Estilo::naranja);
        primera->addWidget(cuenta);
    }
    primera->addStretch(1);
    texto->addLayout(primera);
    QLabel* segunda = nullptr;
    if (miembro.estado == Miembro::Estado::pendiente) {
        segunda = new EtiquetaElidida(
            miembro.solicitudMotivo.isEmpty() ? miembro.correo : miembro.solicitudMotivo, this);
    } else {
        QStringList nombres;
        for (const RolEquipo& r : roles(store_, miembro.id))
            nombres.append(r.nombre);
        if (!nombres.isEmpty())
            segunda = etiquetaAjustada(nombres.join(QStringLiteral(", ")), this);
    }
    if (segunda) {
        segunda->setObjectName(QStringLiteral("detalle"));
        segunda->setFont(Estilo::fuente(Estilo::Texto::subheadline));
        Estilo::colorear(segunda, Estilo::Nivel::secundario);
        texto->addWidget(segunda);
    }
    fila->addLayout(texto, 1);

    auto* iconos = new QHBoxLayout;
    iconos->setSpacing(4);
    for (const Equipo& e : equipos(store_, miembro.id)) {
        auto* icono = new IconoEquipo(e, 18, this);
        icono->setToolTip(textoAyuda(e.nombre));
        iconos->addWidget(icono);
    }
    fila->addLayout(iconos);

    if (responde) {
        aprobar_ = new QPushButton(QStringLiteral("Aprobar"), this);
        aprobar_->setObjectName(QStringLiteral("aprobar"));
        aprobar_->setAutoDefault(false);
        Estilo::estiloPrincipal(aprobar_);
        rechazar_ = new QPushButton(QStringLiteral("Rechazar"), this);
        rechazar_->setObjectName(QStringLiteral("rechazar"));
        rechazar_->setAutoDefault(false);
        Estilo::colorearDestructivo(rechazar_);
        fila->addWidget(aprobar_);
        fila->addWidget(rechazar_);
        setActuaConUnaTecla(aprobar_);
        setActuaConUnaTecla(rechazar_);
        connect(aprobar_, &QPushButton::clicked, this, [this] { aprobar(store_, miembro_); });
        connect(rechazar_, &QPushButton::clicked, this,
                [this] { quitarPersona(store_, miembro_); });
    }
}

// ---------------------------------------------------------------------------------------------
// ListaPersonas

ListaPersonas::ListaPersonas(Store& store, QWidget* padre)
    : Pagina(padre)
    , store_(store) {
    setObjectName(QStringLiteral("listaPersonas"));
    busqueda_ = busquedaBarra(QStringLiteral("Nombre o correo"), QStringLiteral("busqueda"), this);
    busqueda_->setAccessibleName(QStringLiteral("Buscar"));
    equipos_ = new QComboBox(this);
    equipos_->setObjectName(QStringLiteral("equipo"));
    equipos_->setAccessibleName(QStringLiteral("Equipo"));
    equipos_->setToolTip(QStringLiteral("Equipo"));
    equipos_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    equipos_->setMaximumWidth(200);
    liga_ = botonBarra(QStringLiteral("link"), QStringLiteral("Invitar por liga"),
                       QStringLiteral("Invitar por liga"), QStringLiteral("invitarPorLiga"), this);
    agregar_ =
        botonBarra(QStringLiteral("person.badge.plus"), QStringLiteral("Agregar persona"),
                   QStringLiteral("Agregar persona"), QStringLiteral("agregarPersona"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{busqueda_, equipos_})
        w->hide(); // the navigation bar shows them while the page is on top
    // No focus proxy to the search: a page with one becomes a Tab stop before the items it
    // lends to the bar (see Biblioteca).

    contenido_ = new QWidget;
    columna_ = new QVBoxLayout(contenido_);
    columna_->setContentsMargins(0, 0, 0, 0);
    columna_->setSpacing(24);
    columna_->addStretch(1);
    auto* desplazable = areaDesplazable(new MargenPagina(contenido_, 860), this);
    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->addWidget(desplazable);

    connect(busqueda_, &QLineEdit::textChanged, this, &ListaPersonas::programar);
    connect(equipos_, &QComboBox::activated, this, [this](int i) {
        equipo_ = equipos_->itemData(i).toString();
        programar();
    });
    connect(liga_, &QToolButton::clicked, this, &ListaPersonas::abrirLiga);
    connect(agregar_, &QToolButton::clicked, this, &ListaPersonas::abrirNueva);
    // Queued: a store change may come from inside a row's own button.
    connect(&store_, &Store::datosCambiados, this, &ListaPersonas::programar);
    reconstruir();
}

ListaPersonas::~ListaPersonas() = default;

QList<QWidget*> ListaPersonas::barra() {
    if (!organiza_) return {busqueda_, equipos_};
    return {busqueda_, equipos_, liga_, agregar_};
}

QList<Miembro> ListaPersonas::listadas(const Store& store, const QString& busqueda,
                                       const QString& equipo) {
    const QString buscada = plegarBusqueda(busqueda);
    QList<Miembro> lista;
    for (const Miembro& m : store.datos().miembros) {
        if (!busqueda.isEmpty() && !plegarBusqueda(m.nombre).contains(buscada) &&
            !plegarBusqueda(m.correo).contains(buscada))
            continue;
        if (!equipo.isEmpty()) {
            const QList<Equipo> suyos = equipos(store, m.id);
            if (std::none_of(suyos.begin(), suyos.end(),
                             [&](const Equipo& e) { return e.id == equipo; }))
                continue;
        }
        lista.append(m);
    }
    std::stable_sort(lista.begin(), lista.end(), [](const Miembro& a, const Miembro& b) {
        return compararLocal(a.nombre, b.nombre) < 0;
    });
    return lista;
}

QList<SeccionFormulario*> ListaPersonas::secciones() const {
    QList<SeccionFormulario*> r;
    for (const auto& s : secciones_)
        if (s) r.append(s);
    return r;
}

QList<FilaPersona*> ListaPersonas::filas(SeccionFormulario* seccion) const {
    QList<FilaPersona*> r = seccion->findChildren<FilaPersona*>();
    // In layout order: top to bottom.
    std::sort(r.begin(), r.end(), [seccion](FilaPersona* a, FilaPersona* b) {
        return a->mapTo(seccion, QPoint()).y() < b->mapTo(seccion, QPoint()).y();
    });
    return r;
}

void ListaPersonas::abrirNueva() {
    if (hojaPersona_) return;
    hojaPersona_ = new FormPersona(store_, personaNueva(store_), true, this);
    hojaPersona_->mostrar();
}

void ListaPersonas::abrirLiga() {
    if (hojaLiga_) return;
    hojaLiga_ = new HojaLiga(store_, this);
    hojaLiga_->open();
}

void ListaPersonas::showEvent(QShowEvent* evento) {
    Pagina::showEvent(evento);
    if (evento->spontaneous()) return;
    const std::optional<QString> hoja = store_.hojaInicial();
    if (hoja != QStringLiteral("persona-nueva") && hoja != QStringLiteral("liga")) return;
    store_.setHojaInicial(std::nullopt);
    const bool nueva = hoja == QStringLiteral("persona-nueva");
    // Opened once the page stands in its window, so the sheet has a window to sit on.
    QPointer<ListaPersonas> lista(this);
    QMetaObject::invokeMethod(
        this,
        [lista, nueva] {
            if (!lista) return;
            if (nueva)
                lista->abrirNueva();
            else
                lista->abrirLiga();
        },
        Qt::QueuedConnection);
}

void ListaPersonas::programar() {
    refresco_.pedir();
}

void ListaPersonas::llenarEquipos() {
    const QSignalBlocker bloqueo(equipos_);
    equipos_->clear();
    equipos_->addItem(QStringLiteral("Todos los equipos"), QString());
    for (const Equipo& e : store_.datos().equipos)
        equipos_->addItem(textoMenu(e.nombre), e.id);
    const int elegido = equipos_->findData(equipo_);
    // A team that went away no longer filters.
    if (elegido < 0) equipo_.clear();
    equipos_->setCurrentIndex(std::max(0, elegido));
}

namespace {

// The Tab stops inside `bloque`, in its own focus order.
QList<QWidget*> paradasDe(QWidget* bloque) {
    QList<QWidget*> r;
    for (QWidget* w = bloque->nextInFocusChain(); w && w != bloque; w = w->nextInFocusChain())
        if (bloque->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) r.append(w);
    return r;
}

} // namespace

void ListaPersonas::ordenarTab() {
    // Rebuilt rows join the focus chain at its end, after the settings made before them: Tab
    // takes the people as they are seen, then the settings.
    QList<QWidget*> paradas;
    for (const auto& s : std::as_const(secciones_))
        if (s) paradas << paradasDe(s);
    if (ajustes_) paradas << paradasDe(ajustes_);
    for (qsizetype i = 1; i < paradas.size(); ++i)
        QWidget::setTabOrder(paradas.at(i - 1), paradas.at(i));
}

void ListaPersonas::reconstruir() {
    llenarEquipos();
    const bool organiza = puedeOrganizar(store_);
    for (const auto& s : secciones_)
        if (s) {
            s->hide();
            s->deleteLater();
        }
    secciones_.clear();

    const QList<Miembro> lista = listadas(store_, busqueda_->text(), equipo_);
    QList<Miembro> pendientes, activas, inactivas;
    for (const Miembro& m : lista) {
        if (m.estado == Miembro::Estado::pendiente)
            pendientes.append(m);
        else if (m.estado == Miembro::Estado::activo)
            activas.append(m);
        else
            inactivas.append(m);
    }
    int lugar = 0;
    const auto seccion = [&](const QString& titulo, const QList<Miembro>& miembros, bool responde,
                             const QString& nombre) {
        auto* s = new SeccionFormulario(titulo, contenido_);
        s->setObjectName(nombre);
        for (const Miembro& m : miembros)
            s->agregar(new FilaPersona(store_, m, responde));
        columna_->insertWidget(lugar++, s);
        secciones_.append(s);
        return s;
    };
    if (!pendientes.isEmpty()) {
        auto* s = seccion(QStringLiteral("Solicitudes pendientes"), pendientes, organiza,
                          QStringLiteral("pendientes"));
        if (organiza)
            s->setPie(QStringLiteral("Al aprobar, la persona entra a los equipos que pidió."));
    }
    seccion(QStringLiteral("%1 personas").arg(activas.size()), activas, false,
            QStringLiteral("activas"));
    if (!inactivas.isEmpty())
        seccion(QStringLiteral("Inactivas"), inactivas, false, QStringLiteral("inactivas"));

    // The settings are made and dropped with the filters: whatever they hold in flight goes
    // with them, guarded by their own pointers.
    const bool conAjustes = organiza && busqueda_->text().isEmpty() && equipo_.isEmpty();
    const bool admin = esAdmin(store_);
    if (ajustes_ && (!conAjustes || admin != ajustesDeAdmin_)) {
        ajustes_->hide();
        ajustes_->deleteLater();
        ajustes_ = nullptr;
    }
    if (conAjustes && !ajustes_) {
        ajustes_ = new AjustesIglesia(store_, contenido_);
        ajustesDeAdmin_ = admin;
        columna_->insertWidget(columna_->count() - 1, ajustes_);
    }
    ordenarTab();

    if (organiza != organiza_) {
        organiza_ = organiza;
        if (!organiza_) {
            liga_->hide();
            agregar_->hide();
        }
        emit barraCambiada();
    }
}
