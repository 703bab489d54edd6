// Desktop notices: which changes of the store become notices, once per computer and as the
// member's preferences allow, the device registration, and what a click or an answer does. On
// the scripted gateway with a fake platform.

#include "StoreVivo.h"

#include "MusicCore/Calendario.h"
#include "MusicStore/AvisosEscritorio.h"
#include "MusicStore/Consultas.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Fixed reference day for the tests, which set the clock to 9:00 local on it. The weekly service
// starts on 2026-03-01, a Sunday, so against this day 8 March is past and 15 March is next.
const QDate kHoy(2026, 3, 11); // a Wednesday

// Stands in for the desktop: it answers from plain fields a test can set and records what it is
// asked to do, so the tests need no notification service and no window.
class PlataformaFalsa : public PlataformaAvisos {
public:
    std::optional<bool> estadoPermiso() override { return permiso; }
    bool disponibles() override { return hay; }
    void registrarCategorias() override { ++categorias; }
    // Notices are kept in the order they arrive. Tests read them with first() and last() and
    // compare whole lists of titles, so that order is part of what is checked.
    void mostrar(const AvisoEscritorio& aviso) override { mostrados.append(aviso); }
    bool abrirAjustes() override { return false; }
    // Counts the request and leaves the store alone, so any change of section or path seen after a
    // click comes from the code under test.
    void alFrente(Store&) override { ++alFrenteVeces; }

    std::optional<bool> permiso = true;
    bool hay = true;
    int categorias = 0;
    int alFrenteVeces = 0;
    QList<AvisoEscritorio> mostrados;
};

// A whole store wired to a fake gateway and a fake platform, with the notices object shared
// between the store and the test. The EntornoPrueba is passed in rather than owned, so two of
// these can run on the same settings, as a restart would.
struct Montaje {
    explicit Montaje(EntornoPrueba& prueba, std::shared_ptr<PlataformaFalsa> p = nullptr)
        : plataforma(p ? p : std::make_shared<PlataformaFalsa>()) {
        auto servidor = std::make_unique<ServidorFalso>();
        // The raw pointer is taken before the gateway is moved into the store, which owns it from
        // then on. It stays valid only as long as the store does.
        falso = servidor.get();
        falso->usuario = QStringLiteral("u1");
        falso->iglesias = {Iglesia("ig-a", "Iglesia A"), Iglesia("ig-b", "Iglesia B")};
        // Both churches get the same event and assignment ids, so just the church id in a notice's
        // data tells them apart.
        falso->datosDe.insert("ig-a", datos(prueba, "ig-a"));
        falso->datosDe.insert("ig-b", datos(prueba, "ig-b"));
        // The wait function returns at once and counts its calls, so a test can check how many
        // waits took place without spending the time. It captures this, so the object must stay
        // where it was built. The last function makes a new gateway that the test keeps no hold
        // of: a call sent there would not appear in falso.
        avisos = std::make_shared<NotificacionesEscritorio>(
            plataforma,
            [this](std::chrono::milliseconds) -> QCoro::Task<> {
                ++dormidas;
                co_return;
            },
            [] { return std::make_shared<ServidorFalso>(); });
        EntornoStore entorno = prueba.entorno();
        entorno.notificaciones = avisos;
        store = std::make_unique<Store>(std::move(servidor), std::move(entorno));
    }

    // A weekly service on Sundays at 10:00, the member "m-yo" assigned as "Voz" next Sunday
    // (sent), the Sunday after (not sent yet), last Sunday (sent, past) and in three weeks
    // (confirmed).
    static DatosIglesia datos(EntornoPrueba& prueba, const QString& id) {
        // Builds a new copy on each call, so a test can change one church's data and put it in the
        // fake gateway without touching what other tests use.
        DatosIglesia d = StoreVivo::iglesia(id);
        const QDate primero(2026, 3, 1);
        d.eventos = {Evento("ev", id, "Servicio dominical", Evento::Tipo::servicio,
                            prueba.local(primero, 10), std::nullopt, {}, Evento::Estado::publicado,
                            Repeticion::semanal, {"T"})};
        d.equipos = {Equipo("T", id, "Alabanza", "#1E6BFF", "music.mic", "")};
        d.roles = {RolEquipo("r-voz", "T", "Voz", std::nullopt)};
        // The week number counts from 1 March: 1 gives the 8th, 2 the 15th, 3 the 22nd and 4 the
        // 29th, each at 10:00 local.
        const auto asignar = [&](const QString& a, int semana, Asignacion::Estado estado,
                                 bool enviada) {
            Asignacion x(a, "ev", "m-yo", QString("T"), QString("r-voz"), estado);
            x.fechaInstancia = prueba.local(primero.addDays(7 * semana), 10);
            // A sent assignment carries both a signature and a time. The signature is taken after
            // fechaInstancia is set, so it is computed on the finished assignment, and the time is
            // 8:00, one hour before the tests' clock.
            if (enviada) {
                x.firmaNotificada = x.firma();
                x.notificadaEn = prueba.local(kHoy, 8);
            }
            d.asignaciones.append(x);
        };
        asignar("a-pasada", 1, Asignacion::Estado::pendiente, true);
        asignar("a-prox", 2, Asignacion::Estado::pendiente, true);
        asignar("a-sin-enviar", 3, Asignacion::Estado::pendiente, false);
        asignar("a-confirmada", 4, Asignacion::Estado::confirmado, true);
        return d;
    }

    // Starts the store and waits until the device registration has been recorded by the gateway.
    // That means the call was made, not that its result has been handled. With no notification
    // service the expected count is 0, which holds at once, so nothing is waited for in that case.
    void arrancar() {
        esperar(store->arrancar());
        QCOMPARE(store->fase(), Store::Fase::lista);
        // The activation runs on its own after the load.
        QTRY_COMPARE(falso->llamadas("registrarDispositivo").size(), plataforma->hay ? 1 : 0);
    }

    ServidorFalso* falso;
    int dormidas = 0;
    std::shared_ptr<PlataformaFalsa> plataforma;
    std::shared_ptr<NotificacionesEscritorio> avisos;
    std::unique_ptr<Store> store;
};

// The age is counted back from 9:00 on kHoy, the same moment the tests fix as now: 3 hours gives
// 6:00 that day, 60 hours gives 21:00 on 8 March. The default author is someone other than the
// user's own member, "m-yo".
Anuncio anuncio(EntornoPrueba& prueba, const QString& id, qint64 horasAtras, bool avisar,
                const QString& autor = "m-otro") {
    Anuncio a(id, "Ensayo general " + id, "Traigan sus partituras.", autor, false,
              prueba.local(kHoy, 9).addSecs(-3600 * horasAtras));
    a.avisar = avisar;
    return a;
}

} // namespace

// Each test builds its own environment, fixes the clock and then creates its store, so nothing
// carries over between tests. A slot ending in _data supplies the rows for the slot of the same
// name.
class PruebaAvisosEscritorio : public QObject {
    Q_OBJECT

private slots:
    void unAvisoPorFechaQueEsperaRespuesta() {
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kHoy, 9));
        Montaje m(prueba);
        m.arrancar();
        QCOMPARE(m.plataforma->categorias, 1);
        // Of the four assignments just "a-prox" qualifies: the others are past, not sent yet or
        // already confirmed. The same date in "ig-b", which is not the loaded church, adds
        // nothing.
        QCOMPARE(m.plataforma->mostrados.size(), 1);
        const AvisoEscritorio& a = m.plataforma->mostrados.first();
        QCOMPARE(a.titulo, QStringLiteral("Servicio dominical"));
        QVERIFY2(a.cuerpo.contains("Voz") && a.cuerpo.contains("domingo 15 de marzo"),
                 qPrintable(a.cuerpo));
        QVERIFY(a.conRespuestas);
        QCOMPARE(a.datos, (QMap<QString, QString>{{"tipo", "asignacion"},
                                                  {"iglesia", "ig-a"},
                                                  {"evento", "ev"},
                                                  {"dia", "2026-03-15"}}));

        // The device: 32 random bytes in hex, kept, registered for Linux.
        const QString token = prueba.ajustes()->value("dispositivo").toString();
        // Two hex digits per byte make 64 characters.
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(token).hasMatch());
        QCOMPARE(m.avisos->token(), std::optional<QString>(token));
        QCOMPARE(m.falso->llamadas("registrarDispositivo"),
                 QStringList{"registrarDispositivo(" + token + ", linux, production)"});

        // Reloads and a restart on the same settings show nothing again.
        esperar(m.store->refrescar());
        QCOMPARE(m.plataforma->mostrados.size(), 1);
        // The second store has a new gateway and a new platform, and shares just the environment
        // with the first. The record of what was shown and the token can therefore only have come
        // from what was kept there.
        Montaje otra(prueba);
        otra.arrancar();
        QVERIFY(otra.plataforma->mostrados.isEmpty());
        QCOMPARE(otra.avisos->token(), std::optional<QString>(token));

        // Sign-out forgets this device on the backend.
        esperar(otra.store->cerrarSesion());
        QCOMPARE(otra.falso->llamadas("quitarDispositivo"),
                 QStringList{"quitarDispositivo(" + token + ")"});
    }

    // A newly sent assignment shows once the reload brings it.
    void unaAsignacionNuevaLlegaConLaRecarga() {
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kHoy, 9));
        Montaje m(prueba);
        m.arrancar();
        // Empties the record of the first notice, so the count of 1 below means the new date alone
        // and also shows that 15 March was not repeated.
        m.plataforma->mostrados.clear();
        DatosIglesia d = Montaje::datos(prueba, "ig-a");
        // Setting notificadaEn is enough for the notice to appear; firmaNotificada stays unset
        // here.
        for (Asignacion& a : d.asignaciones)
            if (a.id == "a-sin-enviar") a.notificadaEn = prueba.local(kHoy, 9);
        // Replaces the church in the gateway; the running store sees the change when it reloads.
        m.falso->datosDe.insert("ig-a", d);
        esperar(m.store->refrescar());
        QCOMPARE(m.plataforma->mostrados.size(), 1);
        QCOMPARE(m.plataforma->mostrados.first().datos.value("dia"), QStringLiteral("2026-03-22"));
    }

    // Preferences: what is switched off is not shown, and not shown later either.
    void preferencias_data() {
        QTest::addColumn<bool>("push");
        QTest::addColumn<bool>("asignaciones");
        QTest::addColumn<bool>("anuncios");
        QTest::addColumn<QStringList>("titulos");
        QTest::newRow("todo") << true << true << true
                              << QStringList{"Servicio dominical", "Ensayo general nuevo"};
        // With push off, the two finer switches make no difference even though both are on.
        QTest::newRow("sin notificaciones") << false << true << true << QStringList{};
        QTest::newRow("sin asignaciones")
            << true << false << true << QStringList{"Ensayo general nuevo"};
        QTest::newRow("sin anuncios") << true << true << false << QStringList{"Servicio dominical"};
    }
    void preferencias() {
        QFETCH(bool, push);
        QFETCH(bool, asignaciones);
        QFETCH(bool, anuncios);
        QFETCH(QStringList, titulos);
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kHoy, 9));
        Montaje m(prueba);
        DatosIglesia d = Montaje::datos(prueba, "ig-a");
        // The preferences belong to the member record in the church's data, so they have to be in
        // the gateway before the store starts and loads it.
        d.miembros[0].avisos.push = push;
        d.miembros[0].avisos.pushAsignaciones = asignaciones;
        d.miembros[0].avisos.pushAnuncios = anuncios;
        // Just "nuevo" can become a notice. The others each fail one condition: "viejo" is 60
        // hours old, "callado" does not ask for a notice, and "mio" was written by the user.
        d.anuncios = {anuncio(prueba, "nuevo", 3, true), anuncio(prueba, "viejo", 60, true),
                      anuncio(prueba, "callado", 1, false),
                      anuncio(prueba, "mio", 1, true, "m-yo")};
        m.falso->datosDe.insert("ig-a", d);
        m.arrancar();
        QStringList vistos;
        for (const AvisoEscritorio& a : std::as_const(m.plataforma->mostrados))
            vistos << a.titulo;
        // Compares the order too: the assignment comes before the announcement, which is why
        // last() below is the announcement.
        QCOMPARE(vistos, titulos);
        // Rows that expect no announcement end here, since last() would be a different notice or
        // fail on an empty list.
        if (!titulos.contains("Ensayo general nuevo")) return;
        const AvisoEscritorio& a = m.plataforma->mostrados.last();
        QCOMPARE(a.cuerpo, QStringLiteral("Traigan sus partituras."));
        QVERIFY(!a.conRespuestas);
        QCOMPARE(a.datos, (QMap<QString, QString>{{"tipo", "anuncio"}, {"iglesia", "ig-a"}}));
    }

    // An announcement's text goes on one line, cut to 200 characters as the user counts them,
    // the last one an ellipsis; a cut never splits a character made of several code units.
    void cuerpoDeAnuncio_data() {
        QTest::addColumn<QString>("contenido");
        QTest::addColumn<QString>("cuerpo");
        // One character for the reader but two UTF-16 units in a QString, as is the letter with
        // its combining accent below. A cut made by size() would give a different result for both.
        const QString guitarra = QStringLiteral("\U0001F3B8");
        const QString acento = QStringLiteral("e\u0301");
        QTest::newRow("corto, en una línea") << QStringLiteral("  Traigan\n sus   partituras. ")
                                             << QStringLiteral("Traigan sus partituras.");
        QTest::newRow("200 justos") << QString(200, u'a') << QString(200, u'a');
        QTest::newRow("largo") << QString(250, u'a') << QString(199, u'a') + QChar(0x2026);
        // 198 letters and 3 guitars are 201 characters, one too many. The result keeps 198 letters
        // and 1 guitar, 199 characters, and the ellipsis is the 200th.
        QTest::newRow("emoji en el corte") << QString(198, u'a') + guitarra + guitarra + guitarra
                                           << QString(198, u'a') + guitarra + QChar(0x2026);
        // 400 code units but exactly 200 characters, so nothing is cut.
        QTest::newRow("200 con emojis") << guitarra.repeated(200) << guitarra.repeated(200);
        QTest::newRow("acento combinado en el corte")
            << QString(198, u'a') + acento + QStringLiteral("bc")
            << QString(198, u'a') + acento + QChar(0x2026);
    }
    void cuerpoDeAnuncio() {
        QFETCH(QString, contenido);
        QFETCH(QString, cuerpo);
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kHoy, 9));
        Montaje m(prueba);
        DatosIglesia d = Montaje::datos(prueba, "ig-a");
        // Without assignments the announcement is the sole notice, so first() is sure to be it.
        d.asignaciones.clear();
        Anuncio a = anuncio(prueba, "nuevo", 3, true);
        a.contenido = contenido;
        d.anuncios = {a};
        m.falso->datosDe.insert("ig-a", d);
        m.arrancar();
        QTRY_COMPARE(m.plataforma->mostrados.size(), 1);
        QCOMPARE(m.plataforma->mostrados.first().cuerpo, cuerpo);
    }

    // No notification service: not allowed, nothing registered or shown.
    void sinServicio() {
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kHoy, 9));
        auto plataforma = std::make_shared<PlataformaFalsa>();
        // Set before the store exists, so the start already finds no service.
        plataforma->hay = false;
        plataforma->permiso = false;
        Montaje m(prueba, plataforma);
        m.arrancar();
        // Lets the event loop run for a while, because arrancar does not wait in this case and a
        // late registration or notice would otherwise go unseen.
        girar(100);
        QVERIFY(m.falso->llamadas("registrarDispositivo").isEmpty());
        QVERIFY(plataforma->mostrados.isEmpty());
        QCOMPARE(m.avisos->permitidas(), std::optional<bool>(false));
        QCOMPARE(m.avisos->token(), std::nullopt);
    }

    // A refused registration is kept for later; the notices show all the same.
    void registroFallido() {
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kHoy, 9));
        Montaje m(prueba);
        // Scripts the failure for all registration calls, and before the start, since the first
        // one is made during it.
        m.falso->siempre("registrarDispositivo",
                         ServidorFalso::Guion{.error = ServidorFalso::fallo("Sin red.")});
        m.arrancar();
        // The call is recorded before its failure has necessarily been stored, hence the wait.
        QTRY_VERIFY(prueba.ajustes()->contains("errorPush"));
        // The time is written in UTC: 9:00 local on this day is 15:00, as the test zone is six
        // hours behind.
        QCOMPARE(prueba.ajustes()->value("errorPush").toString(),
                 QStringLiteral("2026-03-11 15:00:00 +0000: Sin red."));
        QCOMPARE(m.plataforma->mostrados.size(), 1);
    }

    // An answer in the notice answers the date's assignments through the store.
    void respuestas_data() {
        QTest::addColumn<QString>("accion");
        QTest::addColumn<QString>("estado");
        QTest::newRow("sí") << "CONFIRMAR"
                            << "confirmado";
        QTest::newRow("no") << "DECLINAR"
                            << "declinado";
    }
    void respuestas() {
        QFETCH(QString, accion);
        QFETCH(QString, estado);
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kHoy, 9));
        Montaje m(prueba);
        m.arrancar();
        // Clears the calls made while starting, so the count below covers just the answer.
        m.falso->limpiarRegistro();
        // Uses the data of the notice really shown, so the test also proves that what a notice
        // carries is enough to answer it.
        const QMap<QString, QString> datos = m.plataforma->mostrados.first().datos;
        esperar(m.avisos->responder(accion, datos));
        QTRY_COMPARE(m.falso->llamadas("responder").size(), 1);
        // The list holds "a-prox" alone: the event's assignments on other dates are left as they
        // were.
        QVERIFY2(m.falso->llamadas("responder").first().contains(estado + ", [a-prox]"),
                 qPrintable(m.falso->llamadas("responder").first()));
        Asignacion a;
        for (const Asignacion& x : m.store->datos().asignaciones)
            if (x.id == "a-prox") a = x;
        QCOMPARE(crudo(a.estado), estado);
        // An answer does not open anything.
        QCOMPARE(m.plataforma->alFrenteVeces, 0);
        QCOMPARE(m.store->ruta(Seccion::eventos).size(), 0);
    }

    // A click opens the date in Eventos, or Inicio for an announcement, and brings a window
    // forward; a notice of another church of the user loads that church first.
    void clic() {
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kHoy, 9));
        Montaje m(prueba);
        m.arrancar();
        // Starts from a section that neither click leads to, so the change to Eventos can be seen.
        m.store->setSeccion(Seccion::canciones);
        esperar(m.avisos->responder("default", {{"tipo", "asignacion"},
                                                {"iglesia", "ig-b"},
                                                {"evento", "ev"},
                                                {"dia", "2026-03-15"}}));
        QCOMPARE(m.store->datos().iglesia.id, QStringLiteral("ig-b"));
        QCOMPARE(m.store->seccion(), std::optional(Seccion::eventos));
        const QList<Destino> ruta = m.store->ruta(Seccion::eventos);
        QCOMPARE(ruta.size(), 1);
        QCOMPARE(ruta.first().caso, Destino::Caso::instancia);
        // The instance is stored as a moment in time, so it is turned into a day in the test zone
        // before comparing it with the day in the notice.
        QCOMPARE(diaLocal(ruta.first().instancia.fecha, prueba.zona()), QDate(2026, 3, 15));
        QCOMPARE(m.plataforma->alFrenteVeces, 1);

        esperar(m.avisos->responder("default", {{"tipo", "anuncio"}, {"iglesia", "ig-b"}}));
        QCOMPARE(m.store->seccion(), std::optional(Seccion::inicio));
        QCOMPARE(m.plataforma->alFrenteVeces, 2);
        // The store was ready for both clicks, so neither had to wait.
        QCOMPARE(m.dormidas, 0);
    }

    // While the store is not ready the click waits, 40 checks at most, then goes on whatever
    // the phase: the window comes forward and the notice opens what it can.
    void clicEsperaAlStore() {
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kHoy, 9));
        Montaje m(prueba);
        // Hands the store to the notices without starting it, which keeps it in its first phase
        // for the whole test.
        esperar(m.avisos->activar(m.store.get()));
        QCOMPARE(m.store->fase(), Store::Fase::arrancando);
        m.store->setSeccion(Seccion::canciones);
        // The data names no church, so there is none to load, and the click can still lead to
        // Inicio.
        esperar(m.avisos->responder("default", {{"tipo", "anuncio"}}));
        QCOMPARE(m.dormidas, 40);
        QCOMPARE(m.store->fase(), Store::Fase::arrancando);
        QCOMPARE(m.plataforma->alFrenteVeces, 1);
        QCOMPARE(m.store->seccion(), std::optional(Seccion::inicio));
    }

    // An answer carrying a token goes to the backend by token; without a store, through a
    // gateway of its own.
    void respuestaConToken() {
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kHoy, 9));
        auto plataforma = std::make_shared<PlataformaFalsa>();
        int fabricados = 0;
        auto propio = std::make_shared<ServidorFalso>();
        // This object is never given a store. Its function captures the counter and the gateway by
        // reference, so both are declared before it and outlive it.
        NotificacionesEscritorio avisos(plataforma, {}, [&] {
            ++fabricados;
            return propio;
        });
        esperar(avisos.responder("CONFIRMAR", {{"token", "t-1"}}));
        QCOMPARE(fabricados, 1);
        QCOMPARE(propio->llamadas("responderToken"),
                 QStringList{"responderToken(t-1, confirmado)"});

        Montaje m(prueba);
        m.arrancar();
        // With a store active the answer has to reach the store's own gateway. A call through the
        // separate one would leave this record empty.
        m.falso->limpiarRegistro();
        esperar(m.avisos->responder("DECLINAR", {{"token", "t-2"}}));
        QCOMPARE(m.falso->llamadas("responderToken"),
                 QStringList{"responderToken(t-2, declinado)"});
        // The store reloads, whether or not the answer went through.
        QVERIFY(m.store->recarga().isActive());
    }
};

// Runs without a graphical application, which is enough because the platform is fake. The include
// after it brings in the code moc generates for a Q_OBJECT class declared in a .cpp file.
QTEST_GUILESS_MAIN(PruebaAvisosEscritorio)
#include "tst_avisos_escritorio.moc"
