#include "Apoyo.h"
#include "BackendLocal.h"
#include "Esperar.h"
#include "MusicData/Configuracion.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"
#include "MusicData/SesionEnMemoria.h"
#include "MusicData/supabase/Auth.h"
#include "ServidorGuionado.h"
#include "VendedorIA.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <ctime>

using namespace supabase;
using Guion = ServidorGuionado::Guion;

namespace {

QJsonObject cuerpoDe(const ServidorGuionado::Peticion& p) {
    return QJsonDocument::fromJson(p.cuerpo).object();
}

void usarZona(const QByteArray& zona) {
    qputenv("TZ", zona);
    tzset();
}

} // namespace

class PruebaProcedimientos : public QObject {
    Q_OBJECT

    BackendLocal backend;
    BackendLocal::Cuenta ana, beto;
    QString iglesia;
    std::unique_ptr<Servidor> deAna, deBeto;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(backend.problema().isEmpty(), qPrintable(backend.problema()));
        ana = backend.nuevaCuenta(QStringLiteral("Ana"));
        beto = backend.nuevaCuenta(QStringLiteral("Beto"));
        iglesia = backend.crearIglesia(ana, QStringLiteral("Iglesia de Ana"));
        backend.unirse(ana, iglesia, beto);
        deAna = backend.servidor(ana);
        deBeto = backend.servidor(beto);
    }

    // The church takes the zone the computer uses at the moment of the call.
    void crearIglesiaConLaZonaDelEquipo_data() {
        QTest::addColumn<QByteArray>("zona");
        QTest::newRow("monterrey") << QByteArray("America/Monterrey");
        QTest::newRow("nueva york") << QByteArray("America/New_York");
    }
    void crearIglesiaConLaZonaDelEquipo() {
        QFETCH(QByteArray, zona);
        const QByteArray antes = qgetenv("TZ");
        usarZona(zona);
        const QString id = esperar(deAna->crearIglesia(QStringLiteral("Nueva")));
        usarZona(antes);
        const QJsonObject fila = backend.fila(QStringLiteral("iglesias"), id);
        QCOMPARE(fila.value("zona_horaria").toString(), QString::fromUtf8(zona));
        QCOMPARE(fila.value("nombre").toString(), QStringLiteral("Nueva"));
    }

    // Untranslated: the backend's own error, as the client reports it.
    void crearIglesiaSinNombre() {
        try {
            esperar(deAna->crearIglesia(QString()));
            QFAIL("should fail");
        } catch (const PostgrestError& e) {
            QCOMPARE(e.message, QStringLiteral("Escribe el nombre de la iglesia."));
        }
    }

    void enlaceInvitacionYUnirse() {
        const EnlaceInvitacion e = esperar(deAna->enlaceInvitacion(iglesia, false));
        const QString texto = e.url.toString();
        QVERIFY2(texto.startsWith(Configuracion::paginaInvitacion() + QStringLiteral("?unirse=")),
                 qPrintable(texto));
        const QString codigo = texto.section(QStringLiteral("?unirse="), 1);
        QVERIFY(!codigo.isEmpty());
        QVERIFY(e.expira.has_value());
        const qint64 dias = QDateTime::currentDateTimeUtc().daysTo(*e.expira);
        QVERIFY2(dias >= 29 && dias <= 30, qPrintable(QString::number(dias)));
        QCOMPARE(esperar(deAna->enlaceInvitacion(iglesia, false)).url, e.url);
        const EnlaceInvitacion nuevo = esperar(deAna->enlaceInvitacion(iglesia, true));
        QVERIFY(nuevo.url != e.url);

        // The backend's own words reach the user.
        QCOMPARE(mensajeDe(deBeto->enlaceInvitacion(iglesia, false)),
                 QStringLiteral("Solo un organizador o admin puede invitar a la iglesia."));

        const auto carla = backend.nuevaCuenta(QStringLiteral("Carla"));
        auto deCarla = backend.servidor(carla);
        QCOMPARE(
            mensajeDe(deCarla->unirse(codigo)),
            QStringLiteral("El código no es válido o ya venció. Pide uno nuevo a tu iglesia."));
        const QString nuevoCodigo = nuevo.url.toString().section(QStringLiteral("?unirse="), 1);
        QCOMPARE(esperar(deCarla->unirse(nuevoCodigo)), iglesia);
        QVERIFY(!backend.miembroDe(carla, iglesia).isEmpty());
    }

    void solicitarIngreso() {
        const QString codigo =
            backend.fila(QStringLiteral("iglesias"), iglesia).value("codigo_solicitud").toString();
        const auto dora = backend.nuevaCuenta(QStringLiteral("Dora"));
        auto deDora = backend.servidor(dora);
        QCOMPARE(mensajeDe(deDora->solicitarIngreso(QStringLiteral("NOEXISTE"), QString())),
                 QStringLiteral("No hay ninguna iglesia con ese código."));
        QCOMPARE(esperar(deDora->solicitarIngreso(codigo, QStringLiteral("Toco la batería"))),
                 iglesia);
        const QJsonObject m =
            backend.fila(QStringLiteral("miembros"), backend.miembroDe(dora, iglesia));
        QCOMPARE(m.value("estado").toString(), QStringLiteral("pendiente"));
        QCOMPARE(m.value("solicitud_motivo").toString(), QStringLiteral("Toco la batería"));
    }

    void antesDeEliminarCuenta() {
        const auto sola = backend.nuevaCuenta(QStringLiteral("Sola"));
        backend.crearIglesia(sola, QStringLiteral("Solo mía"));
        backend.unirse(ana, iglesia, sola);
        auto deSola = backend.servidor(sola);
        QList<IglesiaAfectada> lista = esperar(deSola->antesDeEliminarCuenta());
        std::sort(lista.begin(), lista.end(),
                  [](const auto& a, const auto& b) { return a.nombre < b.nombre; });
        QCOMPARE(lista, (QList<IglesiaAfectada>{{QStringLiteral("Iglesia de Ana"), false},
                                                {QStringLiteral("Solo mía"), true}}));
    }

    // The account goes with the churches it was alone in; elsewhere its member rows stay
    // without it, and a church it ran keeps an admin. This computer is signed out and the
    // address and password no longer sign in.
    void eliminarMiCuenta() {
        auto deEva = servidorLocal();
        const Usuario u = usuarioConfirmado(*deEva, QStringLiteral("Eva"));
        const BackendLocal::Cuenta eva{u.id, u.correo, u.token, u.contrasena};
        const QString soloSuya = esperar(deEva->crearIglesia(QStringLiteral("Solo de Eva")));
        const QString compartida = esperar(deEva->crearIglesia(QStringLiteral("De Eva y Fito")));
        const QString miembroFito =
            backend.unirse(eva, compartida, backend.nuevaCuenta(QStringLiteral("Fito")));
        const QString miembroEva = backend.unirse(ana, iglesia, eva);

        esperar(deEva->eliminarMiCuenta());
        QVERIFY(!deEva->correo());
        QCOMPARE(esperar(deEva->sesion()), std::nullopt);
        QCOMPARE(mensajeDe(deEva->iniciarSesion(u.correo, u.contrasena)),
                 QStringLiteral("Correo o contraseña incorrectos."));

        QVERIFY(backend.filas(QStringLiteral("iglesias"), "id=eq." + soloSuya).isEmpty());
        QCOMPARE(backend.filas(QStringLiteral("iglesias"), "id=eq." + compartida).size(), 1);
        QCOMPARE(backend.fila(QStringLiteral("miembros"), miembroFito).value("rol").toString(),
                 QStringLiteral("admin"));
        const QJsonObject enLaDeAna = backend.fila(QStringLiteral("miembros"), miembroEva);
        QVERIFY(enLaDeAna.value("perfil_id").isNull());
        QCOMPARE(enLaDeAna.value("estado").toString(), QStringLiteral("inactivo"));
        QVERIFY(backend.filas(QStringLiteral("miembros"), "perfil_id=eq." + u.id).isEmpty());
    }

    // What a real backend cannot be made to do: refuse to delete a signed-in account, or fail
    // the sign-out that follows. A refusal keeps the user signed in and sends no sign-out; a
    // failed sign-out after the deletion is no failure.
    void eliminarMiCuentaGuionado_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("salida");    // status of the sign-out; 0: the connection drops
        QTest::addColumn<QString>("error"); // empty: success
        QTest::newRow("rechazo con su mensaje")
            << 400 << QByteArray(R"({"code":"P0001","message":"Primero nombra a otro admin."})")
            << 204 << QStringLiteral("Primero nombra a otro admin.");
        QTest::newRow("regla de acceso")
            << 403
            << QByteArray(R"({"code":"42501","message":"new row violates row-level security"})")
            << 204
            << QStringLiteral(
                   "No tienes permiso para hacer este cambio. Pídeselo a un líder u organizador.");
        QTest::newRow("salida normal") << 204 << QByteArray() << 204 << QString();
        QTest::newRow("salida con falla") << 204 << QByteArray() << 500 << QString();
        QTest::newRow("salida cortada") << 200 << QByteArray("null") << 0 << QString();
    }
    void eliminarMiCuentaGuionado() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, salida);
        QFETCH(QString, error);
        ServidorGuionado guion;
        guion.guion(QStringLiteral("eliminar_mi_cuenta"), Guion::respuesta(status, cuerpo));
        guion.guion(QStringLiteral("logout"),
                    salida ? Guion::respuesta(salida, QByteArray()) : Guion::cortado());
        const auto almacen = std::make_shared<SesionEnMemoria>();
        Servidor servidor(almacen, guion.url(), QStringLiteral("clave"));
        const QString clave = servidor.cliente().auth().storageKey();
        almacen->store(clave, sesionGuardada(3600, BackendLocal::nuevoId()));

        const QString m = mensajeDe(servidor.eliminarMiCuenta());
        const ServidorGuionado::Peticion procedimiento = guion.peticiones().value(0);
        QCOMPARE(procedimiento.ruta, QByteArray("/rest/v1/rpc/eliminar_mi_cuenta"));
        QCOMPARE(procedimiento.cabeceras.value("authorization"), QByteArray("Bearer llave"));
        QCOMPARE(procedimiento.cuerpo, QByteArray("{}"));
        if (!error.isEmpty()) {
            QCOMPARE(m, error);
            QCOMPARE(guion.peticiones().size(), 1);
            QVERIFY(almacen->retrieve(clave));
            QCOMPARE(servidor.correo(), std::optional<QString>(QStringLiteral("ana@ejemplo.test")));
        } else {
            QCOMPARE(m, QStringLiteral("(sin error)"));
            // This computer only: the account's other devices are not the gateway's business.
            // (Qt sends a request again once when its connection drops.)
            QVERIFY(guion.peticiones().size() >= 2);
            for (const ServidorGuionado::Peticion& p : guion.peticiones().mid(1))
                QCOMPARE(p.ruta, QByteArray("/auth/v1/logout?scope=local"));
            QVERIFY(!almacen->retrieve(clave));
        }
    }

    void dispositivos() {
        esperar(deAna->registrarDispositivo(QStringLiteral("a1b2c3"), QStringLiteral("macos"),
                                            QStringLiteral("production")));
        esperar(deAna->quitarDispositivo(QStringLiteral("a1b2c3")));
        QVERIFY_THROWS_EXCEPTION(
            PostgrestError, esperar(deAna->registrarDispositivo(QString(), "macos", "production")));
        // Sign-out goes on without the backend.
        Servidor lejos(true, sinServidor(), QStringLiteral("clave"));
        esperar(lejos.quitarDispositivo(QStringLiteral("a1b2c3")));
    }

    void responderConTokenVencido() {
        try {
            esperar(
                deAna->responder(QStringLiteral("no-es-un-token"), Asignacion::Estado::confirmado));
            QFAIL("should fail");
        } catch (const PostgrestError& e) {
            QVERIFY(e.message.startsWith(QStringLiteral("Este aviso ya no se puede responder.")));
        }
    }

    void responderEnviaElEstado_data() {
        QTest::addColumn<Asignacion::Estado>("estado");
        QTest::addColumn<QString>("texto");
        QTest::newRow("pendiente") << Asignacion::Estado::pendiente << "pendiente";
        QTest::newRow("confirmado") << Asignacion::Estado::confirmado << "confirmado";
        QTest::newRow("declinado") << Asignacion::Estado::declinado << "declinado";
    }
    void responderEnviaElEstado() {
        QFETCH(Asignacion::Estado, estado);
        QFETCH(QString, texto);
        ServidorGuionado guion;
        guion.porOmision(Guion::respuesta(204, ""));
        Servidor servidor(true, guion.url(), QStringLiteral("clave"));
        esperar(servidor.responder(QStringLiteral("tok"), estado));
        QCOMPARE(guion.peticiones().size(), 1);
        QVERIFY(guion.peticiones()[0].ruta.endsWith("/rest/v1/rpc/responder_por_token"));
        QCOMPARE(cuerpoDe(guion.peticiones()[0]),
                 (QJsonObject{{"t", "tok"}, {"estado_nuevo", texto}}));
    }

    // Procedures that return a text answer a bare JSON string; anything else fails to decode.
    void respuestaDeTexto_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("esperado"); // empty: decoding error
        QTest::newRow("texto") << QByteArray("\"abc\"") << "abc";
        QTest::newRow("texto con espacios") << QByteArray(" \"a\\\"b\" ") << "a\"b";
        QTest::newRow("numero") << QByteArray("123") << "";
        QTest::newRow("nulo") << QByteArray("null") << "";
        QTest::newRow("lista") << QByteArray("[\"a\"]") << "";
        QTest::newRow("dos textos") << QByteArray("\"a\",\"b\"") << "";
        QTest::newRow("vacio") << QByteArray("") << "";
    }
    void respuestaDeTexto() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, esperado);
        ServidorGuionado guion;
        guion.porOmision(Guion::respuesta(200, cuerpo));
        Servidor servidor(true, guion.url(), QStringLiteral("clave"));
        if (esperado.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(ErrorLectura,
                                     esperar(servidor.crearIglesia(QStringLiteral("x"))));
            QVERIFY(mensajeDe(servidor.unirse(QStringLiteral("x"))).startsWith("El servidor"));
        } else {
            QCOMPARE(esperar(servidor.crearIglesia(QStringLiteral("x"))), esperado);
            QCOMPARE(esperar(servidor.unirse(QStringLiteral("x"))), esperado);
        }
    }

    // The code is escaped as a query value; an unreadable expiry still gives the link; a reply
    // without either key fails.
    void enlaceInvitacionGuionado() {
        ServidorGuionado guion;
        Servidor servidor(true, guion.url(), QStringLiteral("clave"));
        guion.porOmision(
            Guion::respuesta(200, "{\"codigo\":\"AB CD&x\\u0023\",\"expira\":\"pronto\"}"));
        EnlaceInvitacion e = esperar(servidor.enlaceInvitacion(QStringLiteral("ig"), true));
        QCOMPARE(e.url.toString(QUrl::FullyEncoded),
                 Configuracion::paginaInvitacion() + QStringLiteral("?unirse=AB%20CD%26x%23"));
        QVERIFY(!e.expira);
        QCOMPARE(cuerpoDe(guion.peticiones().last()),
                 (QJsonObject{{"ig", "ig"}, {"renovar", true}}));

        guion.porOmision(
            Guion::respuesta(200, R"({"codigo":"K7Q2M9PX","expira":"2025-03-01T12:00:00Z"})"));
        e = esperar(servidor.enlaceInvitacion(QStringLiteral("ig"), false));
        QCOMPARE(e.url.toString(), Configuracion::paginaInvitacion() + "?unirse=K7Q2M9PX");
        QCOMPARE(e.expira, QDateTime(QDate(2025, 3, 1), QTime(12, 0), QTimeZone::utc()));
        QCOMPARE(cuerpoDe(guion.peticiones().last()).value("renovar"), QJsonValue(false));

        guion.porOmision(Guion::respuesta(200, R"({"codigo":"K7Q2M9PX"})"));
        QVERIFY(!mensajeDe(servidor.enlaceInvitacion(QStringLiteral("ig"), false))
                     .startsWith("(otro error)"));
    }

    void antesDeEliminarCuentaGuionado() {
        ServidorGuionado guion;
        Servidor servidor(true, guion.url(), QStringLiteral("clave"));
        guion.porOmision(Guion::respuesta(200, "[]"));
        QVERIFY(esperar(servidor.antesDeEliminarCuenta()).isEmpty());
        QCOMPARE(guion.peticiones().last().cuerpo, QByteArray("{}"));
        guion.porOmision(
            Guion::respuesta(200, R"([{"nombre":"A","se_borra":true},{"nombre":"B"}])"));
        QVERIFY_THROWS_EXCEPTION(ErrorLectura, esperar(servidor.antesDeEliminarCuenta()));
    }

    // The notices function against the local backend: an e-mail invitation goes out and is in
    // the log; a refusal carries the function's own words.
    void avisosInvitar() {
        const QString correo = QStringLiteral("nuevo-%1@ejemplo.test").arg(BackendLocal::nuevoId());
        const QJsonObject cuerpo{{"accion", "invitar"},
                                 {"iglesia", iglesia},
                                 {"correo", correo},
                                 {"nombre", "Nuevo"},
                                 {"rol", "colaborador"}};
        const RespuestaAvisos r = esperar(deAna->avisos(cuerpo));
        QCOMPARE(r.enviado, std::optional<bool>(true));
        QVERIFY(r.codigo && !r.codigo->isEmpty());
        QVERIFY(!r.enviados && !r.sinCorreo);
        bool enElRegistro = false;
        for (const CorreoEnviado& c : esperar(deAna->correosEnviados(iglesia, 300)))
            enElRegistro = enElRegistro || (c.correo == correo && c.tipo == "invitacion");
        QVERIFY(enElRegistro);

        QCOMPARE(mensajeDe(deBeto->avisos(cuerpo)),
                 QStringLiteral("Solo un organizador o admin puede invitar a la iglesia."));
    }

    // The procedures that word their failure for users word it alike and keep its kind and
    // status.
    void procedimientosConMensaje_data() {
        QTest::addColumn<int>("status"); // 0: nothing listens
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<TipoError>("tipo");
        QTest::newRow("texto del procedimiento")
            << 400 << QByteArray(R"({"code":"P0001","message":"El código no existe."})")
            << QStringLiteral("El código no existe.") << TipoError::respuesta;
        QTest::newRow("502 sin cuerpo")
            << 502 << QByteArray("<html>Bad gateway</html>")
            << QStringLiteral(
                   "El servidor no responde en este momento. Inténtalo de nuevo en unos minutos.")
            << TipoError::respuesta;
        QTest::newRow("nadie escucha")
            << 0 << QByteArray()
            << QStringLiteral(
                   "El servidor no responde en este momento. Inténtalo de nuevo en unos minutos.")
            << TipoError::sinServicio;
    }
    void procedimientosConMensaje() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, mensaje);
        QFETCH(TipoError, tipo);
        ServidorGuionado guion;
        guion.porOmision(Guion::respuesta(status, cuerpo));
        Servidor servidor(true, status ? guion.url() : sinServidor(), QStringLiteral("clave"));
        const auto comprobar = [&](const ErrorMusic& e) {
            QCOMPARE(e.mensaje(), mensaje);
            QCOMPARE(e.tipo(), tipo);
            QCOMPARE(e.estado(), status ? std::optional(status) : std::nullopt);
        };
        comprobar(errorDe<ErrorMusic>(servidor.unirse(QStringLiteral("ABCD"))));
        comprobar(errorDe<ErrorMusic>(servidor.solicitarIngreso(QStringLiteral("ABCD"), {})));
        comprobar(errorDe<ErrorMusic>(servidor.enlaceInvitacion(QStringLiteral("i1"), false)));
        comprobar(errorDe<ErrorMusic>(servidor.eliminarMiCuenta()));
    }

    void avisosGuionado_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("error"); // empty: success
        QTest::newRow("error propio")
            << 403 << QByteArray(R"({"error":"Sin permiso, amigo."})") << "Sin permiso, amigo.";
        QTest::newRow("error propio con 500")
            << 500 << QByteArray(R"({"error":"Se cayó."})") << "Se cayó.";
        QTest::newRow("error vacio") << 500 << QByteArray() << "No se pudo enviar el correo.";
        QTest::newRow("error html")
            << 502 << QByteArray("<html>") << "No se pudo enviar el correo.";
        QTest::newRow("error sin texto")
            << 400 << QByteArray(R"({"error":3})") << "No se pudo enviar el correo.";
        QTest::newRow("exito no json")
            << 200 << QByteArray("<html>") << "La respuesta del servidor no se pudo leer.";
        QTest::newRow("exito con tipo malo") << 200 << QByteArray(R"({"enviados":"3"})") << "*";
    }
    void avisosGuionado() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, error);
        ServidorGuionado guion;
        guion.porOmision(Guion::respuesta(status, cuerpo));
        Servidor servidor(true, guion.url(), QStringLiteral("clave"));
        const QJsonObject pedido{{"accion", "cambio"}, {"evento", "e1"}, {"tipo", "cancelado"}};
        const QString m = mensajeDe(servidor.avisos(pedido));
        if (error == QLatin1String("*"))
            QVERIFY2(!m.startsWith("(") && !m.isEmpty(), qPrintable(m));
        else
            QCOMPARE(m, error);
        QCOMPARE(guion.peticiones().size(), 1);
        QVERIFY(guion.peticiones()[0].ruta.endsWith("/functions/v1/avisos"));
        QCOMPARE(cuerpoDe(guion.peticiones()[0]), pedido);
    }

    // A failure of the functions relay is the service's error, not the function's own answer,
    // even when its body looks like one.
    void falloDelRelevo_data() {
        QTest::addColumn<QByteArray>("cabecera");
        QTest::addColumn<QString>("error");
        QTest::newRow("relevo")
            << QByteArray("x-relay-error: true\r\n")
            << "El servidor no responde en este momento. Inténtalo de nuevo en unos minutos.";
        QTest::newRow("relevo mayusculas")
            << QByteArray("X-Relay-Error: TRUE\r\n")
            << "El servidor no responde en este momento. Inténtalo de nuevo en unos minutos.";
        QTest::newRow("no es relevo") << QByteArray("x-relay-error: false\r\n") << "Se cayó.";
    }
    void falloDelRelevo() {
        QFETCH(QByteArray, cabecera);
        QFETCH(QString, error);
        ServidorGuionado guion;
        Guion g = Guion::respuesta(502, R"({"error":"Se cayó."})");
        g.cabeceras = cabecera;
        guion.porOmision(g);
        Servidor servidor(true, guion.url(), QStringLiteral("clave"));
        QCOMPARE(mensajeDe(servidor.avisos({})), error);
        QCOMPARE(mensajeDe(servidor.configurarClaude(QStringLiteral("i1"), std::nullopt)), error);
    }

    void respuestaAvisosDecodifica() {
        ServidorGuionado guion;
        Servidor servidor(true, guion.url(), QStringLiteral("clave"));
        guion.porOmision(Guion::respuesta(200, "{}"));
        QCOMPARE(esperar(servidor.avisos({})), RespuestaAvisos());
        guion.porOmision(Guion::respuesta(
            200, R"({"enviados":3,"sinCorreo":["Ana"],"fallidos":null,"otra":1})"));
        RespuestaAvisos esperado;
        esperado.enviados = 3;
        esperado.sinCorreo = QStringList{"Ana"};
        QCOMPARE(esperar(servidor.avisos({})), esperado);
        guion.porOmision(Guion::respuesta(200, R"({"sincorreo":["Ana"],"sin_correo":["B"]})"));
        QCOMPARE(esperar(servidor.avisos({})), RespuestaAvisos());

        Servidor lejos(true, sinServidor(), QStringLiteral("clave"));
        QCOMPARE(
            mensajeDe(lejos.avisos({})),
            QStringLiteral(
                "El servidor no responde en este momento. Inténtalo de nuevo en unos minutos."));
    }

    void asistenteGuionado() {
        ServidorGuionado guion;
        Servidor servidor(true, guion.url(), QStringLiteral("clave"));
        // Any JSON success is fine for setting the key; the key is always in the body.
        for (const QByteArray& bien : {QByteArray("{}"), QByteArray("[]"), QByteArray("\"ok\"")}) {
            guion.porOmision(Guion::respuesta(200, bien));
            esperar(servidor.configurarClaude(QStringLiteral("ig"), std::nullopt));
        }
        QCOMPARE(
            cuerpoDe(guion.peticiones().last()),
            (QJsonObject{{"accion", "configurar"}, {"iglesia", "ig"}, {"clave", QJsonValue()}}));
        guion.porOmision(Guion::respuesta(200, "no es json"));
        QVERIFY(!mensajeDe(servidor.configurarClaude("ig", QStringLiteral("sk"))).startsWith("("));
        guion.porOmision(Guion::respuesta(500, "<html>"));
        QCOMPARE(mensajeDe(servidor.configurarClaude("ig", QStringLiteral("sk"))),
                 QStringLiteral("Claude no respondió."));
        guion.porOmision(Guion::respuesta(400, R"({"error":"La clave de Claude no es válida."})"));
        QCOMPARE(mensajeDe(servidor.completarCancion("ig", "t", "a", "")),
                 QStringLiteral("La clave de Claude no es válida."));

        QJsonObject p = propuestaDeEjemplo();
        p.insert("bpm", QJsonValue());
        guion.porOmision(Guion::respuesta(200, QJsonDocument(p).toJson()));
        QVERIFY(!esperar(servidor.completarCancion("ig", "t", "a", "")).bpm);
        QCOMPARE(cuerpoDe(guion.peticiones().last()), (QJsonObject{{"accion", "completar"},
                                                                   {"iglesia", "ig"},
                                                                   {"titulo", "t"},
                                                                   {"artista", "a"},
                                                                   {"letra", ""}}));
        p.remove("youtube_url");
        guion.porOmision(Guion::respuesta(200, QJsonDocument(p).toJson()));
        QVERIFY(mensajeDe(servidor.completarCancion("ig", "t", "a", "")).contains("youtube_url"));
    }

    // The song assistant through the local backend, whose vendor is a stand-in on the address
    // the fixture gave it.
    void asistenteConElBackend() {
        const auto vendedor = vendedorIA(propuestaDeEjemplo());
        QVERIFY(vendedor);

        QVERIFY(!esperar(deAna->ajustesClaude(iglesia)));
        esperar(deAna->configurarClaude(iglesia, QStringLiteral("sk-ant-prueba-9876")));
        const std::optional<AjustesClaude> a = esperar(deAna->ajustesClaude(iglesia));
        QVERIFY(a && a->activo());
        QCOMPARE(a->claveFin, QStringLiteral("9876"));
        QCOMPARE(a->usos, 0);

        const PropuestaCancion p = esperar(deAna->completarCancion(
            iglesia, QStringLiteral("Sublime gracia"), QString(), QString()));
        QVERIFY(p.encontrada);
        QCOMPARE(p.titulo, QStringLiteral("Sublime gracia"));
        QCOMPARE(p.bpm, std::optional<qint64>(72));
        QCOMPARE(p.etiquetas, QStringList{QStringLiteral("clásico")});
        QCOMPARE(esperar(deAna->ajustesClaude(iglesia))->usos, 1);

        esperar(deAna->configurarClaude(iglesia, std::nullopt));
        const auto sinClave = esperar(deAna->ajustesClaude(iglesia));
        QVERIFY(!sinClave || !sinClave->activo());
    }

    void registrosComparanCadaCampo() {
        PropuestaCancion base;
        base.titulo = QStringLiteral("Canción");
        QList<PropuestaCancion> cambios(12, base);
        cambios[0].encontrada = true;
        cambios[1].titulo = "x";
        cambios[2].artista = "x";
        cambios[3].tono = "x";
        cambios[4].bpm = 1;
        cambios[5].compas = "x";
        cambios[6].genero = "x";
        cambios[7].etiquetas = {"x"};
        cambios[8].letra = "x";
        cambios[9].notas = "x";
        cambios[10].youtubeURL = "x";
        cambios[11].spotifyURL = "x";
        for (const PropuestaCancion& c : cambios)
            QVERIFY(!(c == base));
        PropuestaCancion descompuesta = base;
        descompuesta.titulo = QStringLiteral("Cancio\u0301n");
        QVERIFY(descompuesta == base);

        const AjustesClaude ajustes{"1234", 2, std::nullopt};
        QList<AjustesClaude> otros(3, ajustes);
        otros[0].claveFin = "";
        otros[1].usos = 3;
        otros[2].error = "x";
        for (const AjustesClaude& o : otros)
            QVERIFY(!(o == ajustes));
        QVERIFY(!otros[0].activo() && ajustes.activo());

        const RespuestaAvisos vacia;
        QList<RespuestaAvisos> respuestas(5, vacia);
        respuestas[0].enviados = 0;
        respuestas[1].fallidos = 0;
        respuestas[2].sinCorreo = QStringList();
        respuestas[3].enviado = false;
        respuestas[4].codigo = "";
        for (const RespuestaAvisos& r : respuestas)
            QVERIFY(!(r == vacia));
    }
};

QTEST_GUILESS_MAIN(PruebaProcedimientos)
#include "tst_procedimientos.moc"
