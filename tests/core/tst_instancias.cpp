/*
 * Checks how events unfold into dated occurrences and how local clock times become UTC instants.
 * The helpers build instants and a minimal event; each test then asks instancias() for a window
 * and compares the local days, clock times, ends and keys it gets back. Instants go in and come
 * out in UTC, while days and clock times are judged in a named zone, so the zone passed along must
 * be the one the expected days were written for. No state is shared between tests apart from the
 * two cached zones.
 */
#include "MusicCore/Calendario.h"
#include "MusicCore/Evento.h"

#include <QTest>

#include "ZonaDePrueba.h"

namespace {

// The static local builds the zone at the first call and not during program start-up, and later
// calls return the same object.
const QTimeZone& nuevaYork() {
    static const QTimeZone z = zonaDePrueba("America/New_York");
    return z;
}

const QTimeZone& monterrey() {
    static const QTimeZone z = zonaDePrueba("America/Monterrey");
    return z;
}

// Goes through instanteLocal(), the function that the first tests check, so a break there also
// upsets the later tests. Read those failures first.
QDateTime local(const QTimeZone& zona, int y, int mes, int dia, int h, int min = 0, int s = 0,
                int ms = 0) {
    return instanteLocal(QDate(y, mes, dia), QTime(h, min, s, ms), zona);
}

// Expected values for instanteLocal() are written with this helper and not with local(), otherwise
// the function would be compared with itself.
QDateTime utc(int y, int mes, int dia, int h, int min = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mes, dia), QTime(h, min, s, ms), Qt::UTC);
}

// Only the recurrence, start and end vary. The end of the series and the omitted dates are set by
// the tests on the returned event.
Evento serie(Repeticion repeticion, const QDateTime& inicio,
             std::optional<QDateTime> fin = std::nullopt) {
    return Evento(QStringLiteral("e1"), QStringLiteral("ig"), QStringLiteral("Culto"),
                  Evento::Tipo::servicio, inicio, fin, QString(), Evento::Estado::publicado,
                  repeticion, {});
}

// Keeps the order of the occurrences, so comparing the result with a list also checks that they
// come sorted and without duplicates.
QStringList dias(const QList<Instancia>& instancias, const QTimeZone& zona) {
    QStringList salida;
    for (const Instancia& i : instancias)
        salida.append(Evento::dia(i.fecha, zona));
    return salida;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the slot of the same name. QFETCH finds columns by name and type, so both must match in the two
// slots.
class PruebaInstancias : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void instanteLocal_data() {
        QTest::addColumn<QString>("zona");
        QTest::addColumn<QDate>("dia");
        QTest::addColumn<QTime>("hora");
        QTest::addColumn<QDateTime>("esperado");
        QTest::newRow("hora normal")
            << "America/Monterrey" << QDate(2025, 6, 1) << QTime(10, 0) << utc(2025, 6, 1, 16);
        QTest::newRow("segundos y milisegundos")
            << "America/Monterrey" << QDate(2025, 6, 1) << QTime(19, 30, 45, 250)
            << utc(2025, 6, 2, 1, 30, 45, 250);
        // On this day New York clocks jump from 2:00 to 3:00, so 2:30 does not exist. The result
        // is the first instant after the gap, 3:00 at UTC-4, which is 07:00 UTC, and not 3:30.
        QTest::newRow("hueco: la siguiente que existe")
            << "America/New_York" << QDate(2025, 3, 9) << QTime(2, 30) << utc(2025, 3, 9, 7);
        QTest::newRow("justo antes del hueco") << "America/New_York" << QDate(2025, 3, 9)
                                               << QTime(1, 59, 59) << utc(2025, 3, 9, 6, 59, 59);
        // 1:30 happens twice this night. The first pass is still at UTC-4 and gives 05:30 UTC; the
        // second would give 06:30.
        QTest::newRow("repetida: la primera")
            << "America/New_York" << QDate(2025, 11, 2) << QTime(1, 30) << utc(2025, 11, 2, 5, 30);
        QTest::newRow("despues de la repetida")
            << "America/New_York" << QDate(2025, 11, 2) << QTime(2, 0) << utc(2025, 11, 2, 7);
        // Here the gap swallows midnight: the day begins at 1:00 with UTC-2, hence 03:00 UTC. Code
        // that takes 0:00 as the start of a day meets this case.
        QTest::newRow("dia que empieza a la 1")
            << "America/Sao_Paulo" << QDate(2018, 11, 4) << QTime(0, 0) << utc(2018, 11, 4, 3);
        // The gap runs from 2:00 to 2:30, so a fixed one-hour shift would be wrong. 2:30 at UTC+11
        // is 15:30 UTC of the previous day.
        QTest::newRow("hueco de media hora") << "Australia/Lord_Howe" << QDate(2025, 10, 5)
                                             << QTime(2, 15) << utc(2025, 10, 4, 15, 30);
    }
    void instanteLocal() {
        QFETCH(QString, zona);
        QFETCH(QDate, dia);
        QFETCH(QTime, hora);
        QFETCH(QDateTime, esperado);
        const QTimeZone z = zonaDePrueba(qPrintable(zona));
        // The leading :: is needed because the slot of the same name hides the free function
        // inside the class.
        QCOMPARE(::instanteLocal(dia, hora, z), esperado);
        // QDateTime equality compares instants whatever their time spec, so the comparison above
        // cannot tell whether the result is in UTC.
        QCOMPARE(::instanteLocal(dia, hora, z).timeSpec(), Qt::UTC);
    }

    // An unknown zone, a null date or an invalid reference start gives an invalid QDateTime, which
    // callers can detect with isValid().
    void instanteLocalInvalido() {
        QVERIFY(!::instanteLocal(QDate(2025, 1, 1), QTime(1, 0), QTimeZone("No/Existe")).isValid());
        QVERIFY(!::instanteLocal(QDate(), QTime(1, 0), monterrey()).isValid());
        QVERIFY(!mismaHoraEnDia(QDate(2025, 1, 1), QDateTime(), monterrey()).isValid());
    }

    // The two window edges differ: the lower one reaches back to the start of the local day of
    // desde, while the upper one is the exact instant hasta, inclusive. With desde at 15:00 on May
    // 4, an event at 8:00 that day is in and one at 23:59 on May 3 is out.
    void ventanaDeUnEventoUnico_data() {
        QTest::addColumn<QDateTime>("inicio");
        QTest::addColumn<QDateTime>("desde");
        QTest::addColumn<QDateTime>("hasta");
        QTest::addColumn<bool>("incluido");
        const QTimeZone& z = monterrey();
        const QDateTime desde = local(z, 2025, 5, 4, 15);
        const QDateTime hasta = local(z, 2025, 5, 10, 18);
        QTest::newRow("temprano el mismo dia") << local(z, 2025, 5, 4, 8) << desde << hasta << true;
        QTest::newRow("la noche anterior")
            << local(z, 2025, 5, 3, 23, 59) << desde << hasta << false;
        QTest::newRow("igual a hasta") << hasta << desde << hasta << true;
        QTest::newRow("un segundo despues") << hasta.addSecs(1) << desde << hasta << false;
        // The window is reversed here. The event's day matches that of desde, yet hasta still
        // excludes it.
        QTest::newRow("hasta antes del dia de desde")
            << local(z, 2025, 5, 4, 8) << desde << local(z, 2025, 5, 3, 23) << false;
    }
    void ventanaDeUnEventoUnico() {
        QFETCH(QDateTime, inicio);
        QFETCH(QDateTime, desde);
        QFETCH(QDateTime, hasta);
        QFETCH(bool, incluido);
        Evento e = serie(Repeticion::ninguna, inicio);
        // Neither the end of a series nor omitted dates touch a one-off event.
        e.repetirHasta = inicio.addDays(-30);
        e.fechasOmitidas = {Evento::dia(inicio, monterrey())};
        const QList<Instancia> r = e.instancias(desde, hasta, monterrey());
        QCOMPARE(r.size(), incluido ? 1 : 0);
        if (incluido) {
            QCOMPARE(r[0].fecha, inicio);
            // A one-off event has no per-date key, so an empty fechaInstancia() is expected even
            // though the occurrence has a date.
            QVERIFY(!r[0].fechaInstancia());
        }
    }

    // Each row gives the local days expected from a series seen through a window. The recurrence
    // travels as an int and is turned back into the enum in expansion().
    void expansion_data() {
        QTest::addColumn<int>("repeticion");
        QTest::addColumn<QDateTime>("inicio");
        QTest::addColumn<std::optional<QDateTime>>("repetirHasta");
        QTest::addColumn<QStringList>("omitidas");
        QTest::addColumn<QDateTime>("desde");
        QTest::addColumn<QDateTime>("hasta");
        QTest::addColumn<QStringList>("esperados");
        const QTimeZone& z = monterrey();
        const int semanal = int(Repeticion::semanal);
        const int mensual = int(Repeticion::mensual);
        const int quincenal = int(Repeticion::quincenal);
        const std::optional<QDateTime> sinFin;
        const QDateTime domingo = local(z, 2025, 3, 2, 11); // a Sunday
        const QDateTime ventanaDesde = local(z, 2025, 3, 1, 0);
        const QDateTime ventanaHasta = local(z, 2025, 4, 1, 0);
        QTest::newRow("semanal") << semanal << domingo << sinFin << QStringList{} << ventanaDesde
                                 << ventanaHasta
                                 << QStringList{"2025-03-02", "2025-03-09", "2025-03-16",
                                                "2025-03-23", "2025-03-30"};
        QTest::newRow("quincenal")
            << quincenal << domingo << sinFin << QStringList{} << ventanaDesde << ventanaHasta
            << QStringList{"2025-03-02", "2025-03-16", "2025-03-30"};
        // The end of a series counts as a whole local day: midnight on March 16 still admits the
        // 11:00 occurrence of that day.
        QTest::newRow("hasta un domingo de la serie, a medianoche")
            << semanal << domingo << std::optional(local(z, 2025, 3, 16, 0)) << QStringList{}
            << ventanaDesde << ventanaHasta
            << QStringList{"2025-03-02", "2025-03-09", "2025-03-16"};
        // The window stays exact even when the series end admits the day. At 10:59 the 11:00
        // occurrence of March 16 has not arrived, so it is left out.
        QTest::newRow("hasta del dia, ventana antes de la hora")
            << semanal << domingo << std::optional(local(z, 2025, 3, 16, 23)) << QStringList{}
            << ventanaDesde << local(z, 2025, 3, 16, 10, 59)
            << QStringList{"2025-03-02", "2025-03-09"};
        QTest::newRow("hasta antes del inicio")
            << semanal << domingo << std::optional(local(z, 2025, 3, 1, 23)) << QStringList{}
            << ventanaDesde << ventanaHasta << QStringList{};
        QTest::newRow("hasta el dia del inicio")
            << semanal << domingo << std::optional(local(z, 2025, 3, 2, 0)) << QStringList{}
            << ventanaDesde << ventanaHasta << QStringList{"2025-03-02"};
        QTest::newRow("una fecha omitida")
            << semanal << domingo << sinFin << QStringList{"2025-03-16"} << ventanaDesde
            << ventanaHasta << QStringList{"2025-03-02", "2025-03-09", "2025-03-23", "2025-03-30"};
        // Omitted dates match by exact local day. March 17 is a Monday, so it removes nothing and
        // does not affect the Sunday beside it.
        QTest::newRow("omitida que no es de la serie")
            << semanal << domingo << sinFin << QStringList{"2025-03-17"} << ventanaDesde
            << ventanaHasta
            << QStringList{"2025-03-02", "2025-03-09", "2025-03-16", "2025-03-23", "2025-03-30"};
        // Omitting the first date hides only that occurrence; the later ones are still counted
        // from the original start.
        QTest::newRow("primera fecha omitida")
            << semanal << domingo << sinFin << QStringList{"2025-03-02"} << ventanaDesde
            << local(z, 2025, 3, 10, 0) << QStringList{"2025-03-09"};
        // A month without a day 31 uses its last day, and each date is worked out from the
        // original start. Stepping from the previous result would stay at 29 after February and
        // give March 29 instead of March 31.
        QTest::newRow("mensual desde el 31 de enero, año bisiesto")
            << mensual << local(z, 2024, 1, 31, 9) << sinFin << QStringList{}
            << local(z, 2024, 1, 1, 0) << local(z, 2024, 6, 1, 0)
            << QStringList{"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30", "2024-05-31"};
        QTest::newRow("mensual desde el 31 de enero")
            << mensual << local(z, 2025, 1, 31, 9) << sinFin << QStringList{}
            << local(z, 2025, 2, 1, 0) << local(z, 2025, 5, 1, 0)
            << QStringList{"2025-02-28", "2025-03-31", "2025-04-30"};
        QTest::newRow("mensual desde el 15")
            << mensual << local(z, 2025, 1, 15, 9) << sinFin << QStringList{}
            << local(z, 2025, 1, 1, 0) << local(z, 2025, 4, 30, 0)
            << QStringList{"2025-01-15", "2025-02-15", "2025-03-15", "2025-04-15"};
        QTest::newRow("cruza fin de año")
            << semanal << local(z, 2024, 12, 25, 19) << sinFin << QStringList{}
            << local(z, 2024, 12, 30, 0) << local(z, 2025, 1, 9, 0)
            << QStringList{"2025-01-01", "2025-01-08"};
        QTest::newRow("29 de febrero semanal")
            << semanal << local(z, 2024, 2, 22, 19) << sinFin << QStringList{}
            << local(z, 2024, 2, 22, 0) << local(z, 2024, 3, 8, 0)
            << QStringList{"2024-02-22", "2024-02-29", "2024-03-07"};
        // 250 weeks is more than the limit of 200 candidates, so counting must begin near the
        // window. addDays() works on a UTC value, so the start is 17:00 UTC on 2020-05-17, which
        // was 12:00 in Monterrey under summer time. The row holds because expansion() takes the
        // clock time from the start itself.
        QTest::newRow("empezo 250 semanas antes")
            << semanal << domingo.addDays(-250 * 7) << sinFin << QStringList{} << ventanaDesde
            << ventanaHasta
            << QStringList{"2025-03-02", "2025-03-09", "2025-03-16", "2025-03-23", "2025-03-30"};
        // February 2025 is 241 months after the start, again past the limit of 200, and the
        // original day 31 must still be remembered to reach March 31.
        QTest::newRow("mensual que empezo hace 20 años")
            << mensual << local(z, 2005, 1, 31, 9) << sinFin << QStringList{}
            << local(z, 2025, 2, 1, 0) << local(z, 2025, 4, 1, 0)
            << QStringList{"2025-02-28", "2025-03-31"};
        // A window that opens early does not extend the series backwards: nothing comes before its
        // start.
        QTest::newRow("ventana antes del inicio")
            << semanal << domingo << sinFin << QStringList{} << local(z, 2025, 1, 1, 0)
            << local(z, 2025, 3, 3, 0) << QStringList{"2025-03-02"};
    }
    void expansion() {
        QFETCH(int, repeticion);
        QFETCH(QDateTime, inicio);
        QFETCH(std::optional<QDateTime>, repetirHasta);
        QFETCH(QStringList, omitidas);
        QFETCH(QDateTime, desde);
        QFETCH(QDateTime, hasta);
        QFETCH(QStringList, esperados);
        Evento e = serie(Repeticion(repeticion), inicio);
        e.repetirHasta = repetirHasta;
        e.fechasOmitidas = QSet<QString>(omitidas.begin(), omitidas.end());
        const QList<Instancia> r = e.instancias(desde, hasta, monterrey());
        QCOMPARE(dias(r, monterrey()), esperados);
        // The clock time is read in the zone, not in UTC, because that is what a series keeps when
        // the offset changes.
        const QTime hora = inicio.toTimeZone(monterrey()).time();
        for (const Instancia& i : r) {
            QCOMPARE(i.fecha.toTimeZone(monterrey()).time(), hora);
            // The occurrence at the start has no key of its own; each later one uses its own
            // instant as the key.
            QCOMPARE(i.fechaInstancia().has_value(), i.fecha != inicio);
            if (i.fechaInstancia()) QCOMPARE(*i.fechaInstancia(), i.fecha);
        }
    }

    void elLimiteDeCandidatosCuentaDesdeLaVentana() {
        const QTimeZone& z = monterrey();
        const QDateTime inicio = local(z, 2020, 1, 5, 10);
        const Evento e = serie(Repeticion::semanal, inicio);
        // Many years of window: the cost stays bounded at 200 dates, from the window's start.
        const QList<Instancia> desdeElInicio = e.instancias(inicio, inicio.addYears(10), z);
        // The 200th date is 199 weeks, or 1393 days, after January 5, 2020, which is October 29,
        // 2023.
        QCOMPARE(desdeElInicio.size(), 200);
        QCOMPARE(desdeElInicio.last().fecha, local(z, 2023, 10, 29, 10));
        const QDateTime desde = local(z, 2030, 1, 1, 0);
        const QList<Instancia> tarde = e.instancias(desde, desde.addYears(10), z);
        // The range leaves room for a couple of candidates that fall before the window and use up
        // part of the limit.
        QVERIFY(tarde.size() >= 198 && tarde.size() <= 200);
        QCOMPARE(Evento::dia(tarde.first().fecha, z), QStringLiteral("2030-01-06"));
        // Still computed from the start: the same clock time, on the same weekday.
        QCOMPARE(tarde.first().fecha.toTimeZone(z).time(), QTime(10, 0));
        QCOMPARE(tarde.first().fecha, mismaHoraEnDia(QDate(2030, 1, 6), inicio, z));
    }

    // Across a clock change the local hour stays at 10:00, so the real gap between two occurrences
    // varies.
    void horarioDeVerano() {
        const QTimeZone& z = nuevaYork();
        const Evento e =
            serie(Repeticion::semanal, local(z, 2025, 3, 2, 10), local(z, 2025, 3, 2, 12));
        const QList<Instancia> r =
            e.instancias(local(z, 2025, 3, 1, 0), local(z, 2025, 3, 17, 0), z);
        QCOMPARE(dias(r, z), (QStringList{"2025-03-02", "2025-03-09", "2025-03-16"}));
        for (const Instancia& i : r)
            QCOMPARE(i.fecha.toTimeZone(z).time(), QTime(10, 0));
        // The week of March 9 loses an hour, 168 - 1 = 167, while the following week has the full
        // 168.
        QCOMPARE(r[0].fecha.secsTo(r[1].fecha), 167 * 3600);
        QCOMPARE(r[1].fecha.secsTo(r[2].fecha), 168 * 3600);
        // The length is elapsed time, not clock time.
        QCOMPARE(r[1].fecha.secsTo(*r[1].fin()), 7200);

        const Evento otono = serie(Repeticion::semanal, local(z, 2025, 10, 26, 10));
        const QList<Instancia> o =
            otono.instancias(local(z, 2025, 10, 26, 0), local(z, 2025, 11, 3, 0), z);
        QCOMPARE(o.size(), 2);
        // The autumn week gains the repeated hour, 168 + 1 = 169.
        QCOMPARE(o[0].fecha.secsTo(o[1].fecha), 169 * 3600);
    }

    // The per-date key read back from storage (the stored day plus the start's full clock time)
    // must give back exactly the occurrence's key, also with seconds and around clock changes.
    void laClaveReconstruidaCoincide_data() {
        QTest::addColumn<QDateTime>("inicio");
        const QTimeZone& z = nuevaYork();
        QTest::newRow("con segundos") << local(z, 2025, 2, 2, 19, 30, 45, 500);
        // Four weeks later, on March 9, 2:30:45 does not exist. The occurrence moves to 3:00:00,
        // so its key can only be rebuilt from the start's clock time.
        QTest::newRow("en el hueco") << local(z, 2025, 2, 9, 2, 30, 45);
        // Four weeks later is November 2, when 1:30:45 happens twice. Both ways of reaching the
        // key must choose the same pass.
        QTest::newRow("en la hora repetida") << local(z, 2025, 10, 5, 1, 30, 45);
    }
    void laClaveReconstruidaCoincide() {
        QFETCH(QDateTime, inicio);
        const QTimeZone& z = nuevaYork();
        const Evento e = serie(Repeticion::semanal, inicio);
        // Eleven weekly dates span 70 days. The extra day leaves room for the hour that the last
        // date may move in UTC after a clock change.
        const QList<Instancia> r = e.instancias(inicio, inicio.addDays(71), z);
        QCOMPARE(r.size(), 11);
        for (const Instancia& i : r) {
            if (!i.fechaInstancia()) continue;
            const QDate guardado = QDate::fromString(Evento::dia(i.fecha, z), Qt::ISODate);
            QCOMPARE(mismaHoraEnDia(guardado, inicio, z), *i.fechaInstancia());
        }
    }

    void finYClaveDeFecha() {
        const QTimeZone& z = monterrey();
        const Evento unico = serie(Repeticion::ninguna, local(z, 2025, 3, 2, 10));
        const QList<Instancia> u =
            unico.instancias(local(z, 2025, 3, 1, 0), local(z, 2025, 3, 9, 0), z);
        QCOMPARE(u.size(), 1);
        QVERIFY(!u[0].fin());
        QVERIFY(!u[0].fechaInstancia());

        const Evento e =
            serie(Repeticion::semanal, local(z, 2025, 3, 2, 10), local(z, 2025, 3, 2, 12));
        // Built directly, without expanding the series: the end and the key depend only on the
        // event and the date given.
        const Instancia segunda(e, local(z, 2025, 3, 9, 10));
        QCOMPARE(segunda.fin(), std::optional(segunda.fecha.addSecs(7200)));
        QCOMPARE(segunda.fechaInstancia(), std::optional(segunda.fecha));
        QVERIFY(!Instancia(e, e.inicio).fechaInstancia());
    }

    // The id joins the event id and the seconds since the epoch, so it survives edits to the
    // event. Equality is stricter and also looks at the event's contents.
    void identidad() {
        Evento e = serie(Repeticion::semanal, utc(2025, 1, 1, 0));
        QCOMPARE(Instancia(e, QDateTime::fromMSecsSinceEpoch(100750, Qt::UTC)).id(),
                 QStringLiteral("e1@100"));
        // Milliseconds are dropped towards zero: -100.750 seconds gives -100, where rounding down
        // would give -101.
        QCOMPARE(Instancia(e, QDateTime::fromMSecsSinceEpoch(-100750, Qt::UTC)).id(),
                 QStringLiteral("e1@-100"));
        QCOMPARE(Instancia(e, utc(1970, 1, 1, 0)).id(), QStringLiteral("e1@0"));

        const Instancia antes(e, utc(2025, 1, 8, 0));
        Evento editado = e;
        editado.titulo = QStringLiteral("Otro t\u00EDtulo");
        const Instancia despues(editado, utc(2025, 1, 8, 0));
        QCOMPARE(antes.id(), despues.id());
        QVERIFY(antes != despues);
        QVERIFY(antes != Instancia(e, utc(2025, 1, 8, 0, 0, 1)));
        // The same instant expressed in another zone must be equal and, as hash containers
        // require, have the same hash.
        const Instancia copia(e, utc(2025, 1, 8, 0).toTimeZone(nuevaYork()));
        QVERIFY(antes == copia);
        QCOMPARE(qHash(antes, 3), qHash(copia, 3));
    }

    void diaLocal_data() {
        QTest::addColumn<QDateTime>("instante");
        QTest::addColumn<QString>("dia");
        // Monterrey is at UTC-6 here, so 06:30 UTC is 0:30 of the same day, while 05:00 UTC in the
        // next row is 23:00 of the day before.
        QTest::newRow("poco despues de medianoche local") << utc(2025, 3, 2, 6, 30) << "2025-03-02";
        QTest::newRow("noche local, ya otro dia en UTC") << utc(2025, 3, 3, 5, 0) << "2025-03-02";
        // The year is padded to four digits, which keeps day strings the same length and in date
        // order when sorted as text.
        QTest::newRow("año de tres cifras")
            << QDateTime(QDate(999, 7, 4), QTime(18, 0), Qt::UTC) << "0999-07-04";
    }
    void diaLocal() {
        QFETCH(QDateTime, instante);
        QFETCH(QString, dia);
        QCOMPARE(Evento::dia(instante, monterrey()), dia);
        // An invalid zone gives a fixed text that matches no real day, instead of an empty string.
        QCOMPARE(Evento::dia(instante, QTimeZone("No/Existe")), QStringLiteral("0000-00-00"));
    }
};

// Runs without a GUI application. The .moc include below is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(PruebaInstancias)
#include "tst_instancias.moc"
