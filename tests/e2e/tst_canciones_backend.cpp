// Songs against the local backend: a song created with a new genre in one member's library
// reaches another member's library through the realtime feed, and so does its removal; a new
// song is completed through the church's assistant (the local stand-in vendor) and saved.

#include "BackendLocal.h"
#include "Esperar.h"
#include "Recorrido.h"
#include "VendedorIA.h"

#include "MusicData/Servidor.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Store.h"
#include "MusicUI/canciones/Biblioteca.h"
#include "MusicUI/canciones/FormCancion.h"
#include "MusicUI/componentes/Estilo.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

std::optional<Cancion> porTitulo(const Store& store, const QString& titulo) {
    for (const Cancion& c : store.datos().canciones)
        if (c.titulo == titulo) return c;
    return std::nullopt;
}

} // namespace

class PruebaCancionesBackend : public QObject {
    Q_OBJECT

    BackendLocal b;
    QTemporaryDir carpeta;
    int tiendas = 0;
    BackendLocal::Cuenta ana, beto;
    QString iglesia;

    // A live store signed in as the account, with the church loaded and its feed open.
    std::unique_ptr<Store> entrar(const BackendLocal::Cuenta& cuenta) {
        return entrarEn(b, cuenta, iglesia,
                        carpeta.filePath(QStringLiteral("ajustes-%1.ini").arg(++tiendas)));
    }

private slots:
    void initTestCase() {
        Estilo::setAnimaciones(false);
        ana = b.nuevaCuenta(QStringLiteral("Ana Admin"));
        beto = b.nuevaCuenta(QStringLiteral("Beto Bajo"));
        iglesia = b.crearIglesia(ana, QStringLiteral("Iglesia de las canciones"));
        b.unirse(ana, iglesia, beto);
    }

    void cancionConGeneroNuevoLlegaAOtroMiembro() {
        auto deAna = entrar(ana);
        auto deBeto = entrar(beto);
        QCOMPARE(deAna->fase(), Store::Fase::lista);
        QCOMPARE(deBeto->fase(), Store::Fase::lista);
        Biblioteca bibliotecaBeto(*deBeto);
        bibliotecaBeto.show();
        const int antes = bibliotecaBeto.modelo()->rowCount();

        // Ana creates the song from her library, with a genre the church does not have.
        deAna->setSeccion(Seccion::canciones);
        Biblioteca bibliotecaAna(*deAna);
        bibliotecaAna.show();
        bibliotecaAna.findChild<QToolButton*>("nuevaCancion")->click();
        FormCancion* form = bibliotecaAna.hojaNueva();
        QVERIFY(form);
        QTest::keyClicks(form->findChild<CampoTexto*>("titulo")->campo(),
                         QStringLiteral("Salmo 23"));
        QTest::keyClicks(form->findChild<QLineEdit*>("otroGenero"),
                         QStringLiteral("Salmo responsorial"));
        form->findChild<QPushButton*>("usarGenero")->click();
        QTest::keyClicks(form->findChild<CampoTexto*>("bpm")->campo(), QStringLiteral("64"));
        QTest::keyClicks(form->findChild<QPlainTextEdit*>("letra"), QStringLiteral("[G]Mi pastor"));
        form->botonGuardar()->click();
        asentar();
        QTRY_COMPARE_WITH_TIMEOUT(deAna->enCamino(), 0, 10000);
        QVERIFY2(!deAna->error(), qPrintable(deAna->error().value_or(QString())));

        // Beto's library shows it, and the church's genres have the new one.
        QTRY_VERIFY_WITH_TIMEOUT(porTitulo(*deBeto, QStringLiteral("Salmo 23")), 15000);
        const Cancion vista = *porTitulo(*deBeto, QStringLiteral("Salmo 23"));
        QCOMPARE(vista.genero, QStringLiteral("Salmo responsorial"));
        QCOMPARE(vista.bpm, std::optional<qint64>(64));
        QCOMPARE(vista.letra, QStringLiteral("[G]Mi pastor"));
        QVERIFY(deBeto->datos().generos.contains(QStringLiteral("Salmo responsorial")));
        QTRY_COMPARE(bibliotecaBeto.modelo()->rowCount(), antes + 1);

        // Ana removes it from the library; it leaves Beto's too.
        auto* editar = new FormCancion(*deAna, *porTitulo(*deAna, QStringLiteral("Salmo 23")),
                                       false, {}, nullptr);
        editar->mostrar();
        editar->findChild<QPushButton*>("quitarCancion")->click();
        editar->preguntaArchivar()->findChild<QPushButton*>("confirmarQuitar")->click();
        QTRY_COMPARE_WITH_TIMEOUT(deAna->enCamino(), 0, 10000);
        QVERIFY(!deAna->error());
        QTRY_VERIFY_WITH_TIMEOUT(!porTitulo(*deBeto, QStringLiteral("Salmo 23")), 15000);
        QTRY_COMPARE(bibliotecaBeto.modelo()->rowCount(), antes);
    }

    void completarConElAsistente() {
        const auto vendedor = vendedorIA(propuestaDeEjemplo());
        QVERIFY(vendedor);
        Servidor clave(true, b.url(), b.clavePublica());
        b.entrar(clave, ana);
        esperar(clave.configurarClaude(iglesia, QStringLiteral("sk-ant-prueba-2468")));

        auto deAna = entrar(ana);
        Cancion nueva;
        nueva.id = deAna->nuevoID();
        nueva.iglesiaID = iglesia;
        auto* form = new FormCancion(*deAna, nueva, true, {}, nullptr);
        form->show();
        // Shown, the row loads the church's settings and offers the completion.
        auto* boton = form->findChild<QPushButton*>("completarClaude");
        QTRY_VERIFY_WITH_TIMEOUT(deAna->claude() && deAna->claude()->activo(), 10000);
        QCOMPARE(deAna->claude()->claveFin, QStringLiteral("2468"));
        QTest::keyClicks(form->findChild<CampoTexto*>("titulo")->campo(),
                         QStringLiteral("sublime"));
        QVERIFY(boton->isVisible() && boton->isEnabled());
        boton->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form->filaClaude()->trabajando(), 15000);
        QVERIFY2(!form->filaClaude()->error(),
                 qPrintable(form->filaClaude()->error().value_or(QString())));
        QCOMPARE(form->findChild<CampoTexto*>("titulo")->texto(), QStringLiteral("Sublime gracia"));
        QCOMPARE(form->findChild<CampoTexto*>("bpm")->texto(), QStringLiteral("72"));
        QCOMPARE(form->findChild<CampoTexto*>("etiquetas")->texto(), QStringLiteral("clásico"));
        QCOMPARE(form->cancion().tono, QStringLiteral("G"));

        form->botonGuardar()->click();
        asentar();
        QTRY_COMPARE_WITH_TIMEOUT(deAna->enCamino(), 0, 10000);
        QVERIFY(!deAna->error());
        // Read back by a fresh load of the church.
        auto otraVez = entrar(ana);
        const std::optional<Cancion> leida = cancion(*otraVez, nueva.id);
        QVERIFY(leida);
        QCOMPARE(leida->titulo, QStringLiteral("Sublime gracia"));
        QCOMPARE(leida->artista, QStringLiteral("John Newton"));
        QCOMPARE(leida->etiquetas, QStringList{QStringLiteral("clásico")});
        QCOMPARE(leida->compas, QStringLiteral("3/4"));
        esperar(clave.configurarClaude(iglesia, std::nullopt));
    }
};

QTEST_MAIN(PruebaCancionesBackend)
#include "tst_canciones_backend.moc"
