#include "MusicData/FilasAgenda.h"
#include "MusicData/FilasIglesia.h"
#include "MusicData/LecturaFila.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <functional>

namespace {

// A complete valid row of each table; cases change one key.
QJsonObject base(const QString& tipo) {
    const char* texto = nullptr;
    if (tipo == QLatin1String("iglesia"))
        texto = R"({"id":"i1","nombre":"Central","zona_horaria":"America/Monterrey",
                    "codigo_solicitud":"ABC","correos_activos":true,"creado":"2025-01-01"})";
    else if (tipo == QLatin1String("miembro"))
        texto = R"({"id":"m1","iglesia_id":"i1","perfil_id":"p1","nombre":"Ana","correo":"a@b.c",
                    "telefono":"","bio":"","rol":"admin","estado":"activo",
                    "fechas_bloqueadas":["2025-03-01"],"solicitud_motivo":"x",
                    "solicitud_equipos":["e1"],"foto_ruta":"f.png","avisos":{"correo":false}})";
    else if (tipo == QLatin1String("equipo"))
        texto = R"({"id":"e1","iglesia_id":"i1","nombre":"Alabanza","descripcion":"",
                    "color":"#fff","icono":"music","activo":true,"orden":3})";
    else if (tipo == QLatin1String("integrante"))
        texto = R"({"equipo_id":"e1","miembro_id":"m1","es_lider":false})";
    else if (tipo == QLatin1String("rol"))
        texto = R"({"id":"r1","equipo_id":"e1","nombre":"Voz","color":"#000","maximo":2,
                    "combinables":["R2"]})";
    else if (tipo == QLatin1String("cancion"))
        texto = R"({"id":"c1","iglesia_id":"i1","titulo":"T","artista":"A","tono":"G","bpm":120,
                    "compas":"4/4","letra":"","spotify_url":"","youtube_url":"","genero":"",
                    "notas":"","etiquetas":[],"activa":true})";
    else if (tipo == QLatin1String("evento"))
        texto =
            R"({"id":"ev1","iglesia_id":"i1","titulo":"Culto","descripcion":"","tipo":"servicio",
                    "inicio":"2025-03-02T16:00:00+00:00","fin":null,"lugar":"","estado":"publicado",
                    "repeticion":"semanal","repetir_hasta":"2025-12-31","equipo_ids":["e1"],
                    "padre_id":null,"fechas_omitidas":["2025-03-09"]})";
    else if (tipo == QLatin1String("itinerario"))
        texto = R"({"id":"it1","evento_id":"ev1","fecha_instancia":"2025-03-09","padre_id":null,
                    "orden":1.5,"tipo":"cancion","titulo":"","cancion_id":"c1","tono":"",
                    "duracion_min":5,"notas":"","archivo_ruta":null,"archivo_nombre":null,
                    "cantantes":["m1"],"responsable_id":null,"iglesia_id":"i1"})";
    else if (tipo == QLatin1String("asignacion"))
        texto = R"({"id":"a1","evento_id":"ev1","fecha_instancia":null,"miembro_id":"m1",
                    "equipo_id":"e1","rol_id":"r1","estado":"confirmado","notas":"",
                    "firma_notificada":"s","notificada_en":"2025-03-01T10:00:00Z"})";
    else if (tipo == QLatin1String("anuncio"))
        texto = R"({"id":"an1","titulo":"Hola","contenido":"","autor_id":"m1","audiencia":"todos",
                    "equipo_id":null,"evento_id":null,"fijado":false,
                    "creado":"2025-03-01T10:00:00.5+00:00"})";
    return QJsonDocument::fromJson(texto).object();
}

// Decodes a one-row response of the given table; returns the error text, empty on success.
QString decodificar(const QString& tipo, const QJsonObject& fila) {
    const QByteArray cuerpo = QJsonDocument(QJsonArray{fila}).toJson();
    static const QHash<QString, std::function<void(const QByteArray&)>> lectores{
        {"iglesia", [](auto& c) { LecturaFila::lista<FilaIglesia>(c); }},
        {"miembro", [](auto& c) { LecturaFila::lista<FilaMiembro>(c); }},
        {"equipo", [](auto& c) { LecturaFila::lista<FilaEquipo>(c); }},
        {"integrante", [](auto& c) { LecturaFila::lista<FilaIntegrante>(c); }},
        {"rol", [](auto& c) { LecturaFila::lista<FilaRol>(c); }},
        {"cancion", [](auto& c) { LecturaFila::lista<FilaCancion>(c); }},
        {"evento", [](auto& c) { LecturaFila::lista<FilaEvento>(c); }},
        {"itinerario", [](auto& c) { LecturaFila::lista<FilaItinerario>(c); }},
        {"asignacion", [](auto& c) { LecturaFila::lista<FilaAsignacion>(c); }},
        {"anuncio", [](auto& c) { LecturaFila::lista<FilaAnuncio>(c); }},
    };
    try {
        lectores.value(tipo)(cuerpo);
        return {};
    } catch (const ErrorLectura& e) {
        return e.mensaje();
    }
}

QJsonValue json(const char* texto) {
    return QJsonDocument::fromJson(QByteArray("[") + texto + "]").array().at(0);
}

} // namespace

class PruebaFilas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every row of the table: one key changed (or removed when the value is "<falta>").
    // `falla` empty: decodes; otherwise the error must name that key.
    void estricto_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("falla");
        const QString falta = QStringLiteral("<falta>");
        auto fila = [](const char* nombre, const char* tipo, const char* clave, QString valor,
                       const char* falla) {
            QTest::newRow(nombre) << tipo << clave << valor << falla;
        };
        fila("base iglesia", "iglesia", "nombre", "\"Central\"", "");
        fila("iglesia sin correos_activos", "iglesia", "correos_activos", falta, "");
        fila("iglesia sin codigo", "iglesia", "codigo_solicitud", falta, "codigo_solicitud");
        fila("iglesia correos 1", "iglesia", "correos_activos", "1", "correos_activos");
        fila("miembro telefono null", "miembro", "telefono", "null", "telefono");
        fila("miembro correo falta", "miembro", "correo", falta, "correo");
        fila("miembro bio numero", "miembro", "bio", "7", "bio");
        fila("miembro sin opcionales", "miembro", "perfil_id", falta, "");
        fila("miembro avisos null", "miembro", "avisos", "null", "");
        fila("miembro avisos vacio", "miembro", "avisos", "{}", "");
        fila("miembro avisos nulos", "miembro", "avisos", R"({"correo":null,"horas_antes":null})",
             "");
        fila("miembro avisos lista", "miembro", "avisos", "[]", "avisos");
        fila("miembro avisos correo 0", "miembro", "avisos", R"({"correo":0})", "correo");
        fila("miembro avisos horas 1.5", "miembro", "avisos", R"({"horas_antes":1.5})",
             "horas_antes");
        fila("miembro fecha bloqueada mala", "miembro", "fechas_bloqueadas", R"(["ayer"])",
             "Fecha: ayer");
        fila("miembro equipos con numero", "miembro", "solicitud_equipos", R"(["e1",2])",
             "solicitud_equipos");
        fila("equipo sin activo", "equipo", "activo", falta, "activo");
        fila("equipo orden texto", "equipo", "orden", "\"3\"", "orden");
        fila("equipo orden null", "equipo", "orden", "null", "orden");
        fila("integrante lider null", "integrante", "es_lider", "null", "es_lider");
        fila("rol maximo 0", "rol", "maximo", "0", "");
        fila("rol maximo null", "rol", "maximo", "null", "");
        fila("rol maximo 3.0", "rol", "maximo", "3.0", "");
        fila("rol maximo 1.5", "rol", "maximo", "1.5", "maximo");
        fila("rol maximo enorme", "rol", "maximo", "1e19", "maximo");
        fila("rol maximo texto", "rol", "maximo", "\"2\"", "maximo");
        fila("rol combinables null", "rol", "combinables", "null", "");
        fila("cancion sin bpm", "cancion", "bpm", falta, "");
        fila("cancion sin compas", "cancion", "compas", falta, "compas");
        fila("cancion etiquetas null", "cancion", "etiquetas", "null", "etiquetas");
        fila("cancion activa texto", "cancion", "activa", "\"true\"", "activa");
        fila("evento equipo_ids null", "evento", "equipo_ids", "null", "equipo_ids");
        fila("evento fechas_omitidas null", "evento", "fechas_omitidas", "null", "");
        fila("evento inicio ilegible", "evento", "inicio", "\"el domingo\"", "Fecha: el domingo");
        fila("evento inicio numero", "evento", "inicio", "1740931200", "inicio");
        fila("evento fin sin zona", "evento", "fin", "\"2025-03-02T18:00:00\"",
             "Fecha: 2025-03-02T18:00:00");
        fila("itinerario cantantes null", "itinerario", "cantantes", "null", "cantantes");
        fila("itinerario duracion null", "itinerario", "duracion_min", "null", "");
        fila("itinerario orden entero", "itinerario", "orden", "2", "");
        fila("asignacion sin notas", "asignacion", "notas", falta, "notas");
        fila("asignacion sin opcionales", "asignacion", "equipo_id", falta, "");
        fila("anuncio creado null", "anuncio", "creado", "null", "creado");
        fila("anuncio fijado 0", "anuncio", "fijado", "0", "fijado");
    }
    void estricto() {
        QFETCH(QString, tipo);
        QFETCH(QString, clave);
        QFETCH(QString, valor);
        QFETCH(QString, falla);
        QJsonObject fila = base(tipo);
        QVERIFY(!fila.isEmpty());
        if (valor == QLatin1String("<falta>"))
            fila.remove(clave);
        else
            fila.insert(clave, json(valor.toUtf8().constData()));
        const QString error = decodificar(tipo, fila);
        if (falla.isEmpty()) {
            QCOMPARE(error, QString());
        } else {
            QVERIFY2(error.contains(falla), qPrintable(error));
        }
    }

    void valoresLeidos() {
        const auto equipos = LecturaFila::lista<FilaEquipo>(
            QJsonDocument(QJsonArray{base(QStringLiteral("equipo"))}).toJson());
        QCOMPARE(equipos.at(0).orden, 3.0);

        QJsonObject r = base(QStringLiteral("rol"));
        r.insert(QStringLiteral("maximo"), json("9223372036854775807"));
        r.remove(QStringLiteral("combinables"));
        const FilaRol rol =
            LecturaFila::lista<FilaRol>(QJsonDocument(QJsonArray{r}).toJson()).at(0);
        QCOMPARE(rol.maximo, std::optional<qint64>(9223372036854775807LL));
        QVERIFY(!rol.combinables);

        const FilaMiembro m =
            LecturaFila::lista<FilaMiembro>(
                QJsonDocument(QJsonArray{base(QStringLiteral("miembro"))}).toJson())
                .at(0);
        QCOMPARE(m.perfil_id, std::optional<QString>(QStringLiteral("p1")));
        QVERIFY(m.avisos && m.avisos->correo == std::optional<bool>(false) && !m.avisos->push);
        QCOMPARE(m.fechas_bloqueadas->size(), 1);

        const FilaEvento ev =
            LecturaFila::lista<FilaEvento>(
                QJsonDocument(QJsonArray{base(QStringLiteral("evento"))}).toJson())
                .at(0);
        QVERIFY(!ev.fin && !ev.padre_id);
        QCOMPARE(ev.inicio, QDateTime(QDate(2025, 3, 2), QTime(16, 0), Qt::UTC));
    }

    // One bad row fails the whole response; so does a body that is not a list of objects.
    void respuestaCompleta_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("filas"); // -1: fails
        QTest::newRow("vacia") << QByteArray("[]") << 0;
        QTest::newRow("dos") << QByteArray(R"([{"nombre":"a"},{"nombre":"b","x":1}])") << 2;
        QTest::newRow("segunda mala") << QByteArray(R"([{"nombre":"a"},{"nombre":null}])") << -1;
        QTest::newRow("objeto") << QByteArray(R"({"nombre":"a"})") << -1;
        QTest::newRow("no es objeto") << QByteArray(R"(["a"])") << -1;
        QTest::newRow("json roto") << QByteArray(R"([{"nombre":"a")") << -1;
        QTest::newRow("html") << QByteArray("<html>502</html>") << -1;
    }
    void respuestaCompleta() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, filas);
        if (filas < 0) {
            QVERIFY_THROWS_EXCEPTION(ErrorLectura, LecturaFila::lista<FilaGenero>(cuerpo));
        } else {
            QCOMPARE(LecturaFila::lista<FilaGenero>(cuerpo).size(), filas);
        }
    }

    // While a TextosCompartidos lives, equal short texts of later rows and pages share the
    // first one's copy; row ids and long texts keep their own. Every value reads the same.
    void textosCompartidos() {
        const QString largo(60, QLatin1Char('x'));
        QJsonObject fila = base(QStringLiteral("miembro"));
        fila.insert(QStringLiteral("bio"), largo);
        fila.insert(QStringLiteral("solicitud_equipos"), QJsonArray{"e1", "e1"});
        // Two pages holding the same row.
        const QByteArray cuerpo = QJsonDocument(QJsonArray{fila}).toJson();
        const auto leer = [&cuerpo] { return LecturaFila::lista<FilaMiembro>(cuerpo).at(0); };

        QSet<QString> textos;
        FilaMiembro a, b;
        {
            const LecturaFila::TextosCompartidos compartidos(textos);
            a = leer();
        }
        {
            const LecturaFila::TextosCompartidos compartidos(textos);
            b = leer();
        }
        const FilaMiembro c = leer();
        for (const FilaMiembro* f : std::initializer_list<const FilaMiembro*>{&a, &b, &c}) {
            QCOMPARE(f->id, QStringLiteral("m1"));
            QCOMPARE(f->iglesia_id, QStringLiteral("i1"));
            QCOMPARE(f->nombre, QStringLiteral("Ana"));
            QCOMPARE(f->bio, largo);
            QCOMPARE(*f->solicitud_equipos, QStringList({"e1", "e1"}));
        }
        QCOMPARE(a.iglesia_id.constData(), b.iglesia_id.constData());
        QCOMPARE(a.nombre.constData(), b.nombre.constData());
        QCOMPARE(b.solicitud_equipos->at(0).constData(), b.solicitud_equipos->at(1).constData());
        QVERIFY(a.id.constData() != b.id.constData());
        QVERIFY(a.bio.constData() != b.bio.constData());
        // None lives: nothing is shared.
        QVERIFY(c.iglesia_id.constData() != b.iglesia_id.constData());
    }

    void cancionComoCuerpo() {
        FilaCancion c = LecturaFila::lista<FilaCancion>(
                            QJsonDocument(QJsonArray{base(QStringLiteral("cancion"))}).toJson())
                            .at(0);
        QJsonObject o = c.aJson();
        QCOMPARE(o.size(), 14);
        QCOMPARE(o.value(QStringLiteral("bpm")), QJsonValue(120));
        QVERIFY(o.value(QStringLiteral("etiquetas")).isArray());
        QCOMPARE(o.value(QStringLiteral("etiquetas")).toArray().size(), 0);
        c.bpm.reset();
        c.activa = false;
        o = c.aJson();
        QCOMPARE(o.size(), 13);
        QVERIFY(!o.contains(QStringLiteral("bpm")));
        QCOMPARE(o.value(QStringLiteral("activa")), QJsonValue(false));
        // What is sent reads back as the same row.
        const FilaCancion vuelta =
            LecturaFila::lista<FilaCancion>(QJsonDocument(QJsonArray{o}).toJson()).at(0);
        QCOMPARE(vuelta.aJson(), o);
    }
};

QTEST_GUILESS_MAIN(PruebaFilas)
#include "tst_filas.moc"
