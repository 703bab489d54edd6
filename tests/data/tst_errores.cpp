#include "Esperar.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"
#include "MusicData/supabase/Client.h"
#include "MusicData/supabase/Errors.h"
#include "ServidorGuionado.h"

#include <QTcpServer>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <memory>

using namespace supabase;

namespace {

const QString sinPermiso =
    QStringLiteral("No tienes permiso para hacer este cambio. Pídeselo a un líder u organizador.");

// Builds an error of the named kind carrying `texto` where that kind keeps its text.
std::unique_ptr<std::exception> error(const QString& tipo, const QString& texto) {
    if (tipo == QLatin1String("postgrest"))
        return std::make_unique<ErrorPostgrest>(QStringLiteral("P0001"), texto,
                                                QStringLiteral("detalle"), QString(), 400);
    if (tipo == QLatin1String("auth"))
        return std::make_unique<ErrorAuth>(texto, QStringLiteral("x"), 400);
    if (tipo == QLatin1String("red"))
        return std::make_unique<ErrorRed>(ErrorRed::Tipo::otro, texto);
    if (tipo == QLatin1String("music")) return std::make_unique<ErrorMusic>(texto);
    return std::make_unique<std::runtime_error>(texto.toStdString());
}

HttpRequest get(const QUrl& url) {
    HttpRequest r;
    r.url = url;
    return r;
}

ErrorRed errorDeRed(QCoro::Task<HttpResponse> tarea) {
    try {
        esperar(std::move(tarea));
    } catch (const ErrorRed& e) {
        return e;
    }
    qFatal("the request should have failed with ErrorRed");
}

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
        QTest::newRow("11 offline") << "red"
                                    << "The Internet connection appears to be offline."
                                    << "Sin conexión a internet.";
        QTest::newRow("12 connect") << "red"
                                    << "Could not connect to the server."
                                    << "Sin conexión a internet.";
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
        QTest::newRow("vacio") << pg << ""
                               << "";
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
                                             << "";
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
        QCOMPARE(descripcion(ErrorAuth(QStringLiteral("Token expired"), {}, 401)),
                 QStringLiteral("Token expired"));
        QVERIFY(!descripcion(FaltaCodigo()).isEmpty());
    }

    // Qt's English network texts never reach users: every failure to connect reads as
    // "Sin conexión a internet." and the rest in Spanish.
    void erroresDeRed() {
        QTcpServer cerrado;
        QVERIFY(cerrado.listen(QHostAddress::LocalHost, 0));
        const QUrl sinNadie(QStringLiteral("http://127.0.0.1:%1").arg(cerrado.serverPort()));
        cerrado.close();

        ServidorGuionado guionado;
        guionado.guion(QStringLiteral("cuelga"), ServidorGuionado::Guion::colgado());
        guionado.guion(QStringLiteral("corta"), ServidorGuionado::Guion::cortado());

        ClientOptions rapido;
        rapido.timeout = std::chrono::milliseconds(300);
        Client rechazado(sinNadie, QStringLiteral("k"));
        Client lento(guionado.url(), QStringLiteral("k"), rapido);

        const ErrorRed rechazo = errorDeRed(rechazado.send(get(sinNadie)));
        QCOMPARE(rechazo.kind, ErrorRed::Tipo::sinConexion);
        QCOMPARE(Servidor::traducir(rechazo), QStringLiteral("Sin conexión a internet."));

        QUrl corta = guionado.url();
        corta.setPath(QStringLiteral("/rest/v1/corta"));
        Client normal(guionado.url(), QStringLiteral("k"));
        const ErrorRed cortada = errorDeRed(normal.send(get(corta)));
        QCOMPARE(cortada.kind, ErrorRed::Tipo::sinConexion);

        QUrl cuelga = guionado.url();
        cuelga.setPath(QStringLiteral("/rest/v1/cuelga"));
        const ErrorRed agotado = errorDeRed(lento.send(get(cuelga)));
        QCOMPARE(agotado.kind, ErrorRed::Tipo::tiempoAgotado);
        QVERIFY(Servidor::traducir(agotado).startsWith(QStringLiteral("El servidor tardó")));
        QCOMPARE(lento.http().inFlight(), 0);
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
