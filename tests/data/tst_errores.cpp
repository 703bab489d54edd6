#include "Apoyo.h"
#include "Esperar.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"
#include "MusicData/supabase/Client.h"
#include "MusicData/supabase/Errors.h"
#include "ServidorGuionado.h"

#include <QTest>
#include <qcoro/qcorotask.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

using namespace supabase;

namespace {

const QString sinPermiso =
    QStringLiteral("No tienes permiso para hacer este cambio. Pídeselo a un líder u organizador.");

// Builds an error of the named kind carrying `texto` where that kind keeps its text.
std::unique_ptr<std::exception> error(const QString& tipo, const QString& texto) {
    if (tipo == QLatin1String("postgrest"))
        return std::make_unique<PostgrestError>(QStringLiteral("P0001"), texto,
                                                QStringLiteral("detalle"), QString(), 400);
    if (tipo == QLatin1String("auth"))
        return std::make_unique<AuthError>(texto, QStringLiteral("x"), 400);
    if (tipo == QLatin1String("auth 429"))
        return std::make_unique<AuthError>(texto, QStringLiteral("x"), 429);
    if (tipo == QLatin1String("cliente")) return std::make_unique<Error>(texto);
    if (tipo == QLatin1String("music")) return std::make_unique<ErrorMusic>(texto);
    return std::make_unique<std::runtime_error>(texto.toStdString());
}

HttpRequest get(const QUrl& url) {
    HttpRequest r;
    r.url = url;
    return r;
}

using Kind = NetworkError::Kind;

} // namespace

class PruebaErrores : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void traducir_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        const QString pg = QStringLiteral("postgrest");
        QTest::newRow("1 rls") << pg << "new row violates row-level security policy for table \"x\""
                               << sinPermiso;
        QTest::newRow("2 permiso") << pg << "permission denied for table equipos" << sinPermiso;
        QTest::newRow("3 llave foranea")
            << pg << "insert or update violates foreign key constraint \"f\""
            << "Algo de lo que elegiste ya no existe. Vuelve a cargar e inténtalo otra vez.";
        QTest::newRow("4 login") << "auth"
                                 << "Invalid login credentials"
                                 << "Correo o contraseña incorrectos.";
        QTest::newRow("4 mayusculas") << "auth"
                                      << "INVALID LOGIN"
                                      << "Correo o contraseña incorrectos.";
        QTest::newRow("5 registrado") << "auth"
                                      << "User already registered"
                                      << "Ya existe una cuenta con ese correo. Inicia sesión.";
        QTest::newRow("6 contrasena") << "auth"
                                      << "Password should be at least 6 characters."
                                      << "La contraseña debe tener al menos 6 caracteres.";
        QTest::newRow("7 correo") << "auth"
                                  << "Unable to validate email address: invalid email"
                                  << "Escribe un correo válido.";
        QTest::newRow("7 invalido tambien") << "auth"
                                            << "That is not a valid email"
                                            << "Escribe un correo válido.";
        QTest::newRow("8 formato") << "auth"
                                   << "Email address has invalid format"
                                   << "Escribe un correo válido.";
        QTest::newRow("9 limite") << "auth"
                                  << "Email rate limit exceeded"
                                  << "Espera un minuto antes de intentarlo otra vez.";
        QTest::newRow("10 seguridad")
            << "auth"
            << "For security purposes, you can only request this after 40 seconds."
            << "Espera un minuto antes de intentarlo otra vez.";
        QTest::newRow("11 offline") << "cliente"
                                    << "The Internet connection appears to be offline."
                                    << "Sin conexión a internet.";
        QTest::newRow("12 connect") << "cliente"
                                    << "Could not connect to the server."
                                    << "Sin conexión a internet.";
        const QString larga =
            u"La contraseña no puede pasar de 72 bytes (unos 72 caracteres sin acentos)."_s;
        QTest::newRow("13 larga") << "auth"
                                  << "Password cannot be longer than 72 bytes" << larga;
        QTest::newRow("13 larga en caracteres")
            << "auth"
            << "Password cannot be longer than 72 characters" << larga;
        const QString demasiados =
            u"Demasiados intentos. Espera unos minutos e inténtalo de nuevo."_s;
        QTest::newRow("14 demasiados") << "auth 429"
                                       << "Request rate limit reached" << demasiados;
        // A 429 says to wait whatever its text.
        QTest::newRow("14 otro 429") << "auth 429"
                                     << "Too many" << demasiados;
        QTest::newRow("14 429 sin texto") << "auth 429"
                                          << "" << demasiados;
        QTest::newRow("15 cuerpo ilegible")
            << "auth"
            << "Could not parse request body as JSON: the body must be one JSON object"
            << u"El servidor no entendió la solicitud. Inténtalo otra vez y, si sigue igual, "
               "actualiza la aplicación."_s;
        QTest::newRow("gana la fila de arriba") << "auth"
                                                << "rate limit reached after invalid login"
                                                << "Correo o contraseña incorrectos.";
        QTest::newRow("sin coincidencia queda igual")
            << pg << "Duplicate Key VALUE violates unique constraint"
            << "Duplicate Key VALUE violates unique constraint";
        QTest::newRow("music sin coincidencia") << "music"
                                                << "Ya hay una cuenta con este correo."
                                                << "Ya hay una cuenta con este correo.";
        QTest::newRow("cualquier otro error") << "otro"
                                              << "Boom"
                                              << "Boom";
        // Never an empty message: the status says what happened.
        QTest::newRow("vacio") << pg << ""
                               << "El servidor respondió con el error 400.";
    }
    void traducir() {
        QFETCH(QString, tipo);
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QCOMPARE(Servidor::traducir(*error(tipo, texto)), esperado);
    }

    void mensajeServidor_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        const QString pg = QStringLiteral("postgrest");
        QTest::newRow("texto del procedimiento") << pg << "El código no existe."
                                                 << "El código no existe.";
        QTest::newRow("mayusculas pasan") << pg << "Row-Level Security says no"
                                          << "Row-Level Security says no";
        QTest::newRow("rls traducido") << pg << "violates row-level security policy" << sinPermiso;
        QTest::newRow("violates sin frase vuelve igual")
            << pg << "duplicate key value violates unique constraint \"u\""
            << "duplicate key value violates unique constraint \"u\"";
        QTest::newRow("permission denied pasa") << pg << "permission denied for table x"
                                                << "permission denied for table x";
        QTest::newRow("vacio va a traducir") << pg << ""
                                             << "El servidor respondió con el error 400.";
        QTest::newRow("otro tipo va a traducir") << "auth"
                                                 << "Invalid login credentials"
                                                 << "Correo o contraseña incorrectos.";
    }
    void mensajeServidor() {
        QFETCH(QString, tipo);
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QCOMPARE(Servidor::mensajeServidor(*error(tipo, texto)), esperado);
    }

    void descripcionYWhat() {
        ErrorMusic e(QStringLiteral("Algo salió mal"));
        QCOMPARE(descripcion(e), QStringLiteral("Algo salió mal"));
        e.setMensaje(QStringLiteral("Ñandú"));
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Ñandú"));
        QCOMPARE(descripcion(AuthError(QStringLiteral("Token expired"), {}, 401)),
                 QStringLiteral("Token expired"));
        QVERIFY(!descripcion(FaltaCodigo()).isEmpty());
    }

    // The client's errors carry English descriptions and their kind; users read the gateway's
    // Spanish wording, the same whatever the description says.
    void redaccion_data() {
        QTest::addColumn<std::shared_ptr<std::exception>>("error");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<TipoError>("tipo");
        QTest::addColumn<int>("estado");
        const auto fila = [](const char* nombre, auto error, const QString& esperado,
                             TipoError tipo, int estado = 0) {
            QTest::newRow(nombre) << std::shared_ptr<std::exception>(
                                         std::make_shared<decltype(error)>(std::move(error)))
                                  << esperado << tipo << estado;
        };
        const QString sinRed = u"Sin conexión a internet."_s;
        const QString noResponde =
            u"El servidor no responde en este momento. Inténtalo de nuevo en unos minutos."_s;
        fila("sin red", NetworkError(Kind::offline, 3, u"x"_s), sinRed, TipoError::sinRed);
        fila("sin servicio", NetworkError(Kind::unreachable, 1, u"x"_s), noResponde,
             TipoError::sinServicio);
        fila("tiempo", NetworkError(Kind::timeout, 4, u"x"_s),
             u"El servidor tardó demasiado en responder. Inténtalo otra vez."_s,
             TipoError::tiempoAgotado);
        fila("tls", NetworkError(Kind::tls, 6, u"x"_s),
             u"No se pudo establecer una conexión segura con el servidor."_s, TipoError::otro);
        fila("otra de red", NetworkError(Kind::other, 99, u"x"_s),
             u"No se pudo hablar con el servidor (error de red 99)."_s, TipoError::otro);
        fila("cancelado", Cancelled(), u"Se canceló la operación."_s, TipoError::cancelado);
        fila("relay", RelayError(502, "x"), noResponde, TipoError::respuesta, 502);
        fila("funcion", FunctionError(500, "x"), u"La función respondió con el error 500."_s,
             TipoError::respuesta, 500);
        fila("datos sin cuerpo", PostgrestError({}, {}, {}, {}, 502), noResponde,
             TipoError::respuesta, 502);
        fila("datos sin texto", PostgrestError(u"PGRST000"_s, {}, {}, {}, 400),
             u"El servidor respondió con el error 400."_s, TipoError::respuesta, 400);
        // The database away: the service's English text and an empty one read alike.
        fila("base caida", PostgrestError(u"08006"_s, {}, {}, {}, 503), noResponde,
             TipoError::respuesta, 503);
        fila("servicio caido", PostgrestError({}, u"Service Unavailable"_s, {}, {}, 503),
             noResponde, TipoError::respuesta, 503);
        fila("datos del servicio",
             PostgrestError(u"P0001"_s, u"El código no existe."_s, {}, {}, 400),
             u"El código no existe."_s, TipoError::respuesta, 400);
        fila("cuentas sin texto", AuthError({}, u"unexpected_failure"_s, 500), noResponde,
             TipoError::respuesta, 500);
        fila("cuentas rechaza", AuthError({}, u"bad_json"_s, 400),
             u"El servicio de cuentas no pudo atender la solicitud (error 400)."_s,
             TipoError::respuesta, 400);
        fila("cuentas del servicio", AuthError(u"Token expired"_s, {}, 401), u"Token expired"_s,
             TipoError::respuesta, 401);
        fila("sin sesion", AuthError({}, u"session_missing"_s, 0),
             u"No hay ninguna sesión iniciada."_s, TipoError::otro);
        fila("sin codigo", AuthError({}, u"validation_failed"_s, 0),
             u"La respuesta del inicio de sesión no trae ningún código."_s, TipoError::otro);
        fila("sin flujo", AuthError({}, u"flow_state_not_found"_s, 0),
             u"Este inicio de sesión ya no está en curso."_s, TipoError::otro);
        fila("ruta invalida", StorageError({}, u"InvalidKey"_s, 0),
             u"La ruta del archivo no es válida."_s, TipoError::otro);
        fila("archivos sin texto", StorageError({}, {}, 503), noResponde, TipoError::respuesta,
             503);
        fila("archivos sin texto 4xx", StorageError({}, {}, 413),
             u"El almacenamiento de archivos respondió con el error 413."_s, TipoError::respuesta,
             413);
        fila("archivos del servicio", StorageError(u"Object not found"_s, u"not_found"_s, 404),
             u"Object not found"_s, TipoError::respuesta, 404);
        fila("cuentas ilegible", DecodeError(u"auth"_s, {}),
             u"La respuesta del servicio de cuentas no se pudo leer."_s, TipoError::otro);
        fila("sin llave", DecodeError(u"auth"_s, u"refresh_token"_s),
             u"La respuesta de la cuenta no trae la llave de renovación."_s, TipoError::otro);
        fila("sin vencimiento", DecodeError(u"auth"_s, u"expires_in"_s),
             u"La respuesta de la cuenta no dice cuándo vence la sesión."_s, TipoError::otro);
        fila("sin firma", DecodeError(u"storage"_s, u"signedURL"_s),
             u"El almacenamiento de archivos no devolvió la dirección firmada."_s, TipoError::otro);
        fila("mensaje con su tipo", ErrorMusic(u"Sin conexión a internet."_s, TipoError::sinRed),
             sinRed, TipoError::sinRed);
        fila("mensaje igual sin tipo", ErrorMusic(u"Sin conexión a internet."_s), sinRed,
             TipoError::otro);
    }
    void redaccion() {
        QFETCH(std::shared_ptr<std::exception>, error);
        QFETCH(QString, esperado);
        QFETCH(TipoError, tipo);
        QFETCH(int, estado);
        QCOMPARE(descripcion(*error), esperado);
        QCOMPARE(Servidor::traducir(*error), esperado);
        QCOMPARE(tipoError(*error), tipo);
        QCOMPARE(estadoHttp(*error).value_or(0), estado);
        QCOMPARE(faltaConexion(*error),
                 tipo == TipoError::sinRed || tipo == TipoError::sinServicio);
        // A message made from the error keeps its kind.
        const ErrorMusic envuelto(u"Otro texto"_s, *error);
        QCOMPARE(envuelto.tipo(), tipo);
        QCOMPARE(envuelto.estado().value_or(0), estado);
    }

    // Qt's failures are sorted by what a user can do about them: no network at all, a service
    // that does not answer, a time-out. Qt's English texts never reach users.
    void erroresDeRed() {
        const QUrl sinNadie = sinServidor();

        ServidorGuionado guionado;
        guionado.guion(QStringLiteral("cuelga"), ServidorGuionado::Guion::colgado());
        guionado.guion(QStringLiteral("corta"), ServidorGuionado::Guion::cortado());

        ClientOptions rapido;
        rapido.timeout = std::chrono::milliseconds(300);
        Client rechazado(sinNadie, QStringLiteral("k"));
        Client lento(guionado.url(), QStringLiteral("k"), rapido);

        // Refused on this computer: the local service is down, the network is fine.
        const NetworkError rechazo = errorDe<NetworkError>(rechazado.send(get(sinNadie)));
        QCOMPARE(rechazo.kind, Kind::unreachable);
        QCOMPARE(tipoError(rechazo), TipoError::sinServicio);
        QCOMPARE(
            Servidor::traducir(rechazo),
            QStringLiteral(
                "El servidor no responde en este momento. Inténtalo de nuevo en unos minutos."));

        // A name that resolves nowhere: no network to reach the service through.
        HttpClient http;
        const NetworkError sinNombre = errorDe<NetworkError>(
            http.send(get(QUrl(QStringLiteral("http://nohay.invalid/rest/v1/")))));
        QCOMPARE(sinNombre.kind, Kind::offline);
        QCOMPARE(tipoError(sinNombre), TipoError::sinRed);
        QCOMPARE(Servidor::traducir(sinNombre), QStringLiteral("Sin conexión a internet."));

        QUrl corta = guionado.url();
        corta.setPath(QStringLiteral("/rest/v1/corta"));
        Client normal(guionado.url(), QStringLiteral("k"));
        const NetworkError cortada = errorDe<NetworkError>(normal.send(get(corta)));
        QCOMPARE(cortada.kind, Kind::unreachable);
        QVERIFY(faltaConexion(cortada));

        QUrl cuelga = guionado.url();
        cuelga.setPath(QStringLiteral("/rest/v1/cuelga"));
        const NetworkError agotado = errorDe<NetworkError>(lento.send(get(cuelga)));
        QCOMPARE(agotado.kind, Kind::timeout);
        QVERIFY(!faltaConexion(agotado));
        QVERIFY(Servidor::traducir(agotado).startsWith(QStringLiteral("El servidor tardó")));
        QCOMPARE(lento.http().inFlight(), 0);

        // Whether the service may have acted on it: a refusal or a name that resolves nowhere
        // never sent anything; a dropped connection or a time-out after sending leaves the
        // outcome unknown, also once the gateway words it.
        QVERIFY(!rechazo.requestSent);
        QVERIFY(!desenlaceIncierto(rechazo));
        QVERIFY(!desenlaceIncierto(sinNombre));
        QVERIFY(desenlaceIncierto(cortada));
        QVERIFY(desenlaceIncierto(agotado));
        QVERIFY(desenlaceIncierto(ErrorMusic(Servidor::mensajeServidor(cortada), cortada)));
        QVERIFY(!desenlaceIncierto(ErrorMusic(Servidor::mensajeServidor(rechazo), rechazo)));
        const PostgrestError negada(u"42501"_s, u"denied"_s, {}, {}, 403);
        QVERIFY(!desenlaceIncierto(negada));
        QVERIFY(!desenlaceIncierto(ErrorMusic(u"No."_s)));
    }

    void soloLoopbackSinTls_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("permitida");
        QTest::newRow("https") << "https://abc.supabase.co" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:54321" << true;
        QTest::newRow("http localhost") << "http://localhost:54321" << true;
        QTest::newRow("http ipv6 loopback") << "http://[::1]:54321" << true;
        QTest::newRow("http externo") << "http://abc.supabase.co" << false;
        QTest::newRow("http casi loopback") << "http://127.0.0.1.example.com" << false;
        QTest::newRow("relativa") << "/rest/v1" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1" << false;
    }
    void soloLoopbackSinTls() {
        QFETCH(QString, url);
        QFETCH(bool, permitida);
        QCOMPARE(Client::addressAllowed(QUrl(url)), permitida);
        if (!permitida) QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Client(QUrl(url), "k"));
    }
};

QTEST_GUILESS_MAIN(PruebaErrores)
#include "tst_errores.moc"
