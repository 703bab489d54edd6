// Loading a church against scripted answers a real backend cannot be made to give: a slow
// church read next to fast failures, hangs, cut bodies and bare 5xx.
#include "Esperar.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"
#include "MusicData/supabase/Errors.h"
#include "PoolRetenido.h"
#include "ServidorGuionado.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using Guion = ServidorGuionado::Guion;

namespace {

const QByteArray iglesiaI1 =
    R"([{"id":"otra","nombre":"Otra","zona_horaria":"UTC","codigo_solicitud":"X"},
        {"id":"i1","nombre":"Central","zona_horaria":"America/Monterrey","codigo_solicitud":"A"}])";

QByteArray errorPg(const char* mensaje) {
    return QByteArray(R"({"code":"XX000","details":null,"hint":null,"message":")") + mensaje +
           "\"}";
}

// A full page of genres "g0", "g1", ...
QByteArray paginaLlena() {
    QByteArray llena = "[";
    for (int i = 0; i < Servidor::filasPorPagina; ++i)
        llena += (i ? "," : "") + QByteArray(R"({"nombre":"g)") + QByteArray::number(i) + "\"}";
    return llena + "]";
}

// The load of the global data row: the rows alone, or the church converted table by table.
QCoro::Task<> cargaDeLaFila(Servidor& s, supabase::CancelToken cancel = {}) {
    QFETCH_GLOBAL(bool, convertida);
    if (convertida)
        co_await s.cargar(QStringLiteral("i1"), QString(), std::move(cancel));
    else
        co_await s.leerPaquete(QStringLiteral("i1"), std::move(cancel));
}

// Runs the load and returns its error (fails the test when it succeeds).
template <class E> E falla(Servidor& s, supabase::CancelToken cancel = {}) {
    return errorDe<E>(cargaDeLaFila(s, std::move(cancel)));
}

// One event and a date of it, with an item and an assignment on that date.
const QByteArray eventoE1 =
    R"([{"id":"e1","iglesia_id":"i1","titulo":"Culto","descripcion":"","tipo":"culto",
         "inicio":"2025-01-05T16:00:00+00:00","fin":null,"lugar":"","estado":"publicado",
         "repeticion":"semanal","repetir_hasta":null,"equipo_ids":[],"padre_id":null,
         "fechas_omitidas":null}])";
const QByteArray itemDeE1 =
    R"([{"id":"it1","evento_id":"e1","fecha_instancia":"2025-03-09",
         "padre_id":null,"orden":1,"tipo":"cancion","titulo":"Canto","cancion_id":null,
         "tono":"G","duracion_min":null,"notas":"","archivo_ruta":null,"archivo_nombre":null,
         "cantantes":[],"responsable_id":null}])";
const QByteArray asignacionDeE1 =
    R"([{"id":"a1","evento_id":"e1","fecha_instancia":"2025-03-09",
         "miembro_id":"m1","equipo_id":null,"rol_id":null,"estado":"pendiente","notas":"",
         "firma_notificada":null,"notificada_en":null}])";

} // namespace

class PruebaCargarGuion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every case runs on both loads: their failures are the same.
    void initTestCase_data() {
        QTest::addColumn<bool>("convertida");
        QTest::newRow("filas") << false;
        QTest::newRow("convertida") << true;
    }

    // Tables are converted as they arrive; the item and the assignment that come before their
    // event still get the date's key from it, and the church is the one the rows make.
    void lasFechasEsperanASuEvento() {
        ServidorGuionado g;
        g.guion(QStringLiteral("iglesias"), Guion::respuesta(200, iglesiaI1));
        g.guion(QStringLiteral("eventos"), Guion::respuesta(200, eventoE1, 500));
        g.guion(QStringLiteral("itinerario"), Guion::respuesta(200, itemDeE1));
        g.guion(QStringLiteral("asignaciones"), Guion::respuesta(200, asignacionDeE1));
        Servidor s(true, g.url(), QStringLiteral("k"));
        const DatosIglesia d = esperar(s.cargar(QStringLiteral("i1"), QString()));
        QVERIFY(g.respondidas().indexOf("itinerario") < g.respondidas().indexOf("eventos"));
        QVERIFY(g.respondidas().indexOf("asignaciones") < g.respondidas().indexOf("eventos"));
        QCOMPARE(d.itinerario.size(), 1);
        QCOMPARE(d.asignaciones.size(), 1);
        QVERIFY(d.itinerario.first().fechaInstancia.has_value());
        QCOMPARE(d.asignaciones.first().fechaInstancia, d.itinerario.first().fechaInstancia);
        QCOMPARE(d, esperar(s.leerPaquete(QStringLiteral("i1"))).datos(QString()));
    }

    void leeLasDoceTablasConSuFiltroYOrden() {
        ServidorGuionado g;
        g.guion(QStringLiteral("iglesias"), Guion::respuesta(200, iglesiaI1));
        Servidor s(true, g.url(), QStringLiteral("clave-publica"));
        const Paquete p = esperar(s.leerPaquete(QStringLiteral("i1")));
        QCOMPARE(p.iglesia.id, QStringLiteral("i1"));
        QCOMPARE(p.iglesia.nombre, QStringLiteral("Central"));
        QCOMPARE(g.peticiones().size(), 12);
        QHash<QString, QByteArray> rutas;
        for (const auto& pet : g.peticiones()) {
            QCOMPARE(pet.metodo, QByteArray("GET"));
            QCOMPARE(pet.cabeceras.value("apikey"), QByteArray("clave-publica"));
            QCOMPARE(pet.cabeceras.value("authorization"), QByteArray("Bearer clave-publica"));
            const QByteArray ruta = pet.ruta;
            rutas.insert(QString::fromUtf8(ruta.mid(9, ruta.indexOf('?') - 9)), ruta);
        }
        const auto consulta = [&rutas](const char* tabla) {
            const QUrl url =
                QUrl::fromEncoded("http://x" + rutas.value(QString::fromLatin1(tabla)));
            QMap<QString, QString> valores;
            for (const auto& [k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
                valores[k] = v;
            return valores;
        };
        using Valores = QMap<QString, QString>;
        // The church is asked for by its id, not found among every readable church.
        QCOMPARE(consulta("iglesias"), (Valores{{"select", "*"}, {"id", "eq.i1"}}));
        QCOMPARE(consulta("miembros"), (Valores{{"select", "*"},
                                                {"iglesia_id", "eq.i1"},
                                                {"order", "nombre.asc.nullslast,id.asc.nullslast"},
                                                {"limit", "1000"}}));
        QCOMPARE(consulta("equipo_miembros").value("order"),
                 QStringLiteral("equipo_id.asc.nullslast,miembro_id.asc.nullslast"));
        QCOMPARE(consulta("anuncios").value("order"),
                 QStringLiteral("creado.asc.nullslast,id.asc.nullslast"));
    }

    // The first failure in table order wins, and only after the church read has ended.
    void fallaLaPrimeraEnOrdenDeTabla() {
        ServidorGuionado g;
        g.guion(QStringLiteral("iglesias"), Guion::respuesta(200, iglesiaI1, 1000));
        g.guion(QStringLiteral("anuncios"), Guion::respuesta(400, errorPg("anuncios mal")));
        g.guion(QStringLiteral("miembros"), Guion::respuesta(500, errorPg("miembros mal"), 800));
        g.guion(QStringLiteral("canciones"), Guion::colgado());
        Servidor s(true, g.url(), QStringLiteral("k"));
        QElapsedTimer reloj;
        reloj.start();
        const auto e = falla<supabase::PostgrestError>(s);
        QVERIFY(reloj.elapsed() >= 990);
        QCOMPARE(e.message, QStringLiteral("miembros mal"));
        QCOMPARE(e.status, 500);
        // The announcements failed first in time.
        QVERIFY(g.respondidas().indexOf("anuncios") < g.respondidas().indexOf("miembros"));
        QVERIFY(g.respondidas().indexOf("iglesias") >= 0);
        // Nothing is left running: the hung read was aborted before the error left.
        QCOMPARE(s.cliente().http().inFlight(), 0);
        // The hung requests were aborted, not left to run.
        QTRY_COMPARE_WITH_TIMEOUT(g.colgadasAbiertas(), 0, 5000);
    }

    void sinFilaDeLaIglesia() {
        ServidorGuionado g;
        g.guion(QStringLiteral("iglesias"),
                Guion::respuesta(200, R"([{"id":"otra","nombre":"O","zona_horaria":"UTC",
                                          "codigo_solicitud":"X"}])"));
        g.guion(QStringLiteral("eventos"), Guion::colgado());
        Servidor s(true, g.url(), QStringLiteral("k"));
        const auto e = falla<ErrorMusic>(s);
        QCOMPARE(e.mensaje(), QStringLiteral("No tienes acceso a esta iglesia."));
        QCOMPARE(s.cliente().http().inFlight(), 0);
    }

    void respuestasQueNoSonFilas_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("esperada");
        QTest::newRow("cuerpo roto") << 200 << QByteArray(R"([{"nombre":)")
                                     << "La respuesta del servidor no es una lista de filas.";
        QTest::newRow("502 en html")
            << 502 << QByteArray("<html>Bad gateway</html>")
            << "El servidor no responde en este momento. Inténtalo de nuevo en unos minutos.";
        QTest::newRow("fila incompleta") << 200 << QByteArray(R"([{"x":1}])")
                                         << "No se pudo leer «nombre» en la respuesta del "
                                            "servidor: falta.";
    }
    void respuestasQueNoSonFilas() {
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, esperada);
        ServidorGuionado g;
        g.guion(QStringLiteral("iglesias"), Guion::respuesta(200, iglesiaI1));
        g.guion(QStringLiteral("generos"), Guion::respuesta(status, cuerpo));
        Servidor s(true, g.url(), QStringLiteral("k"));
        // Users read the same words whether the gateway or the client could not read it.
        QString leida;
        try {
            esperar(cargaDeLaFila(s));
        } catch (const std::exception& e) {
            leida = descripcion(e);
        }
        QCOMPARE(leida, esperada);
    }

    void conexionCortada() {
        ServidorGuionado g;
        g.guion(QStringLiteral("iglesias"), Guion::respuesta(200, iglesiaI1));
        g.guion(QStringLiteral("roles"), Guion::cortado());
        Servidor s(true, g.url(), QStringLiteral("k"));
        const auto e = falla<supabase::NetworkError>(s);
        QCOMPARE(
            Servidor::traducir(e),
            QStringLiteral(
                "El servidor no responde en este momento. Inténtalo de nuevo en unos minutos."));
    }

    // The caller replacing a load cancels all twelve reads; none outlives the throw.
    void cancelarDesdeFuera() {
        ServidorGuionado g;
        g.porOmision(Guion::colgado());
        Servidor s(true, g.url(), QStringLiteral("k"));
        const auto cancel = supabase::Cancellation::create();
        QTimer::singleShot(100, [cancel] { cancel->cancel(); });
        falla<supabase::Cancelled>(s, cancel);
        QCOMPARE(s.cliente().http().inFlight(), 0);
        // The hung requests were aborted, not left to run.
        QTRY_COMPARE_WITH_TIMEOUT(g.colgadasAbiertas(), 0, 5000);
    }

    // A page whose range says it is full asks for the next one before it is decoded. When its
    // rows then fail, the read fails with their error and the page asked for ahead is ended,
    // not left running.
    void paginaSiguientePedidaAntesDeDecodificar_data() {
        QTest::addColumn<bool>("rota");
        QTest::newRow("filas buenas") << false;
        QTest::newRow("filas rotas") << true;
    }
    void paginaSiguientePedidaAntesDeDecodificar() {
        QFETCH(bool, rota);
        ServidorGuionado g;
        Guion llena = Guion::respuesta(200, rota ? QByteArray(R"([{"x":1}])") : paginaLlena());
        llena.cabeceras = "Content-Range: 0-999/*\r\n";
        g.guion(QStringLiteral("generos"), llena);
        Servidor s(true, g.url(), QStringLiteral("k"));
        const auto pedidas = [&g] {
            QList<QByteArray> rutas;
            for (const auto& p : g.peticiones())
                if (p.ruta.contains("/generos")) rutas.append(p.ruta);
            return rutas;
        };

        // No decoding can end until the pool is let go.
        PoolRetenido pool(Servidor::poolDeLectura());
        auto lectura =
            s.leer<FilaGenero>(QStringLiteral("generos"), QStringLiteral("i1"), std::nullopt);
        QTRY_COMPARE(pedidas().size(), 2);
        QVERIFY(pedidas().at(1).contains("&offset=1000"));
        // Later pages are empty.
        g.guion(QStringLiteral("generos"), Guion::respuesta(200, "[]"));
        pool.soltar();
        if (rota) {
            const auto e = errorDe<ErrorLectura>(std::move(lectura));
            QCOMPARE(
                e.mensaje(),
                QStringLiteral("No se pudo leer «nombre» en la respuesta del servidor: falta."));
        } else {
            const QList<FilaGenero> filas = esperar(std::move(lectura));
            QVERIFY(filas.size() >= Servidor::filasPorPagina);
            QCOMPARE(filas.size() % Servidor::filasPorPagina, 0);
            QCOMPARE(filas.first().nombre, QStringLiteral("g0"));
        }
        QCOMPARE(s.cliente().http().inFlight(), 0);
    }

    // Every page asks for the row total; the total its range reports, not the page's
    // length, says whether more rows remain. Without a total only a full page has more.
    void elTotalDiceSiQuedanFilas_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QByteArray>("rango");
        QTest::addColumn<QList<QByteArray>>("desdes");
        QTest::addColumn<int>("filas");
        const QByteArray tres = R"([{"nombre":"a"},{"nombre":"b"},{"nombre":"c"}])";
        using Desdes = QList<QByteArray>;
        QTest::newRow("pagina llena, total alcanzado")
            << paginaLlena() << QByteArray("0-999/1000") << Desdes{""} << 1000;
        QTest::newRow("pagina corta bajo un tope, quedan filas")
            << tres << QByteArray("0-2/5") << Desdes{"", "&offset=3"} << 6;
        QTest::newRow("pagina vacia aunque el total diga mas")
            << QByteArray("[]") << QByteArray("*/5") << Desdes{""} << 0;
        QTest::newRow("pagina corta sin total") << tres << QByteArray("0-2/*") << Desdes{""} << 3;
    }
    void elTotalDiceSiQuedanFilas() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(QByteArray, rango);
        QFETCH(QList<QByteArray>, desdes);
        QFETCH(int, filas);
        ServidorGuionado g;
        Guion pagina = Guion::respuesta(206, cuerpo);
        pagina.cabeceras = "Content-Range: " + rango + "\r\n";
        g.guion(QStringLiteral("generos"), pagina);
        Servidor s(true, g.url(), QStringLiteral("k"));
        const QList<FilaGenero> leidas = esperar(
            s.leer<FilaGenero>(QStringLiteral("generos"), QStringLiteral("i1"), std::nullopt));
        QCOMPARE(leidas.size(), filas);
        QCOMPARE(g.peticiones().size(), desdes.size());
        for (qsizetype i = 0; i < desdes.size(); ++i) {
            const auto& p = g.peticiones().at(i);
            QCOMPARE(p.cabeceras.value("prefer"), QByteArray("count=exact"));
            QVERIFY(p.ruta.contains("&limit=1000" + desdes.at(i) + "&order="));
        }
    }

    // A full page asks for the next one; a short page ends the read.
    void paginaLlenaPideLaSiguiente() {
        ServidorGuionado g;
        g.guion(QStringLiteral("generos"), Guion::respuesta(200, paginaLlena()));
        Servidor s(true, g.url(), QStringLiteral("k"));
        // The script answers every page in full: stop it after three pages by cutting.
        int paginas = 0;
        QTimer vigia;
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            paginas = 0;
            for (const auto& p : g.peticiones())
                paginas += p.ruta.contains("generos");
            if (paginas >= 3) g.guion(QStringLiteral("generos"), Guion::respuesta(200, "[]"));
        });
        vigia.start(1);
        const QList<FilaGenero> filas = esperar(
            s.leer<FilaGenero>(QStringLiteral("generos"), QStringLiteral("i1"), std::nullopt));
        vigia.stop();
        QVERIFY(filas.size() % Servidor::filasPorPagina == 0 && filas.size() >= 2000);
        const auto& ultima = g.peticiones().constLast();
        QVERIFY(ultima.ruta.contains("&offset=" + QByteArray::number(filas.size())));
    }
};

QTEST_GUILESS_MAIN(PruebaCargarGuion)
#include "tst_cargar_guion.moc"
