// The event screens on live stores against the local backend: an organizer creates a weekly
// service with the events screen's form and edits one of its dates alone (the split lands in
// the database), and a member's blocked day from the calendar reaches the organizer through
// the realtime feed.

#include "BackendLocal.h"
#include "Esperar.h"
#include "Recorrido.h"

#include "MusicCore/Calendario.h"
#include "MusicData/Servidor.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"
#include "MusicUI/calendario/VistaCalendario.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Segmentado.h"
#include "MusicUI/eventos/DetalleEvento.h"
#include "MusicUI/eventos/FormEvento.h"
#include "MusicUI/eventos/ListaEventos.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// Both tests share the church and the two members, but each opens new stores for Ana and Beto. The
// two stores are live at the same time, so what one saves can be watched arriving in the other.
class PruebaEventosBackend : public QObject {
    Q_OBJECT

    BackendLocal b;
    QTemporaryDir carpeta;
    int tiendas = 0;
    BackendLocal::Cuenta ana, beto;
    QString iglesia, miembroBeto;
    // Given to each store and used for every local date here, so results do not depend on the time
    // zone of the machine running the test.
    const QTimeZone zona{"America/Monterrey"};

    // Usable only after initTestCase has filled in the church's id. Each call takes a new settings
    // file, so the stores do not share saved choices.
    std::unique_ptr<Store> entrar(const BackendLocal::Cuenta& cuenta) {
        return entrarEn(b, cuenta, iglesia,
                        carpeta.filePath(QStringLiteral("ajustes-%1.ini").arg(++tiendas)), zona);
    }

private slots:
    void initTestCase() {
        // The default locale affects only QLocale objects created later, so it is set before any
        // widget exists.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
        // Any QSettings built without a file of its own now lands in the temporary folder, not in
        // the settings of the user running the test.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, carpeta.path());
        Estilo::setAnimaciones(false);
        VistaCalendario::fijarPrimerDia(Qt::Sunday);
        // A system without this zone in its time zone data gives an invalid QTimeZone; stopping
        // here is clearer than wrong dates later.
        QVERIFY(zona.isValid());
        ana = b.nuevaCuenta(QStringLiteral("Ana Admin"));
        beto = b.nuevaCuenta(QStringLiteral("Beto Bajo"));
        iglesia = b.crearIglesia(ana, QStringLiteral("Iglesia de los eventos"));
        miembroBeto = b.unirse(ana, iglesia, beto);
    }

    // Beto's store is opened before the event exists, so he can get it only through the feed and
    // not from his first load.
    void crearUnaSerieYSepararUnaFecha() {
        auto deAna = entrar(ana);
        auto deBeto = entrar(beto);
        QVERIFY(puedeOrganizar(*deAna));
        QWidget ventana;
        ventana.resize(900, 800);
        // The window owns the list. It is declared after the stores and so destroyed before them,
        // which keeps the list from outliving the store it refers to.
        auto* lista = new ListaEventos(*deAna, &ventana);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        asentar();

        // A published weekly service from next Sunday at 10:00.
        lista->abrirNuevo();
        // QPointer turns null when the sheet is deleted, which is how the wait after saving knows
        // that it closed.
        QPointer<FormEvento> hoja = lista->hojaNuevo();
        QVERIFY(hoja);
        // The spaces around the title are deliberate: the saved event must come out without them.
        QTest::keyClicks(hoja->findChild<CampoTexto*>("titulo")->campo(), "  Culto de la tarde ");
        const QDateTime domingo = proximoDomingo(zona);
        const QDateTime local = domingo.toTimeZone(zona);
        // The field takes wall-clock time, so the local date and hour are relabelled as UTC
        // without converting. Sunday 10:00 in Monterrey is the instant 16:00 UTC, but the field
        // must show 10:00.
        hoja->findChild<QDateTimeEdit*>("empieza")->setDateTime(
            QDateTime(local.date(), local.time(), Qt::UTC));
        for (const auto& [nombre, dato] :
             {std::pair{"estado", "publicado"}, std::pair{"repetir", "semanal"}}) {
            auto* combo = hoja->findChild<QComboBox*>(nombre);
            // Items are found by their data, not by the visible text. setCurrentIndex does not
            // emit activated, which Qt keeps for the user's choice, so it is emitted by hand.
            combo->setCurrentIndex(combo->findData(dato));
            emit combo->activated(combo->currentIndex());
        }
        QTest::mouseClick(hoja->botonGuardar(), Qt::LeftButton);
        QTRY_VERIFY(!hoja);
        const Evento serie = deAna->datos().eventos.last();
        QCOMPARE(serie.titulo, QStringLiteral("Culto de la tarde"));
        QCOMPARE(deAna->ruta(Seccion::eventos),
                 QList{Destino::aInstancia(Instancia(serie, domingo))});
        QTRY_COMPARE_WITH_TIMEOUT(deAna->enCamino(), 0, 10000);
        QVERIFY2(!deAna->error(), qPrintable(deAna->error().value_or(QString())));
        const QJsonObject fila = b.fila("eventos", serie.id);
        QCOMPARE(fila.value("titulo").toString(), QStringLiteral("Culto de la tarde"));
        QCOMPARE(fila.value("repeticion").toString(), QStringLiteral("semanal"));
        // Beto sees it through the feed.
        QTRY_VERIFY_WITH_TIMEOUT(evento(*deBeto, serie.id).has_value(), 10000);

        // Ana edits the second Sunday alone: it is split off the series.
        const Instancia segunda(serie,
                                mismaHoraEnDia(diaLocal(domingo, zona).addDays(7), domingo, zona));
        DetalleEvento detalle(*deAna, segunda);
        detalle.resize(900, 800);
        detalle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&detalle));
        detalle.editar();
        QPointer<FormEvento> edicion = detalle.hojaEvento();
        // Opened from one date of a series, the form must be in its single-date mode; otherwise
        // saving would not test the split.
        QVERIFY(edicion && edicion->soloEstaFecha());
        QLineEdit* titulo = edicion->findChild<CampoTexto*>("titulo")->campo();
        // With the old title selected, typing replaces it.
        titulo->selectAll();
        QTest::keyClicks(titulo, "Culto especial");
        QTest::mouseClick(edicion->botonGuardar(), Qt::LeftButton);
        QTRY_VERIFY(!edicion);
        QTRY_COMPARE_WITH_TIMEOUT(deAna->enCamino(), 0, 10000);
        QVERIFY2(!deAna->error(), qPrintable(deAna->error().value_or(QString())));
        // The separated date is an event row of its own that points to the series through
        // padre_id.
        const QJsonArray separados = b.filas("eventos", "padre_id=eq." + serie.id);
        QCOMPARE(separados.size(), 1);
        QCOMPARE(separados.first().toObject().value("titulo").toString(),
                 QStringLiteral("Culto especial"));
        // A reload from the backend shows the same split.
        esperar(deAna->refrescar());
        const Evento guardada = *evento(*deAna, serie.id);
        // The series must skip the separated day, or that Sunday would appear twice.
        QVERIFY(guardada.fechasOmitidas.contains(Evento::dia(segunda.fecha, zona)));
        // Fifteen days from the first Sunday take in days 0, 7 and 14, so three titles are
        // expected, the middle one from the separated event.
        QStringList titulos;
        for (const Instancia& i : instancias(*deAna, domingo, 15))
            titulos << i.evento.titulo;
        QCOMPARE(titulos,
                 (QStringList{"Culto de la tarde", "Culto especial", "Culto de la tarde"}));
    }

    void bloquearDesdeElCalendario() {
        auto deAna = entrar(ana);
        auto deBeto = entrar(beto);
        VistaCalendario calendario(*deBeto);
        calendario.resize(900, 700);
        calendario.show();
        QVERIFY(QTest::qWaitForWindowExposed(&calendario));
        asentar();
        calendario.setBloqueando(true);
        // A day later this month, or in the next one.
        const QDate hoy = diaLocal(QDateTime::currentDateTimeUtc(), zona);
        // Three days ahead can cross into the next month: on the 29th of a 30-day month it gives
        // the 2nd, and the calendar has to move on one page.
        QDate dia = hoy.addDays(3);
        if (dia.month() != hoy.month()) calendario.mesSiguiente();
        // Stays at -1 if the grid has no cell for the day, which the check after the loop catches
        // before the index is used.
        int indice = -1;
        for (int i = 0; i < calendario.cuadricula()->celdas().size(); ++i)
            if (calendario.cuadricula()->celdas().at(i).dia == dia) indice = i;
        QVERIFY(indice >= 0);
        QTest::mouseClick(calendario.cuadricula(), Qt::LeftButton, {},
                          calendario.cuadricula()->caja(indice).center().toPoint());
        // The cell must show the block straight after the click, before the wait for the write.
        QVERIFY(calendario.cuadricula()->celdas().at(indice).bloqueado);
        QTRY_COMPARE_WITH_TIMEOUT(deBeto->enCamino(), 0, 10000);
        QVERIFY2(!deBeto->error(), qPrintable(deBeto->error().value_or(QString())));
        const QJsonArray guardadas =
            b.fila("miembros", miembroBeto).value("fechas_bloqueadas").toArray();
        // Compares the whole array, so the click must have blocked this one day and Beto may have
        // no other.
        QCOMPARE(guardadas, QJsonArray{dia.toString(Qt::ISODate)});
        // At 18:00 in Monterrey it is already 00:00 of the next day in UTC, so this passes only if
        // the blocked day is read in the church's zone.
        QTRY_VERIFY_WITH_TIMEOUT(
            bloqueada(*deAna, miembroBeto, instanteLocal(dia, QTime(18, 0), zona)), 10000);
    }
};

QTEST_MAIN(PruebaEventosBackend)
#include "tst_eventos_backend.moc"
