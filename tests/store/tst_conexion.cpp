// A live store cut off from the backend: which failures cut it off, the tries it makes by
// itself with a growing pause, a try at once on request, and the way back (the church and a
// new feed).

#include "StoreVivo.h"

#include <QSignalSpy>
#include <QTest>

using G = ServidorFalso::Guion;

namespace {

std::exception_ptr error(TipoError tipo, std::optional<int> estado = std::nullopt) {
    return std::make_exception_ptr(ErrorMusic(QStringLiteral("fallo"), tipo, estado));
}

} // namespace

class PruebaConexion : public QObject {
    Q_OBJECT

private slots:
    // Start-up while the service does not answer: loading with the notice, no alert, never the
    // no-church screen; the church comes by itself.
    void arranqueSinServicio() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.falso->guionar("misIglesias", {.error = error(TipoError::respuesta, 503)});
        QSignalSpy linea(v.store.get(), &Store::sinConexionCambiada);
        esperar(v.store->arrancar());
        QCOMPARE(v.store->fase(), Store::Fase::arrancando);
        QVERIFY(v.store->sinConexion());
        QCOMPARE(linea.size(), 1);
        QVERIFY(!v.store->error());
        QVERIFY(v.store->reintento().isActive());
        QCOMPARE(v.store->reintento().interval(), 2000);

        QTRY_COMPARE_WITH_TIMEOUT(v.store->fase(), Store::Fase::lista, 10000);
        QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-a"));
        // Back on line once the feed listens, a turn of the event loop after the data landed.
        QTRY_VERIFY_WITH_TIMEOUT(!v.store->sinConexion(), 10000);
        QCOMPARE(linea.size(), 2);
        QVERIFY(!v.store->reintento().isActive());
        QCOMPARE(v.store->pausa(), std::chrono::milliseconds(2000));
        QCOMPARE(v.falso->iglesiasEscuchadas(), QStringList{"ig-a"});
    }

    // Which failures of a reload cut the store off; the others keep the copy silently, as
    // before.
    void recargaFallida_data() {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("cortado");
        const auto fila = [](const char* nombre, TipoError tipo, int estado, bool cortado) {
            QTest::newRow(nombre) << int(tipo) << estado << cortado;
        };
        fila("sin red", TipoError::sinRed, 0, true);
        fila("sin servicio", TipoError::sinServicio, 0, true);
        fila("tiempo", TipoError::tiempoAgotado, 0, true);
        fila("503", TipoError::respuesta, 503, true);
        fila("429", TipoError::respuesta, 429, true);
        fila("403", TipoError::respuesta, 403, false);
        fila("otro", TipoError::otro, 0, false);
    }
    void recargaFallida() {
        QFETCH(int, tipo);
        QFETCH(int, estado);
        QFETCH(bool, cortado);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        const DatosIglesia antes = v.store->datos();
        v.falso->guionar("cargar", {.error = error(TipoError(tipo),
                                                   estado ? std::optional(estado) : std::nullopt)});
        esperar(v.store->refrescar());
        QCOMPARE(v.store->datos(), antes);
        QVERIFY(!v.store->error());
        QCOMPARE(v.store->sinConexion(), cortado);
        QCOMPARE(v.store->reintento().isActive(), cortado);
    }

    // The feed ends: cut off until a try reloads the church and listens again.
    void finDeLaEscucha() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        v.falso->limpiarRegistro();
        v.falso->terminarEscuchas();
        QTRY_VERIFY(v.store->sinConexion());
        QVERIFY(v.store->reintento().isActive());
        QCOMPARE(v.falso->suscripcionesActivas(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(!v.store->sinConexion(), 10000);
        QCOMPARE(v.falso->registro(), (QStringList{"cargar(ig-a, u1)", "escuchar(ig-a)"}));
        QCOMPARE(v.falso->iglesiasEscuchadas(), QStringList{"ig-a"});
        QVERIFY(!v.store->error());
        // The new feed brings changes again.
        v.falso->limpiarRegistro();
        v.falso->reportarCambio();
        QTRY_COMPARE(v.falso->registro(), QStringList{"cargar(ig-a, u1)"});
    }

    // Each failed try doubles the pause up to a minute; a try on request goes at once, and
    // success brings the short pause back.
    void pausaCreciente() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        v.falso->siempre("cargar", {.error = error(TipoError::tiempoAgotado)});
        esperar(v.store->refrescar());
        QList<int> pausas{v.store->reintento().interval()};
        for (int i = 0; i < 6; ++i) {
            esperar(v.store->reintentar());
            QVERIFY(v.store->sinConexion());
            pausas.append(v.store->reintento().interval());
        }
        QCOMPARE(pausas, (QList<int>{2000, 4000, 8000, 16000, 32000, 60000, 60000}));

        v.falso->siempre("cargar", {});
        esperar(v.store->reintentar());
        QVERIFY(!v.store->sinConexion());
        QVERIFY(!v.store->reintento().isActive());
        QCOMPARE(v.store->pausa(), std::chrono::milliseconds(2000));
        // The feed never ended: it is kept, not doubled.
        QCOMPARE(v.falso->iglesiasEscuchadas(), QStringList{"ig-a"});
    }

    // Signing out ends the tries.
    void cerrarSesionSinReintentos() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        v.falso->guionar("cargar", {.error = error(TipoError::sinServicio)});
        esperar(v.store->refrescar());
        QVERIFY(v.store->sinConexion());
        esperar(v.store->cerrarSesion());
        QVERIFY(!v.store->sinConexion());
        QVERIFY(!v.store->reintento().isActive());
        v.falso->limpiarRegistro();
        girar(2500);
        QCOMPARE(v.falso->registro(), QStringList());
    }
};

QTEST_GUILESS_MAIN(PruebaConexion)
#include "tst_conexion.moc"
