// The window: its root view by phase, the navigation stack of the shown section with its
// toolbar, the alerts, the stage overlay and the menus.

#include "MusicUI/shell/Raiz.h"

#include "MusicStore/TareasStore.h"
#include "MusicUI/actualizaciones/Actualizaciones.h"
#include "MusicUI/componentes/Divisor.h"
#include "MusicUI/componentes/EnPantalla.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FocoDeVuelta.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Indicador.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/shell/BarraLateral.h"
#include "MusicUI/shell/FotosMiembros.h"
#include "MusicUI/shell/Paginas.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One discreet line while the store is cut off from the backend; it goes when it is back. Not
// an alert: the store keeps trying by itself, and an alert per try would only be in the way.
QLabel* crearAvisoConexion(Store& store) {
    auto* aviso = new QLabel(
        QStringLiteral("Sin conexión con el servidor. Se vuelve a intentar automáticamente…"));
    aviso->setObjectName(QStringLiteral("avisoConexion"));
    aviso->setTextFormat(Qt::PlainText);
    aviso->setWordWrap(true);
    aviso->setAlignment(Qt::AlignCenter);
    aviso->setContentsMargins(12, 4, 12, 4);
    aviso->setFont(Estilo::fuente(Estilo::Texto::footnote));
    aviso->setAutoFillBackground(true);
    Estilo::colorearRoles(aviso, {QPalette::Window}, [](const QPalette& p) {
        return Estilo::fondo(Estilo::Nivel::secundario, p);
    });
    Estilo::colorear(aviso, Estilo::Nivel::secundario);
    aviso->setVisible(store.sinConexion());
    QObject::connect(&store, &Store::sinConexionCambiada, aviso,
                     [aviso, &store] { aviso->setVisible(store.sinConexion()); });
    return aviso;
}

// Start-up: the busy indicator, with the line above it while the backend does not answer.
QWidget* crearArranque(Store& store) {
    auto* arranque = new QWidget;
    arranque->setObjectName(QStringLiteral("arrancando"));
    auto* diseno = new QVBoxLayout(arranque);
    diseno->setContentsMargins(0, 0, 0, 0);
    diseno->setSpacing(0);
    diseno->addWidget(crearAvisoConexion(store));
    diseno->addWidget(new Indicador, 1);
    return arranque;
}

// The sidebar's edge: a hairline in the tertiary fill, painted here. A style sheet on the
// splitter would send every widget of the window through Qt's style-sheet engine, which made
// building and painting the first window markedly slower.
class AsaLateral : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The handle is wider than the line it draws, to be easy to grab.
        p.fillRect(contentsRect(), Estilo::relleno(Estilo::Nivel::terciario, palette()));
    }
};

// The detail column's ground, in the palette's base colour. Painted rather than set in the
// palette, so the pages keep the window colour they are drawn for.
class FondoDetalle : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), palette().color(QPalette::Base));
    }
};

class DivisionLateral : public QSplitter {
public:
    DivisionLateral()
        : QSplitter(Qt::Horizontal) {}

protected:
    QSplitterHandle* createHandle() override { return new AsaLateral(orientation(), this); }
};

const QString kClaveAnchoBarra = QStringLiteral("anchoBarraLateral");

// The section names in the View menu, each with its own mnemonic.
QString textoSeccion(Seccion seccion) {
    switch (seccion) {
    case Seccion::inicio:
        return QStringLiteral("&Inicio");
    case Seccion::eventos:
        return QStringLiteral("&Eventos");
    case Seccion::calendario:
        return QStringLiteral("Ca&lendario");
    case Seccion::canciones:
        return QStringLiteral("&Canciones");
    case Seccion::equipos:
        return QStringLiteral("E&quipos");
    case Seccion::personas:
        return QStringLiteral("&Personas");
    }
    return textoMenu(nombre(seccion));
}

void desvanecer(QWidget* widget, bool entrar) {
    if (!Estilo::animaciones()) {
        if (!entrar) widget->deleteLater();
        return;
    }
    auto* efecto = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(efecto);
    auto* animacion = new QPropertyAnimation(efecto, "opacity", widget);
    animacion->setDuration(200);
    animacion->setStartValue(entrar ? 0.0 : 1.0);
    animacion->setEndValue(entrar ? 1.0 : 0.0);
    QObject::connect(animacion, &QPropertyAnimation::finished, widget, [widget, entrar] {
        if (entrar)
            widget->setGraphicsEffect(nullptr);
        else
            widget->deleteLater();
    });
    animacion->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// PilaNavegacion

PilaNavegacion::PilaNavegacion(Store& store, QWidget* padre)
    : QWidget(padre)
    , store_(store)
    , pila_(new QStackedWidget(this)) {
    auto* diseno = new QVBoxLayout(this);
    diseno->setContentsMargins(0, 0, 0, 0);
    diseno->addWidget(pila_);
    connect(&store_, &Store::seccionCambiada, this, &PilaNavegacion::programar);
    connect(&store_, &Store::rutasCambiadas, this, &PilaNavegacion::programar);
    connect(&store_, &Store::datosCambiados, this, &PilaNavegacion::programar);
    refrescar();
}

QList<Pagina*> PilaNavegacion::paginas() const {
    QList<Pagina*> lista;
    if (raiz_) lista.append(raiz_);
    for (const Entrada& entrada : destinos_)
        lista.append(entrada.pagina);
    return lista;
}

Pagina* PilaNavegacion::arriba() const {
    return destinos_.isEmpty() ? raiz_ : destinos_.last().pagina;
}

void PilaNavegacion::atras() {
    QList<Destino> ruta = store_.ruta(seccion_);
    if (ruta.isEmpty()) return;
    ruta.removeLast();
    store_.setRuta(seccion_, std::move(ruta));
}

void PilaNavegacion::programar() {
    refresco_.pedir();
}

void PilaNavegacion::quitar(Pagina* pagina) {
    pila_->removeWidget(pagina);
    pagina->hide();
    pagina->deleteLater();
}

void PilaNavegacion::refrescar() {
    Pagina* antes = arriba();
    const Seccion seccion = store_.seccion().value_or(Seccion::inicio);
    if (!hayRaiz_ || seccion != seccion_) {
        // Another section: a whole new stack, every page with fresh state.
        for (const Entrada& entrada : destinos_)
            quitar(entrada.pagina);
        destinos_.clear();
        if (raiz_) quitar(raiz_);
        seccion_ = seccion;
        raiz_ = crearRaiz(store_, seccion);
        pila_->addWidget(raiz_);
        hayRaiz_ = true;
    }

    const QList<Destino> ruta = store_.ruta(seccion_);
    qsizetype comun = 0;
    while (comun < destinos_.size() && comun < ruta.size() &&
           destinos_[comun].destino == ruta[comun] &&
           destinos_[comun].encontrado == existeDestino(store_, ruta[comun]))
        ++comun;
    while (destinos_.size() > comun)
        quitar(destinos_.takeLast().pagina);
    for (qsizetype i = comun; i < ruta.size(); ++i) {
        Entrada entrada;
        entrada.destino = ruta[i];
        entrada.encontrado = existeDestino(store_, ruta[i]);
        entrada.pagina = entrada.encontrado ? crearDestino(store_, ruta[i]) : nullptr;
        if (!entrada.pagina) entrada.pagina = new PaginaVacia(QString());
        pila_->addWidget(entrada.pagina);
        destinos_.append(entrada);
    }

    pila_->setCurrentWidget(arriba());
    if (arriba() != antes) emit arribaCambiada();
}

// ---------------------------------------------------------------------------------------------
// BarraNavegacion

BarraNavegacion::BarraNavegacion(QWidget* padre)
    : QWidget(padre)
    , atras_(new QToolButton)
    , titulo_(new EtiquetaElidida)
    , elementos_(new QHBoxLayout) {
    atras_->setObjectName(QStringLiteral("atras"));
    atras_->setIcon(iconoSimbolo(QStringLiteral("chevron.left")));
    atras_->setAutoRaise(true);
    atras_->setToolTip(QStringLiteral("Atrás"));
    connect(atras_, &QToolButton::clicked, this, &BarraNavegacion::volver);
    titulo_->setObjectName(QStringLiteral("tituloBarra"));
    titulo_->setFont(Estilo::fuente(Estilo::Texto::headline));
    elementos_->setContentsMargins(0, 0, 0, 0);
    elementos_->setSpacing(6);

    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(10, 6, 14, 6);
    fila->setSpacing(8);
    fila->addWidget(atras_);
    fila->addWidget(titulo_);
    fila->addStretch(1);
    fila->addLayout(elementos_);
    setMinimumHeight(44);
}

QString BarraNavegacion::titulo() const {
    return titulo_->text();
}

QList<QWidget*> BarraNavegacion::elementos() const {
    QList<QWidget*> lista;
    for (const auto& elemento : prestados_)
        if (elemento) lista.append(elemento);
    return lista;
}

void BarraNavegacion::devolver() {
    for (const auto& boton : std::as_const(plegables_))
        if (boton) boton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    plegables_.clear();
    // The items go back to their page, hidden; a page that is gone takes them with it.
    for (const auto& elemento : std::as_const(prestados_)) {
        if (!elemento) continue;
        elementos_->removeWidget(elemento);
        if (pagina_) {
            elemento->hide();
            elemento->setParent(pagina_);
        } else {
            elemento->deleteLater();
        }
    }
    prestados_.clear();
}

void BarraNavegacion::mostrar(Pagina* pagina, bool puedeVolver) {
    if (pagina_ != pagina) {
        devolver();
        if (pagina_) disconnect(pagina_, nullptr, this, nullptr);
        pagina_ = pagina;
        if (pagina) {
            connect(pagina, &Pagina::barraCambiada, this, &BarraNavegacion::actualizar);
            // Only the shown page is connected; its Pagina part is already gone here.
            connect(pagina, &QObject::destroyed, this, [this] {
                pagina_ = nullptr;
                devolver();
            });
        }
    }
    atras_->setVisible(puedeVolver);
    actualizar();
}

void BarraNavegacion::actualizar() {
    devolver();
    titulo_->setText(pagina_ ? pagina_->titulo() : QString());
    // A short title (a section's name) stays whole beside the page's items; only a long one
    // gives way to them, down to a few words.
    const QFontMetrics medidas(titulo_->font());
    titulo_->setMinimumWidth(
        std::min(medidas.horizontalAdvance(titulo_->text()) + 1, medidas.averageCharWidth() * 16));
    if (!pagina_) return;
    for (QWidget* elemento : pagina_->barra()) {
        if (!elemento) continue;
        elementos_->addWidget(elemento);
        elemento->show();
        prestados_.append(elemento);
        auto* boton = qobject_cast<QToolButton*>(elemento);
        if (boton && boton->toolButtonStyle() == Qt::ToolButtonTextBesideIcon &&
            !boton->icon().isNull())
            plegables_.append(boton);
    }
    // The page made its items anywhere in its own focus chain; Tab takes them as they stand,
    // left to right after "Atrás", before the page's content. An item that takes no focus
    // itself (a segmented switch) lends its focusable parts, in their own order.
    QWidget* anterior = atras_;
    const auto seguir = [&anterior](QWidget* parada) {
        QWidget::setTabOrder(anterior, parada);
        anterior = parada;
    };
    for (const auto& elemento : std::as_const(prestados_)) {
        if (elemento->focusPolicy() != Qt::NoFocus) {
            seguir(elemento);
            continue;
        }
        QList<QWidget*> partes;
        for (QWidget* w = elemento->nextInFocusChain(); w && elemento->isAncestorOf(w);
             w = w->nextInFocusChain())
            if (w->focusPolicy() != Qt::NoFocus) partes.append(w);
        for (QWidget* parte : std::as_const(partes))
            seguir(parte);
    }
    ajustarAlAncho();
}

void BarraNavegacion::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    ajustarAlAncho();
}

// A narrow window cannot show every item of a page whole beside its title: the buttons give
// up their text, as a toolbar does, and keep their icon with the name as a tooltip, so the
// fields beside them keep their width.
void BarraNavegacion::ajustarAlAncho() {
    if (ajustando_ || plegables_.isEmpty()) return;
    ajustando_ = true;
    for (const auto& boton : std::as_const(plegables_))
        if (boton) boton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    elementos_->invalidate();
    layout()->invalidate();
    // A long title elides before any button folds.
    const int necesario =
        layout()->sizeHint().width() - titulo_->sizeHint().width() + titulo_->minimumWidth();
    const bool plegar = necesario > width();
    for (const auto& boton : std::as_const(plegables_)) {
        if (!boton) continue;
        if (plegar) boton->setToolButtonStyle(Qt::ToolButtonIconOnly);
        if (boton->toolTip().isEmpty()) boton->setToolTip(boton->text());
    }
    ajustando_ = false;
}

// ---------------------------------------------------------------------------------------------
// VistaRaiz

VistaRaiz::VistaRaiz(Store& store, bool preferirBarra, QWidget* padre)
    : QWidget(padre)
    , store_(store)
    , columna_(preferirBarra ? Columna::barra : Columna::detalle) {
    setObjectName(QStringLiteral("vistaRaiz"));
    // Every screen of the window shows this store's member photos.
    FotosMiembros::instancia().seguir(store_);

    auto* diseno = new QVBoxLayout(this);
    diseno->setContentsMargins(0, 0, 0, 0);
    diseno->setSpacing(0);

    connect(&store_, &Store::faseCambiada, this, [this] {
        // The store signals only real changes: even when the phase is back to the one shown,
        // it was left in between, and its screen starts fresh.
        faseNueva_ = true;
        refresco_.pedir();
    });
    connect(&store_, &Store::errorCambiado, this, &VistaRaiz::mostrarError);
    connect(&store_, &Store::notaCambiada, this, &VistaRaiz::mostrarNota);
    connect(&store_, &Store::escenarioCambiado, this, &VistaRaiz::mostrarEscenario);
    refrescar();
    mostrarError();
    mostrarNota();
    mostrarEscenario();
}

void VistaRaiz::refrescar() {
    const Store::Fase fase = store_.fase();
    const bool nueva = faseNueva_;
    faseNueva_ = false;
    if (hayFase_ && fase == faseMostrada_ && !nueva) return;
    if (contenido_) {
        // Deferred: the widget whose action changed the phase may still be on the stack.
        layout()->removeWidget(contenido_);
        contenido_->hide();
        contenido_->deleteLater();
        contenido_ = nullptr;
    }
    switch (fase) {
    case Store::Fase::arrancando:
        contenido_ = crearArranque(store_);
        break;
    case Store::Fase::acceso:
        contenido_ = crearAcceso(store_);
        break;
    case Store::Fase::sinIglesia:
        contenido_ = crearSinIglesia(store_);
        break;
    case Store::Fase::lista:
        contenido_ = crearPrincipal();
        break;
    }
    faseMostrada_ = fase;
    hayFase_ = true;
    layout()->addWidget(contenido_);
    contenido_->setEnabled(!escenario_);
    if (escenario_) escenario_->raise();
}

QWidget* VistaRaiz::crearPrincipal() {
    auto* division = new DivisionLateral;
    division->setObjectName(QStringLiteral("principal"));
    division->setChildrenCollapsible(false);
    division->setHandleWidth(1);

    auto* barra = new BarraLateral(store_, [this] { setColumna(Columna::detalle); });
    barra->setMinimumWidth(200);
    barra->setMaximumWidth(280);

    auto* detalle = new FondoDetalle;
    auto* columna = new QVBoxLayout(detalle);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    auto* barraNavegacion = new BarraNavegacion;
    auto* linea = new Divisor(0, nullptr, Estilo::Nivel::terciario);
    auto* pila = new PilaNavegacion(store_);
    columna->addWidget(barraNavegacion);
    columna->addWidget(linea);
    columna->addWidget(crearAvisoConexion(store_));
    columna->addWidget(pila, 1);

    connect(barraNavegacion, &BarraNavegacion::volver, pila, &PilaNavegacion::atras);
    auto alTope = [barraNavegacion, pila] {
        barraNavegacion->mostrar(pila->arriba(), pila->puedeVolver());
    };
    connect(pila, &PilaNavegacion::arribaCambiada, barraNavegacion, alTope);
    alTope();

    division->addWidget(barra);
    division->addWidget(detalle);
    division->setStretchFactor(0, 0);
    division->setStretchFactor(1, 1);
    // The sidebar keeps the width the user last gave it, in every window.
    const int ancho = std::clamp(store_.ajustes().value(kClaveAnchoBarra, 220).toInt(),
                                 barra->minimumWidth(), barra->maximumWidth());
    division->setSizes({ancho, 1020});
    connect(division, &QSplitter::splitterMoved, this, [this, division] {
        store_.ajustes().setValue(kClaveAnchoBarra, division->sizes().value(0));
    });

    barraLateral_ = barra;
    pila_ = pila;
    barraNavegacion_ = barraNavegacion;
    return division;
}

void VistaRaiz::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    if (arrancado_) return;
    // Once per window, when first shown; in demo mode the store is ready at once.
    arrancado_ = true;
    arrancarEnFondo(store_);
}

void VistaRaiz::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    if (escenario_) escenario_->setGeometry(rect());
}

namespace {

// The message of an alert, never read as markup (an error text may hold "<" or "&").
void ponerMensaje(QMessageBox* alerta, const QString& mensaje) {
    alerta->setInformativeText(mensaje);
    if (auto* etiqueta = alerta->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        etiqueta->setTextFormat(Qt::PlainText);
        etiqueta->setText(mensaje);
    }
}

// Wide enough to read its title on one line and its message on one or two: a message box
// sizes itself from its labels' minimum widths, which a long text wraps narrow. (The box
// rebuilds its layout as texts and buttons change; the labels' minimum stays.) A box wraps its
// title only when its layout is wider than about 500 px (half a small screen) and cuts it
// otherwise, so a title too long for one line gets the widest measure. Called before the title
// changes, with the coming title.
void ensancharAlerta(QMessageBox* alerta, const QString& tituloNuevo) {
    auto* titulo = alerta->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!titulo) return;
    const QFontMetrics medidas(titulo->font());
    const int ancho = std::clamp(medidas.averageCharWidth() * 48, 320, 520);
    titulo->setMinimumWidth(medidas.horizontalAdvance(tituloNuevo) > ancho ? 520 : ancho);
}

} // namespace

void VistaRaiz::seguirAlerta(QPointer<QMessageBox>& abierta, const std::optional<QString>& valor,
                             const std::optional<QString>& titulo, const QString& nombre,
                             std::function<void()> limpiar) {
    if (!valor) {
        // Dismissed in another window, or cleared by the store: close ours without answering.
        if (QMessageBox* alerta = abierta) {
            abierta = nullptr;
            disconnect(alerta, nullptr, this, nullptr);
            alerta->done(QDialog::Rejected);
            alerta->deleteLater();
        }
        return;
    }
    // The value is the alert's message under a fixed title, or the title itself.
    const auto poner = [&](QMessageBox* alerta) {
        if (titulo)
            ponerMensaje(alerta, *valor);
        else
            alerta->setText(*valor);
    };
    if (abierta) {
        // A newer value while the alert is open.
        ensancharAlerta(abierta, titulo.value_or(*valor));
        poner(abierta);
        return;
    }
    QWidget* ventana = window();
    auto* alerta = new QMessageBox(ventana ? ventana : this);
    alerta->setObjectName(nombre);
    alerta->setWindowTitle(QStringLiteral("Velkaro Music"));
    // Window titles are often not drawn on Linux: the title goes in the body, in plain text.
    alerta->setTextFormat(Qt::PlainText);
    alerta->setText(titulo.value_or(QString()));
    alerta->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ensancharAlerta(alerta, titulo.value_or(*valor));
    poner(alerta);
    QPointer<QMessageBox>* campo = &abierta;
    connect(alerta, &QDialog::finished, this, [alerta, campo, limpiar] {
        alerta->deleteLater();
        if (*campo != alerta) return;
        *campo = nullptr;
        limpiar();
    });
    abierta = alerta;
    alerta->open();
}

void VistaRaiz::mostrarError() {
    seguirAlerta(alertaError_, store_.error(), QStringLiteral("Algo salió mal"),
                 QStringLiteral("alertaError"), [this] { store_.setError(std::nullopt); });
}

void VistaRaiz::mostrarNota() {
    seguirAlerta(alertaNota_, store_.nota(), std::nullopt, QStringLiteral("alertaNota"),
                 [this] { store_.setNota(std::nullopt); });
}

void VistaRaiz::mostrarEscenario() {
    const std::optional<Escenario>& escenario = store_.escenario();
    if (escenario_ &&
        (!escenario || escenario_->property("escenarioID").toString() != escenario->id)) {
        QWidget* saliente = escenario_;
        escenario_ = nullptr;
        saliente->setEnabled(false);
        desvanecer(saliente, false);
    }
    // What the stage covers takes no focus and no keys meanwhile: Tab could reach a hidden
    // control and Space press it.
    if (contenido_) contenido_->setEnabled(!escenario);
    if (!escenario || escenario_) return;
    QWidget* vista = crearEscenario(store_, *escenario);
    vista->setProperty("escenarioID", escenario->id);
    vista->setParent(this);
    vista->setGeometry(rect());
    vista->raise();
    vista->show();
    vista->setFocus();
    escenario_ = vista;
    desvanecer(vista, true);
}

// ---------------------------------------------------------------------------------------------
// VentanaPrincipal

VentanaPrincipal::VentanaPrincipal(Store& store, bool preferirBarra, QWidget* padre)
    : QMainWindow(padre)
    , store_(store)
    , preferirBarra_(preferirBarra)
    , raiz_(new VistaRaiz(store, preferirBarra)) {
    setWindowTitle(QStringLiteral("Velkaro Music"));
    setMinimumSize(980, 640);
    resize(1240, 800);
    setCentralWidget(raiz_);
    crearMenus();
    connect(&store_, &Store::escenarioCambiado, this, &VentanaPrincipal::seguirEscenario);
}

void VentanaPrincipal::seguirEscenario() {
    const bool ocultar = isFullScreen() && store_.escenario().has_value();
    if (menuBar()->isHidden() != ocultar) menuBar()->setHidden(ocultar);
}

QRect VentanaPrincipal::colocar(const QRect& disponible, std::optional<QPoint> junto) {
    // The preferred size, shrunk to the screen but never below the minimum; a screen smaller
    // than the minimum (a small one at a large scale) still gets all of it.
    const QSize preferido(1240, 800);
    const QSize minimo(980, 640);
    const QSize tamano(
        std::min(preferido.width(), std::max(minimo.width(), disponible.width() * 9 / 10)),
        std::min(preferido.height(), std::max(minimo.height(), disponible.height() * 9 / 10)));
    QRect marco(QPoint(), tamano.boundedTo(disponible.size()).expandedTo(QSize(1, 1)));
    if (junto) {
        // A further window lies down and to the right of the one it came from, inside the
        // screen; where that does not fit it starts again at the screen's corner.
        marco.moveTopLeft(*junto + QPoint(kDesplazamiento, kDesplazamiento));
        if (!disponible.contains(marco)) marco.moveTopLeft(disponible.topLeft());
    } else {
        marco.moveCenter(disponible.center());
    }
    return marco;
}

VentanaPrincipal* VentanaPrincipal::abrir(Store& store, bool preferirBarra, const QWidget* desde) {
    auto* ventana = new VentanaPrincipal(store, preferirBarra);
    ventana->setAttribute(Qt::WA_DeleteOnClose);
    const QScreen* pantalla =
        desde && desde->screen() ? desde->screen() : QGuiApplication::primaryScreen();
    if (pantalla) {
        const QRect marco =
            colocar(pantalla->availableGeometry(),
                    desde ? std::optional(desde->frameGeometry().topLeft()) : std::nullopt);
        // On a screen smaller than the usual minimum the window may be as small as the screen.
        ventana->setMinimumSize(ventana->minimumSize().boundedTo(marco.size()));
        ventana->resize(marco.size());
        ventana->move(marco.topLeft());
        // The frame around the window is known once it shows: then the whole of it, frame
        // included, is brought inside the screen.
        const QRect area = pantalla->availableGeometry();
        QTimer::singleShot(0, ventana, [ventana, area] { ventana->encajar(area); });
    }
    ventana->show();
    return ventana;
}

void VentanaPrincipal::encajar(const QRect& area) {
    const QRect marco = frameGeometry();
    if (area.contains(marco)) return;
    const QSize borde = marco.size() - size();
    acotarAlArea(this, area.size(), borde);
    move(dentroDelArea(QRect(marco.topLeft(), size() + borde), area));
}

namespace {

// The window the user was in last; a later launch brings it back to the front.
QPointer<VentanaPrincipal>& ultimaActiva() {
    static QPointer<VentanaPrincipal> ventana;
    return ventana;
}

} // namespace

void VentanaPrincipal::changeEvent(QEvent* evento) {
    if (evento->type() == QEvent::ActivationChange && isActiveWindow()) ultimaActiva() = this;
    if (evento->type() == QEvent::WindowStateChange) seguirEscenario();
    QMainWindow::changeEvent(evento);
}

VentanaPrincipal* VentanaPrincipal::alFrente(Store& store, bool preferirBarra) {
    VentanaPrincipal* ventana = ultimaActiva();
    if (!ventana || &ventana->store_ != &store) {
        ventana = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* candidata = qobject_cast<VentanaPrincipal*>(w);
            if (candidata && &candidata->store_ == &store && candidata->isVisible()) {
                ventana = candidata;
                break;
            }
        }
    }
    if (!ventana) return abrir(store, preferirBarra);
    ventana->setWindowState((ventana->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    ventana->show();
    ventana->raise();
    ventana->activateWindow();
    return ventana;
}

QAction* VentanaPrincipal::accion(const QString& nombre) const {
    return findChild<QAction*>(nombre);
}

void VentanaPrincipal::crearMenus() {
    QMenu* archivo = menuBar()->addMenu(QStringLiteral("&Archivo"));
    QAction* nueva = archivo->addAction(QStringLiteral("&Nueva ventana"));
    nueva->setObjectName(QStringLiteral("nuevaVentana"));
    nueva->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(nueva, &QAction::triggered, this, [this] { abrir(store_, preferirBarra_, this); });
    QAction* cerrar = archivo->addAction(QStringLiteral("&Cerrar ventana"));
    cerrar->setObjectName(QStringLiteral("cerrarVentana"));
    cerrar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(cerrar, &QAction::triggered, this, &QWidget::close);
    archivo->addSeparator();
    QAction* salir = archivo->addAction(QStringLiteral("&Salir"));
    salir->setObjectName(QStringLiteral("salir"));
    salir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    salir->setMenuRole(QAction::QuitRole);
    connect(salir, &QAction::triggered, qApp, &QApplication::closeAllWindows, Qt::QueuedConnection);

    QMenu* ver = menuBar()->addMenu(QStringLiteral("&Ver"));
    QAction* actualizar = ver->addAction(QStringLiteral("&Actualizar"));
    actualizar->setObjectName(QStringLiteral("actualizar"));
    actualizar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(actualizar, &QAction::triggered, this, [this] { refrescarEnFondo(store_, true); });
    // Back in the shown section's stack, as the toolbar's back button.
    QAction* atras = ver->addAction(QStringLiteral("A&trás"));
    atras->setObjectName(QStringLiteral("atras"));
    atras->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    // The stage covers the pages: a command that changes the page shown leaves the stage
    // first, or the change would happen unseen behind it.
    const auto dejarEscenario = [this] {
        if (store_.escenario()) store_.setEscenario(std::nullopt);
    };
    connect(atras, &QAction::triggered, this, [this, dejarEscenario] {
        dejarEscenario();
        if (PilaNavegacion* pila = raiz_->pila()) pila->atras();
    });
    ver->addSeparator();
    int tecla = Qt::Key_1;
    for (const Seccion seccion : CasosDe<Seccion>::todos) {
        QAction* ir =
            ver->addAction(iconoSimbolo(simbolo(seccion), colorVelkaro()), textoSeccion(seccion));
        ir->setObjectName(QStringLiteral("seccion-") + crudo(seccion));
        ir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(tecla++)));
        // Only the section changes: its stack stays as it was left.
        // The focus goes with the section, so no other sidebar row keeps its ring.
        connect(ir, &QAction::triggered, this, [this, seccion, dejarEscenario] {
            dejarEscenario();
            store_.setSeccion(seccion);
            enfocarPaginaMostrada(this);
        });
    }

    QMenu* ayuda = menuBar()->addMenu(QStringLiteral("A&yuda"));
    QAction* buscar = ayuda->addAction(QString());
    buscar->setObjectName(QStringLiteral("buscarActualizaciones"));
    Actualizaciones& actualizaciones = Actualizaciones::compartidas();
    const auto seguir = [buscar, &actualizaciones] {
        const bool ocupada = actualizaciones.ocupada();
        buscar->setText(ocupada ? QStringLiteral("&Buscando actualizaciones…")
                                : QStringLiteral("&Buscar actualizaciones…"));
        buscar->setEnabled(!ocupada);
    };
    seguir();
    connect(&actualizaciones, &Actualizaciones::estadoCambiado, buscar, seguir);
    connect(buscar, &QAction::triggered, this,
            [this, &actualizaciones] { buscarActualizaciones(&actualizaciones, this); });

    // A hidden menu bar takes its menus' shortcuts with it: held by the window too, they keep
    // working while the stage hides the bar.
    for (QAction* menu : menuBar()->actions())
        if (menu->menu()) addActions(menu->menu()->actions());
}

void VentanaPrincipal::showEvent(QShowEvent* evento) {
    // The first window shown starts the periodic check; later ones find it running.
    Actualizaciones::compartidas().empezar();
    QMainWindow::showEvent(evento);
    // A new window starts on its page, not on the sidebar's first row Qt would pick.
    if (!evento->spontaneous()) enfocarPaginaMostrada(this);
}
