// The writes against the local backend: what each leaves in the tables, the loops that stop
// at the first failure, and which failures reach the caller translated, passed through or
// untouched. Church A has an admin and a collaborator; church B's admin stands for someone the
// access rules keep out of A.
#include "Apoyo.h"
#include "BackendLocal.h"
#include "Esperar.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Fechas.h"
#include "MusicData/Servidor.h"
#include "MusicData/supabase/Errors.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString sinPermiso =
    QStringLiteral("No tienes permiso para hacer este cambio. Pídeselo a un líder u organizador.");

// The instant a timestamp column holds.
QDateTime instante(const QJsonValue& valor) {
    return Fechas::leer(valor.toString()).value_or(QDateTime());
}

QStringList textos(const QJsonValue& valor) {
    QStringList t;
    for (const QJsonValue& v : valor.toArray())
        t.append(v.toString());
    return t;
}

} // namespace

class PruebaEscriturasBackend : public QObject {
    Q_OBJECT

    BackendLocal b;
    BackendLocal::Cuenta admin, colaborador, adminB;
    QString igA, igB, mAdmin, mColaborador;
    std::unique_ptr<Servidor> sAdmin, sColaborador, sAdminB;

    Evento evento(const QString& iglesia) {
        Evento e(Servidor::nuevoID(), iglesia, QStringLiteral("Culto"), Evento::Tipo::servicio,
                 utc(2025, 3, 2, 16, 0), utc(2025, 3, 2, 18, 0), QStringLiteral("Templo"),
                 Evento::Estado::publicado, Repeticion::semanal, {});
        e.repetirHasta = utc(2025, 6, 1, 16, 0);
        return e;
    }

    Equipo equipo() {
        return Equipo(Servidor::nuevoID(), igA, QStringLiteral("Alabanza"),
                      QStringLiteral("#FF0000"), QStringLiteral("guitars"), QStringLiteral(""));
    }

    Asignacion asignacion(const QString& evento, const QString& miembro) {
        return Asignacion(Servidor::nuevoID(), evento, miembro, std::nullopt, std::nullopt,
                          Asignacion::Estado::pendiente);
    }

    Cancion cancion(std::optional<qint64> bpm) {
        return Cancion(Servidor::nuevoID(), igA, QStringLiteral("Cuán grande"),
                       QStringLiteral("Anónimo"), QStringLiteral("A"), bpm, QStringLiteral("Himno"),
                       QStringLiteral("[A]Señor"), {});
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(b.problema().isEmpty(), qPrintable(b.problema()));
        admin = b.nuevaCuenta(QStringLiteral("Ana Admin"));
        colaborador = b.nuevaCuenta(QStringLiteral("Carlos Colaborador"));
        adminB = b.nuevaCuenta(QStringLiteral("Berta de otra iglesia"));
        igA = b.crearIglesia(admin, QStringLiteral("Iglesia A"));
        igB = b.crearIglesia(adminB, QStringLiteral("Iglesia B"));
        mAdmin = b.miembroDe(admin, igA);
        mColaborador = b.unirse(admin, igA, colaborador);
        sAdmin = b.servidor(admin);
        sColaborador = b.servidor(colaborador);
        sAdminB = b.servidor(adminB);
    }

    // Saving over a row clears what became absent, but never the series columns, which only
    // the split changes.
    void eventosGuardarSepararBorrar() {
        Evento serie = evento(igA);
        esperar(sAdmin->guardar(serie));
        QJsonObject fila = b.fila(QStringLiteral("eventos"), serie.id);
        QCOMPARE(fila[u"titulo"].toString(), QStringLiteral("Culto"));
        QCOMPARE(instante(fila[u"fin"]), utc(2025, 3, 2, 18, 0));
        QCOMPARE(fila[u"repetir_hasta"].toString(), QStringLiteral("2025-06-01"));

        Evento nuevo = evento(igA);
        nuevo.repeticion = Repeticion::ninguna;
        nuevo.inicio = utc(2025, 3, 9, 17, 0);
        nuevo.fin.reset();
        esperar(sAdmin->separar(serie.id, QStringLiteral("2025-03-09"), nuevo));
        fila = b.fila(QStringLiteral("eventos"), serie.id);
        QCOMPARE(textos(fila[u"fechas_omitidas"]), QStringList{QStringLiteral("2025-03-09")});
        const QJsonObject separado = b.fila(QStringLiteral("eventos"), nuevo.id);
        QCOMPARE(separado[u"padre_id"].toString(), serie.id);
        QCOMPARE(instante(separado[u"inicio"]), nuevo.inicio);
        QVERIFY(separado[u"fin"].isNull());

        serie.fin.reset();
        serie.repeticion = Repeticion::ninguna;
        serie.titulo = QStringLiteral("Culto único");
        esperar(sAdmin->guardar(serie));
        fila = b.fila(QStringLiteral("eventos"), serie.id);
        QCOMPARE(fila[u"titulo"].toString(), QStringLiteral("Culto único"));
        QVERIFY(fila[u"fin"].isNull());
        QVERIFY(fila[u"repetir_hasta"].isNull());
        QCOMPARE(textos(fila[u"fechas_omitidas"]), QStringList{QStringLiteral("2025-03-09")});

        esperar(sAdmin->borrarEvento(serie.id));
        QVERIFY(b.filas(QStringLiteral("eventos"), u"id=eq."_s + serie.id).isEmpty());
        // A row that is already gone: still a success.
        esperar(sAdmin->borrarEvento(serie.id));
    }

    // The procedure's own message reaches users word for word.
    void separarConMensajeDelProcedimiento() {
        const ErrorMusic e = errorDe<ErrorMusic>(
            sAdmin->separar(Servidor::nuevoID(), QStringLiteral("2025-03-09"), evento(igA)));
        QCOMPARE(e.mensaje(),
                 QStringLiteral("No se encontró el evento. Vuelve a cargar e inténtalo otra vez."));
    }

    void itinerarioEnUnaSolaPeticion() {
        const Evento ev = evento(igA);
        esperar(sAdmin->guardar(ev));
        QList<ElementoItinerario> items;
        for (int i = 0; i < 3; ++i) {
            ElementoItinerario it(Servidor::nuevoID(), ev.id, i + 0.5,
                                  ElementoItinerario::Tipo::cancion,
                                  QStringLiteral("Canto %1").arg(i), std::nullopt, std::nullopt,
                                  QStringLiteral("G"), 5, {QStringLiteral("Ana")}, mAdmin);
            it.fechaInstancia = utc(2025, 3, 10, 1, 0); // 9 March in Monterrey
            it.archivoNombre = QStringLiteral("sin ruta.pdf");
            items.append(it);
        }
        esperar(sAdmin->guardar(items, igA));
        for (const ElementoItinerario& it : items) {
            const QJsonObject fila = b.fila(QStringLiteral("itinerario"), it.id);
            QCOMPARE(fila[u"titulo"].toString(), it.titulo);
            QCOMPARE(fila[u"orden"].toDouble(), it.orden);
            QCOMPARE(fila[u"fecha_instancia"].toString(), QStringLiteral("2025-03-09"));
            QCOMPARE(fila[u"responsable_id"].toString(), mAdmin);
            QVERIFY(fila[u"archivo_nombre"].isNull());
        }

        // Saving over clears what is now absent.
        items[0].duracionMin.reset();
        items[0].responsableID.reset();
        items[0].fechaInstancia.reset();
        esperar(sAdmin->guardar(QList<ElementoItinerario>{items[0]}, igA));
        const QJsonObject fila = b.fila(QStringLiteral("itinerario"), items[0].id);
        QVERIFY(fila[u"duracion_min"].isNull());
        QVERIFY(fila[u"responsable_id"].isNull());
        QVERIFY(fila[u"fecha_instancia"].isNull());

        // One item pointing at a missing event: the whole list fails, nothing is written.
        ElementoItinerario bueno = items[1];
        bueno.id = Servidor::nuevoID();
        ElementoItinerario huerfano = items[2];
        huerfano.id = Servidor::nuevoID();
        huerfano.eventoID = Servidor::nuevoID();
        const ErrorMusic e =
            errorDe<ErrorMusic>(sAdmin->guardar(QList<ElementoItinerario>{bueno, huerfano}, igA));
        QCOMPARE(e.mensaje(), QStringLiteral("Algo de lo que elegiste ya no existe. Vuelve a "
                                             "cargar e inténtalo otra vez."));
        QVERIFY(b.filas(QStringLiteral("itinerario"), u"id=eq."_s + bueno.id).isEmpty());

        esperar(sAdmin->borrarItinerario({items[0].id, items[1].id}));
        QCOMPARE(b.filas(QStringLiteral("itinerario"), u"evento_id=eq."_s + ev.id).size(), 1);
    }

    void asignacionesCrearMarcarBorrar() {
        const Evento ev = evento(igA);
        esperar(sAdmin->guardar(ev));
        const Equipo eq = equipo();
        esperar(sAdmin->guardar(eq));
        Asignacion a1 = asignacion(ev.id, mColaborador);
        a1.equipoID = eq.id;
        Asignacion a3 = asignacion(ev.id, mAdmin);
        esperar(sAdmin->crear(a1, igA));
        esperar(sAdmin->crear(a3, igA));
        QJsonObject fila = b.fila(QStringLiteral("asignaciones"), a3.id);
        QVERIFY(fila[u"fecha_instancia"].isNull());
        QVERIFY(fila[u"equipo_id"].isNull());
        QCOMPARE(fila[u"estado"].toString(), QStringLiteral("pendiente"));

        // The second assignment does not exist: the first stays marked, the third is not sent.
        const Asignacion falta = asignacion(ev.id, mAdmin);
        const ErrorMusic e = errorDe<ErrorMusic>(sAdmin->marcarEnviadas({a1, falta, a3}));
        QCOMPARE(e.mensaje(), sinPermiso);
        fila = b.fila(QStringLiteral("asignaciones"), a1.id);
        QCOMPARE(fila[u"firma_notificada"].toString(), eq.id + u'|');
        const QDateTime avisada = instante(fila[u"notificada_en"]);
        QVERIFY(qAbs(avisada.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(avisada.time().msec(), 0);
        QVERIFY(b.fila(QStringLiteral("asignaciones"), a3.id)[u"firma_notificada"].isNull());

        esperar(sAdmin->borrarAsignacion(a1.id));
        QVERIFY(b.filas(QStringLiteral("asignaciones"), u"id=eq."_s + a1.id).isEmpty());
    }

    // Answers stop at the first refusal, which arrives as the backend client reported it.
    void responderSeDetieneEnElPrimerFallo() {
        const Evento ev = evento(igA);
        esperar(sAdmin->guardar(ev));
        const Asignacion propia1 = asignacion(ev.id, mColaborador);
        const Asignacion ajena = asignacion(ev.id, mAdmin);
        const Asignacion propia2 = asignacion(ev.id, mColaborador);
        for (const Asignacion& a : {propia1, ajena, propia2})
            esperar(sAdmin->crear(a, igA));

        const auto e = errorDe<supabase::PostgrestError>(
            sColaborador->responder(ev.id, std::nullopt, Asignacion::Estado::declinado,
                                    {propia1.id, ajena.id, propia2.id}));
        QCOMPARE(e.message, QStringLiteral("Solo puedes responder tus propias asignaciones."));
        QCOMPARE(b.fila(QStringLiteral("asignaciones"), propia1.id)[u"estado"].toString(),
                 QStringLiteral("declinado"));
        QCOMPARE(b.fila(QStringLiteral("asignaciones"), ajena.id)[u"estado"].toString(),
                 QStringLiteral("pendiente"));
        QCOMPARE(b.fila(QStringLiteral("asignaciones"), propia2.id)[u"estado"].toString(),
                 QStringLiteral("pendiente"));
    }

    void cancionesYGeneros() {
        Cancion c = cancion(120);
        esperar(sAdmin->guardar(c));
        QCOMPARE(b.fila(QStringLiteral("canciones"), c.id)[u"bpm"].toInt(), 120);
        // Clearing the tempo reaches the backend.
        c.bpm.reset();
        c.notas = QStringLiteral("sin tempo");
        esperar(sAdmin->guardar(c));
        QJsonObject fila = b.fila(QStringLiteral("canciones"), c.id);
        QVERIFY(fila[u"bpm"].isNull());
        QCOMPARE(fila[u"notas"].toString(), QStringLiteral("sin tempo"));

        esperar(sAdmin->archivar(c.id));
        fila = b.fila(QStringLiteral("canciones"), c.id);
        QCOMPARE(fila[u"activa"].toBool(true), false);
        QCOMPARE(fila[u"titulo"].toString(), c.titulo);
        QCOMPARE(fila[u"letra"].toString(), c.letra);

        const QString nombre = QStringLiteral(" Góspel %1").arg(Servidor::nuevoID());
        esperar(sAdmin->agregarGenero(nombre, igA));
        esperar(sAdmin->agregarGenero(nombre, igA));
        const QJsonArray generos = b.filas(QStringLiteral("generos"), u"iglesia_id=eq."_s + igA);
        int iguales = 0;
        for (const QJsonValue& g : generos)
            iguales += g[u"nombre"].toString() == nombre;
        QCOMPARE(iguales, 1);
    }

    // A row-level security refusal: the event save says so in Spanish, the song save passes
    // the backend client's own error on.
    void negadoPorSeguridadDeFilas() {
        const ErrorMusic e = errorDe<ErrorMusic>(sAdminB->guardar(evento(igA)));
        QCOMPARE(e.mensaje(), sinPermiso);
        const auto crudo = errorDe<supabase::PostgrestError>(sAdminB->guardar(cancion(90)));
        QCOMPARE(crudo.code, QStringLiteral("42501"));
    }

    // An update that the access rules hide changes no row and answers success; the gateway
    // reports it as refused and the row keeps its value.
    void actualizacionSinFilasEsNegada() {
        const Cancion c = cancion(100);
        esperar(sAdmin->guardar(c));
        QCOMPARE(errorDe<ErrorMusic>(sAdminB->archivar(c.id)).mensaje(), sinPermiso);
        QCOMPARE(b.fila(QStringLiteral("canciones"), c.id)[u"activa"].toBool(false), true);

        QJsonObject cambio{{"telefono", "000"}};
        QCOMPARE(errorDe<ErrorMusic>(sAdminB->actualizarMiembro(mAdmin, cambio)).mensaje(),
                 sinPermiso);
        QCOMPARE(errorDe<ErrorMusic>(sAdminB->bloquear({}, mAdmin)).mensaje(), sinPermiso);
        QCOMPARE(errorDe<ErrorMusic>(sAdminB->guardar(Avisos(), mAdmin)).mensaje(), sinPermiso);
        QCOMPARE(errorDe<ErrorMusic>(
                     sAdminB->actualizarIglesia(igA, QJsonObject{{"correos_activos", true}}))
                     .mensaje(),
                 sinPermiso);
        QCOMPARE(b.fila(QStringLiteral("iglesias"), igA)[u"correos_activos"].toBool(true), false);
        QVERIFY(b.fila(QStringLiteral("miembros"), mAdmin)[u"telefono"].toString() !=
                QStringLiteral("000"));
        QCOMPARE(errorDe<ErrorMusic>(sAdminB->lider(Integrante(Servidor::nuevoID(), mAdmin, true)))
                     .mensaje(),
                 sinPermiso);
    }

    void equiposIntegrantesYRoles() {
        Equipo eq = equipo();
        esperar(sAdmin->guardar(eq));
        eq.activo = false;
        esperar(sAdmin->guardar(eq));
        QCOMPARE(b.fila(QStringLiteral("equipos"), eq.id)[u"activo"].toBool(true), false);

        const QString integrante =
            QStringLiteral("equipo_id=eq.%1&miembro_id=eq.%2").arg(eq.id, mColaborador);
        esperar(sAdmin->agregar(Integrante(eq.id, mColaborador, true), igA));
        QCOMPARE(
            b.filas(QStringLiteral("equipo_miembros"), integrante).at(0)[u"es_lider"].toBool(false),
            true);
        // Adding again merges: the leader flag follows the new value.
        esperar(sAdmin->agregar(Integrante(eq.id, mColaborador, false), igA));
        QCOMPARE(b.filas(QStringLiteral("equipo_miembros"), integrante).size(), 1);
        QCOMPARE(
            b.filas(QStringLiteral("equipo_miembros"), integrante).at(0)[u"es_lider"].toBool(true),
            false);
        esperar(sAdmin->lider(Integrante(eq.id, mColaborador, true)));
        QCOMPARE(
            b.filas(QStringLiteral("equipo_miembros"), integrante).at(0)[u"es_lider"].toBool(false),
            true);
        esperar(sAdmin->quitarDelEquipo(mColaborador, eq.id));
        QVERIFY(b.filas(QStringLiteral("equipo_miembros"), integrante).isEmpty());

        RolEquipo rol(Servidor::nuevoID(), eq.id, QStringLiteral("Voz"), 3);
        esperar(sAdmin->guardar(rol, igA));
        QCOMPARE(b.fila(QStringLiteral("roles"), rol.id)[u"maximo"].toInt(), 3);
        rol.maximo.reset();
        esperar(sAdmin->guardar(rol, igA));
        QVERIFY(b.fila(QStringLiteral("roles"), rol.id)[u"maximo"].isNull());

        const QString enlace =
            QStringLiteral("miembro_id=eq.%1&rol_id=eq.%2").arg(mColaborador, rol.id);
        esperar(sAdmin->dar(rol.id, mColaborador, igA));
        esperar(sAdmin->dar(rol.id, mColaborador, igA));
        QCOMPARE(b.filas(QStringLiteral("miembro_roles"), enlace).size(), 1);
        esperar(sAdmin->quitar(rol.id, mColaborador));
        QVERIFY(b.filas(QStringLiteral("miembro_roles"), enlace).isEmpty());
        esperar(sAdmin->borrarRol(rol.id));
        QVERIFY(b.filas(QStringLiteral("roles"), u"id=eq."_s + rol.id).isEmpty());
    }

    void miembrosYAjustes() {
        Miembro m(Servidor::nuevoID(), igA, QStringLiteral("Nuevo"), QStringLiteral("n@x.test"),
                  RolApp::lider);
        m.bio = QStringLiteral("no se envía");
        esperar(sAdmin->crear(m));
        QJsonObject fila = b.fila(QStringLiteral("miembros"), m.id);
        QCOMPARE(fila[u"rol"].toString(), QStringLiteral("lider"));
        QCOMPARE(fila[u"bio"].toString(), QString());
        QCOMPARE(fila[u"estado"].toString(), QStringLiteral("activo"));

        esperar(sAdmin->actualizarMiembro(
            m.id, QJsonObject{{"telefono", "81 555"}, {"foto_ruta", "ig/foto.jpg"}}));
        fila = b.fila(QStringLiteral("miembros"), m.id);
        QCOMPARE(fila[u"telefono"].toString(), QStringLiteral("81 555"));
        QCOMPARE(fila[u"foto_ruta"].toString(), QStringLiteral("ig/foto.jpg"));

        esperar(sAdmin->bloquear(
            {utc(2025, 5, 2, 12, 0), utc(2025, 4, 1, 12, 0), utc(2025, 5, 3, 3, 0)}, m.id));
        QCOMPARE(textos(b.fila(QStringLiteral("miembros"), m.id)[u"fechas_bloqueadas"]),
                 (QStringList{QStringLiteral("2025-04-01"), QStringLiteral("2025-05-02")}));
        esperar(sAdmin->bloquear({}, m.id));
        QVERIFY(b.fila(QStringLiteral("miembros"), m.id)[u"fechas_bloqueadas"].toArray().isEmpty());

        Avisos av;
        av.correo = false;
        av.horasAntes = 48;
        esperar(sAdmin->guardar(av, m.id));
        const QJsonObject avisos = b.fila(QStringLiteral("miembros"), m.id)[u"avisos"].toObject();
        QCOMPARE(avisos.size(), 10);
        QCOMPARE(avisos[u"correo"].toBool(true), false);
        QCOMPARE(avisos[u"horas_antes"].toInt(), 48);

        esperar(sAdminB->borrarMiembro(m.id)); // hidden from B: nothing happens
        QCOMPARE(b.filas(QStringLiteral("miembros"), u"id=eq."_s + m.id).size(), 1);
        esperar(sAdmin->borrarMiembro(m.id));
        QVERIFY(b.filas(QStringLiteral("miembros"), u"id=eq."_s + m.id).isEmpty());
    }

    // The backend's own refusals are already sentences for users: they pass through unchanged.
    void mensajesDelBackendPasanTalCual() {
        const ErrorMusic correos = errorDe<ErrorMusic>(
            sColaborador->actualizarIglesia(igA, QJsonObject{{"correos_activos", true}}));
        QCOMPARE(correos.mensaje(),
                 QStringLiteral("Solo un admin puede activar o desactivar los correos de la "
                                "iglesia."));
        const ErrorMusic equipo = errorDe<ErrorMusic>(sColaborador->guardar(this->equipo()));
        QCOMPARE(equipo.mensaje(), sinPermiso);

        esperar(sAdmin->actualizarIglesia(igA, QJsonObject{{"correos_activos", true}}));
        QCOMPARE(b.fila(QStringLiteral("iglesias"), igA)[u"correos_activos"].toBool(false), true);
    }

    void anuncios() {
        Anuncio an(Servidor::nuevoID(), QStringLiteral("Ensayo"), QStringLiteral("Sábado"), mAdmin,
                   true, utc(2020, 1, 1, 0, 0));
        const QDateTime antes = QDateTime::currentDateTimeUtc().addSecs(-60);
        esperar(sAdmin->guardar(an, igA));
        QJsonObject fila = b.fila(QStringLiteral("anuncios"), an.id);
        QCOMPARE(fila[u"audiencia"].toString(), QStringLiteral("todos"));
        QCOMPARE(fila[u"autor_id"].toString(), mAdmin);
        // The creation time is the backend's, not the one the app held.
        QVERIFY(instante(fila[u"creado"]) >= antes);

        // The author stays the one who wrote it, whatever a later save says.
        an.autorID.reset();
        an.fijado = false;
        esperar(sAdmin->guardar(an, igA));
        fila = b.fila(QStringLiteral("anuncios"), an.id);
        QCOMPARE(fila[u"autor_id"].toString(), mAdmin);
        QCOMPARE(fila[u"fijado"].toBool(true), false);

        esperar(sAdmin->borrarAnuncio(an.id));
        QVERIFY(b.filas(QStringLiteral("anuncios"), u"id=eq."_s + an.id).isEmpty());
    }
};

QTEST_GUILESS_MAIN(PruebaEscriturasBackend)
#include "tst_escrituras_backend.moc"
