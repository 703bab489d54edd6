// Clickable rows with the keyboard focus, as a user meets them: after Tab, after an alert over
// the window and after the window was left and entered again.

#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/Formato.h"
#include "Pantallas.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace {

bool parecido(QColor a, QColor b, int tolerancia = 16) {
    return std::abs(a.red() - b.red()) <= tolerancia &&
           std::abs(a.green() - b.green()) <= tolerancia &&
           std::abs(a.blue() - b.blue()) <= tolerancia;
}

} // namespace

class TstFilaPulsable : public QObject {
    Q_OBJECT

    // The row's ground at a blank spot on its trailing side, and the middle of its top edge,
    // where the focus ring runs; as the window shows them.
    struct Vista {
        QColor fondo;
        QColor borde;
    };
    static Vista ver(QWidget& ventana, QWidget* fila) {
        const QImage imagen = ventana.grab().toImage();
        const QPoint origen = fila->mapTo(&ventana, QPoint(0, 0));
        const auto color = [&](QPoint p) {
            const QPoint enImagen = (origen + p) * imagen.devicePixelRatio();
            return imagen.pixelColor(enImagen);
        };
        return {color(QPoint(fila->width() - 16, fila->height() / 2)),
                color(QPoint(fila->width() / 2, 1))};
    }

private slots:
    void focoSinBarraNegra_data() {
        QTest::addColumn<bool>("oscura");
        QTest::addColumn<bool>("aviso");
        QTest::newRow("fila, claro") << false << false;
        QTest::newRow("fila, oscuro") << true << false;
        QTest::newRow("aviso, claro") << false << true;
        QTest::newRow("aviso, oscuro") << true << true;
    }
    void focoSinBarraNegra() {
        QFETCH(bool, oscura);
        QFETCH(bool, aviso);
        QWidget ventana;
        if (oscura) oscurecer(ventana);
        auto* columna = new QVBoxLayout(&ventana);
        auto* campo = new QLineEdit(&ventana);
        columna->addWidget(campo);
        int pulsada = 0;
        FilaPulsable* fila = nullptr;
        if (aviso) {
            auto* a = new AvisoCerrable(
                QStringLiteral("envelope.badge"), [&] { ++pulsada; }, &ventana);
            a->mostrar(QStringLiteral("Se enviaron 3 invitaciones."));
            fila = a;
        } else {
            fila = new FilaPulsable(&ventana);
            auto* linea = new QHBoxLayout(fila);
            linea->addWidget(etiquetaPlana(QStringLiteral("Correos enviados"), fila), 1);
            fila->setAlPulsar([&] { ++pulsada; });
        }
        columna->addWidget(fila);
        columna->addStretch(1);
        ventana.resize(480, 220);
        mostrarActiva(ventana);
        const QColor fondo = aviso ? Estilo::fondo(Estilo::Nivel::secundario, ventana.palette())
                                   : ventana.palette().color(QPalette::Window);
        const auto comprobar = [&](const char* paso, bool conFoco) {
            QTRY_COMPARE(fila->hasFocus(), conFoco);
            const Vista v = ver(ventana, fila);
            QVERIFY2(parecido(v.fondo, fondo),
                     qPrintable(QStringLiteral("%1: fondo %2, se esperaba %3")
                                    .arg(paso, v.fondo.name(), fondo.name())));
            QVERIFY2(parecido(v.borde, Estilo::colorFoco(fila->palette())) == conFoco,
                     qPrintable(QStringLiteral("%1: borde %2").arg(paso, v.borde.name())));
        };

        comprobar("sin foco", false);
        fila->setFocus(Qt::TabFocusReason);
        comprobar("con Tab", true);

        // An alert over the window; closed, the row has the focus again.
        QPointer<QMessageBox> alerta =
            new QMessageBox(QMessageBox::Information, QStringLiteral("Velkaro Music"),
                            QStringLiteral("Listo"), QMessageBox::Ok, &ventana);
        alerta->setAttribute(Qt::WA_DeleteOnClose);
        alerta->open();
        QVERIFY(QTest::qWaitForWindowActive(alerta));
        comprobar("bajo la alerta", false);
        QTest::keyClick(alerta, Qt::Key_Return);
        QTRY_VERIFY(!alerta);
        ventana.activateWindow();
        comprobar("tras la alerta", true);

        // Another window in front, then back.
        QWidget otra;
        otra.resize(200, 100);
        otra.show();
        otra.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&otra));
        comprobar("ventana dejada", false);
        ventana.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        comprobar("ventana retomada", true);

        // And it still acts on Enter.
        QTest::keyClick(fila, Qt::Key_Return);
        QCOMPARE(pulsada, 1);
    }
};

QTEST_MAIN(TstFilaPulsable)
#include "tst_fila_pulsable.moc"
