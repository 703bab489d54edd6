// Every sheet, form and page over a church whose team, role, person, event, song and place names
// are 100 characters long: each name wraps or elides inside the sheet or page, nothing is pushed
// off its side or squeezed, no page scrolls sideways, and a sheet's title elides between its
// buttons with the whole title as its tooltip.

#include "EntornoPrueba.h"
#include "Pantallas.h"

#include "MusicStore/Anuncios.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Itinerario.h"
#include "MusicStore/Personas.h"
#include "MusicStore/Store.h"
#include "MusicUI/asignaciones/HojaAsignarRol.h"
#include "MusicUI/asignaciones/HojaAutoAsignar.h"
#include "MusicUI/calendario/CeldaDia.h"
#include "MusicUI/calendario/VistaCalendario.h"
#include "MusicUI/canciones/FormCancion.h"
#include "MusicUI/canciones/HojaCancion.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/equipos/DetalleEquipo.h"
#include "MusicUI/equipos/FormEquipo.h"
#include "MusicUI/equipos/FormRol.h"
#include "MusicUI/equipos/HojasIntegrantes.h"
#include "MusicUI/equipos/ListaEquipos.h"
#include "MusicUI/eventos/DetalleEvento.h"
#include "MusicUI/eventos/FormEvento.h"
#include "MusicUI/inicio/Anuncios.h"
#include "MusicUI/inicio/Inicio.h"
#include "MusicUI/itinerario/FormElemento.h"
#include "MusicUI/personas/DetallePersona.h"
#include "MusicUI/personas/FormPersona.h"
#include "MusicUI/personas/HojaLiga.h"
#include "MusicUI/personas/ListaPersonas.h"
#include "MusicUI/personas/RegistroCorreos.h"

#include <QComboBox>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace {

const QDateTime kHoy(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);

const QString kEquipo = QStringLiteral("Alabanza y Adoración del Ministerio de Música de la "
                                       "Iglesia Nueva Esperanza de la Ciudad de Monterrey");
const QString kRol = QStringLiteral("Coordinación de voces, coros y armonías para el servicio "
                                    "dominical de la mañana y la tarde especial");
const QString kPersona = QStringLiteral("María Guadalupe de los Ángeles Fernández de la Garza "
                                        "Villarreal Hinojosa de Santa Catarina N. L.");
const QString kEvento = QStringLiteral("Servicio especial de acción de gracias por el aniversario "
                                       "número veinticinco de nuestra iglesia local");
const QString kCancion = QStringLiteral("Grande es tu fidelidad, oh Dios eterno, tu misericordia "
                                        "nunca falla y tu amor permanece por siempre");
const QString kLugar = QStringLiteral("Auditorio principal del centro de convenciones, sala de "
                                      "conferencias número tres de la planta alta");

// A name without a space to wrap at.
const QString kPalabra = QStringLiteral("Coordinacióndevocescorosyarmoníasparaelservicio"
                                        "dominicaldelamañanaylatardeespecialdelaiglesialocal");

// The demo church with its first team, role, members (the ones who lead the order of service
// too), event, song and place renamed to the long names, a second role of that team too, and a
// third role and another member named with one long word.
DatosIglesia iglesiaLarga(const EntornoPrueba& entorno) {
    DatosIglesia d = iglesiaDemo(entorno, kHoy);
    d.equipos[0].nombre = kEquipo;
    d.equipos[0].descripcion = kEquipo;
    d.equipos[1].nombre = kPalabra;
    d.roles[0].nombre = kRol;
    d.roles[1].nombre = kRol + QStringLiteral(" 2");
    d.roles[2].nombre = kPalabra;
    for (Miembro& m : d.miembros)
        if (m.id == QLatin1String("m-lucia") || m.id == QLatin1String("m-paola") ||
            m.id == QLatin1String("m-daniel"))
            m.nombre = kPersona;
        else if (m.id == QLatin1String("m-marcos"))
            m.nombre = kPalabra;
    for (Evento& e : d.eventos) {
        e.titulo = e.id == QLatin1String("ev-ensayo") ? kPalabra : kEvento;
        e.lugar = kLugar;
    }
    for (Cancion& c : d.canciones) {
        c.titulo = kCancion;
        c.artista = kPersona;
    }
    d.canciones.last().titulo = kPalabra;
    d.generos.append(kCancion);
    for (ElementoItinerario& i : d.itinerario)
        if (!i.titulo.isEmpty()) i.titulo = kCancion;
    return d;
}

Instancia domingo(const Store& s) {
    const Evento e = *evento(s, QStringLiteral("ev-domingo"));
    return Instancia(e, e.inicio);
}

// Builds the sheet named `hoja` over the store, as its screen opens it.
QDialog* abrir(const QString& hoja, Store& s, QWidget* ventana) {
    const Equipo equipo = s.datos().equipos.first();
    const Miembro persona = *s.datos().miembro(QStringLiteral("m-lucia"));
    if (hoja == QLatin1String("nuevoEvento"))
        return new FormEvento(s, eventoNuevo(s), true, std::nullopt, {}, ventana);
    if (hoja == QLatin1String("editarFecha"))
        return new FormEvento(s, *evento(s, QStringLiteral("ev-domingo")), false, domingo(s), {},
                              ventana);
    if (hoja == QLatin1String("equipo")) return new FormEquipo(s, equipo, false, ventana);
    if (hoja == QLatin1String("nuevoRol"))
        return new FormRol(s, rolNuevo(s, equipo.id), true, ventana);
    if (hoja == QLatin1String("rol"))
        return new FormRol(s, s.datos().roles.first(), false, ventana);
    if (hoja == QLatin1String("agregarIntegrantes"))
        return new HojaAgregarIntegrantes(s, equipo, ventana);
    if (hoja == QLatin1String("integrante")) return new HojaIntegrante(s, persona, equipo, ventana);
    if (hoja == QLatin1String("persona")) return new FormPersona(s, persona, false, ventana);
    if (hoja == QLatin1String("nuevaPersona"))
        return new FormPersona(s, personaNueva(s), true, ventana);
    if (hoja == QLatin1String("cancion"))
        return new FormCancion(s, s.datos().canciones.first(), false, {}, ventana);
    if (hoja == QLatin1String("anuncio"))
        return new FormAnuncio(s, anuncioNuevo(s, equipo.id), true, ventana);
    if (hoja == QLatin1String("elemento")) {
        ElementoItinerario el = s.datos().itinerario.at(1); // a song inside the first section
        return new FormElemento(s, el, false, domingo(s), ventana);
    }
    if (hoja == QLatin1String("nuevaCancionDelOrden"))
        return new FormElemento(s, nuevoElemento(s, ElementoItinerario::Tipo::cancion, domingo(s)),
                                true, domingo(s), ventana);
    if (hoja == QLatin1String("asignarRol"))
        return new HojaAsignarRol(s, domingo(s), s.datos().roles.first(), ventana);
    if (hoja == QLatin1String("liga")) return new HojaLiga(s, ventana);
    if (hoja == QLatin1String("correos")) return new RegistroCorreos(s, ventana);
    if (hoja == QLatin1String("autoAsignar"))
        return new HojaAutoAsignar(s, {domingo(s)}, {}, ventana);
    return nullptr;
}

const QStringList kHojas{QStringLiteral("nuevoEvento"),
                         QStringLiteral("editarFecha"),
                         QStringLiteral("equipo"),
                         QStringLiteral("nuevoRol"),
                         QStringLiteral("rol"),
                         QStringLiteral("agregarIntegrantes"),
                         QStringLiteral("integrante"),
                         QStringLiteral("persona"),
                         QStringLiteral("nuevaPersona"),
                         QStringLiteral("cancion"),
                         QStringLiteral("anuncio"),
                         QStringLiteral("elemento"),
                         QStringLiteral("nuevaCancionDelOrden"),
                         QStringLiteral("asignarRol"),
                         QStringLiteral("autoAsignar"),
                         QStringLiteral("liga"),
                         QStringLiteral("correos")};

// Builds the page named `pagina` over the store, as the window shows it.
Pagina* pagina(const QString& nombre, Store& s) {
    if (nombre == QLatin1String("itinerario") || nombre == QLatin1String("equipo")) {
        auto* d = new DetalleEvento(s, domingo(s));
        d->setPestana(nombre == QLatin1String("equipo") ? 1 : 0);
        return d;
    }
    // The rehearsal, where the signed-in member fills the role named with one long word.
    if (nombre == QLatin1String("ensayo")) {
        const Evento e = *evento(s, QStringLiteral("ev-ensayo"));
        return new DetalleEvento(s, Instancia(e, e.inicio));
    }
    if (nombre == QLatin1String("persona")) return new DetallePersona(s, QStringLiteral("m-lucia"));
    if (nombre == QLatin1String("calendario")) return new VistaCalendario(s);
    if (nombre == QLatin1String("detalleEquipo"))
        return new DetalleEquipo(s, s.datos().equipos.first().id);
    // The team and the member named with one long word.
    if (nombre == QLatin1String("equipoPalabra"))
        return new DetalleEquipo(s, s.datos().equipos.at(1).id);
    if (nombre == QLatin1String("cancionPalabra"))
        return new HojaCancion(s, s.datos().canciones.last(), std::nullopt);
    if (nombre == QLatin1String("personaPalabra"))
        return new DetallePersona(s, QStringLiteral("m-marcos"));
    if (nombre == QLatin1String("equipos")) return new ListaEquipos(s);
    if (nombre == QLatin1String("personas")) return new ListaPersonas(s);
    if (nombre == QLatin1String("inicio")) return new VistaInicio(s);
    return nullptr;
}

} // namespace

class PruebaNombresLargos : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("es_MX"))); }

    // At its narrowest and at a common width, with the larger system font too: every field,
    // switch and mark stays inside the sheet, whole, and every name label shows all of its text.
    void nadaFueraDeLaHoja_data() {
        QTest::addColumn<QString>("hoja");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("puntos");
        for (const QString& hoja : kHojas)
            for (const int ancho : {0, 700})
                for (const int puntos : {0, 12})
                    QTest::addRow("%s %d px %d pt", qPrintable(hoja), ancho, puntos)
                        << hoja << ancho << puntos;
    }
    void nadaFueraDeLaHoja() {
        QFETCH(QString, hoja);
        QFETCH(int, ancho);
        QFETCH(int, puntos);
        const LetraDePuntos letra(puntos);
        auto store = storeDemo(prueba, kHoy, iglesiaLarga(prueba));
        QWidget ventana;
        mostrar(ventana);
        QPointer<QDialog> h = abrir(hoja, *store, &ventana);
        QVERIFY(h);
        h->open();
        QVERIFY(QTest::qWaitForWindowExposed(h));
        asentar();
        // A new person's team shows its roles once chosen.
        if (hoja == QLatin1String("nuevaPersona")) {
            QTest::mouseClick(h->findChild<FilaEleccion*>(QStringLiteral("equipo-e-alabanza")),
                              Qt::LeftButton);
            asentar();
            QVERIFY(h->findChild<FilaEleccion*>(QStringLiteral("rol-r-voz"))->isVisibleTo(h));
        }
        // Tall enough that nothing scrolls up or down: what is outside is off to a side.
        h->resize(std::max(ancho, h->minimumWidth()), 4000);
        asentarConListas();
        QCOMPARE(h->width(), std::max(ancho, h->minimumWidth()));
        const QStringList fallos = noCaben(h);
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral("\n"))));
        h->close();
        asentar();
    }

    // The pages at the width a 980 px and a 1600 px window give them, with the larger system
    // font too: nothing scrolls sideways or reaches out, every name keeps a readable share of
    // its row (wrapped over a column of a few letters, or cut to a bare "…", it does not).
    void nadaFueraDeLaPagina_data() {
        QTest::addColumn<QString>("pagina");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("puntos");
        for (const char* p :
             {"equipo", "itinerario", "ensayo", "persona", "calendario", "detalleEquipo",
              "equipoPalabra", "personaPalabra", "cancionPalabra", "equipos", "personas", "inicio"})
            for (const int ancho : {560, 760, 1300})
                for (const int puntos : {0, 12})
                    QTest::addRow("%s %d px %d pt", p, ancho, puntos) << p << ancho << puntos;
    }
    void nadaFueraDeLaPagina() {
        QFETCH(QString, pagina);
        QFETCH(int, ancho);
        QFETCH(int, puntos);
        const LetraDePuntos letra(puntos);
        auto store = storeDemo(prueba, kHoy, iglesiaLarga(prueba));
        std::unique_ptr<Pagina> p(::pagina(pagina, *store));
        QVERIFY(p);
        // Tall enough that nothing scrolls up or down: what is outside is off to a side.
        p->resize(ancho, 5000);
        p->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        asentarConListas();
        QCOMPARE(p->width(), ancho);
        const QStringList fallos = noCaben(p.get());
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral("\n"))));
        // The long names are there to be measured.
        if (pagina != QLatin1String("calendario") && pagina != QLatin1String("equipos") &&
            pagina != QLatin1String("ensayo") && pagina != QLatin1String("equipoPalabra") &&
            pagina != QLatin1String("personaPalabra") &&
            pagina != QLatin1String("cancionPalabra")) {
            bool largo = false;
            for (auto* e : p->findChildren<QLabel*>())
                largo = largo || (e->isVisibleTo(p.get()) && e->text().contains(kPersona));
            QVERIFY(largo);
        }
    }

    // A calendar entry keeps the larger share for its title: its time gives way where both
    // would not fit (the entry's tooltip tells it), so the title shows more than a few letters.
    void calendarioDaElLugarAlTitulo_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("puntos");
        for (const int ancho : {420, 560, 760, 1300})
            for (const int puntos : {0, 12})
                QTest::addRow("%d px %d pt", ancho, puntos) << ancho << puntos;
    }
    void calendarioDaElLugarAlTitulo() {
        QFETCH(int, ancho);
        QFETCH(int, puntos);
        const LetraDePuntos letra(puntos);
        auto store = storeDemo(prueba, kHoy, iglesiaLarga(prueba));
        VistaCalendario v(*store);
        v.resize(ancho, 900);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        asentar();
        const CuadriculaMes* cuadricula = v.cuadricula();
        int entradas = 0;
        for (int i = 0; i < cuadricula->celdas().size(); ++i)
            for (int k = 0; k < cuadricula->celdas().at(i).instancias.size(); ++k) {
                if (cuadricula->entradaEn(i, k).isEmpty()) continue;
                const CeldaDia::Renglon r = cuadricula->renglonEn(i, k);
                ++entradas;
                QVERIFY2(r.zonaTitulo.width() > r.zonaHora.width(),
                         qPrintable(QStringLiteral("«%1» %2 px, la hora %3 px")
                                        .arg(r.titulo)
                                        .arg(r.zonaTitulo.width())
                                        .arg(r.zonaHora.width())));
                // Where there is room, the time is shown.
                if (ancho >= 1300) QVERIFY(!r.hora.isEmpty());
            }
        QVERIFY(entradas > 0);
    }

    // A title longer than its bar is cut with "…" between the buttons and shows whole as the
    // tooltip; the buttons keep their whole text.
    void tituloElidido_data() {
        QTest::addColumn<QString>("hoja");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("agregar integrantes") << "agregarIntegrantes"
                                             << "Agregar a " + kEquipo;
        QTest::newRow("integrante") << "integrante" << kPersona;
        QTest::newRow("asignar rol") << "asignarRol" << kRol + " · " + kEquipo;
    }
    void tituloElidido() {
        QFETCH(QString, hoja);
        QFETCH(QString, titulo);
        auto store = storeDemo(prueba, kHoy, iglesiaLarga(prueba));
        QWidget ventana;
        mostrar(ventana);
        QPointer<QDialog> h = abrir(hoja, *store, &ventana);
        h->open();
        QVERIFY(QTest::qWaitForWindowExposed(h));
        h->resize(h->minimumWidth(), 700);
        asentar();
        EtiquetaElidida* encontrado = nullptr;
        for (auto* e : h->findChildren<EtiquetaElidida*>())
            if (e->text() == titulo) encontrado = e;
        QVERIFY2(encontrado, "el título no se recorta");
        QVERIFY(encontrado->elidida());
        QCOMPARE(encontrado->toolTip(), textoAyuda(titulo));
        const QRect lugar(encontrado->mapTo(h, QPoint(0, 0)), encontrado->size());
        for (auto* b : h->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(h)) continue;
            const QRect boton(b->mapTo(h, QPoint(0, 0)), b->size());
            QVERIFY2(!lugar.intersects(boton), qPrintable(b->text()));
            QVERIFY2(b->width() >= b->minimumSizeHint().width(), qPrintable(b->text()));
        }
        h->close();
        asentar();
    }

    // A choice list showing a long name is cut with "…" and tells the whole name in its tooltip.
    void listaElidida() {
        auto store = storeDemo(prueba, kHoy, iglesiaLarga(prueba));
        QWidget ventana;
        mostrar(ventana);
        QPointer<QDialog> h = abrir(QStringLiteral("anuncio"), *store, &ventana);
        h->open();
        QVERIFY(QTest::qWaitForWindowExposed(h));
        h->resize(h->minimumWidth(), 700);
        asentar();
        QComboBox* para = nullptr;
        for (auto* lista : h->findChildren<QComboBox*>())
            if (lista->currentText() == kEquipo) para = lista;
        QVERIFY(para);
        QVERIFY(para->width() < para->sizeHint().width());
        QCOMPARE(para->toolTip(), textoAyuda(kEquipo));
        h->close();
        asentar();
    }

    // A team's first role has no other role to combine with: the section keeps its header and
    // footer, without an empty card under the header.
    void primerRolSinTarjetaVacia() {
        auto store = storeDemo(prueba, kHoy, iglesiaLarga(prueba));
        QWidget ventana;
        mostrar(ventana);
        QPointer<FormRol> h =
            new FormRol(*store, rolNuevo(*store, QStringLiteral("e-bienvenida")), true, &ventana);
        h->open();
        QVERIFY(QTest::qWaitForWindowExposed(h));
        asentar();
        QVERIFY(h->combinaciones().isEmpty());
        SeccionFormulario* combinar = nullptr;
        for (auto* s : h->findChildren<SeccionFormulario*>()) {
            if (!s->isVisibleTo(h)) continue;
            if (s->encabezado()->text() == QStringLiteral("SE PUEDE COMBINAR CON")) combinar = s;
            for (auto* caja : s->findChildren<Redondeado*>())
                if (caja->isVisibleTo(h))
                    QVERIFY2(caja->layout() && caja->layout()->count() > 0, "una tarjeta vacía");
        }
        QVERIFY2(combinar, "sin la sección de combinaciones");
        QVERIFY(combinar->encabezado()->isVisibleTo(h));
        QVERIFY(combinar->pie()->isVisibleTo(h));
        QVERIFY(combinar->pie()->text().startsWith(QStringLiteral("Roles de este equipo")));
        // With another role, the section is there.
        QPointer<FormRol> otro =
            new FormRol(*store, rolNuevo(*store, QStringLiteral("e-produccion")), true, &ventana);
        QCOMPARE(otro->combinaciones().size(), 2);
        delete otro;
        h->close();
        asentar();
    }
};

QTEST_MAIN(PruebaNombresLargos)
#include "tst_nombres_largos.moc"
