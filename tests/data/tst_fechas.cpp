#include "Apoyo.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Fechas.h"

#include <QTest>

class PruebaFechas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void momentoSiempreUtcConTresDecimales() {
        QCOMPARE(Fechas::momento(utc(2025, 3, 1, 12, 0)),
                 QStringLiteral("2025-03-01T12:00:00.000Z"));
        const QDateTime local(QDate(2025, 3, 1), QTime(19, 30, 5, 42), zona("America/Monterrey"));
        QCOMPARE(Fechas::momento(local), QStringLiteral("2025-03-02T01:30:05.042Z"));
        QCOMPARE(Fechas::momentoSinFraccion(local), QStringLiteral("2025-03-02T01:30:05Z"));
    }

    void leer_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QDateTime>("esperado"); // invalid = absent
        QTest::newRow("nuestro") << "2025-03-01T12:00:00.123Z" << utc(2025, 3, 1, 12, 0, 0, 123);
        QTest::newRow("postgrest micro")
            << "2025-03-01T12:00:00.123456+00:00" << utc(2025, 3, 1, 12, 0, 0, 123);
        QTest::newRow("postgrest sin fraccion")
            << "2025-03-01T12:00:00+00:00" << utc(2025, 3, 1, 12, 0);
        QTest::newRow("sin fraccion Z") << "2025-03-01T12:00:00Z" << utc(2025, 3, 1, 12, 0);
        QTest::newRow("desfase negativo") << "2025-03-01T06:00:00-06:00" << utc(2025, 3, 1, 12, 0);
        QTest::newRow("desfase cruza dia") << "2025-03-02T01:30:00+05:30" << utc(2025, 3, 1, 20, 0);
        QTest::newRow("un decimal") << "2025-03-01T12:00:00.5Z" << utc(2025, 3, 1, 12, 0, 0, 500);
        QTest::newRow("dia local") << "2025-03-01" << utc(2025, 3, 1, 6, 0); // Monterrey -6
        QTest::newRow("sin zona") << "2025-03-01T12:00:00" << QDateTime();
        QTest::newRow("sin zona con fraccion") << "2025-03-01T12:00:00.000" << QDateTime();
        QTest::newRow("desfase sin dos puntos") << "2025-03-01T12:00:00+0000" << QDateTime();
        QTest::newRow("espacio en vez de T") << "2025-03-01 12:00:00Z" << QDateTime();
        QTest::newRow("mes 13") << "2025-13-01" << QDateTime();
        QTest::newRow("30 de febrero") << "2025-02-30T00:00:00Z" << QDateTime();
        QTest::newRow("hora sola") << "12:00:00" << QDateTime();
        QTest::newRow("vacio") << "" << QDateTime();
        QTest::newRow("digitos arabes") << "\u0662\u0660\u0662\u0665-03-01" << QDateTime();
        QTest::newRow("espacios") << " 2025-03-01" << QDateTime();
    }
    void leer() {
        QFETCH(QString, texto);
        QFETCH(QDateTime, esperado);
        const auto leido = Fechas::leer(texto, zona("America/Monterrey"));
        if (!esperado.isValid()) {
            QVERIFY2(!leido, qPrintable(texto));
        } else {
            QVERIFY2(leido, qPrintable(texto));
            QCOMPARE(*leido, esperado);
            QCOMPARE(leido->timeSpec(), Qt::UTC);
        }
    }

    void idaYVuelta() {
        const QDateTime t = utc(2024, 2, 29, 23, 59, 59, 999);
        QCOMPARE(Fechas::leer(Fechas::momento(t)), t);
        QCOMPARE(Fechas::leer(Fechas::momentoSinFraccion(t)), utc(2024, 2, 29, 23, 59, 59));
    }

    void diaLocal_data() {
        QTest::addColumn<QDateTime>("instante");
        QTest::addColumn<QString>("zona");
        QTest::addColumn<QString>("dia");
        QTest::newRow("noche al oeste de UTC") << utc(2025, 3, 2, 4, 30) << "America/Monterrey"
                                               << "2025-03-01";
        QTest::newRow("madrugada al este") << utc(2025, 3, 1, 23, 30) << "Europe/Madrid"
                                           << "2025-03-02";
        QTest::newRow("anio corto") << utc(812, 5, 6, 12, 0) << "UTC"
                                    << "0812-05-06";
    }
    void diaLocal() {
        QFETCH(QDateTime, instante);
        QFETCH(QString, zona);
        QFETCH(QString, dia);
        QCOMPARE(Fechas::dia(instante, ::zona(zona.toLatin1().constData())), dia);
    }

    // A bare day is the start of that day where it is; in a zone whose midnight did not exist
    // (Havana, spring 2025: 00:00 jumps to 01:00) the first instant that did.
    void diaSinMedianoche() {
        const auto inicio = Fechas::leer(QStringLiteral("2025-03-09"), zona("America/Havana"));
        QVERIFY(inicio);
        QCOMPARE(*inicio, utc(2025, 3, 9, 5, 0));
    }

    // The computer's zone is read at every call, not once.
    void zonaDelEquipoCadaVez() {
        const QByteArray antes = qgetenv("TZ");
        const QDateTime t = utc(2025, 3, 2, 4, 30);
        qputenv("TZ", "Asia/Tokyo");
        tzset();
        const QString tokio = Fechas::dia(t);
        qputenv("TZ", "America/Monterrey");
        tzset();
        const QString monterrey = Fechas::dia(t);
        qputenv("TZ", antes);
        tzset();
        QCOMPARE(tokio, QStringLiteral("2025-03-02"));
        QCOMPARE(monterrey, QStringLiteral("2025-03-01"));
    }

    void decodificador() {
        QCOMPARE(Fechas::decodificador(QJsonValue(QStringLiteral("2025-03-01T12:00:00+00:00"))),
                 utc(2025, 3, 1, 12, 0));
        try {
            Fechas::decodificador(QJsonValue(QStringLiteral("ayer")));
            QFAIL("an unreadable date must fail");
        } catch (const ErrorLectura& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("Fecha: ayer"));
        }
        QVERIFY_THROWS_EXCEPTION(ErrorLectura, Fechas::decodificador(QJsonValue(20250301)));
        QVERIFY_THROWS_EXCEPTION(ErrorLectura, Fechas::decodificador(QJsonValue()));
    }

    // A load names the zone once: bare days read in it (innermost scope first), instants with a
    // zone of their own ignore it, and the computer's zone (TZ) is back once the scopes end.
    void decodificadorEnLaZonaDeLaCarga() {
        const QJsonValue dia(QStringLiteral("2025-03-01"));
        const QJsonValue momento(QStringLiteral("2025-03-01T12:00:00Z"));
        {
            const Fechas::ZonaDeLectura nuevaYork(zona("America/New_York"));
            QCOMPARE(Fechas::decodificador(dia), utc(2025, 3, 1, 5, 0));
            {
                const Fechas::ZonaDeLectura tokio(zona("Asia/Tokyo"));
                QCOMPARE(Fechas::decodificador(dia), utc(2025, 2, 28, 15, 0));
                QCOMPARE(Fechas::decodificador(momento), utc(2025, 3, 1, 12, 0));
            }
            QCOMPARE(Fechas::decodificador(dia), utc(2025, 3, 1, 5, 0));
        }
        // TZ=America/Monterrey (UTC-6) for the tests.
        QCOMPARE(Fechas::decodificador(dia), utc(2025, 3, 1, 6, 0));
    }
};

QTEST_GUILESS_MAIN(PruebaFechas)
#include "tst_fechas.moc"
