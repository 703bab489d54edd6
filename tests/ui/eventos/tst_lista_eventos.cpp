// The events screen on the demo church: the dates by month, the kind filter, who sees drafts
// and "Nuevo evento", the list or columns setting shared by every window, opening a date and
// creating an event.

#include "Pantallas.h"

#include "MusicCore/Calendario.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Preferencias.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FilaInstancia.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Segmentado.h"
#include "MusicUI/eventos/FormEvento.h"
#include "MusicUI/eventos/ListaEventos.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

const QDate kMiercoles(2026, 3, 11);

QStringList titulos(const QList<FilaInstancia*>& filas) {
    QStringList r;
    for (FilaInstancia* f : filas)
        r << f->titulo();
    return r;
}

QStringList titulos(const QList<Instancia>& instancias) {
    QStringList r;
    for (const Instancia& i : instancias)
        r << i.evento.titulo;
    return r;
}

bool tieneNuevo(ListaEventos& l) {
    for (QWidget* w : l.barra())
        if (w->objectName() == QLatin1String("nuevoEvento")) return true;
    return false;
}

} // namespace

class PruebaListaEventos : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;
    QTemporaryDir ajustes;

    QDateTime hoy() const { return prueba.local(kMiercoles, 10); }

    // One-off events on the given local days and times, in this order.
    DatosIglesia conEventos(const QList<QDateTime>& inicios) const {
        DatosIglesia d(Iglesia("ig", "Iglesia"), "m");
        d.miembros = {Miembro("m", "ig", "María José de la Concepción Hernández", "m@x.example",
                              RolApp::admin)};
        int n = 0;
        for (const QDateTime& inicio : inicios) {
            ++n;
            d.eventos.append(Evento(QString("e%1").arg(n), "ig", QString("Evento %1").arg(n),
                                    Evento::Tipo::servicio, inicio, std::nullopt, {},
                                    Evento::Estado::publicado, Repeticion::ninguna, {}));
        }
        return d;
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes.path());
        Estilo::setAnimaciones(false);
    }
    void init() { Preferencias::instancia().setVistaEventos("lista"); }

    // Months from the start of today over 120 days; a date earlier today counts, midnight on
    // the first belongs to its month, and the same month of another year is another group.
    void porMes() {
        const QDate diciembre(2026, 12, 10);
        const QList<QDateTime> inicios{
            prueba.local(diciembre, 7),                // earlier today, already over
            prueba.local(QDate(2027, 1, 1), 0),        // midnight on the first
            prueba.local(QDate(2026, 12, 31), 23, 59), // the last minute of December
            prueba.local(diciembre.addDays(-1), 20),   // yesterday: out
            prueba.local(diciembre.addDays(120), 0),   // the window's last instant: in
            prueba.local(diciembre.addDays(120), 10),  // after it: out
            prueba.local(QDate(2027, 12, 1), 10)};     // a year on: out
        auto store = storeDemo(prueba, prueba.local(diciembre, 9), conEventos(inicios));
        const QList<ListaEventos::Mes> meses = ListaEventos::porMes(*store, std::nullopt);
        QStringList etiquetas;
        for (const auto& m : meses)
            etiquetas << m.etiqueta + ": " + titulos(m.instancias).join(", ");
        QCOMPARE(etiquetas, (QStringList{"Diciembre de 2026: Evento 1, Evento 3",
                                         "Enero de 2027: Evento 2", "Abril de 2027: Evento 5"}));
        QCOMPARE(meses.at(1).inicio, prueba.local(QDate(2027, 1, 1), 0));
    }

    // Who sees what: drafts and the new-event button from organizador on, a member-less user
    // as a colaborador.
    void porRol_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("organiza");
        QTest::newRow("admin") << "m-daniel" << true;
        QTest::newRow("organizador") << "m-lucia" << true;
        QTest::newRow("líder") << "m-marcos" << false;
        QTest::newRow("colaborador") << "m-jorge" << false;
        QTest::newRow("sin miembro") << "nadie" << false;
    }
    void porRol() {
        QFETCH(QString, yo);
        QFETCH(bool, organiza);
        DatosIglesia datos = iglesiaDemo(prueba, hoy());
        datos.yo = yo;
        auto store = storeDemo(prueba, hoy(), datos);
        ListaEventos l(*store);
        mostrar(l);
        QCOMPARE(titulos(l.filas()).contains("Noche de adoración"), organiza);
        QCOMPARE(tieneNuevo(l), organiza);
        QCOMPARE(l.meses().first(), QStringLiteral("Marzo de 2026"));
        // A kind nobody has: the empty state, worded by role.
        l.setTipo(Evento::Tipo::otro);
        QVERIFY(l.filas().isEmpty());
        QVERIFY(l.findChild<QWidget*>("vacio")->isVisible());
        QCOMPARE(l.findChild<QLabel*>("textoVacio")->text(),
                 organiza ? QStringLiteral("Crea uno con el botón +.")
                          : QStringLiteral("Cuando haya eventos aparecerán aquí."));
    }

    void filtroPorTipo() {
        auto store = storeDemo(prueba, hoy());
        ListaEventos l(*store);
        mostrar(l);
        QVERIFY(!l.findChild<QWidget*>("vacio")->isVisible());
        auto* tipo = l.findChild<QComboBox*>("tipo");
        QCOMPARE(tipo->count(), 6);
        QCOMPARE(tipo->itemText(0), QStringLiteral("Todos"));
        const int junta = tipo->findData("junta");
        tipo->setCurrentIndex(junta);
        emit tipo->activated(junta);
        QCOMPARE(titulos(l.filas()), QStringList{"Junta de líderes"});
        tipo->setCurrentIndex(0);
        emit tipo->activated(0);
        QVERIFY(l.filas().size() > 10);
        QVERIFY(!l.tipo());
    }

    void unClicAbreLaFecha() {
        auto store = storeDemo(prueba, hoy());
        store->setSeccion(Seccion::eventos);
        ListaEventos l(*store);
        mostrar(l);
        FilaInstancia* segunda = l.filas().at(1);
        const Instancia i = segunda->instancia();
        QTest::mouseClick(segunda, Qt::LeftButton);
        QCOMPARE(store->ruta(Seccion::eventos), QList{Destino::aInstancia(i)});
    }

    // The setting lives in the user defaults and every screen follows it live; any other
    // value shows the list.
    void vistaCompartida() {
        auto store = storeDemo(prueba, hoy());
        ListaEventos a(*store);
        ListaEventos b(*store);
        mostrar(a);
        const auto vistas = [](ListaEventos& l) { return l.findChild<QStackedWidget*>(); };
        QCOMPARE(vistas(a)->currentIndex(), 0);
        QCOMPARE(a.findChild<Segmentado*>("vista")->boton(0)->toolTip(), QString());
        QCOMPARE(a.findChild<Segmentado*>("vista")->toolTip(),
                 QStringLiteral("Ver los eventos en lista o en columnas, uno junto al otro"));
        QTest::mouseClick(a.findChild<Segmentado*>("vista")->boton(1), Qt::LeftButton);
        QCOMPARE(QSettings().value("vistaEventos").toString(), QStringLiteral("columnas"));
        QCOMPARE(vistas(a)->currentIndex(), 1);
        QCOMPARE(vistas(b)->currentIndex(), 1);
        QCOMPARE(b.findChild<Segmentado*>("vista")->actual(), 1);
        QSettings().setValue("vistaEventos", "mosaico");
        ListaEventos c(*store);
        QCOMPARE(vistas(c)->currentIndex(), 0);
        QCOMPARE(c.findChild<Segmentado*>("vista")->actual(), 0);
    }

    void columnasVaciasConAviso() {
        Preferencias::instancia().setVistaEventos("columnas");
        auto store = storeDemo(prueba, hoy(), conEventos({}));
        ListaEventos l(*store);
        mostrar(l);
        QCOMPARE(l.findChild<QStackedWidget*>()->currentIndex(), 1);
        QVERIFY(l.findChild<QWidget*>("vacio")->isVisible());
    }

    // The new event's first date opens, even outside the window and the filter.
    void nuevoEvento() {
        auto store = storeDemo(prueba, hoy());
        QWidget ventana;
        auto* l = new ListaEventos(*store, &ventana);
        mostrar(ventana);
        l->setTipo(Evento::Tipo::junta);
        const int antes = store->datos().eventos.size();
        QToolButton* boton = ventana.findChild<QToolButton*>("nuevoEvento");
        QTest::mouseClick(boton, Qt::LeftButton);
        QPointer<FormEvento> hoja = l->hojaNuevo();
        QVERIFY(hoja);
        QVERIFY(hoja->nuevo());
        QTest::mouseClick(hoja->botonCancelar(), Qt::LeftButton);
        QTRY_VERIFY(!hoja);
        QCOMPARE(store->datos().eventos.size(), antes);

        l->abrirNuevo();
        hoja = l->hojaNuevo();
        QTest::keyClicks(hoja->findChild<CampoTexto*>("titulo")->campo(), "Retiro");
        const QDate lejos = kMiercoles.addDays(200);
        hoja->findChild<QDateTimeEdit*>("empieza")->setDateTime(
            QDateTime(lejos, QTime(9, 0), Qt::UTC));
        QTest::mouseClick(hoja->botonGuardar(), Qt::LeftButton);
        QTRY_VERIFY(!hoja);
        QCOMPARE(store->datos().eventos.size(), antes + 1);
        const Evento nuevo = store->datos().eventos.last();
        QCOMPARE(nuevo.titulo, QStringLiteral("Retiro"));
        QCOMPARE(store->seccion(), std::optional(Seccion::eventos));
        QCOMPARE(store->ruta(Seccion::eventos),
                 QList{Destino::aInstancia(Instancia(nuevo, prueba.local(lejos, 9)))});
    }

    // The toolbar's "+" by keyboard: a title typed over it by mistake never opens the form (its
    // space least of all), Return does; closed, the form gives the focus back to "+".
    void nuevoConTeclado() {
        auto store = storeDemo(prueba, hoy());
        QWidget ventana;
        auto* l = new ListaEventos(*store, &ventana);
        auto* mas = ventana.findChild<QToolButton*>("nuevoEvento");
        mas->show();
        mostrarActiva(ventana);
        mas->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(mas->hasFocus());
        QTest::keyClicks(mas, "Culto de Navidad");
        asentar();
        QVERIFY(!l->hojaNuevo());
        QTest::keyClick(mas, Qt::Key_Return);
        QPointer<FormEvento> hoja = l->hojaNuevo();
        QVERIFY(hoja);
        // Offscreen, no window manager activates a new window: done as one would.
        hoja->activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return hoja->isActiveWindow(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!hoja);
        ventana.activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return ventana.isActiveWindow(); }));
        QTRY_COMPARE(QApplication::focusWidget(), mas);
    }

    // A change of the data rebuilds the list at the same scroll position.
    void conservaElDesplazamiento() {
        auto store = storeDemo(prueba, hoy());
        ListaEventos l(*store);
        l.resize(800, 400);
        l.show();
        QVERIFY(QTest::qWaitForWindowExposed(&l));
        asentar();
        QScrollBar* barra = l.findChild<QScrollArea*>("desplazable")->verticalScrollBar();
        QVERIFY(barra->maximum() > 300);
        barra->setValue(300);
        Evento e = *evento(*store, "ev-junta");
        e.titulo = "Junta";
        guardar(*store, e);
        asentar();
        QVERIFY(titulos(l.filas()).contains("Junta"));
        QCOMPARE(barra->value(), 300);
    }
};

QTEST_MAIN(PruebaListaEventos)
#include "tst_lista_eventos.moc"
