// The JSON bodies of table writes: which keys each record writes, and how it writes what is
// absent (null to clear a column, or no key so that the backend's default applies).
#include "Apoyo.h"
#include "MusicData/Escrituras.h"
#include "MusicData/Servidor.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

namespace {

QJsonObject objeto(const char* json) {
    QJsonParseError fallo{};
    const QJsonDocument d = QJsonDocument::fromJson(json, &fallo);
    if (fallo.error != QJsonParseError::NoError || !d.isObject())
        qFatal("bad expected JSON: %s", json);
    return d.object();
}

// Keys come out sorted, so equal objects give equal texts and a difference is easy to read.
QString texto(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

Evento semanal() {
    Evento e(QStringLiteral("ev1"), QStringLiteral("ig1"), QStringLiteral("Culto"),
             Evento::Tipo::ensayo, utc(2025, 3, 2, 1, 30, 15, 250), std::nullopt,
             QStringLiteral("Templo"), Evento::Estado::publicado, Repeticion::semanal,
             {QStringLiteral("eq1"), QStringLiteral("eq2")});
    e.descripcion = QStringLiteral("  sin recortar ");
    return e;
}

ElementoItinerario elemento() {
    ElementoItinerario e(QStringLiteral("it1"), QStringLiteral("ev1"), 3,
                         ElementoItinerario::Tipo::cancion, QStringLiteral("Sublime gracia"),
                         std::nullopt, std::nullopt, QStringLiteral("G"), std::nullopt, {},
                         std::nullopt);
    return e;
}

Asignacion asignacion() {
    return Asignacion(QStringLiteral("as1"), QStringLiteral("ev1"), QStringLiteral("m1"),
                      std::nullopt, std::nullopt, Asignacion::Estado::confirmado);
}

// Rows of the body table: the record as encoded and the JSON expected.
void casosDeCuerpos() {
    QTest::addColumn<QJsonObject>("cuerpo");
    QTest::addColumn<QJsonObject>("esperado");

    // Events. 01:30 UTC on 2 March is still 1 March in Monterrey.
    Evento e = semanal();
    QTest::newRow("evento semanal sin fin ni final de serie")
        << EscrituraEvento(e).aJson() << objeto(R"({"id":"ev1","iglesia_id":"ig1","titulo":"Culto",
            "descripcion":"  sin recortar ","tipo":"ensayo",
            "inicio":"2025-03-02T01:30:15.250Z","fin":null,"lugar":"Templo",
            "estado":"publicado","repeticion":"semanal","repetir_hasta":null,
            "equipo_ids":["eq1","eq2"]})");
    e.fin = utc(2025, 3, 2, 3, 0);
    e.repetirHasta = utc(2025, 6, 1, 4, 0);
    // A split-off date still never carries the series columns.
    e.padreID = QStringLiteral("serie");
    e.fechasOmitidas = {QStringLiteral("2025-03-08")};
    QTest::newRow("evento semanal con fin y final de serie (día local)")
        << EscrituraEvento(e).aJson() << objeto(R"({"id":"ev1","iglesia_id":"ig1","titulo":"Culto",
            "descripcion":"  sin recortar ","tipo":"ensayo",
            "inicio":"2025-03-02T01:30:15.250Z","fin":"2025-03-02T03:00:00.000Z",
            "lugar":"Templo","estado":"publicado","repeticion":"semanal",
            "repetir_hasta":"2025-05-31","equipo_ids":["eq1","eq2"]})");
    e.repeticion = Repeticion::ninguna;
    e.equipoIDs.clear();
    QTest::newRow("evento único que aún guarda un final de serie")
        << EscrituraEvento(e).aJson() << objeto(R"({"id":"ev1","iglesia_id":"ig1","titulo":"Culto",
            "descripcion":"  sin recortar ","tipo":"ensayo",
            "inicio":"2025-03-02T01:30:15.250Z","fin":"2025-03-02T03:00:00.000Z",
            "lugar":"Templo","estado":"publicado","repeticion":"ninguna",
            "repetir_hasta":null,"equipo_ids":[]})");

    // Service-order items.
    ElementoItinerario it = elemento();
    it.archivoNombre = QStringLiteral("letra.pdf");
    QTest::newRow("elemento sin nada opcional (el nombre sin ruta no se envía)")
        << EscrituraItinerario(it, QStringLiteral("ig1")).aJson()
        << objeto(R"({"id":"it1","iglesia_id":"ig1","evento_id":"ev1",
            "fecha_instancia":null,"padre_id":null,"orden":3,"tipo":"cancion",
            "titulo":"Sublime gracia","cancion_id":null,"tono":"G","duracion_min":null,
            "notas":"","cantantes":[],"responsable_id":null,"archivo_ruta":null,
            "archivo_nombre":null})");
    it.fechaInstancia = utc(2025, 3, 9, 1, 30);
    it.padreID = QStringLiteral("sec1");
    it.orden = 2.5;
    it.cancionID = QStringLiteral("c1");
    it.duracionMin = 0;
    it.notas = QStringLiteral("coro dos veces");
    it.cantantes = {QStringLiteral("Ana"), QStringLiteral("Beto")};
    it.responsableID = QStringLiteral("m1");
    it.archivoRuta = QStringLiteral("ig1/it1/letra.pdf");
    QTest::newRow("elemento con todo")
        << EscrituraItinerario(it, QStringLiteral("ig1")).aJson()
        << objeto(R"({"id":"it1","iglesia_id":"ig1","evento_id":"ev1",
            "fecha_instancia":"2025-03-08","padre_id":"sec1","orden":2.5,"tipo":"cancion",
            "titulo":"Sublime gracia","cancion_id":"c1","tono":"G","duracion_min":0,
            "notas":"coro dos veces","cantantes":["Ana","Beto"],"responsable_id":"m1",
            "archivo_ruta":"ig1/it1/letra.pdf","archivo_nombre":"letra.pdf"})");

    // Assignments: what is absent is left out.
    Asignacion a = asignacion();
    a.firmaNotificada = QStringLiteral("eq1|");
    a.notificadaEn = utc(2025, 1, 1, 0, 0);
    QTest::newRow("asignación sin fecha, equipo ni rol")
        << EscrituraAsignacion(a, QStringLiteral("ig1")).aJson()
        << objeto(R"({"id":"as1","iglesia_id":"ig1","evento_id":"ev1","miembro_id":"m1",
            "estado":"confirmado","notas":""})");
    a.fechaInstancia = utc(2025, 3, 9, 1, 30);
    a.equipoID = QStringLiteral("eq1");
    a.rolID = QStringLiteral("r1");
    a.notas = QStringLiteral("trae capo");
    QTest::newRow("asignación con fecha, equipo y rol")
        << EscrituraAsignacion(a, QStringLiteral("ig1")).aJson()
        << objeto(R"({"id":"as1","iglesia_id":"ig1","evento_id":"ev1",
            "fecha_instancia":"2025-03-08","miembro_id":"m1","equipo_id":"eq1",
            "rol_id":"r1","estado":"confirmado","notas":"trae capo"})");

    // Teams, roles, members, memberships.
    Equipo eq(QStringLiteral("eq1"), QStringLiteral("ig1"), QStringLiteral("Alabanza"),
              QStringLiteral("#FF0000"), QStringLiteral("guitars"), QStringLiteral("Banda"));
    eq.activo = false;
    eq.orden = 4;
    QTest::newRow("equipo archivado")
        << EscrituraEquipo(eq).aJson()
        << objeto(R"({"id":"eq1","iglesia_id":"ig1","nombre":"Alabanza",
            "descripcion":"Banda","color":"#FF0000","icono":"guitars","activo":false,
            "orden":4})");
    RolEquipo rol(QStringLiteral("r1"), QStringLiteral("eq1"), QStringLiteral("Voz"), std::nullopt);
    QTest::newRow("rol sin máximo ni combinables")
        << EscrituraRol(rol, QStringLiteral("ig1")).aJson()
        << objeto(R"({"id":"r1","iglesia_id":"ig1","equipo_id":"eq1","nombre":"Voz",
            "color":"#1E6BFF","maximo":null,"combinables":[]})");
    rol.maximo = 0;
    rol.combinables = {QStringLiteral("r2")};
    QTest::newRow("rol con máximo cero")
        << EscrituraRol(rol, QStringLiteral("ig1")).aJson()
        << objeto(R"({"id":"r1","iglesia_id":"ig1","equipo_id":"eq1","nombre":"Voz",
            "color":"#1E6BFF","maximo":0,"combinables":["r2"]})");
    Miembro m(QStringLiteral("m1"), QStringLiteral("ig1"), QStringLiteral("Ana"),
              QStringLiteral("ana@example.com"), RolApp::organizador);
    m.telefono = QStringLiteral("81 1234");
    m.perfilID = QStringLiteral("p1");
    m.bio = QStringLiteral("no se envía");
    m.estado = Miembro::Estado::pendiente;
    m.fotoRuta = QStringLiteral("foto.png");
    QTest::newRow("miembro nuevo: solo seis columnas")
        << EscrituraMiembro(m).aJson() << objeto(R"({"id":"m1","iglesia_id":"ig1","nombre":"Ana",
            "correo":"ana@example.com","telefono":"81 1234","rol":"organizador"})");
    QTest::newRow("integrante")
        << EscrituraIntegrante(Integrante(QStringLiteral("eq1"), QStringLiteral("m1"), true),
                               QStringLiteral("ig1"))
               .aJson()
        << objeto(R"({"equipo_id":"eq1","miembro_id":"m1","iglesia_id":"ig1","es_lider":true})");

    // Announcements: the creation time is never sent.
    Anuncio an(QStringLiteral("an1"), QStringLiteral("Ensayo"), QStringLiteral("El sábado"),
               std::nullopt, true, utc(2025, 1, 1, 0, 0));
    an.equipoID = QStringLiteral("eq1");
    an.avisar = false;
    QTest::newRow("anuncio para todos")
        << EscrituraAnuncio(an, QStringLiteral("ig1")).aJson()
        << objeto(R"({"id":"an1","iglesia_id":"ig1","titulo":"Ensayo",
            "contenido":"El sábado","autor_id":null,"audiencia":"todos","equipo_id":"eq1",
            "evento_id":null,"fijado":true,"avisar":false})");
    an.autorID = QStringLiteral("m1");
    an.audiencia = Anuncio::Audiencia::evento;
    an.equipoID.reset();
    an.eventoID = QStringLiteral("ev1");
    QTest::newRow("anuncio de un evento")
        << EscrituraAnuncio(an, QStringLiteral("ig1")).aJson()
        << objeto(R"({"id":"an1","iglesia_id":"ig1","titulo":"Ensayo",
            "contenido":"El sábado","autor_id":"m1","audiencia":"evento","equipo_id":null,
            "evento_id":"ev1","fijado":true,"avisar":false})");

    // Splitting a date off a series: a missing end is left out.
    Evento nuevo = semanal();
    nuevo.id = QStringLiteral("ev2");
    QTest::newRow("separar sin fin")
        << ParametrosSeparar(QStringLiteral("ev1"), QStringLiteral("2025-03-08"), nuevo).aJson()
        << objeto(R"({"serie":"ev1","dia":"2025-03-08","nuevo":"ev2",
            "inicio_nuevo":"2025-03-02T01:30:15.250Z"})");
    nuevo.fin = utc(2025, 3, 9, 3, 0);
    QTest::newRow("separar con fin")
        << ParametrosSeparar(QStringLiteral("ev1"), QStringLiteral("2025-03-08"), nuevo).aJson()
        << objeto(R"({"serie":"ev1","dia":"2025-03-08","nuevo":"ev2",
            "inicio_nuevo":"2025-03-02T01:30:15.250Z","fin_nuevo":"2025-03-09T03:00:00.000Z"})");

    // Songs: a cleared tempo is sent as null, so the merge clears it too.
    Cancion c(QStringLiteral("c1"), QStringLiteral("ig1"), QStringLiteral("Cuán grande"),
              QStringLiteral("Anónimo"), QStringLiteral("A"), std::nullopt, QStringLiteral("Himno"),
              QStringLiteral("[A]Señor"), {QStringLiteral("clásico")});
    QTest::newRow("canción sin tempo")
        << escrituraCancion(c) << objeto(R"({"id":"c1","iglesia_id":"ig1","titulo":"Cuán grande",
            "artista":"Anónimo","tono":"A","bpm":null,"compas":"4\/4","letra":"[A]Señor",
            "spotify_url":"","youtube_url":"","genero":"Himno","notas":"",
            "etiquetas":["clásico"],"activa":true})");
    c.bpm = 72;
    c.activa = false;
    c.spotifyURL = QStringLiteral("spotify:track:x");
    QTest::newRow("canción con tempo")
        << escrituraCancion(c) << objeto(R"({"id":"c1","iglesia_id":"ig1","titulo":"Cuán grande",
            "artista":"Anónimo","tono":"A","bpm":72,"compas":"4\/4","letra":"[A]Señor",
            "spotify_url":"spotify:track:x","youtube_url":"","genero":"Himno",
            "notas":"","etiquetas":["clásico"],"activa":false})");

    // Notice preferences: always all ten keys.
    Avisos av;
    av.correo = av.asignaciones = av.cambios = av.recordatorios = av.anuncios = false;
    av.push = av.pushAsignaciones = av.pushRecordatorios = av.pushAnuncios = false;
    av.horasAntes = 48;
    QTest::newRow("avisos apagados, 48 horas")
        << escrituraAvisos(av) << objeto(R"({"correo":false,"asignaciones":false,"cambios":false,
            "recordatorios":false,"anuncios":false,"horas_antes":48,"push":false,
            "push_asignaciones":false,"push_recordatorios":false,"push_anuncios":false})");
    Avisos mezcla;
    mezcla.cambios = false;
    mezcla.pushRecordatorios = false;
    mezcla.horasAntes = -1;
    QTest::newRow("avisos mezclados")
        << escrituraAvisos(mezcla) << objeto(R"({"correo":true,"asignaciones":true,"cambios":false,
            "recordatorios":true,"anuncios":true,"horas_antes":-1,"push":true,
            "push_asignaciones":true,"push_recordatorios":false,"push_anuncios":true})");
}

} // namespace

class PruebaEscrituras : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cuerpos_data() { casosDeCuerpos(); }

    void cuerpos() {
        QFETCH(QJsonObject, cuerpo);
        QFETCH(QJsonObject, esperado);
        QCOMPARE(texto(cuerpo), texto(esperado));
        // Null and missing must not be confused by the comparison of texts either.
        QCOMPARE(cuerpo.keys(), esperado.keys());
    }

    // The day of a date-time depends on the zone the computer is in at the moment of writing.
    void elDiaSigueLaZonaActual() {
        const QByteArray antes = qgetenv("TZ");
        Asignacion a = asignacion();
        a.fechaInstancia = utc(2025, 3, 9, 1, 30);
        qputenv("TZ", "Europe/Madrid");
        tzset();
        const QJsonObject madrid = EscrituraAsignacion(a, QStringLiteral("ig1")).aJson();
        qputenv("TZ", antes);
        tzset();
        const QJsonObject aqui = EscrituraAsignacion(a, QStringLiteral("ig1")).aJson();
        QCOMPARE(madrid.value(QStringLiteral("fecha_instancia")).toString(),
                 QStringLiteral("2025-03-09"));
        QCOMPARE(aqui.value(QStringLiteral("fecha_instancia")).toString(),
                 QStringLiteral("2025-03-08"));
    }

    void idsNuevos() {
        static const QRegularExpression forma(QStringLiteral(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> vistos;
        for (int i = 0; i < 100; ++i) {
            const QString id = Servidor::nuevoID();
            QCOMPARE(id.size(), 36);
            QVERIFY2(forma.match(id).hasMatch(), qPrintable(id));
            vistos.insert(id);
        }
        QCOMPARE(vistos.size(), 100);
    }
};

QTEST_GUILESS_MAIN(PruebaEscrituras)
#include "tst_escrituras.moc"
