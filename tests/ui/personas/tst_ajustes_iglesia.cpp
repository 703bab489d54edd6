// The church's settings (request code, e-mail switch by role, explanation, the log's row and
// its start-up key) and the Claude key section (states, sending, refusal, removal, demo), with
// the key's confinement: after it is set, no trace of it in the settings, the data folder, the
// program's messages, the clipboard, a tooltip or the field's undo history.

#include "EntornoPrueba.h"
#include "IglesiaPersonas.h"
#include "Pantallas.h"
#include "StoreVivo.h"

#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/personas/AjustesClaudeIglesia.h"
#include "MusicUI/personas/AjustesIglesia.h"
#include "MusicUI/personas/RegistroCorreos.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

namespace {

const QDateTime kHoy(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);
using G = ServidorFalso::Guion;
const QString kClave = QStringLiteral("sk-ant-api03-SECRETO-7Hq2");

// Every message the program writes while a test runs.
QStringList* mensajes = nullptr;
void guardarMensaje(QtMsgType, const QMessageLogContext&, const QString& texto) {
    if (mensajes) mensajes->append(texto);
}

void escribir(QLineEdit* campo, const QString& texto) {
    campo->setText(texto);
    emit campo->textEdited(texto);
}

AjustesClaude ajustes(const QString& fin, qint64 usos, std::optional<QString> error = {}) {
    AjustesClaude a;
    a.claveFin = fin;
    a.usos = usos;
    a.error = std::move(error);
    return a;
}

// Whether any visible text, tooltip or accessible text of the widget tree holds `texto`.
bool seMuestra(const QWidget& raiz, const QString& texto) {
    QList<const QWidget*> todos{&raiz};
    for (const QWidget* w : raiz.findChildren<QWidget*>())
        todos << w;
    for (const QWidget* w : todos) {
        if (w->toolTip().contains(texto) || w->accessibleName().contains(texto) ||
            w->accessibleDescription().contains(texto))
            return true;
        if (auto* e = qobject_cast<const QLabel*>(w); e && e->text().contains(texto)) return true;
        if (auto* b = qobject_cast<const QAbstractButton*>(w); b && b->text().contains(texto))
            return true;
    }
    return false;
}

} // namespace

class PruebaAjustesIglesia : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    std::unique_ptr<Store> demo(const QString& yo, bool correos = true) {
        return demoPersonas(prueba, kHoy, yo, correos);
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
        Estilo::setAnimaciones(false);
        QStandardPaths::setTestModeEnabled(true);
    }

    void porRol_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("correos");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("texto");
        const QString codigo =
            "Con el código, cualquiera puede pedir entrar; tú apruebas la solicitud. ";
        const QString encendidos =
            "Los correos de bienvenida, asignación, cambios, invitaciones y el "
            "recordatorio de las 9:00 del día anterior están encendidos.";
        const QString apagados = "Los correos están apagados: enciéndelos cuando dejen de usar su "
                                 "sistema anterior, para que nadie reciba avisos repetidos.";
        QTest::newRow("organizador, encendidos")
            << "m-org" << true << false << codigo + encendidos + " Solo un admin puede cambiarlo.";
        QTest::newRow("organizador, apagados")
            << "m-org" << false << false << codigo + apagados + " Solo un admin puede cambiarlo.";
        QTest::newRow("admin, apagados") << "m-admin" << false << true << codigo + apagados;
    }
    void porRol() {
        QFETCH(QString, yo);
        QFETCH(bool, correos);
        QFETCH(bool, admin);
        QFETCH(QString, texto);
        auto store = demo(yo, correos);
        AjustesIglesia bloque(*store);
        QCOMPARE(bloque.codigo()->text(), QStringLiteral("PAZ-2024"));
        QCOMPARE(bloque.interruptor()->isChecked(), correos);
        QCOMPARE(bloque.interruptor()->isEnabled(), admin);
        QCOMPARE(bloque.texto()->text(), texto);
        QCOMPARE(bool(bloque.filaCorreos()), admin);
        QCOMPARE(bool(bloque.claude()), admin);
    }

    void elInterruptorEscribeYElTextoCambia() {
        StoreVivo v(prueba);
        DatosIglesia d = iglesiaPersonas("m-admin", "ig-a");
        d.iglesia.correosActivos = false;
        d.iglesia.codigoSolicitud.clear();
        v.cargar(d);
        AjustesIglesia bloque(*v.store);
        QCOMPARE(bloque.codigo()->text(), QString());
        bloque.interruptor()->click();
        QVERIFY(v.store->datos().iglesia.correosActivos);
        QVERIFY(bloque.texto()->text().contains("están encendidos."));
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->registro(),
                 QStringList{R"(actualizarIglesia(ig-a, {"correos_activos":true}))"});
        // A refused write puts the switch back as the backend keeps it, reloaded.
        v.falso->datosDe["ig-a"].iglesia.correosActivos = true;
        v.falso->guionar("actualizarIglesia",
                         G{.error = ServidorFalso::fallo("No tienes permiso.")});
        bloque.interruptor()->click();
        QVERIFY(!bloque.interruptor()->isChecked());
        recargado(v);
        QVERIFY(bloque.interruptor()->isChecked());
    }

    void claveCorreosDeArranque_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("abre");
        QTest::newRow("admin") << "m-admin" << true;
        QTest::newRow("organizador") << "m-org" << false;
    }
    void claveCorreosDeArranque() {
        QFETCH(QString, yo);
        QFETCH(bool, abre);
        auto store = demo(yo, true);
        store->setHojaInicial(QStringLiteral("correos"));
        AjustesIglesia bloque(*store);
        mostrar(bloque);
        QVERIFY(!bloque.registro());
        QTest::qWait(600);
        QCOMPARE(bool(bloque.registro()), abre);
        QCOMPARE(store->hojaInicial().has_value(), !abre);
        if (abre) {
            QCOMPARE(bloque.registro()->estado(), QStringLiteral("vacio"));
            bloque.registro()->reject();
            asentar();
            QTest::mouseClick(bloque.filaCorreos(), Qt::LeftButton);
            QVERIFY(bloque.registro());
        }
    }

    void claudeSinClaveConClaveYQuitar() {
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-admin", "ig-a"));
        AjustesClaudeIglesia seccion(*v.store);
        mostrar(seccion);
        // Shown: the settings load; none yet, so the field.
        QTRY_COMPARE(v.falso->llamadas("ajustesClaude"), QStringList{"ajustesClaude(ig-a)"});
        auto* campo = seccion.findChild<QLineEdit*>("clave");
        auto* activar = seccion.findChild<QPushButton*>("activarClaude");
        QVERIFY(campo->isVisible());
        QCOMPARE(campo->echoMode(), QLineEdit::Password);
        QVERIFY(!activar->isEnabled());
        escribir(campo, " \t ");
        QVERIFY(!activar->isEnabled());

        // Sent trimmed; the button says it is checking until the reload ends too.
        escribir(campo, "  sk-ant-1234\t");
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("configurarClaude", G{.compuerta = compuerta});
        auto recarga = std::make_shared<Compuerta>();
        v.falso->guionar("ajustesClaude",
                         G{.compuerta = recarga, .valor = std::optional(ajustes("1234", 3))});
        QTest::mouseClick(activar, Qt::LeftButton);
        QCOMPARE(activar->text(), QStringLiteral("Comprobando…"));
        QVERIFY(!activar->isEnabled());
        compuerta->abrir();
        QTRY_COMPARE(v.falso->llamadas("ajustesClaude").size(), 2);
        QCOMPARE(campo->text(), QString());
        QVERIFY(!campo->isUndoAvailable());
        QVERIFY(seccion.guardando());
        recarga->abrir();
        QTRY_VERIFY(!seccion.guardando());
        QCOMPARE(v.falso->llamadas("configurarClaude"),
                 QStringList{"configurarClaude(ig-a, clave de 11)"});
        QVERIFY(!campo->isVisible());
        QCOMPARE(seccion.findChild<QLabel*>("claveFin")->text(), QStringLiteral("…1234"));
        QCOMPARE(seccion.findChild<QLabel*>("usos")->text(), QStringLiteral("3"));
        QVERIFY(!seccion.findChild<QLabel*>("errorGuardado")->isVisible());

        // The backend's own error of the key shows beside it.
        v.store->setClaude(ajustes("1234", 3, QStringLiteral("La clave venció.")));
        QVERIFY(seccion.findChild<QLabel*>("errorGuardado")->isVisible());
        QCOMPARE(seccion.findChild<QLabel*>("errorGuardado")->text(),
                 QStringLiteral("La clave venció."));

        // Removal: the key as null, no question; the field comes back empty.
        v.falso->guionar("ajustesClaude", G{.valor = std::optional<AjustesClaude>()});
        QTest::mouseClick(seccion.findChild<QPushButton*>("quitarClave"), Qt::LeftButton);
        QTRY_VERIFY(!seccion.guardando());
        QCOMPARE(v.falso->llamadas("configurarClaude").last(),
                 QStringLiteral("configurarClaude(ig-a, sin clave)"));
        QVERIFY(campo->isVisible());
        QCOMPARE(campo->text(), QString());
    }

    void claudeRechazadaYDemo() {
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-admin", "ig-a"));
        AjustesClaudeIglesia seccion(*v.store);
        mostrar(seccion);
        auto* campo = seccion.findChild<QLineEdit*>("clave");
        escribir(campo, "sk-ant-mala");
        v.falso->guionar("configurarClaude",
                         G{.error = ServidorFalso::fallo("La clave no es válida.")});
        QTest::mouseClick(seccion.findChild<QPushButton*>("activarClaude"), Qt::LeftButton);
        QTRY_VERIFY(!seccion.guardando());
        QCOMPARE(campo->text(), QStringLiteral("sk-ant-mala"));
        auto* error = seccion.findChild<QLabel*>("errorEnvio");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("La clave no es válida."));
        // A failure that repeats the key never shows it.
        v.falso->guionar("configurarClaude",
                         G{.error = ServidorFalso::fallo("No sirve: sk-ant-mala")});
        QTest::mouseClick(seccion.findChild<QPushButton*>("activarClaude"), Qt::LeftButton);
        QTRY_VERIFY(!seccion.guardando());
        QCOMPARE(error->text(), QStringLiteral("No sirve: …"));

        auto store = demo("m-admin", true);
        AjustesClaudeIglesia enDemo(*store);
        mostrar(enDemo);
        auto* campoDemo = enDemo.findChild<QLineEdit*>("clave");
        escribir(campoDemo, "sk-ant-demo");
        QTest::mouseClick(enDemo.findChild<QPushButton*>("activarClaude"), Qt::LeftButton);
        QVERIFY(!enDemo.guardando());
        QCOMPARE(campoDemo->text(), QStringLiteral("sk-ant-demo"));
        QVERIFY(!enDemo.findChild<QLabel*>("errorEnvio")->isVisible());
    }

    void laClaveNoDejaRastro() {
        QStringList salida;
        mensajes = &salida;
        const QtMessageHandler anterior = qInstallMessageHandler(guardarMensaje);
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        {
            StoreVivo v(prueba);
            v.cargar(iglesiaPersonas("m-admin", "ig-a"));
            AjustesIglesia bloque(*v.store);
            mostrar(bloque);
            auto* seccion = bloque.claude();
            auto* campo = seccion->findChild<QLineEdit*>("clave");
            campo->setFocus();
            QTest::keyClicks(campo, kClave);
            // Copying from a password field gives nothing.
            campo->selectAll();
            QTest::keySequence(campo, QKeySequence::Copy);
            QVERIFY(!seMuestra(bloque, kClave));
            v.falso->guionar("ajustesClaude",
                             G{.valor = std::optional(ajustes(kClave.right(4), 0))});
            QTest::keyClick(campo, Qt::Key_Return);
            QTRY_VERIFY(!seccion->guardando());
            QCOMPARE(campo->text(), QString());
            QVERIFY(!campo->isUndoAvailable());
            QVERIFY(!seMuestra(bloque, kClave));
            QCOMPARE(seccion->findChild<QLabel*>("claveFin")->text(), "…" + kClave.right(4));
            QTRY_COMPARE(v.store->enCamino(), 0);
            v.store->ajustes().sync();
        }
        qInstallMessageHandler(anterior);
        mensajes = nullptr;
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
        for (const QString& m : salida)
            QVERIFY2(!m.contains(kClave) && !m.contains(kClave.left(12)), qPrintable(m));
        // Settings and the data folders: no file holds the key.
        QStringList carpetas{QFileInfo(prueba.ajustes()->fileName()).absolutePath()};
        for (const auto lugar :
             {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation,
              QStandardPaths::GenericConfigLocation, QStandardPaths::CacheLocation})
            carpetas << QStandardPaths::writableLocation(lugar);
        for (const QString& carpeta : carpetas) {
            QDirIterator it(carpeta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile archivo(it.next());
                if (!archivo.open(QIODevice::ReadOnly)) continue;
                QVERIFY2(!archivo.readAll().contains(kClave.toUtf8()),
                         qPrintable(archivo.fileName()));
            }
        }
    }
};

QTEST_MAIN(PruebaAjustesIglesia)
#include "tst_ajustes_iglesia.moc"
