/*
 * Pins down the sample church that DatosIglesia::ejemplo builds from an instant and a time zone.
 * Each test builds its own copy and compares it with literal tables, so no state passes between
 * tests and they can run in any order. Fixed content, chord sheets, the order of service and the
 * assignments are compared by position, which makes the order of the sample's lists part of what
 * is tested. Dates are checked separately against the local day in two zones. Records refer to
 * each other by id, so renaming an id in the sample means changing several tables here.
 */
#include "MusicCore/Acordes.h"
#include "MusicCore/Calendario.h"
#include "MusicCore/DatosIglesia.h"

#include <QRegularExpression>
#include <QTest>

#include "ZonaDePrueba.h"

#include <algorithm>

namespace {

// Keeps the list's order and any duplicates, so comparing the result checks sequence as well as
// membership.
template <typename R> QStringList ids(const QList<R>& registros) {
    QStringList salida;
    for (const R& r : registros)
        salida.append(r.id);
    return salida;
}

// Returns a reference into the given list, so the list must outlive it. An unknown id ends the
// whole run through qFatal instead of failing one test, since there is no record to return.
template <typename R> const R& porId(const QList<R>& registros, const QString& id) {
    const auto it =
        std::find_if(registros.begin(), registros.end(), [&](const R& r) { return r.id == id; });
    if (it == registros.end()) qFatal("Falta %s", qPrintable(id));
    return *it;
}

} // namespace

class PruebaIglesiaEjemplo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contenido() {
        const QTimeZone zona = zonaDePrueba("America/Monterrey");
        // 16:20 UTC is still the morning of the same Wednesday in Monterrey, so the local and UTC
        // dates agree here. fechasSegunElDiaDeHoy covers the case where they differ.
        const QDateTime hoy(QDate(2025, 3, 5), QTime(16, 20, 7), Qt::UTC); // Wednesday
        const DatosIglesia d = DatosIglesia::ejemplo(hoy, zona);

        QCOMPARE(d.iglesia.zonaHoraria, QStringLiteral("America/Monterrey"));
        QVERIFY(!d.iglesia.correosActivos);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Z0-9]{6}$"))
                    .match(d.iglesia.codigoSolicitud)
                    .hasMatch());
        QVERIFY(d.iglesia.id.startsWith(QStringLiteral("ig-")));

        QCOMPARE(d.miembros.size(), 9);
        // The signed-in member is the first in the list. The assignment counts in
        // asignacionesYAnuncios depend on this.
        QCOMPARE(d.yo, d.miembros[0].id);
        QVERIFY(d.miembro(d.yo).has_value());
        const QList<RolApp> rolesApp{RolApp::admin,       RolApp::organizador, RolApp::lider,
                                     RolApp::colaborador, RolApp::colaborador, RolApp::colaborador,
                                     RolApp::lider,       RolApp::colaborador, RolApp::colaborador};
        for (int i = 0; i < 9; ++i) {
            const Miembro& m = d.miembros[i];
            QCOMPARE(m.rol, rolesApp[i]);
            QVERIFY(m.id.startsWith(QStringLiteral("m-")));
            QCOMPARE(m.iglesiaID, d.iglesia.id);
            QCOMPARE(m.correo, m.nombre.toLower().split(' ').join('.') + "@demo.example");
            QCOMPARE(m.avisos, Avisos());
            // Index 5 is the one member still pending and without an account. The others must
            // carry a profile id made of "p-" plus the full member id, as in "p-m-daniel".
            if (i == 5) {
                QVERIFY(!m.tieneCuenta());
                QCOMPARE(m.estado, Miembro::Estado::pendiente);
            } else {
                QCOMPARE(m.perfilID, std::optional(QStringLiteral("p-") + m.id));
                QCOMPARE(m.estado, Miembro::Estado::activo);
            }
            QCOMPARE(m.fechasBloqueadas.size(), i == 3 ? 1 : 0);
        }
        // Nine days after 5 March is 14 March. The block is stored as the start of that day in the
        // church's zone, not as midnight UTC.
        QCOMPARE(d.miembros[3].fechasBloqueadas[0], QDate(2025, 3, 14).startOfDay(zona));
        const QString daniel = d.miembros[0].id;
        QCOMPARE(daniel, QStringLiteral("m-daniel"));
        // A literal address backs up the derived check in the loop, which would still pass if name
        // and address were both misspelled the same way.
        QCOMPARE(d.miembros[1].correo, QStringLiteral("luc\u00EDa.herrera@demo.example"));

        const QStringList equipos = ids(d.equipos);
        QCOMPARE(equipos,
                 (QStringList{"e-alabanza", "e-produccion", "e-multimedia", "e-bienvenida"}));
        const QStringList colores{"#1E6BFF", "#AF52DE", "#FF9500", "#34C759"};
        const QStringList iconos{"music.mic", "slider.horizontal.3", "play.rectangle", "hand.wave"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(d.equipos[i].color, colores[i]);
            QCOMPARE(d.equipos[i].icono, iconos[i]);
            QVERIFY(d.equipos[i].activo);
            QCOMPARE(d.equipos[i].orden, 0.0);
            QVERIFY(!d.equipos[i].descripcion.isEmpty());
        }

        QStringList integrantes;
        // Packs each membership into a short string: three letters of the team id, the member id
        // without its prefix, and a star for a leader. "e-alabanza" with "m-daniel" as leader
        // becomes "ala:daniel*".
        for (const Integrante& g : d.integrantes)
            integrantes.append(g.equipoID.mid(2, 3) + ":" + g.miembroID.mid(2) +
                               (g.esLider ? "*" : ""));
        QCOMPARE(integrantes,
                 (QStringList{"ala:daniel*", "ala:lucia", "ala:sofia", "ala:jorge", "ala:tomas",
                              "pro:marcos*", "pro:elena", "mul:ruben*", "mul:paola", "bie:elena"}));

        QCOMPARE(d.roles.size(), 9);
        QStringList roles;
        for (const RolEquipo& r : d.roles) {
            QCOMPARE(r.color, QStringLiteral("#1E6BFF"));
            QVERIFY(r.combinables.isEmpty());
            // A missing maximum prints as -1, so it cannot be mistaken for a real limit in the
            // expected strings.
            roles.append(r.id + "@" + r.equipoID + "/" + QString::number(r.maximo.value_or(-1)));
        }
        QCOMPARE(roles, (QStringList{"r-voz@e-alabanza/1", "r-coros@e-alabanza/3",
                                     "r-guitarra@e-alabanza/1", "r-bajo@e-alabanza/1",
                                     "r-bateria@e-alabanza/1", "r-teclado@e-alabanza/1",
                                     "r-audio@e-produccion/1", "r-luces@e-produccion/1",
                                     "r-letras@e-multimedia/1"}));
        // The role ids are sets, so their order within a member does not matter, but an extra or
        // missing member or role fails the comparison.
        const QMap<QString, QSet<QString>> miembroRoles{{"m-daniel", {"r-voz", "r-guitarra"}},
                                                        {"m-lucia", {"r-voz", "r-coros"}},
                                                        {"m-marcos", {"r-audio"}},
                                                        {"m-sofia", {"r-coros"}},
                                                        {"m-jorge", {"r-bajo"}},
                                                        {"m-paola", {"r-letras"}},
                                                        {"m-ruben", {"r-letras"}},
                                                        {"m-elena", {"r-luces"}},
                                                        {"m-tomas", {"r-bateria", "r-teclado"}}};
        QCOMPARE(d.miembroRoles, miembroRoles);

        QCOMPARE(d.generos, (QStringList{QStringLiteral("Contempor\u00E1neo"), "Himno", "Gospel",
                                         "Rock", "Balada"}));
        QCOMPARE(d.canciones.size(), 6);
        QCOMPARE(d.canciones[0].id, QStringLiteral("c-fidelidad"));
        // The first song's genre is deliberately outside the church's genre list. That is why the
        // table below holds an empty placeholder at index 0 and the loop skips that comparison.
        QVERIFY(!d.generos.contains(d.canciones[0].genero));
        const QStringList tonos{"D", "G", "E", "A", "C", "G"};
        // The element types match the fields, because QCOMPARE needs both sides to have the same
        // type once the value is wrapped in std::optional.
        const QList<qint64> tempos{72, 70, 68, 128, 76, 66};
        const QList<qsizetype> etiquetas{2, 1, 1, 2, 1, 1};
        const QStringList generos{QString(), QStringLiteral("Contempor\u00E1neo"), "Gospel",
                                  "Rock",    QStringLiteral("Contempor\u00E1neo"), "Himno"};
        for (int i = 0; i < 6; ++i) {
            const Cancion& c = d.canciones[i];
            QVERIFY(c.id.startsWith(QStringLiteral("c-")));
            QCOMPARE(c.tono, tonos[i]);
            QCOMPARE(c.bpm, std::optional(tempos[i]));
            QCOMPARE(c.etiquetas.size(), etiquetas[i]);
            if (i > 0) QCOMPARE(c.genero, generos[i]);
            QCOMPARE(c.compas, QStringLiteral("4/4"));
            QVERIFY(c.activa && c.spotifyURL.isEmpty() && c.youtubeURL.isEmpty() &&
                    c.notas.isEmpty());
            QCOMPARE(c.iglesiaID, d.iglesia.id);
        }
    }

    // Each sheet: chord lines above lyric lines, labels on lines of their own, no inline chords.
    void hojasDeAcordes_data() {
        // The column is a zero-based index into canciones, while the row names count from 1: row
        // "4" reads index 3.
        QTest::addColumn<int>("cancion");
        QTest::addColumn<int>("lineasDeAcordes");
        QTest::addColumn<QStringList>("etiquetas");
        QTest::addColumn<QStringList>("acordesRequeridos");
        QTest::newRow("1") << 0 << 8 << QStringList{"[Verso]", "[Coro]"}
                           << QStringList{"D", "G", "Bm", "E7", "A7", "Gm", "D/F#"};
        QTest::newRow("2") << 1 << 3 << QStringList{"[Verso]", "[Coro]"}
                           << QStringList{"D/F#", "Em7", "C2"};
        QTest::newRow("3") << 2 << 2 << QStringList{"[Coro]"} << QStringList{"C#m"};
        // An empty chord list only drops the check for particular chords; the number of chord
        // lines and the labels are still compared.
        QTest::newRow("4") << 3 << 3 << QStringList{"[Intro]", "[Verso]"} << QStringList{};
        QTest::newRow("5") << 4 << 2 << QStringList{"[Verso]"} << QStringList{"Am7"};
        QTest::newRow("6") << 5 << 1 << QStringList{} << QStringList{};
    }
    void hojasDeAcordes() {
        QFETCH(int, cancion);
        QFETCH(int, lineasDeAcordes);
        QFETCH(QStringList, etiquetas);
        QFETCH(QStringList, acordesRequeridos);
        // The song is copied out of the temporary church, so it stays valid after the statement.
        // The current time will do because nothing read from the song here is a date.
        const Cancion c = DatosIglesia::ejemplo(QDateTime::currentDateTimeUtc(),
                                                zonaDePrueba("America/Monterrey"))
                              .canciones[cancion];
        const QStringList lineas = c.letra.split('\n');
        QStringList etiquetasVistas;
        QSet<QString> acordes;
        int cuenta = 0;
        for (qsizetype i = 0; i < lineas.size(); ++i) {
            const QString& linea = lineas[i];
            // Runs on every line, labels included, so a label such as "[Verso]" must not be read
            // as an inline chord either.
            QVERIFY2(Acordes::acordesEnLinea(linea).isEmpty(), qPrintable(linea));
            if (linea.startsWith('[')) {
                etiquetasVistas.append(linea);
                continue;
            }
            // Lyric and blank lines stop here; only chord lines are counted and paired with the
            // line below.
            if (!Acordes::esLineaDeAcordes(linea)) continue;
            ++cuenta;
            // Chords are spaced out to sit over syllables, so runs of spaces must not produce
            // empty names: "D    G" yields just D and G.
            for (const QString& a : linea.split(' ', Qt::SkipEmptyParts))
                acordes.insert(a);
            // Above a lyric line, except an intro's chords alone.
            const bool solo = i + 1 == lineas.size() || lineas[i + 1].trimmed().isEmpty();
            // A chord line with nothing below it is allowed only while the latest label is
            // "[Intro]". value() returns an empty string when no label has been seen yet, where
            // plain indexing would go out of range at -1.
            if (!(solo && etiquetasVistas.value(etiquetasVistas.size() - 1) == "[Intro]")) {
                // Must come before the next check: QVERIFY2 returns from the test on failure,
                // which keeps lineas[i + 1] within the list.
                QVERIFY2(i + 1 < lineas.size(), qPrintable(linea));
                QVERIFY2(!Acordes::esLineaDeAcordes(lineas[i + 1]) &&
                             !lineas[i + 1].trimmed().isEmpty(),
                         qPrintable(lineas[i + 1]));
            }
        }
        QCOMPARE(cuenta, lineasDeAcordes);
        QCOMPARE(etiquetasVistas, etiquetas);
        // A subset test: the sheet may use further chords without failing.
        for (const QString& a : acordesRequeridos)
            QVERIFY2(acordes.contains(a), qPrintable(a));
    }

    // Expected distances in days from the local date. The service falls on the next Sunday
    // strictly after today, so a Sunday gives 7 and never 0. The rehearsal falls on the next
    // Thursday with today included, so a Thursday gives 0 and a Friday gives 6.
    void fechasSegunElDiaDeHoy_data() {
        QTest::addColumn<QDate>("hoy");
        QTest::addColumn<int>("aServicio");
        QTest::addColumn<int>("aEnsayo");
        // 2025-03-02 is a Sunday.
        QTest::newRow("domingo") << QDate(2025, 3, 2) << 7 << 4;
        QTest::newRow("lunes") << QDate(2025, 3, 3) << 6 << 3;
        QTest::newRow("martes") << QDate(2025, 3, 4) << 5 << 2;
        QTest::newRow("miercoles") << QDate(2025, 3, 5) << 4 << 1;
        QTest::newRow("jueves") << QDate(2025, 3, 6) << 3 << 0;
        QTest::newRow("viernes") << QDate(2025, 3, 7) << 2 << 6;
        QTest::newRow("sabado") << QDate(2025, 3, 8) << 1 << 5;
        // New York sets its clocks back on 2 November 2025, between this day and both events.
        // Adding multiples of 24 hours would put them an hour early on the wall clock.
        QTest::newRow("sabado antes del fin del horario de verano") << QDate(2025, 11, 1) << 1 << 5;
    }
    void fechasSegunElDiaDeHoy() {
        QFETCH(QDate, hoy);
        QFETCH(int, aServicio);
        QFETCH(int, aEnsayo);
        // The zones have different offsets, and only New York changes its clocks on the dates
        // used, so a result tied to one offset fails in the other pass.
        for (const char* nombreZona : {"America/Monterrey", "America/New_York"}) {
            const QTimeZone zona = zonaDePrueba(nombreZona);
            // Late in the local evening: the UTC day is already the next one.
            const QDateTime ahora = instanteLocal(hoy, QTime(23, 10, 5), zona);
            // At 23:10:05 on 5 March in Monterrey it is already 05:10:05 UTC on the 6th. Counting
            // from the UTC date would shift the expected distances by a day.
            const DatosIglesia d = DatosIglesia::ejemplo(ahora, zona);
            QCOMPARE(ids(d.eventos),
                     (QStringList{"ev-domingo", "ev-ensayo", "ev-noche", "ev-junta"}));
            // Moves the calendar date first and only then turns the wall-clock hour into an
            // instant, so the hour holds across a clock change.
            const auto en = [&](int dias, int hora) {
                return instanteLocal(hoy.addDays(dias), QTime(hora, 0), zona);
            };
            const Evento& servicio = d.eventos[0];
            QCOMPARE(servicio.inicio, en(aServicio, 11));
            QCOMPARE(servicio.fin, std::optional(en(aServicio, 13)));
            // Checks the weekday on its own, so a wrong distance in the data table cannot agree
            // with an equally wrong sample.
            QCOMPARE(servicio.inicio.toTimeZone(zona).date().dayOfWeek(), 7);
            QCOMPARE(servicio.tipo, Evento::Tipo::servicio);
            QCOMPARE(servicio.estado, Evento::Estado::publicado);
            QCOMPARE(servicio.repeticion, Repeticion::semanal);
            QVERIFY(!servicio.repetirHasta && !servicio.padreID);
            QCOMPARE(servicio.equipoIDs, ids(d.equipos));
            QVERIFY(!servicio.descripcion.isEmpty());

            // The rehearsal is a child of the Sunday service but is dated from today, not from its
            // parent. From a Monday it comes three days before the service; from a Friday it comes
            // four days after it.
            const Evento& ensayo = d.eventos[1];
            QCOMPARE(ensayo.inicio, en(aEnsayo, 19));
            QCOMPARE(ensayo.fin, std::optional(en(aEnsayo, 21)));
            QCOMPARE(ensayo.inicio.toTimeZone(zona).date().dayOfWeek(), 4);
            QCOMPARE(ensayo.tipo, Evento::Tipo::ensayo);
            QCOMPARE(ensayo.repeticion, Repeticion::semanal);
            QCOMPARE(ensayo.padreID, std::optional(QStringLiteral("ev-domingo")));
            QCOMPARE(ensayo.equipoIDs, QStringList{"e-alabanza"});

            const Evento& noche = d.eventos[2];
            // Twelve days after a Sunday is a Friday. From Wednesday 5 March the service is 4 days
            // away, so this event is 16 days away, on 21 March.
            QCOMPARE(noche.inicio, en(aServicio + 12, 20));
            QCOMPARE(noche.fin, std::optional(en(aServicio + 12, 22)));
            QCOMPARE(noche.inicio.toTimeZone(zona).date().dayOfWeek(), 5);
            QCOMPARE(noche.tipo, Evento::Tipo::especial);
            QCOMPARE(noche.estado, Evento::Estado::borrador);
            QCOMPARE(noche.repeticion, Repeticion::ninguna);
            QCOMPARE(noche.equipoIDs, (QStringList{"e-alabanza", "e-produccion"}));

            const Evento& junta = d.eventos[3];
            // Two days after the service, a Tuesday. This event has no end and no teams, which
            // covers the empty case of both fields.
            QCOMPARE(junta.inicio, en(aServicio + 2, 20));
            QVERIFY(!junta.fin);
            QVERIFY(junta.equipoIDs.isEmpty());
            QCOMPARE(junta.tipo, Evento::Tipo::junta);
            QCOMPARE(junta.estado, Evento::Estado::publicado);

            for (const Evento& e : d.eventos) {
                QVERIFY(e.fechasOmitidas.isEmpty());
                if (e.id != "ev-domingo") QVERIFY(e.descripcion.isEmpty());
                if (e.id != "ev-ensayo") QVERIFY(!e.padreID);
            }

            QCOMPARE(d.miembros[3].fechasBloqueadas,
                     QList<QDateTime>{hoy.addDays(9).startOfDay(zona)});
            // The first announcement is two calendar days old at the same wall-clock time, while
            // the third is five elapsed hours old, 18:10:05 on the same evening. The two offsets
            // are computed differently on purpose.
            QCOMPARE(d.anuncios[0].creado, instanteLocal(hoy.addDays(-2), QTime(23, 10, 5), zona));
            QCOMPARE(d.anuncios[2].creado, ahora.addSecs(-5 * 3600));
        }
    }

    void ordenDelServicio() {
        const DatosIglesia d = DatosIglesia::ejemplo(QDateTime::currentDateTimeUtc(),
                                                     zonaDePrueba("America/Monterrey"));
        QCOMPARE(d.itinerario.size(), 9);
        // A null pointer stands for an absent optional. The key is the exception: it is a plain
        // string in the record, so rows without a song use "" and must not use null.
        struct Fila {
            ElementoItinerario::Tipo tipo;
            const char* padre;
            const char* cancion;
            const char* tono;
            qint64 minutos;
            QStringList cantantes;
            const char* responsable;
        };
        using T = ElementoItinerario::Tipo;
        // Row n describes the element with id "i-n", and children name their section by that id. A
        // section's minutes are its own value, not a sum: the first has 25 while its songs add up
        // to 5 + 7 + 6 = 18.
        const QList<Fila> filas{
            {T::seccion, nullptr, nullptr, "", 25, {}, "m-daniel"},
            {T::cancion, "i-1", "c-despierta", "A", 5, {"m-lucia"}, nullptr},
            {T::cancion, "i-1", "c-manantial", "D", 7, {"m-daniel", "m-sofia"}, nullptr},
            {T::cancion, "i-1", "c-fidelidad", "Eb", 6, {"m-lucia"}, nullptr},
            {T::anuncio, nullptr, nullptr, "", 5, {}, "m-marcos"},
            {T::seccion, nullptr, nullptr, "", 40, {}, nullptr},
            {T::mensaje, "i-6", nullptr, "", 35, {}, "m-lucia"},
            {T::oracion, "i-6", nullptr, "", 5, {}, nullptr},
            {T::cancion, nullptr, "c-camino", "G", 5, {"m-daniel"}, nullptr},
        };
        // Keeps absent apart from empty: null gives nullopt, while "" would give an optional
        // holding an empty string, and the two do not compare equal.
        const auto opcional = [](const char* t) {
            return t ? std::optional(QString::fromUtf8(t)) : std::nullopt;
        };
        for (int i = 0; i < 9; ++i) {
            const ElementoItinerario& e = d.itinerario[i];
            const Fila& f = filas[i];
            // Ids and order values both count from 1 with the position, so index 6 must be "i-7"
            // with order 7.0.
            QCOMPARE(e.id, QStringLiteral("i-%1").arg(i + 1));
            QCOMPARE(e.eventoID, QStringLiteral("ev-domingo"));
            QVERIFY(!e.fechaInstancia);
            QCOMPARE(e.orden, double(i + 1));
            QCOMPARE(e.tipo, f.tipo);
            QCOMPARE(e.padreID, opcional(f.padre));
            QCOMPARE(e.cancionID, opcional(f.cancion));
            QCOMPARE(e.tono, QString::fromUtf8(f.tono));
            QCOMPARE(e.duracionMin, std::optional(f.minutos));
            QCOMPARE(e.cantantes, f.cantantes);
            QCOMPARE(e.responsableID, opcional(f.responsable));
            // Songs leave the title empty and are identified by their song id; every other type
            // must have a title of its own.
            QCOMPARE(e.titulo.isEmpty(), f.tipo == T::cancion);
            // Only the message at index 6 carries an attachment, and its path and file name must
            // be present together.
            QCOMPARE(e.archivoRuta.has_value(), i == 6);
            QCOMPARE(e.archivoNombre.has_value(), i == 6);
            // The real check is the lookup: porId aborts if an element points to a song that is
            // not in the list.
            if (e.cancionID)
                QVERIFY(d.canciones.size() > 0 && !porId(d.canciones, *e.cancionID).id.isEmpty());
        }
        QCOMPARE(d.itinerario[6].archivoRuta,
                 std::optional(QStringLiteral("demo/itinerario/bosquejo.pdf")));
        // Songs 1 and 3 are planned in keys other than their own.
        QVERIFY(porId(d.canciones, "c-fidelidad").tono != d.itinerario[3].tono);
        QVERIFY(porId(d.canciones, "c-manantial").tono != d.itinerario[2].tono);
        // Shown in the planned key, their chords move: D to Eb (flats), E to D.
        const Acordes::CancionEnTono fidelidad =
            Acordes::enTono(porId(d.canciones, "c-fidelidad"), d.itinerario[3].tono);
        QCOMPARE(fidelidad.tono, QStringLiteral("Eb"));
        // One semitone up turns D/F# into Eb/G. The bass note has to move with the chord, and the
        // next check makes sure the old spelling is gone.
        QVERIFY(fidelidad.letra.contains(QStringLiteral("Eb/G")));
        QVERIFY(!fidelidad.letra.contains(QStringLiteral("D/F#")));
        const Acordes::CancionEnTono manantial =
            Acordes::enTono(porId(d.canciones, "c-manantial"), d.itinerario[2].tono);
        // From E down to D is two semitones, so C#m becomes Bm.
        QVERIFY(manantial.letra.contains(QStringLiteral("Bm")));
        QVERIFY(!manantial.letra.contains(QStringLiteral("C#m")));
    }

    void asignacionesYAnuncios() {
        const DatosIglesia d = DatosIglesia::ejemplo(QDateTime::currentDateTimeUtc(),
                                                     zonaDePrueba("America/Monterrey"));
        using E = Asignacion::Estado;
        // Each row reads id, event, member, team, role and state, separated by spaces. A missing
        // team or role would show as "-", which keeps the columns aligned in a failure message.
        const QStringList esperadas{"a-1 ev-domingo m-daniel e-alabanza r-guitarra pendiente",
                                    "a-2 ev-domingo m-lucia e-alabanza r-voz confirmado",
                                    "a-3 ev-domingo m-sofia e-alabanza r-coros confirmado",
                                    "a-4 ev-domingo m-jorge e-alabanza r-bajo declinado",
                                    "a-5 ev-domingo m-tomas e-alabanza r-bateria pendiente",
                                    "a-6 ev-domingo m-marcos e-produccion r-audio confirmado",
                                    "a-7 ev-domingo m-ruben e-multimedia r-letras confirmado",
                                    "a-8 ev-ensayo m-daniel e-alabanza r-guitarra confirmado",
                                    "a-9 ev-noche m-daniel e-alabanza r-voz pendiente"};
        QStringList vistas;
        for (const Asignacion& a : d.asignaciones) {
            vistas.append(QStringList{a.id, a.eventoID, a.miembroID, a.equipoID.value_or("-"),
                                      a.rolID.value_or("-"), crudo(a.estado)}
                              .join(' '));
            QVERIFY(!a.fechaInstancia && a.notas.isEmpty() && !a.firmaNotificada &&
                    !a.notificadaEn);
        }
        QCOMPARE(vistas, esperadas);
        // Counts the signed-in member's assignments in one state. For m-daniel, a-1 and a-9 are
        // pending and a-8 is confirmed, which gives 2 and 1.
        const auto deYo = [&](E estado) {
            return std::count_if(d.asignaciones.begin(), d.asignaciones.end(), [&](const auto& a) {
                return a.miembroID == d.yo && a.estado == estado;
            });
        };
        QCOMPARE(deYo(E::pendiente), 2);
        QCOMPARE(deYo(E::confirmado), 1);

        QCOMPARE(ids(d.anuncios), (QStringList{"an-1", "an-2", "an-3", "an-4", "an-5"}));
        const QStringList autores{"m-lucia", "m-marcos", "m-daniel", "m-lucia", "m-daniel"};
        // Pinned entries are first and third, so the sample list is not sorted with pinned ones in
        // front.
        const QList<bool> fijados{true, false, true, false, false};
        for (int i = 0; i < 5; ++i) {
            const Anuncio& a = d.anuncios[i];
            QCOMPARE(a.autorID, std::optional(autores[i]));
            QCOMPARE(a.fijado, fijados[i]);
            QVERIFY(a.avisar && !a.eventoID);
            QVERIFY(!a.titulo.isEmpty() && !a.contenido.isEmpty());
            // The first two announcements address everyone and must have no team; the rest address
            // a team and must name it.
            if (i < 2) {
                QCOMPARE(a.audiencia, Anuncio::Audiencia::todos);
                QVERIFY(!a.equipoID);
            } else {
                QCOMPARE(a.audiencia, Anuncio::Audiencia::equipo);
                QCOMPARE(a.equipoID, std::optional(QStringLiteral("e-alabanza")));
            }
        }
        // The text mentions the key that ordenDelServicio expects for c-fidelidad, so changing
        // that planned key means changing this announcement too.
        QVERIFY(d.anuncios[0].contenido.contains(QStringLiteral("Eb")));
    }

    void esDeterminista() {
        const QTimeZone zona = zonaDePrueba("America/New_York");
        // 15:00 UTC is 11:00 in New York, on the day before the clocks go back.
        const QDateTime hoy(QDate(2025, 11, 1), QTime(15, 0), Qt::UTC);
        const DatosIglesia a = DatosIglesia::ejemplo(hoy, zona);
        const DatosIglesia b = DatosIglesia::ejemplo(hoy, zona);
        QCOMPARE(a.eventos, b.eventos);
        QCOMPARE(a.miembros, b.miembros);
        QCOMPARE(a.anuncios, b.anuncios);
        QCOMPARE(a.canciones, b.canciones);
        // The weekly service expands from the demo's first date, a week at a time.
        const QList<Instancia> fechas = a.eventos[0].instancias(hoy, hoy.addDays(30), zona);
        // The 30-day window from 1 November holds the Sundays 2, 9, 16, 23 and 30 November. The
        // first is the day of the clock change itself, and each one must still start at 11:00
        // local time.
        QCOMPARE(fechas.size(), 5);
        for (const Instancia& i : fechas)
            QCOMPARE(i.fecha.toTimeZone(zona).time(), QTime(11, 0));
    }
};

QTEST_GUILESS_MAIN(PruebaIglesiaEjemplo)
#include "tst_iglesia_ejemplo.moc"
