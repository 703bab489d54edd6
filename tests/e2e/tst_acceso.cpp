// Signing in against the local backend, through the screens: a new account confirmed with the
// mailed code, the no-church screen (create, join by invitation, ask to join), sign-out and
// sign-in, a forgotten password, the gateway's messages on the error lines, and the provider
// buttons with a web sign-in through the stand-in provider page.

#include "BackendLocal.h"
#include "Esperar.h"
#include "Intermediario.h"

#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"
#include "MusicData/SesionEnMemoria.h"
#include "MusicData/VentanaWeb.h"
#include "MusicStore/Store.h"
#include "MusicUI/acceso/Acceso.h"
#include "MusicUI/acceso/AccesoSocial.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

using Modo = VistaAcceso::Modo;
using Fase = Store::Fase;
using namespace Qt::StringLiterals;

namespace {

constexpr int espera = 20000;

// The real gateway, counting join requests.
class ServidorContado : public Servidor {
public:
    using Servidor::Servidor;
    int solicitudes = 0;

    QCoro::Task<QString> solicitarIngreso(QString codigo, QString motivo) override {
        ++solicitudes;
        co_return co_await Servidor::solicitarIngreso(codigo, motivo);
    }
};

template <typename W> W* hijo(QWidget* w, const QString& nombre) {
    W* h = w->findChild<W*>(nombre);
    if (!h) qFatal("no child %s", qPrintable(nombre));
    return h;
}

void escribir(QWidget* vista, const QString& campo, const QString& texto) {
    hijo<QLineEdit>(vista, campo)->setText(texto);
}

} // namespace

class PruebaAcceso : public QObject {
    Q_OBJECT

    BackendLocal b;
    QTemporaryDir carpeta;
    ServidorContado* servidor = nullptr;

    // `tiempo`: how long the gateway's requests wait for an answer (its default without one).
    std::unique_ptr<Store> nuevoStore(QUrl url = {},
                                      std::optional<std::chrono::milliseconds> tiempo = {}) {
        if (url.isEmpty()) url = b.url();
        auto s = tiempo ? std::make_unique<ServidorContado>(std::make_shared<SesionEnMemoria>(),
                                                            url, b.clavePublica(), *tiempo)
                        : std::make_unique<ServidorContado>(true, url, b.clavePublica());
        servidor = s.get();
        EntornoStore entorno;
        entorno.ajustes = std::make_shared<QSettings>(
            carpeta.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + u".ini"_s),
            QSettings::IniFormat);
        auto store = std::make_unique<Store>(std::move(s), std::move(entorno));
        store->setFase(Fase::acceso);
        return store;
    }

    QString codigo(const QString& correo) { return ultimoCodigo(correo); }

    // Someone else signs up with her address first, with the password "ajena-123".
    static bool registradoAntes(Servidor& otro, const QString& correo) {
        try {
            esperar(otro.registrarse(u"Otro"_s, correo, u"ajena-123"_s));
        } catch (const FaltaCodigo&) {
            return true;
        } catch (...) {
        }
        return false;
    }

    // The code mode with her name, password "secreta1" and her latest code typed.
    void tecleaSuCodigo(VistaAcceso& v, const QString& correo) {
        v.cambiar(Modo::codigo);
        escribir(&v, u"correo"_s, correo);
        escribir(&v, u"nombre"_s, u"Elena"_s);
        escribir(&v, u"contrasena"_s, u"secreta1"_s);
        escribir(&v, u"codigo"_s, codigo(correo));
    }

    // Signs an existing account in through the sign-in screen; the store ends in `fase`.
    bool entrar(Store& store, const QString& correo, const QString& clave, Fase fase) {
        VistaAcceso v(store);
        escribir(&v, u"correo"_s, correo);
        escribir(&v, u"contrasena"_s, clave);
        v.continuar();
        if (!QTest::qWaitFor([&] { return !v.trabajando(); }, espera)) return false;
        return store.fase() == fase && store.perfil().has_value();
    }

private slots:
    void initTestCase() {
        if (!b.problema().isEmpty()) QFAIL(qPrintable(b.problema()));
        QVERIFY(carpeta.isValid());
    }

    void cuentaNuevaHastaLaIglesia();
    void contrasenaOlvidada();
    void unirseConInvitacion();
    void pedirIngreso();
    void agregadaAntesDeSuCuenta_data();
    void agregadaAntesDeSuCuenta();
    void unPasoQueFallaAlConfirmar_data();
    void unPasoQueFallaAlConfirmar();
    void unaRespuestaQueNoLlegaAlConfirmar_data();
    void unaRespuestaQueNoLlegaAlConfirmar();
    void agregadaDespuesDeSuCuenta_data();
    void agregadaDespuesDeSuCuenta();
    void sinConexion();
    void proveedores();
    void conGoogle();
};

void PruebaAcceso::cuentaNuevaHastaLaIglesia() {
    auto store = nuevoStore();
    const QString correo = correoNuevo();
    const QString tecleado = u"  "_s + correo.toUpper() + u" "_s;
    const QString clave = u"secreta1"_s;

    auto* v = new VistaAcceso(*store);
    v->cambiar(Modo::crear);
    escribir(v, u"nombre"_s, u" Ana Prueba "_s);
    escribir(v, u"correo"_s, tecleado);
    escribir(v, u"contrasena"_s, clave);
    // Return in a field submits once; the second Return meets the busy guard.
    QElapsedTimer desdeElCodigo;
    desdeElCodigo.start();
    emit hijo<QLineEdit>(v, u"contrasena"_s)->returnPressed();
    QVERIFY(v->trabajando());
    QVERIFY(!hijo<QPushButton>(v, u"continuar"_s)->isEnabled());
    emit hijo<QLineEdit>(v, u"contrasena"_s)->returnPressed();
    // The account exists, its address is not confirmed: the code mode, without an error.
    QTRY_VERIFY_WITH_TIMEOUT(!v->trabajando(), espera);
    QCOMPARE(v->modo(), Modo::codigo);
    QCOMPARE(v->error(), std::nullopt);
    QCOMPARE(v->subtitulo(), u"Te enviamos un código de 6 dígitos a\n"_s + tecleado);

    // A wrong code shows the gateway's message.
    const QString enviado = codigo(correo);
    QCOMPARE(enviado.size(), 6);
    escribir(v, u"codigo"_s, enviado == u"000000"_s ? u"111111"_s : u"000000"_s);
    v->continuar();
    QTRY_VERIFY_WITH_TIMEOUT(!v->trabajando(), espera);
    QCOMPARE(v->error(), std::optional<QString>(u"El código no es correcto o ya venció."_s));
    QCOMPARE(hijo<QLabel>(v, u"error"_s)->text(), u"El código no es correcto o ya venció."_s);

    // Resending at once meets the backend's one-mail-a-minute rule: its message, no notice. The
    // test backend's interval is short, so only a resend that reached it within the interval
    // proves the refusal; on a loaded machine the rounds above may take longer.
    QCoro::waitFor(v->reenviar());
    const int intervalo = b.ajuste(u"VELKARO_AUTH_EMAIL_INTERVAL"_s).toInt();
    if (desdeElCodigo.elapsed() < intervalo * 1000) {
        QCOMPARE(v->error(),
                 std::optional<QString>(u"Espera un minuto antes de intentarlo otra vez."_s));
        QCOMPARE(v->aviso(), std::nullopt);
    }

    // The code typed with a space in it; the root view would destroy the screen as soon as
    // the phase changes, while the task still runs.
    const QString nuevo = codigo(correo);
    escribir(v, u"codigo"_s, nuevo.left(3) + u" "_s + nuevo.mid(3));
    v->continuar();
    QVERIFY(v->trabajando());
    delete v;
    QTRY_COMPARE_WITH_TIMEOUT(store->fase(), Fase::sinIglesia, espera);
    QVERIFY(store->perfil().has_value());
    const QString perfil = *store->perfil();

    // No church yet: create one, and the store opens it.
    {
        VistaSinIglesia s(*store);
        QVERIFY(!s.notaVisible());
        escribir(&s, u"nombre"_s, u"  Iglesia del Acceso "_s);
        hijo<QPushButton>(&s, u"crear"_s)->click();
        QVERIFY(s.trabajando());
        QTRY_COMPARE_WITH_TIMEOUT(store->fase(), Fase::lista, espera);
        QTRY_VERIFY_WITH_TIMEOUT(!s.trabajando(), espera);
        QCOMPARE(store->datos().iglesia.nombre, u"Iglesia del Acceso"_s);
        QCOMPARE(s.error(), std::nullopt);

        // Signing out from the no-church screen's link.
        hijo<QPushButton>(&s, u"cerrarSesion"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(store->fase(), Fase::acceso, espera);
        QCOMPARE(store->perfil(), std::nullopt);
    }

    // A wrong password, then the right one, with the address typed in capitals.
    {
        VistaAcceso otra(*store);
        escribir(&otra, u"correo"_s, tecleado);
        escribir(&otra, u"contrasena"_s, u"otra-clave"_s);
        otra.continuar();
        QTRY_VERIFY_WITH_TIMEOUT(!otra.trabajando(), espera);
        QCOMPARE(otra.error(), std::optional<QString>(u"Correo o contraseña incorrectos."_s));
        QCOMPARE(store->perfil(), std::nullopt);
        QCOMPARE(hijo<QLineEdit>(&otra, u"contrasena"_s)->text(), u"otra-clave"_s);
    }
    QVERIFY(entrar(*store, tecleado, clave, Fase::lista));
    QCOMPARE(*store->perfil(), perfil);
    QCOMPARE(store->datos().iglesia.nombre, u"Iglesia del Acceso"_s);

    // A second sign-up with the same address is refused with the gateway's message.
    auto otro = nuevoStore();
    VistaAcceso v2(*otro);
    v2.cambiar(Modo::crear);
    escribir(&v2, u"nombre"_s, u"Otra Ana"_s);
    escribir(&v2, u"correo"_s, correo);
    escribir(&v2, u"contrasena"_s, u"123456"_s);
    v2.continuar();
    QTRY_VERIFY_WITH_TIMEOUT(!v2.trabajando(), espera);
    QVERIFY2(v2.error() == u"Ya hay una cuenta con este correo. Inicia sesión."_s ||
                 v2.error() == u"Ya existe una cuenta con ese correo. Inicia sesión."_s,
             qPrintable(v2.error().value_or(u"(none)"_s)));
    QCOMPARE(v2.modo(), Modo::crear);
}

void PruebaAcceso::contrasenaOlvidada() {
    const BackendLocal::Cuenta cuenta = b.nuevaCuenta(u"Olvidadiza"_s);
    auto store = nuevoStore();
    VistaAcceso v(*store);
    escribir(&v, u"correo"_s, cuenta.correo);
    escribir(&v, u"contrasena"_s, u"escrita"_s);
    v.cambiar(Modo::olvide);
    QCOMPARE(hijo<QLineEdit>(&v, u"contrasena"_s)->text(), QString());
    v.continuar();
    QTRY_VERIFY_WITH_TIMEOUT(!v.trabajando(), espera);
    QCOMPARE(v.modo(), Modo::restablecer);
    QCOMPARE(v.error(), std::nullopt);

    const QString nuevo = codigo(cuenta.correo);
    QVERIFY(!nuevo.isEmpty());
    // A resend that went through: the notice, which stays under a later error.
    {
        VistaAcceso otra(*store);
        escribir(&otra, u"correo"_s, correoNuevo());
        otra.cambiar(Modo::codigo);
        QCoro::waitFor(otra.reenviar());
        QCOMPARE(otra.error(), std::nullopt);
        QCOMPARE(otra.aviso(), std::optional<QString>(u"Te enviamos un código nuevo."_s));
        escribir(&otra, u"codigo"_s, u"000000"_s);
        otra.continuar();
        QTRY_VERIFY_WITH_TIMEOUT(!otra.trabajando(), espera);
        QCOMPARE(otra.error(), std::optional<QString>(u"El código no es correcto o ya venció."_s));
        QCOMPARE(otra.aviso(), std::optional<QString>(u"Te enviamos un código nuevo."_s));
        QVERIFY(hijo<QLabel>(&otra, u"aviso"_s)->isVisibleTo(&otra));
    }

    escribir(&v, u"codigo"_s, nuevo == u"000000"_s ? u"111111"_s : u"000000"_s);
    escribir(&v, u"contrasena"_s, u"clave-nueva"_s);
    v.continuar();
    QTRY_VERIFY_WITH_TIMEOUT(!v.trabajando(), espera);
    QCOMPARE(v.error(), std::optional<QString>(u"El código no es correcto o ya venció."_s));

    escribir(&v, u"codigo"_s, nuevo);
    v.continuar();
    QTRY_VERIFY_WITH_TIMEOUT(!v.trabajando(), espera);
    QCOMPARE(v.error(), std::nullopt);
    QCOMPARE(store->fase(), Fase::sinIglesia);
    QCOMPARE(store->perfil(), std::optional<QString>(cuenta.id));

    // The new password works from now on, the old one no longer.
    auto otro = nuevoStore();
    {
        VistaAcceso vieja(*otro);
        escribir(&vieja, u"correo"_s, cuenta.correo);
        escribir(&vieja, u"contrasena"_s, cuenta.contrasena);
        vieja.continuar();
        QTRY_VERIFY_WITH_TIMEOUT(!vieja.trabajando(), espera);
        QCOMPARE(vieja.error(), std::optional<QString>(u"Correo o contraseña incorrectos."_s));
    }
    QVERIFY(entrar(*otro, cuenta.correo, u"clave-nueva"_s, Fase::sinIglesia));
    QCOMPARE(otro->perfil(), std::optional<QString>(cuenta.id));
}

void PruebaAcceso::unirseConInvitacion() {
    const BackendLocal::Cuenta admin = b.nuevaCuenta(u"Admin"_s);
    const QString iglesia = b.crearIglesia(admin, u"Iglesia que invita"_s);
    const QString invitacion =
        b.rpc(admin, u"enlace_invitacion"_s, {{"ig", iglesia}})[u"codigo"_s].toString();
    QVERIFY(!invitacion.isEmpty());
    const BackendLocal::Cuenta quien = b.nuevaCuenta(u"Nueva"_s);

    auto store = nuevoStore();
    QVERIFY(entrar(*store, quien.correo, quien.contrasena, Fase::sinIglesia));
    // An unknown code first: neither a join nor a request.
    auto* s = new VistaSinIglesia(*store);
    escribir(s, u"codigo"_s, u"NOEXISTE99"_s);
    s->unirse();
    QTRY_VERIFY_WITH_TIMEOUT(!s->trabajando(), espera);
    QCOMPARE(s->error(),
             std::optional<QString>(u"No encontramos ese código. Revisa que esté bien escrito."_s));
    QCOMPARE(servidor->solicitudes, 1);
    QVERIFY(!s->notaVisible());

    // Lower case with spaces around it, sent trimmed and upper-cased; the screen goes as the
    // church opens.
    escribir(s, u"codigo"_s, u" "_s + invitacion.toLower() + u"  "_s);
    hijo<QPushButton>(s, u"unirme"_s)->click();
    QVERIFY(s->trabajando());
    QObject::connect(store.get(), &Store::faseCambiada, s, &QObject::deleteLater);
    QPointer<VistaSinIglesia> vivo(s);
    QTRY_COMPARE_WITH_TIMEOUT(store->fase(), Fase::lista, espera);
    QTRY_VERIFY(!vivo);
    QCOMPARE(store->datos().iglesia.id, iglesia);
    QCOMPARE(servidor->solicitudes, 1);
    QTest::qWait(100);
}

void PruebaAcceso::pedirIngreso() {
    const BackendLocal::Cuenta admin = b.nuevaCuenta(u"Admin"_s);
    const QString iglesia = b.crearIglesia(admin, u"Iglesia que recibe"_s);
    const QString codigoIglesia = b.fila(u"iglesias"_s, iglesia)[u"codigo_solicitud"_s].toString();
    const BackendLocal::Cuenta quien = b.nuevaCuenta(u"Quiere servir"_s);

    auto store = nuevoStore();
    QVERIFY(entrar(*store, quien.correo, quien.contrasena, Fase::sinIglesia));
    VistaSinIglesia s(*store);
    QVERIFY(!hijo<QWidget>(&s, u"nota"_s)->isVisibleTo(&s));
    escribir(&s, u"codigo"_s, codigoIglesia.toLower());
    hijo<QPlainTextEdit>(&s, u"motivo"_s)->setPlainText(u" Toco la batería\n"_s);
    s.unirse();
    QTRY_VERIFY_WITH_TIMEOUT(!s.trabajando(), espera);
    QVERIFY(s.enviada());
    QCOMPARE(s.error(), std::nullopt);
    QCOMPARE(store->fase(), Fase::sinIglesia);
    QVERIFY(store->pendientes().contains(iglesia));
    QVERIFY(s.notaVisible());
    QVERIFY(hijo<QWidget>(&s, u"nota"_s)->isVisibleTo(&s));
    // The reason went as typed; the fields keep their text.
    const QJsonArray filas =
        b.filas(u"miembros"_s, u"iglesia_id=eq.%1&perfil_id=eq.%2"_s.arg(iglesia, quien.id));
    QCOMPARE(filas.size(), 1);
    QCOMPARE(filas.at(0)[u"estado"_s].toString(), u"pendiente"_s);
    QCOMPARE(filas.at(0)[u"solicitud_motivo"_s].toString(), u" Toco la batería\n"_s);
    QCOMPARE(hijo<QLineEdit>(&s, u"codigo"_s)->text(), codigoIglesia.toLower());

    // Opening the application again: a new screen shows the note from the store at once.
    auto otra = nuevoStore();
    QVERIFY(entrar(*otra, quien.correo, quien.contrasena, Fase::sinIglesia));
    VistaSinIglesia nueva(*otra);
    QVERIFY(nueva.notaVisible());
    QVERIFY(!nueva.enviada());
}

// The church added her with her address before she had an account: once her code confirms it,
// she lands in that church as the person it added, not on the no-church screen. Someone who
// signed up first with her address, and never confirmed it, keeps nothing: her password opens
// the account, theirs does not.
void PruebaAcceso::agregadaAntesDeSuCuenta_data() {
    QTest::addColumn<bool>("otroAntes");
    QTest::newRow("solo ella") << false;
    QTest::newRow("otro se registró antes con su correo") << true;
}

void PruebaAcceso::agregadaAntesDeSuCuenta() {
    QFETCH(bool, otroAntes);
    const BackendLocal::Cuenta admin = b.nuevaCuenta(u"Admin"_s);
    const QString iglesia = b.crearIglesia(admin, u"Iglesia que la agregó"_s);
    const QString correo = correoNuevo(u"elena"_s);
    const QString agregada = BackendLocal::nuevoId();
    b.insertar(u"miembros"_s, {{"id", agregada},
                               {"iglesia_id", iglesia},
                               {"nombre", "Elena Ruiz"},
                               {"correo", correo.toUpper()}});
    Servidor otro(true, b.url(), b.clavePublica());
    if (otroAntes) {
        QVERIFY_THROWS_EXCEPTION(FaltaCodigo,
                                 esperar(otro.registrarse(u"Otro"_s, correo, u"ajena-123"_s)));
        // The backend lets one code out per address and interval: hers comes after it.
        const QString pasado =
            u"select confirmation_sent_at < now() - make_interval(secs => %1) from auth.users "
            u"where lower(email) = lower('%2')"_s.arg(b.ajuste(u"VELKARO_AUTH_EMAIL_INTERVAL"_s),
                                                      correo);
        QTRY_COMPARE_WITH_TIMEOUT(b.consultarBase(pasado), QStringList{u"t"_s}, espera);
    }

    auto store = nuevoStore();
    auto* v = new VistaAcceso(*store);
    v->cambiar(Modo::crear);
    escribir(v, u"nombre"_s, u"Elena"_s);
    escribir(v, u"correo"_s, correo);
    escribir(v, u"contrasena"_s, u"secreta1"_s);
    v->continuar();
    QTRY_VERIFY_WITH_TIMEOUT(!v->trabajando(), espera);
    QCOMPARE(v->modo(), Modo::codigo);
    escribir(v, u"codigo"_s, codigo(correo));
    v->continuar();
    QVERIFY(v->trabajando());
    // The root view would destroy the screen as the phase changes, while its task runs.
    delete v;
    QTRY_COMPARE_WITH_TIMEOUT(store->fase(), Fase::lista, espera);
    QCOMPARE(store->datos().iglesia.id, iglesia);
    const QJsonArray suyas = b.filas(
        u"miembros"_s, u"iglesia_id=eq.%1&perfil_id=eq.%2"_s.arg(iglesia, *store->perfil()));
    QCOMPARE(suyas.size(), 1);
    QCOMPARE(suyas.at(0)[u"id"_s].toString(), agregada);
    QCOMPARE(b.filas(u"miembros"_s, u"iglesia_id=eq.%1"_s.arg(iglesia)).size(), 2);

    // The name she typed is the account's, whoever named it first.
    QCOMPARE(b.fila(u"perfiles"_s, *store->perfil())[u"nombre"_s], QJsonValue(u"Elena"_s));
    Servidor suyo(true, b.url(), b.clavePublica());
    QCOMPARE(mensajeDe(suyo.iniciarSesion(correo, u"secreta1"_s)), u"(sin error)"_s);
    if (otroAntes)
        QCOMPARE(mensajeDe(otro.iniciarSesion(correo, u"ajena-123"_s)),
                 u"Correo o contraseña incorrectos."_s);
}

// Someone signed up first with her address. Right after her code and her password, a step
// fails: her own session is ended from elsewhere after her sign-out of the other sessions (as
// their sign-out racing hers would), and she is not let in on a session that no longer stands,
// but told how to set her password; or the service keeps failing to sign out the other
// sessions, and she is told that her password was kept, which it was.
void PruebaAcceso::unPasoQueFallaAlConfirmar_data() {
    QTest::addColumn<bool>("sesionTerminada");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("su sesión terminada")
        << true
        << u"Tu cuenta quedó confirmada, pero no se pudo guardar tu contraseña. Restablécela con "
           u"«¿Olvidaste tu contraseña?»."_s;
    QTest::newRow("las otras sesiones sin cerrar")
        << false
        << u"Tu cuenta quedó confirmada y tu contraseña se guardó, pero no se pudo terminar de "
           u"iniciar tu sesión. Inicia sesión con tu contraseña."_s;
}

void PruebaAcceso::unPasoQueFallaAlConfirmar() {
    QFETCH(bool, sesionTerminada);
    QFETCH(QString, mensaje);
    const QString correo = correoNuevo(u"elena"_s);
    Servidor otro(true, b.url(), b.clavePublica());
    QVERIFY(registradoAntes(otro, correo));
    Intermediario proxy(b.url());
    auto store = nuevoStore(proxy.url());
    VistaAcceso v(*store);
    tecleaSuCodigo(v, correo);
    bool terminada = false;
    if (sesionTerminada)
        proxy.entreDos(u"POST /auth/v1/logout"_s, [&] {
            b.consultarBase(u"delete from auth.sessions where user_id = (select id from "
                            u"auth.users where lower(email) = lower('%1'))"_s.arg(correo));
            terminada = true;
        });
    else
        proxy.fallar(u"/auth/v1/logout"_s);
    v.continuar();
    QTRY_VERIFY_WITH_TIMEOUT(!v.trabajando(), espera);
    QCOMPARE(terminada, sesionTerminada);
    QCOMPARE(v.error(), std::optional<QString>(mensaje));
    QCOMPARE(store->fase(), Fase::acceso);
    QCOMPARE(store->perfil(), std::nullopt);
    if (sesionTerminada) return;
    // Tried again before giving up; her password is the account's.
    QVERIFY(proxy.fallidas() >= 3);
    proxy.fallar(std::nullopt);
    Servidor suyo(true, b.url(), b.clavePublica());
    QCOMPARE(mensajeDe(suyo.iniciarSesion(correo, u"secreta1"_s)), u"(sin error)"_s);
    QCOMPARE(mensajeDe(otro.iniciarSesion(correo, u"ajena-123"_s)),
             u"Correo o contraseña incorrectos."_s);
}

// Someone signed up first with her address. An answer of the service never reaches her
// confirmation: that of her new password, which the service kept, or that of the sign-out of the
// other sessions. Her kept password is never told as lost; she learns it is kept as soon as it
// is, without waiting on the sign-out, and goes on from the sign-in, or goes back at once.
void PruebaAcceso::unaRespuestaQueNoLlegaAlConfirmar_data() {
    QTest::addColumn<QString>("peticion");
    QTest::addColumn<bool>("pasa");   // the request reaches the service, its answer is lost
    QTest::addColumn<bool>("vuelve"); // she presses "Volver" while it waits
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("la de su contraseña") << u"PUT /auth/v1/user"_s << true << false << QString();
    QTest::newRow("la del cierre de las otras sesiones")
        << u"POST /auth/v1/logout"_s << false << false
        << u"Tu cuenta quedó confirmada y tu contraseña se guardó, pero no se pudo terminar de "
           u"iniciar tu sesión. Inicia sesión con tu contraseña."_s;
    QTest::newRow("la del cierre, y vuelve")
        << u"POST /auth/v1/logout"_s << false << true << QString();
}

void PruebaAcceso::unaRespuestaQueNoLlegaAlConfirmar() {
    QFETCH(QString, peticion);
    QFETCH(bool, pasa);
    QFETCH(bool, vuelve);
    QFETCH(QString, mensaje);
    const QString correo = correoNuevo(u"elena"_s);
    Servidor otro(true, b.url(), b.clavePublica());
    QVERIFY(registradoAntes(otro, correo));
    Intermediario proxy(b.url());
    // A client that gives up on an answer after 5 s; without it, after a minute.
    const std::chrono::milliseconds tiempo(5000);
    auto store = nuevoStore(proxy.url(), tiempo);
    VistaAcceso v(*store);
    tecleaSuCodigo(v, correo);
    proxy.sinRespuesta(peticion, pasa);
    QElapsedTimer reloj;
    reloj.start();
    v.continuar();
    const QString guardada = u"Tu cuenta quedó confirmada y tu contraseña se guardó."_s;
    auto* principal = hijo<QPushButton>(&v, u"continuar"_s);
    if (!pasa) {
        // Told while the sign-out of the others still waits.
        QTRY_COMPARE_WITH_TIMEOUT(v.aviso(), std::optional(guardada), espera);
        QVERIFY(v.trabajando());
        if (vuelve) {
            reloj.restart();
            for (QPushButton* enlace : v.findChildren<QPushButton*>())
                if (enlace->text() == u"Volver"_s && enlace->isVisibleTo(&v)) enlace->click();
            QCOMPARE(v.modo(), Modo::entrar);
            QTRY_VERIFY_WITH_TIMEOUT(!v.trabajando(), espera);
            // At once, not at the client's time-out.
            QVERIFY2(reloj.elapsed() < tiempo.count() / 2,
                     qPrintable(QString::number(reloj.elapsed())));
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(!v.trabajando(), espera);
    // Within one time-out of the client past the password: not one for each try.
    QVERIFY2(reloj.elapsed() < 3 * tiempo.count(), qPrintable(QString::number(reloj.elapsed())));
    QCOMPARE(v.error(), mensaje.isEmpty() ? std::nullopt : std::optional(mensaje));
    proxy.sinRespuesta(std::nullopt, false);
    if (pasa) {
        // Her password was kept and opens the account: she is in.
        QCOMPARE(store->fase(), Fase::sinIglesia);
        QVERIFY(store->perfil().has_value());
    } else {
        // The code spent, she signs in from the sign-in mode, her address and password typed.
        QCOMPARE(v.modo(), Modo::entrar);
        QCOMPARE(store->perfil(), std::nullopt);
        QCOMPARE(principal->text(), u"Iniciar sesión"_s);
        QVERIFY(principal->isEnabled());
        principal->click();
        QTRY_COMPARE_WITH_TIMEOUT(store->fase(), Fase::sinIglesia, espera);
    }
    QCOMPARE(mensajeDe(otro.iniciarSesion(correo, u"ajena-123"_s)),
             u"Correo o contraseña incorrectos."_s);
}

// She had an account when the church added her: asking to join with the church's code opens
// the church at once, as the person it added, with no request waiting; also when she comes
// from a church of her own that she has open ("Unirme a otra iglesia…"), which is not opened
// again as if the request waited.
void PruebaAcceso::agregadaDespuesDeSuCuenta_data() {
    QTest::addColumn<bool>("desdeOtra");
    QTest::newRow("sin iglesia") << false;
    QTest::newRow("desde su otra iglesia") << true;
}

void PruebaAcceso::agregadaDespuesDeSuCuenta() {
    QFETCH(bool, desdeOtra);
    const BackendLocal::Cuenta admin = b.nuevaCuenta(u"Admin"_s);
    const QString iglesia = b.crearIglesia(admin, u"Iglesia que la agregó después"_s);
    const QString codigoIglesia = b.fila(u"iglesias"_s, iglesia)[u"codigo_solicitud"_s].toString();
    const BackendLocal::Cuenta quien = b.nuevaCuenta(u"Elena"_s);
    const QString suya = desdeOtra ? b.crearIglesia(quien, u"Iglesia Norte"_s) : QString();
    const QString agregada = BackendLocal::nuevoId();
    b.insertar(u"miembros"_s, {{"id", agregada},
                               {"iglesia_id", iglesia},
                               {"nombre", "Elena Ruiz"},
                               {"correo", quien.correo}});

    auto store = nuevoStore();
    QVERIFY(
        entrar(*store, quien.correo, quien.contrasena, desdeOtra ? Fase::lista : Fase::sinIglesia));
    if (desdeOtra) {
        QCOMPARE(store->datos().iglesia.id, suya);
        store->setFase(Fase::sinIglesia);
    }
    auto* s = new VistaSinIglesia(*store);
    const QPointer<VistaSinIglesia> vista(s);
    QObject::connect(store.get(), &Store::faseCambiada, s, &QObject::deleteLater);
    escribir(s, u"codigo"_s, codigoIglesia);
    s->unirse();
    QTRY_COMPARE_WITH_TIMEOUT(store->fase(), Fase::lista, espera);
    QTRY_COMPARE_WITH_TIMEOUT(store->datos().iglesia.id, iglesia, espera);
    QCOMPARE(servidor->solicitudes, 1);
    QVERIFY(store->pendientes().isEmpty());
    if (vista) QVERIFY(!vista->enviada());
    const QJsonArray suyas =
        b.filas(u"miembros"_s, u"iglesia_id=eq.%1&perfil_id=eq.%2"_s.arg(iglesia, quien.id));
    QCOMPARE(suyas.size(), 1);
    QCOMPARE(suyas.at(0)[u"id"_s].toString(), agregada);
    QCOMPARE(suyas.at(0)[u"estado"_s].toString(), u"activo"_s);
}

void PruebaAcceso::sinConexion() {
    // A backend address nobody answers on.
    auto store = nuevoStore(QUrl(u"http://127.0.0.1:9"_s));
    VistaAcceso v(*store);
    escribir(&v, u"correo"_s, u"ana@ejemplo.test"_s);
    escribir(&v, u"contrasena"_s, u"123456"_s);
    v.continuar();
    QTRY_VERIFY_WITH_TIMEOUT(!v.trabajando(), espera);
    QCOMPARE(
        v.error(),
        std::optional<QString>(
            u"El servidor no responde en este momento. Inténtalo de nuevo en unos minutos."_s));
    QVERIFY(hijo<QLabel>(&v, u"error"_s)->isVisibleTo(&v));

    // Offline, a failed join sends no request and says why.
    VistaSinIglesia s(*store);
    escribir(&s, u"codigo"_s, u"ABCD1234"_s);
    s.unirse();
    QTRY_VERIFY_WITH_TIMEOUT(!s.trabajando(), espera);
    QCOMPARE(
        s.error(),
        std::optional<QString>(
            u"El servidor no responde en este momento. Inténtalo de nuevo en unos minutos."_s));
    QCOMPARE(servidor->solicitudes, 0);
    QVERIFY(!s.enviada());

    // No provider list: no provider buttons, the form still works.
    AccesoSocial social(*store);
    social.show();
    QTest::qWait(500);
    QVERIFY(social.proveedores().isEmpty());
    QVERIFY(!social.botonGoogle()->isVisible());
}

void PruebaAcceso::proveedores() {
    auto store = nuevoStore();
    VistaAcceso v(*store);
    v.show();
    auto* social = v.findChild<AccesoSocial*>();
    QVERIFY(social);
    QTRY_COMPARE_WITH_TIMEOUT(social->proveedores(), (QSet<QString>{u"apple"_s, u"google"_s}),
                              espera);
    // Exactly the enabled providers, as the backend's settings say.
    const QSet<QString> delServidor =
        QCoro::waitFor(Servidor::proveedores(b.url(), b.clavePublica()));
    QCOMPARE(social->proveedores(), delServidor);
    QVERIFY(social->botonApple()->isVisible());
    QVERIFY(social->botonGoogle()->isVisible());

    // Switching to crear makes a new block, which asks again.
    v.cambiar(Modo::crear);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* otro = v.findChild<AccesoSocial*>();
    QVERIFY(otro && otro != social);
    QTRY_COMPARE_WITH_TIMEOUT(otro->proveedores(), delServidor, espera);
    QVERIFY(otro->botonGoogle()->isVisible());
}

void PruebaAcceso::conGoogle() {
    // The browser stands in: the test follows the sign-in address to the stand-in provider
    // page, answers it with an address and hands the callback back as the desktop entry would.
    const QString correo = correoNuevo();
    bool esperando = false;
    bool entregar = true;
    VentanaWeb::usarAbridor([&](const QUrl& direccion) {
        QTimer::singleShot(0, [&, direccion] {
            esperando = dynamic_cast<EsperaNavegador*>(VentanaWeb::activa()) &&
                        static_cast<EsperaNavegador*>(VentanaWeb::activa())->dialogo() &&
                        static_cast<EsperaNavegador*>(VentanaWeb::activa())->dialogo()->isVisible();
            if (!entregar) return;
            QUrl conCorreo =
                direccion.resolved(QUrl(QString::fromUtf8(pedirDirecto(direccion).ubicacion)));
            QUrlQuery q(conCorreo);
            q.addQueryItem(u"correo"_s, correo);
            conCorreo.setQuery(q);
            VentanaWeb::entregar(
                conCorreo.resolved(QUrl(QString::fromUtf8(pedirDirecto(conCorreo).ubicacion))));
        });
        return true;
    });

    auto store = nuevoStore();
    VistaAcceso v(*store);
    v.show();
    auto* social = v.findChild<AccesoSocial*>();
    QTRY_VERIFY_WITH_TIMEOUT(social->botonGoogle()->isVisible(), espera);

    // Cancelled in the waiting window: nothing shown, nothing signed in.
    entregar = false;
    social->botonGoogle()->click();
    QVERIFY(social->trabajando());
    QVERIFY(!social->botonGoogle()->isEnabled());
    QVERIFY(!social->botonApple()->isEnabled());
    // The form's own button stays usable meanwhile.
    escribir(&v, u"correo"_s, u"a@b.c"_s);
    escribir(&v, u"contrasena"_s, u"123456"_s);
    QVERIFY(hijo<QPushButton>(&v, u"continuar"_s)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(esperando, espera);
    auto* presentador = dynamic_cast<EsperaNavegador*>(VentanaWeb::activa());
    QVERIFY(presentador && presentador->dialogo());
    hijo<QPushButton>(presentador->dialogo(), u"cancelar"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!social->trabajando(), espera);
    QCOMPARE(v.error(), std::nullopt);
    QCOMPARE(store->perfil(), std::nullopt);
    // A callback with no sign-in waiting is not taken.
    QVERIFY(!VentanaWeb::entregar(QUrl(u"velkaromusic://auth?code=x"_s)));

    // Through the provider page: a new user without a church.
    entregar = true;
    esperando = false;
    social->botonGoogle()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!social->trabajando(), espera);
    QVERIFY(esperando);
    QCOMPARE(v.error(), std::nullopt);
    QCOMPARE(store->fase(), Fase::sinIglesia);
    QVERIFY(store->perfil().has_value());
    QCOMPARE(VentanaWeb::activa(), nullptr);
    VentanaWeb::usarAbridor({});
}

QTEST_MAIN(PruebaAcceso)
#include "tst_acceso.moc"
