// A date's order of service in the store: reading, new items, saving, deleting, moving,
// drag and drop, copying an earlier date; and attachments (size limit, type, removal of
// unused files only after the write that dropped them succeeded, links).

#include "StoreVivo.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Itinerario.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using G = ServidorFalso::Guion;
using Tipo = ElementoItinerario::Tipo;

namespace {

QDateTime domingo() {
    return QDateTime(QDate(2026, 3, 1), QTime(17, 0), Qt::UTC);
}

// The demo's Sunday service `semanas` weeks after its first date.
Instancia servicio(const Store& store, int semanas = 0) {
    const Evento e = *evento(store, QStringLiteral("ev-domingo"));
    return Instancia(e, e.inicio.addDays(7 * semanas));
}

// Ids in display order, each with its orden and, inside a section, its parent.
QStringList vista(const Store& store, const Instancia& instancia) {
    QStringList r;
    for (const ElementoItinerario& e : ordenVisible(store, instancia))
        r.append(QStringLiteral("%1@%2%3").arg(e.id).arg(e.orden).arg(
            e.padreID ? QLatin1Char('<') + *e.padreID : QString()));
    return r;
}

ElementoItinerario item(const Store& store, const QString& id) {
    for (const ElementoItinerario& e : store.datos().itinerario)
        if (e.id == id) return e;
    return {};
}

// A live store on the scripted gateway holding the demo church as church "ig-a".
void cargarDemo(StoreVivo& v, const EntornoPrueba& prueba) {
    DatosIglesia d = DatosIglesia::ejemplo(domingo(), prueba.zona());
    const DatosIglesia a = StoreVivo::iglesia(QStringLiteral("ig-a"));
    d.iglesia = a.iglesia;
    d.yo = a.yo;
    d.miembros.append(a.miembros);
    v.falso->datosDe.insert(QStringLiteral("ig-a"), d);
    esperar(v.store->arrancar());
    QCOMPARE(v.store->fase(), Store::Fase::lista);
    QCOMPARE(v.store->datos().iglesia.id, QStringLiteral("ig-a"));
    v.falso->limpiarRegistro();
}

ElementoItinerario sinArchivo(ElementoItinerario e) {
    e.archivoRuta.reset();
    e.archivoNombre.reset();
    return e;
}

QString archivo(const QTemporaryDir& dir, const QString& nombre, qint64 bytes) {
    const QString camino = dir.filePath(nombre);
    QFile f(camino);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(bytes)) return {};
    return camino;
}

// What the upload threw (waiting on a task that throws never returns: await it in one).
QCoro::Task<QString> fallo(QCoro::Task<ArchivoSubido> tarea) {
    try {
        co_await std::move(tarea);
    } catch (const ErrorMusic& e) {
        co_return e.mensaje();
    }
    co_return QStringLiteral("(sin error)");
}

QString mensajeDe(QCoro::Task<ArchivoSubido>&& tarea) {
    return esperar(fallo(std::move(tarea)));
}

} // namespace

class PruebaItinerario : public QObject {
    Q_OBJECT

private slots:
    void leerYCrear() {
        EntornoPrueba prueba;
        Store store(DatosIglesia::ejemplo(domingo(), prueba.zona()), prueba.entorno());
        const Instancia primera = servicio(store);
        QVERIFY(!primera.fechaInstancia());
        QCOMPARE(itinerario(store, primera).size(), 9);
        QCOMPARE(vista(store, primera),
                 (QStringList{"i-1@1", "i-2@2<i-1", "i-3@3<i-1", "i-4@4<i-1", "i-5@5", "i-6@6",
                              "i-7@7<i-6", "i-8@8<i-6", "i-9@9"}));

        // The next highest orden of every item of the date, whatever its parent.
        ElementoItinerario e = nuevoElemento(store, Tipo::cancion, primera, QStringLiteral("i-1"));
        QCOMPARE(e.orden, 10.0);
        QCOMPARE(e.padreID, std::optional<QString>(QStringLiteral("i-1")));
        QCOMPARE(e.eventoID, QStringLiteral("ev-domingo"));
        QVERIFY(!e.fechaInstancia);
        QCOMPARE(e.id, QStringLiteral("id-1"));
        QCOMPARE(store.datos().itinerario.size(), 9);
        // A section never sits inside another.
        QVERIFY(!nuevoElemento(store, Tipo::seccion, primera, QStringLiteral("i-1")).padreID);

        // A later date starts at 1; equal ordens keep their list order.
        const Instancia segunda = servicio(store, 1);
        QVERIFY(segunda.fechaInstancia());
        ElementoItinerario a = nuevoElemento(store, Tipo::mensaje, segunda);
        QCOMPARE(a.orden, 1.0);
        QCOMPARE(a.fechaInstancia, segunda.fechaInstancia());
        ElementoItinerario b = a;
        b.id = QStringLiteral("b");
        guardar(store, QList<ElementoItinerario>{a, b});
        QCOMPARE(vista(store, segunda), (QStringList{"id-3@1", "b@1"}));
        QCOMPARE(nuevoElemento(store, Tipo::otro, segunda).orden, 2.0);
        QCOMPARE(itinerario(store, primera).size(), 9);

        // Saving replaces by id.
        a.titulo = QStringLiteral("Bienvenida");
        guardar(store, a);
        QCOMPARE(item(store, a.id).titulo, QStringLiteral("Bienvenida"));
        QCOMPARE(itinerario(store, segunda).size(), 2);
    }

    void moverEntreHermanos() {
        EntornoPrueba prueba;
        Store store(DatosIglesia::ejemplo(domingo(), prueba.zona()), prueba.entorno());
        const Instancia primera = servicio(store);
        QCOMPARE(hermanos(store, item(store, "i-3")).size(), 3);
        QVERIFY(!puedeMover(store, item(store, "i-2"), -1));
        QVERIFY(!puedeMover(store, item(store, "i-4"), 1));
        QVERIFY(puedeMover(store, item(store, "i-2"), 1));
        QVERIFY(!puedeMover(store, ElementoItinerario(), 1));
        const QStringList antes = vista(store, primera);
        mover(store, item(store, "i-2"), -1);
        mover(store, item(store, "i-4"), 1);
        QCOMPARE(vista(store, primera), antes);

        mover(store, item(store, "i-2"), 1);
        QCOMPARE(vista(store, primera).mid(1, 3),
                 (QStringList{"i-3@2<i-1", "i-2@3<i-1", "i-4@4<i-1"}));

        // A tie is broken by a thousandth in the direction of the move.
        ElementoItinerario dos = item(store, "i-2");
        dos.orden = 2;
        guardar(store, dos);
        QCOMPARE(vista(store, primera).mid(1, 2), (QStringList{"i-2@2<i-1", "i-3@2<i-1"}));
        mover(store, item(store, "i-2"), 1);
        QCOMPARE(item(store, "i-2").orden, 2.001);
        QCOMPARE(item(store, "i-3").orden, 2.0);
        guardar(store, dos);
        mover(store, item(store, "i-3"), -1);
        QCOMPARE(item(store, "i-3").orden, 1.999);
        QCOMPARE(item(store, "i-2").orden, 2.0);
    }

    void colocar_data() {
        QTest::addColumn<QString>("arrastrado");
        QTest::addColumn<QString>("sobre");
        QTest::addColumn<QStringList>("vista");
        QTest::addColumn<QStringList>("enviados");

        const QStringList igual{"i-1@1", "i-2@2<i-1", "i-3@3<i-1", "i-4@4<i-1", "i-5@5",
                                "i-6@6", "i-7@7<i-6", "i-8@8<i-6", "i-9@9"};
        QTest::newRow("subir: antes del destino")
            << "i-4"
            << "i-2" << QStringList{"i-1@1", "i-4@1<i-1", "i-2@2<i-1", "i-3@3<i-1", "i-5@5",
                                    "i-6@6", "i-7@7<i-6", "i-8@8<i-6", "i-9@9"}
            << QStringList{"i-4@1@i-1"};
        QTest::newRow("bajar: después del destino")
            << "i-2"
            << "i-3" << QStringList{"i-1@1", "i-3@1<i-1", "i-2@2<i-1", "i-4@3<i-1", "i-5@5",
                                    "i-6@6", "i-7@7<i-6", "i-8@8<i-6", "i-9@9"}
            << QStringList{"i-3@1@i-1", "i-4@3@i-1"};
        QTest::newRow("a otra sección, bajando: después del destino")
            << "i-5"
            << "i-8" << QStringList{"i-1@1",     "i-2@2<i-1", "i-3@3<i-1", "i-4@4<i-1", "i-6@6",
                                    "i-7@1<i-6", "i-8@2<i-6", "i-5@3<i-6", "i-9@9"}
            << QStringList{"i-7@1@i-6", "i-8@2@i-6", "i-5@3@i-6"};
        QTest::newRow("sobre la cabecera de una sección: primero")
            << "i-9"
            << "i-6" << QStringList{"i-1@1", "i-2@2<i-1", "i-3@3<i-1", "i-4@4<i-1", "i-5@5",
                                    "i-6@6", "i-9@1<i-6", "i-7@2<i-6", "i-8@3<i-6"}
            << QStringList{"i-9@1@i-6", "i-7@2@i-6", "i-8@3@i-6"};
        QTest::newRow("sobre su propia sección: primero")
            << "i-3"
            << "i-1" << QStringList{"i-1@1", "i-3@1<i-1", "i-2@2<i-1", "i-4@3<i-1", "i-5@5",
                                    "i-6@6", "i-7@7<i-6", "i-8@8<i-6", "i-9@9"}
            << QStringList{"i-3@1@i-1", "i-4@3@i-1"};
        QTest::newRow("fuera de la sección, al nivel superior")
            << "i-7"
            << "i-5" << QStringList{"i-1@1", "i-2@2<i-1", "i-3@3<i-1", "i-4@4<i-1", "i-7@2",
                                    "i-5@3", "i-6@4",     "i-8@8<i-6", "i-9@5"}
            << QStringList{"i-7@2@-", "i-5@3@-", "i-6@4@-", "i-9@5@-"};
        QTest::newRow("sección sobre un elemento de otra sección: antes de ella")
            << "i-6"
            << "i-3" << QStringList{"i-6@1",     "i-7@7<i-6", "i-8@8<i-6", "i-1@2", "i-2@2<i-1",
                                    "i-3@3<i-1", "i-4@4<i-1", "i-5@3",     "i-9@4"}
            << QStringList{"i-6@1@-", "i-1@2@-", "i-5@3@-", "i-9@4@-"};
        QTest::newRow("sección sobre lo de más abajo: después")
            << "i-1"
            << "i-9" << QStringList{"i-5@1", "i-6@2",     "i-7@7<i-6", "i-8@8<i-6", "i-9@3",
                                    "i-1@4", "i-2@2<i-1", "i-3@3<i-1", "i-4@4<i-1"}
            << QStringList{"i-5@1@-", "i-6@2@-", "i-9@3@-", "i-1@4@-"};
        QTest::newRow("sección sobre su propio contenido") << "i-1"
                                                           << "i-3" << igual << QStringList{};
        QTest::newRow("sobre sí mismo") << "i-2"
                                        << "i-2" << igual << QStringList{};
        QTest::newRow("a otra fecha") << "i-2"
                                      << "otra" << igual << QStringList{};
        QTest::newRow("desconocido") << "x"
                                     << "i-2" << igual << QStringList{};
    }

    void colocar() {
        QFETCH(QString, arrastrado);
        QFETCH(QString, sobre);
        QFETCH(QStringList, vista);
        QFETCH(QStringList, enviados);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        cargarDemo(v, prueba);
        Store& store = *v.store;
        // An item of the next date: drops across dates do nothing.
        ElementoItinerario otra = nuevoElemento(store, Tipo::otro, servicio(store, 1));
        otra.id = QStringLiteral("otra");
        guardar(store, otra);
        girar();
        v.falso->limpiarRegistro();

        ::colocar(store, arrastrado, sobre);
        girar();
        QCOMPARE(::vista(store, servicio(store)), vista);
        QCOMPARE(v.falso->llamadas(QStringLiteral("guardarItinerario")),
                 enviados.isEmpty() ? QStringList{}
                                    : QStringList{QStringLiteral("guardarItinerario(%1, ig-a)")
                                                      .arg(enviados.join(QStringLiteral(", ")))});
        QCOMPARE(item(store, "otra").orden, 1.0);
    }

    void borrarYCopiarConArchivos() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        cargarDemo(v, prueba);
        Store& store = *v.store;
        const Instancia primera = servicio(store);
        const Instancia tercera = servicio(store, 2);
        const QString ruta = QStringLiteral("demo/itinerario/bosquejo.pdf");

        // The first date is the only one with an order of service before the third.
        QVERIFY(!fechaConItinerarioAnterior(store, primera));
        const std::optional<Instancia> anterior = fechaConItinerarioAnterior(store, tercera);
        QVERIFY(anterior);
        QCOMPARE(anterior->fecha, primera.fecha);

        // Sections first, parents mapped to the new ids, the attachment shared.
        prueba.reiniciarIDs();
        copiarItinerario(store, primera, tercera);
        girar();
        const QStringList enviados = v.falso->llamadas(QStringLiteral("guardarItinerario"));
        QCOMPARE(enviados.size(), 1);
        QVERIFY2(enviados[0].startsWith(QStringLiteral(
                     "guardarItinerario(id-1@1@-, id-6@6@-, id-2@2@id-1, id-3@3@id-1")),
                 qPrintable(enviados[0]));
        QCOMPARE(item(store, "id-7").archivoRuta, std::optional<QString>(ruta));
        QCOMPARE(item(store, "id-7").padreID, std::optional<QString>(QStringLiteral("id-6")));
        QCOMPARE(item(store, "id-7").fechaInstancia, tercera.fechaInstancia());
        QCOMPARE(itinerario(store, tercera).size(), 9);
        QCOMPARE(fechaConItinerarioAnterior(store, servicio(store, 3))->fecha, tercera.fecha);

        // Deleting a section deletes its contents in one write; the file stays while the copy
        // still uses it.
        v.falso->limpiarRegistro();
        borrar(store, item(store, "i-6"));
        girar();
        QCOMPARE(v.falso->registro(), (QStringList{"borrarItinerario(i-6, i-7, i-8)"}));
        QCOMPARE(vista(store, primera).size(), 6);

        // A failed delete brings the items back and removes no file.
        // (The backend holds what the store shows, so the reload after the failure agrees.)
        v.falso->datosDe.insert(QStringLiteral("ig-a"), store.datos());
        v.falso->limpiarRegistro();
        v.falso->guionar(QStringLiteral("borrarItinerario"),
                         G{.error = ServidorFalso::fallo(QStringLiteral("Sin conexión."))});
        borrar(store, item(store, "id-6"));
        QCOMPARE(itinerario(store, tercera).size(), 6);
        QTRY_COMPARE_WITH_TIMEOUT(v.falso->llamadas(QStringLiteral("cargar")).size(), 1, 10000);
        girar(100);
        QCOMPARE(itinerario(store, tercera).size(), 9);
        QCOMPARE(store.error(), std::optional<QString>(QStringLiteral("Sin conexión.")));
        QVERIFY(v.falso->llamadas(QStringLiteral("borrarArchivo")).isEmpty());

        // Once the last item with it is gone on the backend, the file goes.
        QCOMPARE(store.enCamino(), 0);
        v.falso->limpiarRegistro();
        borrar(store, item(store, "id-7"));
        QTRY_COMPARE_WITH_TIMEOUT(v.falso->llamadas(QStringLiteral("borrarArchivo")),
                                  QStringList{"borrarArchivo(" + ruta + ")"}, 10000);
        QCOMPARE(v.falso->registro().first(), QStringLiteral("borrarItinerario(id-7)"));
    }

    void guardarSinSuArchivo_data() {
        QTest::addColumn<bool>("falla");
        QTest::newRow("la escritura falla") << true;
        QTest::newRow("la escritura sale bien") << false;
    }

    // The file goes only after the save that dropped it succeeded, and is checked again then.
    void guardarSinSuArchivo() {
        QFETCH(bool, falla);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        cargarDemo(v, prueba);
        Store& store = *v.store;
        const QString ruta = *item(store, "i-7").archivoRuta;

        auto puerta = std::make_shared<Compuerta>();
        v.falso->guionar(
            QStringLiteral("guardarItinerario"),
            G{.compuerta = puerta,
              .error = falla ? ServidorFalso::fallo(QStringLiteral("Sin conexión.")) : nullptr});
        guardar(store, sinArchivo(item(store, "i-7")));
        QVERIFY(!item(store, "i-7").archivoRuta);
        if (falla) {
            // The item comes back pointing at its file, and the file stays.
            puerta->abrir();
            QTRY_COMPARE_WITH_TIMEOUT(v.falso->llamadas(QStringLiteral("cargar")).size(), 1, 10000);
            girar(100);
            QCOMPARE(item(store, "i-7").archivoRuta, std::optional<QString>(ruta));
            QVERIFY(v.falso->llamadas(QStringLiteral("borrarArchivo")).isEmpty());
            return;
        }

        // An item that took the path while the save was under way keeps it.
        ElementoItinerario otro = item(store, "i-8");
        otro.archivoRuta = ruta;
        guardar(store, otro);
        QTRY_COMPARE_WITH_TIMEOUT(v.falso->llamadas(QStringLiteral("guardarItinerario")).size(), 2,
                                  10000);
        girar();
        puerta->abrir();
        QTRY_COMPARE_WITH_TIMEOUT(store.enCamino(), 0, 10000);
        girar();
        QVERIFY(v.falso->llamadas(QStringLiteral("borrarArchivo")).isEmpty());

        // Dropped by its last item: removed, outside the counted writes.
        guardar(store, sinArchivo(otro));
        QTRY_COMPARE_WITH_TIMEOUT(v.falso->llamadas(QStringLiteral("borrarArchivo")),
                                  QStringList{"borrarArchivo(" + ruta + ")"}, 10000);
        QCOMPARE(store.enCamino(), 0);
        QVERIFY(!store.error());
    }

    void subirArchivos() {
        EntornoPrueba prueba;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        // The demo church refuses before touching the file, even one that does not exist.
        Store demo(DatosIglesia::ejemplo(domingo(), prueba.zona()), prueba.entorno());
        QCOMPARE(mensajeDe(subirArchivo(demo, QUrl::fromLocalFile(dir.filePath("no")), "i-7")),
                 QStringLiteral("Sin servidor (modo demostración)."));
        QCOMPARE(esperar(enlaceArchivo(demo, QStringLiteral("x"))), std::optional<QUrl>());
        QVERIFY(!demo.error());

        StoreVivo v(prueba);
        esperar(v.store->arrancar());
        v.falso->limpiarRegistro();
        Store& store = *v.store;
        const QString pesado =
            QStringLiteral("El archivo pesa más de 50 MB. Prueba con uno más ligero.");

        const QString justo = archivo(dir, QStringLiteral("Canción final.pdf"), limiteArchivo);
        QVERIFY(!justo.isEmpty());
        const ArchivoSubido subido = esperar(subirArchivo(store, QUrl::fromLocalFile(justo), "e1"));
        QCOMPARE(subido.nombre, QStringLiteral("Canción final.pdf"));
        QCOMPARE(subido.ruta, QStringLiteral("ig-a/itinerario/e1-Canción final.pdf"));
        QCOMPARE(
            v.falso->registro(),
            (QStringList{"subirArchivo(Canción final.pdf, application/pdf, 52428800, ig-a, e1)"}));
        QFile::remove(justo);

        v.falso->limpiarRegistro();
        const QString mas = archivo(dir, QStringLiteral("grande.mp3"), limiteArchivo + 1);
        QCOMPARE(mensajeDe(subirArchivo(store, QUrl::fromLocalFile(mas), "e1")), pesado);
        QFile::remove(mas);
        // A sparse 4 GB file is refused by its size, without reading it.
        const QString enorme = archivo(dir, QStringLiteral("enorme.mov"), 4LL << 30);
        if (!enorme.isEmpty())
            QCOMPARE(mensajeDe(subirArchivo(store, QUrl::fromLocalFile(enorme), "e1")), pesado);
        QVERIFY(v.falso->registro().isEmpty());

        QVERIFY(mensajeDe(subirArchivo(store, QUrl::fromLocalFile(dir.filePath("falta")), "e1"))
                    .startsWith(QStringLiteral("No se pudo leer el archivo.")));

        const QString sinExtension = archivo(dir, QStringLiteral("LEEME"), 3);
        esperar(subirArchivo(store, QUrl::fromLocalFile(sinExtension), "e2"));
        QCOMPARE(v.falso->registro(),
                 (QStringList{"subirArchivo(LEEME, application/octet-stream, 3, ig-a, e2)"}));

        v.falso->guionar(QStringLiteral("subirArchivo"),
                         G{.error = ServidorFalso::fallo(
                               QStringLiteral("No se pudo subir el archivo. Sin conexión."))});
        QCOMPARE(mensajeDe(subirArchivo(store, QUrl::fromLocalFile(sinExtension), "e2")),
                 QStringLiteral("No se pudo subir el archivo. Sin conexión."));
    }

    void enlacesYQuitar() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        cargarDemo(v, prueba);
        Store& store = *v.store;

        // A new link on every opening.
        const std::optional<QUrl> a = esperar(enlaceArchivo(store, QStringLiteral("r")));
        const std::optional<QUrl> b = esperar(enlaceArchivo(store, QStringLiteral("r")));
        QVERIFY(a && b);
        QVERIFY(*a != *b);
        QCOMPARE(v.falso->llamadas(QStringLiteral("enlaceArchivo")).size(), 2);
        QVERIFY(!store.error());
        v.falso->guionar(QStringLiteral("enlaceArchivo"),
                         G{.error = ServidorFalso::fallo(QStringLiteral("403"))});
        QCOMPARE(esperar(enlaceArchivo(store, QStringLiteral("r"))), std::optional<QUrl>());
        QCOMPARE(store.error(),
                 std::optional<QString>(QStringLiteral("No se pudo abrir el archivo.")));

        // Only a path no item uses is removed; none and the demo church do nothing.
        v.falso->limpiarRegistro();
        quitarArchivoSiSobra(store, std::nullopt);
        quitarArchivoSiSobra(store, QStringLiteral("demo/itinerario/bosquejo.pdf"));
        quitarArchivoSiSobra(store, QStringLiteral("ig-a/itinerario/suelto.pdf"));
        QCOMPARE(store.enCamino(), 0);
        girar();
        QCOMPARE(v.falso->registro(), (QStringList{"borrarArchivo(ig-a/itinerario/suelto.pdf)"}));
        Store demo(DatosIglesia::ejemplo(domingo(), prueba.zona()), prueba.entorno());
        quitarArchivoSiSobra(demo, QStringLiteral("x"));
    }
};

QTEST_GUILESS_MAIN(PruebaItinerario)
#include "tst_itinerario.moc"
