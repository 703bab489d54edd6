// The page of an event date on the demo church: its header, the arrows to the neighbouring
// dates (clicks and Ctrl+[ / Ctrl+]), the member's own answer, the tabs and the start-up
// requests, and how it follows the store's data.

#include "Pantallas.h"

#include "MusicStore/Canciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Navegacion.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Segmentado.h"
#include "MusicUI/eventos/DetalleEvento.h"
#include "MusicUI/eventos/FlechasEvento.h"
#include "MusicUI/eventos/FormEvento.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

namespace {

const QDate kMiercoles(2026, 3, 11);

QString texto(QWidget* w, const char* nombre) {
    auto* e = w->findChild<QLabel*>(nombre);
    return e ? e->text() : QStringLiteral("<none>");
}

// The text of a header line, empty while hidden.
QString linea(DetalleEvento& d, const char* nombre) {
    QWidget* l = d.findChild<QWidget*>(nombre);
    if (!l || !l->isVisibleTo(&d)) return QString();
    return l->findChild<QLabel*>("texto")->text();
}

} // namespace

class PruebaDetalleEvento : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    QDateTime hoy() const { return prueba.local(kMiercoles, 10); }
    // The demo's first Sunday service (15 March, 11:00), the Thursday rehearsal before it and
    // the leaders' meeting after it.
    Instancia domingo(const Store& s) const {
        return Instancia(*evento(s, "ev-domingo"), prueba.local(kMiercoles.addDays(4), 11));
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico)); }
    void init() { Estilo::setAnimaciones(false); }

    void cabecera() {
        auto store = storeDemo(prueba, hoy());
        const Instancia i = domingo(*store);
        DetalleEvento d(*store, i);
        mostrar(d);
        QCOMPARE(d.titulo(), QStringLiteral("Servicio dominical"));
        QCOMPARE(texto(&d, "tipo"), QStringLiteral("SERVICIO"));
        QCOMPARE(texto(&d, "titulo"), QStringLiteral("Servicio dominical"));
        QCOMPARE(texto(&d, "fecha"), diaLargo(i.fecha, prueba.zona()) + " · 11:00–13:00");
        QCOMPARE(linea(d, "lugar"), QStringLiteral("Auditorio principal"));
        QCOMPARE(linea(d, "repeticion"), QStringLiteral("Cada semana"));
        QVERIFY(linea(d, "descripcion").startsWith("Serie de predicaciones"));
        // A one-off event without place or description shows neither line, and no end.
        Evento junta = *evento(*store, "ev-junta");
        junta.lugar.clear();
        guardar(*store, junta);
        DetalleEvento j(*store, Instancia(junta, junta.inicio));
        mostrar(j);
        QCOMPARE(texto(&j, "tipo"), QStringLiteral("JUNTA"));
        QCOMPARE(texto(&j, "fecha"), diaLargo(junta.inicio, prueba.zona()) + " · 20:00");
        QCOMPARE(linea(j, "lugar"), QString());
        QCOMPARE(linea(j, "repeticion"), QString());
        QCOMPARE(linea(j, "descripcion"), QString());
    }

    // The team tab is as tall as its own parts, whatever the order of service's height: no
    // empty band after the counts and the draft line, the draft line's text as tall as it needs.
    void pestanaEquipoSinBandas_data() {
        QTest::addColumn<int>("ancho");
        QTest::newRow("angosta") << 700;
        QTest::newRow("ancha") << 1600;
    }
    void pestanaEquipoSinBandas() {
        QFETCH(int, ancho);
        auto store = storeDemo(prueba, hoy());
        DetalleEvento d(*store, domingo(*store));
        d.setPestana(1);
        mostrar(d);
        d.resize(ancho, 900);
        asentar();
        auto* equipo = d.findChild<QWidget*>("equipo");
        auto* borrador = equipo->findChild<QWidget*>("borrador");
        QVERIFY(borrador->isVisible());
        QVERIFY(!equipo->findChild<QWidget*>("mensaje")->isVisible());
        auto* texto = borrador->findChild<QLabel*>("textoBorrador");
        QCOMPARE(texto->height(), texto->heightForWidth(texto->width()));
        auto* primero = equipo->findChild<QWidget*>("equipo-e-alabanza");
        const int debajo = borrador->mapTo(equipo, QPoint(0, borrador->height())).y();
        QCOMPARE(primero->mapTo(equipo, QPoint(0, 0)).y() - debajo, equipo->layout()->spacing());
    }

    // Place, repetition and description share one row while they fit side by side; a
    // description too long for it puts them one under another, nothing clipped.
    void etiquetasEnFila() {
        auto store = storeDemo(prueba, hoy());
        Evento e = *evento(*store, "ev-domingo");
        e.descripcion = QStringLiteral("Santa Cena");
        guardar(*store, e);
        DetalleEvento d(*store, domingo(*store));
        mostrar(d);
        const auto alturas = [&] {
            QList<int> ys;
            for (const char* n : {"lugar", "repeticion", "descripcion"}) {
                QWidget* w = d.findChild<QWidget*>(n);
                ys << w->mapTo(&d, QPoint(0, 0)).y();
            }
            return ys;
        };
        QList<int> ys = alturas();
        QCOMPARE(ys[1], ys[0]);
        QCOMPARE(ys[2], ys[0]);
        QVERIFY(d.findChild<QWidget*>("repeticion")->mapTo(&d, QPoint(0, 0)).x() >
                d.findChild<QWidget*>("lugar")->mapTo(&d, QPoint(0, 0)).x());
        QVERIFY2(noCaben(d.findChild<QWidget*>("etiquetas")).isEmpty(),
                 qPrintable(noCaben(d.findChild<QWidget*>("etiquetas")).join("; ")));

        e.descripcion = QStringLiteral("Serie de predicaciones sobre la gracia: cada domingo un "
                                       "pasaje de Romanos, con lectura congregacional y cena.");
        guardar(*store, e);
        asentar();
        ys = alturas();
        QVERIFY(ys[0] < ys[1]);
        QVERIFY(ys[1] < ys[2]);
        // The page's height follows once its nested layouts have settled.
        QTRY_VERIFY2(noCaben(d.findChild<QWidget*>("etiquetas")).isEmpty(),
                     qPrintable(noCaben(d.findChild<QWidget*>("etiquetas")).join("; ")));
    }

    // "Editar evento" for organizers only; it opens the form on this date.
    void editarSoloOrganizadores_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("puede");
        QTest::newRow("admin") << "m-daniel" << true;
        QTest::newRow("organizador") << "m-lucia" << true;
        QTest::newRow("líder") << "m-marcos" << false;
        QTest::newRow("sin miembro") << "nadie" << false;
    }
    void editarSoloOrganizadores() {
        QFETCH(QString, yo);
        QFETCH(bool, puede);
        DatosIglesia datos = iglesiaDemo(prueba, hoy());
        datos.yo = yo;
        auto store = storeDemo(prueba, hoy(), datos);
        QWidget ventana;
        auto* d = new DetalleEvento(*store, domingo(*store), &ventana);
        mostrar(ventana);
        // The date plays songs: "Escenario" and the PDF menu come first, for everyone.
        QCOMPARE(d->barra().size(), puede ? 3 : 2);
        d->editar();
        QCOMPARE(bool(d->hojaEvento()), puede);
        if (!puede) return;
        QCOMPARE(d->barra().last()->objectName(), QStringLiteral("editarEvento"));
        QVERIFY(d->hojaEvento()->soloEstaFecha());
        QCOMPARE(d->hojaEvento()->evento().inicio, domingo(*store).fecha);
        d->hojaEvento()->reject();
    }

    void flechas() {
        auto store = storeDemo(prueba, hoy());
        ir(*store, Destino::aInstancia(domingo(*store)), Seccion::eventos);
        DetalleEvento d(*store, domingo(*store));
        mostrar(d);
        auto* anterior = d.findChild<QToolButton*>("anterior");
        auto* siguiente = d.findChild<QToolButton*>("siguiente");
        const Instancia ensayo = *vecino(*store, domingo(*store), -1);
        const Instancia junta = *vecino(*store, domingo(*store), 1);
        QCOMPARE(ensayo.evento.id, QStringLiteral("ev-ensayo"));
        QCOMPARE(junta.evento.id, QStringLiteral("ev-junta"));
        QCOMPARE(anterior->accessibleName(), QStringLiteral("Evento anterior"));
        QCOMPARE(FlechasEvento::ayuda("Siguiente evento", junta, prueba.zona()),
                 "Siguiente evento: Junta de líderes, " + diaLargo(junta.fecha, prueba.zona()));
        QCOMPARE(siguiente->toolTip(),
                 textoAyuda(FlechasEvento::ayuda("Siguiente evento", junta, prueba.zona())));
        QTest::mouseClick(siguiente, Qt::LeftButton);
        // The date changes in place: the stack does not grow.
        QCOMPARE(store->ruta(Seccion::eventos), QList{Destino::aInstancia(junta)});
        // Ctrl+[ on the shown page: after the button's animated click.
        QTest::keyClick(&d, Qt::Key_BracketLeft, Qt::ControlModifier);
        QTRY_COMPARE(store->ruta(Seccion::eventos), QList{Destino::aInstancia(ensayo)});
    }

    // By keyboard the tab switch, the header's arrows and "Agregar" show the focus ring.
    void focoVisible() {
        auto store = storeDemo(prueba, hoy());
        ir(*store, Destino::aInstancia(domingo(*store)), Seccion::eventos);
        DetalleEvento d(*store, domingo(*store));
        mostrarActiva(d);
        auto* vista = d.findChild<QWidget*>("vista");
        QVERIFY(vista);
        QList<QWidget*> controles;
        for (QToolButton* segmento : vista->findChildren<QToolButton*>())
            controles.append(segmento);
        QCOMPARE(controles.size(), 2);
        for (const char* nombre : {"anterior", "siguiente", "agregar"})
            controles.append(d.findChild<QToolButton*>(nombre));
        for (QWidget* control : controles) {
            QVERIFY(control);
            // The ring's line runs along the left edge, a pixel or two in (on the chosen
            // segment's brand fill, the white line inside it): the focus changes the look there.
            const int cambio =
                cambioAlEnfocar(control, nullptr, QRect(0, control->height() / 2 - 2, 5, 4));
            QVERIFY2(
                cambio > kFocoVisible,
                qPrintable(control->objectName() + QStringLiteral(": ") + QString::number(cambio)));
        }
    }

    void sinVecinosLasFlechasNoHacenNada() {
        DatosIglesia datos = iglesiaDemo(prueba, hoy());
        datos.eventos = {*std::find_if(datos.eventos.begin(), datos.eventos.end(),
                                       [](const Evento& e) { return e.id == "ev-junta"; })};
        auto store = storeDemo(prueba, hoy(), datos);
        const Evento junta = datos.eventos.first();
        ir(*store, Destino::aInstancia(Instancia(junta, junta.inicio)), Seccion::eventos);
        DetalleEvento d(*store, Instancia(junta, junta.inicio));
        mostrar(d);
        for (const char* nombre : {"anterior", "siguiente"}) {
            auto* b = d.findChild<QToolButton*>(nombre);
            QVERIFY(!b->isEnabled());
            QCOMPARE(b->toolTip(), textoAyuda(b->accessibleName()));
        }
        const QList<Destino> antes = store->ruta(Seccion::eventos);
        QTest::keyClick(&d, Qt::Key_BracketRight, Qt::ControlModifier);
        QTest::qWait(200);
        QCOMPARE(store->ruta(Seccion::eventos), antes);
    }

    void miRespuesta() {
        DatosIglesia datos = iglesiaDemo(prueba, hoy(), true);
        // A second sent role of mine that day, and one whose role is gone.
        Asignacion voz("a-voz", "ev-domingo", "m-daniel", "eq-alabanza", "r-voz",
                       Asignacion::Estado::pendiente);
        voz.notificadaEn = hoy();
        Asignacion sinRol = voz;
        sinRol.id = "a-sin-rol";
        sinRol.rolID = "r-borrado";
        datos.asignaciones << voz << sinRol;
        auto store = storeDemo(prueba, hoy(), datos);
        DetalleEvento d(*store, domingo(*store));
        mostrar(d);
        auto* tarjeta = d.findChild<MiRespuesta*>("miRespuesta");
        QVERIFY(tarjeta->isVisible());
        QCOMPARE(tarjeta->texto(), QStringLiteral("Estás asignado como Guitarra eléctrica y Voz "
                                                  "principal"));
        QVERIFY(tarjeta->botonNoPuedo()->isVisible() && tarjeta->botonConfirmar()->isVisible());
        QTest::mouseClick(tarjeta->botonConfirmar(), Qt::LeftButton);
        asentar();
        QCOMPARE(tarjeta->estado(), Asignacion::Estado::confirmado);
        QVERIFY(tarjeta->botonNoPuedo()->isVisible());
        QVERIFY(!tarjeta->botonConfirmar()->isVisible());
        for (const Asignacion& a : store->datos().asignaciones)
            if (a.miembroID == "m-daniel" && a.eventoID == "ev-domingo" && !a.fechaInstancia)
                QCOMPARE(a.estado, Asignacion::Estado::confirmado);
        QTest::mouseClick(tarjeta->botonNoPuedo(), Qt::LeftButton);
        asentar();
        QCOMPARE(tarjeta->estado(), Asignacion::Estado::declinado);
        QVERIFY(!tarjeta->botonNoPuedo()->isVisible());
        QVERIFY(tarjeta->botonConfirmar()->isVisible());
        // A date without sent assignments of mine has no card.
        DetalleEvento otro(*store, *vecino(*store, domingo(*store), 1));
        mostrar(otro);
        QVERIFY(!otro.findChild<MiRespuesta*>("miRespuesta")->isVisible());
    }

    // Each time the page is shown it reads the start-up request, in order.
    void peticionesDeArranque_data() {
        QTest::addColumn<QString>("hoja");
        QTest::addColumn<int>("pestana");
        QTest::addColumn<bool>("formulario");
        QTest::addColumn<QString>("queda");
        QTest::newRow("evento") << "evento" << 0 << true << "";
        QTest::newRow("equipo") << "equipo" << 1 << false << "";
        // The team tab takes this one when it comes on screen.
        QTest::newRow("asignar") << "asignar" << 1 << false << "";
        QTest::newRow("otra") << "bloquear" << 0 << false << "bloquear";
        QTest::newRow("escenario") << "escenario" << 0 << false << "";
    }
    void peticionesDeArranque() {
        QFETCH(QString, hoja);
        QFETCH(int, pestana);
        QFETCH(bool, formulario);
        QFETCH(QString, queda);
        auto store = storeDemo(prueba, hoy());
        store->setHojaInicial(hoja);
        QWidget ventana;
        auto* d = new DetalleEvento(*store, domingo(*store), &ventana);
        mostrar(ventana);
        QCOMPARE(d->pestana(), pestana);
        QCOMPARE(d->findChild<Segmentado*>("vista")->actual(), pestana);
        QCOMPARE(bool(d->hojaEvento()), formulario);
        QCOMPARE(store->hojaInicial().value_or(QString()), queda);
        // "escenario" opens the date's songs on stage from the first.
        QCOMPARE(bool(store->escenario()), hoja == QStringLiteral("escenario"));
        if (store->escenario())
            QCOMPARE(store->escenario()->piezas, piezas(*store, d->instancia()));
        if (d->hojaEvento()) d->hojaEvento()->reject();
    }

    // "Escenario" and the PDF menu show, together, while the date plays songs of the library.
    void escenarioYPDF() {
        auto store = storeDemo(prueba, hoy());
        QWidget ventana;
        auto* d = new DetalleEvento(*store, domingo(*store), &ventana);
        mostrar(ventana);
        const auto nombres = [d] {
            QStringList r;
            for (QWidget* w : d->barra())
                r << w->objectName();
            return r;
        };
        QCOMPARE(nombres(), (QStringList{"escenario", "menuPDF", "editarEvento"}));
        QCOMPARE(d->findChild<QToolButton*>("escenario")->toolTip(),
                 QStringLiteral("Las canciones del servicio a pantalla completa, en orden"));
        d->findChild<QToolButton*>("escenario")->click();
        QVERIFY(store->escenario());
        QCOMPARE(store->escenario()->titulo, QStringLiteral("Servicio dominical"));
        QCOMPARE(store->escenario()->inicio, 0);
        QCOMPARE(store->escenario()->piezas, (QList<PiezaEscenario>{{"c-despierta", "A"},
                                                                    {"c-manantial", "D"},
                                                                    {"c-fidelidad", "Eb"},
                                                                    {"c-camino", "G"}}));
        QCOMPARE(d->archivoPDF().nombre, QStringLiteral("Servicio dominical 15 mar"));
        store->setEscenario(std::nullopt);

        QSignalSpy cambio(d, &Pagina::barraCambiada);
        for (const QString id : {"c-despierta", "c-manantial", "c-fidelidad", "c-camino"})
            archivar(*store, *cancion(*store, id));
        asentar();
        QCOMPARE(cambio.count(), 1);
        QCOMPARE(nombres(), QStringList{"editarEvento"});
        // The start-up request on a date without songs is only spent.
        store->setHojaInicial(QStringLiteral("escenario"));
        ventana.hide();
        ventana.show();
        asentar();
        QCOMPARE(store->hojaInicial(), std::nullopt);
        QCOMPARE(store->escenario(), std::nullopt);
    }

    // A change of the data refreshes the header and keeps the tab.
    void sigueLosDatos() {
        auto store = storeDemo(prueba, hoy());
        DetalleEvento d(*store, domingo(*store));
        mostrar(d);
        QTest::mouseClick(d.findChild<Segmentado*>("vista")->boton(1), Qt::LeftButton);
        QCOMPARE(d.pestana(), 1);
        QWidget* equipo = d.findChild<QStackedWidget*>("pestanas")->currentWidget();
        QSignalSpy barra(&d, &Pagina::barraCambiada);
        Evento e = *evento(*store, "ev-domingo");
        e.titulo = "Alabanza y Adoración Dominical";
        e.lugar = "Templo";
        guardar(*store, e);
        asentar();
        QCOMPARE(texto(&d, "titulo"), e.titulo);
        QCOMPARE(d.titulo(), e.titulo);
        QCOMPARE(linea(d, "lugar"), QStringLiteral("Templo"));
        QVERIFY(barra.size() >= 1);
        QCOMPARE(d.pestana(), 1);
        QCOMPARE(d.findChild<QStackedWidget*>("pestanas")->currentWidget(), equipo);
    }
};

QTEST_MAIN(PruebaDetalleEvento)
#include "tst_detalle_evento.moc"
