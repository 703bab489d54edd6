// The invitation-link sheet (link, copy, new e-mail, renewal, failures, demo) and the sent
// e-mail log with its kinds (labels, symbols, capitalisation, filter, days, recipients).

#include "Contraste.h"
#include "EntornoPrueba.h"
#include "IglesiaPersonas.h"
#include "Pantallas.h"
#include "ProgramasFalsos.h"
#include "StoreVivo.h"

#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Lanzador.h"
#include "MusicUI/personas/HojaLiga.h"
#include "MusicUI/personas/RegistroCorreos.h"
#include "MusicUI/personas/TipoCorreo.h"

#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

// The fixed present for the demo stores, 18:00 UTC on 4 March 2026. The expiry that the demo link
// shows hangs on it: thirty days later is 3 April, the date the footer is checked for.
const QDateTime kHoy(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);
using G = ServidorFalso::Guion;

// Receives the addresses the sheet hands to the system.
class Receptor : public QObject {
    Q_OBJECT
public:
    QList<QUrl> abiertas;
public slots:
    // Called by name through QDesktopServices::setUrlHandler, so it has to stay a slot that takes
    // one QUrl.
    void abrir(const QUrl& url) { abiertas << url; }
};

// Builds one log entry. The member id is optional: std::nullopt stands for an e-mail tied to
// nobody in the church, and an id that no longer exists may be given too.
CorreoEnviado correo(const QString& id, const QString& a, const QString& tipo,
                     std::optional<QString> miembro, const QDateTime& enviado) {
    return CorreoEnviado{id, a, tipo, std::move(miembro), enviado};
}

// The log's rows as text: "# day" for headers, "label | detail | time" for e-mails.
QStringList filas(const RegistroCorreos& hoja) {
    // Reads the model afresh at each call, so a call made after the filter changes gives the
    // filtered rows, headers included.
    QStringList r;
    const ModeloCorreos* m = hoja.modelo();
    for (int i = 0; i < m->rowCount(); ++i) {
        const QModelIndex ix = m->index(i);
        if (ix.data(ModeloCorreos::EsDia).toBool())
            r << "# " + ix.data().toString();
        else
            r << ix.data().toString() + " | " + ix.data(ModeloCorreos::Detalle).toString() + " | " +
                     ix.data(ModeloCorreos::Hora).toString();
    }
    return r;
}

} // namespace

// Both sheets are driven through their real widgets. Most tests run against a fake server whose
// answers are queued by method name; the demo cases use a store without one. The tests share just
// the environment, and each builds its own store, so none depends on what another left behind.
class PruebaHojasPersonas : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

private slots:
    void initTestCase() {
        // The expected texts hold Spanish month and day names ("3 de abril", "Miércoles, 4 de
        // marzo"), so the locale is fixed instead of taken from the machine.
        QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
        Estilo::setAnimaciones(false);
    }

    // Follows one sheet through its life: waiting, first link, copy, share, renewal, failed
    // renewal, close. The order matters, as each stage starts from the link and the button states
    // the one before it left.
    void ligaCopiarCompartirYRenovar() {
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-admin", "ig-a"));
        // The gate holds the server's answer back until abrir(), which keeps the waiting state
        // still while it is checked.
        auto primera = std::make_shared<Compuerta>();
        EnlaceInvitacion e1{QUrl("https://velkaro.example/?unirse=ABCD1234"),
                            prueba.local(QDate(2026, 4, 3), 12)};
        // Queued before the sheet exists, because the sheet asks for its link while it is being
        // constructed.
        v.falso->guionar("enlaceInvitacion", G{.compuerta = primera, .valor = e1});
        auto* hoja = new HojaLiga(*v.store, nullptr);
        // The sheet is made with new and never deleted here. This pointer turns null when the
        // sheet deletes itself, which the last line of the test checks.
        QPointer<HojaLiga> viva(hoja);
        hoja->open();
        // Before the answer: "…", nothing to copy or renew, no share, no expiry.
        QCOMPARE(hoja->textoLiga()->text(), QStringLiteral("…"));
        QVERIFY(!hoja->botonCopiar()->isEnabled());
        QVERIFY(!hoja->botonRenovar()->isEnabled());
        QVERIFY(hoja->botonCompartir()->isHidden());
        QVERIFY(hoja->pieExpira()->isHidden());
        QCOMPARE(hoja->pie()->text(),
                 QStringLiteral("Quien la abra crea su cuenta (o inicia sesión) y entra a Iglesia "
                                "Central como colaborador, sin aprobación. Compártela solo con tu "
                                "equipo."));
        // Lets the held answer through. It arrives by way of the event loop, so the next line
        // waits for it instead of testing at once.
        primera->abrir();
        QTRY_VERIFY(hoja->liga().has_value());
        QCOMPARE(hoja->textoLiga()->text(),
                 QStringLiteral("https://velkaro.example/?unirse=ABCD1234"));
        QVERIFY(!hoja->botonCompartir()->isHidden());
        QCOMPARE(hoja->pieExpira()->text(),
                 QStringLiteral("Vale hasta el 3 de abril. Al crear una nueva, la anterior deja de "
                                "funcionar."));

        QTest::mouseClick(hoja->botonCopiar(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("https://velkaro.example/?unirse=ABCD1234"));
        QCOMPARE(hoja->botonCopiar()->text(), QStringLiteral("Liga copiada"));

        // The new message opens quietly, as every address does: through xdg-open, never the
        // desktop services (which print the address, link included, on standard error).
        {
            // Records the arguments a program called xdg-open is started with. It lives only in
            // this block, so later presses are not counted here.
            ProgramasFalsos xdgOpen({QStringLiteral("xdg-open")});
            Receptor receptor;
            // While this handler is set, a mailto address given to QDesktopServices ends up in the
            // receptor. Its empty list is thus the proof that the sheet did not go that way.
            QDesktopServices::setUrlHandler("mailto", &receptor, "abrir");
            QTest::mouseClick(hoja->botonCompartir(), Qt::LeftButton);
            // Unset before the comparison, since a failed QCOMPARE returns from the test at once
            // and would leave the handler pointing at a destroyed receptor.
            QDesktopServices::unsetUrlHandler("mailto");
            QCOMPARE(receptor.abiertas, QList<QUrl>());
            // The program runs as a separate process, hence the long wait. The link is
            // percent-encoded in full ("?" as %3F, "=" as %3D), so its own query cannot be
            // mistaken for part of the mailto query.
            QTRY_COMPARE_WITH_TIMEOUT(
                xdgOpen.argumentos(),
                QStringList{"mailto:?body=https%3A%2F%2Fvelkaro.example%2F%3Funirse%3DABCD1234"},
                30000);
        }

        // A renewal keeps the old link on screen and the button off until the new one lands.
        auto segunda = std::make_shared<Compuerta>();
        // This answer carries no expiry, which lets the test see the expiry footer hide again
        // after the first link had shown one.
        EnlaceInvitacion e2{QUrl("https://velkaro.example/?unirse=WXYZ9876"), std::nullopt};
        v.falso->guionar("enlaceInvitacion", G{.compuerta = segunda, .valor = e2});
        QTest::mouseClick(hoja->botonRenovar(), Qt::LeftButton);
        QVERIFY(!hoja->botonRenovar()->isEnabled());
        // The label falls back from "Liga copiada" as soon as the renewal starts, because the link
        // on the clipboard is about to be replaced.
        QCOMPARE(hoja->botonCopiar()->text(), QStringLiteral("Copiar liga"));
        QCOMPARE(hoja->textoLiga()->text(),
                 QStringLiteral("https://velkaro.example/?unirse=ABCD1234"));
        QTest::mouseClick(hoja->botonRenovar(), Qt::LeftButton); // disabled: nothing
        segunda->abrir();
        // Waits for the request to end and not for liga(), which has held a value since the first
        // answer and would pass at once.
        QTRY_VERIFY(!hoja->pidiendo());
        QCOMPARE(hoja->textoLiga()->text(),
                 QStringLiteral("https://velkaro.example/?unirse=WXYZ9876"));
        QVERIFY(hoja->pieExpira()->isHidden());
        // Two calls and no more: the opening one with renovar=0 and the renewal with renovar=1. A
        // third entry would mean the press on the disabled button got through.
        QCOMPARE(v.falso->llamadas("enlaceInvitacion"),
                 (QStringList{"enlaceInvitacion(ig-a, renovar=0)",
                              "enlaceInvitacion(ig-a, renovar=1)"}));

        // A failed renewal says why under the link and keeps it.
        v.falso->guionar("enlaceInvitacion",
                         G{.error = ServidorFalso::fallo("No tienes permiso.")});
        QTest::mouseClick(hoja->botonRenovar(), Qt::LeftButton);
        // The error is the signal to wait for here, as the link stays the same whether the failure
        // has landed or not.
        QTRY_VERIFY(hoja->error().has_value());
        QCOMPARE(hoja->pie()->text(), QStringLiteral("No tienes permiso."));
        QCOMPARE(hoja->textoLiga()->text(),
                 QStringLiteral("https://velkaro.example/?unirse=WXYZ9876"));
        // There is still a link to renew, so the button comes back for another try. When the very
        // first request fails, it stays off.
        QVERIFY(hoja->botonRenovar()->isEnabled());
        // Closing the sheet ends its life. The deletion happens after the click returns, so the
        // pending events have to settle before the pointer is checked.
        hoja->findChild<QPushButton*>("listo")->click();
        asentar();
        QVERIFY(!viva);
    }

    // "Compartir…" without a mail program says so under the link, whether xdg-open is missing
    // or finds nothing to open the message with; one that opens says nothing. The next press
    // starts afresh.
    void compartirSinCorreo_data() { escritoriosParaAbrir(); }
    // Each row names the fake programs the desktop has, the value they are built with, and whether
    // the sheet should report a failure.
    void compartirSinCorreo() {
        QFETCH(QStringList, programas);
        QFETCH(int, salida);
        QFETCH(bool, falla);
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-admin", "ig-a"));
        EnlaceInvitacion enlace{QUrl("https://velkaro.example/?unirse=ABCD1234"), std::nullopt};
        v.falso->guionar("enlaceInvitacion", G{.valor = enlace});
        HojaLiga hoja(*v.store, nullptr);
        hoja.show();
        QTRY_VERIFY(hoja.liga().has_value());
        // Kept from before the press, so the later checks compare with the text that was really on
        // screen.
        const QString explicacion = hoja.pie()->text();
        {
            ProgramasFalsos sistema(programas, salida);
            QTest::mouseClick(hoja.botonCompartir(), Qt::LeftButton);
            // With no program there is nothing that could record a call, and this wait would run
            // out its thirty seconds and fail.
            if (!programas.isEmpty())
                QTRY_COMPARE_WITH_TIMEOUT(sistema.argumentos().size(), 1, 30000);
            if (falla) {
                QTRY_COMPARE_WITH_TIMEOUT(hoja.pie()->text(), Lanzador::mensajeSinCorreo(), 30000);
                QVERIFY(hoja.pie()->isVisible());
                QCOMPARE(hoja.error(), std::optional<QString>(Lanzador::mensajeSinCorreo()));
                // Said as a failure, not in the grey of the explanation it replaced.
                QCOMPARE(hoja.pie()->palette().color(QPalette::WindowText),
                         Estilo::rojo(hoja.palette()));
            } else {
                // Something that must not happen cannot be waited for. The pause gives a late
                // failure time to show before the text is compared.
                QTest::qWait(200);
                QCOMPARE(hoja.pie()->text(), explicacion);
            }
        }
        // A fresh desktop where xdg-open exists. The previous fakes went away with their block, so
        // the single call counted below belongs to this press.
        ProgramasFalsos correo({QStringLiteral("xdg-open")});
        QTest::mouseClick(hoja.botonCompartir(), Qt::LeftButton);
        // Compared straight after the press, before the program has been seen to run: the old
        // failure is cleared by pressing, not by the success that follows.
        QCOMPARE(hoja.pie()->text(), explicacion);
        QTRY_COMPARE_WITH_TIMEOUT(correo.argumentos().size(), 1, 30000);
        QTest::qWait(200);
        QCOMPARE(hoja.pie()->text(), explicacion);
        // The colour has to return along with the text, or the plain explanation would still look
        // like an error.
        QCOMPARE(hoja.pie()->palette().color(QPalette::WindowText),
                 Estilo::color(Estilo::Nivel::secundario, hoja.palette()));
    }

    // Covers a first request that fails, leaving no link at all, and the demo store, where the
    // link exists without asking a server.
    void ligaPrimeraFallaYDemo() {
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-admin", "ig-a"));
        v.falso->guionar("enlaceInvitacion", G{.error = ServidorFalso::fallo("Sin conexión.")});
        HojaLiga fallida(*v.store, nullptr);
        // The sheet is never shown here, yet its error arrives, so the request does not depend on
        // opening it.
        QTRY_VERIFY(fallida.error().has_value());
        QCOMPARE(fallida.pie()->text(), QStringLiteral("Sin conexión."));
        // Without a link there is nothing to renew or copy, so both buttons remain off.
        QVERIFY(!fallida.botonRenovar()->isEnabled());
        QVERIFY(!fallida.botonCopiar()->isEnabled());

        DatosIglesia d = iglesiaPersonas("m-admin");
        // A church name with an ampersand and tags, to see that the footer prints it letter by
        // letter.
        d.iglesia.nombre = "Paz & <b>Gracia</b>";
        auto demo = storeDemo(prueba, kHoy, d);
        {
            // On a dark desktop the sheet's actions take the brand colour's light tint.
            const PaletaDeApp oscura(paletaOscura(QApplication::palette()));
            // Built while the dark palette is in force. Being declared after the palette, the
            // sheet is also destroyed before it.
            HojaLiga enOscuro(*demo, nullptr);
            mostrar(enOscuro);
            // Checked first, so that the empty list on the next line is not merely the result of a
            // button that is not showing.
            QVERIFY(enOscuro.botonCopiar()->isVisible());
            QCOMPARE(marcaTenue(enOscuro), QStringList());
        }
        HojaLiga hoja(*demo, nullptr);
        // No wait here: in the demo the link is ready when the constructor returns.
        QVERIFY(hoja.liga().has_value());
        // The host is left open and just the end is fixed: four capitals and four digits, as in
        // ABCD1234, with nothing after them.
        QVERIFY(
            hoja.liga()->toString().contains(QRegularExpression("\\?unirse=[A-Z]{4}[0-9]{4}$")));
        QCOMPARE(hoja.pieExpira()->text(),
                 QStringLiteral("Vale hasta el 3 de abril. Al crear una nueva, la anterior deja de "
                                "funcionar."));
        QVERIFY(hoja.pie()->text().contains("entra a Paz & <b>Gracia</b> como colaborador"));
        // QLabel detects rich text by default and would render the tags as bold, so the format has
        // to be plain.
        QCOMPARE(hoja.pie()->textFormat(), Qt::PlainText);
    }

    // Each row gives a raw kind with the label and symbol expected for it. Known kinds are
    // recognised by their first non-empty piece between colons; anything else gets its own text,
    // capitalised, and the plain envelope.
    void tipos_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("icono");
        QTest::newRow("asignacion") << "asignacion"
                                    << "Asignación"
                                    << "person.badge.clock";
        // What follows the first piece does not count: "asignacion:ev-1:2026" is read as
        // "asignacion".
        QTest::newRow("asignacion:extra") << "asignacion:ev-1:2026"
                                          << "Asignación"
                                          << "person.badge.clock";
        // The English kinds share label and symbol with the Spanish ones, so the two spellings
        // cannot be told apart in the log.
        QTest::newRow("assignment") << "assignment"
                                    << "Asignación"
                                    << "person.badge.clock";
        QTest::newRow("cambio") << "cambio"
                                << "Cambio en un evento"
                                << "calendar.badge.exclamationmark";
        QTest::newRow("cancelado") << "cancelado"
                                   << "Evento cancelado"
                                   << "calendar.badge.minus";
        QTest::newRow("invitacion") << "invitacion"
                                    << "Invitación"
                                    << "envelope.open";
        QTest::newRow("welcome") << "welcome"
                                 << "Bienvenida"
                                 << "hand.wave";
        QTest::newRow("bienvenida") << "bienvenida"
                                    << "Bienvenida"
                                    << "hand.wave";
        QTest::newRow("reminder") << "reminder"
                                  << "Recordatorio del día anterior"
                                  << "bell";
        QTest::newRow("recordatorio") << "recordatorio"
                                      << "Recordatorio del día anterior"
                                      << "bell";
        QTest::newRow("anuncio:id") << "anuncio:a-1"
                                    << "Anuncio"
                                    << "megaphone";
        // Leading colons yield empty pieces, which are skipped: "::cambio:x" leaves "cambio" as
        // the first piece.
        QTest::newRow("empieza con :") << "::cambio:x"
                                       << "Cambio en un evento"
                                       << "calendar.badge.exclamationmark";
        // Known kinds are matched with their exact case. "ANUNCIO" is therefore unknown, and its
        // label comes from capitalising the text; the envelope instead of the megaphone shows the
        // difference.
        QTest::newRow("mayúsculas, otro tipo") << "ANUNCIO"
                                               << "Anuncio"
                                               << "envelope";
        QTest::newRow("desconocido") << "pago anual"
                                     << "Pago Anual"
                                     << "envelope";
        // Words begin after a space, not after a colon, so "especial" keeps its small letter.
        QTest::newRow("dos puntos no parten") << "aviso:especial"
                                              << "Aviso:especial"
                                              << "envelope";
        // The unknown label is made from the whole text, not its first piece. Letters inside a
        // word are lowered, accented ones too: "ÁREA" follows a colon, so it becomes "área".
        QTest::newRow("todo el texto") << "resumen semanal:ÁREA norte"
                                       << "Resumen Semanal:área Norte"
                                       << "envelope";
        // No piece is left once the empty ones are skipped, and the text comes back unchanged.
        QTest::newRow("solo dos puntos") << ":::"
                                         << ":::"
                                         << "envelope";
        QTest::newRow("vacío") << ""
                               << ""
                               << "envelope";
    }
    void tipos() {
        QFETCH(QString, tipo);
        QFETCH(QString, nombre);
        QFETCH(QString, icono);
        QCOMPARE(TipoCorreo::nombre(tipo), nombre);
        QCOMPARE(TipoCorreo::icono(tipo), icono);
    }

    void registroDemoVacioYFallo() {
        auto demo = storeDemo(prueba, kHoy, iglesiaPersonas("m-admin"));
        RegistroCorreos enDemo(*demo, nullptr);
        // The demo log is settled as empty on construction, with no loading state in between.
        QCOMPARE(enDemo.estado(), QStringLiteral("vacio"));
        QVERIFY(enDemo.tipos()->isHidden());

        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-admin", "ig-a"));
        auto compuerta = std::make_shared<Compuerta>();
        // Queued without a value, this answer brings no e-mails. The gate holds it so that
        // "cargando" can be seen first.
        v.falso->guionar("correosEnviados", G{.compuerta = compuerta});
        RegistroCorreos vacio(*v.store, nullptr);
        QCOMPARE(vacio.estado(), QStringLiteral("cargando"));
        compuerta->abrir();
        QTRY_COMPARE(vacio.estado(), QStringLiteral("vacio"));
        // With no e-mails there are no kinds to choose from, so the selector stays out of sight.
        QVERIFY(vacio.tipos()->isHidden());
        QCOMPARE(v.falso->llamadas("correosEnviados"), QStringList{"correosEnviados(ig-a, 300)"});

        v.falso->guionar("correosEnviados",
                         G{.error = ServidorFalso::fallo("La respuesta no se pudo leer.")});
        RegistroCorreos fallido(*v.store, nullptr);
        // A failure has its own state and must not pass for an empty log.
        QTRY_COMPARE(fallido.estado(), QStringLiteral("error"));
        QCOMPARE(fallido.textoError()->text(), QStringLiteral("La respuesta no se pudo leer."));
        QVERIFY(fallido.tipos()->isHidden());
        // Gives a retry time to go out. The two calls counted next are one from the empty log and
        // one from this one, as both sheets use the same fake server.
        girar(50);
        // Nothing was retried.
        QCOMPARE(v.falso->llamadas("correosEnviados").size(), 2);
    }

    void registroPorDiaConFiltro() {
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-admin", "ig-a"));
        // Newest first, as loaded; local days in Monterrey (UTC−6).
        const QList<CorreoEnviado> lista{
            correo("c1", "LEO@correo.example", "asignacion:ev", "borrado",
                   prueba.local(QDate(2026, 3, 4), 0, 5)),
            correo("c2", "ada@correo.example", "invitacion", "m-admin",
                   prueba.local(QDate(2026, 3, 3), 23, 50)),
            correo("c3", "nadie@fuera.example", "assignment", std::nullopt,
                   prueba.local(QDate(2026, 3, 3), 9, 0)),
            correo("c4", "iris@correo.example", "pago anual", std::nullopt,
                   prueba.local(QDate(2026, 3, 1), 16, 30))};
        v.falso->guionar("correosEnviados", G{.valor = lista});
        RegistroCorreos hoja(*v.store, nullptr);
        QTRY_COMPARE(hoja.estado(), QStringLiteral("lista"));
        // The days are local. 23:50 on the 3rd is 05:50 UTC on the 4th and 0:05 on the 4th is
        // 06:05 UTC, so grouping by UTC would put both under one header. Leo's name is found
        // through his address, whatever its case, because the member id "borrado" matches nobody;
        // an address nobody has is shown alone.
        QCOMPARE(filas(hoja),
                 (QStringList{"# Miércoles, 4 de marzo",
                              "Asignación | Leo Líder · LEO@correo.example | 0:05",
                              "# Martes, 3 de marzo",
                              "Invitación | Ada Admin · ada@correo.example | 23:50",
                              "Asignación | nadie@fuera.example | 9:00", "# Domingo, 1 de marzo",
                              "Pago Anual | Iris Inactiva · iris@correo.example | 16:30"}));
        QCOMPARE(entradas(hoja.tipos()),
                 (QStringList{"Todos", "Asignación", "Invitación", "Pago Anual"}));
        QVERIFY(!hoja.tipos()->isHidden());
        hoja.tipos()->setCurrentIndex(1);
        // QComboBox sends activated only when the user picks an entry, not on setCurrentIndex, so
        // the test emits it to stand for the choice.
        emit hoja.tipos()->activated(1);
        // A day left with no e-mails loses its header as well: 1 March held just the "Pago Anual"
        // one.
        QCOMPARE(filas(hoja),
                 (QStringList{"# Miércoles, 4 de marzo",
                              "Asignación | Leo Líder · LEO@correo.example | 0:05",
                              "# Martes, 3 de marzo", "Asignación | nadie@fuera.example | 9:00"}));
        hoja.tipos()->setCurrentIndex(0);
        emit hoja.tipos()->activated(0);
        // Seven rows again: three day headers and four e-mails.
        QCOMPARE(filas(hoja).size(), 7);
    }

    // Each Tab stop of the log shows its focus, in light and dark: "Listo", the kind, the list.
    void registroMuestraElFoco_data() { filasClaroYOscuro(); }
    void registroMuestraElFoco() {
        QFETCH(bool, oscura);
        // Kept in a variable because the appearance has to last as long as the sheet is being
        // examined.
        const auto paleta = apariencia(oscura);
        StoreVivo v(prueba);
        v.cargar(iglesiaPersonas("m-admin", "ig-a"));
        v.falso->guionar("correosEnviados",
                         G{.valor = QList<CorreoEnviado>{
                               correo("c1", "ada@correo.example", "invitacion", "m-admin",
                                      prueba.local(QDate(2026, 3, 3), 23, 50)),
                               correo("c2", "iris@correo.example", "pago anual", std::nullopt,
                                      prueba.local(QDate(2026, 3, 1), 16, 30))}});
        RegistroCorreos hoja(*v.store, nullptr);
        // The list and the selector take part in the Tab order only once there are e-mails, so the
        // walk cannot start earlier.
        QTRY_COMPARE(hoja.estado(), QStringLiteral("lista"));
        mostrarActiva(hoja);
        hoja.findChild<QPushButton*>(QStringLiteral("listo"))->setFocus(Qt::TabFocusReason);
        // The walk returns the stops reached from here on, so the starting button is put in by
        // hand.
        QStringList recorrido{QStringLiteral("listo")};
        for (QWidget* parada : paradasDeTab(10))
            recorrido << nombreEnFallo(parada);
        // Makes sure the walk got to both widgets. Without this, a stop that dropped out of the
        // Tab order would go unexamined and the test would still pass.
        for (const char* nombre : {"lista", "tipo"})
            QVERIFY2(recorrido.contains(QLatin1String(nombre)), qPrintable(recorrido.join(", ")));
        // Gathered instead of failing at the first, so one run names each stop that hides its
        // focus.
        QStringList fallos;
        for (const QString& nombre : recorrido)
            if (const QString falla = paradaSinFoco(hoja.findChild<QWidget*>(nombre));
                !falla.isEmpty())
                fallos << falla;
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(", ")));
    }
};

// QTEST_MAIN creates the application object the widgets need. The .moc include after it is
// required because the Q_OBJECT classes are defined in this source file and not in a header.
QTEST_MAIN(PruebaHojasPersonas)
#include "tst_hojas_personas.moc"
