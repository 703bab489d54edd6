// A leader's road against the local backend: the automatic fill of a Sunday from the team
// tab, the invitations sent from it (one e-mail in the outbox per person), a member
// confirming from the home screen, and the leader's tab showing the answer through the
// realtime feed, without a reload of its own.

#include "BackendLocal.h"
#include "Esperar.h"
#include "Local.h"
#include "Recorrido.h"

#include "MusicData/Servidor.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"
#include "MusicUI/asignaciones/EquipoDelEvento.h"
#include "MusicUI/asignaciones/HojaAutoAsignar.h"
#include "MusicUI/asignaciones/PersonaAsignada.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/inicio/Inicio.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The e-mails of that kind the address got.
int correos(const QString& correo, const QString& tipo) {
    int n = 0;
    for (const QJsonValue& v : correosA(correo))
        if (v[QLatin1String("kind")].toString() == tipo) ++n;
    return n;
}

} // namespace

class PruebaAsignacionesBackend : public QObject {
    Q_OBJECT

    BackendLocal b;
    QTemporaryDir carpeta;
    int tiendas = 0;

    std::unique_ptr<Store> entrar(const BackendLocal::Cuenta& cuenta, const QString& iglesia,
                                  const QTimeZone& zona) {
        return entrarEn(b, cuenta, iglesia,
                        carpeta.filePath(QStringLiteral("ajustes-%1.ini").arg(++tiendas)), zona);
    }

private slots:
    void initTestCase() {
        Estilo::setAnimaciones(false);
        // The folding of teams is a user choice: keep it out of the real settings.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, carpeta.path());
    }

    void llenarEnviarYConfirmar() {
        const QTimeZone zona("America/Monterrey");
        QVERIFY(zona.isValid());
        const BackendLocal::Cuenta ana = b.nuevaCuenta(QStringLiteral("Ana Admin"));
        const BackendLocal::Cuenta beto = b.nuevaCuenta(QStringLiteral("Beto Coros"));
        const BackendLocal::Cuenta carla = b.nuevaCuenta(QStringLiteral("Carla Coros"));
        const QString iglesia = b.crearIglesia(ana, QStringLiteral("Iglesia de los turnos"));
        const QString miembroBeto = b.unirse(ana, iglesia, beto);
        const QString miembroCarla = b.unirse(ana, iglesia, carla);

        // A team whose role takes two people, both holding it; a Sunday service for it; the
        // church's e-mails on.
        Servidor deAna(true, b.url(), b.clavePublica());
        b.entrar(deAna, ana);
        esperar(deAna.actualizarIglesia(iglesia, QJsonObject{{"correos_activos", true}}));
        const Equipo equipo(Servidor::nuevoID(), iglesia, QStringLiteral("Alabanza"),
                            QStringLiteral("#FF8800"), QStringLiteral("music.mic"), QString());
        esperar(deAna.guardar(equipo));
        const RolEquipo coros(Servidor::nuevoID(), equipo.id, QStringLiteral("Coros"), 2);
        esperar(deAna.guardar(coros, iglesia));
        for (const QString& m : {miembroBeto, miembroCarla}) {
            esperar(deAna.agregar(Integrante(equipo.id, m, false), iglesia));
            esperar(deAna.dar(coros.id, m, iglesia));
        }
        const Evento servicio(Servidor::nuevoID(), iglesia, QStringLiteral("Servicio dominical"),
                              Evento::Tipo::servicio, proximoDomingo(zona), std::nullopt,
                              QStringLiteral("Templo"), Evento::Estado::publicado,
                              Repeticion::ninguna, {equipo.id});
        esperar(deAna.guardar(servicio));

        // Ana fills the date from its team tab.
        auto deLider = entrar(ana, iglesia, zona);
        const Instancia fecha(servicio, servicio.inicio);
        QWidget ventana;
        auto* tab = new EquipoDelEvento(*deLider, fecha, false, &ventana);
        ventana.resize(900, 700);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        asentar();
        QTest::mouseClick(tab->findChild<QPushButton*>("autoAsignar"), Qt::LeftButton);
        QVERIFY(tab->hojaAuto());
        QTest::mouseClick(tab->hojaAuto()->botonGuardar(), Qt::LeftButton);
        asentar();
        QCOMPARE(tab->mensaje(), std::optional(HojaAutoAsignar::frase(2, 1)));
        const QString consulta = QStringLiteral("evento_id=eq.") + servicio.id;
        QTRY_COMPARE_WITH_TIMEOUT(b.filas(QStringLiteral("asignaciones"), consulta).size(), 2,
                                  60000);
        QTRY_COMPARE_WITH_TIMEOUT(deLider->enCamino(), 0, 60000);
        auto* enviar = tab->findChild<QPushButton*>("enviarInvitaciones");
        QTRY_VERIFY(enviar->isVisibleTo(tab));
        QCOMPARE(enviar->text(), QStringLiteral("Enviar invitaciones (2)"));

        // The invitations go out: one e-mail each, and the drafts are gone.
        QTest::mouseClick(enviar, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            tab->mensaje(),
            std::optional<QString>(QStringLiteral("Se avisó a 2 personas por correo.")), 60000);
        QCOMPARE(correos(beto.correo, QStringLiteral("asignacion")), 1);
        QCOMPARE(correos(carla.correo, QStringLiteral("asignacion")), 1);
        asentar();
        QTRY_VERIFY(!enviar->isVisibleTo(tab));
        QVERIFY(!tab->findChild<QWidget*>("borrador")->isVisibleTo(tab));
        for (const QJsonValue& fila : b.filas(QStringLiteral("asignaciones"), consulta))
            QVERIFY(!fila[QLatin1String("notificada_en")].isNull());

        // Beto confirms from his home screen.
        auto deBeto = entrar(beto, iglesia, zona);
        VistaInicio inicio(*deBeto);
        inicio.resize(800, 900);
        inicio.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inicio));
        asentar();
        QCOMPARE(inicio.tarjetas().size(), 1);
        QTest::mouseClick(inicio.tarjetas().first()->botonConfirmar(), Qt::LeftButton);
        asentar();

        // Ana's tab shows the answer, through the feed alone.
        const auto estadoDeBeto = [&]() -> std::optional<Asignacion::Estado> {
            for (PersonaAsignada* p : tab->findChildren<PersonaAsignada*>())
                if (p->isVisibleTo(tab) && p->asignacion().miembroID == miembroBeto)
                    if (auto* e = p->findChild<EstadoAsignacion*>()) return e->estado();
            return std::nullopt;
        };
        QCOMPARE(estadoDeBeto(), Asignacion::Estado::pendiente);
        QTRY_COMPARE_WITH_TIMEOUT(estadoDeBeto(), Asignacion::Estado::confirmado, 60000);
        QCOMPARE(tab->findChild<QLabel*>("conteo-confirmado")->text(),
                 QStringLiteral("1 confirmado"));
        QVERIFY2(!deLider->error(), qPrintable(deLider->error().value_or(QString())));
    }
};

QTEST_MAIN(PruebaAsignacionesBackend)
#include "tst_asignaciones_backend.moc"
