// The keyboard as every screen shares it: a search over its results, Return and typing on a
// focused button, menus opened by key, and where the focus goes when what held it goes away
// (a dialog closing, a row rebuilt, a button disabled by its own action, a click).

#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/FlowLayout.h"
#include "MusicUI/componentes/FocoDeVuelta.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/componentes/ResultadosDeBusqueda.h"
#include "MusicUI/componentes/TeclasEnBotones.h"
#include "Pantallas.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString foco() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(nadie)");
}

// A section's page, as the window stacks them.
class PaginaPrueba : public Pagina {
public:
    explicit PaginaPrueba(QWidget* padre)
        : Pagina(padre) {
        setObjectName(QStringLiteral("pagina"));
    }
    QString titulo() const override { return QStringLiteral("Prueba"); }
};

// A window showing a page whose content, laid out in `columna`, scrolls in `area`.
struct PaginaDesplazable {
    QWidget ventana;
    QWidget* contenido = new QWidget;
    QVBoxLayout* columna = new QVBoxLayout(contenido);
    QScrollArea* area = nullptr;

    // A row that acts on a press, 40 px high, with a control that acts at one key at its top.
    FilaPulsable* agregarFila(int i) {
        auto* fila = new FilaPulsable(contenido);
        fila->setObjectName(QStringLiteral("fila%1").arg(i));
        fila->setAlPulsar([] {});
        fila->setMinimumHeight(40);
        auto* quitar = new QToolButton(fila);
        quitar->setObjectName(QStringLiteral("quitar%1").arg(i));
        setActuaConUnaTecla(quitar);
        (new QHBoxLayout(fila))->addWidget(quitar, 0, Qt::AlignRight | Qt::AlignTop);
        columna->addWidget(fila);
        return fila;
    }

    // Shows the window, active, at 400 × 300, once the content is laid out.
    void mostrar() {
        auto* pagina = new PaginaPrueba(&ventana);
        (new QVBoxLayout(&ventana))->addWidget(pagina);
        area = areaDesplazable(new MargenPagina(contenido, 400), pagina);
        (new QVBoxLayout(pagina))->addWidget(area);
        mostrarActiva(ventana);
        ventana.resize(400, 300);
        asentar();
    }
};

} // namespace

class PruebaTeclado : public QObject {
    Q_OBJECT

private slots:
    // A search whose results are rebuilt at each keystroke, rows of either kind: Down or Tab
    // reaches them, the arrows move among them and back to the search, Return picks, Tab from
    // the last goes on past them, Shift+Tab comes back.
    void busquedaYResultados_data() {
        QTest::addColumn<bool>("eleccion");
        QTest::addColumn<int>("bajar");
        QTest::newRow("filas pulsables, abajo") << false << int(Qt::Key_Down);
        QTest::newRow("filas pulsables, tab") << false << int(Qt::Key_Tab);
        QTest::newRow("filas de elección, abajo") << true << int(Qt::Key_Down);
        QTest::newRow("filas de elección, tab") << true << int(Qt::Key_Tab);
    }
    void busquedaYResultados() {
        QFETCH(bool, eleccion);
        QFETCH(int, bajar);
        QWidget ventana;
        auto* columna = new QVBoxLayout(&ventana);
        auto* buscar = new QLineEdit(&ventana);
        buscar->setObjectName("buscar");
        columna->addWidget(buscar);
        auto* resultados = new QWidget(&ventana);
        auto* filas = new QVBoxLayout(resultados);
        columna->addWidget(resultados);
        auto* despues = new QPushButton("Después", &ventana);
        despues->setObjectName("despues");
        columna->addWidget(despues);
        enlazarResultados(buscar, resultados);
        QStringList elegidos;
        const auto llenar = [&] {
            while (QLayoutItem* item = filas->takeAt(0)) {
                item->widget()->hide();
                item->widget()->deleteLater();
                delete item;
            }
            for (const QString& nombre : {QStringLiteral("uno"), QStringLiteral("dos")}) {
                const QString texto = nombre + QLatin1Char('-') + buscar->text();
                const auto accion = [&elegidos, texto] { elegidos << texto; };
                QWidget* fila = nullptr;
                if (eleccion) {
                    fila = new FilaEleccion(false, accion, texto);
                } else {
                    auto* pulsable = new FilaPulsable;
                    pulsable->setAlPulsar(accion);
                    fila = pulsable;
                }
                fila->setObjectName(nombre);
                filas->addWidget(fila);
            }
        };
        QObject::connect(buscar, &QLineEdit::textEdited, &ventana, llenar);
        llenar();
        mostrarActiva(ventana);
        buscar->setFocus();
        QTest::keyClicks(buscar, "ab");
        asentar();

        QTest::keyClick(buscar, Qt::Key(bajar));
        QCOMPARE(foco(), QStringLiteral("uno"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(foco(), QStringLiteral("dos"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(foco(), QStringLiteral("despues"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(foco(), QStringLiteral("dos"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(foco(), QStringLiteral("uno"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(foco(), QStringLiteral("buscar"));
        QTest::keyClick(buscar, Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(elegidos, QStringList{"dos-ab"});
    }

    // A result picked from a search's column goes with the column, emptied by the pick: the
    // focus goes back to the search, not to the stop after the results.
    void resultadoElegidoVuelveALaBusqueda() {
        QWidget ventana;
        auto* columna = new QVBoxLayout(&ventana);
        auto* buscar = new QLineEdit(&ventana);
        buscar->setObjectName("buscar");
        columna->addWidget(buscar);
        auto* resultados = new QWidget(&ventana);
        auto* filas = new QVBoxLayout(resultados);
        columna->addWidget(resultados);
        auto* despues = new QPushButton("Después", &ventana);
        despues->setObjectName("despues");
        columna->addWidget(despues);
        enlazarResultados(buscar, resultados);
        for (const QString& nombre : {QStringLiteral("uno"), QStringLiteral("dos")}) {
            auto* fila = new FilaPulsable(resultados);
            fila->setObjectName(nombre);
            fila->setMinimumHeight(30);
            // Emptied from the last row up: the row before the picked one is still there when
            // the picked one goes.
            fila->setAlPulsar([filas] {
                QTimer::singleShot(0, [filas] {
                    while (QLayoutItem* item = filas->takeAt(filas->count() - 1)) {
                        item->widget()->hide();
                        item->widget()->deleteLater();
                        delete item;
                    }
                });
            });
            filas->addWidget(fila);
        }
        mostrarActiva(ventana);
        QWidget* dos = resultados->findChild<QWidget*>("dos");
        dos->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(dos->hasFocus());
        QTest::keyClick(dos, Qt::Key_Return);
        asentar();
        QTRY_VERIFY(resultados->findChildren<FilaPulsable*>().isEmpty());
        QTRY_COMPARE(foco(), QStringLiteral("buscar"));
    }

    // Return and Enter press the focused button as Space does, outside a dialog and in one
    // (there a focused "Cancelar" cancels, not the default button); a check box keeps Return
    // for its dialog.
    void introPulsa_data() {
        QTest::addColumn<QString>("clase");
        QTest::addColumn<int>("tecla");
        QTest::addColumn<bool>("enDialogo");
        QTest::addColumn<int>("pulsado");
        QTest::addColumn<int>("porOmision");
        QTest::newRow("botón, Return") << "QPushButton" << int(Qt::Key_Return) << false << 1 << 0;
        QTest::newRow("botón, Enter") << "QPushButton" << int(Qt::Key_Enter) << false << 1 << 0;
        QTest::newRow("herramienta, Return")
            << "QToolButton" << int(Qt::Key_Return) << false << 1 << 0;
        QTest::newRow("Cancelar en diálogo")
            << "QPushButton" << int(Qt::Key_Return) << true << 1 << 0;
        QTest::newRow("casilla en diálogo") << "QCheckBox" << int(Qt::Key_Return) << true << 0 << 1;
    }
    void introPulsa() {
        QFETCH(QString, clase);
        QFETCH(int, tecla);
        QFETCH(bool, enDialogo);
        QFETCH(int, pulsado);
        QFETCH(int, porOmision);
        QWidget ventana;
        QDialog dialogo(&ventana);
        QWidget* dueno = enDialogo ? static_cast<QWidget*>(&dialogo) : &ventana;
        auto* columna = new QVBoxLayout(dueno);
        QAbstractButton* boton = nullptr;
        if (clase == "QToolButton")
            boton = new QToolButton(dueno);
        else if (clase == "QCheckBox")
            boton = new QCheckBox(dueno);
        else
            boton = new QPushButton(dueno);
        boton->setText("Cancelar");
        boton->setFocusPolicy(Qt::StrongFocus);
        if (auto* p = qobject_cast<QPushButton*>(boton)) p->setAutoDefault(false);
        auto* guardar = new QPushButton("Guardar", dueno);
        guardar->setDefault(true);
        columna->addWidget(boton);
        columna->addWidget(guardar);
        int pulsaciones = 0;
        int guardados = 0;
        connect(boton, &QAbstractButton::clicked, this, [&] { ++pulsaciones; });
        connect(guardar, &QAbstractButton::clicked, this, [&] { ++guardados; });
        if (enDialogo) {
            mostrarActiva(ventana);
            dialogo.open();
            QVERIFY(QTest::qWaitForWindowActive(&dialogo));
        } else {
            mostrarActiva(ventana);
        }
        boton->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(boton->hasFocus());
        QTest::keyClick(boton, Qt::Key(tecla),
                        tecla == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(pulsaciones, pulsado);
        QCOMPARE(guardados, porOmision);
    }

    // A button's menu opened by Return, Enter or Space shows with its first entry highlighted
    // (a separator and a disabled entry passed over), so Return then chooses it.
    void menuPorTeclado_data() {
        QTest::addColumn<QString>("clase");
        QTest::addColumn<int>("tecla");
        QTest::newRow("herramienta, Return") << "QToolButton" << int(Qt::Key_Return);
        QTest::newRow("herramienta, espacio") << "QToolButton" << int(Qt::Key_Space);
        QTest::newRow("botón, Enter") << "QPushButton" << int(Qt::Key_Enter);
    }
    void menuPorTeclado() {
        QFETCH(QString, clase);
        QFETCH(int, tecla);
        QWidget ventana;
        auto* columna = new QVBoxLayout(&ventana);
        auto* menu = new QMenu(&ventana);
        menu->addSeparator();
        menu->addAction("Apagada")->setEnabled(false);
        QAction* primera = menu->addAction("Canción");
        menu->addAction("Sección");
        QAbstractButton* boton = nullptr;
        if (clase == "QToolButton") {
            auto* t = new QToolButton(&ventana);
            t->setPopupMode(QToolButton::InstantPopup);
            t->setMenu(menu);
            boton = t;
        } else {
            auto* p = new QPushButton(&ventana);
            p->setMenu(menu);
            boton = p;
        }
        boton->setText("Agregar");
        columna->addWidget(boton);
        int elegidas = 0;
        connect(primera, &QAction::triggered, this, [&] { ++elegidas; });
        mostrarActiva(ventana);
        boton->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(boton->hasFocus());
        QAction* resaltada = nullptr;
        alAbrirseMenu([&](QMenu* abierto) {
            resaltada = abierto->activeAction();
            QTest::keyClick(abierto, Qt::Key_Return);
        });
        QTest::keyClick(boton, Qt::Key(tecla),
                        tecla == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(resaltada, primera);
        QCOMPARE(elegidas, 1);
    }

    // A held key types on where it types, and acts once where it acts, whether or not Qt marks
    // its repeats: a space repeats in a text field and a line break in a field of several lines,
    // while a held Return in a single-line field presses its dialog's default button once, a
    // held Space presses a button once, and a held Return on a button with a menu opens it once.
    void teclaSostenida_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("tecla");
        QTest::addColumn<bool>("marcadas");
        QTest::addColumn<int>("esperado");
        for (const bool marcadas : {true, false}) {
            const char* como = marcadas ? "marcadas" : "sin marcar";
            QTest::addRow("espacio en un campo, %s", como)
                << "campo" << int(Qt::Key_Space) << marcadas << 7;
            QTest::addRow("Return en varias líneas, %s", como)
                << "lineas" << int(Qt::Key_Return) << marcadas << 7;
            QTest::addRow("Return en un campo de diálogo, %s", como)
                << "dialogo" << int(Qt::Key_Return) << marcadas << 1;
            QTest::addRow("espacio en un botón, %s", como)
                << "boton" << int(Qt::Key_Space) << marcadas << 1;
            QTest::addRow("Return en un botón con menú, %s", como)
                << "menu" << int(Qt::Key_Return) << marcadas << 1;
        }
    }
    void teclaSostenida() {
        QFETCH(QString, caso);
        QFETCH(int, tecla);
        QFETCH(bool, marcadas);
        QFETCH(int, esperado);
        QWidget ventana;
        QDialog dialogo(&ventana);
        auto* columna = new QVBoxLayout(&dialogo);
        auto* campo = new QLineEdit(&dialogo);
        auto* lineas = new QPlainTextEdit(&dialogo);
        auto* menu = new QMenu(&dialogo);
        menu->addAction("Canción");
        auto* agregar = new QToolButton(&dialogo);
        agregar->setPopupMode(QToolButton::InstantPopup);
        agregar->setMenu(menu);
        auto* guardar = new QPushButton("Guardar", &dialogo);
        guardar->setDefault(true);
        for (QWidget* w : std::initializer_list<QWidget*>{campo, lineas, agregar, guardar})
            columna->addWidget(w);
        int guardados = 0;
        connect(guardar, &QPushButton::clicked, this, [&] { ++guardados; });
        mostrarActiva(ventana);
        dialogo.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialogo));
        QWidget* foco = caso == "lineas"  ? static_cast<QWidget*>(lineas)
                        : caso == "menu"  ? static_cast<QWidget*>(agregar)
                        : caso == "boton" ? static_cast<QWidget*>(guardar)
                                          : static_cast<QWidget*>(campo);
        foco->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(foco->hasFocus());
        int menus = 0;
        sostener(tecla, 6, marcadas, &menus);
        if (caso == "campo") QCOMPARE(campo->text().size(), esperado);
        if (caso == "lineas") QCOMPARE(lineas->toPlainText().count(QLatin1Char('\n')), esperado);
        if (caso == "dialogo" || caso == "boton") QCOMPARE(guardados, esperado);
        if (caso == "menu") QCOMPARE(menus, esperado);
    }

    // A row's context menu opened with the Menu key shows its first entry highlighted too.
    void menuContextualPorTeclado() {
        QWidget ventana;
        auto* fila = new FilaPulsable(&ventana);
        fila->setMinimumSize(200, 40);
        (new QVBoxLayout(&ventana))->addWidget(fila);
        fila->setAlPulsar([] {});
        fila->setMenu([](QMenu& menu) {
            menu.addAction("Editar")->setObjectName("editar");
            menu.addAction("Quitar");
        });
        mostrarActiva(ventana);
        fila->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(fila->hasFocus());
        QString resaltada = QStringLiteral("(ninguna)");
        bool abierto = false;
        alAbrirseMenu([&](QMenu* menu) {
            abierto = true;
            if (QAction* a = menu->activeAction()) resaltada = a->objectName();
        });
        QTest::keyClick(fila, Qt::Key_Menu);
        QTRY_VERIFY(abierto);
        QCOMPARE(resaltada, QStringLiteral("editar"));
    }

    // Letters typed on a focused button never press it: a Space between typed words is typing;
    // a Space after Tab, or after a pause, presses.
    void escribirNoPulsa() {
        QWidget ventana;
        auto* columna = new QVBoxLayout(&ventana);
        auto* antes = new QLineEdit(&ventana);
        auto* mas = new QToolButton(&ventana);
        mas->setText("+");
        columna->addWidget(antes);
        columna->addWidget(mas);
        int pulsaciones = 0;
        connect(mas, &QAbstractButton::clicked, this, [&] { ++pulsaciones; });
        mostrarActiva(ventana);
        mas->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(mas->hasFocus());
        QTest::keyClicks(mas, "Culto de Navidad");
        QCOMPARE(pulsaciones, 0);
        QTest::keyClick(mas, Qt::Key_Space);
        QCOMPARE(pulsaciones, 0);
        // A pause well past the typing: the Space is a press again.
        QTest::qWait(int(kEscribiendo.count()) * 3 / 2);
        QTest::keyClick(mas, Qt::Key_Space);
        QCOMPARE(pulsaciones, 1);
        // Straight after reaching it by Tab.
        antes->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(antes, "a");
        QTest::keyClick(antes, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), mas);
        QTest::keyClick(mas, Qt::Key_Space);
        QCOMPARE(pulsaciones, 2);
    }

    // A dialog gives the focus back to what opened it (the user's own place, even on a control
    // that acts at one key); when that went with its page's rebuild, to its new copy; when no
    // copy is left, to its nearest neighbour on the page, never to the window's first stop (the
    // sidebar's first row before the page).
    void dialogoDevuelveElFoco_data() {
        QTest::addColumn<QString>("tras");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("sigue") << "nada"
                               << "abrir";
        QTest::newRow("sigue, actúa con una tecla") << "nada, actúa"
                                                    << "abrir";
        QTest::newRow("reconstruido") << "reconstruir"
                                      << "abrir";
        QTest::newRow("quitado") << "quitar"
                                 << "primero";
    }
    void dialogoDevuelveElFoco() {
        QFETCH(QString, tras);
        QFETCH(QString, esperado);
        QWidget ventana;
        auto* fila = new QHBoxLayout(&ventana);
        auto* barra = new QPushButton("Inicio", &ventana);
        barra->setObjectName("inicio");
        fila->addWidget(barra);
        auto* pagina = new PaginaPrueba(&ventana);
        fila->addWidget(pagina);
        auto* columna = new QVBoxLayout(pagina);
        auto* primero = new QPushButton("Primero", pagina);
        primero->setObjectName("primero");
        columna->addWidget(primero);
        auto* caja = new QWidget(pagina);
        columna->addWidget(caja);
        auto* enCaja = new QVBoxLayout(caja);
        QPointer<QPushButton> abrir;
        const auto construir = [&](bool conBoton) {
            if (abrir) {
                abrir->hide();
                abrir->deleteLater();
            }
            if (!conBoton) return;
            abrir = new QPushButton("Editar", caja);
            abrir->setObjectName("abrir");
            if (tras == "nada, actúa") setActuaConUnaTecla(abrir);
            enCaja->addWidget(abrir);
        };
        construir(true);
        mostrarActiva(ventana);
        abrir->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(abrir->hasFocus());
        auto* dialogo = new QDialog(&ventana);
        dialogo->setAttribute(Qt::WA_DeleteOnClose);
        auto* campo = new QLineEdit(dialogo);
        (new QVBoxLayout(dialogo))->addWidget(campo);
        dialogo->open();
        QVERIFY(QTest::qWaitForWindowActive(dialogo));
        campo->setFocus();
        // As a save does: the page rebuilt on a queued refresh, once the dialog has closed.
        dialogo->accept();
        if (!tras.startsWith(QLatin1String("nada")))
            QTimer::singleShot(0, &ventana, [&, tras] { construir(tras == "reconstruir"); });
        // Offscreen, no window manager activates the window again: done as one would.
        ventana.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        asentar();
        QTRY_COMPARE(foco(), esperado);
    }

    // A focused row's button that goes with its row (a request approved, a list rebuilt): the
    // focus stays on the page, on the same button of the row that takes its place, not on the
    // next stop of the Tab order (a settings check box).
    void filaQuitadaNoSaltaAOtroCampo() {
        QWidget ventana;
        (new QVBoxLayout(&ventana))->addWidget(new PaginaPrueba(&ventana));
        auto* pagina = ventana.findChild<PaginaPrueba*>();
        auto* columna = new QVBoxLayout(pagina);
        auto* lista = new QWidget(pagina);
        auto* filas = new QVBoxLayout(lista);
        columna->addWidget(lista);
        auto* avisos = new QCheckBox("Avisos por correo", pagina);
        avisos->setObjectName("avisos");
        columna->addWidget(avisos);
        QList<QPointer<QPushButton>> botones;
        int quedan = 2;
        std::function<void()> llenar = [&] {
            for (const QPointer<QPushButton>& b : std::as_const(botones))
                if (b) {
                    b->hide();
                    b->deleteLater();
                }
            botones.clear();
            for (int i = 0; i < quedan; ++i) {
                auto* b = new QPushButton(QStringLiteral("Aprobar %1").arg(i), lista);
                b->setObjectName("aprobar");
                filas->addWidget(b);
                connect(b, &QPushButton::clicked, &ventana, [&] {
                    --quedan;
                    QTimer::singleShot(0, &ventana, llenar);
                });
                botones << b;
            }
        };
        llenar();
        mostrarActiva(ventana);
        botones.first()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(botones.first(), Qt::Key_Space);
        asentar();
        QTRY_VERIFY(botones.first() && botones.first()->hasFocus());
        QVERIFY(!avisos->hasFocus());
        // The last one: no copy left, and the only neighbour is a check box one Space would
        // change: the page.
        QTest::keyClick(botones.first(), Qt::Key_Space);
        asentar();
        QTRY_VERIFY(botones.isEmpty());
        QTRY_COMPARE(foco(), QStringLiteral("pagina"));
    }

    // A control that acts at one key (a remove mark, a request's "Rechazar", an arrow that
    // leaves the page) is never where the focus goes by itself: not as the copy of the one
    // pressed in the row that takes its place, not as a neighbour of a control gone, not as a
    // page's first stop, not as the place a page comes back to. The user still Tabs to it.
    void actuaNoRecibeElFocoSolo_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("copia en la fila siguiente") << "copia"
                                                    << "fila";
        QTest::newRow("vecino del que se fue") << "vecino"
                                               << "otro";
        QTest::newRow("primera parada de la página") << "primera"
                                                     << "titulo";
        QTest::newRow("lugar al volver a la página") << "volver"
                                                     << "campo";
    }
    void actuaNoRecibeElFocoSolo() {
        QFETCH(QString, caso);
        QFETCH(QString, esperado);
        QWidget ventana;
        auto* columna = new QHBoxLayout(&ventana);
        // The window's first stop, outside the page, as the sidebar is.
        auto* barra = new QPushButton("Inicio", &ventana);
        barra->setObjectName("barra");
        columna->addWidget(barra, 0, Qt::AlignTop);
        auto* pagina = new PaginaPrueba(&ventana);
        columna->addWidget(pagina, 1);
        auto* enPagina = new QVBoxLayout(pagina);
        // The acting control first in reading order, at the top right, as a date's arrows are.
        auto* arriba = new QHBoxLayout;
        enPagina->addLayout(arriba);
        // Far from the controls at the top right: the page's first stop in reading order.
        auto* titulo = new QPushButton("Título", pagina);
        titulo->setObjectName("titulo");
        arriba->addWidget(titulo);
        auto* salir = new QToolButton(pagina);
        salir->setObjectName("salir");
        setActuaConUnaTecla(salir);
        auto* editar = new QPushButton("Editar", pagina);
        editar->setObjectName("editar");
        arriba->addStretch(1);
        arriba->addWidget(salir);
        arriba->addWidget(editar);
        auto* campo = new QLineEdit(pagina);
        campo->setObjectName("campo");
        enPagina->addWidget(campo);
        // Rows of a stop of their own and its remove mark, rebuilt on a queued refresh.
        auto* lista = new QWidget(pagina);
        auto* filas = new QVBoxLayout(lista);
        enPagina->addWidget(lista);
        auto* otro = new QPushButton("Otro", pagina);
        otro->setObjectName("otro");
        enPagina->addWidget(otro);
        enPagina->addStretch(1);
        QList<QPointer<QWidget>> hechas;
        int quedan = 2;
        std::function<void()> llenar = [&] {
            for (const QPointer<QWidget>& f : std::as_const(hechas))
                if (f) {
                    f->hide();
                    f->deleteLater();
                }
            hechas.clear();
            for (int i = 0; i < quedan; ++i) {
                auto* fila = new QWidget(lista);
                auto* enFila = new QHBoxLayout(fila);
                auto* nombre = new QPushButton(QStringLiteral("Persona %1").arg(i), fila);
                nombre->setObjectName("fila");
                auto* quitar = new QToolButton(fila);
                quitar->setObjectName("quitar");
                setActuaConUnaTecla(quitar);
                enFila->addWidget(nombre, 1);
                enFila->addWidget(quitar);
                filas->addWidget(fila);
                connect(quitar, &QToolButton::clicked, &ventana, [&] {
                    --quedan;
                    QTimer::singleShot(0, &ventana, llenar);
                });
                hechas << fila;
            }
        };
        llenar();
        mostrarActiva(ventana);
        if (caso == "primera") {
            // A new window: Qt gives the focus to its first stop; the window to its page.
            QTRY_COMPARE(foco(), QStringLiteral("barra"));
            enfocarPaginaMostrada(&ventana);
        }
        if (caso == "copia") {
            QWidget* quitar = hechas.first()->findChild<QWidget*>("quitar");
            quitar->setFocus(Qt::TabFocusReason);
            QTest::keyClick(quitar, Qt::Key_Space);
            QTRY_COMPARE(hechas.size(), 1);
        } else if (caso == "vecino") {
            // Gone by its own action; the Tab stop before it acts.
            connect(editar, &QPushButton::clicked, editar, &QWidget::hide);
            editar->setFocus(Qt::TabFocusReason);
            QTest::keyClick(editar, Qt::Key_Space);
            QVERIFY(editar->isHidden());
            campo->setEnabled(false);
            for (const QPointer<QWidget>& f : std::as_const(hechas))
                f->setEnabled(false);
        } else if (caso == "volver") {
            // The page left from the acting control (another section shown), then shown again.
            salir->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(salir->hasFocus());
            pagina->hide();
            asentar();
            ventana.setFocus(Qt::OtherFocusReason);
            pagina->show();
        }
        asentar();
        QTRY_COMPARE(foco(), esperado);
        QVERIFY(ventana.testAttribute(Qt::WA_KeyboardFocusChange));
        // Still a Tab stop where the user takes it.
        QVERIFY(paradasDeTab(20).contains(salir));
    }

    // A page switched in whose only stops act at one key (a request's person: "Aprobar" and
    // "Rechazar"), as a stack switches pages: Qt gives the focus to its first stop; it goes to
    // the page instead, where one more Space or Return acts on nothing.
    void paginaSoloDeBotonesQueActuan() {
        QWidget ventana;
        auto* pila = new QStackedWidget(&ventana);
        (new QVBoxLayout(&ventana))->addWidget(pila);
        auto* lista = new PaginaPrueba(pila);
        auto* fila = new QPushButton("Gabriela", lista);
        (new QVBoxLayout(lista))->addWidget(fila);
        auto* persona = new PaginaPrueba(pila);
        persona->setObjectName("persona");
        auto* botones = new QHBoxLayout(persona);
        int actos = 0;
        for (const char* nombre : {"aprobar", "rechazar"}) {
            auto* b = new QPushButton(nombre, persona);
            b->setObjectName(nombre);
            setActuaConUnaTecla(b);
            connect(b, &QPushButton::clicked, this, [&] { ++actos; });
            botones->addWidget(b);
        }
        pila->addWidget(lista);
        pila->addWidget(persona);
        mostrarActiva(ventana);
        fila->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(fila->hasFocus());
        pila->setCurrentWidget(persona);
        asentar();
        QTRY_COMPARE(foco(), QStringLiteral("persona"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(actos, 0);
    }

    // A control gone by its own action: the focus goes to its Tab stop before it, beside it,
    // rather than to a stop nearer by that Tab reaches after it (below, in another row).
    void vecinoAnteriorAntesQueElCercano() {
        QWidget ventana;
        auto* pagina = new PaginaPrueba(&ventana);
        (new QVBoxLayout(&ventana))->addWidget(pagina);
        auto* columna = new QVBoxLayout(pagina);
        columna->setSpacing(2);
        auto* fila = new QHBoxLayout;
        columna->addLayout(fila);
        auto* antes = new QPushButton("Antes", pagina);
        antes->setObjectName("antes");
        auto* irse = new QPushButton("Enviar", pagina);
        irse->setObjectName("irse");
        fila->addWidget(antes);
        fila->addSpacing(300);
        fila->addWidget(irse);
        auto* abajo = new QPushButton("Abajo", pagina);
        abajo->setObjectName("abajo");
        columna->addWidget(abajo, 0, Qt::AlignRight);
        columna->addStretch(1);
        connect(irse, &QPushButton::clicked, irse, &QWidget::hide);
        mostrarActiva(ventana);
        irse->setFocus(Qt::TabFocusReason);
        QTest::keyClick(irse, Qt::Key_Space);
        QVERIFY(irse->isHidden());
        asentar();
        QTRY_COMPARE(foco(), QStringLiteral("antes"));
    }

    // A sheet or alert opens with its first field's ring drawn, however it was opened: without a
    // first Tab, a button there showed no ring at all.
    void dialogoAbreConAnillo() {
        QWidget ventana;
        (new QVBoxLayout(&ventana))->addWidget(new QPushButton("Editar", &ventana));
        mostrarActiva(ventana);
        auto* dialogo = new QDialog(&ventana);
        dialogo->setAttribute(Qt::WA_DeleteOnClose);
        auto* cambiar = new QPushButton("Cambiar", dialogo);
        cambiar->setObjectName("cambiar");
        cambiar->setAutoDefault(false);
        auto* columnaDialogo = new QVBoxLayout(dialogo);
        columnaDialogo->addWidget(cambiar);
        columnaDialogo->addWidget(new QLineEdit(dialogo));
        dialogo->open();
        cambiar->setFocus(Qt::OtherFocusReason);
        QVERIFY(QTest::qWaitForWindowActive(dialogo));
        QTRY_COMPARE(foco(), QStringLiteral("cambiar"));
        QCOMPARE(paradaSinFoco(cambiar), QString());
    }

    // A button disabled by its own action ("Unirme" while it works) keeps the focus near, and
    // has it again once enabled; Qt would give it to the next field.
    void botonDeshabilitadoLoRecupera() {
        QWidget ventana;
        auto* columna = new QVBoxLayout(&ventana);
        auto* tarjeta = new QWidget(&ventana);
        auto* enTarjeta = new QVBoxLayout(tarjeta);
        auto* unirme = new QPushButton("Unirme", tarjeta);
        unirme->setObjectName("unirme");
        enTarjeta->addWidget(unirme);
        columna->addWidget(tarjeta);
        auto* nombre = new QLineEdit(&ventana);
        nombre->setObjectName("nombre");
        columna->addWidget(nombre);
        connect(unirme, &QPushButton::clicked, &ventana, [&] {
            unirme->setEnabled(false);
            QTimer::singleShot(20, &ventana, [&] { unirme->setEnabled(true); });
        });
        mostrarActiva(ventana);
        unirme->setFocus(Qt::TabFocusReason);
        QTest::keyClick(unirme, Qt::Key_Space);
        asentar();
        QVERIFY(!nombre->hasFocus());
        QTRY_VERIFY(unirme->hasFocus());
    }

    // A button disabled by its own action that puts the focus on a field of its choice: the
    // focus stays there, and is not taken back to the button once it is enabled again.
    void deshabilitadoQueEnfocaOtroLoDeja() {
        QWidget ventana;
        auto* columna = new QVBoxLayout(&ventana);
        auto* unirme = new QPushButton("Unirme", &ventana);
        unirme->setObjectName("unirme");
        auto* nombre = new QLineEdit(&ventana);
        nombre->setObjectName("nombre");
        auto* notas = new QLineEdit(&ventana);
        notas->setObjectName("notas");
        for (QWidget* w : {static_cast<QWidget*>(unirme), static_cast<QWidget*>(nombre),
                           static_cast<QWidget*>(notas)})
            columna->addWidget(w);
        connect(unirme, &QPushButton::clicked, &ventana, [&] {
            unirme->setEnabled(false);
            notas->setFocus(Qt::OtherFocusReason);
            QTimer::singleShot(20, &ventana, [&] { unirme->setEnabled(true); });
        });
        mostrarActiva(ventana);
        unirme->setFocus(Qt::TabFocusReason);
        QTest::keyClick(unirme, Qt::Key_Space);
        QTRY_VERIFY(unirme->isEnabled());
        asentar();
        QCOMPARE(foco(), QStringLiteral("notas"));
    }

    // The focused control is kept in view: given the focus by code below the view, pushed below
    // it by a notice added above, or left behind by Down scrolling the page (then the focus goes
    // on to the first row in view, past the controls that act at one key).
    void focoALaVista_data() {
        QTest::addColumn<QString>("caso");
        QTest::newRow("foco por código") << "codigo";
        QTest::newRow("aviso encima") << "aviso";
        QTest::newRow("abajo desplaza") << "abajo";
        QTest::newRow("avanzar página") << "pagina";
    }
    void focoALaVista() {
        QFETCH(QString, caso);
        PaginaDesplazable p;
        auto* aviso = new QLabel("Enviar invitaciones", p.contenido);
        aviso->setMinimumHeight(150);
        aviso->hide();
        p.columna->addWidget(aviso);
        QList<FilaPulsable*> botones;
        for (int i = 0; i < 30; ++i)
            botones << p.agregarFila(i);
        p.mostrar();
        QScrollArea* area = p.area;
        if (caso == "codigo") {
            botones.at(25)->setFocus(Qt::OtherFocusReason);
            asentar();
            QTRY_VERIFY(focoEnVista(area));
            QCOMPARE(foco(), QStringLiteral("fila25"));
            return;
        }
        if (caso == "aviso") {
            // The last row in view, at the bottom; the notice shows above it.
            botones.at(5)->setFocus(Qt::TabFocusReason);
            asentar();
            QTRY_VERIFY(focoEnVista(area));
            area->verticalScrollBar()->setValue(botones.at(5)->mapTo(area->widget(), QPoint()).y() +
                                                40 - area->viewport()->height() + 20);
            asentar();
            QVERIFY(focoEnVista(area));
            aviso->show();
            asentar();
            QTRY_VERIFY(focoEnVista(area));
            QCOMPARE(foco(), QStringLiteral("fila5"));
            return;
        }
        botones.first()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(botones.first()->hasFocus());
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(),
                            caso == "abajo" ? Qt::Key_Down : Qt::Key_PageDown);
            asentar();
            QVERIFY2(focoEnVista(area), qPrintable(QStringLiteral("%1: %2").arg(i).arg(foco())));
            QVERIFY2(foco().startsWith(QLatin1String("fila")), qPrintable(foco()));
        }
        QVERIFY(area->verticalScrollBar()->value() > 0);
        QVERIFY(!botones.first()->hasFocus());
    }

    // Down and Up on a list's row go one row a press, past the control that acts at one key in
    // each row; where the next stop lies more than a view away (a long text between), the page
    // scrolls instead, and it scrolls on to the end past the last row.
    void flechaUnaFila() {
        PaginaDesplazable p;
        QList<FilaPulsable*> filas;
        for (int i = 0; i < 14; ++i) {
            if (i == 10) {
                auto* texto = new QLabel("Ajustes", p.contenido);
                texto->setMinimumHeight(700);
                p.columna->addWidget(texto);
            }
            filas << p.agregarFila(i);
        }
        p.columna->addSpacing(100);
        p.mostrar();
        QScrollArea* area = p.area;
        filas.first()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(filas.first()->hasFocus());
        const auto pulsar = [&](Qt::Key tecla) {
            QTest::keyClick(QApplication::focusWidget(), tecla);
            asentar();
        };
        for (int i = 1; i < 10; ++i) {
            pulsar(Qt::Key_Down);
            QCOMPARE(foco(), QStringLiteral("fila%1").arg(i));
            QTRY_VERIFY(focoEnVista(area));
        }
        // The long text: scrolled through before the next row takes the focus.
        const int antes = area->verticalScrollBar()->value();
        pulsar(Qt::Key_Down);
        QVERIFY(area->verticalScrollBar()->value() > antes);
        QVERIFY2(foco() != QLatin1String("fila10"), qPrintable(foco()));
        for (int i = 0; i < 60 && foco() != QLatin1String("fila10"); ++i)
            pulsar(Qt::Key_Down);
        QCOMPARE(foco(), QStringLiteral("fila10"));
        for (int i = 11; i < 14; ++i) {
            pulsar(Qt::Key_Down);
            QCOMPARE(foco(), QStringLiteral("fila%1").arg(i));
        }
        for (int i = 0; i < 20; ++i)
            pulsar(Qt::Key_Down);
        QCOMPARE(area->verticalScrollBar()->value(), area->verticalScrollBar()->maximum());
        QCOMPARE(foco(), QStringLiteral("fila13"));
        for (int i = 12; i >= 10; --i) {
            pulsar(Qt::Key_Up);
            QCOMPARE(foco(), QStringLiteral("fila%1").arg(i));
            QTRY_VERIFY(focoEnVista(area));
        }
    }

    // A focus that only comes back, with its window or as a menu closes, leaves the page where
    // the user scrolled it meanwhile (X11 scrolls a window that is not active under the wheel);
    // a focus that moves is brought into view.
    void focoQueVuelveNoDesplaza_data() {
        QTest::addColumn<bool>("conMenu");
        QTest::newRow("la ventana vuelve") << false;
        QTest::newRow("un menú se cierra") << true;
    }
    void focoQueVuelveNoDesplaza() {
        QFETCH(bool, conMenu);
        PaginaDesplazable p;
        QList<QPushButton*> botones;
        for (int i = 0; i < 30; ++i) {
            auto* b = new QPushButton(QStringLiteral("Botón %1").arg(i), p.contenido);
            b->setObjectName(QStringLiteral("boton%1").arg(i));
            b->setMinimumHeight(40);
            p.columna->addWidget(b);
            botones << b;
        }
        p.mostrar();
        QScrollArea* area = p.area;
        QWidget& ventana = p.ventana;
        botones.at(2)->setFocus(Qt::TabFocusReason);
        asentar();
        QTRY_VERIFY(focoEnVista(area));
        QScrollBar* barra = area->verticalScrollBar();
        QMenu menu;
        menu.addAction(QStringLiteral("Uno"));
        QWidget otra;
        if (conMenu) {
            // Opened from a shortcut, the page scrolled by the wheel meanwhile, closed.
            menu.popup(ventana.mapToGlobal(QPoint(20, 20)));
            QTRY_VERIFY(QApplication::activePopupWidget());
        } else {
            // Another program's window in front, the page scrolled under it.
            mostrarActiva(otra);
            QTRY_VERIFY(!ventana.isActiveWindow());
        }
        barra->setValue(260);
        asentar();
        QVERIFY(!focoEnVista(area));
        if (conMenu) {
            menu.close();
            QTRY_VERIFY(!QApplication::activePopupWidget());
        } else {
            mostrarActiva(ventana);
        }
        QTRY_VERIFY(botones.at(2)->hasFocus());
        asentar();
        QCOMPARE(barra->value(), 260);

        // The focus moved on by Tab: brought into view.
        QTest::keyClick(botones.at(2), Qt::Key_Tab);
        asentar();
        QCOMPARE(foco(), QStringLiteral("boton3"));
        QTRY_VERIFY(focoEnVista(area));
        QVERIFY(barra->value() < 260);
    }

    // A click on a control that takes the focus by Tab only (a sidebar row, a segment) gives it
    // the focus: the ring does not stay on the control focused before.
    void clicTomaElFoco() {
        QWidget ventana;
        auto* columna = new QVBoxLayout(&ventana);
        auto* inicio = new QToolButton(&ventana);
        inicio->setObjectName("inicio");
        auto* eventos = new QToolButton(&ventana);
        eventos->setObjectName("eventos");
        columna->addWidget(inicio);
        columna->addWidget(eventos);
        QCOMPARE(eventos->focusPolicy(), Qt::TabFocus);
        mostrarActiva(ventana);
        inicio->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(inicio->hasFocus());
        QTest::mouseClick(eventos, Qt::LeftButton);
        QCOMPARE(foco(), QStringLiteral("eventos"));
    }
};

QTEST_MAIN(PruebaTeclado)
#include "tst_teclado.moc"
