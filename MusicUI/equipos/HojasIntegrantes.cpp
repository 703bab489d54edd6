/*
 * Builds two sheets about a team's members that treat the store in opposite ways. The first lists
 * active people outside the team, gathers the ticked ids in elegidos_ while the search rebuilds
 * the rows, and adds them all when saved. The second shows one member and applies role, leadership
 * and removal clicks to the store at once, so its closing button has nothing to save. It listens
 * to the store's changes and takes its marks back from there, which keeps it in step with changes
 * made elsewhere.
 */
#include "MusicUI/equipos/HojasIntegrantes.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/ResultadosDeBusqueda.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

namespace {

// The text as a search compares it: accents dropped, case folded.
QString plegado(const QString& texto) {
    // Canonical decomposition splits an accented letter into its base and a combining mark, and
    // the loop drops the marks. "Núñez" becomes "nunez", so typing either form finds the name.
    const QString descompuesto = texto.normalized(QString::NormalizationForm_D);
    QString r;
    r.reserve(descompuesto.size());
    for (const QChar c : descompuesto)
        if (c.category() != QChar::Mark_NonSpacing) r += c;
    return r.toCaseFolded();
}

// Hands back two things: the container as the result and its layout through `lineas`. The
// container has no parent until the caller adds it to a section.
QWidget* columnaVacia(QVBoxLayout*& lineas) {
    auto* caja = new QWidget;
    lineas = new QVBoxLayout(caja);
    lineas->setContentsMargins(0, 0, 0, 0);
    lineas->setSpacing(0);
    return caja;
}

QLabel* textoSecundario(const QString& texto) {
    auto* e = etiquetaPlana(texto);
    e->setWordWrap(true);
    e->setContentsMargins(12, 10, 12, 10);
    Estilo::colorear(e, Estilo::Nivel::secundario);
    return e;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// HojaAgregarIntegrantes

HojaAgregarIntegrantes::HojaAgregarIntegrantes(Store& store, const Equipo& equipo, QWidget* padre)
    : HojaFormulario(QStringLiteral("Agregar a ") + equipo.nombre, textoAgregar(0), padre)
    , store_(store)
    , equipo_(equipo) {
    setObjectName(QStringLiteral("hojaAgregarIntegrantes"));
    auto* busqueda = agregarSeccion();
    buscar_ = new QLineEdit;
    buscar_->setObjectName(QStringLiteral("buscar"));
    buscar_->setPlaceholderText(QStringLiteral("Buscar por nombre"));
    buscar_->setAccessibleName(QStringLiteral("Buscar"));
    buscar_->setClearButtonEnabled(true);
    // Wide enough for its whole prompt and the clear button.
    buscar_->setMinimumWidth(buscar_->fontMetrics().horizontalAdvance(buscar_->placeholderText()) +
                             4 * buscar_->fontMetrics().height());
    busqueda->agregar(QStringLiteral("Buscar"), buscar_);

    lista_ = agregarSeccion();
    lista_->setPie(QStringLiteral("Después puedes darles roles tocando su nombre."));
    QVBoxLayout* lineas = nullptr;
    QWidget* caja = columnaVacia(lineas);
    caja->setObjectName(QStringLiteral("candidatos"));
    vacio_ = textoSecundario(QString());
    vacio_->setObjectName(QStringLiteral("sinCandidatos"));
    // This also makes the container the label's parent, which is how mostrarCandidatos() finds the
    // layout to put its rows in.
    lineas->addWidget(vacio_);
    lista_->agregar(caja);
    enlazarResultados(buscar_, caja);

    // textEdited reports the user's edits and not setText(), so code that sets the search text has
    // to refresh the list itself.
    connect(buscar_, &QLineEdit::textEdited, this, &HojaAgregarIntegrantes::mostrarCandidatos);
    // The set is read when saving, not now, so it holds the final choice. It includes people
    // ticked earlier whom the current search hides, in no particular order.
    setAlGuardar(
        [this] { agregar(store_, QStringList(elegidos_.begin(), elegidos_.end()), equipo_.id); });
    buscar_->setFocus();
    // Fills the list for an empty search and, through contar(), leaves the save button disabled.
    mostrarCandidatos();
}

QList<Miembro> HojaAgregarIntegrantes::candidatos(const Store& store, const QString& equipo,
                                                  const QString& buscar) {
    // The ids already in the team go into a set first, so each member is checked with one lookup
    // instead of a walk through the team.
    QSet<QString> ya;
    for (const Miembro& m : integrantes(store, equipo))
        ya.insert(m.id);
    // Both sides are folded the same way before comparing: "jose" matches "María José". An empty
    // key filters nobody out, and a match may start anywhere in the name.
    const QString clave = plegado(buscar);
    QList<Miembro> r;
    for (const Miembro& m : store.datos().miembros) {
        if (m.estado != Miembro::Estado::activo || ya.contains(m.id)) continue;
        if (!clave.isEmpty() && !plegado(m.nombre).contains(clave)) continue;
        r.append(m);
    }
    return r;
}

QString HojaAgregarIntegrantes::textoAgregar(qsizetype elegidos) {
    return elegidos == 0 ? QStringLiteral("Agregar") : QStringLiteral("Agregar (%1)").arg(elegidos);
}

// Rebuilds every row on each edit of the search. Ticks survive because they live in elegidos_ by
// member id, not in the rows.
void HojaAgregarIntegrantes::mostrarCandidatos() {
    QLayout* lineas = vacio_->parentWidget()->layout();
    for (FilaEleccion* f : std::as_const(filas_)) {
        lineas->removeWidget(f);
        // deleteLater() waits for the event loop, so the old row is hidden now to keep it from
        // showing among the new ones.
        f->hide();
        f->deleteLater();
    }
    // Emptied at once, since its pointers refer to rows about to be destroyed.
    filas_.clear();
    const QString buscar = buscar_->text();
    const QList<Miembro> lista = candidatos(store_, equipo_.id, buscar);
    for (const Miembro& m : lista) {
        auto* etiqueta = new QWidget;
        auto* fila = new QHBoxLayout(etiqueta);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(10);
        fila->addWidget(new Avatar(m, 28, etiqueta));
        auto* nombre = etiquetaAjustada(m.nombre, etiqueta);
        fila->addWidget(nombre, 1);
        if (!m.tieneCuenta()) {
            auto* sinCuenta = etiquetaPlana(QStringLiteral("Sin cuenta"), etiqueta);
            sinCuenta->setObjectName(QStringLiteral("sinCuenta"));
            sinCuenta->setFont(Estilo::fuente(Estilo::Texto::caption));
            Estilo::colorearSiguiendo(sinCuenta, &Estilo::naranja);
            fila->addWidget(sinCuenta);
        }
        const QString id = m.id;
        // The row's action marks the row itself: it reaches it through a shared pointer.
        auto celda = std::make_shared<QPointer<FilaEleccion>>();
        // The action has to be passed to the constructor before the row's address exists, so it
        // captures the cell, which is filled right after. Capturing `eleccion` itself would copy a
        // pointer not yet set.
        auto* eleccion = new FilaEleccion(
            elegidos_.contains(id),
            [this, id, celda] {
                // remove() tells whether the id was there: a ticked person is taken out, and an
                // unticked one, for whom it returns false, is put in.
                if (!elegidos_.remove(id)) elegidos_.insert(id);
                // Marks the row from the set, so the two cannot disagree. The QPointer is null if
                // the row has been destroyed.
                if (*celda) (*celda)->setElegido(elegidos_.contains(id));
                contar();
            },
            etiqueta);
        *celda = eleccion;
        eleccion->setAccessibleName(m.nombre);
        eleccion->setObjectName(QStringLiteral("candidato-") + id);
        filas_.append(eleccion);
        // The cast holds because columnaVacia() made this layout as a QVBoxLayout.
        static_cast<QVBoxLayout*>(lineas)->addWidget(eleccion);
    }
    // With no search text, an empty list means no active member is left to add; with text, it only
    // means that nobody matched.
    vacio_->setText(buscar.isEmpty() ? QStringLiteral("Ya están todos en este equipo.")
                                     : QStringLiteral("Nadie con ese nombre."));
    vacio_->setVisible(lista.isEmpty());
    contar();
}

// Counts the whole set, also people hidden by the search: with three ticked and one visible the
// button still says "Agregar (3)".
void HojaAgregarIntegrantes::contar() {
    botonGuardar()->setText(textoAgregar(elegidos_.size()));
    setPuedeGuardar(!elegidos_.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// HojaIntegrante

HojaIntegrante::HojaIntegrante(Store& store, const Miembro& miembro, const Equipo& equipo,
                               QWidget* padre)
    : QDialog(padre)
    , store_(store)
    , miembro_(miembro)
    , equipo_(equipo) {
    setObjectName(QStringLiteral("hojaIntegrante"));
    // The sheet destroys itself once closed, so it must be created with new, and holders need a
    // guarded pointer such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(miembro_.nombre);
    setMinimumSize(460, 440);
    caberEnPantalla(this);

    auto* contenido = new QWidget;
    auto* bloques = new QVBoxLayout(contenido);
    bloques->setContentsMargins(20, 20, 20, 20);
    bloques->setSpacing(18);

    auto* cabecera = new SeccionFormulario;
    auto* fila = new QWidget;
    auto* linea = new QHBoxLayout(fila);
    linea->setSpacing(12);
    linea->addWidget(new Avatar(miembro_, 44, fila));
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* nombre = etiquetaAjustada(miembro_.nombre, fila);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setFont(Estilo::fuente(Estilo::Texto::headline));
    auto* deEquipo = etiquetaAjustada(equipo_.nombre, fila);
    Estilo::colorear(deEquipo, Estilo::Nivel::secundario);
    textos->addWidget(nombre);
    textos->addWidget(deEquipo);
    linea->addLayout(textos, 1);
    perfil_ = new QPushButton(QStringLiteral("Ver perfil"), fila);
    perfil_->setObjectName(QStringLiteral("verPerfil"));
    perfil_->setFlat(true);
    perfil_->setAutoDefault(false);
    perfil_->setCursor(Qt::PointingHandCursor);
    Estilo::colorearSiguiendo(perfil_, &Estilo::marca);
    linea->addWidget(perfil_);
    cabecera->agregar(fila);
    bloques->addWidget(cabecera);

    auto* roles = new SeccionFormulario(QStringLiteral("Roles en ") + equipo_.nombre);
    // Sets listaRoles_, the layout into which actualizar() later puts the role rows, below the
    // label for a team without roles.
    QWidget* caja = columnaVacia(listaRoles_);
    sinRoles_ = textoSecundario(QStringLiteral("Este equipo no tiene roles todavía."));
    sinRoles_->setObjectName(QStringLiteral("sinRoles"));
    listaRoles_->addWidget(sinRoles_);
    roles->agregar(caja);
    roles->setPie(
        QStringLiteral("Al asignar personas a un evento, aparece primero quien tiene ese rol."));
    bloques->addWidget(roles);

    auto* liderazgo = new SeccionFormulario;
    lider_ = new QCheckBox(QStringLiteral("Líder del equipo"));
    lider_->setObjectName(QStringLiteral("lider"));
    liderazgo->agregar(lider_);
    // Kept because the footer's text depends on whether the user may name leaders, which
    // actualizar() checks on each refresh.
    pieLider_ = liderazgo->pie();
    bloques->addWidget(liderazgo);

    auto* salida = new SeccionFormulario;
    quitar_ = new QPushButton(QStringLiteral("Quitar del equipo"));
    quitar_->setObjectName(QStringLiteral("quitar"));
    quitar_->setFlat(true);
    quitar_->setAutoDefault(false);
    Estilo::colorearDestructivo(quitar_);
    salida->agregar(quitar_);
    bloques->addWidget(salida);
    bloques->addStretch(1);

    auto* desplazable = new QScrollArea;
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setFocusPolicy(Qt::NoFocus); // the rows are the Tab stops
    desplazable->setWidget(contenido);

    auto* barra = new QHBoxLayout;
    barra->setContentsMargins(16, 12, 16, 0);
    auto* titulo = tituloDeHoja(miembro_.nombre);
    listo_ = new QPushButton(QStringLiteral("Listo"));
    listo_->setObjectName(QStringLiteral("listo"));
    listo_->setDefault(true);
    // An empty space as wide as the button on the other side, so the title is centred in the sheet
    // and not just in what the button leaves.
    barra->addSpacing(listo_->sizeHint().width());
    barra->addWidget(titulo, 1);
    barra->addWidget(listo_);

    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->addLayout(barra);
    todo->addWidget(desplazable, 1);

    connect(listo_, &QPushButton::clicked, this, &QDialog::accept);
    // clicked comes from the user's action and not from setChecked(), so refreshing the box from
    // the store does not write back to it.
    connect(lider_, &QCheckBox::clicked, this,
            [this](bool valor) { hacerLider(store_, miembro_.id, equipo_.id, valor); });
    connect(perfil_, &QPushButton::clicked, this, [this] {
        // The id and the store's address are copied out before accept(), which closes a sheet that
        // deletes itself; the navigation after it then reads nothing from the sheet.
        const QString id = miembro_.id;
        Store* store = &store_;
        accept();
        ir(*store, Destino::aPersona(id));
    });
    connect(quitar_, &QPushButton::clicked, this, [this] {
        quitar(store_, miembro_.id, equipo_.id);
        accept();
    });
    // From here on the sheet follows the store, including the changes its own clicks make.
    connect(&store_, &Store::datosCambiados, this, &HojaIntegrante::programar);
    actualizar();
}

HojaIntegrante::~HojaIntegrante() = default;

// open() shows the sheet modal to its window and returns at once. The focus is set afterwards, on
// the button that just closes, so Enter or Space changes nothing.
void HojaIntegrante::mostrar() {
    resize(sizeHint());
    open();
    listo_->setFocus();
}

void HojaIntegrante::programar() {
    // The slot redraws nothing itself; it only asks refresco_ for a refresh.
    refresco_.pedir();
}

void HojaIntegrante::actualizar() {
    // The ids are compared in order, so a role added, removed or moved rebuilds the rows. At the
    // first call idsRoles_ is empty, and a team without roles skips the rebuild and just shows its
    // label.
    const QList<RolEquipo> roles = rolesDe(store_, equipo_.id);
    QStringList ids;
    for (const RolEquipo& r : roles)
        ids.append(r.id);
    // Rows are built again only when the team's roles changed; marks follow the store.
    if (ids != idsRoles_) {
        for (FilaEleccion* f : std::as_const(filas_)) {
            listaRoles_->removeWidget(f);
            f->hide();
            f->deleteLater();
        }
        filas_.clear();
        for (const RolEquipo& r : roles) {
            // Starts unmarked whatever the member holds; the loop after the rebuild sets the real
            // mark. The action keeps its own copy of the role, as `roles` is gone when it runs.
            auto* f = new FilaEleccion(
                false, [this, r] { alternar(store_, r, miembro_.id); }, r.nombre);
            f->setObjectName(QStringLiteral("rol-") + r.id);
            listaRoles_->addWidget(f);
            filas_.append(f);
        }
        // Remembered with the rows, since the marking loop uses idsRoles_ at i as the role of row
        // i.
        idsRoles_ = ids;
    }
    for (qsizetype i = 0; i < filas_.size(); ++i)
        filas_.at(i)->setElegido(tiene(store_, miembro_.id, idsRoles_.at(i)));
    sinRoles_->setVisible(roles.isEmpty());

    const bool organiza = puedeOrganizar(store_);
    {
        // Showing the stored state is not a change by the user, so the box's signals are held back
        // while it is set. The inner braces end the block before the box is enabled or disabled.
        const QSignalBlocker bloqueo(lider_);
        lider_->setChecked(esLider(store_, miembro_.id, equipo_.id));
    }
    // Those who cannot organize still see whether the member leads, but cannot change it; the
    // footer tells them why.
    lider_->setEnabled(organiza);
    pieLider_->setText(organiza
                           ? QStringLiteral("Los líderes asignan personas de su equipo y editan "
                                            "sus roles.")
                           : QStringLiteral("Solo un organizador puede nombrar líderes."));
    pieLider_->setVisible(true);
}
