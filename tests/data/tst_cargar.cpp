// Loading a church from the real local backend: filters, orders, access rules, the row cap and
// the per-date keys, as a signed-in member sees them.
#include "Esperar.h"
#include "Local.h"
#include "MusicCore/Instancia.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Fechas.h"
#include "MusicData/Servidor.h"
#include "ServidorAparte.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QTest>

#include <optional>

namespace {

QJsonObject equipo(const QString& id, const QString& iglesia, double orden, bool activo) {
    return {{"id", id},
            {"iglesia_id", iglesia},
            {"nombre", id.left(8)},
            {"orden", orden},
            {"activo", activo}};
}

} // namespace

class PruebaCargar : public QObject {
    Q_OBJECT
    Usuario admin, otro;
    QString iglesia, ajena, miembroDuplicado, eventoID, cancionRetirada;
    QString eqA, eqB, eqC, eqArchivado, rolArchivado;
    // The church with tables bigger than any cap, made once.
    QString grande;
    QDateTime inicio;

private Q_SLOTS:
    void initTestCase() {
        admin = usuarioNuevo(QStringLiteral("Zacarías Admin"));
        otro = usuarioNuevo(QStringLiteral("Otra Persona"));
        iglesia = llamar(admin, QStringLiteral("crear_iglesia"),
                         {{"nombre", "Central"}, {"zona_horaria", "America/Monterrey"}})
                      .toString();
        ajena = llamar(otro, QStringLiteral("crear_iglesia"),
                       {{"nombre", "Ajena"}, {"zona_horaria", "America/Monterrey"}})
                    .toString();
        QVERIFY(!iglesia.isEmpty() && !ajena.isEmpty());

        // The account's row moves to a new one whose name sorts first (an account is one row of
        // a church): the row the church made for it stays, without an account; and one more
        // without an account, waiting.
        try {
            const auto servicio = servidorDeServicio();
            auto suelta = servicio->cliente().from(QStringLiteral("miembros"));
            suelta.update(QJsonObject{{"perfil_id", QJsonValue::Null}});
            suelta.eq(QStringLiteral("iglesia_id"), iglesia);
            suelta.eq(QStringLiteral("perfil_id"), admin.id);
            esperar(suelta.execute());
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        miembroDuplicado = idCon("00000000");
        insertar(
            "miembros",
            {QJsonObject{{"id", miembroDuplicado},
                         {"iglesia_id", iglesia},
                         {"perfil_id", admin.id},
                         {"nombre", "Aarón Duplicado"},
                         {"rol", "admin"},
                         {"fechas_bloqueadas", QJsonArray{"2025-03-16"}},
                         {"avisos", QJsonObject{{"correo", false}, {"horas_antes", 0}}}},
             QJsonObject{{"iglesia_id", iglesia}, {"nombre", "Beatriz"}, {"estado", "pendiente"}}});

        // Teams read in id order A, B, C with orden 2, 1, 2; one archived with a role.
        eqA = idCon("0000000a");
        eqB = idCon("0000000b");
        eqC = idCon("0000000c");
        eqArchivado = idCon("0000000d");
        insertar("equipos",
                 {equipo(eqA, iglesia, 2, true), equipo(eqB, iglesia, 1, true),
                  equipo(eqC, iglesia, 2, true), equipo(eqArchivado, iglesia, 0, false)});
        rolArchivado = idCon("000000aa");
        insertar("roles", {QJsonObject{{"id", rolArchivado},
                                       {"iglesia_id", iglesia},
                                       {"equipo_id", eqArchivado},
                                       {"nombre", "Bajo"},
                                       {"maximo", 0},
                                       {"combinables", QJsonArray{"ROL-X"}}}});
        insertar("equipo_miembros", {QJsonObject{{"equipo_id", eqArchivado},
                                                 {"miembro_id", miembroDuplicado},
                                                 {"iglesia_id", iglesia},
                                                 {"es_lider", true}}});
        insertar("miembro_roles", {QJsonObject{{"miembro_id", miembroDuplicado},
                                               {"rol_id", rolArchivado},
                                               {"iglesia_id", iglesia}}});
        QJsonArray generos;
        for (const char* g : {"balada", "Adoración", "Ópera", "alabanza"})
            generos.append(QJsonObject{{"iglesia_id", iglesia}, {"nombre", QString::fromUtf8(g)}});
        insertar("generos", generos);

        cancionRetirada = idCon("cccccccc");
        insertar("canciones",
                 {QJsonObject{{"iglesia_id", iglesia}, {"titulo", "Zeta"}, {"bpm", 120}},
                  QJsonObject{{"id", cancionRetirada},
                              {"iglesia_id", iglesia},
                              {"titulo", "Alfa"},
                              {"activa", false}}});

        // A weekly series whose start has seconds; its second date keeps per-date rows.
        inicio =
            QDateTime(QDate(2025, 3, 2), QTime(19, 30, 45, 250), QTimeZone("America/Monterrey"));
        eventoID = idCon("eeeeeeee");
        insertar("eventos", {QJsonObject{{"id", eventoID},
                                         {"iglesia_id", iglesia},
                                         {"titulo", "Culto"},
                                         {"inicio", Fechas::momento(inicio)},
                                         {"repeticion", "semanal"},
                                         {"estado", "publicado"},
                                         {"fechas_omitidas", QJsonArray{"2025-03-23"}}}});
        insertar("itinerario", {QJsonObject{{"iglesia_id", iglesia},
                                            {"evento_id", eventoID},
                                            {"fecha_instancia", "2025-03-09"},
                                            {"orden", 1},
                                            {"tipo", "video"},
                                            {"cancion_id", cancionRetirada}}});
        insertar("asignaciones", {QJsonObject{{"iglesia_id", iglesia},
                                              {"evento_id", eventoID},
                                              {"fecha_instancia", "2025-03-09"},
                                              {"miembro_id", miembroDuplicado}}});
        insertar("anuncios", {QJsonObject{{"iglesia_id", iglesia},
                                          {"titulo", "Nuevo"},
                                          {"creado", "2025-02-01T00:00:00Z"},
                                          {"audiencia", "todos"}},
                              QJsonObject{{"iglesia_id", iglesia},
                                          {"titulo", "Viejo"},
                                          {"creado", "2025-01-01T00:00:00Z"},
                                          {"audiencia", "equipo"},
                                          {"equipo_id", eqA}}});
    }

    void cargaLaIglesiaComoLaVeUnMiembro() {
        const auto s = servidorDe(admin);
        DatosIglesia d;
        try {
            d = esperar(s->cargar(iglesia, admin.id));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        QCOMPARE(d.iglesia.id, iglesia);
        QCOMPARE(d.iglesia.nombre, QStringLiteral("Central"));
        QVERIFY(!d.iglesia.codigoSolicitud.isEmpty());
        QCOMPARE(d.iglesia.correosActivos, false);

        // Members by name; the account's row is "yo".
        QCOMPARE(d.miembros.size(), 3);
        QCOMPARE(d.miembros.at(0).nombre, QStringLiteral("Aarón Duplicado"));
        QCOMPARE(d.yo, miembroDuplicado);
        QCOMPARE(d.miembros.at(0).avisos.correo, false);
        QCOMPARE(d.miembros.at(0).avisos.horasAntes, qint64(0));
        QCOMPARE(d.miembros.at(0).fechasBloqueadas,
                 QList<QDateTime>{QDate(2025, 3, 16).startOfDay(QTimeZone::systemTimeZone())});
        QCOMPARE(d.miembros.at(1).estado, Miembro::Estado::pendiente);
        QVERIFY(!d.miembros.at(1).perfilID);

        QStringList equipos;
        for (const Equipo& e : d.equipos)
            equipos.append(e.id);
        QCOMPARE(equipos, (QStringList{eqB, eqA, eqC}));
        QCOMPARE(d.integrantes.size(), 1);
        QCOMPARE(d.roles.size(), 1);
        QCOMPARE(d.roles.at(0).combinables, QStringList{"rol-x"});
        QCOMPARE(d.roles.at(0).maximo, std::optional<qint64>(0));
        QCOMPARE(d.miembroRoles.value(miembroDuplicado), QSet<QString>{rolArchivado});

        QCOMPARE(d.canciones.size(), 1);
        QCOMPARE(d.canciones.at(0).titulo, QStringLiteral("Zeta"));
        QCOMPARE(d.canciones.at(0).bpm, std::optional<qint64>(120));
        QCOMPARE(d.generos, (QStringList{"Adoración", "alabanza", "balada", "Ópera"}));

        QCOMPARE(d.eventos.size(), 1);
        const Evento& ev = d.eventos.at(0);
        QCOMPARE(ev.inicio, inicio.toUTC());
        QCOMPARE(ev.fechasOmitidas, QSet<QString>{"2025-03-23"});

        // The per-date rows come back under the key the expansion gives that date.
        const QTimeZone zona = QTimeZone::systemTimeZone();
        std::optional<QDateTime> clave;
        for (const Instancia& i : ev.instancias(inicio, inicio.addDays(10), zona))
            if (Fechas::dia(i.fecha, zona) == QLatin1String("2025-03-09"))
                clave = i.fechaInstancia();
        QVERIFY(clave);
        QCOMPARE(d.itinerario.size(), 1);
        QCOMPARE(d.itinerario.at(0).fechaInstancia, clave);
        QCOMPARE(d.itinerario.at(0).tipo, ElementoItinerario::Tipo::otro);
        QCOMPARE(d.itinerario.at(0).cancionID, std::optional<QString>(cancionRetirada));
        QCOMPARE(d.asignaciones.size(), 1);
        QCOMPARE(d.asignaciones.at(0).fechaInstancia, clave);

        QCOMPARE(d.anuncios.size(), 2);
        QCOMPARE(d.anuncios.at(0).titulo, QStringLiteral("Viejo"));
        QCOMPARE(d.anuncios.at(0).audiencia, Anuncio::Audiencia::equipo);
        QVERIFY(d.anuncios.at(0).avisar && d.anuncios.at(1).avisar);
    }

    void otraCuentaNoTieneAcceso() {
        const auto s = servidorDe(otro);
        try {
            esperar(s->cargar(iglesia, otro.id));
            QFAIL("a church the account cannot read must not load");
        } catch (const ErrorMusic& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("No tienes acceso a esta iglesia."));
        }
        // Without a session the backend refuses the reads; its error passes through.
        const auto anonimo = servidorDe(Usuario());
        QVERIFY_THROWS_EXCEPTION(supabase::PostgrestError,
                                 esperar(anonimo->cargar(iglesia, QString())));
        // Its own church still loads, with yo.
        const DatosIglesia propia = esperar(s->cargar(ajena, otro.id));
        QCOMPARE(propia.miembros.size(), 1);
        QCOMPARE(propia.yo, propia.miembros.at(0).id);
    }

    // The backend caps every read: a bigger table arrives whole, in order, whatever the cap,
    // even one below the rows a page asks for and one that ends a table on a full page.
    void tablaMasGrandeQueElTope_data() {
        QTest::addColumn<int>("tope");
        QTest::newRow("tope del servicio, 1000") << 0;
        QTest::newRow("tope de 143, ultima pagina llena") << 143;
    }
    void tablaMasGrandeQueElTope() {
        QFETCH(int, tope);
        if (grande.isEmpty()) {
            grande = llamar(admin, QStringLiteral("crear_iglesia"),
                            {{"nombre", "Grande"}, {"zona_horaria", "America/Monterrey"}})
                         .toString();
            QJsonArray canciones, generos;
            for (int i = 0; i < 2345; ++i) {
                canciones.append(QJsonObject{
                    {"iglesia_id", grande},
                    {"titulo", QStringLiteral("Canción %1").arg(i, 5, 10, QLatin1Char('0'))}});
                if (i < 1001)
                    generos.append(QJsonObject{
                        {"iglesia_id", grande},
                        {"nombre", QStringLiteral("g%1").arg(i, 4, 10, QLatin1Char('0'))}});
            }
            insertar("canciones", canciones);
            insertar("generos", generos);
        }
        std::optional<ServidorAparte> aparte;
        if (tope > 0) {
            aparte.emplace(QStringList{QStringLiteral("VELKARO_MAX_ROWS=%1").arg(tope)});
            QVERIFY(aparte->listo());
            // The cap holds there: one page brings no more than it.
            const auto sinPaginar = servidorDe(admin, aparte->url());
            auto consulta = sinPaginar->cliente().from(QStringLiteral("canciones"));
            consulta.select().eq(QStringLiteral("iglesia_id"), grande);
            const auto respuesta = esperar(consulta.execute());
            QCOMPARE(QJsonDocument::fromJson(respuesta.body).array().size(), tope);
        }
        const auto s = servidorDe(admin, aparte ? aparte->url() : QUrl());
        const DatosIglesia d = esperar(s->cargar(grande, admin.id));
        QCOMPARE(d.canciones.size(), 2345);
        QCOMPARE(d.generos.size(), 1001);
        QSet<QString> ids;
        for (int i = 0; i < d.canciones.size(); ++i) {
            QCOMPARE(d.canciones.at(i).titulo,
                     QStringLiteral("Canción %1").arg(i, 5, 10, QLatin1Char('0')));
            ids.insert(d.canciones.at(i).id);
        }
        QCOMPARE(ids.size(), 2345);
        QCOMPARE(QSet<QString>(d.generos.cbegin(), d.generos.cend()).size(), 1001);
    }

    // Errors of the data interface reach the caller of a read untranslated.
    void errorDeLecturaSinTraducir() {
        const auto s = servidorDe(admin);
        try {
            esperar(s->leer<FilaGenero>(QStringLiteral("no_existe"), iglesia, std::nullopt));
            QFAIL("reading a missing table must fail");
        } catch (const supabase::PostgrestError& e) {
            QCOMPARE(e.status, 404);
            QVERIFY(!e.message.isEmpty());
        }
    }

    // Filter values travel intact, whatever characters they hold.
    void filtrosConCaracteresEspeciales() {
        const QString raro = QStringLiteral("a+b, (c)&d=\"e\"\\ ñ ");
        insertar("generos", {QJsonObject{{"iglesia_id", iglesia}, {"nombre", raro}}});
        const auto s = servidorDe(admin);
        const auto porIgual = esperar(s->cliente()
                                          .from("generos")
                                          .select("nombre")
                                          .eq("iglesia_id", iglesia)
                                          .eq("nombre", raro)
                                          .execute());
        QCOMPARE(LecturaFila::lista<FilaGenero>(porIgual.body).size(), 1);
        const auto enLista = esperar(s->cliente()
                                         .from("generos")
                                         .select("nombre")
                                         .eq("iglesia_id", iglesia)
                                         .in("nombre", {raro, QStringLiteral("balada")})
                                         .execute());
        QCOMPARE(LecturaFila::lista<FilaGenero>(enLista.body).size(), 2);
    }
};

QTEST_GUILESS_MAIN(PruebaCargar)
#include "tst_cargar.moc"
