// The order of service on live stores against the local backend: an admin builds a date's
// order in the editor (two sections, two songs, one with a file), drags a song into the other
// section; a reload from the database shows the same order, the file is stored and signed,
// and a second member sees every change through the realtime feed, read-only.

#include "BackendLocal.h"
#include "Esperar.h"
#include "Recorrido.h"

#include "MusicCore/Evento.h"
#include "MusicStore/Canciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Itinerario.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/itinerario/Archivos.h"
#include "MusicUI/itinerario/FilasItinerario.h"
#include "MusicUI/itinerario/FormElemento.h"
#include "MusicUI/itinerario/Itinerario.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using Tipo = ElementoItinerario::Tipo;

namespace {

// Ids in display order, each with its parent's title inside a section.
QStringList vista(const Store& store, const Instancia& instancia) {
    QStringList r;
    for (const ElementoItinerario& e : ordenVisible(store, instancia)) {
        QString texto = e.titulo;
        if (const std::optional<Cancion> c = cancion(store, e.cancionID)) texto = c->titulo;
        if (e.padreID)
            for (const ElementoItinerario& p : store.datos().itinerario)
                if (p.id == *e.padreID) texto = p.titulo + QStringLiteral(" > ") + texto;
        r.append(texto);
    }
    return r;
}

void listo(Store& store) {
    QTRY_COMPARE_WITH_TIMEOUT(store.enCamino(), 0, 15000);
    QVERIFY2(!store.error(), qPrintable(store.error().value_or(QString())));
}

} // namespace

class PruebaItinerarioBackend : public QObject {
    Q_OBJECT

    BackendLocal b;
    QTemporaryDir carpeta;
    int tiendas = 0;
    BackendLocal::Cuenta ana, beto;
    QString iglesia;
    const QTimeZone zona{"America/Monterrey"};

    std::unique_ptr<Store> entrar(const BackendLocal::Cuenta& cuenta) {
        return entrarEn(b, cuenta, iglesia,
                        carpeta.filePath(QStringLiteral("ajustes-%1.ini").arg(++tiendas)), zona);
    }

    // Adds an item through the editor's form: the title (or the song), the section, a file.
    void agregar(Itinerario& editor, Tipo tipo, const QString& titulo,
                 const std::optional<QString>& seccion = std::nullopt,
                 const QString& archivo = QString()) {
        editor.agregar(tipo);
        QPointer<FormElemento> f = editor.hoja();
        QVERIFY(f);
        asentar();
        if (tipo == Tipo::cancion) {
            QTest::keyClicks(f->findChild<QLineEdit*>("buscar"), titulo);
            asentar();
            FilaPulsable* elegida = nullptr;
            for (FilaPulsable* fila : f->findChildren<FilaPulsable*>())
                if (fila->objectName().startsWith("cancion-") && !fila->isHidden()) elegida = fila;
            QVERIFY(elegida);
            elegida->pulsar();
            asentar();
        } else {
            QTest::keyClicks(f->findChild<CampoTexto*>("titulo")->campo(), titulo);
        }
        if (seccion) {
            auto* dentro = f->findChild<QComboBox*>("dentroDe");
            QVERIFY(dentro);
            dentro->setCurrentIndex(dentro->findText(*seccion));
            emit dentro->activated(dentro->currentIndex());
        }
        if (!archivo.isEmpty()) {
            auto* seccionArchivo = f->findChild<SeccionArchivo*>();
            seccionArchivo->alElegir(archivo);
            QTRY_VERIFY_WITH_TIMEOUT(!seccionArchivo->subiendo(), 15000);
            QVERIFY2(!seccionArchivo->error(),
                     qPrintable(seccionArchivo->error().value_or(QString())));
        }
        QVERIFY(f->puedeGuardar());
        QTest::mouseClick(f->botonGuardar(), Qt::LeftButton);
        QTRY_VERIFY(!f);
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, carpeta.path());
        Estilo::setAnimaciones(false);
        QVERIFY(zona.isValid());
        ana = b.nuevaCuenta(QStringLiteral("Ana Admin"));
        beto = b.nuevaCuenta(QStringLiteral("Beto Bajo"));
        iglesia = b.crearIglesia(ana, QStringLiteral("Iglesia del itinerario"));
        b.unirse(ana, iglesia, beto);
    }

    void armarArrastrarYVerlo() {
        auto deAna = entrar(ana);
        auto deBeto = entrar(beto);
        QVERIFY(puedeDirigir(*deAna));
        QVERIFY(!puedeDirigir(*deBeto));

        // A service and two songs of the library.
        Evento servicio(deAna->nuevoID(), iglesia, QStringLiteral("Culto"), Evento::Tipo::servicio,
                        proximoDomingo(zona), std::nullopt, QStringLiteral("Templo"),
                        Evento::Estado::publicado, Repeticion::ninguna, {});
        guardar(*deAna, servicio);
        for (const auto& [titulo, tono] :
             {std::pair{"Sublime gracia", "G"}, std::pair{"Cuán grande es Él", "Bb"}})
            guardar(*deAna, Cancion(deAna->nuevoID(), iglesia, QString::fromUtf8(titulo),
                                    QStringLiteral("Himnario"), QString::fromUtf8(tono),
                                    std::nullopt, QString(), QString(), {}));
        listo(*deAna);
        const Instancia fecha(*evento(*deAna, servicio.id), servicio.inicio);

        QWidget ventana;
        ventana.resize(900, 800);
        auto* editor = new Itinerario(*deAna, fecha, &ventana);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        asentar();
        QWidget ventanaBeto;
        ventanaBeto.resize(900, 800);
        QTRY_VERIFY_WITH_TIMEOUT(evento(*deBeto, servicio.id).has_value(), 10000);
        auto* deLectura = new Itinerario(*deBeto, fecha, &ventanaBeto);
        ventanaBeto.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventanaBeto));

        QTemporaryDir dir;
        const QString partitura = dir.filePath(QStringLiteral("Partitura (voz).pdf"));
        QFile f(partitura);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 sublime gracia");
        f.close();
        agregar(*editor, Tipo::seccion, QStringLiteral("Alabanza"));
        agregar(*editor, Tipo::seccion, QStringLiteral("Palabra"));
        agregar(*editor, Tipo::cancion, QStringLiteral("sublime"), QStringLiteral("Alabanza"),
                partitura);
        agregar(*editor, Tipo::cancion, QStringLiteral("cuan grande"), QStringLiteral("Alabanza"));
        listo(*deAna);
        asentar();
        QCOMPARE(vista(*deAna, fecha), (QStringList{"Alabanza", "Alabanza > Sublime gracia",
                                                    "Alabanza > Cuán grande es Él", "Palabra"}));
        QCOMPARE(editor->textoResumen(), QStringLiteral("2 canciones"));

        // The second song dragged onto "Palabra", through the platform's drop events.
        QString palabra, grande, sublime;
        for (const ElementoItinerario& e : deAna->datos().itinerario) {
            if (e.titulo == QLatin1String("Palabra")) palabra = e.id;
            const std::optional<Cancion> c = cancion(*deAna, e.cancionID);
            if (c && c->titulo.startsWith(QStringLiteral("Cuán"))) grande = e.id;
            if (c && c->titulo.startsWith(QStringLiteral("Sublime"))) sublime = e.id;
        }
        Arrastrable* destino = nullptr;
        for (Arrastrable* fila : editor->filas())
            if (fila->id() == palabra) destino = fila;
        QVERIFY(destino);
        QMimeData datos;
        datos.setText(grande);
        QDragEnterEvent entra(QPoint(4, 4), Qt::MoveAction, &datos, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(destino, &entra);
        QDropEvent suelta(QPointF(4, 4), Qt::MoveAction, &datos, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(destino, &suelta);
        QVERIFY(suelta.isAccepted());
        listo(*deAna);
        const QStringList esperada{"Alabanza", "Alabanza > Sublime gracia", "Palabra",
                                   "Palabra > Cuán grande es Él"};
        asentar();
        QCOMPARE(vista(*deAna, fecha), esperada);
        QStringList filas;
        for (Arrastrable* fila : editor->filas())
            filas << fila->id();
        QCOMPARE(filas.size(), 4);

        // The database holds the same order.
        esperar(deAna->refrescar());
        QCOMPARE(vista(*deAna, fecha), esperada);
        QCOMPARE(b.fila("itinerario", grande).value("padre_id").toString(), palabra);
        const QJsonObject conArchivo = b.fila("itinerario", sublime);
        QCOMPARE(conArchivo.value("archivo_nombre").toString(),
                 QStringLiteral("Partitura (voz).pdf"));
        const QString ruta = conArchivo.value("archivo_ruta").toString();
        QVERIFY2(ruta.startsWith(iglesia + "/itinerario/" + sublime + "-"), qPrintable(ruta));

        // Beto sees it all through the feed, read-only, and may open the file.
        QTRY_COMPARE_WITH_TIMEOUT(vista(*deBeto, fecha), esperada, 15000);
        asentar();
        QTRY_COMPARE(deLectura->filas().size(), 4);
        for (Arrastrable* fila : deLectura->filas())
            QVERIFY(!fila->arrastrable());
        QVERIFY(!deLectura->menuPara(grande, false));
        const std::optional<QUrl> enlace = esperar(enlaceArchivo(*deBeto, ruta));
        QVERIFY(enlace && enlace->isValid());

        // Removing the song with the file removes the stored file once nothing uses it.
        std::unique_ptr<QMenu> menu(editor->menuPara(sublime, false));
        QVERIFY(menu);
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String("borrar")) a->trigger();
        listo(*deAna);
        QTRY_VERIFY_WITH_TIMEOUT(b.filas("itinerario", "id=eq." + sublime).isEmpty(), 10000);
        // A link to a file that is gone cannot be made.
        QTRY_VERIFY_WITH_TIMEOUT(!esperar(enlaceArchivo(*deAna, ruta)).has_value(), 10000);
        QCOMPARE(deAna->error(), std::optional<QString>("No se pudo abrir el archivo."));
    }
};

QTEST_MAIN(PruebaItinerarioBackend)
#include "tst_itinerario_backend.moc"
