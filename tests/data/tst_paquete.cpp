// Turning rows into the church the application holds: the row conversions, the rebuild of
// per-date keys and the assembly of a whole load.
#include "Apoyo.h"
#include "MusicCore/Instancia.h"
#include "MusicData/Fechas.h"
#include "MusicData/LecturaFila.h"
#include "MusicData/Paquete.h"

#include <QJsonDocument>
#include <QTest>

namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms, const char* z) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), zona(z)).toUTC();
}

template <class F> F fila(const char* json) {
    return LecturaFila::lista<F>(QByteArray("[") + json + "]").at(0);
}

FilaMiembro miembro(const QString& id, const QString& nombre, std::optional<QString> perfil) {
    FilaMiembro m;
    m.id = id;
    m.iglesia_id = QStringLiteral("i1");
    m.nombre = nombre;
    m.perfil_id = std::move(perfil);
    m.rol = QStringLiteral("lider");
    m.estado = QStringLiteral("inactivo");
    return m;
}

FilaEquipo equipo(const QString& id, double orden, bool activo = true) {
    FilaEquipo e;
    e.id = id;
    e.iglesia_id = QStringLiteral("i1");
    e.nombre = id;
    e.activo = activo;
    e.orden = orden;
    return e;
}

// Rows with every case of the assembly.
Paquete paqueteDePrueba();

} // namespace

class PruebaPaquete : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void miembroModelo_data() {
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<RolApp>("rolEsperado");
        QTest::addColumn<Miembro::Estado>("estadoEsperado");
        QTest::newRow("admin") << "admin"
                               << "pendiente" << RolApp::admin << Miembro::Estado::pendiente;
        QTest::newRow("Admin capital")
            << "Admin"
            << "inactivo" << RolApp::colaborador << Miembro::Estado::inactivo;
        QTest::newRow("lider con acento")
            << "líder"
            << "activo" << RolApp::colaborador << Miembro::Estado::activo;
        QTest::newRow("estado vacio") << "organizador"
                                      << "" << RolApp::organizador << Miembro::Estado::activo;
        QTest::newRow("estado raro") << "lider"
                                     << "Pendiente" << RolApp::lider << Miembro::Estado::activo;
    }
    void miembroModelo() {
        QFETCH(QString, rol);
        QFETCH(QString, estado);
        QFETCH(RolApp, rolEsperado);
        QFETCH(Miembro::Estado, estadoEsperado);
        FilaMiembro f = miembro(QStringLiteral("m1"), QStringLiteral("Ana"), std::nullopt);
        f.rol = rol;
        f.estado = estado;
        const Miembro m = f.modelo();
        QCOMPARE(m.rol, rolEsperado);
        QCOMPARE(m.estado, estadoEsperado);
        // Absent optional columns give the defaults of a new member.
        QVERIFY(!m.perfilID && !m.fotoRuta);
        QVERIFY(m.fechasBloqueadas.isEmpty() && m.solicitudEquipos.isEmpty());
        QCOMPARE(m.solicitudMotivo, QString());
        QCOMPARE(m.avisos, Avisos());
    }

    void avisosModelo_data() {
        QTest::addColumn<QString>("avisos");
        QTest::addColumn<bool>("correo");
        QTest::addColumn<qint64>("horas");
        QTest::newRow("falta") << "" << true << qint64(24);
        QTest::newRow("null") << "null" << true << qint64(24);
        QTest::newRow("vacio") << "{}" << true << qint64(24);
        QTest::newRow("nulos") << R"({"correo":null,"horas_antes":null,"push":null})" << true
                               << qint64(24);
        QTest::newRow("correo no, cero horas")
            << R"({"correo":false,"horas_antes":0})" << false << qint64(0);
        QTest::newRow("horas negativas") << R"({"horas_antes":-3})" << true << qint64(-3);
    }
    void avisosModelo() {
        QFETCH(QString, avisos);
        QFETCH(bool, correo);
        QFETCH(qint64, horas);
        QString json = QString::fromUtf8(
            R"({"id":"m","iglesia_id":"i","nombre":"n","correo":"", "telefono":"","bio":"","rol":"colaborador","estado":"activo")");
        if (!avisos.isEmpty()) json += QString::fromUtf8(R"(,"avisos":)") + avisos;
        json += QLatin1Char('}');
        const Avisos a = fila<FilaMiembro>(json.toUtf8().constData()).modelo().avisos;
        Avisos esperado;
        esperado.correo = correo;
        esperado.horasAntes = horas;
        QCOMPARE(a, esperado);
    }

    void rolModelo() {
        const RolEquipo r =
            fila<FilaRol>(
                R"({"id":"Rol-A","equipo_id":"Eq-1","nombre":"Voz", "color":"rojo","maximo":0,"combinables":["ROL-B","Rol-Ä","rol-b"]})")
                .modelo();
        QCOMPARE(r.id, QStringLiteral("Rol-A"));
        QCOMPARE(r.equipoID, QStringLiteral("Eq-1"));
        QCOMPARE(r.maximo, std::optional<qint64>(0));
        QCOMPARE(r.color, QStringLiteral("rojo"));
        QCOMPARE(r.combinables, (QStringList{"rol-b", "rol-ä", "rol-b"}));
        const RolEquipo sin =
            fila<FilaRol>(
                R"({"id":"r","equipo_id":"e","nombre":"n","color":"c", "maximo":null,"combinables":null})")
                .modelo();
        QVERIFY(!sin.maximo);
        QVERIFY(sin.combinables.isEmpty());
    }

    void eventoModelo() {
        const Evento e =
            fila<FilaEvento>(
                R"({"id":"ev","iglesia_id":"i","titulo":"Culto", "descripcion":"d","tipo":"Servicio","inicio":"2025-03-02T16:00:00+00:00","fin":null, "lugar":"","estado":"archivado","repeticion":"diaria","repetir_hasta":null, "equipo_ids":["e2","e1"],"padre_id":"p", "fechas_omitidas":["2025-03-09","2025-03-09T16:00:00+00:00","2025-3-16","x"]})")
                .modelo();
        QCOMPARE(e.tipo, Evento::Tipo::otro);
        QCOMPARE(e.estado, Evento::Estado::borrador);
        QCOMPARE(e.repeticion, Repeticion::ninguna);
        QCOMPARE(e.descripcion, QStringLiteral("d"));
        QCOMPARE(e.padreID, std::optional<QString>(QStringLiteral("p")));
        QVERIFY(!e.fin && !e.repetirHasta);
        QCOMPARE(e.equipoIDs, (QStringList{"e2", "e1"}));
        QCOMPARE(e.fechasOmitidas, (QSet<QString>{"2025-03-09", "2025-3-16", "x"}));

        const Evento bien =
            fila<FilaEvento>(
                R"({"id":"ev","iglesia_id":"i","titulo":"t", "descripcion":"d","tipo":"ensayo","inicio":"2025-03-02T16:00:00Z","lugar":"", "estado":"publicado","repeticion":"quincenal","equipo_ids":[]})")
                .modelo();
        QCOMPARE(bien.tipo, Evento::Tipo::ensayo);
        QCOMPARE(bien.estado, Evento::Estado::publicado);
        QCOMPARE(bien.repeticion, Repeticion::quincenal);
        QVERIFY(bien.fechasOmitidas.isEmpty());
    }

    // The stored day plus the start's full clock time, with the resolver's rules where the
    // clocks change (New York: gap on 9 March 2025 at 02:00, repeat on 2 November at 01:00).
    void fechaInstancia_data() {
        QTest::addColumn<QString>("dia");
        QTest::addColumn<QDateTime>("inicio");
        QTest::addColumn<QDateTime>("esperado");
        const char* ny = "America/New_York";
        QTest::newRow("19:30:45.5 se conserva")
            << "2025-03-16" << local(2025, 3, 2, 19, 30, 45, 500, ny)
            << local(2025, 3, 16, 19, 30, 45, 500, ny);
        QTest::newRow("hueco: siguiente hora que existe")
            << "2025-03-09" << local(2025, 3, 2, 2, 30, 0, 0, ny)
            << QDateTime(QDate(2025, 3, 9), QTime(7, 0), Qt::UTC);
        QTest::newRow("hora repetida: la primera")
            << "2025-11-02" << local(2025, 10, 26, 1, 30, 0, 0, ny)
            << QDateTime(QDate(2025, 11, 2), QTime(5, 30), Qt::UTC);
        QTest::newRow("cruza al horario de verano")
            << "2025-03-16" << local(2025, 3, 2, 10, 0, 0, 0, ny)
            << QDateTime(QDate(2025, 3, 16), QTime(14, 0), Qt::UTC);
    }
    void fechaInstancia() {
        QFETCH(QString, dia);
        QFETCH(QDateTime, inicio);
        QFETCH(QDateTime, esperado);
        const QTimeZone z = zona("America/New_York");
        Evento e;
        e.inicio = inicio;
        QCOMPARE(::fechaInstancia(Fechas::leer(dia, z), &e, z), std::optional<QDateTime>(esperado));
        QVERIFY(!::fechaInstancia(std::nullopt, &e, z));
        QVERIFY(!::fechaInstancia(Fechas::leer(dia, z), nullptr, z));
    }

    // What the expansion keys a date under is what a reload rebuilds from its stored day.
    void claveSobreviveRecarga() {
        const QTimeZone z = zona("America/New_York");
        Evento e(QStringLiteral("ev"), QStringLiteral("i"), QStringLiteral("t"),
                 Evento::Tipo::servicio, local(2025, 2, 23, 19, 30, 45, 250, "America/New_York"),
                 std::nullopt, QString(), Evento::Estado::publicado, Repeticion::semanal, {});
        const auto fechas = e.instancias(local(2025, 2, 1, 0, 0, 0, 0, "UTC"),
                                         local(2025, 12, 1, 0, 0, 0, 0, "UTC"), z);
        QVERIFY(fechas.size() > 30);
        for (const Instancia& i : fechas) {
            const auto clave = i.fechaInstancia();
            if (!clave) continue;
            const auto guardado = Fechas::leer(Fechas::dia(*clave, z), z);
            QCOMPARE(::fechaInstancia(guardado, &e, z), clave);
        }
    }

    void datos() {
        const Paquete p = paqueteDePrueba();
        // Bare days were read in the computer's zone, so the rebuild runs in it too.
        const QTimeZone z = QTimeZone::systemTimeZone();
        const DatosIglesia d = p.datos(QStringLiteral("perfil-1"), z);
        QCOMPARE(d.iglesia.nombre, QStringLiteral("Central"));
        QCOMPARE(d.iglesia.codigoSolicitud, QStringLiteral("C"));
        QCOMPARE(d.iglesia.correosActivos, false);
        QCOMPARE(d.yo, QStringLiteral("m-primero"));
        QCOMPARE(p.datos(QStringLiteral("nadie"), z).yo, QString());
        QCOMPARE(d.miembros.size(), 3);
        QCOMPARE(d.miembros.at(0).estado, Miembro::Estado::inactivo);

        QStringList equipos;
        for (const Equipo& e : d.equipos)
            equipos.append(e.id);
        QCOMPARE(equipos, (QStringList{"B", "A", "C"}));
        QCOMPARE(d.integrantes.size(), 1);
        QCOMPARE(d.roles.size(), 1);
        QCOMPARE(d.miembroRoles.value("m-primero"), QSet<QString>{"r1"});
        QCOMPARE(d.miembroRoles.size(), 2);

        QCOMPARE(d.canciones.size(), 1);
        QCOMPARE(d.canciones.at(0).compas, QStringLiteral("6/8"));
        QCOMPARE(d.canciones.at(0).spotifyURL, QStringLiteral("s"));
        QCOMPARE(d.generos, (QStringList{"Adoración", "alabanza", "balada", "Ópera"}));

        QCOMPARE(d.eventos.size(), 1);
        QCOMPARE(d.itinerario.size(), 2);
        const ElementoItinerario& it1 = d.itinerario.at(0);
        QCOMPARE(it1.tipo, ElementoItinerario::Tipo::otro);
        QCOMPARE(it1.cancionID, std::optional<QString>(QStringLiteral("c2")));
        const QTime hora = QDateTime(QDate(2025, 3, 2), QTime(16, 0), Qt::UTC).toTimeZone(z).time();
        QCOMPARE(it1.fechaInstancia,
                 std::optional<QDateTime>(QDateTime(QDate(2025, 3, 9), hora, z)));
        QCOMPARE(it1.notas, QStringLiteral("n"));
        QCOMPARE(it1.archivoNombre, std::optional<QString>(QStringLiteral("a.pdf")));
        QCOMPARE(it1.archivoRuta, std::optional<QString>(QStringLiteral("r")));
        QCOMPARE(d.itinerario.at(1).tipo, ElementoItinerario::Tipo::oracion);
        QVERIFY(!d.itinerario.at(1).fechaInstancia); // its event is not loaded

        QCOMPARE(d.asignaciones.at(0).estado, Asignacion::Estado::pendiente);
        QCOMPARE(d.asignaciones.at(0).fechaInstancia, it1.fechaInstancia);
        QCOMPARE(d.asignaciones.at(0).firmaNotificada, std::optional<QString>(QStringLiteral("f")));
        QCOMPARE(d.asignaciones.at(1).estado, Asignacion::Estado::declinado);
        QVERIFY(!d.asignaciones.at(1).fechaInstancia);

        QCOMPARE(d.anuncios.at(0).id, QStringLiteral("an1"));
        QCOMPARE(d.anuncios.at(0).audiencia, Anuncio::Audiencia::todos);
        QCOMPARE(d.anuncios.at(1).audiencia, Anuncio::Audiencia::equipo);
        QCOMPARE(d.anuncios.at(1).equipoID, std::optional<QString>(QStringLiteral("A")));
        QVERIFY(d.anuncios.at(0).avisar && d.anuncios.at(1).avisar);
    }

    // The consuming form gives the same church and leaves no row behind; the rows of the
    // copy it was given are still there for their other holder.
    void datosConsumiendoLasFilas() {
        const Paquete original = paqueteDePrueba();
        const QTimeZone z = QTimeZone::systemTimeZone();
        Paquete p = original;
        const DatosIglesia d = std::move(p).datos(QStringLiteral("perfil-1"), z);
        QCOMPARE(d, original.datos(QStringLiteral("perfil-1"), z));
        QVERIFY(p.miembros.isEmpty() && p.equipos.isEmpty() && p.integrantes.isEmpty() &&
                p.roles.isEmpty() && p.miembroRoles.isEmpty() && p.generos.isEmpty() &&
                p.canciones.isEmpty() && p.eventos.isEmpty() && p.itinerario.isEmpty() &&
                p.asignaciones.isEmpty() && p.anuncios.isEmpty());
        QCOMPARE(original.itinerario.size(), 2);
        QCOMPARE(original.miembros.size(), 3);
    }

    void datosVacios() {
        Paquete p;
        p.iglesia = fila<FilaIglesia>(
            R"({"id":"i","nombre":"n","zona_horaria":"UTC","codigo_solicitud":"","correos_activos":true})");
        const DatosIglesia d = p.datos(QStringLiteral("x"), zona("UTC"));
        QVERIFY(d.iglesia.correosActivos);
        QVERIFY(d.miembros.isEmpty() && d.equipos.isEmpty() && d.miembroRoles.isEmpty() &&
                d.generos.isEmpty() && d.anuncios.isEmpty());
    }

    void cancionDesdeModelo() {
        Cancion c(QStringLiteral("c"), QStringLiteral("i"), QStringLiteral(" T "),
                  QStringLiteral("A"), QStringLiteral("G"), std::nullopt, QStringLiteral("g"),
                  QStringLiteral("l"), {});
        c.activa = false;
        const QJsonObject o = FilaCancion(c).aJson();
        QCOMPARE(o.value("titulo"), QJsonValue(" T "));
        QCOMPARE(o.value("compas"), QJsonValue("4/4"));
        QVERIFY(!o.contains("bpm"));
        QCOMPARE(o.value("activa"), QJsonValue(false));
        QCOMPARE(o.value("etiquetas"), QJsonValue(QJsonArray()));
        c.bpm = 120;
        QCOMPARE(FilaCancion(c).aJson().value("bpm"), QJsonValue(120));
    }
};

namespace {
Paquete paqueteDePrueba() {
    Paquete p;
    p.iglesia = fila<FilaIglesia>(
        R"({"id":"i1","nombre":"Central","zona_horaria":"America/Monterrey","codigo_solicitud":"C"})");
    p.miembros = {miembro("m-sin-cuenta", "Aarón", std::nullopt),
                  miembro("m-primero", "Beto", QStringLiteral("perfil-1")),
                  miembro("m-segundo", "Carla", QStringLiteral("perfil-1"))};
    p.equipos = {equipo("A", 2), equipo("B", 1), equipo("Archivado", 0, false), equipo("C", 2)};
    p.integrantes = {fila<FilaIntegrante>(
        R"({"equipo_id":"Archivado","miembro_id":"m-primero","es_lider":true})")};
    p.roles = {fila<FilaRol>(R"({"id":"r1","equipo_id":"Archivado","nombre":"n","color":"c"})")};
    p.miembroRoles = {fila<FilaMiembroRol>(R"({"miembro_id":"m-primero","rol_id":"r1"})"),
                      fila<FilaMiembroRol>(R"({"miembro_id":"m-primero","rol_id":"r1"})"),
                      fila<FilaMiembroRol>(R"({"miembro_id":"m-segundo","rol_id":"r2"})")};
    for (const char* g : {"balada", "Adoración", "Ópera", "alabanza"}) {
        FilaGenero f;
        f.nombre = QString::fromUtf8(g);
        p.generos.append(f);
    }
    FilaCancion activa;
    activa.id = QStringLiteral("c1");
    activa.compas = QStringLiteral("6/8");
    activa.spotify_url = QStringLiteral("s");
    FilaCancion retirada = activa;
    retirada.id = QStringLiteral("c2");
    retirada.activa = false;
    p.canciones = {activa, retirada};
    p.eventos = {fila<FilaEvento>(
        R"({"id":"ev","iglesia_id":"i1","titulo":"","descripcion":"", "tipo":"servicio","inicio":"2025-03-02T16:00:00Z","lugar":"","estado":"publicado", "repeticion":"semanal","equipo_ids":[]})")};
    p.itinerario = {
        fila<FilaItinerario>(
            R"({"id":"it1","evento_id":"ev","fecha_instancia":"2025-03-09", "orden":1,"tipo":"video","titulo":"","tono":"","notas":"n","cantantes":[], "cancion_id":"c2","archivo_ruta":"r","archivo_nombre":"a.pdf"})"),
        fila<FilaItinerario>(
            R"({"id":"it2","evento_id":"otro","fecha_instancia":"2025-03-09", "orden":2,"tipo":"oracion","titulo":"","tono":"","notas":"","cantantes":[]})")};
    p.asignaciones = {
        fila<FilaAsignacion>(
            R"({"id":"a1","evento_id":"ev","fecha_instancia":"2025-03-09", "miembro_id":"m","estado":"aceptado","notas":"x","firma_notificada":"f"})"),
        fila<FilaAsignacion>(
            R"({"id":"a2","evento_id":"ev","miembro_id":"m", "estado":"declinado","notas":""})")};
    p.anuncios = {
        fila<FilaAnuncio>(
            R"({"id":"an1","titulo":"","contenido":"","audiencia":"iglesia", "fijado":true,"creado":"2025-01-01T00:00:00Z"})"),
        fila<FilaAnuncio>(
            R"({"id":"an2","titulo":"","contenido":"","audiencia":"equipo", "equipo_id":"A","fijado":false,"creado":"2025-02-01T00:00:00Z"})")};

    return p;
}
} // namespace

QTEST_GUILESS_MAIN(PruebaPaquete)
#include "tst_paquete.moc"
