// Sign-in, session, the user's churches and passwords against the local backend.
#include "Apoyo.h"
#include "BackendLocal.h"
#include "Esperar.h"
#include "Local.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"
#include "MusicData/SesionEnMemoria.h"
#include "MusicData/supabase/Auth.h"
#include "MusicData/supabase/Errors.h"
#include "ServidorAparte.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QTest>

namespace {

// Expected both at sign-up and when changing a password, so the two paths have to give the same
// text.
const QString largaEnEspanol =
    QStringLiteral("La contraseña no puede pasar de 72 bytes (unos 72 caracteres sin acentos).");

// Runs the task to its end and tells whether it stopped to ask for the mailed code. The task is
// consumed, so a caller passes a fresh one each time.
template <class T> bool faltaCodigo(QCoro::Task<T> tarea) {
    try {
        esperar(std::move(tarea));
    } catch (const FaltaCodigo&) {
        return true;
    } catch (const std::exception& e) {
        // Another error also gives false, just as a normal finish does; the logged text is what
        // tells the two apart when a QVERIFY fails.
        qWarning("unexpected error: %s", e.what());
    }
    return false;
}

// Accepts only the 36-character form with hyphens after 8, 12, 16 and 20 digits. Capital hex
// digits fail, which matters because ids are compared as plain strings.
bool uuidMinusculas(const QString& id) {
    static const QRegularExpression patron(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return patron.match(id).hasMatch();
}

// The stored session with its access token marked as already expired.
void caducar(supabase::SessionStorage& almacen, const QString& clave) {
    // The optional is dereferenced unchecked, so a session must already be stored under this key.
    QJsonObject json = QJsonDocument::fromJson(*almacen.retrieve(clave)).object();
    // Only the expiry changes, to one minute ago. The refresh token is written back as it was, so
    // the next use of the session can still renew it.
    json.insert(QStringLiteral("expires_at"), double(QDateTime::currentSecsSinceEpoch() - 60));
    almacen.store(clave, QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// The parts of a JWT use the URL alphabet and carry no trailing equals signs; plain base64 would
// give a token that does not parse.
QByteArray base64Url(const QByteArray& b) {
    return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An Apple identity token as the local backend's test key signs it.
QString tokenApple(const QString& sub, const QString& correo, const QString& nonce) {
    const QJsonObject cabecera{{"alg", "HS256"}, {"typ", "JWT"}};
    // The nonce claim holds the SHA-256 of the nonce in hex, while the tests hand the raw nonce to
    // iniciarConApple. The sign-in passes only when hashing the raw one gives the claim. The token
    // is good for 600 seconds from now.
    const QJsonObject datos{
        {"iss", "https://appleid.apple.com"},
        {"sub", sub},
        {"email", correo},
        {"exp", double(QDateTime::currentSecsSinceEpoch() + 600)},
        {"iat", double(QDateTime::currentSecsSinceEpoch())},
        {"nonce",
         QString::fromLatin1(
             QCryptographicHash::hash(nonce.toUtf8(), QCryptographicHash::Sha256).toHex())}};
    // The signature covers these exact bytes, header and claims joined by a dot. They are built
    // once and reused in the result, since serialising again could give other bytes and break the
    // signature.
    const QByteArray firmado = base64Url(QJsonDocument(cabecera).toJson(QJsonDocument::Compact)) +
                               '.' + base64Url(QJsonDocument(datos).toJson(QJsonDocument::Compact));
    const QByteArray firma = QMessageAuthenticationCode::hash(firmado, Local::get().claveApple,
                                                              QCryptographicHash::Sha256);
    return QString::fromLatin1(firmado + '.' + base64Url(firma));
}

} // namespace

// Runs the gateway against the local backend. The tests register accounts under new addresses, so
// they do not depend on each other's accounts. The session store is the link between gateways: two
// built over one store behave like a restart or a second user of the same session, while separate
// stores behave like separate computers. Refusals are checked by the exact text the user would
// read.
class PruebaSesion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registroConfirmacionYSesionGuardada() {
        const auto almacen = std::make_shared<SesionEnMemoria>();
        auto a = servidorLocal(almacen);
        const QString correo = correoNuevo(QStringLiteral("Registro"));
        const QString contrasena = QStringLiteral("secreta-123");

        QVERIFY(faltaCodigo(a->registrarse(QStringLiteral("Ana"), correo, contrasena)));
        QVERIFY(!a->correo());
        // Not confirmed yet: the sign-in asks for the code too.
        QVERIFY(faltaCodigo(a->iniciarSesion(correo, contrasena)));

        const QString codigo = ultimoCodigo(correo);
        QCOMPARE(codigo.size(), 6);
        // Makes sure the wrong code differs from the mailed one: 000000 serves unless that is the
        // real code, and then 111111 does.
        const QString otro = codigo == QStringLiteral("000000") ? QStringLiteral("111111")
                                                                : QStringLiteral("000000");
        QCOMPARE(mensajeDe(a->confirmar(correo, otro, contrasena, "Ana")),
                 QStringLiteral("El código no es correcto o ya venció."));

        // The failed try above did not use up the mailed code: the right one still confirms the
        // account and signs the user in.
        const QString id = esperar(a->confirmar(correo, codigo, contrasena, "Ana"));
        QVERIFY2(uuidMinusculas(id), qPrintable(id));
        // The session reports the address in lower case, whatever capitals were typed at sign-up.
        QCOMPARE(a->correo(), std::optional<QString>(correo.toLower()));
        QVERIFY(a->tieneContrasena());
        QCOMPARE(a->proveedoresDeLaCuenta(), QStringList{QStringLiteral("email")});

        // The address passes unchanged; the service compares it without case.
        QCOMPARE(esperar(a->iniciarSesion(correo, contrasena)), id);

        // A later start over the same stored session: the same user, checked with the service.
        a.reset();
        // The first gateway is destroyed by now, so the store is the only thing that can carry the
        // session over to this one.
        auto b = servidorLocal(almacen);
        QCOMPARE(esperar(b->sesion()), std::optional<QString>(id));

        // Signed out everywhere: the stored session is gone and its token dead for the service.
        const auto copia = std::make_shared<SesionEnMemoria>();
        const QString clave = b->cliente().auth().storageKey();
        // The copy must be taken before signing out, which empties the original store. With it a
        // third gateway can still present the old token, and that shows the service itself ended
        // the session, not just this computer.
        copia->store(clave, *almacen->retrieve(clave));
        esperar(b->cerrarSesion());
        QVERIFY(!almacen->retrieve(clave));
        QCOMPARE(esperar(b->sesion()), std::nullopt);
        QVERIFY(!b->correo());
        QVERIFY(!b->tieneContrasena());
        auto c = servidorLocal(copia);
        QCOMPARE(esperar(c->sesion()), std::nullopt);
        QVERIFY2(!copia->retrieve(clave), "a refused session is dropped on this computer");
    }

    // The first argument chooses the store: false joins the session shared by the process, true
    // gives the gateway one of its own. Signing in through one shared gateway is therefore seen by
    // the next, and signing out through the second ends the first one's session too. That sign-out
    // also leaves the shared store empty for later tests.
    void gatewaysOfTheProcessShareTheSession() {
        const auto& b = Local::get();
        Servidor a(false, b.url, b.clavePublica);
        const Usuario u = usuarioConfirmado(a);
        Servidor otro(false, b.url, b.clavePublica);
        QCOMPARE(esperar(otro.sesion()), std::optional<QString>(u.id));
        Servidor aparte(true, b.url, b.clavePublica);
        QCOMPARE(esperar(aparte.sesion()), std::nullopt);
        esperar(otro.cerrarSesion());
        QCOMPARE(esperar(a.sesion()), std::nullopt);
    }

    // The column caso picks the call made in the test below, and mensaje is the text it must end
    // with. A new row needs its own branch there, because an unknown caso falls through to the
    // invalid address.
    void rechazosDeInicioYRegistro_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("contraseña equivocada")
            << "clave" << QStringLiteral("Correo o contraseña incorrectos.");
        // The same text as for a wrong password, so the answer does not tell whether the address
        // has an account.
        QTest::newRow("cuenta que no existe")
            << "nadie" << QStringLiteral("Correo o contraseña incorrectos.");
        QTest::newRow("correo ya confirmado")
            << "existe" << QStringLiteral("Ya hay una cuenta con este correo. Inicia sesión.");
        QTest::newRow("contraseña corta")
            << "corta" << QStringLiteral("La contraseña debe tener al menos 6 caracteres.");
        QTest::newRow("correo inválido")
            << "invalido" << QStringLiteral("Escribe un correo válido.");
        // The service counts bytes: 37 eñes are 74 of them.
        QTest::newRow("contraseña de 73 bytes") << "larga" << largaEnEspanol;
        QTest::newRow("contraseña de 37 eñes") << "enes" << largaEnEspanol;
    }
    void rechazosDeInicioYRegistro() {
        QFETCH(QString, caso);
        QFETCH(QString, mensaje);
        // Static, so the first row creates the confirmed account and the later rows reuse it. That
        // works because each call made with it is refused and leaves the account unchanged. The
        // gateway that created it is gone by then; only the address and the password are kept.
        static const Usuario u = [] {
            auto s = servidorLocal();
            return usuarioConfirmado(*s);
        }();
        // Each row starts with a new gateway and no session, so the last check shows that the
        // refused call did not open one.
        auto s = servidorLocal();
        QString obtenido;
        if (caso == "clave")
            obtenido = mensajeDe(s->iniciarSesion(u.correo, QStringLiteral("otra-cosa")));
        else if (caso == "nadie")
            obtenido = mensajeDe(s->iniciarSesion(correoNuevo(), u.contrasena));
        else if (caso == "existe")
            obtenido = mensajeDe(s->registrarse(QStringLiteral("Otra"), u.correo, u.contrasena));
        else if (caso == "corta")
            obtenido = mensajeDe(s->registrarse(QStringLiteral("Otra"), correoNuevo(), "12345"));
        else if (caso == "larga")
            obtenido =
                mensajeDe(s->registrarse(QStringLiteral("Otra"), correoNuevo(), QString(73, u'a')));
        else if (caso == "enes")
            obtenido =
                mensajeDe(s->registrarse(QStringLiteral("Otra"), correoNuevo(), QString(37, u'ñ')));
        else
            obtenido = mensajeDe(s->registrarse(QStringLiteral("Otra"),
                                                QStringLiteral("no es un correo"), "secreta-123"));
        QCOMPARE(obtenido, mensaje);
        QCOMPARE(esperar(s->sesion()), std::nullopt);
    }

    // Too many codes tried: the screen says to wait, not that the code is wrong (here the
    // right one comes last). A server of the test's own allows three tries per five minutes.
    void codigosDeMasPidenEsperar() {
        const ServidorAparte aparte({QStringLiteral("VELKARO_AUTH_VERIFY_RATE=3")});
        QVERIFY(aparte.listo());
        // The gateway talks to the separate server, so spending its allowance does not block the
        // codes of the other tests. That server is declared first and so is destroyed after the
        // gateway.
        Servidor s(std::make_shared<SesionEnMemoria>(), aparte.url(), Local::get().clavePublica);
        const QString correo = correoNuevo(QStringLiteral("Intentos"));
        QVERIFY(faltaCodigo(s.registrarse(QStringLiteral("Ana"), correo, "secreta-123")));
        const QString codigo = ultimoCodigo(correo);
        QCOMPARE(codigo.size(), 6);
        const QString otro = codigo == QStringLiteral("000000") ? QStringLiteral("111111")
                                                                : QStringLiteral("000000");
        // These three wrong codes use up the whole allowance, yet each still gets the ordinary
        // answer; the limit shows from the fourth try on.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(mensajeDe(s.confirmar(correo, otro, "secreta-123", "Ana")),
                     QStringLiteral("El código no es correcto o ya venció."));
        const QString demasiados =
            QStringLiteral("Demasiados intentos. Espera unos minutos e inténtalo de nuevo.");
        QCOMPARE(mensajeDe(s.confirmar(correo, codigo, "secreta-123", "Ana")), demasiados);
        // Resetting a password checks a code too, and it is held back by the same limit as
        // confirming.
        QCOMPARE(mensajeDe(s.restablecerContrasena(correo, codigo, "nueva-secreta-1")), demasiados);
        QCOMPARE(esperar(s.sesion()), std::nullopt);
    }

    void reenviarCodigoDaUnCodigoNuevoQueConfirma() {
        auto s = servidorLocal();
        const QString correo = correoNuevo();
        QVERIFY(faltaCodigo(s->registrarse(QStringLiteral("Eva"), correo, "secreta-123")));
        const QString primero = ultimoCodigo(correo);
        // The backend lets one code out per interval (two seconds in tests).
        QTest::qWait(2100);
        esperar(s->reenviarCodigo(correo));
        const QString segundo = ultimoCodigo(correo);
        QCOMPARE(segundo.size(), 6);
        // Confirms with the code read after the resend. The wait before it is 2100 ms, just over
        // the two-second interval; a shorter one would have the resend refused.
        QVERIFY(uuidMinusculas(esperar(s->confirmar(correo, segundo, "secreta-123", "Eva"))));
        QCOMPARE(mensajeDe(s->reenviarCodigo(QStringLiteral("no es un correo"))),
                 QStringLiteral("Escribe un correo válido."));
        Q_UNUSED(primero);
    }

    void sinConexion() {
        // A signed-in session, then the backend out of reach.
        const auto almacen = std::make_shared<SesionEnMemoria>();
        auto enLinea = servidorLocal(almacen);
        const Usuario u = usuarioConfirmado(*enLinea);
        const QString clave = enLinea->cliente().auth().storageKey();

        // Shares the store with the online gateway but points at an address where nothing answers.
        // Both use the same storage key, which is why the session is found here and why the checks
        // below can look it up with the key taken from the other gateway.
        Servidor fuera(almacen, sinServidor(), Local::get().clavePublica);
        // A service that cannot be reached is not a refusal: the stored user is returned and the
        // session kept, whereas a session the service rejects is dropped.
        QCOMPARE(esperar(fuera.sesion()), std::optional<QString>(u.id));
        QVERIFY(almacen->retrieve(clave));
        QCOMPARE(fuera.correo(), std::optional<QString>(u.correo.toLower()));
        QCOMPARE(
            mensajeDe(fuera.iniciarSesion(u.correo, u.contrasena)),
            QStringLiteral(
                "El servidor no responde en este momento. Inténtalo de nuevo en unos minutos."));
        QCOMPARE(
            mensajeDe(fuera.confirmar(u.correo, QStringLiteral("123456"), u.contrasena, "Persona")),
            QStringLiteral("El código no es correcto o ya venció."));
        QCOMPARE(
            mensajeDe(fuera.recuperarContrasena(u.correo)),
            QStringLiteral(
                "El servidor no responde en este momento. Inténtalo de nuevo en unos minutos."));
        // An expired session cannot be refreshed offline: the user stays, nothing is lost.
        caducar(*almacen, clave);
        QCOMPARE(esperar(fuera.sesion()), std::optional<QString>(u.id));
        QVERIFY(almacen->retrieve(clave));
        // Back online, the same stored session still works, so the failed renewal did not damage
        // or lose its refresh token.
        QCOMPARE(esperar(enLinea->sesion()), std::optional<QString>(u.id));
        // Signing out offline ends normally and forgets the session here.
        esperar(fuera.cerrarSesion());
        QVERIFY(!almacen->retrieve(clave));
    }

    void unaSolaRenovacionParaMuchasLecturas() {
        const auto almacen = std::make_shared<SesionEnMemoria>();
        auto a = servidorLocal(almacen);
        auto b = servidorLocal(almacen);
        const Usuario u = usuarioConfirmado(*a);
        const QString clave = a->cliente().auth().storageKey();
        // Read before the renewal, to prove later that the token was really replaced.
        const QString renovacionVieja = a->cliente().auth().currentSession()->refreshToken;
        caducar(*almacen, clave);

        // The counter is shared by all clients in the process and may already stand above zero, so
        // the test compares the difference and not the total.
        const int antes = supabase::AuthClient::refreshRequests();
        // Twelve reads at once, from two gateways sharing the session.
        std::vector<QCoro::Task<QList<Iglesia>>> tareas;
        // Odd turns use a and even turns use b, six reads each. A QCoro task starts running when
        // it is called, so all twelve are under way before the loop below waits for the first.
        // Waiting inside this loop would make them run one after another and prove nothing about
        // sharing the renewal.
        for (int i = 0; i < 12; ++i)
            tareas.push_back((i % 2 ? a : b)->misIglesias());
        for (auto& t : tareas)
            QCOMPARE(esperar(std::move(t)).size(), 0);
        QCOMPARE(supabase::AuthClient::refreshRequests() - antes, 1);

        // Asked of a, whichever gateway did the renewing: the new session has to reach both
        // through the common store.
        const auto nueva = a->cliente().auth().currentSession();
        QVERIFY(nueva);
        QVERIFY(nueva->refreshToken != renovacionVieja);
        QVERIFY(nueva->expiresAt > QDateTime::currentSecsSinceEpoch() + 60);
        // A second use of the spent token would have ended the session on the service.
        QCOMPARE(esperar(b->sesion()), std::optional<QString>(u.id));
    }

    // The expiry in the past forces a renewal, and the made-up refresh token makes the service
    // refuse it. Unlike a failure to connect, this ends the session and clears the store.
    void renovacionRechazadaCierraLaSesion() {
        const auto almacen = std::make_shared<SesionEnMemoria>();
        auto a = servidorLocal(almacen);
        usuarioConfirmado(*a);
        const QString clave = a->cliente().auth().storageKey();
        QJsonObject json = QJsonDocument::fromJson(*almacen->retrieve(clave)).object();
        json.insert(QStringLiteral("refresh_token"), QStringLiteral("no-existe"));
        json.insert(QStringLiteral("expires_at"), double(QDateTime::currentSecsSinceEpoch() - 5));
        almacen->store(clave, QJsonDocument(json).toJson());
        QCOMPARE(esperar(a->sesion()), std::nullopt);
        QVERIFY(!almacen->retrieve(clave));
    }

    void iglesiasYSolicitudes() {
        auto duena = servidorLocal();
        usuarioConfirmado(*duena, QStringLiteral("Dueña"));
        QCOMPARE(esperar(duena->misIglesias()).size(), 0);

        // Creates a church as the signed-in owner and returns its id. The reply is a bare JSON
        // string, and the brackets turn it into a one-element array that QJsonDocument can parse:
        // "abc" becomes ["abc"], and element 0 is the id.
        const auto crear = [&](const char* nombre, const char* zona) {
            const supabase::HttpResponse r = esperar(duena->cliente().postgrest().rpc(
                QStringLiteral("crear_iglesia"),
                QJsonObject{{"nombre", nombre}, {"zona_horaria", zona}}));
            return QJsonDocument::fromJson("[" + r.body + "]").array().at(0).toString();
        };
        const QString primera = crear("Primera", "America/Monterrey");
        const QString segunda = crear("Segunda", "America/New_York");
        const QList<Iglesia> iglesias = esperar(duena->misIglesias());
        QCOMPARE(iglesias.size(), 2);
        // Oldest first.
        QCOMPARE(iglesias[0].id, primera);
        QCOMPARE(iglesias[0].nombre, QStringLiteral("Primera"));
        QCOMPARE(iglesias[1].id, segunda);
        QCOMPARE(iglesias[1].zonaHoraria, QStringLiteral("America/New_York"));
        QVERIFY(!iglesias[1].codigoSolicitud.isEmpty());
        QCOMPARE(iglesias[1].correosActivos, false);

        auto visita = servidorLocal();
        const Usuario v = usuarioConfirmado(*visita, QStringLiteral("Visita"));
        QCOMPARE(esperar(visita->solicitudesPendientes(v.id)), QStringList());
        // A church is asked for by its request code, not by its id. The code comes from the
        // owner's list, since the visitor is not a member.
        esperar(visita->cliente().postgrest().rpc(
            QStringLiteral("solicitar_ingreso"),
            QJsonObject{{"codigo", iglesias[1].codigoSolicitud}, {"motivo", "Quiero cantar"}}));
        // The list holds church ids, and only the one asked for: the first church does not appear.
        QCOMPARE(esperar(visita->solicitudesPendientes(v.id)), QStringList{segunda});
        // The owner is an active member of both, never pending.
        QCOMPARE(esperar(duena->solicitudesPendientes(
                     duena->cliente().auth().currentSession()->user.id)),
                 QStringList());
    }

    void contrasenas() {
        auto s = servidorLocal();
        const Usuario u = usuarioConfirmado(*s);
        // These three refusals must leave the password as it was, because the second gateway signs
        // in with it right after them.
        QCOMPARE(mensajeDe(s->cambiarContrasena(u.contrasena)),
                 QStringLiteral("La contraseña nueva debe ser distinta de la anterior."));
        QCOMPARE(mensajeDe(s->cambiarContrasena(QStringLiteral("corta"))),
                 QStringLiteral("La contraseña debe tener al menos 6 caracteres."));
        QCOMPARE(mensajeDe(s->cambiarContrasena(QString(73, u'x'))), largaEnEspanol);
        // A new password ends the account's other sessions; this one goes on.
        auto segunda = servidorLocal();
        QCOMPARE(esperar(segunda->iniciarSesion(u.correo, u.contrasena)), u.id);
        esperar(s->cambiarContrasena(QStringLiteral("otra-secreta-1")));
        QCOMPARE(esperar(segunda->sesion()), std::nullopt);
        QCOMPARE(esperar(s->sesion()), std::optional<QString>(u.id));
        esperar(s->cerrarSesion());
        // Changing a password needs a session, so after signing out it fails before the new
        // password matters.
        QCOMPARE(mensajeDe(s->cambiarContrasena(QStringLiteral("otra-secreta-2"))),
                 QStringLiteral("No hay ninguna sesión iniciada."));

        // Forgotten password: code by mail, then the new one.
        esperar(s->recuperarContrasena(u.correo));
        const QString codigo = ultimoCodigo(u.correo);
        // Tries 999999, or 888888 if the mailed code happens to be 999999, so this attempt is sure
        // to be wrong. The real code survives it and is used next.
        QCOMPARE(mensajeDe(s->restablecerContrasena(u.correo,
                                                    QStringLiteral("999999") == codigo
                                                        ? QStringLiteral("888888")
                                                        : QStringLiteral("999999"),
                                                    QStringLiteral("nueva-secreta-1"))),
                 QStringLiteral("El código no es correcto o ya venció."));
        QCOMPARE(esperar(s->sesion()), std::nullopt);
        // The same password as now: refused, but the code signed the user in.
        QCOMPARE(
            mensajeDe(s->restablecerContrasena(u.correo, codigo, QStringLiteral("otra-secreta-1"))),
            QStringLiteral("La contraseña nueva debe ser distinta de la anterior."));
        QCOMPARE(esperar(s->sesion()), std::optional<QString>(u.id));
        // The reset failed on the password but has already spent the code. The session it opened
        // is what allows the change here, without asking for another mail.
        esperar(s->cambiarContrasena(QStringLiteral("nueva-secreta-1")));

        auto otro = servidorLocal();
        QCOMPARE(esperar(otro->iniciarSesion(u.correo, QStringLiteral("nueva-secreta-1"))), u.id);
        // The new password differs from the current one, so the refusal can only come from the
        // code, which was spent earlier.
        QCOMPARE(mensajeDe(otro->restablecerContrasena(u.correo, codigo, "x-secreta-9")),
                 QStringLiteral("El código no es correcto o ya venció."));
    }

    // Compared as sets, since the order of the providers does not matter. With no server to ask,
    // the result is an empty set and not an error, so a caller can go on without offering any
    // provider.
    void proveedoresDelBackend() {
        const auto& b = Local::get();
        const QSet<QString> esperados{QStringLiteral("apple"), QStringLiteral("google")};
        QCOMPARE(esperar(Servidor::proveedores(b.url, b.clavePublica)), esperados);
        QCOMPARE(esperar(Servidor::proveedores(sinServidor(), b.clavePublica)), QSet<QString>());
    }

    void inicioConApple() {
        auto s = servidorLocal();
        const QString correo = correoNuevo(QStringLiteral("manzana"));
        // Built from the new address, so it is unique to this test. Repeating it in later tokens
        // is what leads back to the same account.
        const QString sub = QStringLiteral("apple-") + correo;
        const QString id = esperar(s->iniciarConApple(tokenApple(sub, correo, "nonce-1"),
                                                      QStringLiteral("nonce-1"),
                                                      QStringLiteral("  Ana\tLópez \t")));
        QVERIFY(uuidMinusculas(id));
        QCOMPARE(s->proveedoresDeLaCuenta(), QStringList{QStringLiteral("apple")});
        QVERIFY(!s->tieneContrasena());
        // Reads the name from the profile row through the signed-in gateway, so it shows what was
        // saved and not what the sign-in call was given.
        const auto leerNombre = [&] {
            auto consulta = s->cliente().from(QStringLiteral("perfiles"));
            consulta.select(QStringLiteral("nombre"));
            consulta.eq(QStringLiteral("id"), id);
            const auto r = esperar(consulta.execute());
            return QJsonDocument::fromJson(r.body)
                .array()
                .at(0)[QStringLiteral("nombre")]
                .toString();
        };
        // Blanks are trimmed at both ends, the final tab included, while the tab between the two
        // names stays.
        QCOMPARE(leerNombre(), QStringLiteral("Ana\tLópez"));

        // Blank or missing names leave the profile alone.
        QCOMPARE(esperar(s->iniciarConApple(tokenApple(sub, correo, "n2"), "n2",
                                            QStringLiteral(" \t "))),
                 id);
        QCOMPARE(esperar(s->iniciarConApple(tokenApple(sub, correo, "n3"), "n3", std::nullopt)),
                 id);
        QCOMPARE(leerNombre(), QStringLiteral("Ana\tLópez"));

        // A nonce that is not the token's.
        auto otro = servidorLocal();
        // The token carries the hash of n4 but the call gives n5. The service's own English text
        // comes through here, and no session is opened.
        QCOMPARE(
            mensajeDe(otro->iniciarConApple(tokenApple(sub, correo, "n4"), "n5", std::nullopt)),
            QStringLiteral("Nonces mismatch"));
        QCOMPARE(esperar(otro->sesion()), std::nullopt);
    }

    // Someone signed up first with the address and never confirmed it; then its owner signs in
    // with Apple, which vouches for the address. The account is the owner's alone: the other
    // party's password and identity are gone, as is the code that was mailed for them.
    void appleSobreUnaAltaSinConfirmar() {
        auto ajeno = servidorLocal();
        const QString correo = correoNuevo(QStringLiteral("previa"));
        QVERIFY(faltaCodigo(ajeno->registrarse(QStringLiteral("Otro"), correo, "ajena-123")));
        // Read before the Apple sign-in, so that the test can later try a code that was once good
        // for this sign-up.
        const QString codigoAjeno = ultimoCodigo(correo);

        auto s = servidorLocal();
        const QString sub = QStringLiteral("apple-") + correo;
        const QString id =
            esperar(s->iniciarConApple(tokenApple(sub, correo, "n1"), "n1", std::nullopt));
        // Only Apple is left: the email identity from the unconfirmed sign-up was removed, not
        // joined to the account.
        QCOMPARE(s->proveedoresDeLaCuenta(), QStringList{QStringLiteral("apple")});
        QVERIFY(!s->tieneContrasena());
        QCOMPARE(mensajeDe(ajeno->iniciarSesion(correo, "ajena-123")),
                 QStringLiteral("Correo o contraseña incorrectos."));
        QCOMPARE(mensajeDe(ajeno->confirmar(correo, codigoAjeno, "ajena-123", "Otro")),
                 QStringLiteral("El código no es correcto o ya venció."));
        // Nor does their name stay: Apple gave none, so the profile has none either.
        QCOMPARE(BackendLocal().fila(QStringLiteral("perfiles"), id)[QStringLiteral("nombre")],
                 QJsonValue(QString()));
        // Apple again is the same account.
        QCOMPARE(esperar(s->iniciarConApple(tokenApple(sub, correo, "n2"), "n2", std::nullopt)),
                 id);
    }

    // Someone signed up first with her address and a name of their own. Her code proves the
    // address, and the name she typed replaces theirs: in her profile, in the account's data
    // and in the request she then sends to a church.
    void nombreDeQuienConfirma() {
        const BackendLocal b;
        auto ajeno = servidorLocal();
        const QString correo = correoNuevo(QStringLiteral("nombrada"));
        QVERIFY(faltaCodigo(ajeno->registrarse(QStringLiteral("Otra"), correo, "ajena-123")));
        // The code comes to her mailbox: the address is hers.
        auto s = servidorLocal();
        // This gateway never registered; the address and the mailed code are enough to confirm.
        // The password and name given here are the ones that count, and the name is stored without
        // its outer spaces.
        const QString id = esperar(
            s->confirmar(correo, ultimoCodigo(correo), "secreta-123", QStringLiteral(" Elena ")));
        QCOMPARE(b.fila(QStringLiteral("perfiles"), id)[QStringLiteral("nombre")],
                 QJsonValue(QStringLiteral("Elena")));
        const supabase::User usuario = esperar(s->cliente().auth().user());
        QCOMPARE(usuario.userMetadata.value(QStringLiteral("nombre")),
                 QJsonValue(QStringLiteral("Elena")));

        const BackendLocal::Cuenta admin = b.nuevaCuenta(QStringLiteral("Admin"));
        const QString iglesia = b.crearIglesia(admin, QStringLiteral("Iglesia Sur"));
        const QString codigo =
            b.fila(QStringLiteral("iglesias"), iglesia)[QStringLiteral("codigo_solicitud")]
                .toString();
        esperar(s->solicitarIngreso(codigo, QString()));
        // Filtering by both church and profile leaves one row if the request was filed once; a
        // duplicate would show in the size check.
        const QJsonArray solicitud =
            b.filas(QStringLiteral("miembros"),
                    QStringLiteral("iglesia_id=eq.%1&perfil_id=eq.%2").arg(iglesia, id));
        QCOMPARE(solicitud.size(), 1);
        QCOMPARE(solicitud[0][QStringLiteral("estado")], QJsonValue(QStringLiteral("pendiente")));
        // The request was sent without a name, so this one comes from the account. The name of the
        // earlier sign-up would appear here if confirming had not replaced it.
        QCOMPARE(solicitud[0][QStringLiteral("nombre")], QJsonValue(QStringLiteral("Elena")));
    }
};

// Gives the tests a QCoreApplication without a GUI: the network requests and the waits need its
// event loop, but no display.
QTEST_GUILESS_MAIN(PruebaSesion)
#include "tst_sesion.moc"
