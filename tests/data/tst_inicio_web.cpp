// Web sign-in against the local backend's stand-in provider page: the test plays the browser,
// and hands the callback to the running instance over the local socket as the URL-scheme
// handler does.
#include "Esperar.h"
#include "Local.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/InstanciaUnica.h"
#include "MusicData/Servidor.h"
#include "MusicData/VentanaWeb.h"

#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Records what the sign-in showed and lets the test press "Cancelar".
struct Presentador : VentanaWeb {
    static inline int mostradas = 0;
    static inline int cerradas = 0;
    static inline std::function<void()> cancelar;
    void mostrar(const QUrl&, std::function<void()> c) override {
        ++mostradas;
        cancelar = std::move(c);
    }
    void cerrar() override { ++cerradas; }
};

// What the browser does with the sign-in address: the provider's page signs `correo` in and
// sends the browser to the callback address.
QUrl navegar(const QUrl& inicio, const QString& correo) {
    const RespuestaDirecta autorizar = pedirDirecto(inicio);
    if (autorizar.status != 302) qFatal("authorize answered %d", autorizar.status);
    QUrl pagina = QUrl::fromEncoded(autorizar.ubicacion);
    QUrlQuery q(pagina);
    q.addQueryItem(QStringLiteral("correo"), correo);
    pagina.setQuery(q);
    const RespuestaDirecta proveedor = pedirDirecto(pagina);
    if (proveedor.status != 302) qFatal("the provider page answered %d", proveedor.status);
    return QUrl::fromEncoded(proveedor.ubicacion);
}

// Hands the address to the running instance from another process's side of the socket (a
// thread here: the sending side blocks, as a starting instance does).
bool reenviar(const QString& nombre, const QUrl& retorno) {
    std::atomic<bool> hecho = false;
    bool tomado = false;
    std::thread emisor([&] {
        tomado = InstanciaUnica::reenviar(nombre, retorno);
        hecho = true;
    });
    while (!hecho)
        QTest::qWait(5);
    emisor.join();
    return tomado;
}

template <class T> QString resultado(QCoro::Task<T> tarea) {
    try {
        esperar(std::move(tarea));
        return QStringLiteral("ok");
    } catch (const ErrorMusic& e) {
        return e.mensaje();
    } catch (const std::exception& e) {
        // Cancelling is told apart by its kind, whatever the error's type.
        if (tipoError(e) == TipoError::cancelado) return QStringLiteral("Cancelado");
        throw;
    }
}

} // namespace

class PruebaInicioWeb : public QObject {
    Q_OBJECT

    QString nombre_ =
        QStringLiteral("velkaromusic-prueba-") + QUuid::createUuid().toString(QUuid::Id128);
    InstanciaUnica* instancia_ = nullptr;
    QList<QUrl> abiertas_;

private Q_SLOTS:
    void init() {
        instancia_ = new InstanciaUnica(nombre_, this);
        QVERIFY(instancia_->escuchar());
        connect(instancia_, &InstanciaUnica::recibida, this,
                [](const QUrl& u) { VentanaWeb::entregar(u); });
        abiertas_.clear();
        Presentador::mostradas = Presentador::cerradas = 0;
        Presentador::cancelar = nullptr;
        VentanaWeb::usarFabrica([] { return std::make_unique<Presentador>(); });
        VentanaWeb::usarEspera(10min);
    }
    void cleanup() {
        delete instancia_;
        instancia_ = nullptr;
        VentanaWeb::usarAbridor({});
        VentanaWeb::usarFabrica({});
        QCOMPARE(VentanaWeb::activa(), nullptr);
    }

    void conGoogleYAppleHastaElRetornoReenviado_data() {
        QTest::addColumn<bool>("apple");
        QTest::newRow("google") << false;
        QTest::newRow("apple") << true;
    }
    void conGoogleYAppleHastaElRetornoReenviado() {
        QFETCH(bool, apple);
        const QString correo = correoNuevo(QStringLiteral("web"));
        bool tomado = false;
        VentanaWeb::usarAbridor([&](const QUrl& u) {
            abiertas_.append(u);
            // The browser works while the application waits.
            QTimer::singleShot(0, this, [&, u] { tomado = reenviar(nombre_, navegar(u, correo)); });
            return true;
        });
        auto s = servidorLocal();
        const QString id = esperar(apple ? s->iniciarConAppleWeb() : s->iniciarConGoogle());
        QVERIFY(tomado);
        QCOMPARE(id.size(), 36);
        QCOMPARE(id, id.toLower());
        QCOMPARE(esperar(s->sesion()), std::optional<QString>(id));
        QCOMPARE(s->correo(), std::optional<QString>(correo.toLower()));
        QVERIFY(s->proveedoresDeLaCuenta().contains(apple ? QStringLiteral("apple")
                                                          : QStringLiteral("google")));
        QCOMPARE(Presentador::mostradas, 1);
        QCOMPARE(Presentador::cerradas, 1);

        QCOMPARE(abiertas_.size(), 1);
        const QUrlQuery q(abiertas_[0]);
        QCOMPARE(abiertas_[0].path(), QStringLiteral("/auth/v1/authorize"));
        QCOMPARE(q.queryItemValue("provider"),
                 apple ? QStringLiteral("apple") : QStringLiteral("google"));
        QCOMPARE(q.queryItemValue("redirect_to", QUrl::FullyDecoded),
                 QStringLiteral("velkaromusic://auth"));
        QCOMPARE(q.queryItemValue("code_challenge_method"), QStringLiteral("s256"));
        QCOMPARE(q.queryItemValue("code_challenge").size(), 43);
        QCOMPARE(q.queryItemValue("scopes", QUrl::FullyDecoded),
                 apple ? QStringLiteral("name email") : QString());
        QCOMPARE(q.queryItemValue("prompt"), apple ? QString() : QStringLiteral("select_account"));
        // The verifier served its one exchange.
        QVERIFY(!s->cliente().auth().currentSession()->accessToken.isEmpty());
    }

    void terminaComoCancelado_data() {
        QTest::addColumn<QString>("como");
        QTest::newRow("el usuario cancela") << "cancelar";
        QTest::newRow("se agota la espera") << "espera";
        QTest::newRow("el navegador no abre") << "navegador";
        QTest::newRow("otro inicio toma su lugar") << "reemplazo";
    }
    void terminaComoCancelado() {
        QFETCH(QString, como);
        VentanaWeb::usarAbridor([&](const QUrl& u) {
            abiertas_.append(u);
            return como != "navegador";
        });
        if (como == "espera") VentanaWeb::usarEspera(150ms);
        if (como == "cancelar")
            QTimer::singleShot(50, this, [] {
                QVERIFY(VentanaWeb::activa());
                Presentador::cancelar();
            });
        auto s = servidorLocal();
        if (como == "reemplazo") {
            auto primera = s->iniciarConGoogle();
            auto segunda = s->iniciarConAppleWeb();
            QCOMPARE(resultado(std::move(primera)), QStringLiteral("Cancelado"));
            QVERIFY(VentanaWeb::activa());
            VentanaWeb::cancelarActiva();
            QCOMPARE(resultado(std::move(segunda)), QStringLiteral("Cancelado"));
        } else {
            QCOMPARE(resultado(s->iniciarConGoogle()), QStringLiteral("Cancelado"));
        }
        QCOMPARE(Presentador::cerradas, Presentador::mostradas);
        QCOMPARE(esperar(s->sesion()), std::nullopt);
        // Nobody waits any more: a late callback is refused.
        QVERIFY(!VentanaWeb::entregar(QUrl(QStringLiteral("velkaromusic://auth?code=tarde"))));
    }

    void elCodigoDeOtroInicioNoSirve() {
        const QString correo = correoNuevo(QStringLiteral("ajeno"));
        VentanaWeb::usarAbridor([&](const QUrl& u) {
            abiertas_.append(u);
            return true;
        });
        auto s = servidorLocal();
        // The first sign-in is abandoned after its address was opened.
        QTimer::singleShot(20, this, [] { VentanaWeb::cancelarActiva(); });
        QCOMPARE(resultado(s->iniciarConGoogle()), QStringLiteral("Cancelado"));
        const QUrl retornoAjeno = navegar(abiertas_.at(0), correo);

        // Its callback reaches the next one, whose verifier does not match the code.
        QTimer::singleShot(0, this, [&] { QVERIFY(reenviar(nombre_, retornoAjeno)); });
        const QString mensaje = resultado(s->iniciarConGoogle());
        QVERIFY2(mensaje != QStringLiteral("ok") && mensaje != QStringLiteral("Cancelado"),
                 qPrintable(mensaje));
        QCOMPARE(esperar(s->sesion()), std::nullopt);
    }

    void retornosQueNoSonDeUnInicio() {
        VentanaWeb::usarAbridor([](const QUrl&) { return true; });
        auto s = servidorLocal();
        auto tarea = s->iniciarConGoogle();
        // Another scheme is not this sign-in's callback; an error of the provider ends it.
        QVERIFY(!VentanaWeb::entregar(QUrl(QStringLiteral("https://ejemplo.test/auth?code=x"))));
        QVERIFY(VentanaWeb::activa());
        QVERIFY(reenviar(nombre_, QUrl(QStringLiteral(
                                      "velkaromusic://auth?error=access_denied&error_description="
                                      "El%20usuario%20no%20dio%20permiso"))));
        QCOMPARE(resultado(std::move(tarea)), QStringLiteral("El usuario no dio permiso"));
        // Without a sign-in under way the instance still takes the address, and nothing happens.
        QVERIFY(reenviar(nombre_, QUrl(QStringLiteral("velkaromusic://auth?code=x"))));
        QCOMPARE(esperar(s->sesion()), std::nullopt);
    }

    void unaSolaInstanciaEscucha() {
        InstanciaUnica segunda(nombre_);
        QVERIFY(!segunda.escuchar());
        const QString otro = nombre_ + QStringLiteral("-nadie");
        QVERIFY(!reenviar(otro, QUrl(QStringLiteral("velkaromusic://auth?code=x"))));
    }
};

QTEST_GUILESS_MAIN(PruebaInicioWeb)
#include "tst_inicio_web.moc"
