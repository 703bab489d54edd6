/*
 * Builds the home screen from the store and keeps it in step with it. The page's constructor lays
 * out the fixed blocks once; a store change then goes through programar() to a queued
 * reconstruir(), which refills the three lists and sets the Tab order last. Confirmation and
 * announcement cards are reused by key through reponer(), while the service rows are built from
 * nothing each time. Clicks leave as navigation or answers to the store, and what they change
 * comes back through the same signal.
 */
#include "MusicUI/inicio/Inicio.h"

#include "MusicCore/Calendario.h"
#include "MusicStore/Anuncios.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Botones.h"
#include "MusicUI/componentes/CapaDeItems.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Divisor.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FilaInstancia.h"
#include "MusicUI/componentes/FlowLayout.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/inicio/Anuncios.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

// The layout is installed on `padre`, which then owns it. That is also how reponer() finds the
// parent for new cards, through lista->parentWidget().
QVBoxLayout* columna(QWidget* padre, int espacio) {
    auto* c = new QVBoxLayout(padre);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(espacio);
    return c;
}

QLabel* textoVacio(const QString& texto, QWidget* padre) {
    auto* e = etiquetaAjustada(texto, padre);
    Estilo::colorear(e, Estilo::Nivel::secundario);
    return e;
}

// The widgets of one type in a layout, in order.
template <typename W> QList<W*> widgetsDe(const QLayout* lista) {
    QList<W*> r;
    // Spacers and nested layouts have a null widget(), which qobject_cast passes on as null, so
    // they are skipped just like widgets of another type, such as the dividers between the service
    // rows.
    for (int i = 0; i < lista->count(); ++i)
        if (auto* w = qobject_cast<W*>(lista->itemAt(i)->widget())) r.append(w);
    return r;
}

// Lays out one widget per value, in order, reusing the shown widget of the same key when
// `vale` accepts it (it may refresh it); the others go with deleteLater.
template <typename W, typename T, typename Clave, typename Vale, typename Crear>
void reponer(QVBoxLayout* lista, QMap<QString, QPointer<W>>& mostrados, const QList<T>& valores,
             Clave clave, Vale vale, Crear crear) {
    // The old map is set aside so that each widget can be claimed once; whatever is still in it at
    // the end belongs to no current value. With A, B, C shown and the values C, A, D, the loop
    // takes C and A, builds D, and B is left over.
    QMap<QString, QPointer<W>> anteriores = std::move(mostrados);
    mostrados.clear();
    // Deleting a layout item does not delete its widget: the cards stay children of the parent and
    // can be added again in the new order.
    while (QLayoutItem* item = lista->takeAt(0))
        delete item;
    // deleteLater() keeps the widget alive until control returns to the event loop, which a button
    // that is still emitting needs. It is hidden at once, because outside the layout it would stay
    // painted at its old place.
    const auto quitar = [](W* w) {
        w->hide();
        w->deleteLater();
    };
    for (const T& valor : valores) {
        // Keys must be unique within `valores`, since the map holds one widget for each.
        const QString k = clave(valor);
        // take() gives null both for a new key and for a widget destroyed elsewhere, and either
        // way a new one is built.
        W* w = anteriores.take(k);
        if (w && !vale(w, valor)) {
            quitar(w);
            w = nullptr;
        }
        if (!w) w = crear(valor, lista->parentWidget());
        lista->addWidget(w);
        // A child created after its parent became visible stays hidden until it is shown
        // explicitly.
        w->show();
        mostrados.insert(k, w);
    }
    for (const QPointer<W>& sobra : anteriores)
        if (sobra) quitar(sobra);
}

} // namespace

// Both arrangements share the same header and buttons and differ only in the outer layout. The
// roles label starts empty and is filled by actualizar() at the end, the same call that refreshes
// a reused card.
TarjetaConfirmar::TarjetaConfirmar(Store& store, const Instancia& instancia, bool compacto,
                                   QWidget* padre)
    : QFrame(padre)
    , store_(store)
    , instancia_(instancia) {
    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(14);
    cabecera->addWidget(new FechaMosaico(instancia_.fecha, store_.zona(), this));
    auto* textos = new QVBoxLayout;
    textos->setSpacing(3);
    auto* titulo = etiquetaAjustada(instancia_.evento.titulo, this);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setFont(Estilo::fuente(Estilo::Texto::headline));
    auto* cuando = etiquetaAjustada(this->cuando(), this);
    cuando->setObjectName(QStringLiteral("cuando"));
    cuando->setFont(Estilo::fuente(Estilo::Texto::subheadline));
    Estilo::colorear(cuando, Estilo::Nivel::secundario);
    roles_ = etiquetaAjustada(QString(), this);
    roles_->setObjectName(QStringLiteral("roles"));
    roles_->setFont(Estilo::fuente(Estilo::Texto::subheadline, QFont::Medium));
    Estilo::colorearSiguiendo(roles_, &Estilo::marca);
    textos->addWidget(titulo);
    textos->addWidget(cuando);
    textos->addWidget(roles_);
    cabecera->addLayout(textos, 1);

    // The answer goes straight to the store and the card does not change itself: it disappears
    // when the page rebuilds its list without this date.
    const BotonesRespuesta respuesta = botonesRespuesta(
        this, [this](Asignacion::Estado estado) { responder(store_, instancia_, estado); });
    noPuedo_ = respuesta.noPuedo;
    confirmar_ = respuesta.confirmar;

    auto* botones = new QHBoxLayout;
    botones->addWidget(noPuedo_);
    botones->addWidget(confirmar_);
    QBoxLayout* todo = nullptr;
    // Compact stacks the answers under the header and lets them share the full width. Otherwise
    // all goes in one row, where the header's stretch of 1 takes the spare width and keeps the
    // buttons at the right edge.
    if (compacto) {
        todo = new QVBoxLayout(this);
        todo->setSpacing(12);
        for (QPushButton* b : {noPuedo_, confirmar_})
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        todo->addLayout(cabecera);
        todo->addLayout(botones);
    } else {
        todo = new QHBoxLayout(this);
        todo->setSpacing(14);
        todo->addLayout(cabecera, 1);
        todo->addLayout(botones);
    }
    todo->setContentsMargins(14, 14, 14, 14);
    setObjectName(QStringLiteral("tarjetaConfirmar"));
    // A Tab stop of its own, opening the date as a click does: where the focus goes by itself
    // when the card before it is answered, rather than to this card's answers.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(instancia_.evento.titulo);
    setCursor(Qt::PointingHandCursor);
    // Children inherit the card's hand cursor, so the buttons set their own arrow to stand apart
    // from the clickable card.
    for (QPushButton* b : {noPuedo_, confirmar_})
        b->setCursor(Qt::ArrowCursor);
    actualizar();
}

// Only the roles are read again. Title and date are set once from instancia_, so a changed
// instance needs a new card, which reconstruirConfirmar() sees to.
void TarjetaConfirmar::actualizar() {
    roles_->setText(misRoles(store_, instancia_));
}

QString TarjetaConfirmar::roles() const {
    return roles_->text();
}

// Day and hour are both taken in the store's zone, so they agree even when the computer's own zone
// is already on another day.
QString TarjetaConfirmar::cuando() const {
    return diaLargo(instancia_.fecha, store_.zona()) + QStringLiteral(" · ") +
           horaCorta(instancia_.fecha, store_.zona());
}

void TarjetaConfirmar::mousePressEvent(QMouseEvent* evento) {
    // Accepted, so that the release comes back here.
    if (evento->button() == Qt::LeftButton) return evento->accept();
    QFrame::mousePressEvent(evento);
}

// Opens the date on release and only inside the card, so a press can still be called off by
// dragging out before letting go.
void TarjetaConfirmar::mouseReleaseEvent(QMouseEvent* evento) {
    // Buttons keep their own clicks; labels pass theirs up to here.
    if (evento->button() == Qt::LeftButton && rect().contains(evento->position().toPoint())) {
        evento->accept();
        ir(store_, Destino::aInstancia(instancia_));
        return;
    }
    QFrame::mouseReleaseEvent(evento);
}

void TarjetaConfirmar::keyPressEvent(QKeyEvent* evento) {
    const int tecla = evento->key();
    // Return and the keypad's Enter are different keys in Qt, so both are listed. Other keys go on
    // to QFrame, which lets the parents have them.
    if (tecla == Qt::Key_Space || tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
        evento->accept();
        ir(store_, Destino::aInstancia(instancia_));
        return;
    }
    QFrame::keyPressEvent(evento);
}

void TarjetaConfirmar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the centre of the 1-pixel border on pixel centres, so it
    // is sharp and not cut at the edge: a 200 by 80 card gets a box of 199 by 79 starting at 0.5,
    // 0.5.
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Estilo::fondo(Estilo::Nivel::secundario, palette()));
    p.drawRoundedRect(caja, 14, 14);
    QColor borde = colorNaranja();
    borde.setAlphaF(0.35);
    p.setPen(QPen(borde, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(caja, 14, 14);
    if (hasFocus()) Estilo::pintarFoco(p, caja, 14, palette());
}

// Sets up the parts that last as long as the page. The closing reconstruir() fills in texts, lists
// and visibility, so the page is complete before it is first shown.
VistaInicio::VistaInicio(Store& store, QWidget* padre)
    : Pagina(padre)
    , store_(store) {
    auto* contenido = new QWidget;
    auto* bloques = columna(contenido, 28);

    auto* saludo = new QWidget(contenido);
    auto* lineasSaludo = columna(saludo, 4);
    fecha_ = etiquetaPlana(QString(), saludo);
    fecha_->setFont(Estilo::fuente(Estilo::Texto::subheadline, QFont::Medium));
    Estilo::colorear(fecha_, Estilo::Nivel::secundario);
    saludo_ = etiquetaPlana(QString(), saludo);
    saludo_->setFont(Estilo::fuente(Estilo::Texto::largeTitle, QFont::Bold));
    lineasSaludo->addWidget(fecha_);
    lineasSaludo->addWidget(saludo_);
    bloques->addWidget(saludo);

    bloqueConfirmar_ = new QWidget(contenido);
    auto* confirmar = columna(bloqueConfirmar_, 12);
    encConfirmar_ = new Encabezado(QStringLiteral("Por confirmar"), QString(), bloqueConfirmar_);
    confirmar->addWidget(encConfirmar_);
    // The cards get a widget of their own, so that reponer() can empty that layout without
    // touching the heading, while hiding bloqueConfirmar_ hides both.
    auto* tarjetas = new QWidget(bloqueConfirmar_);
    listaConfirmar_ = columna(tarjetas, 12);
    confirmar->addWidget(tarjetas);
    bloques->addWidget(bloqueConfirmar_);

    auto* proximas = new QWidget(contenido);
    auto* lineasProximas = columna(proximas, 12);
    lineasProximas->addWidget(
        new Encabezado(QStringLiteral("Mis próximos servicios"), std::nullopt, proximas));
    sinProximas_ =
        textoVacio(QStringLiteral("No tienes nada asignado en los próximos dos meses."), proximas);
    lineasProximas->addWidget(sinProximas_);
    grupoProximas_ = new Redondeado(
        12, [](const QPalette& p) { return Estilo::fondo(Estilo::Nivel::secundario, p); },
        proximas);
    listaProximas_ = columna(grupoProximas_, 0);
    listaProximas_->setContentsMargins(0, 4, 0, 4);
    lineasProximas->addWidget(grupoProximas_);
    bloques->addWidget(proximas);

    bloqueAnuncios_ = new QWidget(contenido);
    auto* anuncios = columna(bloqueAnuncios_, 12);
    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(new Encabezado(QStringLiteral("Anuncios"), std::nullopt, bloqueAnuncios_),
                        1);
    botonNuevo_ = new QPushButton(iconoSimbolo(QStringLiteral("plus"), colorVelkaro()),
                                  QStringLiteral("Nuevo anuncio"), bloqueAnuncios_);
    botonNuevo_->setObjectName(QStringLiteral("nuevoAnuncio"));
    botonNuevo_->setFlat(true);
    botonNuevo_->setAutoDefault(false);
    botonNuevo_->setCursor(Qt::PointingHandCursor);
    Estilo::colorearSiguiendo(botonNuevo_, &Estilo::marca);
    connect(botonNuevo_, &QPushButton::clicked, this, &VistaInicio::abrirNuevoAnuncio);
    cabecera->addWidget(botonNuevo_);
    anuncios->addLayout(cabecera);
    sinAnuncios_ = textoVacio(
        QStringLiteral("Sin anuncios. Publica uno para toda la iglesia o para un equipo."),
        bloqueAnuncios_);
    anuncios->addWidget(sinAnuncios_);
    auto* cartas = new QWidget(bloqueAnuncios_);
    listaAnuncios_ = columna(cartas, 12);
    anuncios->addWidget(cartas);
    bloques->addWidget(bloqueAnuncios_);
    // Takes up the spare height, so the blocks keep to the top when there is little to show.
    bloques->addStretch(1);

    auto* margen = new MargenPagina(contenido, 760);
    auto* desplazable = areaDesplazable(margen, this);
    auto* todo = columna(this, 0);
    todo->addWidget(desplazable);

    // Queued: an answer removes its card while that card's button is still emitting.
    connect(&store_, &Store::datosCambiados, this, &VistaInicio::programar);
    reconstruir();
}

// The sheet is made with this page as its parent, and child widgets are destroyed after the page's
// own members. Its callback resets nuevoAnuncio_, so it is dropped here while both still exist.
VistaInicio::~VistaInicio() {
    if (hoja_) hoja_->setAlCerrar({});
}

QString VistaInicio::saludo(int hora, const std::optional<Miembro>& yo) {
    // Each limit belongs to the later greeting: 11 gives "Buenos días", 12 and 18 "Buenas tardes",
    // 19 "Buenas noches". The hours after midnight count as morning.
    const QString saludo = hora < 12   ? QStringLiteral("Buenos días")
                           : hora < 19 ? QStringLiteral("Buenas tardes")
                                       : QStringLiteral("Buenas noches");
    QString nombre;
    if (yo) {
        QString palabra;
        // Leading spaces are skipped and the first space after a letter ends the word, so "  Ana
        // María" gives "Ana". A name made only of spaces leaves the word empty, and the greeting
        // then ends in the comma and space.
        for (const QChar c : yo->nombre) {
            if (c.isSpace()) {
                if (!palabra.isEmpty()) break;
                continue;
            }
            palabra += c;
        }
        nombre = palabra;
    }
    return saludo + QStringLiteral(", ") + nombre;
}

QString VistaInicio::saludo() const {
    // The hour is that of the store's zone, not the computer's: 23:30 UTC is 17:30 in a zone six
    // hours behind, hence "Buenas tardes".
    return saludo(store_.ahora().toTimeZone(store_.zona()).time().hour(), yo(store_));
}

void VistaInicio::abrirNuevoAnuncio() {
    // hoja_ is a QPointer, so it turns null by itself once the sheet is destroyed and a new one
    // can be opened.
    if (hoja_) return;
    // nuevoAnuncio_ has a value from here until the sheet closes. It keeps the announcement as it
    // was at the start; the user's edits go to the sheet's own copy.
    nuevoAnuncio_ = anuncioNuevo(store_);
    hoja_ = new FormAnuncio(store_, *nuevoAnuncio_, true, this);
    hoja_->setAlCerrar([this] { nuevoAnuncio_.reset(); });
    hoja_->mostrar();
}

FormAnuncio* VistaInicio::hojaAnuncio() const {
    return hoja_;
}

QList<TarjetaConfirmar*> VistaInicio::tarjetas() const {
    return widgetsDe<TarjetaConfirmar>(listaConfirmar_);
}

QList<FilaInstancia*> VistaInicio::filas() const {
    return widgetsDe<FilaInstancia>(listaProximas_);
}

QList<TarjetaAnuncio*> VistaInicio::anuncios() const {
    return widgetsDe<TarjetaAnuncio>(listaAnuncios_);
}

int VistaInicio::divisores() const {
    int n = 0;
    // Rows and dividers share this layout, so the dividers are told apart by their object name.
    for (int i = 0; i < listaProximas_->count(); ++i)
        if (QWidget* w = listaProximas_->itemAt(i)->widget();
            w && w->objectName() == QLatin1String("divisor"))
            ++n;
    return n;
}

void VistaInicio::showEvent(QShowEvent* evento) {
    Pagina::showEvent(evento);
    // Spontaneous events come from the window system, as when a minimized window is restored, and
    // are not a return to this screen.
    if (evento->spontaneous()) return;
    // Made before it joined its window, the page could not order its stops then.
    ordenarTab();
    // The greeting and the date are as of the moment the screen comes back.
    fecha_->setText(diaLargo(store_.ahora(), store_.zona()));
    saludo_->setText(saludo());
    if (store_.hojaInicial() != QStringLiteral("anuncio")) return;
    // The request is cleared even when the screen goes away during the wait.
    QPointer<VistaInicio> vista(this);
    QPointer<Store> store(&store_);
    // The store, not the page, is the timer's context, so the request is still cleared after the
    // page is deleted, and the timer dies with the store. If the page is shown twice within the
    // 400 ms, two timers fire, and the second finds the sheet open and does nothing.
    QTimer::singleShot(std::chrono::milliseconds(400), &store_, [vista, store] {
        if (!store) return;
        store->setHojaInicial(std::nullopt);
        if (vista) vista->abrirNuevoAnuncio();
    });
}

void VistaInicio::programar() {
    refresco_.pedir();
}

void VistaInicio::reconstruir() {
    fecha_->setText(diaLargo(store_.ahora(), store_.zona()));
    saludo_->setText(saludo());
    reconstruirConfirmar();
    reconstruirProximas();
    reconstruirAnuncios();
    // Has to come last, as it reads the cards and rows from the layouts filled just above.
    ordenarTab();
}

void VistaInicio::ordenarTab() {
    // New cards and rows join the focus chain at its end, after "Nuevo anuncio" below them: Tab
    // takes them as they are seen, each card then its answers, the dates, then the button.
    QList<QWidget*> paradas;
    for (TarjetaConfirmar* t : tarjetas())
        paradas << t << t->botonNoPuedo() << t->botonConfirmar();
    for (FilaInstancia* f : filas())
        paradas << f;
    paradas << botonNuevo_;
    // setTabOrder() links two widgets at a time, so each stop is chained to the one before. One
    // card and two rows make six stops (card, its two answers, two dates, button) and five links;
    // with the button alone the loop does not run.
    for (qsizetype i = 1; i < paradas.size(); ++i)
        QWidget::setTabOrder(paradas.at(i - 1), paradas.at(i));
}

void VistaInicio::reconstruirConfirmar() {
    const QList<Instancia> lista = porConfirmar(store_);
    bloqueConfirmar_->setVisible(!lista.isEmpty());
    encConfirmar_->setDetalle(QString::number(lista.size()));

    // Cards are kept by date; one whose event changed is built anew.
    reponer<TarjetaConfirmar>(
        listaConfirmar_, tarjetas_, lista, [](const Instancia& i) { return i.id(); },
        [](TarjetaConfirmar* t, const Instancia& i) {
            // Returning false makes reponer() build a new card, because title and date are fixed
            // at construction. An equal instance keeps its card, but its roles are still read
            // again, since they come from the store and not from the instance.
            if (!(t->instancia() == i)) return false;
            t->actualizar();
            return true;
        },
        [this](const Instancia& i, QWidget* padre) {
            return new TarjetaConfirmar(store_, i, false, padre);
        });
}

void VistaInicio::reconstruirProximas() {
    // Emptied first, because the count() test below relies on it to recognise the first row.
    vaciarCapa(listaProximas_);
    // At most six services are shown; mid() returns a shorter list whole.
    const QList<Instancia> lista = misProximas(store_).mid(0, 6);
    sinProximas_->setVisible(lista.isEmpty());
    grupoProximas_->setVisible(!lista.isEmpty());
    for (const Instancia& i : lista) {
        // A divider goes before every row but the first, so three rows make five items, and
        // divisores() then gives 2.
        if (listaProximas_->count() > 0) listaProximas_->addWidget(new Divisor(66, grupoProximas_));
        auto* fila = new FilaInstancia(store_, i, true, false, grupoProximas_);
        // The instance is captured by value, since `lista` is gone by the time the row is pressed.
        connect(fila, &FilaInstancia::pulsada, this,
                [this, i] { ir(store_, Destino::aInstancia(i)); });
        listaProximas_->addWidget(fila);
    }
}

void VistaInicio::reconstruirAnuncios() {
    const QList<Anuncio> lista = anunciosParaMi(store_);
    const bool dirige = puedeAnunciar(store_);
    // Whoever may announce sees the block even when it is empty, to reach the button; other
    // members see it only when there is something to read.
    bloqueAnuncios_->setVisible(!lista.isEmpty() || dirige);
    botonNuevo_->setVisible(dirige);
    // In practice only those who may announce read this text, which invites them to publish: for
    // the rest the whole block is hidden when the list is empty.
    sinAnuncios_->setVisible(lista.isEmpty());

    // Cards are kept by announcement while it is unchanged.
    reponer<TarjetaAnuncio>(
        listaAnuncios_, anunciosMostrados_, lista, [](const Anuncio& a) { return a.id; },
        [](TarjetaAnuncio* t, const Anuncio& a) { return t->anuncio() == a; },
        [this](const Anuncio& a, QWidget* padre) {
            return new TarjetaAnuncio(store_, a, false, padre);
        });
}
