// Objects handed over go while the application object still dispatches, as its destruction
// begins: a child of the application included, which would otherwise only go once the
// application has stopped. The test owns the application, so it runs without QtTest's.

#include "MusicUI/componentes/ConLaAplicacion.h"

#include <QApplication>
#include <QTest>

class PruebaConLaAplicacion : public QObject {
    Q_OBJECT

private slots:
    void borraAlEmpezarASalir() {
        QStringList borrados;
        QStringList sinAplicacion;
        {
            int argc = 1;
            char programa[] = "tst_con_la_aplicacion";
            char* argv[] = {programa, nullptr};
            QApplication aplicacion(argc, argv);
            const auto seguir = [&](QObject* objeto, const QString& nombre) {
                objeto->setObjectName(nombre);
                QObject::connect(objeto, &QObject::destroyed, [&, nombre] {
                    borrados.append(nombre);
                    if (!QCoreApplication::instance()) sinAplicacion.append(nombre);
                });
                return objeto;
            };
            borrarConLaAplicacion(seguir(new QObject(&aplicacion), QStringLiteral("hijo")));
            QObject* ido = seguir(new QObject, QStringLiteral("ido"));
            borrarConLaAplicacion(ido);
            borrarConLaAplicacion(seguir(new QObject, QStringLiteral("suelto")));
            // One already gone is skipped.
            delete ido;
            QCOMPARE(borrados, QStringList{QStringLiteral("ido")});
        }
        // Newest first.
        QCOMPARE(borrados, (QStringList{"ido", "suelto", "hijo"}));
        QCOMPARE(sinAplicacion, QStringList());
    }
};

QTEST_APPLESS_MAIN(PruebaConLaAplicacion)
#include "tst_con_la_aplicacion.moc"
