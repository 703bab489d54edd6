// The home screen: greeting, blocks by role, confirmation cards answering and opening dates,
// the list of next services and the start-up request for a new announcement.

#include "Contraste.h"
#include "EntornoPrueba.h"

#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/FilaInstancia.h"
#include "MusicUI/inicio/Anuncios.h"
#include "MusicUI/inicio/Inicio.h"
#include "Pantallas.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The reference day for nearly all dates in this file, kept fixed so that texts such as "Domingo,
// 1 de marzo" can be compared word for word.
const QDate kDomingo(2026, 3, 1); // a Sunday

// Builds one assignment; enviada decides whether notificadaEn is filled. Left empty, it marks a
// draft the member was never told about, which the tests expect to give no card even while its
// state is pendiente.
Asignacion asignacion(const QString& id, const QString& evento, const QString& miembro,
                      const QString& equipo, std::optional<QString> rol,
                      Asignacion::Estado estado = Asignacion::Estado::pendiente,
                      bool enviada = true) {
    Asignacion a(id, evento, miembro, equipo, std::move(rol), estado);
    if (enviada) a.notificadaEn = QDateTime(QDate(2026, 2, 1), QTime(12, 0), Qt::UTC);
    return a;
}

// Keeps the order of the cards and any repeats, so comparing the result with a list checks
// sequence as well as content.
QStringList ids(const QList<TarjetaConfirmar*>& tarjetas) {
    QStringList r;
    for (TarjetaConfirmar* t : tarjetas)
        r << t->instancia().evento.id;
    return r;
}

} // namespace

// Each test builds a Store from iglesia() and a VistaInicio over it, acts on the widgets, lets
// queued work run with asentar() and then reads both the widgets and the store. The view takes the
// store in its constructor, so the store is declared first and destroyed last.
class PruebaInicio : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    // Three members and two teams; yo waits on three dates (two roles on the first), has one
    // confirmed date and one unsent draft assignment.
    DatosIglesia iglesia(const QString& yo = QStringLiteral("m-ana")) const {
        // yo is the member the store acts for. It need not match anyone in miembros: bloquesPorRol
        // passes "nadie" to get a home screen without a member.
        DatosIglesia d(Iglesia("ig", "Iglesia"), yo);
        d.miembros = {
            Miembro("m-ana", "ig", "  Ana María López", "a@x.example", RolApp::colaborador),
            Miembro("m-beto", "ig", "Beto Ruiz", "b@x.example", RolApp::lider),
            Miembro("m-caro", "ig", "Caro Paz", "c@x.example", RolApp::organizador)};
        d.equipos = {Equipo("eq-alabanza", "ig", "Alabanza", "#FF0000", "music.mic", ""),
                     Equipo("eq-audio", "ig", "Audio", "#00FF00", "hifispeaker", "")};
        d.roles = {RolEquipo("r-voz", "eq-alabanza", "Voz", std::nullopt),
                   RolEquipo("r-consola", "eq-audio", "Consola", std::nullopt)};
        // m-caro belongs to no team, so whatever she sees of a team's announcements comes from her
        // role as organizador.
        d.integrantes = {Integrante("eq-alabanza", "m-ana", false),
                         Integrante("eq-alabanza", "m-beto", true)};
        // dias counts from kDomingo and the event lasts one hour. e1 therefore runs from 7:00 to
        // 8:00 and is already over at the 8:30 clock set by init(), yet the tests still expect it
        // as a card and as a row.
        const auto evento = [&](const QString& id, int dias, int hora) {
            return Evento(id, "ig", "Evento " + id, Evento::Tipo::servicio,
                          prueba.local(kDomingo.addDays(dias), hora),
                          prueba.local(kDomingo.addDays(dias), hora + 1), "Templo",
                          Evento::Estado::publicado, Repeticion::ninguna, {"eq-alabanza"});
        };
        // The offsets give 1, 4, 11, 13 and 21 March, in ascending order, which is the order the
        // cards and rows are checked against.
        d.eventos = {evento("e1", 0, 7), evento("e2", 3, 19), evento("e3", 10, 10),
                     evento("e4", 12, 10), evento("e5", 20, 10)};
        // Order matters here: tests read a4 by its index 3 and expect "Voz, Consola" from a1
        // before a2. a3 is another member's assignment on the same date, a5 names a role missing
        // from d.roles, a6 is already answered and a7 was never sent.
        d.asignaciones = {
            asignacion("a1", "e1", "m-ana", "eq-alabanza", "r-voz"),
            asignacion("a2", "e1", "m-ana", "eq-audio", "r-consola"),
            asignacion("a3", "e1", "m-beto", "eq-alabanza", "r-voz"),
            asignacion("a4", "e2", "m-ana", "eq-alabanza", "r-voz"),
            asignacion("a5", "e3", "m-ana", "eq-alabanza", "r-borrado"),
            asignacion("a6", "e4", "m-ana", "eq-alabanza", "r-voz", Asignacion::Estado::confirmado),
            asignacion("a7", "e5", "m-ana", "eq-alabanza", "r-voz", Asignacion::Estado::pendiente,
                       false)};
        return d;
    }

private slots:
    // The expected greetings and dates are Spanish text, so the default locale is set here instead
    // of taking the one of the machine running the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico)); }
    // Runs before each test function and each data row, so a test that moves the clock, as
    // saludoConElRelojDelStore does, leaves nothing behind for the next.
    void init() { prueba.fijarReloj(prueba.local(kDomingo, 8, 30)); }

    // Every card and row of the home screen grows with its wrapped texts, at the detail column's
    // width of a 980 and a 1600 px window, with the usual font and a 12 pt one: nothing is cut
    // and nothing is drawn over anything.
    void tarjetasCrecenConSusTextos_data() {
        // ancho is the whole window. The view is made 221 px narrower, so the rows measure it at
        // 759 and 1379 px.
        QTest::addColumn<int>("ancho");
        // A value of 0 keeps the application's usual font; it is not a size.
        QTest::addColumn<int>("puntos");
        for (const int ancho : {980, 1600})
            for (const int puntos : {0, 12})
                QTest::addRow("%d px, %s", ancho, puntos ? "12 pt" : "letra normal")
                    << ancho << puntos;
    }
    void tarjetasCrecenConSusTextos() {
        QFETCH(int, ancho);
        QFETCH(int, puntos);
        // The font belongs to the whole application and not to this view, so the current one is
        // kept here and set again on the last line.
        const QFont antes = QApplication::font();
        if (puntos > 0) {
            QFont grande = antes;
            grande.setPointSize(puntos);
            QApplication::setFont(grande);
        }
        DatosIglesia d = iglesia(QStringLiteral("m-beto"));
        const QString largo = QStringLiteral(
            "Ensayo general de Semana Santa con el coro invitado y los músicos de las tres "
            "congregaciones hermanas");
        for (Evento& e : d.eventos)
            e.titulo = largo;
        // With all seven assignments given to m-beto, a1, a2 and a3 share the card of e1. Together
        // with e2 and e3 that makes the three cards expected below; e4 is confirmed and e5 unsent,
        // so they add none.
        for (Asignacion& a : d.asignaciones)
            a.miembroID = QStringLiteral("m-beto");
        // The two announcements are opposite extremes: this one has a long title and a longer
        // body, while the second has a short title and no body.
        Anuncio fijado("an-1", largo, largo + QStringLiteral(". ") + largo, "m-beto", true,
                       prueba.local(kDomingo, 7));
        // A team audience needs equipoID as well. The team is one m-beto belongs to, so the card
        // is among those he sees and gets measured.
        fijado.audiencia = Anuncio::Audiencia::equipo;
        fijado.equipoID = QStringLiteral("eq-alabanza");
        d.anuncios = {fijado, Anuncio("an-2", QStringLiteral("Cena"), QString(), "m-caro", false,
                                      prueba.local(kDomingo.addDays(-3), 20))};
        Store store(d, prueba.entorno());
        VistaInicio vista(store);
        // The detail column beside a 220 px sidebar.
        vista.resize(ancho - 221, 900);
        vista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vista));
        // The height of a wrapped text depends on its final width, so the layout has to settle
        // before anything is measured.
        asentar();
        // These counts guard the loop below, which would pass without checking anything if the
        // lists were empty.
        QCOMPARE(vista.tarjetas().size(), 3);
        QCOMPARE(vista.anuncios().size(), 2);
        QVERIFY(!vista.filas().isEmpty());
        QList<QWidget*> todas;
        for (QWidget* t : vista.tarjetas())
            todas << t;
        for (QWidget* t : vista.anuncios())
            todas << t;
        for (QWidget* t : vista.filas())
            todas << t;
        for (QWidget* t : todas) {
            const QStringList fallos = noCaben(t);
            QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral("\n"))));
            // A title uses the width it has: whole on one line, or wrapping only where the card
            // is full.
            auto* titulo = t->findChild<QLabel*>(QStringLiteral("titulo"));
            QVERIFY(titulo);
            // The title must get its full one-line width or at least half of the card, whichever
            // is less. In a 700 px card, a title that wants 60 px must have 60, and one that wants
            // 900 px must have at least 350.
            QVERIFY2(titulo->width() >= std::min(titulo->sizeHint().width(), t->width() / 2),
                     qPrintable(QStringLiteral("%1 de %2").arg(titulo->width()).arg(t->width())));
        }
        QApplication::setFont(antes);
    }

    // The hours sit on both sides of each change: 0 to 11 is "Buenos días", 12 to 18 "Buenas
    // tardes" and 19 to 23 "Buenas noches".
    void saludoPorHora_data() {
        QTest::addColumn<int>("hora");
        QTest::addColumn<std::optional<QString>>("nombre");
        QTest::addColumn<QString>("esperado");
        // Declared with the exact type of the column, because Qt Test checks the type of each
        // streamed value against the one given to addColumn.
        const std::optional<QString> ana = QStringLiteral("Ana López");
        QTest::newRow("11") << 11 << ana << "Buenos días, Ana";
        QTest::newRow("12") << 12 << ana << "Buenas tardes, Ana";
        QTest::newRow("18") << 18 << ana << "Buenas tardes, Ana";
        QTest::newRow("19") << 19 << ana << "Buenas noches, Ana";
        QTest::newRow("0") << 0 << ana << "Buenos días, Ana";
        QTest::newRow("23") << 23 << ana << "Buenas noches, Ana";
        QTest::newRow("blancos delante")
            << 9 << std::optional<QString>("  \tJosé  Luis") << "Buenos días, José";
        // A name made of blanks has no first word, so the greeting stops after the comma and its
        // space, just as it does when there is no member.
        QTest::newRow("sin palabra") << 9 << std::optional<QString>("   ") << "Buenos días, ";
        QTest::newRow("sin miembro") << 20 << std::optional<QString>() << "Buenas noches, ";
    }
    // saludo() is static and takes the hour and the member as arguments, so this test needs
    // neither a store nor a clock.
    void saludoPorHora() {
        QFETCH(int, hora);
        QFETCH(std::optional<QString>, nombre);
        QFETCH(QString, esperado);
        std::optional<Miembro> yo;
        if (nombre) yo = Miembro("m", "ig", *nombre, "m@x.example", RolApp::colaborador);
        QCOMPARE(VistaInicio::saludo(hora, yo), esperado);
    }

    void saludoConElRelojDelStore() {
        // One minute before noon still counts as hour 11, so the greeting is the morning one.
        prueba.fijarReloj(prueba.local(kDomingo, 11, 59));
        Store store(iglesia(), prueba.entorno());
        VistaInicio vista(store);
        // Read before the view is shown, so the constructor must already have filled both labels.
        // The stored name starts with two blanks, which the greeting skips.
        QCOMPARE(vista.etiquetaSaludo()->text(), QStringLiteral("Buenos días, Ana"));
        QCOMPARE(vista.etiquetaFecha()->text(), QStringLiteral("Domingo, 1 de marzo"));
        prueba.fijarReloj(prueba.local(kDomingo, 19, 0));
        mostrar(vista); // drawn again when shown
        QCOMPARE(vista.etiquetaSaludo()->text(), QStringLiteral("Buenas noches, Ana"));
    }

    // The rows encode one rule: the block shows when there is an announcement to read or when the
    // member may publish. The button depends on the role alone, and the empty text needs both a
    // member who may publish and an empty list.
    void bloquesPorRol_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("conAnuncio");
        QTest::addColumn<bool>("bloque");
        QTest::addColumn<bool>("boton");
        QTest::addColumn<bool>("vacio");
        QTest::newRow("colaborador sin anuncios") << "m-ana" << false << false << false << false;
        QTest::newRow("colaborador con anuncio") << "m-ana" << true << true << false << false;
        QTest::newRow("líder sin anuncios") << "m-beto" << false << true << true << true;
        QTest::newRow("organizador con anuncio") << "m-caro" << true << true << true << false;
        QTest::newRow("sin miembro") << "nadie" << false << false << false << false;
    }
    void bloquesPorRol() {
        QFETCH(QString, yo);
        QFETCH(bool, conAnuncio);
        QFETCH(bool, bloque);
        QFETCH(bool, boton);
        QFETCH(bool, vacio);
        DatosIglesia d = iglesia(yo);
        if (conAnuncio)
            d.anuncios = {Anuncio("an", "Hola", "", "m-caro", false, prueba.local(kDomingo, 8))};
        Store store(d, prueba.entorno());
        VistaInicio vista(store);
        mostrar(vista);
        // isVisible() is true only when the ancestors are on screen too, so these checks mean
        // something only after mostrar().
        QCOMPARE(vista.bloqueAnuncios()->isVisible(), bloque);
        QCOMPARE(vista.botonNuevoAnuncio()->isVisible(), boton);
        QCOMPARE(vista.textoSinAnuncios()->isVisible(), vacio);
        QCOMPARE(vista.anuncios().size(), conAnuncio ? 1 : 0);
        // Always there: the next services, with the empty text when there are none.
        const bool asignado = yo == QLatin1String("m-ana") || yo == QLatin1String("m-beto");
        // m-caro and "nadie" have no assignments, so they get the empty text and no block of cards
        // to answer.
        QCOMPARE(vista.textoSinProximas()->isVisible(), !asignado);
        QCOMPARE(vista.bloquePorConfirmar()->isVisible(), asignado);
    }

    void confirmarQuitaLaTarjetaYRespondeTodo() {
        Store store(iglesia(), prueba.entorno());
        VistaInicio vista(store);
        mostrar(vista);
        // Four sent assignments of m-ana await an answer but make three cards, since a1 and a2
        // fall on the same date.
        QCOMPARE(ids(vista.tarjetas()), QStringList({"e1", "e2", "e3"}));
        QCOMPARE(vista.encabezadoPorConfirmar()->etiquetaDetalle()->text(), QStringLiteral("3"));
        TarjetaConfirmar* primera = vista.tarjetas().first();
        // Both roles, in list order; a role that is gone adds nothing.
        QCOMPARE(primera->roles(), QStringLiteral("Voz, Consola"));
        QCOMPARE(vista.tarjetas().at(2)->roles(), QString());
        QCOMPARE(primera->cuando(), QStringLiteral("Domingo, 1 de marzo · 7:00"));

        // QPointer turns null when the card is deleted. primera does not, so it must not be used
        // after the asentar() below.
        QPointer<TarjetaConfirmar> vigilada(primera);
        QSignalSpy rutas(&store, &Store::rutasCambiadas);
        // The refresh has to be queued: deleting the card during its button's click would destroy
        // the sender while its signal is still being delivered.
        QTest::mouseClick(primera->botonConfirmar(), Qt::LeftButton);
        // Still alive right after its own click; gone once the queued refresh ran.
        QVERIFY(vigilada);
        asentar();
        QVERIFY(!vigilada);
        QCOMPARE(ids(vista.tarjetas()), QStringList({"e2", "e3"}));
        QCOMPARE(vista.encabezadoPorConfirmar()->etiquetaDetalle()->text(), QStringLiteral("2"));
        QCOMPARE(rutas.count(), 0); // a button never opens the date
        // One click answers both roles of m-ana on e1. a3 is on the same date but belongs to
        // m-beto, so it must stay pending.
        for (const Asignacion& a : store.datos().asignaciones) {
            const Asignacion::Estado esperado = a.id == "a1" || a.id == "a2" || a.id == "a6"
                                                    ? Asignacion::Estado::confirmado
                                                    : Asignacion::Estado::pendiente;
            QCOMPARE(a.estado, esperado);
        }

        // The cards are fetched again instead of reusing an old pointer, because each answer
        // rebuilds them. The first one is now e2.
        QTest::mouseClick(vista.tarjetas().first()->botonNoPuedo(), Qt::LeftButton);
        asentar();
        QCOMPARE(ids(vista.tarjetas()), QStringList({"e3"}));
        // Index 3 is a4, the only assignment on e2, so answering must leave the order of the list
        // untouched.
        QCOMPARE(store.datos().asignaciones.at(3).estado, Asignacion::Estado::declinado);
        QTest::mouseClick(vista.tarjetas().first()->botonConfirmar(), Qt::LeftButton);
        asentar();
        QVERIFY(vista.tarjetas().isEmpty());
        QVERIFY(!vista.bloquePorConfirmar()->isVisible());
    }

    // On a dark desktop the texts in the brand colour (a card's roles, "Nuevo anuncio") take
    // its light tint and stay readable.
    void marcaLegibleEnOscuro() {
        DatosIglesia d = iglesia();
        // The cards belong to m-ana but the button needs a role that may publish. Raising hers
        // puts both kinds of brand-coloured text on one page.
        d.miembros[0].rol = RolApp::lider;
        Store store(d, prueba.entorno());
        const PaletaDeApp oscura(paletaOscura(QApplication::palette()));
        VistaInicio vista(store);
        mostrar(vista);
        // marcaTenue() reports the texts that fail, so an empty result proves little unless the
        // coloured texts are known to be on screen.
        QVERIFY(vista.botonNuevoAnuncio()->isVisible());
        QVERIFY(!vista.tarjetas().isEmpty());
        QVERIFY(vista.tarjetas().first()->findChild<QLabel*>("roles")->isVisible());
        QCOMPARE(marcaTenue(vista), QStringList());
    }

    // Tab runs down the page as it is seen: each card then its answers, the dates, then "Nuevo
    // anuncio"; also once an answer has rebuilt the cards and the dates below it.
    void tabSigueLaPantalla() {
        DatosIglesia d = iglesia();
        d.miembros[0].rol = RolApp::lider;
        Store store(d, prueba.entorno());
        // A field before the page, as the sidebar is in the window: Tab enters the page from it.
        // The page is made on its own and joins the window later, as the window's pages do.
        auto* vista = new VistaInicio(store);
        // Adding the view to this window's layout makes the window its parent. The window is
        // destroyed before the store, and takes the view with it.
        QWidget ventana;
        auto* columna = new QVBoxLayout(&ventana);
        auto* antes = new QLineEdit(&ventana);
        antes->setObjectName(QStringLiteral("antes"));
        columna->addWidget(antes);
        columna->addWidget(vista);
        mostrarActiva(ventana);
        // Walks the Tab stops starting from the field before the page and compares each with the
        // previous one. It returns the stops and the pairs that jump somewhere a reader would not
        // expect; an empty second list means the order holds.
        const auto recorrido = [&] {
            antes->setFocus(Qt::TabFocusReason);
            const QList<QWidget*> paradas = paradasDeTab(40);
            QStringList fallos;
            for (qsizetype i = 1; i < paradas.size(); ++i) {
                // The widgets have different parents, so their positions are mapped to the view
                // before they can be compared. mapTo() needs the view to be an ancestor of each
                // stop.
                const QRect a(paradas[i - 1]->mapTo(vista, QPoint()), paradas[i - 1]->size());
                const QRect b(paradas[i]->mapTo(vista, QPoint()), paradas[i]->size());
                // Below the one before, beside it to its right, or inside it (a card's
                // answers after the card).
                const bool debajo = b.top() >= a.bottom();
                // The two must overlap in height. After a 100 by 30 widget at (0, 10), one of the
                // same size at (110, 12) passes: 110 is beyond its right edge 99, and the rows 12
                // to 41 meet 10 to 39.
                const bool alLado =
                    b.left() > a.right() && b.top() <= a.bottom() && b.bottom() >= a.top();
                // An answer button lies within its card, so it is neither below the card nor to
                // its right and needs a case of its own.
                const bool dentro = paradas[i - 1]->isAncestorOf(paradas[i]);
                if (!debajo && !alLado && !dentro)
                    fallos << nombreEnFallo(paradas[i - 1]) + QStringLiteral(" → ") +
                                  nombreEnFallo(paradas[i]);
            }
            return std::pair(paradas, fallos);
        };
        QVERIFY(vista->botonNuevoAnuncio()->isVisible());
        auto [paradas, fallos] = recorrido();
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral(", "))));
        // The card itself takes focus before its buttons, and "No puedo" is the stop right after
        // it.
        QCOMPARE(paradas.first(), vista->tarjetas().first());
        QCOMPARE(paradas.at(1), vista->tarjetas().first()->botonNoPuedo());
        QVERIFY(paradas.contains(vista->filas().first()));
        QCOMPARE(paradas.last(), vista->botonNuevoAnuncio());

        QTest::mouseClick(vista->tarjetas().first()->botonConfirmar(), Qt::LeftButton);
        asentar();
        // Both results are replaced, because the first walk may hold pointers to cards and rows
        // that the answer has since deleted.
        std::tie(paradas, fallos) = recorrido();
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral(", "))));
        QVERIFY(paradas.contains(vista->filas().last()));
        QCOMPARE(paradas.last(), vista->botonNuevoAnuncio());
    }

    void clicEnLaTarjetaAbreLaFecha_data() {
        QTest::addColumn<QString>("donde");
        QTest::newRow("margen") << "margen";
        QTest::newRow("título") << "titulo";
        QTest::newRow("roles") << "roles";
    }
    // The labels cover part of the card, so a click sent to one of them must open the date just as
    // a click on the bare margin does.
    void clicEnLaTarjetaAbreLaFecha() {
        QFETCH(QString, donde);
        Store store(iglesia(), prueba.entorno());
        VistaInicio vista(store);
        mostrar(vista);
        TarjetaConfirmar* tarjeta = vista.tarjetas().at(1);
        if (donde == QLatin1String("margen"))
            QTest::mouseClick(tarjeta, Qt::LeftButton, {}, QPoint(4, 4));
        else
            QTest::mouseClick(tarjeta->findChild<QLabel*>(donde), Qt::LeftButton);
        QCOMPARE(store.seccion(), std::optional<Seccion>(Seccion::inicio));
        // The date is pushed on the route of Inicio, and the section stays the same. A size of 1
        // also shows that one click does not open it twice.
        const QList<Destino> ruta = store.ruta(Seccion::inicio);
        QCOMPARE(ruta.size(), 1);
        QCOMPARE(ruta.first().caso, Destino::Caso::instancia);
        QCOMPARE(ruta.first().instancia.evento.id, QStringLiteral("e2"));
        // Opening a date answers nothing.
        QCOMPARE(porConfirmar(store).size(), 3);
    }

    void proximosServicios() {
        DatosIglesia d = iglesia();
        // Eight dates in all; the service that began earlier today still counts.
        for (int n = 0; n < 3; ++n) {
            // x0, x1 and x2 fall on 31 March, 1 April and 2 April, after the dates of the fixture,
            // so they go to the end of the list.
            const QString id = QStringLiteral("x%1").arg(n);
            d.eventos.append(Evento(id, "ig", id, Evento::Tipo::ensayo,
                                    prueba.local(kDomingo.addDays(30 + n), 18), std::nullopt, "",
                                    Evento::Estado::publicado, Repeticion::ninguna, {}));
            d.asignaciones.append(asignacion("b" + id, id, "m-ana", "eq-alabanza", "r-voz",
                                             Asignacion::Estado::confirmado));
        }
        Store store(d, prueba.entorno());
        // e1 to e4 plus the three new dates make seven. e5 is left out because its assignment was
        // never sent.
        QCOMPARE(misProximas(store).size(), 7);
        VistaInicio vista(store);
        mostrar(vista);
        const QList<FilaInstancia*> filas = vista.filas();
        // The screen stops at six of the seven, which are e1 to e4, x0 and x1. Dividers go between
        // rows, hence five.
        QCOMPARE(filas.size(), 6);
        QCOMPARE(vista.divisores(), 5);
        QCOMPARE(filas.first()->instancia().evento.id, QStringLiteral("e1"));
        QCOMPARE(filas.last()->instancia().evento.id, QStringLiteral("x1"));
        QVERIFY(!vista.textoSinProximas()->isVisible());
        QCOMPARE(filas.first()->roles(), QStringLiteral("Voz, Consola"));

        QTest::mouseClick(filas.at(2), Qt::LeftButton, {}, QPoint(filas.at(2)->width() / 2, 4));
        QCOMPARE(store.ruta(Seccion::inicio).size(), 1);
        QCOMPARE(store.ruta(Seccion::inicio).first().instancia.evento.id, QStringLiteral("e3"));
    }

    void hojaDeArranque() {
        Store store(iglesia(QStringLiteral("m-ana")), prueba.entorno());
        store.setHojaInicial(QStringLiteral("anuncio"));
        VistaInicio vista(store);
        mostrar(vista);
        // The sheet does not open while the page is being shown but some time later, and until
        // then the request stays in the store.
        QVERIFY(!vista.hojaAnuncio());
        QCOMPARE(store.hojaInicial(), std::optional<QString>("anuncio"));
        // No role check for the start-up request: a colaborador gets the sheet too.
        QTRY_VERIFY_WITH_TIMEOUT(vista.hojaAnuncio(), 30000);
        // The request is used up when the sheet opens, which keeps a later showing of the page
        // from opening it again.
        QCOMPARE(store.hojaInicial(), std::nullopt);
        QVERIFY(vista.nuevoAnuncio());
        QCOMPARE(vista.nuevoAnuncio()->audiencia, Anuncio::Audiencia::todos);
        QVERIFY(vista.hojaAnuncio()->nuevo());
        QCOMPARE(vista.hojaAnuncio()->windowModality(), Qt::WindowModal);

        // Cancelling must delete the sheet and drop the draft behind nuevoAnuncio() without adding
        // anything to the store.
        QPointer<FormAnuncio> hoja = vista.hojaAnuncio();
        hoja->botonCancelar()->click();
        asentar();
        QVERIFY(!hoja);
        QVERIFY(!vista.nuevoAnuncio());
        QVERIFY(store.datos().anuncios.isEmpty());

        // Shown again later: the request is gone, so nothing opens.
        vista.hide();
        vista.show();
        // Nothing signals that a sheet will not open, so the test gives a delayed opening time to
        // happen before checking.
        QTest::qWait(500);
        QVERIFY(!vista.hojaAnuncio());
    }

    void otraHojaDeArranqueNoEsDeEstaPantalla() {
        Store store(iglesia(), prueba.entorno());
        // A request with another name must be neither acted on nor cleared here, so that it is
        // still in the store afterwards.
        store.setHojaInicial(QStringLiteral("asignar"));
        VistaInicio vista(store);
        mostrar(vista);
        QTest::qWait(500);
        QVERIFY(!vista.hojaAnuncio());
        QCOMPARE(store.hojaInicial(), std::optional<QString>("asignar"));
    }

    void laPeticionSeBorraAunqueLaPantallaSeVaya() {
        Store store(iglesia(), prueba.entorno());
        store.setHojaInicial(QStringLiteral("anuncio"));
        {
            // The view is destroyed at the end of this block, before its delayed opening has run.
            // Clearing the request therefore cannot depend on the view being alive.
            VistaInicio vista(store);
            mostrar(vista);
        }
        QTRY_COMPARE_WITH_TIMEOUT(store.hojaInicial(), std::nullopt, 30000);
    }

    void liderPublicaParaSuEquipo() {
        Store store(iglesia(QStringLiteral("m-beto")), prueba.entorno());
        VistaInicio vista(store);
        mostrar(vista);
        QVERIFY(vista.textoSinAnuncios()->isVisible());
        QTest::mouseClick(vista.botonNuevoAnuncio(), Qt::LeftButton);
        FormAnuncio* hoja = vista.hojaAnuncio();
        QVERIFY(hoja);
        // Saving stays disabled while the title is empty.
        QVERIFY(!hoja->botonGuardar()->isEnabled());
        // The blanks around the title, and the line break typed after the message, must be gone
        // from what is stored.
        QTest::keyClicks(hoja->campoTitulo()->campo(), QStringLiteral("  Ensayo  "));
        QTest::keyClicks(hoja->campoMensaje(), QStringLiteral("A las 10"));
        QTest::keyClick(hoja->campoMensaje(), Qt::Key_Return);
        // A leader is offered only the teams he belongs to.
        QCOMPARE(hoja->campoPara()->count(), 2);
        QCOMPARE(hoja->campoPara()->itemText(1), QStringLiteral("Alabanza"));
        // One step down moves from the first entry to "Alabanza" at index 1, which is what makes
        // the audience equipo below.
        QTest::keyClick(hoja->campoPara(), Qt::Key_Down); // the user's choice
        QPointer<FormAnuncio> vigilada(hoja);
        hoja->botonGuardar()->click();
        asentar();
        QVERIFY(!vigilada);
        QVERIFY(!vista.nuevoAnuncio());

        QCOMPARE(store.datos().anuncios.size(), 1);
        const Anuncio publicado = store.datos().anuncios.first();
        QCOMPARE(publicado.titulo, QStringLiteral("Ensayo"));
        QCOMPARE(publicado.contenido, QStringLiteral("A las 10"));
        QCOMPARE(publicado.audiencia, Anuncio::Audiencia::equipo);
        QCOMPARE(publicado.equipoID, std::optional<QString>("eq-alabanza"));
        QCOMPARE(publicado.autorID, std::optional<QString>("m-beto"));
        // The test never touches the notice choice, so this checks that a new announcement has it
        // on by default.
        QVERIFY(publicado.avisar);
        QCOMPARE(vista.anuncios().size(), 1);
        QVERIFY(!vista.textoSinAnuncios()->isVisible());

        // Who sees it: the team's members and organizers, not a member outside the team.
        for (const auto& [yo, ve] : std::initializer_list<std::pair<QString, bool>>{
                 {"m-ana", true}, {"m-caro", true}, {"m-eva", false}}) {
            // A fresh copy for each viewer, so m-eva is added once to each copy and the first
            // store keeps its own data.
            DatosIglesia d = store.datos();
            d.miembros.append(
                Miembro("m-eva", "ig", "Eva Sol", "e@x.example", RolApp::colaborador));
            d.yo = yo;
            Store otro(d, prueba.entorno());
            VistaInicio suya(otro);
            mostrar(suya);
            // m-ana sees it through her team and m-caro through her role. m-eva has neither and
            // may not publish, so her whole block stays hidden.
            QCOMPARE(suya.anuncios().size(), ve ? 1 : 0);
            QCOMPARE(suya.bloqueAnuncios()->isVisible(), ve);
        }
    }
};

// Creates the QApplication and runs the private slots, pairing each one with the slot of the same
// name ending in _data. The class is declared in a .cpp file, so its moc output has to be included
// after it.
QTEST_MAIN(PruebaInicio)
#include "tst_inicio.moc"
