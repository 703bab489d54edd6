// Where a desktop's notification settings are found: which settings programs on PATH give the
// button "Activar en Ajustes del sistema" something to open, which one is chosen on each
// desktop, and how it is started (its arguments as a list, never a shell line).

#include "ProgramasFalsos.h"

#include "MusicUI/shell/AjustesNotificaciones.h"
#include "MusicUI/shell/AvisosDBus.h"

#include <QDBusConnection>
#include <QScopeGuard>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<ProgramaAjustes>)

class TstAjustesNotificaciones : public QObject {
    Q_OBJECT

private slots:
    void eleccion_data() {
        QTest::addColumn<QStringList>("instalados");
        QTest::addColumn<QString>("escritorio");
        QTest::addColumn<QString>("programa");
        QTest::addColumn<QStringList>("argumentos");
        const QStringList gnome{"notifications"};
        const QStringList kde{"kcm_notifications"};
        QTest::newRow("ninguno") << QStringList() << "GNOME"
                                 << "" << QStringList();
        QTest::newRow("otros programas") << QStringList{"xdg-open", "systemsettings5"} << "KDE"
                                         << "" << QStringList();
        QTest::newRow("GNOME") << QStringList{"gnome-control-center"} << "GNOME"
                               << "gnome-control-center" << gnome;
        QTest::newRow("Plasma 6") << QStringList{"kcmshell6", "systemsettings"} << "KDE"
                                  << "systemsettings" << kde;
        QTest::newRow("Plasma 5") << QStringList{"kcmshell5"} << "KDE"
                                  << "kcmshell5" << kde;
        QTest::newRow("kcmshell6 antes que kcmshell5")
            << QStringList{"kcmshell5", "kcmshell6"} << "KDE"
            << "kcmshell6" << kde;
        QTest::newRow("ambos en KDE")
            << QStringList{"gnome-control-center", "systemsettings"} << "KDE"
            << "systemsettings" << kde;
        QTest::newRow("ambos en GNOME")
            << QStringList{"gnome-control-center", "systemsettings"} << "ubuntu:GNOME"
            << "gnome-control-center" << gnome;
        QTest::newRow("KDE en una lista, en minúsculas")
            << QStringList{"gnome-control-center", "kcmshell6"} << "kde:plasma"
            << "kcmshell6" << kde;
        QTest::newRow("otro escritorio con un programa de KDE")
            << QStringList{"kcmshell6"} << "XFCE"
            << "kcmshell6" << kde;
        QTest::newRow("sin escritorio") << QStringList{"gnome-control-center", "kcmshell6"} << ""
                                        << "gnome-control-center" << gnome;
    }
    void eleccion() {
        QFETCH(QStringList, instalados);
        QFETCH(QString, escritorio);
        QFETCH(QString, programa);
        QFETCH(QStringList, argumentos);
        const auto buscar = [&instalados](const QString& nombre) {
            return instalados.contains(nombre) ? QStringLiteral("/usr/bin/") + nombre : QString();
        };
        const std::optional<ProgramaAjustes> elegido =
            programaAjustesNotificaciones(buscar, escritorio);
        if (programa.isEmpty()) {
            QCOMPARE(elegido, std::nullopt);
        } else {
            QVERIFY(elegido);
            QCOMPARE(elegido->programa, QStringLiteral("/usr/bin/") + programa);
            QCOMPARE(elegido->argumentos, argumentos);
        }
    }

    // The platform offers the settings only where a program is on PATH, and starts that one
    // with its arguments.
    void plataforma_data() {
        QTest::addColumn<QStringList>("instalados");
        QTest::addColumn<QStringList>("argumentos");
        QTest::newRow("sin programa") << QStringList() << QStringList();
        QTest::newRow("GNOME") << QStringList{"gnome-control-center"}
                               << QStringList{"notifications"};
    }
    void plataforma() {
        QFETCH(QStringList, instalados);
        QFETCH(QStringList, argumentos);
        ProgramasFalsos programas(instalados);
        const QByteArray escritorio = qgetenv("XDG_CURRENT_DESKTOP");
        const auto restaurar =
            qScopeGuard([escritorio] { qputenv("XDG_CURRENT_DESKTOP", escritorio); });
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        PlataformaDBus plataforma{QDBusConnection(QStringLiteral("ninguna"))};
        QCOMPARE(plataforma.hayAjustes(), !instalados.isEmpty());
        QCOMPARE(plataforma.abrirAjustes(), !instalados.isEmpty());
        if (instalados.isEmpty()) return;
        QTRY_COMPARE_WITH_TIMEOUT(programas.argumentos(), argumentos, 30000);
    }
};

QTEST_MAIN(TstAjustesNotificaciones)
#include "tst_ajustes_notificaciones.moc"
