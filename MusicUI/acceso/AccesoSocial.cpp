/*
 * Shows the sign-in buttons for Apple and Google, runs the one clicked, and shows a waiting dialog
 * while the browser has the user's attention. The block starts hidden, and the providers the
 * server reports decide which buttons appear. A click goes through trabajar, which marks the block
 * busy, to a coroutine that awaits the server and then hands the user to Store::entrar. That last
 * step can destroy the block, so the coroutines hold guarded pointers and check them after each
 * wait before touching members. Colours are set apart from construction, so a palette change can
 * apply them again.
 */
#include "MusicUI/acceso/AccesoSocial.h"

#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Lanzador.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr int anchoFila = 320;

// Shared by the first arc and the crossbar of the logo, so the two join without a visible seam.
QColor azulG() {
    return QColor::fromRgbF(0.26f, 0.52f, 0.96f);
}

// A 320 × 40 capsule button holding a symbol widget and a text; AccesoSocial::colorear paints
// it.
QPushButton* capsula(QWidget* icono, int espacio, const QString& texto, QWidget* padre) {
    // The button's own text stays empty: the symbol and the label are child widgets, centred by a
    // stretch at each end. The symbol may arrive without a parent, as the button takes it over
    // here.
    auto* b = new QPushButton(padre);
    b->setFixedSize(anchoFila, 40);
    b->setCursor(Qt::PointingHandCursor);
    auto* fila = new QHBoxLayout(b);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(espacio);
    fila->addStretch(1);
    icono->setParent(b);
    // The object names are lookup keys: pintarCapsula finds the label by "texto" and colorear
    // finds the Apple symbol by "simbolo". Renaming one here alone would make those lookups return
    // null.
    icono->setObjectName(u"simbolo"_s);
    // Clicks on the symbol or the label must fall through to the button beneath.
    icono->setAttribute(Qt::WA_TransparentForMouseEvents);
    fila->addWidget(icono, 0, Qt::AlignVCenter);
    QLabel* l = etiquetaPlana(texto, b);
    l->setObjectName(u"texto"_s);
    l->setFont(Estilo::fuente(15, QFont::Medium));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    fila->addWidget(l, 0, Qt::AlignVCenter);
    fila->addStretch(1);
    return b;
}

void pintarCapsula(QPushButton* b, const QColor& fondo, const QColor& tinta, const QString& borde) {
    // The ring runs along the capsule's edge, beside its own fill: a white capsule on a dark
    // window takes the ring of a light scheme, which reads on white and on the dark window. Set
    // again with each change of the palette (AccesoSocial::colorear).
    QPalette alrededor = b->palette();
    // Only this copy of the palette changes; it serves to build the focus rule, and the button
    // keeps its own.
    for (const auto rol : {QPalette::Window, QPalette::Base, QPalette::Button})
        alrededor.setColor(rol, fondo);
    // The radius of 20 is half the fixed height of 40, which makes the ends round. The disabled
    // rule repeats the fill, so a busy button keeps its colour.
    b->setStyleSheet(u"QPushButton { background: %1; border: %2; border-radius: 20px; }"
                     "QPushButton:disabled { background: %1; }"_s.arg(fondo.name(), borde) +
                     Estilo::reglaFoco(u"QPushButton"_s, alrededor));
    Estilo::colorear(b->findChild<QLabel*>(u"texto"_s), tinta);
}

} // namespace

// --- LogoG ------------------------------------------------------------------------------------

LogoG::LogoG(QWidget* padre)
    : QWidget(padre) {
    setFixedSize(15, 15);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Draws in any rectangle, using the largest centred circle that fits, and restores the painter's
// state afterwards.
void LogoG::pintar(QPainter& p, const QRectF& rect) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect.center();
    const qreal r = qMin(rect.width(), rect.height()) / 2;
    const qreal t = 0.38 * r;
    // A pen stroke is centred on its path, so the radius shrinks by half the stroke to keep the
    // outer edge at r. For a 15 px box: r = 7.5, t = 2.85, anillo = 6.075, and 6.075 + 1.425 gives
    // 7.5 again.
    const qreal anillo = r - t / 2;
    const QRectF caja(c.x() - anillo, c.y() - anillo, 2 * anillo, 2 * anillo);
    // Angles grow clockwise on screen (y down); Qt's grow counter-clockwise, in 1/16 degree.
    struct Arco {
        QColor color;
        qreal desde, hasta;
    };
    const Arco arcos[] = {
        {azulG(), -40, 45},
        {QColor::fromRgbF(0.2f, 0.66f, 0.33f), 45, 135},
        {QColor::fromRgbF(0.98f, 0.74f, 0.02f), 135, 210},
        {QColor::fromRgbF(0.92f, 0.26f, 0.21f), 210, 320},
    };
    for (const Arco& a : arcos) {
        QPen pluma(a.color, t, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pluma.setMiterLimit(10);
        p.setPen(pluma);
        p.setBrush(Qt::NoBrush);
        // Both signs flip to turn clockwise degrees into Qt's. The first arc, -40 to 45, starts at
        // 640 (40° above the right-hand side) and spans -1360, which is 85° clockwise.
        p.drawArc(caja, qRound(-a.desde * 16), qRound(-(a.hasta - a.desde) * 16));
    }
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(c.x(), c.y() - t / 2, r, t), azulG());
    p.restore();
}

void LogoG::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintar(p, QRectF(rect()));
}

// --- AccesoSocial -----------------------------------------------------------------------------

AccesoSocial::AccesoSocial(Store& store, QWidget* padre)
    : QWidget(padre)
    , store_(&store) {
    setObjectName(u"accesoSocial"_s);
    // Done before any button exists, so a web sign-in started from here finds the presenter's
    // factory in place.
    EsperaNavegador::instalar();
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(10);

    separador_ = new QWidget(this);
    separador_->setFixedWidth(anchoFila);
    auto* fila = new QHBoxLayout(separador_);
    fila->setContentsMargins(0, 0, 0, 0);
    const auto regla = [this] {
        auto* f = new QFrame(separador_);
        f->setObjectName(u"regla"_s);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Plain);
        return f;
    };
    fila->addWidget(regla(), 1);
    QLabel* o = etiquetaPlana(u"o"_s, separador_);
    o->setObjectName(u"o"_s);
    o->setFont(Estilo::fuente(Estilo::Texto::caption));
    fila->addWidget(o);
    fila->addWidget(regla(), 1);
    capa->addWidget(separador_, 0, Qt::AlignHCenter);

    apple_ = capsula(new QLabel, 6, u"Continuar con Apple"_s, this);
    apple_->setObjectName(u"apple"_s);
    connect(apple_, &QPushButton::clicked, this,
            [this] { trabajar([](Servidor& s) { return s.iniciarConAppleWeb(); }); });
    capa->addWidget(apple_, 0, Qt::AlignHCenter);

    google_ = capsula(new LogoG, 7, u"Continuar con Google"_s, this);
    google_->setObjectName(u"google"_s);
    connect(google_, &QPushButton::clicked, this,
            [this] { trabajar([](Servidor& s) { return s.iniciarConGoogle(); }); });
    capa->addWidget(google_, 0, Qt::AlignHCenter);
    // A browser that could not be opened ends the wait at once, and says so.
    connect(&Lanzador::instancia(), &Lanzador::noAbrio, this, [this] {
        // Lanzador is shared, so a failure reported while this block is idle belongs to something
        // else. The flag is set before cancelling because tarea reads it once the cancelled wait
        // ends.
        if (!trabajando_) return;
        sinNavegador_ = true;
        VentanaWeb::cancelarActiva();
    });
    colorear();
    // No providers are known yet, so this first call hides the whole block until pedirProveedores
    // has its answer.
    actualizar();
    // Every block asks anew: the sign-in screen makes a new one each time it shows it.
    pedirProveedores();
}

void AccesoSocial::colorear() {
    const bool oscuro = Estilo::oscuro(palette());
    for (QFrame* regla : separador_->findChildren<QFrame*>(u"regla"_s))
        regla->setStyleSheet(u"color: %1;"_s.arg(
            Estilo::color(Estilo::Nivel::cuaternario, palette()).name(QColor::HexArgb)));
    Estilo::colorear(separador_->findChild<QLabel*>(u"o"_s),
                     Estilo::color(Estilo::Nivel::secundario, palette()));
    // The Apple symbol takes the colour of the button's text.
    const QColor tintaApple = oscuro ? Qt::black : Qt::white;
    pintarCapsula(apple_, oscuro ? Qt::white : Qt::black, tintaApple, u"none"_s);
    // Only the Apple symbol is rendered again, since LogoG paints its own fixed colours.
    apple_->findChild<QLabel*>(u"simbolo"_s)
        ->setPixmap(pixmapSimbolo(u"apple.logo"_s, 15, tintaApple, devicePixelRatioF()));
    // This capsule stays white in both appearances, so in the dark one its text is fixed to black
    // instead of following the palette.
    pintarCapsula(google_, Qt::white,
                  oscuro ? QColor(Qt::black) : Estilo::color(Estilo::Nivel::primario, palette()),
                  u"1px solid rgba(0, 0, 0, 0.18)"_s);
}

void AccesoSocial::changeEvent(QEvent* evento) {
    QWidget::changeEvent(evento);
    // Light and dark appearance swap the capsules' colours and the separator's.
    if (evento->type() == QEvent::PaletteChange) colorear();
}

bool AccesoSocial::appleDisponible() {
    // The native button needs an application bundle with the Sign in with Apple entitlement;
    // builds for this platform have no such bundle.
    return false;
}

QString AccesoSocial::nonceAleatorio() {
    static const QString alfabeto =
        u"0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._"_s;
    // The alphabet has 64 characters, which divides 2^32 exactly, so limite is the full maximum
    // and no draw is rejected. With 10 characters it would be 4294967289, and the six values above
    // it would be redrawn.
    const quint32 n = static_cast<quint32>(alfabeto.size());
    // Draws in the uneven top remainder are thrown away, so every character is equally likely.
    const quint32 limite =
        std::numeric_limits<quint32>::max() - (std::numeric_limits<quint32>::max() % n + 1) % n;
    QString nonce;
    while (nonce.size() < 32) {
        const quint32 x = QRandomGenerator::system()->generate();
        if (x > limite) continue;
        nonce += alfabeto.at(x % n);
    }
    return nonce;
}

// Hashes the UTF-8 bytes and returns 64 lowercase hexadecimal digits.
QString AccesoSocial::sha256(const QString& texto) {
    return QString::fromLatin1(
        QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<> AccesoSocial::pedirProveedores() {
    // Without a store or a gateway the provider set stays empty and the block remains hidden.
    if (!store_ || !store_->servidor()) co_return;
    const QPointer<AccesoSocial> vivo(this);
    // Never throws.
    const QSet<QString> encendidos = co_await store_->servidor()->proveedoresDisponibles();
    if (!vivo) co_return;
    // Keeps just the providers that have a button here; others the server reports are ignored.
    proveedores_ = encendidos & QSet<QString>{u"apple"_s, u"google"_s};
    actualizar();
    emit proveedoresCambiados();
}

// Does not test trabajando_ itself: actualizar disables both buttons, which keeps a second click
// from starting another sign-in. The busy state is set before tarea because the coroutine starts
// running at once and clears it when done.
void AccesoSocial::trabajar(Operacion operacion) {
    if (!store_ || !store_->servidor()) return;
    trabajando_ = true;
    sinNavegador_ = false;
    emit errorCambiado(std::nullopt);
    actualizar();
    tarea(std::move(operacion));
}

QCoro::Task<> AccesoSocial::tarea(Operacion operacion) {
    // A successful sign-in ends the sign-in screen, and this block with it, while the store
    // chooses the church.
    const QPointer<AccesoSocial> vivo(this);
    const QPointer<Store> store = store_;
    // Both stay empty after a cancellation, which is how a cancelled sign-in differs from a failed
    // one.
    std::optional<QString> usuario;
    std::optional<QString> fallo;
    try {
        usuario = co_await operacion(*store->servidor());
    } catch (const std::exception& e) {
        if (tipoError(e) != TipoError::cancelado) fallo = descripcion(e);
    } catch (...) {
        fallo = descripcion(std::current_exception());
    }
    // Uses the local pointer and runs before the check on vivo, so the user is still entered if
    // this block has gone.
    if (usuario && store) co_await store->entrar(*usuario);
    if (!vivo) co_return;
    trabajando_ = false;
    // A cancellation by the user ends silently; one caused by a browser that did not open gets a
    // message.
    if (!usuario && !fallo && sinNavegador_) fallo = Lanzador::mensajeSinNavegador();
    actualizar();
    if (fallo) emit errorCambiado(fallo);
}

// Brings visibility and enabled state in line with proveedores_ and trabajando_. It emits
// trabajandoCambiado on every call, even when only the providers changed.
void AccesoSocial::actualizar() {
    const bool conApple = proveedores_.contains(u"apple"_s);
    const bool conGoogle = proveedores_.contains(u"google"_s);
    // Without providers the block takes no room at all.
    setVisible(conApple || conGoogle);
    separador_->setVisible(conApple || conGoogle);
    apple_->setVisible(conApple);
    google_->setVisible(conGoogle);
    apple_->setEnabled(!trabajando_);
    google_->setEnabled(!trabajando_);
    emit trabajandoCambiado();
}

// --- EsperaNavegador --------------------------------------------------------------------------

EsperaNavegador::~EsperaNavegador() {
    cerrar();
}

// The address is not used, as the dialog only tells the user to continue in the browser. Any
// earlier dialog is closed first, so one presenter has at most one open.
void EsperaNavegador::mostrar(const QUrl&, std::function<void()> cancelar) {
    cerrar();
    QWidget* ventana = QApplication::activeWindow();
    auto* d = new QDialog(ventana);
    d->setObjectName(u"esperaNavegador"_s);
    d->setWindowTitle(u"Iniciar sesión"_s);
    // With no active window there is no parent to block, so the dialog blocks the whole
    // application.
    d->setWindowModality(ventana ? Qt::WindowModal : Qt::ApplicationModal);
    auto* capa = new QVBoxLayout(d);
    capa->setContentsMargins(24, 20, 24, 20);
    capa->setSpacing(14);
    QLabel* texto = etiquetaPlana(
        u"Continúa en tu navegador para terminar de iniciar sesión.\nEsta ventana se cerrará sola."_s,
        d);
    texto->setAlignment(Qt::AlignHCenter);
    capa->addWidget(texto);
    auto* boton = new QPushButton(u"Cancelar"_s, d);
    boton->setObjectName(u"cancelar"_s);
    capa->addWidget(boton, 0, Qt::AlignHCenter);
    // Cancelling ends the sign-in, which closes this presenter from inside the click.
    QObject::connect(boton, &QPushButton::clicked, d, [cancelar] {
        if (cancelar) cancelar();
    });
    // Dismissing the dialog, for example with Escape, counts as cancelling too.
    QObject::connect(d, &QDialog::rejected, d, [cancelar] {
        if (cancelar) cancelar();
    });
    dialogo_ = d;
    d->open();
}

// Can be called repeatedly. The member is cleared first, so a nested call returns at once, and
// signals are blocked so that closing cannot run cancelar through rejected. Deletion is deferred
// because this may run inside the click of the dialog's own button.
void EsperaNavegador::cerrar() {
    if (!dialogo_) return;
    QDialog* d = dialogo_;
    dialogo_ = nullptr;
    d->blockSignals(true);
    d->hide();
    d->deleteLater();
}

// The factory makes a new presenter each time and passes its ownership to the caller, so
// installing it again for another block does no more than register the same behaviour.
void EsperaNavegador::instalar() {
    VentanaWeb::usarFabrica([] { return std::make_unique<EsperaNavegador>(); });
}
