// The start-up check and the provider probe against answers a real backend cannot be made to
// give: server faults, rate limits, refusals and malformed bodies.
#include "Esperar.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"
#include "MusicData/SesionEnMemoria.h"
#include "MusicData/supabase/Auth.h"
#include "ServidorGuionado.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

using Guion = ServidorGuionado::Guion;

namespace {

const QString idMayusculas = QStringLiteral("5A1C0E42-9B7D-4F0A-8C3E-0123456789AB");

QByteArray errorAuth(int status, const char* codigo, const char* mensaje) {
    return QJsonDocument(QJsonObject{{"code", status}, {"error_code", codigo}, {"msg", mensaje}})
        .toJson(QJsonDocument::Compact);
}

// Answers in turn for one step, by status: an error status carries the service's usual error
// for it, 200 a user (a session for a sign-in), 204 nothing and 0 none at all (the answer is
// lost: the request hangs until the client gives up).
QList<ServidorGuionado::Guion> enTurno(const QList<int>& estados, bool inicio = false) {
    QList<Guion> guiones;
    for (const int estado : estados) {
        if (estado == 0) {
            guiones.append(Guion::colgado());
            continue;
        }
        QByteArray cuerpo;
        if (estado == 200)
            cuerpo = inicio ? sesionGuardada(3600, idMayusculas)
                            : QJsonDocument(
                                  QJsonObject{{"id", idMayusculas}, {"email", "ana@ejemplo.test"}})
                                  .toJson(QJsonDocument::Compact);
        if (estado == 400)
            cuerpo = errorAuth(400, "invalid_credentials", "Invalid login credentials");
        if (estado == 422)
            cuerpo = errorAuth(422, "same_password",
                               "New password should be different from the old password.");
        if (estado == 403)
            cuerpo = errorAuth(403, "session_not_found",
                               "Session from session_id claim in JWT does not exist");
        if (estado >= 500) cuerpo = errorAuth(estado, "unexpected_failure", "Unexpected failure");
        guiones.append(Guion::respuesta(estado, cuerpo));
    }
    return guiones;
}

int contar(const ServidorGuionado& g, const QByteArray& metodo, const QByteArray& ruta) {
    return int(std::count_if(g.peticiones().begin(), g.peticiones().end(), [&](const auto& p) {
        return p.metodo == metodo && p.ruta.startsWith(ruta);
    }));
}

const QString kGuardada =
    QStringLiteral("Tu cuenta quedó confirmada y tu contraseña se guardó, pero no se pudo "
                   "terminar de iniciar tu sesión. Inicia sesión con tu contraseña.");
const QString kPerdida =
    QStringLiteral("Tu cuenta quedó confirmada, pero no se pudo guardar tu contraseña. "
                   "Restablécela con «¿Olvidaste tu contraseña?».");
const QString kIncierta =
    QStringLiteral("Tu cuenta quedó confirmada, pero no se pudo saber si tu contraseña se "
                   "guardó. Inicia sesión con ella o restablécela con «¿Olvidaste tu "
                   "contraseña?».");

} // namespace

class PruebaSesionGuion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sinSesionGuardadaNoPreguntaNada() {
        ServidorGuionado g;
        Servidor s(true, g.url(), QStringLiteral("clave"));
        QCOMPARE(esperar(s.sesion()), std::nullopt);
        QVERIFY(!s.correo());
        QVERIFY(!s.tieneContrasena());
        QCOMPARE(s.proveedoresDeLaCuenta(), QStringList());
        QCOMPARE(g.peticiones().size(), 0);
    }

    void comprobacionAlArrancar_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("sigue");
        const QByteArray usuario =
            QJsonDocument(QJsonObject{{"id", idMayusculas}, {"email", "ana@ejemplo.test"}})
                .toJson(QJsonDocument::Compact);
        QTest::newRow("aceptada") << 200 << usuario << true;
        QTest::newRow("falla del servidor")
            << 503 << QByteArray("<html>Bad gateway</html>") << true;
        QTest::newRow("error interno")
            << 500 << errorAuth(500, "unexpected_failure", "boom") << true;
        QTest::newRow("demasiadas peticiones")
            << 429 << errorAuth(429, "over_request_rate_limit", "Rate limit exceeded") << true;
        QTest::newRow("cuerpo ilegible") << 200 << QByteArray("{\"sin\":\"id\"}") << true;
        QTest::newRow("llave rechazada")
            << 403 << errorAuth(403, "bad_jwt", "invalid JWT: unable to parse or verify signature")
            << false;
        QTest::newRow("sesión que ya no existe")
            << 403 << errorAuth(403, "session_not_found", "Session does not exist") << false;
        QTest::newRow("sin autorización")
            << 401 << errorAuth(401, "no_authorization", "No") << false;
    }
    void comprobacionAlArrancar() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, sigue);
        ServidorGuionado g;
        g.guion(QStringLiteral("user"), Guion::respuesta(status, cuerpo));
        g.guion(QStringLiteral("logout"), Guion::respuesta(204, QByteArray()));
        const auto almacen = std::make_shared<SesionEnMemoria>();
        Servidor s(almacen, g.url(), QStringLiteral("clave"));
        const QString clave = s.cliente().auth().storageKey();
        almacen->store(clave, sesionGuardada(3600, idMayusculas));

        const std::optional<QString> id = esperar(s.sesion());
        QCOMPARE(g.peticiones().value(0).ruta, QByteArray("/auth/v1/user"));
        QCOMPARE(g.peticiones().value(0).cabeceras.value("authorization"),
                 QByteArray("Bearer llave"));
        if (sigue) {
            QCOMPARE(id, std::optional<QString>(idMayusculas.toLower()));
            QVERIFY(almacen->retrieve(clave));
            QCOMPARE(s.correo(), std::optional<QString>(QStringLiteral("ana@ejemplo.test")));
            QCOMPARE(s.proveedoresDeLaCuenta(),
                     (QStringList{QStringLiteral("google"), QStringLiteral("apple")}));
            QVERIFY(!s.tieneContrasena());
        } else {
            QCOMPARE(id, std::nullopt);
            QVERIFY(!almacen->retrieve(clave));
            QVERIFY(!s.correo());
            // Local only: this computer's session, not the user's others; told in the
            // background.
            QTRY_COMPARE(g.peticiones().value(1).ruta, QByteArray("/auth/v1/logout?scope=local"));
        }
    }

    // A refused session is dropped at once, without waiting on a sign-out the service never
    // answers.
    void sesionRechazadaNoEsperaAlServicio() {
        ServidorGuionado g;
        g.guion(QStringLiteral("user"),
                Guion::respuesta(403, errorAuth(403, "session_not_found", "Session not found")));
        g.guion(QStringLiteral("logout"), Guion::colgado());
        const auto almacen = std::make_shared<SesionEnMemoria>();
        // Far above the test's own limits: only a sign-out nobody waits for ends in time.
        Servidor s(almacen, g.url(), QStringLiteral("clave"), std::chrono::seconds(30));
        const QString clave = s.cliente().auth().storageKey();
        almacen->store(clave, sesionGuardada(3600, idMayusculas));
        QElapsedTimer reloj;
        reloj.start();
        QCOMPARE(esperar(s.sesion()), std::nullopt);
        QVERIFY2(reloj.elapsed() < 5000, qPrintable(QString::number(reloj.elapsed())));
        QVERIFY(!almacen->retrieve(clave));
        QCOMPARE(s.cliente().http().inFlight(), 1);
        QTRY_COMPARE(g.peticiones().value(1).ruta, QByteArray("/auth/v1/logout?scope=local"));
    }

    void renovacionQueFallaPorElServidorNoCierraLaSesion_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("guardada");
        QTest::newRow("502") << 502 << QByteArray("bad gateway") << true;
        QTest::newRow("429") << 429 << errorAuth(429, "over_request_rate_limit", "slow") << true;
        QTest::newRow("ya usada") << 400
                                  << errorAuth(400, "refresh_token_already_used",
                                               "Invalid Refresh Token: Already Used")
                                  << false;
        QTest::newRow("no encontrada")
            << 400
            << QByteArray(R"({"code":"refresh_token_not_found","message":"Invalid Refresh Token"})")
            << false;
    }
    void renovacionQueFallaPorElServidorNoCierraLaSesion() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, guardada);
        ServidorGuionado g;
        g.guion(QStringLiteral("token"), Guion::respuesta(status, cuerpo));
        const auto almacen = std::make_shared<SesionEnMemoria>();
        Servidor s(almacen, g.url(), QStringLiteral("clave"));
        const QString clave = s.cliente().auth().storageKey();
        almacen->store(clave, sesionGuardada(-10, idMayusculas));

        // A refusal signs out; a fault of the service keeps the session and its user.
        QCOMPARE(esperar(s.sesion()),
                 guardada ? std::optional(idMayusculas.toLower()) : std::nullopt);
        QCOMPARE(bool(almacen->retrieve(clave)), guardada);
        QCOMPARE(g.peticiones().size(), 1);
        QCOMPARE(g.peticiones()[0].ruta, QByteArray("/auth/v1/token?grant_type=refresh_token"));
        QCOMPARE(QJsonDocument::fromJson(g.peticiones()[0].cuerpo)["refresh_token"].toString(),
                 QStringLiteral("renovar"));

        // A read with a session that cannot be refreshed fails; it never goes out as nobody.
        if (guardada) {
            try {
                esperar(s.misIglesias());
                QFAIL("the read should have failed");
            } catch (const supabase::AuthError& e) {
                QCOMPARE(e.status, status);
            }
            QCOMPARE(g.peticiones().size(), 2);
        }
    }

    void proveedoresSegunLaRespuesta_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QStringList>("nombres");
        QTest::newRow("apple y github")
            << 200 << QByteArray(R"({"external":{"apple":true,"github":true,"google":false}})")
            << QStringList{QStringLiteral("apple")};
        QTest::newRow("estado de error con cuerpo válido")
            << 500 << QByteArray(R"({"external":{"google":true,"apple":true}})")
            << QStringList{QStringLiteral("apple"), QStringLiteral("google")};
        QTest::newRow("sin external")
            << 200 << QByteArray(R"({"disable_signup":false})") << QStringList();
        QTest::newRow("no es un objeto") << 200 << QByteArray("[1,2]") << QStringList();
        QTest::newRow("valores que no son booleanos")
            << 200 << QByteArray(R"({"external":{"apple":1,"google":"true"}})") << QStringList();
    }
    void proveedoresSegunLaRespuesta() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QStringList, nombres);
        ServidorGuionado g;
        g.guion(QStringLiteral("settings"), Guion::respuesta(status, cuerpo));
        const QSet<QString> obtenidos =
            esperar(Servidor::proveedores(g.url(), QStringLiteral("clave-publica")));
        QCOMPARE(obtenidos, QSet<QString>(nombres.begin(), nombres.end()));
        QCOMPARE(g.peticiones().size(), 1);
        QCOMPARE(g.peticiones()[0].ruta, QByteArray("/auth/v1/settings"));
        QCOMPARE(g.peticiones()[0].cabeceras.value("apikey"), QByteArray("clave-publica"));
    }

    void registroSegunLaRespuesta_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("resultado");
        QTest::newRow("con sesión: sin código")
            << sesionGuardada(3600, idMayusculas) << idMayusculas.toLower();
        QTest::newRow("usuario sin identidades")
            << QByteArray(R"({"id":"x","identities":[]})")
            << QStringLiteral("Ya hay una cuenta con este correo. Inicia sesión.");
        QTest::newRow("usuario sin lista de identidades")
            << QByteArray(R"({"id":"x"})") << QStringLiteral("FaltaCodigo");
        QTest::newRow("usuario con identidad")
            << QByteArray(R"({"id":"x","identities":[{"provider":"email"}]})")
            << QStringLiteral("FaltaCodigo");
    }
    void registroSegunLaRespuesta() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, resultado);
        ServidorGuionado g;
        g.guion(QStringLiteral("signup"), Guion::respuesta(200, cuerpo));
        Servidor s(true, g.url(), QStringLiteral("clave"));
        QString obtenido;
        try {
            obtenido = esperar(s.registrarse(QStringLiteral("Ana"), QStringLiteral("A@b.test "),
                                             QStringLiteral(" 123456")));
        } catch (const FaltaCodigo&) {
            obtenido = QStringLiteral("FaltaCodigo");
        } catch (const ErrorMusic& e) {
            obtenido = e.mensaje();
        }
        QCOMPARE(obtenido, resultado);
        // Sent unchanged, with the name as user data.
        const QJsonObject enviado = QJsonDocument::fromJson(g.peticiones()[0].cuerpo).object();
        QCOMPARE(enviado["email"].toString(), QStringLiteral("A@b.test "));
        QCOMPARE(enviado["password"].toString(), QStringLiteral(" 123456"));
        QCOMPARE(enviado["data"].toObject()["nombre"].toString(), QStringLiteral("Ana"));
    }

    // The steps after a confirmed code: the new password (and name), the sign-out of the
    // other sessions and the check that this one stands. A step that fails only in passing is
    // tried again, but not one that got no answer in time; a password the service kept is
    // never told as lost, and only a refusal of this session (someone else won) takes the
    // road of a password not kept. When the change never got the service's word, a sign-in
    // with the password tells what became of it, or she is told that it is not known.
    void confirmacionSegunLosPasos_data() {
        QTest::addColumn<QList<int>>("cambio");
        QTest::addColumn<QList<int>>("inicio"); // sign-ins with the typed password
        QTest::addColumn<QList<int>>("cierre");
        QTest::addColumn<QList<int>>("comprobacion");
        QTest::addColumn<QString>("resultado");
        // changes, sign-ins, sign-outs of the others, checks
        QTest::addColumn<QList<int>>("veces");
        const QString dentro = idMayusculas.toLower();
        QTest::newRow("todo responde") << QList{200} << QList<int>{} << QList{204} << QList{200}
                                       << dentro << QList{1, 0, 1, 1};
        QTest::newRow("el cierre de las otras falla una vez")
            << QList{200} << QList<int>{} << QList{500, 204} << QList{200} << dentro
            << QList{1, 0, 2, 1};
        QTest::newRow("la comprobación falla una vez")
            << QList{200} << QList<int>{} << QList{204} << QList{503, 200} << dentro
            << QList{1, 0, 1, 2};
        // A gateway that gave up on the answer of a change the service then kept.
        QTest::newRow("la contraseña sin respuesta del servidor, luego ya era la suya")
            << QList{504, 422, 200} << QList<int>{} << QList{204} << QList{200} << dentro
            << QList{3, 0, 1, 1};
        QTest::newRow("el cierre de las otras falla siempre")
            << QList{200} << QList<int>{} << QList{500} << QList{200} << kGuardada
            << QList{1, 0, 3, 0};
        QTest::newRow("la comprobación falla siempre")
            << QList{200} << QList<int>{} << QList{204} << QList{502} << kGuardada
            << QList{1, 0, 1, 3};
        QTest::newRow("la contraseña falla siempre, otra abre la cuenta")
            << QList{503} << QList{400} << QList{204} << QList{200} << kPerdida
            << QList{3, 1, 0, 0};
        QTest::newRow("la contraseña y el inicio fallan siempre")
            << QList{503} << QList{503} << QList{204} << QList{200} << kIncierta
            << QList{3, 3, 0, 0};
        QTest::newRow("la contraseña rechazada: su sesión ya no existe")
            << QList{403} << QList<int>{} << QList{204} << QList{200} << kPerdida
            << QList{1, 0, 0, 0};
        QTest::newRow("su sesión terminada al comprobar")
            << QList{200} << QList<int>{} << QList{204} << QList{403} << kPerdida
            << QList{1, 0, 1, 1};
        // The service ran the change, its answer never came: her password opens the account.
        QTest::newRow("la respuesta de la contraseña perdida, la suya abre la cuenta")
            << QList{0} << QList{200} << QList{204} << QList{200} << dentro << QList{1, 1, 1, 1};
        QTest::newRow("la respuesta de la contraseña perdida, otra abre la cuenta")
            << QList{0} << QList{400} << QList{204} << QList{200} << kPerdida << QList{1, 1, 0, 0};
        QTest::newRow("la respuesta de la contraseña perdida, el inicio sin respuesta")
            << QList{0} << QList{0} << QList{204} << QList{200} << kIncierta << QList{1, 1, 0, 0};
        QTest::newRow("el cierre de las otras sin respuesta")
            << QList{200} << QList<int>{} << QList{0} << QList{200} << kGuardada
            << QList{1, 0, 1, 0};
    }
    void confirmacionSegunLosPasos() {
        QFETCH(QList<int>, cambio);
        QFETCH(QList<int>, inicio);
        QFETCH(QList<int>, cierre);
        QFETCH(QList<int>, comprobacion);
        QFETCH(QString, resultado);
        QFETCH(QList<int>, veces);
        ServidorGuionado g;
        g.guion(QStringLiteral("verify"),
                Guion::respuesta(200, sesionGuardada(3600, idMayusculas)));
        g.guion(QStringLiteral("PUT user"), enTurno(cambio));
        g.guion(QStringLiteral("token"), enTurno(inicio, true));
        g.guion(QStringLiteral("logout"), enTurno(cierre));
        g.guion(QStringLiteral("GET user"), enTurno(comprobacion));
        // A short time-out where an answer is lost, so that the client gives up on it soon.
        const bool perdida = cambio.contains(0) || inicio.contains(0) || cierre.contains(0);
        const auto almacen = std::make_shared<SesionEnMemoria>();
        Servidor s(almacen, g.url(), QStringLiteral("clave"),
                   perdida ? std::chrono::milliseconds(1500) : std::chrono::seconds(60));
        QString obtenido;
        bool confirmada = false;
        try {
            obtenido =
                esperar(s.confirmar(QStringLiteral("ana@ejemplo.test"), QStringLiteral("123456"),
                                    QStringLiteral("secreta-1"), QStringLiteral("Ana")));
        } catch (const CuentaConfirmada& e) {
            obtenido = e.mensaje();
            confirmada = true;
        }
        QCOMPARE(obtenido, resultado);
        QCOMPARE(confirmada, resultado != idMayusculas.toLower());
        QCOMPARE((QList{contar(g, "PUT", "/auth/v1/user"),
                        contar(g, "POST", "/auth/v1/token?grant_type=password"),
                        contar(g, "POST", "/auth/v1/logout?scope=others"),
                        contar(g, "GET", "/auth/v1/user")}),
                 veces);
        // Signed in only on a session that was checked to stand.
        QCOMPARE(bool(almacen->retrieve(s.cliente().auth().storageKey())),
                 resultado == idMayusculas.toLower());
        // The sign-in that tells sends what she typed.
        if (!inicio.isEmpty()) {
            const auto it =
                std::find_if(g.peticiones().begin(), g.peticiones().end(), [](const auto& p) {
                    return p.ruta.startsWith("/auth/v1/token?grant_type=password");
                });
            QCOMPARE(QJsonDocument::fromJson(it->cuerpo).object(),
                     (QJsonObject{{"email", "ana@ejemplo.test"}, {"password", "secreta-1"}}));
        }
    }

    // A step after the kept password that never answers: she is told at once that the
    // password was kept, the steps give up at their bound, and the local sign-out that follows
    // does not wait for its own answer.
    void unPasoColgadoNoRetieneLaConfirmacion() {
        ServidorGuionado g;
        g.guion(QStringLiteral("verify"),
                Guion::respuesta(200, sesionGuardada(3600, idMayusculas)));
        g.guion(QStringLiteral("PUT user"), enTurno({200}));
        g.guion(QStringLiteral("logout"), Guion::colgado());
        const std::chrono::milliseconds espera(1500);
        const auto almacen = std::make_shared<SesionEnMemoria>();
        Servidor s(almacen, g.url(), QStringLiteral("clave"), espera);
        qsizetype alGuardarse = -1;
        QElapsedTimer reloj;
        reloj.start();
        try {
            esperar(s.confirmar(QStringLiteral("ana@ejemplo.test"), QStringLiteral("123456"),
                                QStringLiteral("secreta-1"), QStringLiteral("Ana"), {},
                                [&] { alGuardarse = g.peticiones().size(); }));
            QFAIL("the confirmation should have failed");
        } catch (const CuentaConfirmada& e) {
            QCOMPARE(e.mensaje(), kGuardada);
        }
        const qint64 tardo = reloj.elapsed();
        // Told before any later step was sent: the code and the new password only.
        QCOMPARE(alGuardarse, 2);
        QVERIFY(!almacen->retrieve(s.cliente().auth().storageKey()));
        // The sign-out of the others tried once; the local one still waits for its answer.
        QCOMPARE(contar(g, "POST", "/auth/v1/logout?scope=others"), 1);
        QCOMPARE(s.cliente().http().inFlight(), 1);
        QTRY_COMPARE(contar(g, "POST", "/auth/v1/logout?scope=local"), 1);
        // One bound, not a time-out for each try and another for the local sign-out (five).
        QVERIFY2(tardo < 3 * espera.count(), qPrintable(QString::number(tardo)));
        // The unanswered local sign-out gives up by itself.
        QTRY_COMPARE_WITH_TIMEOUT(s.cliente().http().inFlight(), 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(g.colgadasAbiertas(), 0, 20000);
    }

    // Cancelled while a step waits on the service: the confirmation ends at once, its request
    // aborted, and nobody stays signed in; the same in the pause between two tries.
    void confirmacionCancelada_data() {
        QTest::addColumn<QList<int>>("cambio");
        QTest::newRow("la contraseña sin respuesta") << QList{0};
        QTest::newRow("entre dos intentos") << QList{503};
    }
    void confirmacionCancelada() {
        QFETCH(QList<int>, cambio);
        ServidorGuionado g;
        g.guion(QStringLiteral("verify"),
                Guion::respuesta(200, sesionGuardada(3600, idMayusculas)));
        g.guion(QStringLiteral("PUT user"), enTurno(cambio));
        g.guion(QStringLiteral("logout"), Guion::colgado());
        // Far above the test's own limits: only the cancellation can end it in time.
        const auto almacen = std::make_shared<SesionEnMemoria>();
        Servidor s(almacen, g.url(), QStringLiteral("clave"), std::chrono::seconds(120));
        const supabase::CancelToken cancel = supabase::Cancellation::create();
        bool guardada = false;
        auto tarea = s.confirmar(QStringLiteral("ana@ejemplo.test"), QStringLiteral("123456"),
                                 QStringLiteral("secreta-1"), QStringLiteral("Ana"), cancel,
                                 [&] { guardada = true; });
        QTRY_COMPARE(contar(g, "PUT", "/auth/v1/user"), 1);
        QElapsedTimer reloj;
        reloj.start();
        cancel->cancel();
        QVERIFY_THROWS_EXCEPTION(supabase::Cancelled, esperar(std::move(tarea)));
        QVERIFY2(reloj.elapsed() < 5000, qPrintable(QString::number(reloj.elapsed())));
        QVERIFY(!guardada);
        // Only the local sign-out, which nobody waits for, is still under way.
        QCOMPARE(s.cliente().http().inFlight(), 1);
        QCOMPARE(contar(g, "PUT", "/auth/v1/user"), 1);
        QVERIFY(!almacen->retrieve(s.cliente().auth().storageKey()));
        // The aborted change's connection is closed; the local sign-out's stays unanswered.
        QTRY_COMPARE(contar(g, "POST", "/auth/v1/logout?scope=local"), 1);
        QTRY_COMPARE(g.colgadasAbiertas(), 1);
    }

    void inicioSinConfirmarEnCualquierMayuscula() {
        ServidorGuionado g;
        g.guion(QStringLiteral("token"),
                Guion::respuesta(400, errorAuth(400, "x", "EMAIL Not Confirmed yet")));
        Servidor s(true, g.url(), QStringLiteral("clave"));
        QVERIFY_THROWS_EXCEPTION(FaltaCodigo, esperar(s.iniciarSesion("a@b.test", "123456")));
    }

    void cambioDeContrasenaSegunElError_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("reautenticación")
            << errorAuth(400, "reauthentication_needed",
                         "Password update requires reauthentication")
            << QStringLiteral(
                   "Por seguridad, cierra sesión, vuelve a entrar e inténtalo de nuevo.");
        QTest::newRow("inicio reciente")
            << errorAuth(400, "x", "Needs a Recent Login")
            << QStringLiteral(
                   "Por seguridad, cierra sesión, vuelve a entrar e inténtalo de nuevo.");
        QTest::newRow("igual") << errorAuth(422, "same_password", "Same password")
                               << QStringLiteral(
                                      "La contraseña nueva debe ser distinta de la anterior.");
        QTest::newRow("otro") << errorAuth(422, "x", "Something else")
                              << QStringLiteral("Something else");
    }
    void cambioDeContrasenaSegunElError() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, mensaje);
        ServidorGuionado g;
        g.guion(QStringLiteral("user"), Guion::respuesta(422, cuerpo));
        const auto almacen = std::make_shared<SesionEnMemoria>();
        Servidor s(almacen, g.url(), QStringLiteral("clave"));
        almacen->store(s.cliente().auth().storageKey(), sesionGuardada(3600, idMayusculas));
        try {
            esperar(s.cambiarContrasena(QStringLiteral("nueva-123")));
            QFAIL("the change should have failed");
        } catch (const ErrorMusic& e) {
            QCOMPARE(e.mensaje(), mensaje);
        }
        QCOMPARE(g.peticiones()[0].metodo, QByteArray("PUT"));
        QCOMPARE(QJsonDocument::fromJson(g.peticiones()[0].cuerpo).object(),
                 (QJsonObject{{"password", "nueva-123"}}));
    }
};

QTEST_GUILESS_MAIN(PruebaSesionGuion)
#include "tst_sesion_guion.moc"
