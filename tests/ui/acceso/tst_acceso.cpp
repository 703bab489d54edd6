// The sign-in and no-church screens: modes, texts, the ready rules, mode changes, the provider
// buttons and screenshots without a backend; the roads of each submit on the scripted gateway.
#include "EntornoPrueba.h"
#include "Pantallas.h"
#include "StoreVivo.h"

#include "MusicData/ErrorMusic.h"
#include "MusicData/supabase/Errors.h"
#include "MusicStore/Store.h"
#include "MusicUI/acceso/Acceso.h"
#include "MusicUI/acceso/AccesoSocial.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Lanzador.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using Modo = VistaAcceso::Modo;
using namespace Qt::StringLiterals;

namespace {

// A missing child ends the whole run through qFatal, so callers may use the result without a null
// check. findChild searches the full tree and returns one match, so this suits names that occur
// once. The "enlaces" block can briefly exist twice after a mode change, which is why the link
// helpers below use findChildren instead.
template <typename W> W* hijo(QWidget* w, const QString& nombre) {
    W* h = w->findChild<W*>(nombre);
    if (!h) qFatal("no child %s", qPrintable(nombre));
    return h;
}

// The visible texts of the buttons in the links block, top to bottom then left to right.
QStringList textosEnlaces(QWidget* vista) {
    // isVisibleTo(vista) asks whether a widget would show if the view did, so this also works on a
    // view that was never shown. A block or button hidden on its own account is left out, and so
    // is a button whose direct parent is the provider block, since those are checked apart from
    // the links.
    QStringList textos;
    for (QWidget* bloque : vista->findChildren<QWidget*>(u"enlaces"_s))
        if (bloque->isVisibleTo(vista))
            for (QPushButton* b : bloque->findChildren<QPushButton*>())
                if (b->isVisibleTo(vista) && b->parentWidget()->objectName() != u"accesoSocial"_s)
                    textos << b->text();
    return textos;
}

// The link of the current links block with this text.
QPushButton* enlace(QWidget* vista, const QString& texto) {
    // The first button with the text wins, in whichever block it is found and whether visible or
    // not. Changing mode replaces the links block, so the returned pointer must not be kept across
    // a mode change; within one mode it may be clicked repeatedly, as reenviar does.
    asentar();
    for (QWidget* bloque : vista->findChildren<QWidget*>(u"enlaces"_s))
        for (QPushButton* b : bloque->findChildren<QPushButton*>())
            if (b->text() == texto) return b;
    qFatal("no link %s", qPrintable(texto));
    return nullptr;
}

// Pixels of the image at least half opaque and within 2 of the colour.
int pixelesDe(const QImage& imagen, const QColor& color) {
    // ARGB32 keeps colour and alpha apart, so a half transparent edge pixel of a white symbol
    // still reads as white and is counted by its alpha alone.
    const QImage img = imagen.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // The condition adds 0 or 1. For white, a channel of 253 still counts and 252 does
            // not; alpha 128 counts and 127 does not. The small tolerance absorbs rounding from
            // drawing and format conversion.
            n += qAlpha(p) >= 128 && qAbs(qRed(p) - color.red()) <= 2 &&
                 qAbs(qGreen(p) - color.green()) <= 2 && qAbs(qBlue(p) - color.blue()) <= 2;
        }
    return n;
}

// The error a gateway operation ends with when it was given up, not refused. The provider cases
// use it to check that giving up leaves the error line empty.
std::exception_ptr cancelado() {
    return std::make_exception_ptr(supabase::Cancelled());
}

// How a scripted operation ends.
enum class Desenlace { exito, faltaCodigo, fallo };

// A null pointer is how a script says the operation succeeds. The message is used for fallo alone;
// FaltaCodigo carries none, because the view answers it by moving to the code mode, not by showing
// a sentence.
std::exception_ptr errorDe(Desenlace desenlace, const QString& mensaje) {
    switch (desenlace) {
    case Desenlace::exito:
        return nullptr;
    case Desenlace::faltaCodigo:
        return std::make_exception_ptr(FaltaCodigo());
    case Desenlace::fallo:
        return ServidorFalso::fallo(mensaje);
    }
    // Each enumerator already returns inside the switch, so this is reached just for a value
    // outside the enum. Leaving out a default lets the compiler point at a new enumerator that has
    // no case.
    return nullptr;
}

// The data tables write "no error" as an empty string, while the views return an optional. This
// turns one into the other, so a single column serves both the comparison of error() and the
// visibility of its label.
std::optional<QString> opcional(const QString& texto) {
    return texto.isEmpty() ? std::nullopt : std::optional<QString>(texto);
}

} // namespace

// Lets Desenlace be a column type for addColumn and QFETCH. The macro specialises a Qt template
// and has to stand at global scope, which is why the unnamed namespace is closed before it and
// opened again after it.
Q_DECLARE_METATYPE(Desenlace)

namespace {

// The order is that of the list in the loop, not that of the screen. Each visible field gives
// "name:placeholder", so in the forgotten password mode the result is the single entry
// "correo:Correo". One comparison thus covers which fields show and what they ask for.
QStringList camposVisibles(VistaAcceso& v) {
    QStringList nombres;
    for (const QString& n : {u"nombre"_s, u"correo"_s, u"codigo"_s, u"contrasena"_s})
        if (hijo<QLineEdit>(&v, n)->isVisibleTo(&v))
            nombres << n + u":"_s + hijo<QLineEdit>(&v, n)->placeholderText();
    return nombres;
}

// The folder is made under the working directory of the run. mkpath also succeeds when the folder
// exists, so several cases may call this; if the folder cannot be made, the checked save() calls
// are what report it.
QString carpetaCapturas() {
    const QString dir = QDir::current().absoluteFilePath(u"capturas"_s);
    QDir().mkpath(dir);
    return dir;
}

} // namespace

// Cases come in two kinds. Some build their views on the member store, which has no gateway, and
// check texts, rules and drawing. The others make their own StoreVivo and script the answers of
// its ServidorFalso, to follow a submit to its end. Qt Test calls the private slots in the order
// declared, repeats a case for every row of its _data slot, and runs init and cleanup around each
// of those runs.
class TstAcceso : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;
    // Views take a reference to this store, so they must be gone before cleanup resets it; as
    // locals or children of locals in the test functions, they are. The store is declared after
    // prueba because it is built from its environment and, members being destroyed in reverse
    // order, has to go first.
    std::unique_ptr<Store> store;

private slots:
    void init() {
        // No church remembered from an earlier case.
        prueba.ajustes()->clear();
        // Built after the settings are cleared, so nothing left there can reach the new store. A
        // fresh store per run also keeps a phase or profile set in one row from leaking into the
        // next.
        store = std::make_unique<Store>(Store::iglesiaVacia(), prueba.entorno());
    }
    // Qt Test calls this after a failed case too, so a failure in the middle of one row does not
    // leave its store to the following one.
    void cleanup() { store.reset(); }

    // Qt Test finds the table of a case by name: the function's own name plus "_data". Renaming
    // one of the pair without the other leaves the case without rows, and its QFETCH lines then
    // have nothing to read.
    void modos_data();
    void modos();
    void listo_data();
    void listo();
    void pistaContrasena_data();
    void pistaContrasena();
    void cambiarLimpiaLoQueToca();
    void sinServidorNoEnvia();
    void logoG();
    void nonceYHash();
    void sinIglesiaBotones_data();
    void sinIglesiaBotones();
    void sinIglesiaTextos();
    void notaEnEsperaCabe();
    void capturas();
    void fondoSeVeDetrasDeLaPagina();

    // On the scripted gateway.
    void reenviar_data();
    void reenviar();
    void modoCapturadoAlEnviar_data();
    void modoCapturadoAlEnviar();
    void accesoSocial_data();
    void accesoSocial();
    void simboloAppleSigueAlTexto();
    void crearFalla_data();
    void crearFalla();
    void errorPrevioSinIglesia_data();
    void errorPrevioSinIglesia();
    void cerrarSesionMientrasTrabaja();
    void unirseSinConexion_data();
    void unirseSinConexion();
    void primerCampoConFoco_data();
    void primerCampoConFoco();
    void sinIglesiaTeclado();
    void sinIglesiaVolverALaIglesia();
    void solicitudAprobadaAbreLaIglesia_data();
    void solicitudAprobadaAbreLaIglesia();
    void solicitudRechazadaVuelveAlFormulario();
    void unirmeConservaElFoco();
    void focoVisible_data();
    void focoVisible();
    void volverDejaLaConfirmacion();
    void codigoAceptadoLlevaAEntrar_data();
    void codigoAceptadoLlevaAEntrar();
};

// The sign-in mode's button signs her in with the address and password typed.
void entraConLoEscrito(QPushButton* principal, StoreVivo& vivo) {
    // The caller must have left the address and "secreta 1" in the fields. A failing check in here
    // returns from this helper but not from the test that called it, so it is kept as the last
    // step of both callers.
    principal->click();
    QTRY_COMPARE(vivo.store->perfil(), std::optional(u"u1"_s));
    QCOMPARE(vivo.falso->llamadas(u"iniciarSesion"_s),
             QStringList{u"iniciarSesion(ana@ejemplo.mx, secreta 1)"_s});
}

// Leaving the code mode while a confirmation waits on the service ends it at once: the
// sign-in mode is free to use, and the confirmation, cancelled, signs nobody in.
void TstAcceso::volverDejaLaConfirmacion() {
    StoreVivo vivo(prueba);
    // The gateway behind the store. guionar queues how coming calls of an operation end, taken in
    // the order they were queued, and llamadas returns the calls made so far as
    // "operation(arguments)".
    ServidorFalso& falso = *vivo.falso;
    VistaAcceso v(*vivo.store);
    // Address and password are typed in the sign-in mode and survive both the change to the code
    // mode and the way back. The last step of the case depends on that, as it signs in without
    // typing anything again.
    hijo<QLineEdit>(&v, u"correo"_s)->setText(u"ana@ejemplo.mx"_s);
    hijo<QLineEdit>(&v, u"contrasena"_s)->setText(u"secreta 1"_s);
    v.cambiar(Modo::codigo);
    hijo<QLineEdit>(&v, u"codigo"_s)->setText(u"123456"_s);
    // The gate holds the scripted answer until abrir(), so the confirmation is certain to be under
    // way when the mode changes. It is shared because the script and the test both keep hold of
    // it.
    auto compuerta = std::make_shared<Compuerta>();
    falso.guionar(u"confirmar"_s, {.compuerta = compuerta});
    // Looked up as BotonPrincipal, not as a plain push button, because the case also asks the
    // button itself whether it shows work in progress.
    auto* principal = hijo<BotonPrincipal>(&v, u"continuar"_s);
    principal->click();
    QVERIFY(v.trabajando());
    QVERIFY(principal->trabajando());

    enlace(&v, u"Volver"_s)->click();
    QCOMPARE(v.modo(), Modo::entrar);
    // The mode is compared right after the click, but the cancelled operation is given time to end
    // through the event loop, hence the waiting form of the check. The button state below is read
    // after that end.
    QTRY_VERIFY(!v.trabajando());
    QVERIFY(!principal->trabajando());
    QVERIFY(principal->isEnabled());
    QCOMPARE(principal->text(), u"Iniciar sesión"_s);
    // Leaving on purpose is no failure, so the cancelled confirmation must not put a sentence on
    // the error line of the sign-in mode.
    QCOMPARE(v.error(), std::nullopt);
    // The service's late answer finds nothing waiting for it.
    compuerta->abrir();
    asentar();
    // The scripted confirmation would have succeeded once the gate opened. No profile here shows
    // that its result was dropped and did not sign her in behind the sign-in screen.
    QCOMPARE(vivo.store->perfil(), std::nullopt);

    // She signs in from here.
    entraConLoEscrito(principal, vivo);
}

// Once the code was accepted it is spent: after any failure that follows, she is led to sign
// in with her address filled and the sentence of what became of her password, the code gone.
// A code refused keeps the code mode.
void TstAcceso::codigoAceptadoLlevaAEntrar_data() {
    // mensaje is both what the gateway fails with and what the view must show, word for word.
    // aceptado picks the type of the exception and with it the mode in which she should end up.
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<bool>("aceptado");
    QTest::newRow("contraseña guardada")
        << u"Tu cuenta quedó confirmada y tu contraseña se guardó, pero no se pudo terminar de "
           u"iniciar tu sesión. Inicia sesión con tu contraseña."_s
        << true;
    QTest::newRow("contraseña perdida")
        << u"Tu cuenta quedó confirmada, pero no se pudo guardar tu contraseña. Restablécela con "
           u"«¿Olvidaste tu contraseña?»."_s
        << true;
    QTest::newRow("no se sabe")
        << u"Tu cuenta quedó confirmada, pero no se pudo saber si tu contraseña se guardó. "
           u"Inicia sesión con ella o restablécela con «¿Olvidaste tu contraseña?»."_s
        << true;
    QTest::newRow("código rechazado") << u"El código no es correcto o ya venció."_s << false;
}

void TstAcceso::codigoAceptadoLlevaAEntrar() {
    QFETCH(QString, mensaje);
    QFETCH(bool, aceptado);
    StoreVivo vivo(prueba);
    ServidorFalso& falso = *vivo.falso;
    VistaAcceso v(*vivo.store);
    v.cambiar(Modo::crear);
    hijo<QLineEdit>(&v, u"nombre"_s)->setText(u"Ana"_s);
    // Typed with a leading space and capitals on purpose: the field must still hold exactly this
    // after the change of mode, while the call to the gateway at the end carries the trimmed,
    // lower case form.
    hijo<QLineEdit>(&v, u"correo"_s)->setText(u" Ana@Ejemplo.mx"_s);
    hijo<QLineEdit>(&v, u"contrasena"_s)->setText(u"secreta 1"_s);
    v.cambiar(Modo::codigo);
    hijo<QLineEdit>(&v, u"codigo"_s)->setText(u"123456"_s);
    // Both branches carry the same text, so the words cannot be what the view decides by.
    // CuentaConfirmada means the code was used and moves her to sign in; an ordinary failure
    // leaves her where she was.
    const std::exception_ptr error = aceptado ? std::make_exception_ptr(CuentaConfirmada(mensaje))
                                              : ServidorFalso::fallo(mensaje);
    falso.guionar(u"confirmar"_s, {.error = error});
    auto* principal = hijo<QPushButton>(&v, u"continuar"_s);
    principal->click();
    QTRY_VERIFY(!v.trabajando());
    QCOMPARE(v.error(), std::optional(mensaje));
    QVERIFY(hijo<QLabel>(&v, u"error"_s)->isVisibleTo(&v));
    QCOMPARE(vivo.store->perfil(), std::nullopt);
    if (!aceptado) {
        // After a refusal the code stays in its field, so that a mistyped digit can be corrected.
        // The checks further down are about a spent code and do not apply to this row.
        QCOMPARE(v.modo(), Modo::codigo);
        QCOMPARE(hijo<QLineEdit>(&v, u"codigo"_s)->text(), u"123456"_s);
        return;
    }
    // No code or "Confirmar" any more: her address and password, ready to sign in.
    QCOMPARE(v.modo(), Modo::entrar);
    QVERIFY(!hijo<QLineEdit>(&v, u"codigo"_s)->isVisibleTo(&v));
    // Hiding the field is not enough: a spent code left in it would be there again the next time a
    // mode with a code field is opened.
    QVERIFY(hijo<QLineEdit>(&v, u"codigo"_s)->text().isEmpty());
    QCOMPARE(hijo<QLineEdit>(&v, u"correo"_s)->text(), u" Ana@Ejemplo.mx"_s);
    QVERIFY(hijo<QLineEdit>(&v, u"correo"_s)->isVisibleTo(&v));
    QCOMPARE(principal->text(), u"Iniciar sesión"_s);
    // The button is enabled just when the password still has its six characters, so this also
    // shows that "secreta 1" survived the failure and the change of mode.
    QVERIFY(principal->isEnabled());
    QVERIFY(textosEnlaces(&v).contains(u"¿Olvidaste tu contraseña?"_s));
    entraConLoEscrito(principal, vivo);
}

// Typing is never lost: the first field of every mode has the focus when the screen shows and
// when the mode changes.
void TstAcceso::primerCampoConFoco_data() {
    QTest::addColumn<Modo>("modo");
    QTest::addColumn<QString>("campo");
    QTest::newRow("entrar") << Modo::entrar << u"correo"_s;
    QTest::newRow("crear") << Modo::crear << u"nombre"_s;
    QTest::newRow("código") << Modo::codigo << u"codigo"_s;
    QTest::newRow("olvidé") << Modo::olvide << u"correo"_s;
    QTest::newRow("restablecer") << Modo::restablecer << u"codigo"_s;
}
void TstAcceso::primerCampoConFoco() {
    QFETCH(Modo, modo);
    QFETCH(QString, campo);
    VistaAcceso v(*store);
    mostrar(v);
    // focusWidget() names the child that holds the focus within the view even when the window is
    // not the active one, so the case does not depend on the window system. This first check
    // covers the mode the view starts in, before any change.
    QCOMPARE(v.focusWidget(), hijo<QLineEdit>(&v, u"correo"_s));
    v.cambiar(modo);
    QCOMPARE(v.focusWidget(), hijo<QLineEdit>(&v, campo));
    // The code's placeholder is a word, never a sample code that looks typed.
    QCOMPARE(VistaAcceso::digitos(hijo<QLineEdit>(&v, u"codigo"_s)->placeholderText()), QString());
}

// Every focusable control of the sign-in screen shows the keyboard focus, in light and dark.
void TstAcceso::focoVisible_data() {
    QTest::addColumn<bool>("oscuro");
    QTest::newRow("claro") << false;
    QTest::newRow("oscuro") << true;
}
void TstAcceso::focoVisible() {
    QFETCH(bool, oscuro);
    VistaAcceso v(*store);
    if (oscuro) oscurecer(v);
    mostrarActiva(v);
    // With both fields filled the main button is enabled. A disabled button cannot take the focus,
    // and the loop below would fail on it for the wrong reason.
    hijo<QLineEdit>(&v, u"correo"_s)->setText(u"ana@ejemplo.mx"_s);
    hijo<QLineEdit>(&v, u"contrasena"_s)->setText(u"secreta"_s);
    QList<QWidget*> controles{hijo<QLineEdit>(&v, u"correo"_s),
                              hijo<QLineEdit>(&v, u"contrasena"_s),
                              hijo<QPushButton>(&v, u"continuar"_s)};
    // Links are told from the other buttons by having no object name. The provider buttons do have
    // one, and without a backend they are hidden as well.
    for (QPushButton* b : v.findChildren<QPushButton*>())
        if (b->isVisibleTo(&v) && b->objectName().isEmpty()) controles << b; // the links
    // Two fields, the main button and the two links of the sign-in mode make five. The check keeps
    // the loop from passing with links left out because they were not found.
    QVERIFY(controles.size() >= 5);
    for (QWidget* w : controles) {
        // The focus is parked on the title so that the first image shows the control without it.
        // The address field needs this above all, since it has the focus from the moment the view
        // shows.
        hijo<QLabel>(&v, u"titulo"_s)->setFocus();
        const QImage sin = w->grab().toImage();
        // The reason says the focus came by keyboard. A style may draw its focus mark for that
        // reason and leave it out after a mouse click, so another reason could give two equal
        // images.
        w->setFocus(Qt::TabFocusReason);
        QVERIFY(w->hasFocus());
        const QImage con = w->grab().toImage();
        // Any difference between the two images is accepted, because the mark varies with style
        // and palette. The message adds the button's text since links have no name to tell them
        // apart by.
        QVERIFY2(sin != con,
                 qPrintable(w->objectName() + u" "_s +
                            (qobject_cast<QPushButton*>(w) ? qobject_cast<QPushButton*>(w)->text()
                                                           : QString())));
    }
}

void TstAcceso::sinIglesiaTeclado() {
    StoreVivo vivo(prueba);
    ServidorFalso& falso = *vivo.falso;
    // Profile and phase are set by hand, which puts the store on the no-church road without
    // running a sign-in or loading anything through the gateway.
    vivo.store->setPerfil(u"u1"_s);
    vivo.store->setFase(Store::Fase::sinIglesia);
    VistaSinIglesia s(*vivo.store);
    mostrar(s);
    QCOMPARE(s.focusWidget(), hijo<QLineEdit>(&s, u"codigo"_s));
    // Enter in the name field creates, as the button does.
    auto* nombre = hijo<QLineEdit>(&s, u"nombre"_s);
    nombre->setText(u"Iglesia Gracia"_s);
    QTest::keyClick(nombre, Qt::Key_Return);
    // The list must hold exactly one call, so Enter that both creates from the field and presses a
    // button would fail here.
    QTRY_COMPARE(falso.llamadas(u"crearIglesia"_s), QStringList{u"crearIglesia(Iglesia Gracia)"_s});
}

// Reached from the church menu while a church is loaded, the screen offers the way back to it.
void TstAcceso::sinIglesiaVolverALaIglesia() {
    StoreVivo vivo(prueba);
    esperar(vivo.store->arrancar());
    QCOMPARE(vivo.store->fase(), Store::Fase::lista);
    // The name is checked not to be empty because contains() with an empty string is true for any
    // text, which would make the check of the button's caption worthless.
    const QString iglesia = vivo.store->datos().iglesia.nombre;
    QVERIFY(!iglesia.isEmpty());
    // This changes the phase alone; the loaded church stays in datos(). That remaining church is
    // what gives the button its name and lets the return take effect at once, without waiting for
    // a load.
    vivo.store->setFase(Store::Fase::sinIglesia);
    VistaSinIglesia s(*vivo.store);
    mostrar(s);
    auto* volver = hijo<QPushButton>(&s, u"volver"_s);
    QVERIFY(volver->isVisibleTo(&s));
    QVERIFY(volver->text().contains(iglesia));
    volver->click();
    QCOMPARE(vivo.store->fase(), Store::Fase::lista);
    QCOMPARE(vivo.store->datos().iglesia.nombre, iglesia);

    // Without a church of the user's loaded there is nowhere to go back to.
    Store vacio(Store::iglesiaVacia(), prueba.entorno());
    VistaSinIglesia sola(vacio);
    QVERIFY(!hijo<QPushButton>(&sola, u"volver"_s)->isVisibleTo(&sola));
}

// The waiting note promises word of the approval: the screen checks again when its window is
// activated and on its timer, silently while the request waits or the check fails, and opens
// the church once the leader approved it, also from the church menu with another church shown.
void TstAcceso::solicitudAprobadaAbreLaIglesia_data() {
    // reloj chooses what starts a check, the timer or the activation of the window. conOtra
    // chooses whether the user already has another church open when the request is approved.
    QTest::addColumn<bool>("reloj");
    QTest::addColumn<bool>("conOtra");
    QTest::newRow("al activar la ventana") << false << false;
    QTest::newRow("cada tanto") << true << false;
    QTest::newRow("desde el menú de otra iglesia") << false << true;
}

void TstAcceso::solicitudAprobadaAbreLaIglesia() {
    QFETCH(bool, reloj);
    QFETCH(bool, conOtra);
    StoreVivo vivo(prueba);
    ServidorFalso& falso = *vivo.falso;
    // With both churches pending there is none to open, so starting the store ends without a
    // church by itself. With just ig-b pending, ig-a opens first, and the no-church phase is then
    // set by hand, as going there from the church menu would do.
    falso.pendientes = conOtra ? QStringList{u"ig-b"_s} : QStringList{u"ig-a"_s, u"ig-b"_s};
    esperar(vivo.store->arrancar());
    if (conOtra) {
        QCOMPARE(vivo.store->datos().iglesia.id, u"ig-a"_s);
        vivo.store->setFase(Store::Fase::sinIglesia);
    }
    QCOMPARE(vivo.store->fase(), Store::Fase::sinIglesia);
    // The view is nested in a plain window on purpose. Activation is an event of the window, so
    // the case sends it there and relies on it reaching the child, as it must when the view is
    // part of the application.
    QWidget ventana;
    auto* capa = new QVBoxLayout(&ventana);
    auto* s = new VistaSinIglesia(*vivo.store, &ventana);
    capa->addWidget(s);
    mostrar(ventana);
    QVERIFY(s->notaVisible());
    // Looked up without hijo so that a missing timer fails this case instead of ending the run. It
    // has to be running already, because the waiting note is visible; the interval is in
    // milliseconds, so a check comes every 30 seconds.
    auto* revision = s->findChild<QTimer*>(u"revision"_s);
    QVERIFY(revision && revision->isActive());
    QCOMPARE(revision->interval(), 30000);
    // One more check, as the window system or the timer starts it; done once it has called
    // the operation.
    const auto otraRevision = [&](const QString& operacion) {
        // Starting the store has already made calls of its own, so the wait is for more than this
        // count, not for a fixed number.
        const qsizetype hechas = falso.llamadas(operacion).size();
        if (reloj) {
            // Changing the interval of a running QTimer restarts it with the new one, so the check
            // comes after 20 ms. Once a call is seen the long interval returns, which keeps
            // further ticks from using up later scripts.
            revision->setInterval(20);
        } else {
            // As the window system does: to the window, which hands it to its children.
            QEvent activa(QEvent::WindowActivate);
            QApplication::sendEvent(&ventana, &activa);
        }
        QTRY_VERIFY_WITH_TIMEOUT(falso.llamadas(operacion).size() > hechas, 30000);
        revision->setInterval(30000);
        // The wait above ends when the call is recorded, not when its answer has been dealt with.
        // This pause gives the rest of the check time to finish, so that "nothing changed" is not
        // tested too early.
        girar(100);
    };
    // Still waiting, then a check that fails: nothing changes and nothing is said.
    otraRevision(u"solicitudesPendientes"_s);
    QCOMPARE(vivo.store->fase(), Store::Fase::sinIglesia);
    // The failure is a plain sentence meant for users, and yet it may not appear: she did not ask
    // for this check. Phase, store error and note all have to stay as they were.
    falso.guionar(u"misIglesias"_s, {.error = ServidorFalso::fallo(u"Sin conexión a internet."_s)});
    otraRevision(u"misIglesias"_s);
    QCOMPARE(vivo.store->fase(), Store::Fase::sinIglesia);
    QCOMPARE(vivo.store->error(), std::nullopt);
    QVERIFY(s->notaVisible());

    // Approved: the church opens by itself.
    falso.pendientes.removeAll(u"ig-b"_s);
    // In the row with another church open, ig-a is still loaded at this point. Ending on ig-b
    // therefore shows that the approved church was opened, and not that the screen went back to
    // the one already there.
    otraRevision(u"misIglesias"_s);
    QTRY_COMPARE_WITH_TIMEOUT(vivo.store->fase(), Store::Fase::lista, 30000);
    QCOMPARE(vivo.store->datos().iglesia.id, u"ig-b"_s);
}

// A request sent from this screen and then declined: the next check finds it gone, so the
// waiting note goes (and the checks with it) and the join form is what shows.
void TstAcceso::solicitudRechazadaVuelveAlFormulario() {
    StoreVivo vivo(prueba);
    ServidorFalso& falso = *vivo.falso;
    falso.iglesias = {Iglesia(u"ig-b"_s, u"Iglesia B"_s)};
    // The gateway lists the request as pending from the start, but the store has not asked yet, so
    // the note is still hidden below. It appears after "Unirme", when the store learns of the
    // request.
    falso.pendientes = {u"ig-b"_s};
    vivo.store->setPerfil(u"u1"_s);
    vivo.store->setFase(Store::Fase::sinIglesia);
    QWidget ventana;
    auto* capa = new QVBoxLayout(&ventana);
    auto* s = new VistaSinIglesia(*vivo.store, &ventana);
    capa->addWidget(s);
    mostrar(ventana);
    auto* nota = hijo<QWidget>(s, u"nota"_s);
    auto* revision = hijo<QTimer>(s, u"revision"_s);
    QVERIFY(!nota->isVisible());
    // The join fails with an error that is not about the connection, so the view tries the same
    // code as a request to enter. That second call succeeds and returns the church, which is the
    // state a leader can then decline.
    falso.guionar(u"unirse"_s, {.error = ServidorFalso::fallo(u"x"_s)});
    falso.guionar(u"solicitarIngreso"_s, {.valor = u"ig-b"_s});
    hijo<QLineEdit>(s, u"codigo"_s)->setText(u"AB12C"_s);
    hijo<QPushButton>(s, u"unirme"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!s->trabajando(), 30000);
    QCOMPARE(vivo.store->pendientes(), QStringList{u"ig-b"_s});
    QVERIFY(nota->isVisible());
    QVERIFY(revision->isActive());

    // A leader declines: the request and its church are gone from the user's lists.
    falso.iglesias.clear();
    falso.pendientes.clear();
    // Counted before the interval is shortened, so that the wait cannot be satisfied by the call
    // made when the request was sent.
    const qsizetype hechas = falso.llamadas(u"solicitudesPendientes"_s).size();
    revision->setInterval(20);
    QTRY_VERIFY_WITH_TIMEOUT(falso.llamadas(u"solicitudesPendientes"_s).size() > hechas, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!nota->isVisible(), 30000);
    QVERIFY(!s->notaVisible());
    // The note depends both on the pending list of the store and on this view remembering that it
    // sent a request. Both have to be cleared; if enviada() stayed true, the note would go on
    // promising word of a request that is gone.
    QVERIFY(!s->enviada());
    QVERIFY(!revision->isActive());
    QCOMPARE(vivo.store->fase(), Store::Fase::sinIglesia);
    QCOMPARE(vivo.store->error(), std::nullopt);
    QVERIFY(hijo<QLineEdit>(s, u"codigo"_s)->isVisible());
    QVERIFY(hijo<QPushButton>(s, u"unirme"_s)->isVisible());
    // The button needs at least four characters in the code field, so being enabled shows that the
    // code typed is still there and can be sent again or corrected.
    QVERIFY(hijo<QPushButton>(s, u"unirme"_s)->isEnabled());
}

void TstAcceso::modos_data() {
    QTest::addColumn<Modo>("modo");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("subtitulo");
    QTest::addColumn<QStringList>("campos");
    QTest::addColumn<QString>("boton");
    QTest::addColumn<QStringList>("enlaces");
    // The two subtitles that name the address show it exactly as typed, with the leading space and
    // the capitals. The expected texts are built from the same string that modos types, so
    // normalising it for display would fail here.
    const QString correo = u" Ana@Ejemplo.MX"_s;
    // The field lists use the "name:placeholder" form and the fixed order of camposVisibles; the
    // link lists follow the order of the buttons in their block. The link "Reenviar código"
    // belongs to the two modes that wait for a code.
    QTest::newRow("entrar") << Modo::entrar << u"Velkaro Music"_s
                            << u"Coordina a tu equipo de alabanza:\nservicios, canciones y quién "
                               "toca qué."_s
                            << QStringList{u"correo:Correo"_s, u"contrasena:Contraseña"_s}
                            << u"Iniciar sesión"_s
                            << QStringList{u"¿Olvidaste tu contraseña?"_s,
                                           u"¿No tienes cuenta? Crear una"_s};
    QTest::newRow("crear") << Modo::crear << u"Velkaro Music"_s
                           << u"Usa el mismo correo con el que tu iglesia te registró\npara que "
                              "te reconozca."_s
                           << QStringList{u"nombre:Tu nombre"_s, u"correo:Correo"_s,
                                          u"contrasena:Contraseña (mínimo 6)"_s}
                           << u"Crear cuenta"_s << QStringList{u"Ya tengo cuenta"_s};
    QTest::newRow("codigo") << Modo::codigo << u"Revisa tu correo"_s
                            << u"Te enviamos un código de 6 dígitos a\n"_s + correo
                            << QStringList{u"codigo:Código"_s} << u"Confirmar"_s
                            << QStringList{u"Reenviar código"_s, u"Volver"_s};
    QTest::newRow("olvide") << Modo::olvide << u"Recupera tu cuenta"_s
                            << u"Escribe tu correo y te enviaremos un código\npara poner una "
                               "contraseña nueva."_s
                            << QStringList{u"correo:Correo"_s} << u"Enviar código"_s
                            << QStringList{u"Volver"_s};
    QTest::newRow("restablecer") << Modo::restablecer << u"Revisa tu correo"_s
                                 << u"Escribe el código de 6 dígitos que enviamos a\n"_s + correo +
                                        u" y tu contraseña nueva."_s
                                 << QStringList{u"codigo:Código"_s,
                                                u"contrasena:Contraseña nueva (mínimo 6)"_s}
                                 << u"Guardar y entrar"_s
                                 << QStringList{u"Reenviar código"_s, u"Volver"_s};
}

void TstAcceso::modos() {
    QFETCH(Modo, modo);
    QFETCH(QString, titulo);
    QFETCH(QString, subtitulo);
    QFETCH(QStringList, campos);
    QFETCH(QString, boton);
    QFETCH(QStringList, enlaces);
    VistaAcceso v(*store);
    v.resize(980, 760);
    hijo<QLineEdit>(&v, u"correo"_s)->setText(u" Ana@Ejemplo.MX"_s);
    v.cambiar(modo);
    // The links of the previous mode are removed with a deferred deletion, which needs an event
    // loop to take place. It is forced here, for all objects, so that the checks below see just
    // what belongs to the new mode.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(v.modo(), modo);
    QCOMPARE(hijo<QLabel>(&v, u"titulo"_s)->text(), titulo);
    QCOMPARE(hijo<QLabel>(&v, u"subtitulo"_s)->text(), subtitulo);
    QCOMPARE(v.subtitulo(), subtitulo);
    QCOMPARE(camposVisibles(v), campos);
    auto* principal = hijo<QPushButton>(&v, u"continuar"_s);
    QCOMPARE(principal->text(), boton);
    // The width is the same for all five modes, so the button does not change size when the user
    // moves between them.
    QCOMPARE(principal->width(), 320);
    QCOMPARE(textosEnlaces(&v), enlaces);
    // The provider block belongs to entrar and crear only, and is empty without a backend.
    auto* social = v.findChild<AccesoSocial*>();
    // In the other three modes the block does not exist at all, as opposed to being hidden. This
    // works after the forced deletion above; before it, findChild could still return the block of
    // the sign-in mode the view started in.
    QCOMPARE(social != nullptr, modo == Modo::entrar || modo == Modo::crear);
    if (social) {
        QVERIFY(social->proveedores().isEmpty());
        QVERIFY(!social->botonApple()->isVisibleTo(social));
        QVERIFY(!social->botonGoogle()->isVisibleTo(social));
    }
    QVERIFY(!hijo<QLabel>(&v, u"error"_s)->isVisibleTo(&v));
    QVERIFY(!hijo<QLabel>(&v, u"aviso"_s)->isVisibleTo(&v));
}

void TstAcceso::listo_data() {
    QTest::addColumn<Modo>("modo");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("correo");
    QTest::addColumn<QString>("contrasena");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<bool>("listo");
    // The address rule asks for little more than an at sign: "a@b" is enough, while "ab" and "a"
    // are refused. Whether the address exists is for the service to say.
    const QString e = u"a@b"_s;
    QTest::newRow("entrar") << Modo::entrar << "" << e << "123456"
                            << "" << true;
    QTest::newRow("entrar sin arroba") << Modo::entrar << ""
                                       << "ab"
                                       << "123456"
                                       << "" << false;
    QTest::newRow("entrar clave corta") << Modo::entrar << "" << e << "12345"
                                        << "" << false;
    // Spaces count as characters of a password and are not trimmed, unlike those of the name,
    // where a text of blanks counts as empty.
    QTest::newRow("entrar seis espacios") << Modo::entrar << "" << e << "      "
                                          << "" << true;
    // Five user-perceived characters, more code units.
    QTest::newRow("entrar cinco grafemas")
        << Modo::entrar << "" << e << u"👍🏽e\u0301abc"_s << "" << false;
    // The thumb with its skin tone is one character, e with its accent another, and abcd four
    // more: six. The row before has one letter less and nine UTF-16 units, so a rule that used the
    // length of the string would wrongly accept it.
    QTest::newRow("entrar seis grafemas")
        << Modo::entrar << "" << e << u"👍🏽e\u0301abcd"_s << "" << true;
    QTest::newRow("crear") << Modo::crear << "Ana" << e << "123456"
                           << "" << true;
    QTest::newRow("crear nombre de espacios") << Modo::crear << " \t " << e << "123456"
                                              << "" << false;
    QTest::newRow("crear sin nombre") << Modo::crear << "" << e << "123456"
                                      << "" << false;
    // The letter a takes one byte in UTF-8, so 72 and 73 letters fall on either side of the limit
    // for a new password.
    QTest::newRow("crear 72 bytes") << Modo::crear << "Ana" << e << QString(72, u'a') << "" << true;
    QTest::newRow("crear 73 bytes")
        << Modo::crear << "Ana" << e << QString(73, u'a') << "" << false;
    // The limit is the service's for new passwords; an existing one is only compared.
    QTest::newRow("entrar 73 bytes") << Modo::entrar << "" << e << QString(73, u'a') << "" << true;
    // The address is empty and the form is still ready: in this mode just the code is asked for.
    // The same holds for restablecer, which asks for the code and a new password.
    QTest::newRow("codigo seis") << Modo::codigo << ""
                                 << ""
                                 << ""
                                 << "123456" << true;
    // Everything that is not a digit is dropped before counting, so "12 34-5x6" gives 123456 and
    // is ready. A code pasted with spaces or hyphens therefore works.
    QTest::newRow("codigo con separadores") << Modo::codigo << ""
                                            << ""
                                            << ""
                                            << "12 34-5x6" << true;
    // Seven digits are refused and not cut to six, so an extra key press does not send a code
    // other than the one typed.
    QTest::newRow("codigo siete") << Modo::codigo << ""
                                  << ""
                                  << ""
                                  << "1234567" << false;
    QTest::newRow("codigo cinco y letras") << Modo::codigo << ""
                                           << ""
                                           << ""
                                           << "12345a" << false;
    // Digits of other scripts count as digits too, so a code typed with an Arabic keyboard is not
    // treated as letters.
    QTest::newRow("codigo arabe-indico") << Modo::codigo << ""
                                         << ""
                                         << "" << u"١٢٣٤٥٦"_s << true;
    QTest::newRow("olvide") << Modo::olvide << "" << e << ""
                            << "" << true;
    QTest::newRow("olvide sin arroba") << Modo::olvide << ""
                                       << "a"
                                       << ""
                                       << "" << false;
    QTest::newRow("restablecer") << Modo::restablecer << ""
                                 << ""
                                 << "abcdef"
                                 << "123456" << true;
    QTest::newRow("restablecer clave corta") << Modo::restablecer << ""
                                             << ""
                                             << "abcde"
                                             << "123456" << false;
    // The letter ñ takes two bytes in UTF-8, so 37 of them are 74 bytes and exceed the 72 allowed,
    // although they are far fewer than 72 characters.
    QTest::newRow("restablecer 37 eñes") << Modo::restablecer << ""
                                         << "" << QString(37, u'ñ') << "123456" << false;
    QTest::newRow("restablecer codigo corto") << Modo::restablecer << ""
                                              << ""
                                              << "abcdef"
                                              << "12345" << false;
}

void TstAcceso::listo() {
    QFETCH(Modo, modo);
    QFETCH(QString, nombre);
    QFETCH(QString, correo);
    QFETCH(QString, contrasena);
    QFETCH(QString, codigo);
    QFETCH(bool, listo);
    VistaAcceso v(*store);
    // The mode has to change before the fields are filled. Entering olvide or restablecer empties
    // the password and the code, so the other order would test some rows with blank fields.
    v.cambiar(modo);
    hijo<QLineEdit>(&v, u"nombre"_s)->setText(nombre);
    hijo<QLineEdit>(&v, u"correo"_s)->setText(correo);
    hijo<QLineEdit>(&v, u"contrasena"_s)->setText(contrasena);
    hijo<QLineEdit>(&v, u"codigo"_s)->setText(codigo);
    QCOMPARE(v.listo(), listo);
    // The rule and the button are compared separately, because the button keeps its own state and
    // has to be brought up to date by the edits made above.
    QCOMPARE(hijo<QPushButton>(&v, u"continuar"_s)->isEnabled(), listo);
}

// A new password's minimum and maximum stay in sight while typing, until the password meets
// them; the button waits for it.
void TstAcceso::pistaContrasena_data() {
    QTest::addColumn<Modo>("modo");
    QTest::addColumn<QString>("contrasena");
    QTest::addColumn<QString>("pista");
    // As the password change sheet says it.
    const QString minimo = u"Mínimo 6 caracteres."_s;
    // The wording gives the limit in bytes and explains it in characters, because an accent or an
    // emoji uses more than one byte.
    const QString maximo = u"Máximo 72 bytes (unos 72 caracteres sin acentos)"_s;
    // An empty expectation means that the label is hidden. Nothing has been typed yet, so there is
    // no hint, although the button is not enabled either.
    QTest::newRow("crear, vacía") << Modo::crear << QString() << QString();
    QTest::newRow("crear, 3") << Modo::crear << u"abc"_s << minimo;
    // Four letters and one emoji with its skin tone are five characters, one short of the minimum,
    // even though they take eight UTF-16 units.
    QTest::newRow("crear, 5 con emoji") << Modo::crear << u"abcd👍🏽"_s << minimo;
    QTest::newRow("crear, 6") << Modo::crear << u"abcdef"_s << QString();
    QTest::newRow("crear, 72 bytes") << Modo::crear << QString(72, u'a') << QString();
    QTest::newRow("crear, 73 bytes") << Modo::crear << QString(73, u'a') << maximo;
    // Bytes, not characters: 37 eñes are 74 bytes.
    QTest::newRow("crear, 37 eñes") << Modo::crear << QString(37, u'ñ') << maximo;
    // Five characters, 125 bytes: no minimum to reach, more typing never helps.
    QTest::newRow("crear, 5 familias")
        << Modo::crear << u"👨‍👩‍👧‍👦"_s.repeated(5) << maximo;
    QTest::newRow("restablecer, 3") << Modo::restablecer << u"abc"_s << minimo;
    QTest::newRow("restablecer, 6") << Modo::restablecer << u"abcdef"_s << QString();
    QTest::newRow("restablecer, 73 bytes") << Modo::restablecer << QString(73, u'a') << maximo;
    // Signing in gives no hint, whatever the length: the password exists already, and the rules
    // for choosing one do not concern it.
    QTest::newRow("entrar, 3") << Modo::entrar << u"abc"_s << QString();
    QTest::newRow("entrar, 73 bytes") << Modo::entrar << QString(73, u'a') << QString();
}

void TstAcceso::pistaContrasena() {
    QFETCH(Modo, modo);
    QFETCH(QString, contrasena);
    QFETCH(QString, pista);
    VistaAcceso v(*store);
    v.resize(980, 900);
    // The view is shown because the label is checked with isVisible(), which is false for a child
    // of a window not on screen, and because the check for cut texts needs a real layout.
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    v.cambiar(modo);
    // The other fields are all valid, so when the button is disabled further down, the password
    // alone can be the cause.
    hijo<QLineEdit>(&v, u"nombre"_s)->setText(u"Ana"_s);
    hijo<QLineEdit>(&v, u"correo"_s)->setText(u"ana@ejemplo.test"_s);
    hijo<QLineEdit>(&v, u"codigo"_s)->setText(u"123456"_s);
    auto* campo = hijo<QLineEdit>(&v, u"contrasena"_s);
    campo->setFocus();
    campo->insert(contrasena);
    asentar();
    auto* etiqueta = hijo<QLabel>(&v, u"pistaContrasena"_s);
    QCOMPARE(etiqueta->isVisible(), !pista.isEmpty());
    if (!pista.isEmpty()) {
        QCOMPARE(etiqueta->text(), pista);
        QVERIFY(!hijo<QPushButton>(&v, u"continuar"_s)->isEnabled());
        // The hint takes room that the page did not need before, so the whole view is searched for
        // texts that no longer fit.
        QVERIFY2(noCaben(&v).isEmpty(), qPrintable(noCaben(&v).join(u"; "_s)));
    }
}

void TstAcceso::cambiarLimpiaLoQueToca() {
    VistaAcceso v(*store);
    auto* nombre = hijo<QLineEdit>(&v, u"nombre"_s);
    auto* correo = hijo<QLineEdit>(&v, u"correo"_s);
    auto* clave = hijo<QLineEdit>(&v, u"contrasena"_s);
    auto* codigo = hijo<QLineEdit>(&v, u"codigo"_s);
    // Emitting the signal of the provider block puts a message on the line without running a
    // request. The block exists just in the sign-in and sign-up modes, so this may be called in
    // those two alone; elsewhere findChild returns null.
    const auto ponerError = [&] {
        // The provider block owns the same error line as the form.
        emit v.findChild<AccesoSocial*>()->errorCambiado(u"Falló"_s);
        QCOMPARE(v.error(), std::optional<QString>(u"Falló"_s));
        QVERIFY(hijo<QLabel>(&v, u"error"_s)->isVisibleTo(&v));
        QCOMPARE(hijo<QLabel>(&v, u"error"_s)->text(), u"Falló"_s);
    };

    v.cambiar(Modo::crear);
    nombre->setText(u"Ana"_s);
    correo->setText(u"ana@x.mx"_s);
    clave->setText(u"secreta"_s);
    codigo->setText(u"99"_s);
    ponerError();
    v.cambiar(Modo::entrar);
    QCOMPARE(v.error(), std::nullopt);
    // Between signing up and signing in the change of mode takes away the message alone. What was
    // typed is kept, even the code, whose field is not visible in either mode.
    QCOMPARE(nombre->text(), u"Ana"_s);
    QCOMPARE(clave->text(), u"secreta"_s);
    QCOMPARE(codigo->text(), u"99"_s);

    // Towards olvide and restablecer the code and the password go; name and e-mail stay.
    v.cambiar(Modo::olvide);
    QCOMPARE(clave->text(), QString());
    QCOMPARE(codigo->text(), QString());
    QCOMPARE(correo->text(), u"ana@x.mx"_s);
    QCOMPARE(nombre->text(), u"Ana"_s);
    v.cambiar(Modo::restablecer);
    // The clearing takes place on entering olvide or restablecer, not on leaving them. A new
    // password typed here is therefore still in the field after going to the sign-in mode and on
    // to the code mode.
    clave->setText(u"nuevaclave"_s);
    v.cambiar(Modo::entrar);
    QCOMPARE(clave->text(), u"nuevaclave"_s);
    v.cambiar(Modo::codigo);
    QCOMPARE(clave->text(), u"nuevaclave"_s);

    // Clicking a link switches at once; the old links go after the click returns.
    v.cambiar(Modo::entrar);
    // The many changes above left replaced link blocks waiting for deletion. Without this step the
    // findChild below could return an old one, which lacks the link looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPushButton* olvide = nullptr;
    for (QPushButton* b : v.findChild<QWidget*>(u"enlaces"_s)->findChildren<QPushButton*>())
        if (b->text() == u"¿Olvidaste tu contraseña?"_s) olvide = b;
    QVERIFY(olvide);
    olvide->click();
    QCOMPARE(v.modo(), Modo::olvide);
    // This deletes the block that holds the clicked button, so the pointer olvide is dangling from
    // here on and must not be used again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(v.findChildren<QWidget*>(u"enlaces"_s).size(), 1);
}

void TstAcceso::sinServidorNoEnvia() {
    // The demo store has no gateway: a ready form submits nothing and nothing changes.
    VistaAcceso v(*store);
    hijo<QLineEdit>(&v, u"correo"_s)->setText(u"a@b.mx"_s);
    hijo<QLineEdit>(&v, u"contrasena"_s)->setText(u"123456"_s);
    QVERIFY(v.listo());
    // The signal is emitted directly, as Enter in the password field would do. The form is ready,
    // so the missing gateway is the one thing that keeps it from submitting.
    emit hijo<QLineEdit>(&v, u"contrasena"_s)->returnPressed();
    QVERIFY(!v.trabajando());
    QCOMPARE(v.modo(), Modo::entrar);
    QCOMPARE(store->perfil(), std::nullopt);

    VistaSinIglesia s(*store);
    hijo<QLineEdit>(&s, u"codigo"_s)->setText(u"ABCD"_s);
    // The road is started by its method and not by the button, so the case covers the method's own
    // guard. ABCD has the four characters a code needs, which leaves the missing gateway as the
    // reason to stop.
    s.unirse();
    QVERIFY(!s.trabajando());
    QVERIFY(!s.enviada());
}

void TstAcceso::logoG() {
    const int lado = 200;
    QImage img(lado, lado, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without this fill, the checks for fully clear points at
    // the end would read whatever was in memory.
    img.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has ended before the pixels are read.
        QPainter p(&img);
        LogoG::pintar(p, QRectF(0, 0, lado, lado));
    }
    // For a side of 200 the radius r is 100, the stroke t is 38 wide, and anillo is 100 - 19 = 81,
    // the middle of the stroke. Points taken there are well away from the blended pixels at its
    // edges.
    const qreal r = lado / 2.0, t = 0.38 * r, anillo = r - t / 2;
    const auto en = [&](qreal grados) {
        // Image rows grow downwards, which turns the usual angles clockwise. At 90° the cosine is
        // 0 and the sine 1, so the point read is (100, 181), at the bottom of the ring.
        const qreal a = qDegreesToRadians(grados);
        return img.pixelColor(qRound(r + anillo * qCos(a)), qRound(r + anillo * qSin(a)));
    };
    const auto cerca = [](const QColor& c, float rr, float g, float b) {
        // Full opacity is required, and each channel may differ by less than 0.03, about 7 steps
        // of 255. That allows for rounding to eight bits, but not for a neighbouring colour.
        return c.alpha() == 255 && qAbs(c.redF() - rr) < 0.03 && qAbs(c.greenF() - g) < 0.03 &&
               qAbs(c.blueF() - b) < 0.03;
    };
    // Angles grow clockwise on screen: 90° is straight down.
    struct Caso {
        // The angles lie inside their colour and away from where two colours meet, since a pixel
        // on the border could be a mixture of both.
        qreal grados;
        float rr, g, b;
    } casos[] = {
        {-20, 0.26f, 0.52f, 0.96f}, {30, 0.26f, 0.52f, 0.96f},  {90, 0.2f, 0.66f, 0.33f},
        {120, 0.2f, 0.66f, 0.33f},  {170, 0.98f, 0.74f, 0.02f}, {200, 0.98f, 0.74f, 0.02f},
        {240, 0.92f, 0.26f, 0.21f}, {270, 0.92f, 0.26f, 0.21f}, {300, 0.92f, 0.26f, 0.21f}};
    for (const Caso& c : casos)
        QVERIFY2(cerca(en(c.grados), c.rr, c.g, c.b),
                 qPrintable(u"%1°: %2"_s.arg(c.grados).arg(en(c.grados).name(QColor::HexArgb))));
    // The bar runs from the centre to the right edge; the rest of the inside is clear.
    QVERIFY(cerca(img.pixelColor(qRound(r + 5), qRound(r)), 0.26f, 0.52f, 0.96f));
    QVERIFY(cerca(img.pixelColor(lado - 2, qRound(r)), 0.26f, 0.52f, 0.96f));
    // The point (95, 100) lies just left of the centre, so the bar must begin at the centre and
    // not cross it. The next point, (105, 62), is above the bar and still within the ring's inner
    // radius of 62, and the last one is a corner outside the circle.
    QCOMPARE(img.pixelColor(qRound(r - 5), qRound(r)).alpha(), 0);
    QCOMPARE(img.pixelColor(qRound(r + 5), qRound(r - t)).alpha(), 0);
    QCOMPARE(img.pixelColor(2, 2).alpha(), 0);
}

void TstAcceso::nonceYHash() {
    static const QString alfabeto =
        u"0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._"_s;
    // Ten digits, 25 capitals, 26 small letters and three signs make 64. The capitals have no W,
    // so the alphabet is easily miscopied, and this check catches that.
    QCOMPARE(alfabeto.size(), 64);
    const QString a = AccesoSocial::nonceAleatorio();
    const QString b = AccesoSocial::nonceAleatorio();
    QCOMPARE(a.size(), 32);
    // With 32 characters out of 64 possible ones, two equal values by chance are out of the
    // question, so equality would mean that the generator repeats itself.
    QVERIFY(a != b);
    for (const QChar c : a + b)
        QVERIFY2(alfabeto.contains(c), qPrintable(QString(c)));
    // The expected value is the well-known digest of "abc". It also fixes the form of the result:
    // 64 hexadecimal digits in small letters.
    QCOMPARE(AccesoSocial::sha256(u"abc"_s),
             u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
    QVERIFY(!AccesoSocial::appleDisponible());
}

void TstAcceso::sinIglesiaBotones_data() {
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<bool>("unirme");
    QTest::addColumn<bool>("crear");
    QTest::newRow("vacios") << ""
                            << "" << false << false;
    QTest::newRow("tres") << "abc"
                          << "Gracia" << false << true;
    // Four spaces enable "Unirme", because the code is counted as typed, while a name made of
    // blanks does not enable "Crear". The two buttons follow different rules and do not affect
    // each other.
    QTest::newRow("cuatro espacios") << "    "
                                     << " \t " << true << false;
    QTest::newRow("siete con espacios") << " ab12c "
                                        << "x" << true << true;
    // Three user-perceived characters in more code units.
    QTest::newRow("tres grafemas") << u"e\u0301e\u0301e\u0301"_s << "" << false << false;
}

void TstAcceso::sinIglesiaBotones() {
    QFETCH(QString, codigo);
    QFETCH(QString, nombre);
    QFETCH(bool, unirme);
    QFETCH(bool, crear);
    VistaSinIglesia s(*store);
    hijo<QLineEdit>(&s, u"codigo"_s)->setText(codigo);
    hijo<QLineEdit>(&s, u"nombre"_s)->setText(nombre);
    QCOMPARE(hijo<QPushButton>(&s, u"unirme"_s)->isEnabled(), unirme);
    QCOMPARE(hijo<QPushButton>(&s, u"crear"_s)->isEnabled(), crear);
    QVERIFY(hijo<QPushButton>(&s, u"cerrarSesion"_s)->isEnabled());
}

void TstAcceso::sinIglesiaTextos() {
    VistaSinIglesia s(*store);
    QCOMPARE(hijo<QLineEdit>(&s, u"codigo"_s)->placeholderText(), u"Código (p. ej. 7KQ2M4XZ)"_s);
    static const QRegularExpression muestra(u"^[A-Z0-9]{8}$"_s);
    QVERIFY(muestra.match(VistaSinIglesia::codigoMuestra()).hasMatch());
    QCOMPARE(hijo<QPlainTextEdit>(&s, u"motivo"_s)->placeholderText(),
             u"¿Por qué quieres servir? (opcional)"_s);
    QCOMPARE(hijo<QLineEdit>(&s, u"nombre"_s)->placeholderText(), u"Nombre de la iglesia"_s);
    QStringList textos;
    // The search includes hidden labels. That is how the sentence of the waiting note can be found
    // here, while the checks below require the note itself not to show.
    for (QLabel* l : s.findChildren<QLabel*>())
        if (!l->text().isEmpty()) textos << l->text();
    for (const QString& t :
         {u"Únete a tu iglesia"_s,
          u"Pide a un líder el código de invitación o el código de tu iglesia."_s,
          u"Tu solicitud está en espera. Te avisaremos cuando un líder la apruebe."_s,
          u"Tengo un código"_s, u"Crear una iglesia nueva"_s})
        QVERIFY2(textos.contains(t), qPrintable(t));
    // No pending request and nothing sent: no waiting note, no error.
    QVERIFY(!s.notaVisible());
    QVERIFY(!hijo<QWidget>(&s, u"nota"_s)->isVisibleTo(&s));
    QVERIFY(!hijo<QLabel>(&s, u"error"_s)->isVisibleTo(&s));

    // The reason field grows from two lines to four, then scrolls.
    auto* motivo = hijo<QPlainTextEdit>(&s, u"motivo"_s);
    // Heights are read without showing the view, so the field has to set its own height when the
    // text changes. Three lines must be taller than the empty field, and six and eight lines
    // equally tall, which is the limit of four.
    const int dos = motivo->height();
    motivo->setPlainText(u"a\nb\nc"_s);
    const int tres = motivo->height();
    motivo->setPlainText(u"a\nb\nc\nd\ne\nf"_s);
    const int cuatro = motivo->height();
    QVERIFY(dos < tres);
    QVERIFY(tres < cuatro);
    motivo->setPlainText(u"a\nb\nc\nd\ne\nf\ng\nh"_s);
    QCOMPARE(motivo->height(), cuatro);
}

// The waiting note is as tall as its text needs at the card's width, at a 12 pt font too.
void TstAcceso::notaEnEsperaCabe() {
    for (const int puntos : {0, 12}) {
        // The font object lives as long as the pass. It is declared before the view so that the
        // view is built with that font, and it is destroyed after the view.
        const LetraDePuntos letra(puntos);
        StoreVivo vivo(prueba);
        vivo.store->setPerfil(u"u1"_s);
        vivo.store->setFase(Store::Fase::sinIglesia);
        VistaSinIglesia s(*vivo.store);
        s.resize(980, 900);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        // A code that is no invitation becomes a request, which then waits.
        vivo.falso->guionar(u"unirse"_s, {.error = ServidorFalso::fallo(u"x"_s)});
        // An empty script is a plain success: the request is accepted without an error and without
        // a value.
        vivo.falso->guionar(u"solicitarIngreso"_s, {});
        hijo<QLineEdit>(&s, u"codigo"_s)->setText(u"AB12C"_s);
        hijo<QPushButton>(&s, u"unirme"_s)->click();
        QTRY_VERIFY(s.notaVisible());
        asentar();
        auto* nota = hijo<QWidget>(&s, u"nota"_s);
        QVERIFY(nota->isVisible());
        QVERIFY2(noCaben(nota).isEmpty(), qPrintable(noCaben(nota).join(QStringLiteral("; "))));
    }
}

void TstAcceso::capturas() {
    const QString dir = carpetaCapturas();
    const Modo modos[] = {Modo::entrar, Modo::crear, Modo::codigo, Modo::olvide, Modo::restablecer};
    for (const Modo m : modos) {
        VistaAcceso v(*store);
        v.resize(980, 760);
        // The address is typed before the change of mode because the subtitles of the two code
        // modes name it, and the images should show them complete.
        hijo<QLineEdit>(&v, u"correo"_s)->setText(u"ana@ejemplo.mx"_s);
        v.cambiar(m);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // The key of the enum names the file, as in acceso-entrar.png, so renaming a mode renames
        // its image. Just the saving is checked; the images are meant to be looked at, not
        // compared.
        const QString nombre = QString::fromLatin1(QMetaEnum::fromType<Modo>().valueToKey(int(m)));
        QVERIFY(v.grab().save(dir + u"/acceso-"_s + nombre + u".png"_s));
    }
    VistaSinIglesia s(*store);
    s.resize(980, 900);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QVERIFY(s.grab().save(dir + u"/sin-iglesia.png"_s));
}

// The view's tint at the top shows through the scrolling page: nothing in between fills.
void TstAcceso::fondoSeVeDetrasDeLaPagina() {
    VistaAcceso v(*store);
    v.resize(980, 760);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    const QImage img = v.grab().toImage();
    // Both samples are taken 8 pixels from the left edge, beside the form, where nothing but the
    // background is painted.
    const QColor arriba = img.pixelColor(8, 8);
    const QColor abajo = img.pixelColor(8, img.height() - 8);
    // Blue must exceed red by more than 20 at the top, and the bottom must be the plain window
    // colour. An opaque layer of that colour between the tint and the page would make both samples
    // equal and fail the first check.
    QVERIFY2(arriba.blue() - arriba.red() > 20, qPrintable(arriba.name()));
    QCOMPARE(abajo, v.palette().color(QPalette::Window));
}

void TstAcceso::reenviar_data() {
    QTest::addColumn<Modo>("modo");
    QTest::addColumn<QString>("operacion");
    // otra is the operation of the other mode. Both modes offer a link with the same text, so the
    // case also has to show that the wrong request is not sent.
    QTest::addColumn<QString>("otra");
    QTest::newRow("codigo") << Modo::codigo << u"reenviarCodigo"_s << u"recuperarContrasena"_s;
    QTest::newRow("restablecer") << Modo::restablecer << u"recuperarContrasena"_s
                                 << u"reenviarCodigo"_s;
}

void TstAcceso::reenviar() {
    QFETCH(Modo, modo);
    QFETCH(QString, operacion);
    QFETCH(QString, otra);
    StoreVivo vivo(prueba);
    ServidorFalso& falso = *vivo.falso;
    VistaAcceso v(*vivo.store);
    hijo<QLineEdit>(&v, u"correo"_s)->setText(u" Ana@Ejemplo.MX\t"_s);
    v.cambiar(modo);
    const QString espera = u"Espera un minuto antes de intentarlo otra vez."_s;
    const QString aviso = u"Te enviamos un código nuevo."_s;
    auto compuerta = std::make_shared<Compuerta>();
    // The four answers are used in this order: a failure, two successes held by the same gate, and
    // a failure. Each click below takes the next one, so adding or removing a click shifts all
    // that follow.
    falso.guionar(operacion, {.error = ServidorFalso::fallo(espera)});
    falso.guionar(operacion, {.compuerta = compuerta});
    falso.guionar(operacion, {.compuerta = compuerta});
    falso.guionar(operacion, {.error = ServidorFalso::fallo(u"Sin conexión a internet."_s)});
    QPushButton* boton = enlace(&v, u"Reenviar código"_s);

    boton->click();
    QTRY_COMPARE(v.error(), std::optional(espera));
    QCOMPARE(v.aviso(), std::nullopt);
    QCOMPARE(hijo<QLabel>(&v, u"error"_s)->text(), espera);

    // Unguarded: two clicks are two requests; a success clears the error and gives the notice.
    boton->click();
    boton->click();
    // One call from the first click and two from these make three, counted before the gate opens.
    // The second click was therefore not held back by the first one's pending answer.
    QCOMPARE(falso.llamadas(operacion).size(), 3);
    // Resending is not work of the form, so the main button stays usable while a new code is on
    // its way.
    QVERIFY(!v.trabajando());
    compuerta->abrir();
    QTRY_COMPARE(v.aviso(), std::optional(aviso));
    QCOMPARE(v.error(), std::nullopt);
    QVERIFY(hijo<QLabel>(&v, u"aviso"_s)->isVisibleTo(&v));
    QVERIFY(!hijo<QLabel>(&v, u"error"_s)->isVisibleTo(&v));

    // A failure keeps the notice.
    boton->click();
    QTRY_COMPARE(v.error(), std::optional(u"Sin conexión a internet."_s));
    QCOMPARE(v.aviso(), std::optional(aviso));
    QCOMPARE(v.modo(), modo);
    QCOMPARE(falso.llamadas(operacion), QStringList(4, operacion + u"(ana@ejemplo.mx)"_s));
    QVERIFY(falso.llamadas(otra).isEmpty());
}

void TstAcceso::modoCapturadoAlEnviar_data() {
    // inicio is the mode the form is sent in, durante the one the user changes to while the answer
    // is awaited, and final the one the view must be in afterwards.
    QTest::addColumn<Modo>("inicio");
    QTest::addColumn<Modo>("durante");
    QTest::addColumn<QString>("llamada");
    QTest::addColumn<Desenlace>("desenlace");
    QTest::addColumn<Modo>("final");
    QTest::addColumn<QString>("error");
    const QString recuperar = u"recuperarContrasena(ana@ejemplo.mx)"_s;
    // A successful recovery leads to restablecer even though the user had gone back, because the
    // code was sent and that is where it is typed. A failed one leaves her in the mode she chose
    // and shows the message there.
    QTest::newRow("olvide, vuelve a entrar")
        << Modo::olvide << Modo::entrar << recuperar << Desenlace::exito << Modo::restablecer << "";
    QTest::newRow("olvide, pasa a crear")
        << Modo::olvide << Modo::crear << recuperar << Desenlace::exito << Modo::restablecer << "";
    QTest::newRow("olvide falla tras volver")
        << Modo::olvide << Modo::entrar << recuperar << Desenlace::fallo << Modo::entrar
        << "Escribe un correo válido.";
    // Signing in succeeds and still leaves the mode alone: with a profile and a loaded church, the
    // phase of the store decides what is shown, not the mode of this view.
    QTest::newRow("entrar, pasa a olvide")
        << Modo::entrar << Modo::olvide << u"iniciarSesion(ana@ejemplo.mx, secreta 1)"_s
        << Desenlace::exito << Modo::olvide << "";
    // An unconfirmed account is no error to show. It leads to the code mode from whichever mode
    // she is in, with the error line empty.
    QTest::newRow("entrar sin confirmar, pasa a crear")
        << Modo::entrar << Modo::crear << u"iniciarSesion(ana@ejemplo.mx, secreta 1)"_s
        << Desenlace::faltaCodigo << Modo::codigo << "";
    QTest::newRow("crear, vuelve a entrar")
        << Modo::crear << Modo::entrar << u"registrarse(Ana Ruiz, ana@ejemplo.mx, secreta 1)"_s
        << Desenlace::fallo << Modo::entrar
        << "Ya existe una cuenta con ese correo. Inicia sesión.";
    QTest::newRow("restablecer, vuelve a entrar")
        << Modo::restablecer << Modo::entrar
        << u"restablecerContrasena(ana@ejemplo.mx, 123456, secreta 1)"_s << Desenlace::fallo
        << Modo::entrar << "El código no es correcto o ya venció.";
}

void TstAcceso::modoCapturadoAlEnviar() {
    QFETCH(Modo, inicio);
    QFETCH(Modo, durante);
    QFETCH(QString, llamada);
    QFETCH(Desenlace, desenlace);
    QFETCH(Modo, final);
    QFETCH(QString, error);
    StoreVivo vivo(prueba);
    ServidorFalso& falso = *vivo.falso;
    VistaAcceso v(*vivo.store);
    v.cambiar(inicio);
    // Filled after the change of mode, which may clear some fields. The expected calls show what
    // happens to each: name and address are trimmed, the address is put in lower case, the code is
    // reduced to 123456, and the password goes as it is.
    hijo<QLineEdit>(&v, u"nombre"_s)->setText(u" Ana Ruiz\t"_s);
    hijo<QLineEdit>(&v, u"correo"_s)->setText(u"  ANA@ejemplo.mx "_s);
    hijo<QLineEdit>(&v, u"contrasena"_s)->setText(u"secreta 1"_s);
    hijo<QLineEdit>(&v, u"codigo"_s)->setText(u"12 34-56"_s);
    // The operation to script is the part of the expected call before the parenthesis, so the
    // table does not have to name it twice.
    const QString operacion = llamada.section(u'(', 0, 0);
    auto compuerta = std::make_shared<Compuerta>();
    // Designated initialisers have to follow the order in which the members are declared, which is
    // why the gate comes before the error here and in the other scripts.
    falso.guionar(operacion, {.compuerta = compuerta, .error = errorDe(desenlace, error)});
    auto* principal = hijo<QPushButton>(&v, u"continuar"_s);
    QVERIFY(principal->isEnabled());
    principal->click();
    QVERIFY(v.trabajando());

    // Another mode while the request runs: the links work, the button waits for the request.
    v.cambiar(durante);
    // Changing to olvide empties the password while the sign-in is still running. The call
    // expected further down has the password all the same, so the values are taken when the form
    // is sent and not when the answer comes.
    QCOMPARE(v.modo(), durante);
    QVERIFY(v.trabajando());
    // The address, and where needed the name and password, are valid for the new mode as well. The
    // form would be ready, so the running request is what keeps the button disabled.
    QVERIFY(!principal->isEnabled());
    compuerta->abrir();
    QTRY_VERIFY(!v.trabajando());

    QCOMPARE(v.modo(), final);
    QCOMPARE(v.error(), opcional(error));
    QCOMPARE(hijo<QLabel>(&v, u"error"_s)->isVisibleTo(&v), !error.isEmpty());
    // Exactly the call of the mode the form was sent in.
    static const QStringList deAcceso{u"iniciarSesion"_s,       u"registrarse"_s,
                                      u"confirmar"_s,           u"reenviarCodigo"_s,
                                      u"recuperarContrasena"_s, u"restablecerContrasena"_s};
    QStringList sesion;
    // The record also holds the calls that load the church after a sign-in. The filter keeps just
    // the access operations, so that a second one sent by mistake would show.
    for (const QString& c : falso.registro())
        if (deAcceso.contains(c.section(u'(', 0, 0))) sesion << c;
    QCOMPARE(sesion, QStringList{llamada});
    // A sign-in that returns the user ends on the common road; recovery returns nobody.
    const bool entra = desenlace == Desenlace::exito && operacion != u"recuperarContrasena"_s;
    QCOMPARE(vivo.store->perfil(), entra ? std::optional(u"u1"_s) : std::nullopt);
    QCOMPARE(vivo.store->fase() == Store::Fase::lista, entra);
    if (final == Modo::restablecer) {
        // The code and password typed earlier are not the ones asked for now: the new code comes
        // by mail and the password is to be replaced, so both fields must start blank.
        QVERIFY(hijo<QLineEdit>(&v, u"codigo"_s)->text().isEmpty());
        QVERIFY(hijo<QLineEdit>(&v, u"contrasena"_s)->text().isEmpty());
    }
}

void TstAcceso::accesoSocial_data() {
    QTest::addColumn<QString>("boton");
    QTest::addColumn<QString>("operacion");
    QTest::addColumn<int>("desenlace"); // 0 success, 1 cancelled, 2 failed, 3 no browser
    QTest::addColumn<QString>("error");
    QTest::newRow("google falla") << u"google"_s << u"iniciarConGoogle"_s << 2
                                  << u"No pudimos iniciar sesión con Google."_s;
    QTest::newRow("apple falla") << u"apple"_s << u"iniciarConAppleWeb"_s << 2
                                 << u"Sin conexión a internet."_s;
    QTest::newRow("google cancelado") << u"google"_s << u"iniciarConGoogle"_s << 1 << QString();
    QTest::newRow("apple cancelado") << u"apple"_s << u"iniciarConAppleWeb"_s << 1 << QString();
    QTest::newRow("google entra") << u"google"_s << u"iniciarConGoogle"_s << 0 << QString();
    // The expected sentence is taken from Lanzador and not written out again, so the case follows
    // a change of its wording.
    QTest::newRow("apple sin navegador")
        << u"apple"_s << u"iniciarConAppleWeb"_s << 3 << Lanzador::mensajeSinNavegador();
}

void TstAcceso::accesoSocial() {
    QFETCH(QString, boton);
    QFETCH(QString, operacion);
    QFETCH(int, desenlace);
    QFETCH(QString, error);
    StoreVivo vivo(prueba);
    ServidorFalso& falso = *vivo.falso;
    VistaAcceso v(*vivo.store);
    // An earlier failure of the form is on the red line.
    hijo<QLineEdit>(&v, u"correo"_s)->setText(u"ana@ejemplo.mx"_s);
    hijo<QLineEdit>(&v, u"contrasena"_s)->setText(u"secreta"_s);
    const QString previo = u"Correo o contraseña incorrectos."_s;
    falso.guionar(u"iniciarSesion"_s, {.error = ServidorFalso::fallo(previo)});
    // The message is produced by a real failed submit, so that the provider block is seen clearing
    // a line which the form had set.
    v.continuar();
    QTRY_COMPARE(v.error(), std::optional(previo));

    auto* social = v.findChild<AccesoSocial*>();
    QVERIFY(social);
    auto compuerta = std::make_shared<Compuerta>();
    // Outcomes 1 and 3 script the same cancellation. What sets them apart is the signal sent
    // below, which supplies the sentence; a cancellation by itself ends without one.
    falso.guionar(operacion, {.compuerta = compuerta,
                              .error = desenlace == 1 || desenlace == 3 ? cancelado()
                                       : desenlace == 2 ? ServidorFalso::fallo(error)
                                                        : nullptr});
    hijo<QPushButton>(social, boton)->click();
    // Starting clears the line; both provider buttons wait, the form's own button does not.
    QVERIFY(social->trabajando());
    QCOMPARE(v.error(), std::nullopt);
    QVERIFY(!social->botonApple()->isEnabled());
    QVERIFY(!social->botonGoogle()->isEnabled());
    QVERIFY(hijo<QPushButton>(&v, u"continuar"_s)->isEnabled());
    // The browser could not be opened: the wait ends as cancelled, and the user is told why.
    if (desenlace == 3) emit Lanzador::instancia().noAbrio();
    // The signal came before the gate opens, so the sentence is already on the line when the
    // cancellation arrives. The end of the wait must not wipe it.
    compuerta->abrir();
    QTRY_VERIFY(!social->trabajando());

    QCOMPARE(v.error(), opcional(error));
    QCOMPARE(hijo<QLabel>(&v, u"error"_s)->isVisibleTo(&v), !error.isEmpty());
    // The label's text is compared too, so that after a success or a cancellation no old sentence
    // remains in the hidden label.
    QCOMPARE(hijo<QLabel>(&v, u"error"_s)->text(), error);
    QVERIFY(social->botonApple()->isEnabled());
    QCOMPARE(falso.llamadas(operacion), QStringList{operacion + u"()"_s});
    QCOMPARE(vivo.store->perfil(), desenlace == 0 ? std::optional(u"u1"_s) : std::nullopt);
    QCOMPARE(v.modo(), Modo::entrar);
}

void TstAcceso::simboloAppleSigueAlTexto() {
    // fondo is the colour expected of the capsule and tinta that of its text and symbol. The check
    // runs before and after a change of palette, because the symbol is a finished pixmap and does
    // not recolour itself the way text does.
    const auto revisar = [](AccesoSocial& social, const QColor& fondo, const QColor& tinta) {
        QPushButton* apple = social.botonApple();
        auto* simbolo = hijo<QLabel>(apple, u"simbolo"_s);
        const QImage img = simbolo->pixmap().toImage();
        // The symbol is drawn, all in the text's colour.
        QVERIFY2(pixelesDe(img, tinta) > 20, qPrintable(tinta.name()));
        // The pixmap must hold no pixel in the capsule's colour. That would mean the symbol brings
        // a background of its own or was drawn in the wrong colour.
        QCOMPARE(pixelesDe(img, fondo), 0);
        QCOMPARE(hijo<QLabel>(apple, u"texto"_s)->palette().color(QPalette::WindowText), tinta);
        // The separator's "o" is the secondary level of the current text colour.
        QCOMPARE(hijo<QLabel>(&social, u"o"_s)->palette().color(QPalette::WindowText),
                 Estilo::color(Estilo::Nivel::secundario, social.palette()));
        // On the capsule: the symbol shows where its label stands, before the text.
        apple->layout()->activate();
        // The block is not shown on screen, so the layout was activated by hand just before;
        // otherwise the labels could still be at their starting positions when the button is
        // painted and measured.
        const QImage boton = apple->grab().toImage();
        // More than half of the button's area must be in the background colour, which shows that
        // the capsule is filled and not just outlined.
        QVERIFY(pixelesDe(boton, fondo) > boton.width() * boton.height() / 2);
        const QRect donde = simbolo->geometry();
        QVERIFY(donde.right() < hijo<QLabel>(apple, u"texto"_s)->geometry().left());
        QVERIFY(pixelesDe(boton.copy(donde), tinta) > 20);
        // No ink may appear left of the symbol's label. Together with the check before it, this
        // shows that the symbol is painted inside its own place.
        QCOMPARE(pixelesDe(boton.copy(0, 0, donde.left(), boton.height()), tinta), 0);
    };
    // Both palettes are given fixed colours, so the result does not depend on the theme of the
    // machine. The dark one starts as a copy and differs in these two roles alone.
    QPalette clara = QApplication::palette();
    clara.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    clara.setColor(QPalette::WindowText, Qt::black);
    QPalette oscura = clara;
    oscura.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    oscura.setColor(QPalette::WindowText, Qt::white);
    const QString dir = carpetaCapturas();
    // Each appearance is tried as the starting one and then switched to the other, which covers
    // both directions: black capsule with white text in light, and the reverse in dark.
    for (const bool empiezaOscura : {false, true}) {
        QWidget ventana;
        ventana.setPalette(empiezaOscura ? oscura : clara);
        AccesoSocial social(*store, &ventana);
        revisar(social, empiezaOscura ? Qt::white : Qt::black,
                empiezaOscura ? Qt::black : Qt::white);
        QVERIFY(social.botonApple()->grab().save(
            dir + u"/boton-apple-%1.png"_s.arg(empiezaOscura ? "oscuro" : "claro")));
        // Switching appearance repaints the capsule, its text and its symbol.
        ventana.setPalette(empiezaOscura ? clara : oscura);
        // The palette was set on the window and not on the block, so the new colours have to come
        // down to it by inheritance, as when the whole application changes.
        revisar(social, empiezaOscura ? Qt::black : Qt::white,
                empiezaOscura ? Qt::white : Qt::black);
    }
}

void TstAcceso::crearFalla_data() {
    QTest::addColumn<QString>("descripcion");
    // The three kinds are different exception types. The view has to show the description of each
    // one unchanged, so the case fails if a type is not handled or its text is replaced.
    QTest::addColumn<int>("tipo"); // 0 data service, 1 authentication, 2 message for users
    QTest::newRow("postgrest")
        << u"duplicate key value violates unique constraint \"iglesias_nombre_key\""_s << 0;
    QTest::newRow("auth") << u"JWT expired"_s << 1;
    QTest::newRow("mensaje") << u"Sin conexión a internet."_s << 2;
}

void TstAcceso::crearFalla() {
    QFETCH(QString, descripcion);
    QFETCH(int, tipo);
    StoreVivo vivo(prueba);
    ServidorFalso& falso = *vivo.falso;
    vivo.store->setFase(Store::Fase::sinIglesia);
    VistaSinIglesia s(*vivo.store);
    const std::exception_ptr e =
        tipo == 0 ? std::make_exception_ptr(
                        supabase::PostgrestError(u"23505"_s, descripcion, {}, {}, 409))
        : tipo == 1 ? std::make_exception_ptr(supabase::AuthError(descripcion, {}, 401))
                    : ServidorFalso::fallo(descripcion);
    falso.guionar(u"crearIglesia"_s, {.error = e});
    hijo<QLineEdit>(&s, u"nombre"_s)->setText(u"  Iglesia Gracia\t"_s);
    hijo<QPushButton>(&s, u"crear"_s)->click();
    // The view must be working as soon as the click returns, before any answer can arrive, which
    // is what keeps a second click from creating a second church.
    QVERIFY(s.trabajando());
    QTRY_VERIFY(!s.trabajando());
    QCOMPARE(s.error(), std::optional(descripcion));
    QCOMPARE(hijo<QLabel>(&s, u"error"_s)->text(), descripcion);
    QVERIFY(hijo<QLabel>(&s, u"error"_s)->isVisibleTo(&s));
    // The name is sent without its outer blanks, while the field further down must still hold
    // them: trimming applies to the call, not to what she typed.
    QCOMPARE(falso.llamadas(u"crearIglesia"_s), QStringList{u"crearIglesia(Iglesia Gracia)"_s});
    // Nothing typed is lost, and no church was chosen.
    QCOMPARE(hijo<QLineEdit>(&s, u"nombre"_s)->text(), u"  Iglesia Gracia\t"_s);
    QCOMPARE(vivo.store->fase(), Store::Fase::sinIglesia);
}

void TstAcceso::errorPrevioSinIglesia_data() {
    QTest::addColumn<QString>("boton");
    QTest::addColumn<bool>("unirseBien");
    QTest::addColumn<bool>("solicitudBien");
    // The word "previo" is a marker and not a text to show. The test replaces it with the message
    // of the earlier failure.
    QTest::addColumn<QString>("error"); // "previo": the earlier one stays
    QTest::addColumn<bool>("enviada");
    QTest::addColumn<QString>("iglesia");
    const QString noEncontrado = u"No encontramos ese código. Revisa que esté bien escrito."_s;
    QTest::newRow("unión directa")
        << u"unirme"_s << true << false << u"previo"_s << false << u"ig-b"_s;
    // A request that was sent clears the earlier message and shows the note. The church expected
    // to be open is ig-a, not the ig-b a direct join would give: asking to enter does not open the
    // church asked for.
    QTest::newRow("solicitud enviada")
        << u"unirme"_s << false << true << QString() << true << u"ig-a"_s;
    // Both calls fail with the words "x" and "y", and neither is shown. The view gives its own
    // sentence about the code, which takes the place of the earlier message.
    QTest::newRow("código desconocido")
        << u"unirme"_s << false << false << noEncontrado << false << QString();
    QTest::newRow("creación") << u"crear"_s << false << false << u"previo"_s << false << u"ig-b"_s;
}

void TstAcceso::errorPrevioSinIglesia() {
    QFETCH(QString, boton);
    QFETCH(bool, unirseBien);
    QFETCH(bool, solicitudBien);
    QFETCH(QString, error);
    QFETCH(bool, enviada);
    QFETCH(QString, iglesia);
    StoreVivo vivo(prueba);
    ServidorFalso& falso = *vivo.falso;
    vivo.store->setPerfil(u"u1"_s);
    vivo.store->setFase(Store::Fase::sinIglesia);
    VistaSinIglesia s(*vivo.store);
    auto* nombre = hijo<QLineEdit>(&s, u"nombre"_s);
    nombre->setText(u"Gracia"_s);

    // An earlier failed creation leaves its message.
    const QString previo = u"No se pudo crear la iglesia."_s;
    // This script is used up by the crear() call just below. The second one for the same operation
    // is queued afterwards, for the row that presses "Crear".
    falso.guionar(u"crearIglesia"_s, {.error = ServidorFalso::fallo(previo)});
    s.crear();
    QTRY_COMPARE(s.error(), std::optional(previo));

    auto compuerta = std::make_shared<Compuerta>();
    falso.guionar(u"unirse"_s, {.compuerta = compuerta,
                                .error = unirseBien ? nullptr : ServidorFalso::fallo(u"x"_s),
                                .valor = QString(u"ig-b"_s)});
    falso.guionar(u"solicitarIngreso"_s,
                  {.error = solicitudBien ? nullptr : ServidorFalso::fallo(u"y"_s)});
    // The gate is shared by both roads because each row takes just one of them. Scripts for the
    // other road stay unused.
    falso.guionar(u"crearIglesia"_s, {.compuerta = compuerta, .valor = QString(u"ig-b"_s)});
    hijo<QLineEdit>(&s, u"codigo"_s)->setText(u" ab12c "_s);
    hijo<QPlainTextEdit>(&s, u"motivo"_s)->setPlainText(u" Toco el bajo\n"_s);
    // Forgets the failed creation made to produce the message. Otherwise the row that creates
    // would find two calls where it expects one.
    falso.limpiarRegistro();
    hijo<QPushButton>(&s, boton)->click();
    // The earlier message stays while the new road runs.
    QVERIFY(s.trabajando());
    QCOMPARE(s.error(), std::optional(previo));
    QVERIFY(hijo<QLabel>(&s, u"error"_s)->isVisibleTo(&s));
    compuerta->abrir();
    QTRY_VERIFY(!s.trabajando());

    QCOMPARE(s.error(), error == u"previo"_s ? std::optional(previo) : opcional(error));
    QCOMPARE(hijo<QLabel>(&s, u"error"_s)->isVisibleTo(&s), s.error().has_value());
    QCOMPARE(s.enviada(), enviada);
    QCOMPARE(s.notaVisible(), enviada);
    if (boton == u"unirme"_s) {
        QCOMPARE(falso.llamadas(u"unirse"_s), QStringList{u"unirse(AB12C)"_s});
        // The request to enter is made just when the join has failed. After a successful join
        // there must be none, or a leader would receive a request from someone who is already in.
        QCOMPARE(falso.llamadas(u"solicitarIngreso"_s).size(), unirseBien ? 0 : 1);
        if (!unirseBien)
            QCOMPARE(falso.llamadas(u"solicitarIngreso"_s).first(),
                     u"solicitarIngreso(AB12C,  Toco el bajo\n)"_s);
    } else {
        QCOMPARE(falso.llamadas(u"crearIglesia"_s), QStringList{u"crearIglesia(Gracia)"_s});
    }
    // An empty church in the table means that the screen stays: the phase must not be lista, and
    // there is no church to compare.
    QCOMPARE(vivo.store->fase() == Store::Fase::lista, !iglesia.isEmpty());
    if (!iglesia.isEmpty()) QCOMPARE(vivo.store->datos().iglesia.id, iglesia);
}

void TstAcceso::cerrarSesionMientrasTrabaja() {
    StoreVivo vivo(prueba);
    ServidorFalso& falso = *vivo.falso;
    vivo.store->setPerfil(u"u1"_s);
    vivo.store->setFase(Store::Fase::sinIglesia);
    VistaSinIglesia s(*vivo.store);
    auto compuerta = std::make_shared<Compuerta>();
    // The join is held at the gate and both calls are set to fail, so the road is still open when
    // she signs out and ends badly afterwards.
    falso.guionar(u"unirse"_s, {.compuerta = compuerta, .error = ServidorFalso::fallo(u"x"_s)});
    falso.guionar(u"solicitarIngreso"_s, {.error = ServidorFalso::fallo(u"y"_s)});
    hijo<QLineEdit>(&s, u"codigo"_s)->setText(u"ABCD"_s);
    hijo<QPushButton>(&s, u"unirme"_s)->click();
    QVERIFY(s.trabajando());
    // Signing out is not held up by the join.
    auto* salir = hijo<QPushButton>(&s, u"cerrarSesion"_s);
    QVERIFY(salir->isEnabled());
    salir->click();
    // The sign-out is complete while the gate is still closed, which shows that it does not queue
    // behind the join.
    QTRY_COMPARE(vivo.store->fase(), Store::Fase::acceso);
    QCOMPARE(vivo.store->perfil(), std::nullopt);
    QCOMPARE(falso.llamadas(u"cerrarSesion"_s).size(), 1);
    compuerta->abrir();
    // The late failure arrives when there is no user any more. The view must still finish its work
    // and not stay busy for good.
    QTRY_VERIFY(!s.trabajando());
}

// A connection failure of either request reads as one, not as a wrong code; the kind tells it,
// not the words.
void TstAcceso::unirseSinConexion_data() {
    // unirse is the kind of the join's failure and texto its words; solicitud is the kind the
    // request would fail with. solicitudes says how many requests are expected, 0 when the join's
    // failure already ends the matter.
    QTest::addColumn<TipoError>("unirse");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<TipoError>("solicitud");
    QTest::addColumn<int>("solicitudes");
    QTest::addColumn<QString>("error");
    const QString sinRed = u"Sin conexión a internet."_s;
    const QString noResponde =
        u"El servidor no responde en este momento. Inténtalo de nuevo en unos minutos."_s;
    const QString noEncontrado = u"No encontramos ese código. Revisa que esté bien escrito."_s;
    using T = TipoError;
    QTest::newRow("unión sin red") << T::sinRed << sinRed << T::otro << 0 << sinRed;
    // The words say there is no internet, but the kind says the service is down, and the sentence
    // shown follows the kind. The last row is the opposite case: the same words with the kind otro
    // are not taken for a connection failure.
    QTest::newRow("unión sin servicio") << T::sinServicio << sinRed << T::otro << 0 << noResponde;
    QTest::newRow("solicitud sin red") << T::respuesta << u"x"_s << T::sinRed << 1 << sinRed;
    QTest::newRow("solicitud sin servicio")
        << T::respuesta << u"x"_s << T::sinServicio << 1 << noResponde;
    // A timeout does not count as a connection failure here: the request is still tried, and when
    // that times out too, the message is the one about the code.
    QTest::newRow("tiempo agotado")
        << T::tiempoAgotado << u"x"_s << T::tiempoAgotado << 1 << noEncontrado;
    QTest::newRow("las palabras no bastan") << T::otro << sinRed << T::otro << 1 << noEncontrado;
}

void TstAcceso::unirseSinConexion() {
    QFETCH(TipoError, unirse);
    QFETCH(QString, texto);
    QFETCH(TipoError, solicitud);
    QFETCH(int, solicitudes);
    QFETCH(QString, error);
    StoreVivo vivo(prueba);
    ServidorFalso& falso = *vivo.falso;
    vivo.store->setPerfil(u"u1"_s);
    vivo.store->setFase(Store::Fase::sinIglesia);
    VistaSinIglesia s(*vivo.store);
    falso.guionar(u"unirse"_s, {.error = std::make_exception_ptr(ErrorMusic(texto, unirse))});
    falso.guionar(u"solicitarIngreso"_s,
                  {.error = std::make_exception_ptr(ErrorMusic(u"y"_s, solicitud))});
    hijo<QLineEdit>(&s, u"codigo"_s)->setText(u"ABCD"_s);
    hijo<QPushButton>(&s, u"unirme"_s)->click();
    QTRY_VERIFY(!s.trabajando());
    QCOMPARE(s.error(), std::optional(error));
    QCOMPARE(falso.llamadas(u"solicitarIngreso"_s).size(), solicitudes);
    QVERIFY(!s.enviada());
    QCOMPARE(vivo.store->fase(), Store::Fase::sinIglesia);
}

// "Unirme" pressed by keyboard is disabled while it works: the focus stays with it and has it
// again once the request is sent, instead of jumping to "Nombre de la iglesia".
void TstAcceso::unirmeConservaElFoco() {
    StoreVivo vivo(prueba);
    ServidorFalso& falso = *vivo.falso;
    falso.iglesias = {Iglesia(u"ig-b"_s, u"Iglesia B"_s)};
    falso.pendientes = {u"ig-b"_s};
    vivo.store->setPerfil(u"u1"_s);
    vivo.store->setFase(Store::Fase::sinIglesia);
    QWidget ventana;
    auto* s = new VistaSinIglesia(*vivo.store, &ventana);
    (new QVBoxLayout(&ventana))->addWidget(s);
    // hasFocus() is true just in the active window, so the window has to be activated and not
    // merely shown.
    mostrarActiva(ventana);
    falso.guionar(u"unirse"_s, {.error = ServidorFalso::fallo(u"x"_s)});
    falso.guionar(u"solicitarIngreso"_s, {.valor = u"ig-b"_s});
    hijo<QLineEdit>(s, u"codigo"_s)->setText(u"AB12C"_s);
    auto* unirme = hijo<QPushButton>(s, u"unirme"_s);
    auto* nombre = hijo<QLineEdit>(s, u"nombre"_s);
    unirme->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(unirme->hasFocus());
    // Space presses the focused button, which makes this the keyboard road from start to end. A
    // click would not show where the focus of a keyboard user goes.
    QTest::keyClick(unirme, Qt::Key_Space);
    QVERIFY(s->trabajando());
    asentar();
    // Qt hands the focus on when the widget holding it is disabled, and the name field could
    // receive it. Keys meant for the button would then be typed there, so this is checked during
    // the work and again after it.
    QVERIFY(!nombre->hasFocus());
    QTRY_VERIFY_WITH_TIMEOUT(!s->trabajando(), 30000);
    QVERIFY(s->enviada());
    asentar();
    QVERIFY(!nombre->hasFocus());
    QVERIFY(unirme->isEnabled());
    QTRY_VERIFY(unirme->hasFocus());
}

// Supplies main() with a QApplication, which widgets need, and runs the slots of the class. The
// moc file is included below because a class with Q_OBJECT that is defined in a .cpp file has its
// generated code compiled along with it.
QTEST_MAIN(TstAcceso)
#include "tst_acceso.moc"
