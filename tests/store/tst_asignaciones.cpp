// Putting people in the roles of a date by hand and by the automatic fill, on small demo
// churches and on the scripted gateway.

#include "Ids.h"
#include "StoreVivo.h"

#include "MusicData/ErrorMusic.h"
#include "MusicStore/Asignaciones.h"
#include "MusicStore/Instancias.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using G = ServidorFalso::Guion;

Q_DECLARE_METATYPE(RespuestaAvisos)

namespace {

const QDate kDia(2026, 3, 15);

// A church with two teams of the event: "alabanza" (roles voz, guitarra up to 2 that may go
// with voz, teclado) and "medios" (role sonido). The signed-in member "yo" is `rolYo`.
struct Iglesia1 {
    DatosIglesia d{Iglesia("ig", "Iglesia"), "yo"};
    QDateTime fecha;
    int eventos = 0;

    Iglesia1(const EntornoPrueba& prueba, RolApp rolYo = RolApp::admin) {
        fecha = prueba.local(kDia, 10);
        d.miembros = {Miembro("yo", "ig", "Yo", "yo@x.example", rolYo)};
        RolEquipo guitarra("guitarra", "alabanza", "Guitarra", 2);
        guitarra.combinables = {"voz"};
        d.roles = {RolEquipo("voz", "alabanza", "Voz", std::nullopt), guitarra,
                   RolEquipo("teclado", "alabanza", "Teclado", std::nullopt),
                   RolEquipo("sonido", "medios", "Sonido", std::nullopt)};
        d.eventos = {Evento("ev", "ig", "Culto", Evento::Tipo::servicio, fecha, std::nullopt, "",
                            Evento::Estado::publicado, Repeticion::ninguna,
                            {"alabanza", "medios"})};
    }
    // An active member holding these roles.
    void persona(const QString& id, const QString& nombre, const QStringList& roles,
                 Miembro::Estado estado = Miembro::Estado::activo) {
        Miembro m(id, "ig", nombre, id + "@x.example", RolApp::colaborador);
        m.estado = estado;
        d.miembros.append(m);
        for (const QString& r : roles)
            d.miembroRoles[id].insert(r);
    }
    // A past one-off date `dias` before, with the member in the role.
    void historia(const QString& miembro, std::optional<QString> rol, int dias,
                  Asignacion::Estado estado = Asignacion::Estado::confirmado) {
        const QString ev = QStringLiteral("p%1").arg(++eventos);
        d.eventos.append(Evento(ev, "ig", "Antes", Evento::Tipo::servicio, fecha.addDays(-dias),
                                std::nullopt, "", Evento::Estado::publicado, Repeticion::ninguna,
                                {"alabanza"}));
        d.asignaciones.append(
            Asignacion(ev + "-a", ev, miembro, QStringLiteral("alabanza"), rol, estado));
    }
    // Already on the date itself.
    void aqui(const QString& miembro, const QString& equipo, const QString& rol) {
        d.asignaciones.append(Asignacion("aqui-" + miembro + rol, "ev", miembro, equipo, rol,
                                         Asignacion::Estado::pendiente));
    }
    Instancia instancia() const { return Instancia(d.eventos.first(), fecha); }
};

// The new assignments of the date, "role=member", in list order.
QStringList nuevas(const Store& store) {
    QStringList r;
    for (const Asignacion& a : store.datos().asignaciones)
        if (a.eventoID == QLatin1String("ev") && a.id.startsWith(QLatin1String("id-")))
            r << a.rolID.value_or("-") + QLatin1Char('=') + a.miembroID;
    return r;
}

// A date with three owed assignments of two members (one in no team), one already told, one
// declined; "otro" leads "alabanza".
struct ParaAvisar {
    Evento evento;
    QDateTime antes;

    ParaAvisar(const EntornoPrueba& prueba, DatosIglesia& d, const QString& iglesia) {
        evento =
            Evento("ev", iglesia, "Culto", Evento::Tipo::servicio, prueba.local(kDia, 10),
                   std::nullopt, "", Evento::Estado::publicado, Repeticion::ninguna, {"alabanza"});
        d.eventos = {evento};
        antes = prueba.local(kDia.addDays(-3), 9);
        const auto a = [&](const QString& id, const QString& m, std::optional<QString> equipo,
                           Asignacion::Estado estado = Asignacion::Estado::pendiente) {
            d.asignaciones.append(Asignacion(id, "ev", m, equipo, "voz", estado));
        };
        a("a1", "m-yo", "alabanza");
        a("a2", "m-otro", "alabanza");
        a("a3", "m-otro", std::nullopt);
        a("a4", "m-otro", "alabanza");
        d.asignaciones.last().firmaNotificada = "alabanza|voz";
        a("a5", "m-yo", "alabanza", Asignacion::Estado::declinado);
        // Told before under another role: owes a new notice and keeps its first date.
        a("a6", "m-yo", "medios");
        d.asignaciones.last().firmaNotificada = "alabanza|voz";
        d.asignaciones.last().notificadaEn = antes;
        d.integrantes = {Integrante("alabanza", "m-otro", true)};
    }
    Instancia instancia() const { return Instancia(evento, evento.inicio); }
};

RespuestaAvisos respuesta(std::optional<qint64> enviados, std::optional<qint64> fallidos = {},
                          std::optional<QStringList> sinCorreo = {}) {
    RespuestaAvisos r;
    r.enviados = enviados;
    r.fallidos = fallidos;
    r.sinCorreo = std::move(sinCorreo);
    return r;
}

} // namespace

class PruebaAsignaciones : public QObject {
    Q_OBJECT

private slots:
    void asignarYQuitarEnDemo() {
        EntornoPrueba prueba;
        Iglesia1 ig(prueba);
        // A weekly series: the first date has no key, a later one has its own.
        ig.d.eventos.first().repeticion = Repeticion::semanal;
        Store store(ig.d, prueba.entorno());
        QSignalSpy cambios(&store, &Store::datosCambiados);
        const RolEquipo voz = ig.d.roles.first();
        asignar(store, "ana", voz, ig.instancia());
        asignar(store, "ana", voz, Instancia(ig.d.eventos.first(), ig.fecha.addDays(7)));
        asignar(store, "ana", voz, ig.instancia());
        QCOMPARE(cambios.size(), 3);
        const QList<Asignacion>& as = store.datos().asignaciones;
        QCOMPARE(as.size(), 3);
        QCOMPARE(as[0].id, QStringLiteral("id-1"));
        QCOMPARE(as[2].id, QStringLiteral("id-3"));
        QCOMPARE(as[0].equipoID, QStringLiteral("alabanza"));
        QCOMPARE(as[0].rolID, QStringLiteral("voz"));
        QCOMPARE(as[0].estado, Asignacion::Estado::pendiente);
        QVERIFY(as[0].notas.isEmpty() && !as[0].firmaNotificada && !as[0].notificadaEn);
        QVERIFY(as[0].porAvisar());
        QCOMPARE(as[0].fechaInstancia, std::nullopt);
        QCOMPARE(as[1].fechaInstancia, ig.fecha.addDays(7));

        quitar(store, as[0]);
        QCOMPARE(store.datos().asignaciones.size(), 2);
        QCOMPARE(cambios.size(), 4);
        // Not held here: nothing changes.
        quitar(store, Asignacion("ninguna", "ev", "ana", std::nullopt, std::nullopt,
                                 Asignacion::Estado::pendiente));
        QCOMPARE(store.datos().asignaciones.size(), 2);
        QCOMPARE(cambios.size(), 4);
    }

    void asignarYQuitarEnvian() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        QCOMPARE(v.store->fase(), Store::Fase::lista);
        v.falso->limpiarRegistro();
        const Evento ev("ev", "ig-a", "Culto", Evento::Tipo::servicio, prueba.local(kDia, 10),
                        std::nullopt, "", Evento::Estado::publicado, Repeticion::ninguna, {"eq"});
        const RolEquipo voz("voz", "eq", "Voz", std::nullopt);
        asignar(*v.store, "m-otro", voz, Instancia(ev, ev.inicio));
        quitar(*v.store, Asignacion("fuera", "ev", "m-otro", std::nullopt, std::nullopt,
                                    Asignacion::Estado::pendiente));
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->registro(), (QStringList{"crearAsignacion(id-1, m-otro, voz, -, ig-a)",
                                                   "borrarAsignacion(fuera)"}));
        QVERIFY(!v.store->error());
    }

    void unaAsignacionQueFallaSeVa() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        v.falso->guionar("crearAsignacion", G{.error = ServidorFalso::fallo("Sin conexión.")});
        const Evento ev("ev", "ig-a", "Culto", Evento::Tipo::servicio, prueba.local(kDia, 10),
                        std::nullopt, "", Evento::Estado::publicado, Repeticion::ninguna, {"eq"});
        asignar(*v.store, "m-otro", RolEquipo("voz", "eq", "Voz", std::nullopt),
                Instancia(ev, ev.inicio));
        QCOMPARE(v.store->datos().asignaciones.size(), 1);
        QTRY_COMPARE(v.store->error(), QStringLiteral("Sin conexión."));
        QTRY_COMPARE(v.store->datos().asignaciones.size(), 0);
    }

    // Each case: who is in the church and what the fill gives, "role=member" in order.
    void autoAsignar_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QStringList>("esperado");
        QTest::newRow("hace 45 días gana a hace 7 días") << "reciente" << QStringList{"voz=b"};
        QTest::newRow("una declinación pierde contra nadie") << "declino" << QStringList{"voz=b"};
        QTest::newRow("empate: el nombre que va antes, mayúsculas primero")
            << "nombres" << QStringList{"voz=z"};
        QTest::newRow("empate: con acento después de toda letra sin acento")
            << "acento" << QStringList{"voz=b"};
        QTest::newRow("empate: quien todavía no sirve ese día, luego el otro")
            << "libre" << QStringList{"guitarra=b", "guitarra=a"};
        QTest::newRow("ni pendientes ni inactivos ni bloqueados ni sin el rol")
            << "excluidos" << QStringList{};
        QTest::newRow("hasta el máximo, contando a quien ya está")
            << "maximo" << QStringList{"guitarra=a", "guitarra=b"};
        QTest::newRow("otro equipo ese día no; el mismo equipo solo si combina")
            << "combina" << QStringList{"guitarra=a", "guitarra=v"};
        QTest::newRow("la historia fuera de la ventana o de este día no cuenta")
            << "ventana" << QStringList{"voz=a"};
    }
    void autoAsignar() {
        QFETCH(QString, caso);
        QFETCH(QStringList, esperado);
        EntornoPrueba prueba;
        Iglesia1 ig(prueba);
        // Only voz and guitarra are held unless a case says otherwise.
        if (caso == "reciente") {
            ig.persona("a", "A", {"voz"});
            ig.persona("b", "B", {"voz"});
            ig.historia("a", "voz", 7);
            ig.historia("b", "voz", 45);
        } else if (caso == "declino") {
            ig.persona("a", "A", {"voz"});
            ig.persona("b", "B", {"voz"});
            ig.historia("a", "voz", 7, Asignacion::Estado::declinado);
        } else if (caso == "nombres") {
            ig.persona("a", "ana", {"voz"});
            ig.persona("z", "Zoe", {"voz"});
        } else if (caso == "acento") {
            // Decomposed: only after composition does it sort after every plain letter.
            ig.persona("a", QString::fromUtf8("A\xcc\x81lvaro"), {"voz"});
            ig.persona("b", "Zoe", {"voz"});
        } else if (caso == "libre") {
            // "A" already sings here, and guitarra accepts voz.
            ig.persona("a", "A", {"guitarra"});
            ig.persona("b", "B", {"guitarra"});
            ig.aqui("a", "alabanza", "voz");
        } else if (caso == "excluidos") {
            ig.persona("p", "P", {"voz"}, Miembro::Estado::pendiente);
            ig.persona("i", "I", {"voz"}, Miembro::Estado::inactivo);
            ig.persona("b", "B", {"voz"});
            ig.d.miembros.last().fechasBloqueadas = {prueba.local(kDia, 0)};
            ig.persona("n", "N", {"sonido"});
        } else if (caso == "maximo") {
            ig.d.roles[1].maximo = 3;
            ig.persona("c", "C", {"guitarra"});
            ig.persona("a", "A", {"guitarra"});
            ig.persona("b", "B", {"guitarra"});
            ig.persona("x", "X", {});
            ig.aqui("x", "alabanza", "guitarra");
        } else if (caso == "combina") {
            // "S" runs the sound here; "V" sings here: guitarra takes voz, teclado does not.
            ig.persona("s", "S", {"guitarra", "teclado"});
            ig.persona("v", "V", {"voz", "guitarra", "teclado"});
            ig.persona("a", "A", {"guitarra"});
            ig.aqui("s", "medios", "sonido");
            ig.aqui("v", "alabanza", "voz");
        } else if (caso == "ventana") {
            // Counted, B would win: 181 days is outside, the others are not before the date.
            ig.persona("a", "A", {"voz"});
            ig.persona("b", "B", {"voz"});
            ig.historia("b", "voz", 181);
            ig.historia("b", "voz", -1);
            ig.historia("b", "voz", 0);
            // 0.513 of points less 0.5 of load (a date without a role): still above B's 0.
            ig.historia("a", std::nullopt, 10);
            ig.historia("a", "voz", 40);
        }
        Store store(ig.d, prueba.entorno());
        const qsizetype antes = store.datos().asignaciones.size();
        const int n = ::autoAsignar(store, ig.instancia(), QSet<QString>{"alabanza"});
        QCOMPARE(nuevas(store), esperado);
        QCOMPARE(n, esperado.size());
        QCOMPARE(store.datos().asignaciones.size(), antes + n);
    }

    // Who may fill what: a colaborador leading one team of the event fills only that team;
    // a team named but not the event's is not filled.
    void soloLosEquiposQuePuede() {
        EntornoPrueba prueba;
        Iglesia1 ig(prueba, RolApp::colaborador);
        ig.d.integrantes = {Integrante("medios", "yo", true)};
        ig.persona("a", "A", {"voz", "sonido"});
        ig.persona("b", "B", {"teclado"});
        Store store(ig.d, prueba.entorno());
        QCOMPARE(::autoAsignar(store, ig.instancia(), QSet<QString>{"otro", "alabanza"}), 0);
        QCOMPARE(nuevas(store), QStringList{});
        QCOMPARE(::autoAsignar(store, ig.instancia()), 1);
        QCOMPARE(nuevas(store), QStringList{"sonido=a"});
        // Full now: a second call adds nobody.
        QCOMPARE(::autoAsignar(store, ig.instancia()), 0);
    }

    // A leader does not see another team's unsent assignments, yet whoever holds one that day
    // already serves there: never chosen, and the leader's list stays as it was.
    void serviciosOcultosCuentan() {
        EntornoPrueba prueba;
        Iglesia1 ig(prueba, RolApp::colaborador);
        ig.d.integrantes = {Integrante("alabanza", "yo", true)};
        ig.persona("a", "A", {"voz"});
        ig.persona("b", "B", {"voz"});
        ig.persona("c", "C", {"teclado"});
        ig.aqui("a", "medios", "sonido");
        // Without a team: hidden from every leader as well.
        ig.d.asignaciones.append(Asignacion("suelta-c", "ev", "c", std::nullopt, std::nullopt,
                                            Asignacion::Estado::pendiente));
        Store store(ig.d, prueba.entorno());
        QCOMPARE(ids(asignaciones(store, ig.instancia())), QStringList{});
        QCOMPARE(::autoAsignar(store, ig.instancia()), 1);
        QCOMPARE(nuevas(store), QStringList{"voz=b"});
        QCOMPARE(ids(asignaciones(store, ig.instancia())), QStringList{"id-1"});
    }

    // Every new assignment is its own insert; one that fails still counts.
    void cadaAsignacionSeEnvia() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        v.falso->limpiarRegistro();
        v.falso->guionar("crearAsignacion", G{.error = ServidorFalso::fallo("Sin conexión.")});
        Iglesia1 ig(prueba);
        ig.persona("a", "A", {"voz"});
        ig.persona("b", "B", {"guitarra"});
        v.store->cambiarDatos([&](DatosIglesia& datos) {
            datos.roles = ig.d.roles;
            datos.miembros += ig.d.miembros.mid(1);
            datos.miembroRoles = ig.d.miembroRoles;
            return true;
        });
        QCOMPARE(::autoAsignar(*v.store, ig.instancia()), 2);
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->llamadas("crearAsignacion"),
                 (QStringList{"crearAsignacion(id-1, a, voz, -, ig-a)",
                              "crearAsignacion(id-2, b, guitarra, -, ig-a)"}));
        QCOMPARE(v.store->error(), QStringLiteral("Sin conexión."));
    }

    void quienTieneQueSerAvisado() {
        EntornoPrueba prueba;
        DatosIglesia d = StoreVivo::iglesia("ig");
        ParaAvisar p(prueba, d, "ig");
        Store admin(d, prueba.entorno());
        QCOMPARE(ids(porAvisar(admin, p.instancia())), (QStringList{"a1", "a2", "a3", "a6"}));
        d.yo = "m-otro";
        Store lider(d, prueba.entorno());
        QCOMPARE(ids(porAvisar(lider, p.instancia())), (QStringList{"a1", "a2"}));
    }

    // The demo church: drafts, e-mails on (nothing to send with) and off (marked here).
    void avisarEnDemo_data() {
        QTest::addColumn<bool>("borrador");
        QTest::addColumn<bool>("correos");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("marcadas");
        const QString publica = "Publica el evento antes de enviar las invitaciones: los "
                                "borradores solo los ven los organizadores.";
        QTest::newRow("borrador con correos") << true << true << publica << QStringList{};
        QTest::newRow("borrador sin correos") << true << false << publica << QStringList{};
        QTest::newRow("con correos")
            << false << true << "Sin servidor (modo demostración)." << QStringList{};
        QTest::newRow("sin correos") << false << false << "Listo (modo demostración)."
                                     << QStringList{"a1", "a2", "a3", "a6"};
    }
    void avisarEnDemo() {
        QFETCH(bool, borrador);
        QFETCH(bool, correos);
        QFETCH(QString, texto);
        QFETCH(QStringList, marcadas);
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kDia, 8));
        DatosIglesia d = StoreVivo::iglesia("ig");
        ParaAvisar p(prueba, d, "ig");
        d.iglesia.correosActivos = correos;
        if (borrador) d.eventos.first().estado = Evento::Estado::borrador;
        Instancia instancia(d.eventos.first(), p.evento.inicio);
        Store store(d, prueba.entorno());
        QCOMPARE(esperar(avisar(store, instancia)), texto);
        QStringList cambiadas;
        for (const Asignacion& a : store.datos().asignaciones) {
            const Asignacion& b = *std::find_if(d.asignaciones.cbegin(), d.asignaciones.cend(),
                                                [&](const Asignacion& x) { return x.id == a.id; });
            if (a.firmaNotificada == b.firmaNotificada && a.notificadaEn == b.notificadaEn)
                continue;
            cambiadas << a.id;
            QCOMPARE(a.firmaNotificada, a.firma());
            QCOMPARE(a.notificadaEn, a.id == "a6" ? p.antes : prueba.local(kDia, 8));
        }
        QCOMPARE(cambiadas, marcadas);
        QCOMPARE(store.error(), std::nullopt);
    }

    // The notices function's reply, as the screen reads it.
    void avisarConCorreos_data() {
        QTest::addColumn<RespuestaAvisos>("respuesta");
        QTest::addColumn<QString>("texto");
        QTest::newRow("vacía") << RespuestaAvisos() << "No había a quién avisar.";
        QTest::newRow("una persona") << respuesta(1) << "Se avisó a 1 persona por correo.";
        QTest::newRow("listas vacías y ceros")
            << respuesta(3, 0, QStringList{}) << "Se avisó a 3 personas por correo.";
        QTest::newRow("todo")
            << respuesta(0, 2, QStringList{"X", "Y"})
            << "No había a quién avisar. Sin correo o con los avisos apagados: X, Y. 2 no se "
               "pudieron enviar; inténtalo otra vez.";
    }
    void avisarConCorreos() {
        QFETCH(RespuestaAvisos, respuesta);
        QFETCH(QString, texto);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        DatosIglesia& d = v.falso->datosDe["ig-a"];
        d.iglesia.correosActivos = true;
        ParaAvisar p(prueba, d, "ig-a");
        esperar(v.store->arrancar());
        v.falso->limpiarRegistro();
        v.falso->guionar("avisos", G{.valor = respuesta});
        QCOMPARE(esperar(avisar(*v.store, p.instancia())), texto);
        QCOMPARE(v.falso->registro(),
                 (QStringList{R"(avisos({"accion":"asignaciones","dia":null,"evento":"ev"}))",
                              "cargar(ig-a, u1)"}));
        QCOMPARE(v.store->error(), std::nullopt);
        QCOMPARE(v.store->enCamino(), 0);
    }

    // A later date of a series names its day; a failure is the answer, without a reload; a
    // second press while the first is under way sends nothing.
    void avisarUnaVezPorFecha() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        DatosIglesia& d = v.falso->datosDe["ig-a"];
        d.iglesia.correosActivos = true;
        ParaAvisar p(prueba, d, "ig-a");
        d.eventos.first().repeticion = Repeticion::semanal;
        esperar(v.store->arrancar());
        v.falso->limpiarRegistro();
        const Instancia otra(d.eventos.first(), p.evento.inicio.addDays(7));
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("avisos",
                         G{.compuerta = compuerta,
                           .error = ServidorFalso::fallo("No se pudo enviar el correo.")});
        QString primera = "-";
        auto tarea = [&]() -> QCoro::Task<> { primera = co_await avisar(*v.store, otra); };
        auto corriendo = tarea();
        girar();
        QCOMPARE(esperar(avisar(*v.store, otra)), QString());
        compuerta->abrir();
        QTRY_COMPARE(primera, QStringLiteral("No se pudo enviar el correo."));
        QCOMPARE(
            v.falso->registro(),
            QStringList{R"(avisos({"accion":"asignaciones","dia":"2026-03-22","evento":"ev"}))"});
        // Once it ended, the date can be sent again.
        QCOMPARE(esperar(avisar(*v.store, otra)), QStringLiteral("No había a quién avisar."));
    }

    void sinCorreosSeMarcanEnElServidor() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        ParaAvisar p(prueba, v.falso->datosDe["ig-a"], "ig-a");
        esperar(v.store->arrancar());
        v.falso->limpiarRegistro();
        QCOMPARE(
            esperar(avisar(*v.store, p.instancia())),
            QStringLiteral("Listo: a 2 personas ya les aparece en la app para confirmar. Los "
                           "correos de la iglesia están apagados, así que no se mandó correo."));
        QCOMPARE(v.falso->registro(),
                 QStringList{"marcarEnviadas([a1=- a2=- a3=- a6=alabanza|voz])"});
        // Nothing more to mark: no request at all.
        v.falso->limpiarRegistro();
        QCOMPARE(
            esperar(avisar(*v.store, p.instancia())),
            QStringLiteral("Listo: a 0 personas ya les aparece en la app para confirmar. Los "
                           "correos de la iglesia están apagados, así que no se mandó correo."));
        QCOMPARE(v.falso->registro(), QStringList{});
        QCOMPARE(v.store->datos().asignaciones.size(), 6);
    }

    void sinCorreosUnFalloRecarga() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        ParaAvisar p(prueba, v.falso->datosDe["ig-a"], "ig-a");
        esperar(v.store->arrancar());
        v.falso->limpiarRegistro();
        v.falso->guionar("marcarEnviadas", G{.error = ServidorFalso::fallo("Sin conexión.")});
        QCOMPARE(esperar(avisar(*v.store, p.instancia())), QStringLiteral("Sin conexión."));
        QCOMPARE(v.falso->llamadas("cargar"), QStringList{"cargar(ig-a, u1)"});
        QCOMPARE(ids(porAvisar(*v.store, p.instancia())), (QStringList{"a1", "a2", "a3", "a6"}));
        QCOMPARE(v.store->error(), std::nullopt);
    }

    void invitarYEnlace() {
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kDia, 8));
        Store demo(StoreVivo::iglesia("ig"), prueba.entorno());
        // Caught inside a task: the demo throws before anything is awaited.
        const auto fallo = [&]() -> QCoro::Task<QString> {
            try {
                co_await invitar(demo, "a@x.example", "A", RolApp::lider);
            } catch (const ErrorMusic& e) {
                co_return e.mensaje();
            }
            co_return QString();
        };
        QCOMPARE(esperar(fallo()), QStringLiteral("Sin servidor (modo demostración)."));
        const EnlaceInvitacion enlace = esperar(enlaceInvitacion(demo, true));
        QVERIFY(enlace.url.toString().contains(QRegularExpression("\\?unirse=[A-Z]{4}[0-9]{4}$")));
        QCOMPARE(enlace.expira, prueba.local(kDia.addDays(30), 8));

        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        v.falso->limpiarRegistro();
        RespuestaAvisos invitacion;
        invitacion.enviado = true;
        invitacion.codigo = "ABCD1234";
        v.falso->guionar("avisos", G{.valor = invitacion});
        const RespuestaAvisos r = esperar(invitar(*v.store, "a@x.example", "A", RolApp::lider));
        QCOMPARE(r.codigo, QStringLiteral("ABCD1234"));
        QCOMPARE(
            v.falso->registro(),
            (QStringList{
                R"(avisos({"accion":"invitar","correo":"a@x.example","iglesia":"ig-a","nombre":"A","rol":"lider"}))",
                "cargar(ig-a, u1)"}));
    }
};

QTEST_GUILESS_MAIN(PruebaAsignaciones)
#include "tst_asignaciones.moc"
