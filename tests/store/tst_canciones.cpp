// Songs in the store: saving and archiving (order, genres, what is sent and what a failure
// leaves), the assistant's settings, and the stage pieces of a date.

#include "StoreVivo.h"

#include "MusicCore/Texto.h"
#include "MusicStore/Canciones.h"
#include "MusicStore/Consultas.h"

#include <QSignalSpy>
#include <QTest>

using G = ServidorFalso::Guion;

namespace {

QDateTime domingo() {
    return QDateTime(QDate(2026, 3, 1), QTime(17, 0), Qt::UTC);
}

Cancion nueva(const QString& id, const QString& titulo, const QString& genero = QString()) {
    Cancion c;
    c.id = id;
    c.titulo = titulo;
    c.genero = genero;
    return c;
}

QStringList titulos(const Store& store) {
    QStringList r;
    for (const Cancion& c : store.datos().canciones)
        r.append(c.titulo);
    return r;
}

// The first date of the demo's Sunday service, whose order of service plays four songs.
Instancia servicio(const Store& store) {
    const Evento e = *evento(store, QStringLiteral("ev-domingo"));
    return Instancia(e, e.inicio);
}

QStringList texto(const QList<PiezaEscenario>& piezas) {
    QStringList r;
    for (const PiezaEscenario& p : piezas)
        r.append(p.cancionID + QLatin1Char(' ') + p.tono);
    return r;
}

} // namespace

class PruebaCanciones : public QObject {
    Q_OBJECT

    static void cargado(StoreVivo& v) {
        esperar(v.store->arrancar());
        QCOMPARE(v.store->fase(), Store::Fase::lista);
        v.falso->limpiarRegistro();
    }

private slots:
    void guardarOrdenaPorTituloYAgregaGeneros() {
        EntornoPrueba prueba;
        Store store(DatosIglesia::ejemplo(domingo(), prueba.zona()), prueba.entorno());
        QSignalSpy datos(&store, &Store::datosCambiados);
        const QStringList generos = store.datos().generos;

        // Numbers count by value; a new song lands in its place; "rock" is not "Rock".
        guardar(store, nueva("n-10", QStringLiteral("canción 10"), QStringLiteral("rock")));
        guardar(store, nueva("n-2", QStringLiteral("Canción 2")));
        QCOMPARE(titulos(store).mid(0, 3),
                 (QStringList{"Camino de paz", "Canción 2", "canción 10"}));
        QStringList esperados = generos;
        esperados.append(QStringLiteral("rock"));
        std::sort(esperados.begin(), esperados.end(),
                  [](const QString& a, const QString& b) { return compararPlano(a, b) < 0; });
        QCOMPARE(store.datos().generos, esperados);
        QCOMPARE(store.datos().generos.last(), QStringLiteral("rock"));
        QCOMPARE(datos.size(), 2);

        // An edit that renames moves the song; an unchanged save announces nothing.
        Cancion editada = *cancion(store, QStringLiteral("c-camino"));
        editada.titulo = QStringLiteral("Zarza ardiente");
        guardar(store, editada);
        QCOMPARE(titulos(store).last(), QStringLiteral("Zarza ardiente"));
        QCOMPARE(store.datos().canciones.count(editada), 1);
        guardar(store, editada);
        QCOMPARE(datos.size(), 3);
        QCOMPARE(store.datos().generos, esperados);
    }

    void guardarEnviaGeneroYCancionEnOrden_data() {
        QTest::addColumn<QString>("genero");
        QTest::addColumn<bool>("falla");
        QTest::addColumn<QStringList>("enviado");
        QTest::newRow("nuevo") << "Salsa" << false
                               << QStringList{"agregarGenero(Salsa, ig-a)",
                                              "guardarCancion(s-1, Uno, Salsa)"};
        QTest::newRow("sin género") << "" << false << QStringList{"guardarCancion(s-1, Uno, )"};
        QTest::newRow("existente")
            << "Himno" << false << QStringList{"guardarCancion(s-1, Uno, Himno)"};
        // The song is not sent when its genre fails; the failure reloads the church.
        QTest::newRow("género falla")
            << "Salsa" << true << QStringList{"agregarGenero(Salsa, ig-a)", "cargar(ig-a, u1)"};
    }
    void guardarEnviaGeneroYCancionEnOrden() {
        QFETCH(QString, genero);
        QFETCH(bool, falla);
        QFETCH(QStringList, enviado);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        DatosIglesia datos = StoreVivo::iglesia(QStringLiteral("ig-a"));
        datos.generos = {QStringLiteral("Himno")};
        v.falso->datosDe.insert(QStringLiteral("ig-a"), datos);
        cargado(v);
        if (falla)
            v.falso->guionar("agregarGenero", G{.error = ServidorFalso::fallo("Sin permiso.")});
        guardar(*v.store, nueva("s-1", QStringLiteral("Uno"), genero));
        QCOMPARE(v.store->enCamino(), 1);
        QVERIFY(v.falso->registro().isEmpty()); // the action returns before the write starts
        QTRY_COMPARE(v.falso->registro(), enviado);
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.store->error(),
                 falla ? std::optional<QString>(QStringLiteral("Sin permiso.")) : std::nullopt);
        // After the failed write the reload shows the backend's copy: no song, no new genre.
        QTRY_COMPARE(v.store->datos().canciones.size(), falla ? 0 : 1);
    }

    void archivarQuitaLaCancionYLasPiezas() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        DatosIglesia datos = DatosIglesia::ejemplo(domingo(), prueba.zona());
        datos.iglesia.id = QStringLiteral("ig-a");
        datos.yo = QStringLiteral("m-yo");
        Miembro yo(QStringLiteral("m-yo"), QStringLiteral("ig-a"), QStringLiteral("Yo"),
                   QStringLiteral("yo@x.example"), RolApp::admin);
        yo.perfilID = QStringLiteral("u1");
        datos.miembros.append(yo);
        v.falso->datosDe.insert(QStringLiteral("ig-a"), datos);
        cargado(v);
        const Cancion manantial = *cancion(*v.store, QStringLiteral("c-manantial"));
        const QStringList generos = v.store->datos().generos;
        archivar(*v.store, manantial);
        QVERIFY(!cancion(*v.store, QStringLiteral("c-manantial")));
        QCOMPARE(v.store->datos().generos, generos);
        QCOMPARE(v.store->datos().itinerario.size(), datos.itinerario.size());
        QCOMPARE(texto(piezas(*v.store, servicio(*v.store))),
                 (QStringList{"c-despierta A", "c-fidelidad Eb", "c-camino G"}));
        QTRY_COMPARE(v.falso->registro(), QStringList{"archivar(c-manantial)"});
        QTRY_COMPARE(v.store->enCamino(), 0);
        QVERIFY(!v.store->error());
    }

    void piezasYEscenarioDeUnaFecha() {
        EntornoPrueba prueba;
        Store store(DatosIglesia::ejemplo(domingo(), prueba.zona()), prueba.entorno());
        const Instancia fecha = servicio(store);
        QCOMPARE(texto(piezas(store, fecha)),
                 (QStringList{"c-despierta A", "c-manantial D", "c-fidelidad Eb", "c-camino G"}));

        // An item without a key plays in the song's key; one whose song is gone is skipped;
        // the items play by their order number, not by their place in the list.
        store.cambiarDatos([](DatosIglesia& d) {
            for (ElementoItinerario& e : d.itinerario) {
                if (e.id == QLatin1String("i-3")) e.tono.clear();
                if (e.id == QLatin1String("i-4")) e.cancionID = QStringLiteral("no-existe");
                if (e.id == QLatin1String("i-9")) e.orden = 0.5;
            }
            return true;
        });
        QCOMPARE(texto(piezas(store, fecha)),
                 (QStringList{"c-camino G", "c-despierta A", "c-manantial E"}));

        // Another date of the series has no order of service: no stage opens.
        QSignalSpy escenario(&store, &Store::escenarioCambiado);
        const Instancia otra(fecha.evento, fecha.evento.inicio.addDays(7));
        QVERIFY(piezas(store, otra).isEmpty());
        abrirEscenario(store, otra, 0);
        QCOMPARE(escenario.size(), 0);

        abrirEscenario(store, fecha, 1);
        QCOMPARE(store.escenario()->titulo, QStringLiteral("Servicio dominical"));
        QCOMPARE(store.escenario()->inicio, 1);
        QCOMPARE(store.escenario()->piezas.size(), 3);
        const QString primero = store.escenario()->id;
        abrirEscenario(store, fecha, 99);
        QCOMPARE(store.escenario()->inicio, 2);
        QVERIFY(store.escenario()->id != primero); // every opening is new

        const Cancion gracia = *cancion(store, QStringLiteral("c-gracia"));
        abrirEscenario(store, gracia, QStringLiteral("Bb"));
        QCOMPARE(*store.escenario(),
                 (Escenario{store.escenario()->id,
                            QStringLiteral("Gracia sencilla"),
                            {{QStringLiteral("c-gracia"), QStringLiteral("Bb")}},
                            0}));
        QCOMPARE(store.escenario()->id, QStringLiteral("id-3")); // a new id each opening
    }

    void cargarClaude() {
        // The demo church keeps what it has and asks nobody.
        EntornoPrueba demo;
        Store store(DatosIglesia::ejemplo(domingo(), demo.zona()), demo.entorno());
        store.setClaude(AjustesClaude{QStringLiteral("abcd"), 2, std::nullopt});
        esperar(::cargarClaude(store));
        QCOMPARE(store.claude()->claveFin, QStringLiteral("abcd"));

        EntornoPrueba prueba;
        StoreVivo v(prueba);
        cargado(v);
        const AjustesClaude ajustes{QStringLiteral("wxyz"), 5, std::nullopt};
        v.falso->guionar("ajustesClaude", G{.valor = std::optional(ajustes)});
        esperar(::cargarClaude(*v.store));
        QCOMPARE(v.store->claude(), std::optional(ajustes));
        QCOMPARE(v.falso->registro(), QStringList{"ajustesClaude(ig-a)"});

        // A failure is silent: no settings, no error, no write counted.
        v.falso->guionar("ajustesClaude", G{.error = ServidorFalso::fallo("Sin red.")});
        esperar(::cargarClaude(*v.store));
        QVERIFY(!v.store->claude());
        QVERIFY(!v.store->error());
        QCOMPARE(v.store->enCamino(), 0);

        // Overlapping loads: the one that finishes last decides, whichever started first.
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("ajustesClaude",
                         G{.compuerta = compuerta, .valor = std::optional<AjustesClaude>()});
        v.falso->guionar("ajustesClaude", G{.valor = std::optional(ajustes)});
        auto lenta = ::cargarClaude(*v.store);
        esperar(::cargarClaude(*v.store));
        QCOMPARE(v.store->claude(), std::optional(ajustes));
        compuerta->abrir();
        esperar(std::move(lenta));
        QVERIFY(!v.store->claude());
    }

    void cargarClaudeDeOtraIglesiaNoQueda() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        cargado(v);
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("ajustesClaude",
                         G{.compuerta = compuerta,
                           .valor = std::optional(AjustesClaude{QStringLiteral("aaaa"), 1, {}})});
        auto tarea = ::cargarClaude(*v.store);
        esperar(v.store->elegirIglesia(QStringLiteral("ig-b")));
        QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-b"));
        compuerta->abrir();
        esperar(std::move(tarea));
        QVERIFY(!v.store->claude());
    }

    void cargarClaudeSobreviveAlStore() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        cargado(v);
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("ajustesClaude", G{.compuerta = compuerta});
        const std::weak_ptr<const void> testigo = v.falso->testigo();
        auto tarea = ::cargarClaude(*v.store);
        v.store.reset();
        // The gateway lives until the call ends; the finished load touches no dead store.
        QVERIFY(!testigo.expired());
        compuerta->abrir();
        esperar(std::move(tarea));
        QTRY_VERIFY(testigo.expired());
    }
};

QTEST_GUILESS_MAIN(PruebaCanciones)
#include "tst_canciones.moc"
