// The write path, reloads and the debounced reload, answers to assignments and the event
// writes on the scripted gateway: what is sent, in which order, and what a failure leaves.

#include "StoreVivo.h"

#include "MusicData/supabase/Errors.h"
#include "MusicStore/Anuncios.h"
#include "MusicStore/Asignaciones.h"
#include "MusicStore/Desenlace.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Rebote.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using G = ServidorFalso::Guion;
using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// A write that shows in the gateway's log as borrarEvento(nombre).
std::function<QCoro::Task<>(Servidor&)> escritura(QString nombre) {
    return [nombre](Servidor& s) -> QCoro::Task<> { co_await s.borrarEvento(nombre); };
}

// The instants (ms from the first report) at which the debounce runs a reload, for reports at
// these instants, played on a virtual clock the way the store's timer runs it.
QList<qint64> recargasDe(const QList<qint64>& reportes) {
    using std::chrono::milliseconds;
    const Rebote::Reloj::time_point cero;
    Rebote rebote(milliseconds(400), milliseconds(2000));
    QList<qint64> recargas;
    std::optional<qint64> debida;
    for (const qint64 t : reportes) {
        if (debida && *debida <= t) {
            recargas.append(*debida);
            rebote.cerrar();
        }
        debida = t + rebote.avisar(cero + milliseconds(t)).count();
    }
    if (debida) recargas.append(*debida);
    return recargas;
}

QList<qint64> cada(qint64 paso, qint64 hasta) {
    QList<qint64> t;
    for (qint64 i = 0; i < hasta; i += paso)
        t.append(i);
    return t;
}

QDateTime domingo(int dias = 0) {
    return QDateTime(QDate(2026, 3, 1).addDays(dias), QTime(17, 0), Qt::UTC);
}

const Evento kSerie("ev", "ig-a", "Servicio", Evento::Tipo::servicio, domingo(), std::nullopt, {},
                    Evento::Estado::publicado, Repeticion::semanal, {});

// Church "ig-a" with a weekly service and the user's pending answer for its second date.
DatosIglesia conServicio() {
    DatosIglesia d = StoreVivo::iglesia("ig-a");
    d.eventos = {kSerie};
    Asignacion a("a1", "ev", "m-yo", "T", "r", Asignacion::Estado::pendiente);
    a.fechaInstancia = domingo(7);
    d.asignaciones = {a};
    return d;
}

// One write of each kind there is, by the name its call has in the gateway's log.
void escribirUna(Store& store, const QString& llamada) {
    if (llamada == QLatin1String("responder")) {
        responder(store, Instancia(kSerie, domingo(7)), Asignacion::Estado::confirmado);
    } else if (llamada == QLatin1String("borrarEvento")) {
        borrar(store, kSerie);
    } else if (llamada == QLatin1String("guardarAnuncio")) {
        Anuncio a = anuncioNuevo(store, std::nullopt);
        a.titulo = QStringLiteral("Ensayo el sábado");
        guardar(store, a);
    } else {
        Evento e = kSerie;
        e.titulo = QStringLiteral("Editado");
        guardar(store, e);
    }
}

// A request that went out and got no answer: its connection dropped, or it timed out.
std::exception_ptr sinRespuesta(bool tiempo) {
    using Kind = supabase::NetworkError::Kind;
    const supabase::NetworkError red =
        tiempo ? supabase::NetworkError(Kind::timeout, 5, QStringLiteral("timeout"), true)
               : supabase::NetworkError(Kind::unreachable, 2, QStringLiteral("closed"), true);
    // As the gateway words it.
    return std::make_exception_ptr(ErrorMusic(descripcion(red), red));
}

} // namespace

class PruebaEscrituras : public QObject {
    Q_OBJECT

private slots:
    void enDemoNadaSeEnvia() {
        EntornoPrueba prueba;
        Store store(DatosIglesia::ejemplo(domingo(), prueba.zona()), prueba.entorno());
        bool corrio = false;
        store.enviar([&corrio](Servidor&) -> QCoro::Task<> {
            corrio = true;
            co_return;
        });
        girar();
        QVERIFY(!corrio);
        QCOMPARE(store.enCamino(), 0);
    }

    void laEscrituraEmpiezaTrasLaAccion() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        QSignalSpy error(v.store.get(), &Store::errorCambiado);
        // A write that fails at once still leaves the caller's action untouched.
        v.store->enviar([](Servidor&) -> QCoro::Task<> {
            throw ErrorMusic(QStringLiteral("No tienes permiso."));
            co_return;
        });
        QCOMPARE(v.store->enCamino(), 1);
        QCOMPARE(error.size(), 0);
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.store->error(), QStringLiteral("No tienes permiso."));
        // The failure reloads the church once.
        QTRY_COMPARE(v.falso->registro(), QStringList{"cargar(ig-a, u1)"});
        QVERIFY(!v.store->recargaPendiente());
    }

    void unaEscrituraBienNoRecarga() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        v.store->enviar(escritura("x"));
        QTRY_COMPARE(v.store->enCamino(), 0);
        girar(100);
        QCOMPARE(v.falso->registro(), QStringList{"borrarEvento(x)"});
        QVERIFY(!v.store->error());
    }

    // Two overlapping writes; which of them fail; the error left.
    void escriturasSolapadas_data() {
        QTest::addColumn<bool>("fallaPrimera");
        QTest::addColumn<bool>("fallaSegunda");
        QTest::addColumn<QString>("error");
        QTest::newRow("falla la primera") << true << false << "primera";
        QTest::newRow("fallan las dos") << true << true << "segunda";
        QTest::newRow("falla la segunda") << false << true << "segunda";
    }
    void escriturasSolapadas() {
        QFETCH(bool, fallaPrimera);
        QFETCH(bool, fallaSegunda);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        auto primera = std::make_shared<Compuerta>();
        auto segunda = std::make_shared<Compuerta>();
        v.falso->guionar("borrarEvento",
                         G{.compuerta = primera,
                           .error = fallaPrimera ? ServidorFalso::fallo("primera") : nullptr});
        v.falso->guionar("borrarEvento",
                         G{.compuerta = segunda,
                           .error = fallaSegunda ? ServidorFalso::fallo("segunda") : nullptr});
        v.store->enviar(escritura("1"));
        v.store->enviar(escritura("2"));
        QCOMPARE(v.store->enCamino(), 2);
        primera->abrir();
        QTRY_COMPARE(v.store->enCamino(), 1);
        if (fallaPrimera) {
            QCOMPARE(v.store->error(), QStringLiteral("primera"));
            QVERIFY(v.store->recargaPendiente());
        }
        girar(100);
        QVERIFY(v.falso->llamadas("cargar").isEmpty());
        segunda->abrir();
        QTRY_COMPARE(v.store->enCamino(), 0);
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
        QTEST(*v.store->error(), "error");
        girar(100);
        QCOMPARE(v.falso->llamadas("cargar").size(), 1);
    }

    // A failed write never looks saved: the data go back to what they were before it, whether
    // or not the reload after it succeeds.
    void escrituraFallidaNoQueda_data() {
        QTest::addColumn<QString>("llamada");
        QTest::addColumn<bool>("recargaFalla");
        for (const char* llamada : {"responder", "guardarAnuncio", "guardar"}) {
            QTest::addRow("%s, la recarga falla", llamada) << QString(llamada) << true;
            QTest::addRow("%s, la recarga llega", llamada) << QString(llamada) << false;
        }
    }
    void escrituraFallidaNoQueda() {
        QFETCH(QString, llamada);
        QFETCH(bool, recargaFalla);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.falso->datosDe.insert("ig-a", conServicio());
        v.cargar();
        const DatosIglesia antes = v.store->datos();
        v.falso->guionar(llamada, G{.error = ServidorFalso::fallo("Sin conexión.")});
        if (recargaFalla) v.falso->siempre("cargar", G{.error = ServidorFalso::fallo("Caído.")});
        escribirUna(*v.store, llamada);
        QVERIFY(v.store->datos() != antes); // shown at once, before the backend answers
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
        girar(50);
        QVERIFY(v.store->datos() == antes);
        QCOMPARE(v.store->error(), QStringLiteral("Sin conexión."));
        QCOMPARE(v.store->enCamino(), 0);
    }

    // Overlapping writes that fail with the backend down: neither comes back, whichever order
    // they end in; one that succeeded in between shows again once a reload brings it.
    void escriturasSolapadasQueFallan_data() {
        QTest::addColumn<bool>("primeroLaPrimera");
        QTest::addColumn<bool>("fallaLaSegunda");
        QTest::newRow("en orden") << true << true;
        QTest::newRow("al revés") << false << true;
        QTest::newRow("la segunda se guarda") << true << false;
    }
    void escriturasSolapadasQueFallan() {
        QFETCH(bool, primeroLaPrimera);
        QFETCH(bool, fallaLaSegunda);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.falso->datosDe.insert("ig-a", conServicio());
        v.cargar();
        const DatosIglesia antes = v.store->datos();
        auto primera = std::make_shared<Compuerta>();
        auto segunda = std::make_shared<Compuerta>();
        v.falso->guionar("guardarAnuncio",
                         G{.compuerta = primera, .error = ServidorFalso::fallo("Sin conexión.")});
        v.falso->guionar("guardar",
                         G{.compuerta = segunda,
                           .error = fallaLaSegunda ? ServidorFalso::fallo("No.") : nullptr});
        v.falso->siempre("cargar", G{.error = ServidorFalso::fallo("Caído.")});
        escribirUna(*v.store, "guardarAnuncio");
        escribirUna(*v.store, "guardar");
        QCOMPARE(v.store->datos().anuncios.size(), antes.anuncios.size() + 1);
        (primeroLaPrimera ? primera : segunda)->abrir();
        QTRY_COMPARE(v.store->enCamino(), 1);
        (primeroLaPrimera ? segunda : primera)->abrir();
        QTRY_COMPARE(v.store->enCamino(), 0);
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
        girar(50);
        QVERIFY(v.store->datos() == antes);
        if (fallaLaSegunda) return;
        // The saved one shows as soon as a reload reads it back.
        DatosIglesia guardada = conServicio();
        guardada.eventos[0].titulo = QStringLiteral("Editado");
        v.falso->datosDe.insert("ig-a", guardada);
        v.falso->siempre("cargar", G{});
        esperar(v.store->refrescar());
        QCOMPARE(v.store->datos().eventos.at(0).titulo, QStringLiteral("Editado"));
        QVERIFY(v.store->datos().anuncios == antes.anuncios);
    }

    void recargaConRetraso() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        QElapsedTimer reloj;
        // Three change reports of the church's feed 100 ms apart: one reload, 400 ms after the
        // third.
        for (int i = 0; i < 3; ++i) {
            if (i > 0) girar(100);
            reloj.start();
            v.falso->reportarCambio();
        }
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
        QVERIFY2(reloj.elapsed() >= 400, qPrintable(QString::number(reloj.elapsed())));
        girar(600);
        QCOMPARE(v.falso->llamadas("cargar").size(), 1);
    }

    // The debounce: 400 ms of quiet, and at most 2 s after the first report of a round.
    void rebote_data() {
        QTest::addColumn<QList<qint64>>("reportes");
        QTest::addColumn<QList<qint64>>("recargas");
        QTest::newRow("uno") << QList<qint64>{0} << QList<qint64>{400};
        QTest::newRow("tres juntos") << QList<qint64>{0, 100, 200} << QList<qint64>{600};
        QTest::newRow("separados") << QList<qint64>{0, 500} << QList<qint64>{400, 900};
        // 100 reports over 2 s: one reload.
        QTest::newRow("tormenta") << cada(20, 2000) << QList<qint64>{2000};
        // Every 0.3 s for 5 s: the longest wait runs it at 2 s, again 2 s after the next
        // report, and once more after the quiet at the end.
        QTest::newRow("sin pausa") << cada(300, 5000) << QList<qint64>{2000, 4100, 5200};
        // Just under the quiet time: no reload before the longest wait.
        QTest::newRow("399") << cada(399, 2500) << QList<qint64>{2000, 2794};
    }
    void rebote() {
        QFETCH(QList<qint64>, reportes);
        QFETCH(QList<qint64>, recargas);
        QCOMPARE(recargasDe(reportes), recargas);
    }

    // On the store's own timer: reports that never pause still reload within about 2 s, and
    // the reports after that reload get one of their own.
    void recargaConReportesSinPausa() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        QElapsedTimer reloj;
        reloj.start();
        std::optional<qint64> primera;
        while (reloj.elapsed() < 5000) {
            v.falso->reportarCambio();
            girar(300);
            if (!primera && !v.falso->llamadas("cargar").isEmpty()) primera = reloj.elapsed();
        }
        // Far above the 2 s: the reports go on until 5 s, and a loaded machine is slow.
        QVERIFY2(primera && *primera < 4500, qPrintable(QString::number(primera.value_or(-1))));
        // Reports came after the first reload: one more, then nothing.
        QTRY_VERIFY(!v.store->recarga().isActive());
        const qsizetype total = v.falso->llamadas("cargar").size();
        QVERIFY2(total >= 2, qPrintable(QString::number(total)));
        girar(600);
        QCOMPARE(v.falso->llamadas("cargar").size(), total);
    }

    void recargaQueEsperaALaEscritura() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("borrarEvento", G{.compuerta = compuerta});
        v.store->enviar(escritura("x"));
        v.falso->reportarCambio();
        QTRY_VERIFY(v.store->recargaPendiente());
        QVERIFY(v.falso->llamadas("cargar").isEmpty());
        compuerta->abrir();
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
        QVERIFY(!v.store->recargaPendiente());
        QVERIFY(!v.store->error());
    }

    // A reload that read the backend before a local change, or while a write was on its way,
    // does not land over it; the next reload, once no write is under way, does.
    void recargaLeidaAntesDeLoLocal_data() {
        QTest::addColumn<QString>("accion");
        // Whether the write is still on its way when the reload's data come.
        QTest::addColumn<bool>("enCurso");
        QTest::newRow("cambio") << QStringLiteral("cambio") << false;
        QTest::newRow("escritura terminada") << QStringLiteral("escritura") << false;
        QTest::newRow("escritura en curso") << QStringLiteral("escritura") << true;
        QTest::newRow("respuesta en curso") << QStringLiteral("respuesta") << true;
        QTest::newRow("sin correo en curso") << QStringLiteral("sinCorreo") << true;
    }
    void recargaLeidaAntesDeLoLocal() {
        QFETCH(QString, accion);
        QFETCH(bool, enCurso);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar(conServicio());
        QSignalSpy datos(v.store.get(), &Store::datosCambiados);
        // The held reload answers the copy it read before anything below happened.
        auto lectura = std::make_shared<Compuerta>();
        v.falso->guionar("cargar", G{.compuerta = lectura, .valor = conServicio()});
        auto recarga = v.store->refrescar();
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);

        auto escrita = std::make_shared<Compuerta>();
        v.falso->guionar("borrarEvento", G{.compuerta = escrita});
        v.falso->guionar("marcarEnviadas", G{.compuerta = escrita});
        v.falso->guionar("responder", G{.compuerta = escrita});
        std::optional<QCoro::Task<QString>> marcado;
        if (accion == QLatin1String("sinCorreo")) {
            marcado = enviarSinCorreo(*v.store, Instancia(kSerie, domingo(7)));
            QVERIFY(v.store->datos().asignaciones.at(0).notificadaEn);
        } else if (accion == QLatin1String("respuesta")) {
            responder(*v.store, Instancia(kSerie, domingo(7)), Asignacion::Estado::confirmado);
            QCOMPARE(v.store->datos().asignaciones.at(0).estado, Asignacion::Estado::confirmado);
        } else {
            v.store->cambiarDatos([](DatosIglesia& d) {
                d.iglesia.nombre = QStringLiteral("Solo aquí");
                return true;
            });
            if (accion == QLatin1String("escritura")) v.store->enviar(escritura("x"));
        }
        if (!enCurso) {
            escrita->abrir();
            QTRY_COMPARE(v.falso->llamadas("borrarEvento").size(), int(accion != "cambio"));
            QTRY_COMPARE(v.store->enCamino(), 0);
        }
        const DatosIglesia local = v.store->datos();
        QCOMPARE(datos.size(), 1);
        // What the backend holds once the change reached it, with a change of someone else's.
        DatosIglesia guardados = local;
        guardados.iglesia.nombre = QStringLiteral("Del servidor");
        v.falso->datosDe.insert("ig-a", guardados);

        lectura->abrir();
        esperar(std::move(recarga));
        QVERIFY(v.store->datos() == local);
        QCOMPARE(datos.size(), 1);
        if (enCurso) {
            // No reload while the write is on its way: it would read too early again.
            girar(800);
            QCOMPARE(v.falso->llamadas("cargar").size(), 1);
            QVERIFY(v.store->datos() == local);
            escrita->abrir();
        }
        if (marcado) QVERIFY(!esperar(std::move(*marcado)).isEmpty());
        QTRY_COMPARE(v.store->datos().iglesia.nombre, QStringLiteral("Del servidor"));
        QVERIFY(v.store->datos() == guardados);
        QCOMPARE(datos.size(), 2);
        QCOMPARE(v.falso->llamadas("cargar").size(), 2);
        girar(600);
        QCOMPARE(v.falso->llamadas("cargar").size(), 2);
        QVERIFY(!v.store->error());
    }

    void recargaQueFallaCalla() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        ir(*v.store, Destino::aPersona("m-otro"));
        const DatosIglesia antes = v.store->datos();
        QSignalSpy datos(v.store.get(), &Store::datosCambiados);
        v.falso->guionar("cargar", G{.error = ServidorFalso::fallo("Sin conexión.")});
        esperar(v.store->refrescar());
        QCOMPARE(datos.size(), 0);
        QCOMPARE(v.store->datos().miembros, antes.miembros);
        QVERIFY(!v.store->error());
        // A good reload touches nothing but the data and the photos.
        DatosIglesia nueva = StoreVivo::iglesia("ig-a");
        nueva.miembros.removeLast();
        v.falso->datosDe.insert("ig-a", nueva);
        esperar(v.store->refrescar());
        QCOMPARE(v.store->datos().miembros.size(), 1);
        QCOMPARE(v.store->ruta(Seccion::inicio).size(), 1);
        QCOMPARE(v.store->fase(), Store::Fase::lista);
    }

    // A reload the user asked for tells a failure, once per failure, as the store's error.
    void recargaPedidaQueFallaAvisa() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        const DatosIglesia antes = v.store->datos();
        QSignalSpy error(v.store.get(), &Store::errorCambiado);
        v.falso->siempre("cargar", G{.error = ServidorFalso::fallo("Sin conexión a internet.")});
        esperar(v.store->refrescar(true));
        QCOMPARE(error.size(), 1);
        QCOMPARE(v.store->error(), QStringLiteral("Sin conexión a internet."));
        QVERIFY(v.store->datos() == antes);
        // A second try while the alert still shows changes nothing on screen.
        esperar(v.store->refrescar(true));
        QCOMPARE(error.size(), 1);
        v.store->setError(std::nullopt);
        esperar(v.store->refrescar(true));
        QCOMPARE(error.size(), 3);
        QCOMPARE(v.store->error(), QStringLiteral("Sin conexión a internet."));
    }

    void sinIglesiaOPerfilNoSeRecarga() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->refrescar());
        v.store->setPerfil(QStringLiteral("u1"));
        esperar(v.store->refrescar());
        QVERIFY(v.falso->registro().isEmpty());
    }

    void nuevosIDs() {
        Store store(Store::iglesiaVacia());
        static const QRegularExpression forma(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
        QVERIFY(forma.isValid());
        const QString a = store.nuevoID();
        const QString b = store.nuevoID();
        QVERIFY(forma.match(a).hasMatch());
        QVERIFY(forma.match(b).hasMatch());
        QVERIFY(a != b);
    }

    void responderEnviaCadaRespuestaEnOrden() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        DatosIglesia d = StoreVivo::iglesia("ig-a");
        Evento serie("ev", "ig-a", "Servicio", Evento::Tipo::servicio, domingo(), std::nullopt, {},
                     Evento::Estado::publicado, Repeticion::semanal, {});
        d.eventos = {serie};
        for (const char* id : {"a2", "a1", "a3"}) {
            Asignacion a(id, "ev", id == QLatin1String("a3") ? "m-otro" : "m-yo", "T", "r",
                         Asignacion::Estado::pendiente);
            a.fechaInstancia = domingo(7);
            d.asignaciones.append(a);
        }
        v.falso->datosDe.insert("ig-a", d);
        v.cargar();
        responder(*v.store, Instancia(serie, domingo(7)), Asignacion::Estado::declinado);
        QCOMPARE(v.store->datos().asignaciones.at(0).estado, Asignacion::Estado::declinado);
        QCOMPARE(v.store->datos().asignaciones.at(2).estado, Asignacion::Estado::pendiente);
        QCOMPARE(v.store->enCamino(), 0);
        QVERIFY(v.falso->registro().isEmpty());
        QTRY_COMPARE(v.falso->registro(),
                     QStringList{"responder(ev, 2026-03-08T17:00:00.000Z, declinado, [a2 a1])"});
        girar(100);
        QCOMPARE(v.falso->registro().size(), 1);

        // A failure shows the backend client's own text, untranslated, and reloads.
        v.falso->guionar("responder", G{.error = std::make_exception_ptr(supabase::PostgrestError(
                                            "P0001", "assignment is closed", "", "", 400))});
        v.falso->limpiarRegistro();
        responder(*v.store, Instancia(serie, domingo(7)), Asignacion::Estado::confirmado);
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
        QCOMPARE(v.store->error(), QStringLiteral("assignment is closed"));
        QTRY_COMPARE(v.store->datos().asignaciones.at(0).estado, Asignacion::Estado::pendiente);
        QCOMPARE(v.store->enCamino(), 0);
    }

    // What the event actions send, and where a failure stops them.
    void escriturasDeEventos_data() {
        QTest::addColumn<QString>("accion");
        QTest::addColumn<QString>("falla");
        QTest::addColumn<QStringList>("llamadas");
        const QString guardado = "guardar(ev, Editado, 2026-03-01T17:00:00.000Z)";
        const QString separado = "separar(ev, 2026-03-08, id-1, 2026-03-08T18:00:00.000Z)";
        const QString nuevo = "guardar(id-1, Editado, 2026-03-08T18:00:00.000Z)";
        const QString aviso = R"(avisos({"accion":"cambio","evento":"%1","tipo":"cancelado"}))";
        QTest::newRow("guardar con aviso") << "guardar"
                                           << "" << QStringList{guardado, aviso.arg("ev")};
        QTest::newRow("guardar sin aviso") << "guardar-sin-aviso"
                                           << "" << QStringList{guardado};
        QTest::newRow("guardar que falla: sin aviso") << "guardar"
                                                      << "guardar" << QStringList{guardado};
        QTest::newRow("aviso que falla") << "guardar"
                                         << "avisos" << QStringList{guardado, aviso.arg("ev")};
        QTest::newRow("separar con aviso") << "separar"
                                           << "" << QStringList{separado, nuevo, aviso.arg("id-1")};
        QTest::newRow("separar sin aviso") << "separar-sin-aviso"
                                           << "" << QStringList{separado, nuevo};
        QTest::newRow("separar que falla") << "separar"
                                           << "separar" << QStringList{separado};
        QTest::newRow("separar con guardado que falla")
            << "separar"
            << "guardar" << QStringList{separado, nuevo};
        QTest::newRow("separar con aviso que falla")
            << "separar"
            << "avisos" << QStringList{separado, nuevo, aviso.arg("id-1")};
        QTest::newRow("borrar") << "borrar"
                                << "" << QStringList{"borrarEvento(ev)"};
    }
    void escriturasDeEventos() {
        QFETCH(QString, accion);
        QFETCH(QString, falla);
        QFETCH(QStringList, llamadas);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        DatosIglesia d = StoreVivo::iglesia("ig-a");
        const Evento serie("ev", "ig-a", "Servicio", Evento::Tipo::servicio, domingo(),
                           std::nullopt, {}, Evento::Estado::publicado, Repeticion::semanal, {});
        d.eventos = {serie};
        v.falso->datosDe.insert("ig-a", d);
        v.cargar();
        prueba.reiniciarIDs();
        if (!falla.isEmpty()) v.falso->guionar(falla, G{.error = ServidorFalso::fallo("No.")});
        Evento editado = serie;
        editado.titulo = QStringLiteral("Editado");
        const QString cancelado = QStringLiteral("cancelado");
        if (accion == "guardar") guardar(*v.store, editado, cancelado);
        if (accion == "guardar-sin-aviso") guardar(*v.store, editado);
        if (accion.startsWith("separar")) {
            editado.inicio = domingo(7).addSecs(3600);
            separar(*v.store, Instancia(serie, domingo(7)), editado,
                    accion == "separar" ? std::optional(cancelado) : std::nullopt);
        }
        if (accion == "borrar") borrar(*v.store, serie);
        QCOMPARE(v.store->enCamino(), 1);
        QTRY_COMPARE(v.store->enCamino(), 0);
        girar(50);
        QStringList hechas = v.falso->registro();
        hechas.removeAll("cargar(ig-a, u1)");
        QCOMPARE(hechas, llamadas);
        QCOMPARE(v.store->error().has_value(), !falla.isEmpty());
        // A failure reloads: the backend's copy replaces the local change.
        QCOMPARE(v.falso->llamadas("cargar").size(), falla.isEmpty() ? 0 : 1);
    }

    void storeDestruidoConEscriturasEnCurso() {
        EntornoPrueba prueba;
        auto compuerta = std::make_shared<Compuerta>();
        std::shared_ptr<const QStringList> registro;
        std::weak_ptr<const void> servidor;
        {
            StoreVivo v(prueba);
            v.cargar();
            registro = v.falso->registroCompartido();
            servidor = v.falso->testigo();
            // Both fail once their store is gone: a failure would set its error and reload.
            v.falso->guionar("borrarEvento",
                             G{.compuerta = compuerta, .error = ServidorFalso::fallo("tarde")});
            v.falso->guionar("responder",
                             G{.compuerta = compuerta, .error = ServidorFalso::fallo("tarde")});
            v.store->enviar(escritura("x"));
            v.store->programarRecarga();
            responder(*v.store, Instancia(), Asignacion::Estado::confirmado);
            girar();
        }
        // The write and the answer still hold their gateway; once they end they let go of it,
        // having touched nothing of their store: no reload, neither the debounced one nor the
        // failure's.
        QVERIFY(!servidor.expired());
        compuerta->abrir();
        QTRY_VERIFY(servidor.expired());
        girar(500);
        QCOMPARE(*registro, QStringList({"borrarEvento(x)", "responder(, -, confirmado, [])"}));
    }

    // A store that goes (sign-out, another church, a closed window) while the reload a failed
    // write asked for is under way: the reload ends with the store and lets go of everything,
    // without waiting for an answer that may never come.
    void storeDestruidoConRecargaEnCurso() {
        EntornoPrueba prueba;
        auto nunca = std::make_shared<Compuerta>();
        std::weak_ptr<const void> servidor;
        std::shared_ptr<const QStringList> registro;
        {
            StoreVivo v(prueba);
            v.cargar();
            servidor = v.falso->testigo();
            registro = v.falso->registroCompartido();
            v.falso->guionar("borrarEvento", G{.error = ServidorFalso::fallo("No.")});
            v.falso->siempre("cargar", G{.compuerta = nunca});
            v.store->enviar(escritura("x"));
            QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
            QCOMPARE(v.store->enCamino(), 0);
        }
        QVERIFY(servidor.expired());
        QCOMPARE(*registro, QStringList({"borrarEvento(x)", "cargar(ig-a, u1)"}));
    }

    // A write whose request went out and got no answer is neither saved nor failed until a
    // load read after it shows what the backend holds: kept and quiet when it took the change,
    // put back with the failure's message when not. A time-out says meanwhile that the change
    // may still arrive. Each kind of write: an insert, an update, a delete, an answer.
    void escrituraSinRespuesta_data() {
        QTest::addColumn<QString>("llamada");
        QTest::addColumn<bool>("guardada");
        QTest::addColumn<bool>("tiempo");
        for (const char* llamada : {"guardarAnuncio", "guardar", "borrarEvento", "responder"}) {
            QTest::addRow("%s, guardada", llamada) << QString(llamada) << true << false;
            QTest::addRow("%s, perdida", llamada) << QString(llamada) << false << false;
        }
        QTest::newRow("tiempo agotado, guardada") << "guardar" << true << true;
        QTest::newRow("tiempo agotado, perdida") << "guardar" << false << true;
    }
    void escrituraSinRespuesta() {
        QFETCH(QString, llamada);
        QFETCH(bool, guardada);
        QFETCH(bool, tiempo);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.falso->datosDe.insert("ig-a", conServicio());
        v.cargar();
        const DatosIglesia antes = v.store->datos();
        auto respuesta = std::make_shared<Compuerta>();
        v.falso->guionar(llamada, G{.error = sinRespuesta(tiempo)});
        v.falso->guionar("cargar", G{.compuerta = respuesta});
        escribirUna(*v.store, llamada);
        const DatosIglesia cambiados = v.store->datos();
        QVERIFY(cambiados != antes);
        if (guardada) v.falso->datosDe.insert("ig-a", cambiados);

        // The load that tells is asked for at once; until it answers, the change stays.
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
        girar(50);
        QVERIFY(v.store->datos() == cambiados);
        QVERIFY(!v.store->error());
        QCOMPARE(v.store->nota().has_value(), tiempo);
        if (tiempo) QVERIFY(v.store->nota()->contains(QStringLiteral("todavía puede guardarse")));

        respuesta->abrir();
        // The verdict, then the reload that shows the backend's data.
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 2);
        QTRY_VERIFY(!v.store->recargaPendiente() && !v.store->recarga().isActive());
        girar(50);
        if (guardada) {
            QVERIFY(v.store->datos() == cambiados);
            QVERIFY(!v.store->error());
        } else {
            QVERIFY(v.store->datos() == antes);
            QCOMPARE(v.store->error(),
                     tiempo ? u"El servidor tardó demasiado en responder. Inténtalo otra vez."_s
                            : u"El servidor no responde en este momento. Inténtalo de nuevo en "
                              u"unos minutos."_s);
        }
    }

    // Marking notices sent without e-mail is judged as every write whose answer never came: the
    // marks stay and the action waits for the load that tells, then reports what it found,
    // success or the failure (its own report, not the store's error).
    void sinCorreoSinRespuesta_data() {
        QTest::addColumn<bool>("guardada");
        QTest::newRow("guardada") << true;
        QTest::newRow("perdida") << false;
    }
    void sinCorreoSinRespuesta() {
        QFETCH(bool, guardada);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.falso->datosDe.insert("ig-a", conServicio());
        v.cargar();
        const DatosIglesia antes = v.store->datos();
        auto respuesta = std::make_shared<Compuerta>();
        v.falso->guionar("marcarEnviadas", G{.error = sinRespuesta(false)});
        v.falso->guionar("cargar", G{.compuerta = respuesta});
        QCoro::Task<QString> marcado = enviarSinCorreo(*v.store, Instancia(kSerie, domingo(7)));
        const DatosIglesia marcados = v.store->datos();
        QVERIFY(marcados.asignaciones.at(0).notificadaEn);
        if (guardada) v.falso->datosDe.insert("ig-a", marcados);

        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
        girar(300);
        QVERIFY(!marcado.isReady());
        QVERIFY(v.store->datos() == marcados);
        QVERIFY(!v.store->error());

        respuesta->abrir();
        const QString informe = esperar(std::move(marcado));
        if (guardada) {
            QVERIFY2(informe.startsWith(u"Listo: a 1 persona"_s), qPrintable(informe));
            QVERIFY(v.store->datos() == marcados);
        } else {
            QCOMPARE(informe,
                     u"El servidor no responde en este momento. Inténtalo de nuevo en unos "
                     u"minutos."_s);
            QTRY_VERIFY(v.store->datos() == antes);
        }
        QVERIFY(!v.store->error());
    }

    // The server is still away when the write loses its answer: loads fail, the store is cut
    // off and keeps trying; the change stays, with no message, until a load gets through.
    void dudaMientrasNoHayServidor() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.falso->datosDe.insert("ig-a", conServicio());
        v.cargar();
        const auto caido =
            ErrorMusic(QStringLiteral("El servidor no responde."), TipoError::sinServicio);
        v.falso->guionar("guardar", G{.error = sinRespuesta(false)});
        v.falso->guionar("cargar", G{.error = std::make_exception_ptr(caido)});
        escribirUna(*v.store, "guardar");
        const DatosIglesia cambiados = v.store->datos();
        v.falso->datosDe.insert("ig-a", cambiados);
        QTRY_VERIFY(v.store->sinConexion());
        QVERIFY(v.store->datos() == cambiados);
        QVERIFY(!v.store->error());
        // The next try (2 s later) reads the change back.
        QTRY_VERIFY_WITH_TIMEOUT(v.falso->llamadas("cargar").size() >= 2, 20000);
        QTRY_VERIFY(!v.store->guardando() && !v.store->recargaPendiente());
        QVERIFY(v.store->datos() == cambiados);
        QVERIFY(!v.store->error());
    }

    // A write that waits more than about 2 s says so, once, until it ends; a quick one never.
    void guardandoTrasUnaEspera() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        QSignalSpy cambios(v.store.get(), &Store::guardandoCambiado);
        v.store->enviar(escritura("rapida"));
        QTRY_COMPARE(v.store->enCamino(), 0);
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("borrarEvento", G{.compuerta = compuerta});
        QElapsedTimer reloj;
        reloj.start();
        v.store->enviar(escritura("lenta"));
        QVERIFY(!v.store->guardando());
        QTRY_VERIFY_WITH_TIMEOUT(v.store->guardando(), 20000);
        QVERIFY2(reloj.elapsed() >= 1900, qPrintable(QString::number(reloj.elapsed())));
        QCOMPARE(cambios.size(), 1);
        compuerta->abrir();
        QTRY_VERIFY(!v.store->guardando());
        QCOMPARE(cambios.size(), 2);
    }

    // What a load tells about a write that lost its answer: taken when the backend holds any
    // record it touched otherwise than before (fields the backend fills included).
    void cambioGuardado_data() {
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("guardado");
        QTest::newRow("alta guardada") << "alta"
                                       << "igual" << true;
        QTest::newRow("alta perdida") << "alta"
                                      << "antes" << false;
        QTest::newRow("cambio guardado") << "titulo"
                                         << "igual" << true;
        QTest::newRow("cambio con campos del servidor") << "titulo"
                                                        << "servidor" << true;
        QTest::newRow("cambio perdido") << "titulo"
                                        << "antes" << false;
        QTest::newRow("cambio perdido, otro registro cambió") << "titulo"
                                                              << "otro" << false;
        QTest::newRow("baja guardada") << "baja"
                                       << "igual" << true;
        QTest::newRow("baja perdida") << "baja"
                                      << "antes" << false;
        QTest::newRow("nada que guardar") << "nada"
                                          << "antes" << true;
    }
    void cambioGuardado() {
        QFETCH(QString, cambio);
        QFETCH(QString, base);
        const DatosIglesia antes = conServicio();
        DatosIglesia despues = antes;
        if (cambio == "alta") {
            Anuncio a;
            a.id = QStringLiteral("an-1");
            a.titulo = QStringLiteral("Hola");
            despues.anuncios.append(a);
        } else if (cambio == "titulo")
            despues.eventos[0].titulo = QStringLiteral("Editado");
        else if (cambio == "baja")
            despues.asignaciones.clear();
        DatosIglesia guardados = base == "antes" || base == "otro" ? antes : despues;
        if (base == "servidor") guardados.eventos[0].lugar = QStringLiteral("Templo");
        if (base == "otro") guardados.miembros[1].nombre = QStringLiteral("Otro nombre");
        QTEST(::cambioGuardado(antes, despues, guardados), "guardado");
    }

    // What a failure reads as: a backend client's text as it came, untranslated; the message of
    // the program's own errors; the what() of any other exception; a fixed text otherwise.
    void descripciones_data() {
        QTest::addColumn<std::exception_ptr>("fallo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("propio") << ServidorFalso::fallo("Sin conexión.") << "Sin conexión.";
        QTest::newRow("datos") << std::make_exception_ptr(supabase::PostgrestError(
                                      "23505", "duplicate key value", "", "", 409))
                               << "duplicate key value";
        QTest::newRow("acceso") << std::make_exception_ptr(
                                       supabase::AuthError("Invalid login credentials", "", 400))
                                << "Invalid login credentials";
        QTest::newRow("std") << std::make_exception_ptr(std::runtime_error("disco lleno"))
                             << "disco lleno";
        QTest::newRow("otra cosa") << std::make_exception_ptr(42) << "Ocurrió un error inesperado.";
    }
    void descripciones() {
        QFETCH(std::exception_ptr, fallo);
        QFETCH(QString, texto);
        QCOMPARE(descripcion(fallo), texto);
    }

    // A write that throws something that is not a std::exception still ends counted, with the
    // fixed text and the reload a failure owes.
    void escrituraQueLanzaOtraCosa() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        v.store->enviar([](Servidor&) -> QCoro::Task<> {
            throw 42;
            co_return;
        });
        v.store->enviar(escritura("y"));
        QCOMPARE(v.store->enCamino(), 2);
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.store->error(), QStringLiteral("Ocurrió un error inesperado."));
        QTRY_COMPARE(v.falso->registro(), QStringList({"borrarEvento(y)", "cargar(ig-a, u1)"}));
        QVERIFY(!v.store->recargaPendiente());
    }
};

QTEST_GUILESS_MAIN(PruebaEscrituras)
#include "tst_escrituras.moc"
