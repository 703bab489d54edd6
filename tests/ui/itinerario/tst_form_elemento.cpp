// The item form and the attachments: its rules (title, people, song search, validity), what
// each kind shows, the save (trimmed title, minutes, the song's own key, no parent for a
// section), the delete question; uploads on the scripted gateway and which files go when the
// form is saved, cancelled, closed mid-upload or destroyed with its editor; file symbols and
// opening an attachment.

#include "Pantallas.h"
#include "ProgramasFalsos.h"
#include "StoreVivo.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Itinerario.h"
#include "MusicUI/componentes/CampoLineas.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Lanzador.h"
#include "MusicUI/itinerario/Archivos.h"
#include "MusicUI/itinerario/FormElemento.h"
#include "MusicUI/itinerario/Itinerario.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

using Tipo = ElementoItinerario::Tipo;
using G = ServidorFalso::Guion;

namespace {

const QDate kMiercoles(2026, 3, 11);

Instancia primera(const Store& s) {
    const Evento e = *evento(s, "ev-domingo");
    return Instancia(e, e.inicio);
}

std::optional<ElementoItinerario> item(const Store& store, const QString& id) {
    for (const ElementoItinerario& e : store.datos().itinerario)
        if (e.id == id) return e;
    return std::nullopt;
}

QStringList cancionesMostradas(const FormElemento& f) {
    QStringList r;
    for (FilaPulsable* fila : f.findChildren<FilaPulsable*>())
        if (fila->objectName().startsWith("cancion-") && !fila->isHidden())
            r << fila->objectName().mid(8);
    return r;
}

QString archivo(const QTemporaryDir& dir, const QString& nombre, qint64 bytes) {
    const QString camino = dir.filePath(nombre);
    QFile f(camino);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(bytes)) return {};
    return camino;
}

} // namespace

class PruebaFormElemento : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;
    QTemporaryDir dir;

    QDateTime hoy() const { return prueba.local(kMiercoles, 10); }

    // A live store on the scripted gateway holding the demo church as church "ig-a".
    std::unique_ptr<StoreVivo> vivo() {
        auto v = std::make_unique<StoreVivo>(prueba);
        DatosIglesia d = iglesiaDemo(prueba, hoy());
        const DatosIglesia a = StoreVivo::iglesia(QStringLiteral("ig-a"));
        d.iglesia = a.iglesia;
        d.yo = a.yo;
        d.miembros.append(a.miembros);
        v->cargar(d);
        return v;
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
        QVERIFY(dir.isValid());
    }
    void init() {
        Estilo::setAnimaciones(false);
        BotonArchivo::setAbridor({});
    }

    void titulos() {
        QCOMPARE(FormElemento::tituloPara(Tipo::cancion, true), QStringLiteral("Agregar canción"));
        QCOMPARE(FormElemento::tituloPara(Tipo::seccion, false), QStringLiteral("Editar sección"));
        QCOMPARE(FormElemento::tituloPara(Tipo::oracion, true), QStringLiteral("Agregar oración"));
    }

    void valido_data() {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<bool>("conCancion");
        QTest::addColumn<bool>("valido");
        QTest::newRow("canción sin canción") << int(Tipo::cancion) << "Algo" << false << false;
        QTest::newRow("canción con id") << int(Tipo::cancion) << "" << true << true;
        QTest::newRow("sección vacía") << int(Tipo::seccion) << " \t " << false << false;
        QTest::newRow("salto de línea cuenta") << int(Tipo::otro) << "\n" << false << true;
        QTest::newRow("mensaje") << int(Tipo::mensaje) << " Hola " << false << true;
    }
    void valido() {
        QFETCH(int, tipo);
        QFETCH(QString, titulo);
        QFETCH(bool, conCancion);
        QFETCH(bool, valido);
        ElementoItinerario e;
        e.tipo = Tipo(tipo);
        e.titulo = titulo;
        if (conCancion) e.cancionID = QStringLiteral("no-importa-si-existe");
        QCOMPARE(FormElemento::valido(e), valido);
    }

    // Empty search: the first 6 songs; any other text, spaces included, searches title and
    // artist with accents and case aside, at most 12.
    void buscarCanciones_data() {
        QTest::addColumn<QString>("buscar");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("vacía") << "" << QStringList{"c0", "c1", "c2", "c3", "c4", "c5"};
        QTest::newRow("acentos y mayúsculas") << "ADORACIÓN" << QStringList{"c3", "c13"};
        QTest::newRow("sin acento") << "adoracion" << QStringList{"c3", "c13"};
        QTest::newRow("artista") << "pena" << QStringList{"c7"};
        QTest::newRow("espacios buscan") << "  " << QStringList{};
        QTest::newRow("todas, doce")
            << "canción" << QStringList{"c0", "c1", "c2", "c4",  "c5",  "c6",
                                        "c7", "c8", "c9", "c10", "c11", "c12"};
    }
    void buscarCanciones() {
        QFETCH(QString, buscar);
        QFETCH(QStringList, ids);
        QList<Cancion> biblioteca;
        for (int i = 0; i < 15; ++i) {
            Cancion c;
            c.id = QStringLiteral("c%1").arg(i);
            c.titulo = QStringLiteral("Canción %1").arg(i);
            biblioteca.append(c);
        }
        biblioteca[3].titulo = QStringLiteral("Adoración");
        biblioteca[13].titulo = QStringLiteral("Noche de adoracion");
        biblioteca[7].artista = QStringLiteral("Peña Nieto");
        biblioteca[14].activa = false;
        QStringList r;
        for (const Cancion& c : FormElemento::cancionesPara(biblioteca, buscar))
            r << c.id;
        QCOMPARE(r, ids);
    }

    // Active members only, those of the event's teams first, each group in store order.
    void personas() {
        DatosIglesia datos = iglesiaDemo(prueba, hoy());
        for (Miembro& m : datos.miembros)
            if (m.id == QLatin1String("m-tomas")) m.estado = Miembro::Estado::inactivo;
        auto store = storeDemo(prueba, hoy(), datos);
        QString produccion;
        for (const Integrante& i : datos.integrantes)
            if (i.miembroID == QLatin1String("m-marcos")) produccion = i.equipoID;
        Evento e = *evento(*store, "ev-domingo");
        e.equipoIDs = {produccion};
        QStringList ids;
        for (const Miembro& m : FormElemento::personas(*store, Instancia(e, e.inicio)))
            ids << m.id;
        QStringList otros;
        for (const Miembro& m : datos.miembros)
            if (m.estado == Miembro::Estado::activo && m.id != "m-marcos" && m.id != "m-elena")
                otros << m.id;
        QCOMPARE(ids.mid(0, 2), (QStringList{"m-marcos", "m-elena"}));
        QCOMPARE(ids.mid(2), otros);
        QVERIFY(!ids.contains("m-tomas"));
    }

    // A new song: the search and the first six songs, the choice, the key list, the save that
    // stores the song's own key as empty.
    void nuevaCancion() {
        auto store = storeDemo(prueba, hoy());
        QWidget ventana;
        Itinerario editor(*store, primera(*store), &ventana);
        mostrar(ventana);
        editor.agregar(Tipo::cancion);
        QPointer<FormElemento> f = editor.hoja();
        QVERIFY(f);
        asentar();
        QCOMPARE(f->titulo(), QStringLiteral("Agregar canción"));
        QCOMPARE(f->botonGuardar()->text(), QStringLiteral("Agregar"));
        QVERIFY(!f->puedeGuardar());
        QVERIFY(!f->findChild<QPushButton*>("borrar"));
        QCOMPARE(cancionesMostradas(*f).size(), 6);
        QVERIFY(f->findChild<QComboBox*>("dentroDe"));
        QVERIFY(f->findChild<QWidget*>("seccionArchivo"));
        QTest::keyClicks(f->findChild<QLineEdit*>("buscar"), "solis");
        asentar();
        QCOMPARE(cancionesMostradas(*f), (QStringList{"c-camino", "c-refugio"}));
        f->findChild<FilaPulsable*>("cancion-c-refugio")->pulsar();
        asentar();
        QCOMPARE(f->elemento().cancionID, std::optional<QString>("c-refugio"));
        QVERIFY(f->findChild<QWidget*>("cancionElegida"));
        QCOMPARE(f->findChild<QLineEdit*>("buscar")->text(), QString());
        auto* tono = f->findChild<QComboBox*>("tono");
        QCOMPARE(tono->currentText(), QStringLiteral("C"));
        QCOMPARE(entradas(tono).size(), 13);
        QVERIFY(f->puedeGuardar());

        // Two singers chosen, the first unchosen and chosen again: the order of choice.
        for (const char* id : {"m-lucia", "m-daniel", "m-lucia", "m-lucia"})
            QTest::mouseClick(f->findChild<FilaEleccion*>(QStringLiteral("cantante-") + id),
                              Qt::LeftButton);
        QCOMPARE(f->elemento().cantantes, (QStringList{"m-daniel", "m-lucia"}));
        auto* responsable = f->findChild<QComboBox*>("responsable");
        QCOMPARE(responsable->itemText(0), QStringLiteral("Nadie"));
        QTest::mouseClick(f->botonGuardar(), Qt::LeftButton);
        QTRY_VERIFY(!f);
        const ElementoItinerario guardado = store->datos().itinerario.last();
        QCOMPARE(guardado.cancionID, std::optional<QString>("c-refugio"));
        QCOMPARE(guardado.tono, QString());
        QCOMPARE(guardado.cantantes, (QStringList{"m-daniel", "m-lucia"}));

        // Reopened, the key reads "Original"; a key outside the twelve is listed last.
        ElementoItinerario menor = guardado;
        menor.tono = QStringLiteral("Am");
        guardar(*store, menor);
        editor.editar(menor, false);
        f = editor.hoja();
        QVERIFY(f);
        tono = f->findChild<QComboBox*>("tono");
        QCOMPARE(entradas(tono).size(), 14);
        QCOMPARE(tono->currentText(), QStringLiteral("Am"));
        // "Cambiar" drops the song only.
        QTest::mouseClick(f->findChild<QPushButton*>("cambiarCancion"), Qt::LeftButton);
        asentar();
        QVERIFY(!f->elemento().cancionID);
        QCOMPARE(f->elemento().tono, QStringLiteral("Am"));
        QVERIFY(!f->puedeGuardar());
        f->reject();
        QTRY_VERIFY(!f);
        QCOMPARE(item(*store, guardado.id)->tono, QStringLiteral("Am"));
    }

    // A song added by keyboard alone: Down (or Tab) from the search reaches the results, the
    // arrows move among them and back up to the search, Return picks one and goes on to its
    // key, and Return there adds it.
    void cancionConTeclado_data() {
        QTest::addColumn<int>("bajar");
        QTest::newRow("abajo") << int(Qt::Key_Down);
        QTest::newRow("tab") << int(Qt::Key_Tab);
    }
    void cancionConTeclado() {
        QFETCH(int, bajar);
        auto store = storeDemo(prueba, hoy());
        const qsizetype antes = store->datos().itinerario.size();
        QWidget ventana;
        Itinerario editor(*store, primera(*store), &ventana);
        mostrarActiva(ventana);
        editor.agregar(Tipo::cancion);
        QPointer<FormElemento> f = editor.hoja();
        QVERIFY(QTest::qWaitForWindowActive(f));
        asentar();
        auto* buscar = f->findChild<QLineEdit*>("buscar");
        QCOMPARE(QApplication::focusWidget(), buscar);
        QTest::keyClicks(buscar, "solis");
        asentar();
        QCOMPARE(cancionesMostradas(*f), (QStringList{"c-camino", "c-refugio"}));
        const auto foco = [] {
            QWidget* w = QApplication::focusWidget();
            return w ? w->objectName() : QString();
        };
        QTest::keyClick(buscar, Qt::Key(bajar));
        QCOMPARE(foco(), QStringLiteral("cancion-c-camino"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(foco(), QStringLiteral("cancion-c-refugio"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(foco(), QStringLiteral("cancion-c-refugio"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), buscar);
        // Tab from the last result goes on to the key.
        QTest::keyClick(buscar, Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(foco(), QStringLiteral("tono"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(foco(), QStringLiteral("cancion-c-refugio"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        asentar();
        QVERIFY(f);
        QCOMPARE(f->elemento().cancionID, std::optional<QString>("c-refugio"));
        QCOMPARE(foco(), QStringLiteral("tono"));
        QVERIFY(f->puedeGuardar());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!f);
        QCOMPARE(store->datos().itinerario.size(), antes + 1);
        QCOMPARE(store->datos().itinerario.last().cancionID, std::optional<QString>("c-refugio"));
    }

    // An existing song's sheet opens on its first field ("Cambiar" the song) and Tab goes down
    // the fields as they are seen, the singers before the notes, then "Cancelar" and the save
    // button; also once "Cambiar" has rebuilt the song's rows.
    void tabSigueLaHoja() {
        auto store = storeDemo(prueba, hoy());
        QWidget ventana;
        Itinerario editor(*store, primera(*store), &ventana);
        mostrarActiva(ventana);
        const ElementoItinerario cancion = store->datos().itinerario.at(1);
        QCOMPARE(cancion.tipo, Tipo::cancion);
        editor.editar(cancion, false);
        QPointer<FormElemento> f = editor.hoja();
        QVERIFY(QTest::qWaitForWindowActive(f));
        asentar();
        QCOMPARE(QApplication::focusWidget(), f->findChild<QWidget*>("cambiarCancion"));
        const auto desordenados = [&f] {
            QStringList fallos;
            const QList<QWidget*> campos = f->campos();
            for (qsizetype i = 1; i < campos.size(); ++i) {
                const QRect a(campos[i - 1]->mapTo(f, QPoint()), campos[i - 1]->size());
                const QRect b(campos[i]->mapTo(f, QPoint()), campos[i]->size());
                // Below the one before, or beside it to its right.
                if (b.top() < a.bottom() && !(b.left() > a.right() && b.bottom() >= a.top()))
                    fallos << nombreEnFallo(campos[i - 1]) + QStringLiteral(" → ") +
                                  nombreEnFallo(campos[i]);
            }
            // After the last field Tab takes "Cancelar".
            QWidget* siguiente = campos.isEmpty() ? nullptr : campos.last()->nextInFocusChain();
            for (int i = 0;
                 i < 1000 && siguiente &&
                 !((siguiente->focusPolicy() & Qt::TabFocus) && siguiente->isVisibleTo(f));
                 ++i)
                siguiente = siguiente->nextInFocusChain();
            if (siguiente != f->botonCancelar())
                fallos << QStringLiteral("tras el último campo, ") +
                              (siguiente ? nombreEnFallo(siguiente) : QStringLiteral("nada"));
            return fallos;
        };
        // Tall enough that every field is laid out where it is seen.
        f->resize(f->width(), 3000);
        asentar();
        QStringList fallos = desordenados();
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral(", "))));

        QTest::mouseClick(f->findChild<QPushButton*>("cambiarCancion"), Qt::LeftButton);
        asentar();
        QVERIFY(f->findChild<QLineEdit*>("buscar")->isVisibleTo(f));
        fallos = desordenados();
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral(", "))));
        f->reject();
        QTRY_VERIFY(!f);
    }

    // The save: trimmed title, minutes read strictly, a section never has a parent.
    void guardarDuracion_data() {
        QTest::addColumn<QString>("duracion");
        QTest::addColumn<std::optional<qint64>>("minutos");
        QTest::newRow("con espacios") << " 15 " << std::optional<qint64>(15);
        // The field takes digits only: what it refuses never reaches the item, which keeps its
        // 40 minutes when nothing is left to type over them.
        QTest::newRow("letras") << "abc" << std::optional<qint64>(40);
        QTest::newRow("decimal") << "1.5" << std::optional<qint64>(15);
        QTest::newRow("vacía") << "" << std::optional<qint64>();
        QTest::newRow("más") << "+7" << std::optional<qint64>(7);
        QTest::newRow("menos") << "-3" << std::optional<qint64>(3);
        QTest::newRow("signo y letras") << "-3abc0" << std::optional<qint64>(30);
        QTest::newRow("mayor que el máximo") << "1000" << std::optional<qint64>(100);
    }
    void guardarDuracion() {
        QFETCH(QString, duracion);
        QFETCH(std::optional<qint64>, minutos);
        auto store = storeDemo(prueba, hoy());
        QWidget ventana;
        Itinerario editor(*store, primera(*store), &ventana);
        mostrar(ventana);
        ElementoItinerario seccion = *item(*store, "i-6");
        seccion.padreID = QStringLiteral("i-1"); // a stray parent the save drops
        editor.editar(seccion, false);
        QPointer<FormElemento> f = editor.hoja();
        QVERIFY(!f->findChild<QComboBox*>("dentroDe"));
        QVERIFY(!f->findChild<QWidget*>("seccionArchivo"));
        QVERIFY(!f->findChild<QWidget*>("cantantes"));
        auto* titulo = f->findChild<CampoTexto*>("titulo");
        QCOMPARE(titulo->campo()->placeholderText(), QStringLiteral("p. ej. Alabanza"));
        QCOMPARE(f->findChild<QPushButton*>("borrar")->text(),
                 QStringLiteral("Borrar sección y su contenido"));
        titulo->campo()->selectAll();
        QTest::keyClicks(titulo->campo(), "  La Palabra \t");
        auto* campo = f->findChild<CampoNumero*>("duracion")->campo();
        campo->selectAll();
        QTest::keyClicks(campo, duracion);
        if (duracion.isEmpty()) QTest::keyClick(campo, Qt::Key_Backspace);
        QCOMPARE(campo->text(), minutos ? QString::number(*minutos) : QString());
        f->findChild<CampoLineas*>("notas")->setPlainText(" línea\n otra ");
        QTest::mouseClick(f->botonGuardar(), Qt::LeftButton);
        QTRY_VERIFY(!f);
        const ElementoItinerario e = *item(*store, "i-6");
        QCOMPARE(e.titulo, QStringLiteral("La Palabra"));
        QCOMPARE(e.duracionMin, minutos);
        QCOMPARE(e.padreID, std::nullopt);
        QCOMPARE(e.notas, QStringLiteral(" línea\n otra "));
    }

    // The delete question; "Quitar" removes the section with its items.
    void borrarConPregunta() {
        auto store = storeDemo(prueba, hoy());
        QWidget ventana;
        Itinerario editor(*store, primera(*store), &ventana);
        mostrar(ventana);
        editor.editar(*item(*store, "i-6"), false);
        QPointer<FormElemento> f = editor.hoja();
        QTest::mouseClick(f->findChild<QPushButton*>("borrar"), Qt::LeftButton);
        QMessageBox* pregunta = f->preguntaBorrar();
        QVERIFY(pregunta);
        QCOMPARE(pregunta->text(), QStringLiteral("¿Quitar del itinerario?"));
        QVERIFY(item(*store, "i-6"));
        QTest::mouseClick(pregunta->findChild<QPushButton*>("confirmarQuitar"), Qt::LeftButton);
        QTRY_VERIFY(!f);
        QVERIFY(!item(*store, "i-6") && !item(*store, "i-7") && !item(*store, "i-8"));
    }

    // "Dentro de" follows the date's sections while the form is open: gone with the last
    // section, back with a new one, listing it.
    void dentroDeSigueLasSecciones() {
        auto store = storeDemo(prueba, hoy());
        QWidget ventana;
        const Instancia domingo = primera(*store);
        Itinerario editor(*store, domingo, &ventana);
        mostrar(ventana);
        editor.agregar(Tipo::mensaje);
        QPointer<FormElemento> f = editor.hoja();
        QVERIFY(f);
        asentar();
        auto* dentro = f->findChild<QComboBox*>("dentroDe");
        QVERIFY(dentro);
        QVERIFY(dentro->isVisibleTo(f));
        for (const ElementoItinerario& e : itinerario(*store, domingo))
            if (e.tipo == Tipo::seccion) borrar(*store, e);
        asentar();
        QVERIFY(!dentro->isVisibleTo(f));
        ElementoItinerario nueva = nuevoElemento(*store, Tipo::seccion, domingo);
        nueva.titulo = QStringLiteral("Ofrenda");
        guardar(*store, nueva);
        asentar();
        QVERIFY(dentro->isVisibleTo(f));
        QCOMPARE(entradas(dentro), (QStringList{"Ninguna sección", "Ofrenda"}));
        f->reject();
        QTRY_VERIFY(!f);
    }

    // Out-of-list values stay as they are: an inactive person in charge, a gone section.
    void valoresFueraDeLista() {
        auto store = storeDemo(prueba, hoy());
        QWidget ventana;
        Itinerario editor(*store, primera(*store), &ventana);
        mostrar(ventana);
        ElementoItinerario e = *item(*store, "i-5");
        e.responsableID = QStringLiteral("alguien-que-se-fue");
        e.padreID = QStringLiteral("seccion-borrada");
        editor.editar(e, false);
        QPointer<FormElemento> f = editor.hoja();
        auto* responsable = f->findChild<QComboBox*>("responsable");
        auto* dentro = f->findChild<QComboBox*>("dentroDe");
        QCOMPARE(responsable->currentData().toString(), QStringLiteral("alguien-que-se-fue"));
        QCOMPARE(dentro->currentData().toString(), QStringLiteral("seccion-borrada"));
        QCOMPARE(entradas(dentro).mid(0, 3),
                 (QStringList{"Ninguna sección", "Alabanza y adoración", "La Palabra"}));
        QTest::mouseClick(f->botonGuardar(), Qt::LeftButton);
        QTRY_VERIFY(!f);
        QCOMPARE(item(*store, "i-5")->responsableID, std::optional<QString>("alguien-que-se-fue"));
        QCOMPARE(item(*store, "i-5")->padreID, std::optional<QString>("seccion-borrada"));
    }

    // The attached file's row: its symbol by the name (else the path), the name cut in the
    // middle so the extension stays, "Archivo" without a name.
    void filaDelArchivo() {
        auto store = storeDemo(prueba, hoy());
        SeccionArchivo seccion(*store, std::make_shared<SubidasFormulario>());
        ElementoItinerario e = *item(*store, "i-7");
        e.archivoNombre = QStringLiteral("Bosquejo completo de la predicación del domingo.pdf");
        seccion.setElemento(e);
        seccion.resize(420, 200);
        mostrar(seccion);
        seccion.resize(420, 200);
        asentar();
        auto* nombre = seccion.findChild<EtiquetaElidida*>("nombreArchivo");
        QVERIFY(nombre->elidida());
        QVERIFY(nombre->textoVisible().startsWith("Bosquejo"));
        QVERIFY(nombre->textoVisible().endsWith(".pdf"));
        QCOMPARE(seccion.findChild<QLabel*>("iconoArchivo")->property("simbolo").toString(),
                 QStringLiteral("doc.richtext"));
        e.archivoNombre.reset();
        e.archivoRuta = QStringLiteral("ig/itinerario/i-7-foto.png");
        seccion.setElemento(e);
        QCOMPARE(nombre->text(), QStringLiteral("Archivo"));
        QCOMPARE(seccion.findChild<QLabel*>("iconoArchivo")->property("simbolo").toString(),
                 QStringLiteral("photo"));
        QCOMPARE(seccion.findChild<BotonArchivo*>()->nombre(), QStringLiteral("Archivo"));
    }

    // In the demo an upload says there is no server and changes nothing.
    void subirEnDemo() {
        auto store = storeDemo(prueba, hoy());
        auto subidas = std::make_shared<SubidasFormulario>();
        SeccionArchivo seccion(*store, subidas);
        seccion.setElemento(*item(*store, "i-5"));
        seccion.alElegir(archivo(dir, "a.pdf", 10));
        QTRY_VERIFY(!seccion.subiendo());
        QCOMPARE(seccion.error(), std::optional<QString>("Sin servidor (modo demostración)."));
        QVERIFY(subidas->rutas.isEmpty());
        QVERIFY(seccion.findChild<QLabel*>("errorArchivo")->isVisibleTo(&seccion));
    }

    // Uploads on the gateway: one over the limit is refused with the store's message; two
    // uploads then a save keep the second, remove the first, and the item's old file goes only
    // once the save's write succeeded.
    void subirDosYGuardar() {
        auto v = vivo();
        Store& store = *v->store;
        QWidget ventana;
        Itinerario editor(store, primera(store), &ventana);
        mostrar(ventana);
        editor.editar(*item(store, "i-7"), false);
        QPointer<FormElemento> f = editor.hoja();
        auto* seccion = f->findChild<SeccionArchivo*>();
        QVERIFY(f->findChild<QWidget*>("filaArchivo")->isVisibleTo(f));

        seccion->alElegir(archivo(dir, "grande.pdf", limiteArchivo + 1));
        QTRY_VERIFY(!seccion->subiendo());
        QCOMPARE(seccion->error(), std::optional<QString>(
                                       "El archivo pesa más de 50 MB. Prueba con uno más ligero."));

        auto compuerta = std::make_shared<Compuerta>();
        v->falso->guionar("subirArchivo", G{.compuerta = compuerta});
        seccion->alElegir(archivo(dir, "uno.pdf", 10));
        QVERIFY(seccion->subiendo() && f->subiendo());
        QVERIFY(!f->puedeGuardar());
        QVERIFY(!f->findChild<QPushButton*>("quitarArchivo")->isEnabled());
        QVERIFY(!seccion->error());
        compuerta->abrir();
        QTRY_VERIFY(!seccion->subiendo());
        QVERIFY(f->puedeGuardar());
        seccion->alElegir(archivo(dir, "dos.mp3", 20));
        QTRY_VERIFY(!seccion->subiendo());
        const QString uno = QStringLiteral("ig-a/itinerario/i-7-uno.pdf");
        const QString dos = QStringLiteral("ig-a/itinerario/i-7-dos.mp3");
        QCOMPARE(f->subidas()->rutas, (QStringList{uno, dos}));
        QCOMPARE(f->elemento().archivoRuta, std::optional<QString>(dos));
        QCOMPARE(f->findChild<QLabel*>("nombreArchivo")->text(), QStringLiteral("dos.mp3"));
        QCOMPARE(f->findChild<QLabel*>("iconoArchivo")->property("simbolo").toString(),
                 QStringLiteral("waveform"));

        auto guardado = std::make_shared<Compuerta>();
        v->falso->guionar("guardarItinerario", G{.compuerta = guardado});
        QTest::mouseClick(f->botonGuardar(), Qt::LeftButton);
        QTRY_VERIFY(!f);
        QTRY_COMPARE(v->falso->llamadas("borrarArchivo"),
                     QStringList{"borrarArchivo(" + uno + ")"});
        // The old file stays until the write lands.
        girar(50);
        QCOMPARE(v->falso->llamadas("borrarArchivo").size(), 1);
        guardado->abrir();
        QTRY_COMPARE(v->falso->llamadas("borrarArchivo").size(), 2);
        QCOMPARE(v->falso->llamadas("borrarArchivo").last(),
                 QStringLiteral("borrarArchivo(demo/itinerario/bosquejo.pdf)"));
        QCOMPARE(item(store, "i-7")->archivoRuta, std::optional<QString>(dos));
    }

    // A failed save never leaves the item on a deleted file: the old one stays.
    void guardadoFallido() {
        auto v = vivo();
        Store& store = *v->store;
        QWidget ventana;
        Itinerario editor(store, primera(store), &ventana);
        mostrar(ventana);
        editor.editar(*item(store, "i-7"), false);
        QPointer<FormElemento> f = editor.hoja();
        QTest::mouseClick(f->findChild<QPushButton*>("quitarArchivo"), Qt::LeftButton);
        QVERIFY(!f->elemento().archivoRuta);
        QVERIFY(f->findChild<QPushButton*>("adjuntar")->isVisibleTo(f));
        v->falso->guionar("guardarItinerario", G{.error = ServidorFalso::fallo("No.")});
        QTest::mouseClick(f->botonGuardar(), Qt::LeftButton);
        QTRY_VERIFY(!f);
        recargado(*v);
        QCOMPARE(v->falso->llamadas("borrarArchivo"), QStringList());
        QCOMPARE(item(store, "i-7")->archivoRuta,
                 std::optional<QString>("demo/itinerario/bosquejo.pdf"));
    }

    // Cancelling removes this opening's uploads; so does the editor going away, exactly once;
    // an upload that ends after the form has gone removes its file then.
    void limpiezaAlIrse() {
        auto v = vivo();
        Store& store = *v->store;
        auto ventana = std::make_unique<QWidget>();
        auto* editor = new Itinerario(store, primera(store), ventana.get());
        mostrar(*ventana);

        editor->editar(*item(store, "i-5"), false);
        QPointer<FormElemento> f = editor->hoja();
        f->findChild<SeccionArchivo*>()->alElegir(archivo(dir, "cancelado.pdf", 5));
        QTRY_VERIFY(!f->subiendo());
        f->reject();
        QTRY_VERIFY(!f);
        QTRY_COMPARE(v->falso->llamadas("borrarArchivo"),
                     QStringList{"borrarArchivo(ig-a/itinerario/i-5-cancelado.pdf)"});
        QCOMPARE(item(store, "i-5")->archivoRuta, std::nullopt);

        // Destroyed with its editor (another page replaced it) while an upload runs.
        v->falso->limpiarRegistro();
        editor->editar(*item(store, "i-5"), false);
        f = editor->hoja();
        f->findChild<SeccionArchivo*>()->alElegir(archivo(dir, "listo.pdf", 5));
        QTRY_VERIFY(!f->subiendo());
        auto compuerta = std::make_shared<Compuerta>();
        v->falso->guionar("subirArchivo", G{.compuerta = compuerta});
        f->findChild<SeccionArchivo*>()->alElegir(archivo(dir, "tarde.pdf", 5));
        const std::shared_ptr<SubidasFormulario> subidas = f->subidas();
        ventana.reset();
        QVERIFY(!f);
        QVERIFY(subidas->cerrado);
        QTRY_COMPARE(v->falso->llamadas("borrarArchivo"),
                     QStringList{"borrarArchivo(ig-a/itinerario/i-5-listo.pdf)"});
        compuerta->abrir();
        QTRY_COMPARE(v->falso->llamadas("borrarArchivo").size(), 2);
        QCOMPARE(v->falso->llamadas("borrarArchivo").last(),
                 QStringLiteral("borrarArchivo(ig-a/itinerario/i-5-tarde.pdf)"));
        girar(100);
        QCOMPARE(v->falso->llamadas("borrarArchivo").size(), 2);
        QCOMPARE(item(store, "i-5")->archivoRuta, std::nullopt);
    }

    void iconos_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("simbolo");
        QTest::newRow("pdf") << "Bosquejo.PDF"
                             << "doc.richtext";
        QTest::newRow("jpeg") << "foto.jpg"
                              << "photo";
        QTest::newRow("mp3") << "voz.mp3"
                             << "waveform";
        QTest::newRow("mov") << "video.mov"
                             << "film";
        QTest::newRow("docx") << "carta.docx"
                              << "doc";
        QTest::newRow("sin extensión") << "LEEME"
                                       << "doc";
        QTest::newRow("desconocida") << "x.xyz"
                                     << "doc";
        QTest::newRow("ruta") << "ig/itinerario/i-1-canto.m4a"
                              << "waveform";
        QTest::newRow("punto en la carpeta") << "ig.pdf/archivo"
                                             << "doc";
    }
    void iconos() {
        QFETCH(QString, nombre);
        QFETCH(QString, simbolo);
        QCOMPARE(IconoArchivo::de(nombre), simbolo);
    }

    // A press asks for a fresh link each time and opens it; a failure becomes the store's
    // error; the demo opens nothing.
    void abrirArchivo() {
        QList<QUrl> abiertas;
        BotonArchivo::setAbridor([&](const QUrl& url) { abiertas.append(url); });
        auto v = vivo();
        BotonArchivo boton(*v->store, "ig-a/itinerario/x.pdf", "Partitura & voz.pdf", false);
        QCOMPARE(boton.toolTip().contains("Partitura &amp; voz.pdf"), true);
        mostrar(boton);
        QTest::mouseClick(&boton, Qt::LeftButton);
        QVERIFY(boton.abriendo());
        QTest::mouseClick(&boton, Qt::LeftButton);
        QTRY_COMPARE(abiertas.size(), 2);
        QTRY_VERIFY(!boton.abriendo());
        QVERIFY(abiertas[0] != abiertas[1]);
        QCOMPARE(abiertas[0].scheme(), QStringLiteral("https"));

        v->falso->guionar("enlaceArchivo", G{.error = ServidorFalso::fallo("No.")});
        QTest::mouseClick(&boton, Qt::LeftButton);
        QTRY_VERIFY(!boton.abriendo());
        QCOMPARE(v->store->error(), std::optional<QString>("No se pudo abrir el archivo."));
        QCOMPARE(abiertas.size(), 2);

        // Only web addresses leave the application.
        v->falso->guionar("enlaceArchivo", G{.valor = QUrl("file:///etc/passwd")});
        QTest::mouseClick(&boton, Qt::LeftButton);
        QTRY_VERIFY(!boton.abriendo());
        QCOMPARE(abiertas.size(), 2);

        auto demo = storeDemo(prueba, hoy());
        BotonArchivo enDemo(*demo, "demo/itinerario/bosquejo.pdf", "Bosquejo", true);
        QTest::mouseClick(&enDemo, Qt::LeftButton);
        QTRY_VERIFY(!enDemo.abriendo());
        QCOMPARE(abiertas.size(), 2);
        QCOMPARE(demo->error(), std::nullopt);
    }
    // Without a browser the press is not lost in silence: the application's error alert says
    // so, whether no launcher exists or the one there fails; a browser that opens says nothing.
    void abrirArchivoSinNavegador_data() { escritoriosParaAbrir(); }
    void abrirArchivoSinNavegador() {
        QFETCH(QStringList, programas);
        QFETCH(int, salida);
        QFETCH(bool, falla);
        auto v = vivo();
        BotonArchivo boton(*v->store, "ig-a/itinerario/x.pdf", "Partitura.pdf", false);
        mostrar(boton);
        ProgramasFalsos sistema(programas, salida);
        QTest::mouseClick(&boton, Qt::LeftButton);
        QTRY_VERIFY(!boton.abriendo());
        if (!programas.isEmpty()) QTRY_COMPARE_WITH_TIMEOUT(sistema.argumentos().size(), 1, 30000);
        if (falla)
            QTRY_COMPARE_WITH_TIMEOUT(
                v->store->error(), std::optional<QString>(Lanzador::mensajeSinNavegador()), 30000);
        QTest::qWait(200);
        if (!falla) QCOMPARE(v->store->error(), std::nullopt);
    }
};

QTEST_MAIN(PruebaFormElemento)
#include "tst_form_elemento.moc"
