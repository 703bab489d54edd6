// The event form on the scripted gateway: new events, a series opened on one date (split) or
// edited whole, the end time across days and daylight-saving changes, the notice decision and
// deleting.

#include "Contraste.h"
#include "Pantallas.h"
#include "StoreVivo.h"

#include "MusicCore/Calendario.h"
#include "MusicData/Fechas.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicUI/componentes/CampoLineas.h"
#include "MusicUI/componentes/Segmentado.h"
#include "MusicUI/eventos/DetalleEvento.h"
#include "MusicUI/eventos/FormEvento.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

// 1 March 2026 is a Sunday, and many expected texts and UTC instants are written out for it, such
// as "Domingo, 1 de marzo" and 2026-03-01T17:00:00.000Z. Changing this date means changing those
// literals too.
const QDate kDomingo(2026, 3, 1);

// Picks an entry as a user would.
void elegir(QComboBox* combo, const QString& dato) {
    // Looks the entry up by its stored data, not the displayed text, and gets -1 when there is
    // none. QVERIFY here only leaves this helper; the calling test goes on, already marked as
    // failed.
    const int i = combo->findData(dato);
    QVERIFY(i >= 0);
    // Setting the index from code does not emit activated, which Qt keeps for choices made by the
    // user, so the next line emits it by hand for a form that listens to it.
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

// Replaces the text through key events instead of setText, because QLineEdit emits textEdited only
// for edits made by the user.
void escribir(QLineEdit* campo, const QString& texto) {
    // With everything selected, one Backspace clears the field, whatever its length; on an empty
    // field it does nothing.
    campo->selectAll();
    QTest::keyClick(campo, Qt::Key_Backspace);
    QTest::keyClicks(campo, texto);
}

// Whether a label with this text shows in the widget.
bool muestra(QWidget* w, const QString& texto) {
    // The text must match exactly. isVisibleTo asks whether the label is hidden somewhere below w,
    // so the answer does not depend on w itself being on screen.
    for (QLabel* e : w->findChildren<QLabel*>())
        if (e->text() == texto && e->isVisibleTo(w)) return true;
    return false;
}

// Types a clock time into "Termina" as a user would: the whole field selected, then the digits.
void escribirHora(QAbstractSpinBox* campo, QTime hora) {
    // The focus comes first because the closing Tab must take it away: a spin box emits
    // editingFinished when it loses the focus, and the typed time then counts as finished.
    campo->setFocus();
    campo->selectAll();
    QTest::keyClicks(campo, hora.toString(QStringLiteral("H:mm")));
    QTest::keyClick(campo, Qt::Key_Tab);
}

// A wall-clock value as the date fields take it.
QDateTime reloj(QDate dia, int hora, int minuto = 0) {
    // UTC here only carries the digits of the clock and names no real instant. It has no
    // daylight-saving changes, so a time such as 02:30 on the day the clocks jump can be written
    // at all; the test environment's local() is what turns a wall time into an instant.
    return QDateTime(dia, QTime(hora, minuto), Qt::UTC);
}

} // namespace

// QTest runs each private slot as a test and feeds it the rows of the slot with the same name plus
// "_data", if there is one. The tests build their own Mundo, so a store, a gateway log or a form
// left open in one cannot reach the next.
class PruebaFormEvento : public QObject {
    Q_OBJECT

    // A live store on "ig-a" with a weekly series from kDomingo at 11:00 (to 12:30) and a
    // one-off event, both with teams T1 and T2; the gateway's log emptied.
    struct Mundo {
        // The order of these members matters: vivo is built from prueba, and destruction runs
        // backwards, so ventana and whatever it owns go before the store that the forms use.
        EntornoPrueba prueba;
        StoreVivo vivo;
        QWidget ventana;
        Evento serie;
        Evento unico;

        // avisados is how many people already hold a notified assignment in the series. The clock
        // is set inside the initializer of vivo, through a comma expression in its own
        // parentheses, so that it already reads Thursday 26 February, 09:00, when the store is
        // built; the first date of the series is then still ahead.
        explicit Mundo(bool correos = true, int avisados = 0,
                       QTimeZone zona = QTimeZone("America/Monterrey"))
            : prueba(zona)
            , vivo((prueba.fijarReloj(prueba.local(kDomingo.addDays(-3), 9)), prueba)) {
            DatosIglesia d = StoreVivo::iglesia("ig-a");
            d.iglesia.correosActivos = correos;
            d.equipos = {
                Equipo("T1", "ig-a", "Alabanza y Adoración Dominical", "#1E6BFF", "music.mic", {}),
                Equipo("T2", "ig-a", "Sonido", "#AA3300", "speaker.wave.2", {})};
            // The series lasts 90 minutes. A split date must keep that length, which is how 8
            // March ends up ending at 12:30.
            serie = Evento("serie", "ig-a", "Culto", Evento::Tipo::servicio,
                           prueba.local(kDomingo, 11), prueba.local(kDomingo, 12, 30), "Templo",
                           Evento::Estado::publicado, Repeticion::semanal, {"T1", "T2"});
            // Wednesday 4 March at 19:00, with no end: tests that need one tick "conFin" or set it
            // on their own copy.
            unico = Evento("unico", "ig-a", "Junta", Evento::Tipo::junta,
                           prueba.local(kDomingo.addDays(3), 19), std::nullopt, "Salón",
                           Evento::Estado::publicado, Repeticion::ninguna, {"T2"});
            d.eventos = {serie, unico};
            // Each assignment gets its own person, m0, m1 and so on, because the notice text
            // counts people. They all belong to the series, so the one-off event never has anybody
            // to notify.
            for (int i = 0; i < avisados; ++i) {
                Asignacion a(QString("a%1").arg(i), "serie", QString("m%1").arg(i), "T1", "r",
                             Asignacion::Estado::confirmado);
                // The signature repeats the "T1" and "r" the assignment was built with, which
                // makes it count as already notified as it stands.
                a.firmaNotificada = "T1|r";
                d.asignaciones.append(a);
            }
            // The data has to be in the gateway before the store starts, since starting is what
            // loads it.
            vivo.falso->datosDe.insert("ig-a", d);
            esperar(vivo.store->arrancar());
            // Loading leaves calls in the log; emptying it here lets the tests compare the whole
            // log with what their own actions caused.
            vivo.falso->limpiarRegistro();
            // The next identifier handed out is then "id-1", which the split test expects for the
            // new event.
            prueba.reiniciarIDs();
            ventana.resize(900, 800);
            ventana.show();
        }
        Store& store() { return *vivo.store; }

        FormEvento* abrir(const Evento& e, bool nuevo, std::optional<Instancia> i = std::nullopt,
                          std::function<void(const Evento&)> alCrear = {}) {
            auto* f = new FormEvento(store(), e, nuevo, i, std::move(alCrear), &ventana);
            f->mostrar();
            // A warning rather than QVERIFY, whose bare return does not compile in a function that
            // returns a value. A form that did not show makes the later checks fail, and this line
            // tells why.
            if (!QTest::qWaitForWindowExposed(f)) qWarning("El formulario no se mostró");
            asentar();
            return f;
        }
        // Saves with the button and waits for the writes.
        QStringList guardar(FormEvento* f) {
            QTest::mouseClick(f->botonGuardar(), Qt::LeftButton);
            // Writes run asynchronously after the click, so the log is complete only once none is
            // on its way.
            if (!QTest::qWaitFor([&] { return store().enCamino() == 0; }, 10000))
                qWarning("Las escrituras no terminaron");
            // Lets the event loop run a little longer for work that follows the last write;
            // nuevoEvento checks straight after this call that the form has been deleted.
            girar(30);
            QStringList r = vivo.falso->registro();
            // Reloads are dropped however many there were, so the list returned holds what the
            // save itself sent, in order.
            r.removeAll("cargar(ig-a, u1)");
            return r;
        }
    };

private slots:
    // Fixes the default locale for the whole run, so that dates and numbers formatted with it do
    // not depend on the machine's own language.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico)); }
    void nuevoEvento() {
        Mundo m;
        Evento nuevo = eventoNuevo(m.store());
        std::optional<Evento> creado;
        // A QPointer turns null when the form is deleted, so the tests can tell a form that is
        // really gone from one that is just hidden.
        QPointer<FormEvento> f =
            m.abrir(nuevo, true, std::nullopt, [&](const Evento& e) { creado = e; });
        QCOMPARE(f->titulo(), QStringLiteral("Nuevo evento"));
        QCOMPARE(f->botonGuardar()->text(), QStringLiteral("Crear"));
        // A new event has neither modes, nor a notice, nor a delete button.
        QVERIFY(!f->findChild<Segmentado*>("modo"));
        // "avisar" is missing altogether here, not hidden, so the check is for a null pointer.
        QVERIFY(!f->findChild<QCheckBox*>("avisar"));
        QVERIFY(!f->findChild<QPushButton*>("borrar"));
        QLineEdit* titulo = f->findChild<CampoTexto*>("titulo")->campo();
        QCOMPARE(QApplication::focusWidget(), titulo);
        QVERIFY(!f->botonGuardar()->isEnabled());
        // Blank characters alone do not make a title, so "Crear" stays disabled.
        escribir(titulo, " \t  ");
        QVERIFY(!f->botonGuardar()->isEnabled());
        // The spaces and the tab around the title are trimmed on saving, while the ampersand must
        // come through as typed and not be taken for a shortcut mark.
        escribir(titulo, "\t Ensayo & cena  ");
        QVERIFY(f->botonGuardar()->isEnabled());
        // Teams: a click drops one, another brings it back at the end.
        QTest::mouseClick(f->findChild<FilaEleccion*>("equipo-T1"), Qt::LeftButton);
        // Dropping T1 leaves just T2, so the new event started with both teams chosen. The order
        // counts too: T1 comes back after T2, not in its old place.
        QCOMPARE(f->evento().equipoIDs, QStringList{"T2"});
        QTest::mouseClick(f->findChild<FilaEleccion*>("equipo-T1"), Qt::LeftButton);
        QCOMPARE(f->evento().equipoIDs, (QStringList{"T2", "T1"}));
        QVERIFY(f->findChild<FilaEleccion*>("equipo-T1")->elegido());

        const QStringList hecho = m.guardar(f);
        QVERIFY(!f);
        // One single call: creating an event sends no notice. The title in it is already trimmed,
        // as it is in the copy passed to the callback and in the store.
        QCOMPARE(hecho, QStringList{"guardar(" + nuevo.id + ", Ensayo & cena, " +
                                    Fechas::momento(nuevo.inicio) + ")"});
        QVERIFY(creado);
        QCOMPARE(creado->titulo, QStringLiteral("Ensayo & cena"));
        QCOMPARE(evento(m.store(), nuevo.id)->titulo, QStringLiteral("Ensayo & cena"));
    }

    // A church without teams gets a sentence saying where to make them, not an empty card.
    void sinEquiposDiceDondeCrearlos() {
        Mundo m;
        QPointer<FormEvento> f = m.abrir(eventoNuevo(m.store()), true);
        QVERIFY(!f->findChild<QLabel*>("sinEquipos"));
        QVERIFY(f->findChild<FilaEleccion*>("equipo-T1"));
        // The first form is closed before the teams are removed, so the second one is built from
        // data that has none.
        f->close();
        asentar();

        m.store().cambiarDatos([](DatosIglesia& d) {
            d.equipos.clear();
            return true;
        });
        f = m.abrir(eventoNuevo(m.store()), true);
        // Other choices in the form may use the same kind of row, so only names that begin with
        // "equipo-" count as teams.
        for (FilaEleccion* fila : f->findChildren<FilaEleccion*>())
            QVERIFY(!fila->objectName().startsWith("equipo-"));
        auto* ninguno = f->findChild<QLabel*>("sinEquipos");
        QVERIFY(ninguno && ninguno->isVisible());
        QCOMPARE(ninguno->text(),
                 QStringLiteral("Todavía no hay equipos. Créalos en la sección Equipos."));
        // A wrapped label given too little height would cut off its last line; the height must be
        // at least what the text needs at this width.
        QVERIFY(ninguno->height() >= ninguno->heightForWidth(ninguno->width()));
        f->close();
        asentar();
    }

    void unaFechaDeLaSerieSeSepara() {
        Mundo m;
        // The second date of the series, 8 March at 11:00. Passing an instance to the form is what
        // opens it on that date alone; without one it edits the whole series.
        const Instancia segunda(m.serie, m.prueba.local(kDomingo.addDays(7), 11));
        QPointer<FormEvento> f = m.abrir(m.serie, false, segunda);
        QCOMPARE(f->titulo(), QStringLiteral("Editar evento"));
        QVERIFY(f->soloEstaFecha());
        auto* modo = f->findChild<Segmentado*>("modo");
        QCOMPARE(modo->boton(0)->text(), FormEvento::textoSoloEl(segunda.fecha, m.prueba.zona()));
        QCOMPARE(modo->actual(), 0);
        QCOMPARE(f->findChild<QDateTimeEdit*>("empieza")->dateTime(),
                 reloj(kDomingo.addDays(7), 11));
        // In this mode "repetir" and "borrar" exist but stay hidden, because the user can still
        // switch to the whole series; hence isVisible and not a null check.
        QVERIFY(!f->findChild<QComboBox*>("repetir")->isVisible());
        QVERIFY(!f->findChild<QPushButton*>("borrar")->isVisible());
        // Unchanged, the date is still split off.
        const QStringList hecho = m.guardar(f);
        // Two writes, and their order matters: the date is first taken out of the series under the
        // new identifier, then the event with that identifier is saved. 11:00 in Monterrey, six
        // hours behind UTC, is 17:00Z.
        QCOMPARE(hecho, (QStringList{"separar(serie, 2026-03-08, id-1, 2026-03-08T17:00:00.000Z)",
                                     "guardar(id-1, Culto, 2026-03-08T17:00:00.000Z)"}));
        const Evento nuevo = *evento(m.store(), "id-1");
        // The end is not the stored one, which falls on 1 March: it is the date's own start plus
        // the 90 minutes of the series, 12:30 on 8 March.
        QCOMPARE(nuevo.fin, m.prueba.local(kDomingo.addDays(7), 12, 30));
        // The separated event remembers which series it came from.
        QCOMPARE(nuevo.padreID, std::optional<QString>("serie"));
    }

    void cambiarALaSerieEntera() {
        Mundo m;
        Evento serie = m.serie;
        // The limit is set just on the copy handed to the form; the store's series has none until
        // the save writes it.
        serie.repetirHasta = m.prueba.local(QDate(2026, 6, 28), 11);
        const Instancia tercera(serie, m.prueba.local(kDomingo.addDays(14), 11));
        QPointer<FormEvento> f = m.abrir(serie, false, tercera);
        escribir(f->findChild<CampoTexto*>("titulo")->campo(), "Culto dominical");
        auto* modo = f->findChild<Segmentado*>("modo");
        QTest::mouseClick(modo->boton(1), Qt::LeftButton);
        QVERIFY(!f->soloEstaFecha());
        QCOMPARE(f->evento().titulo, QStringLiteral("Culto dominical"));
        // The whole series is edited from its own first start, 1 March, not from 15 March, the
        // date it was opened on. Keeping the instance's date here would move the start of the
        // series two weeks on.
        QCOMPARE(f->findChild<QDateTimeEdit*>("empieza")->dateTime(), reloj(kDomingo, 11));
        QVERIFY(f->findChild<QComboBox*>("repetir")->isVisible());
        QCOMPARE(f->findChild<QComboBox*>("repetir")->currentData().toString(), "semanal");
        QVERIFY(f->findChild<QCheckBox*>("conLimite")->isChecked());
        QCOMPARE(f->findChild<QDateEdit*>("hasta")->date(), QDate(2026, 6, 28));
        QVERIFY(f->findChild<QPushButton*>("borrar")->isVisible());
        // And back: the date again, the title kept.
        QTest::mouseClick(modo->boton(0), Qt::LeftButton);
        QCOMPARE(f->findChild<QDateTimeEdit*>("empieza")->dateTime(),
                 reloj(kDomingo.addDays(14), 11));
        // The switch is made a third time to end on the whole series, so the save must be one
        // plain "guardar" starting on 1 March, with no "separar" left over from the single-date
        // mode.
        QTest::mouseClick(modo->boton(1), Qt::LeftButton);
        const QStringList hecho = m.guardar(f);
        QCOMPARE(hecho, QStringList{"guardar(serie, Culto dominical, 2026-03-01T17:00:00.000Z)"});
        const Evento guardado = *evento(m.store(), "serie");
        QCOMPARE(guardado.repeticion, Repeticion::semanal);
        // Going back and forth between the modes must lose neither the repetition nor its limit.
        QCOMPARE(guardado.repetirHasta, serie.repetirHasta);
    }

    // A one-off event opened from a date has no modes; its instance is ignored.
    void unEventoUnicoNoTieneModos() {
        Mundo m;
        QPointer<FormEvento> f = m.abrir(m.unico, false, Instancia(m.unico, m.unico.inicio));
        QVERIFY(!f->findChild<Segmentado*>("modo"));
        // The instance passed in is discarded, so later steps treat this event as a whole and
        // never as one date of a series.
        QVERIFY(!f->instancia());
        QVERIFY(f->findChild<QPushButton*>("borrar")->isVisible());
    }

    // The end keeps its hour and minute on the start's day, or the next day when not later.
    void horaDeTermino_data() {
        QTest::addColumn<bool>("conFin");
        QTest::addColumn<QTime>("termina");
        QTest::addColumn<QDateTime>("fin"); // local wall clock; invalid: none
        // All rows are judged against a start at 19:00 on 4 March. 21:15 is later and stays on the
        // 4th; 19:00 and 01:30 are not later and land on the 5th.
        QTest::newRow("más tarde el mismo día")
            << true << QTime(21, 15) << reloj(kDomingo.addDays(3), 21, 15);
        QTest::newRow("igual: un día después")
            << true << QTime(19, 0) << reloj(kDomingo.addDays(4), 19, 0);
        QTest::newRow("antes: al día siguiente")
            << true << QTime(1, 30) << reloj(kDomingo.addDays(4), 1, 30);
        // A time is typed and the box is then unticked: the 22:00 left in the field must not be
        // saved.
        QTest::newRow("sin hora de término") << false << QTime(22, 0) << QDateTime();
    }
    void horaDeTermino() {
        QFETCH(bool, conFin);
        QFETCH(QTime, termina);
        QFETCH(QDateTime, fin);
        Mundo m;
        Evento e = m.unico;
        // Opened at 13:00 and moved to 19:00 below, so the end has to be placed by the edited
        // start. Against 13:00 the 19:00 row would fall on the same day and fail.
        e.inicio = m.prueba.local(kDomingo.addDays(3), 13);
        QPointer<FormEvento> f = m.abrir(e, false);
        // Empieza at 19:00, then the end.
        f->findChild<QDateTimeEdit*>("empieza")->setDateTime(reloj(kDomingo.addDays(3), 19));
        auto* casilla = f->findChild<QCheckBox*>("conFin");
        QVERIFY(!casilla->isChecked());
        QVERIFY(!f->findChild<QAbstractSpinBox*>("termina")->isVisible());
        casilla->click();
        // The field shows only while "conFin" is ticked, so the box has to be clicked before any
        // time can be typed.
        QVERIFY(f->findChild<QAbstractSpinBox*>("termina")->isVisible());
        escribirHora(f->findChild<QAbstractSpinBox*>("termina"), termina);
        if (!conFin) casilla->click();
        m.guardar(f);
        const Evento guardado = *evento(m.store(), "unico");
        QCOMPARE(guardado.inicio, m.prueba.local(kDomingo.addDays(3), 19));
        if (!fin.isValid()) {
            QVERIFY(!guardado.fin);
        } else {
            QVERIFY(guardado.fin);
            // The column holds clock digits tagged as UTC, so its date and time are turned into an
            // instant of the test zone before comparing.
            QCOMPARE(*guardado.fin, m.prueba.local(fin.date(), fin.time()));
        }
    }

    // Times the zone skips or repeats: the time after the gap, the first of the two.
    void cambioDeHorario() {
        // This zone still changes its clocks: on 8 March 2026 they go from 02:00 to 03:00, and on
        // 1 November from 02:00 back to 01:00.
        Mundo m(true, 0, QTimeZone("America/New_York"));
        const QDate adelanta(2026, 3, 8);
        const QDate atrasa(2026, 11, 1);
        Evento e = m.unico;
        QPointer<FormEvento> f = m.abrir(e, false);
        auto* empieza = f->findChild<QDateTimeEdit*>("empieza");
        empieza->setDateTime(reloj(adelanta, 2, 30));
        QCOMPARE(f->evento().inicio, QDateTime(adelanta, QTime(7, 0), Qt::UTC)); // 03:00 EDT
        // setDateTime does not emit editingFinished, so the signal is sent by hand. The event
        // already holds 03:00; once editing ends, the field has to show that too instead of the
        // 02:30 that never happens.
        emit empieza->editingFinished();
        QCOMPARE(empieza->dateTime(), reloj(adelanta, 3, 0));
        // An end at 02:30 that day is not after 03:00: the next day's 02:30.
        f->findChild<QCheckBox*>("conFin")->click();
        escribirHora(f->findChild<QAbstractSpinBox*>("termina"), QTime(2, 30));
        m.guardar(f);
        Evento guardado = *evento(m.store(), "unico");
        QVERIFY(guardado.fin && guardado.fin->isValid());
        // 02:30 on 9 March is summer time, four hours behind UTC, hence 06:30Z.
        QCOMPARE(*guardado.fin, QDateTime(adelanta.addDays(1), QTime(6, 30), Qt::UTC));

        // From 00:30, an end at 02:30 that day falls in the gap: 03:00.
        f = m.abrir(guardado, false);
        f->findChild<QDateTimeEdit*>("empieza")->setDateTime(reloj(adelanta, 0, 30));
        // The reopened event already has an end, so "conFin" is ticked from the start; clicking it
        // here would take the end away.
        escribirHora(f->findChild<QAbstractSpinBox*>("termina"), QTime(2, 30));
        m.guardar(f);
        guardado = *evento(m.store(), "unico");
        // 02:30 is later than 00:30, so the end stays on 8 March, but that clock time is skipped
        // and becomes 03:00 EDT, which is 07:00Z.
        QCOMPARE(*guardado.fin, QDateTime(adelanta, QTime(7, 0), Qt::UTC));

        // 01:30 happens twice in November: the first one, still on summer time.
        f = m.abrir(guardado, false);
        f->findChild<QDateTimeEdit*>("empieza")->setDateTime(reloj(atrasa, 1, 30));
        // The first 01:30 is 05:30Z, four hours behind UTC; the second, after the change, would be
        // 06:30Z.
        QCOMPARE(f->evento().inicio, QDateTime(atrasa, QTime(5, 30), Qt::UTC));
        m.guardar(f);
    }

    void repetirSinLimiteAlDejarDeRepetir() {
        Mundo m;
        Evento serie = m.serie;
        serie.repetirHasta = m.prueba.local(QDate(2026, 6, 28), 11);
        QPointer<FormEvento> f = m.abrir(serie, false);
        QVERIFY(f->findChild<QCheckBox*>("conLimite")->isChecked());
        elegir(f->findChild<QComboBox*>("repetir"), "ninguna");
        // The limit box was ticked and nobody unticked it; it is merely hidden. The save must
        // still drop the limit, since an event that does not repeat has none.
        QVERIFY(!f->findChild<QCheckBox*>("conLimite")->isVisible());
        m.guardar(f);
        const Evento guardado = *evento(m.store(), "serie");
        QCOMPARE(guardado.repeticion, Repeticion::ninguna);
        QVERIFY(!guardado.repetirHasta);
    }

    // What a save sends as a notice, by what changed and how the church and its people stand.
    void aviso_data() {
        QTest::addColumn<bool>("correos");
        QTest::addColumn<int>("avisados");
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<bool>("avisar");
        QTest::addColumn<QString>("tipo"); // empty: no notice
        // Rows that end in "" expect the save alone. Time, place and cancelling each call for a
        // notice; the title does not.
        QTest::newRow("la hora cambia") << true << 2 << "hora" << true << "cambio";
        QTest::newRow("el lugar cambia") << true << 1 << "lugar" << true << "cambio";
        QTest::newRow("solo el título") << true << 2 << "titulo" << true << "";
        QTest::newRow("cancelado") << true << 2 << "cancelar" << true << "cancelado";
        // With both changes a single notice goes out, and cancelling outweighs the new time.
        QTest::newRow("cancelado y movido") << true << 2 << "cancelar+hora" << true << "cancelado";
        // The event was cancelled before the form opened, so the state has not changed and only
        // the new time is announced, as "cambio".
        QTest::newRow("ya cancelado, movido")
            << true << 2 << "yaCancelado+hora" << true << "cambio";
        QTest::newRow("ya cancelado, igual") << true << 2 << "yaCancelado" << true << "";
        QTest::newRow("sin avisar") << true << 2 << "hora" << false << "";
        // In this row and the next the form has no "avisar" box at all, unlike "sin avisar", where
        // the user unticks it.
        QTest::newRow("correos apagados") << false << 2 << "hora" << true << "";
        QTest::newRow("nadie avisado") << true << 0 << "hora" << true << "";
    }
    void aviso() {
        QFETCH(bool, correos);
        QFETCH(int, avisados);
        QFETCH(QString, cambio);
        QFETCH(bool, avisar);
        QFETCH(QString, tipo);
        Mundo m(correos, avisados);
        Evento e = m.serie;
        // Only the copy given to the form is cancelled; the store still holds the series as
        // published. That "ya cancelado, igual" sends nothing shows that the change is measured
        // from the event the form was opened with.
        if (cambio.startsWith("yaCancelado")) e.estado = Evento::Estado::cancelado;
        QPointer<FormEvento> f = m.abrir(e, false);
        auto* casilla = f->findChild<QCheckBox*>("avisar");
        // The box exists only when the church has mail turned on and at least one person was
        // notified; it then starts ticked, so notifying is the default.
        QCOMPARE(bool(casilla), correos && avisados > 0);
        if (casilla) {
            QVERIFY(casilla->isChecked());
            QVERIFY(muestra(f, FormEvento::pieAviso(avisados)));
            if (!avisar) casilla->click();
        }
        // "contains" lets the time change combine with a cancelling, as in "cancelar+hora". The
        // start moves from 11:00 to 10:30.
        if (cambio.contains("hora"))
            f->findChild<QDateTimeEdit*>("empieza")->setDateTime(reloj(kDomingo, 10, 30));
        if (cambio == "lugar") escribir(f->findChild<CampoTexto*>("lugar")->campo(), "Patio");
        if (cambio == "titulo") escribir(f->findChild<CampoTexto*>("titulo")->campo(), "Otro");
        // "yaCancelado" does not match this prefix, so those rows leave the state as it was when
        // the form opened.
        if (cambio.startsWith("cancelar")) elegir(f->findChild<QComboBox*>("estado"), "cancelado");
        const QStringList hecho = m.guardar(f);
        // The save always comes first and the notice, if there is one, second: one call or two,
        // nothing else.
        QCOMPARE(hecho.size(), tipo.isEmpty() ? 1 : 2);
        QVERIFY(hecho.first().startsWith("guardar(serie, "));
        // "accion" is "cambio" for both kinds of notice; "tipo" is what tells a move from a
        // cancelling.
        if (!tipo.isEmpty())
            QCOMPARE(
                hecho.last(),
                QString(R"(avisos({"accion":"cambio","evento":"serie","tipo":"%1"}))").arg(tipo));
    }

    void textoDeLaFecha() {
        const QTimeZone zona("America/Monterrey");
        const auto en = [&](QDate d) {
            // Late in the evening on purpose: 23:30 on 7 December in Monterrey is 05:30Z on the
            // 8th, so a text that read the date in UTC would say "Solo el 8 dic".
            return FormEvento::textoSoloEl(instanteLocal(d, QTime(23, 30), zona), zona);
        };
        QCOMPARE(en(QDate(2026, 12, 7)), QStringLiteral("Solo el 7 dic"));
        // September is shortened to four letters, so the month cannot be had by cutting its name
        // to three.
        QCOMPARE(en(QDate(2026, 9, 7)), QStringLiteral("Solo el 7 sept"));
        QCOMPARE(en(QDate(2026, 3, 8)), QStringLiteral("Solo el 8 mar"));
    }

    // The singular changes more than the noun: "persona", "recibió" and "su asignación" all agree
    // with 1.
    void pieDelAviso() {
        QCOMPARE(FormEvento::pieAviso(1),
                 QStringLiteral("Si cambias la fecha, la hora o el lugar, o lo cancelas, le llega "
                                "un correo a 1 persona que ya recibió su asignación."));
        // The number is written without a thousands separator: 1234, not 1,234.
        QCOMPARE(FormEvento::pieAviso(1234),
                 QStringLiteral("Si cambias la fecha, la hora o el lugar, o lo cancelas, le llega "
                                "un correo a 1234 personas que ya recibieron su asignación."));
    }

    // The confirmation names what really goes: a stored series goes whole, whatever
    // "Repetir" shows now.
    void borrar_data() {
        QTest::addColumn<QString>("evento");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("serie") << "serie"
                               << "Se borran todas sus fechas, con sus itinerarios y asignaciones.";
        QTest::newRow("único") << "unico"
                               << "Se borran su itinerario y sus asignaciones.";
    }
    void borrar() {
        QFETCH(QString, evento);
        QFETCH(QString, mensaje);
        Mundo m;
        const Evento e = evento == "serie" ? m.serie : m.unico;
        QPointer<FormEvento> f = m.abrir(e, false);
        // Setting "Repetir" to "ninguna" first makes a series look like a one-off in the form; the
        // message must still speak of all its dates, because the stored event is what gets
        // deleted.
        elegir(f->findChild<QComboBox*>("repetir"), "ninguna");
        QTest::mouseClick(f->findChild<QPushButton*>("borrar"), Qt::LeftButton);
        // The click returns with the box still open, so the confirmation must not block in a
        // nested event loop; if it did, the test would never get to this line.
        QPointer<QMessageBox> caja = f->confirmacion();
        QVERIFY(caja);
        QCOMPARE(caja->text(), "¿Borrar «" + e.titulo + "»?");
        QCOMPARE(caja->informativeText(), mensaje);
        QTest::mouseClick(caja->findChild<QPushButton*>("borrarSi"), Qt::LeftButton);
        QTRY_VERIFY(!f);
        // The "::" is needed because QFETCH declares a local variable called evento that hides the
        // function.
        QVERIFY(!::evento(m.store(), e.id));
        QTRY_COMPARE(m.store().enCamino(), 0);
        QCOMPARE(m.vivo.falso->llamadas("borrarEvento"), QStringList{"borrarEvento(" + e.id + ")"});
        // The repetition changed above is discarded: deleting must not save the pending edits
        // first.
        QVERIFY(m.vivo.falso->llamadas("guardar").isEmpty());
    }

    // The wheel over a field without the focus scrolls the sheet and changes nothing, nor gives
    // the field the focus; the field the user is in takes the wheel, and the keyboard edits.
    void laRuedaDesplazaLaHoja() {
        Mundo m;
        QPointer<FormEvento> f = m.abrir(m.serie, false);
        // At its minimum size the content does not fit, which gives the sheet something to scroll;
        // the check on the bar's maximum guards that condition.
        f->resize(f->minimumSize());
        asentar();
        auto* barra = f->findChild<QScrollArea*>()->verticalScrollBar();
        QVERIFY(barra->maximum() > 0);
        auto* empieza = f->findChild<QDateTimeEdit*>("empieza");
        auto* termina = f->findChild<QAbstractSpinBox*>("termina");
        const QDateTime inicio = empieza->dateTime();
        QCOMPARE(termina->text(), QStringLiteral("12:30"));
        const QList<QWidget*> campos = {f->findChild<QComboBox*>("tipo"),
                                        f->findChild<QComboBox*>("estado"), empieza, termina,
                                        f->findChild<QComboBox*>("repetir")};
        for (QWidget* campo : campos) {
            f->findChild<QScrollArea*>()->ensureWidgetVisible(campo, 0, 0);
            asentar();
            const int antes = barra->value();
            // At the bottom the bar can only go up, so the wheel turns the other way there;
            // otherwise the last fields would seem not to scroll.
            const int hacia = antes < barra->maximum() ? 1 : -1;
            ruedaSobre(campo, hacia);
            asentar();
            QVERIFY2(hacia > 0 ? barra->value() > antes : barra->value() < antes,
                     qPrintable(campo->objectName()));
            QVERIFY2(!campo->hasFocus(), qPrintable(campo->objectName()));
        }
        // The sheet moving is not enough: a field could scroll it and still change its own value,
        // so the five values are compared with those before the wheel.
        QCOMPARE(empieza->dateTime(), inicio);
        QCOMPARE(termina->text(), QStringLiteral("12:30"));
        QCOMPARE(f->findChild<QComboBox*>("tipo")->currentData().toString(), "servicio");
        QCOMPARE(f->findChild<QComboBox*>("estado")->currentData().toString(), "publicado");
        QCOMPARE(f->findChild<QComboBox*>("repetir")->currentData().toString(), "semanal");

        // Chosen by the user, the field steps with the wheel; the keyboard steps it back.
        f->findChild<QScrollArea*>()->ensureWidgetVisible(termina, 0, 0);
        termina->setFocus(Qt::TabFocusReason); // all selected: the hour steps
        asentar();
        const int antes = barra->value();
        ruedaSobre(termina, -1);
        QCOMPARE(termina->text(), QStringLiteral("13:30"));
        // Once the field takes the wheel, the sheet must stay where it was; one turn must not do
        // both.
        QCOMPARE(barra->value(), antes);
        QTest::keyClick(termina, Qt::Key_Down);
        QCOMPARE(termina->text(), QStringLiteral("12:30"));
        // Steps up again to 13:30, so that the save below carries a changed end while the start,
        // the type and the repetition remain as they were.
        QTest::keyClick(termina, Qt::Key_Up);
        m.guardar(f);
        const Evento guardado = *evento(m.store(), "serie");
        QCOMPARE(guardado.inicio, m.serie.inicio);
        QCOMPARE(guardado.fin, m.prueba.local(kDomingo, 13, 30));
        QCOMPARE(guardado.tipo, Evento::Tipo::servicio);
        QCOMPARE(guardado.repeticion, Repeticion::semanal);
    }

    // "Termina" cannot go below "Empieza"; an earlier time is the next day's and the form and the
    // date line say so; moving "Empieza" moves "Termina" with it, keeping the length.
    void terminaEmpiezaEnElInicio() {
        Mundo m;
        Evento e = m.unico;
        e.inicio = m.prueba.local(kDomingo, 11);
        e.fin = m.prueba.local(kDomingo, 13);
        QPointer<FormEvento> f = m.abrir(e, false);
        auto* termina = f->findChild<QAbstractSpinBox*>("termina");
        auto* diaSiguiente = f->findChild<QLabel*>("diaSiguiente");
        QVERIFY(diaSiguiente);
        QCOMPARE(termina->text(), QStringLiteral("13:00"));
        QVERIFY(!diaSiguiente->isVisible());
        // Stepping down stops at the start.
        termina->setFocus(Qt::TabFocusReason); // all selected: the hour steps
        // Five presses from 13:00 would reach 08:00; the field stops at 11:00 after two and
        // ignores the rest.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(termina, Qt::Key_Down);
        QCOMPARE(termina->text(), QStringLiteral("11:00"));
        // An earlier time is the next day's.
        escribirHora(termina, QTime(10, 0));
        // Stepping is held at the start, but a typed 10:00 is kept as it is and read as 2 March,
        // which the label announces.
        QCOMPARE(termina->text(), QStringLiteral("10:00"));
        QVERIFY(diaSiguiente->isVisible());
        m.guardar(f);
        Evento guardado = *evento(m.store(), "unico");
        // The saved end really is on the next day, so the event lasts 23 hours, not minus one.
        QCOMPARE(guardado.fin, m.prueba.local(kDomingo.addDays(1), 10));
        DetalleEvento detalle(m.store(), Instancia(guardado, guardado.inicio));
        QCOMPARE(detalle.findChild<QLabel*>("fecha")->text(),
                 QStringLiteral("Domingo, 1 de marzo · 11:00–10:00 (día siguiente)"));

        // Later than the end, the start takes the end along: 15:00–16:00 that same day.
        f = m.abrir(guardado, false);
        // Saving got rid of the first form and its fields, so the pointer has to be fetched again
        // from the new one.
        termina = f->findChild<QAbstractSpinBox*>("termina");
        // 12:00 is later than the 11:00 start, which brings the end back to the same day and
        // leaves a length of one hour. Moving the start to 15:00 then gives 16:00.
        escribirHora(termina, QTime(12, 0));
        QVERIFY(!f->findChild<QLabel*>("diaSiguiente")->isVisible());
        f->findChild<QDateTimeEdit*>("empieza")->setDateTime(reloj(kDomingo, 15));
        QCOMPARE(termina->text(), QStringLiteral("16:00"));
        QVERIFY(!f->findChild<QLabel*>("diaSiguiente")->isVisible());
        m.guardar(f);
        guardado = *evento(m.store(), "unico");
        QCOMPARE(guardado.inicio, m.prueba.local(kDomingo, 15));
        QCOMPARE(guardado.fin, m.prueba.local(kDomingo, 16));
        DetalleEvento despues(m.store(), Instancia(guardado, guardado.inicio));
        QCOMPARE(despues.findChild<QLabel*>("fecha")->text(),
                 QStringLiteral("Domingo, 1 de marzo · 15:00–16:00"));
    }

    // Stepped down to the start's own time, "Termina" is that time a day later: the form says
    // "día siguiente", the saved event lasts a whole day and its date line says so too.
    void terminaIgualAlInicio() {
        Mundo m;
        Evento e = m.unico;
        e.inicio = m.prueba.local(kDomingo, 11);
        e.fin = m.prueba.local(kDomingo, 12);
        QPointer<FormEvento> f = m.abrir(e, false);
        auto* termina = f->findChild<QAbstractSpinBox*>("termina");
        auto* diaSiguiente = f->findChild<QLabel*>("diaSiguiente");
        termina->setFocus(Qt::TabFocusReason); // all selected: the hour steps
        // One step takes 12:00 to 11:00, exactly the start. An event cannot last zero minutes, so
        // that time counts as the next day's.
        QTest::keyClick(termina, Qt::Key_Down);
        QCOMPARE(termina->text(), QStringLiteral("11:00"));
        QVERIFY(diaSiguiente->isVisible());
        m.guardar(f);
        const Evento guardado = *evento(m.store(), "unico");
        QCOMPARE(guardado.fin, m.prueba.local(kDomingo.addDays(1), 11));
        DetalleEvento detalle(m.store(), Instancia(guardado, guardado.inicio));
        QCOMPARE(detalle.findChild<QLabel*>("fecha")->text(),
                 QStringLiteral("Domingo, 1 de marzo · 11:00–11:00 (día siguiente)"));

        // Opened again it still reads a day later; one step up is the same day's noon.
        f = m.abrir(guardado, false);
        termina = f->findChild<QAbstractSpinBox*>("termina");
        QCOMPARE(termina->text(), QStringLiteral("11:00"));
        QVERIFY(f->findChild<QLabel*>("diaSiguiente")->isVisible());
        termina->setFocus(Qt::TabFocusReason);
        // The end goes from 24 hours after the start to one hour after it: the step up is taken
        // from 11:00 on the start's own day, not from the next day.
        QTest::keyClick(termina, Qt::Key_Up);
        QCOMPARE(termina->text(), QStringLiteral("12:00"));
        QVERIFY(!f->findChild<QLabel*>("diaSiguiente")->isVisible());
    }

    // A saved event whose title alone changes is saved back with its times as they were and
    // sends no notice, whatever its end: the form must not settle an end it only showed.
    void soloElTituloGuardaLoMismo_data() {
        QTest::addColumn<int>("minutos");   // the end's distance from the start; negative: none
        QTest::addColumn<bool>("segundos"); // the end carries seconds
        // The row with seconds ends 60 minutes and 30 seconds after 19:00. The field works in
        // hours and minutes, so building the end again from what it shows would lose the 30
        // seconds.
        QTest::newRow("sin fin") << -1 << false;
        QTest::newRow("el mismo día") << 90 << false;
        QTest::newRow("al día siguiente") << 22 * 60 << false;
        QTest::newRow("24 horas") << 24 * 60 << false;
        // 50 hours from 19:00 is 21:00 two days later. Built again from the clock time alone, the
        // end would fall on the first day, so the original must be kept when nobody touches it.
        QTest::newRow("más de un día") << 50 * 60 << false;
        QTest::newRow("con segundos") << 60 << true;
    }
    void soloElTituloGuardaLoMismo() {
        QFETCH(int, minutos);
        QFETCH(bool, segundos);
        // Two people were already notified and mail is on, so a time changed by mistake would show
        // up as a second call in the log.
        Mundo m(true, 2);
        Evento e = m.serie;
        e.inicio = m.prueba.local(kDomingo, 19);
        e.fin.reset();
        if (minutos >= 0) e.fin = e.inicio.addSecs(minutos * 60 + (segundos ? 30 : 0));
        // The store gets the same event as the form, so the one compared at the end differs from
        // it in nothing but the title. Mundo puts the series first in the list.
        m.store().cambiarDatos([&](DatosIglesia& d) {
            d.eventos.first() = e;
            return true;
        });
        QPointer<FormEvento> f = m.abrir(e, false);
        escribir(f->findChild<CampoTexto*>("titulo")->campo(), "Culto de Navidad");
        const QStringList hecho = m.guardar(f);
        QCOMPARE(hecho.size(), 1);
        QVERIFY(hecho.first().startsWith("guardar(serie, "));
        Evento esperado = e;
        esperado.titulo = "Culto de Navidad";
        QCOMPARE(evento(m.store(), "serie")->fin, esperado.fin);
        // Compares the whole event and not just the end, so that no other field can change
        // unnoticed.
        QVERIFY(*evento(m.store(), "serie") == esperado);
    }

    // An end before the start, as older builds could save it: the date line leaves it out, and
    // the form shows it as the next day's, which is what saving then keeps.
    void finAntesDelInicioGuardadoAntes() {
        Mundo m;
        Evento e = m.unico;
        e.inicio = m.prueba.local(kDomingo, 11);
        e.fin = m.prueba.local(kDomingo, 10);
        m.store().cambiarDatos([&](DatosIglesia& d) {
            // Mundo puts the one-off event last in the list.
            d.eventos.last() = e;
            return true;
        });
        DetalleEvento detalle(m.store(), Instancia(e, e.inicio));
        QCOMPARE(detalle.findChild<QLabel*>("fecha")->text(),
                 QStringLiteral("Domingo, 1 de marzo · 11:00"));
        QPointer<FormEvento> f = m.abrir(e, false);
        QCOMPARE(f->findChild<QAbstractSpinBox*>("termina")->text(), QStringLiteral("10:00"));
        QVERIFY(f->findChild<QLabel*>("diaSiguiente")->isVisible());
        m.guardar(f);
        // Nothing was edited here and yet the end changes, from 1 to 2 March. Ends later than the
        // start are the ones saved back untouched.
        QCOMPARE(evento(m.store(), "unico")->fin, m.prueba.local(kDomingo.addDays(1), 10));
    }

    // Every Tab stop of the form shows that it has the focus, in light and dark: a team row,
    // which Space ticks or unticks, "Repetir", the buttons.
    void cadaParadaMuestraElFoco_data() { filasClaroYOscuro(); }
    void cadaParadaMuestraElFoco() {
        QFETCH(bool, oscura);
        // Kept in a named variable declared before Mundo, so it lives until the test ends and
        // outlasts the form whose colours are checked.
        const auto paleta = apariencia(oscura);
        Mundo m;
        FormEvento* f = m.abrir(m.serie, false);
        f->activateWindow();
        // Qt gives a widget the keyboard focus only in the active window, so walking the Tab stops
        // before this would find no focus to look at.
        QVERIFY(QTest::qWaitForWindowActive(f));
        QStringList recorrido;
        QStringList fallos;
        // Failures are collected instead of stopping at the first, so one run names every stop
        // that does not show its focus.
        for (QWidget* parada : paradasDeTab(80)) {
            recorrido << nombreEnFallo(parada);
            if (const QString falla = paradaSinFoco(parada); !falla.isEmpty()) fallos << falla;
        }
        // Guards against an empty pass: if the walk missed these controls, the list of failures
        // would be empty too.
        for (const char* nombre : {"equipo-T1", "equipo-T2", "repetir"})
            QVERIFY2(recorrido.contains(QLatin1String(nombre)), qPrintable(recorrido.join(", ")));
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(", ")));
    }

    void cancelarNoGuardaNada() {
        Mundo m;
        QPointer<FormEvento> f = m.abrir(m.serie, false);
        escribir(f->findChild<CampoTexto*>("titulo")->campo(), "Otro");
        QTest::mouseClick(f->botonCancelar(), Qt::LeftButton);
        QTRY_VERIFY(!f);
        // Gives a write started by mistake the time to reach the log before it is checked to be
        // empty.
        girar(30);
        QVERIFY(m.vivo.falso->registro().isEmpty());
        // The store must keep the old title as well: typing changes the form's copy, not the
        // shared data.
        QCOMPARE(evento(m.store(), "serie")->titulo, QStringLiteral("Culto"));
    }

    void notasCrecenDeDosASeisLineas() {
        Mundo m;
        QPointer<FormEvento> f = m.abrir(m.serie, false);
        auto* notas = f->findChild<CampoLineas*>("descripcion");
        // An empty text still gets two lines, the smallest height of the field.
        QCOMPARE(notas->lineasVisibles(), 2);
        const int bajo = notas->height();
        notas->setPlainText("1\n2\n3\n4");
        QCOMPARE(notas->lineasVisibles(), 4);
        QVERIFY(notas->height() > bajo);
        notas->setPlainText("1\n2\n3\n4\n5\n6\n7\n8\n9");
        // Nine lines are held to six visible ones; the limit applies to the height and not to the
        // text, which the event keeps in full.
        QCOMPARE(notas->lineasVisibles(), 6);
        QCOMPARE(f->evento().descripcion, QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
    }
};

// Supplies main() and the application object. The .moc file has to be included after it because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(PruebaFormEvento)
#include "tst_form_evento.moc"
