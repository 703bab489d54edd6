// The sidebar: section rows and their badge, the active row, the member's teams, the church
// card and its menu, and clicks that change what the clicked widget belongs to.

#include "Pantallas.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/IconoApp.h"
#include "MusicUI/shell/BarraLateral.h"

#include <QLabel>
#include <QMenu>
#include <QTest>

namespace {

QStringList textos(const QMenu& menu) {
    QStringList lista;
    for (const QAction* accion : menu.actions())
        lista.append(accion->isSeparator() ? QStringLiteral("—") : accion->text());
    return lista;
}

} // namespace

class PruebaBarraLateral : public QObject {
    Q_OBJECT

    EntornoPrueba entorno_;
    const QDateTime hoy_ = entorno_.local(QDate(2026, 3, 4), QTime(10, 0));

    DatosIglesia ejemplo() const { return iglesiaDemo(entorno_, hoy_); }

    std::unique_ptr<Store> store(DatosIglesia datos) {
        return storeDemo(entorno_, hoy_, std::move(datos));
    }

    // Which rows are drawn active: section raw names and team ids.
    static QStringList activas(const BarraLateral& barra) {
        QStringList lista;
        for (const Seccion seccion : CasosDe<Seccion>::todos)
            if (barra.fila(seccion)->activa()) lista.append(crudo(seccion));
        for (FilaBarra* fila : barra.filasEquipo())
            if (fila->activa()) lista.append(fila->nombre());
        return lista;
    }

private slots:
    void initTestCase() { Estilo::setAnimaciones(false); }

    // Up and down move through the rows from the focused one, choosing each as a click does;
    // they stop at either end.
    void flechasRecorrenLasFilas() {
        auto s = store(ejemplo());
        BarraLateral barra(*s, {});
        mostrar(barra);
        QVERIFY(!barra.filasEquipo().isEmpty());
        barra.fila(Seccion::inicio)->setFocus();
        QTest::keyClick(barra.fila(Seccion::inicio), Qt::Key_Up);
        QCOMPARE(s->seccion(), Seccion::inicio);
        QTest::keyClick(barra.fila(Seccion::inicio), Qt::Key_Down);
        QCOMPARE(s->seccion(), Seccion::eventos);
        QCOMPARE(barra.focusWidget(), barra.fila(Seccion::eventos));
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(barra.focusWidget(), Qt::Key_Down);
        QCOMPARE(s->seccion(), Seccion::personas);
        // From the last section to the first of the member's teams.
        QTest::keyClick(barra.focusWidget(), Qt::Key_Down);
        QCOMPARE(barra.focusWidget(), barra.filasEquipo().first());
        QCOMPARE(s->seccion(), Seccion::equipos);
        QCOMPARE(s->ruta(Seccion::equipos).size(), 1);
        QTest::keyClick(barra.focusWidget(), Qt::Key_Up);
        QCOMPARE(barra.focusWidget(), barra.fila(Seccion::personas));
        QCOMPARE(s->seccion(), Seccion::personas);
    }

    // The keyboard focus shows on the rows and the church card, in light and dark.
    void focoVisible_data() {
        QTest::addColumn<bool>("oscuro");
        QTest::newRow("claro") << false;
        QTest::newRow("oscuro") << true;
    }
    void focoVisible() {
        QFETCH(bool, oscuro);
        auto s = store(ejemplo());
        BarraLateral barra(*s, {});
        if (oscuro) oscurecer(barra);
        mostrarActiva(barra);
        for (QWidget* w : QList<QWidget*>{barra.fila(Seccion::eventos), barra.tarjeta()}) {
            const QImage sin = w->grab().toImage();
            w->setFocus(Qt::TabFocusReason);
            QVERIFY(w->hasFocus());
            const QImage con = w->grab().toImage();
            QVERIFY2(sin != con, qPrintable(w->objectName()));
            w->clearFocus();
        }
    }

    // A church name too long for the card ends with "…", and the card's tooltip tells it whole;
    // names that fit have no tooltip.
    void tarjetaLargaSeElide_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("elidida");
        QTest::newRow("corto") << "Gracia" << false;
        QTest::newRow("largo") << "Iglesia Monte Sión de las Asambleas de Dios del Valle" << true;
    }
    void tarjetaLargaSeElide() {
        QFETCH(QString, nombre);
        QFETCH(bool, elidida);
        DatosIglesia datos = ejemplo();
        datos.iglesia.nombre = nombre;
        auto s = store(datos);
        BarraLateral barra(*s, {});
        barra.resize(220, 600);
        barra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&barra));
        asentar();
        TarjetaIglesia* tarjeta = barra.tarjeta();
        QCOMPARE(tarjeta->iglesia(), nombre);
        QVERIFY(tarjeta->width() <= 220);
        QCOMPARE(tarjeta->toolTip().isEmpty(), !elidida);
        if (elidida) {
            QVERIFY(tarjeta->toolTip().contains(nombre));
            auto* etiqueta = tarjeta->findChild<EtiquetaElidida*>();
            QVERIFY(etiqueta->textoVisible().endsWith(QStringLiteral("…")));
            QVERIFY(etiqueta->fontMetrics().horizontalAdvance(etiqueta->textoVisible()) <=
                    etiqueta->contentsRect().width());
        }
    }

    void filasYEncabezados() {
        auto s = store(ejemplo());
        BarraLateral barra(*s, {});
        QStringList nombres;
        for (const Seccion seccion : CasosDe<Seccion>::todos)
            nombres.append(barra.fila(seccion)->nombre());
        QCOMPARE(nombres, (QStringList{"Inicio", "Eventos", "Calendario", "Canciones", "Equipos",
                                       "Personas"}));
        QStringList etiquetas;
        for (const QLabel* etiqueta : barra.findChildren<QLabel*>())
            if (!etiqueta->text().isEmpty() && etiqueta->isVisibleTo(&barra))
                etiquetas.append(etiqueta->text());
        for (const QString esperado :
             {"Velkaro Music", "Biblioteca", "Iglesia", "Mis equipos", "Iglesia Casa de Luz"})
            QVERIFY2(etiquetas.contains(esperado), qPrintable(esperado));
        // The signed-in member (Daniel) belongs to Alabanza only.
        QCOMPARE(barra.filasEquipo().size(), 1);
        QCOMPARE(barra.filasEquipo().first()->nombre(), "Alabanza");
    }

    void insigniaDeInicio() {
        // Two sent assignments still waiting: a-1 on the first Sunday, a-9 on a later event.
        auto s = store(iglesiaDemo(entorno_, hoy_, true));
        BarraLateral barra(*s, {});
        const QList<Instancia> esperando = porConfirmar(*s);
        QVERIFY(esperando.size() >= 1);
        QCOMPARE(barra.fila(Seccion::inicio)->insignia(), QString::number(esperando.size()));
        for (const Seccion seccion : CasosDe<Seccion>::todos)
            if (seccion != Seccion::inicio) QCOMPARE(barra.fila(seccion)->insignia(), "");

        // Answering updates the count; none waiting shows no badge.
        for (qsizetype quedan = esperando.size() - 1; quedan >= 0; --quedan) {
            responder(*s, porConfirmar(*s).first(), Asignacion::Estado::confirmado);
            asentar();
            QCOMPARE(barra.fila(Seccion::inicio)->insignia(),
                     quedan ? QString::number(quedan) : QString());
        }
    }

    void filaActiva() {
        auto s = store(ejemplo());
        BarraLateral barra(*s, {});
        QCOMPARE(activas(barra), QStringList{"inicio"});
        s->setSeccion(Seccion::calendario);
        QCOMPARE(activas(barra), QStringList{"calendario"});
        s->setSeccion(std::nullopt);
        QCOMPARE(activas(barra), QStringList{});

        // One of my teams on top of the equipos stack: its row, not "Equipos".
        ir(*s, Destino::aEquipo("e-alabanza"), Seccion::equipos);
        QCOMPARE(activas(barra), QStringList{"Alabanza"});
        // Any other page on top keeps "Equipos" active.
        ir(*s, Destino::aPersona("m-lucia"));
        QCOMPARE(activas(barra), QStringList{"equipos"});
        s->setRuta(Seccion::equipos, {Destino::aEquipo("e-produccion")});
        QCOMPARE(activas(barra), QStringList{"equipos"});
        QVERIFY(!barra.esMiEquipo(Destino::aEquipo("e-produccion")));
        QVERIFY(barra.esMiEquipo(Destino::aEquipo("e-alabanza")));
        QVERIFY(!barra.esMiEquipo(Destino::aPersona("e-alabanza")));
        QVERIFY(!barra.esMiEquipo(std::nullopt));
        // My team's page in another section does not count.
        s->setSeccion(Seccion::personas);
        s->setRuta(Seccion::equipos, {Destino::aEquipo("e-alabanza")});
        QCOMPARE(activas(barra), QStringList{"personas"});
    }

    void clicsEnFilas() {
        auto s = store(ejemplo());
        int elegidos = 0;
        BarraLateral barra(*s, [&] { ++elegidos; });
        ir(*s, Destino::aCancion("c-fidelidad"), Seccion::canciones);
        s->setSeccion(Seccion::inicio);

        // A section row keeps the section's stack.
        QTest::mouseClick(barra.fila(Seccion::canciones), Qt::LeftButton);
        QCOMPARE(s->seccion(), Seccion::canciones);
        QCOMPARE(s->ruta(Seccion::canciones).size(), 1);
        QCOMPARE(elegidos, 1);

        // A team row opens the team in equipos, again even when it is on top.
        QTest::mouseClick(barra.filasEquipo().first(), Qt::LeftButton);
        QTest::mouseClick(barra.filasEquipo().first(), Qt::LeftButton);
        QCOMPARE(s->seccion(), Seccion::equipos);
        QCOMPARE(s->ruta(Seccion::equipos),
                 (QList<Destino>{Destino::aEquipo("e-alabanza"), Destino::aEquipo("e-alabanza")}));
        QCOMPARE(elegidos, 3);
        QCOMPARE(activas(barra), QStringList{"Alabanza"});
    }

    void filaDeEquipoSeRehaceSinBorrarseEnSuClic() {
        // A click whose change rebuilds the team rows: the clicked row must outlive its signal
        // (ASan reports a use after free otherwise).
        auto s = store(ejemplo());
        BarraLateral barra(*s, {});
        QPointer<FilaBarra> fila = barra.filasEquipo().first();
        connect(fila, &FilaBarra::clicked, s.get(), [&] {
            Evento evento = *::evento(*s, "ev-domingo");
            evento.titulo = "Servicio especial";
            guardar(*s, evento); // data change: the team rows are rebuilt
        });
        fila->click();
        QVERIFY(fila); // still alive until the event loop runs
        asentar();
        QVERIFY(!fila);
        QCOMPARE(barra.filasEquipo().size(), 1);
        QCOMPARE(s->ruta(Seccion::equipos).size(), 1);
    }

    void sinEquiposNiMiembro() {
        DatosIglesia datos = ejemplo();
        datos.yo = "m-nadie";
        auto s = store(datos);
        BarraLateral barra(*s, {});
        QVERIFY(barra.filasEquipo().isEmpty());
        // No member: the application mark and an empty second line.
        QVERIFY(qobject_cast<IconoApp*>(barra.tarjeta()->foto()));
        QCOMPARE(barra.tarjeta()->detalle(), "");
        QMenu menu;
        barra.construirMenu(&menu);
        QVERIFY(menu.actions().isEmpty()); // no "Mi perfil", and demo mode has no gateway
    }

    void tarjeta() {
        DatosIglesia datos = ejemplo();
        auto s = store(datos);
        BarraLateral barra(*s, {});
        QCOMPARE(barra.tarjeta()->iglesia(), datos.iglesia.nombre);
        QCOMPARE(barra.tarjeta()->detalle(), "Daniel Ortega · Admin");
        QVERIFY(qobject_cast<IconoApp*>(barra.tarjeta()->foto()));

        // With a photo path: the avatar (initials until the photo loads).
        for (Miembro& m : datos.miembros)
            if (m.id == "m-daniel") m.fotoRuta = "ig/m-daniel.jpg";
        auto conFoto = store(datos);
        BarraLateral otra(*conFoto, {});
        auto* avatar = qobject_cast<Avatar*>(otra.tarjeta()->foto());
        QVERIFY(avatar);
        QCOMPARE(avatar->tamano(), 28.0);
    }

    void menuDeLaIglesiaEnDemo() {
        auto s = store(ejemplo());
        int elegidos = 0;
        BarraLateral barra(*s, [&] { ++elegidos; });
        QMenu menu;
        barra.construirMenu(&menu);
        // One church and no gateway: only the profile.
        QCOMPARE(textos(menu), QStringList{"Mi perfil"});
        menu.actions().first()->trigger();
        QCOMPARE(s->seccion(), Seccion::personas);
        QCOMPARE(s->ruta(Seccion::personas), QList<Destino>{Destino::aPersona("m-daniel")});
        QCOMPARE(elegidos, 1);

        // The menu is built anew each time it opens.
        emit barra.menu()->aboutToShow();
        QCOMPARE(textos(*barra.menu()), QStringList{"Mi perfil"});
    }
};

QTEST_MAIN(PruebaBarraLateral)
#include "tst_barra_lateral.moc"
