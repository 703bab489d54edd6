// The network manager the tests' plain requests share ends its thread before the application
// object is gone: a thread still dispatching while the application is destroyed crashes the
// process at exit, after every test has passed. The test owns the application, so it runs
// without one of QtTest's.

#include "Local.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

namespace {

// Threads of this process that Qt named for a network manager (the kernel keeps 15 bytes).
int hilosDeRed() {
    int hilos = 0;
    const QDir tareas(QStringLiteral("/proc/self/task"));
    for (const QString& tarea : tareas.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile nombre(tareas.filePath(tarea + QStringLiteral("/comm")));
        if (nombre.open(QIODevice::ReadOnly) && nombre.readAll().trimmed() == "QNetworkAccessM")
            ++hilos;
    }
    return hilos;
}

} // namespace

class PruebaRedDelProceso : public QObject {
    Q_OBJECT

private slots:
    void terminaAntesQueLaAplicacion() {
        {
            int argc = 1;
            char programa[] = "tst_red_del_proceso";
            char* argv[] = {programa, nullptr};
            QCoreApplication aplicacion(argc, argv);
            QUrl buzon = Local::get().url;
            buzon.setPath(QStringLiteral("/_local/mail"));
            buzon.setQuery(QStringLiteral("to=nadie%40prueba.local"));
            QCOMPARE(pedirDirecto(buzon).status, 200);
            // The request went through the manager's own thread: the check below can see it.
            QCOMPARE(hilosDeRed(), 1);
        }
        // Once the application is gone the thread has finished; the system may take a moment
        // to reap it.
        const QDeadlineTimer limite(30000);
        while (hilosDeRed() > 0 && !limite.hasExpired())
            QThread::msleep(10);
        QCOMPARE(hilosDeRed(), 0);
    }
};

QTEST_APPLESS_MAIN(PruebaRedDelProceso)
#include "tst_red_del_proceso.moc"
