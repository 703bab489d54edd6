// The team list (cards, counts, grid columns, the new-team button and sheet key) and the team
// form (name rule, palettes, preview, saving, archiving).

#include "EntornoPrueba.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/RejillaAdaptable.h"
#include "MusicUI/equipos/FormEquipo.h"
#include "MusicUI/equipos/ListaEquipos.h"
#include "Pantallas.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

const QDateTime kHoy(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);

// m-admin, m-org, m-lider (app role lider) and m-cola; team A with two members (one leader) and
// one role, team B empty, with a long description.
DatosIglesia iglesia(const QString& yo) {
    DatosIglesia d(Iglesia("ig", "Iglesia"), yo);
    d.miembros = {Miembro("m-admin", "ig", "Ada Admin", "", RolApp::admin),
                  Miembro("m-org", "ig", "Olga Org", "", RolApp::organizador),
                  Miembro("m-lider", "ig", "Leo Líder", "", RolApp::lider),
                  Miembro("m-cola", "ig", "Celia Cola", "", RolApp::colaborador)};
    d.equipos = {Equipo("A", "ig", "Alabanza y Adoración Dominical", "#1E6BFF", "music.mic",
                        "Voces e instrumentos"),
                 Equipo("B", "ig", "Bienvenida", "#10b981", "hand.wave",
                        QString("Recepción de quienes llegan, ujieres y café. ").repeated(6))};
    d.integrantes = {Integrante("A", "m-cola", false), Integrante("A", "m-lider", true)};
    d.roles = {RolEquipo("r1", "A", "Voz", std::nullopt)};
    return d;
}

template <typename T> T* hijo(const QWidget* w, const QString& nombre) {
    T* r = w->findChild<T*>(nombre);
    if (!r) qWarning("Falta %s", qPrintable(nombre));
    return r;
}

} // namespace

class PruebaListaEquipos : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("es_MX"))); }
    void init() { prueba.reiniciarIDs(); }

    void conteoDeLaTarjeta_data() {
        QTest::addColumn<int>("personas");
        QTest::addColumn<int>("roles");
        QTest::addColumn<QString>("texto");
        QTest::newRow("nada") << 0 << 0 << "0 personas · 0 roles";
        QTest::newRow("singular") << 1 << 1 << "1 persona · 1 rol";
        QTest::newRow("plural") << 12 << 3 << "12 personas · 3 roles";
    }
    void conteoDeLaTarjeta() {
        QFETCH(int, personas);
        QFETCH(int, roles);
        QFETCH(QString, texto);
        QCOMPARE(TarjetaEquipo::conteo(personas, roles), texto);
    }

    void columnasSegunElAncho_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("columnas");
        QTest::newRow("estrecho") << 200 << 1;
        QTest::newRow("justo una") << 495 << 1;
        QTest::newRow("justo dos") << 496 << 2;
        QTest::newRow("máximo") << 1064 << 4;
    }
    void columnasSegunElAncho() {
        QFETCH(int, ancho);
        QFETCH(int, columnas);
        QCOMPARE(RejillaAdaptable::columnas(ancho, 240, 16), columnas);
    }

    // Cards in list order with their counts, faces and descriptions of two lines; a click
    // opens the team's page.
    void tarjetas() {
        auto store = storeDemo(prueba, kHoy, iglesia("m-admin"));
        ListaEquipos lista(*store);
        mostrar(lista);
        const QList<TarjetaEquipo*> tarjetas = lista.tarjetas();
        QCOMPARE(tarjetas.size(), 2);
        QCOMPARE(tarjetas.at(0)->conteo(), QStringLiteral("2 personas · 1 rol"));
        QCOMPARE(tarjetas.at(1)->conteo(), QStringLiteral("0 personas · 0 roles"));
        QCOMPARE(hijo<Avatares>(tarjetas.at(0), "caras")->avatares().size(), 2);
        // Leaders first.
        QCOMPARE(hijo<Avatares>(tarjetas.at(0), "caras")->avatares().first()->miembro()->id,
                 QStringLiteral("m-lider"));
        auto* larga = hijo<TextoRecortado>(tarjetas.at(1), "descripcion");
        auto* corta = hijo<TextoRecortado>(tarjetas.at(0), "descripcion");
        QCOMPARE(larga->height(), corta->height());
        QCOMPARE(larga->lineasMostradas().size(), 2);
        QVERIFY(larga->recortado());
        QVERIFY(!larga->toolTip().isEmpty());
        QVERIFY(!corta->recortado());
        QVERIFY(corta->toolTip().isEmpty());
        // Cards of one row line up.
        QCOMPARE(tarjetas.at(0)->geometry().top(), tarjetas.at(1)->geometry().top());
        QCOMPARE(tarjetas.at(0)->height(), tarjetas.at(1)->height());

        QTest::mouseClick(tarjetas.at(1), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(store->ruta(*store->seccion()), QList<Destino>{Destino::aEquipo("B")});
        QTest::keyClick(tarjetas.at(0), Qt::Key_Return);
        QCOMPARE(store->ruta(*store->seccion()).last(), Destino::aEquipo("A"));
    }

    void vaciaYBotonSegunElRol_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("boton");
        QTest::newRow("admin") << "m-admin" << true;
        QTest::newRow("organizador") << "m-org" << true;
        QTest::newRow("lider") << "m-lider" << false;
        QTest::newRow("colaborador") << "m-cola" << false;
        QTest::newRow("sin miembro") << "nadie" << false;
    }
    void vaciaYBotonSegunElRol() {
        QFETCH(QString, yo);
        QFETCH(bool, boton);
        DatosIglesia d = iglesia(yo);
        d.equipos.clear();
        auto store = storeDemo(prueba, kHoy, d);
        ListaEquipos lista(*store);
        mostrar(lista);
        QCOMPARE(lista.barra().size(), boton ? 1 : 0);
        QVERIFY(hijo<QWidget>(&lista, "sinEquipos")->isVisible());
        QVERIFY(lista.tarjetas().isEmpty());
        // A team appears at once, and the empty state goes.
        Equipo nuevo = equipoNuevo(*store);
        nuevo.nombre = "Nuevo";
        guardar(*store, nuevo);
        asentar();
        QCOMPARE(lista.tarjetas().size(), 1);
        QVERIFY(!hijo<QWidget>(&lista, "sinEquipos")->isVisible());
    }

    // The key opens the form once, whatever the role; saving a new team opens its page.
    void claveEquipoNuevo() {
        auto store = storeDemo(prueba, kHoy, iglesia("m-cola"));
        store->setSeccion(Seccion::equipos);
        store->setHojaInicial(QStringLiteral("equipo-nuevo"));
        ListaEquipos lista(*store);
        mostrar(lista);
        QVERIFY(!store->hojaInicial());
        QTRY_VERIFY(lista.hoja());
        FormEquipo* hoja = lista.hoja();
        QVERIFY(hoja->nuevo());
        QCOMPARE(hoja->windowTitle(), QStringLiteral("Nuevo equipo"));
        QCOMPARE(hoja->botonGuardar()->text(), QStringLiteral("Crear"));
        QVERIFY(!hoja->botonArchivar());
        QVERIFY(!hoja->puedeGuardar());
        QTRY_COMPARE(QApplication::focusWidget(), hoja->campoNombre()->campo());
        // Spaces and tabs alone are no name; around a name they are dropped.
        const auto escribir = [hoja](const QString& texto) {
            hoja->campoNombre()->campo()->setText(texto);
            emit hoja->campoNombre()->campo()->textEdited(texto);
        };
        escribir("  \t ");
        QVERIFY(!hoja->puedeGuardar());
        escribir("  Café & Pan\t");
        // The description grows with its wrapped lines up to four, then scrolls.
        QPlainTextEdit* descripcion = hoja->campoDescripcion();
        const int linea = descripcion->fontMetrics().lineSpacing();
        const int una = descripcion->height();
        descripcion->setPlainText(QString("Recepción de quienes llegan y café. ").repeated(4));
        asentar();
        QVERIFY2(descripcion->height() >= una + linea, qPrintable(QString::number(una)));
        descripcion->setPlainText(QString("línea\n").repeated(10));
        asentar();
        QCOMPARE(descripcion->height(), una + 3 * linea);
        descripcion->clear();
        QVERIFY(hoja->puedeGuardar());
        QTest::mouseClick(hoja->botonGuardar(), Qt::LeftButton);
        asentar();
        QVERIFY(!lista.hoja());
        const Equipo creado = store->datos().equipos.last();
        QCOMPARE(creado.nombre, QStringLiteral("Café & Pan"));
        QCOMPARE(creado.id, QStringLiteral("id-1"));
        QCOMPARE(creado.orden, 1.0);
        QCOMPARE(store->ruta(Seccion::equipos), QList<Destino>{Destino::aEquipo("id-1")});
        lista.hide();
        lista.show();
        asentar();
        QVERIFY(!lista.hoja());
    }

    // Palettes: the stored colour marks its swatch whatever its case; a colour or symbol
    // outside the palettes marks none; a choice recolours the preview at once.
    void apariencia() {
        auto store = storeDemo(prueba, kHoy, iglesia("m-admin"));
        QWidget padre;
        Equipo b = store->datos().equipos.at(1);
        auto* hoja = new FormEquipo(*store, b, false, &padre);
        QCOMPARE(hoja->colorElegido(), QStringLiteral("#10B981"));
        QCOMPARE(hoja->simboloElegido(), QStringLiteral("hand.wave"));
        QCOMPARE(hoja->muestra("#10B981")->accessibleName(), QStringLiteral("#10B981"));
        b.color = "#123456";
        b.icono = "desconocido";
        delete hoja;
        hoja = new FormEquipo(*store, b, false, &padre);
        QVERIFY(hoja->colorElegido().isEmpty());
        QVERIFY(hoja->simboloElegido().isEmpty());
        QTest::mouseClick(hoja->muestra("#EF4444"), Qt::LeftButton);
        QTest::mouseClick(hoja->icono("leaf"), Qt::LeftButton);
        QCOMPARE(hoja->vistaPrevia()->equipo().color, QStringLiteral("#EF4444"));
        QCOMPARE(hoja->vistaPrevia()->equipo().icono, QStringLiteral("leaf"));
        QCOMPARE(hoja->colorElegido(), QStringLiteral("#EF4444"));
        // Every palette symbol has its own icon, not the fallback.
        // Each one of its own (two symbols drawn alike could not be told apart), from a
        // one-colour glyph: the theme's 22-pixel set or our drawings, not an application picture.
        QHash<QByteArray, QString> dibujos;
        for (const QString& s : Apariencia::simbolos()) {
            QVERIFY2(simboloConocido(s), qPrintable(s));
            const QString archivo = archivoSimbolo(s);
            QVERIFY2(archivo.startsWith(QStringLiteral(":/iconos/")) || archivo.contains("/22/"),
                     qPrintable(s + " → " + archivo));
            const QImage img = pixmapSimbolo(s, 32, Qt::black).toImage();
            const QByteArray bytes(reinterpret_cast<const char*>(img.constBits()),
                                   qsizetype(img.sizeInBytes()));
            QVERIFY2(!dibujos.contains(bytes), qPrintable(s + " = " + dibujos.value(bytes)));
            dibujos.insert(bytes, s);
        }
        QCOMPARE(Apariencia::colores().size(), 10);
        QCOMPARE(Apariencia::simbolos().size(), 14);
        // Saving an edit keeps the description as typed and does not navigate.
        hoja->campoDescripcion()->setPlainText(" dos\nlíneas ");
        QTest::mouseClick(hoja->botonGuardar(), Qt::LeftButton);
        const Equipo guardado = store->datos().equipos.at(1);
        QCOMPARE(guardado.color, QStringLiteral("#EF4444"));
        QCOMPARE(guardado.icono, QStringLiteral("leaf"));
        QCOMPARE(guardado.descripcion, QStringLiteral(" dos\nlíneas "));
        QVERIFY(store->rutas().empty());
    }

    void archivarSoloOrganizadores_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("ofrece");
        QTest::newRow("admin") << "m-admin" << true;
        QTest::newRow("organizador") << "m-org" << true;
        QTest::newRow("líder del equipo") << "m-lider" << false;
    }
    void archivarSoloOrganizadores() {
        QFETCH(QString, yo);
        QFETCH(bool, ofrece);
        auto store = storeDemo(prueba, kHoy, iglesia(yo));
        store->setNavegacion(Seccion::equipos, {{Seccion::equipos, {Destino::aEquipo("A")}}});
        QWidget padre;
        padre.show();
        QPointer<FormEquipo> hoja =
            new FormEquipo(*store, store->datos().equipos.at(0), false, &padre);
        QCOMPARE(hoja->windowTitle(), QStringLiteral("Editar equipo"));
        QCOMPARE(hoja->botonGuardar()->text(), QStringLiteral("Guardar"));
        QCOMPARE(hoja->botonArchivar() != nullptr, ofrece);
        if (!ofrece) return;
        hoja->mostrar();
        hoja->campoNombre()->campo()->clear();
        QTest::keyClicks(hoja->campoNombre()->campo(), "Otro nombre");
        QTest::mouseClick(hoja->botonArchivar(), Qt::LeftButton);
        QMessageBox* pregunta = hoja->confirmacion();
        QVERIFY(pregunta);
        QCOMPARE(pregunta->text(), QStringLiteral("¿Archivar «Otro nombre»?"));
        // Cancelling changes nothing.
        QTest::mouseClick(hijo<QPushButton>(pregunta, "archivarNo"), Qt::LeftButton);
        asentar();
        QCOMPARE(store->datos().equipos.size(), 2);
        QTest::mouseClick(hoja->botonArchivar(), Qt::LeftButton);
        QTest::mouseClick(hijo<QPushButton>(hoja->confirmacion(), "archivarSi"), Qt::LeftButton);
        asentar();
        QVERIFY(!hoja);
        QCOMPARE(store->datos().equipos.size(), 1);
        QVERIFY(store->ruta(Seccion::equipos).isEmpty());
    }
};

QTEST_MAIN(PruebaListaEquipos)
#include "tst_lista_equipos.moc"
