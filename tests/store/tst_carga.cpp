// A live store on the scripted gateway: start-up, choosing and loading a church, overlapping
// loads, photo links and signing out, with the exact backend calls of each.

#include "PoolRetenido.h"
#include "StoreVivo.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Navegacion.h"

#include <QSignalSpy>
#include <QTest>

using G = ServidorFalso::Guion;

namespace {

const QStringList kCargaDeA{"misIglesias()", "solicitudesPendientes(u1)", "cargar(ig-a, u1)",
                            "enlaces(ig-a/fotos/m-yo.jpg)", "escuchar(ig-a)"};

std::optional<QString> guardada(const EntornoPrueba& prueba) {
    const QVariant v = prueba.ajustes()->value(QStringLiteral("iglesia"));
    return v.isValid() ? std::optional(v.toString()) : std::nullopt;
}

// The backend's copy of a church, renamed: a reload that lands shows the new name.
void renombrar(StoreVivo& v, const QString& iglesia, const QString& nombre) {
    DatosIglesia d = StoreVivo::iglesia(iglesia);
    d.iglesia.nombre = nombre;
    v.falso->datosDe.insert(iglesia, d);
}

// Only the feed of the church shown listens, and a change it reports reloads that church
// once, for good.
void soloEscucha(StoreVivo& v, const QString& iglesia) {
    QCOMPARE(v.store->datos().iglesia.id, iglesia);
    QCOMPARE(v.falso->iglesiasEscuchadas(), QStringList{iglesia});
    renombrar(v, iglesia, QStringLiteral("Tras el aviso"));
    v.falso->limpiarRegistro();
    v.falso->reportarCambio();
    QTRY_COMPARE(v.falso->registro(), QStringList{"cargar(" + iglesia + ", u1)"});
    QTRY_COMPARE(v.store->datos().iglesia.nombre, QStringLiteral("Tras el aviso"));
    girar(500);
    QCOMPARE(v.falso->registro(), QStringList{"cargar(" + iglesia + ", u1)"});
}

void soloEscuchaB(StoreVivo& v) {
    soloEscucha(v, QStringLiteral("ig-b"));
}

} // namespace

class PruebaCarga : public QObject {
    Q_OBJECT

private slots:
    void arranqueSinSesion() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.falso->usuario.reset();
        QCOMPARE(v.store->fase(), Store::Fase::arrancando);
        QVERIFY(!v.store->esDemo());
        QVERIFY(v.store->datos().iglesia.id.isEmpty());
        QCOMPARE(v.store->datos().iglesia.zonaHoraria, QStringLiteral("America/Monterrey"));
        esperar(v.store->arrancar());
        QCOMPARE(v.store->fase(), Store::Fase::acceso);
        QCOMPARE(v.falso->registro(), QStringList{"sesion()"});
        QVERIFY(!v.store->perfil());
    }

    void arranqueConSesionUnaVezPorStore() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        QSignalSpy fase(v.store.get(), &Store::faseCambiada);
        QSignalSpy datos(v.store.get(), &Store::datosCambiados);
        esperar(v.store->arrancar());
        QCOMPARE(v.falso->registro(), QStringList{"sesion()"} + kCargaDeA);
        QCOMPARE(v.store->perfil(), QStringLiteral("u1"));
        QCOMPARE(v.store->fase(), Store::Fase::lista);
        QCOMPARE(fase.size(), 1);
        QCOMPARE(datos.size(), 1);
        QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-a"));
        QCOMPARE(yo(*v.store)->id, QStringLiteral("m-yo"));
        QCOMPARE(guardada(prueba), QStringLiteral("ig-a"));
        QCOMPARE(v.falso->suscripcionesActivas(), 1);
        QVERIFY(v.store->escucha() && v.store->escucha()->activa());
        QCOMPARE(v.store->fotos().keys(), QStringList{"ig-a/fotos/m-yo.jpg"});
        girar();
        QCOMPARE(v.notificaciones->activaciones, 1);
        QCOMPARE(v.notificaciones->store.data(), v.store.get());

        // A second window starts the same store: nothing is reloaded, no stack is emptied.
        ir(*v.store, Destino::aPersona("m-otro"));
        esperar(v.store->arrancar());
        QCOMPARE(v.falso->registro().size(), 1 + kCargaDeA.size());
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
        QTest::newRow("pedida desconocida: la primera, no la guardada") << QStringList() << "ig-b"
                                                                        << "ig-x"
                                                                        << "ig-a";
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
    void eleccionDeIglesia() {
        QFETCH(QStringList, pendientes);
        QFETCH(QString, guardada);
        QFETCH(QString, pedida);
        QFETCH(QString, elegida);
        EntornoPrueba prueba;
        if (!guardada.isEmpty()) prueba.ajustes()->setValue("iglesia", guardada);
        StoreVivo v(prueba);
        v.falso->pendientes = pendientes;
        v.store->setPerfil(QStringLiteral("u1"));
        esperar(v.store->elegirIglesia(pedida.isEmpty() ? std::nullopt : std::optional(pedida)));
        QCOMPARE(v.store->iglesias().size(), 2);
        QCOMPARE(v.store->pendientes(), pendientes);
        if (elegida.isEmpty()) {
            QCOMPARE(v.store->fase(), Store::Fase::sinIglesia);
            QVERIFY(v.store->datos().iglesia.id.isEmpty());
            QVERIFY(v.falso->llamadas("cargar").isEmpty());
            QCOMPARE(::guardada(prueba).value_or(QString()), guardada);
            QCOMPARE(v.falso->suscripcionesActivas(), 0);
            QVERIFY(!v.store->escucha());
        } else {
            QCOMPARE(v.store->fase(), Store::Fase::lista);
            QCOMPARE(v.store->datos().iglesia.id, elegida);
            QCOMPARE(::guardada(prueba), elegida);
            QCOMPARE(v.falso->llamadas("cargar"), QStringList{"cargar(" + elegida + ", u1)"});
            QCOMPARE(v.falso->llamadas("escuchar"), QStringList{"escuchar(" + elegida + ")"});
        }
    }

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
        QTest::addColumn<QString>("guardadaTrasFallo");
        QTest::newRow("lista de iglesias al arrancar") << "misIglesias" << true << "";
        QTest::newRow("solicitudes al arrancar") << "solicitudesPendientes" << true << "";
        QTest::newRow("carga al arrancar") << "cargar" << true << "ig-a";
        QTest::newRow("lista de iglesias al cambiar") << "misIglesias" << false << "ig-a";
        QTest::newRow("carga al cambiar") << "cargar" << false << "ig-b";
    }
    void fallosDeCarga() {
        QFETCH(QString, operacion);
        QFETCH(bool, arrancando);
        QFETCH(QString, guardadaTrasFallo);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        if (!arrancando) esperar(v.store->arrancar());
        Suscripcion* escucha = v.store->escucha();
        ir(*v.store, Destino::aPersona("m-otro"));
        v.falso->guionar(operacion, G{.error = ServidorFalso::fallo("Sin conexión.")});
        if (arrancando)
            esperar(v.store->arrancar());
        else
            esperar(v.store->elegirIglesia(QStringLiteral("ig-b")));
        QCOMPARE(v.store->error(), QStringLiteral("Sin conexión."));
        QCOMPARE(::guardada(prueba).value_or(QString()), guardadaTrasFallo);
        if (arrancando) {
            QCOMPARE(v.store->fase(), Store::Fase::sinIglesia);
            QVERIFY(v.store->datos().iglesia.id.isEmpty());
        } else {
            // The church shown stays, with its stacks and its feed, and its reloads land.
            QCOMPARE(v.store->fase(), Store::Fase::lista);
            QCOMPARE(v.store->ruta(Seccion::inicio).size(), 1);
            QCOMPARE(v.store->escucha(), escucha);
            soloEscucha(v, QStringLiteral("ig-a"));
        }
    }

    void cambiarDeIglesiaVaciaLasPilasYRenuevaLaEscucha() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        v.store->setSeccion(Seccion::equipos);
        ir(*v.store, Destino::aEquipo("e"));
        v.falso->limpiarRegistro();
        const QPointer<Suscripcion> vieja = v.store->escucha();
        QSignalSpy rutas(v.store.get(), &Store::rutasCambiadas);
        esperar(v.store->elegirIglesia(QStringLiteral("ig-b")));
        QCOMPARE(v.falso->registro(),
                 QStringList({"misIglesias()", "solicitudesPendientes(u1)", "cargar(ig-b, u1)",
                              "enlaces(ig-b/fotos/m-yo.jpg)", "escuchar(ig-b)"}));
        QVERIFY(v.store->rutas().empty());
        QCOMPARE(rutas.size(), 1);
        QCOMPARE(v.store->seccion(), Seccion::equipos);
        // The old church's feed is left; only the new one listens.
        QVERIFY(!vieja);
        QCOMPARE(v.falso->suscripcionesActivas(), 1);
        QCOMPARE(v.store->fotos().size(), 2);
    }

    // A slow load of a church that is no longer chosen never lands, and what is saved, shown
    // and listened to names the church chosen last.
    // The call of the first choice that is held until the second one has ended, and whether
    // the first choice got as far as loading and subscribing.
    void cargasSolapadas_data() {
        QTest::addColumn<QString>("retenida");
        QTest::addColumn<bool>("cargoA");
        QTest::addColumn<bool>("escuchoA");
        QTest::newRow("lista de iglesias") << "misIglesias" << false << false;
        QTest::newRow("solicitudes") << "solicitudesPendientes" << false << false;
        QTest::newRow("carga") << "cargar" << true << false;
        QTest::newRow("enlaces de fotos") << "enlaces" << true << false;
        QTest::newRow("suscripción") << "escuchar" << true << true;
    }
    void cargasSolapadas() {
        QFETCH(QString, retenida);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.store->setPerfil(QStringLiteral("u1"));
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar(retenida, G{.compuerta = compuerta});
        auto lenta = v.store->elegirIglesia(QStringLiteral("ig-a"));
        QTRY_VERIFY(!v.falso->llamadas(retenida).isEmpty());
        esperar(v.store->elegirIglesia(QStringLiteral("ig-b")));
        QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-b"));
        compuerta->abrir();
        esperar(std::move(lenta));
        QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-b"));
        QCOMPARE(guardada(prueba), QStringLiteral("ig-b"));
        QCOMPARE(v.store->fase(), Store::Fase::lista);
        QTEST(v.falso->registro().contains("cargar(ig-a, u1)"), "cargoA");
        QTEST(v.falso->registro().contains("escuchar(ig-a)"), "escuchoA");
        // The one feed left is the chosen church's, and its reports reload that church.
        soloEscuchaB(v);
    }

    // A choice still subscribing when a newer one fails: the church shown keeps a feed.
    void eleccionQueFallaMientrasOtraSeSuscribe() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("escuchar", G{.compuerta = compuerta});
        auto haciaB = v.store->elegirIglesia(QStringLiteral("ig-b"));
        QTRY_COMPARE(v.falso->llamadas("escuchar").size(), 2);
        v.falso->guionar("cargar", G{.error = ServidorFalso::fallo("Sin conexión.")});
        esperar(v.store->elegirIglesia(QStringLiteral("ig-a")));
        QCOMPARE(v.store->error(), QStringLiteral("Sin conexión."));
        compuerta->abrir();
        esperar(std::move(haciaB));
        QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-b"));
        soloEscuchaB(v);
    }

    // The church already loaded is chosen again (the no-church screen after "Unirme a otra
    // iglesia…"), and a reload that started during its load lands first: the newer data stay,
    // and the choice still ends as a choice does.
    void elegirLaMismaMientrasLlegaUnaRecarga() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        ir(*v.store, Destino::aPersona("m-otro"));
        v.store->setFase(Store::Fase::sinIglesia);
        auto compuerta = std::make_shared<Compuerta>();
        DatosIglesia vieja = StoreVivo::iglesia("ig-a");
        vieja.iglesia.nombre = QStringLiteral("Vieja");
        v.falso->guionar("cargar", G{.compuerta = compuerta, .valor = vieja});
        renombrar(v, "ig-a", QStringLiteral("Nueva"));
        v.falso->limpiarRegistro();
        auto eleccion = v.store->elegirIglesia(std::nullopt);
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
        esperar(v.store->refrescar());
        QCOMPARE(v.store->datos().iglesia.nombre, QStringLiteral("Nueva"));
        QSignalSpy datos(v.store.get(), &Store::datosCambiados);
        compuerta->abrir();
        esperar(std::move(eleccion));
        QCOMPARE(v.store->datos().iglesia.nombre, QStringLiteral("Nueva"));
        QCOMPARE(datos.size(), 0);
        QCOMPARE(v.store->fase(), Store::Fase::lista);
        QVERIFY(v.store->rutas().empty());
        QCOMPARE(v.falso->llamadas("escuchar"), QStringList{"escuchar(ig-a)"});
        soloEscucha(v, QStringLiteral("ig-a"));
    }

    // A choice whose data landed gives up (a newer one started) while it fetches photo links;
    // then the newer one fails, or the user signs out. The feed follows the data shown.
    void eleccionAdelantadaTrasSuCarga_data() {
        QTest::addColumn<bool>("cierraSesion");
        QTest::newRow("la nueva elección falla") << false;
        QTest::newRow("se cierra la sesión") << true;
    }
    void eleccionAdelantadaTrasSuCarga() {
        QFETCH(bool, cierraSesion);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("enlaces", G{.compuerta = compuerta});
        v.falso->limpiarRegistro();
        auto haciaB = v.store->elegirIglesia(QStringLiteral("ig-b"));
        QTRY_COMPARE(v.falso->llamadas("enlaces").size(), 1);
        QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-b"));
        if (cierraSesion) {
            esperar(v.store->cerrarSesion());
        } else {
            v.falso->guionar("cargar", G{.error = ServidorFalso::fallo("Sin conexión.")});
            esperar(v.store->elegirIglesia(QStringLiteral("ig-a")));
            QCOMPARE(v.store->error(), QStringLiteral("Sin conexión."));
        }
        compuerta->abrir();
        esperar(std::move(haciaB));
        if (cierraSesion) {
            QVERIFY(v.store->datos().iglesia.id.isEmpty());
            QVERIFY(v.falso->llamadas("escuchar").isEmpty());
            QCOMPARE(v.falso->suscripcionesActivas(), 0);
            QVERIFY(!v.store->escucha());
        } else {
            soloEscuchaB(v);
        }
    }

    // Screens hear of the data only when a load brings a real change.
    void cargaIgualNoAvisa() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        QSignalSpy datos(v.store.get(), &Store::datosCambiados);
        esperar(v.store->refrescar());
        QCOMPARE(datos.size(), 0);
        renombrar(v, "ig-a", QStringLiteral("Renombrada"));
        esperar(v.store->refrescar());
        QCOMPARE(datos.size(), 1);
        QCOMPARE(v.store->datos().iglesia.nombre, QStringLiteral("Renombrada"));
        // The church shown chosen again, unchanged: its stacks are emptied, the data stay.
        ir(*v.store, Destino::aPersona("m-otro"));
        QSignalSpy rutas(v.store.get(), &Store::rutasCambiadas);
        esperar(v.store->elegirIglesia(QStringLiteral("ig-a")));
        QCOMPARE(datos.size(), 1);
        QCOMPARE(rutas.size(), 1);
        QVERIFY(v.store->rutas().empty());
    }

    // A reload compares its data with the ones shown off the GUI thread; a local change made
    // meanwhile keeps them from landing over it, and the next reload tells the screens about
    // the change back to the backend's copy, once.
    void cambioLocalDuranteLaComparacion() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        const QString nombre = v.store->datos().iglesia.nombre;
        QSignalSpy datos(v.store.get(), &Store::datosCambiados);

        // No comparison can end until the pool is let go.
        PoolRetenido pool;
        v.falso->limpiarRegistro();
        auto recarga = v.store->refrescar();
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
        girar();
        v.store->cambiarDatos([](DatosIglesia& d) {
            d.iglesia.nombre = QStringLiteral("Solo aquí");
            return true;
        });
        QCOMPARE(datos.size(), 1);
        pool.soltar();
        esperar(std::move(recarga));
        QCOMPARE(v.store->datos().iglesia.nombre, QStringLiteral("Solo aquí"));
        QCOMPARE(datos.size(), 1);
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 2);
        QTRY_COMPARE(v.store->datos().iglesia.nombre, nombre);
        QCOMPARE(datos.size(), 2);
    }

    void cargaQueTerminaTrasCerrarSesion() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        // A reload and a change of church, both waiting for their load.
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("cargar", G{.compuerta = compuerta});
        v.falso->guionar("cargar", G{.compuerta = compuerta});
        v.falso->limpiarRegistro();
        auto recarga = v.store->refrescar();
        auto cambio = v.store->elegirIglesia(QStringLiteral("ig-b"));
        QTRY_COMPARE(v.falso->llamadas("cargar").size(), 2);
        esperar(v.store->cerrarSesion());
        compuerta->abrir();
        esperar(std::move(cambio));
        esperar(std::move(recarga));
        QVERIFY(v.store->datos().iglesia.id.isEmpty());
        QVERIFY(v.store->datos().miembros.isEmpty());
        QCOMPARE(v.store->fase(), Store::Fase::acceso);
        QCOMPARE(v.falso->suscripcionesActivas(), 0);
    }

    void recargaDeOtraIglesiaNoLlega() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("cargar", G{.compuerta = compuerta});
        v.falso->limpiarRegistro();
        auto recarga = v.store->refrescar();
        QCOMPARE(v.falso->llamadas("cargar").size(), 1);
        esperar(v.store->elegirIglesia(QStringLiteral("ig-b")));
        compuerta->abrir();
        esperar(std::move(recarga));
        QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-b"));
    }

    void cerrarSesion() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.notificaciones->token_ = QStringLiteral("abc123");
        esperar(v.store->arrancar());
        v.falso->pendientes = {QStringLiteral("ig-z")};
        esperar(v.store->elegirIglesia(QStringLiteral("ig-a")));
        ir(*v.store, Destino::aPersona("m-otro"), Seccion::personas);
        v.store->setError(QStringLiteral("error"));
        v.store->setNota(QStringLiteral("nota"));
        v.store->setHojaInicial(QStringLiteral("evento"));
        v.store->setEscenario(Escenario{"x", "Canto", {{"c", "G"}}, 0});
        v.store->setClaude(AjustesClaude{"abcd", 3, std::nullopt});
        v.falso->limpiarRegistro();
        QSignalSpy claude(v.store.get(), &Store::claudeCambiado);

        esperar(v.store->cerrarSesion());
        QCOMPARE(v.falso->registro(), QStringList({"quitarDispositivo(abc123)", "cerrarSesion()"}));
        QCOMPARE(v.falso->suscripcionesActivas(), 0);
        QVERIFY(!v.store->escucha());
        QVERIFY(!v.store->claude());
        QCOMPARE(claude.size(), 1);
        QVERIFY(!v.store->perfil());
        QVERIFY(v.store->iglesias().isEmpty());
        QVERIFY(v.store->rutas().empty());
        QCOMPARE(v.store->seccion(), Seccion::inicio);
        QVERIFY(v.store->datos().iglesia.id.isEmpty());
        QVERIFY(!yo(*v.store));
        QCOMPARE(v.store->fase(), Store::Fase::acceso);
        QVERIFY(!v.store->escenario());
        // Left as they were.
        QCOMPARE(v.store->pendientes(), QStringList{"ig-z"});
        QCOMPARE(v.store->fotos().keys(), QStringList{"ig-a/fotos/m-yo.jpg"});
        QCOMPARE(v.store->error(), QStringLiteral("error"));
        QCOMPARE(v.store->nota(), QStringLiteral("nota"));
        QCOMPARE(v.store->hojaInicial(), QStringLiteral("evento"));
        QCOMPARE(guardada(prueba), QStringLiteral("ig-a"));
        // A change reported after the sign-out reaches nobody.
        v.falso->reportarCambio();
        girar(600);
        QVERIFY(v.falso->llamadas("cargar").isEmpty());

        // Without a token the device is not removed; the empty church stays as it was.
        v.notificaciones->token_.reset();
        v.falso->limpiarRegistro();
        QSignalSpy datos(v.store.get(), &Store::datosCambiados);
        esperar(v.store->cerrarSesion());
        QCOMPARE(v.falso->registro(), QStringList{"cerrarSesion()"});
        QCOMPARE(datos.size(), 0);
    }

    void cerrarSesionEnDemo() {
        EntornoPrueba prueba;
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
        esperar(linux.activar(&store));
        QCOMPARE(linux.store().data(), &store);

        // The live store's default: no device to remove at sign-out.
        auto servidor = std::make_unique<ServidorFalso>();
        ServidorFalso* falso = servidor.get();
        falso->usuario = QStringLiteral("u1");
        Store vivo(std::move(servidor), prueba.entorno());
        esperar(vivo.arrancar());
        falso->limpiarRegistro();
        esperar(vivo.cerrarSesion());
        QCOMPARE(falso->registro(), QStringList{"cerrarSesion()"});
    }

    void enlacesDeFotos() {
        EntornoPrueba prueba;
        const QDateTime t0(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        prueba.fijarReloj(t0);
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        const QString mia = QStringLiteral("ig-a/fotos/m-yo.jpg");
        const QString suya = QStringLiteral("ig-a/fotos/m-otro.jpg");
        const QUrl primera = v.store->fotos().value(mia);
        QVERIFY(primera.isValid());

        // Another member's new photo, an hour later: only that path is asked for.
        DatosIglesia d = StoreVivo::iglesia("ig-a");
        d.miembros[1].fotoRuta = suya;
        v.falso->datosDe.insert("ig-a", d);
        prueba.fijarReloj(t0.addSecs(3600));
        v.falso->limpiarRegistro();
        esperar(v.store->refrescar());
        QCOMPARE(v.falso->registro(), QStringList({"cargar(ig-a, u1)", "enlaces(" + suya + ")"}));
        QCOMPARE(v.store->fotos().value(mia), primera);
        QCOMPARE(v.store->fotoPedida(mia), t0);
        QCOMPARE(v.store->fotoPedida(suya), t0.addSecs(3600));

        // A failure gives no links: the old ones stay, and the next call asks again.
        prueba.fijarReloj(t0.addDays(2));
        v.falso->guionar("enlaces", G{.valor = QMap<QString, QUrl>()});
        const QMap<QString, QUrl> antes = v.store->fotos();
        QSignalSpy fotos(v.store.get(), &Store::fotosCambiadas);
        esperar(v.store->cargarFotos());
        QCOMPARE(v.store->fotos(), antes);
        QCOMPARE(fotos.size(), 0);
        v.falso->limpiarRegistro();
        esperar(v.store->cargarFotos());
        QCOMPARE(v.falso->registro(), QStringList{"enlaces(" + mia + ", " + suya + ")"});
        QCOMPARE(fotos.size(), 1);
        QCOMPARE(v.store->fotoPedida(mia), t0.addDays(2));
    }

    // Links last a day: minutes after they were fetched, and whether a reload asks again.
    void enlacesDeFotosCaducan_data() {
        QTest::addColumn<int>("minutos");
        QTest::addColumn<bool>("pide");
        QTest::newRow("al momento") << 0 << false;
        QTest::newRow("22 h 59 min") << 22 * 60 + 59 << false;
        QTest::newRow("23 h") << 23 * 60 << true;
        QTest::newRow("tres días") << 3 * 24 * 60 << true;
    }
    void enlacesDeFotosCaducan() {
        QFETCH(int, minutos);
        QFETCH(bool, pide);
        EntornoPrueba prueba;
        const QDateTime t0(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        prueba.fijarReloj(t0);
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        const QString mia = QStringLiteral("ig-a/fotos/m-yo.jpg");
        const QUrl primera = v.store->fotos().value(mia);
        const QDateTime luego = t0.addSecs(minutos * 60);
        prueba.fijarReloj(luego);
        v.falso->limpiarRegistro();
        QSignalSpy fotos(v.store.get(), &Store::fotosCambiadas);
        esperar(v.store->refrescar());
        QCOMPARE(v.falso->llamadas("enlaces"),
                 pide ? QStringList{"enlaces(" + mia + ")"} : QStringList());
        QCOMPARE(v.store->fotos().value(mia) != primera, pide);
        QCOMPARE(fotos.size(), pide ? 1 : 0);
        QCOMPARE(v.store->fotoPedida(mia), pide ? luego : t0);
    }
};

QTEST_GUILESS_MAIN(PruebaCarga)
#include "tst_carga.moc"
