#include "MusicUI/componentes/CapaDeItems.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

class TstCapaDeItems : public QObject {
    Q_OBJECT

private slots:
    // Every widget goes, those of a nested layout too: hidden at once, deleted on the next
    // turn of the event loop, so a click under way still finds its button.
    void vaciarCapa() {
        QWidget w;
        auto* columna = new QVBoxLayout(&w);
        QPointer<QWidget> suelto = new QWidget(&w);
        columna->addWidget(suelto);
        auto* fila = new QHBoxLayout;
        columna->addLayout(fila);
        QPointer<QWidget> anidado = new QWidget(&w);
        fila->addWidget(anidado);
        w.show();

        ::vaciarCapa(columna);
        QCOMPARE(columna->count(), 0);
        QVERIFY(suelto && anidado);
        QVERIFY(suelto->isHidden());
        QVERIFY(anidado->isHidden());
        QTRY_VERIFY(!suelto && !anidado);
    }
};

QTEST_MAIN(TstCapaDeItems)
#include "tst_capa_de_items.moc"
