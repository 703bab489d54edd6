#include "MusicUI/componentes/RefrescoAgrupado.h"

#include <QtTest>

namespace {

// A screen in miniature: counts its rebuilds in a counter that outlives it.
class Pantalla : public QObject {
public:
    explicit Pantalla(int& cuenta)
        : cuenta_(cuenta) {}
    void programar() { refresco_.pedir(); }
    void reconstruir() {
        ++cuenta_;
        if (pedirDentro) programar();
    }
    bool pendiente() const { return refresco_.pendiente(); }
    bool pedirDentro = false;

private:
    int& cuenta_;
    RefrescoAgrupado refresco_{this, &Pantalla::reconstruir};
};

} // namespace

class TstRefrescoAgrupado : public QObject {
    Q_OBJECT
private slots:
    void variasSenalesUnaReconstruccion();
    void pedidoDuranteLaReconstruccion();
    void duenoDestruidoNoReconstruye();
};

void TstRefrescoAgrupado::variasSenalesUnaReconstruccion() {
    int cuenta = 0;
    Pantalla p(cuenta);
    for (int i = 0; i < 5; ++i)
        p.programar();
    // Never inside the signal that asked.
    QCOMPARE(cuenta, 0);
    QVERIFY(p.pendiente());
    QCoreApplication::processEvents();
    QCOMPARE(cuenta, 1);
    QVERIFY(!p.pendiente());
    QCoreApplication::processEvents();
    QCOMPARE(cuenta, 1);
    // A later turn asks again.
    p.programar();
    p.programar();
    QCoreApplication::processEvents();
    QCOMPARE(cuenta, 2);
}

void TstRefrescoAgrupado::pedidoDuranteLaReconstruccion() {
    // A change the rebuild itself causes is not lost: it queues one more rebuild.
    int cuenta = 0;
    Pantalla p(cuenta);
    p.pedirDentro = true;
    p.programar();
    QCoreApplication::processEvents();
    QCOMPARE(cuenta, 1);
    QVERIFY(p.pendiente());
    p.pedirDentro = false;
    QCoreApplication::processEvents();
    QCOMPARE(cuenta, 2);
    QVERIFY(!p.pendiente());
}

void TstRefrescoAgrupado::duenoDestruidoNoReconstruye() {
    int cuenta = 0;
    auto* p = new Pantalla(cuenta);
    p->programar();
    delete p;
    QCoreApplication::processEvents();
    QCOMPARE(cuenta, 0);
}

QTEST_GUILESS_MAIN(TstRefrescoAgrupado)
#include "tst_refresco_agrupado.moc"
