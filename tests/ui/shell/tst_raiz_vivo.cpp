// The window on a live store (scripted gateway): start-up by phase, the church menu's
// switching, joining and signing out (which end the life of the widgets that started them),
// and the wait for writes in flight before quitting.

#include "Pantallas.h"
#include "StoreVivo.h"

#include "MusicStore/Navegacion.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/shell/Arranque.h"
#include "MusicUI/shell/BarraLateral.h"
#include "MusicUI/shell/Raiz.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QTest>

using G = ServidorFalso::Guion;

class PruebaRaizVivo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Estilo::setAnimaciones(false); }

    void arranqueSigueLaFase() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("cargar", G{.compuerta = compuerta});
        VentanaPrincipal ventana(*v.store, false);
        QCOMPARE(ventana.raiz()->contenido()->objectName(), "arrancando");
        QVERIFY(v.falso->registro().isEmpty()); // nothing before the window shows
        ventana.show();
        QTRY_VERIFY(!v.falso->llamadas("cargar").isEmpty());
        QCOMPARE(ventana.raiz()->contenido()->objectName(), "arrancando");
        compuerta->abrir();
        QTRY_COMPARE(ventana.raiz()->faseMostrada(), Store::Fase::lista);
        QCOMPARE(ventana.raiz()->barraLateral()->tarjeta()->iglesia(), "Iglesia ig-a");
        QCOMPARE(ventana.raiz()->barraLateral()->tarjeta()->detalle(), "Yo · Admin");
    }

    // Cut off from the backend: one line under the toolbar, no alert; "Actualizar" tries at
    // once, and the line goes when the church is back.
    void avisoSinConexion() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        VentanaPrincipal ventana(*v.store, false);
        ventana.show();
        QTRY_COMPARE(ventana.raiz()->faseMostrada(), Store::Fase::lista);
        auto* aviso = ventana.findChild<QLabel*>("avisoConexion");
        QVERIFY(aviso);
        QVERIFY(!aviso->isVisibleTo(&ventana));

        v.falso->guionar(
            "cargar", G{.error = std::make_exception_ptr(ErrorMusic("x", TipoError::sinServicio))});
        v.falso->reportarCambio();
        QTRY_VERIFY(aviso->isVisibleTo(&ventana));
        QVERIFY(!ventana.raiz()->alertaError());
        QVERIFY(v.store->reintento().isActive());
        // Under the toolbar, once the column has laid it out.
        const auto debajo = [&] {
            const BarraNavegacion* barra = ventana.raiz()->barraNavegacion();
            return aviso->mapTo(&ventana, QPoint()).y() >=
                   barra->mapTo(&ventana, QPoint()).y() + barra->height();
        };
        QTRY_VERIFY(debajo());

        v.falso->limpiarRegistro();
        ventana.accion("actualizar")->trigger();
        QTRY_VERIFY(!aviso->isVisibleTo(&ventana));
        QVERIFY(v.store->reintento().remainingTime() < 0);
        QCOMPARE(v.falso->llamadas("cargar").size(), 1);
        QVERIFY(!ventana.raiz()->alertaError());
    }

    // A write that takes its time: one small line at the sidebar's foot, above the church
    // card, after about 2 s and no alert; it goes when the write ends.
    void lineaGuardando() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        VentanaPrincipal ventana(*v.store, false);
        ventana.resize(1000, 700);
        ventana.show();
        QTRY_COMPARE(ventana.raiz()->faseMostrada(), Store::Fase::lista);
        auto* linea = ventana.findChild<QLabel*>("guardando");
        QVERIFY(linea);
        QVERIFY(!linea->isVisibleTo(&ventana));

        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("borrarEvento", G{.compuerta = compuerta});
        v.store->enviar([](Servidor& s) -> QCoro::Task<> {
            const QString evento = QStringLiteral("x");
            co_await s.borrarEvento(evento);
        });
        girar(500);
        QVERIFY(!linea->isVisibleTo(&ventana));
        QTRY_VERIFY_WITH_TIMEOUT(linea->isVisibleTo(&ventana), 20000);
        QCOMPARE(linea->text(), QStringLiteral("Guardando…"));
        QVERIFY(!ventana.raiz()->alertaError());
        QVERIFY(!ventana.raiz()->alertaNota());
        const QWidget* barra = ventana.findChild<BarraLateral*>();
        QVERIFY(barra && barra->isAncestorOf(linea));
        compuerta->abrir();
        QTRY_VERIFY(!linea->isVisibleTo(&ventana));
    }

    void arranqueSinSesion() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.falso->usuario.reset();
        VentanaPrincipal ventana(*v.store, false);
        ventana.show();
        QTRY_COMPARE(ventana.raiz()->faseMostrada(), Store::Fase::acceso);
        QCOMPARE(ventana.raiz()->contenido()->objectName(), "acceso");
    }

    void menuDeIglesias() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.falso->iglesias.append(Iglesia("ig-c", "Paz & Gracia"));
        v.falso->iglesias.append(Iglesia("ig-d", "Pendiente"));
        v.falso->pendientes = {"ig-d"};
        esperar(v.store->arrancar());
        BarraLateral barra(*v.store, {});
        QMenu menu;
        barra.construirMenu(&menu);
        QStringList textos;
        for (const QAction* a : menu.actions())
            textos.append(a->isSeparator() ? "—" : a->text());
        // The current church is listed like the others; a pending one is left out.
        QCOMPARE(textos,
                 (QStringList{"Cambiar de iglesia", "Iglesia A", "Iglesia B", "Paz && Gracia", "—",
                              "Mi perfil", "—", "Unirme a otra iglesia…", "Cerrar sesión"}));
        // "&" is not a mnemonic: the item reads "Paz & Gracia".
        QAction* paz = accion(menu, "iglesia-ig-c");
        QVERIFY(paz);
        QCOMPARE(paz->iconText(), "Paz & Gracia");
        QVERIFY(!menu.actions().first()->isEnabled());
    }

    // Names come from users: "&" is no shortcut and no markup is read, wherever they show.
    void nombresSeLeenTalCual() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        const QString nombre = QStringLiteral("Paz & Gracia");
        v.falso->iglesias[0].nombre = nombre;
        DatosIglesia& datos = v.falso->datosDe["ig-a"];
        datos.iglesia.nombre = nombre;
        datos.equipos = {Equipo("e-paz", "ig-a", nombre, "#1E6BFF", "music.mic", "")};
        datos.integrantes = {Integrante("e-paz", "m-yo", false)};
        esperar(v.store->arrancar());
        QCOMPARE(v.store->datos().iglesia.nombre, nombre);
        BarraLateral barra(*v.store, {});

        // The card: plain-text labels.
        QCOMPARE(barra.tarjeta()->iglesia(), nombre);
        qsizetype conTexto = 0;
        for (const QLabel* etiqueta : barra.tarjeta()->findChildren<QLabel*>()) {
            if (etiqueta->text().isEmpty()) continue; // the chevron
            QCOMPARE(etiqueta->textFormat(), Qt::PlainText);
            ++conTexto;
        }
        QCOMPARE(conTexto, 2);

        // The team row: the name as is, and no Alt+Space taken from the window.
        QCOMPARE(barra.filasEquipo().size(), 1);
        FilaBarra* fila = barra.filasEquipo().first();
        QCOMPARE(fila->nombre(), nombre);
        QCOMPARE(fila->accessibleName(), nombre);
        QVERIFY(fila->shortcut().isEmpty());

        // The church menu: the item's text escapes "&", so that it reads "Paz & Gracia".
        QMenu menu;
        barra.construirMenu(&menu);
        QAction* paz = accion(menu, "iglesia-ig-a");
        QVERIFY(paz);
        QCOMPARE(paz->text(), "Paz && Gracia");
        QCOMPARE(paz->iconText(), nombre);
        QVERIFY(paz->shortcut().isEmpty());

        // Into the folder named by VELKARO_CAPTURAS, to look at.
        const QString carpeta = qEnvironmentVariable("VELKARO_CAPTURAS");
        if (!carpeta.isEmpty()) {
            QDir().mkpath(carpeta);
            barra.resize(240, 700);
            QVERIFY(barra.grab().save(carpeta + "/barra-vivo.png"));
            menu.adjustSize();
            QVERIFY(menu.grab().save(carpeta + "/menu-iglesias.png"));
        }
    }

    void unaIglesiaConPendienteMuestraSoloLaActual() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.falso->pendientes = {"ig-b"};
        esperar(v.store->arrancar());
        BarraLateral barra(*v.store, {});
        QMenu menu;
        barra.construirMenu(&menu);
        QVERIFY(accion(menu, "iglesia-ig-a"));
        QVERIFY(!accion(menu, "iglesia-ig-b"));
        QCOMPARE(menu.actions().first()->text(), "Cambiar de iglesia");
    }

    // The menu's actions end the life of the sidebar whose menu started them (ASan watches).
    void cambiarDeIglesiaDesdeElMenu() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        VentanaPrincipal ventana(*v.store, false);
        ventana.show();
        QTRY_COMPARE(ventana.raiz()->faseMostrada(), Store::Fase::lista);
        ir(*v.store, Destino::aPersona("m-otro"), Seccion::personas);
        BarraLateral* barra = ventana.raiz()->barraLateral();
        emit barra->menu()->aboutToShow();
        accion(*barra->menu(), "iglesia-ig-b")->trigger();
        QTRY_COMPARE(v.store->datos().iglesia.id, "ig-b");
        asentar();
        QCOMPARE(ventana.raiz()->barraLateral()->tarjeta()->iglesia(), "Iglesia ig-b");
        QVERIFY(v.store->rutas().empty());
        QCOMPARE(ventana.raiz()->pila()->paginas().size(), 1);
    }

    void cerrarSesionDesdeElMenu() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        VentanaPrincipal ventana(*v.store, false);
        ventana.show();
        QTRY_COMPARE(ventana.raiz()->faseMostrada(), Store::Fase::lista);
        QPointer<BarraLateral> barra = ventana.raiz()->barraLateral();
        emit barra->menu()->aboutToShow();
        QPointer<QMenu> menu = barra->menu();
        accion(*menu, "cerrarSesion")->trigger();
        QTRY_COMPARE(ventana.raiz()->faseMostrada(), Store::Fase::acceso);
        asentar();
        QVERIFY(!barra && !menu);
        QCOMPARE(v.falso->llamadas("cerrarSesion").size(), 1);
        QCOMPARE(ventana.raiz()->contenido()->objectName(), "acceso");
    }

    void unirmeAOtraIglesia() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        VistaRaiz raiz(*v.store, true);
        esperar(v.store->arrancar());
        asentar();
        QPointer<BarraLateral> barra = raiz.barraLateral();
        QVERIFY(barra);
        emit barra->menu()->aboutToShow();
        accion(*barra->menu(), "unirme")->trigger();
        QCOMPARE(v.store->fase(), Store::Fase::sinIglesia);
        QVERIFY(barra); // gone only once the event loop runs
        asentar();
        QVERIFY(!barra);
        QCOMPARE(raiz.contenido()->objectName(), "sinIglesia");
        QCOMPARE(raiz.columna(), VistaRaiz::Columna::barra); // not a navigation click
    }

    void esperaEscriturasAlSalir() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("borrarEvento", G{.compuerta = compuerta});
        v.store->enviar([](Servidor& s) -> QCoro::Task<> {
            const QString evento = QStringLiteral("x");
            co_await s.borrarEvento(evento);
        });
        QCOMPARE(v.store->enCamino(), 1);

        // Never done: the wait gives up at its limit.
        QElapsedTimer reloj;
        reloj.start();
        QVERIFY(!esperarEscrituras(*v.store, std::chrono::milliseconds(300)));
        QVERIFY(reloj.elapsed() >= 300);
        QCOMPARE(v.store->enCamino(), 1);

        // Done meanwhile: the wait ends with it, well before the limit.
        QTimer::singleShot(100, compuerta.get(), &Compuerta::abrir);
        reloj.restart();
        QVERIFY(esperarEscrituras(*v.store, std::chrono::seconds(120)));
        QVERIFY(reloj.elapsed() < 60000); // far below the limit: it ended with the write
        QCOMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->llamadas("borrarEvento").size(), 1);
    }
};

QTEST_MAIN(PruebaRaizVivo)
#include "tst_raiz_vivo.moc"
