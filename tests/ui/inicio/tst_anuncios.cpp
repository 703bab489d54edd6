// Announcements: the store's rules (who sees, who edits, order, save, pin, delete), the card
// with its rights and menu, the form's audience picker and saving, and relative times.

#include "EntornoPrueba.h"
#include "Ids.h"

#include "MusicStore/Anuncios.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/inicio/Anuncios.h"
#include "Pantallas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

const QDate kDia(2026, 3, 4);

QStringList textos(const QMenu* menu) {
    QStringList r;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) r << a->text();
    return r;
}

} // namespace

class PruebaAnuncios : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    QDateTime hace(int horas) const { return prueba.local(kDia, 12).addSecs(-horas * 3600); }

    Anuncio anuncio(const QString& id, std::optional<QString> autor, bool fijado, int horas,
                    std::optional<QString> equipo = std::nullopt) const {
        Anuncio a(id, "Título " + id, "Texto " + id, std::move(autor), fijado, hace(horas));
        if (equipo) {
            a.audiencia = Anuncio::Audiencia::equipo;
            a.equipoID = *equipo;
        }
        return a;
    }

    // Roles: m-cola (in Alabanza), m-suelto (no team), m-lider (leads Alabanza), m-org, m-admin.
    DatosIglesia iglesia(const QString& yo) const {
        DatosIglesia d(Iglesia("ig", "Iglesia"), yo);
        d.miembros = {Miembro("m-admin", "ig", "Ada Admin", "", RolApp::admin),
                      Miembro("m-cola", "ig", "Celia Cola", "", RolApp::colaborador),
                      Miembro("m-lider", "ig", "Leo Líder", "", RolApp::lider),
                      Miembro("m-org", "ig", "Olga Org", "", RolApp::organizador),
                      Miembro("m-suelto", "ig", "Saúl Suelto", "", RolApp::colaborador)};
        d.equipos = {Equipo("eq-alabanza", "ig", "Alabanza", "#FF0000", "music.mic", ""),
                     Equipo("eq-audio", "ig", "Audio", "#00AA00", "hifispeaker", "")};
        d.integrantes = {Integrante("eq-alabanza", "m-cola", false),
                         Integrante("eq-alabanza", "m-lider", true)};
        Anuncio evento = anuncio("evento", "m-org", false, 3);
        evento.audiencia = Anuncio::Audiencia::evento;
        evento.eventoID = QStringLiteral("ev-1");
        Anuncio sinEquipo = anuncio("sin-equipo", "m-org", false, 6);
        sinEquipo.audiencia = Anuncio::Audiencia::equipo;
        d.anuncios = {anuncio("todos", "m-org", false, 1),
                      evento,
                      anuncio("alabanza", "m-org", false, 2, "eq-alabanza"),
                      anuncio("audio", "m-org", false, 4, "eq-audio"),
                      anuncio("audio-suelto", "m-suelto", false, 5, "eq-audio"),
                      sinEquipo,
                      anuncio("fijado-viejo", "m-admin", true, 48),
                      anuncio("fijado-nuevo", std::nullopt, true, 24)};
        return d;
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
        prueba.fijarReloj(prueba.local(kDia, 12));
    }

    void quienVeQue_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<QStringList>("esperados");
        const QStringList base{"fijado-nuevo", "fijado-viejo", "todos", "evento"};
        QTest::newRow("colaborador del equipo") << "m-cola" << base + QStringList{"alabanza"};
        QTest::newRow("colaborador sin equipo autor")
            << "m-suelto" << base + QStringList{"audio-suelto"};
        QTest::newRow("líder") << "m-lider" << base + QStringList{"alabanza"};
        QTest::newRow("organizador")
            << "m-org" << QStringList{"fijado-nuevo", "fijado-viejo", "todos",        "alabanza",
                                      "evento",       "audio",        "audio-suelto", "sin-equipo"};
        QTest::newRow("sin miembro") << "nadie" << base;
    }
    void quienVeQue() {
        QFETCH(QString, yo);
        QFETCH(QStringList, esperados);
        Store store(iglesia(yo), prueba.entorno());
        QStringList vistos = ids(anunciosParaMi(store));
        // Pinned newest first, then the rest newest first.
        QStringList ordenados = esperados;
        QCOMPARE(vistos.mid(0, 2), ordenados.mid(0, 2));
        std::sort(vistos.begin(), vistos.end());
        std::sort(ordenados.begin(), ordenados.end());
        QCOMPARE(vistos, ordenados);
    }

    void ordenYAnunciosDeUnEquipo() {
        Store store(iglesia("m-org"), prueba.entorno());
        QCOMPARE(ids(anunciosParaMi(store)),
                 QStringList({"fijado-nuevo", "fijado-viejo", "todos", "alabanza", "evento",
                              "audio", "audio-suelto", "sin-equipo"}));
        QCOMPARE(ids(anuncios(store, "eq-audio")), QStringList({"audio", "audio-suelto"}));
        QVERIFY(anuncios(store, "otro").isEmpty());
    }

    void ordenEstableConMismaFecha() {
        DatosIglesia d = iglesia("m-org");
        d.anuncios = {anuncio("b", "m-org", false, 1), anuncio("a", "m-org", false, 1),
                      anuncio("c", "m-org", true, 1)};
        Store store(d, prueba.entorno());
        QCOMPARE(ids(anunciosParaMi(store)), QStringList({"c", "b", "a"}));
    }

    void derechos_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<QString>("anuncio");
        QTest::addColumn<bool>("edita");
        QTest::addColumn<bool>("anuncia");
        QTest::newRow("autor colaborador") << "m-suelto"
                                           << "audio-suelto" << true << false;
        QTest::newRow("otro colaborador") << "m-cola"
                                          << "audio-suelto" << false << false;
        QTest::newRow("organizador ajeno") << "m-org"
                                           << "fijado-viejo" << false << true;
        QTest::newRow("admin ajeno") << "m-admin"
                                     << "todos" << true << true;
        QTest::newRow("sin autor, líder") << "m-lider"
                                          << "fijado-nuevo" << false << true;
        QTest::newRow("sin autor, admin") << "m-admin"
                                          << "fijado-nuevo" << true << true;
        QTest::newRow("sin miembro") << "nadie"
                                     << "todos" << false << false;
    }
    void derechos() {
        QFETCH(QString, yo);
        QFETCH(QString, anuncio);
        QFETCH(bool, edita);
        QFETCH(bool, anuncia);
        Store store(iglesia(yo), prueba.entorno());
        const Anuncio a =
            *std::find_if(store.datos().anuncios.begin(), store.datos().anuncios.end(),
                          [&](const Anuncio& x) { return x.id == anuncio; });
        QCOMPARE(puedeEditar(store, a), edita);
        QCOMPARE(puedeAnunciar(store), anuncia);

        TarjetaAnuncio tarjeta(store, a, false);
        tarjeta.resize(500, 120);
        tarjeta.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tarjeta));
        std::unique_ptr<QMenu> menu(tarjeta.crearMenu(nullptr));
        QCOMPARE(bool(menu), edita);
        QTest::mouseClick(&tarjeta, Qt::LeftButton, {}, QPoint(250, 10));
        QCOMPARE(bool(tarjeta.hoja()), edita);
        if (tarjeta.hoja()) {
            QVERIFY(!tarjeta.hoja()->nuevo());
            QCOMPARE(tarjeta.hoja()->titulo(), QStringLiteral("Editar anuncio"));
            tarjeta.hoja()->botonCancelar()->click();
        }
    }

    void nuevoGuardarFijarBorrar() {
        Store store(iglesia("m-lider"), prueba.entorno());
        const Anuncio paraTodos = anuncioNuevo(store);
        QCOMPARE(paraTodos.id, QStringLiteral("id-1"));
        QCOMPARE(paraTodos.autorID, std::optional<QString>("m-lider"));
        QCOMPARE(paraTodos.audiencia, Anuncio::Audiencia::todos);
        QCOMPARE(paraTodos.equipoID, std::nullopt);
        QCOMPARE(paraTodos.creado, prueba.local(kDia, 12));
        QVERIFY(paraTodos.avisar && !paraTodos.fijado && paraTodos.titulo.isEmpty());
        const Anuncio paraEquipo = anuncioNuevo(store, QStringLiteral("eq-audio"));
        QCOMPARE(paraEquipo.audiencia, Anuncio::Audiencia::equipo);
        QCOMPARE(paraEquipo.equipoID, std::optional<QString>("eq-audio"));
        QCOMPARE(store.datos().anuncios.size(), 8); // nothing stored yet

        // The audience decides which ids are kept.
        Anuncio cambiado = store.datos().anuncios.at(2); // alabanza
        cambiado.audiencia = Anuncio::Audiencia::todos;
        cambiado.eventoID = QStringLiteral("ev-9");
        QSignalSpy datos(&store, &Store::datosCambiados);
        guardar(store, cambiado);
        QCOMPARE(datos.count(), 1);
        QCOMPARE(store.datos().anuncios.at(2).equipoID, std::nullopt);
        QCOMPARE(store.datos().anuncios.at(2).eventoID, std::nullopt);
        guardar(store, store.datos().anuncios.at(2)); // unchanged: no signal
        QCOMPARE(datos.count(), 1);

        // Pinning one that is not in the list appends it.
        Anuncio suelto = paraEquipo;
        suelto.titulo = QStringLiteral("Nuevo");
        fijar(store, suelto, true);
        QCOMPARE(store.datos().anuncios.size(), 9);
        QVERIFY(store.datos().anuncios.last().fijado);
        QCOMPARE(store.datos().anuncios.last().equipoID, std::optional<QString>("eq-audio"));

        borrar(store, suelto);
        QCOMPARE(store.datos().anuncios.size(), 8);
        QCOMPARE(datos.count(), 3);
    }

    void tarjetaMuestraYSuMenu() {
        Store store(iglesia("m-admin"), prueba.entorno());
        const QList<Anuncio> lista = anunciosParaMi(store);
        Anuncio equipo = store.datos().anuncios.at(2); // alabanza, not pinned
        equipo.contenido.clear();

        TarjetaAnuncio sola(store, equipo, false);
        QCOMPARE(sola.equipoMostrado(), QStringLiteral("Alabanza"));
        QCOMPARE(sola.autorMostrado(), QStringLiteral("Olga Org"));
        QVERIFY(!sola.findChild<QLabel*>(QStringLiteral("contenido")));
        QVERIFY(!sola.findChild<QLabel*>(QStringLiteral("pin")));
        QCOMPARE(sola.tiempo(), QStringLiteral("hace 2 horas"));
        TarjetaAnuncio enLista(store, equipo, true);
        QCOMPARE(enLista.equipoMostrado(), QString());

        std::unique_ptr<QMenu> menu(sola.crearMenu(nullptr));
        QCOMPARE(textos(menu.get()), QStringList({"Editar", "Fijar arriba", "Borrar"}));
        menu->actions().at(1)->trigger();
        QVERIFY(store.datos().anuncios.at(2).fijado);

        const Anuncio fijado = store.datos().anuncios.at(6); // fijado-viejo
        TarjetaAnuncio conPin(store, fijado, false);
        QVERIFY(conPin.findChild<QLabel*>(QStringLiteral("pin")));
        QCOMPARE(conPin.findChild<QLabel*>(QStringLiteral("contenido"))->text(), fijado.contenido);
        std::unique_ptr<QMenu> otro(conPin.crearMenu(nullptr));
        QCOMPARE(textos(otro.get()), QStringList({"Editar", "Desfijar", "Borrar"}));
        otro->actions().at(1)->trigger();
        QVERIFY(!store.datos().anuncios.at(6).fijado);
        otro->actions().last()->trigger(); // at once, no question
        QCOMPARE(store.datos().anuncios.size(), 7);

        // A card whose author is gone: no name, a placeholder avatar.
        Anuncio huerfano = fijado;
        huerfano.autorID = QStringLiteral("m-ido");
        TarjetaAnuncio sinAutor(store, huerfano, false);
        QCOMPARE(sinAutor.autorMostrado(), QString());
        Q_UNUSED(lista);
    }

    void paraOfreceEquiposSegunRol_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<QStringList>("entradas");
        QTest::newRow("líder") << "m-lider" << QStringList{"Toda la iglesia", "Alabanza"};
        QTest::newRow("colaborador sin equipo") << "m-suelto" << QStringList{"Toda la iglesia"};
        QTest::newRow("organizador")
            << "m-org" << QStringList{"Toda la iglesia", "Alabanza", "Audio"};
    }
    void paraOfreceEquiposSegunRol() {
        QFETCH(QString, yo);
        QFETCH(QStringList, entradas);
        Store store(iglesia(yo), prueba.entorno());
        QWidget ventana;
        auto* form = new FormAnuncio(store, anuncioNuevo(store), true, &ventana);
        QStringList vistas;
        for (int i = 0; i < form->campoPara()->count(); ++i)
            vistas << form->campoPara()->itemText(i);
        QCOMPARE(vistas, entradas);
        QCOMPARE(form->campoPara()->currentIndex(), 0);
    }

    // The sheet opens with the focus in its first field; Tab walks the fields first, then the
    // header's buttons, and comes back to the first field.
    void hojaEmpiezaEnSuPrimerCampo_data() {
        QTest::addColumn<bool>("nuevo");
        QTest::newRow("nuevo") << true;
        QTest::newRow("editar") << false;
    }
    void hojaEmpiezaEnSuPrimerCampo() {
        QFETCH(bool, nuevo);
        DatosIglesia d = iglesia("m-lider");
        Store store(d, prueba.entorno());
        Anuncio a = anuncioNuevo(store);
        a.titulo = QStringLiteral("Ensayo");
        QWidget ventana;
        mostrar(ventana);
        auto* form = new FormAnuncio(store, a, nuevo, &ventana);
        form->mostrar();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QLineEdit* titulo = form->campoTitulo()->campo();
        QCOMPARE(form->focusWidget(), titulo);
        const QList<QWidget*> campos = form->campos();
        QCOMPARE(campos.mid(0, 4), (QList<QWidget*>{titulo, form->campoMensaje(), form->campoPara(),
                                                    form->campoFijar()}));
        QList<QWidget*> esperados = campos.mid(1);
        esperados << form->botonCancelar() << form->botonGuardar() << titulo;
        QList<QWidget*> recorridos;
        for (qsizetype i = 0; i < esperados.size(); ++i) {
            QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
            recorridos << form->focusWidget();
        }
        QCOMPARE(recorridos, esperados);
        form->reject();
    }

    void equipoNoOfrecidoYEventoSeConservan_data() {
        QTest::addColumn<QString>("anuncio");
        QTest::addColumn<int>("indice");
        QTest::newRow("equipo ajeno") << "audio" << -1;
        QTest::newRow("evento") << "evento" << 0;
    }
    void equipoNoOfrecidoYEventoSeConservan() {
        QFETCH(QString, anuncio);
        QFETCH(int, indice);
        DatosIglesia d = iglesia("m-lider");
        for (Anuncio& a : d.anuncios)
            a.autorID = QStringLiteral("m-lider");
        Store store(d, prueba.entorno());
        const Anuncio original = *std::find_if(d.anuncios.begin(), d.anuncios.end(),
                                               [&](const Anuncio& a) { return a.id == anuncio; });
        QWidget ventana;
        QPointer<FormAnuncio> form = new FormAnuncio(store, original, false, &ventana);
        QCOMPARE(form->campoPara()->currentIndex(), indice);
        QVERIFY(!form->campoAvisar());
        QVERIFY(form->botonBorrar());
        QTest::keyClick(form->campoTitulo()->campo(), Qt::Key_End);
        QTest::keyClicks(form->campoTitulo()->campo(), QStringLiteral("!"));
        form->botonGuardar()->click();
        asentar();
        QVERIFY(!form);
        const Anuncio guardado =
            *std::find_if(store.datos().anuncios.begin(), store.datos().anuncios.end(),
                          [&](const Anuncio& a) { return a.id == anuncio; });
        QCOMPARE(guardado.titulo, original.titulo + "!");
        QCOMPARE(guardado.audiencia, original.audiencia);
        QCOMPARE(guardado.equipoID, original.equipoID);
        QCOMPARE(guardado.eventoID, original.eventoID);
    }

    void eleccionDelUsuarioYPie() {
        Store store(iglesia("m-org"), prueba.entorno());
        QWidget ventana;
        ventana.show();
        auto* form = new FormAnuncio(store, anuncioNuevo(store), true, &ventana);
        form->mostrar();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QLabel* pie = form->findChildren<SeccionFormulario*>().at(1)->pie();
        const QString iglesia = QStringLiteral("Lo ve toda la iglesia en Inicio.");
        const QString equipo =
            QStringLiteral("Lo ven los integrantes de ese equipo, en Inicio y en el equipo.");
        const QString aviso = QStringLiteral(" También les llega como notificación y correo, "
                                             "según lo que cada quien tenga encendido.");
        QCOMPARE(pie->text(), iglesia + aviso);
        // Selecting from code never writes the audience; the user's choice does.
        form->campoPara()->setCurrentIndex(2);
        QCOMPARE(form->anuncio().audiencia, Anuncio::Audiencia::todos);
        QTest::keyClick(form->campoPara(), Qt::Key_Up);
        QCOMPARE(form->anuncio().audiencia, Anuncio::Audiencia::equipo);
        QCOMPARE(form->anuncio().equipoID, std::optional<QString>("eq-alabanza"));
        QCOMPARE(pie->text(), equipo + aviso);
        form->campoAvisar()->click();
        QVERIFY(!form->anuncio().avisar);
        QCOMPARE(pie->text(), equipo);
        QTest::keyClick(form->campoPara(), Qt::Key_Home);
        QCOMPARE(form->anuncio().audiencia, Anuncio::Audiencia::todos);
        QCOMPARE(form->anuncio().equipoID, std::nullopt);
        QCOMPARE(pie->text(), iglesia);

        QCOMPARE(FormAnuncio::pie(form->anuncio(), false), iglesia);
        Anuncio conAviso = form->anuncio();
        conAviso.avisar = true;
        QCOMPARE(FormAnuncio::pie(conAviso, false), iglesia); // editing never notifies again

        // Only blanks in the title: no saving.
        QTest::keyClicks(form->campoTitulo()->campo(), QStringLiteral(" \t "));
        QVERIFY(!form->botonGuardar()->isEnabled());
        QTest::keyClicks(form->campoTitulo()->campo(), QStringLiteral("x"));
        QVERIFY(form->botonGuardar()->isEnabled());
        form->botonCancelar()->click();
        asentar();
        QCOMPARE(store.datos().anuncios.size(), 8);
    }

    void borrarDesdeElFormulario() {
        Store store(iglesia("m-admin"), prueba.entorno());
        QWidget ventana;
        QPointer<FormAnuncio> form =
            new FormAnuncio(store, store.datos().anuncios.first(), false, &ventana);
        form->botonBorrar()->click();
        asentar();
        QVERIFY(!form);
        QCOMPARE(store.datos().anuncios.size(), 7);
        QVERIFY(store.datos().anuncios.first().id != QLatin1String("todos"));
    }

    void tiempoRelativo_data() {
        QTest::addColumn<QDateTime>("instante");
        QTest::addColumn<QString>("esperado");
        const QDateTime ahora = prueba.local(kDia, 12);
        QTest::newRow("ahora") << ahora.addSecs(-30) << "ahora";
        QTest::newRow("1 minuto") << ahora.addSecs(-60) << "hace 1 minuto";
        QTest::newRow("59 minutos") << ahora.addSecs(-3599) << "hace 59 minutos";
        QTest::newRow("1 hora") << ahora.addSecs(-3600) << "hace 1 hora";
        QTest::newRow("23 horas") << ahora.addSecs(-23 * 3600) << "hace 23 horas";
        QTest::newRow("ayer") << prueba.local(kDia.addDays(-1), 8) << "ayer";
        QTest::newRow("anteayer") << prueba.local(kDia.addDays(-2), 20) << "anteayer";
        QTest::newRow("5 días") << prueba.local(kDia.addDays(-5), 12) << "hace 5 días";
        QTest::newRow("semana") << prueba.local(kDia.addDays(-8), 12) << "la semana pasada";
        QTest::newRow("3 semanas") << prueba.local(kDia.addDays(-22), 12) << "hace 3 semanas";
        QTest::newRow("mes") << prueba.local(kDia.addMonths(-1), 12) << "el mes pasado";
        QTest::newRow("5 meses") << prueba.local(kDia.addMonths(-5), 12) << "hace 5 meses";
        QTest::newRow("año") << prueba.local(kDia.addYears(-1), 12) << "el año pasado";
        QTest::newRow("3 años") << prueba.local(kDia.addYears(-3), 12) << "hace 3 años";
        QTest::newRow("en 2 horas") << ahora.addSecs(7200) << "dentro de 2 horas";
        QTest::newRow("mañana") << prueba.local(kDia.addDays(1), 13) << "mañana";
        QTest::newRow("en 4 días") << prueba.local(kDia.addDays(4), 9) << "dentro de 4 días";
    }
    void tiempoRelativo() {
        QFETCH(QDateTime, instante);
        QFETCH(QString, esperado);
        QCOMPARE(::tiempoRelativo(instante, prueba.local(kDia, 12), prueba.zona()), esperado);
    }
};

QTEST_MAIN(PruebaAnuncios)
#include "tst_anuncios.moc"
