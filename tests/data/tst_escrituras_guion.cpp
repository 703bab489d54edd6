// The requests the writes send, seen by a scripted server: method, table, filters, preferences
// and body of each, that empty lists send nothing, and which failures are translated.
#include "Apoyo.h"
#include "Esperar.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Escrituras.h"
#include "MusicData/Servidor.h"
#include "MusicData/supabase/Errors.h"
#include "ServidorGuionado.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <functional>

using Guion = ServidorGuionado::Guion;
using Operacion = std::function<QCoro::Task<>(Servidor&)>;
using Valores = QMap<QString, QString>;
Q_DECLARE_METATYPE(Operacion)

namespace {

QJsonValue json(const char* texto) {
    return QJsonDocument::fromJson(QByteArray("[") + texto + "]").array().at(0);
}

Valores consulta(const QByteArray& ruta) {
    Valores valores;
    const QUrl url = QUrl::fromEncoded("http://x" + ruta);
    for (const auto& [k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        valores[k] = v;
    return valores;
}

QByteArray camino(const QByteArray& ruta) {
    const int q = ruta.indexOf('?');
    return q < 0 ? ruta : ruta.left(q);
}

// Every key written, as the list of columns of a bulk upsert names them.
QString columnas(const QJsonObject& fila) {
    QStringList citadas;
    for (const QString& k : fila.keys())
        citadas.append(QLatin1Char('"') + k + QLatin1Char('"'));
    return citadas.join(QLatin1Char(','));
}

// Whole numbers read back from the wire are integers, the records' numbers are doubles: the
// texts compare them as JSON does.
QString texto(const QJsonValue& valor) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{valor}).toJson(QJsonDocument::Compact));
}

Asignacion asignacion(const char* id, std::optional<QString> equipo, std::optional<QString> rol) {
    return Asignacion(QString::fromLatin1(id), QStringLiteral("ev1"), QStringLiteral("m1"), equipo,
                      rol, Asignacion::Estado::pendiente);
}

const QString ig = QStringLiteral("ig1");
const QByteArray unaFila = R"([{"id":"x"}])";

} // namespace

class PruebaEscriturasGuion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void peticiones_data() {
        QTest::addColumn<Operacion>("operacion");
        QTest::addColumn<QByteArray>("metodo");
        QTest::addColumn<QByteArray>("camino");
        QTest::addColumn<Valores>("consulta");
        QTest::addColumn<QByteArray>("prefer");
        QTest::addColumn<QJsonValue>("cuerpo"); // undefined: no body

        const QByteArray mezcla = "resolution=merge-duplicates,return=representation";
        const QByteArray ignora = "resolution=ignore-duplicates,return=representation";
        const QByteArray filas = "return=representation";
        const QJsonValue sinCuerpo(QJsonValue::Undefined);

        Evento ev(QStringLiteral("ev2"), ig, QStringLiteral("Culto"), Evento::Tipo::servicio,
                  utc(2025, 3, 9, 16, 0), std::nullopt, {}, Evento::Estado::borrador,
                  Repeticion::ninguna, {});
        // The upserts of whole records merge on the primary key.
        QTest::newRow("guardar evento")
            << Operacion([ev](Servidor& s) { return s.guardar(ev); }) << QByteArray("POST")
            << QByteArray("/rest/v1/eventos") << Valores{} << mezcla
            << QJsonValue(EscrituraEvento(ev).aJson());
        const Cancion cancion(QStringLiteral("c1"), ig, QStringLiteral("Santo"), {}, {},
                              std::nullopt, {}, {}, {});
        QTest::newRow("guardar canción")
            << Operacion([cancion](Servidor& s) { return s.guardar(cancion); })
            << QByteArray("POST") << QByteArray("/rest/v1/canciones") << Valores{} << mezcla
            << QJsonValue(escrituraCancion(cancion));
        const Equipo equipo(QStringLiteral("eq1"), ig, QStringLiteral("Banda"), {}, {}, {});
        QTest::newRow("guardar equipo")
            << Operacion([equipo](Servidor& s) { return s.guardar(equipo); }) << QByteArray("POST")
            << QByteArray("/rest/v1/equipos") << Valores{} << mezcla
            << QJsonValue(EscrituraEquipo(equipo).aJson());
        const RolEquipo rol(QStringLiteral("r1"), QStringLiteral("eq1"), QStringLiteral("Voz"),
                            std::nullopt);
        QTest::newRow("guardar rol")
            << Operacion([rol](Servidor& s) { return s.guardar(rol, ig); }) << QByteArray("POST")
            << QByteArray("/rest/v1/roles") << Valores{} << mezcla
            << QJsonValue(EscrituraRol(rol, ig).aJson());
        const Anuncio anuncio(QStringLiteral("an1"), QStringLiteral("Aviso"), {}, std::nullopt,
                              false, {});
        QTest::newRow("guardar anuncio")
            << Operacion([anuncio](Servidor& s) { return s.guardar(anuncio, ig); })
            << QByteArray("POST") << QByteArray("/rest/v1/anuncios") << Valores{} << mezcla
            << QJsonValue(EscrituraAnuncio(anuncio, ig).aJson());
        const Miembro miembro(QStringLiteral("m1"), ig, QStringLiteral("Ana"), {}, RolApp::lider);
        QTest::newRow("crear miembro: inserción sin filas de vuelta")
            << Operacion([miembro](Servidor& s) { return s.crear(miembro); }) << QByteArray("POST")
            << QByteArray("/rest/v1/miembros") << Valores{} << QByteArray("return=minimal")
            << QJsonValue(EscrituraMiembro(miembro).aJson());
        QTest::newRow("separar") << Operacion([ev](Servidor& s) {
            return s.separar(QStringLiteral("ev1"), QStringLiteral("2025-03-09"), ev);
        }) << QByteArray("POST") << QByteArray("/rest/v1/rpc/separar_fecha")
                                 << Valores{} << QByteArray()
                                 << json(R"({"serie":"ev1","dia":"2025-03-09","nuevo":"ev2",
                                     "inicio_nuevo":"2025-03-09T16:00:00.000Z"})");
        QTest::newRow("borrar evento")
            << Operacion([](Servidor& s) { return s.borrarEvento(QStringLiteral("ev1")); })
            << QByteArray("DELETE") << QByteArray("/rest/v1/eventos") << Valores{{"id", "eq.ev1"}}
            << filas << sinCuerpo;

        ElementoItinerario a(QStringLiteral("a"), QStringLiteral("ev1"), 1,
                             ElementoItinerario::Tipo::seccion, QStringLiteral("Inicio"),
                             std::nullopt, std::nullopt, {}, std::nullopt, {}, std::nullopt);
        ElementoItinerario b = a, c = a;
        b.id = QStringLiteral("b");
        b.orden = 2;
        c.id = QStringLiteral("c");
        c.orden = 0.5;
        QTest::newRow("tres elementos en una petición, en su orden")
            << Operacion([a, b, c](Servidor& s) {
                   return s.guardar(QList<ElementoItinerario>{b, c, a}, ig);
               })
            << QByteArray("POST") << QByteArray("/rest/v1/itinerario")
            << Valores{{"columns", columnas(EscrituraItinerario(a, ig).aJson())}} << mezcla
            << QJsonValue(QJsonArray{EscrituraItinerario(b, ig).aJson(),
                                     EscrituraItinerario(c, ig).aJson(),
                                     EscrituraItinerario(a, ig).aJson()});
        QTest::newRow("borrar elementos") << Operacion([](Servidor& s) {
            return s.borrarItinerario({QStringLiteral("a"), QStringLiteral("b,c")});
        }) << QByteArray("DELETE") << QByteArray("/rest/v1/itinerario")
                                          << Valores{{"id", R"(in.(a,"b,c"))"}} << filas
                                          << sinCuerpo;
        QTest::newRow("crear asignación: inserción sin filas de vuelta")
            << Operacion([](Servidor& s) { return s.crear(asignacion("as1", {}, {}), ig); })
            << QByteArray("POST") << QByteArray("/rest/v1/asignaciones") << Valores{}
            << QByteArray("return=minimal")
            << json(R"({"id":"as1","iglesia_id":"ig1","evento_id":"ev1","miembro_id":"m1",
                "estado":"pendiente","notas":""})");
        QTest::newRow("borrar asignación")
            << Operacion([](Servidor& s) { return s.borrarAsignacion(QStringLiteral("as1")); })
            << QByteArray("DELETE") << QByteArray("/rest/v1/asignaciones")
            << Valores{{"id", "eq.as1"}} << filas << sinCuerpo;
        QTest::newRow("responder: ni evento ni fecha se envían")
            << Operacion([](Servidor& s) {
                   return s.responder(QStringLiteral("ev1"), utc(2025, 3, 9, 16, 0),
                                      Asignacion::Estado::declinado, {QStringLiteral("as1")});
               })
            << QByteArray("POST") << QByteArray("/rest/v1/rpc/responder_asignacion") << Valores{}
            << QByteArray() << json(R"({"asignacion":"as1","estado_nuevo":"declinado"})");
        QTest::newRow("archivar canción: solo activa")
            << Operacion([](Servidor& s) { return s.archivar(QStringLiteral("c1")); })
            << QByteArray("PATCH") << QByteArray("/rest/v1/canciones") << Valores{{"id", "eq.c1"}}
            << filas << json(R"({"activa":false})");
        QTest::newRow("género: sin cambiar el nombre, duplicados ignorados")
            << Operacion(
                   [](Servidor& s) { return s.agregarGenero(QStringLiteral(" Góspel "), ig); })
            << QByteArray("POST") << QByteArray("/rest/v1/generos")
            << Valores{{"on_conflict", "iglesia_id,nombre"}} << ignora
            << json(R"({"iglesia_id":"ig1","nombre":" Góspel "})");
        QTest::newRow("quitar del equipo: membresía y roles en una llamada")
            << Operacion([](Servidor& s) {
                   return s.quitarDelEquipo(QStringLiteral("m1"), QStringLiteral("eq1"));
               })
            << QByteArray("POST") << QByteArray("/rest/v1/rpc/quitar_del_equipo") << Valores{}
            << QByteArray() << json(R"({"equipo":"eq1","miembro":"m1"})");
        QTest::newRow("líder: fija, no alterna")
            << Operacion([](Servidor& s) {
                   return s.lider(Integrante(QStringLiteral("eq1"), QStringLiteral("m1"), false));
               })
            << QByteArray("PATCH") << QByteArray("/rest/v1/equipo_miembros")
            << Valores{{"equipo_id", "eq.eq1"}, {"miembro_id", "eq.m1"}} << filas
            << json(R"({"es_lider":false})");
        QTest::newRow("agregar integrante")
            << Operacion([](Servidor& s) {
                   return s.agregar(Integrante(QStringLiteral("eq1"), QStringLiteral("m1"), true),
                                    ig);
               })
            << QByteArray("POST") << QByteArray("/rest/v1/equipo_miembros") << Valores{} << mezcla
            << json(R"({"equipo_id":"eq1","miembro_id":"m1","iglesia_id":"ig1","es_lider":true})");
        QTest::newRow("dar rol: duplicados ignorados")
            << Operacion([](Servidor& s) {
                   return s.dar(QStringLiteral("r1"), QStringLiteral("m1"), ig);
               })
            << QByteArray("POST") << QByteArray("/rest/v1/miembro_roles") << Valores{} << ignora
            << json(R"({"miembro_id":"m1","rol_id":"r1","iglesia_id":"ig1"})");
        QTest::newRow("quitar rol") << Operacion([](Servidor& s) {
            return s.quitar(QStringLiteral("r1"), QStringLiteral("m1"));
        }) << QByteArray("DELETE") << QByteArray("/rest/v1/miembro_roles")
                                    << Valores{{"miembro_id", "eq.m1"}, {"rol_id", "eq.r1"}}
                                    << filas << sinCuerpo;
        QTest::newRow("borrar rol")
            << Operacion([](Servidor& s) { return s.borrarRol(QStringLiteral("r1")); })
            << QByteArray("DELETE") << QByteArray("/rest/v1/roles") << Valores{{"id", "eq.r1"}}
            << filas << sinCuerpo;
        QTest::newRow("actualizar miembro: el mapa tal cual")
            << Operacion([](Servidor& s) {
                   return s.actualizarMiembro(
                       QStringLiteral("m1"),
                       json(R"({"nombre":"Ana","foto_ruta":null,"extra":{"a":[1,2.5]}})")
                           .toObject());
               })
            << QByteArray("PATCH") << QByteArray("/rest/v1/miembros") << Valores{{"id", "eq.m1"}}
            << filas << json(R"({"nombre":"Ana","foto_ruta":null,"extra":{"a":[1,2.5]}})");
        QTest::newRow("borrar miembro")
            << Operacion([](Servidor& s) { return s.borrarMiembro(QStringLiteral("m1")); })
            << QByteArray("DELETE") << QByteArray("/rest/v1/miembros") << Valores{{"id", "eq.m1"}}
            << filas << sinCuerpo;
        QTest::newRow("actualizar iglesia") << Operacion([](Servidor& s) {
            return s.actualizarIglesia(ig, json(R"({"correos_activos":true})").toObject());
        }) << QByteArray("PATCH") << QByteArray("/rest/v1/iglesias")
                                            << Valores{{"id", "eq.ig1"}} << filas
                                            << json(R"({"correos_activos":true})");
        QTest::newRow("borrar anuncio")
            << Operacion([](Servidor& s) { return s.borrarAnuncio(QStringLiteral("an1")); })
            << QByteArray("DELETE") << QByteArray("/rest/v1/anuncios") << Valores{{"id", "eq.an1"}}
            << filas << sinCuerpo;
        QTest::newRow("bloquear: un día una vez, en orden")
            << Operacion([](Servidor& s) {
                   // 02:00 UTC on 10 March is still 9 March in Monterrey.
                   return s.bloquear(
                       {utc(2025, 3, 9, 18, 0), utc(2025, 1, 5, 12, 0), utc(2025, 3, 10, 2, 0)},
                       QStringLiteral("m1"));
               })
            << QByteArray("PATCH") << QByteArray("/rest/v1/miembros") << Valores{{"id", "eq.m1"}}
            << filas << json(R"({"fechas_bloqueadas":["2025-01-05","2025-03-09"]})");
        QTest::newRow("bloquear sin días: también se envía")
            << Operacion([](Servidor& s) { return s.bloquear({}, QStringLiteral("m1")); })
            << QByteArray("PATCH") << QByteArray("/rest/v1/miembros") << Valores{{"id", "eq.m1"}}
            << filas << json(R"({"fechas_bloqueadas":[]})");
        QTest::newRow("avisos")
            << Operacion([](Servidor& s) {
                   Avisos a;
                   a.horasAntes = 2;
                   return s.guardar(a, QStringLiteral("m1"));
               })
            << QByteArray("PATCH") << QByteArray("/rest/v1/miembros") << Valores{{"id", "eq.m1"}}
            << filas << json(R"({"avisos":{"correo":true,"asignaciones":true,"cambios":true,
                "recordatorios":true,"anuncios":true,"horas_antes":2,"push":true,
                "push_asignaciones":true,"push_recordatorios":true,"push_anuncios":true}})");
    }

    void peticiones() {
        QFETCH(Operacion, operacion);
        QFETCH(QByteArray, metodo);
        QFETCH(QByteArray, camino);
        QFETCH(Valores, consulta);
        QFETCH(QByteArray, prefer);
        QFETCH(QJsonValue, cuerpo);

        ServidorGuionado g;
        g.porOmision(Guion::respuesta(200, unaFila));
        Servidor s(true, g.url(), QStringLiteral("clave-publica"));
        esperar(operacion(s));
        QCOMPARE(g.peticiones().size(), 1);
        const auto& p = g.peticiones().front();
        QCOMPARE(p.metodo, metodo);
        QCOMPARE(::camino(p.ruta), camino);
        QCOMPARE(::consulta(p.ruta), consulta);
        QCOMPARE(p.cabeceras.value("prefer"), prefer);
        if (cuerpo.isUndefined()) {
            QVERIFY(p.cuerpo.isEmpty());
        } else {
            QCOMPARE(p.cabeceras.value("content-type"), QByteArray("application/json"));
            QCOMPARE(texto(json(p.cuerpo.constData())), texto(cuerpo));
        }
    }

    // Each notice carries its own signature and the one notice time of the call, in whole
    // seconds and UTC.
    void marcarEnviadasUnaHoraParaTodas() {
        ServidorGuionado g;
        g.porOmision(Guion::respuesta(200, unaFila));
        Servidor s(true, g.url(), QStringLiteral("clave-publica"));
        const QDateTime antes = QDateTime::currentDateTimeUtc().addSecs(-1);
        esperar(s.marcarEnviadas({asignacion("a1", QStringLiteral("eq1"), {}),
                                  asignacion("a2", {}, QStringLiteral("r2")),
                                  asignacion("a3", QStringLiteral("eq3"), QStringLiteral("r3"))}));
        const QDateTime despues = QDateTime::currentDateTimeUtc().addSecs(1);
        QCOMPARE(g.peticiones().size(), 3);
        const QStringList firmas{QStringLiteral("eq1|"), QStringLiteral("|r2"),
                                 QStringLiteral("eq3|r3")};
        QString hora;
        for (int i = 0; i < 3; ++i) {
            const auto& p = g.peticiones().at(i);
            QCOMPARE(p.metodo, QByteArray("PATCH"));
            QCOMPARE(::consulta(p.ruta), (Valores{{"id", QStringLiteral("eq.a%1").arg(i + 1)}}));
            const QJsonObject cuerpo = json(p.cuerpo.constData()).toObject();
            QCOMPARE(cuerpo.keys(), (QStringList{QStringLiteral("firma_notificada"),
                                                 QStringLiteral("notificada_en")}));
            QCOMPARE(cuerpo.value(QStringLiteral("firma_notificada")).toString(), firmas.at(i));
            if (i == 0) hora = cuerpo.value(QStringLiteral("notificada_en")).toString();
            QCOMPARE(cuerpo.value(QStringLiteral("notificada_en")).toString(), hora);
        }
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$"))
                     .match(hora)
                     .hasMatch(),
                 qPrintable(hora));
        const QDateTime leida = QDateTime::fromString(hora, Qt::ISODate);
        QVERIFY(leida >= antes && leida <= despues);
    }

    void listasVaciasNoEnvianNada() {
        ServidorGuionado g;
        Servidor s(true, g.url(), QStringLiteral("clave-publica"));
        esperar(s.guardar(QList<ElementoItinerario>{}, ig));
        esperar(s.borrarItinerario({}));
        esperar(s.marcarEnviadas({}));
        esperar(
            s.responder(QStringLiteral("ev1"), std::nullopt, Asignacion::Estado::confirmado, {}));
        esperar(s.actualizarMiembro(QStringLiteral("m1"), {}));
        esperar(s.actualizarIglesia(ig, {}));
        QCOMPARE(g.peticiones().size(), 0);
    }

    // A failure without a message of the data interface: the writes inside the write path give
    // a message for users, the song save and the answers give the client's own error.
    void fallosSinMensajeDelServidor() {
        ServidorGuionado g;
        g.porOmision(Guion::respuesta(502, "<html>Bad gateway</html>"));
        Servidor s(true, g.url(), QStringLiteral("clave-publica"));
        try {
            esperar(s.guardar(Equipo()));
            QFAIL("the save should fail");
        } catch (const ErrorMusic& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("El servidor no responde en este momento. "
                                                 "Inténtalo de nuevo en unos minutos."));
        }
        try {
            esperar(s.guardar(Cancion()));
            QFAIL("the save should fail");
        } catch (const supabase::PostgrestError& e) {
            QCOMPARE(e.status, 502);
        }
        try {
            esperar(s.responder({}, {}, Asignacion::Estado::confirmado, {QStringLiteral("a1")}));
            QFAIL("the answer should fail");
        } catch (const supabase::PostgrestError& e) {
            QCOMPARE(e.status, 502);
        }
    }

    // A body that is no list of rows cannot show that the row changed.
    void actualizacionConRespuestaIlegible() {
        ServidorGuionado g;
        g.porOmision(Guion::respuesta(200, "{\"id\":"));
        Servidor s(true, g.url(), QStringLiteral("clave-publica"));
        try {
            esperar(s.archivar(QStringLiteral("c1")));
            QFAIL("the update should fail");
        } catch (const ErrorMusic& e) {
            QCOMPARE(e.mensaje(),
                     QStringLiteral("La respuesta del servidor no es una lista de filas."));
        }
    }

    // Without any connection every write ends as a message for users.
    void sinConexion() {
        Servidor s(true, QUrl(QStringLiteral("http://127.0.0.1:1")),
                   QStringLiteral("clave-publica"));
        try {
            esperar(s.borrarEvento(QStringLiteral("ev1")));
            QFAIL("the delete should fail");
        } catch (const ErrorMusic& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("El servidor no responde en este momento. "
                                                 "Inténtalo de nuevo en unos minutos."));
        }
    }
};

QTEST_GUILESS_MAIN(PruebaEscriturasGuion)
#include "tst_escrituras_guion.moc"
