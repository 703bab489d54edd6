#include "MusicCore/Texto.h"

#include <QTest>

class PruebaTexto : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void igualdadCanonica() {
        const QString compuesto = QStringLiteral("canci\u00F3n");
        const QString descompuesto = QStringLiteral("cancio\u0301n");
        QVERIFY(compuesto != descompuesto);
        QVERIFY(mismoTexto(compuesto, descompuesto));
        QCOMPARE(hashTexto(compuesto, 7), hashTexto(descompuesto, 7));
        QVERIFY(!mismoTexto(QStringLiteral("cancion"), compuesto));
    }

    void grafemasCuentanLoQueSeVe_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<qsizetype>("cuenta");
        QTest::addColumn<QString>("primeros2");
        QTest::newRow("ascii") << QStringLiteral("abc") << qsizetype(3) << QStringLiteral("ab");
        QTest::newRow("acento descompuesto")
            << QStringLiteral("e\u0301xito") << qsizetype(5) << QStringLiteral("e\u0301x");
        QTest::newRow("emoji") << QStringLiteral("\U0001F3B8ok") << qsizetype(3)
                               << QStringLiteral("\U0001F3B8o");
        QTest::newRow("vacio") << QString() << qsizetype(0) << QString();
        QTest::newRow("corto") << QStringLiteral("a") << qsizetype(1) << QStringLiteral("a");
        // Regional indicators pair from the start of their run, also right after a pictograph.
        QTest::newRow("bandera") << QStringLiteral("\U0001F1F2\U0001F1FDa") << qsizetype(2)
                                 << QStringLiteral("\U0001F1F2\U0001F1FDa");
        QTest::newRow("emoji y bandera")
            << QStringLiteral("\U0001F600\U0001F1F2\U0001F1FD") << qsizetype(2)
            << QStringLiteral("\U0001F600\U0001F1F2\U0001F1FD");
        QTest::newRow("emoji y tres indicadores")
            << QStringLiteral("\U0001F5F2\U0001F1FD\U0001F1F2\U0001F1F2") << qsizetype(3)
            << QStringLiteral("\U0001F5F2\U0001F1FD\U0001F1F2");
        QTest::newRow("indicador con acento")
            << QStringLiteral("\U0001F1F2\u0301\U0001F1FD\U0001F1F2") << qsizetype(2)
            << QStringLiteral("\U0001F1F2\u0301\U0001F1FD\U0001F1F2");
        // A prepended mark (U+0600) joins what follows it, a space too.
        QTest::newRow("marca antepuesta")
            << QStringLiteral("\u0600 x") << qsizetype(2) << QStringLiteral("\u0600 x");
    }
    void grafemasCuentanLoQueSeVe() {
        QFETCH(QString, texto);
        QFETCH(qsizetype, cuenta);
        QFETCH(QString, primeros2);
        QCOMPARE(contarGrafemas(texto), cuenta);
        QCOMPARE(grafemas(texto).size(), cuenta);
        QCOMPARE(grafemas(texto).join(QString()), texto);
        QCOMPARE(primerosGrafemas(texto, 2), primeros2);
    }

    void recortaSoloEspaciosYTabs() {
        QCOMPARE(recortarEspacios(QStringLiteral(" \t\u00A0hola mundo\u3000 ")),
                 QStringLiteral("hola mundo"));
        QCOMPARE(recortarEspacios(QStringLiteral("\nhola\n")), QStringLiteral("\nhola\n"));
        QCOMPARE(recortarEspacios(QStringLiteral(" \t ")), QString());
    }

    void ordenes() {
        // Above U+FFFF, UTF-16 order and scalar order disagree.
        QVERIFY(compararPlano(QStringLiteral("\uFF5E"), QStringLiteral("\U0001F600")) < 0);
        QVERIFY(compararPlano(QStringLiteral("B"), QStringLiteral("a")) < 0);
        QCOMPARE(compararPlano(QStringLiteral("o\u0301"), QStringLiteral("\u00F3")), 0);
        QVERIFY(compararLocal(QStringLiteral("b"), QStringLiteral("A")) > 0);
        QVERIFY(compararLocal(QStringLiteral("canto 2"), QStringLiteral("canto 10")) < 0);
        QVERIFY(compararLocal(QStringLiteral("\u00C1rbol"), QStringLiteral("Bien")) < 0);
    }
};

QTEST_GUILESS_MAIN(PruebaTexto)
#include "tst_texto.moc"
