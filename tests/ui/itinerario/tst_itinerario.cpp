// The order-of-service editor and its rows on the demo church: the summary, the rows in
// display order with what each shows, who may edit, the context menus, dropping rows, the
// "Agregar" menu, copying an earlier date and the start-up request.

#include "Contraste.h"
#include "Pantallas.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Itinerario.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/itinerario/Archivos.h"
#include "MusicUI/itinerario/FilasItinerario.h"
#include "MusicUI/itinerario/FormElemento.h"
#include "MusicUI/itinerario/Itinerario.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using Tipo = ElementoItinerario::Tipo;

namespace {

const QDate kMiercoles(2026, 3, 11);

QStringList ids(const Itinerario& editor) {
    QStringList r;
    for (Arrastrable* f : editor.filas())
        r.append(f->id());
    return r;
}

Arrastrable* fila(const Itinerario& editor, const QString& id) {
    for (Arrastrable* f : editor.filas())
        if (f->id() == id) return f;
    return nullptr;
}

QString texto(QWidget* w, const char* nombre) {
    auto* l = w->findChild<QLabel*>(nombre);
    return l && l->isVisibleTo(w) ? l->text() : QStringLiteral("<none>");
}

std::optional<ElementoItinerario> item(const Store& store, const QString& id) {
    for (const ElementoItinerario& e : store.datos().itinerario)
        if (e.id == id) return e;
    return std::nullopt;
}

} // namespace

class PruebaItinerario : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    QDateTime hoy() const { return prueba.local(kMiercoles, 10); }
    // The demo's first Sunday service holds the demo order; the next one has none.
    static Instancia fecha(const Store& s, int semanas = 0) {
        const Evento e = *evento(s, "ev-domingo");
        return Instancia(e, e.inicio.addDays(7 * semanas));
    }
    std::unique_ptr<Store> como(const QString& yo) {
        DatosIglesia datos = iglesiaDemo(prueba, hoy());
        datos.yo = yo;
        return storeDemo(prueba, hoy(), datos);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico)); }
    void init() { Estilo::setAnimaciones(false); }

    void resumen_data() {
        QTest::addColumn<int>("canciones");
        QTest::addColumn<int>("minutos");
        QTest::addColumn<QString>("texto");
        QTest::newRow("nada") << 0 << 0 << "0 canciones";
        QTest::newRow("una") << 1 << 45 << "1 canción · 45 min";
        QTest::newRow("dos sin minutos") << 2 << 0 << "2 canciones";
        QTest::newRow("minutos negativos") << 3 << -4 << "3 canciones";
    }
    void resumen() {
        QFETCH(int, canciones);
        QFETCH(int, minutos);
        QFETCH(QString, texto);
        QCOMPARE(Itinerario::resumen(canciones, minutos), texto);
    }

    // The demo order: sections with their items indented, songs with their titles, artists,
    // keys and chevrons, the people, the attachment and the minutes.
    void muestraElOrden() {
        auto store = como("m-daniel");
        Itinerario editor(*store, fecha(*store));
        mostrar(editor);
        QCOMPARE(editor.textoResumen(), QStringLiteral("4 canciones · 68 min"));
        QCOMPARE(ids(editor),
                 (QStringList{"i-1", "i-2", "i-3", "i-4", "i-5", "i-6", "i-7", "i-8", "i-9"}));
        QVERIFY(qobject_cast<FilaSeccion*>(fila(editor, "i-1")));
        QVERIFY(editor.findChild<QToolButton*>("agregar")->isVisible());
        QVERIFY(editor.findChild<QLabel*>("ayuda")->isVisible());
        QVERIFY(!editor.findChild<QWidget*>("vacio")->isVisible());

        Arrastrable* seccion = fila(editor, "i-1");
        QCOMPARE(texto(seccion, "titulo"), QStringLiteral("Alabanza y adoración"));
        QCOMPARE(texto(seccion, "personas"), QStringLiteral("Daniel Ortega"));
        QCOMPARE(texto(seccion, "minutos"), QStringLiteral("25 min"));

        auto* cancion = qobject_cast<FilaElemento*>(fila(editor, "i-3"));
        QVERIFY(cancion->tieneCancion());
        QCOMPARE(texto(cancion, "titulo"), QStringLiteral("Manantial de vida"));
        QCOMPARE(texto(cancion, "artista"), QStringLiteral("Voces del Norte"));
        QCOMPARE(texto(cancion, "personas"), QStringLiteral("Daniel, Sofía"));
        QCOMPARE(cancion->findChild<Tono*>("tono")->tono(), QStringLiteral("D"));
        QVERIFY(cancion->findChild<QLabel*>("chevron"));
        QCOMPARE(cancion->layout()->contentsMargins().left(), 30);
        QCOMPARE(cancion->findChild<QLabel*>("simbolo")->property("simbolo").toString(),
                 QStringLiteral("music.note"));

        auto* anuncio = qobject_cast<FilaElemento*>(fila(editor, "i-5"));
        QVERIFY(!anuncio->tieneCancion());
        QCOMPARE(anuncio->layout()->contentsMargins().left(), 14);
        QCOMPARE(texto(anuncio, "titulo"), QStringLiteral("Anuncios y bienvenida"));
        QCOMPARE(texto(anuncio, "personas"), QStringLiteral("Marcos Villarreal"));
        QVERIFY(!anuncio->findChild<Tono*>());
        QVERIFY(!anuncio->findChild<QLabel*>("chevron"));

        auto* sermon = fila(editor, "i-7");
        auto* boton = sermon->findChild<BotonArchivo*>();
        QVERIFY(boton);
        QCOMPARE(boton->nombre(), QStringLiteral("Bosquejo - Raíces que sostienen.pdf"));
        QCOMPARE(texto(sermon, "minutos"), QStringLiteral("35 min"));
        // The attachment inside the row opens the file, not the row's form.
        QTest::mouseClick(boton, Qt::LeftButton);
        QVERIFY(!editor.hoja());
        QCOMPARE(noCaben(&editor), QStringList());
    }

    // In dark, the keys of the rows and of the song picker read as the library's do, and a
    // removal is in the app's red for dark, as every other, readable where it is drawn.
    void tonosYRojoEnOscuro() {
        const auto paleta = apariencia(true);
        auto store = como("m-daniel");
        QWidget ventana;
        auto* editor = new Itinerario(*store, fecha(*store), &ventana);
        auto* capa = new QVBoxLayout(&ventana);
        capa->addWidget(editor);
        mostrar(ventana);
        int vistas = 0;
        QStringList tenues = capsulasTenues(*editor, &vistas);
        QVERIFY2(tenues.isEmpty(), qPrintable(tenues.join(", ")));
        QVERIFY(vistas >= 4);

        editor->agregar(Tipo::cancion);
        QPointer<FormElemento> selector = editor->hoja();
        QVERIFY(selector);
        QVERIFY(QTest::qWaitForWindowExposed(selector));
        asentar();
        vistas = 0;
        tenues = capsulasTenues(*selector, &vistas);
        QVERIFY2(tenues.isEmpty(), qPrintable(tenues.join(", ")));
        QVERIFY(vistas >= 4);
        // Each of its stops shows the focus, the search field's too.
        selector->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(selector));
        QStringList sinFoco;
        const QList<QWidget*> paradas =
            QList<QWidget*>{QApplication::focusWidget()} + paradasDeTab(40);
        for (QWidget* parada : paradas)
            if (const QString falla = paradaSinFoco(parada); !falla.isEmpty()) sinFoco << falla;
        QVERIFY2(sinFoco.isEmpty(), qPrintable(sinFoco.join(", ")));
        selector->reject();
        QTRY_VERIFY(!selector);

        // The sermon, with its attachment.
        editor->editar(*item(*store, "i-7"), false);
        QPointer<FormElemento> form = editor->hoja();
        QVERIFY(form);
        for (const char* nombre : {"borrar", "quitarArchivo"}) {
            auto* boton = form->findChild<QPushButton*>(nombre);
            QVERIFY2(boton, nombre);
            QCOMPARE(boton->palette().color(QPalette::ButtonText), Estilo::rojo(form->palette()));
        }
        // Read on their pixels: the framed "Quitar" on its face, the flat one on the sheet.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        asentar();
        vistas = 0;
        tenues = rojoTenue(*form, &vistas);
        QVERIFY2(tenues.isEmpty(), qPrintable(tenues.join(", ")));
        QCOMPARE(vistas, 2);
        form->reject();
    }

    // What a row shows depends on the song lookup, not the kind; people fall back from
    // singers to the person in charge; compact rows show faces only; no minutes below 1.
    void filaSegunSusDatos() {
        auto store = como("m-daniel");
        const Instancia f = fecha(*store);
        ElementoItinerario e = *item(*store, "i-2");
        e.cancionID = QStringLiteral("no-existe");
        e.titulo = QStringLiteral("Canción & perdida");
        e.cantantes = {QStringLiteral("nadie"), QStringLiteral("tampoco")};
        e.responsableID = QStringLiteral("m-lucia");
        e.duracionMin = 0;
        e.archivoRuta = QStringLiteral("x/itinerario/partitura.pdf");
        bool editado = false;
        FilaElemento fila(*store, e, false, [&] { editado = true; });
        QVERIFY(!fila.tieneCancion());
        QCOMPARE(texto(&fila, "titulo"), QStringLiteral("Canción & perdida"));
        QCOMPARE(texto(&fila, "artista"), QStringLiteral("<none>"));
        QCOMPARE(texto(&fila, "personas"), QStringLiteral("Lucía Herrera"));
        QCOMPARE(texto(&fila, "minutos"), QStringLiteral("<none>"));
        QCOMPARE(fila.findChild<BotonArchivo*>()->nombre(), QStringLiteral("Archivo"));
        fila.pulsar();
        QVERIFY(editado);
        QVERIFY(store->ruta(*store->seccion()).isEmpty());

        e.responsableID.reset();
        e.cantantes = {QStringLiteral("m-lucia"), QStringLiteral("nadie"),
                       QStringLiteral("m-sofia")};
        FilaElemento compacta(*store, e, true, {}, true);
        QVERIFY(compacta.findChild<Avatares*>("caras"));
        QCOMPARE(texto(&compacta, "personas"), QStringLiteral("<none>"));
        FilaElemento amplia(*store, e, true, {});
        QCOMPARE(texto(&amplia, "personas"), QStringLiteral("Lucía, Sofía"));
    }

    // A song row opens the song in the item's key (its own key when the item has none), for
    // everybody; it never opens the form.
    void filaDeCancionAbreLaCancion() {
        auto store = como("m-jorge");
        Itinerario editor(*store, fecha(*store));
        mostrar(editor);
        QTest::mouseClick(fila(editor, "i-2"), Qt::LeftButton);
        QCOMPARE(store->ruta(*store->seccion()).last(),
                 Destino::aCancion(QStringLiteral("c-despierta"), QStringLiteral("A")));
        QVERIFY(!editor.hoja());
    }

    // Members below lider read: no "Agregar", no help line, no menus, no drag and drop, and a
    // click on a section or an item opens nothing.
    void soloLectura_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("dirige");
        QTest::newRow("admin") << "m-daniel" << true;
        QTest::newRow("líder") << "m-marcos" << true;
        QTest::newRow("colaborador") << "m-jorge" << false;
        QTest::newRow("sin miembro") << "nadie" << false;
    }
    void soloLectura() {
        QFETCH(QString, yo);
        QFETCH(bool, dirige);
        auto store = como(yo);
        QWidget ventana;
        auto* editor = new Itinerario(*store, fecha(*store), &ventana);
        mostrar(ventana);
        QCOMPARE(editor->findChild<QToolButton*>("agregar")->isVisible(), dirige);
        QCOMPARE(editor->findChild<QLabel*>("ayuda")->isVisible(), dirige);
        for (const char* id : {"i-1", "i-5"}) {
            Arrastrable* f = fila(*editor, id);
            QCOMPARE(f->arrastrable(), dirige);
            QCOMPARE(f->acceptDrops(), dirige);
            QTest::mouseClick(f, Qt::LeftButton);
            QCOMPARE(bool(editor->hoja()), dirige);
            if (editor->hoja()) editor->hoja()->reject();
            asentar();
        }
        std::unique_ptr<QMenu> menu(editor->menuPara("i-5", false));
        QCOMPARE(bool(menu), dirige);
    }

    // Items whose parent is no section of the date are not shown but still counted.
    void huerfanosCuentan() {
        auto store = como("m-daniel");
        const Instancia f = fecha(*store);
        ElementoItinerario huerfano =
            nuevoElemento(*store, Tipo::cancion, f, QStringLiteral("i-5"));
        huerfano.cancionID = QStringLiteral("c-gracia");
        huerfano.duracionMin = 10;
        ElementoItinerario sinPadre =
            nuevoElemento(*store, Tipo::otro, f, QStringLiteral("no-hay"));
        sinPadre.titulo = QStringLiteral("Perdido");
        guardar(*store, QList{huerfano, sinPadre});
        Itinerario editor(*store, f);
        mostrar(editor);
        QCOMPARE(editor.textoResumen(), QStringLiteral("5 canciones · 78 min"));
        QCOMPARE(editor.filas().size(), 9);
        QVERIFY(!fila(editor, huerfano.id) && !fila(editor, sinPadre.id));
    }

    // The context menu: "Subir"/"Bajar" enabled as the store allows at build time, the
    // section submenu with five kinds, and the actions act on the item found again by id.
    void menuContextual() {
        auto store = como("m-daniel");
        Itinerario editor(*store, fecha(*store));
        mostrarActiva(editor);
        struct Caso {
            const char* id;
            bool seccion;
            bool subir;
            bool bajar;
        };
        for (const Caso& c : {Caso{"i-1", true, false, true}, Caso{"i-2", false, false, true},
                              Caso{"i-4", false, true, false}, Caso{"i-9", false, true, false}}) {
            std::unique_ptr<QMenu> menu(editor.menuPara(c.id, c.seccion));
            QVERIFY(menu);
            QCOMPARE(accion(*menu, "subir")->isEnabled(), c.subir);
            QCOMPARE(accion(*menu, "bajar")->isEnabled(), c.bajar);
            QCOMPARE(accion(*menu, "borrar")->text(),
                     c.seccion ? QStringLiteral("Borrar sección") : QStringLiteral("Quitar"));
            QCOMPARE(bool(accion(*menu, "agregarASeccion")), c.seccion);
        }
        std::unique_ptr<QMenu> menu(editor.menuPara("i-1", true));
        QMenu* sub = accion(*menu, "agregarASeccion")->menu();
        QStringList tipos;
        for (QAction* a : sub->actions())
            tipos << a->text();
        QCOMPARE(tipos, (QStringList{"Canción", "Mensaje", "Oración", "Anuncio", "Otro"}));
        accion(*sub, "mensaje")->trigger();
        QVERIFY(editor.hoja());
        QCOMPARE(editor.hoja()->elemento().padreID, std::optional<QString>("i-1"));
        QVERIFY(editor.hoja()->nuevo());
        editor.hoja()->reject();
        asentar();

        // A section moves with its contents among the top-level entries.
        accion(*menu, "bajar")->trigger();
        asentar();
        QCOMPARE(ids(editor),
                 (QStringList{"i-5", "i-1", "i-2", "i-3", "i-4", "i-6", "i-7", "i-8", "i-9"}));
        // A section goes with its items, at once.
        std::unique_ptr<QMenu> palabra(editor.menuPara("i-6", true));
        accion(*palabra, "borrar")->trigger();
        asentar();
        QCOMPARE(ids(editor), (QStringList{"i-5", "i-1", "i-2", "i-3", "i-4", "i-9"}));
        QVERIFY(!item(*store, "i-7") && !item(*store, "i-8"));
        // Alt+Down on the focused row moves it too, and the focus stays on it.
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        Arrastrable* anuncio = fila(editor, "i-2");
        anuncio->setFocus();
        QTest::keyClick(anuncio, Qt::Key_Down, Qt::AltModifier);
        asentar();
        QCOMPARE(ids(editor), (QStringList{"i-5", "i-1", "i-3", "i-2", "i-4", "i-9"}));
        QVERIFY(fila(editor, "i-2")->hasFocus());
        // Enter opens the focused row's form.
        QTest::keyClick(fila(editor, "i-2"), Qt::Key_Return);
        QVERIFY(!editor.hoja()); // a song row opens its song instead
        fila(editor, "i-5")->setFocus();
        QTest::keyClick(fila(editor, "i-5"), Qt::Key_Return);
        QVERIFY(editor.hoja());
        QCOMPARE(editor.hoja()->elemento().id, QStringLiteral("i-5"));
        editor.hoja()->reject();
    }

    // Drops: empty text or the row's own id are refused; anything else goes to the store,
    // which ignores what it does not know. Dropping on a section puts the item first in it.
    void soltar() {
        auto store = como("m-daniel");
        Itinerario editor(*store, fecha(*store));
        mostrar(editor);
        const QList<ElementoItinerario> antes = store->datos().itinerario;
        QVERIFY(!fila(editor, "i-1")->soltar(QString()));
        QVERIFY(!fila(editor, "i-1")->soltar("i-1"));
        QVERIFY(fila(editor, "i-1")->soltar("algo de otra aplicación"));
        QCOMPARE(store->datos().itinerario, antes);

        QVERIFY(fila(editor, "i-1")->soltar("i-9"));
        asentar();
        QCOMPARE(ids(editor),
                 (QStringList{"i-1", "i-9", "i-2", "i-3", "i-4", "i-5", "i-6", "i-7", "i-8"}));

        // The same through the platform's events, with the highlight while hovering.
        Arrastrable* destino = fila(editor, "i-8");
        QMimeData datos;
        datos.setText(QStringLiteral("i-5"));
        QDragEnterEvent entra(QPoint(5, 5), Qt::MoveAction, &datos, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(destino, &entra);
        QVERIFY(entra.isAccepted());
        QVERIFY(destino->encima());
        QDropEvent suelta(QPointF(5, 5), Qt::MoveAction, &datos, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(destino, &suelta);
        QVERIFY(suelta.isAccepted());
        QVERIFY(!destino->encima());
        asentar();
        QCOMPARE(item(*store, "i-5")->padreID, std::optional<QString>("i-6"));
        QCOMPARE(ids(editor),
                 (QStringList{"i-1", "i-9", "i-2", "i-3", "i-4", "i-6", "i-7", "i-8", "i-5"}));
    }

    // A press that moves past the drag distance starts a drag offering the id, and no click
    // follows; while the drag runs the rows are not rebuilt (its source must live), and its
    // end brings the new order.
    void arrastrarSinReconstruir() {
        auto store = como("m-daniel");
        Itinerario editor(*store, fecha(*store));
        mostrar(editor);
        // The same date in another window holds its rows too.
        Itinerario otro(*store, fecha(*store));
        mostrar(otro);
        const QStringList antes = ids(editor);
        QPointer<Arrastrable> origen = fila(editor, "i-9");
        QString ofrecido;
        bool propio = false;
        bool vivo = false;
        QStringList durante;
        Arrastrable::setArrastre([&](QDrag& d) {
            ofrecido = d.mimeData()->text();
            propio = d.mimeData()->hasFormat(Arrastrable::tipoMime());
            // Dropped on the first section, and the loop keeps turning meanwhile.
            fila(editor, "i-1")->soltar(ofrecido);
            asentar();
            vivo = bool(origen);
            durante = ids(editor) + ids(otro);
            return Qt::MoveAction;
        });
        const QPoint inicio(20, 10);
        QTest::mousePress(origen, Qt::LeftButton, {}, inicio);
        QTest::mouseMove(origen, inicio + QPoint(0, 2 * QApplication::startDragDistance()));
        if (origen) QTest::mouseRelease(origen, Qt::LeftButton, {}, inicio);
        Arrastrable::setArrastre({});
        QCOMPARE(ofrecido, QStringLiteral("i-9"));
        QVERIFY(propio);
        QVERIFY(vivo);
        QCOMPARE(durante, antes + antes);
        asentar();
        const QStringList despues{"i-1", "i-9", "i-2", "i-3", "i-4", "i-5", "i-6", "i-7", "i-8"};
        QCOMPARE(ids(editor), despues);
        QCOMPARE(ids(otro), despues);
        // The press did not become a click: the song was not opened.
        QVERIFY(store->ruta(*store->seccion()).isEmpty());
    }

    // "Agregar" offers the six kinds; a new item is stored only by its form's save.
    void agregarYCancelar() {
        auto store = como("m-daniel");
        Itinerario editor(*store, fecha(*store));
        mostrar(editor);
        QMenu* menu = editor.findChild<QToolButton*>("agregar")->menu();
        QStringList tipos;
        for (QAction* a : menu->actions())
            tipos << a->text();
        QCOMPARE(tipos,
                 (QStringList{"Sección", "Canción", "Mensaje", "Oración", "Anuncio", "Otro"}));
        accion(*menu, "seccion")->trigger();
        QPointer<FormElemento> hoja = editor.hoja();
        QVERIFY(hoja && hoja->nuevo());
        QCOMPARE(hoja->titulo(), QStringLiteral("Agregar sección"));
        QCOMPARE(hoja->elemento().orden, 10.0);
        hoja->reject();
        QTRY_VERIFY(!hoja);
        QCOMPARE(store->datos().itinerario.size(), 9);

        accion(*menu, "seccion")->trigger();
        hoja = editor.hoja();
        QTest::keyClicks(hoja->findChild<CampoTexto*>("titulo")->campo(), "Cierre");
        QTest::mouseClick(hoja->botonGuardar(), Qt::LeftButton);
        QTRY_VERIFY(!hoja);
        asentar();
        QCOMPARE(ids(editor).last(), store->datos().itinerario.last().id);
        QCOMPARE(store->datos().itinerario.last().titulo, QStringLiteral("Cierre"));
    }

    // By keyboard: Return on a focused "Agregar" opens its menu on its first kind, a Down and
    // Return there opens the song's sheet; closed, the sheet gives the focus back to "Agregar".
    void agregarConTeclado() {
        auto store = como("m-daniel");
        Itinerario editor(*store, fecha(*store));
        mostrarActiva(editor);
        auto* agregar = editor.findChild<QToolButton*>("agregar");
        agregar->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(agregar->hasFocus());
        QString resaltada;
        alAbrirseMenu([&](QMenu* menu) {
            if (QAction* a = menu->activeAction()) resaltada = a->objectName();
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::keyClick(agregar, Qt::Key_Return);
        QCOMPARE(resaltada, QStringLiteral("seccion"));
        QPointer<FormElemento> hoja = editor.hoja();
        QVERIFY(hoja);
        QCOMPARE(hoja->titulo(), QStringLiteral("Agregar canción"));
        QVERIFY(QTest::qWaitForWindowActive(hoja));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!hoja);
        editor.activateWindow(); // as a window manager does
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        QTRY_COMPARE(QApplication::focusWidget(), agregar);
    }

    // An empty date offers the latest earlier date's order to those who direct; the copy
    // lands at once.
    void copiarFechaAnterior() {
        auto store = como("m-daniel");
        const Instancia segunda = fecha(*store, 1);
        Itinerario editor(*store, segunda);
        mostrar(editor);
        QCOMPARE(editor.textoResumen(), QStringLiteral("0 canciones"));
        QVERIFY(editor.findChild<QWidget*>("vacio")->isVisible());
        QVERIFY(!editor.findChild<QWidget*>("caja")->isVisible());
        QVERIFY(!editor.findChild<QLabel*>("ayuda")->isVisible());
        auto* copiar = editor.findChild<QPushButton*>("copiar");
        QVERIFY(copiar->isVisible());
        const QDate primera = fecha(*store).fecha.toTimeZone(prueba.zona()).date();
        QCOMPARE(copiar->text(), QStringLiteral("Copiar el del %1 de %2")
                                     .arg(primera.day())
                                     .arg(QLocale(QLocale::Spanish, QLocale::Mexico)
                                              .monthName(primera.month())
                                              .toLower()));
        QTest::mouseClick(copiar, Qt::LeftButton);
        asentar();
        QCOMPARE(editor.filas().size(), 9);
        QCOMPARE(editor.textoResumen(), QStringLiteral("4 canciones · 68 min"));
        QVERIFY(!editor.findChild<QWidget*>("vacio")->isVisible());

        // Not for readers, and not without an earlier order.
        auto lector = como("m-jorge");
        Itinerario vacio(*lector, fecha(*lector, 1));
        mostrar(vacio);
        QVERIFY(!vacio.findChild<QPushButton*>("copiar")->isVisible());
        Itinerario primeraFecha(
            *store, Instancia(*evento(*store, "ev-junta"), evento(*store, "ev-junta")->inicio));
        mostrar(primeraFecha);
        QVERIFY(!primeraFecha.findChild<QPushButton*>("copiar")->isVisible());
    }

    // The start-up request "elemento" opens the date's first song and is used up; a date
    // without songs leaves it for later.
    void hojaInicial() {
        auto store = como("m-daniel");
        store->setHojaInicial(QStringLiteral("elemento"));
        QWidget vacia;
        auto* sinCanciones = new Itinerario(*store, fecha(*store, 1), &vacia);
        mostrar(vacia);
        QVERIFY(!sinCanciones->hoja());
        QCOMPARE(store->hojaInicial(), std::optional<QString>("elemento"));
        QWidget ventana;
        auto* editor = new Itinerario(*store, fecha(*store), &ventana);
        mostrar(ventana);
        QVERIFY(editor->hoja());
        QCOMPARE(editor->hoja()->elemento().id, QStringLiteral("i-2"));
        QVERIFY(!editor->hoja()->nuevo());
        QCOMPARE(store->hojaInicial(), std::nullopt);
    }
};

QTEST_MAIN(PruebaItinerario)
#include "tst_itinerario.moc"
