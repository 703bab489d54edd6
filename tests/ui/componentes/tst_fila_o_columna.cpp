#include "Caja.h"

#include "MusicUI/componentes/FilaOColumna.h"

#include <QApplication>
#include <QtTest>

class TstFilaOColumna : public QObject {
    Q_OBJECT

private slots:
    void cabeEnFila_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QList<int>>("anchos");
        QTest::addColumn<bool>("cabe");
        QTest::newRow("vacía") << 0 << QList<int>{} << true;
        QTest::newRow("justa") << 100 << QList<int>{40, 50} << true; // 40 + 10 + 50
        QTest::newRow("un punto de más") << 99 << QList<int>{40, 50} << false;
        QTest::newRow("una sola más ancha") << 30 << QList<int>{40} << false;
    }
    void cabeEnFila() {
        QFETCH(int, ancho);
        QFETCH(QList<int>, anchos);
        QFETCH(bool, cabe);
        QCOMPARE(FilaOColumna::cabeEnFila(ancho, anchos, 10), cabe);
    }

    // Wide: one row, the last two at the trailing edge, centred on the tallest. Narrow: one
    // under another at the leading edge. The minimum is the stacked form's, so the holder can
    // be narrower than the row; a hidden item takes no place.
    void filaYColumna() {
        QWidget w;
        auto* capa = new FilaOColumna(10, 6, &w);
        auto* a = new Caja({100, 20}, &w);
        auto* b = new Caja({60, 30}, &w);
        auto* c = new Caja({80, 30}, &w);
        capa->addWidget(a);
        capa->addWidget(b);
        capa->addWidget(c);
        capa->setAlFinalDesde(1);
        QCOMPARE(capa->sizeHint(), QSize(260, 30));
        QCOMPARE(capa->minimumSize(), QSize(100, 92));
        QCOMPARE(w.minimumSizeHint().width(), 100);

        capa->setGeometry(QRect(0, 0, 400, 30));
        QCOMPARE(a->geometry(), QRect(0, 5, 100, 20));
        QCOMPARE(b->geometry(), QRect(250, 0, 60, 30));
        QCOMPARE(c->geometry(), QRect(320, 0, 80, 30));
        QCOMPARE(capa->heightForWidth(400), 30);

        capa->setGeometry(QRect(0, 0, 200, 92));
        QCOMPARE(a->geometry(), QRect(0, 0, 100, 20));
        QCOMPARE(b->geometry(), QRect(0, 26, 60, 30));
        QCOMPARE(c->geometry(), QRect(0, 62, 80, 30));
        QCOMPARE(capa->heightForWidth(200), 92);

        // Without the first item the other two fit 150 and stay at the trailing edge.
        a->hide();
        capa->setGeometry(QRect(0, 0, 300, 30));
        QCOMPARE(b->geometry(), QRect(150, 0, 60, 30));
        QCOMPARE(c->geometry(), QRect(220, 0, 80, 30));
    }

    // Right to left, the row and the column start at the right.
    void derechaAIzquierda() {
        QWidget w;
        w.setLayoutDirection(Qt::RightToLeft);
        auto* capa = new FilaOColumna(10, 6, &w);
        auto* a = new Caja({100, 20}, &w);
        capa->addWidget(a);
        capa->setGeometry(QRect(0, 0, 300, 20));
        QCOMPARE(a->geometry(), QRect(200, 0, 100, 20));
    }
};

QTEST_MAIN(TstFilaOColumna)
#include "tst_fila_o_columna.moc"
