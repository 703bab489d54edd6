// The window on the live store against the local backend: the root view follows the phase
// from start-up, and the church menu switches churches and signs out for real.

#include "BackendLocal.h"
#include "Esperar.h"
#include "Pantallas.h"
#include "Recorrido.h"

#include "MusicData/Servidor.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/shell/BarraLateral.h"
#include "MusicUI/shell/Raiz.h"

#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class PruebaVentanaBackend : public QObject {
    Q_OBJECT

    BackendLocal b;
    QTemporaryDir carpeta;
    int tiendas = 0;

    // A live store on a gateway of its own, with settings in a file of this test.
    std::unique_ptr<Store> store(std::unique_ptr<Servidor> servidor) {
        EntornoStore entorno;
        entorno.ajustes = std::make_shared<QSettings>(
            carpeta.filePath(QStringLiteral("ajustes-%1.ini").arg(++tiendas)),
            QSettings::IniFormat);
        return std::make_unique<Store>(std::move(servidor), std::move(entorno));
    }

    std::unique_ptr<Servidor> servidor() const {
        return std::make_unique<Servidor>(true, b.url(), b.clavePublica());
    }

private slots:
    void initTestCase() { Estilo::setAnimaciones(false); }

    void sinSesionLlegaAlAcceso() {
        auto s = store(servidor());
        VentanaPrincipal ventana(*s, false);
        QCOMPARE(ventana.raiz()->faseMostrada(), Store::Fase::arrancando);
        ventana.show();
        QTRY_COMPARE_WITH_TIMEOUT(ventana.raiz()->faseMostrada(), Store::Fase::acceso, 60000);
        QCOMPARE(s->fase(), Store::Fase::acceso);
        QVERIFY(!ventana.raiz()->barraLateral());
    }

    void cambiarDeIglesiaYCerrarSesion() {
        const BackendLocal::Cuenta ana = b.nuevaCuenta(QStringLiteral("Ana Admin"));
        const QString paz = b.crearIglesia(ana, QStringLiteral("Paz & Gracia"));
        const QString luz = b.crearIglesia(ana, QStringLiteral("Casa de Luz"));
        // A session stored by an earlier sign-in, as a later start finds it.
        auto gateway = servidor();
        QCOMPARE(esperar(gateway->iniciarSesion(ana.correo, ana.contrasena)), ana.id);
        auto s = store(std::move(gateway));
        s->ajustes().setValue(QStringLiteral("iglesia"), paz);

        VentanaPrincipal ventana(*s, false);
        ventana.show();
        QTRY_COMPARE_WITH_TIMEOUT(ventana.raiz()->faseMostrada(), Store::Fase::lista, 60000);
        QCOMPARE(s->datos().iglesia.id, paz);
        BarraLateral* barra = ventana.raiz()->barraLateral();
        QCOMPARE(barra->tarjeta()->iglesia(), "Paz & Gracia");
        QCOMPARE(barra->tarjeta()->detalle(), "Ana Admin · Admin");

        // Both churches are offered, each by its own name.
        emit barra->menu()->aboutToShow();
        QAction* aLuz = accion(*barra->menu(), QStringLiteral("iglesia-") + luz);
        QAction* aPaz = accion(*barra->menu(), QStringLiteral("iglesia-") + paz);
        QVERIFY(aLuz && aPaz);
        QCOMPARE(aPaz->iconText(), "Paz & Gracia");
        aLuz->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(s->datos().iglesia.id, luz, 60000);
        asentar();
        QCOMPARE(ventana.raiz()->barraLateral()->tarjeta()->iglesia(), "Casa de Luz");
        QCOMPARE(s->ajustes().value(QStringLiteral("iglesia")).toString(), luz);

        // Signing out ends the sidebar whose menu started it.
        QPointer<BarraLateral> saliente = ventana.raiz()->barraLateral();
        emit saliente->menu()->aboutToShow();
        accion(*saliente->menu(), QStringLiteral("cerrarSesion"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(ventana.raiz()->faseMostrada(), Store::Fase::acceso, 60000);
        asentar();
        QVERIFY(!saliente);
        QCOMPARE(s->perfil(), std::nullopt);
        QVERIFY(s->iglesias().isEmpty());
    }
};

QTEST_MAIN(PruebaVentanaBackend)
#include "tst_ventana_backend.moc"
