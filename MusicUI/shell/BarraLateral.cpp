// The sidebar: section rows, the member's teams, the church card and its menu.

#include "MusicUI/shell/BarraLateral.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"
#include "MusicStore/TareasStore.h"
#include "MusicUI/actualizaciones/Actualizaciones.h"
#include "MusicUI/actualizaciones/AvisoActualizacion.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/IconoApp.h"
#include "MusicUI/componentes/Iconos.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One quiet line while a change takes its time to reach the backend (or to show whether it
// did): not an alert, the write goes on by itself.
QLabel* crearGuardando(Store& store) {
    auto* linea = new EtiquetaElidida(QStringLiteral("Guardando…"));
    linea->setObjectName(QStringLiteral("guardando"));
    linea->setFont(Estilo::fuente(Estilo::Texto::footnote));
    linea->setContentsMargins(4, 0, 4, 0);
    Estilo::colorear(linea, Estilo::Nivel::secundario);
    linea->setVisible(store.guardando());
    QObject::connect(&store, &Store::guardandoCambiado, linea,
                     [linea, &store] { linea->setVisible(store.guardando()); });
    return linea;
}

constexpr int kIcono = 18;

QLabel* encabezado(const QString& texto) {
    QLabel* etiqueta = etiquetaPlana(texto);
    etiqueta->setFont(Estilo::fuente(Estilo::Texto::caption, QFont::DemiBold));
    etiqueta->setContentsMargins(8, 12, 8, 3);
    Estilo::colorear(etiqueta, Estilo::Nivel::secundario);
    return etiqueta;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// FilaBarra

FilaBarra::FilaBarra(const QString& texto, Icono icono, QWidget* padre)
    : QAbstractButton(padre)
    , nombre_(texto)
    , icono_(std::move(icono)) {
    setAccessibleName(texto);
    setFont(Estilo::fuente(Estilo::Texto::body));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FilaBarra::setActiva(bool activa) {
    if (activa_ == activa) return;
    activa_ = activa;
    update();
}

void FilaBarra::setInsignia(const QString& insignia) {
    if (insignia_ == insignia) return;
    insignia_ = insignia;
    updateGeometry();
    update();
}

QSize FilaBarra::sizeHint() const {
    const QFontMetrics medidas(font());
    const int alto = std::max(kIcono, medidas.height()) + 2 * 5;
    return {8 + kIcono + 8 + medidas.horizontalAdvance(nombre_) + 8, alto + 2};
}

void FilaBarra::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One point of row inset above and below.
    const QRectF fondo = QRectF(rect()).adjusted(0, 1, 0, -1);
    if (activa_) {
        QPainterPath forma;
        forma.addRoundedRect(fondo, 7, 7);
        p.fillPath(forma, Estilo::relleno(Estilo::Nivel::cuaternario, palette()));
    }
    const QRectF icono(8, fondo.center().y() - kIcono / 2.0, kIcono, kIcono);
    if (icono_) icono_(p, icono);

    qreal derecha = fondo.right() - 8;
    if (!insignia_.isEmpty()) {
        const QFont fuente = Estilo::fuente(Estilo::Texto::callout);
        const QFontMetricsF medidas(fuente);
        const qreal ancho = medidas.horizontalAdvance(insignia_);
        p.setFont(fuente);
        p.setPen(Estilo::color(Estilo::Nivel::secundario, palette()));
        p.drawText(QRectF(derecha - ancho, fondo.top(), ancho, fondo.height()),
                   Qt::AlignVCenter | Qt::AlignRight, insignia_);
        derecha -= ancho + 4;
    }
    const qreal x = icono.right() + 8;
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QString texto =
        QFontMetrics(font()).elidedText(nombre_, Qt::ElideRight, int(derecha - x));
    p.drawText(QRectF(x, fondo.top(), derecha - x, fondo.height()),
               Qt::AlignVCenter | Qt::AlignLeft, texto);
    if (hasFocus()) Estilo::pintarFoco(p, fondo, 7, palette());
}

void FilaBarra::keyPressEvent(QKeyEvent* evento) {
    // Handled here: the scroll area around the rows would take the arrows to scroll.
    switch (evento->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (evento->modifiers() & ~Qt::KeypadModifier) break;
        evento->accept();
        emit flecha(evento->key());
        return;
    default:
        break;
    }
    QAbstractButton::keyPressEvent(evento);
}

// ---------------------------------------------------------------------------------------------
// TarjetaIglesia

TarjetaIglesia::TarjetaIglesia(QWidget* padre)
    : QToolButton(padre)
    , iglesia_(new EtiquetaElidida)
    , detalle_(new EtiquetaElidida) {
    setObjectName(QStringLiteral("tarjetaIglesia"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    iglesia_->setFont(Estilo::fuente(Estilo::Texto::callout, QFont::Medium));
    detalle_->setFont(Estilo::fuente(Estilo::Texto::caption));
    Estilo::colorear(detalle_, Estilo::Nivel::secundario);
    for (QLabel* linea : {iglesia_, detalle_})
        linea->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* chevron = new QLabel;
    Estilo::simboloSiguiendo(chevron, QStringLiteral("chevron.up.chevron.down"), 12,
                             Estilo::Nivel::secundario);

    auto* textos = new QVBoxLayout;
    textos->setSpacing(1);
    textos->addWidget(iglesia_);
    textos->addWidget(detalle_);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(10, 10, 10, 10);
    fila->setSpacing(10);
    fila->addSpacing(28); // the picture's place; mostrar() puts the picture in
    fila->addLayout(textos, 1);
    fila->addWidget(chevron);
    for (QWidget* hijo : {static_cast<QWidget*>(iglesia_), static_cast<QWidget*>(detalle_),
                          static_cast<QWidget*>(chevron)})
        hijo->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TarjetaIglesia::mostrar(QWidget* foto, const QString& iglesia, const QString& detalle) {
    auto* fila = static_cast<QHBoxLayout*>(layout());
    if (foto_) {
        fila->removeWidget(foto_);
        foto_->deleteLater();
    } else {
        delete fila->takeAt(0); // the spacer holding the picture's place
    }
    foto_ = foto ? foto : new IconoApp(28);
    foto_->setAttribute(Qt::WA_TransparentForMouseEvents);
    fila->insertWidget(0, foto_);
    iglesia_->setText(iglesia);
    detalle_->setText(detalle);
    updateGeometry();
    actualizarAyuda();
}

void TarjetaIglesia::actualizarAyuda() {
    // The labels let the mouse through to the card: the card carries their tooltip.
    const bool cortada = iglesia_->elidida() || detalle_->elidida();
    const QString ayuda =
        cortada ? textoAyuda(iglesia_->text() + QLatin1Char('\n') + detalle_->text()) : QString();
    if (toolTip() != ayuda) setToolTip(ayuda);
}

void TarjetaIglesia::resizeEvent(QResizeEvent* evento) {
    QToolButton::resizeEvent(evento);
    actualizarAyuda();
}

bool TarjetaIglesia::event(QEvent* evento) {
    if (evento->type() == QEvent::ToolTip) actualizarAyuda();
    return QToolButton::event(evento);
}

QString TarjetaIglesia::iglesia() const {
    return iglesia_->text();
}

QString TarjetaIglesia::detalle() const {
    return detalle_->text();
}

QSize TarjetaIglesia::sizeHint() const {
    return layout()->sizeHint();
}

QSize TarjetaIglesia::minimumSizeHint() const {
    return layout()->minimumSize();
}

void TarjetaIglesia::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fondo = Estilo::relleno(Estilo::Nivel::cuaternario, palette());
    fondo.setAlphaF(fondo.alphaF() * (isDown() ? 1.0 : 0.5));
    QPainterPath forma;
    forma.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(forma, fondo);
    if (hasFocus()) Estilo::pintarFoco(p, QRectF(rect()), 10, palette());
}

// ---------------------------------------------------------------------------------------------
// BarraLateral

BarraLateral::BarraLateral(Store& store, std::function<void()> alElegir, QWidget* padre)
    : QWidget(padre)
    , store_(store)
    , alElegir_(std::move(alElegir))
    , encabezadoEquipos_(encabezado(QStringLiteral("Mis equipos")))
    , listaEquipos_(new QVBoxLayout)
    , tarjeta_(new TarjetaIglesia)
    , menu_(new QMenu(this)) {
    setObjectName(QStringLiteral("barraLateral"));

    auto* lista = new QWidget;
    auto* columna = new QVBoxLayout(lista);
    columna->setContentsMargins(10, 8, 10, 8);
    columna->setSpacing(0);
    QLabel* titulo = etiquetaPlana(QStringLiteral("Velkaro Music"));
    titulo->setObjectName(QStringLiteral("tituloBarraLateral"));
    titulo->setFont(Estilo::fuente(Estilo::Texto::headline));
    titulo->setContentsMargins(8, 4, 8, 6);
    columna->addWidget(titulo);

    const auto agregar = [&](Seccion seccion) {
        const QString simboloSeccion = simbolo(seccion);
        auto* fila = new FilaBarra(nombre(seccion), [simboloSeccion](QPainter& p, const QRectF& r) {
            const qreal escala = p.device() ? p.device()->devicePixelRatioF() : 1.0;
            p.drawPixmap(r.topLeft(),
                         pixmapSimbolo(simboloSeccion, int(r.width()), colorVelkaro(), escala));
        });
        fila->setObjectName(QStringLiteral("fila-") + crudo(seccion));
        connect(fila, &FilaBarra::clicked, this, [this, seccion] {
            store_.setSeccion(seccion); // the section's stack stays as it was left
            if (alElegir_) alElegir_();
        });
        connect(fila, &FilaBarra::flecha, this,
                [this, fila](int tecla) { moverDesde(fila, tecla); });
        filas_.insert(seccion, fila);
        columna->addWidget(fila);
    };
    agregar(Seccion::inicio);
    agregar(Seccion::eventos);
    agregar(Seccion::calendario);
    columna->addWidget(encabezado(QStringLiteral("Biblioteca")));
    agregar(Seccion::canciones);
    columna->addWidget(encabezado(QStringLiteral("Iglesia")));
    agregar(Seccion::equipos);
    agregar(Seccion::personas);
    columna->addWidget(encabezadoEquipos_);
    listaEquipos_->setContentsMargins(0, 0, 0, 0);
    listaEquipos_->setSpacing(0);
    columna->addLayout(listaEquipos_);
    columna->addStretch(1);

    auto* desplazable = new QScrollArea;
    desplazable->setWidget(lista);
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    // The rows are the Tab stops; the area would be one more that shows nothing.
    desplazable->setFocusPolicy(Qt::NoFocus);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desplazable->viewport()->setAutoFillBackground(false);
    lista->setAutoFillBackground(false);

    auto* diseno = new QVBoxLayout(this);
    diseno->setContentsMargins(0, 0, 0, 0);
    diseno->setSpacing(0);
    diseno->addWidget(desplazable, 1);
    // The updater's notice sits right above the church card; in nada it takes no space.
    diseno->addWidget(new AvisoActualizacion(Actualizaciones::compartidas()));
    auto* pie = new QVBoxLayout;
    pie->setContentsMargins(10, 10, 10, 10);
    pie->setSpacing(6);
    pie->addWidget(crearGuardando(store_));
    pie->addWidget(tarjeta_);
    diseno->addLayout(pie);

    // The menu is rebuilt from the store each time it opens. It pops up without a nested
    // event loop, so its actions may end this sidebar's life safely.
    connect(menu_, &QMenu::aboutToShow, this, [this] { construirMenu(menu_); });
    connect(tarjeta_, &QToolButton::clicked, this, &BarraLateral::abrirMenu);

    connect(&store_, &Store::seccionCambiada, this, &BarraLateral::actualizarActivas);
    connect(&store_, &Store::rutasCambiadas, this, &BarraLateral::actualizarActivas);
    connect(&store_, &Store::datosCambiados, this, [this] { refresco_.pedir(); });
    refrescar();
}

QList<FilaBarra*> BarraLateral::filasEnOrden() const {
    QList<FilaBarra*> lista;
    for (const Seccion seccion : {Seccion::inicio, Seccion::eventos, Seccion::calendario,
                                  Seccion::canciones, Seccion::equipos, Seccion::personas})
        if (FilaBarra* fila = filas_.value(seccion)) lista.append(fila);
    lista.append(filasEquipo_);
    return lista;
}

void BarraLateral::moverDesde(FilaBarra* fila, int tecla) {
    const QList<FilaBarra*> lista = filasEnOrden();
    const qsizetype i = lista.indexOf(fila);
    qsizetype j = i + (tecla == Qt::Key_Down ? 1 : -1);
    if (tecla == Qt::Key_Home) j = 0;
    if (tecla == Qt::Key_End) j = lista.size() - 1;
    if (i < 0 || j < 0 || j >= lista.size() || j == i) return;
    FilaBarra* siguiente = lista[j];
    siguiente->setFocus(Qt::OtherFocusReason);
    siguiente->click();
}

void BarraLateral::refrescar() {
    actualizarDatos();
    actualizarActivas();
}

bool BarraLateral::esMiEquipo(const std::optional<Destino>& destino) const {
    if (!destino || destino->caso != Destino::Caso::equipo) return false;
    const QList<Equipo> mios = equipos(store_, store_.datos().yo);
    return std::any_of(mios.begin(), mios.end(),
                       [&](const Equipo& equipo) { return equipo.id == destino->id; });
}

void BarraLateral::actualizarActivas() {
    const std::optional<Seccion> seccion = store_.seccion();
    const QList<Destino> rutaEquipos = store_.ruta(Seccion::equipos);
    const std::optional<Destino> ultimo =
        rutaEquipos.isEmpty() ? std::nullopt : std::optional<Destino>(rutaEquipos.last());
    for (auto it = filas_.cbegin(); it != filas_.cend(); ++it) {
        bool activa = seccion == it.key();
        if (it.key() == Seccion::equipos) activa = activa && !esMiEquipo(ultimo);
        it.value()->setActiva(activa);
    }
    for (qsizetype i = 0; i < filasEquipo_.size(); ++i)
        filasEquipo_[i]->setActiva(seccion == Seccion::equipos && ultimo &&
                                   *ultimo == Destino::aEquipo(idsEquipo_[i]));
}

void BarraLateral::actualizarDatos() {
    const qsizetype esperando = porConfirmar(store_).size();
    filas_.value(Seccion::inicio)
        ->setInsignia(esperando >= 1 ? QString::number(esperando) : QString());
    reconstruirEquipos();

    const std::optional<Miembro> yo = ::yo(store_);
    QWidget* foto = nullptr;
    if (yo && yo->fotoRuta) foto = new Avatar(yo, 28);
    const QString detalle = yo ? yo->nombre + QStringLiteral(" · ") + nombre(yo->rol) : QString();
    tarjeta_->mostrar(foto, store_.datos().iglesia.nombre, detalle);
}

void BarraLateral::reconstruirEquipos() {
    const QList<Equipo> mios = equipos(store_, store_.datos().yo);
    // Runs queued after a data change, never inside a row's own click.
    for (FilaBarra* fila : std::as_const(filasEquipo_)) {
        listaEquipos_->removeWidget(fila);
        fila->hide();
        fila->deleteLater();
    }
    filasEquipo_.clear();
    idsEquipo_.clear();
    for (const Equipo& equipo : mios) {
        auto* fila = new FilaBarra(equipo.nombre, [equipo](QPainter& p, const QRectF& r) {
            IconoEquipo::pintar(p, r, equipo);
        });
        fila->setObjectName(QStringLiteral("equipo-") + equipo.id);
        const QString id = equipo.id;
        connect(fila, &FilaBarra::clicked, this, [this, id] {
            ir(store_, Destino::aEquipo(id), Seccion::equipos);
            if (alElegir_) alElegir_();
        });
        connect(fila, &FilaBarra::flecha, this,
                [this, fila](int tecla) { moverDesde(fila, tecla); });
        listaEquipos_->addWidget(fila);
        filasEquipo_.append(fila);
        idsEquipo_.append(id);
    }
    // New rows join the focus chain at its end, after the notice and the church card below
    // them: Tab takes them where they are seen, right after "Personas".
    QWidget* anterior = filas_.value(Seccion::personas);
    for (FilaBarra* fila : std::as_const(filasEquipo_)) {
        QWidget::setTabOrder(anterior, fila);
        anterior = fila;
    }
    encabezadoEquipos_->setVisible(!mios.isEmpty());
}

void BarraLateral::construirMenu(QMenu* menu) {
    menu->clear();
    const QList<Iglesia>& iglesias = store_.iglesias();
    if (iglesias.size() >= 2) {
        QAction* titulo = menu->addAction(QStringLiteral("Cambiar de iglesia"));
        titulo->setEnabled(false);
        for (const Iglesia& iglesia : iglesias) {
            if (store_.pendientes().contains(iglesia.id)) continue;
            QAction* elegir = menu->addAction(textoMenu(iglesia.nombre));
            elegir->setObjectName(QStringLiteral("iglesia-") + iglesia.id);
            elegir->setData(iglesia.id);
            const QString id = iglesia.id;
            connect(elegir, &QAction::triggered, &store_,
                    [this, id] { elegirIglesiaEnFondo(store_, id); });
        }
        menu->addSeparator();
    }
    if (const std::optional<Miembro> yo = ::yo(store_)) {
        QAction* perfil = menu->addAction(iconoSimbolo(QStringLiteral("person.crop.circle")),
                                          QStringLiteral("Mi perfil"));
        perfil->setObjectName(QStringLiteral("miPerfil"));
        const QString id = yo->id;
        connect(perfil, &QAction::triggered, this, [this, id] {
            ir(store_, Destino::aPersona(id), Seccion::personas);
            if (alElegir_) alElegir_();
        });
    }
    if (store_.servidor()) {
        menu->addSeparator();
        QAction* unirme = menu->addAction(iconoSimbolo(QStringLiteral("plus")),
                                          QStringLiteral("Unirme a otra iglesia…"));
        unirme->setObjectName(QStringLiteral("unirme"));
        connect(unirme, &QAction::triggered, &store_,
                [this] { store_.setFase(Store::Fase::sinIglesia); });
        QAction* salir =
            menu->addAction(iconoSimbolo(QStringLiteral("rectangle.portrait.and.arrow.right")),
                            QStringLiteral("Cerrar sesión"));
        salir->setObjectName(QStringLiteral("cerrarSesion"));
        connect(salir, &QAction::triggered, &store_, [this] { cerrarSesionEnFondo(store_); });
    }
}

void BarraLateral::abrirMenu() {
    // Above the card, which sits at the foot of the window; popup() returns at once.
    construirMenu(menu_);
    const QSize tamano = menu_->sizeHint();
    menu_->popup(tarjeta_->mapToGlobal(QPoint(0, -tamano.height() - 4)));
}
