/*
 * Tests how a set of record types compare, hash, construct and derive values, using one shared
 * table of single-field changes plus tests with hand-picked data. Builder functions make a
 * filled-in base for most record types, and construirTabla pairs the bases with small changes
 * stored as closures. The table is built once, on first use, and read by two tests: one runs it
 * row by row through an index, the other counts which fields it covers. The remaining tests check
 * canonical text equality, constructor order and defaults, initials, enum parsing, role
 * combination, assignment notices and member lookup. They build their own local records, so no
 * test depends on what another left behind.
 */
#include "MusicCore/DatosIglesia.h"
#include "MusicCore/Escenario.h"

#include <QSet>
#include <QTest>

#include <functional>

namespace {

// One fixed UTC instant for the date fields, so results depend on neither the clock nor the time
// zone of the machine. The builders derive other dates from it, for example an end at 19:00 by
// adding 7200 seconds.
const QDateTime kMomento = QDateTime(QDate(2025, 3, 2), QTime(17, 0), Qt::UTC);

// One changed field of one record: after the change the copy must differ from the base.
struct CambioDeCampo {
    QString registro;
    // The first word must be the field's name; anything after a space is a note on the case.
    // laTablaCubreCadaCampo cuts at that space, so "perfilID vacio" and "perfilID ausente" count
    // as one field.
    QString campo;
    // True when the changed copy is unequal to the base under both operators, == and !=, so the
    // two cannot drift apart unnoticed.
    std::function<bool()> distinto;
    // True when an untouched copy equals the base and hashes alike under the same seed. It guards
    // the other check: an == that was false for everything would pass distinto on its own.
    std::function<bool()> copiaIgualYMismoHash;
};

// Turns a list of named changes for one record type into rows of the common table. The closures
// hide the type R behind plain bool functions, which is what lets rows for Iglesia, Cancion and
// the rest share one QList.
template <typename R>
void agregar(QList<CambioDeCampo>& tabla, const QString& registro, const R& base,
             const QList<std::pair<QString, std::function<void(R&)>>>& cambios) {
    for (const auto& cambio : cambios) {
        // Plain copies: the lambdas run long after this loop.
        const std::function<void(R&)> cambiar = cambio.second;
        // Capturing with [=] copies the object that base refers to, not the reference, so a row
        // stays valid after the temporary passed as base is gone.
        tabla.append({registro, cambio.first,
                      [=] {
                          // The change works on a fresh copy for each call, so the stored base
                          // stays as it was and a row can be evaluated again with the same result.
                          R copia = base;
                          cambiar(copia);
                          return !(copia == base) && copia != base;
                      },
                      [=] {
                          // A hash of a changed copy is not compared anywhere in the row, since
                          // unequal records may collide. Equal records must share a hash, and that
                          // is the half that can be tested.
                          const R copia = base;
                          return copia == base && qHash(copia, 11) == qHash(base, 11);
                      }});
    }
}

// Sets cambios and horasAntes away from their defaults of true and 24. The other flags stay as
// Avisos() leaves them, and the table's changes rely on that.
Avisos avisosBase() {
    Avisos a;
    a.cambios = false;
    a.horasAntes = 12;
    return a;
}

// Fills the optional and list fields as well, because a change such as reset() or a swap shows a
// difference only when there was something to remove or reorder.
Miembro miembroBase() {
    Miembro m(QStringLiteral("m-1"), QStringLiteral("ig-1"), QStringLiteral("Rosa D\u00EDaz"),
              QStringLiteral("rosa@demo.example"), RolApp::lider);
    m.perfilID = QStringLiteral("p-1");
    m.telefono = QStringLiteral("555");
    m.bio = QStringLiteral("bajista");
    m.estado = Miembro::Estado::inactivo;
    // Two different dates, so that swapping them gives a different list. With equal entries, or
    // just one, the order row for this field could not work.
    m.fechasBloqueadas = {kMomento, kMomento.addDays(3)};
    m.fotoRuta = QStringLiteral("fotos/m-1.jpg");
    m.avisos = avisosBase();
    m.solicitudMotivo = QStringLiteral("quiero servir");
    m.solicitudEquipos = {QStringLiteral("e-1"), QStringLiteral("e-2")};
    return m;
}

// A weekly event from 17:00 to 19:00 UTC, repeated for 60 days after its start, with the optional
// fields set so that the table can clear them.
Evento eventoBase() {
    Evento e(QStringLiteral("ev-1"), QStringLiteral("ig-1"), QStringLiteral("Culto"),
             Evento::Tipo::ensayo, kMomento, kMomento.addSecs(7200), QStringLiteral("Sal\u00F3n"),
             Evento::Estado::publicado, Repeticion::semanal,
             {QStringLiteral("e-1"), QStringLiteral("e-2")});
    e.descripcion = QStringLiteral("serie");
    e.repetirHasta = kMomento.addDays(60);
    e.padreID = QStringLiteral("ev-0");
    // This is a set: the two dates have no order, which is why its row in the table inserts a
    // third date instead of swapping two.
    e.fechasOmitidas = {QStringLiteral("2025-03-09"), QStringLiteral("2025-03-16")};
    return e;
}

// Passes the constructor's arguments first and then sets the four fields the constructor does not
// take. constructoresEnElOrdenDeSusParametros repeats the same arguments and compares with this
// result, so a change here must be made there too.
ElementoItinerario elementoBase() {
    ElementoItinerario e(QStringLiteral("i-1"), QStringLiteral("ev-1"), 2.5,
                         ElementoItinerario::Tipo::cancion, QStringLiteral("Entrada"),
                         QStringLiteral("i-0"), QStringLiteral("c-1"), QStringLiteral("D"), 5,
                         {QStringLiteral("m-1"), QStringLiteral("m-2")}, QStringLiteral("m-3"));
    e.fechaInstancia = kMomento;
    e.notas = QStringLiteral("suave");
    e.archivoNombre = QStringLiteral("hoja.pdf");
    e.archivoRuta = QStringLiteral("demo/hoja.pdf");
    return e;
}

// The stored signature "e-1|r-1" is the team and role joined by a bar, the form that firma() gives
// for these same ids. The notice time is one minute before kMomento.
Asignacion asignacionBase() {
    Asignacion a(QStringLiteral("a-1"), QStringLiteral("ev-1"), QStringLiteral("m-1"),
                 QStringLiteral("e-1"), QStringLiteral("r-1"), Asignacion::Estado::confirmado);
    a.fechaInstancia = kMomento;
    a.notas = QStringLiteral("llegar temprano");
    a.firmaNotificada = QStringLiteral("e-1|r-1");
    a.notificadaEn = kMomento.addSecs(-60);
    return a;
}

// The two tags differ so that their order can be tested, and compas is 6/8 because a new song
// starts at 4/4.
Cancion cancionBase() {
    Cancion c(QStringLiteral("c-1"), QStringLiteral("ig-1"), QStringLiteral("Alba"),
              QStringLiteral("Coro"), QStringLiteral("D"), 72, QStringLiteral("Himno"),
              QStringLiteral("D  G\nLuz"), {QStringLiteral("lenta"), QStringLiteral("paz")});
    c.compas = QStringLiteral("6/8");
    c.spotifyURL = QStringLiteral("https://musica.example/1");
    c.youtubeURL = QStringLiteral("https://video.example/1");
    c.notas = QStringLiteral("capo 2");
    return c;
}

Anuncio anuncioBase() {
    Anuncio a(QStringLiteral("an-1"), QStringLiteral("Ensayo"), QStringLiteral("S\u00E1bado"),
              QStringLiteral("m-1"), true, kMomento);
    a.audiencia = Anuncio::Audiencia::equipo;
    a.equipoID = QStringLiteral("e-1");
    a.eventoID = QStringLiteral("ev-1");
    a.avisar = false;
    return a;
}

// activo and orden start as true and 0, so both get other values here. The whole number 3 leaves
// room for the table's change to 3.5.
Equipo equipoBase() {
    Equipo e(QStringLiteral("e-1"), QStringLiteral("ig-1"), QStringLiteral("Alabanza"),
             QStringLiteral("#FF9500"), QStringLiteral("music.mic"), QStringLiteral("voces"));
    e.activo = false;
    e.orden = 3;
    return e;
}

// Sets a limit of 2 and two different combinable ids, so the limit can be cleared and the ids
// swapped. The color differs from the default one.
RolEquipo rolBase() {
    RolEquipo r(QStringLiteral("r-1"), QStringLiteral("e-1"), QStringLiteral("Voz"), 2);
    r.color = QStringLiteral("#AF52DE");
    r.combinables = {QStringLiteral("r-2"), QStringLiteral("r-3")};
    return r;
}

// Gives the time zone, request code and mail switch values other than those a new Iglesia starts
// with, so the base is not just a default record.
Iglesia iglesiaBase() {
    Iglesia i(QStringLiteral("ig-1"), QStringLiteral("Casa"));
    i.zonaHoraria = QStringLiteral("America/New_York");
    i.codigoSolicitud = QStringLiteral("ABC123");
    i.correosActivos = true;
    return i;
}

// The same type as the last parameter of agregar, named so that the braced lists below can be
// written as typed temporaries.
template <typename R> using Cambios = QList<std::pair<QString, std::function<void(R&)>>>;

// Builds the rows in a fixed order, one agregar call per record type. A new field needs a row
// whose change yields a value different from the base; setting a value the base already holds
// would make that row fail. The base therefore has to be read together with the change.
QList<CambioDeCampo> construirTabla() {
    QList<CambioDeCampo> t;
    // Static: the changes that use it run after this function has returned.
    static const QString otro = QStringLiteral("otro");
    agregar<Iglesia>(t, "Iglesia", iglesiaBase(),
                     Cambios<Iglesia>{
                         {"id", [&](Iglesia& r) { r.id = otro; }},
                         {"nombre", [&](Iglesia& r) { r.nombre = otro; }},
                         {"zonaHoraria", [&](Iglesia& r) { r.zonaHoraria = otro; }},
                         {"codigoSolicitud", [&](Iglesia& r) { r.codigoSolicitud = otro; }},
                         {"correosActivos", [](Iglesia& r) { r.correosActivos = false; }},
                     });
    // Apart from cambios and horasAntes, the changes switch a flag to false, which makes a
    // difference only because these flags start as true. cambios goes the other way, since
    // avisosBase already turned it off, and horasAntes moves from 12 to 13.
    agregar<Avisos>(t, "Avisos", avisosBase(),
                    Cambios<Avisos>{
                        {"correo", [](Avisos& r) { r.correo = false; }},
                        {"asignaciones", [](Avisos& r) { r.asignaciones = false; }},
                        {"cambios", [](Avisos& r) { r.cambios = true; }},
                        {"recordatorios", [](Avisos& r) { r.recordatorios = false; }},
                        {"anuncios", [](Avisos& r) { r.anuncios = false; }},
                        {"horasAntes", [](Avisos& r) { r.horasAntes = 13; }},
                        {"push", [](Avisos& r) { r.push = false; }},
                        {"pushAsignaciones", [](Avisos& r) { r.pushAsignaciones = false; }},
                        {"pushRecordatorios", [](Avisos& r) { r.pushRecordatorios = false; }},
                        {"pushAnuncios", [](Avisos& r) { r.pushAnuncios = false; }},
                    });
    // perfilID gets two rows because it can differ in two ways: present but empty, and absent.
    // Both are compared with the base value "p-1". The avisos row alters a single flag inside the
    // nested record, so the comparison of Miembro has to reach into Avisos rather than skip it.
    agregar<Miembro>(
        t, "Miembro", miembroBase(),
        Cambios<Miembro>{
            {"id", [&](Miembro& r) { r.id = otro; }},
            {"iglesiaID", [&](Miembro& r) { r.iglesiaID = otro; }},
            {"perfilID vacio", [](Miembro& r) { r.perfilID = QString(); }},
            {"perfilID ausente", [](Miembro& r) { r.perfilID.reset(); }},
            {"nombre", [&](Miembro& r) { r.nombre = otro; }},
            {"correo", [&](Miembro& r) { r.correo = otro; }},
            {"telefono", [&](Miembro& r) { r.telefono = otro; }},
            {"bio", [&](Miembro& r) { r.bio = otro; }},
            {"rol", [](Miembro& r) { r.rol = RolApp::admin; }},
            {"estado", [](Miembro& r) { r.estado = Miembro::Estado::activo; }},
            {"fechasBloqueadas orden",
             [](Miembro& r) { std::swap(r.fechasBloqueadas[0], r.fechasBloqueadas[1]); }},
            {"fotoRuta", [](Miembro& r) { r.fotoRuta.reset(); }},
            {"avisos", [](Miembro& r) { r.avisos.pushAnuncios = false; }},
            {"solicitudMotivo", [&](Miembro& r) { r.solicitudMotivo = otro; }},
            {"solicitudEquipos orden",
             [](Miembro& r) { std::swap(r.solicitudEquipos[0], r.solicitudEquipos[1]); }},
        });
    // The last row moves orden from 3 to 3.5, a difference that a comparison rounded down to whole
    // numbers would miss.
    agregar<Equipo>(t, "Equipo", equipoBase(),
                    Cambios<Equipo>{
                        {"id", [&](Equipo& r) { r.id = otro; }},
                        {"iglesiaID", [&](Equipo& r) { r.iglesiaID = otro; }},
                        {"nombre", [&](Equipo& r) { r.nombre = otro; }},
                        {"descripcion", [&](Equipo& r) { r.descripcion = otro; }},
                        {"color", [&](Equipo& r) { r.color = otro; }},
                        {"icono", [&](Equipo& r) { r.icono = otro; }},
                        {"activo", [](Equipo& r) { r.activo = true; }},
                        {"orden", [](Equipo& r) { r.orden = 3.5; }},
                    });
    agregar<PiezaEscenario>(t, "PiezaEscenario", PiezaEscenario{"c-1", "G"},
                            Cambios<PiezaEscenario>{
                                {"cancionID", [&](PiezaEscenario& r) { r.cancionID = otro; }},
                                {"tono", [](PiezaEscenario& r) { r.tono = "A"; }},
                            });
    // The pieces differ in both song and key, so swapping positions 0 and 1 changes the list. The
    // second piece has an empty key.
    agregar<Escenario>(t, "Escenario",
                       Escenario{"esc-1", "Servicio", {{"c-1", "G"}, {"c-2", ""}}, 1},
                       Cambios<Escenario>{
                           {"id", [&](Escenario& r) { r.id = otro; }},
                           {"titulo", [&](Escenario& r) { r.titulo = otro; }},
                           {"piezas orden", [](Escenario& r) { r.piezas.swapItemsAt(0, 1); }},
                           {"inicio", [](Escenario& r) { r.inicio = 0; }},
                       });
    agregar<Integrante>(t, "Integrante",
                        Integrante(QStringLiteral("e-1"), QStringLiteral("m-1"), false),
                        Cambios<Integrante>{
                            {"equipoID", [&](Integrante& r) { r.equipoID = otro; }},
                            {"miembroID", [&](Integrante& r) { r.miembroID = otro; }},
                            {"esLider", [](Integrante& r) { r.esLider = true; }},
                        });
    // Clearing maximo and setting it to 0 are separate rows, because the field is optional and
    // zero is a present value. Both must be unequal to the base limit of 2.
    agregar<RolEquipo>(t, "RolEquipo", rolBase(),
                       Cambios<RolEquipo>{
                           {"id", [&](RolEquipo& r) { r.id = otro; }},
                           {"equipoID", [&](RolEquipo& r) { r.equipoID = otro; }},
                           {"nombre", [&](RolEquipo& r) { r.nombre = otro; }},
                           {"color", [&](RolEquipo& r) { r.color = otro; }},
                           {"maximo ausente", [](RolEquipo& r) { r.maximo.reset(); }},
                           {"maximo 0 frente a ausente", [](RolEquipo& r) { r.maximo = 0; }},
                           {"combinables orden",
                            [](RolEquipo& r) { std::swap(r.combinables[0], r.combinables[1]); }},
                       });
    // The creado row adds one millisecond to 17:00:00.000. Both times fall within the same second,
    // so equality has to compare the full precision of the date.
    agregar<Anuncio>(
        t, "Anuncio", anuncioBase(),
        Cambios<Anuncio>{
            {"id", [&](Anuncio& r) { r.id = otro; }},
            {"titulo", [&](Anuncio& r) { r.titulo = otro; }},
            {"contenido", [&](Anuncio& r) { r.contenido = otro; }},
            {"autorID", [](Anuncio& r) { r.autorID.reset(); }},
            {"audiencia", [](Anuncio& r) { r.audiencia = Anuncio::Audiencia::todos; }},
            {"equipoID", [&](Anuncio& r) { r.equipoID = otro; }},
            {"eventoID", [](Anuncio& r) { r.eventoID.reset(); }},
            {"fijado", [](Anuncio& r) { r.fijado = false; }},
            {"creado mismo segundo", [](Anuncio& r) { r.creado = r.creado.addMSecs(1); }},
            {"avisar", [](Anuncio& r) { r.avisar = true; }},
        });
    // The start moves by one second, while the optional end, repeat limit and parent are cleared.
    // The team ids are swapped because they form a list in which order counts, unlike the set of
    // skipped dates after them.
    agregar<Evento>(
        t, "Evento", eventoBase(),
        Cambios<Evento>{
            {"id", [&](Evento& r) { r.id = otro; }},
            {"iglesiaID", [&](Evento& r) { r.iglesiaID = otro; }},
            {"titulo", [&](Evento& r) { r.titulo = otro; }},
            {"descripcion", [&](Evento& r) { r.descripcion = otro; }},
            {"tipo", [](Evento& r) { r.tipo = Evento::Tipo::otro; }},
            {"inicio", [](Evento& r) { r.inicio = r.inicio.addSecs(1); }},
            {"fin", [](Evento& r) { r.fin.reset(); }},
            {"lugar", [&](Evento& r) { r.lugar = otro; }},
            {"estado", [](Evento& r) { r.estado = Evento::Estado::cancelado; }},
            {"repeticion", [](Evento& r) { r.repeticion = Repeticion::mensual; }},
            {"repetirHasta", [](Evento& r) { r.repetirHasta.reset(); }},
            {"equipoIDs orden", [](Evento& r) { std::swap(r.equipoIDs[0], r.equipoIDs[1]); }},
            {"padreID", [](Evento& r) { r.padreID.reset(); }},
            {"fechasOmitidas", [](Evento& r) { r.fechasOmitidas.insert("2025-03-23"); }},
        });
    // orden goes from 2.5 to 2.25: positions are fractional, and a comparison cut to whole numbers
    // would see 2 in both. The optional fields are either cleared or given other text, so the rows
    // exercise absent against present as well as present against present.
    agregar<ElementoItinerario>(
        t, "ElementoItinerario", elementoBase(),
        Cambios<ElementoItinerario>{
            {"id", [&](ElementoItinerario& r) { r.id = otro; }},
            {"eventoID", [&](ElementoItinerario& r) { r.eventoID = otro; }},
            {"fechaInstancia", [](ElementoItinerario& r) { r.fechaInstancia.reset(); }},
            {"padreID", [](ElementoItinerario& r) { r.padreID.reset(); }},
            {"orden", [](ElementoItinerario& r) { r.orden = 2.25; }},
            {"tipo", [](ElementoItinerario& r) { r.tipo = ElementoItinerario::Tipo::otro; }},
            {"titulo", [&](ElementoItinerario& r) { r.titulo = otro; }},
            {"cancionID", [&](ElementoItinerario& r) { r.cancionID = otro; }},
            {"tono", [&](ElementoItinerario& r) { r.tono = otro; }},
            {"duracionMin", [](ElementoItinerario& r) { r.duracionMin.reset(); }},
            {"notas", [&](ElementoItinerario& r) { r.notas = otro; }},
            {"archivoNombre", [](ElementoItinerario& r) { r.archivoNombre.reset(); }},
            {"archivoRuta", [&](ElementoItinerario& r) { r.archivoRuta = otro; }},
            {"cantantes orden",
             [](ElementoItinerario& r) { std::swap(r.cantantes[0], r.cantantes[1]); }},
            {"responsableID", [](ElementoItinerario& r) { r.responsableID.reset(); }},
        });
    // The notice fields take part in equality too: clearing the stored signature or the notice
    // time alone must make the assignment unequal, even though its event, member, team and role
    // are the same.
    agregar<Asignacion>(
        t, "Asignacion", asignacionBase(),
        Cambios<Asignacion>{
            {"id", [&](Asignacion& r) { r.id = otro; }},
            {"eventoID", [&](Asignacion& r) { r.eventoID = otro; }},
            {"fechaInstancia", [](Asignacion& r) { r.fechaInstancia.reset(); }},
            {"miembroID", [&](Asignacion& r) { r.miembroID = otro; }},
            {"equipoID", [](Asignacion& r) { r.equipoID.reset(); }},
            {"rolID", [&](Asignacion& r) { r.rolID = otro; }},
            {"estado", [](Asignacion& r) { r.estado = Asignacion::Estado::declinado; }},
            {"notas", [&](Asignacion& r) { r.notas = otro; }},
            {"firmaNotificada", [](Asignacion& r) { r.firmaNotificada.reset(); }},
            {"notificadaEn", [](Asignacion& r) { r.notificadaEn.reset(); }},
        });
    // Text fields change to the shared word, the tempo is cleared from 72, and the two tags trade
    // places. activa can go to false because a new song starts active.
    agregar<Cancion>(
        t, "Cancion", cancionBase(),
        Cambios<Cancion>{
            {"id", [&](Cancion& r) { r.id = otro; }},
            {"iglesiaID", [&](Cancion& r) { r.iglesiaID = otro; }},
            {"titulo", [&](Cancion& r) { r.titulo = otro; }},
            {"artista", [&](Cancion& r) { r.artista = otro; }},
            {"tono", [&](Cancion& r) { r.tono = otro; }},
            {"bpm", [](Cancion& r) { r.bpm.reset(); }},
            {"compas", [&](Cancion& r) { r.compas = otro; }},
            {"letra", [&](Cancion& r) { r.letra = otro; }},
            {"spotifyURL", [&](Cancion& r) { r.spotifyURL = otro; }},
            {"youtubeURL", [&](Cancion& r) { r.youtubeURL = otro; }},
            {"genero", [&](Cancion& r) { r.genero = otro; }},
            {"notas", [&](Cancion& r) { r.notas = otro; }},
            {"etiquetas orden", [](Cancion& r) { std::swap(r.etiquetas[0], r.etiquetas[1]); }},
            {"activa", [](Cancion& r) { r.activa = false; }},
        });
    return t;
}

// Builds the table on the first call and returns the same list from then on. The data function and
// the test both use indexes into it, so it must not be rebuilt or reordered between them.
const QList<CambioDeCampo>& tabla() {
    static const QList<CambioDeCampo> t = construirTabla();
    return t;
}

} // namespace

class PruebaRegistros : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Stores just the row index as test data and leaves the closures in the table. The tag joins
    // record and field, as in "Evento.fin", so a failure names the field at once.
    void cadaCampoCuentaEnLaIgualdad_data() {
        QTest::addColumn<qsizetype>("indice");
        for (qsizetype i = 0; i < tabla().size(); ++i)
            QTest::newRow(qPrintable(tabla()[i].registro + "." + tabla()[i].campo)) << i;
    }
    // Checks the unchanged copy first. If a record did not even equal its own copy, the inequality
    // that follows would say nothing about the field.
    void cadaCampoCuentaEnLaIgualdad() {
        QFETCH(qsizetype, indice);
        QVERIFY(tabla()[indice].copiaIgualYMismoHash());
        QVERIFY(tabla()[indice].distinto());
    }

    void laTablaCubreCadaCampo() {
        // A field added to a record must get its row above.
        QMap<QString, QSet<QString>> campos;
        // Collects the distinct field names per record. Miembro has 15 rows but 14 names, because
        // its two perfilID rows fall together in the set.
        for (const CambioDeCampo& c : tabla())
            campos[c.registro].insert(c.campo.section(' ', 0, 0));
        // These counts are written by hand and are not derived from the record types. Adding a
        // field to a record means adding its row and raising its number here.
        const QMap<QString, qsizetype> esperados{
            {"Iglesia", 5},     {"Avisos", 10},    {"Miembro", 14},
            {"Equipo", 8},      {"Integrante", 3}, {"RolEquipo", 6},
            {"Anuncio", 10},    {"Evento", 14},    {"ElementoItinerario", 15},
            {"Asignacion", 10}, {"Cancion", 14},   {"PiezaEscenario", 2},
            {"Escenario", 4}};
        // Compares the record names first, so a record with no rows, or one missing from the
        // expected list, is reported as such. QMap keeps its keys sorted, so the order in which
        // the table was built does not matter.
        QCOMPARE(campos.keys(), esperados.keys());
        for (auto it = esperados.begin(); it != esperados.end(); ++it)
            QCOMPARE(campos[it.key()].size(), it.value());
    }

    // Text that Unicode treats as canonically equal must make records equal and give them one
    // hash. The changes cover a plain field, an optional, a list, a set and a small struct, since
    // each could be compared by a different path.
    void textoCanonicoIgualYMismoHash() {
        // The first form has 4 code units and ends in one accented letter; the second has 5, with
        // a plain e followed by a combining accent. QString's own == compares code units and would
        // call them different.
        const QString compuesto = QStringLiteral("Jos\u00E9");
        const QString descompuesto = QStringLiteral("Jose\u0301");
        Miembro a = miembroBase();
        Miembro b = miembroBase();
        a.nombre = compuesto;
        b.nombre = descompuesto;
        a.perfilID = compuesto;
        b.perfilID = descompuesto;
        a.solicitudEquipos = {compuesto};
        b.solicitudEquipos = {descompuesto};
        QVERIFY(a == b);
        QCOMPARE(qHash(a, 5), qHash(b, 5));

        Evento e = eventoBase();
        Evento f = eventoBase();
        // The two sets receive the same three entries in a different order and with the accent
        // spelled differently. Both equality and hash must ignore those differences, so the hash
        // cannot depend on the order of insertion.
        e.fechasOmitidas = {compuesto, QStringLiteral("2025-01-05"), QStringLiteral("2025-01-12")};
        f.fechasOmitidas = {QStringLiteral("2025-01-12"), descompuesto,
                            QStringLiteral("2025-01-05")};
        QVERIFY(e == f);
        QCOMPARE(qHash(e, 5), qHash(f, 5));

        Equipo x = equipoBase();
        Equipo y = equipoBase();
        // Zero and negative zero are equal under == but have different bits. A hash taken straight
        // from the bits would break the rule that equal records hash alike.
        x.orden = 0.0;
        y.orden = -0.0;
        QVERIFY(x == y);
        QCOMPARE(qHash(x, 5), qHash(y, 5));

        const PiezaEscenario p{"c-1", compuesto};
        const PiezaEscenario q{"c-1", descompuesto};
        QVERIFY(p == q);
        QCOMPARE(qHash(p, 5), qHash(q, 5));

        // Usable as keys of hashed sets.
        QSet<Miembro> conjunto{a};
        // The lookup needs both halves at once: b must hash like a to be found in the right place,
        // and then compare equal to it.
        QVERIFY(conjunto.contains(b));
    }

    // Gives neighbouring parameters of the same type different values, so that two swapped strings
    // show up as a wrong field. It also pins down what the constructors leave in the fields they
    // do not take, which the base builders above rely on when they choose other values.
    void constructoresEnElOrdenDeSusParametros() {
        const Iglesia i(QStringLiteral("ig"), QStringLiteral("Casa"));
        QCOMPARE(i.id, QStringLiteral("ig"));
        QCOMPARE(i.nombre, QStringLiteral("Casa"));
        QCOMPARE(i.zonaHoraria, QStringLiteral("America/Monterrey"));
        QVERIFY(i.codigoSolicitud.isEmpty());
        QVERIFY(!i.correosActivos);

        const Miembro m(QStringLiteral("m"), QStringLiteral("ig"), QStringLiteral("Ana"),
                        QStringLiteral("ana@x.example"), RolApp::organizador);
        QCOMPARE(m.iglesiaID, QStringLiteral("ig"));
        QCOMPARE(m.nombre, QStringLiteral("Ana"));
        QCOMPARE(m.correo, QStringLiteral("ana@x.example"));
        QCOMPARE(m.rol, RolApp::organizador);
        // The constructor takes no profile id, so a new member has no account until perfilID is
        // set.
        QVERIFY(!m.tieneCuenta());
        QCOMPARE(m.estado, Miembro::Estado::activo);
        QVERIFY(!m.fotoRuta && m.fechasBloqueadas.isEmpty() && m.solicitudMotivo.isEmpty() &&
                m.solicitudEquipos.isEmpty() && m.telefono.isEmpty() && m.bio.isEmpty());
        QVERIFY(m.avisos == Avisos());
        QCOMPARE(Avisos().horasAntes, 24);
        QVERIFY(Avisos().correo && Avisos().cambios && Avisos().push && Avisos().pushAnuncios);

        const Equipo e(QStringLiteral("e"), QStringLiteral("ig"), QStringLiteral("Voces"),
                       QStringLiteral("#FF9500"), QStringLiteral("music.mic"),
                       QStringLiteral("desc"));
        QCOMPARE(e.color, QStringLiteral("#FF9500"));
        QCOMPARE(e.icono, QStringLiteral("music.mic"));
        QCOMPARE(e.descripcion, QStringLiteral("desc"));
        QVERIFY(e.activo);
        QCOMPARE(e.orden, 0.0);
        QCOMPARE(Equipo().color, QStringLiteral("#1E6BFF"));
        QCOMPARE(Equipo().icono, QStringLiteral("music.note"));

        const RolEquipo r(QStringLiteral("r"), QStringLiteral("e"), QStringLiteral("Voz"),
                          std::nullopt);
        QCOMPARE(r.equipoID, QStringLiteral("e"));
        QCOMPARE(r.nombre, QStringLiteral("Voz"));
        QVERIFY(!r.maximo.has_value());
        QCOMPARE(r.color, QStringLiteral("#1E6BFF"));
        QVERIFY(r.combinables.isEmpty());

        const Integrante g(QStringLiteral("e"), QStringLiteral("m"), true);
        QCOMPARE(g.equipoID, QStringLiteral("e"));
        QCOMPARE(g.miembroID, QStringLiteral("m"));
        QVERIFY(g.esLider);

        const Anuncio a(QStringLiteral("an"), QStringLiteral("T"), QStringLiteral("C"),
                        std::nullopt, true, kMomento);
        QCOMPARE(a.titulo, QStringLiteral("T"));
        QCOMPARE(a.contenido, QStringLiteral("C"));
        QVERIFY(a.fijado);
        QCOMPARE(a.creado, kMomento);
        QCOMPARE(a.audiencia, Anuncio::Audiencia::todos);
        QVERIFY(!a.equipoID && !a.eventoID && !a.autorID);
        QVERIFY(a.avisar);

        const Evento ev(QStringLiteral("ev"), QStringLiteral("ig"), QStringLiteral("T"),
                        Evento::Tipo::junta, kMomento, std::nullopt, QStringLiteral("L"),
                        Evento::Estado::publicado, Repeticion::quincenal, {QStringLiteral("e")});
        QCOMPARE(ev.tipo, Evento::Tipo::junta);
        QCOMPARE(ev.inicio, kMomento);
        QCOMPARE(ev.lugar, QStringLiteral("L"));
        QCOMPARE(ev.estado, Evento::Estado::publicado);
        QCOMPARE(ev.repeticion, Repeticion::quincenal);
        QCOMPARE(ev.equipoIDs, QStringList{QStringLiteral("e")});
        QVERIFY(ev.descripcion.isEmpty() && !ev.repetirHasta && !ev.padreID &&
                ev.fechasOmitidas.isEmpty());
        // A default event is a draft service that does not repeat. The event built above passes
        // other values for these three fields, so the two together separate defaults from
        // arguments.
        const Evento porDefecto;
        QCOMPARE(porDefecto.tipo, Evento::Tipo::servicio);
        QCOMPARE(porDefecto.estado, Evento::Estado::borrador);
        QCOMPARE(porDefecto.repeticion, Repeticion::ninguna);
        QVERIFY(!porDefecto.fin && porDefecto.lugar.isEmpty() && porDefecto.equipoIDs.isEmpty());

        const ElementoItinerario el = elementoBase();
        ElementoItinerario recien(QStringLiteral("i-1"), QStringLiteral("ev-1"), 2.5,
                                  ElementoItinerario::Tipo::cancion, QStringLiteral("Entrada"),
                                  QStringLiteral("i-0"), QStringLiteral("c-1"), QStringLiteral("D"),
                                  5, {QStringLiteral("m-1"), QStringLiteral("m-2")},
                                  QStringLiteral("m-3"));
        // Must run before the four assignments below: it shows that the constructor leaves these
        // fields empty or absent.
        QVERIFY(!recien.fechaInstancia && recien.notas.isEmpty() && !recien.archivoNombre &&
                !recien.archivoRuta);
        recien.fechaInstancia = el.fechaInstancia;
        recien.notas = el.notas;
        recien.archivoNombre = el.archivoNombre;
        recien.archivoRuta = el.archivoRuta;
        // After the four remaining fields are copied, the two must be equal. Both came from the
        // same constructor with the same arguments, so a swap inside it would affect them alike;
        // the comparisons after this one check single fields for that reason.
        QVERIFY(recien == el);
        QCOMPARE(recien.padreID, std::optional<QString>(QStringLiteral("i-0")));
        QCOMPARE(recien.cancionID, std::optional<QString>(QStringLiteral("c-1")));
        QCOMPARE(recien.duracionMin, std::optional<qint64>(5));
        QCOMPARE(recien.responsableID, std::optional<QString>(QStringLiteral("m-3")));

        const Asignacion s(QStringLiteral("a"), QStringLiteral("ev"), QStringLiteral("m"),
                           QStringLiteral("e"), std::nullopt, Asignacion::Estado::confirmado);
        QCOMPARE(s.eventoID, QStringLiteral("ev"));
        QCOMPARE(s.miembroID, QStringLiteral("m"));
        QCOMPARE(s.equipoID, std::optional<QString>(QStringLiteral("e")));
        QVERIFY(!s.rolID && !s.fechaInstancia && s.notas.isEmpty() && !s.firmaNotificada &&
                !s.notificadaEn);

        const Cancion c(QStringLiteral("c"), QStringLiteral("ig"), QStringLiteral("T"),
                        QStringLiteral("A"), QStringLiteral("G"), std::nullopt,
                        QStringLiteral("Rock"), QStringLiteral("G\nla"), {QStringLiteral("x")});
        QCOMPARE(c.artista, QStringLiteral("A"));
        QCOMPARE(c.tono, QStringLiteral("G"));
        QCOMPARE(c.genero, QStringLiteral("Rock"));
        QCOMPARE(c.letra, QStringLiteral("G\nla"));
        QCOMPARE(c.etiquetas, QStringList{QStringLiteral("x")});
        QCOMPARE(c.compas, QStringLiteral("4/4"));
        QVERIFY(c.spotifyURL.isEmpty() && c.youtubeURL.isEmpty() && c.notas.isEmpty() && c.activa);

        // With an empty member id, a new data set holds the church it was given and empty
        // collections, with nothing filled in on construction.
        const DatosIglesia d(i, QString());
        QCOMPARE(d.iglesia, i);
        QVERIFY(d.yo.isEmpty() && d.miembros.isEmpty() && d.equipos.isEmpty() &&
                d.integrantes.isEmpty() && d.roles.isEmpty() && d.miembroRoles.isEmpty() &&
                d.canciones.isEmpty() && d.generos.isEmpty() && d.eventos.isEmpty() &&
                d.itinerario.isEmpty() && d.asignaciones.isEmpty() && d.anuncios.isEmpty());
    }

    // The rows describe the rule by example: split at plain spaces, take the first letter of each
    // word that has one, stop after two, and uppercase the result. So "rosa elena díaz" gives RE,
    // and the third word is ignored.
    void iniciales_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("iniciales");
        QTest::newRow("tres palabras") << QStringLiteral("rosa elena d\u00EDaz") << "RE";
        QTest::newRow("espacios alrededor") << QStringLiteral("  ana  ") << "A";
        QTest::newRow("vacio") << QString() << QString();
        QTest::newRow("solo espacios") << QStringLiteral("   ") << QString();
        // A tab does not separate words, so this is one word with one initial. The no-break space
        // in the last row behaves the same way: "ana mar" counts as one word there, and L comes
        // from the next.
        QTest::newRow("tab une palabras") << QStringLiteral("ana\tmar") << "A";
        QTest::newRow("acentos") << QStringLiteral("\u00E9lan vital") << QStringLiteral("\u00C9V");
        // The accent follows its letter as a separate code point and must stay with it. Taking one
        // code unit would lose it and give EV without the accent.
        QTest::newRow("acento descompuesto")
            << QStringLiteral("e\u0301lan vital") << QStringLiteral("E\u0301V");
        // Initials are letters: an emoji, a flag or a number is skipped, and so is a word
        // without a letter.
        QTest::newRow("emoji") << QStringLiteral("\U0001F3B8 rock") << QStringLiteral("R");
        // The skipped word does not use up one of the two places: A comes from the first word and
        // L from the third.
        QTest::newRow("emoji entre palabras")
            << QStringLiteral("Ana \U0001F3B8 L\u00F3pez") << QStringLiteral("AL");
        QTest::newRow("emoji pegado")
            << QStringLiteral("\U0001F3B8rock pop") << QStringLiteral("RP");
        QTest::newRow("bandera y tono de piel")
            << QStringLiteral("\U0001F1F2\U0001F1FD \U0001F44D\U0001F3FD ana ruiz")
            << QStringLiteral("AR");
        // The first word has no letter and is skipped; the second gives L from behind its bracket
        // and the third gives X from behind its digit. The search therefore goes on inside a word,
        // past its first character.
        QTest::newRow("signos y numeros")
            << QStringLiteral("\u00A13 (luz) 2x") << QStringLiteral("LX");
        // Without any letter, the first sign stands in, so the avatar is never blank.
        QTest::newRow("solo emojis")
            << QStringLiteral("\U0001F3B8 \U0001F3B9") << QStringLiteral("\U0001F3B8");
        // The fallback is a single sign, not one per word: 12 and 34 give 1, just as the two
        // emojis above give the first of them.
        QTest::newRow("solo numeros") << QStringLiteral(" 12 34") << QStringLiteral("1");
        // The first letter takes two UTF-16 code units, a surrogate pair. It has to be kept whole,
        // so the result has two letters but three code units.
        QTest::newRow("letra fuera del plano basico")
            << QStringLiteral("\U00020BB7a b") << QStringLiteral("\U00020BB7B");
        // Uppercasing turns this one letter into SS, so two initials can become three characters.
        // Code that shows them cannot assume a length of two at most.
        QTest::newRow("sharp s") << QStringLiteral("\u00DFen x") << "SSX";
        QTest::newRow("espacio sin ruptura une")
            << QStringLiteral("ana\u00A0mar luz") << QStringLiteral("AL");
    }
    void iniciales() {
        QFETCH(QString, nombre);
        QFETCH(QString, iniciales);
        Miembro m;
        m.nombre = nombre;
        QCOMPARE(m.iniciales(), iniciales);
    }

    // Having an account depends on whether perfilID is present, not on its text. An empty string
    // still counts as present, so clearing the account takes reset() rather than an empty value.
    void tieneCuentaDistingueAusenteDeVacio() {
        Miembro m;
        QVERIFY(!m.tieneCuenta());
        m.perfilID = QString();
        QVERIFY(m.tieneCuenta());
    }

    // Fixes the ranking from colaborador up to admin. Comparisons between roles follow it, so
    // reordering the enum would change which role outranks which. The equal case is tested both
    // ways: admin is not below itself, yet it is at least itself.
    void ordenDeRoles() {
        QVERIFY(RolApp::colaborador < RolApp::lider);
        QVERIFY(RolApp::lider < RolApp::organizador);
        QVERIFY(RolApp::organizador < RolApp::admin);
        QVERIFY(!(RolApp::admin < RolApp::admin));
        QVERIFY(RolApp::admin >= RolApp::admin);
        QVERIFY(RolApp::organizador >= RolApp::lider);
        QVERIFY(!(RolApp::lider >= RolApp::organizador));
        // The list of cases comes in the same ascending order, with the lowest role at the front
        // and the highest at the back.
        const auto todos = todosLosCasos<RolApp>();
        QCOMPARE(todos.size(), size_t(4));
        QCOMPARE(todos.front(), RolApp::colaborador);
        QCOMPARE(todos.back(), RolApp::admin);
    }

    void enumeraciones_data() {
        QTest::addColumn<QString>("crudo");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("simbolo");
        QTest::addColumn<int>("posicion");
        QTest::addColumn<std::function<std::optional<int>(QString)>>("leer");
        // Adds one row per enum value and checks its display name and symbol on the spot. A failed
        // QCOMPARE returns from this lambda alone, so later calls still run. The raw text and the
        // reader go into the row for enumeraciones to check.
        auto fila = [](const char* nombreFila, auto caso, const QString& nombreCaso,
                       const QString& simboloCaso) {
            using E = decltype(caso);
            QString sim;
            // Looks for a simbolo overload at compile time. An enum without one keeps an empty
            // string, which the calls below express with {}; the name is handled the same way.
            // This lets one lambda serve enums with both, one or neither.
            if constexpr (requires { simbolo(caso); }) sim = simbolo(caso);
            QString nom;
            if constexpr (requires { nombre(caso); }) nom = nombre(caso);
            QCOMPARE(nom, nombreCaso);
            QCOMPARE(sim, simboloCaso);
            // Wraps desdeCrudo for this enum behind a common signature that returns the value as
            // an int. The enums are different types, and a data column can hold just one.
            std::function<std::optional<int>(QString)> leer = [](QString t) -> std::optional<int> {
                const auto e = desdeCrudo<E>(t);
                if (!e) return std::nullopt;
                return int(*e);
            };
            QTest::newRow(nombreFila) << crudo(caso) << nom << sim << int(caso) << leer;
        };
        fila("colaborador", RolApp::colaborador, "Colaborador", {});
        fila("lider", RolApp::lider, QStringLiteral("L\u00EDder"), {});
        fila("organizador", RolApp::organizador, "Organizador", {});
        fila("admin", RolApp::admin, "Admin", {});
        // The last word of a row name must be the raw text of the value, because enumeraciones
        // compares the two. The words before it keep names apart where enums share a raw text, as
        // with pendiente here and in Asignacion further down.
        fila("miembro pendiente", Miembro::Estado::pendiente, {}, {});
        fila("miembro inactivo", Miembro::Estado::inactivo, {}, {});
        fila("audiencia equipo", Anuncio::Audiencia::equipo, {}, {});
        fila("audiencia evento", Anuncio::Audiencia::evento, {}, {});
        fila("servicio", Evento::Tipo::servicio, "Servicio", "building.columns");
        fila("ensayo", Evento::Tipo::ensayo, "Ensayo", "music.mic");
        fila("junta", Evento::Tipo::junta, "Junta", "person.3");
        fila("especial", Evento::Tipo::especial, "Especial", "sparkles");
        fila("otro", Evento::Tipo::otro, "Otro", "calendar");
        fila("borrador", Evento::Estado::borrador, "Borrador", {});
        fila("completado", Evento::Estado::completado, "Completado", {});
        fila("ninguna", Repeticion::ninguna, "No se repite", {});
        fila("semanal", Repeticion::semanal, "Cada semana", {});
        fila("quincenal", Repeticion::quincenal, "Cada 2 semanas", {});
        fila("mensual", Repeticion::mensual, "Cada mes", {});
        fila("seccion", ElementoItinerario::Tipo::seccion, QStringLiteral("Secci\u00F3n"),
             "folder");
        fila("cancion", ElementoItinerario::Tipo::cancion, QStringLiteral("Canci\u00F3n"),
             "music.note");
        fila("mensaje", ElementoItinerario::Tipo::mensaje, "Mensaje", "book.closed");
        fila("oracion", ElementoItinerario::Tipo::oracion, QStringLiteral("Oraci\u00F3n"),
             "hands.sparkles");
        fila("anuncio", ElementoItinerario::Tipo::anuncio, "Anuncio", "megaphone");
        fila("item otro", ElementoItinerario::Tipo::otro, "Otro", "circle.dashed");
        fila("pendiente", Asignacion::Estado::pendiente, "Pendiente", "clock");
        fila("confirmado", Asignacion::Estado::confirmado, "Confirmado", "checkmark.circle.fill");
        fila("declinado", Asignacion::Estado::declinado, "Declinado", "xmark.circle.fill");
    }
    void enumeraciones() {
        QFETCH(QString, crudo);
        QFETCH(QString, nombre);
        QFETCH(int, posicion);
        using Lector = std::function<std::optional<int>(QString)>;
        QFETCH(Lector, leer);
        // Takes the expected raw text from the tag, independently of crudo(): "audiencia equipo"
        // gives "equipo". Without this, a changed spelling would still pass, since writing and
        // reading would change together.
        QCOMPARE(QString::fromLatin1(QTest::currentDataTag()).section(' ', -1), crudo);
        QCOMPARE(leer(crudo), std::optional<int>(posicion));
        // Only the exact raw text parses: not capitalised, not padded, not empty, not the
        // display name when it differs.
        QCOMPARE(leer(crudo.left(1).toUpper() + crudo.mid(1)), std::nullopt);
        QCOMPARE(leer(QLatin1Char(' ') + crudo), std::nullopt);
        QCOMPARE(leer(crudo + QLatin1Char(' ')), std::nullopt);
        QCOMPARE(leer(QString()), std::nullopt);
        // Enums without a display name are skipped here, as the empty text has already been tried.
        // "Cada semana", for instance, must not be read as semanal.
        if (!nombre.isEmpty() && nombre != crudo) QCOMPARE(leer(nombre), std::nullopt);
    }

    // A role always combines with itself, even with an empty list, and otherwise with the ids it
    // lists. Listing r-b in a says nothing about b, so callers must ask in the right direction.
    // Ids match with case but in canonical form: R-B does not match r-b, while both spellings of
    // the accented id do.
    void combinaNoEsSimetrico() {
        RolEquipo a(QStringLiteral("r-a"), QStringLiteral("e"), QStringLiteral("A"), std::nullopt);
        RolEquipo b(QStringLiteral("r-b"), QStringLiteral("e"), QStringLiteral("B"), std::nullopt);
        QVERIFY(a.combina(QStringLiteral("r-a")));
        QVERIFY(!a.combina(QStringLiteral("r-b")));
        a.combinables = {QStringLiteral("r-b")};
        QVERIFY(a.combina(QStringLiteral("r-b")));
        QVERIFY(!b.combina(QStringLiteral("r-a")));
        a.combinables = {QStringLiteral("R-B")};
        QVERIFY(!a.combina(QStringLiteral("r-b")));
        a.combinables = {QStringLiteral("r-\u00E9")};
        QVERIFY(a.combina(QStringLiteral("r-e\u0301")));
    }

    // The expected values follow two rules. A notice is due when the assignment is not declined
    // and its current signature differs from the stored one. It counts as sent when there is a
    // stored signature or a notice time, or when the state is no longer pending.
    void avisosDeAsignacion_data() {
        QTest::addColumn<std::optional<QString>>("equipo");
        QTest::addColumn<std::optional<QString>>("rol");
        QTest::addColumn<int>("estado");
        QTest::addColumn<std::optional<QString>>("firmaNotificada");
        QTest::addColumn<bool>("notificada");
        QTest::addColumn<QString>("firma");
        QTest::addColumn<bool>("porAvisar");
        QTest::addColumn<bool>("enviada");
        using O = std::optional<QString>;
        // Typed as an optional string because the value streamed into a row must have the column's
        // exact type; a bare std::nullopt has a type of its own.
        const O nada;
        const int pend = int(Asignacion::Estado::pendiente);
        const int conf = int(Asignacion::Estado::confirmado);
        const int decl = int(Asignacion::Estado::declinado);
        QTest::newRow("nueva") << O("t1") << O("r1") << pend << nada << false << "t1|r1" << true
                               << false;
        // An absent team or role leaves its side of the bar empty, so the bar stays and "t1|"
        // cannot be confused with "|r1".
        QTest::newRow("sin equipo ni rol")
            << nada << nada << pend << nada << false << "|" << true << false;
        QTest::newRow("solo equipo")
            << O("t1") << nada << pend << nada << false << "t1|" << true << false;
        QTest::newRow("solo rol") << nada << O("r1") << pend << nada << false << "|r1" << true
                                  << false;
        QTest::newRow("avisada") << O("t1") << O("r1") << pend << O("t1|r1") << true << "t1|r1"
                                 << false << true;
        // The role went from r1 to r2 after the notice, so the signature is now t1|r2 against a
        // stored t1|r1. A new notice is due although one was already sent: the two answers are
        // independent.
        QTest::newRow("rol cambiado")
            << O("t1") << O("r2") << pend << O("t1|r1") << true << "t1|r2" << true << true;
        // The stored signature spells the accent as two code points. It must still match, or the
        // same assignment would be announced again.
        QTest::newRow("firma canonica") << O("t\u00E9") << O("r") << pend << O("te\u0301|r")
                                        << false << QStringLiteral("t\u00E9|r") << false << true;
        QTest::newRow("declinada sin aviso")
            << O("t1") << O("r1") << decl << nada << false << "t1|r1" << false << true;
        // Declining settles it: the stored x|y differs from t1|r1, yet no notice is due.
        QTest::newRow("declinada con otra firma")
            << O("t1") << O("r1") << decl << O("x|y") << true << "t1|r1" << false << true;
        QTest::newRow("confirmada sin aviso")
            << O("t1") << O("r1") << conf << nada << false << "t1|r1" << true << true;
        // A notice time without a signature shows that something was sent, but not for which team
        // and role, so a notice is still due.
        QTest::newRow("solo fecha de aviso")
            << O("t1") << O("r1") << pend << nada << true << "t1|r1" << true << true;
    }
    // The state travels through the row as an int and is cast back here. The notice time needs
    // just a flag in the data, since the expected results depend on whether it is set.
    void avisosDeAsignacion() {
        QFETCH(std::optional<QString>, equipo);
        QFETCH(std::optional<QString>, rol);
        QFETCH(int, estado);
        QFETCH(std::optional<QString>, firmaNotificada);
        QFETCH(bool, notificada);
        QFETCH(QString, firma);
        QFETCH(bool, porAvisar);
        QFETCH(bool, enviada);
        Asignacion a(QStringLiteral("a"), QStringLiteral("ev"), QStringLiteral("m"), equipo, rol,
                     Asignacion::Estado(estado));
        a.firmaNotificada = firmaNotificada;
        if (notificada) a.notificadaEn = kMomento;
        QCOMPARE(a.firma(), firma);
        QCOMPARE(a.porAvisar(), porAvisar);
        QCOMPARE(a.enviada(), enviada);
    }

    // Two members share the id m-1, and the lookup must return the one that comes first in the
    // list. Ids match with case and in canonical form, and an empty or unknown id gives an absent
    // result.
    void miembroDevuelveLaPrimeraCopia() {
        DatosIglesia d(Iglesia(QStringLiteral("ig"), QStringLiteral("Casa")),
                       QStringLiteral("m-1"));
        Miembro primero(QStringLiteral("m-1"), QStringLiteral("ig"), QStringLiteral("Uno"), {},
                        RolApp::admin);
        Miembro segundo = primero;
        segundo.nombre = QStringLiteral("Dos");
        Miembro acento(QStringLiteral("m-\u00E9"), QStringLiteral("ig"), QStringLiteral("Tres"), {},
                       RolApp::lider);
        d.miembros = {primero, segundo, acento};
        QCOMPARE(d.miembro(QStringLiteral("m-1"))->nombre, QStringLiteral("Uno"));
        QVERIFY(!d.miembro(QStringLiteral("M-1")));
        QVERIFY(!d.miembro(QString()));
        QVERIFY(!d.miembro(QStringLiteral("m-9")));
        QCOMPARE(d.miembro(QStringLiteral("m-e\u0301"))->nombre, QStringLiteral("Tres"));
        // A copy: changing the list afterwards leaves it as it was.
        const std::optional<Miembro> copia = d.miembro(QStringLiteral("m-1"));
        // Changes the very element the lookup found. Had the result pointed into the list, the
        // name read below would now be the new one.
        d.miembros[0].nombre = QStringLiteral("Cambiado");
        QCOMPARE(copia->nombre, QStringLiteral("Uno"));
    }
};

// Runs the tests with a QCoreApplication and no GUI, so they need no display.
QTEST_GUILESS_MAIN(PruebaRegistros)
#include "tst_registros.moc"
