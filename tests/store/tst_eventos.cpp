// Event editing on a store without a gateway: new events, saving, splitting one date off a
// series, deleting, the current version of a date, neighbouring dates and moving the detail.

#include "EntornoPrueba.h"

#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Tests reach other Sundays by adding whole weeks: addDays(7) is 8 March and addDays(14) is 15
// March. Expected day strings such as "2026-03-08" are written by hand from this date, so changing
// it means changing them too.
const QDate kDomingo(2026, 3, 1); // a Sunday

// An empty title falls back to the id, and the place is derived from the id, so a test can tell
// which event a value was copied from. The length is fixed at 90 minutes: a start at 11:00 ends at
// 12:30.
Evento evento(const QString& id, const QDateTime& inicio,
              Repeticion repeticion = Repeticion::ninguna, const QString& titulo = QString()) {
    return Evento(id, QStringLiteral("ig"), titulo.isEmpty() ? id : titulo, Evento::Tipo::servicio,
                  inicio, inicio.addSecs(5400), QStringLiteral("Lugar de ") + id,
                  Evento::Estado::publicado, repeticion, {});
}

// Without a key the record belongs to the event's own first date, or to its single date when it
// does not repeat. With a key it belongs to the date of the series that starts at that instant.
Asignacion asignacion(const QString& id, const QString& evento,
                      std::optional<QDateTime> clave = std::nullopt) {
    Asignacion a(id, evento, QStringLiteral("m"), QStringLiteral("T"), QStringLiteral("r"),
                 Asignacion::Estado::confirmado);
    a.fechaInstancia = std::move(clave);
    return a;
}

// Follows the same key rule as asignacion, so both kinds of record can be checked for moving
// together when a date is split off.
ElementoItinerario elemento(const QString& id, const QString& evento,
                            std::optional<QDateTime> clave = std::nullopt) {
    ElementoItinerario e(id, evento, 1, ElementoItinerario::Tipo::otro, id, std::nullopt,
                         std::nullopt, QString(), std::nullopt, {}, std::nullopt);
    e.fechaInstancia = std::move(clave);
    return e;
}

// "id:evento" for each per-date record, and whether it has a date key.
template <typename T> QStringList donde(const QList<T>& registros) {
    // Keeps the order of the list, so comparing the result also proves that records stay in place
    // while their event id or key changes.
    QStringList r;
    for (const T& x : registros)
        r << x.id + QLatin1Char(':') + x.eventoID + (x.fechaInstancia ? "+clave" : "");
    return r;
}

} // namespace

// Qt Test runs the private slots as separate tests. Each one builds its own Store from plain data,
// calls the free functions on it and then reads back events, records and navigation stacks. Only
// the environment object is shared between them.
class PruebaEventos : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    // A weekly series on Sundays at 11:00 from kDomingo, with per-date records on its first
    // and second dates, and a one-off event.
    DatosIglesia conSerie() const {
        // The order matters to the tests: the series is at index 0 and the one-off event, on
        // Tuesday 3 March at 19:00, at index 1. The records without a key are those of the first
        // date or of the one-off event. The third itinerary item sits on 15 March, a date no test
        // splits off, so it shows that other dates are left alone.
        DatosIglesia d(Iglesia("ig", "Iglesia"), "m");
        const Evento serie = evento("serie", prueba.local(kDomingo, 11), Repeticion::semanal);
        const QDateTime segunda = prueba.local(kDomingo.addDays(7), 11);
        d.eventos = {serie, evento("unico", prueba.local(kDomingo.addDays(2), 19))};
        d.asignaciones = {asignacion("a-primera", "serie"),
                          asignacion("a-segunda", "serie", segunda),
                          asignacion("a-unico", "unico")};
        d.itinerario = {elemento("i-primera", "serie"), elemento("i-segunda", "serie", segunda),
                        elemento("i-otra", "serie", prueba.local(kDomingo.addDays(14), 11))};
        return d;
    }

private slots:
    // Qt Test calls this before each test function and data row. Restarting the ids lets tests
    // that use the shared environment expect "id-1" for the first event created, whichever tests
    // ran before.
    void init() { prueba.reiniciarIDs(); }

    // The clock (a local day and time in the zone) and the expected local start.
    void eventoNuevo_data() {
        QTest::addColumn<QString>("zona");
        QTest::addColumn<QDateTime>("ahora");
        QTest::addColumn<QDateTime>("inicio");
        // Builds the instant through an environment of the row's own zone, so the hours in the
        // table are local wall-clock hours there and not those of the machine running the test.
        const auto en = [](const char* zona, QDate dia, int h, int m) {
            return EntornoPrueba(QTimeZone(zona)).local(dia, QTime(h, m));
        };
        const char* mty = "America/Monterrey";
        // The rows pin one rule: the next Sunday at 11:00 local time, strictly after the clock.
        // One minute before gives the same day, while exactly 11:00 already gives the following
        // week.
        QTest::newRow("domingo 10:59")
            << mty << en(mty, kDomingo, 10, 59) << en(mty, kDomingo, 11, 0);
        QTest::newRow("domingo 11:00")
            << mty << en(mty, kDomingo, 11, 0) << en(mty, kDomingo.addDays(7), 11, 0);
        QTest::newRow("domingo 18:00")
            << mty << en(mty, kDomingo, 18, 0) << en(mty, kDomingo.addDays(7), 11, 0);
        QTest::newRow("miércoles")
            << mty << en(mty, kDomingo.addDays(3), 9, 0) << en(mty, kDomingo.addDays(7), 11, 0);
        QTest::newRow("sábado 23:59")
            << mty << en(mty, kDomingo.addDays(-1), 23, 59) << en(mty, kDomingo, 11, 0);
        // Summer time begins in New York on Sunday 8 March 2026.
        const char* ny = "America/New_York";
        // From Saturday 12:00 to Sunday 11:00 is 22 real hours here, not 23, because an hour is
        // skipped during the night. Adding 23 hours of seconds would land on 12:00, so the start
        // has to be built from the local day and hour.
        QTest::newRow("cambio de horario")
            << ny << en(ny, QDate(2026, 3, 7), 12, 0) << en(ny, QDate(2026, 3, 8), 11, 0);
    }
    void eventoNuevo() {
        QFETCH(QString, zona);
        QFETCH(QDateTime, ahora);
        QFETCH(QDateTime, inicio);
        EntornoPrueba entorno(QTimeZone(zona.toUtf8()));
        entorno.fijarReloj(ahora);
        Store store(DatosIglesia::ejemplo(ahora, entorno.zona()), entorno.entorno());
        // The leading :: is required: inside the class, the plain name finds this test slot, which
        // hides the free function.
        const Evento e = ::eventoNuevo(store);
        QCOMPARE(e.inicio, inicio);
        // A new event lasts two hours, unlike the 90 minutes of the events made by the helper
        // above.
        QCOMPARE(e.fin, inicio.addSecs(7200));
        QCOMPARE(e.id, QStringLiteral("id-1"));
        QCOMPARE(e.iglesiaID, QStringLiteral("ig-luz"));
        QVERIFY(e.titulo.isEmpty() && e.descripcion.isEmpty());
        QCOMPARE(e.tipo, Evento::Tipo::servicio);
        QCOMPARE(e.estado, Evento::Estado::borrador);
        QCOMPARE(e.repeticion, Repeticion::ninguna);
        QVERIFY(!e.repetirHasta && !e.padreID && e.fechasOmitidas.isEmpty());
        // Every team in order; the place of the last event in the list.
        QCOMPARE(e.equipoIDs,
                 QStringList({"e-alabanza", "e-produccion", "e-multimedia", "e-bienvenida"}));
        QCOMPARE(e.lugar, store.datos().eventos.last().lugar);
        // Nothing is stored.
        QCOMPARE(store.datos().eventos.size(), 4);
    }

    // A zone the system cannot read: the same rule in UTC, found in bounded time.
    void eventoNuevoConZonaInvalida() {
        EntornoPrueba entorno{QTimeZone("Nada/Inexistente")};
        QVERIFY(!entorno.zona().isValid());
        entorno.fijarReloj(QDateTime(kDomingo.addDays(3), QTime(9, 0), Qt::UTC));
        Store store(DatosIglesia(Iglesia("ig", "Iglesia"), "m"), entorno.entorno());
        // Wednesday 4 March at 09:00 UTC leads to Sunday 8 March. The clock is then set back to
        // Sunday 1 March at 10:59 to check that the same-day case also holds in UTC.
        QCOMPARE(::eventoNuevo(store).inicio,
                 QDateTime(kDomingo.addDays(7), QTime(11, 0), Qt::UTC));
        entorno.fijarReloj(QDateTime(kDomingo, QTime(10, 59), Qt::UTC));
        const Evento e = ::eventoNuevo(store);
        QCOMPARE(e.inicio, QDateTime(kDomingo, QTime(11, 0), Qt::UTC));
        QCOMPARE(e.fin, e.inicio.addSecs(7200));
    }

    void eventoNuevoSinEventosNiEquipos() {
        prueba.fijarReloj(prueba.local(kDomingo, 10, 59));
        DatosIglesia d(Iglesia("ig", "Iglesia"), "m");
        // The last in the list wins, not the latest by date.
        d.eventos = {evento("tarde", prueba.local(kDomingo.addDays(30), 9)),
                     evento("antes", prueba.local(kDomingo, 9))};
        Store store(d, prueba.entorno());
        // "antes" starts 30 days before "tarde" but comes second in the list, so its place is the
        // one expected.
        QCOMPARE(::eventoNuevo(store).lugar, QStringLiteral("Lugar de antes"));
        QVERIFY(::eventoNuevo(store).equipoIDs.isEmpty());
        // With no events there is no place to copy, so it stays empty, but the start rule does not
        // depend on the data: the clock at 10:59 still gives 11:00 that day.
        Store vacio(Store::iglesiaVacia(), prueba.entorno());
        QCOMPARE(::eventoNuevo(vacio).lugar, QString());
        QCOMPARE(::eventoNuevo(vacio).inicio, prueba.local(kDomingo, 11));
    }

    void guardarReemplazaOAgrega() {
        DatosIglesia d = conSerie();
        // A second event with the id "serie" goes in at index 2, to check what saving does when an
        // id is repeated.
        d.eventos.append(
            evento("serie", prueba.local(kDomingo, 7), Repeticion::ninguna, "Duplicado"));
        Store store(d, prueba.entorno());
        QSignalSpy datos(&store, &Store::datosCambiados);
        Evento editado = d.eventos.first();
        editado.titulo = QStringLiteral("Editado");
        guardar(store, editado, QStringLiteral("cambio"));
        // Only the first event with the id is replaced, in its own position. The duplicate at
        // index 2 keeps its title and the list keeps its three entries.
        QCOMPARE(store.datos().eventos.size(), 3);
        QCOMPARE(store.datos().eventos.at(0), editado);
        QCOMPARE(store.datos().eventos.at(2).titulo, QStringLiteral("Duplicado"));
        const Evento nuevo = evento("nuevo", prueba.local(kDomingo, 20));
        guardar(store, nuevo);
        QCOMPARE(store.datos().eventos.size(), 4);
        QCOMPARE(store.datos().eventos.last(), nuevo);
        // Each save announces the data change once, whether it replaced an event or appended one.
        QCOMPARE(datos.size(), 2);
        // Without a gateway nothing is counted or sent.
        QCOMPARE(store.enCamino(), 0);
    }

    void separarLaPrimeraFecha() {
        const DatosIglesia d = conSerie();
        Store store(d, prueba.entorno());
        const Evento serie = d.eventos.first();
        // The first date is the special case of a split: its records carry no key, so they are
        // found by the start matching the event's own start.
        const Instancia primera(serie, serie.inicio);
        // A detail open on that day in two sections, another date and another event too.
        const Instancia segunda(serie, prueba.local(kDomingo.addDays(7), 11));
        ir(store, Destino::aPersona("p"));
        ir(store, Destino::aInstancia(primera));
        ir(store, Destino::aInstancia(segunda));
        ir(store, Destino::aInstancia(primera), Seccion::calendario);
        // The spy is created after the stacks are filled, so it counts only the signals caused by
        // the split.
        QSignalSpy rutas(&store, &Store::rutasCambiadas);

        Evento editado = serie;
        editado.titulo = QStringLiteral("Domingo especial");
        editado.inicio = prueba.local(kDomingo, 12);
        editado.fin = prueba.local(kDomingo, 14);
        // The edit carries an end of repetition and an omitted day on purpose, so that the checks
        // below prove that the split-off event drops both instead of copying them.
        editado.repetirHasta = prueba.local(kDomingo.addDays(90), 0);
        editado.fechasOmitidas = {QStringLiteral("2026-04-05")};
        separar(store, primera, editado, QStringLiteral("cambio"));

        const Evento nuevo = store.datos().eventos.last();
        QCOMPARE(store.datos().eventos.size(), 3);
        QCOMPARE(nuevo.id, QStringLiteral("id-1"));
        QCOMPARE(nuevo.titulo, editado.titulo);
        QCOMPARE(nuevo.inicio, editado.inicio);
        QCOMPARE(nuevo.fin, editado.fin);
        QCOMPARE(nuevo.repeticion, Repeticion::ninguna);
        QVERIFY(!nuevo.repetirHasta);
        // The new event remembers the series it came from, though it has its own id and does not
        // repeat.
        QCOMPARE(nuevo.padreID, QStringLiteral("serie"));
        QVERIFY(nuevo.fechasOmitidas.isEmpty());
        // The series keeps its start and its repetition; the split date is hidden by adding its
        // local day to the omitted days. The day set in the edit does not reach the series.
        QCOMPARE(store.datos().eventos.first().fechasOmitidas,
                 QSet<QString>({QStringLiteral("2026-03-01")}));

        // Only the record of the first date changes event. The one with a key for the second
        // Sunday stays with the series and keeps its key.
        QCOMPARE(donde(store.datos().asignaciones),
                 QStringList({"a-primera:id-1", "a-segunda:serie+clave", "a-unico:unico"}));
        QCOMPARE(donde(store.datos().itinerario),
                 QStringList({"i-primera:id-1", "i-segunda:serie+clave", "i-otra:serie+clave"}));

        const Destino aNuevo = Destino::aInstancia(Instancia(nuevo, nuevo.inicio));
        // The split date is swapped for the new event at the same depth in both sections, and the
        // entries around it stay. Both stacks change under a single signal.
        QCOMPARE(store.ruta(Seccion::inicio),
                 QList<Destino>({Destino::aPersona("p"), aNuevo, Destino::aInstancia(segunda)}));
        QCOMPARE(store.ruta(Seccion::calendario), QList<Destino>({aNuevo}));
        QCOMPARE(rutas.size(), 1);
        // The series no longer lists that date.
        QCOMPARE(instancias(store, prueba.local(kDomingo, 0), 7).first().evento.id,
                 QStringLiteral("id-1"));
    }

    void separarUnaFechaPosterior() {
        const DatosIglesia d = conSerie();
        Store store(d, prueba.entorno());
        // The edited event passed to the split is the unchanged series, since this test looks only
        // at the omitted day and the records.
        const Evento serie = d.eventos.first();
        // The date key is compared as an instant, whatever zone the value carries.
        const Instancia segunda(
            serie, prueba.local(kDomingo.addDays(7), 11).toTimeZone(QTimeZone("Asia/Tokyo")));
        separar(store, segunda, serie);
        // The omitted day is the local day in the store's zone, not the day that the Tokyo value
        // shows.
        QCOMPARE(store.datos().eventos.first().fechasOmitidas,
                 QSet<QString>({QStringLiteral("2026-03-08")}));
        // The moved record loses its key, because the new event has one date and its records need
        // none. The record of the first date has no key either, yet it stays, as the date being
        // split is not the start of the series.
        QCOMPARE(donde(store.datos().asignaciones),
                 QStringList({"a-primera:serie", "a-segunda:id-1", "a-unico:unico"}));
        QCOMPARE(donde(store.datos().itinerario),
                 QStringList({"i-primera:serie", "i-segunda:id-1", "i-otra:serie+clave"}));
    }

    void separarSinSerie() {
        DatosIglesia d = conSerie();
        // The series is taken out before the store is built, so the split is asked for an event
        // that the store does not hold.
        const Evento serie = d.eventos.takeFirst();
        Store store(d, prueba.entorno());
        separar(store, Instancia(serie, prueba.local(kDomingo.addDays(7), 11)), serie);
        // The new event is still added and linked to the absent series, and the records of that
        // date still move to it. There is just no series in which to note the omitted day.
        QCOMPARE(store.datos().eventos.size(), 2);
        QCOMPARE(store.datos().eventos.last().padreID, QStringLiteral("serie"));
        QCOMPARE(donde(store.datos().asignaciones),
                 QStringList({"a-primera:serie", "a-segunda:id-1", "a-unico:unico"}));
    }

    void borrarUnaSerieDejaLoSeparado() {
        const DatosIglesia d = conSerie();
        Store store(d, prueba.entorno());
        const Evento serie = d.eventos.first();
        // The split has to come before the deletion: it moves the records of the second date to
        // "id-1", and that is what saves them when the series goes.
        separar(store, Instancia(serie, prueba.local(kDomingo.addDays(7), 11)), serie);
        const Evento hijo = store.datos().eventos.last();
        ir(store, Destino::aInstancia(Instancia(serie, serie.inicio)));
        ir(store, Destino::aInstancia(Instancia(hijo, hijo.inicio)));
        ir(store, Destino::aInstancia(Instancia(serie, serie.inicio)), Seccion::eventos);
        ir(store, Destino::aEquipo("T"), Seccion::eventos);

        borrar(store, serie);
        QStringList eventos;
        for (const Evento& e : store.datos().eventos)
            eventos << e.id;
        // Deletion goes by the event's own id and does not follow the parent link, so the
        // split-off event stays.
        QCOMPARE(eventos, QStringList({"unico", "id-1"}));
        QCOMPARE(donde(store.datos().asignaciones),
                 QStringList({"a-segunda:id-1", "a-unico:unico"}));
        // Both "i-primera" and "i-otra" disappear, so the records of the series go with or without
        // a key.
        QCOMPARE(donde(store.datos().itinerario), QStringList({"i-segunda:id-1"}));
        // Dates of the deleted series are taken out of the stacks of both sections, while the team
        // and the split-off event keep their place.
        QCOMPARE(store.ruta(Seccion::eventos), QList<Destino>({Destino::aEquipo("T")}));
        QCOMPARE(store.ruta(Seccion::inicio),
                 QList<Destino>({Destino::aInstancia(Instancia(hijo, hijo.inicio))}));
    }

    void versionActual() {
        DatosIglesia d = conSerie();
        Store store(d, prueba.entorno());
        const Evento serie = d.eventos.at(0);
        const Evento unico = d.eventos.at(1);
        const QDateTime segunda = prueba.local(kDomingo.addDays(7), 11);

        Evento serieEditada = serie;
        serieEditada.titulo = QStringLiteral("Nuevo título");
        Evento unicoMovido = unico;
        unicoMovido.inicio = unico.inicio.addSecs(3600);
        guardar(store, serieEditada);
        guardar(store, unicoMovido);
        // For a series, the requested date is kept and only the event is refreshed. For a one-off
        // event the date follows its new start, here one hour later than the one asked for.
        QCOMPARE(actual(store, Instancia(serie, segunda)), Instancia(serieEditada, segunda));
        QCOMPARE(actual(store, Instancia(unico, unico.inicio)),
                 Instancia(unicoMovido, unicoMovido.inicio));
        // A series that stopped repeating shows its own start.
        serieEditada.repeticion = Repeticion::ninguna;
        guardar(store, serieEditada);
        // The request is for 8 March, but without repetition only the start on 1 March remains, so
        // that date is returned.
        QCOMPARE(actual(store, Instancia(serie, segunda))->fecha, serie.inicio);
        // The copy passed here still has the old title and repetition; the stored event is found
        // by its id all the same.
        borrar(store, serie);
        QVERIFY(!actual(store, Instancia(serie, segunda)));
    }

    void fechasVecinas() {
        DatosIglesia d(Iglesia("ig", "Iglesia"), "m");
        const QDateTime once = prueba.local(kDomingo, 11);
        // Same instant: "B" before "a" (plain order); equal titles keep the events' order.
        // The series ends on its third Sunday.
        Evento serie = evento("serie", once, Repeticion::semanal, "a");
        // The limit is midnight at the start of 15 March, yet the 11:00 date of that day still
        // counts, as the last checks below rely on: the limit covers its whole day.
        serie.repetirHasta = prueba.local(kDomingo.addDays(14), 0);
        d.eventos = {serie, evento("otro", once, Repeticion::ninguna, "B"),
                     evento("gemelo", once, Repeticion::ninguna, "a"),
                     evento("lejos", prueba.local(kDomingo.addDays(-500), 9))};
        Store store(d, prueba.entorno());
        // The list around this date is: "otro", "serie" and "gemelo" on 1 March, then the series
        // on 8 and 15 March. This date is at index 1, so a step of 2 reaches index 3, which is 8
        // March, and a step of -2 falls off the front.
        const Instancia primera(d.eventos.at(0), once);
        QCOMPARE(vecino(store, primera, 0), primera);
        QCOMPARE(vecino(store, primera, -1)->evento.id, QStringLiteral("otro"));
        QCOMPARE(vecino(store, primera, 1)->evento.id, QStringLiteral("gemelo"));
        QCOMPARE(vecino(store, primera, 2)->fecha, prueba.local(kDomingo.addDays(7), 11));
        // Outside the window of 400 days: nothing before the first of the list.
        QVERIFY(!vecino(store, primera, -2));
        // The last date of all has no next one.
        const Instancia ultima(d.eventos.at(0), prueba.local(kDomingo.addDays(14), 11));
        QCOMPARE(vecino(store, ultima, 0), ultima);
        QVERIFY(!vecino(store, ultima, 1));

        // A date no longer in the list (moved): the first after it or the last before it.
        const Instancia movida(d.eventos.at(0), prueba.local(kDomingo.addDays(3), 8));
        QCOMPARE(vecino(store, movida, 1)->fecha, prueba.local(kDomingo.addDays(7), 11));
        QCOMPARE(vecino(store, movida, 0)->evento.id, QStringLiteral("gemelo"));
        QCOMPARE(vecino(store, movida, -3)->evento.id, QStringLiteral("gemelo"));
    }

    void cambiarDeFecha() {
        Store store(conSerie(), prueba.entorno());
        const Evento serie = store.datos().eventos.first();
        const Destino primera = Destino::aInstancia(Instancia(serie, serie.inicio));
        const Instancia segunda(serie, prueba.local(kDomingo.addDays(7), 11));

        // No section selected: the events stack, pushed through ir.
        store.setSeccion(std::nullopt);
        cambiarEvento(store, segunda);
        QCOMPARE(store.seccion(), Seccion::eventos);
        QCOMPARE(store.ruta(Seccion::eventos), QList<Destino>({Destino::aInstancia(segunda)}));

        // A stack ending in a date: replaced in place.
        store.setSeccion(Seccion::inicio);
        // The stack is set directly, so the test controls exactly what its last entry is. Only
        // that entry decides between replacing and pushing; the person below it is kept.
        store.setRuta(Seccion::inicio, {Destino::aPersona("p"), primera});
        cambiarEvento(store, segunda);
        QCOMPARE(store.ruta(Seccion::inicio),
                 QList<Destino>({Destino::aPersona("p"), Destino::aInstancia(segunda)}));

        // A stack ending in something else: pushed.
        store.setRuta(Seccion::inicio, {Destino::aPersona("p")});
        cambiarEvento(store, segunda);
        QCOMPARE(store.ruta(Seccion::inicio),
                 QList<Destino>({Destino::aPersona("p"), Destino::aInstancia(segunda)}));
        // The events stack still holds just the date from the first step, so the later changes
        // touched only the selected section.
        QCOMPARE(store.ruta(Seccion::eventos).size(), 1);
    }
};

// Supplies a main without a graphical application, so the tests need no display. The moc include
// after it is needed because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(PruebaEventos)
#include "tst_eventos.moc"
