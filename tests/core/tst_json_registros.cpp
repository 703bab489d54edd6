/*
 * Checks that records survive being written to JSON and read back, and that the reader refuses
 * data of the wrong shape. The round-trip test compares whole records, while the table test only
 * asks whether decoding succeeded, so one table can mix several record types. Most table rows take
 * a valid record and alter one key, so that a refusal can be traced to that key; the others are
 * written out as text.
 */
#include "MusicCore/DatosIglesia.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

namespace {

// JSON written with single quotes, to keep the table readable; a typo fails loudly.
QJsonObject leer(const char* json) {
    // Each single quote becomes a double quote, so the texts cannot contain apostrophes. Aborting
    // on a bad parse matters because an empty object would make the rows that expect a refusal
    // pass for the wrong reason.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json).replace('\'', '"'), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qFatal("JSON de prueba mal escrito");
    return doc.object();
}

// Decoder of one record kind, reduced to "did it decode".
using Decodifica = std::function<bool(const QJsonObject&)>;

// Hides the record type behind a plain function, which lets a single table column hold decoders
// for different types. The decoded value is discarded; its contents are checked in idaYVuelta().
template <typename R> Decodifica decodificador() {
    return [](const QJsonObject& o) { return R::desdeJson(o).has_value(); };
}

// The line break and the accented letter check that text is escaped and encoded without loss.
Cancion cancionCompleta() {
    Cancion c(QStringLiteral("c-1"), QStringLiteral("ig"), QStringLiteral("Alba"),
              QStringLiteral("Coro"), QStringLiteral("D"), 72, QStringLiteral("Himno"),
              QStringLiteral("D  G\nLuz del d\u00EDa"), {QStringLiteral("lenta")});
    c.notas = QStringLiteral("capo 2");
    return c;
}

Miembro miembroCompleto() {
    Miembro m(QStringLiteral("m-1"), QStringLiteral("ig"), QStringLiteral("Rosa"),
              QStringLiteral("rosa@demo.example"), RolApp::lider);
    // This is an id that is present but empty. aJson() must still write its key, unlike that of
    // fotoRuta, which is left unset.
    m.perfilID = QString();
    m.estado = Miembro::Estado::pendiente;
    // The 250 milliseconds make the round trip fail if dates are cut to whole seconds.
    m.fechasBloqueadas = {QDateTime(QDate(2025, 3, 2), QTime(6, 0, 0, 250), Qt::UTC)};
    m.avisos.horasAntes = 48;
    m.avisos.pushAnuncios = false;
    m.solicitudEquipos = {QStringLiteral("e-1")};
    return m;
}

} // namespace

// The table slot builds its valid objects with aJson(), so a mistake in writing can show up there
// as a decoding failure.
class PruebaJsonRegistros : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void idaYVuelta() {
        const Cancion c = cancionCompleta();
        // Comparing optionals means that a refused decode, which gives nullopt, fails the check
        // without being dereferenced.
        QCOMPARE(Cancion::desdeJson(c.aJson()), std::optional<Cancion>(c));
        const Miembro m = miembroCompleto();
        QCOMPARE(Miembro::desdeJson(m.aJson()), std::optional<Miembro>(m));
        // An empty account id stays present: absent and empty are different.
        QVERIFY(m.aJson().contains(QStringLiteral("perfilID")));
        QVERIFY(!m.aJson().contains(QStringLiteral("fotoRuta")));

        Iglesia i(QStringLiteral("ig"), QStringLiteral("Casa"));
        i.correosActivos = true;
        QCOMPARE(Iglesia::desdeJson(i.aJson()), std::optional<Iglesia>(i));

        Equipo e(QStringLiteral("e"), QStringLiteral("ig"), QStringLiteral("Voces"),
                 QStringLiteral("#FF9500"), QStringLiteral("music.mic"), QString());
        // A fractional order must come back unchanged, so this field cannot be handled as an
        // integer.
        e.orden = 2.5;
        QCOMPARE(Equipo::desdeJson(e.aJson()), std::optional<Equipo>(e));

        const Integrante g(QStringLiteral("e"), QStringLiteral("m"), true);
        QCOMPARE(Integrante::desdeJson(g.aJson()), std::optional<Integrante>(g));

        RolEquipo r(QStringLiteral("r"), QStringLiteral("e"), QStringLiteral("Voz"), 0);
        r.combinables = {QStringLiteral("r-2")};
        QCOMPARE(RolEquipo::desdeJson(r.aJson()), std::optional<RolEquipo>(r));
        // With no maximum the key is left out instead of being written as null, and reading the
        // object without it gives an unset maximum again.
        r.maximo.reset();
        QVERIFY(!r.aJson().contains(QStringLiteral("maximo")));
        QCOMPARE(RolEquipo::desdeJson(r.aJson()), std::optional<RolEquipo>(r));

        Anuncio a(QStringLiteral("an"), QStringLiteral("T"), QStringLiteral("C"), std::nullopt,
                  false, QDateTime(QDate(2025, 1, 4), QTime(9, 30, 1, 7), Qt::UTC));
        a.audiencia = Anuncio::Audiencia::evento;
        a.eventoID = QStringLiteral("ev");
        // Pins the exact stored text: UTC with a Z and always three digits of milliseconds, so 7
        // ms is written as .007.
        QCOMPARE(a.aJson().value(QStringLiteral("creado")).toString(),
                 QStringLiteral("2025-01-04T09:30:01.007Z"));
        QCOMPARE(Anuncio::desdeJson(a.aJson()), std::optional<Anuncio>(a));
    }

    // A missing bpm and a null bpm both read as no tempo, although the writer only produces the
    // first form.
    void cancionSinTempo() {
        Cancion c = cancionCompleta();
        c.bpm.reset();
        QJsonObject o = c.aJson();
        QVERIFY(!o.contains(QStringLiteral("bpm")));
        QCOMPARE(Cancion::desdeJson(o)->bpm, std::nullopt);
        o.insert(QStringLiteral("bpm"), QJsonValue::Null);
        QCOMPARE(Cancion::desdeJson(o)->bpm, std::nullopt);
    }

    // An unknown key is tolerated, but a value of the wrong type refuses the whole record; nothing
    // is converted or replaced by a default.
    void decodificacionEstricta_data() {
        QTest::addColumn<Decodifica>("decodifica");
        QTest::addColumn<QJsonObject>("objeto");
        QTest::addColumn<bool>("valido");

        const QJsonObject cancion = cancionCompleta().aJson();
        // The object is taken by value, so the valid record shared by the rows stays intact.
        auto cambiada = [](QJsonObject o, const QString& clave, const QJsonValue& valor) {
            if (valor.isUndefined())
                o.remove(clave);
            else
                o.insert(clave, valor);
            return o;
        };
        const Decodifica dc = decodificador<Cancion>();
        QTest::newRow("cancion completa") << dc << cancion << true;
        QTest::newRow("clave desconocida")
            << dc << cambiada(cancion, "extra", QJsonValue(1)) << true;
        QTest::newRow("sin compas") << dc << cambiada(cancion, "compas", QJsonValue()) << false;
        QTest::newRow("compas nulo")
            << dc << cambiada(cancion, "compas", QJsonValue::Null) << false;
        QTest::newRow("titulo numero") << dc << cambiada(cancion, "titulo", 3) << false;
        QTest::newRow("activa texto") << dc << cambiada(cancion, "activa", "true") << false;
        // JSON has a single number type, so the value decides: 72.5 is refused, 72.0 is accepted
        // as 72, and 1e30 is refused because it does not fit in an integer.
        QTest::newRow("bpm fraccion") << dc << cambiada(cancion, "bpm", 72.5) << false;
        QTest::newRow("bpm texto") << dc << cambiada(cancion, "bpm", "72") << false;
        QTest::newRow("bpm entero como real") << dc << cambiada(cancion, "bpm", 72.0) << true;
        QTest::newRow("bpm enorme") << dc << cambiada(cancion, "bpm", 1e30) << false;
        // One bad element refuses the song; it is not skipped to keep the rest of the list.
        QTest::newRow("etiqueta no texto")
            << dc << cambiada(cancion, "etiquetas", QJsonArray{"a", 1}) << false;
        QTest::newRow("etiquetas objeto")
            << dc << cambiada(cancion, "etiquetas", QJsonObject{}) << false;

        const QJsonObject miembro = miembroCompleto().aJson();
        const Decodifica dm = decodificador<Miembro>();
        QTest::newRow("miembro completo") << dm << miembro << true;
        QTest::newRow("miembro sin perfil")
            << dm << cambiada(miembro, "perfilID", QJsonValue()) << true;
        // Enum texts must match exactly: neither an accent nor a capital letter is forgiven.
        QTest::newRow("rol con acento")
            << dm << cambiada(miembro, "rol", QStringLiteral("l\u00EDder")) << false;
        QTest::newRow("estado capitalizado")
            << dm << cambiada(miembro, "estado", "Activo") << false;
        // Strictness reaches nested objects: incomplete notification settings refuse the whole
        // member.
        QTest::newRow("avisos incompletos")
            << dm << cambiada(miembro, "avisos", QJsonObject{{"correo", true}}) << false;
        // Without a Z or an offset the text does not fix an instant, so it is refused rather than
        // read in the machine's zone.
        QTest::newRow("fecha sin zona")
            << dm << cambiada(miembro, "fechasBloqueadas", QJsonArray{"2025-03-02T06:00:00"})
            << false;
        // Any explicit offset is enough. This text is the same instant as 06:00:00.250 in UTC.
        QTest::newRow("fecha con desplazamiento")
            << dm
            << cambiada(miembro, "fechasBloqueadas", QJsonArray{"2025-03-02T00:00:00.250-06:00"})
            << true;
        QTest::newRow("fecha ilegible")
            << dm << cambiada(miembro, "fechasBloqueadas", QJsonArray{"ayer"}) << false;
        QTest::newRow("sin solicitudEquipos")
            << dm << cambiada(miembro, "solicitudEquipos", QJsonValue()) << false;

        QTest::newRow("avisos horas fraccion")
            << decodificador<Avisos>() << cambiada(Avisos().aJson(), "horasAntes", 1.5) << false;
        QTest::newRow("iglesia sin correosActivos")
            << decodificador<Iglesia>()
            << leer("{'id':'i','nombre':'n','zonaHoraria':'z','codigoSolicitud':''}") << false;
        // The order is a number inside quotes, and it is not converted.
        QTest::newRow("equipo orden texto")
            << decodificador<Equipo>()
            << leer("{'id':'e','iglesiaID':'i','nombre':'n','descripcion':'','color':'#000000', "
                    "'icono':'x','activo':true,'orden':'1'}")
            << false;
        // A null flag is refused, not read as false.
        QTest::newRow("integrante lider nulo")
            << decodificador<Integrante>()
            << leer("{'equipoID':'e','miembroID':'m','esLider':null}") << false;
        // Null is accepted here because the maximum is optional. The two adjacent literals join
        // into one colour text.
        QTest::newRow("rol maximo nulo") << decodificador<RolEquipo>()
                                         << leer("{'id':'r','equipoID':'e','nombre':'n','color':'#"
                                                 "1E6BFF','maximo':null, 'combinables':[]}")
                                         << true;
        // An audience outside the known set refuses the announcement instead of falling back to
        // one that might show it to more people.
        QTest::newRow("anuncio audiencia desconocida")
            << decodificador<Anuncio>()
            << leer("{'id':'a','titulo':'t','contenido':'c','audiencia':'nadie','fijado':false, "
                    "'creado':'2025-01-01T00:00:00Z','avisar':true}")
            << false;
        // The audience is valid here, but avisar is absent, and a required flag gets no default.
        QTest::newRow("anuncio sin avisar")
            << decodificador<Anuncio>()
            << leer("{'id':'a','titulo':'t','contenido':'c','audiencia':'todos','fijado':false, "
                    "'creado':'2025-01-01T00:00:00Z'}")
            << false;
    }
    void decodificacionEstricta() {
        QFETCH(Decodifica, decodifica);
        QFETCH(QJsonObject, objeto);
        QFETCH(bool, valido);
        // Compares with the expected result instead of requiring success, so accepted and refused
        // rows share one check.
        QCOMPARE(decodifica(objeto), valido);
    }
};

QTEST_GUILESS_MAIN(PruebaJsonRegistros)
#include "tst_json_registros.moc"
