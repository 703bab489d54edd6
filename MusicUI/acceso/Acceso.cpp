/*
 * Runs the two screens a person passes through before working in a church: signing in, and joining
 * or creating a church. The sign-in screen keeps one set of fields for five modes, and the mode
 * decides which of them show. On both screens the handlers check the input, set a busy flag and
 * start a coroutine that calls the server and then hands the result to the store. State lives in
 * members, and actualizar copies it to the widgets after each change. Nobody awaits the coroutines
 * and a screen can end while one waits, so they hold QPointers and test them after waiting.
 */
#include "MusicUI/acceso/Acceso.h"

#include "MusicCore/Texto.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"
#include "MusicStore/Solicitudes.h"
#include "MusicStore/Store.h"
#include "MusicStore/TareasStore.h"
#include "MusicUI/acceso/AccesoSocial.h"
#include "MusicUI/componentes/ContrasenaNueva.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/IconoApp.h"
#include "MusicUI/componentes/Iconos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <chrono>
#include <functional>

using namespace Qt::StringLiterals;
using Estilo::css;
using Estilo::Nivel;
using Estilo::Texto;

namespace {

// Widths in pixels: anchoForm for the sign-in fields, message lines and main button, anchoTarjeta
// for the cards, the note and the error line of the church screen.
constexpr int anchoForm = 320;
constexpr int anchoTarjeta = 420;

// The class name becomes the style-sheet selector, so it has to match the widget's type. The
// callback captures it as a bare pointer, which is fine for the string literals passed here but
// would dangle with a temporary buffer.
void estiloCampo(QWidget* campo, const char* clase) {
    // Focused, the outline turns into the focus ring, one pixel thicker: the padding gives way.
    Estilo::hojaSiguiendo(campo, [clase](const QPalette& p) {
        // Padding and border add up to the same in both states, 9 + 1 = 8 + 2 vertically and 12 +
        // 1 = 11 + 2 horizontally, so the text does not move when the field gains focus.
        return u"%1 { padding: 9px 12px; background: %2; border: 1px solid %3; "
               "border-radius: 9px; }"
               "%1:focus { padding: 8px 11px; border: 2px solid %4; }"_s.arg(
                   QLatin1String(clase), css(Estilo::fondo(Nivel::secundario, p)),
                   css(Estilo::color(Nivel::cuaternario, p)), Estilo::colorFoco(p).name());
    });
}

QLabel* etiqueta(const QString& texto, const QFont& fuente, QWidget* padre) {
    QLabel* l = etiquetaPlana(texto, padre);
    l->setFont(fuente);
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    return l;
}

// A block of a fixed width centred in a page's column. A column asks a centred item's height
// for the column's whole width, which cuts a text that wraps at the block's narrower width;
// in a row of its own between two stretches it is asked for its own width.
void alCentro(QBoxLayout* columna, QWidget* bloque) {
    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addStretch(1);
    fila->addWidget(bloque);
    fila->addStretch(1);
    columna->addLayout(fila);
}

// The labels arrive with the page as their parent; adding them to this layout moves them into the
// new block.
QWidget* encabezado(QLabel* titulo, QLabel* subtitulo, QWidget* padre) {
    auto* w = new QWidget(padre);
    auto* capa = new QVBoxLayout(w);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(6);
    titulo->setFont(Estilo::fuente(Texto::largeTitle, QFont::Bold));
    // Undoes the wrapping that etiqueta turned on: a subtitle breaks just where its text has a
    // newline, and the block is as wide as its longest line.
    subtitulo->setWordWrap(false);
    Estilo::colorear(subtitulo, Nivel::secundario);
    capa->addWidget(titulo, 0, Qt::AlignHCenter);
    capa->addWidget(subtitulo, 0, Qt::AlignHCenter);
    return w;
}

// A scroll area whose page lets the parent's background show through. Nothing of it fills its
// background (no style sheet: one here would send the whole page through Qt's style-sheet
// engine, which made the sign-in screen slow to build).
QScrollArea* areaTransparente(QWidget* padre, QWidget* pagina) {
    auto* area = new QScrollArea(padre);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus); // the fields and buttons are the Tab stops
    area->setWidgetResizable(true);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    // The scroll area takes ownership of the page, which is why both constructors create it
    // without a parent.
    area->setWidget(pagina);
    // After setWidget, which turns the page's own fill on.
    pagina->setAutoFillBackground(false);
    return area;
}

// A headline row with a symbol in front.
QWidget* rotulo(const QString& simbolo, const QString& texto, const QFont& fuente,
                const Estilo::Tinta& tinta, QWidget* padre) {
    auto* w = new QWidget(padre);
    auto* fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(6);
    auto* icono = new QLabel(w);
    // The symbol is as tall as one line of the text. Together with the top alignment below, this
    // keeps it beside the first line when the text wraps.
    const int lado = QFontMetrics(fuente).height();
    Estilo::simboloSiguiendo(icono, simbolo, lado, tinta);
    QLabel* l = etiquetaPlana(texto, w);
    l->setFont(fuente);
    l->setWordWrap(true);
    fila->addWidget(icono, 0, Qt::AlignTop);
    fila->addWidget(l, 1);
    return w;
}

} // namespace

void campoMac(QLineEdit* campo) {
    campo->setFrame(false);
    estiloCampo(campo, "QLineEdit");
}

void campoMac(QPlainTextEdit* campo) {
    campo->setFrameShape(QFrame::NoFrame);
    estiloCampo(campo, "QPlainTextEdit");
}

void estiloEnlace(QPushButton* boton) {
    boton->setFlat(true);
    boton->setCursor(Qt::PointingHandCursor);
    // Tab reaches the link, but a click does not take the focus away from the field being typed
    // in.
    boton->setFocusPolicy(Qt::TabFocus);
    // The brand blue in the shade that reads on the scheme's fills: the brand itself on dark
    // grey read near 3.5:1.
    Estilo::hojaSiguiendo(boton, [](const QPalette& p) {
        return u"QPushButton { border: 2px solid transparent; border-radius: 4px; background: "
               "transparent; padding: 0 2px; color: %1; }"
               "QPushButton:hover { text-decoration: underline; }"_s.arg(
                   Estilo::legible(Estilo::marca(p), p).name()) +
               Estilo::reglaFoco(u"QPushButton"_s, p);
    });
}

// --- BotonPrincipal ---------------------------------------------------------------------------

BotonPrincipal::BotonPrincipal(QWidget* padre)
    : QPushButton(padre)
    , giro_(new QTimer(this)) {
    setDefault(true);
    setCursor(Qt::PointingHandCursor);
    Estilo::estiloPrincipal(this);
    setFixedWidth(anchoForm);
    // Twelve steps of 80 ms make one turn of the spinner in 960 ms.
    giro_->setInterval(80);
    connect(giro_, &QTimer::timeout, this, [this] {
        paso_ = (paso_ + 1) % 12;
        update();
    });
}

void BotonPrincipal::setTrabajando(bool trabajando) {
    // actualizar passes the state on each keystroke. Without this check a running timer would be
    // started again every time, which restarts its interval and makes the spinner stall during
    // fast typing.
    if (trabajando_ == trabajando) return;
    trabajando_ = trabajando;
    if (trabajando)
        giro_->start();
    else
        giro_->stop();
    update();
}

void BotonPrincipal::paintEvent(QPaintEvent* evento) {
    if (!trabajando_) {
        QPushButton::paintEvent(evento);
        return;
    }
    // The button without its text, then a 12-spoke spinner in its middle.
    QStylePainter p(this);
    QStyleOptionButton opcion;
    initStyleOption(&opcion);
    // Cleared in the style option alone: the button keeps its own text, which comes back once the
    // work ends.
    opcion.text.clear();
    opcion.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, opcion);
    p.setRenderHint(QPainter::Antialiasing);
    // The height counts up to 28 pixels: a button 40 high gets a radius of 28 * 0.32 = 8.96, and
    // its spokes run from 4.48 out to 8.96.
    const qreal radio = qMin(height(), 28) * 0.32;
    p.translate(rect().center() + QPointF(0.5, 0.5));
    for (int i = 0; i < 12; ++i) {
        QColor c(Qt::white);
        // Opacity runs from 0.25 at spoke paso_ round to 1.0 at the spoke just before it. With
        // paso_ at 3, spoke 3 is the faintest and spoke 2 the brightest, so the bright end
        // advances clockwise as paso_ grows. Adding 12 keeps the left side of the modulo from
        // going negative, as with spoke 0 and paso_ 11.
        c.setAlphaF(0.25 + 0.75 * ((i - paso_ + 12) % 12) / 11.0);
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
        const qreal a = qDegreesToRadians(30.0 * i);
        p.drawLine(QPointF(qCos(a), qSin(a)) * radio * 0.5, QPointF(qCos(a), qSin(a)) * radio);
    }
}

// --- VistaAcceso ------------------------------------------------------------------------------

VistaAcceso::VistaAcceso(Store& store, QWidget* padre)
    : QWidget(padre)
    , store_(&store) {
    setObjectName(u"vistaAcceso"_s);
    auto* pagina = new QWidget;
    columna_ = new QVBoxLayout(pagina);
    columna_->setContentsMargins(40, 40, 40, 40);
    columna_->setSpacing(22);
    columna_->addStretch(1);
    columna_->addWidget(new IconoApp(84, pagina), 0, Qt::AlignHCenter);

    titulo_ = etiqueta({}, {}, pagina);
    titulo_->setObjectName(u"titulo"_s);
    subtitulo_ = etiqueta({}, {}, pagina);
    subtitulo_->setObjectName(u"subtitulo"_s);
    columna_->addWidget(encabezado(titulo_, subtitulo_, pagina), 0, Qt::AlignHCenter);

    auto* campos = new QWidget(pagina);
    campos->setFixedWidth(anchoForm);
    auto* capaCampos = new QVBoxLayout(campos);
    capaCampos->setContentsMargins(0, 0, 0, 0);
    capaCampos->setSpacing(10);
    // Typing in a field refreshes the screen and Enter submits it, whatever the mode. Since
    // textChanged runs actualizar, which writes to the labels and the button, no text may be set
    // on a field until the constructor has made them.
    const auto nuevo = [&](const QString& nombre) {
        auto* campo = new QLineEdit(campos);
        campo->setObjectName(nombre);
        campoMac(campo);
        capaCampos->addWidget(campo);
        connect(campo, &QLineEdit::textChanged, this, &VistaAcceso::actualizar);
        connect(campo, &QLineEdit::returnPressed, this, &VistaAcceso::continuar);
        return campo;
    };
    // The order of creation is also the order on screen and the Tab order, and enfocarPrimerCampo
    // lists the fields the same way.
    nombre_ = nuevo(u"nombre"_s);
    nombre_->setPlaceholderText(u"Tu nombre"_s);
    correo_ = nuevo(u"correo"_s);
    correo_->setPlaceholderText(u"Correo"_s);
    correo_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    codigo_ = nuevo(u"codigo"_s);
    // A word, not digits: a sample code reads as one already typed.
    codigo_->setPlaceholderText(u"Código"_s);
    codigo_->setAlignment(Qt::AlignCenter);
    codigo_->setFont(Estilo::mono(Estilo::fuente(28, QFont::DemiBold)));
    contrasena_ = nuevo(u"contrasena"_s);
    contrasena_->setEchoMode(QLineEdit::Password);
    contrasena_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                     Qt::ImhHiddenText);
    // The placeholder's "(mínimo 6)" goes with the first character typed: the rule stays in
    // sight until the new password meets it (see actualizar).
    pistaContrasena_ = etiqueta({}, Estilo::fuente(Texto::footnote), campos);
    pistaContrasena_->setObjectName(u"pistaContrasena"_s);
    pistaContrasena_->setAlignment(Qt::AlignLeading);
    Estilo::colorear(pistaContrasena_, Nivel::secundario);
    capaCampos->addWidget(pistaContrasena_);
    columna_->addWidget(campos, 0, Qt::AlignHCenter);

    const auto linea = [&](const QString& nombre) {
        QLabel* l = etiqueta({}, Estilo::fuente(Texto::callout), pagina);
        l->setObjectName(nombre);
        l->setFixedWidth(anchoForm);
        alCentro(columna_, l);
        return l;
    };
    lineaError_ = linea(u"error"_s);
    Estilo::colorearSiguiendo(lineaError_, &Estilo::rojo);
    lineaAviso_ = linea(u"aviso"_s);
    Estilo::colorear(lineaAviso_, Nivel::secundario);

    boton_ = new BotonPrincipal(pagina);
    boton_->setObjectName(u"continuar"_s);
    connect(boton_, &QPushButton::clicked, this, &VistaAcceso::continuar);
    columna_->addWidget(boton_, 0, Qt::AlignHCenter);
    // armarEnlaces inserts the links just before this stretch, so it has to stay the last item of
    // the column.
    columna_->addStretch(1);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(areaTransparente(this, pagina));

    // These two come last: the links are placed relative to the closing stretch, and actualizar
    // writes to the labels, fields and button made above.
    armarEnlaces();
    actualizar();
}

QString VistaAcceso::titulo() const {
    switch (modo_) {
    case Modo::entrar:
    case Modo::crear:
        return u"Velkaro Music"_s;
    case Modo::codigo:
    case Modo::restablecer:
        return u"Revisa tu correo"_s;
    case Modo::olvide:
        return u"Recupera tu cuenta"_s;
    }
    return {};
}

// In the two code modes the address field is hidden but keeps its text, which is shown here as
// typed. The requests use the trimmed, lower-case form instead.
QString VistaAcceso::subtitulo() const {
    switch (modo_) {
    case Modo::entrar:
        return u"Coordina a tu equipo de alabanza:\nservicios, canciones y quién toca qué."_s;
    case Modo::crear:
        return u"Usa el mismo correo con el que tu iglesia te registró\npara que te reconozca."_s;
    case Modo::codigo:
        return u"Te enviamos un código de 6 dígitos a\n"_s + correo_->text();
    case Modo::olvide:
        return u"Escribe tu correo y te enviaremos un código\npara poner una contraseña nueva."_s;
    case Modo::restablecer:
        return u"Escribe el código de 6 dígitos que enviamos a\n"_s + correo_->text() +
               u" y tu contraseña nueva."_s;
    }
    return {};
}

// Lets a code be typed or pasted with separators: "123 456" and "123-456" both give "123456". The
// characters kept are not converted to other digits.
QString VistaAcceso::digitos(const QString& texto) {
    QString d;
    // By code point, so numeric characters outside the BMP count once.
    for (const char32_t c : texto.toUcs4())
        if (QChar::isNumber(c)) d += QString::fromUcs4(&c, 1);
    return d;
}

// Tells whether the fields the current mode needs are complete; the button's state and continuar
// both rely on it. Lengths count graphemes, so an accented letter is one character however it is
// encoded. The upper limit on passwords applies just where a new one is chosen, so signing in with
// an existing long password is not held back here.
bool VistaAcceso::listo() const {
    const bool arroba = correo_->text().contains(u'@');
    const bool clave = contarGrafemas(contrasena_->text()) >= 6;
    const bool claveNueva = clave && !contrasenaLarga(contrasena_->text());
    const bool seis = contarGrafemas(digitos(codigo_->text())) == 6;
    switch (modo_) {
    case Modo::entrar:
        return arroba && clave;
    case Modo::crear:
        return !recortarEspacios(nombre_->text()).isEmpty() && arroba && claveNueva;
    case Modo::codigo:
        return seis;
    case Modo::olvide:
        return arroba;
    case Modo::restablecer:
        return seis && claveNueva;
    }
    return false;
}

void VistaAcceso::continuar() {
    // Enter in a field gets here even while the button is disabled, so the button's conditions are
    // checked again. The server is checked too, because enviar uses it without another test.
    if (!listo() || trabajando_ || !store_ || !store_->servidor()) return;
    // Set before the coroutine starts, so that a second Enter or click during the request returns
    // at the check above.
    trabajando_ = true;
    error_.reset();
    actualizar();
    enviar(modo_, recortarEspacios(correo_->text()).toLower());
}

QCoro::Task<> VistaAcceso::enviar(Modo modo, QString email) {
    // A successful sign-in ends this screen while the store chooses the church: after every
    // wait, touch the screen only through `vivo`.
    const QPointer<VistaAcceso> vivo(this);
    const QPointer<Store> store = store_;
    // The fields are read before the first wait, while the screen surely exists and still holds
    // what was submitted. In the code mode the name and password fields are hidden but keep what
    // was typed in the earlier mode, and confirmar needs both.
    const QString nombre = recortarEspacios(nombre_->text());
    const QString contrasena = contrasena_->text();
    const QString codigo = digitos(codigo_->text());
    std::optional<QString> usuario;
    bool faltaCodigo = false;
    std::optional<QString> fallo;
    // Past an accepted code: what she reads on the sign-in mode, where the code is no more.
    std::optional<QString> confirmada;
    // Just a confirmation can be cancelled; the other modes work with a null token. Keeping it in
    // confirmacion_ is what lets cambiar cancel it when the user leaves the code mode.
    const supabase::CancelToken cancel =
        modo == Modo::codigo ? supabase::Cancellation::create() : nullptr;
    if (cancel) confirmacion_ = cancel;
    const std::function<void()> alGuardarse = [vivo] {
        // The password is hers: she may learn it while the sign-in finishes.
        if (vivo && vivo->modo_ == Modo::codigo) {
            vivo->aviso_ = u"Tu cuenta quedó confirmada y tu contraseña se guardó."_s;
            vivo->actualizar();
        }
    };
    try {
        Servidor* servidor = store->servidor();
        // Every mode except olvide fills usuario, which leads to store->entrar below. Asking for a
        // recovery code signs nobody in; its success is handled further down by the change to
        // restablecer.
        switch (modo) {
        case Modo::entrar:
            usuario = co_await servidor->iniciarSesion(email, contrasena);
            break;
        case Modo::crear:
            usuario = co_await servidor->registrarse(nombre, email, contrasena);
            break;
        case Modo::codigo:
            usuario = co_await servidor->confirmar(email, codigo, contrasena, nombre, cancel,
                                                   alGuardarse);
            break;
        case Modo::olvide:
            co_await servidor->recuperarContrasena(email);
            break;
        case Modo::restablecer:
            usuario = co_await servidor->restablecerContrasena(email, codigo, contrasena);
            break;
        }
    } catch (const FaltaCodigo&) {
        // Not shown as a failure: the screen moves on to ask for the code.
        faltaCodigo = true;
    } catch (const CuentaConfirmada& e) {
        confirmada = e.mensaje();
    } catch (...) {
        // A confirmation she left needs no word.
        if (!cancel || !cancel->isCancelled()) fallo = descripcion(std::current_exception());
    }
    // The member is dropped if it still holds this call's token. `vivo` has to be tested first,
    // since confirmacion_ belongs to the screen.
    if (vivo && cancel && vivo->confirmacion_ == cancel) confirmacion_.reset();
    // Goes through the local pointer rather than store_, because this screen may be gone by now
    // and a sign-in that succeeded is still completed. The wait can also end the screen, so `vivo`
    // is tested again after it.
    if (usuario && store) co_await store->entrar(*usuario);
    if (!vivo) co_return;
    if (faltaCodigo) {
        cambiar(Modo::codigo);
    } else if (confirmada) {
        // The code is spent and the account confirmed: she goes on from the sign-in, her
        // address and password still typed, "¿Olvidaste tu contraseña?" at hand.
        codigo_->clear();
        // cambiar clears the error, so the message is set after it; in the opposite order it would
        // be lost.
        cambiar(Modo::entrar);
        error_ = confirmada;
    } else if (fallo) {
        error_ = fallo;
    } else if (modo == Modo::olvide) {
        cambiar(Modo::restablecer);
    }
    trabajando_ = false;
    actualizar();
}

// Sends another code for the current mode: a recovery code when resetting the password, otherwise
// a sign-up code. The mode is read before the wait, so leaving it meanwhile does not change which
// code was asked for. It does not touch trabajando_, so the main button stays usable.
QCoro::Task<> VistaAcceso::reenviar() {
    if (!store_ || !store_->servidor()) co_return;
    const QPointer<VistaAcceso> vivo(this);
    const QString email = recortarEspacios(correo_->text()).toLower();
    Servidor* servidor = store_->servidor();
    std::optional<QString> fallo;
    try {
        if (modo_ == Modo::restablecer)
            co_await servidor->recuperarContrasena(email);
        else
            co_await servidor->reenviarCodigo(email);
    } catch (...) {
        fallo = descripcion(std::current_exception());
    }
    if (!vivo) co_return;
    if (fallo) {
        error_ = fallo;
    } else {
        error_.reset();
        aviso_ = u"Te enviamos un código nuevo."_s;
    }
    actualizar();
}

void VistaAcceso::cambiar(Modo modo) {
    // Leaving the code mode gives up a confirmation in progress. enviar then sees the cancelled
    // token and shows no error for it.
    if (modo != Modo::codigo && confirmacion_) confirmacion_->cancel();
    // Both recovery modes start with an empty code and password. The other changes keep the
    // password, which the confirmation still needs after signing up.
    if (modo == Modo::olvide || modo == Modo::restablecer) {
        codigo_->clear();
        contrasena_->clear();
    }
    // Compared before modo_ is overwritten. Choosing the current mode again clears the messages
    // but neither rebuilds the links nor moves the focus.
    const bool otro = modo != modo_;
    modo_ = modo;
    error_.reset();
    aviso_.reset();
    if (otro) armarEnlaces();
    actualizar();
    // After actualizar, which decides the fields that are visible and so the one that gets the
    // focus.
    if (otro) enfocarPrimerCampo();
}

void VistaAcceso::enfocarPrimerCampo() {
    // isVisibleTo asks whether the field would show if this screen did, so the choice also works
    // while the screen itself is hidden. That gives the name when creating an account, the address
    // when signing in and the code when confirming.
    for (QLineEdit* campo : {nombre_, correo_, codigo_, contrasena_})
        if (campo->isVisibleTo(this)) {
            campo->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void VistaAcceso::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // Typing starts in the first field as soon as the screen shows.
    if (!evento->spontaneous()) enfocarPrimerCampo();
}

// Receives the errors of the social sign-in block, which then share the line used by the form's
// own. No value clears the line.
void VistaAcceso::setError(std::optional<QString> error) {
    error_ = std::move(error);
    actualizar();
}

QPushButton* VistaAcceso::enlace(const QString& texto) {
    auto* b = new QPushButton(textoMenu(texto));
    estiloEnlace(b);
    return b;
}

// Builds the block of links for the current mode and replaces the previous one. It has to run
// after modo_ changes, and in the entrar and crear modes it needs a live store to build the social
// block.
void VistaAcceso::armarEnlaces() {
    // The links may be what was clicked: the old block goes once its signal has returned.
    if (enlaces_) {
        // Hidden at once, because deleteLater leaves the block in the column until control returns
        // to the event loop and both would show meanwhile.
        enlaces_->hide();
        enlaces_->deleteLater();
    }
    auto* bloque = new QWidget;
    bloque->setObjectName(u"enlaces"_s);
    auto* capa = new QVBoxLayout(bloque);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(10);
    // Makes a link change the mode and returns the same button, so that it can be created,
    // connected and added in one expression.
    const auto hacia = [this](QPushButton* b, Modo m) {
        connect(b, &QPushButton::clicked, this, [this, m] { cambiar(m); });
        return b;
    };
    const auto social = [&] {
        auto* s = new AccesoSocial(*store_, bloque);
        connect(s, &AccesoSocial::errorCambiado, this, &VistaAcceso::setError);
        capa->addWidget(s, 0, Qt::AlignHCenter);
    };
    const auto fila = [&] {
        auto* w = new QWidget(bloque);
        auto* f = new QHBoxLayout(w);
        f->setContentsMargins(0, 0, 0, 0);
        f->setSpacing(16);
        QPushButton* otra = enlace(u"Reenviar código"_s);
        connect(otra, &QPushButton::clicked, this, [this] {
            // reenviar catches its own failures.
            reenviar();
        });
        f->addWidget(otra, 0, Qt::AlignVCenter);
        f->addWidget(hacia(enlace(u"Volver"_s), Modo::entrar), 0, Qt::AlignVCenter);
        capa->addWidget(w, 0, Qt::AlignHCenter);
    };
    switch (modo_) {
    case Modo::entrar:
        capa->addWidget(hacia(enlace(u"¿Olvidaste tu contraseña?"_s), Modo::olvide), 0,
                        Qt::AlignHCenter);
        social();
        capa->addWidget(hacia(enlace(u"¿No tienes cuenta? Crear una"_s), Modo::crear), 0,
                        Qt::AlignHCenter);
        break;
    case Modo::crear:
        social();
        capa->addWidget(hacia(enlace(u"Ya tengo cuenta"_s), Modo::entrar), 0, Qt::AlignHCenter);
        break;
    case Modo::codigo:
    case Modo::restablecer:
        fila();
        break;
    case Modo::olvide:
        capa->addWidget(hacia(enlace(u"Volver"_s), Modo::entrar), 0, Qt::AlignHCenter);
        break;
    }
    // After the button, before the closing stretch.
    columna_->insertWidget(columna_->count() - 1, bloque, 0, Qt::AlignHCenter);
    enlaces_ = bloque;
}

// Brings the widgets in line with the mode, the field texts, the messages and the busy flag. It
// runs on each keystroke and after each state change; since it sets no field's text, it does not
// trigger itself through textChanged.
void VistaAcceso::actualizar() {
    titulo_->setText(titulo());
    subtitulo_->setText(subtitulo());
    nombre_->setVisible(modo_ == Modo::crear);
    correo_->setVisible(modo_ == Modo::entrar || modo_ == Modo::crear || modo_ == Modo::olvide);
    codigo_->setVisible(modo_ == Modo::codigo || modo_ == Modo::restablecer);
    contrasena_->setVisible(modo_ == Modo::entrar || modo_ == Modo::crear ||
                            modo_ == Modo::restablecer);
    const bool claveNueva = modo_ == Modo::crear || modo_ == Modo::restablecer;
    // Either rule a new password breaks stays in sight, so that the button is not off for no
    // reason the user can see.
    const QString clave = contrasena_->text();
    const bool larga = contrasenaLarga(clave);
    pistaContrasena_->setText(larga ? pistaContrasenaLarga() : textoMinimoContrasena());
    // With "abc" the hint shows, as 3 is below 6; with "abcdef" it goes away. An empty field shows
    // none because the placeholder still states the minimum.
    pistaContrasena_->setVisible(claveNueva && !clave.isEmpty() &&
                                 (larga || contarGrafemas(clave) < 6));
    contrasena_->setPlaceholderText(modo_ == Modo::entrar  ? u"Contraseña"_s
                                    : modo_ == Modo::crear ? u"Contraseña (mínimo 6)"_s
                                                           : u"Contraseña nueva (mínimo 6)"_s);
    lineaError_->setText(error_.value_or(QString()));
    lineaError_->setVisible(error_.has_value());
    lineaAviso_->setText(aviso_.value_or(QString()));
    lineaAviso_->setVisible(aviso_.has_value());
    // Indexed by the numeric value of the mode: the order must follow the declaration of Modo, and
    // a new mode needs its text here.
    static const QString textos[] = {u"Iniciar sesión"_s, u"Crear cuenta"_s, u"Confirmar"_s,
                                     u"Enviar código"_s, u"Guardar y entrar"_s};
    boton_->setText(textos[static_cast<int>(modo_)]);
    boton_->setTrabajando(trabajando_);
    boton_->setEnabled(listo() && !trabajando_);
    emit estadoCambiado();
}

void VistaAcceso::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The blue fades from a quarter opacity at the top to nothing at half the height, and the
    // gradient's last colour, fully transparent, carries on below. It shows behind the form
    // because the scroll area and its page do not fill their backgrounds.
    QLinearGradient g(0, 0, 0, height() / 2.0);
    g.setColorAt(0, QColor::fromRgbF(0.3f, 0.62f, 1.0f, 0.25f));
    g.setColorAt(1, QColor::fromRgbF(0.3f, 0.62f, 1.0f, 0.0f));
    p.fillRect(rect(), g);
}

// --- VistaSinIglesia --------------------------------------------------------------------------

VistaSinIglesia::VistaSinIglesia(Store& store, QWidget* padre)
    : QWidget(padre)
    , store_(&store) {
    setObjectName(u"vistaSinIglesia"_s);
    auto* pagina = new QWidget;
    auto* columna = new QVBoxLayout(pagina);
    columna->setContentsMargins(40, 40, 40, 40);
    columna->setSpacing(26);
    columna->addWidget(new IconoApp(64, pagina), 0, Qt::AlignHCenter);
    QLabel* titulo = etiqueta(u"Únete a tu iglesia"_s, {}, pagina);
    QLabel* subtitulo = etiqueta(
        u"Pide a un líder el código de invitación o el código de tu iglesia."_s, {}, pagina);
    columna->addWidget(encabezado(titulo, subtitulo, pagina), 0, Qt::AlignHCenter);

    const QColor naranja(255, 149, 0);
    nota_ = rotulo(
        u"hourglass"_s, u"Tu solicitud está en espera. Te avisaremos cuando un líder la apruebe."_s,
        Estilo::fuente(Texto::body), [naranja](const QPalette&) { return naranja; }, pagina);
    nota_->setObjectName(u"nota"_s);
    // Makes a plain QWidget paint the background its style sheet gives it. The sheet selects by
    // object name, so it does not reach the icon and text inside.
    nota_->setAttribute(Qt::WA_StyledBackground);
    QColor fondoNota = naranja;
    fondoNota.setAlphaF(0.12);
    nota_->setStyleSheet(u"#nota { background: %1; border-radius: 10px; }"_s.arg(css(fondoNota)));
    nota_->layout()->setContentsMargins(12, 12, 12, 12);
    nota_->setFixedWidth(anchoTarjeta);
    alCentro(columna, nota_);

    // Adds an empty card with its heading to the column and returns its layout, where the caller
    // puts the fields. Widgets created without a parent get the card as theirs when they are added
    // there.
    const auto tarjeta = [&](const QString& simbolo, const QString& texto) {
        auto* t = new QWidget(pagina);
        t->setObjectName(u"tarjeta"_s);
        t->setAttribute(Qt::WA_StyledBackground);
        Estilo::hojaSiguiendo(t, [](const QPalette& p) {
            return u"#tarjeta { background: %1; border-radius: 14px; }"_s.arg(
                css(Estilo::fondo(Nivel::secundario, p)));
        });
        t->setFixedWidth(anchoTarjeta);
        auto* capa = new QVBoxLayout(t);
        capa->setContentsMargins(16, 16, 16, 16);
        capa->setSpacing(10);
        capa->addWidget(rotulo(
            simbolo, texto, Estilo::fuente(Texto::headline),
            [](const QPalette& p) { return Estilo::color(Nivel::primario, p); }, t));
        alCentro(columna, t);
        return capa;
    };

    QVBoxLayout* union_ = tarjeta(u"ticket"_s, u"Tengo un código"_s);
    codigo_ = new QLineEdit;
    codigo_->setObjectName(u"codigo"_s);
    codigo_->setPlaceholderText(u"Código (p. ej. "_s + codigoMuestra() + u")"_s);
    campoMac(codigo_);
    union_->addWidget(codigo_);
    motivo_ = new QPlainTextEdit;
    motivo_->setObjectName(u"motivo"_s);
    motivo_->setPlaceholderText(u"¿Por qué quieres servir? (opcional)"_s);
    // Tab moves on to the next control instead of typing a tab character.
    motivo_->setTabChangesFocus(true);
    motivo_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    campoMac(motivo_);
    union_->addWidget(motivo_);
    // Between two and four lines tall, following what is typed (plain-text documents measure
    // their height in lines).
    const auto medir = [this] {
        const qreal lineas = qBound(2.0, motivo_->document()->size().height(), 4.0);
        // The last part is the vertical padding and border that estiloCampo gives the field, 2 * 9
        // + 2 = 20, and has to change along with it. Three lines with a spacing of 17 and a
        // document margin of 4 give 51 + 8 + 20 = 79 pixels. From the fifth line on the height
        // stays put and the field scrolls.
        const int alto = qCeil(lineas * motivo_->fontMetrics().lineSpacing() +
                               2 * motivo_->document()->documentMargin()) +
                         2 * 9 + 2;
        motivo_->setFixedHeight(alto);
    };
    connect(motivo_->document(), &QTextDocument::contentsChanged, this, medir);
    // Nothing has been typed yet, so the signal has not fired and the first height is set here.
    medir();
    unirme_ = new BotonPrincipal;
    unirme_->setObjectName(u"unirme"_s);
    unirme_->setText(u"Unirme"_s);
    // Replaces the form width that BotonPrincipal sets for itself. The text has to be in place
    // first, since the size hint is measured from it.
    unirme_->setFixedWidth(unirme_->sizeHint().width());
    union_->addWidget(unirme_, 0, Qt::AlignLeft);

    QVBoxLayout* creacion = tarjeta(u"plus.circle"_s, u"Crear una iglesia nueva"_s);
    nombre_ = new QLineEdit;
    nombre_->setObjectName(u"nombre"_s);
    nombre_->setPlaceholderText(u"Nombre de la iglesia"_s);
    campoMac(nombre_);
    creacion->addWidget(nombre_);
    crear_ = new QPushButton(u"Crear"_s);
    crear_->setObjectName(u"crear"_s);
    creacion->addWidget(crear_, 0, Qt::AlignLeft);
    // Enter creates, as the main action of every other field does.
    connect(nombre_, &QLineEdit::returnPressed, this, &VistaSinIglesia::crear);
    connect(codigo_, &QLineEdit::returnPressed, this, &VistaSinIglesia::unirse);

    lineaError_ = etiqueta({}, {}, pagina);
    lineaError_->setObjectName(u"error"_s);
    lineaError_->setFixedWidth(anchoTarjeta);
    Estilo::colorearSiguiendo(lineaError_, &Estilo::rojo);
    alCentro(columna, lineaError_);

    // From the church menu, with a church still loaded: the way back to it.
    volver_ = new QPushButton(pagina);
    volver_->setObjectName(u"volver"_s);
    estiloEnlace(volver_);
    columna->addWidget(volver_, 0, Qt::AlignHCenter);
    connect(volver_, &QPushButton::clicked, this, [this] {
        // Checked again at the click, because the church may have left the list since the button
        // was last updated.
        if (store_ && iglesiaMostrada()) store_->setFase(Store::Fase::lista);
    });

    auto* salir = new QPushButton(u"Cerrar sesión"_s, pagina);
    salir->setObjectName(u"cerrarSesion"_s);
    estiloEnlace(salir);
    columna->addWidget(salir, 0, Qt::AlignHCenter);
    columna->addStretch(1);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(areaTransparente(this, pagina));

    connect(codigo_, &QLineEdit::textChanged, this, &VistaSinIglesia::actualizar);
    connect(nombre_, &QLineEdit::textChanged, this, &VistaSinIglesia::actualizar);
    connect(unirme_, &QPushButton::clicked, this, &VistaSinIglesia::unirse);
    connect(crear_, &QPushButton::clicked, this, &VistaSinIglesia::crear);
    connect(salir, &QPushButton::clicked, this, &VistaSinIglesia::cerrarSesion);
    connect(&store, &Store::pendientesCambiados, this, &VistaSinIglesia::actualizar);
    connect(&store, &Store::iglesiasCambiadas, this, &VistaSinIglesia::actualizar);

    // The note promises word of the approval: the screen looks again by itself.
    revision_ = new QTimer(this);
    revision_->setObjectName(u"revision"_s);
    // The timer is not started here: seguirRevision runs it while the screen is visible and the
    // note shows.
    revision_->setInterval(std::chrono::seconds(30));
    connect(revision_, &QTimer::timeout, this, &VistaSinIglesia::revisar);
    // Has to follow the creation of the timer, which actualizar reaches through seguirRevision.
    actualizar();
}

QString VistaSinIglesia::codigoMuestra() {
    return u"7KQ2M4XZ"_s;
}

// Gives the name of the church to go back to. It must be loaded, must not be waiting for approval
// and must still be among the user's churches; if any of these fails there is no way back and the
// button stays hidden.
std::optional<QString> VistaSinIglesia::iglesiaMostrada() const {
    if (!store_) return std::nullopt;
    const Iglesia& mostrada = store_->datos().iglesia;
    if (mostrada.id.isEmpty() || store_->pendientes().contains(mostrada.id)) return std::nullopt;
    for (const Iglesia& i : store_->iglesias())
        if (i.id == mostrada.id) return mostrada.nombre;
    return std::nullopt;
}

void VistaSinIglesia::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    if (!evento->spontaneous()) codigo_->setFocus(Qt::OtherFocusReason);
    seguirRevision();
}

void VistaSinIglesia::hideEvent(QHideEvent* evento) {
    QWidget::hideEvent(evento);
    seguirRevision();
}

bool VistaSinIglesia::event(QEvent* evento) {
    // The user coming back to the window, perhaps after hearing from a leader.
    if (evento->type() == QEvent::WindowActivate) revisar();
    return QWidget::event(evento);
}

void VistaSinIglesia::seguirRevision() {
    if (isVisible() && notaVisible()) {
        // actualizar comes through here on each keystroke; starting an active timer again would
        // put off the next check by another 30 seconds each time.
        if (!revision_->isActive()) revision_->start();
    } else {
        revision_->stop();
    }
}

void VistaSinIglesia::revisar() {
    // The timer and the activation of the window can both ask for a check. The flag allows one at
    // a time, and none starts while a join or a creation is in progress.
    if (!store_ || !store_->servidor() || revisando_ || trabajando_ || !notaVisible()) return;
    revisando_ = true;
    revisarTarea();
}

QCoro::Task<> VistaSinIglesia::revisarTarea() {
    // Nobody awaits this task; revisarSolicitudes never throws.
    const QPointer<VistaSinIglesia> vivo(this);
    // Remembers how many requests had been sent when the check began. If one more goes out during
    // the wait, say from 1 to 2, the answer may predate it and is not used to remove the note.
    const quint64 envio = envios_;
    const std::optional<QStringList> esperando = co_await revisarSolicitudes(*store_);
    if (!vivo) co_return;
    revisando_ = false;
    // The request sent from here is gone (declined): the note goes, the form stays.
    if (esperando && enviada_ && envio == envios_ && !esperando->contains(solicitada_)) {
        enviada_ = false;
        actualizar();
    }
}

// The note shows for a request just sent from here even if the store does not list it yet, and for
// those the store already knows.
bool VistaSinIglesia::notaVisible() const {
    return enviada_ || (store_ && !store_->pendientes().isEmpty());
}

void VistaSinIglesia::unirse() {
    // Repeats the conditions that enable the button, since Enter in the code field comes here
    // directly.
    if (!store_ || !store_->servidor() || trabajando_ || contarGrafemas(codigo_->text()) < 4)
        return;
    setTrabajando(true);
    // " 7kq2m4xz " is sent as "7KQ2M4XZ"; the reason goes as it was written.
    unirseTarea(recortarEspacios(codigo_->text()).toUpper(), motivo_->toPlainText());
}

void VistaSinIglesia::crear() {
    const QString nombre = recortarEspacios(nombre_->text());
    if (!store_ || !store_->servidor() || trabajando_ || nombre.isEmpty()) return;
    setTrabajando(true);
    crearTarea(nombre);
}

void VistaSinIglesia::cerrarSesion() {
    if (store_) cerrarSesionEnFondo(*store_);
}

// Tries the code in two ways: first as an invitation, which lets the person in directly, and if
// that fails for some reason other than the connection, as a request that a leader has to approve.
// The fields were copied into the parameters, so nothing is read from the screen after a wait.
QCoro::Task<> VistaSinIglesia::unirseTarea(QString codigo, QString motivo) {
    // A successful join opens the church and ends this screen during elegirIglesia.
    const QPointer<VistaSinIglesia> vivo(this);
    const QPointer<Store> store = store_;
    std::optional<QString> iglesia;
    // Set when the backend could not be reached: what users read about it.
    std::optional<QString> sinRed;
    try {
        iglesia = co_await store->servidor()->unirse(codigo);
    } catch (const std::exception& e) {
        // A failure that is not about the connection leaves sinRed empty, and that sends the flow
        // on to the request below.
        sinRed = mensajeSinConexion(e);
    } catch (...) {
    }
    if (iglesia) {
        // Opening the church does not depend on the screen being there, so just the store is
        // tested before it and the screen after it.
        if (store) co_await store->elegirIglesia(*iglesia);
        if (vivo) setTrabajando(false);
        co_return;
    }
    // Offline, a request would fail the same way and read as a wrong code.
    if (!store) co_return;
    if (sinRed) {
        if (vivo) {
            error_ = sinRed;
            setTrabajando(false);
        }
        co_return;
    }
    bool enviado = false;
    QString pedida;
    try {
        pedida = co_await store->servidor()->solicitarIngreso(codigo, motivo);
        enviado = true;
    } catch (const std::exception& e) {
        sinRed = mensajeSinConexion(e);
    } catch (...) {
    }
    if (enviado) {
        // A church that had added the person with the account's address takes them in at
        // once: it opens, as an accepted invitation does. A request that waits keeps the
        // church shown before.
        if (store) co_await store->elegirIglesia(pedida);
        // The person is in if the requested church is now the loaded one and is not waiting for
        // approval. An empty id counts as not in, so that it cannot match a store with no church
        // loaded.
        const bool dentro = store && !pedida.isEmpty() && store->datos().iglesia.id == pedida &&
                            !store->pendientes().contains(pedida);
        if (vivo) {
            if (!dentro) {
                enviada_ = true;
                // revisarTarea looks for this id to learn whether the request is still waiting,
                // and the higher count makes it ignore a check that began before this request.
                solicitada_ = pedida;
                ++envios_;
                error_.reset();
            }
            setTrabajando(false);
        }
        co_return;
    }
    if (vivo) {
        // Reached when both attempts failed: a connection message takes precedence, and any other
        // failure is reported as an unknown code.
        error_ = sinRed ? *sinRed : u"No encontramos ese código. Revisa que esté bien escrito."_s;
        setTrabajando(false);
    }
}

QCoro::Task<> VistaSinIglesia::crearTarea(QString nombre) {
    const QPointer<VistaSinIglesia> vivo(this);
    const QPointer<Store> store = store_;
    std::optional<QString> iglesia;
    std::optional<QString> fallo;
    try {
        iglesia = co_await store->servidor()->crearIglesia(nombre);
    } catch (...) {
        fallo = descripcion(std::current_exception());
    }
    // The church already exists on the server at this point, so it is opened even if the screen
    // has gone. After a failure there is no id and this step is skipped.
    if (iglesia && store) co_await store->elegirIglesia(*iglesia);
    if (!vivo) co_return;
    // Set before setTrabajando, whose call to actualizar is what puts the message on screen.
    if (fallo) error_ = fallo;
    setTrabajando(false);
}

void VistaSinIglesia::setTrabajando(bool trabajando) {
    trabajando_ = trabajando;
    actualizar();
}

void VistaSinIglesia::actualizar() {
    nota_->setVisible(notaVisible());
    seguirRevision();
    // Uses the same minimum of four characters as unirse; the two have to change together, or the
    // button and Enter would disagree.
    unirme_->setEnabled(contarGrafemas(codigo_->text()) >= 4 && !trabajando_);
    crear_->setEnabled(!recortarEspacios(nombre_->text()).isEmpty() && !trabajando_);
    lineaError_->setText(error_.value_or(QString()));
    lineaError_->setVisible(error_.has_value());
    const std::optional<QString> iglesia = iglesiaMostrada();
    // The church's name is free text, so an ampersand in it is doubled to keep the button from
    // reading it as a shortcut mark.
    volver_->setText(iglesia ? textoMenu(u"Volver a "_s + *iglesia) : QString());
    volver_->setVisible(iglesia.has_value());
    emit estadoCambiado();
}
