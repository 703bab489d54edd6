// The role form (maximum parsing, name rule, combinations, delete) and the member sheets (the
// add sheet's candidates, search and count; the member sheet's roles, leader switch,
// profile link and removal).

#include "Contraste.h"
#include "EntornoPrueba.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Store.h"
#include "MusicUI/equipos/FormRol.h"
#include "MusicUI/equipos/HojasIntegrantes.h"
#include "Pantallas.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <limits>

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

const QDateTime kHoy(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);

// Team A with m-lider (leader) and m-cola; roles r1, r2, r3 of A (r1 and r2 combine), r-b of B.
// Outside A: María (no account), José (pending), Inés (inactive), Ada (admin), Olga (org).
DatosIglesia iglesia(const QString& yo) {
    DatosIglesia d(Iglesia("ig", "Iglesia"), yo);
    Miembro maria("m-maria", "ig", "María José de la Concepción Hernández", "",
                  RolApp::colaborador);
    Miembro jose("m-jose", "ig", "José Pendiente", "", RolApp::colaborador);
    jose.estado = Miembro::Estado::pendiente;
    Miembro ines("m-ines", "ig", "Inés Inactiva", "", RolApp::colaborador);
    ines.estado = Miembro::Estado::inactivo;
    d.miembros = {Miembro("m-admin", "ig", "Ada Admin", "", RolApp::admin),
                  Miembro("m-org", "ig", "Olga Org", "", RolApp::organizador),
                  Miembro("m-lider", "ig", "Leo Líder", "", RolApp::lider),
                  Miembro("m-cola", "ig", "Celia Cola", "", RolApp::colaborador),
                  maria,
                  jose,
                  ines};
    for (Miembro& m : d.miembros)
        if (m.id != "m-maria") m.perfilID = "u-" + m.id;
    d.equipos = {Equipo("A", "ig", "Alabanza", "#1E6BFF", "music.mic", ""),
                 Equipo("B", "ig", "Bienvenida", "#10B981", "hand.wave", "")};
    d.integrantes = {Integrante("A", "m-lider", true), Integrante("A", "m-cola", false)};
    RolEquipo r1("r1", "A", "Voz", 2);
    r1.combinables = {"r2"};
    RolEquipo r2("r2", "A", "Guitarra", std::nullopt);
    r2.combinables = {"r1"};
    d.roles = {r1, r2, RolEquipo("r3", "A", "Batería", std::nullopt),
               RolEquipo("r-b", "B", "Ujier", std::nullopt)};
    d.miembroRoles = {{"m-cola", {"r1", "r-b"}}};
    return d;
}

void escribir(QLineEdit* campo, const QString& texto) {
    campo->setText(texto);
    emit campo->textEdited(texto);
}

QStringList nombres(const QList<FilaEleccion*>& filas) {
    QStringList r;
    for (FilaEleccion* f : filas)
        r << f->accessibleName();
    return r;
}

} // namespace

class PruebaHojasEquipo : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("es_MX"))); }

    void maximo_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<std::optional<qint64>>("maximo");
        const std::optional<qint64> nada;
        QTest::newRow("vacío") << "" << nada;
        QTest::newRow("cero") << "0" << nada;
        QTest::newRow("tres") << "3" << std::optional<qint64>(3);
        QTest::newRow("con espacios") << " 12 " << std::optional<qint64>(12);
        QTest::newRow("con palabra") << "4 personas" << std::optional<qint64>(4);
        QTest::newRow("decimal") << "1.5" << std::optional<qint64>(15);
        QTest::newRow("signo") << "-2" << std::optional<qint64>(2);
        QTest::newRow("letras") << "muchos" << nada;
        QTest::newRow("otra escritura") << "٣" << nada;
        QTest::newRow("fracción") << "½" << nada;
        QTest::newRow("veinte dígitos") << "12345678901234567890" << nada;
        QTest::newRow("tope de la columna") << "2147483647" << std::optional<qint64>(2147483647);
        QTest::newRow("sobre la columna") << "2147483648" << nada;
    }
    void maximo() {
        QFETCH(QString, texto);
        QFETCH(std::optional<qint64>, maximo);
        QCOMPARE(FormRol::leerMaximo(texto), maximo);
    }

    // "Máximo por evento" holds only what it can take: typed signs and letters are refused (and
    // the field says what it takes), a paste with them is refused whole, and a number above 999
    // cannot be typed; what shows is what the store saves.
    void maximoSoloCifras() {
        auto store = storeDemo(prueba, kHoy, iglesia("m-admin"));
        QWidget padre;
        QPointer<FormRol> hoja = new FormRol(*store, *rol(*store, QString("r3")), false, &padre);
        hoja->mostrar();
        QVERIFY(QTest::qWaitForWindowExposed(hoja));
        QLineEdit* maximo = hoja->campoMaximo()->campo();
        maximo->setFocus();
        QTest::keyClicks(maximo, QStringLiteral("-3abc0"));
        QCOMPARE(maximo->text(), QStringLiteral("30"));
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Escribe solo un número entero, de 0 a 999."));
        QToolTip::hideText();
        QGuiApplication::clipboard()->setText(QStringLiteral("-3abc0"));
        maximo->paste();
        QCOMPARE(maximo->text(), QStringLiteral("30"));
        QTest::keyClicks(maximo, QStringLiteral("00"));
        QCOMPARE(maximo->text(), QStringLiteral("300"));
        QTest::mouseClick(hoja->botonGuardar(), Qt::LeftButton);
        asentar();
        QVERIFY(!hoja);
        QCOMPARE(rol(*store, QString("r3"))->maximo, std::optional<qint64>(300));
        QToolTip::hideText();
    }

    // Other roles of the team as choices; a toggle and a save mirror the relation; an
    // existing role shows its maximum and can be deleted.
    void formRol() {
        auto store = storeDemo(prueba, kHoy, iglesia("m-admin"));
        QWidget padre;
        auto* nuevo = new FormRol(*store, rolNuevo(*store, "A"), true, &padre);
        QCOMPARE(nombres(nuevo->combinaciones()).size(), 3);
        QVERIFY(!nuevo->botonBorrar());
        QVERIFY(!nuevo->puedeGuardar());
        QCOMPARE(nuevo->campoMaximo()->campo()->placeholderText(), QStringLiteral("—"));
        QVERIFY(nuevo->minimumHeight() >= 300);
        delete nuevo;

        QPointer<FormRol> hoja = new FormRol(*store, *rol(*store, QString("r3")), false, &padre);
        hoja->mostrar();
        QCOMPARE(hoja->windowTitle(), QStringLiteral("Editar rol"));
        QCOMPARE(hoja->botonGuardar()->text(), QStringLiteral("Guardar"));
        QVERIFY(hoja->campoMaximo()->texto().isEmpty());
        QCOMPARE(hoja->combinaciones().size(), 2); // Voz and Guitarra, not itself
        QVERIFY(!hoja->combinaciones().at(0)->elegido());
        escribir(hoja->campoNombre()->campo(), " \t ");
        QVERIFY(!hoja->puedeGuardar());
        escribir(hoja->campoNombre()->campo(), "  Batería y pads ");
        escribir(hoja->campoMaximo()->campo(), "0");
        QTest::mouseClick(hoja->combinaciones().at(0), Qt::LeftButton);
        QVERIFY(hoja->combinaciones().at(0)->elegido());
        QTest::mouseClick(hoja->botonGuardar(), Qt::LeftButton);
        asentar();
        QVERIFY(!hoja);
        const RolEquipo r3 = *rol(*store, QString("r3"));
        QCOMPARE(r3.nombre, QStringLiteral("Batería y pads"));
        QVERIFY(!r3.maximo);
        QCOMPARE(r3.combinables, QStringList{"r1"});
        QCOMPARE(rol(*store, QString("r1"))->combinables, QStringList({"r2", "r3"}));

        // Voz's form now shows Batería chosen; its maximum reads 2.
        hoja = new FormRol(*store, *rol(*store, QString("r1")), false, &padre);
        QCOMPARE(hoja->campoMaximo()->texto(), QStringLiteral("2"));
        QVERIFY(hoja->combinaciones().at(1)->elegido());
        QTest::mouseClick(hoja->botonBorrar(), Qt::LeftButton);
        asentar();
        QVERIFY(!hoja);
        QVERIFY(!rol(*store, QString("r1")));
        QCOMPARE(rol(*store, QString("r3"))->combinables, QStringList());
        QVERIFY(!tiene(*store, "m-cola", "r1"));
    }

    void agregarIntegrantes() {
        auto store = storeDemo(prueba, kHoy, iglesia("m-admin"));
        QWidget padre;
        padre.show();
        QPointer<HojaAgregarIntegrantes> hoja =
            new HojaAgregarIntegrantes(*store, *equipo(*store, QString("A")), &padre);
        hoja->mostrar();
        QCOMPARE(hoja->windowTitle(), QStringLiteral("Agregar a Alabanza"));
        QTRY_COMPARE(QApplication::focusWidget(), hoja->campoBuscar());
        QCOMPARE(nombres(hoja->filas()),
                 QStringList({"Ada Admin", "Olga Org", "María José de la Concepción Hernández"}));
        QVERIFY(hoja->filas().at(2)->findChild<QLabel*>("sinCuenta"));
        QVERIFY(!hoja->filas().at(0)->findChild<QLabel*>("sinCuenta"));
        QCOMPARE(hoja->botonGuardar()->text(), QStringLiteral("Agregar"));
        QVERIFY(!hoja->puedeGuardar());

        for (FilaEleccion* f : hoja->filas())
            QTest::mouseClick(f, Qt::LeftButton);
        QCOMPARE(hoja->botonGuardar()->text(), QStringLiteral("Agregar (3)"));
        QTest::mouseClick(hoja->filas().at(0), Qt::LeftButton);
        QCOMPARE(hoja->botonGuardar()->text(), QStringLiteral("Agregar (2)"));

        // Accents and case do not matter; hidden choices stay chosen and counted.
        QTest::keyClicks(hoja->campoBuscar(), "MARIA jose");
        asentar();
        QCOMPARE(nombres(hoja->filas()), QStringList({"María José de la Concepción Hernández"}));
        QVERIFY(hoja->filas().first()->elegido());
        QCOMPARE(hoja->botonGuardar()->text(), QStringLiteral("Agregar (2)"));
        hoja->campoBuscar()->clear();
        QTest::keyClicks(hoja->campoBuscar(), "zz");
        asentar();
        QVERIFY(hoja->filas().isEmpty());
        QVERIFY(hoja->textoVacio()->isVisibleTo(hoja));
        QCOMPARE(hoja->textoVacio()->text(), QStringLiteral("Nadie con ese nombre."));
        QTest::mouseClick(hoja->botonGuardar(), Qt::LeftButton);
        asentar();
        QVERIFY(!hoja);
        QCOMPARE(integrantes(*store, "A").size(), 4);
        QVERIFY(!esLider(*store, "m-org", "A"));

        // Everyone in: the text for no candidates, and nothing to add.
        hoja = new HojaAgregarIntegrantes(*store, *equipo(*store, QString("A")), &padre);
        agregar(*store, {"m-admin"}, "A");
        hoja->campoBuscar()->clear();
        emit hoja->campoBuscar()->textEdited(QString());
        QVERIFY(hoja->filas().isEmpty());
        QCOMPARE(hoja->textoVacio()->text(), QStringLiteral("Ya están todos en este equipo."));
        QVERIFY(!hoja->puedeGuardar());
    }

    // By keyboard: Down from the search reaches the people, Return chooses the one focused
    // (not the sheet's "Agregar"), Down and Return another; Return in the search then adds.
    void agregarIntegrantesConTeclado() {
        auto store = storeDemo(prueba, kHoy, iglesia("m-admin"));
        QWidget padre;
        mostrarActiva(padre);
        QPointer<HojaAgregarIntegrantes> hoja =
            new HojaAgregarIntegrantes(*store, *equipo(*store, QString("A")), &padre);
        hoja->mostrar();
        QVERIFY(QTest::qWaitForWindowActive(hoja));
        QTRY_COMPARE(QApplication::focusWidget(), hoja->campoBuscar());
        QTest::keyClick(hoja->campoBuscar(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), hoja->filas().at(0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(hoja);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(hoja->botonGuardar()->text(), QStringLiteral("Agregar (2)"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), hoja->campoBuscar());
        QTest::keyClick(hoja->campoBuscar(), Qt::Key_Return);
        QTRY_VERIFY(!hoja);
        QCOMPARE(integrantes(*store, "A").size(), 4);
    }

    // On a dark desktop "Ver perfil" takes the brand colour's light tint.
    void verPerfilLegibleEnOscuro() {
        auto store = storeDemo(prueba, kHoy, iglesia("m-admin"));
        store->setSeccion(Seccion::equipos);
        const PaletaDeApp oscura(paletaOscura(QApplication::palette()));
        QWidget padre;
        padre.show();
        QPointer<HojaIntegrante> hoja = new HojaIntegrante(
            *store, *miembro(*store, QString("m-cola")), *equipo(*store, QString("A")), &padre);
        hoja->mostrar();
        QVERIFY(QTest::qWaitForWindowExposed(hoja));
        QVERIFY(hoja->botonPerfil()->isVisible());
        QCOMPARE(marcaTenue(*hoja), QStringList());
        hoja->reject();
        asentar();
    }

    void hojaIntegrante_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("nombraLideres");
        QTest::newRow("admin") << "m-admin" << true;
        QTest::newRow("organizador") << "m-org" << true;
        QTest::newRow("líder del equipo") << "m-lider" << false;
    }
    void hojaIntegrante() {
        QFETCH(QString, yo);
        QFETCH(bool, nombraLideres);
        auto store = storeDemo(prueba, kHoy, iglesia(yo));
        store->setSeccion(Seccion::equipos);
        QWidget padre;
        padre.show();
        QPointer<HojaIntegrante> hoja = new HojaIntegrante(
            *store, *miembro(*store, QString("m-cola")), *equipo(*store, QString("A")), &padre);
        hoja->mostrar();
        QCOMPARE(hoja->windowTitle(), QStringLiteral("Celia Cola"));
        QVERIFY(hoja->minimumWidth() >= 460 && hoja->minimumHeight() >= 440);
        QCOMPARE(hoja->filasRoles().size(), 3);
        QVERIFY(hoja->filasRoles().at(0)->elegido());
        QVERIFY(!hoja->filasRoles().at(1)->elegido());
        QVERIFY(!hoja->textoSinRoles()->isVisibleTo(hoja));
        QCOMPARE(hoja->interruptorLider()->isEnabled(), nombraLideres);
        QCOMPARE(hoja->pieLider()->text(),
                 nombraLideres ? QStringLiteral("Los líderes asignan personas de su equipo y "
                                                "editan sus roles.")
                               : QStringLiteral("Solo un organizador puede nombrar líderes."));
        QVERIFY(!hoja->interruptorLider()->isChecked());

        // Roles apply at once, and the marks follow the store.
        QTest::mouseClick(hoja->filasRoles().at(1), Qt::LeftButton);
        QTest::mouseClick(hoja->filasRoles().at(0), Qt::LeftButton);
        asentar();
        QVERIFY(tiene(*store, "m-cola", "r2") && !tiene(*store, "m-cola", "r1"));
        QVERIFY(!hoja->filasRoles().at(0)->elegido() && hoja->filasRoles().at(1)->elegido());
        // The switch follows a change made elsewhere, and the user's click writes.
        hacerLider(*store, "m-cola", "A", true);
        asentar();
        QVERIFY(hoja->interruptorLider()->isChecked());
        if (nombraLideres) {
            hoja->interruptorLider()->click();
            asentar();
            QVERIFY(!esLider(*store, "m-cola", "A"));
            QVERIFY(!hoja->interruptorLider()->isChecked());
        }
        // Out of the team: its roles there go, the other team's stay; the sheet closes.
        QTest::mouseClick(hoja->botonQuitar(), Qt::LeftButton);
        asentar();
        QVERIFY(!hoja);
        QCOMPARE(integrantes(*store, "A").size(), 1);
        QCOMPARE(store->datos().miembroRoles.value("m-cola"), QSet<QString>{"r-b"});

        // "Ver perfil" closes, then opens the person on the current section.
        hoja = new HojaIntegrante(*store, *miembro(*store, QString("m-lider")),
                                  *equipo(*store, QString("B")), &padre);
        hoja->mostrar();
        QCOMPARE(hoja->filasRoles().size(), 1);
        QTest::mouseClick(hoja->botonPerfil(), Qt::LeftButton);
        asentar();
        QVERIFY(!hoja);
        QCOMPARE(store->ruta(Seccion::equipos), QList<Destino>{Destino::aPersona("m-lider")});
    }

    void equipoSinRoles() {
        DatosIglesia d = iglesia("m-admin");
        d.equipos << Equipo("C", "ig", "Café", "#1E6BFF", "cup.and.saucer", "");
        auto store = storeDemo(prueba, kHoy, d);
        QWidget padre;
        auto* hoja = new HojaIntegrante(*store, *miembro(*store, QString("m-cola")),
                                        *equipo(*store, QString("C")), &padre);
        QVERIFY(hoja->filasRoles().isEmpty());
        QVERIFY(hoja->textoSinRoles()->isVisibleTo(hoja));
        QCOMPARE(hoja->textoSinRoles()->text(),
                 QStringLiteral("Este equipo no tiene roles todavía."));
    }
};

QTEST_MAIN(PruebaHojasEquipo)
#include "tst_hojas_equipo.moc"
