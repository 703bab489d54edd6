/*
 * Shows one date's order of service as a column of rows, with a summary line, an add button, a
 * hint and a separate box for when the date is still empty. The store is the single source: user
 * actions write to it or open a FormElemento, and its change signal queues a rebuild of the rows
 * from scratch. Rows and menus therefore hold item ids, not items, and look the item up again when
 * they act. A rebuild that falls during a drag is put off until the drag ends. Editing, moving and
 * copying first check that the user may direct.
 */
#include "MusicUI/itinerario/Itinerario.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Itinerario.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/CapaDeItems.h"
#include "MusicUI/componentes/Divisor.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/itinerario/FilasItinerario.h"
#include "MusicUI/itinerario/FormElemento.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Tipo = ElementoItinerario::Tipo;

// Searches the items of the whole store, not just this date's, and returns a copy, so the caller's
// item stays valid when the store's list changes. An id that is gone gives nullopt, which callers
// treat as nothing to do.
std::optional<ElementoItinerario> elementoPorId(const Store& store, const QString& id) {
    for (const ElementoItinerario& e : store.datos().itinerario)
        if (e.id == id) return e;
    return std::nullopt;
}

// The menu owns the action. Its object name is the type's raw value, so it can be found without
// depending on the visible text.
QAction* accionTipo(QMenu* menu, Tipo tipo) {
    QAction* a = menu->addAction(iconoSimbolo(simbolo(tipo)), nombre(tipo));
    a->setObjectName(crudo(tipo));
    return a;
}

} // namespace

// Builds the filled list and the empty box side by side in the same column; refrescar() then
// decides which of the two is visible.
Itinerario::Itinerario(Store& store, const Instancia& instancia, QWidget* padre)
    : QWidget(padre)
    , store_(store)
    , instancia_(instancia) {
    setObjectName(QStringLiteral("itinerario"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);

    auto* barra = new QHBoxLayout;
    resumen_ = etiquetaPlana(QString(), this);
    resumen_->setObjectName(QStringLiteral("resumen"));
    Estilo::colorear(resumen_, Estilo::Nivel::secundario);
    agregar_ = new QToolButton(this);
    agregar_->setObjectName(QStringLiteral("agregar"));
    agregar_->setText(QStringLiteral("Agregar"));
    agregar_->setIcon(iconoSimbolo(QStringLiteral("plus")));
    agregar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button has no action of its own: pressing it opens the menu at once, and the type chosen
    // there does the work.
    agregar_->setPopupMode(QToolButton::InstantPopup);
    // A light button that shows the focus ring like the page's other controls.
    Estilo::hojaSiguiendo(agregar_, [](const QPalette& p) {
        return QStringLiteral("QToolButton { border: 2px solid transparent; "
                              "border-radius: 6px; padding: 2px 6px; }"
                              "QToolButton:hover { background: palette(midlight); }") +
               Estilo::reglaFoco(QStringLiteral("QToolButton"), p);
    });
    auto* menu = new QMenu(agregar_);
    menu->setObjectName(QStringLiteral("menuAgregar"));
    for (Tipo tipo : CasosDe<Tipo>::todos)
        connect(accionTipo(menu, tipo), &QAction::triggered, this, [this, tipo] { agregar(tipo); });
    agregar_->setMenu(menu);
    barra->addWidget(resumen_);
    barra->addStretch(1);
    barra->addWidget(agregar_);
    columna->addLayout(barra);

    caja_ = new Redondeado(
        12, [](const QPalette& p) { return Estilo::fondo(Estilo::Nivel::secundario, p); });
    caja_->setObjectName(QStringLiteral("caja"));
    filas_ = new QVBoxLayout(caja_);
    filas_->setContentsMargins(0, 6, 0, 6);
    filas_->setSpacing(0);
    columna->addWidget(caja_);

    ayuda_ = etiquetaPlana(
        QStringLiteral("Toca un elemento para editarlo. Arrástralo para cambiarlo de lugar; "
                       "suéltalo sobre una sección para meterlo en ella. Mantén presionado (o "
                       "clic derecho) para más opciones."),
        this);
    ayuda_->setObjectName(QStringLiteral("ayuda"));
    ayuda_->setWordWrap(true);
    ayuda_->setFont(Estilo::fuente(Estilo::Texto::caption));
    Estilo::colorear(ayuda_, Estilo::Nivel::terciario);
    columna->addWidget(ayuda_);

    vacio_ = new Redondeado(
        12, [](const QPalette& p) { return Estilo::fondo(Estilo::Nivel::secundario, p); });
    vacio_->setObjectName(QStringLiteral("vacio"));
    auto* centro = new QVBoxLayout(vacio_);
    centro->setContentsMargins(16, 30, 16, 30);
    centro->setSpacing(10);
    auto* icono = new QLabel(vacio_);
    const int lado = QFontMetrics(Estilo::fuente(Estilo::Texto::largeTitle)).height();
    Estilo::simboloSiguiendo(icono, QStringLiteral("list.bullet.rectangle"), lado,
                             Estilo::Nivel::terciario);
    icono->setAlignment(Qt::AlignCenter);
    QLabel* texto =
        etiquetaPlana(QStringLiteral("Todavía no hay itinerario para esta fecha."), vacio_);
    texto->setObjectName(QStringLiteral("textoVacio"));
    texto->setAlignment(Qt::AlignCenter);
    texto->setWordWrap(true);
    Estilo::colorear(texto, Estilo::Nivel::secundario);
    // Created without text because the label names the date to copy from, which refrescar() works
    // out each time.
    copiar_ = new QPushButton(iconoSimbolo(QStringLiteral("doc.on.doc")), QString(), vacio_);
    copiar_->setObjectName(QStringLiteral("copiar"));
    // Keeps Enter from pressing this button when the editor sits inside a dialog.
    copiar_->setAutoDefault(false);
    centro->addWidget(icono);
    centro->addWidget(texto);
    centro->addWidget(copiar_, 0, Qt::AlignHCenter);
    columna->addWidget(vacio_);
    connect(copiar_, &QPushButton::clicked, this, &Itinerario::copiar);

    // Queued: a drop or a menu action changes the data while its row is still running.
    connect(&store_, &Store::datosCambiados, this, &Itinerario::programar);
    // Picks up the rebuild that refrescar() skipped during the drag; a drag during which no
    // rebuild was asked for causes none here.
    connect(&AvisoArrastre::instancia(), &AvisoArrastre::terminado, this, [this] {
        if (pendiente_) programar();
    });
    // Called directly, not queued, so the widget already has its rows and visibility settled when
    // the constructor returns.
    refrescar();
}

// Zero takes the plural, and minutes below 1 are left out: (1, 0) gives "1 canción", (3, 25) gives
// "3 canciones · 25 min".
QString Itinerario::resumen(qsizetype canciones, qint64 minutos) {
    QString texto = QString::number(canciones) +
                    (canciones == 1 ? QStringLiteral(" canción") : QStringLiteral(" canciones"));
    if (minutos >= 1)
        texto += QStringLiteral(" · ") + QString::number(minutos) + QStringLiteral(" min");
    return texto;
}

QString Itinerario::textoResumen() const {
    return resumen_->text();
}

void Itinerario::editar(const ElementoItinerario& elemento, bool nuevo) {
    // One sheet at a time: a request made while one is open is dropped, so the working copy being
    // edited is not replaced.
    if (hoja_ || !puedeDirigir(store_)) return;
    // A child of the editor: when the editor goes (another date, another page) the form goes
    // with it and still removes its unneeded uploads.
    hoja_ = new FormElemento(store_, elemento, nuevo, instancia_, this);
    hoja_->mostrar();
}

FormElemento* Itinerario::hoja() const {
    return hoja_;
}

// The new item goes straight to the form and is not added to the store here. dentroDe is the id of
// the section it should start in, or nullopt for the top level.
void Itinerario::agregar(Tipo tipo, std::optional<QString> dentroDe) {
    editar(nuevoElemento(store_, tipo, instancia_, std::move(dentroDe)), true);
}

// Returns null when the item no longer exists or the user may not direct, so callers must check.
// The menu belongs to padre, or to this editor if none is given.
QMenu* Itinerario::menuPara(const QString& id, bool seccion, QWidget* padre) {
    const std::optional<ElementoItinerario> e = elementoPorId(store_, id);
    if (!e || !puedeDirigir(store_)) return nullptr;
    auto* menu = new QMenu(padre ? padre : this);
    QAction* editarAccion =
        menu->addAction(iconoSimbolo(QStringLiteral("pencil")), QStringLiteral("Editar…"));
    editarAccion->setObjectName(QStringLiteral("editar"));
    connect(editarAccion, &QAction::triggered, this, [this, id] {
        // Looked up again because the item may have changed or gone between building the menu and
        // choosing the action.
        if (const auto x = elementoPorId(store_, id)) editar(*x, false);
    });
    if (seccion) {
        QMenu* sub = menu->addMenu(iconoSimbolo(QStringLiteral("plus")),
                                   QStringLiteral("Agregar a esta sección"));
        sub->menuAction()->setObjectName(QStringLiteral("agregarASeccion"));
        for (Tipo tipo : CasosDe<Tipo>::todos) {
            // Sections are not offered inside a section: the list has two levels, and refrescar()
            // recognises only top-level sections as parents.
            if (tipo == Tipo::seccion) continue;
            connect(accionTipo(sub, tipo), &QAction::triggered, this,
                    [this, tipo, id] { agregar(tipo, id); });
        }
    }
    menu->addSeparator();
    QAction* subir =
        menu->addAction(iconoSimbolo(QStringLiteral("arrow.up")), QStringLiteral("Subir"));
    subir->setObjectName(QStringLiteral("subir"));
    // Worked out once, when the menu is built; a step of -1 is up and 1 is down.
    subir->setEnabled(puedeMover(store_, *e, -1));
    connect(subir, &QAction::triggered, this, [this, id] { mover(id, -1); });
    QAction* bajar =
        menu->addAction(iconoSimbolo(QStringLiteral("arrow.down")), QStringLiteral("Bajar"));
    bajar->setObjectName(QStringLiteral("bajar"));
    bajar->setEnabled(puedeMover(store_, *e, 1));
    connect(bajar, &QAction::triggered, this, [this, id] { mover(id, 1); });
    menu->addSeparator();
    QAction* quitar =
        menu->addAction(iconoSimbolo(QStringLiteral("trash"), colorRojo()),
                        seccion ? QStringLiteral("Borrar sección") : QStringLiteral("Quitar"));
    quitar->setObjectName(QStringLiteral("borrar"));
    // No question: removing a row from the order is quick to redo.
    connect(quitar, &QAction::triggered, this, [this, id] {
        if (const auto x = elementoPorId(store_, id)) borrar(store_, *x);
    });
    return menu;
}

void Itinerario::mover(const QString& id, int paso) {
    if (!puedeDirigir(store_)) return;
    // The leading :: is needed: inside this method the plain name finds the member, which hides
    // the free function that changes the store.
    if (const auto x = elementoPorId(store_, id)) ::mover(store_, *x, paso);
}

// The layout also holds dividers; the cast gives null for them, so just the rows are returned, in
// display order. The pointers are good until the next rebuild.
QList<Arrastrable*> Itinerario::filas() const {
    QList<Arrastrable*> r;
    for (int i = 0; i < filas_->count(); ++i)
        if (auto* f = qobject_cast<Arrastrable*>(filas_->itemAt(i)->widget())) r.append(f);
    return r;
}

void Itinerario::setCompacto(bool compacto) {
    // Rows receive the compact setting when they are constructed, so a change needs a full
    // rebuild; an unchanged value avoids one.
    if (compacto_ == compacto) return;
    compacto_ = compacto;
    programar();
}

void Itinerario::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and must not open a sheet.
    if (evento->spontaneous() || store_.hojaInicial() != QStringLiteral("elemento")) return;
    // The start-up request opens the date's first song; without one it waits for another date.
    for (const ElementoItinerario& e : itinerario(store_, instancia_)) {
        if (e.tipo != Tipo::cancion) continue;
        // Cleared before opening so that a later show does not open the sheet again; it counts as
        // used even if a sheet is already open.
        store_.setHojaInicial(std::nullopt);
        if (hoja_) return;
        hoja_ = new FormElemento(store_, e, false, instancia_, this);
        hoja_->mostrar();
        return;
    }
}

void Itinerario::copiar() {
    if (!puedeDirigir(store_)) return;
    // The source date is looked up again at the click instead of being remembered from the last
    // refresh, so the copy follows the store's current data.
    if (const std::optional<Instancia> de = fechaConItinerarioAnterior(store_, instancia_))
        copiarItinerario(store_, *de, instancia_);
}

void Itinerario::programar() {
    refresco_.pedir();
}

void Itinerario::refrescar() {
    // A drag runs a loop of its own; its source row must outlive it. The drag's end asks again.
    if (Arrastrable::arrastrando()) {
        pendiente_ = true;
        return;
    }
    pendiente_ = false;
    // Takes the store's current version of the date; if there is none, the last known one stays in
    // use.
    if (const std::optional<Instancia> ahora = actual(store_, instancia_)) instancia_ = *ahora;
    const bool dirige = puedeDirigir(store_);
    const QList<ElementoItinerario> todos = itinerario(store_, instancia_);

    qsizetype canciones = 0;
    qint64 minutos = 0;
    QSet<QString> secciones;
    for (const ElementoItinerario& e : todos) {
        if (e.tipo == Tipo::cancion) ++canciones;
        // A section's own minutes are left out of the total. A section of 10 with songs of 5 and 4
        // inside gives 9, not 19.
        if (e.tipo != Tipo::seccion && e.duracionMin) minutos += *e.duracionMin;
        // Gathers the ids of this date's top-level sections first, so the loop below can tell
        // whether a child's section is here.
        if (e.tipo == Tipo::seccion && !e.padreID) secciones.insert(e.id);
    }
    resumen_->setText(resumen(canciones, minutos));
    agregar_->setVisible(dirige);

    vaciarCapa(filas_);
    bool primera = true;
    for (const ElementoItinerario& e : ordenVisible(store_, instancia_)) {
        Arrastrable* fila = nullptr;
        const QString id = e.id;
        auto alEditar = [this, id] {
            if (const auto x = elementoPorId(store_, id)) editar(*x, false);
        };
        if (!e.padreID) {
            // Top-level rows get a full-width divider between them, none above the first. Child
            // rows below use one inset by 52 instead.
            if (!primera) filas_->addWidget(new Divisor(0));
            primera = false;
            if (e.tipo == Tipo::seccion) {
                fila = new FilaSeccion(store_, e);
                if (dirige) fila->setAlPulsar(alEditar);
            } else {
                // The explicit std::function is required: a lambda and nullptr have no common type
                // for the conditional. An empty function leaves the row without an edit action for
                // those who may not direct.
                fila =
                    new FilaElemento(store_, e, false,
                                     dirige ? std::function<void()>(alEditar) : nullptr, compacto_);
            }
        } else if (secciones.contains(*e.padreID)) {
            filas_->addWidget(new Divisor(52));
            fila = new FilaElemento(store_, e, true,
                                    dirige ? std::function<void()>(alEditar) : nullptr, compacto_);
        } else {
            continue; // its section is not on this date: counted above, not shown
        }
        if (dirige) {
            const bool seccion = e.tipo == Tipo::seccion;
            fila->setArrastrable(true);
            // The menu is built when the row calls this function, so its enabled moves match the
            // order at that moment, not at the last refresh.
            fila->setMenu([this, id, seccion] { return menuPara(id, seccion); });
            fila->setAlMover([this, id](int paso) { mover(id, paso); });
        }
        filas_->addWidget(fila);
    }

    caja_->setVisible(!todos.isEmpty());
    ayuda_->setVisible(dirige && !todos.isEmpty());
    vacio_->setVisible(todos.isEmpty());
    // Searched for only when the date is empty and the user may direct, so copying is not offered
    // over an existing order.
    const std::optional<Instancia> anterior =
        dirige && todos.isEmpty() ? fechaConItinerarioAnterior(store_, instancia_) : std::nullopt;
    copiar_->setVisible(anterior.has_value());
    // The instant is converted to the store's time zone before taking the day: 02:00 UTC on 10
    // March, in a zone six hours behind, reads "Copiar el del 9 de marzo". The quotes around 'de'
    // keep its d from being read as a day number.
    if (anterior)
        copiar_->setText(QStringLiteral("Copiar el del ") +
                         QLocale(QLocale::Spanish, QLocale::Mexico)
                             .toString(anterior->fecha.toTimeZone(store_.zona()).date(),
                                       QStringLiteral("d 'de' MMMM")));
}
