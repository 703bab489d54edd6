// The "PDF" menu on the song sheet and on the page of an event date: saving through the save
// dialog, the share items (open, show in the file manager, attach to an e-mail, copy) with the
// desktop stood in for, the documents read back, and failures shown instead of empty files.

#include "Pantallas.h"
#include "ProgramasFalsos.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicUI/canciones/HojaCancion.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/eventos/DetalleEvento.h"
#include "MusicUI/pdf/HojasPDF.h"
#include "MusicUI/pdf/MenuPDF.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPdfDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// What the share items asked of the desktop.
struct Pedidos {
    QList<QUrl> abiertos;
    QStringList mostrados;
    QList<QStringList> lanzados;
    bool abrirFunciona = true;
    bool mostrarFunciona = true;
    bool lanzarFunciona = true;
};

Escritorio falso(Pedidos& pedidos) {
    Escritorio e;
    e.abrir = [&pedidos](const QUrl& url, const std::function<void()>& siFalla) {
        pedidos.abiertos << url;
        if (!pedidos.abrirFunciona) siFalla();
    };
    e.mostrar = [&pedidos](const QString& ruta, const std::function<void()>& siFalla) {
        pedidos.mostrados << ruta;
        if (!pedidos.mostrarFunciona) siFalla();
    };
    e.lanzar = [&pedidos](const QString& programa, const QStringList& argumentos) {
        pedidos.lanzados << (QStringList{programa} + argumentos);
        return pedidos.lanzarFunciona;
    };
    return e;
}

// The text of every page of a PDF file.
QStringList paginas(const QString& ruta) {
    QPdfDocument documento;
    if (documento.load(ruta) != QPdfDocument::Error::None) return {};
    QStringList r;
    for (int i = 0; i < documento.pageCount(); ++i)
        r << documento.getAllText(i).text();
    return r;
}

QAction* accionMenu(MenuPDF* menu, const QString& nombre) {
    return menu->findChild<QAction*>(nombre);
}

} // namespace

class PruebaMenuPDF : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;
    std::unique_ptr<QTemporaryDir> carpeta;
    Pedidos pedidos;
    const QDateTime hoy = prueba.local(QDate(2026, 3, 11), 10);

    Instancia domingo(const Store& s) const {
        return Instancia(*evento(s, "ev-domingo"), prueba.local(QDate(2026, 3, 15), 11));
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
        carpeta = std::make_unique<QTemporaryDir>();
        QCoreApplication::setOrganizationName(QStringLiteral("VelkaroPruebas"));
        QCoreApplication::setApplicationName(QStringLiteral("menuPDF"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, carpeta->path());
        Estilo::setAnimaciones(false);
    }
    void init() {
        pedidos = Pedidos();
        MenuPDF::setEscritorio(falso(pedidos));
    }

    void items() {
        MenuPDF menu([] { return ArchivoPDF{"x", [] { return QByteArray("%PDF"); }}; });
        QCOMPARE(menu.text(), QStringLiteral("PDF"));
        QCOMPARE(menu.toolTip(), QStringLiteral("Hoja en PDF con letra y acordes"));
        QStringList textos;
        for (const char* nombre :
             {"guardarPDF", "abrirPDF", "mostrarPDF", "correoPDF", "copiarPDF"})
            textos << accionMenu(&menu, nombre)->text();
        QCOMPARE(textos,
                 (QStringList{"&Guardar PDF…", "&Abrir", "&Mostrar en el administrador de archivos",
                              "Adjuntar a un &correo", "Co&piar el archivo"}));
        QCOMPARE(menu.findChild<QMenu*>("compartirPDF")->title(),
                 QStringLiteral("&Compartir PDF…"));
    }

    // The song sheet saves the sheet as shown: the chosen key, in the file name and on paper.
    void guardarDesdeLaCancion() {
        auto store = storeDemo(prueba, hoy);
        const Cancion c = *cancion(*store, "c-fidelidad");
        QWidget ventana;
        auto* hoja = new HojaCancion(*store, c, QStringLiteral("E"), &ventana);
        mostrar(ventana);
        hoja->setTono(QStringLiteral("F"));
        auto* menu = hoja->findChild<MenuPDF*>("menuPDF");
        accionMenu(menu, "guardarPDF")->trigger();
        QFileDialog* dialogo = menu->dialogo();
        QVERIFY(dialogo);
        QCOMPARE(dialogo->defaultSuffix(), QStringLiteral("pdf"));
        QCOMPARE(dialogo->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(QFileInfo(dialogo->selectedFiles().value(0)).fileName(),
                 c.titulo + QStringLiteral(" (F).pdf"));
        // Only one dialog at a time.
        accionMenu(menu, "guardarPDF")->trigger();
        QCOMPARE(ventana.findChildren<QFileDialog*>().size(), 1);

        QTemporaryDir destino;
        const QString ruta = destino.filePath("hoja.pdf");
        emit dialogo->fileSelected(ruta);
        dialogo->reject();
        const QStringList leidas = paginas(ruta);
        QCOMPARE(leidas.size(), 1);
        QVERIFY(leidas.at(0).contains(c.titulo));
        QVERIFY2(leidas.at(0).contains("Tono: F (original " + c.tono + ")"),
                 qPrintable(leidas.at(0)));
        QVERIFY(!menu->alerta());
    }

    // The date page shares a cover with its order of service, then its songs in their keys.
    void compartirDesdeLaFecha() {
        auto store = storeDemo(prueba, hoy);
        QWidget ventana;
        auto* d = new DetalleEvento(*store, domingo(*store), &ventana);
        mostrar(ventana);
        auto* menu = d->findChild<MenuPDF*>("menuPDF");
        accionMenu(menu, "abrirPDF")->trigger();
        QCOMPARE(pedidos.abiertos.size(), 1);
        const QString ruta = pedidos.abiertos.first().toLocalFile();
        QCOMPARE(QFileInfo(ruta).fileName(), QStringLiteral("Servicio dominical 15 mar.pdf"));
        const QStringList leidas = paginas(ruta);
        QCOMPARE(leidas.size(), 5);
        const QString portada = leidas.at(0);
        QVERIFY(portada.contains("Servicio dominical"));
        QVERIFY(portada.contains(diaLargo(domingo(*store).fecha, prueba.zona()) + " · 11:00"));
        const Cancion despierta = *cancion(*store, "c-despierta");
        const Cancion camino = *cancion(*store, "c-camino");
        for (const QString& linea :
             QStringList{"1.  " + despierta.titulo + " — A", "4.  Anuncios y bienvenida",
                         "7.  " + camino.titulo + " — G"})
            // The reader gives runs of spaces as one.
            QVERIFY2(portada.simplified().contains(linea.simplified()),
                     qPrintable(linea + " en " + portada));
        QVERIFY(!portada.contains("8."));
        QVERIFY(leidas.at(1).contains(despierta.titulo));
        QVERIFY(leidas.at(3).contains("Tono: Eb"));
        QVERIFY(leidas.at(4).contains(camino.titulo));

        // Each share builds a new file in a new folder.
        accionMenu(menu, "correoPDF")->trigger();
        QCOMPARE(pedidos.lanzados.size(), 1);
        const QStringList correo = pedidos.lanzados.first();
        QCOMPARE(correo.mid(0, 2), (QStringList{"xdg-email", "--attach"}));
        QCOMPARE(correo.size(), 3);
        QVERIFY(correo.at(2) != ruta);
        QVERIFY(QFileInfo(correo.at(2)).size() > 0);

        accionMenu(menu, "mostrarPDF")->trigger();
        QCOMPARE(pedidos.mostrados.size(), 1);
        QVERIFY(QFileInfo::exists(pedidos.mostrados.first()));

        accionMenu(menu, "copiarPDF")->trigger();
        const QMimeData* copiado = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copiado);
        QCOMPARE(copiado->urls().size(), 1);
        QVERIFY(QFileInfo(copiado->urls().first().toLocalFile()).size() > 0);
        QVERIFY(copiado->data("x-special/gnome-copied-files").startsWith("copy\nfile://"));
    }

    // A failure is shown, headed by what did not happen (the file may well exist when only its
    // sharing failed); nothing is handed on and no empty file is written.
    void fallos() {
        QWidget ventana;
        auto* menu = new MenuPDF(
            [] {
                return ArchivoPDF{"Vacío", [] { return QByteArray(); }};
            },
            &ventana);
        mostrar(ventana);
        accionMenu(menu, "abrirPDF")->trigger();
        QVERIFY(pedidos.abiertos.isEmpty());
        QVERIFY(menu->alerta() && menu->alerta()->isVisible());
        QCOMPARE(menu->alerta()->text(), QStringLiteral("No se pudo compartir el PDF"));
        QCOMPARE(menu->alerta()->informativeText(), QStringLiteral("No se pudo crear el PDF."));
        menu->alerta()->accept();
        asentar();
        QVERIFY(!menu->alerta());

        accionMenu(menu, "guardarPDF")->trigger();
        QTemporaryDir destino;
        const QString ruta = destino.filePath("vacio.pdf");
        emit menu->dialogo()->fileSelected(ruta);
        menu->dialogo()->reject();
        QVERIFY(!QFileInfo::exists(ruta));
        QVERIFY(menu->alerta());
        QCOMPARE(menu->alerta()->text(), QStringLiteral("No se pudo guardar el PDF"));
        menu->alerta()->accept();

        // No program for PDFs, or no xdg-email: said so.
        auto* bueno = new MenuPDF(
            [] {
                return ArchivoPDF{"Bueno", [] { return HojasPDF::crear({}, std::nullopt); }};
            },
            &ventana);
        pedidos.abrirFunciona = false;
        accionMenu(bueno, "abrirPDF")->trigger();
        QVERIFY(bueno->alerta());
        QCOMPARE(bueno->alerta()->text(), QStringLiteral("No se pudo compartir el PDF"));
        QCOMPARE(bueno->alerta()->informativeText(),
                 QStringLiteral("No hay una aplicación para abrir archivos PDF."));
        bueno->alerta()->accept();
        pedidos.mostrarFunciona = false;
        accionMenu(bueno, "mostrarPDF")->trigger();
        QVERIFY(bueno->alerta());
        QCOMPARE(bueno->alerta()->text(), QStringLiteral("No se pudo compartir el PDF"));
        QCOMPARE(bueno->alerta()->informativeText(),
                 QStringLiteral("No hay un administrador de archivos para mostrar el PDF."));
        bueno->alerta()->accept();
        pedidos.lanzarFunciona = false;
        accionMenu(bueno, "correoPDF")->trigger();
        QVERIFY(bueno->alerta());
        QCOMPARE(bueno->alerta()->text(), QStringLiteral("No se pudo compartir el PDF"));
        QVERIFY(bueno->alerta()->informativeText().contains("xdg-email"));
    }
    // The desktop's own opener: a file opens quietly through xdg-open, and a missing or failing
    // xdg-open is said, not lost.
    void abrirConElEscritorio_data() { escritoriosParaAbrir(); }
    void abrirConElEscritorio() {
        QFETCH(QStringList, programas);
        QFETCH(int, salida);
        QFETCH(bool, falla);
        MenuPDF::setEscritorio(Escritorio::sistema());
        QWidget ventana;
        auto* menu = new MenuPDF(
            [] {
                return ArchivoPDF{"Bueno", [] { return HojasPDF::crear({}, std::nullopt); }};
            },
            &ventana);
        mostrar(ventana);
        ProgramasFalsos sistema(programas, salida);
        accionMenu(menu, "abrirPDF")->trigger();
        if (!programas.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(sistema.argumentos().size(), 1, 30000);
            QVERIFY(QUrl(sistema.argumentos().first()).isLocalFile());
        }
        if (falla) {
            QTRY_VERIFY_WITH_TIMEOUT(menu->alerta(), 30000);
            QCOMPARE(menu->alerta()->informativeText(),
                     QStringLiteral("No hay una aplicación para abrir archivos PDF."));
        }
        QTest::qWait(200);
        QCOMPARE(bool(menu->alerta()), falla);
    }
};

QTEST_MAIN(PruebaMenuPDF)
#include "tst_menu_pdf.moc"
