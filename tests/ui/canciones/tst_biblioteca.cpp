// The song library: its rows (genre, accent-free search, numeric localized sorting on several
// keys), header clicks, opening songs and creating one, on the demo church.

#include "Contraste.h"
#include "EntornoPrueba.h"
#include "Ids.h"
#include "Pantallas.h"

#include "MusicStore/Canciones.h"
#include "MusicStore/Consultas.h"
#include "MusicUI/canciones/Biblioteca.h"
#include "MusicUI/canciones/FormCancion.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/shell/BarraLateral.h"
#include "MusicUI/shell/Raiz.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using C = ColumnaBiblioteca;

// Test table cells travel inside a QVariant, so a column holding a list of sort keys needs its
// type known to Qt's meta-type system. The macro specializes a global template and therefore has
// to stay outside the namespace below.
Q_DECLARE_METATYPE(QList<OrdenBiblioteca>)

namespace {

// Builds a song of church "ig" from just the fields the row tests look at. The key comes last here
// but before the genre in the constructor, so the two orders must not be mixed up. The optional
// after the key and the string after the genre stay empty.
Cancion c(const QString& id, const QString& titulo, const QString& artista,
          const QString& genero = QString(), const QStringList& etiquetas = {},
          const QString& tono = QString()) {
    return Cancion(id, QStringLiteral("ig"), titulo, artista, tono, std::nullopt, genero, QString(),
                   etiquetas);
}

// Stored in an order that none of the full expected lists has, so rows returned unsorted would
// fail. The values are near misses: "Rock" and "rock", "canción 10" and "Canción 2", one artist
// shared by two songs, and "Ábside", which comes before "Bendito" only when its accent is ignored.
const QList<Cancion> kCanciones{
    c("10", QStringLiteral("canción 10"), QStringLiteral("Zoé"), QStringLiteral("Rock"),
      {QStringLiteral("rápida")}, QStringLiteral("E")),
    c("2", QStringLiteral("Canción 2"), QStringLiteral("Álvaro"), QStringLiteral("Himno"), {},
      QStringLiteral("C")),
    c("b", QStringLiteral("Bendito"), QStringLiteral("Zoé"), QStringLiteral("rock"),
      {QStringLiteral("alabanza"), QStringLiteral("lenta")}, QStringLiteral("A")),
    c("a", QStringLiteral("Ábside"), QStringLiteral("Ana"), QString(), {}, QStringLiteral("Bb")),
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one it is named after. The row and header tests call plain functions. The screen tests each
// build their own store, so a song opened or saved in one does not show up in the next.
class PruebaBiblioteca : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;
    // One fixed UTC moment goes to the demo builders, so the data they derive from it does not
    // shift with the day the tests run.
    const QDateTime hoy = QDateTime(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);

private slots:
    // Runs once, before the first test, so a QLocale built by default later on follows Mexican
    // Spanish whatever the machine is set to.
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("es_MX"))); }

    // Each row gives a genre (an empty optional means no genre filter), the search text, the sort
    // keys from strongest to weakest, and the ids expected in exact order.
    void filas_data() {
        QTest::addColumn<std::optional<QString>>("genero");
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QList<OrdenBiblioteca>>("orden");
        QTest::addColumn<QStringList>("esperadas");
        // The flag beside the column is true for ascending order.
        const QList<OrdenBiblioteca> titulo{{C::titulo, true}};
        // Accents and case count for nothing; numbers by value.
        QTest::newRow("todas por título")
            << std::optional<QString>() << "" << titulo << QStringList{"a", "b", "2", "10"};
        // Capitals without the accent find both "Canción 2" and "canción 10". The 2 comes first
        // because the digits compare as numbers; as plain text "10" would precede "2".
        QTest::newRow("sin acentos")
            << std::optional<QString>() << "CANCION" << titulo << QStringList{"2", "10"};
        // The text is found in the artist as well, not just in the title: "alvaro" matches
        // "Álvaro".
        QTest::newRow("artista") << std::optional<QString>() << "alvaro" << titulo
                                 << QStringList{"2"};
        // Tags are searched joined by a space.
        QTest::newRow("etiquetas")
            << std::optional<QString>() << "alabanza lenta" << titulo << QStringList{"b"};
        // Trimmed, "ana" would find song "a" through its artist. The trailing space counts as part
        // of the text, so nothing matches.
        QTest::newRow("búsqueda sin recortar")
            << std::optional<QString>() << "ana " << titulo << QStringList{};
        // The genre is exact: "rock" is not "Rock".
        QTest::newRow("género") << std::optional<QString>("Rock") << "" << titulo
                                << QStringList{"10"};
        // Artists descending give Zoé, Ana, Álvaro. The two songs by Zoé tie, and the second key
        // settles them by ascending title: "Bendito" (b) before "canción 10" (10).
        QTest::newRow("artista y luego título")
            << std::optional<QString>() << ""
            << QList<OrdenBiblioteca>{{C::artista, false}, {C::titulo, true}}
            << QStringList{"b", "10", "a", "2"};
        // The keys E, C, Bb, A in falling order belong to songs 10, 2, a and b.
        QTest::newRow("tono descendente")
            << std::optional<QString>() << "" << QList<OrdenBiblioteca>{{C::tono, false}}
            << QStringList{"10", "2", "a", "b"};
    }
    // Checks the filter and the sort without a widget. Comparing lists of ids covers both which
    // songs remain and their order.
    void filas() {
        QFETCH(std::optional<QString>, genero);
        QFETCH(QString, busqueda);
        QFETCH(QList<OrdenBiblioteca>, orden);
        QFETCH(QStringList, esperadas);
        QCOMPARE(ids(filasBiblioteca(kCanciones, genero, busqueda, orden)), esperadas);
    }

    // Each step starts from the list the step before it returned. A click on a new column puts it
    // in front, ascending, and keeps the old keys behind it as tie-breakers; a second click on the
    // leading column flips its direction.
    void clicEnCabecera() {
        QList<OrdenBiblioteca> o{{C::titulo, true}};
        o = ordenTrasClic(o, C::artista);
        QCOMPARE(o, (QList<OrdenBiblioteca>{{C::artista, true}, {C::titulo, true}}));
        o = ordenTrasClic(o, C::artista);
        QCOMPARE(o, (QList<OrdenBiblioteca>{{C::artista, false}, {C::titulo, true}}));
        // Title is already the second key, so it moves to the front instead of being added again:
        // the list still holds two keys, and artist keeps its descending direction.
        o = ordenTrasClic(o, C::titulo);
        QCOMPARE(o, (QList<OrdenBiblioteca>{{C::titulo, true}, {C::artista, false}}));
        // Tempo and tags are not sort columns, so a click on either returns the list untouched.
        QCOMPARE(ordenTrasClic(o, C::bpm), o);
        QCOMPARE(ordenTrasClic(o, C::etiquetas), o);
    }

    // Walks one screen through filters, sorting, selection and opening. The parts build on each
    // other: the filters are cleared before the sorting checks, and the sort left by the header
    // clicks is the one the selection check runs under.
    void pantalla() {
        auto store = storeDemo(prueba, hoy);
        store->setSeccion(Seccion::canciones);
        Biblioteca vista(*store);
        mostrar(vista);
        // Widgets are looked up by object name, so these names are a contract with the screen. A
        // renamed widget gives a null pointer, which the lines below would dereference.
        auto* tabla = vista.findChild<QTableView*>("tablaCanciones");
        auto* subtitulo = vista.findChild<QLabel*>("subtitulo");
        auto* busqueda = vista.findChild<QLineEdit*>("busqueda");
        auto* generos = vista.findChild<QComboBox*>("generos");
        QCOMPARE(vista.titulo(), QStringLiteral("Canciones"));
        QCOMPARE(tabla->model()->rowCount(), 6);
        QCOMPARE(subtitulo->text(), QStringLiteral("6 canciones"));
        QCOMPARE(tabla->model()->index(0, 0).data().toString(), QStringLiteral("Camino de paz"));
        // Columns are addressed by bare number here and through the enum further down, so the
        // enum's values have to stay equal to the model's column positions.
        QCOMPARE(tabla->model()->index(0, 3).data().toString(), QStringLiteral("70"));
        QCOMPARE(tabla->model()->headerData(4, Qt::Horizontal).toString(),
                 QStringLiteral("Género"));
        QCOMPARE(generos->itemText(0), QStringLiteral("Todos los géneros"));
        // The extra one is the entry for all genres, which sits at index 0 ahead of the church's
        // own.
        QCOMPARE(generos->count(), 1 + store->datos().generos.size());

        // Typing is enough to filter: the rows and the count in the subtitle are expected to
        // follow at once, with no key press or button.
        busqueda->setText(QStringLiteral("SOLIS"));
        QCOMPARE(tabla->model()->rowCount(), 2);
        QCOMPARE(subtitulo->text(), QStringLiteral("2 canciones"));
        const int himno = generos->findText(QStringLiteral("Contemporáneo"));
        // Setting the index from code does not emit activated, the signal QComboBox sends for a
        // choice made by the user, so the test emits it by hand. The count stays at 2 because both
        // songs found by the search have this genre.
        generos->setCurrentIndex(himno);
        emit generos->activated(himno);
        QCOMPARE(tabla->model()->rowCount(), 2);
        // The genre is still set, so this search works together with it. The subtitle's wording is
        // expected to keep the plural for a single song.
        busqueda->setText(QStringLiteral("refugio"));
        QCOMPARE(subtitulo->text(), QStringLiteral("1 canciones"));
        // Both filters go back to neutral, an empty search and the first genre entry, so that all
        // six songs take part in the sorting below.
        busqueda->clear();
        generos->setCurrentIndex(0);
        emit generos->activated(0);
        QCOMPARE(tabla->model()->rowCount(), 6);

        // Header clicks: artist first, then reversed; BPM does not sort.
        QHeaderView* cabecera = tabla->horizontalHeader();
        // Emitting the header's signal stands in for a mouse click. Artist becomes the first key,
        // and her songs are then ordered among themselves by title, which puts "Camino de paz" on
        // top.
        emit cabecera->sectionClicked(int(C::artista));
        QCOMPARE(tabla->model()->index(0, 1).data().toString(), QStringLiteral("Andrea Solís"));
        QCOMPARE(tabla->model()->index(0, 0).data().toString(), QStringLiteral("Camino de paz"));
        emit cabecera->sectionClicked(int(C::artista));
        QCOMPARE(tabla->model()->index(0, 1).data().toString(), QStringLiteral("Voces del Norte"));
        QCOMPARE(cabecera->sortIndicatorOrder(), Qt::DescendingOrder);
        // The leading key is still artist, descending, as the previous click left it.
        emit cabecera->sectionClicked(int(C::bpm));
        QCOMPARE(vista.orden().first(), (OrdenBiblioteca{C::artista, false}));

        // A selection survives a change of the data; Return opens the current song.
        tabla->selectRow(2);
        // The model hands out the song's id under Qt::UserRole. It is noted before the save,
        // because afterwards the selection has to be recognised by song and not by row number.
        const QString elegida = tabla->model()->index(2, 0).data(Qt::UserRole).toString();
        // This works on a copy. Saving it changes the store's data, and the table refreshes while
        // a row is selected, which is the moment a selection could be lost.
        Cancion otra = *cancion(*store, QStringLiteral("c-gracia"));
        otra.notas = QStringLiteral("x");
        guardar(*store, otra);
        QCOMPARE(tabla->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(tabla->selectionModel()->selectedRows().first().data(Qt::UserRole).toString(),
                 elegida);
        tabla->setFocus();
        QTest::keyClick(tabla, Qt::Key_Return);
        QCOMPARE(store->seccion(), Seccion::canciones);
        QCOMPARE(store->ruta(Seccion::canciones), QList<Destino>{Destino::aCancion(elegida)});
    }

    // By keyboard alone: Tab into the table shows where it is (the current row chosen and
    // ringed), and Return opens that song.
    void tecladoAbreLaCancion() {
        // The store, and with it the route of opened songs, is new here, so the exact comparison
        // of the route after Return sees only what this test opened.
        auto store = storeDemo(prueba, hoy);
        store->setSeccion(Seccion::canciones);
        QWidget ventana;
        // A field outside the library holds the focus first, so there is a picture of the table
        // without focus, and the table then really gains it.
        auto* antes = new QLineEdit(&ventana);
        auto* vista = new Biblioteca(*store, &ventana);
        auto* columna = new QVBoxLayout(&ventana);
        columna->addWidget(antes);
        columna->addWidget(vista);
        // A widget reports having the focus only inside the active window, so the window has to be
        // active and not merely visible.
        mostrarActiva(ventana);
        auto* tabla = vista->findChild<QTableView*>("tablaCanciones");
        antes->setFocus();
        QTRY_VERIFY(antes->hasFocus());
        const QImage sinFoco = tabla->viewport()->grab().toImage();
        // The reason is passed explicitly so that the table sees the focus arriving as it does
        // with the Tab key. Nothing has selected a row yet; the selection checked next comes from
        // this change of focus.
        tabla->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tabla->hasFocus());
        QCOMPARE(tabla->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(tabla->selectionModel()->selectedRows().first().row(), 0);
        // The ring in the focus colour round the first row.
        const QImage conFoco = tabla->viewport()->grab().toImage();
        const QRect fila = tabla->visualRect(tabla->model()->index(0, 1));
        // The point lies one pixel below the row's top edge, halfway across the second column, so
        // the ring must run beyond the first cell. A grabbed image counts device pixels while cell
        // rectangles are logical, hence the factor.
        const QPoint borde = QPoint(fila.center().x(), fila.top() + 1) * conFoco.devicePixelRatio();
        const auto anillo = [&](const QImage& imagen) {
            const QColor c = imagen.pixelColor(borde);
            const QColor f = Estilo::colorFoco(tabla->palette());
            // The distance is the sum of the three channel differences. Off by 20, 20 and 19 gives
            // 59 and still counts as the focus colour; 20 on each gives 60 and does not.
            return std::abs(c.red() - f.red()) + std::abs(c.green() - f.green()) +
                       std::abs(c.blue() - f.blue()) <
                   60;
        };
        QVERIFY2(anillo(conFoco), qPrintable(conFoco.pixelColor(borde).name()));
        // The same point in the earlier picture must differ, otherwise the colour would be there
        // without focus and the check above would prove nothing.
        QVERIFY(!anillo(sinFoco));
        const QString primera = tabla->model()->index(0, 0).data(Qt::UserRole).toString();
        QTest::keyClick(tabla, Qt::Key_Return);
        QCOMPARE(store->ruta(Seccion::canciones), QList<Destino>{Destino::aCancion(primera)});

        // Down one row, and Return opens that one.
        QTest::keyClick(tabla, Qt::Key_Down);
        // The current row was 0, so a single Down leads to row 1. Only the last destination of the
        // route is compared, since the first song was opened earlier.
        const QString segunda = tabla->model()->index(1, 0).data(Qt::UserRole).toString();
        QTest::keyClick(tabla, Qt::Key_Return);
        QCOMPARE(store->ruta(Seccion::canciones).last(), Destino::aCancion(segunda));
    }

    // Tab leaves the table for the next control and Shift+Tab for the one before; the arrow
    // keys move inside it. A walk of Tab through the window reaches the genre, the search field,
    // the toolbar and the sidebar, only visible controls that show their focus (no bare scroll
    // area or container), and comes back to the table.
    void tabSaleDeLaTabla() {
        auto store = storeDemo(prueba, hoy);
        store->setSeccion(Seccion::canciones);
        // The whole main window is needed: the toolbar and the sidebar are outside the library,
        // and the order of Tab runs through all of them.
        VentanaPrincipal ventana(*store, false);
        mostrarActiva(ventana);
        auto* tabla = ventana.findChild<QTableView*>("tablaCanciones");
        QVERIFY(tabla && tabla->isVisible());
        tabla->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tabla->hasFocus());
        // Moving to row 1 leaves a mark. If Tab moved the current cell, or coming back chose the
        // first row, the check after the walk would see another row.
        QTest::keyClick(tabla, Qt::Key_Down);
        QCOMPARE(tabla->currentIndex().row(), 1);
        QVERIFY(tabla->hasFocus());

        // Qt reports Shift+Tab as its own key, Backtab, with the Shift modifier set.
        QTest::keyClick(tabla, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(!tabla->hasFocus());
        // The focus returns to the table so that the walk starts from it and can be seen to close
        // its circle there.
        tabla->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tabla->hasFocus());
        // Every stop on the way shows its focus, and the whole bar is on it: the genre too.
        QStringList recorrido;
        QStringList sinFoco;
        for (QWidget* foco : paradasDeTab(60)) {
            QVERIFY2(foco->isVisible(), qPrintable(foco->objectName()));
            recorrido << nombreEnFallo(foco);
            // An empty text means the stop shows its focus. Failures are gathered and checked
            // after the loop, so one run names them all.
            if (const QString falla = paradaSinFoco(foco); !falla.isEmpty()) sinFoco << falla;
        }
        QVERIFY2(tabla->hasFocus(), qPrintable(recorrido.join(", ")));
        QCOMPARE(tabla->currentIndex().row(), 1); // Tab moved no cell
        QVERIFY2(sinFoco.isEmpty(), qPrintable(sinFoco.join(", ")));
        // The three controls must be consecutive stops. The test for a non-negative index matters:
        // with "generos" absent indexOf gives -1, and "busqueda" at 0 and "nuevaCancion" at 1
        // would satisfy the other two comparisons.
        const int generos = int(recorrido.indexOf("generos"));
        QVERIFY2(generos >= 0 && recorrido.indexOf("busqueda") == generos + 1 &&
                     recorrido.indexOf("nuevaCancion") == generos + 2,
                 qPrintable(recorrido.join(", ")));
        // A single stop whose name belongs to a child of the sidebar is enough. Unnamed stops are
        // ruled out, because a lookup by empty name could match an unrelated child.
        const auto enBarraLateral = [&] {
            for (const QString& nombre : recorrido)
                if (auto* w = ventana.raiz()->barraLateral()->findChild<QWidget*>(nombre);
                    w && !nombre.isEmpty())
                    return true;
            return false;
        };
        QVERIFY2(enBarraLateral(), qPrintable(recorrido.join(", ")));
    }

    // A selected row keeps its note tile and key capsule readable: drawn in the selection's
    // text colour, not in the brand blue that vanishes on the blue selection.
    void filaElegidaLegible() {
        auto store = storeDemo(prueba, hoy);
        store->setSeccion(Seccion::canciones);
        Biblioteca vista(*store);
        mostrarActiva(vista);
        auto* tabla = vista.findChild<QTableView*>("tablaCanciones");
        tabla->selectRow(0);
        asentar();
        const QImage imagen = tabla->viewport()->grab().toImage();
        const qreal escala = imagen.devicePixelRatio();
        const QColor texto = tabla->palette().color(QPalette::HighlightedText);
        // Whether some pixel of the box (in the viewport's coordinates) is near the text colour
        // (a thin glyph's antialiased strokes never reach it exactly).
        const auto conTexto = [&](const QRectF& caja) {
            // The box arrives in logical coordinates and is scaled to the image's pixels; at a
            // ratio of 2, a box of 24 by 24 covers 48 by 48.
            const QRect pixeles = QRectF(caja.topLeft() * escala, caja.size() * escala).toRect();
            // QRect's bottom and right are the last pixels inside it, so the loops include them:
            // 24 rows starting at 10 run from 10 to 33.
            for (int y = pixeles.top(); y <= pixeles.bottom(); ++y)
                for (int x = pixeles.left(); x <= pixeles.right(); ++x) {
                    const QColor c = imagen.pixelColor(x, y);
                    if (std::abs(c.red() - texto.red()) + std::abs(c.green() - texto.green()) +
                            std::abs(c.blue() - texto.blue()) <
                        150)
                        return true;
                }
            return false;
        };
        const QModelIndex tono = tabla->model()->index(0, int(C::tono));
        // The box repeats the layout of the drawing: 6 px in from the cell's edge, as large as the
        // capsule for this key, and centred vertically. Moving the capsule in the delegate means
        // moving it here and in the dark theme test.
        const QRect celdaTono = tabla->visualRect(tono).adjusted(6, 0, -6, 0);
        const QSize capsula = Tono::medida(tono.data().toString());
        // An empty box contains no pixels, so the scan would report unreadable text when there was
        // merely nothing to scan.
        QVERIFY(!capsula.isEmpty());
        QVERIFY(conTexto(QRectF(
            QPointF(celdaTono.left(), celdaTono.center().y() - capsula.height() / 2.0), capsula)));
        // The tile beside the title (24 px square at the cell's leading edge).
        const QRect celdaTitulo = tabla->visualRect(tabla->model()->index(0, int(C::titulo)));
        QVERIFY(conTexto(QRectF(celdaTitulo.left() + 6, celdaTitulo.center().y() - 12, 24, 24)));
    }

    // On a dark background the key capsules and note tiles stay readable (a light tint of the
    // brand blue, not the dark blue that fades on dark grey); on a wide window the genre column
    // holds its longest name whole.
    void oscuroLegibleYGeneroEntero() {
        auto store = storeDemo(prueba, hoy);
        store->setSeccion(Seccion::canciones);
        Biblioteca vista(*store);
        vista.setPalette(paletaOscura(vista.palette()));
        QFont letra = vista.font();
        letra.setPointSize(12); // a desktop's usual size
        vista.setFont(letra);
        mostrar(vista);
        auto* tabla = vista.findChild<QTableView*>("tablaCanciones");
        // A selected row is drawn in the selection's text colour, so it would not show the tint
        // this test measures.
        tabla->clearSelection();
        asentar();
        const QImage imagen = tabla->viewport()->grab().toImage();
        // The best contrast any pixel of the box has against the background.
        const auto enCaja = [&](const QRectF& caja) {
            // The background is a fixed dark grey given by value, not read from the picture, so it
            // must agree with what the dark palette paints behind the rows.
            return mejorContraste(imagen, caja, QColor(30, 30, 30));
        };
        for (int fila = 0; fila < 2; ++fila) {
            const QModelIndex tono = tabla->model()->index(fila, int(C::tono));
            const QRect celdaTono = tabla->visualRect(tono).adjusted(6, 0, -6, 0);
            const QSize capsula = Tono::medida(tono.data().toString());
            const qreal enCapsula = enCaja(
                QRectF(QPointF(celdaTono.left(), celdaTono.center().y() - capsula.height() / 2.0),
                       capsula));
            QVERIFY2(enCapsula >= 4.5, qPrintable(QString::number(enCapsula)));
            const QRect celdaTitulo =
                tabla->visualRect(tabla->model()->index(fila, int(C::titulo)));
            const qreal enMosaico =
                enCaja(QRectF(celdaTitulo.left() + 6, celdaTitulo.center().y() - 12, 24, 24));
            QVERIFY2(enMosaico >= 4.5, qPrintable(QString::number(enMosaico)));
        }

        // As wide as a 1600 px window leaves the table.
        vista.resize(1370, 800);
        asentar();
        // The column must hold the word plus 12 px of margin: if the name measures 90 px in the
        // table's font, 102 is enough and 101 fails.
        const int genero = tabla->horizontalHeader()->sectionSize(int(C::genero));
        const int nombre = tabla->fontMetrics().horizontalAdvance(QStringLiteral("Contemporáneo"));
        QVERIFY2(genero >= nombre + 12,
                 qPrintable(QStringLiteral("%1 < %2 + 12").arg(genero).arg(nombre)));
    }

    void menuAbrir() {
        auto store = storeDemo(prueba, hoy);
        store->setSeccion(Seccion::canciones);
        Biblioteca vista(*store);
        mostrar(vista);
        auto* tabla = vista.findChild<QTableView*>("tablaCanciones");
        tabla->selectRow(0);
        // The row under the pointer is not in the selection: the menu is about that row.
        const QRect celda = tabla->visualRect(tabla->model()->index(3, 1));
        // The event carries the point twice, in the viewport's coordinates and on the screen. It
        // goes to the viewport because cell rectangles are relative to it, not to the whole table.
        QContextMenuEvent evento(QContextMenuEvent::Mouse, celda.center(),
                                 tabla->viewport()->mapToGlobal(celda.center()));
        QCoreApplication::sendEvent(tabla->viewport(), &evento);
        // Sending the event returns only once it is handled, so finding the menu here requires it
        // to open without blocking; a menu run with exec would hold the test inside the call
        // above.
        auto* menu = tabla->findChild<QMenu*>("menuCancion");
        QVERIFY(menu);
        QAction* abrir = accion(*menu, QStringLiteral("abrir"));
        QVERIFY(abrir);
        // Triggering an action from code does not close its menu, so the test closes it itself.
        abrir->trigger();
        menu->close();
        asentar();
        const QString id = tabla->model()->index(3, 0).data(Qt::UserRole).toString();
        QCOMPARE(store->ruta(Seccion::canciones), QList<Destino>{Destino::aCancion(id)});
        // A closed menu must also be destroyed, or each right click would leave one more child
        // under the table.
        QVERIFY(!tabla->findChild<QMenu*>("menuCancion"));
    }

    void nuevaCancionSeAbreAlCrearla() {
        auto store = storeDemo(prueba, hoy);
        store->setSeccion(Seccion::canciones);
        Biblioteca vista(*store);
        mostrar(vista);
        vista.findChild<QToolButton*>("nuevaCancion")->click();
        FormCancion* hoja = vista.hojaNueva();
        QVERIFY(hoja);
        QVERIFY(hoja->nueva());
        // Ids are predictable in the test environment, and the lookups after saving rely on this
        // one.
        QCOMPARE(hoja->cancion().id, QStringLiteral("id-1"));
        QCOMPARE(hoja->cancion().iglesiaID, store->datos().iglesia.id);
        QCOMPARE(hoja->cancion().compas, QStringLiteral("4/4"));
        vista.findChild<QToolButton*>("nuevaCancion")->click();
        QCOMPARE(vista.hojaNueva(), hoja); // one at a time

        auto* titulo = hoja->findChild<CampoTexto*>("titulo");
        QTest::keyClicks(titulo->campo(), QStringLiteral("Aleluya 3"));
        hoja->botonGuardar()->click();
        asentar();
        QVERIFY(!vista.hojaNueva());
        QCOMPARE(cancion(*store, QStringLiteral("id-1"))->titulo, QStringLiteral("Aleluya 3"));
        // The six demo songs and the new one. The list, the store and the route must all know the
        // song once the sheet has closed.
        QCOMPARE(vista.modelo()->rowCount(), 7);
        QCOMPARE(store->ruta(Seccion::canciones),
                 QList<Destino>{Destino::aCancion(QStringLiteral("id-1"))});
    }

    void tresMilCanciones() {
        // The table is model/view: thousands of songs are rows, not widgets.
        DatosIglesia datos = iglesiaDemo(prueba, hoy);
        for (int i = 0; i < 3000; ++i)
            datos.canciones.append(c(QString::number(i), QStringLiteral("Canción %1").arg(i),
                                     QStringLiteral("Autor")));
        // The data is moved into the store, so the local variable must not be read after this
        // line.
        auto store = storeDemo(prueba, hoy, std::move(datos));
        Biblioteca vista(*store);
        mostrar(vista);
        QCOMPARE(vista.modelo()->rowCount(), 3006);
        // Three thousand rows with one widget per cell would run to thousands; the limit leaves
        // room for the screen's own controls and no more.
        QVERIFY(vista.findChildren<QWidget*>().size() < 100);
        // Numeric order: "Canción 2" comes before "Canción 10".
        const QList<Cancion>& filas = vista.modelo()->filas();
        // Gives a song's position in the model's current rows. It reads them through a reference,
        // so it is used before the search below changes them.
        const auto pos = [&](const QString& id) {
            return std::find_if(filas.begin(), filas.end(),
                                [&](const Cancion& x) { return x.id == id; }) -
                   filas.begin();
        };
        QVERIFY(pos("2") < pos("10"));
        vista.findChild<QLineEdit*>("busqueda")->setText(QStringLiteral("cancion 299"));
        // Only "Canción 299" and "Canción 2990" to "Canción 2999" contain the text, 1 + 10.
        // "Canción 1299" does not, since its number starts with another digit.
        QCOMPARE(vista.modelo()->rowCount(), 11);
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below because a class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(PruebaBiblioteca)
#include "tst_biblioteca.moc"
