// The application's file dialogs (attach a file to an item, a profile photo, save a song sheet
// as PDF) as users meet them, with the translations the application installs at start: Qt's own
// dialog over its window, every text in the application's Spanish ("archivo", never "fichero";
// "tú"), and the questions the dialog itself asks.

#include "Pantallas.h"

#include "MusicStore/Consultas.h"
#include "MusicUI/canciones/HojaCancion.h"
#include "MusicUI/componentes/DialogoArchivo.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Traducciones.h"
#include "MusicUI/itinerario/Archivos.h"
#include "MusicUI/pdf/MenuPDF.h"
#include "MusicUI/perfil/FotoEditable.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>

namespace {

enum class Pantalla { adjuntar, foto, guardarPDF };

// Opens the dialog of one screen as its user does; the screen lives in `ventana`.
QFileDialog* abrirDesde(Pantalla pantalla, Store& store, QWidget& ventana) {
    switch (pantalla) {
    case Pantalla::adjuntar: {
        auto* seccion = new SeccionArchivo(store, std::make_shared<SubidasFormulario>(), &ventana);
        mostrar(ventana);
        QTest::mouseClick(seccion->findChild<QPushButton*>("adjuntar"), Qt::LeftButton);
        return ventana.findChild<QFileDialog*>("elegirArchivo");
    }
    case Pantalla::foto: {
        auto* foto = new FotoEditable(store, *yo(store), &ventana);
        mostrar(ventana);
        accion(*foto->menuFoto(), "ponerFoto")->trigger();
        return ventana.findChild<QFileDialog*>("elegirFoto");
    }
    case Pantalla::guardarPDF: {
        auto* hoja = new HojaCancion(store, *cancion(store, "c-fidelidad"), "E", &ventana);
        mostrar(ventana);
        hoja->findChild<QAction*>("guardarPDF")->trigger();
        return ventana.findChild<QFileDialog*>("dialogoGuardarPDF");
    }
    }
    return nullptr;
}

// Every text of the dialog a user can meet: window title, labels, buttons, list entries,
// tooltips, the actions of its menus, the column headers and the rows of its lists.
QStringList textosDe(QFileDialog* dialogo) {
    QStringList r{dialogo->windowTitle()};
    for (QWidget* w : dialogo->findChildren<QWidget*>()) {
        r << w->toolTip() << w->accessibleName() << w->accessibleDescription();
        if (auto* l = qobject_cast<QLabel*>(w)) r << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) r << b->text();
        if (auto* c = qobject_cast<QComboBox*>(w)) r << entradas(c);
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model()) {
            const QAbstractItemModel* m = v->model();
            for (int fila = 0; fila < m->rowCount(v->rootIndex()); ++fila)
                for (int col = 0; col < m->columnCount(v->rootIndex()); ++col)
                    r << m->index(fila, col, v->rootIndex()).data().toString();
            for (int col = 0; col < m->columnCount(v->rootIndex()); ++col)
                r << m->headerData(col, Qt::Horizontal).toString();
        }
    }
    for (QAction* a : dialogo->findChildren<QAction*>())
        r << a->text() << a->toolTip();
    r.removeAll(QString());
    return r;
}

// Words of Qt's Spanish that the application never uses: Spain's, or formal.
QStringList ajenos(const QStringList& textos) {
    static const QStringList palabras{"fichero", "directorio",  "desea",        "verifique",
                                      "intente", "está seguro", "hacia delante"};
    QStringList r;
    for (const QString& t : textos) {
        const QString limpio = QString(t).remove(QLatin1Char('&'));
        for (const QString& p : palabras)
            if (limpio.contains(p, Qt::CaseInsensitive)) r << t;
    }
    return r;
}

QAbstractButton* botonDeRol(QFileDialog* dialogo, QDialogButtonBox::ButtonRole rol) {
    auto* botones = dialogo->findChild<QDialogButtonBox*>("buttonBox");
    for (QAbstractButton* b : botones->buttons())
        if (botones->buttonRole(b) == rol) return b;
    return nullptr;
}

// Answers with `respuesta` the first message box the dialog shows while `accion` runs (the
// dialog asks in a loop of its own), and gives its text; empty when none showed.
QString avisoDurante(QFileDialog* dialogo, QMessageBox::StandardButton respuesta,
                     const std::function<void()>& accion) {
    QString texto;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, dialogo, [&] {
        auto* aviso = dialogo->findChild<QMessageBox*>();
        if (!aviso || !aviso->isVisible() || !texto.isEmpty()) return;
        texto = aviso->text();
        aviso->button(respuesta)->click();
    });
    vigia.start(20);
    accion();
    return texto;
}

// What the user reads in the tooltip that hovering `punto` of `sobre` shows; empty when none
// shows.
QString ayudaEn(QWidget* sobre, const QPoint& punto) {
    // A tooltip fades out: the one before must be gone, not fading.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000)) return QStringLiteral("?");
    QHelpEvent ayuda(QEvent::ToolTip, punto, sobre->mapToGlobal(punto));
    QApplication::sendEvent(sobre, &ayuda);
    if (!QToolTip::isVisible()) return {};
    return QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText();
}

bool escribir(const QString& ruta, const QByteArray& datos) {
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
}

// One screen of the demo church with its file dialog open, and a folder of the test's own that
// outlives the dialog: Qt's dialogs later in the process list nothing when a folder one of
// them showed was deleted under it.
struct Abierto {
    std::unique_ptr<Store> store;
    QTemporaryDir carpeta;
    QWidget ventana;
    QFileDialog* dialogo;

    Abierto(EntornoPrueba& prueba, const QDateTime& hoy, Pantalla pantalla)
        : store(storeDemo(prueba, hoy))
        , dialogo(abrirDesde(pantalla, *store, ventana)) {}
    // The dialog shows the test's folder.
    void mostrarCarpeta() { dialogo->setDirectory(carpeta.path()); }
};

} // namespace

class PruebaDialogoArchivo : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;
    std::unique_ptr<QTemporaryDir> ajustes;
    const QDateTime hoy = prueba.local(QDate(2026, 3, 11), 10);
    // A place the user added to the dialogs' list; it outlives every dialog of the run.
    QTemporaryDir lugar;

private slots:
    void initTestCase() {
        instalarTraducciones();
        ajustes = std::make_unique<QTemporaryDir>();
        QCoreApplication::setOrganizationName(QStringLiteral("VelkaroPruebas"));
        QCoreApplication::setApplicationName(QStringLiteral("dialogoArchivo"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes->path());
        // Qt's dialogs keep their own settings (places, last folder, view) in the native format.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ajustes->path());
        Estilo::setAnimaciones(false);
    }

    void textos_data() {
        QTest::addColumn<Pantalla>("pantalla");
        QTest::addColumn<QString>("aceptar");
        QTest::addColumn<QStringList>("filtros");
        QTest::newRow("adjuntar archivo")
            << Pantalla::adjuntar << "&Abrir"
            << QStringList{"Todos los archivos (*)", "PDF (*.pdf)",
                           "Imágenes (*.png *.jpg *.jpeg *.gif *.heic *.webp)",
                           "Audio (*.mp3 *.m4a *.wav *.aac *.ogg *.flac)",
                           "Video (*.mp4 *.mov *.m4v *.webm)"};
        QTest::newRow("poner foto")
            << Pantalla::foto << "&Abrir"
            << QStringList{
                   "Imágenes (*.jpg *.jpeg *.png *.heic *.heif *.webp *.gif *.bmp *.tif *.tiff)"};
        QTest::newRow("guardar PDF")
            << Pantalla::guardarPDF << "&Guardar" << QStringList{"PDF (*.pdf)"};
    }
    // Qt's own dialog, window-modal over the screen's window, speaking as the application does,
    // down to its column headers, tooltips, menus and the type of a folder.
    void textos() {
        QFETCH(Pantalla, pantalla);
        QFETCH(QString, aceptar);
        QFETCH(QStringList, filtros);
        Abierto a(prueba, hoy, pantalla);
        QFileDialog* dialogo = a.dialogo;
        QVERIFY(dialogo);
        QTRY_VERIFY(dialogo->isVisible());
        QCOMPARE(dialogo->parentWidget(), &a.ventana);
        QCOMPARE(dialogo->windowModality(), Qt::WindowModal);
        QVERIFY(dialogo->testOption(QFileDialog::DontUseNativeDialog));

        QVERIFY(QDir(a.carpeta.path()).mkdir("Partituras"));
        QVERIFY(escribir(a.carpeta.filePath("notas.pdf"), "%PDF"));
        a.mostrarCarpeta();
        auto* detalle = dialogo->findChild<QTreeView*>("treeView");
        const auto tipoDe = [detalle](const QString& nombre) {
            const QAbstractItemModel* m = detalle->model();
            for (int fila = 0; fila < m->rowCount(detalle->rootIndex()); ++fila)
                if (m->index(fila, 0, detalle->rootIndex()).data().toString() == nombre)
                    return m->index(fila, 2, detalle->rootIndex()).data().toString();
            return QString();
        };
        QTRY_COMPARE(tipoDe("Partituras"), QStringLiteral("Carpeta"));

        QCOMPARE(dialogo->findChild<QLabel*>("lookInLabel")->text(), QStringLiteral("Buscar en:"));
        QCOMPARE(dialogo->findChild<QLabel*>("fileNameLabel")->text(),
                 QStringLiteral("&Nombre del archivo:"));
        QCOMPARE(dialogo->findChild<QLabel*>("fileTypeLabel")->text(),
                 QStringLiteral("Tipo de archivo:"));
        QCOMPARE(botonDeRol(dialogo, QDialogButtonBox::AcceptRole)->text(), aceptar);
        QCOMPARE(botonDeRol(dialogo, QDialogButtonBox::RejectRole)->text(),
                 QStringLiteral("Cancelar"));
        QCOMPARE(entradas(dialogo->findChild<QComboBox*>("fileTypeCombo")), filtros);
        QStringList encabezados;
        for (int col = 0; col < detalle->header()->count(); ++col)
            encabezados << detalle->model()->headerData(col, Qt::Horizontal).toString();
        QCOMPARE(encabezados, (QStringList{"Nombre", "Tamaño", "Tipo", "Modificado"}));

        const QStringList textos = textosDe(dialogo);
        QVERIFY(textos.contains(QStringLiteral("Ir a la carpeta superior")));
        QVERIFY(textos.contains(QStringLiteral("Mostrar arc&hivos ocultos")));
        QVERIFY2(ajenos(textos).isEmpty(), qPrintable(ajenos(textos).join(" | ")));
        dialogo->reject();
    }

    // A dialog takes most of its window's size, centred on it and inside the screen, whatever
    // the size of the screen: a window at the screen's edge brings it in.
    void sigueALaVentana_data() {
        QTest::addColumn<QRect>("ventana");
        QTest::newRow("mediana, en medio") << QRect(100, 150, 600, 500);
        QTest::newRow("grande") << QRect(20, 20, 760, 740);
        QTest::newRow("junto al borde") << QRect(380, 420, 600, 500);
    }
    void sigueALaVentana() {
        QFETCH(QRect, ventana);
        QWidget w;
        w.setGeometry(ventana);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        PedidoArchivo pedido;
        pedido.titulo = QStringLiteral("Adjuntar archivo");
        pedido.nombreObjeto = QStringLiteral("elegirArchivo");
        QPointer<QFileDialog> dialogo = abrirDialogoArchivo(&w, pedido, &w, [](const QString&) {});
        QVERIFY(QTest::qWaitForWindowExposed(dialogo));
        asentar();
        const QRect area = w.screen()->availableGeometry();
        const QRect marco = dialogo->frameGeometry();
        const QString medida = QStringLiteral("%1,%2 %3×%4")
                                   .arg(marco.x())
                                   .arg(marco.y())
                                   .arg(marco.width())
                                   .arg(marco.height());
        QVERIFY2(area.contains(marco), qPrintable(medida));
        const QSize menor = dialogo->minimumSizeHint();
        QVERIFY2(marco.width() <= std::max(w.frameGeometry().width(), menor.width()) &&
                     marco.height() <= std::max(w.frameGeometry().height(), menor.height()),
                 qPrintable(medida));
        QVERIFY2(marco.width() >= w.frameGeometry().width() * 3 / 4, qPrintable(medida));
        // Centred on the window, where the screen leaves room for it.
        QRect centrado(QPoint(), marco.size());
        centrado.moveCenter(w.frameGeometry().center());
        if (area.contains(centrado))
            QVERIFY2((marco.center() - centrado.center()).manhattanLength() <= 1,
                     qPrintable(medida));
        dialogo->reject();
    }

    // Opened from a small sheet over the window (an item's file section), it still takes most
    // of the application's window, not the sheet's size.
    void desdeUnaHojaSigueALaVentana() {
        auto store = storeDemo(prueba, hoy);
        QWidget ventana;
        ventana.setGeometry(40, 40, 720, 700);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QDialog hoja(&ventana);
        hoja.resize(380, 320);
        auto* seccion = new SeccionArchivo(*store, std::make_shared<SubidasFormulario>(), &hoja);
        hoja.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hoja));
        QTest::mouseClick(seccion->findChild<QPushButton*>("adjuntar"), Qt::LeftButton);
        QPointer<QFileDialog> dialogo = hoja.findChild<QFileDialog*>("elegirArchivo");
        QVERIFY(dialogo);
        QVERIFY(QTest::qWaitForWindowExposed(dialogo));
        asentar();
        const QRect marco = dialogo->frameGeometry();
        QVERIFY2(marco.width() >= ventana.frameGeometry().width() * 3 / 4,
                 qPrintable(QStringLiteral("%1×%2").arg(marco.width()).arg(marco.height())));
        QVERIFY2(marco.height() >= ventana.frameGeometry().height() * 2 / 3,
                 qPrintable(QStringLiteral("%1×%2").arg(marco.width()).arg(marco.height())));
        dialogo->reject();
    }

    // Its detail list shows each file's size, type and date whole and leaves the name the
    // widest column.
    void columnasLegibles() {
        Abierto a(prueba, hoy, Pantalla::adjuntar);
        QFileDialog* dialogo = a.dialogo;
        QVERIFY(dialogo);
        QVERIFY(escribir(a.carpeta.filePath("Bosquejo del domingo.pdf"), QByteArray(180000, 'x')));
        QVERIFY(escribir(a.carpeta.filePath("Orden del culto.docx"), QByteArray(52000, 'x')));
        dialogo->setViewMode(QFileDialog::Detail);
        a.mostrarCarpeta();
        auto* detalle = dialogo->findChild<QTreeView*>("treeView");
        const QAbstractItemModel* m = detalle->model();
        QTRY_COMPARE(m->rowCount(detalle->rootIndex()), 2);
        QTRY_VERIFY(!m->index(0, 3, detalle->rootIndex()).data().toString().isEmpty());
        asentar();
        QHeaderView* columnas = detalle->header();
        for (int fila = 0; fila < 2; ++fila)
            for (int col : {1, 2, 3}) {
                const QString texto = m->index(fila, col, detalle->rootIndex()).data().toString();
                QVERIFY2(columnas->sectionSize(col) >=
                             detalle->fontMetrics().horizontalAdvance(texto),
                         qPrintable(texto));
            }
        for (int col = 1; col < columnas->count(); ++col)
            QVERIFY(columnas->sectionSize(0) > columnas->sectionSize(col));
        dialogo->reject();
    }

    void nombresLargos_data() {
        QTest::addColumn<Pantalla>("pantalla");
        QTest::newRow("adjuntar archivo") << Pantalla::adjuntar;
        QTest::newRow("poner foto") << Pantalla::foto;
        QTest::newRow("guardar PDF") << Pantalla::guardarPDF;
    }
    // A name longer than its place is cut with "…", and hovering it shows the whole name as
    // written, in the detail view and in the list; the folder box, which cuts a long path in
    // its middle, shows the whole path.
    void nombresLargos() {
        QFETCH(Pantalla, pantalla);
        Abierto a(prueba, hoy, pantalla);
        QFileDialog* dialogo = a.dialogo;
        QVERIFY(dialogo);
        // 100 characters, with signs that markup would eat.
        QString nombre = QStringLiteral("Ensayos <en vivo> & partituras del ministerio de alabanza "
                                        "para los servicios de todo el año");
        while (nombre.size() < 100)
            nombre += QLatin1Char('x');
        QVERIFY(QDir(a.carpeta.path()).mkdir(nombre));
        QVERIFY(QDir(a.carpeta.path()).mkdir("Corto"));
        dialogo->setViewMode(QFileDialog::Detail);
        a.mostrarCarpeta();

        auto* detalle = dialogo->findChild<QTreeView*>("treeView");
        auto* lista = dialogo->findChild<QListView*>("listView");
        for (QAbstractItemView* vista :
             {static_cast<QAbstractItemView*>(detalle), static_cast<QAbstractItemView*>(lista)}) {
            dialogo->setViewMode(vista == detalle ? QFileDialog::Detail : QFileDialog::List);
            const auto fila = [vista](const QString& texto) {
                const QAbstractItemModel* m = vista->model();
                for (int i = 0; i < m->rowCount(vista->rootIndex()); ++i)
                    if (m->index(i, 0, vista->rootIndex()).data().toString() == texto)
                        return m->index(i, 0, vista->rootIndex());
                return QModelIndex();
            };
            QTRY_VERIFY(fila(nombre).isValid());
            asentar();
            const QRect caja = vista->visualRect(fila(nombre));
            // The view cuts it.
            QVERIFY2(!vista->viewport()->rect().contains(caja) ||
                         caja.width() < vista->fontMetrics().horizontalAdvance(nombre),
                     vista->objectName().toUtf8());
            const QPoint punto = caja.intersected(vista->viewport()->rect()).center();
            QCOMPARE(ayudaEn(vista->viewport(), punto), nombre);
        }
        QToolTip::hideText();

        dialogo->setDirectory(a.carpeta.filePath(nombre));
        auto* carpeta = dialogo->findChild<QComboBox*>("lookInCombo");
        const QString ruta = QDir::toNativeSeparators(a.carpeta.filePath(nombre));
        QTRY_COMPARE(carpeta->currentText(), ruta);
        QVERIFY(carpeta->fontMetrics().horizontalAdvance(ruta) > carpeta->width());
        QCOMPARE(ayudaEn(carpeta, carpeta->rect().center()), ruta);
        QToolTip::hideText();
        dialogo->reject();
    }

    // The list of places shows its entries whole, however narrow Qt makes it for its first
    // one: here a folder the user added, as the home folder bears the user's name.
    void lugaresEnteros() {
        const QString nombre = QStringLiteral("Partituras del coro");
        QVERIFY(QDir(lugar.path()).mkpath(nombre));
        {
            QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
            qt.beginGroup(QStringLiteral("FileDialog"));
            qt.setValue(
                QStringLiteral("shortcuts"),
                QStringList{"file:", QUrl::fromLocalFile(lugar.filePath(nombre)).toString()});
            // As narrow as Qt opens it for a short first entry.
            qt.setValue(QStringLiteral("sidebarWidth"), 40);
        }
        Abierto a(prueba, hoy, Pantalla::adjuntar);
        QVERIFY(a.dialogo);
        auto* lugares = a.dialogo->findChild<QListView*>("sidebar");
        QTRY_COMPARE(lugares->model()->rowCount(), 2);
        asentar();
        const QModelIndex entrada = lugares->model()->index(1, 0);
        QCOMPARE(entrada.data().toString(), nombre);
        QVERIFY2(lugares->viewport()->rect().contains(lugares->visualRect(entrada)),
                 qPrintable(QStringLiteral("%1 px de ancho, necesita %2")
                                .arg(lugares->viewport()->width())
                                .arg(lugares->visualRect(entrada).right() + 1)));
        a.dialogo->reject();
    }

    // Saving over a file asks first, as the application asks; "No" writes nothing and keeps
    // the dialog open for another name.
    void reemplazarPregunta() {
        Abierto a(prueba, hoy, Pantalla::guardarPDF);
        QFileDialog* dialogo = a.dialogo;
        QVERIFY(dialogo);
        const QString ruta = a.carpeta.filePath("Hoja.pdf");
        QVERIFY(escribir(ruta, "anterior"));
        a.mostrarCarpeta();
        dialogo->findChild<QLineEdit*>("fileNameEdit")->setText(ruta);
        QAbstractButton* guardar = botonDeRol(dialogo, QDialogButtonBox::AcceptRole);
        QTRY_VERIFY(guardar->isEnabled());

        const QString pregunta = avisoDurante(dialogo, QMessageBox::No,
                                              [&] { QTest::mouseClick(guardar, Qt::LeftButton); });
        QCOMPARE(pregunta, QStringLiteral(
                               "Ya existe un archivo llamado «Hoja.pdf».\n¿Quieres reemplazarlo?"));
        QVERIFY(dialogo->isVisible());
        QFile escrito(ruta);
        QVERIFY(escrito.open(QIODevice::ReadOnly));
        QCOMPARE(escrito.readAll(), QByteArray("anterior"));
        dialogo->reject();
    }

    // A file that went away before the choice is refused in the application's words, and
    // nothing is uploaded.
    void archivoQueYaNoEsta() {
        Abierto a(prueba, hoy, Pantalla::adjuntar);
        QFileDialog* dialogo = a.dialogo;
        QVERIFY(dialogo);
        a.mostrarCarpeta();
        const QString ruta = a.carpeta.filePath("ya-no.pdf");
        dialogo->findChild<QLineEdit*>("fileNameEdit")->setText(ruta);
        // Its button stays off for a name that is not there; the dialog's own check answers
        // when the file goes between the listing and the choice.
        const QString aviso = avisoDurante(dialogo, QMessageBox::Ok,
                                           [&] { QMetaObject::invokeMethod(dialogo, "accept"); });
        QCOMPARE(aviso, QStringLiteral("ya-no.pdf\nNo se encontró el archivo.\n"
                                       "Revisa que el nombre sea correcto."));
        QVERIFY(dialogo->isVisible());
        QVERIFY(!a.ventana.findChild<SeccionArchivo*>()->subiendo());
        dialogo->reject();
    }

    // Each dialog starts where the last one chose a file.
    void empiezaDondeSeEligio() {
        Abierto pdf(prueba, hoy, Pantalla::guardarPDF);
        QVERIFY(pdf.dialogo);
        const QString ruta = pdf.carpeta.filePath("guardada.pdf");
        pdf.dialogo->findChild<QLineEdit*>("fileNameEdit")->setText(ruta);
        QAbstractButton* guardar = botonDeRol(pdf.dialogo, QDialogButtonBox::AcceptRole);
        QTRY_VERIFY(guardar->isEnabled());
        QTest::mouseClick(guardar, Qt::LeftButton);
        QTRY_VERIFY(QFileInfo::exists(ruta));

        Abierto foto(prueba, hoy, Pantalla::foto);
        QVERIFY(foto.dialogo);
        QCOMPARE(foto.dialogo->directory().absolutePath(), QDir(pdf.carpeta.path()).absolutePath());
        foto.dialogo->reject();
    }
};

QTEST_MAIN(PruebaDialogoArchivo)
#include "tst_dialogo_archivo.moc"
