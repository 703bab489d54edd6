// Focus marks a user must see: small and brand-filled buttons show a ring that stands out from
// what is around and under it, in light and dark; a focused row keeps its icon inside its ring.

#include "Contraste.h"
#include "EntornoPrueba.h"
#include "Pantallas.h"

#include "MusicStore/Consultas.h"
#include "MusicUI/actualizaciones/Actualizaciones.h"
#include "MusicUI/actualizaciones/AvisoActualizacion.h"
#include "MusicUI/asignaciones/EquipoDelEvento.h"
#include "MusicUI/asignaciones/HojaAsignarRol.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FilaInstancia.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/Segmentado.h"
#include "MusicUI/itinerario/Archivos.h"
#include "MusicUI/itinerario/FormElemento.h"
#include "MusicUI/itinerario/Itinerario.h"
#include "MusicUI/perfil/FotoEditable.h"
#include "MusicUI/personas/AjustesIglesia.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QDateTime kHoy(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);
const VersionPublicada kVersion{QStringLiteral("2.0.0"),
                                6,
                                QStringLiteral("Cantos nuevos"),
                                QStringLiteral("https://velkaro.example/v.tar.gz"),
                                {}};

std::optional<ElementoItinerario> elemento(const Store& store, const QString& id) {
    for (const ElementoItinerario& e : store.datos().itinerario)
        if (e.id == id) return e;
    return std::nullopt;
}

} // namespace

class PruebaAnillosFoco : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    // A window with a field to take the focus away and the control's screen under it.
    struct Ventana {
        QWidget ventana;
        QLineEdit* otro = new QLineEdit(&ventana);
        QVBoxLayout* capa = new QVBoxLayout(&ventana);
        Ventana(bool oscura) {
            capa->addWidget(otro);
            if (oscura) oscurecer(ventana);
        }
    };

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
        Estilo::setAnimaciones(false);
    }

    // The small × that takes a person off a role in the team tab.
    void quitarDeUnRol_data() {
        QTest::addColumn<bool>("oscura");
        QTest::newRow("claro") << false;
        QTest::newRow("oscuro") << true;
    }
    void quitarDeUnRol() {
        QFETCH(bool, oscura);
        auto store = storeDemo(prueba, kHoy);
        const Evento e = *evento(*store, QStringLiteral("ev-domingo"));
        Ventana v(oscura);
        auto* pestana = new EquipoDelEvento(*store, Instancia(e, e.inicio));
        v.capa->addWidget(pestana);
        mostrarActiva(v.ventana);
        auto* quitar = pestana->findChild<QToolButton*>(QStringLiteral("quitar"));
        QVERIFY(quitar);
        const int cambio = cambioAlEnfocar(quitar, v.otro);
        QVERIFY2(cambio > kFocoVisible, qPrintable(QString::number(cambio)));
    }

    // The photo on one's own profile, a button its avatar covers whole: the first stop of the
    // page.
    void fotoDelPerfil_data() { quitarDeUnRol_data(); }
    void fotoDelPerfil() {
        QFETCH(bool, oscura);
        auto store = storeDemo(prueba, kHoy);
        Ventana v(oscura);
        auto* foto = new FotoEditable(*store, *store->datos().miembro(store->datos().yo));
        v.capa->addWidget(foto);
        mostrarActiva(v.ventana);
        const int cambio = cambioAlEnfocar(foto, v.otro);
        QVERIFY2(cambio > kFocoVisible, qPrintable(QString::number(cambio)));
    }

    // "Adjuntar archivo…" in an item form: a light button with no frame of its own.
    // Qt's styles draw a push button's focus on its bevel, which a flat one has not: every flat
    // button of the application ("Nuevo anuncio", a red "Quitar…", one with a style sheet of
    // its own) shows the ring.
    void botonesPlanos_data() {
        QTest::addColumn<bool>("oscura");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("hoja");
        for (const bool oscura : {false, true}) {
            const char* fondo = oscura ? "oscuro" : "claro";
            QTest::addRow("marca, %s", fondo) << oscura << colorVelkaro() << QString();
            QTest::addRow("rojo, %s", fondo) << oscura << colorRojo() << QString();
            QTest::addRow("con hoja de estilo, %s", fondo)
                << oscura << colorVelkaro() << QStringLiteral("text-align: left; padding: 6px 0;");
        }
    }
    void botonesPlanos() {
        QFETCH(bool, oscura);
        QFETCH(QColor, color);
        QFETCH(QString, hoja);
        Ventana v(oscura);
        auto* plano = new QPushButton(QStringLiteral("Nuevo anuncio"));
        plano->setFlat(true);
        plano->setAutoDefault(false);
        Estilo::colorear(plano, color);
        plano->setStyleSheet(hoja);
        v.capa->addWidget(plano);
        mostrarActiva(v.ventana);
        const int cambio = cambioAlEnfocar(plano, v.otro);
        QVERIFY2(cambio > kFocoVisible, qPrintable(QString::number(cambio)));
    }
    void adjuntarArchivo_data() { quitarDeUnRol_data(); }
    void adjuntarArchivo() {
        QFETCH(bool, oscura);
        auto store = storeDemo(prueba, kHoy);
        Ventana v(oscura);
        v.capa->addWidget(new SeccionArchivo(*store, std::make_shared<SubidasFormulario>()));
        mostrarActiva(v.ventana);
        auto* adjuntar = v.ventana.findChild<QPushButton*>(QStringLiteral("adjuntar"));
        QVERIFY(adjuntar && adjuntar->isVisible());
        const int cambio = cambioAlEnfocar(adjuntar, v.otro);
        QVERIFY2(cambio > kFocoVisible, qPrintable(QString::number(cambio)));
    }

    // The update notice's button, in both of its faces.
    void botonDelAviso_data() {
        QTest::addColumn<bool>("lista");
        QTest::addColumn<bool>("oscura");
        QTest::newRow("reiniciar ahora, claro") << true << false;
        QTest::newRow("reiniciar ahora, oscuro") << true << true;
        QTest::newRow("descargar, claro") << false << false;
        QTest::newRow("descargar, oscuro") << false << true;
    }
    void botonDelAviso() {
        QFETCH(bool, lista);
        QFETCH(bool, oscura);
        QTemporaryDir carpeta;
        Actualizaciones::Ajustes a;
        a.actual = {QStringLiteral("1.0.0"), 5};
        a.ejecutable = QCoreApplication::applicationFilePath();
        a.preparacion = carpeta.filePath(QStringLiteral("cache"));
        a.salir = [] {};
        a.abrir = [](const QUrl&, const std::function<void()>&) {};
        Actualizaciones act(a);
        Ventana v(oscura);
        auto* aviso = new AvisoActualizacion(act);
        v.capa->addWidget(aviso);
        act.setEstado(lista ? Actualizaciones::Estado::lista(kVersion)
                            : Actualizaciones::Estado::manual(kVersion));
        mostrarActiva(v.ventana);
        auto* boton = aviso->findChild<QPushButton*>(QStringLiteral("botonTarjeta"));
        QVERIFY(boton && boton->isVisible());
        QCOMPARE(boton->text(),
                 lista ? QStringLiteral("Reiniciar ahora") : QStringLiteral("Descargar"));
        const int cambio = cambioAlEnfocar(boton, v.otro);
        QVERIFY2(cambio > kFocoVisible, qPrintable(QString::number(cambio)));
    }

    // Rows whose ring runs along their edges: the team tab's header and "Correos enviados".
    // Their icons sit inside the ring (2 px a pixel in from each side), not under its line.
    void iconoDentroDelAnillo_data() {
        QTest::addColumn<QString>("fila");
        QTest::newRow("cabecera de equipo") << "cabecera-e-alabanza";
        QTest::newRow("correos enviados") << "correosEnviados";
    }
    void iconoDentroDelAnillo() {
        QFETCH(QString, fila);
        auto store = storeDemo(prueba, kHoy);
        const Evento e = *evento(*store, QStringLiteral("ev-domingo"));
        Ventana v(false);
        v.capa->addWidget(new EquipoDelEvento(*store, Instancia(e, e.inicio)));
        v.capa->addWidget(new AjustesIglesia(*store));
        mostrarActiva(v.ventana);
        auto* f = v.ventana.findChild<FilaPulsable*>(fila);
        QVERIFY(f);
        f->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(f->hasFocus());
        const QRect dentro = f->rect().adjusted(3, 3, -3, -3);
        for (QWidget* w : f->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible()) continue;
            QVERIFY2(w->geometry().left() >= dentro.left() &&
                         w->geometry().right() <= dentro.right(),
                     qPrintable(nombreEnFallo(w) + QStringLiteral(" en x=") +
                                QString::number(w->geometry().left())));
        }
    }

    // A home row's ring runs above its date tile, which painted over the ring the row drew
    // itself: a layer above every child of the row draws it.
    void anilloSobreLaFecha() {
        auto store = storeDemo(prueba, kHoy);
        const Evento e = *evento(*store, QStringLiteral("ev-domingo"));
        Ventana v(true);
        auto* fila = new FilaInstancia(*store, Instancia(e, e.inicio), true, false);
        v.capa->addWidget(fila);
        mostrarActiva(v.ventana);
        fila->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(fila->hasFocus());
        auto* marco =
            fila->findChild<QWidget*>(QStringLiteral("marcoFoco"), Qt::FindDirectChildrenOnly);
        QVERIFY(marco && marco->isVisible());
        auto* fecha = fila->findChild<FechaMosaico*>();
        QVERIFY(fecha && fecha->isVisible());
        QVERIFY(marco->geometry().contains(fecha->geometry()));
        // Later siblings are drawn over earlier ones.
        const QObjectList hijos = fila->children();
        QVERIFY(hijos.indexOf(marco) > hijos.indexOf(fecha));
        fila->clearFocus();
        QVERIFY(!marco->isVisible());
    }

    // A framed field (a sheet's search) marks its focus with the style's outline in the
    // selection colour, which a dark scheme makes deep: hardly seen on a dark card. Its edge
    // wears the ring, which stands out (3:1) from what is around it.
    void campoConMarco() {
        const auto oscura = apariencia(true);
        Ventana v(false);
        auto* buscar = new QLineEdit;
        buscar->setPlaceholderText(QStringLiteral("Buscar en la biblioteca"));
        buscar->setClearButtonEnabled(true);
        v.capa->addWidget(buscar);
        mostrarActiva(v.ventana);
        buscar->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(buscar->hasFocus());
        asentar();
        const QImage imagen = v.ventana.grab().toImage();
        const QRect caja = buscar->geometry();
        const QColor fondo = v.ventana.palette().color(QPalette::Window);
        // Its edges, clear of the text and its cursor.
        qreal menor = 21;
        for (const QRect borde : {QRect(caja.left(), caja.top(), caja.width(), 2),
                                  QRect(caja.left(), caja.bottom() - 1, caja.width(), 2),
                                  QRect(caja.left(), caja.top(), 2, caja.height()),
                                  QRect(caja.right() - 1, caja.top(), 2, caja.height())})
            menor = std::min(menor, mejorContraste(imagen, borde, fondo));
        QVERIFY2(menor >= 3, qPrintable(QString::number(menor)));
    }

    // Marks the ring alone hardly made: the chosen segment of a switch (its light line on the
    // brand fill) and an event's row (its fill alone, the hover's too).
    void segmentoYFilaDeEvento_data() {
        QTest::addColumn<bool>("fila");
        QTest::addColumn<bool>("oscura");
        QTest::newRow("segmento elegido, claro") << false << false;
        QTest::newRow("segmento elegido, oscuro") << false << true;
        QTest::newRow("fila de evento, claro") << true << false;
        QTest::newRow("fila de evento, oscuro") << true << true;
    }
    void segmentoYFilaDeEvento() {
        QFETCH(bool, fila);
        QFETCH(bool, oscura);
        auto store = storeDemo(prueba, kHoy);
        Ventana v(oscura);
        QWidget* control = nullptr;
        if (fila) {
            const Evento e = *evento(*store, QStringLiteral("ev-domingo"));
            control = new FilaInstancia(*store, Instancia(e, e.inicio), true, false);
        } else {
            auto* segmentado = new Segmentado(
                QStringLiteral("Vista"), {{QStringLiteral("Lista"), QStringLiteral("list.bullet")},
                                          {QStringLiteral("Columnas"), QString()}});
            v.capa->addWidget(segmentado);
            control = segmentado->boton(0);
            QVERIFY(segmentado->boton(0)->isChecked());
        }
        if (fila) v.capa->addWidget(control);
        mostrarActiva(v.ventana);
        const int cambio = cambioAlEnfocar(control, v.otro);
        QVERIFY2(cambio > kFocoVisible, qPrintable(QString::number(cambio)));
    }

    // A plain push button's focus outline in a sheet, a window of its own, stands out (3:1)
    // from the button unfocused and from the sheet around it, in light and dark alike, as in
    // the main window: "Listo" of a role's sheet and "Cambiar" of an item's file.
    void anilloEnHojas_data() {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<bool>("oscura");
        for (const bool oscura : {false, true}) {
            const char* esquema = oscura ? "oscuro" : "claro";
            QTest::addRow("rol, %s", esquema) << "listo" << oscura;
            QTest::addRow("archivo, %s", esquema) << "cambiarArchivo" << oscura;
        }
    }
    void anilloEnHojas() {
        QFETCH(QString, boton);
        QFETCH(bool, oscura);
        const auto paleta = apariencia(oscura);
        auto store = storeDemo(prueba, kHoy);
        const Evento e = *evento(*store, QStringLiteral("ev-domingo"));
        const Instancia domingo(e, e.inicio);
        QWidget ventana;
        auto* capa = new QVBoxLayout(&ventana);
        auto* orden = new Itinerario(*store, domingo, &ventana);
        capa->addWidget(orden);
        mostrarActiva(ventana);
        QDialog* hoja = nullptr;
        if (boton == QLatin1String("listo")) {
            auto* rol = new HojaAsignarRol(*store, domingo, *::rol(*store, "r-coros"), &ventana);
            rol->mostrar();
            hoja = rol;
        } else {
            orden->editar(*elemento(*store, QStringLiteral("i-7")), false);
            hoja = orden->hoja();
        }
        QVERIFY(hoja && QTest::qWaitForWindowExposed(hoja));
        hoja->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(hoja));
        auto* control = hoja->findChild<QPushButton*>(boton);
        QVERIFY(control && control->isVisible() && !control->isFlat());
        QCOMPARE(Estilo::oscuro(hoja->palette()), oscura);
        // Reached by Tab, as the style draws the outline only once the keyboard moved the focus.
        for (int i = 0; i < 40 && !control->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(control->hasFocus());
        const qreal c = contrasteDelFoco(control);
        QVERIFY2(c >= 3, qPrintable(QString::number(c)));
        hoja->reject();
    }
};

QTEST_MAIN(PruebaAnillosFoco)
#include "tst_anillos_foco.moc"
