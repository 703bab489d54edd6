// The home screen on a live store over the scripted gateway: what an answer from a card sends
// and how a refused one comes back, which announcement saves ask the backend to notify, and who
// sees what a leader publishes once it is loaded back.

#include "Pantallas.h"
#include "StoreVivo.h"

#include "MusicData/supabase/Errors.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/inicio/Anuncios.h"
#include "MusicUI/inicio/Inicio.h"
#include "MusicUI/shell/Raiz.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using G = ServidorFalso::Guion;

namespace {

const QDate kDomingo(2026, 3, 1);
const QString kRechazo = QStringLiteral("La asignación ya no acepta respuestas.");

QStringList eventos(const QList<TarjetaConfirmar*>& tarjetas) {
    QStringList r;
    for (TarjetaConfirmar* t : tarjetas)
        r << t->instancia().evento.id;
    return r;
}

QStringList titulos(const QList<TarjetaAnuncio*>& tarjetas) {
    QStringList r;
    for (TarjetaAnuncio* t : tarjetas)
        r << t->anuncio().titulo;
    return r;
}

Asignacion asignacion(const QString& id, const QString& evento, const QString& miembro,
                      bool enviada = true) {
    Asignacion a(id, evento, miembro, QStringLiteral("eq-alabanza"), QStringLiteral("r-voz"),
                 Asignacion::Estado::pendiente);
    if (enviada) a.notificadaEn = QDateTime(QDate(2026, 2, 1), QTime(12, 0), Qt::UTC);
    return a;
}

// Chooses the entry of a card's menu as the user would; false when the menu lacks it.
bool elegir(TarjetaAnuncio* tarjeta, const QString& entrada) {
    const std::unique_ptr<QMenu> menu(tarjeta->crearMenu(nullptr));
    if (!menu) return false;
    for (QAction* a : menu->actions())
        if (a->text() == entrada) {
            a->trigger();
            return true;
        }
    return false;
}

// The one "guardarAnuncio(…)" line the gateway logged, or a visible failure.
QString unicoGuardado(const ServidorFalso& falso) {
    const QStringList llamadas = falso.llamadas(QStringLiteral("guardarAnuncio"));
    return llamadas.size() == 1 ? llamadas.first()
                                : QStringLiteral("%1 saves: %2")
                                      .arg(llamadas.size())
                                      .arg(llamadas.join(QStringLiteral(" | ")));
}

} // namespace

class PruebaInicioVivo : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    // Church ig-a as the backend gives it to `yo`: m-yo leads Alabanza (with m-otro in it);
    // m-fuera plays in Audio only; m-orga organizes. m-yo waits on e1 (two sent assignments in
    // list order a2, a1, and an unsent a5) and on e2; m-otro also serves on e1. m-yo wrote an
    // announcement for everyone, read back as every stored one is, with `avisar` on.
    static DatosIglesia iglesia(const QString& yo, const QDateTime& ahora, const QTimeZone& zona) {
        DatosIglesia d = StoreVivo::iglesia(QStringLiteral("ig-a"));
        d.yo = yo;
        d.miembros[0].rol = RolApp::lider;
        d.miembros.append(Miembro("m-orga", "ig-a", "Orga", "orga@x.example", RolApp::organizador));
        d.miembros.append(Miembro("m-fuera", "ig-a", "Fuera", "f@x.example", RolApp::colaborador));
        d.equipos = {Equipo("eq-alabanza", "ig-a", "Alabanza", "#FF0000", "music.mic", ""),
                     Equipo("eq-audio", "ig-a", "Audio", "#00FF00", "hifispeaker", "")};
        d.integrantes = {Integrante("eq-alabanza", "m-yo", true),
                         Integrante("eq-alabanza", "m-otro", false),
                         Integrante("eq-audio", "m-fuera", false)};
        const auto evento = [&](const QString& id, int dias) {
            const QDateTime inicio =
                QDateTime(ahora.toTimeZone(zona).date().addDays(dias), QTime(10, 0), zona).toUTC();
            return Evento(id, "ig-a", "Servicio " + id, Evento::Tipo::servicio, inicio,
                          std::nullopt, "Templo", Evento::Estado::publicado, Repeticion::ninguna,
                          {"eq-alabanza"});
        };
        d.eventos = {evento("e1", 1), evento("e2", 4)};
        d.asignaciones = {asignacion("a2", "e1", "m-yo"), asignacion("a3", "e1", "m-otro"),
                          asignacion("a1", "e1", "m-yo"), asignacion("a4", "e2", "m-yo"),
                          asignacion("a5", "e1", "m-yo", false)};
        Anuncio escrito("an-1", "Ensayo", "El sábado", "m-yo", false, ahora.addDays(-1));
        escrito.avisar = true;
        d.anuncios = {escrito};
        return d;
    }

    DatosIglesia iglesia(const QString& yo = QStringLiteral("m-yo")) const {
        return iglesia(yo, prueba.local(kDomingo, 8, 30), prueba.zona());
    }

    // The live store started on `datos`, in a window showing Inicio; the gateway's log is empty.
    static std::unique_ptr<VentanaPrincipal> abrir(StoreVivo& v, const DatosIglesia& datos) {
        v.falso->datosDe.insert(QStringLiteral("ig-a"), datos);
        v.falso->iglesias = {Iglesia(QStringLiteral("ig-a"), QStringLiteral("Iglesia A"))};
        esperar(v.store->arrancar());
        if (v.store->fase() != Store::Fase::lista) qFatal("the live store did not open ig-a");
        auto ventana = std::make_unique<VentanaPrincipal>(*v.store, false);
        mostrar(*ventana);
        v.falso->limpiarRegistro();
        return ventana;
    }

    static VistaInicio* inicio(const VentanaPrincipal& ventana) {
        auto* vista = ventana.findChild<VistaInicio*>();
        if (!vista || !vista->isVisible()) qFatal("Inicio is not on screen");
        return vista;
    }

    // Publishes through "Nuevo anuncio" with this title, audience entry and notice choice.
    static FormAnuncio* publicar(VistaInicio* vista, const QString& titulo, int para, bool avisar) {
        QTest::mouseClick(vista->botonNuevoAnuncio(), Qt::LeftButton);
        FormAnuncio* hoja = vista->hojaAnuncio();
        if (!hoja) qFatal("no announcement sheet");
        QTest::keyClicks(hoja->campoTitulo()->campo(), titulo);
        for (int i = 0; i < para; ++i)
            QTest::keyClick(hoja->campoPara(), Qt::Key_Down);
        if (hoja->campoAvisar()->isChecked() != avisar) hoja->campoAvisar()->click();
        hoja->botonGuardar()->click();
        return hoja;
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico)); }
    void init() { prueba.fijarReloj(prueba.local(kDomingo, 8, 30)); }
    void cleanup() { asentar(); }

    void responderDesdeLaTarjeta_data() {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("falla");
        QTest::newRow("confirmar") << "Confirmar"
                                   << "confirmado" << false;
        QTest::newRow("no puedo") << "No puedo"
                                  << "declinado" << false;
        QTest::newRow("confirmar rechazado") << "Confirmar"
                                             << "confirmado" << true;
        QTest::newRow("no puedo rechazado") << "No puedo"
                                            << "declinado" << true;
    }
    void responderDesdeLaTarjeta() {
        QFETCH(QString, boton);
        QFETCH(QString, estado);
        QFETCH(bool, falla);
        StoreVivo v(prueba);
        const auto ventana = abrir(v, iglesia());
        VistaInicio* vista = inicio(*ventana);
        QCOMPARE(eventos(vista->tarjetas()), QStringList({"e1", "e2"}));

        // The backend holds the answer until the test lets it go.
        const auto compuerta = std::make_shared<Compuerta>();
        G guion{.compuerta = compuerta};
        if (falla)
            guion.error = std::make_exception_ptr(
                supabase::PostgrestError("P0001", kRechazo, QString(), QString(), 400));
        v.falso->guionar(QStringLiteral("responder"), guion);

        TarjetaConfirmar* tarjeta = vista->tarjetas().first();
        QPushButton* pulsado = boton == QLatin1String("Confirmar") ? tarjeta->botonConfirmar()
                                                                   : tarjeta->botonNoPuedo();
        QCOMPARE(pulsado->text(), boton);
        QPointer<TarjetaConfirmar> vigilada(tarjeta);
        QTest::mouseClick(pulsado, Qt::LeftButton);
        // Not deleted under its own click; gone before the backend has answered.
        QVERIFY(vigilada);
        asentar();
        QVERIFY(!vigilada);
        QCOMPARE(eventos(vista->tarjetas()), QStringList({"e2"}));
        QCOMPARE(vista->encabezadoPorConfirmar()->etiquetaDetalle()->text(), QStringLiteral("1"));
        // One answer carrying every assignment of mine on that date, in list order (the unsent
        // one too); nobody else's.
        QTRY_COMPARE(v.falso->registro(),
                     QStringList{"responder(e1, -, " + estado + ", [a2 a1 a5])"});
        QVERIFY(!ventana->raiz()->alertaError());

        compuerta->abrir();
        if (!falla) {
            girar(200);
            QCOMPARE(v.falso->llamadas(QStringLiteral("responder")).size(), 1);
            QCOMPARE(v.falso->llamadas(QStringLiteral("cargar")).size(), 0);
            QVERIFY(!ventana->raiz()->alertaError());
            QCOMPARE(eventos(vista->tarjetas()), QStringList({"e2"}));
            return;
        }
        // Refused: the backend's own words in the error alert, and the reload from the backend
        // brings the card back.
        QTRY_VERIFY(ventana->raiz()->alertaError());
        auto* mensaje =
            ventana->raiz()->alertaError()->findChild<QLabel*>("qt_msgbox_informativelabel");
        QVERIFY(mensaje);
        QCOMPARE(mensaje->text(), kRechazo);
        QTRY_COMPARE(eventos(vista->tarjetas()), QStringList({"e1", "e2"}));
        QCOMPARE(v.falso->llamadas(QStringLiteral("cargar")).size(), 1);
        QCOMPARE(v.falso->llamadas(QStringLiteral("responder")).size(), 1);
        QCOMPARE(vista->tarjetas().first()->botonConfirmar()->text(), QStringLiteral("Confirmar"));
    }

    // Only a new announcement with the notice on asks the backend to notify its audience:
    // pinning, unpinning or editing one never notifies everyone again.
    void avisoSoloAlPublicar_data() {
        QTest::addColumn<QString>("accion");
        QTest::addColumn<QString>("escrito"); // the save, {id} standing for the new one's id
        QTest::newRow("nuevo con aviso")
            << "nuevo"
            << "guardarAnuncio({id}, Cena, todos, -, -, fijado=0, avisar=1, ig-a)";
        QTest::newRow("nuevo sin aviso")
            << "nuevo sin aviso"
            << "guardarAnuncio({id}, Cena, todos, -, -, fijado=0, avisar=0, ig-a)";
        QTest::newRow("fijar uno existente")
            << "fijar"
            << "guardarAnuncio(an-1, Ensayo, todos, -, -, fijado=1, avisar=0, ig-a)";
        QTest::newRow("editar uno existente")
            << "editar"
            << "guardarAnuncio(an-1, Ensayo general, todos, -, -, fijado=0, avisar=0, ig-a)";
        QTest::newRow("fijar uno recién publicado")
            << "publicar y fijar"
            << "guardarAnuncio({id}, Cena, todos, -, -, fijado=1, avisar=0, ig-a)";
    }
    void avisoSoloAlPublicar() {
        QFETCH(QString, accion);
        QFETCH(QString, escrito);
        StoreVivo v(prueba);
        const auto ventana = abrir(v, iglesia());
        VistaInicio* vista = inicio(*ventana);
        QCOMPARE(titulos(vista->anuncios()), QStringList{"Ensayo"});

        QString id = QStringLiteral("an-1");
        if (accion == QLatin1String("fijar")) {
            QVERIFY(elegir(vista->anuncios().first(), QStringLiteral("Fijar arriba")));
        } else if (accion == QLatin1String("editar")) {
            TarjetaAnuncio* tarjeta = vista->anuncios().first();
            QTest::mouseClick(tarjeta, Qt::LeftButton, {}, QPoint(6, 6));
            FormAnuncio* hoja = tarjeta->hoja();
            QVERIFY(hoja);
            QVERIFY(!hoja->campoAvisar()); // no notice choice when editing
            // The title has the focus with its text selected, as a sheet opens: End first.
            QCOMPARE(hoja->focusWidget(), hoja->campoTitulo()->campo());
            QTest::keyClick(hoja->campoTitulo()->campo(), Qt::Key_End);
            QTest::keyClicks(hoja->campoTitulo()->campo(), QStringLiteral(" general"));
            hoja->botonGuardar()->click();
        } else {
            id = publicar(vista, QStringLiteral(" Cena "), 0,
                          accion != QLatin1String("nuevo sin aviso"))
                     ->anuncio()
                     .id;
            asentar();
            if (accion == QLatin1String("publicar y fijar")) {
                // Pinned from its card before any reload: it is no longer new.
                QTRY_COMPARE(v.falso->llamadas(QStringLiteral("guardarAnuncio")).size(), 1);
                v.falso->limpiarRegistro();
                QCOMPARE(titulos(vista->anuncios()), QStringList({"Cena", "Ensayo"}));
                QVERIFY(elegir(vista->anuncios().first(), QStringLiteral("Fijar arriba")));
            }
        }
        QTRY_VERIFY(!v.falso->llamadas(QStringLiteral("guardarAnuncio")).isEmpty());
        girar(100);
        QCOMPARE(unicoGuardado(*v.falso), QString(escrito).replace(QStringLiteral("{id}"), id));
        QVERIFY(!ventana->raiz()->alertaError());
    }

    // A leader publishes for his team; once the backend's copy is loaded, each member sees it or
    // not by the audience.
    void publicadoPorUnLiderSegunQuienLoVe_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("loVe");
        QTest::newRow("el líder") << "m-yo" << true;
        QTest::newRow("integrante del equipo") << "m-otro" << true;
        QTest::newRow("organizador fuera del equipo") << "m-orga" << true;
        QTest::newRow("de otro equipo") << "m-fuera" << false;
    }
    void publicadoPorUnLiderSegunQuienLoVe() {
        QFETCH(QString, yo);
        QFETCH(bool, loVe);
        StoreVivo lider(prueba);
        DatosIglesia datos = iglesia();
        datos.anuncios.clear();
        const auto ventana = abrir(lider, datos);
        VistaInicio* vista = inicio(*ventana);
        QVERIFY(vista->textoSinAnuncios()->isVisible());
        // A leader is offered his own team only.
        QTest::mouseClick(vista->botonNuevoAnuncio(), Qt::LeftButton);
        QCOMPARE(vista->hojaAnuncio()->campoPara()->count(), 2);
        QCOMPARE(vista->hojaAnuncio()->campoPara()->itemText(1), QStringLiteral("Alabanza"));
        vista->hojaAnuncio()->botonCancelar()->click();
        asentar();

        const QString id = publicar(vista, QStringLiteral("Ensayo extra"), 1, true)->anuncio().id;
        asentar();
        QCOMPARE(titulos(vista->anuncios()), QStringList{"Ensayo extra"});
        QTRY_COMPARE(unicoGuardado(*lider.falso),
                     "guardarAnuncio(" + id +
                         ", Ensayo extra, equipo, eq-alabanza, -, fijado=0, avisar=1, ig-a)");

        // The leader's own reload keeps one card; the others open the church as the backend
        // now has it.
        esperar(lider.store->refrescar());
        asentar();
        QCOMPARE(titulos(vista->anuncios()), QStringList{"Ensayo extra"});
        DatosIglesia cargados = lider.falso->datosDe.value(QStringLiteral("ig-a"));
        QCOMPARE(cargados.anuncios.size(), 1);
        cargados.yo = yo;
        StoreVivo otro(prueba);
        const auto suya = abrir(otro, cargados);
        VistaInicio* suVista = inicio(*suya);
        QCOMPARE(titulos(suVista->anuncios()), loVe ? QStringList{"Ensayo extra"} : QStringList());
        QCOMPARE(suVista->bloqueAnuncios()->isVisible(), loVe);
    }
};

QTEST_MAIN(PruebaInicioVivo)
#include "tst_inicio_vivo.moc"
