// A live store on the scripted gateway: start-up, choosing and loading a church, overlapping
// loads, photo links and signing out, with the exact backend calls of each.

#include "StoreVivo.h"

#include <QSignalSpy>
#include <QTest>

using G = ServidorFalso::Guion;

namespace {

// One load of ig-a as the fake server logs it. Tests compare it as an exact list, so an extra,
// missing or reordered call fails. A cold start puts "sesion()" in front of it, which makes four
// entries.
const QStringList kCargaDeA{"misIglesias()", "solicitudesPendientes(u1)", "cargar(ig-a, u1)"};

// A key that was never written gives an invalid QVariant and so nullopt, which keeps "nothing
// saved" apart from a saved empty string. Callers that use value_or(QString()) treat the two
// alike.
std::optional<QString> guardada(const EntornoPrueba& prueba) {
    const QVariant v = prueba.ajustes()->value(QStringLiteral("iglesia"));
    return v.isValid() ? std::optional(v.toString()) : std::nullopt;
}

} // namespace

// Each test builds its own environment and store, scripts the fake server, awaits store operations
// with esperar, and then checks the store's state together with the server's call log. Slots
// ending in _data supply rows, and Qt Test runs the slot of the same name once for each row.
// Overlaps are staged with a Compuerta: a scripted call waits at it until the test calls abrir, so
// the order in which operations finish is fixed by the test and not by timing.
class PruebaCarga : public QObject {
    Q_OBJECT

private slots:
    void arranqueSinSesion() {
        // Declared before the store that is built on it, so it is destroyed after that store.
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        // The fake server otherwise has u1 signed in, as the next test relies on. This has to be
        // cleared before arrancar asks for the session.
        v.falso->usuario.reset();
        QCOMPARE(v.store->fase(), Store::Fase::arrancando);
        QVERIFY(!v.store->esDemo());
        QVERIFY(v.store->datos().iglesia.id.isEmpty());
        QCOMPARE(v.store->datos().iglesia.zonaHoraria, QStringLiteral("America/Monterrey"));
        esperar(v.store->arrancar());
        QCOMPARE(v.store->fase(), Store::Fase::acceso);
        // With no session, start-up ends after the first question: no churches are listed and
        // nothing is loaded.
        QCOMPARE(v.falso->registro(), QStringList{"sesion()"});
        QVERIFY(!v.store->perfil());
    }

    void arranqueConSesionUnaVezPorStore() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        // The spies are attached before arrancar, so they count every signal of the start-up.
        QSignalSpy fase(v.store.get(), &Store::faseCambiada);
        QSignalSpy datos(v.store.get(), &Store::datosCambiados);
        esperar(v.store->arrancar());
        QCOMPARE(v.falso->registro(), QStringList{"sesion()"} + kCargaDeA);
        QCOMPARE(v.store->perfil(), QStringLiteral("u1"));
        QCOMPARE(v.store->fase(), Store::Fase::lista);
        // The phase goes from arrancando to lista in one step, and the data are announced once,
        // after the load. An intermediate phase or a second announcement would make these counts
        // 2.
        QCOMPARE(fase.size(), 1);
        QCOMPARE(datos.size(), 1);
        QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-a"));
        QCOMPARE(v.store->yo()->id, QStringLiteral("m-yo"));
        QCOMPARE(guardada(prueba), QStringLiteral("ig-a"));
        girar();
        QCOMPARE(v.notificaciones->activaciones, 1);
        QCOMPARE(v.notificaciones->store.data(), v.store.get());

        // A second window starts the same store: nothing is reloaded, no stack is emptied.
        v.store->ir(Destino::aPersona("m-otro"));
        esperar(v.store->arrancar());
        // Still the four calls of the first start: one for the session and three for the load.
        QCOMPARE(v.falso->registro().size(), 1 + kCargaDeA.size());
        // The person pushed above was placed in inicio, the current section, and must survive the
        // second start.
        QCOMPARE(v.store->ruta(Seccion::inicio).size(), 1);
    }

    // The user's churches, the pending requests, the saved and the requested church; then the
    // church loaded (empty: none, the phase becomes sinIglesia).
    void eleccionDeIglesia_data() {
        QTest::addColumn<QStringList>("pendientes");
        QTest::addColumn<QString>("guardada");
        QTest::addColumn<QString>("pedida");
        QTest::addColumn<QString>("elegida");
        QTest::newRow("sin nada: la primera") << QStringList() << ""
                                              << ""
                                              << "ig-a";
        QTest::newRow("la guardada") << QStringList() << "ig-b"
                                     << ""
                                     << "ig-b";
        QTest::newRow("la guardada ya no está") << QStringList() << "ig-x"
                                                << ""
                                                << "ig-a";
        QTest::newRow("la pedida") << QStringList() << "ig-a"
                                   << "ig-b"
                                   << "ig-b";
        // A requested church that is not in the list does not fall back to the saved one: ig-x is
        // requested and ig-b is saved, yet ig-a is loaded.
        QTest::newRow("pedida desconocida: la primera, no la guardada") << QStringList() << "ig-b"
                                                                        << "ig-x"
                                                                        << "ig-a";
        // ig-b is both saved and requested, but a pending church cannot be chosen either way, so
        // the first one that is not pending wins.
        QTest::newRow("pedida pendiente: la primera disponible") << QStringList{"ig-b"} << "ig-b"
                                                                 << "ig-b"
                                                                 << "ig-a";
        QTest::newRow("la primera pendiente") << QStringList{"ig-a"} << ""
                                              << ""
                                              << "ig-b";
        QTest::newRow("todas pendientes") << QStringList{"ig-b", "ig-a"} << "ig-a"
                                          << ""
                                          << "";
    }
    // Calls elegirIglesia directly, without arrancar, so that each row tests the choice alone. The
    // order of preference is the requested church, then the saved one if none was requested, then
    // the first that is not pending.
    void eleccionDeIglesia() {
        QFETCH(QStringList, pendientes);
        QFETCH(QString, guardada);
        QFETCH(QString, pedida);
        QFETCH(QString, elegida);
        EntornoPrueba prueba;
        // The key is written only when the row names a church, so the other rows run with no saved
        // value at all. It is in place before the store is built.
        if (!guardada.isEmpty()) prueba.ajustes()->setValue("iglesia", guardada);
        StoreVivo v(prueba);
        v.falso->pendientes = pendientes;
        // Takes the place of the session lookup in arrancar. Without a profile elegirIglesia would
        // do nothing.
        v.store->setPerfil(QStringLiteral("u1"));
        // An empty cell means that no church was requested, which is a different case from
        // requesting an unknown one.
        esperar(v.store->elegirIglesia(pedida.isEmpty() ? std::nullopt : std::optional(pedida)));
        // Pending churches stay in the list; they are only passed over when choosing. The size is
        // therefore 2 in every row, even when both are pending.
        QCOMPARE(v.store->iglesias().size(), 2);
        QCOMPARE(v.store->pendientes(), pendientes);
        if (elegida.isEmpty()) {
            QCOMPARE(v.store->fase(), Store::Fase::sinIglesia);
            QVERIFY(v.store->datos().iglesia.id.isEmpty());
            QVERIFY(v.falso->llamadas("cargar").isEmpty());
            // The :: is needed because the fetched column has the same name as the helper and
            // hides it. With no church to choose, the saved value must be left alone: ig-a stays
            // saved in the last row.
            QCOMPARE(::guardada(prueba).value_or(QString()), guardada);
        } else {
            QCOMPARE(v.store->fase(), Store::Fase::lista);
            QCOMPARE(v.store->datos().iglesia.id, elegida);
            QCOMPARE(::guardada(prueba), elegida);
            QCOMPARE(v.falso->llamadas("cargar"), QStringList{"cargar(" + elegida + ", u1)"});
        }
    }

    // elegirIglesia without a profile ends before its first server call, and the phase stays as it
    // was.
    void sinPerfilNadaCambia() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->elegirIglesia(QStringLiteral("ig-a")));
        QVERIFY(v.falso->registro().isEmpty());
        QCOMPARE(v.store->fase(), Store::Fase::arrancando);
    }

    // Which call fails, and whether the store is still starting.
    void fallosDeCarga_data() {
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<bool>("arrancando");
        // Shows when the choice is saved: after the lists have arrived but before the load has
        // succeeded. A failure in misIglesias or solicitudesPendientes leaves the old value, while
        // a failure in cargar leaves the new one.
        QTest::addColumn<QString>("guardadaTrasFallo");
        QTest::newRow("lista de iglesias al arrancar") << "misIglesias" << true << "";
        QTest::newRow("solicitudes al arrancar") << "solicitudesPendientes" << true << "";
        QTest::newRow("carga al arrancar") << "cargar" << true << "ig-a";
        QTest::newRow("lista de iglesias al cambiar") << "misIglesias" << false << "ig-a";
        // The saved and the shown church differ after this failure: ig-b is already saved while
        // ig-a stays on screen.
        QTest::newRow("carga al cambiar") << "cargar" << false << "ig-b";
    }
    void fallosDeCarga() {
        QFETCH(QString, operacion);
        QFETCH(bool, arrancando);
        QFETCH(QString, guardadaTrasFallo);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        // A normal start comes first and the failure is scripted after it, because otherwise the
        // start-up calls would meet the failure meant for the change of church.
        if (!arrancando) esperar(v.store->arrancar());
        // Puts one entry on the inicio stack, so that the check at the end can tell a kept stack
        // from an emptied one.
        v.store->ir(Destino::aPersona("m-otro"));
        v.falso->guionar(operacion, G{.error = ServidorFalso::fallo("Sin conexión.")});
        if (arrancando)
            esperar(v.store->arrancar());
        else
            esperar(v.store->elegirIglesia(QStringLiteral("ig-b")));
        QCOMPARE(v.store->error(), QStringLiteral("Sin conexión."));
        QCOMPARE(::guardada(prueba).value_or(QString()), guardadaTrasFallo);
        if (arrancando) {
            // A failed start has no earlier church to fall back on, so it ends in sinIglesia with
            // the error set and does not stay in arrancando.
            QCOMPARE(v.store->fase(), Store::Fase::sinIglesia);
            QVERIFY(v.store->datos().iglesia.id.isEmpty());
        } else {
            // The church shown stays, with its stacks and its feed.
            QCOMPARE(v.store->fase(), Store::Fase::lista);
            QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-a"));
            QCOMPARE(v.store->ruta(Seccion::inicio).size(), 1);
        }
    }

    void cambiarDeIglesiaVaciaLasPilasYRenuevaLaEscucha() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        // A section other than inicio is picked so that the last check can show that changing
        // church keeps the section while dropping the stacks.
        v.store->setSeccion(Seccion::equipos);
        v.store->ir(Destino::aEquipo("e"));
        v.falso->limpiarRegistro();
        QSignalSpy rutas(v.store.get(), &Store::rutasCambiadas);
        esperar(v.store->elegirIglesia(QStringLiteral("ig-b")));
        QCOMPARE(v.falso->registro(),
                 QStringList({"misIglesias()", "solicitudesPendientes(u1)", "cargar(ig-b, u1)"}));
        QVERIFY(v.store->rutas().empty());
        // Emptying the stacks is announced once for the whole change.
        QCOMPARE(rutas.size(), 1);
        QCOMPARE(v.store->seccion(), Seccion::equipos);
    }

    // A slow load of a church that is no longer chosen never lands, and what is saved, shown
    // and listened to names the church chosen last.
    // The call of the first choice that is held until the second one has ended, and whether
    // the first choice got as far as loading and subscribing.
    void cargasSolapadas_data() {
        QTest::addColumn<QString>("retenida");
        QTest::addColumn<bool>("cargoA");
        QTest::newRow("lista de iglesias") << "misIglesias" << false;
        QTest::newRow("solicitudes") << "solicitudesPendientes" << false;
        QTest::newRow("carga") << "cargar" << true;
    }
    void cargasSolapadas() {
        QFETCH(QString, retenida);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.store->setPerfil(QStringLiteral("u1"));
        auto compuerta = std::make_shared<Compuerta>();
        // A script entry serves a single call. The first choice takes this one and waits, and the
        // second choice makes the same call without being held.
        v.falso->guionar(retenida, G{.compuerta = compuerta});
        auto lenta = v.store->elegirIglesia(QStringLiteral("ig-a"));
        // The held call must have been made before the second choice starts. Otherwise the second
        // choice could take the gate, and awaiting it would never end because the gate is opened
        // only afterwards.
        QTRY_VERIFY(!v.falso->llamadas(retenida).isEmpty());
        esperar(v.store->elegirIglesia(QStringLiteral("ig-b")));
        QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-b"));
        // Only now can the first choice go on, with ig-b already loaded. The checks after it is
        // awaited are the ones that would catch a late overwrite.
        compuerta->abrir();
        esperar(std::move(lenta));
        QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-b"));
        QCOMPARE(guardada(prueba), QStringLiteral("ig-b"));
        QCOMPARE(v.store->fase(), Store::Fase::lista);
        // The log tells how far the first choice got. Held at either list it finds itself replaced
        // and never asks for ig-a's data; held at cargar, the request was already logged.
        QTEST(v.falso->registro().contains("cargar(ig-a, u1)"), "cargoA");
        // A reload now reloads the church chosen last.
        v.falso->limpiarRegistro();
        // A scheduled reload returns nothing to await, so the log is polled. It consists of cargar
        // alone, without listing the churches again.
        v.store->programarRecarga();
        QTRY_COMPARE(v.falso->registro(), QStringList{"cargar(ig-b, u1)"});
    }

    void cargaQueTerminaTrasCerrarSesion() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        // A reload and a change of church, both waiting for their load.
        auto compuerta = std::make_shared<Compuerta>();
        // Two entries for two loads, both behind the same gate, so a single abrir releases the
        // reload and the change together.
        v.falso->guionar("cargar", G{.compuerta = compuerta});
        v.falso->guionar("cargar", G{.compuerta = compuerta});
        v.falso->limpiarRegistro();
        auto recarga = v.store->refrescar();
        auto cambio = v.store->elegirIglesia(QStringLiteral("ig-b"));
        // Both loads must be under way before signing out. The log was cleared above, so the load
        // made by arrancar is not counted.
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 2);
        esperar(v.store->cerrarSesion());
        compuerta->abrir();
        esperar(std::move(cambio));
        esperar(std::move(recarga));
        // Neither late result may bring data back or move the phase away from acceso once the user
        // has signed out.
        QVERIFY(v.store->datos().iglesia.id.isEmpty());
        QVERIFY(v.store->datos().miembros.isEmpty());
        QCOMPARE(v.store->fase(), Store::Fase::acceso);
    }

    void recargaDeOtraIglesiaNoLlega() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("cargar", G{.compuerta = compuerta});
        v.falso->limpiarRegistro();
        auto recarga = v.store->refrescar();
        // Checked without polling: refrescar reaches cargar before it returns. This also
        // guarantees that the reload, and not the change of church below, has taken the gate.
        QCOMPARE(v.falso->llamadas("cargar").size(), 1);
        esperar(v.store->elegirIglesia(QStringLiteral("ig-b")));
        // The reload of ig-a ends after ig-b is in place, so its data must be dropped.
        compuerta->abrir();
        esperar(std::move(recarga));
        QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-b"));
    }

    void cerrarSesion() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.notificaciones->token_ = QStringLiteral("abc123");
        esperar(v.store->arrancar());
        // Set after the start, so a second elegirIglesia is needed for the store to fetch it. ig-z
        // is not one of the listed churches, so ig-a can still be chosen.
        v.falso->pendientes = {QStringLiteral("ig-z")};
        esperar(v.store->elegirIglesia(QStringLiteral("ig-a")));
        // Gives the sign-out something to clear: an entry on a stack and a section other than
        // inicio.
        v.store->ir(Destino::aPersona("m-otro"), Seccion::personas);
        v.store->setError(QStringLiteral("error"));
        v.store->setNota(QStringLiteral("nota"));
        v.store->setHojaInicial(QStringLiteral("evento"));
        v.store->setEscenario(Escenario{"x", "Canto", {{"c", "G"}}, 0});
        v.falso->limpiarRegistro();

        esperar(v.store->cerrarSesion());
        QCOMPARE(v.falso->registro(), QStringList({"cerrarSesion()"}));
        QVERIFY(!v.store->perfil());
        QVERIFY(v.store->iglesias().isEmpty());
        QVERIFY(v.store->rutas().empty());
        QCOMPARE(v.store->seccion(), Seccion::inicio);
        QVERIFY(v.store->datos().iglesia.id.isEmpty());
        QVERIFY(!v.store->yo());
        QCOMPARE(v.store->fase(), Store::Fase::acceso);
        QVERIFY(!v.store->escenario());
        // Left as they were.
        QCOMPARE(v.store->pendientes(), QStringList{"ig-z"});
        QCOMPARE(v.store->error(), QStringLiteral("error"));
        QCOMPARE(v.store->nota(), QStringLiteral("nota"));
        QCOMPARE(v.store->hojaInicial(), QStringLiteral("evento"));
        // The saved church outlives the session, so a later choice that requests no church can
        // still start from it.
        QCOMPARE(guardada(prueba), QStringLiteral("ig-a"));

        // Without a token the device is not removed.
        v.notificaciones->token_.reset();
        v.falso->limpiarRegistro();
        // The store is already signed out here, and a second sign-out still makes its server call.
        esperar(v.store->cerrarSesion());
        QCOMPARE(v.falso->registro(), QStringList{"cerrarSesion()"});
    }

    void cerrarSesionEnDemo() {
        EntornoPrueba prueba;
        // Built from sample data instead of a server object, so starting goes to lista with no
        // session to look up. Signing out must still empty the data and end in acceso.
        Store store(DatosIglesia::ejemplo(QDateTime::currentDateTimeUtc(), prueba.zona()),
                    prueba.entorno());
        esperar(store.arrancar());
        QCOMPARE(store.fase(), Store::Fase::lista);
        esperar(store.cerrarSesion());
        QCOMPARE(store.fase(), Store::Fase::acceso);
        QVERIFY(store.datos().miembros.isEmpty());
    }

    void sinPushEnLinux() {
        NotificacionesSinPush linux;
        QVERIFY(!linux.token());
        EntornoPrueba prueba;
        Store store(Store::iglesiaVacia(), prueba.entorno());
        // There is no token to obtain, yet activating still records which store it was given.
        esperar(linux.activar(&store));
        QCOMPARE(linux.store().data(), &store);

        // The live store's default: no device to remove at sign-out.
        auto servidor = std::make_unique<ServidorFalso>();
        // The store takes ownership of the server below. This plain pointer is kept so the test
        // can still reach the server, and it is valid only while that store lives.
        ServidorFalso* falso = servidor.get();
        falso->usuario = QStringLiteral("u1");
        // Built without the StoreVivo fixture, and so without the notifications object the other
        // tests reach through it.
        Store vivo(std::move(servidor), prueba.entorno());
        esperar(vivo.arrancar());
        falso->limpiarRegistro();
        esperar(vivo.cerrarSesion());
        QCOMPARE(falso->registro(), QStringList{"cerrarSesion()"});
    }
};

QTEST_GUILESS_MAIN(PruebaCarga)
#include "tst_store_carga.moc"
