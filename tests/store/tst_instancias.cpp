// The dated lists: visible events, occurrences in a window or a month, blocked days, the
// assignments a member may see, the member's next services and answers on the demo church.

#include "EntornoPrueba.h"
#include "Ids.h"

#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QDate kDomingo(2026, 3, 1); // a Sunday

Miembro persona(const QString& id, RolApp rol) {
    return Miembro(id, QStringLiteral("ig"), id, id + QStringLiteral("@x.example"), rol);
}

Evento evento(const QString& id, const QDateTime& inicio,
              Repeticion repeticion = Repeticion::ninguna,
              Evento::Estado estado = Evento::Estado::publicado) {
    return Evento(id, QStringLiteral("ig"), id, Evento::Tipo::servicio, inicio,
                  inicio.addSecs(3600), QString(), estado, repeticion, {});
}

// An assignment already sent (notice time recorded) unless told otherwise.
Asignacion asignacion(const QString& id, const QString& evento, const QString& miembro,
                      std::optional<QString> equipo, Asignacion::Estado estado, bool enviada = true,
                      std::optional<QDateTime> clave = std::nullopt) {
    Asignacion a(id, evento, miembro, std::move(equipo), QStringLiteral("rol"), estado);
    a.fechaInstancia = std::move(clave);
    if (enviada) a.notificadaEn = QDateTime(QDate(2026, 2, 1), QTime(12, 0), Qt::UTC);
    return a;
}

// Each occurrence as its event and local day and time.
QStringList ocurrencias(const QList<Instancia>& lista) {
    QStringList r;
    for (const Instancia& i : lista)
        r << i.evento.id + QLatin1Char('@') +
                 i.fecha.toTimeZone(QTimeZone("America/Monterrey"))
                     .toString(QStringLiteral("MM-dd HH:mm"));
    return r;
}

} // namespace

class PruebaInstancias : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    DatosIglesia iglesia(const QString& yo, RolApp rol) const {
        DatosIglesia d(Iglesia("ig", "Iglesia"), yo);
        d.miembros = {persona(yo, rol), persona("otro", RolApp::colaborador)};
        return d;
    }

private slots:
    void initTestCase() { prueba.fijarReloj(prueba.local(kDomingo, 10, 59)); }

    void borradoresSoloParaOrganizadores_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("veBorrador");
        QTest::newRow("admin") << "m-daniel" << true;
        QTest::newRow("organizador") << "m-lucia" << true;
        QTest::newRow("líder") << "m-marcos" << false;
        QTest::newRow("colaborador") << "m-sofia" << false;
        QTest::newRow("sin registro") << "nadie" << false;
    }
    void borradoresSoloParaOrganizadores() {
        QFETCH(QString, yo);
        QFETCH(bool, veBorrador);
        DatosIglesia d =
            DatosIglesia::ejemplo(prueba.local(kDomingo, QTime(10, 59)), prueba.zona());
        d.yo = yo;
        Store store(d, prueba.entorno());
        QStringList visibles;
        for (const Evento& e : ::visibles(store))
            visibles << e.id;
        QStringList esperados{"ev-domingo", "ev-ensayo", "ev-noche", "ev-junta"};
        if (!veBorrador) esperados.removeAll("ev-noche");
        QCOMPARE(visibles, esperados);
        bool noche = false;
        for (const Instancia& i : instancias(store, prueba.local(kDomingo, 0), 30))
            noche = noche || i.evento.id == QLatin1String("ev-noche");
        QCOMPARE(noche, veBorrador);
    }

    void ventanaDeDias() {
        DatosIglesia d = iglesia("yo", RolApp::colaborador);
        d.eventos = {evento("serie", prueba.local(kDomingo, 11), Repeticion::semanal),
                     evento("antes", prueba.local(kDomingo.addDays(-1), 23, 59)),
                     evento("unico", prueba.local(kDomingo, 11)),
                     evento("temprano", prueba.local(kDomingo, 8))};
        Store store(d, prueba.entorno());
        // From the start of the day of `desde` (15:00) to 15:00 fourteen days later; equal
        // instants keep the order of the events.
        QCOMPARE(ocurrencias(instancias(store, prueba.local(kDomingo, 15), 14)),
                 QStringList({"temprano@03-01 08:00", "serie@03-01 11:00", "unico@03-01 11:00",
                              "serie@03-08 11:00", "serie@03-15 11:00"}));
        QCOMPARE(ocurrencias(instancias(store, prueba.local(kDomingo, 10), 14)).last(),
                 QStringLiteral("serie@03-08 11:00"));
    }

    void ventanaDeDiasConCambioDeHorario() {
        EntornoPrueba nuevaYork(QTimeZone("America/New_York"));
        DatosIglesia d = iglesia("yo", RolApp::colaborador);
        // Summer time starts on 8 March 2026 in New York.
        d.eventos = {
            evento("serie", nuevaYork.local(QDate(2026, 3, 1), QTime(10, 0)), Repeticion::semanal)};
        Store store(d, nuevaYork.entorno());
        // Seven calendar days from 10:00 end at 10:00 local, 167 hours later.
        const QList<Instancia> lista =
            instancias(store, nuevaYork.local(QDate(2026, 3, 1), QTime(10, 0)), 7);
        QCOMPARE(lista.size(), 2);
        QCOMPARE(lista.at(0).fecha.secsTo(lista.at(1).fecha), 167 * 3600);
    }

    // Where midnight comes twice (Havana goes back from 01:00 to 00:00 on 1 November 2026), a
    // day's lists start at the first midnight: a service at 00:30 before the change belongs to
    // that day, alone or as the date of a weekly series.
    void medianocheRepetida() {
        EntornoPrueba habana(QTimeZone("America/Havana"));
        QVERIFY(habana.zona().isValid());
        const QDate dia(2026, 11, 1);
        const QDateTime antesDelCambio(dia, QTime(4, 30), Qt::UTC); // 00:30, summer time
        QCOMPARE(habana.zona().offsetFromUtc(antesDelCambio), -4 * 3600);
        QCOMPARE(antesDelCambio.toTimeZone(habana.zona()).time(), QTime(0, 30));
        habana.fijarReloj(QDateTime(dia, QTime(17, 0), Qt::UTC));
        DatosIglesia d = iglesia("yo", RolApp::colaborador);
        d.eventos = {evento("unico", antesDelCambio),
                     evento("serie", antesDelCambio.addDays(-7), Repeticion::semanal)};
        d.asignaciones = {asignacion("1", "unico", "yo", "T", Asignacion::Estado::pendiente),
                          asignacion("2", "serie", "yo", "T", Asignacion::Estado::pendiente, true,
                                     antesDelCambio)};
        Store store(d, habana.entorno());
        const auto enElDia = [&](const QList<Instancia>& lista) {
            QStringList r;
            for (const Instancia& i : lista)
                if (i.fecha == antesDelCambio) r << i.evento.id;
            return r;
        };
        const QStringList ambos{"unico", "serie"};
        QCOMPARE(enElDia(instancias(store, QDateTime(dia, QTime(15, 0), Qt::UTC), 7)), ambos);
        QCOMPARE(enElDia(instancias(store, habana.local(dia, 0), 1)), ambos);
        QCOMPARE(enElDia(misProximas(store)), ambos);
        QCOMPARE(enElDia(porConfirmar(store)), ambos);
    }

    // A zone the system cannot read: the lists are in UTC, not empty.
    void zonaIlegibleEsUTC() {
        EntornoPrueba ilegible{QTimeZone("America/Monterey_Mal")};
        QVERIFY(!ilegible.zona().isValid());
        const QDateTime ahora(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
        ilegible.fijarReloj(ahora);
        DatosIglesia d = iglesia("yo", RolApp::colaborador);
        d.eventos = {evento("serie", ahora.addSecs(3600), Repeticion::semanal),
                     evento("madrugada", QDateTime(QDate(2026, 3, 1), QTime(0, 30), Qt::UTC))};
        d.asignaciones = {asignacion("1", "serie", "yo", "T", Asignacion::Estado::pendiente),
                          asignacion("2", "madrugada", "yo", "T", Asignacion::Estado::pendiente)};
        Store store(d, ilegible.entorno());
        QCOMPARE(store.zona(), QTimeZone::utc());
        QCOMPARE(instancias(store, ahora, 14).size(), 3);
        QCOMPARE(instancias(store, ahora).size(), 7); // the month's view: 1 March to 12 April
        QCOMPARE(porConfirmar(store).size(), 2);
        QCOMPARE(porConfirmar(store).first().fecha.toUTC().time(), QTime(0, 30));
    }

    void mesConSemanaAntesYSeisDespues() {
        DatosIglesia d = iglesia("yo", RolApp::colaborador);
        d.eventos = {evento("s", prueba.local(QDate(2026, 1, 18), 0), Repeticion::semanal),
                     evento("tarde", prueba.local(QDate(2026, 3, 15), 0, 1))};
        Store store(d, prueba.entorno());
        const QStringList esperados{"s@01-25 00:00", "s@02-01 00:00", "s@02-08 00:00",
                                    "s@02-15 00:00", "s@02-22 00:00", "s@03-01 00:00",
                                    "s@03-08 00:00", "s@03-15 00:00"};
        for (int dia : {1, 17, 28})
            QCOMPARE(ocurrencias(instancias(store, prueba.local(QDate(2026, 2, dia), 13))),
                     esperados);
    }

    void diasBloqueados() {
        DatosIglesia d = iglesia("yo", RolApp::colaborador);
        d.miembros[1].fechasBloqueadas = {prueba.local(QDate(2026, 3, 10), 0)};
        Store store(d, prueba.entorno());
        QVERIFY(bloqueada(store, "otro", prueba.local(QDate(2026, 3, 10), 23, 30)));
        QVERIFY(bloqueada(store, "otro", prueba.local(QDate(2026, 3, 10), 0)));
        QVERIFY(!bloqueada(store, "otro", prueba.local(QDate(2026, 3, 11), 0)));
        QVERIFY(!bloqueada(store, "otro", prueba.local(QDate(2026, 3, 9), 23, 59)));
        QVERIFY(!bloqueada(store, "yo", prueba.local(QDate(2026, 3, 10), 12)));
        QVERIFY(!bloqueada(store, "nadie", prueba.local(QDate(2026, 3, 10), 12)));
    }

    // Who looks (role, team led) and which assignments of one date that viewer sees.
    void asignacionesVisibles_data() {
        QTest::addColumn<int>("rol");
        QTest::addColumn<QString>("lidera");
        QTest::addColumn<QStringList>("visibles");
        QTest::newRow("organizador")
            << int(RolApp::organizador) << "" << QStringList{"u1", "s1", "u2"};
        QTest::newRow("admin") << int(RolApp::admin) << "" << QStringList{"u1", "s1", "u2"};
        QTest::newRow("líder de T") << int(RolApp::lider) << "T" << QStringList{"u1", "s1"};
        QTest::newRow("colaborador que lidera T")
            << int(RolApp::colaborador) << "T" << QStringList{"u1", "s1"};
        QTest::newRow("líder de otro equipo") << int(RolApp::lider) << "U" << QStringList{"s1"};
        QTest::newRow("el asignado") << int(RolApp::colaborador) << "" << QStringList{"s1"};
    }
    void asignacionesVisibles() {
        QFETCH(int, rol);
        QFETCH(QString, lidera);
        DatosIglesia d = iglesia("yo", RolApp(rol));
        if (!lidera.isEmpty()) d.integrantes = {Integrante(lidera, "yo", true)};
        const Evento e = evento("x", prueba.local(kDomingo, 18));
        d.eventos = {e};
        d.asignaciones = {
            asignacion("u1", "x", "yo", "T", Asignacion::Estado::pendiente, false),
            asignacion("s1", "x", "otro", "T", Asignacion::Estado::pendiente),
            asignacion("u2", "x", "yo", std::nullopt, Asignacion::Estado::pendiente, false),
            asignacion("ajena", "y", "yo", "T", Asignacion::Estado::pendiente),
        };
        Store store(d, prueba.entorno());
        QTEST(ids(asignaciones(store, Instancia(e, e.inicio))), "visibles");
        // The member's own list holds only sent ones, and u1 and u2 are not.
        QVERIFY(misAsignaciones(store, Instancia(e, e.inicio)).isEmpty());
    }

    void clavesDeFecha() {
        DatosIglesia d = iglesia("yo", RolApp::organizador);
        const Evento serie = evento("s", prueba.local(kDomingo, 11), Repeticion::semanal);
        d.eventos = {serie};
        const QDateTime segunda = prueba.local(kDomingo.addDays(7), 11);
        d.asignaciones = {
            asignacion("sin-clave", "s", "yo", "T", Asignacion::Estado::pendiente),
            asignacion("clave-primera", "s", "yo", "T", Asignacion::Estado::pendiente, true,
                       serie.inicio),
            asignacion("clave-segunda", "s", "yo", "T", Asignacion::Estado::pendiente, true,
                       segunda.toTimeZone(QTimeZone("Europe/Madrid"))),
        };
        Store store(d, prueba.entorno());
        QCOMPARE(ids(asignaciones(store, Instancia(serie, serie.inicio))),
                 QStringList{"sin-clave"});
        QCOMPARE(ids(asignaciones(store, Instancia(serie, segunda))), QStringList{"clave-segunda"});
        QVERIFY(asignaciones(store, Instancia(serie, prueba.local(kDomingo.addDays(14), 11)))
                    .isEmpty());
    }

    void misProximasYPorConfirmar() {
        using E = Asignacion::Estado;
        DatosIglesia d = iglesia("yo", RolApp::colaborador);
        const QDate dia60 = kDomingo.addDays(60);
        d.eventos = {evento("hoy-temprano", prueba.local(kDomingo, 8)),
                     evento("dia-60", prueba.local(dia60, 0)),
                     evento("dia-60-tarde", prueba.local(dia60, 10)),
                     evento("ayer", prueba.local(kDomingo.addDays(-1), 20)),
                     evento("sin-enviar", prueba.local(kDomingo.addDays(3), 19)),
                     evento("mixto", prueba.local(kDomingo.addDays(5), 19)),
                     evento("confirmado", prueba.local(kDomingo.addDays(6), 19)),
                     evento("ajeno", prueba.local(kDomingo.addDays(7), 19))};
        d.asignaciones = {
            asignacion("1", "hoy-temprano", "yo", "T", E::pendiente),
            asignacion("2", "dia-60", "yo", "T", E::pendiente),
            asignacion("3", "dia-60-tarde", "yo", "T", E::pendiente),
            asignacion("4", "ayer", "yo", "T", E::pendiente),
            asignacion("5", "sin-enviar", "yo", "T", E::pendiente, false),
            asignacion("6", "mixto", "yo", "T", E::confirmado),
            asignacion("7", "mixto", "yo", "U", E::pendiente),
            asignacion("8", "confirmado", "yo", "T", E::confirmado),
            // An unsent but declined assignment counts as sent.
            asignacion("9", "confirmado", "yo", "U", E::declinado, false),
            asignacion("10", "ajeno", "otro", "T", E::pendiente),
        };
        Store store(d, prueba.entorno());
        QCOMPARE(ocurrencias(misProximas(store)),
                 QStringList({"hoy-temprano@03-01 08:00", "mixto@03-06 19:00",
                              "confirmado@03-07 19:00", "dia-60@04-30 00:00"}));
        QCOMPARE(
            ocurrencias(porConfirmar(store)),
            QStringList({"hoy-temprano@03-01 08:00", "mixto@03-06 19:00", "dia-60@04-30 00:00"}));
        const Evento confirmado = d.eventos.at(6);
        QCOMPARE(ids(misAsignaciones(store, Instancia(confirmado, confirmado.inicio))),
                 QStringList({"8", "9"}));
    }

    void responderEnDemoSoloCambiaLaCopia() {
        using E = Asignacion::Estado;
        DatosIglesia d = iglesia("yo", RolApp::colaborador);
        const Evento serie = evento("s", prueba.local(kDomingo, 11), Repeticion::semanal);
        d.eventos = {serie};
        const QDateTime segunda = prueba.local(kDomingo.addDays(7), 11);
        d.asignaciones = {
            asignacion("a", "s", "yo", "T", E::pendiente),
            asignacion("b", "s", "otro", "T", E::pendiente),
            asignacion("c", "s", "yo", "U", E::pendiente, false),
            asignacion("d", "s", "yo", "T", E::pendiente, true, segunda),
        };
        Store store(d, prueba.entorno());
        QSignalSpy datos(&store, &Store::datosCambiados);
        responder(store, Instancia(serie, serie.inicio), E::confirmado);
        QCOMPARE(datos.size(), 1);
        QStringList estados;
        for (const Asignacion& a : store.datos().asignaciones)
            estados << crudo(a.estado);
        QCOMPARE(estados, QStringList({"confirmado", "pendiente", "confirmado", "pendiente"}));
        QCOMPARE(store.enCamino(), 0);
        QVERIFY(!store.error());
        QVERIFY(porConfirmar(store).size() == 1); // only the second Sunday still waits
    }
};

QTEST_GUILESS_MAIN(PruebaInstancias)
#include "tst_instancias.moc"
