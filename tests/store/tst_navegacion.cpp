// Sections, navigation targets and the store's navigation stacks.

#include "EntornoPrueba.h"

#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"

#include <QSignalSpy>
#include <QTest>

// The macro makes the type storable in a QVariant, which addColumn and QFETCH rely on in the
// data-driven tests below. It has to stand at global scope, ahead of those uses.
Q_DECLARE_METATYPE(Seccion)
Q_DECLARE_METATYPE(Destino)

class PruebaNavegacion : public QObject {
    Q_OBJECT

    Instancia domingo(const QString& titulo = QStringLiteral("Servicio")) const {
        Evento e(QStringLiteral("ev-1"), QStringLiteral("ig"), titulo, Evento::Tipo::servicio,
                 QDateTime(QDate(2026, 3, 1), QTime(17, 0), Qt::UTC), std::nullopt, {},
                 Evento::Estado::publicado, Repeticion::semanal, {});
        // The instance takes the event's own start, 1 March 2026 at 17:00 UTC, as its date, so two
        // calls with the same title describe the same occurrence.
        return Instancia(e, e.inicio);
    }

private slots:
    void secciones_data() {
        QTest::addColumn<Seccion>("seccion");
        QTest::addColumn<QString>("crudo");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("simbolo");
        QTest::newRow("inicio") << Seccion::inicio << "inicio"
                                << "Inicio"
                                << "house";
        QTest::newRow("eventos") << Seccion::eventos << "eventos"
                                 << "Eventos"
                                 << "calendar.badge.clock";
        QTest::newRow("calendario") << Seccion::calendario << "calendario"
                                    << "Calendario"
                                    << "calendar";
        QTest::newRow("canciones") << Seccion::canciones << "canciones"
                                   << "Canciones"
                                   << "music.note.list";
        QTest::newRow("equipos") << Seccion::equipos << "equipos"
                                 << "Equipos"
                                 << "person.3";
        QTest::newRow("personas") << Seccion::personas << "personas"
                                  << "Personas"
                                  << "person.crop.circle";
    }
    void secciones() {
        QFETCH(Seccion, seccion);
        QFETCH(QString, crudo);
        QFETCH(QString, nombre);
        QFETCH(QString, simbolo);
        // The leading :: is needed: the fetched local strings carry the same names as the free
        // functions and would hide them.
        QCOMPARE(::crudo(seccion), crudo);
        QCOMPARE(::nombre(seccion), nombre);
        QCOMPARE(::simbolo(seccion), simbolo);
        // Closes the round trip: the raw text just produced must parse back to the same section.
        QCOMPARE(desdeCrudo<Seccion>(crudo), seccion);
        // Dereferencing the optional is sound here because a failed comparison above has already
        // returned from the test.
        QCOMPARE(qHash(seccion), qHash(*desdeCrudo<Seccion>(crudo)));
    }

    void ordenDeSecciones() {
        QStringList orden;
        for (Seccion s : todosLosCasos<Seccion>())
            orden << crudo(s);
        QCOMPARE(orden, QStringList({"inicio", "eventos", "calendario", "canciones", "equipos",
                                     "personas"}));
    }

    // Parsing takes the raw text exactly. Each row is a near miss, such as "Inicio", which differs
    // from the raw "inicio" only in its capital, or " inicio" with a leading space.
    void seccionDesconocida_data() {
        QTest::addColumn<QString>("texto");
        QTest::newRow("nombre mostrado") << "Inicio";
        QTest::newRow("mayúsculas") << "EVENTOS";
        QTest::newRow("espacio") << " inicio";
        // Empty text gives no section at all, not a default one.
        QTest::newRow("vacío") << "";
        QTest::newRow("otra") << "ajustes";
    }
    void seccionDesconocida() {
        QFETCH(QString, texto);
        QVERIFY(!desdeCrudo<Seccion>(texto).has_value());
    }

    void igualdadDeDestinos_data() {
        QTest::addColumn<Destino>("a");
        QTest::addColumn<Destino>("b");
        QTest::addColumn<bool>("iguales");
        const Instancia i = domingo();
        Instancia otraFecha = i;
        // Same event, one week on: 8 March instead of 1 March. Only the date differs, so the row
        // using it shows that the date counts in equality.
        otraFecha.fecha = i.fecha.addDays(7);
        QTest::newRow("canción sin tono")
            << Destino::aCancion("c1") << Destino::aCancion("c1") << true;
        QTest::newRow("canción G y sin tono")
            << Destino::aCancion("c1", QStringLiteral("G")) << Destino::aCancion("c1") << false;
        QTest::newRow("canción otro id")
            << Destino::aCancion("c1") << Destino::aCancion("c2") << false;
        // The first key is D, o and a combining accent, three code units; the second is D and a
        // precomposed ó, two units. A plain QString comparison would call them different, so
        // equality has to work on canonical equivalence, and the hash must agree with it.
        QTest::newRow("tono canónico")
            << Destino::aCancion("c1", QStringLiteral("Do\u0301"))
            << Destino::aCancion("c1", QStringLiteral("D\u00F3")) << true;
        // The kind of target is part of its identity, so equal ids alone don't make two targets
        // equal.
        QTest::newRow("equipo y persona con el mismo id")
            << Destino::aEquipo("x") << Destino::aPersona("x") << false;
        QTest::newRow("persona") << Destino::aPersona("x") << Destino::aPersona("x") << true;
        QTest::newRow("misma instancia")
            << Destino::aInstancia(i) << Destino::aInstancia(i) << true;
        // Both instances share event id and date, and only the title differs. Equality therefore
        // looks at the event's content, not just at its id.
        QTest::newRow("título editado")
            << Destino::aInstancia(i) << Destino::aInstancia(domingo("Otro")) << false;
        QTest::newRow("otra fecha")
            << Destino::aInstancia(i) << Destino::aInstancia(otraFecha) << false;
    }
    void igualdadDeDestinos() {
        QFETCH(Destino, a);
        QFETCH(Destino, b);
        QFETCH(bool, iguales);
        QCOMPARE(a == b, iguales);
        // Equal targets must hash alike or hashed containers would lose them. The reverse isn't
        // checked, since unequal values may collide.
        if (iguales) QCOMPARE(qHash(a), qHash(b));
    }

    // Starting stacks, the section shown and the call, then what the stacks hold.
    void ir() {
        EntornoPrueba prueba;
        Store store(DatosIglesia::ejemplo(prueba.local(QDate(2026, 3, 1), QTime(10, 59))),
                    prueba.entorno());
        // Both spies are attached after construction, so they count only the signals of the calls
        // that follow.
        QSignalSpy seccion(&store, &Store::seccionCambiada);
        QSignalSpy rutas(&store, &Store::rutasCambiadas);

        // In the section shown, without a section: pushed on top.
        ::ir(store, Destino::aPersona("a"));
        ::ir(store, Destino::aPersona("b"));
        ::ir(store, Destino::aCancion("c"));
        QCOMPARE(store.seccion(), Seccion::inicio);
        // The last element is the top of the stack.
        QCOMPARE(store.ruta(Seccion::inicio),
                 QList<Destino>(
                     {Destino::aPersona("a"), Destino::aPersona("b"), Destino::aCancion("c")}));
        QCOMPARE(seccion.size(), 0);
        QCOMPARE(rutas.size(), 3);

        // Another section: switches there with only the new target; inicio keeps its stack.
        store.setRuta(Seccion::equipos, {Destino::aEquipo("viejo")});
        ::ir(store, Destino::aEquipo("e"), Seccion::equipos);
        QCOMPARE(store.seccion(), Seccion::equipos);
        // The target "viejo" placed there beforehand is gone: coming from another section replaces
        // the stack instead of adding to it.
        QCOMPARE(store.ruta(Seccion::equipos), QList<Destino>({Destino::aEquipo("e")}));
        QCOMPARE(store.ruta(Seccion::inicio).size(), 3);
        QCOMPARE(seccion.size(), 1);

        // The section already shown, named: pushed.
        ::ir(store, Destino::aPersona("p"), Seccion::equipos);
        // Same call form as the previous one, but equipos is now the section shown, so its stack
        // grows from one target to two.
        QCOMPARE(store.ruta(Seccion::equipos),
                 QList<Destino>({Destino::aEquipo("e"), Destino::aPersona("p")}));

        // No section shown: inicio, emptied first.
        store.setSeccion(std::nullopt);
        ::ir(store, Destino::aPersona("z"));
        QCOMPARE(store.seccion(), Seccion::inicio);
        // Inicio still held its three earlier targets before this call; only the new one remains.
        QCOMPARE(store.ruta(Seccion::inicio), QList<Destino>({Destino::aPersona("z")}));
    }

    // The core's two primitives change every field they touch before the first signal, emit
    // each signal once, and only for a real change.
    void primitivasCambianTodoAntesDeAvisar() {
        EntornoPrueba prueba;
        Store store(DatosIglesia::ejemplo(prueba.local(QDate(2026, 3, 1), QTime(10, 59))),
                    prueba.entorno());
        // Holds one filled stack and one empty one, so the same value also tests that empty stacks
        // are dropped.
        const Rutas nuevas{{Seccion::equipos, {Destino::aEquipo("e")}}, {Seccion::personas, {}}};
        QList<QString> vistos;
        // Each handler records a field other than the one its signal announces. Had the section
        // signal gone out before the stacks were written, this one would log "seccion:0" instead
        // of "seccion:1".
        connect(&store, &Store::seccionCambiada, this, [&] {
            vistos << "seccion:" + QString::number(store.ruta(Seccion::equipos).size());
        });
        // Without a section shown, this would log inicio.
        connect(&store, &Store::rutasCambiadas, this,
                [&] { vistos << "rutas:" + crudo(store.seccion().value_or(Seccion::inicio)); });
        connect(&store, &Store::datosCambiados, this,
                [&] { vistos << "datos:" + QString::number(store.rutas().size()); });

        store.setNavegacion(Seccion::equipos, nuevas);
        QCOMPARE(vistos, QList<QString>({"seccion:1", "rutas:equipos"}));
        // The empty stack is dropped; the same state again says nothing.
        QCOMPARE(store.rutas().size(), size_t(1));
        // The argument still carries the empty personas stack, while the store holds only equipos.
        // The comparison must ignore empty stacks, or this call would count as a change.
        store.setNavegacion(Seccion::equipos, nuevas);
        QCOMPARE(vistos.size(), 2);

        vistos.clear();
        // The callback edits the data in place, and its true result asks for the data signal. The
        // second argument replaces all the stacks, here with none.
        store.cambiarDatos(
            [](DatosIglesia& datos) {
                datos.anuncios.clear();
                return true;
            },
            Rutas{});
        // The count of 0 shows that the stacks were already emptied when the data signal went out.
        // The section stays equipos.
        QCOMPARE(vistos, QList<QString>({"datos:0", "rutas:equipos"}));
        QVERIFY(store.datos().anuncios.isEmpty());

        // A change that says nothing is due and the same stacks: no signal.
        vistos.clear();
        // The stacks are already empty, so passing an empty set changes nothing; the next call
        // leaves them out altogether.
        store.cambiarDatos([](DatosIglesia&) { return false; }, Rutas{});
        store.cambiarDatos([](DatosIglesia&) { return false; });
        QVERIFY(vistos.isEmpty());
    }

    void settersAvisanSoloAlCambiar() {
        EntornoPrueba prueba;
        Store store(Store::iglesiaVacia(), prueba.entorno());
        QSignalSpy hoja(&store, &Store::hojaInicialCambiada);
        QSignalSpy error(&store, &Store::errorCambiado);
        QSignalSpy rutas(&store, &Store::rutasCambiadas);
        store.setHojaInicial(QStringLiteral("evento"));
        store.setHojaInicial(QStringLiteral("evento"));
        store.setHojaInicial(std::nullopt);
        // Two real changes out of three calls: none to "evento", and "evento" back to none. The
        // repeated value stays silent.
        QCOMPARE(hoja.size(), 2);
        store.setError(QStringLiteral("x"));
        store.setError(QStringLiteral("x"));
        QCOMPARE(error.size(), 1);
        // An empty stack is no stack.
        store.setRuta(Seccion::eventos, {});
        QCOMPARE(rutas.size(), 0);
        // Setting an empty stack must not leave an empty entry behind either.
        QVERIFY(store.rutas().empty());
    }
};

// Runs the tests under a QCoreApplication, with no GUI needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(PruebaNavegacion)
#include "tst_navegacion.moc"
