// The song sheet and its key controls on the demo church: key steps and offsets, the sheet in
// the chosen key, the shared text size, the toolbar's actions, following a saved song, and the
// start-up sheet keys.

#include "Contraste.h"
#include "EntornoPrueba.h"
#include "Pantallas.h"
#include "ProgramasFalsos.h"

#include "MusicCore/Acordes.h"
#include "MusicStore/Canciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Preferencias.h"
#include "MusicUI/canciones/FormCancion.h"
#include "MusicUI/canciones/HojaAcordes.h"
#include "MusicUI/canciones/HojaCancion.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Lanzador.h"
#include "MusicUI/shell/Raiz.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

// Checks the song sheet page from the outside: by its static helpers, through tables of rows, and
// by building a page over a store, pressing its controls and reading back its labels, its sheet
// and the store. The page tests take a fresh store from store(), copy the song with fidelidad(),
// show the page and find its widgets by object name, so renaming one of those breaks them.
// Settings are shared by the whole run: initTestCase points them at a temporary folder before any
// test reads them, and nothing in this class clears them between tests.
class PruebaHojaCancion : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;
    // Holds the settings file of the run. It is a member and not a local of initTestCase because
    // QTemporaryDir removes its folder when destroyed, and later tests still read and write there.
    std::unique_ptr<QTemporaryDir> carpeta;
    // A fixed instant, given to both iglesiaDemo and storeDemo, so the data and the store agree on
    // the present whatever day the tests run.
    const QDateTime hoy = QDateTime(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);

    // The demo store with the song c-fidelidad (in D) given that key, BPM, link and, when
    // given, time signature.
    std::unique_ptr<Store> store(const QString& tono = QStringLiteral("D"),
                                 std::optional<qint64> bpm = 72, const QString& youtube = QString(),
                                 const std::optional<QString>& compas = std::nullopt) {
        // The song is changed in the plain data before the store is built, so each store starts
        // with these values and no save has to happen first.
        DatosIglesia datos = iglesiaDemo(prueba, hoy);
        for (Cancion& c : datos.canciones)
            if (c.id == QLatin1String("c-fidelidad")) {
                c.tono = tono;
                c.bpm = bpm;
                c.youtubeURL = youtube;
                // Unlike the other three values, which are replaced even by their defaults,
                // nullopt here keeps the demo's own time signature. An empty string is a value and
                // blanks it.
                if (compas) c.compas = *compas;
            }
        return storeDemo(prueba, hoy, std::move(datos));
    }

    // Returns a copy: one taken earlier keeps its old values after guardar(), so call this again
    // to read what was saved. The song must be in the store, since the result is dereferenced
    // directly.
    static Cancion fidelidad(const Store& s) { return *cancion(s, QStringLiteral("c-fidelidad")); }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
        carpeta = std::make_unique<QTemporaryDir>();
        QCoreApplication::setOrganizationName(QStringLiteral("VelkaroPruebas"));
        QCoreApplication::setApplicationName(QStringLiteral("hojaCancion"));
        // Both calls are needed: the first makes a plain QSettings() use the INI format, the
        // second moves that format's user files to the temporary folder. They must come before the
        // first QSettings object, which would otherwise open the user's real settings.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, carpeta->path());
    }

    // The step is made on the twelve semitones and the result is named as in the picker's list,
    // counting C as 0. C# is 1, so +1 gives 2, D; D −1 gives 1, which reads Db and not C#; B is
    // 11, and +1 wraps to 0, C. A minor key steps by its root and loses the "m": Am is 9, and +1
    // gives Bb. An empty or unknown key steps as if it were C.
    void mover_data() {
        QTest::addColumn<QString>("tono");
        QTest::addColumn<int>("paso");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("vacío +1") << "" << 1 << "Db";
        QTest::newRow("vacío −1") << "" << -1 << "B";
        QTest::newRow("C# +1") << "C#" << 1 << "D";
        QTest::newRow("C# −1") << "C#" << -1 << "C";
        QTest::newRow("D −1 da el nombre de la lista") << "D" << -1 << "Db";
        QTest::newRow("B +1 da la vuelta") << "B" << 1 << "C";
        QTest::newRow("menor") << "Am" << 1 << "Bb";
        QTest::newRow("desconocido") << "H" << 1 << "Db";
    }
    void mover() {
        QFETCH(QString, tono);
        QFETCH(int, paso);
        QFETCH(QString, esperado);
        QCOMPARE(ControlesTono::mover(tono, paso), esperado);
    }

    void desplazamiento_data() {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("tono");
        QTest::addColumn<QString>("texto");
        QTest::newRow("igual") << "C"
                               << "C"
                               << "Tono original";
        // Offsets compare pitch and not spelling, so two names of one note are no change at all.
        QTest::newRow("enarmónico") << "C#"
                                    << "Db"
                                    << "Tono original";
        // With no original key there is nothing to measure from, so any chosen key reads as the
        // original.
        QTest::newRow("sin tono") << ""
                                  << "G"
                                  << "Tono original";
        QTest::newRow("+2") << "C"
                            << "D"
                            << "+2 semitonos";
        QTest::newRow("+3") << "C"
                            << "Eb"
                            << "+3 semitonos";
        // The sign is U+2212, the real minus, and not a hyphen. The escape takes exactly four
        // digits, so the 1 after it is the number of semitones. C to B is 11 up, shown as 11 − 12
        // = −1, in the singular.
        QTest::newRow("−1") << "C"
                            << "B"
                            << "\u22121 semitono";
        // The shorter way round wins: C to G is 7 up, which becomes 7 − 12 = −5.
        QTest::newRow("−5") << "C"
                            << "G"
                            << "\u22125 semitonos";
        // Six semitones is as far up as down; the tie goes to +6, so these offsets run from −5 to
        // +6.
        QTest::newRow("+6") << "C"
                            << "F#"
                            << "+6 semitonos";
        QTest::newRow("+1 desde menor") << "Am"
                                        << "Bb"
                                        << "+1 semitono";
    }
    void desplazamiento() {
        QFETCH(QString, original);
        QFETCH(QString, tono);
        QFETCH(QString, texto);
        QCOMPARE(ControlesTono::desplazamiento(original, tono), texto);
    }

    void enlaceVideo_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("abre");
        QTest::newRow("https") << "https://www.youtube.com/watch?v=abc" << true;
        QTest::newRow("http") << "http://youtu.be/abc" << true;
        QTest::newRow("vacío") << "" << false;
        QTest::newRow("sin esquema") << "youtube.com/watch?v=abc" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("archivo") << "file:///etc/passwd" << false;
        // The right scheme is not enough: a link with no host gives no value either.
        QTest::newRow("sin anfitrión") << "https://" << false;
    }
    void enlaceVideo() {
        QFETCH(QString, texto);
        QFETCH(bool, abre);
        QCOMPARE(HojaCancion::enlaceVideo(texto).has_value(), abre);
    }

    void abreEnElTonoPedidoYTranspone() {
        auto s = store(QStringLiteral("C"));
        const Cancion c = fidelidad(*s);
        HojaCancion hoja(*s, c, QStringLiteral("Eb"));
        mostrar(hoja);
        auto* texto = hoja.findChild<QLabel*>("desplazamiento");
        auto* restablecer = hoja.findChild<QPushButton*>("restablecer");
        auto* selector = hoja.findChild<QComboBox*>("selectorTono");
        QCOMPARE(hoja.tono(), QStringLiteral("Eb"));
        QCOMPARE(texto->text(), QStringLiteral("+3 semitonos"));
        QVERIFY(restablecer->isVisible());
        QCOMPARE(selector->currentText(), QStringLiteral("Eb"));
        // Eb is already one of the list's names, so the picker needs no extra entry for it.
        QCOMPARE(entradas(selector).size(), 12);
        QCOMPARE(hoja.hoja()->letra(), Acordes::enTono(c, QStringLiteral("Eb")).letra);
        // Keeps the comparison above from passing for nothing: if transposing left the text alone,
        // both sides would still be equal.
        QVERIFY(hoja.hoja()->letra() != c.letra);
        QCOMPARE(hoja.findChild<QLabel*>("original")->text(), QStringLiteral("Original en C"));
        QVERIFY(hoja.findChild<QLabel*>("original")->isVisible());
        QCOMPARE(hoja.findChild<QLabel*>("compas")->text(), c.compas);
        QVERIFY(hoja.findChild<QLabel*>("compas")->isVisible());
        QCOMPARE(hoja.findChild<QLabel*>("bpm")->text(), QStringLiteral("72 BPM"));

        QTest::mouseClick(restablecer, Qt::LeftButton);
        QCOMPARE(hoja.tono(), QStringLiteral("C"));
        QCOMPARE(texto->text(), QStringLiteral("Tono original"));
        QVERIFY(!restablecer->isVisible());
        // Back in its own key the sheet shows the stored text itself, not one transposed there and
        // back, which could spell its chords differently.
        QCOMPARE(hoja.hoja()->letra(), c.letra);

        QTest::mouseClick(hoja.findChild<QToolButton*>("tonoMenos"), Qt::LeftButton);
        QCOMPARE(hoja.tono(), QStringLiteral("B"));
        QCOMPARE(texto->text(), QStringLiteral("\u22121 semitono"));
        // A choice in the picker.
        selector->setCurrentIndex(7);
        // QComboBox emits activated only when a user chooses, not on setCurrentIndex, so the test
        // sends it by hand. Index 7 is G, counting semitones from C at 0.
        emit selector->activated(7);
        QCOMPARE(hoja.tono(), QStringLiteral("G"));
        QCOMPARE(hoja.hoja()->letra(), Acordes::enTono(c, QStringLiteral("G")).letra);

        // Lyrics mode reaches the sheet.
        hoja.findChild<QCheckBox*>("soloLetra")->click();
        QVERIFY(hoja.hoja()->soloLetra());
    }

    void tonoFueraDeLaListaYSinTono() {
        auto s = store(QStringLiteral("C#"), std::nullopt);
        HojaCancion hoja(*s, fidelidad(*s), std::nullopt);
        mostrar(hoja);
        auto* selector = hoja.findChild<QComboBox*>("selectorTono");
        // C# is not among the twelve names, so it is added as a thirteenth entry at the end;
        // otherwise the picker could not show the song's own key.
        QCOMPARE(entradas(selector).size(), 13);
        QCOMPARE(entradas(selector).last(), QStringLiteral("C#"));
        QCOMPARE(selector->currentText(), QStringLiteral("C#"));
        QVERIFY(!hoja.findChild<QLabel*>("bpm")->isVisible());
        QTest::mouseClick(hoja.findChild<QToolButton*>("tonoMas"), Qt::LeftButton);
        QCOMPARE(hoja.tono(), QStringLiteral("D"));
        // Once the sheet leaves C# the extra entry goes, and stepping back down lands on the
        // list's Db, not on C#.
        QCOMPARE(entradas(selector).size(), 12);
        QTest::mouseClick(hoja.findChild<QToolButton*>("tonoMenos"), Qt::LeftButton);
        QCOMPARE(hoja.tono(), QStringLiteral("Db"));

        // A song without a key is never transposed and reads "Tono original".
        auto sin = store(QString(), 72, QString(), QString());
        const Cancion c = fidelidad(*sin);
        HojaCancion otra(*sin, c, std::nullopt);
        mostrar(otra);
        QCOMPARE(entradas(otra.findChild<QComboBox*>("selectorTono")).last(), QString());
        // The header still reads "Original en " with nothing after it, and the time signature,
        // empty here, keeps its symbol: both labels stay, with the BPM between them.
        for (const char* nombre : {"original", "bpm", "compas"}) {
            QVERIFY2(otra.findChild<QLabel*>(nombre)->isVisible(), nombre);
            QVERIFY2(otra.findChild<QLabel*>(nombre)->parentWidget()->isVisible(), nombre);
        }
        QCOMPARE(otra.findChild<QLabel*>("original")->text(), QStringLiteral("Original en "));
        QCOMPARE(otra.findChild<QLabel*>("compas")->text(), QString());
        QTest::mouseClick(otra.findChild<QToolButton*>("tonoMas"), Qt::LeftButton);
        QCOMPARE(otra.tono(), QStringLiteral("Db"));
        // The key moved to Db, stepping from the empty key as from C, but the chords stay as
        // written: without an original key there is no distance to move them by.
        QCOMPARE(otra.hoja()->letra(), c.letra);
        QCOMPARE(otra.findChild<QLabel*>("desplazamiento")->text(),
                 QStringLiteral("Tono original"));
    }

    // In a dark appearance the chords take the brand colour's light tint and stay readable on
    // their background, as does the artist; in the light one the chords are brand blue.
    void oscuroLegible() {
        auto s = store(QStringLiteral("C"));
        const Cancion c = fidelidad(*s);
        QVERIFY(!c.artista.isEmpty());
        HojaCancion hoja(*s, c, std::nullopt);
        // Read before the palette changes, so this is the light half of the check; the dark
        // palette set next has to reach a sheet that already exists.
        QCOMPARE(hoja.hoja()->colorAcordes(), colorVelkaro());
        hoja.setPalette(paletaOscura(hoja.palette()));
        QFont letra = hoja.font();
        letra.setPointSize(12); // a desktop's usual size
        hoja.setFont(letra);
        hoja.resize(900, 900);
        mostrar(hoja);
        HojaAcordes* acordes = hoja.hoja();
        // The sheet may draw its rows over several turns of the event loop, so the block looked up
        // below is certain to exist only once it is complete.
        QTRY_VERIFY(acordes->completa());
        asentar();

        // The first chord row of the sheet, one block per row.
        const QList<FilaHoja> filas = filasHoja(acordes->letra(), false);
        const auto fila = std::find_if(filas.begin(), filas.end(), [](const FilaHoja& f) {
            return f.tipo == FilaHoja::Tipo::acordes;
        });
        QVERIFY(fila != filas.end());
        QTextDocument* doc = acordes->document();
        // Row number and block number are the same because the sheet draws one block per row. The
        // text comparison that follows would show the two lists out of step.
        const QTextBlock bloque = doc->findBlockByNumber(int(fila - filas.begin()));
        QCOMPARE(bloque.text(), fila->texto);
        auto* caja = hoja.findChild<QWidget*>("cajaHoja");
        // The layout gives the rectangle in document coordinates; moving it by the viewport's
        // origin within the box gives the box's own. No scroll offset is added, so this holds
        // while the sheet is drawn from its top.
        const QRectF enCaja = doc->documentLayout()->blockBoundingRect(bloque).translated(
            acordes->viewport()->mapTo(caja, QPoint()));
        const QImage imagen = caja->grab().toImage();
        // The box's own fill, beside the sheet.
        const QColor fondo = imagen.pixelColor(
            (QPointF(8, caja->height() / 2.0) * imagen.devicePixelRatio()).toPoint());
        QVERIFY(Estilo::oscuro(hoja.palette()));
        const qreal enAcordes = mejorContraste(imagen, enCaja, fondo);
        // 4.5:1 is the usual WCAG minimum for text of normal size.
        QVERIFY2(enAcordes >= 4.5, qPrintable(QString::number(enAcordes)));

        // The artist, large text in the brand blue itself, needs the 3:1 of large text.
        auto* artista = hoja.findChild<QLabel*>("artista");
        QVERIFY(artista->isVisible());
        const QImage enPagina = artista->grab().toImage();
        const qreal enArtista = mejorContraste(enPagina, QRectF(artista->rect()),
                                               hoja.palette().color(QPalette::Window));
        QVERIFY2(enArtista >= 3, qPrintable(QString::number(enArtista)));
    }

    // The artist is drawn in the brand colour, the same in light and dark: dark when the sheet
    // opens, or switched to (and back) while it shows in the application's window. Large text,
    // it reads at 3:1 on either background.
    // The desktop's theme may also hand each widget the new palette.
    void artistaEnLaMarca_data() {
        // The first value is the appearance when the window opens; each later one is a switch made
        // while the artist is showing.
        QTest::addColumn<QList<bool>>("esquemas");
        QTest::addColumn<bool>("tema");
        QTest::newRow("claro") << QList<bool>{false} << false;
        QTest::newRow("oscuro") << QList<bool>{true} << false;
        QTest::newRow("pasa a oscuro") << QList<bool>{false, true} << false;
        QTest::newRow("pasa a claro") << QList<bool>{true, false} << false;
        QTest::newRow("ida y vuelta") << QList<bool>{false, true, false, true} << false;
        QTest::newRow("ida y vuelta, el tema repinta") << QList<bool>{false, true, false} << true;
    }
    void artistaEnLaMarca() {
        QFETCH(QList<bool>, esquemas);
        QFETCH(bool, tema);
        auto s = store();
        ir(*s, Destino::aCancion(QStringLiteral("c-fidelidad")), Seccion::canciones);
        auto paleta = apariencia(esquemas.first());
        VentanaPrincipal ventana(*s, false);
        mostrar(ventana);
        QLabel* artista = nullptr;
        // The label is looked up again on each try, since the page may not exist yet when the
        // window is first shown.
        QTRY_VERIFY((artista = ventana.findChild<QLabel*>("artista")) && artista->isVisible());
        for (qsizetype paso = 0; paso < esquemas.size(); ++paso) {
            if (paso > 0) {
                // Released before the next one is made. In a plain assignment the right side would
                // run first, and letting go of the old appearance would come after the new one was
                // in place.
                paleta.reset();
                paleta = apariencia(esquemas[paso]);
                if (tema) paletasComoElTema();
            }
            asentar();
            // Proves that the switch reached the label; without this the brand colour, the same in
            // both appearances, could pass on a palette that never changed.
            QCOMPARE(Estilo::oscuro(artista->palette()), esquemas[paso]);
            const QImage imagen = artista->grab().toImage();
            const QColor fondo = imagen.pixelColor(0, 0);
            // The leading :: is needed because the variable being declared already hides the
            // function of the same name.
            const QColor tinta = ::tinta(imagen, QRectF(artista->rect()), fondo);
            QVERIFY2(tinta.rgb() == colorVelkaro().rgb(),
                     qPrintable(QStringLiteral("paso %1: %2 sobre %3")
                                    .arg(paso)
                                    .arg(tinta.name(), fondo.name())));
            QVERIFY2(contraste(tinta, fondo) >= 3, qPrintable(fondo.name()));
        }
    }

    // Tab goes from the key controls through the sheet and on out of the page, selecting
    // nothing on the way.
    void tabAtraviesaLaHoja() {
        auto s = store(QStringLiteral("C"));
        // Declared after the store, so it is destroyed first and takes with it the page, which
        // works on that store. The layout makes the window the parent of both widgets.
        QWidget ventana;
        auto* columna = new QVBoxLayout(&ventana);
        auto* hoja = new HojaCancion(*s, fidelidad(*s), QStringLiteral("E"));
        auto* despues = new QLineEdit;
        columna->addWidget(hoja);
        columna->addWidget(despues);
        ventana.resize(900, 700);
        mostrarActiva(ventana);
        auto* menos = hoja->findChild<QToolButton*>("tonoMenos");
        menos->setFocus();
        QTRY_VERIFY(menos->hasFocus());
        QList<QWidget*> recorridos;
        // The limit of 20 ends the loop if some widget keeps the focus to itself; the check on
        // despues then fails instead of the test hanging.
        for (int i = 0; i < 20 && QApplication::focusWidget() != despues; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            recorridos << QApplication::focusWidget();
        }
        QCOMPARE(QApplication::focusWidget(), despues);
        QVERIFY(recorridos.contains(hoja->findChild<QComboBox*>("selectorTono")));
        QVERIFY(recorridos.contains(hoja->hoja()));
        QVERIFY(!hoja->hoja()->textCursor().hasSelection());
        QCOMPARE(hoja->tono(), QStringLiteral("E"));

        // Round again: the page's scroll area is a stop of its own (the sheet is read, and the
        // area scrolls it by keyboard), and it shows its focus.
        auto* area = hoja->findChild<QScrollArea*>("desplazable");
        recorridos = paradasDeTab(20);
        QVERIFY(recorridos.contains(area));
        for (QWidget* parada : std::as_const(recorridos)) {
            parada->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(parada->hasFocus());
            QVERIFY2(paradaSinFoco(parada).isEmpty(), qPrintable(paradaSinFoco(parada)));
        }
    }

    void tamanoCompartidoYGuardado() {
        // Stored before the page is built, as this is the size it must open with. The slider works
        // in tenths, so 40 would be 400; it stops at its 280 while the sheet still takes the full
        // 40.
        QSettings().setValue(QStringLiteral("tamanoLetra"), 40);
        auto s = store();
        HojaCancion hoja(*s, fidelidad(*s), std::nullopt);
        mostrar(hoja);
        auto* deslizador = hoja.findChild<QSlider*>("tamanoLetra");
        // Shown clamped, never written back unasked.
        QCOMPARE(deslizador->value(), 280);
        QCOMPARE(hoja.hoja()->tamano(), 40.0);
        QCOMPARE(QSettings().value(QStringLiteral("tamanoLetra")).toDouble(), 40.0);

        HojaCancion otra(*s, fidelidad(*s), std::nullopt);
        // 185 tenths are 18.5. One move saves the size and reaches both pages, including otra,
        // which was built earlier and never shown.
        deslizador->setValue(185);
        QCOMPARE(QSettings().value(QStringLiteral("tamanoLetra")).toDouble(), 18.5);
        QCOMPARE(hoja.hoja()->tamano(), 18.5);
        QCOMPARE(otra.hoja()->tamano(), 18.5);
        QCOMPARE(otra.findChild<QSlider*>("tamanoLetra")->value(), 185);

        // A stored size that is no size opens at the default.
        QSettings().setValue(QStringLiteral("tamanoLetra"), -4);
        HojaCancion nueva(*s, fidelidad(*s), std::nullopt);
        QCOMPARE(nueva.hoja()->tamano(), 15.0);
    }

    void barraYAcciones() {
        // A link that enlaceVideo refuses puts no video button on the bar, hence the three names
        // expected below.
        auto s = store(QStringLiteral("D"), 72, QStringLiteral("javascript:alert(1)"));
        HojaCancion hoja(*s, fidelidad(*s), QStringLiteral("E"));
        mostrar(hoja);
        QStringList nombres;
        for (QWidget* w : hoja.barra())
            nombres.append(w->objectName());
        QCOMPARE(nombres, (QStringList{"escenario", "menuPDF", "editar"}));

        hoja.findChild<QToolButton*>("escenario")->click();
        QVERIFY(s->escenario());
        // The stage gets the key on screen, E, and not the song's own D.
        QCOMPARE(s->escenario()->piezas,
                 (QList<PiezaEscenario>{{QStringLiteral("c-fidelidad"), QStringLiteral("E")}}));

        hoja.findChild<QToolButton*>("editar")->click();
        QVERIFY(hoja.hojaEditar());
        QVERIFY(!hoja.hojaEditar()->nueva());
        QCOMPARE(hoja.hojaEditar()->cancion(), fidelidad(*s));
        hoja.hojaEditar()->reject();
        asentar();
        // The editor is gone only after the event loop has run, which is why asentar() comes
        // before this check.
        QVERIFY(!hoja.hojaEditar());

        auto conVideo = store(QStringLiteral("D"), 72, QStringLiteral("https://youtu.be/x"));
        HojaCancion otra(*conVideo, fidelidad(*conVideo), std::nullopt);
        QCOMPARE(otra.barra().first()->objectName(), QStringLiteral("video"));
    }

    // The video opens in the browser, quietly; without one the application's error alert says
    // so instead of the press doing nothing.
    void videoSinNavegador_data() { escritoriosParaAbrir(); }
    void videoSinNavegador() {
        QFETCH(QStringList, programas);
        QFETCH(int, salida);
        QFETCH(bool, falla);
        auto s = store(QStringLiteral("D"), 72, QStringLiteral("https://youtu.be/x"));
        HojaCancion hoja(*s, fidelidad(*s), std::nullopt);
        mostrar(hoja);
        // Set up before the click and kept to the end of the test, because the link is opened
        // through outside programs that answer later.
        ProgramasFalsos sistema(programas, salida);
        hoja.findChild<QToolButton*>("video")->click();
        if (!programas.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(sistema.argumentos(), QStringList{"https://youtu.be/x"},
                                      30000);
        if (falla)
            QTRY_COMPARE_WITH_TIMEOUT(
                s->error(), std::optional<QString>(Lanzador::mensajeSinNavegador()), 30000);
        // An error may arrive late, so its absence means something only after a pause.
        QTest::qWait(200);
        if (!falla) QCOMPARE(s->error(), std::nullopt);
    }

    void sigueALaCancionGuardadaSinPerderElTono() {
        auto s = store(QStringLiteral("C"));
        HojaCancion hoja(*s, fidelidad(*s), std::nullopt);
        mostrar(hoja);
        // Made after the page is shown, so it counts only later changes: the key step and the
        // lyrics switch must add none, and the save exactly one.
        QSignalSpy barra(&hoja, &Pagina::barraCambiada);
        hoja.findChild<QToolButton*>("tonoMas")->click();
        hoja.findChild<QCheckBox*>("soloLetra")->click();
        QCOMPARE(hoja.tono(), QStringLiteral("Db"));

        Cancion editada = fidelidad(*s);
        editada.tono = QStringLiteral("D");
        editada.titulo = QStringLiteral("Fidelidad & gracia");
        guardar(*s, editada);
        // The sheet was moved from C to Db by hand, and the save changes only what that is
        // measured against: from the new original D, Db is 1 − 2 = −1.
        QCOMPARE(hoja.tono(), QStringLiteral("Db"));
        QVERIFY(hoja.soloLetra());
        QCOMPARE(hoja.titulo(), QStringLiteral("Fidelidad & gracia"));
        QCOMPARE(hoja.findChild<QLabel*>("tituloCancion")->text(), editada.titulo);
        // Plain text keeps QLabel from guessing at rich text, so a title shows as it was typed.
        QCOMPARE(hoja.findChild<QLabel*>("tituloCancion")->textFormat(), Qt::PlainText);
        QCOMPARE(hoja.findChild<QLabel*>("desplazamiento")->text(),
                 QStringLiteral("\u22121 semitono"));
        QCOMPARE(barra.size(), 1);

        // Shown anew (back to the section), the sheet starts from the initial key again.
        hoja.hide();
        hoja.show();
        // The page was opened without a requested key, so its initial key is the song's current
        // one: the saved D, not the C it first opened in.
        QCOMPARE(hoja.tono(), QStringLiteral("D"));
    }

    void clavesDeArranque_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<std::optional<QString>>("tonoInicial");
        QTest::addColumn<bool>("edita");
        QTest::addColumn<QString>("tonoEscenario");
        QTest::newRow("editar") << "cancion" << std::optional<QString>() << true << "";
        QTest::newRow("escenario en el tono pedido")
            << "escenario" << std::optional<QString>("A") << false << "A";
        // An empty requested key differs from none: it goes to the stage as it is, while nullopt
        // in the next row falls back to the song's D.
        QTest::newRow("escenario con tono vacío")
            << "escenario" << std::optional<QString>("") << false << "";
        QTest::newRow("escenario en su tono")
            << "escenario" << std::optional<QString>() << false << "D";
    }
    void clavesDeArranque() {
        QFETCH(QString, clave);
        QFETCH(std::optional<QString>, tonoInicial);
        QFETCH(bool, edita);
        QFETCH(QString, tonoEscenario);
        auto s = store();
        s->setHojaInicial(clave);
        HojaCancion hoja(*s, fidelidad(*s), tonoInicial);
        mostrar(hoja);
        // The start-up key is used up by the page that acts on it, so the sheet it asks for opens
        // once.
        QTRY_VERIFY(!s->hojaInicial());
        QCOMPARE(hoja.hojaEditar() != nullptr, edita);
        // Exactly one of the two opens: the editor or the stage.
        QCOMPARE(s->escenario().has_value(), !edita);
        if (!edita) QCOMPARE(s->escenario()->piezas.first().tono, tonoEscenario);
        if (hoja.hojaEditar()) hoja.hojaEditar()->reject();
        asentar();
    }
};

QTEST_MAIN(PruebaHojaCancion)
#include "tst_hoja_cancion.moc"
