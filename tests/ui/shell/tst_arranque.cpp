// Launch arguments and the targets "--abrir=" opens on the demo store.

#include "Pantallas.h"
#include "ProgramasFalsos.h"

#include "MusicStore/Store.h"
#include "MusicUI/componentes/Lanzador.h"
#include "MusicUI/shell/Arranque.h"

#include "MusicData/InstanciaUnica.h"
#include "MusicData/VentanaWeb.h"
#include "MusicUI/shell/Raiz.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>

Q_DECLARE_METATYPE(Argumentos)
Q_DECLARE_METATYPE(std::optional<Seccion>)
Q_DECLARE_METATYPE(Destino)

namespace {

using Textos = QMap<QString, QString>;

Argumentos argumentos(bool demo, std::optional<QString> abrir, std::optional<QString> hoja,
                      bool barra, std::optional<QUrl> direccion = std::nullopt) {
    Argumentos a;
    a.demo = demo;
    a.abrir = std::move(abrir);
    a.hoja = std::move(hoja);
    a.barra = barra;
    a.direccion = std::move(direccion);
    return a;
}

// A stand-in xdg-open, alone on PATH while it lives (see ProgramasFalsos).
struct AbridorFalso : ProgramasFalsos {
    explicit AbridorFalso(int salida = 0, bool instalado = true)
        : ProgramasFalsos(instalado ? QStringList{QStringLiteral("xdg-open")} : QStringList(),
                          salida) {}
};

// Hands the address over as a later launch does: from the other side of the socket, blocking
// (a thread here), while this side's event loop runs.
bool reenviarDesdeOtroProceso(const QString& nombre, const QUrl& direccion) {
    std::atomic<bool> hecho = false;
    bool tomada = false;
    std::thread emisor([&] {
        // Far above the usual few milliseconds: a loaded machine may be slow to answer.
        tomada = InstanciaUnica::reenviar(nombre, direccion, 60000);
        hecho = true;
    });
    while (!hecho)
        QTest::qWait(5);
    emisor.join();
    return tomada;
}

QList<VentanaPrincipal*> ventanas() {
    QList<VentanaPrincipal*> lista;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<VentanaPrincipal*>(w); v && v->isVisible()) lista.append(v);
    return lista;
}

} // namespace

class PruebaArranque : public QObject {
    Q_OBJECT

    EntornoPrueba entorno_;
    const QDateTime hoy_ = entorno_.local(QDate(2026, 3, 4), QTime(10, 0)); // a Wednesday

    std::unique_ptr<Store> demo() { return storeDemo(entorno_, hoy_); }

private slots:
    void leer_data() {
        QTest::addColumn<QStringList>("lista");
        QTest::addColumn<Argumentos>("esperado");
        const auto nada = std::optional<QString>();
        QTest::newRow("sin argumentos: en vivo")
            << QStringList() << argumentos(false, nada, nada, false);
        QTest::newRow("--demo") << QStringList{"--demo"} << argumentos(true, nada, nada, false);
        QTest::newRow("--demo y algo más no es demo")
            << QStringList{"--demos"} << argumentos(false, nada, nada, false);
        QTest::newRow("mayúsculas no cuentan")
            << QStringList{"--Demo", "--BARRA"} << argumentos(false, nada, nada, false);
        QTest::newRow("--abrir= vacío ya es demo")
            << QStringList{"--abrir="} << argumentos(true, QString(""), nada, false);
        QTest::newRow("--hoja= sin --abrir= no se lee")
            << QStringList{"--hoja=correos"} << argumentos(false, nada, nada, false);
        QTest::newRow("--abrir= con --hoja=")
            << QStringList{"--abrir=cancion", "--hoja=escenario"}
            << argumentos(true, QString("cancion"), QString("escenario"), false);
        QTest::newRow("la hoja puede ir antes")
            << QStringList{"--hoja=bloquear", "--abrir=calendario"}
            << argumentos(true, QString("calendario"), QString("bloquear"), false);
        QTest::newRow("gana el primero de cada uno")
            << QStringList{"--abrir=evento", "--hoja=asignar", "--abrir=equipo", "--hoja=evento"}
            << argumentos(true, QString("evento"), QString("asignar"), false);
        QTest::newRow("--barra exacto")
            << QStringList{"--barra", "--demo"} << argumentos(true, nada, nada, true);
        QTest::newRow("--barra con algo más no cuenta")
            << QStringList{"--barra=1", "--barras"} << argumentos(false, nada, nada, false);
        QTest::newRow("desconocidos se ignoran")
            << QStringList{"https://velkaro.app/auth", "-v", "--abrir", "velkaromusic"}
            << argumentos(false, nada, nada, false);
        const QUrl retorno("velkaromusic://auth?code=c0d1go");
        QTest::newRow("la dirección de retorno") << QStringList{"velkaromusic://auth?code=c0d1go"}
                                                 << argumentos(false, nada, nada, false, retorno);
        QTest::newRow("gana la primera dirección, el esquema sin importar mayúsculas")
            << QStringList{"--barra", "VelkaroMusic://auth?code=c0d1go", "velkaromusic://otra"}
            << argumentos(false, nada, nada, true, retorno);
        QTest::newRow("una dirección mal formada no cuenta")
            << QStringList{"velkaromusic://auth?code=a b", "velkaromusic://ventana"}
            << argumentos(false, nada, nada, false, QUrl("velkaromusic://ventana"));
        QTest::newRow("el texto tras --abrir= se guarda entero")
            << QStringList{"--abrir=--hoja=x"}
            << argumentos(true, QString("--hoja=x"), nada, false);
    }
    void leer() {
        QFETCH(QStringList, lista);
        QFETCH(Argumentos, esperado);
        const Argumentos leidos = leerArgumentos(lista);
        QCOMPARE(leidos.demo, esperado.demo);
        QCOMPARE(leidos.abrir, esperado.abrir);
        QCOMPARE(leidos.hoja, esperado.hoja);
        QCOMPARE(leidos.barra, esperado.barra);
        QCOMPARE(leidos.direccion, esperado.direccion);
        QCOMPARE(leidos, esperado);
    }

    void direccionParaLaInstancia() {
        // Its own address goes on unchanged; without one, an address that only shows the window.
        const QUrl retorno("velkaromusic://auth?code=c0d1go");
        QCOMPARE(direccionParaInstancia(leerArgumentos({"--barra", retorno.toString()})), retorno);
        const QUrl sola = direccionParaInstancia(leerArgumentos({"--barra"}));
        QCOMPARE(sola, QUrl("velkaromusic://ventana"));
        QVERIFY(sola.isValid());
    }

    void abrirSoloDireccionesWeb_data() {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<bool>("abierta");
        QTest::newRow("https") << "https://127.0.0.1:54321/auth/v1/authorize?provider=google"
                               << true;
        QTest::newRow("http") << "http://127.0.0.1:54321/auth/v1/authorize" << true;
        QTest::newRow("esquema en mayúsculas") << "HTTPS://velkaro.app/x" << true;
        QTest::newRow("archivo") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("el esquema propio") << "velkaromusic://auth?code=x" << false;
        QTest::newRow("correo") << "mailto:?body=https%3A%2F%2Fvelkaro.app" << false;
        QTest::newRow("relativa") << "/auth/v1/authorize" << false;
        QTest::newRow("vacía") << "" << false;
    }
    void abrirSoloDireccionesWeb() {
        QFETCH(QString, direccion);
        QFETCH(bool, abierta);
        AbridorFalso abridor;
        QSignalSpy noAbrio(&Lanzador::instancia(), &Lanzador::noAbrio);
        QCOMPARE(abrirEnNavegador(QUrl(direccion)), abierta);
        if (abierta) {
            // The whole address as one argument, never through a shell line.
            QTRY_COMPARE_WITH_TIMEOUT(abridor.argumentos(),
                                      QStringList{QUrl(direccion).toString(QUrl::FullyEncoded)},
                                      30000);
        } else {
            QTest::qWait(100);
            QVERIFY(abridor.argumentos().isEmpty());
        }
        QCOMPARE(noAbrio.size(), 0);
    }

    // A new message opens only from a mailto: address, through xdg-open and just as quietly;
    // a mail program that fails or is missing is no missing browser.
    void abrirCorreoSoloMailto_data() {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<bool>("instalado");
        QTest::addColumn<int>("salida");
        QTest::addColumn<bool>("abierta");
        const QString correo = "mailto:?body=https%3A%2F%2Fvelkaro.app%2F%3Funirse%3DABCD1234";
        QTest::newRow("correo") << correo << true << 0 << true;
        QTest::newRow("esquema en mayúsculas") << "MAILTO:ana@velkaro.app" << true << 0 << true;
        QTest::newRow("sin programa de correo") << correo << true << 3 << true;
        QTest::newRow("sin xdg-open") << correo << false << 0 << false;
        QTest::newRow("https") << "https://velkaro.app/x" << true << 0 << false;
        QTest::newRow("archivo") << "file:///etc/passwd" << true << 0 << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << true << 0 << false;
        QTest::newRow("vacía") << "" << true << 0 << false;
    }
    void abrirCorreoSoloMailto() {
        QFETCH(QString, direccion);
        QFETCH(bool, instalado);
        QFETCH(int, salida);
        QFETCH(bool, abierta);
        AbridorFalso abridor(salida, instalado);
        QSignalSpy noAbrio(&Lanzador::instancia(), &Lanzador::noAbrio);
        QCOMPARE(Lanzador::abrirCorreo(QUrl(direccion)), abierta);
        if (abierta)
            QTRY_COMPARE_WITH_TIMEOUT(abridor.argumentos(),
                                      QStringList{QUrl(direccion).toString(QUrl::FullyEncoded)},
                                      30000);
        QTest::qWait(200);
        if (!abierta) QVERIFY(abridor.argumentos().isEmpty());
        QCOMPARE(noAbrio.size(), 0);
    }

    // Without a browser to open the user hears it: at once when no launcher exists, once the
    // launcher ends when it fails.
    void sinNavegadorSeAvisa_data() {
        QTest::addColumn<bool>("instalado");
        QTest::addColumn<int>("salida");
        QTest::addColumn<bool>("empieza");
        QTest::addColumn<int>("avisos");
        QTest::newRow("sin xdg-open") << false << 0 << false << 1;
        QTest::newRow("xdg-open sin navegador") << true << 3 << true << 1;
        QTest::newRow("xdg-open que abre") << true << 0 << true << 0;
    }
    void sinNavegadorSeAvisa() {
        QFETCH(bool, instalado);
        QFETCH(int, salida);
        QFETCH(bool, empieza);
        QFETCH(int, avisos);
        AbridorFalso abridor(salida, instalado);
        QSignalSpy noAbrio(&Lanzador::instancia(), &Lanzador::noAbrio);
        const QUrl direccion("https://127.0.0.1:54321/auth/v1/authorize?code_challenge=secreto");
        QCOMPARE(abrirEnNavegador(direccion), empieza);
        if (instalado) QTRY_COMPARE_WITH_TIMEOUT(abridor.argumentos().size(), 1, 30000);
        // The launcher's end is an event of its own: wait for it rather than a fixed time.
        if (avisos > 0) QTRY_COMPARE_WITH_TIMEOUT(noAbrio.size(), avisos, 30000);
        QTest::qWait(200);
        QCOMPARE(noAbrio.size(), avisos);
    }

    // A click's own failure handler runs once for its own address: at once without a launcher,
    // when the launcher fails, never when it opens, nor once the click's widget is gone.
    void siFallaDeCadaDireccion_data() {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<bool>("instalado");
        QTest::addColumn<int>("salida");
        QTest::addColumn<bool>("quitarContexto");
        QTest::addColumn<int>("fallos");
        const QStringList direcciones{"https://velkaro.app/x", "mailto:?body=x",
                                      "file:///tmp/hoja.pdf"};
        for (const QString& d : direcciones) {
            const QByteArray que = QUrl(d).scheme().toUtf8();
            QTest::addRow("%s sin xdg-open", que.data()) << d << false << 0 << false << 1;
            QTest::addRow("%s que falla", que.data()) << d << true << 3 << false << 1;
            QTest::addRow("%s que abre", que.data()) << d << true << 0 << false << 0;
            QTest::addRow("%s que falla sin contexto", que.data()) << d << true << 3 << true << 0;
        }
    }
    void siFallaDeCadaDireccion() {
        QFETCH(QString, direccion);
        QFETCH(bool, instalado);
        QFETCH(int, salida);
        QFETCH(bool, quitarContexto);
        QFETCH(int, fallos);
        AbridorFalso abridor(salida, instalado);
        auto contexto = std::make_unique<QObject>();
        QSignalSpy noAbrio(&Lanzador::instancia(), &Lanzador::noAbrio);
        int vistos = 0;
        const auto siFalla = [&vistos] { ++vistos; };
        const QUrl url(direccion);
        const bool web = url.scheme() == QLatin1String("https");
        const bool empezo = web ? Lanzador::abrir(url, contexto.get(), siFalla)
                            : url.scheme() == QLatin1String("mailto")
                                ? Lanzador::abrirCorreo(url, contexto.get(), siFalla)
                                : Lanzador::abrirArchivo(url, contexto.get(), siFalla);
        QCOMPARE(empezo, instalado);
        if (quitarContexto) contexto.reset();
        if (instalado)
            QTRY_COMPARE_WITH_TIMEOUT(abridor.argumentos(), QStringList{direccion}, 30000);
        if (fallos > 0) QTRY_COMPARE_WITH_TIMEOUT(vistos, fallos, 30000);
        // Waits for the launcher to end: its end is what a late failure would follow.
        if (instalado && web && salida != 0) QTRY_COMPARE_WITH_TIMEOUT(noAbrio.size(), 1, 30000);
        QTest::qWait(200);
        QCOMPARE(vistos, fallos);
        // The browser's failures are still heard by whoever waits on one; the others' never.
        QCOMPARE(noAbrio.size(), web && (salida != 0 || !instalado) ? 1 : 0);
    }

    // Each opener takes only its own kind of address: any other fails at once, unlaunched.
    void siFallaConOtraDireccion_data() {
        QTest::addColumn<int>("abridor");
        QTest::addColumn<QString>("direccion");
        QTest::newRow("navegador con archivo") << 0 << "file:///etc/passwd";
        QTest::newRow("correo con web") << 1 << "https://velkaro.app/x";
        QTest::newRow("archivo con web") << 2 << "https://velkaro.app/x";
        QTest::newRow("archivo con correo") << 2 << "mailto:ana@velkaro.app";
        QTest::newRow("archivo relativo") << 2 << "hoja.pdf";
    }
    void siFallaConOtraDireccion() {
        QFETCH(int, abridor);
        QFETCH(QString, direccion);
        AbridorFalso falso;
        int vistos = 0;
        const auto siFalla = [&vistos] { ++vistos; };
        const QUrl url(direccion);
        const bool empezo = abridor == 0   ? Lanzador::abrir(url, nullptr, siFalla)
                            : abridor == 1 ? Lanzador::abrirCorreo(url, nullptr, siFalla)
                                           : Lanzador::abrirArchivo(url, nullptr, siFalla);
        QVERIFY(!empezo);
        QCOMPARE(vistos, 1);
        QTest::qWait(200);
        QVERIFY(falso.argumentos().isEmpty());
    }

    // Without a keychain the session lasts this run only: the first sign-in tells the user,
    // once; with a keychain nothing is said.
    void sinLlaveroSeAvisaUnaVez_data() {
        QTest::addColumn<bool>("disponible");
        QTest::newRow("sin llavero") << false;
        QTest::newRow("con llavero") << true;
    }
    void sinLlaveroSeAvisaUnaVez() {
        QFETCH(bool, disponible);
        EntornoPrueba entorno;
        Store store(Store::iglesiaVacia(), entorno.entorno());
        avisarSinLlavero(store, [disponible] { return disponible; });
        QSignalSpy notas(&store, &Store::notaCambiada);
        store.setPerfil(QStringLiteral("u1"));
        QCOMPARE(store.nota(),
                 disponible ? std::nullopt : std::optional<QString>(mensajeSinLlavero()));
        store.setNota(std::nullopt);
        store.setPerfil(std::nullopt);
        store.setPerfil(QStringLiteral("u2"));
        QCOMPARE(store.nota(), std::nullopt);
        QCOMPARE(notas.size(), disponible ? 0 : 2);
    }

    // A later launch's address reaches the running instance over its socket: the web sign-in's
    // callback ends the sign-in under way, and the window comes to the front.
    void direccionDeOtroLanzamiento() {
        auto store = demo();
        const QString nombre =
            QStringLiteral("velkaromusic-prueba-") + QUuid::createUuid().toString(QUuid::Id128);
        InstanciaUnica instancia(nombre);
        QVERIFY(instancia.escuchar());
        seguirInstancia(instancia, *store, false);
        QVERIFY(ventanas().isEmpty());

        QList<QUrl> pedidas;
        VentanaWeb::usarAbridor([&](const QUrl& u) {
            pedidas.append(u);
            return true;
        });
        std::optional<QUrl> retorno;
        bool terminado = false;
        auto inicio = [&]() -> QCoro::Task<> {
            retorno =
                co_await VentanaWeb::abrir(QUrl("https://127.0.0.1:1/authorize"), "velkaromusic");
            terminado = true;
        };
        // The sign-in waits; a plain second launch only shows a window (none was open).
        auto espera = inicio();
        QCOMPARE(pedidas, QList<QUrl>{QUrl("https://127.0.0.1:1/authorize")});
        QVERIFY(reenviarDesdeOtroProceso(nombre, QUrl("velkaromusic://ventana")));
        QTRY_COMPARE(ventanas().size(), 1);
        QPointer<VentanaPrincipal> ventana = ventanas().first();
        QVERIFY(!terminado);
        QVERIFY(VentanaWeb::activa());

        // Minimised, it is restored; no second window opens.
        ventana->showMinimized();
        QTRY_VERIFY(ventana->isMinimized());
        QVERIFY(reenviarDesdeOtroProceso(nombre, QUrl("velkaromusic://auth?code=c0d1go")));
        QTRY_VERIFY(terminado);
        QCOMPARE(retorno, QUrl("velkaromusic://auth?code=c0d1go"));
        QVERIFY(!VentanaWeb::activa());
        QTRY_VERIFY(!ventana->isMinimized());
        QCOMPARE(ventanas(), QList<VentanaPrincipal*>{ventana.data()});
        VentanaWeb::usarAbridor({});
        delete ventana.data();
    }

    void objetivoPorSeccion_data() {
        QTest::addColumn<QString>("objetivo");
        QTest::addColumn<std::optional<Seccion>>("seccion");
        QTest::newRow("calendario") << "calendario" << std::optional(Seccion::calendario);
        QTest::newRow("personas") << "personas" << std::optional(Seccion::personas);
        QTest::newRow("inicio") << "inicio" << std::optional(Seccion::inicio);
        QTest::newRow("Calendario") << "Calendario" << std::optional<Seccion>();
        QTest::newRow("vacío") << "" << std::optional<Seccion>();
        QTest::newRow("desconocido") << "ajustes" << std::optional<Seccion>();
    }
    void objetivoPorSeccion() {
        QFETCH(QString, objetivo);
        QFETCH(std::optional<Seccion>, seccion);
        auto store = demo();
        abrirObjetivo(*store, objetivo, std::nullopt);
        QCOMPARE(store->seccion(), seccion);
        QVERIFY(store->rutas().empty());
        QCOMPARE(store->hojaInicial(), std::nullopt);
    }

    void objetivoConRegistro_data() {
        QTest::addColumn<QString>("objetivo");
        QTest::addColumn<Seccion>("seccion");
        QTest::addColumn<Destino>("destino");
        QTest::newRow("cancion") << "cancion" << Seccion::canciones
                                 << Destino::aCancion("c-fidelidad", QString("Eb"));
        QTest::newRow("equipo") << "equipo" << Seccion::equipos << Destino::aEquipo("e-alabanza");
        QTest::newRow("persona: el primero que no soy yo")
            << "persona" << Seccion::personas << Destino::aPersona("m-lucia");
        QTest::newRow("perfil") << "perfil" << Seccion::personas << Destino::aPersona("m-daniel");
    }
    void objetivoConRegistro() {
        QFETCH(QString, objetivo);
        QFETCH(Seccion, seccion);
        QFETCH(Destino, destino);
        auto store = demo();
        abrirObjetivo(*store, objetivo, QString("escenario"));
        QCOMPARE(store->seccion(), seccion);
        QCOMPARE(store->ruta(seccion), QList<Destino>{destino});
        QCOMPARE(store->rutas().size(), size_t(1));
        QCOMPARE(store->hojaInicial(), QString("escenario"));
    }

    void objetivoEvento() {
        auto store = demo();
        abrirObjetivo(*store, "evento", std::nullopt);
        QCOMPARE(store->seccion(), Seccion::eventos);
        const QList<Destino> ruta = store->ruta(Seccion::eventos);
        QCOMPARE(ruta.size(), 1);
        QCOMPARE(ruta.first().caso, Destino::Caso::instancia);
        const Instancia& instancia = ruta.first().instancia;
        QCOMPARE(instancia.evento.id, "ev-domingo");
        // The first Sunday service from the start of today: Sunday 8 March 2026.
        QCOMPARE(instancia.fecha.toTimeZone(entorno_.zona()).date(), QDate(2026, 3, 8));
        QVERIFY(instancia.fecha >= entorno_.local(QDate(2026, 3, 4), QTime(0, 0)));
    }

    // Counted in whole days from the start of today: on Sunday after the service has begun
    // (and after it ended), "evento" still opens that Sunday's service; and the window's 120
    // days end at the start of the 120th day after today, whatever the time now, so a single
    // date on that day is out even at an hour already past today, and one late on the day
    // before is in.
    void objetivoEventoDeHoy_data() {
        QTest::addColumn<QByteArray>("zona");
        QTest::addColumn<QTime>("hora");
        // The service on its own on this day after that Sunday (-1: the weekly demo series).
        QTest::addColumn<int>("dia");
        QTest::addColumn<QTime>("horaServicio");
        QTest::addColumn<bool>("abre");
        const QByteArray mty("America/Monterrey"), ny("America/New_York");
        QTest::newRow("Monterrey, empezado") << mty << QTime(11, 30) << -1 << QTime(11, 0) << true;
        QTest::newRow("Monterrey, terminado") << mty << QTime(23, 0) << -1 << QTime(11, 0) << true;
        QTest::newRow("Nueva York, empezado") << ny << QTime(11, 30) << -1 << QTime(11, 0) << true;
        QTest::newRow("Monterrey, día 120 a hora ya pasada hoy")
            << mty << QTime(11, 30) << 120 << QTime(11, 0) << false;
        QTest::newRow("Nueva York, día 120 a hora ya pasada hoy")
            << ny << QTime(23, 0) << 120 << QTime(9, 0) << false;
        QTest::newRow("Monterrey, día 119 por la noche")
            << mty << QTime(11, 30) << 119 << QTime(23, 30) << true;
        QTest::newRow("Nueva York, día 119 por la noche")
            << ny << QTime(0, 30) << 119 << QTime(23, 30) << true;
    }
    void objetivoEventoDeHoy() {
        QFETCH(QByteArray, zona);
        QFETCH(QTime, hora);
        QFETCH(int, dia);
        QFETCH(QTime, horaServicio);
        QFETCH(bool, abre);
        EntornoPrueba entorno{QTimeZone(zona)};
        QVERIFY(entorno.zona().isValid());
        const QDate domingo(2026, 3, 8);
        const QDateTime carga = entorno.local(QDate(2026, 3, 4), QTime(10, 0));
        DatosIglesia datos = iglesiaDemo(entorno, carga);
        const QDate diaServicio = dia < 0 ? domingo : domingo.addDays(dia);
        if (dia >= 0) {
            const auto servicio =
                std::find_if(datos.eventos.begin(), datos.eventos.end(),
                             [](const Evento& e) { return e.id == QLatin1String("ev-domingo"); });
            QVERIFY(servicio != datos.eventos.end());
            servicio->inicio = entorno.local(diaServicio, horaServicio);
            servicio->fin = servicio->inicio.addSecs(3600);
            servicio->repeticion = Repeticion::ninguna;
            servicio->fechasOmitidas.clear();
        }
        auto store = storeDemo(entorno, carga, datos);
        entorno.fijarReloj(entorno.local(domingo, hora));
        abrirObjetivo(*store, "evento", std::nullopt);
        const QList<Destino> ruta = store->ruta(Seccion::eventos);
        if (!abre) {
            QVERIFY(ruta.isEmpty());
            QCOMPARE(store->seccion(), Seccion::inicio);
            return;
        }
        QCOMPARE(ruta.size(), 1);
        QCOMPARE(ruta.first().instancia.evento.id, "ev-domingo");
        QCOMPARE(ruta.first().instancia.fecha, entorno.local(diaServicio, horaServicio));
    }

    void objetivoSinRegistro() {
        // A church without teams or other members: the target opens nothing.
        DatosIglesia datos = iglesiaDemo(entorno_, hoy_);
        datos.equipos.clear();
        datos.miembros.erase(std::remove_if(datos.miembros.begin(), datos.miembros.end(),
                                            [&](const Miembro& m) { return m.id != datos.yo; }),
                             datos.miembros.end());
        datos.eventos.clear();
        auto store = storeDemo(entorno_, hoy_, datos);
        for (const QString objetivo : {"equipo", "persona", "evento"}) {
            abrirObjetivo(*store, objetivo, std::nullopt);
            QCOMPARE(store->seccion(), Seccion::inicio);
            QVERIFY(store->rutas().empty());
        }
    }

    void datosDeNotificacion_data() {
        QTest::addColumn<QVariantMap>("datos");
        QTest::addColumn<Textos>("esperado");
        const auto uno = [](const QVariant& valor) { return QVariantMap{{"k", valor}}; };
        const auto texto = [](const QString& valor) { return Textos{{"k", valor}}; };
        QTest::newRow("texto") << uno(QString("ev-1")) << texto("ev-1");
        QTest::newRow("texto vacío se queda") << uno(QString("")) << texto("");
        QTest::newRow("sin valor") << uno(QVariant()) << Textos();
        QTest::newRow("nulo") << uno(QVariant::fromValue(nullptr)) << Textos();
        QTest::newRow("nulo de JSON") << uno(QVariant::fromValue(QJsonValue())) << Textos();
        QTest::newRow("entero") << uno(7) << texto("7");
        QTest::newRow("entero largo negativo") << uno(qint64(-9000000000)) << texto("-9000000000");
        QTest::newRow("sin signo")
            << uno(std::numeric_limits<quint64>::max()) << texto("18446744073709551615");
        QTest::newRow("número entero de JSON") << uno(5.0) << texto("5");
        QTest::newRow("decimal") << uno(2.5) << texto("2.5");
        QTest::newRow("decimal corto") << uno(0.1) << texto("0.1");
        QTest::newRow("número en un valor JSON")
            << uno(QVariant::fromValue(QJsonValue(3))) << texto("3");
        QTest::newRow("verdad") << uno(true) << texto("true");
        QTest::newRow("lista") << uno(QVariantList{1, QString("a")}) << texto(R"([1,"a"])");
        QTest::newRow("mapa") << uno(QVariantMap{{"a", 1}}) << texto(R"({"a":1})");
        // A push payload as it arrives: the null entry goes, the number reads as text.
        QTest::newRow("carga de un aviso")
            << QJsonDocument::fromJson(
                   R"({"tipo":"asignacion","evento":12,"dia":null,"iglesia":"ig-1"})")
                   .object()
                   .toVariantMap()
            << Textos{{"tipo", "asignacion"}, {"evento", "12"}, {"iglesia", "ig-1"}};
    }
    void datosDeNotificacion() {
        QFETCH(QVariantMap, datos);
        QFETCH(Textos, esperado);
        QCOMPARE(::datosDeNotificacion(datos), esperado);
    }

    void sinEscriturasNoEspera() {
        auto store = demo();
        QElapsedTimer reloj;
        reloj.start();
        // A limit far above any machine's pace: ending well before it means no wait happened.
        QVERIFY(esperarEscrituras(*store, std::chrono::seconds(120)));
        QVERIFY(reloj.elapsed() < 60000);
    }
};

QTEST_MAIN(PruebaArranque)
#include "tst_arranque.moc"
