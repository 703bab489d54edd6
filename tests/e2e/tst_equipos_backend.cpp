// Teams on the local backend through the screens: an organizer creates a team with two roles
// that combine, adds a member and makes them leader; the leader sees the team's page, edits
// it and the change is stored; a colaborador is offered no edit and the backend refuses one.

#include "BackendLocal.h"
#include "Esperar.h"
#include "Recorrido.h"

#include "MusicData/Servidor.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/equipos/DetalleEquipo.h"
#include "MusicUI/equipos/FormEquipo.h"
#include "MusicUI/equipos/FormRol.h"
#include "MusicUI/equipos/HojasIntegrantes.h"
#include "MusicUI/equipos/ListaEquipos.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// QLineEdit::setText emits textChanged but not textEdited, which Qt keeps for the user's own
// typing, so the signal is emitted by hand; a form that listens only to textEdited would miss the
// new value. The text replaces whatever the field held, unlike QTest::keyClicks, which types at
// the cursor.
void escribir(QLineEdit* campo, const QString& texto) {
    campo->setText(texto);
    emit campo->textEdited(texto);
}

} // namespace

// The backend, the three accounts and the church are set up once and shared by the tests, while
// each test makes its own teams and opens its own stores. Some checks count all of a member's rows
// across teams, so a new test that gives Beto or Carla a role can break the counts of the tests
// that run after it.
class PruebaEquiposBackend : public QObject {
    Q_OBJECT

    BackendLocal b;
    // Holds the settings files of the stores; QTemporaryDir deletes them when the test object is
    // destroyed.
    QTemporaryDir carpeta;
    // Numbers the settings files. Several stores are open at once in one process, and QSettings
    // objects on the same file would see each other's values.
    int tiendas = 0;
    BackendLocal::Cuenta ana, beto, carla;
    QString iglesia, miembroBeto, miembroCarla;

    // The counter goes up before it is used, so the first store gets ajustes-1.ini, the second
    // ajustes-2.ini.
    EntornoStore entorno() {
        EntornoStore e;
        e.ajustes = std::make_shared<QSettings>(
            carpeta.filePath(QStringLiteral("ajustes-%1.ini").arg(++tiendas)),
            QSettings::IniFormat);
        return e;
    }

    // A live store signed in as the account, with the church loaded and its feed open.
    std::unique_ptr<Store> entrar(const BackendLocal::Cuenta& cuenta) {
        auto gateway = std::make_unique<Servidor>(true, b.url(), b.clavePublica());
        // The sign-in has to come before the move below, which leaves this pointer null.
        b.entrar(*gateway, cuenta);
        auto store = std::make_unique<Store>(std::move(gateway), entorno());
        // The church is written as the saved choice before entrar runs, so that it is already
        // there when the store loads.
        store->ajustes().setValue(QStringLiteral("iglesia"), iglesia);
        esperar(store->entrar(cuenta.id));
        return store;
    }

    // Waits up to 15 s for the store's pending writes to reach zero, then lets the interface
    // settle. Call it before reading rows from the backend, or the read may overtake the write. It
    // does not look at error(), so callers check that themselves. A time-out marks the test as
    // failed but by default returns only from this helper.
    static void sinEscrituras(Store& s) {
        QTRY_COMPARE_WITH_TIMEOUT(s.enCamino(), 0, 15000);
        asentar();
    }

private slots:
    // Qt Test runs this once, before the test slots. The church needs Ana's account, and the joins
    // need the church's id. unirse gives back the id of the membership, which is what team and
    // role rows refer to; signing in uses the account's own id instead.
    void initTestCase() {
        Estilo::setAnimaciones(false);
        ana = b.nuevaCuenta(QStringLiteral("Ana Organiza"));
        beto = b.nuevaCuenta(QStringLiteral("Beto Bajo"));
        carla = b.nuevaCuenta(QStringLiteral("Carla Coros"));
        iglesia = b.crearIglesia(ana, QStringLiteral("Iglesia de los equipos"));
        miembroBeto = b.unirse(ana, iglesia, beto);
        miembroCarla = b.unirse(ana, iglesia, carla);
    }

    // One long chain: every step works on the ids the step before it left behind. Ana's store
    // stays open to the end because Beto's edit must reach it through the feed.
    void equipoDeLaOrganizadoraAlLider() {
        auto deAna = entrar(ana);
        QCOMPARE(deAna->fase(), Store::Fase::lista);
        deAna->setSeccion(Seccion::equipos);

        // The team, from the list's button.
        ListaEquipos lista(*deAna);
        lista.resize(900, 700);
        lista.show();
        asentar();
        // Checked before first() is used, which must not be called on an empty list.
        QCOMPARE(lista.barra().size(), 1);
        QTest::mouseClick(qobject_cast<QToolButton*>(lista.barra().first()), Qt::LeftButton);
        FormEquipo* formEquipo = lista.hoja();
        QVERIFY(formEquipo);
        escribir(formEquipo->campoNombre()->campo(), QStringLiteral("Alabanza y Adoración"));
        // The swatch is looked up by its colour value, the same text the row's color column must
        // hold afterwards.
        QTest::mouseClick(formEquipo->muestra(QStringLiteral("#10B981")), Qt::LeftButton);
        QTest::mouseClick(formEquipo->botonGuardar(), Qt::LeftButton);
        sinEscrituras(*deAna);
        QVERIFY(!deAna->error());
        // Takes the team just created to be the last in the store's list; every later step uses
        // this id.
        const QString equipo = deAna->datos().equipos.last().id;
        QCOMPARE(deAna->ruta(Seccion::equipos), QList<Destino>{Destino::aEquipo(equipo)});
        const QJsonObject filaEquipo = b.fila(QStringLiteral("equipos"), equipo);
        QCOMPARE(filaEquipo.value("nombre").toString(), QStringLiteral("Alabanza y Adoración"));
        QCOMPARE(filaEquipo.value("color").toString(), QStringLiteral("#10B981"));

        // Two roles; the second combines with the first.
        DetalleEquipo pagina(*deAna, equipo);
        pagina.resize(1000, 800);
        pagina.show();
        asentar();
        // Creates a role through the page's sheet and waits until it is stored. The wait matters
        // between calls: the second role's form can offer the first one only once it exists.
        const auto nuevoRol = [&](const QString& nombre, bool combinaConElPrimero) {
            QTest::mouseClick(pagina.findChild<QToolButton*>(QStringLiteral("nuevoRol")),
                              Qt::LeftButton);
            FormRol* form = pagina.hojaRol();
            QVERIFY(form && form->nuevo());
            escribir(form->campoNombre()->campo(), nombre);
            escribir(form->campoMaximo()->campo(), QStringLiteral("2"));
            // With Guitarra, Voz is the team's only other role, so the first entry is Voz. For Voz
            // itself the flag is false, since there is no role yet to combine with.
            if (combinaConElPrimero)
                QTest::mouseClick(form->combinaciones().first(), Qt::LeftButton);
            QTest::mouseClick(form->botonGuardar(), Qt::LeftButton);
            sinEscrituras(*deAna);
        };
        nuevoRol(QStringLiteral("Voz"), false);
        nuevoRol(QStringLiteral("Guitarra"), true);
        QVERIFY(!deAna->error());
        const QList<RolEquipo> roles = rolesDe(*deAna, equipo);
        QCOMPARE(roles.size(), 2);
        const QJsonObject voz = b.fila(QStringLiteral("roles"), roles.at(0).id);
        const QJsonObject guitarra = b.fila(QStringLiteral("roles"), roles.at(1).id);
        // The combination was ticked only in Guitarra's form, yet both rows must list each other:
        // Voz holds Guitarra's id and Guitarra holds Voz's.
        QCOMPARE(voz.value("combinables").toArray(), QJsonArray{roles.at(1).id});
        QCOMPARE(guitarra.value("combinables").toArray(), QJsonArray{roles.at(0).id});
        QCOMPARE(voz.value("maximo").toInt(), 2);

        // Beto joins and leads.
        QTest::mouseClick(pagina.findChild<QToolButton*>(QStringLiteral("agregarIntegrantes")),
                          Qt::LeftButton);
        HojaAgregarIntegrantes* agregarHoja = pagina.hojaAgregar();
        QVERIFY(agregarHoja);
        // Lower-case text must still find Beto Bajo, and leave him as the single row.
        QTest::keyClicks(agregarHoja->campoBuscar(), QStringLiteral("beto"));
        asentar();
        QCOMPARE(agregarHoja->filas().size(), 1);
        QTest::mouseClick(agregarHoja->filas().first(), Qt::LeftButton);
        QTest::mouseClick(agregarHoja->botonGuardar(), Qt::LeftButton);
        sinEscrituras(*deAna);
        const std::optional<Miembro> elBeto = miembro(*deAna, miembroBeto);
        QVERIFY(elBeto);
        pagina.abrirIntegrante(*elBeto);
        HojaIntegrante* hojaBeto = pagina.hojaIntegrante();
        // Ana, who created the church, gets an enabled leader switch; in the next test Beto, only
        // a leader, gets a disabled one.
        QVERIFY(hojaBeto && hojaBeto->interruptorLider()->isEnabled());
        // This sheet has no save step here: the role row and the leader switch each start their
        // own write, and the wait below covers both.
        QTest::mouseClick(hojaBeto->filasRoles().first(), Qt::LeftButton);
        hojaBeto->interruptorLider()->click();
        sinEscrituras(*deAna);
        QVERIFY(!deAna->error());
        const QJsonArray membresia =
            b.filas(QStringLiteral("equipo_miembros"),
                    QStringLiteral("equipo_id=eq.%1&miembro_id=eq.%2").arg(equipo, miembroBeto));
        QCOMPARE(membresia.size(), 1);
        QVERIFY(membresia.first().toObject().value("es_lider").toBool());
        // Filters by member alone, so it counts Beto's roles in all teams; one row means that the
        // single click above gave him one role.
        QCOMPARE(b.filas(QStringLiteral("miembro_roles"),
                         QStringLiteral("miembro_id=eq.%1").arg(miembroBeto))
                     .size(),
                 1);

        // The leader, signed in elsewhere, manages the team from its page.
        auto deBeto = entrar(beto);
        QVERIFY(equipoDe(*deBeto, equipo));
        DetalleEquipo suya(*deBeto, equipo);
        suya.show();
        asentar();
        QVERIFY(suya.gestiona());
        QCOMPARE(suya.barra().size(), 1);
        suya.editar();
        FormEquipo* edicion = suya.hojaEquipo();
        // A leader may edit the team but is not offered to archive it: the button is null, not
        // just hidden.
        QVERIFY(edicion && !edicion->botonArchivar());
        // QPlainTextEdit has no separate signal for typed edits, so setPlainText is enough and
        // escribir is not needed.
        edicion->campoDescripcion()->setPlainText(QStringLiteral("Ensayos los jueves"));
        QTest::mouseClick(edicion->botonGuardar(), Qt::LeftButton);
        sinEscrituras(*deBeto);
        QVERIFY2(!deBeto->error(), qPrintable(deBeto->error().value_or(QString())));
        QCOMPARE(b.fila(QStringLiteral("equipos"), equipo).value("descripcion").toString(),
                 QStringLiteral("Ensayos los jueves"));
        // Ana's copy follows through the feed.
        QTRY_COMPARE_WITH_TIMEOUT(equipoDe(*deAna, equipo)->descripcion,
                                  QStringLiteral("Ensayos los jueves"), 15000);

        // A colaborador outside the team: no edit offered, and the backend refuses one.
        auto deCarla = entrar(carla);
        DetalleEquipo ajena(*deCarla, equipo);
        ajena.show();
        asentar();
        QVERIFY(!ajena.gestiona());
        QVERIFY(ajena.barra().isEmpty());
        QVERIFY(!ajena.findChild<QToolButton*>(QStringLiteral("agregarIntegrantes")));
        // Saves an edited copy directly through the store, since the page offers Carla no way to
        // do it. The refusal therefore has to come from the backend.
        Equipo intento = *equipoDe(*deCarla, equipo);
        intento.nombre = QStringLiteral("Tomado");
        guardar(*deCarla, intento);
        QTRY_VERIFY_WITH_TIMEOUT(deCarla->error().has_value(), 15000);
        sinEscrituras(*deCarla);
        QTRY_COMPARE_WITH_TIMEOUT(equipoDe(*deCarla, equipo)->nombre,
                                  QStringLiteral("Alabanza y Adoración"), 15000);
        QCOMPARE(b.fila(QStringLiteral("equipos"), equipo).value("nombre").toString(),
                 QStringLiteral("Alabanza y Adoración"));
    }

    // Two colaboradores lead a team: one takes the other out of it (membership and roles go
    // together, the roles of another team stay), then tries to name a leader and is refused
    // with nothing changed.
    void unLiderQuitaAOtroLider() {
        // The ids are made here, before any insert, so that later rows can name earlier ones:
        // teams first, then their roles, then memberships and the roles members hold.
        const QString equipo = BackendLocal::nuevoId(), otroEquipo = BackendLocal::nuevoId();
        const QString voz = BackendLocal::nuevoId(), bajo = BackendLocal::nuevoId();
        const QString miembroAna = b.miembroDe(ana, iglesia);
        for (const QString& id : {equipo, otroEquipo})
            b.insertar(
                QStringLiteral("equipos"),
                {{"id", id}, {"iglesia_id", iglesia}, {"nombre", QStringLiteral("Coro ") + id}});
        b.insertar(
            QStringLiteral("roles"),
            {{"id", voz}, {"iglesia_id", iglesia}, {"equipo_id", equipo}, {"nombre", "Voz"}});
        b.insertar(
            QStringLiteral("roles"),
            {{"id", bajo}, {"iglesia_id", iglesia}, {"equipo_id", otroEquipo}, {"nombre", "Bajo"}});
        // Beto and Carla lead, Ana is a plain member. Beto removes Carla, which leaves two of the
        // three, and then tries to make Ana a leader.
        const std::pair<QString, bool> membresias[] = {
            {miembroBeto, true}, {miembroCarla, true}, {miembroAna, false}};
        for (const auto& [m, lider] : membresias)
            b.insertar(QStringLiteral("equipo_miembros"), {{"equipo_id", equipo},
                                                           {"miembro_id", m},
                                                           {"iglesia_id", iglesia},
                                                           {"es_lider", lider}});
        // Carla gets one role in each team. Removing her from the first must delete voz and leave
        // bajo.
        for (const QString& rol : {voz, bajo})
            b.insertar(QStringLiteral("miembro_roles"),
                       {{"miembro_id", miembroCarla}, {"rol_id", rol}, {"iglesia_id", iglesia}});
        // Reads Carla's roles in every team from the backend, so the exact comparison below shows
        // both that voz is gone and that bajo stayed.
        const auto rolesDeCarla = [&] {
            QStringList suyos;
            for (const QJsonValue& f : b.filas(QStringLiteral("miembro_roles"),
                                               QStringLiteral("miembro_id=eq.") + miembroCarla))
                suyos.append(f.toObject().value("rol_id").toString());
            return suyos;
        };
        const auto membresia = [&](const QString& m) {
            return b.filas(QStringLiteral("equipo_miembros"),
                           QStringLiteral("equipo_id=eq.%1&miembro_id=eq.%2").arg(equipo, m));
        };

        // Opened after the inserts, so the first load already brings these rows and nothing has to
        // wait for the feed.
        auto deBeto = entrar(beto);
        QVERIFY(esLider(*deBeto, miembroCarla, equipo));
        QVERIFY(tiene(*deBeto, miembroCarla, voz));
        // From Carla's sheet on the team's page: no leader switch for Beto, but the removal.
        DetalleEquipo pagina(*deBeto, equipo);
        pagina.show();
        asentar();
        QVERIFY(pagina.gestiona());
        const std::optional<Miembro> laCarla = miembro(*deBeto, miembroCarla);
        QVERIFY(laCarla);
        pagina.abrirIntegrante(*laCarla);
        HojaIntegrante* hoja = pagina.hojaIntegrante();
        QVERIFY(hoja);
        QVERIFY(!hoja->interruptorLider()->isEnabled());
        QVERIFY(hoja->botonQuitar()->isVisible() && hoja->botonQuitar()->isEnabled());
        QTest::mouseClick(hoja->botonQuitar(), Qt::LeftButton);
        sinEscrituras(*deBeto);
        QVERIFY2(!deBeto->error(), qPrintable(deBeto->error().value_or(QString())));
        // The result is checked on both sides, in the database's rows and in Beto's store, because
        // the store could show a removal the backend did not make.
        QVERIFY(membresia(miembroCarla).isEmpty());
        QCOMPARE(rolesDeCarla(), QStringList{bajo});
        QVERIFY(!tiene(*deBeto, miembroCarla, voz));
        QVERIFY(tiene(*deBeto, miembroCarla, bajo));
        QCOMPARE(integrantes(*deBeto, equipo).size(), 2);

        // Naming a leader stays with organizers: refused, and the store shows the backend's copy.
        hacerLider(*deBeto, miembroAna, equipo, true);
        // The error is awaited first because the next check dereferences it.
        QTRY_VERIFY_WITH_TIMEOUT(deBeto->error().has_value(), 15000);
        QVERIFY2(deBeto->error()->contains(QStringLiteral("Solo un organizador puede nombrar")),
                 qPrintable(*deBeto->error()));
        sinEscrituras(*deBeto);
        QTRY_VERIFY_WITH_TIMEOUT(!esLider(*deBeto, miembroAna, equipo), 15000);
        // The refusal must change nothing: Ana's membership is still there without leadership, and
        // Beto still leads.
        QCOMPARE(membresia(miembroAna).size(), 1);
        QVERIFY(!membresia(miembroAna).first().toObject().value("es_lider").toBool());
        QVERIFY(membresia(miembroBeto).first().toObject().value("es_lider").toBool());
        QCOMPARE(integrantes(*deBeto, equipo).size(), 2);
    }

private:
    // The tests keep the team's id in a local called equipo, which hides the store query of the
    // same name; this wrapper gives them another name to call.
    static std::optional<Equipo> equipoDe(const Store& s, const QString& id) {
        return ::equipo(s, id);
    }
};

// The class with Q_OBJECT lives in a .cpp, so its moc output is included below, after the full
// definition.
QTEST_MAIN(PruebaEquiposBackend)
#include "tst_equipos_backend.moc"
