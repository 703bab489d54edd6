// Colours the screens set hold through a live switch between light and dark, the desktop
// changing the application's palette and its theme (as qt6ct does) handing every widget the new
// one too, or not: each page and open sheet reads as if the application had started in the new
// scheme. Measured on the screen's pixels.

#include "Contraste.h"
#include "EntornoPrueba.h"
#include "IglesiaPersonas.h"
#include "Pantallas.h"

#include "MusicStore/Destino.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/personas/FormPersona.h"
#include "MusicUI/personas/ListaPersonas.h"
#include "MusicUI/shell/Raiz.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

const QDateTime kHoy(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);

bool cerca(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
           std::abs(a.blue() - b.blue()) <= 24;
}

// An orange of text or marks.
bool anaranjado(const QColor& c) {
    return c.hslHue() >= 25 && c.hslHue() <= 45 && c.hslSaturationF() > 0.5;
}

QString texto(const QColor& letra, const QColor& fondo) {
    return QStringLiteral("%1 on %2: %3")
        .arg(letra.name(), fondo.name())
        .arg(contraste(letra, fondo), 0, 'f', 2);
}

} // namespace

class PruebaCambioEsquema : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    // A scheme as a desktop's theme gives it: the application's palette set, light too.
    static std::unique_ptr<PaletaDeApp> esquema(bool oscura) {
        return oscura ? apariencia(true) : std::make_unique<PaletaDeApp>(QApplication::palette());
    }

    // Switches the scheme as a desktop does, its theme handing every widget the new palette
    // too when `tema`.
    static void cambiar(std::unique_ptr<PaletaDeApp>& paleta, bool oscura, bool tema) {
        paleta.reset();
        paleta = esquema(oscura);
        if (tema) paletasComoElTema();
        asentar();
    }

    // The main window showing Personas, active.
    static std::unique_ptr<VentanaPrincipal> personasAlFrente(Store& store) {
        store.setSeccion(Seccion::personas);
        auto ventana = std::make_unique<VentanaPrincipal>(store, false);
        mostrarActiva(*ventana);
        asentar();
        return ventana;
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
        Estilo::setAnimaciones(false);
    }

    void marcosDeFoco_data() {
        QTest::addColumn<QList<bool>>("esquemas");
        QTest::addColumn<bool>("tema");
        QTest::newRow("pasa a oscuro") << QList<bool>{false, true} << true;
        QTest::newRow("pasa a claro") << QList<bool>{true, false} << true;
        QTest::newRow("ida y vuelta") << QList<bool>{false, true, false, true} << true;
        QTest::newRow("ida y vuelta, solo la paleta") << QList<bool>{false, true, false} << false;
    }
    // The focus frame of a framed button stands out (3:1) from what is around it after each
    // switch: "Rechazar" on a request's row in the main window and "Cancelar" in a sheet open
    // during the switch. The theme's deep selection colour had made them 1.2:1 in dark.
    void marcosDeFoco() {
        QFETCH(QList<bool>, esquemas);
        QFETCH(bool, tema);
        auto paleta = esquema(esquemas.first());
        auto store = demoPersonas(prueba, kHoy, QStringLiteral("m-admin"));
        const auto principal = personasAlFrente(*store);
        VentanaPrincipal& ventana = *principal;
        auto* rechazar = ventana.findChild<QPushButton*>(QStringLiteral("rechazar"));
        QVERIFY(rechazar && rechazar->isVisible());
        const qreal alEmpezar = contrasteDelFoco(rechazar);
        QVERIFY2(alEmpezar >= 3, qPrintable(QStringLiteral("rechazar: %1").arg(alEmpezar)));
        for (qsizetype paso = 1; paso < esquemas.size(); ++paso) {
            QPointer<FormPersona> hoja =
                new FormPersona(*store, store->datos().miembros.at(1), false, &ventana);
            hoja->mostrar();
            QTRY_VERIFY(hoja->isActiveWindow());
            cambiar(paleta, esquemas[paso], tema);
            QCOMPARE(Estilo::oscuro(ventana.palette()), esquemas[paso]);
            QCOMPARE(Estilo::oscuro(hoja->palette()), esquemas[paso]);
            auto* cancelar = hoja->findChild<QPushButton*>(QStringLiteral("cancelar"));
            QVERIFY(cancelar);
            const qreal enHoja = contrasteDelFoco(cancelar);
            QVERIFY2(enHoja >= 3, qPrintable(QStringLiteral("cancelar: %1").arg(enHoja)));
            hoja->reject();
            QTRY_VERIFY(!hoja);
            ventana.activateWindow();
            QTRY_VERIFY(ventana.isActiveWindow());
            const qreal enVentana = contrasteDelFoco(rechazar);
            QVERIFY2(enVentana >= 3, qPrintable(QStringLiteral("rechazar: %1").arg(enVentana)));
        }
    }

    void textosDePersonas_data() { marcosDeFoco_data(); }
    // With Personas shown, after each switch a row's second line is the secondary level of the
    // new scheme's text and reads at 4.5:1, the role's badge reads on its capsule, and "Sin
    // cuenta" stays orange: they had turned black (or white) and the badge white on white.
    void textosDePersonas() {
        QFETCH(QList<bool>, esquemas);
        QFETCH(bool, tema);
        auto paleta = esquema(esquemas.first());
        auto store = demoPersonas(prueba, kHoy, QStringLiteral("m-admin"));
        const auto principal = personasAlFrente(*store);
        VentanaPrincipal& ventana = *principal;
        for (qsizetype paso = 1; paso < esquemas.size(); ++paso) {
            cambiar(paleta, esquemas[paso], tema);
            const QImage imagen = ventana.grab().toImage();
            QStringList fallos;
            int detalles = 0;
            int insignias = 0;
            int sinCuenta = 0;
            for (FilaPersona* fila : ventana.findChildren<FilaPersona*>()) {
                if (!fila->isVisible()) continue;
                for (QLabel* e : fila->findChildren<QLabel*>()) {
                    if (!e->isVisible() || e->text().isEmpty()) continue;
                    const QRect caja(e->mapTo(&ventana, QPoint(0, 0)), e->size());
                    const QString nombre = e->objectName();
                    if (nombre == u"detalle") {
                        ++detalles;
                        const QColor fondo = fila->palette().color(fila->backgroundRole());
                        const QColor vista = imagen.pixelColor((caja.topLeft() - QPoint(2, 0)) *
                                                               imagen.devicePixelRatio());
                        const QColor letra = tinta(imagen, caja, vista);
                        const QColor esperada = Estilo::sobre(
                            Estilo::color(Estilo::Nivel::secundario, fila->palette()), vista);
                        if (!cerca(letra, esperada) || contraste(letra, vista) < 4.5)
                            fallos << nombre + ": " + texto(letra, vista) + ", expected " +
                                          esperada.name() + " (row " + fondo.name() + ")";
                    } else if (nombre == u"insignia") {
                        ++insignias;
                        // The capsule's fill, inside its rounded end; the letters on it.
                        const QPoint dentro = caja.topLeft() + QPoint(2, caja.height() / 2);
                        const QColor capsula =
                            imagen.pixelColor(dentro * imagen.devicePixelRatio());
                        const QColor letra = tinta(imagen, caja.adjusted(4, 1, -4, -1), capsula);
                        if (contraste(letra, capsula) < 4.5)
                            fallos << nombre + ": " + texto(letra, capsula);
                    } else if (nombre == u"sinCuenta") {
                        ++sinCuenta;
                        const QColor vista = imagen.pixelColor((caja.topLeft() - QPoint(2, 0)) *
                                                               imagen.devicePixelRatio());
                        const QColor letra = tinta(imagen, caja, vista);
                        if (!anaranjado(letra)) fallos << nombre + ": " + texto(letra, vista);
                    }
                }
            }
            QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral("; "))));
            QVERIFY(detalles >= 2);
            QVERIFY(insignias >= 3);
            QVERIFY(sinCuenta >= 1);
        }
    }
};

QTEST_MAIN(PruebaCambioEsquema)
#include "tst_cambio_esquema.moc"
