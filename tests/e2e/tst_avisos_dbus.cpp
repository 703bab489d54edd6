// Desktop notices on a session bus of their own (the test runs under dbus-run-session), with a
// stand-in notification server: what the adapter asks of the service, and the whole road on
// the local backend: a leader sends the invitations of a date, the member's running
// application shows one notice, and its "Sí, ahí estaré" confirms the assignment, which the
// leader's copy hears through the realtime feed.

#include "BackendLocal.h"
#include "Esperar.h"
#include "Recorrido.h"
#include "ServicioAvisos.h"

#include "MusicData/Servidor.h"
#include "MusicStore/Asignaciones.h"
#include "MusicStore/AvisosEscritorio.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/shell/AvisosDBus.h"

#include <QDBusConnection>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class PruebaAvisosDBus : public QObject {
    Q_OBJECT

    BackendLocal b;
    QTemporaryDir carpeta;
    int tiendas = 0;

    QString ajustes() { return carpeta.filePath(QStringLiteral("ajustes-%1.ini").arg(++tiendas)); }

private slots:
    void initTestCase() {
        Estilo::setAnimaciones(false);
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "sin bus de sesión: corre la prueba con dbus-run-session");
    }

    // The adapter alone: permission follows the service's presence; a notice goes out with
    // its actions, and the service's clicks come back with the notice's data.
    void adaptador() {
        PlataformaDBus plataforma;
        QCOMPARE(plataforma.estadoPermiso(), std::optional<bool>(false));
        QVERIFY(!plataforma.abrirAjustes());
        QList<std::pair<QString, QMap<QString, QString>>> respuestas;
        plataforma.alResponder = [&](const QString& accion, const QMap<QString, QString>& datos) {
            respuestas.append({accion, datos});
        };

        ServicioAvisos servicio;
        QVERIFY(servicio.registrar());
        QTRY_COMPARE(plataforma.estadoPermiso(), std::optional<bool>(true));
        plataforma.registrarCategorias();
        AvisoEscritorio aviso;
        aviso.titulo = QStringLiteral("Alabanza & Adoración");
        aviso.cuerpo = QStringLiteral("Te asignaron: Voz <b>");
        aviso.conRespuestas = true;
        aviso.datos = {{"tipo", "asignacion"}, {"evento", "ev"}};
        plataforma.mostrar(aviso);
        AvisoEscritorio anuncio;
        anuncio.titulo = QStringLiteral("Ensayo");
        anuncio.datos = {{"tipo", "anuncio"}};
        plataforma.mostrar(anuncio);
        QTRY_COMPARE(servicio.avisos().size(), 2);
        const ServicioAvisos::Aviso& visto = servicio.avisos().first();
        QCOMPARE(visto.aplicacion, QStringLiteral("Velkaro Music"));
        QCOMPARE(visto.titulo, aviso.titulo);
        // The service reads no markup: the text goes as it is.
        QCOMPARE(visto.cuerpo, aviso.cuerpo);
        QCOMPARE(visto.acciones, (QStringList{"default", "Abrir", "CONFIRMAR", "Sí, ahí estaré",
                                              "DECLINAR", "No puedo"}));
        QCOMPARE(visto.pistas.value("desktop-entry").toString(), QStringLiteral("velkaro-music"));
        QCOMPARE(servicio.avisos().at(1).acciones, (QStringList{"default", "Abrir"}));

        servicio.pulsar(servicio.avisos().at(1).id, "default");
        servicio.pulsar(visto.id, "CONFIRMAR");
        // A notice of another application, and one already closed, are not ours.
        servicio.pulsar(999, "default");
        servicio.pulsar(visto.id, "DECLINAR");
        QTRY_COMPARE(respuestas.size(), 2);
        QTest::qWait(200);
        QCOMPARE(respuestas.size(), 2);
        QCOMPARE(respuestas.at(0).first, QStringLiteral("default"));
        QCOMPARE(respuestas.at(0).second, anuncio.datos);
        QCOMPARE(respuestas.at(1).first, QStringLiteral("CONFIRMAR"));
        QCOMPARE(respuestas.at(1).second, aviso.datos);
    }

    // A service without actions gets notices without them.
    void sinAcciones() {
        ServicioAvisos servicio({"body"});
        QVERIFY(servicio.registrar());
        PlataformaDBus plataforma;
        plataforma.registrarCategorias();
        QTest::qWait(300);
        AvisoEscritorio aviso;
        aviso.titulo = QStringLiteral("Servicio");
        aviso.conRespuestas = true;
        plataforma.mostrar(aviso);
        QTRY_COMPARE(servicio.avisos().size(), 1);
        QCOMPARE(servicio.avisos().first().acciones, (QStringList{"default", "Abrir"}));
    }

    void confirmarDesdeLaNotificacion() {
        ServicioAvisos servicio;
        QVERIFY(servicio.registrar());
        const BackendLocal::Cuenta ana = b.nuevaCuenta(QStringLiteral("Ana Líder"));
        const BackendLocal::Cuenta beto = b.nuevaCuenta(QStringLiteral("Beto Bajo"));
        const QString iglesia = b.crearIglesia(ana, QStringLiteral("Iglesia de los avisos"));
        const QString miembroBeto = b.unirse(ana, iglesia, beto);
        const QTimeZone zona("America/Monterrey");
        QVERIFY(zona.isValid());

        // Ana's team and role, Beto on it next Sunday, not sent yet.
        const TurnoPreparado preparado = prepararTurno(b, ana, iglesia, miembroBeto, zona);
        const Evento& servicioDominical = preparado.evento;
        const Asignacion& turno = preparado.turno;

        // Beto's application runs with desktop notices; nothing is owed yet.
        auto avisos =
            std::make_shared<NotificacionesEscritorio>(std::make_shared<PlataformaDBus>());
        auto deBeto = entrarEn(b, beto, iglesia, ajustes(), zona, avisos);
        QTRY_VERIFY_WITH_TIMEOUT(avisos->token().has_value(), 60000);
        auto deLider = entrarEn(b, ana, iglesia, ajustes(), zona);
        QTest::qWait(500);
        QVERIFY(servicio.avisos().isEmpty());

        // Ana sends the date's invitations.
        const QList<Instancia> fechas = instancias(*deLider, deLider->ahora(), 14);
        const auto dia = std::find_if(fechas.cbegin(), fechas.cend(), [&](const Instancia& i) {
            return i.evento.id == servicioDominical.id;
        });
        QVERIFY(dia != fechas.cend());
        esperar(avisar(*deLider, *dia));
        QVERIFY2(!deLider->error(), qPrintable(deLider->error().value_or(QString())));

        // Beto's copy hears of it: one notice, with the answers in it.
        QTRY_COMPARE_WITH_TIMEOUT(servicio.avisos().size(), 1, 60000);
        const ServicioAvisos::Aviso aviso = servicio.avisos().first();
        QCOMPARE(aviso.titulo, QStringLiteral("Servicio dominical"));
        QVERIFY2(aviso.cuerpo.contains(QStringLiteral("Bajo")), qPrintable(aviso.cuerpo));
        QVERIFY(aviso.acciones.contains(QStringLiteral("Sí, ahí estaré")));

        const auto estadoPara = [&](const Store& store) {
            for (const Asignacion& a : store.datos().asignaciones)
                if (a.id == turno.id) return std::optional<Asignacion::Estado>(a.estado);
            return std::optional<Asignacion::Estado>();
        };
        servicio.pulsar(aviso.id, QStringLiteral("CONFIRMAR"));
        QTRY_COMPARE_WITH_TIMEOUT(b.fila("asignaciones", turno.id).value("estado").toString(),
                                  QStringLiteral("confirmado"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(estadoPara(*deLider), Asignacion::Estado::confirmado, 60000);
        QVERIFY(!deBeto->error());

        // Reloads and a restart on the same computer show nothing more.
        esperar(deBeto->refrescar());
        auto otraVez =
            std::make_shared<NotificacionesEscritorio>(std::make_shared<PlataformaDBus>());
        auto deNuevo = entrarEn(b, beto, iglesia, carpeta.filePath("ajustes-1.ini"), zona, otraVez);
        QTest::qWait(500);
        QCOMPARE(servicio.avisos().size(), 1);
    }
};

QTEST_MAIN(PruebaAvisosDBus)
#include "tst_avisos_dbus.moc"
