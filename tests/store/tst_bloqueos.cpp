// The signed-in member's blocked days on the demo store and on the scripted gateway, and how
// many people a change notice of an event reaches.

#include "StoreVivo.h"

#include "MusicCore/Calendario.h"
#include "MusicStore/Bloqueos.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"

#include <QSignalSpy>
#include <QTest>

using G = ServidorFalso::Guion;

namespace {

const QDate kHoy(2026, 3, 11);

QStringList dias(const QList<QDateTime>& fechas, const QTimeZone& zona) {
    QStringList r;
    for (const QDateTime& f : fechas)
        r << Evento::dia(f, zona) + QLatin1Char('@') + f.toTimeZone(zona).time().toString("HH:mm");
    return r;
}

} // namespace

class PruebaBloqueos : public QObject {
    Q_OBJECT

    // A demo store on a church whose member "m" (signed in) blocked the given days at 00:00.
    std::unique_ptr<Store> conBloqueos(EntornoPrueba& prueba, const QList<int>& desdeHoy,
                                       const QString& yo = QStringLiteral("m")) {
        DatosIglesia d(Iglesia("ig", "Iglesia"), yo);
        Miembro m("m", "ig", "María José de la Concepción", "m@x.example", RolApp::colaborador);
        for (int n : desdeHoy)
            m.fechasBloqueadas.append(prueba.local(kHoy.addDays(n), 0));
        d.miembros = {m};
        prueba.fijarReloj(prueba.local(kHoy, 15, 30));
        return std::make_unique<Store>(std::move(d), prueba.entorno());
    }

private slots:
    // Days given as offsets from today; the toggled instant as an offset and a clock time.
    void alternar_data() {
        QTest::addColumn<QList<int>>("antes");
        QTest::addColumn<int>("dia");
        QTest::addColumn<QTime>("hora");
        QTest::addColumn<QStringList>("despues");
        QTest::newRow("bloquea el inicio del día")
            << QList<int>{} << 3 << QTime(18, 0) << QStringList{"2026-03-14@00:00"};
        QTest::newRow("a las 18:00 de un día bloqueado lo desbloquea")
            << QList<int>{3} << 3 << QTime(18, 0) << QStringList{};
        QTest::newRow("a las 23:59 también")
            << QList<int>{3, 5} << 5 << QTime(23, 59) << QStringList{"2026-03-14@00:00"};
        QTest::newRow("ordenado al agregar")
            << QList<int>{9, 2} << 4 << QTime(9, 0)
            << QStringList{"2026-03-13@00:00", "2026-03-15@00:00", "2026-03-20@00:00"};
        QTest::newRow("los días pasados se van en cualquier cambio")
            << QList<int>{-3, -1, 0, 6} << 6 << QTime(0, 0) << QStringList{"2026-03-11@00:00"};
        QTest::newRow("hoy es de hoy") << QList<int>{0} << 0 << QTime(23, 0) << QStringList{};
        QTest::newRow("un día pasado se agrega (hasta el siguiente cambio)")
            << QList<int>{} << -2 << QTime(10, 0) << QStringList{"2026-03-09@00:00"};
    }
    void alternar() {
        QFETCH(QList<int>, antes);
        QFETCH(int, dia);
        QFETCH(QTime, hora);
        QFETCH(QStringList, despues);
        EntornoPrueba prueba;
        auto store = conBloqueos(prueba, antes);
        QSignalSpy cambios(store.get(), &Store::datosCambiados);
        alternarBloqueo(*store, prueba.local(kHoy.addDays(dia), hora));
        QCOMPARE(dias(store->datos().miembros.first().fechasBloqueadas, prueba.zona()), despues);
        QCOMPARE(cambios.size(), 1);
    }

    void alternarDosVecesDevuelveElDia() {
        EntornoPrueba prueba;
        auto store = conBloqueos(prueba, {1});
        const QDateTime dia = prueba.local(kHoy.addDays(4), 20);
        alternarBloqueo(*store, dia);
        QVERIFY(bloqueada(*store, "m", dia));
        alternarBloqueo(*store, dia.addSecs(-3600 * 8));
        QVERIFY(!bloqueada(*store, "m", dia));
        QCOMPARE(dias(misBloqueos(*store), prueba.zona()), QStringList{"2026-03-12@00:00"});
    }

    // A day that a daylight-saving change starts at 01:00: the start of that day is kept.
    void diaQueNoEmpiezaALasCero() {
        EntornoPrueba prueba(QTimeZone("America/Santiago"));
        auto store = conBloqueos(prueba, {});
        // Chile moves its clocks forward at midnight: 2026-09-06 begins at 01:00.
        const QDate cambio(2026, 9, 6);
        alternarBloqueo(*store, prueba.local(cambio, 12));
        const QList<QDateTime> lista = store->datos().miembros.first().fechasBloqueadas;
        QCOMPARE(lista.size(), 1);
        QVERIFY(lista.first().isValid());
        QCOMPARE(diaLocal(lista.first(), prueba.zona()), cambio);
        QVERIFY(bloqueada(*store, "m", prueba.local(cambio, 23)));
    }

    void misBloqueosDesdeHoy() {
        EntornoPrueba prueba;
        auto store = conBloqueos(prueba, {8, -1, 0, 2});
        QCOMPARE(dias(misBloqueos(*store), prueba.zona()),
                 (QStringList{"2026-03-11@00:00", "2026-03-13@00:00", "2026-03-19@00:00"}));
        // Reading does not change what is stored.
        QCOMPARE(store->datos().miembros.first().fechasBloqueadas.size(), 4);
    }

    void sinMiembroNadaCambia() {
        EntornoPrueba prueba;
        auto store = conBloqueos(prueba, {2}, QStringLiteral("nadie"));
        QSignalSpy cambios(store.get(), &Store::datosCambiados);
        alternarBloqueo(*store, prueba.local(kHoy.addDays(5), 9));
        QCOMPARE(cambios.size(), 0);
        QVERIFY(misBloqueos(*store).isEmpty());
        QCOMPARE(store->datos().miembros.first().fechasBloqueadas.size(), 1);
    }

    // The whole list goes to the backend as one write; a failure shows and reloads the
    // backend's list.
    void seEscribeLaListaEntera_data() {
        QTest::addColumn<bool>("falla");
        QTest::newRow("bien") << false;
        QTest::newRow("falla") << true;
    }
    void seEscribeLaListaEntera() {
        QFETCH(bool, falla);
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kHoy, 9));
        StoreVivo v(prueba);
        DatosIglesia d = StoreVivo::iglesia("ig-a");
        d.miembros[0].fechasBloqueadas = {prueba.local(kHoy.addDays(-4), 0),
                                          prueba.local(kHoy.addDays(6), 0)};
        v.falso->datosDe.insert("ig-a", d);
        esperar(v.store->arrancar());
        QCOMPARE(v.store->fase(), Store::Fase::lista);
        v.falso->limpiarRegistro();
        if (falla) v.falso->guionar("bloquear", G{.error = ServidorFalso::fallo("Sin red.")});

        alternarBloqueo(*v.store, prueba.local(kHoy.addDays(1), 19));
        QCOMPARE(v.store->enCamino(), 1);
        QVERIFY(bloqueada(*v.store, "m-yo", prueba.local(kHoy.addDays(1), 8)));
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->llamadas("bloquear"),
                 QStringList{"bloquear(m-yo, [2026-03-12 2026-03-17])"});
        QCOMPARE(v.store->error(), falla ? std::optional<QString>("Sin red.") : std::nullopt);
        if (falla) {
            // The reload brings back what the backend holds: the day is not shown as blocked.
            recargado(v);
            QVERIFY(!bloqueada(*v.store, "m-yo", prueba.local(kHoy.addDays(1), 8)));
        }
    }

    void avisados_data() {
        QTest::addColumn<QStringList>("asignaciones"); // "miembro:estado:avisada:evento"
        QTest::addColumn<qint64>("cuantos");
        QTest::newRow("nadie") << QStringList{} << qint64(0);
        QTest::newRow("sin aviso no cuenta") << QStringList{"a:pendiente:0:ev"} << qint64(0);
        QTest::newRow("uno") << QStringList{"a:pendiente:1:ev"} << qint64(1);
        QTest::newRow("la misma persona dos veces cuenta una")
            << QStringList{"a:pendiente:1:ev", "a:confirmado:1:ev"} << qint64(1);
        QTest::newRow("quien declinó no cuenta")
            << QStringList{"a:declinado:1:ev", "b:confirmado:1:ev"} << qint64(1);
        QTest::newRow("otro evento no cuenta")
            << QStringList{"a:confirmado:1:otro", "b:pendiente:1:ev", "c:pendiente:1:ev"}
            << qint64(2);
    }
    void avisados() {
        QFETCH(QStringList, asignaciones);
        QFETCH(qint64, cuantos);
        EntornoPrueba prueba;
        DatosIglesia d(Iglesia("ig", "Iglesia"), "a");
        const Evento ev("ev", "ig", "Servicio", Evento::Tipo::servicio, prueba.local(kHoy, 10),
                        std::nullopt, {}, Evento::Estado::publicado, Repeticion::semanal, {});
        int n = 0;
        for (const QString& texto : asignaciones) {
            const QStringList p = texto.split(':');
            Asignacion a(QString::number(++n), p[3], p[0], "T", "r",
                         *desdeCrudo<Asignacion::Estado>(p[1]));
            // Dates of a series count alike.
            if (n % 2 == 0) a.fechaInstancia = prueba.local(kHoy.addDays(7 * n), 10);
            if (p[2] == "1") a.firmaNotificada = QStringLiteral("T|r");
            d.asignaciones.append(a);
        }
        Store store(std::move(d), prueba.entorno());
        QCOMPARE(::avisados(store, ev), cuantos);
    }
};

QTEST_GUILESS_MAIN(PruebaBloqueos)
#include "tst_bloqueos.moc"
