// Remote procedures, codes and tokens, change notices and what the server's functions use.
#include "BaseLocal.h"
#include "Mundo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {
bool traducible(const QString& mensaje) {
    return mensaje.contains("row-level security") || mensaje.contains("violates");
}
} // namespace

class TstProcedimientos : public QObject {
    Q_OBJECT

    BaseLocal base;

private slots:
    void initTestCase() { QVERIFY2(base.problema().isEmpty(), qPrintable(base.problema())); }

    void responderAsignacion_data();
    void responderAsignacion();
    void separarFecha_data();
    void separarFecha();
    void separarFechaRechazos_data();
    void separarFechaRechazos();
    void crearIglesia();
    void codigosImprevisibles();
    void unirseYSolicitar();
    void solicitudAprobada();
    void invitacionPorCorreo();
    void enlaceRenovado();
    void responderPorToken();
    void dispositivos();
    void eliminarCuenta();
    void avisosDeCambios();
    void anuncioSeAvisaUnaVez();
    void claveDeClaude();
    void asignacionesPorAvisar();
};

void TstProcedimientos::responderAsignacion_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("queda");
    QTest::newRow("confirma la suya") << "colaborador"
                                      << "confirmado"
                                      << ""
                                      << "confirmado";
    QTest::newRow("declina la suya") << "colaborador"
                                     << "declinado"
                                     << ""
                                     << "declinado";
    QTest::newRow("estado invalido") << "colaborador"
                                     << "tal vez"
                                     << "no es válida"
                                     << "pendiente";
    QTest::newRow("la de otro") << "lider"
                                << "confirmado"
                                << "propias"
                                << "pendiente";
    QTest::newRow("un admin por otro") << "admin"
                                       << "confirmado"
                                       << "propias"
                                       << "pendiente";
    QTest::newRow("otra iglesia") << "adminB"
                                  << "confirmado"
                                  << "propias"
                                  << "pendiente";
}

void TstProcedimientos::responderAsignacion() {
    QFETCH(QString, quien);
    QFETCH(QString, estado);
    QFETCH(QString, error);
    QFETCH(QString, queda);
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    const QString cuenta = quien == "colaborador" ? m.colaborador
                           : quien == "lider"     ? m.lider
                           : quien == "admin"     ? m.admin
                                                  : m.adminB;
    const Respuesta r = base.como(
        cuenta,
        QString("select responder_asignacion('%1', '%2');").arg(m.asignacionColaborador, estado));
    if (error.isEmpty()) {
        QVERIFY2(r.ok, qPrintable(r.error));
    } else {
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        QVERIFY(!traducible(r.error));
    }
    QCOMPARE(base.admin(QString("select estado from asignaciones where id = '%1';")
                            .arg(m.asignacionColaborador))
                 .valor(),
             queda);
}

void TstProcedimientos::separarFecha_data() {
    QTest::addColumn<QString>("dia");
    QTest::addColumn<QStringList>("movidos");
    // The series starts 2025-03-03 01:30 UTC: Sunday 2 March 19:30 in Monterrey, the church's
    // zone, so its first date is the 2nd although the UTC day is the 3rd.
    QTest::newRow("una fecha posterior") << "2025-03-09" << QStringList{"item9", "asig9"};
    QTest::newRow("la primera fecha") << "2025-03-02" << QStringList{"itemPrimero", "asigPrimero"};
    QTest::newRow("el dia UTC no es la primera fecha") << "2025-03-03" << QStringList{};
}

void TstProcedimientos::separarFecha() {
    QFETCH(QString, dia);
    QFETCH(QStringList, movidos);
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    QMap<QString, QString> ids;
    for (const char* n : {"itemPrimero", "item9", "item16", "asigPrimero", "asig9", "asig16"})
        ids[n] = BaseLocal::nuevoId();
    QVERIFY(base.admin(QString("update eventos set titulo = 'Culto', lugar = 'Templo', estado = "
                               "'publicado', equipo_ids = '{%2}', repetir_hasta = '2025-06-01', "
                               "fin = inicio + interval '2 hours' where id = '%1';"
                               "delete from asignaciones where evento_id = '%1';"
                               "delete from itinerario where evento_id = '%1';")
                           .arg(m.eventoA, m.equipoA))
                .ok);
    QString sql = "insert into itinerario (id, iglesia_id, evento_id, fecha_instancia, titulo) "
                  "values (':itemPrimero', ':ig', ':ev', null, 'a'), "
                  "(':item9', ':ig', ':ev', '2025-03-09', 'b'), "
                  "(':item16', ':ig', ':ev', '2025-03-16', 'c');"
                  "insert into asignaciones (id, iglesia_id, evento_id, fecha_instancia, "
                  "miembro_id) values (':asigPrimero', ':ig', ':ev', null, ':m'), "
                  "(':asig9', ':ig', ':ev', '2025-03-09', ':m'), "
                  "(':asig16', ':ig', ':ev', '2025-03-16', ':m');";
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        sql.replace(":" + it.key(), it.value());
    sql.replace(":ig", m.igA).replace(":ev", m.eventoA).replace(":m", m.mColaborador);
    QVERIFY2(base.admin(sql).ok, qPrintable(base.admin(sql).error));

    const QString nuevo = BaseLocal::nuevoId();
    const Respuesta r = base.como(
        m.organizador, QString("select separar_fecha(serie => '%1', dia => '%2', nuevo => '%3', "
                               "inicio_nuevo => '%2T20:00:00.000Z');")
                           .arg(m.eventoA, dia, nuevo));
    QVERIFY2(r.ok, qPrintable(r.error));

    // Exactly that date's items and assignments moved, without a date of their own.
    const Respuesta enNuevo = base.admin(
        QString("select id::text from itinerario where evento_id = '%1' and fecha_instancia is "
                "null union all select id::text from asignaciones where evento_id = '%1' and "
                "fecha_instancia is null;")
            .arg(nuevo));
    QStringList esperados;
    for (const QString& n : movidos)
        esperados << ids[n];
    const QStringList filas = enNuevo.filas();
    QCOMPARE(QSet<QString>(filas.begin(), filas.end()),
             QSet<QString>(esperados.begin(), esperados.end()));
    const Respuesta quedan =
        base.admin(QString("select (select count(*) from itinerario where evento_id = '%1') + "
                           "(select count(*) from asignaciones where evento_id = '%1');")
                       .arg(m.eventoA));
    QCOMPARE(quedan.valor().toInt(), 6 - movidos.size());

    // The new event copies the series as a one-off child; the series omits the day once.
    const Respuesta evento = base.admin(
        QString("select titulo, lugar, estado, tipo, equipo_ids::text, repeticion, "
                "coalesce(repetir_hasta::text, '-'), padre_id = '%1', fechas_omitidas::text, "
                "inicio = '%2T20:00:00Z', coalesce(fin::text, '-') from eventos where id = '%3';"
                "select fechas_omitidas::text from eventos where id = '%1';")
            .arg(m.eventoA, dia, nuevo));
    QCOMPARE(evento.filas(), (QStringList{QString("Culto|Templo|publicado|servicio|{%1}|ninguna|"
                                                  "-|t|{}|t|-")
                                              .arg(m.equipoA),
                                          "{" + dia + "}"}));
    // Splitting the same day again (another new event) does not repeat it.
    QVERIFY(
        base.como(m.organizador, QString("select separar_fecha('%1', '%2', '%3', now(), now());")
                                     .arg(m.eventoA, dia, BaseLocal::nuevoId()))
            .ok);
    QCOMPARE(base.admin(QString("select fechas_omitidas::text from eventos where id = '%1';")
                            .arg(m.eventoA))
                 .valor(),
             "{" + dia + "}");
}

void TstProcedimientos::separarFechaRechazos_data() {
    QTest::addColumn<QString>("quien");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("error");
    QTest::newRow("lider") << "lider"
                           << "A"
                           << "permiso";
    QTest::newRow("serie inexistente") << "organizador"
                                       << "nueva"
                                       << "No se encontró el evento";
    QTest::newRow("serie de otra iglesia") << "organizador"
                                           << "B"
                                           << "No se encontró el evento";
    QTest::newRow("id nuevo repetido") << "organizador"
                                       << "A-repetido"
                                       << "Ya existe";
}

void TstProcedimientos::separarFechaRechazos() {
    QFETCH(QString, quien);
    QFETCH(QString, serie);
    QFETCH(QString, error);
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    const QString id = serie.startsWith("A") ? m.eventoA
                       : serie == "B"        ? m.eventoB
                                             : BaseLocal::nuevoId();
    const QString nuevo = serie == "A-repetido" ? m.eventoB : BaseLocal::nuevoId();
    const Respuesta r =
        base.como(quien == "lider" ? m.lider : m.organizador,
                  QString("select separar_fecha('%1', '2025-03-09', '%2', now());").arg(id, nuevo));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    QVERIFY(!traducible(r.error));
    QCOMPARE(base.admin(QString("select fechas_omitidas::text from eventos where id = '%1';")
                            .arg(m.eventoA))
                 .valor(),
             QString("{}"));
}

void TstProcedimientos::crearIglesia() {
    const QString ana = base.nuevoUsuario("Ana María");
    QVERIFY(!ana.isEmpty());
    const Respuesta r = base.como(ana, "select to_json(crear_iglesia('  Getsemaní ', "
                                       "'America/New_York'));");
    QVERIFY2(r.ok, qPrintable(r.error));
    // Answered as a JSON text holding the new church's id.
    const QString id = r.valor().mid(1, 36);
    QVERIFY(r.valor().startsWith('"') && r.valor().endsWith('"'));
    const Respuesta filas = base.como(
        ana, QString("select nombre, zona_horaria, correos_activos from iglesias where id = '%1';"
                     "select nombre, correo, rol, estado, perfil_id = auth.uid() from miembros "
                     "where iglesia_id = '%1';")
                 .arg(id));
    QCOMPARE(filas.filas(), (QStringList{"Getsemaní|America/New_York|f",
                                         "Ana María|" + ana + "@prueba.local|admin|activo|t"}));

    const Respuesta sinNombre = base.como(ana, "select crear_iglesia('  ', 'America/Monterrey');");
    QVERIFY(sinNombre.error.contains("nombre"));
    const Respuesta zona = base.como(ana, "select crear_iglesia('X', 'Luna/Base');");
    QVERIFY(zona.error.contains("zona horaria"));
}

void TstProcedimientos::codigosImprevisibles() {
    const QString ana = base.nuevoUsuario("Ana");
    QSet<QString> codigos, invitaciones;
    QString sql;
    for (int i = 0; i < 20; ++i)
        sql += "select crear_iglesia('Iglesia', 'America/Monterrey') as ig \\gset\n"
               "select codigo_solicitud || '|' || (enlace_invitacion(id, false) ->> 'codigo') "
               "from iglesias where id = :'ig';\n";
    const Respuesta r = base.como(ana, sql);
    QVERIFY2(r.ok, qPrintable(r.error));
    static const QRegularExpression solicitud("^[A-HJ-NP-Z2-9]{8}$"),
        invitacion("^[A-HJ-NP-Z2-9]{10}$");
    for (const QString& fila : r.filas()) {
        const QString c = fila.section('|', 0, 0), inv = fila.section('|', 1, 1);
        QVERIFY2(solicitud.match(c).hasMatch(), qPrintable(c));
        QVERIFY2(invitacion.match(inv).hasMatch(), qPrintable(inv));
        codigos << c;
        invitaciones << inv;
    }
    QCOMPARE(codigos.size(), 20);
    QCOMPARE(invitaciones.size(), 20);

    // Answer tokens: at least 128 random bits each.
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    const Respuesta tokens = base.servicio(
        QString("select private.token_respuesta(id) from asignaciones where iglesia_id = '%1';"
                "select encode(extensions.gen_random_bytes(1), 'hex') is not null;"
                "select private.token_aleatorio() from generate_series(1, 50);")
            .arg(m.igA));
    QVERIFY2(tokens.ok, qPrintable(tokens.error));
    QSet<QString> vistos;
    for (const QString& t : tokens.filas()) {
        if (t == "t") continue;
        QVERIFY2(t.size() * 4 >= 128 && QRegularExpression("^[0-9a-f]+$").match(t).hasMatch(),
                 qPrintable(t));
        vistos << t;
    }
    QCOMPARE(vistos.size(), 52);
}

void TstProcedimientos::unirseYSolicitar() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    const QString nueva = base.nuevoUsuario("Nora");
    // The request code is not an invitation.
    const Respuesta conSolicitud =
        base.como(nueva, QString("select unirse_con_codigo('%1');").arg(m.codigoA));
    QVERIFY(!conSolicitud.ok);
    QVERIFY2(conSolicitud.error.contains("código"), qPrintable(conSolicitud.error));
    QVERIFY(!base.como(nueva, "select unirse_con_codigo('NOEXISTE22');").ok);
    QVERIFY(!base.como(nueva, "select solicitar_ingreso('NOEXISTE', '');").error.isEmpty());

    // Asking to join with it leaves a pending request with the reason.
    const Respuesta solicitud = base.como(
        nueva, QString("select solicitar_ingreso('%1', 'Canto');").arg(m.codigoA.toLower()));
    QVERIFY2(solicitud.ok, qPrintable(solicitud.error));
    QCOMPARE(base.como(nueva, "select iglesia_id::text || '|' || estado || '|' || "
                              "solicitud_motivo || '|' || nombre from miembros;")
                 .valor(),
             m.igA + "|pendiente|Canto|Nora");

    // A link code accepts the pending person, and a new account as colaborador.
    const QString codigo = base.como(m.organizador, QString("select enlace_invitacion('%1', "
                                                            "false) ->> 'codigo';")
                                                        .arg(m.igA))
                               .valor();
    QCOMPARE(codigo.size(), 10);
    const Respuesta unido =
        base.como(nueva, QString("select unirse_con_codigo('%1');").arg(codigo));
    QVERIFY2(unido.ok, qPrintable(unido.error));
    QCOMPARE(unido.valor(), m.igA);
    const QString otro = base.nuevoUsuario("Otto");
    QCOMPARE(base.como(otro, QString("select unirse_con_codigo('%1');").arg(codigo)).valor(),
             m.igA);
    // Joining again changes nothing.
    QCOMPARE(base.como(otro, QString("select unirse_con_codigo('%1');").arg(codigo)).valor(),
             m.igA);
    QCOMPARE(base.admin(QString("select string_agg(nombre || ':' || rol || ':' || estado, ',' "
                                "order by nombre) from miembros where iglesia_id = '%1' and "
                                "perfil_id in ('%2', '%3');")
                            .arg(m.igA, nueva, otro))
                 .valor(),
             QString("Nora:colaborador:activo,Otto:colaborador:activo"));

    // Only organizers hand out the link.
    const Respuesta colaborador =
        base.como(m.colaborador, QString("select enlace_invitacion('%1', false);").arg(m.igA));
    QVERIFY(!colaborador.ok);
    QVERIFY(!traducible(colaborador.error));
    QVERIFY(!base.como(m.adminB, QString("select enlace_invitacion('%1', false);").arg(m.igA)).ok);
}

void TstProcedimientos::solicitudAprobada() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    const QString nuevo = base.nuevoUsuario("Rosa");
    QVERIFY(base.como(nuevo, QString("select solicitar_ingreso('%1', '');").arg(m.codigoA)).ok);
    // Asking again keeps one request; the church stays closed until someone approves.
    QVERIFY(base.como(nuevo, QString("select solicitar_ingreso('%1', 'Bajo');").arg(m.codigoA)).ok);
    const QString estado = "select (select count(*) from iglesias) || '|' || string_agg(estado "
                           "|| ':' || coalesce(solicitud_motivo, '-'), ',') from miembros where "
                           "perfil_id = auth.uid();";
    QCOMPARE(base.como(nuevo, estado).valor(), QString("0|pendiente:Bajo"));
    const QString miembro =
        base.admin(QString("select id from miembros where perfil_id = '%1';").arg(nuevo)).valor();
    const Respuesta aprobar = base.como(
        m.organizador,
        QString("update miembros set estado = 'activo' where id = '%1';"
                "insert into equipo_miembros (equipo_id, miembro_id, iglesia_id, es_lider) values "
                "('%2', '%1', '%3', false) on conflict (equipo_id, miembro_id) do update set "
                "es_lider = excluded.es_lider;")
            .arg(miembro, m.equipoA, m.igA));
    QVERIFY2(aprobar.ok, qPrintable(aprobar.error));
    QCOMPARE(base.como(nuevo, estado).valor(), QString("1|activo:Bajo"));
    // A member asking again with the code stays as they are.
    QVERIFY(base.como(nuevo, QString("select solicitar_ingreso('%1', '');").arg(m.codigoA)).ok);
    QCOMPARE(base.como(nuevo, estado).valor(), QString("1|activo:Bajo"));
}

void TstProcedimientos::invitacionPorCorreo() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // Sofía was added without an account; her e-mail invitation links that row.
    const Respuesta invitar = base.servicio(
        QString("select private.invitar('%1', '%2', 'SOFIA@prueba.local', 'Sofía', 'lider');")
            .arg(m.igA, m.organizador));
    QVERIFY2(invitar.ok, qPrintable(invitar.error));
    const QString codigo = invitar.valor();
    const QString sofia = base.nuevoUsuario("Sofi");
    QCOMPARE(base.como(sofia, QString("select unirse_con_codigo('%1');").arg(codigo)).valor(),
             m.igA);
    QCOMPARE(base.admin(QString("select id::text || '|' || estado from miembros where perfil_id "
                                "= '%1';")
                            .arg(sofia))
                 .valor(),
             m.mSinCuenta + "|activo");
    // Used once only.
    QVERIFY(!base.como(base.nuevoUsuario("Intruso"),
                       QString("select unirse_con_codigo('%1');").arg(codigo))
                 .ok);

    // Inviting as organizer or admin takes an admin.
    const Respuesta comoAdmin =
        base.servicio(QString("select private.invitar('%1', '%2', 'x@prueba.local', 'X', 'admin');")
                          .arg(m.igA, m.organizador));
    QVERIFY(comoAdmin.error.contains("Solo un admin"));
    QVERIFY(!base.servicio(QString("select private.invitar('%1', '%2', 'x@prueba.local', 'X', "
                                   "'colaborador');")
                               .arg(m.igA, m.colaborador))
                 .ok);
    QVERIFY(base.servicio(QString("select private.invitar('%1', '%2', 'no-es-correo', 'X', "
                                  "'colaborador');")
                              .arg(m.igA, m.admin))
                .error.contains("correo válido"));
    // Not callable through the data interface.
    QVERIFY(!base.como(m.admin, QString("select private.invitar('%1', '%2', 'x@prueba.local', "
                                        "'X', 'colaborador');")
                                    .arg(m.igA, m.admin))
                 .ok);
}

void TstProcedimientos::enlaceRenovado() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    const QString consulta = "select enlace_invitacion('%1', %2)::text;";
    const auto leer = [&](bool renovar) {
        const Respuesta r =
            base.como(m.organizador, QString(consulta).arg(m.igA, renovar ? "true" : "false"));
        return QJsonDocument::fromJson(r.valor().toUtf8()).object();
    };
    const QJsonObject primero = leer(false);
    QCOMPARE(leer(false), primero);
    QVERIFY(QDateTime::fromString(primero["expira"].toString(), Qt::ISODate) >
            QDateTime::currentDateTimeUtc().addDays(7));
    const QJsonObject renovado = leer(true);
    QVERIFY(renovado["codigo"].toString() != primero["codigo"].toString());
    const QString nueva = base.nuevoUsuario("Nadia");
    QVERIFY(!base.como(nueva,
                       QString("select unirse_con_codigo('%1');").arg(primero["codigo"].toString()))
                 .ok);
    QVERIFY(base.como(nueva,
                      QString("select unirse_con_codigo('%1');").arg(renovado["codigo"].toString()))
                .ok);
}

void TstProcedimientos::responderPorToken() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    const QString token =
        base.servicio(QString("select private.token_respuesta('%1');").arg(m.asignacionColaborador))
            .valor();
    QVERIFY(!token.isEmpty());
    // No session needed: the token is the credential.
    QVERIFY(!base.anonimo(QString("select responder_por_token('%1', 'pendiente');").arg(token)).ok);
    QVERIFY(
        !base.anonimo(QString("select responder_por_token('%1x', 'confirmado');").arg(token)).ok);
    const Respuesta r =
        base.anonimo(QString("select responder_por_token('%1', 'declinado');").arg(token));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(base.admin(QString("select estado from asignaciones where id = '%1';")
                            .arg(m.asignacionColaborador))
                 .valor(),
             QString("declinado"));
    QCOMPARE(base.admin(QString("select count(*) from asignaciones where estado <> 'pendiente' "
                                "and iglesia_id = '%1';")
                            .arg(m.igA))
                 .valor(),
             QString("1"));
    // Tokens stay out of the assignments every member reads.
    QVERIFY(!base.como(m.colaborador, "select * from asignaciones;").salida.contains(token));
    // Expired tokens no longer answer.
    QVERIFY(base.admin(QString("update private.tokens_respuesta set expira = now() - interval "
                               "'1 second' where token = '%1';")
                           .arg(token))
                .ok);
    QVERIFY(
        !base.anonimo(QString("select responder_por_token('%1', 'confirmado');").arg(token)).ok);
}

void TstProcedimientos::dispositivos() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    const QString token = "ab" + BaseLocal::nuevoId().remove('-');
    QVERIFY(base.como(m.colaborador, QString("select registrar_dispositivo('%1', 'macos', "
                                             "'production');")
                                         .arg(token))
                .ok);
    // Another account registering the same token does not take it over.
    const QString registrar = "select registrar_dispositivo('%1', 'ios', 'sandbox');";
    QVERIFY(base.como(m.lider, registrar.arg(token)).ok);
    const QString dueno = "select perfil_id::text || '|' || plataforma from private.dispositivos "
                          "where token = '%1';";
    QCOMPARE(base.admin(dueno.arg(token)).valor(), m.colaborador + "|macos");
    // Only the owner removes it; then the other account may register it.
    QVERIFY(base.como(m.lider, QString("select quitar_dispositivo('%1');").arg(token)).ok);
    QCOMPARE(base.admin(dueno.arg(token)).valor(), m.colaborador + "|macos");
    QVERIFY(base.como(m.colaborador, registrar.arg(token)).ok);
    QCOMPARE(base.admin(dueno.arg(token)).valor(), m.colaborador + "|ios");
    QVERIFY(base.como(m.colaborador, QString("select quitar_dispositivo('%1');").arg(token)).ok);
    QCOMPARE(base.admin(dueno.arg(token)).valor(), QString());
    QVERIFY(base.como(m.lider, registrar.arg(token)).ok);
    QCOMPARE(base.admin(dueno.arg(token)).valor(), m.lider + "|ios");
    QVERIFY(!base.como(m.lider, "select registrar_dispositivo('', 'macos', 'production');").ok);
}

void TstProcedimientos::eliminarCuenta() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // Ana alone in her own church; admin of A where others have accounts.
    const QString sola =
        base.como(m.admin, "select crear_iglesia('Sola', 'America/Monterrey');").valor();
    const Respuesta antes = base.como(m.admin, "select antes_de_eliminar_cuenta()::text;");
    QVERIFY2(antes.ok, qPrintable(antes.error));
    const QJsonDocument lista = QJsonDocument::fromJson(antes.valor().toUtf8());
    QVERIFY(lista.isArray());
    QCOMPARE(lista.array().size(), 2);
    QMap<QString, bool> seBorra;
    for (const auto& v : lista.array())
        seBorra[v.toObject()["nombre"].toString()] = v.toObject()["se_borra"].toBool();
    QCOMPARE(seBorra, (QMap<QString, bool>{{"Iglesia A", false}, {"Sola", true}}));

    QVERIFY(base.como(m.admin, "select eliminar_mi_cuenta();").ok);
    const Respuesta despues = base.admin(
        QString("select (select count(*) from iglesias where id = '%1'),"
                "(select count(*) from iglesias where id = '%2'),"
                "(select count(*) from auth.users where id = '%3'),"
                "(select coalesce(perfil_id::text, '-') || ':' || estado from miembros where id = "
                "'%4'),"
                "(select rol from miembros where id = '%5');")
            .arg(sola, m.igA, m.admin, m.mAdmin, m.mOrganizador));
    // The lonely church is gone, A stays with its organizer promoted to admin.
    QCOMPARE(despues.salida, QString("0|1|0|-:inactivo|admin"));
    QCOMPARE(base.como(m.organizador, "select antes_de_eliminar_cuenta()::text;").valor(),
             QString(R"([{"nombre": "Iglesia A", "se_borra": false}])"));
}

void TstProcedimientos::avisosDeCambios() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    const QStringList cargas = base.escuchar(
        "realtime_cambios",
        QString("begin; set local role authenticated;"
                "set local \"request.jwt.claims\" to '{\"sub\":\"%1\",\"role\":\"authenticated\"}';"
                "update canciones set letra = repeat('la ', 5000) where id = '%2';"
                "insert into equipos (iglesia_id, nombre) values ('%3', 'Nuevo');"
                "commit;"
                "update iglesias set nombre = 'Otra' where id = '%3';"
                "delete from generos where iglesia_id = '%3';")
            .arg(m.admin, m.cancionA, m.igA));
    QStringList resumen;
    for (const QString& c : cargas) {
        QVERIFY2(c.size() < 8000, "payload too long");
        const QJsonObject o = QJsonDocument::fromJson(c.toUtf8()).object();
        QCOMPARE(o["schema"].toString(), QString("public"));
        QVERIFY(o.contains("commit_timestamp"));
        QVERIFY2(!c.contains("la la"), "row data in the notice");
        // Tests running at the same time write too: keep this church's notices.
        if (o["iglesia_id"].toString() == m.igA)
            resumen << o["table"].toString() + ":" + o["type"].toString();
    }
    QCOMPARE(resumen, (QStringList{"canciones:UPDATE", "equipos:INSERT", "iglesias:UPDATE",
                                   "generos:DELETE"}));
}

void TstProcedimientos::anuncioSeAvisaUnaVez() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    const QString conAviso = BaseLocal::nuevoId(), sinAviso = BaseLocal::nuevoId();
    const QString escribir =
        "insert into anuncios (id, iglesia_id, titulo, contenido, audiencia, fijado, avisar) "
        "values ('%1', '%2', 'Ensayo', 'Sábado', 'todos', %3, %4) on conflict (id) do update set "
        "fijado = excluded.fijado, avisar = excluded.avisar, titulo = excluded.titulo;";
    const auto como = [&](const QString& id, bool fijado, bool avisar) {
        return base.como(m.lider, QString(escribir).arg(id, m.igA, fijado ? "true" : "false",
                                                        avisar ? "true" : "false"));
    };
    const QString pendientes =
        "select count(*) from private.anuncios_por_enviar where anuncio_id = '%1';";
    QVERIFY(como(conAviso, false, true).ok);
    QVERIFY(como(sinAviso, false, false).ok);
    QCOMPARE(base.admin(QString(pendientes).arg(conAviso)).valor(), QString("1"));
    QCOMPARE(base.admin(QString(pendientes).arg(sinAviso)).valor(), QString("0"));

    // The running server takes it once: it is marked sent, and taking again finds nothing. It
    // goes through the scheduled job and the function "avisos": seconds on a loaded machine.
    const QString enviado = "select count(*) from private.anuncios_por_enviar where anuncio_id = "
                            "'%1' and enviado is not null;";
    QVERIFY(QTest::qWaitFor(
        [&] { return base.admin(QString(enviado).arg(conAviso)).valor() == QLatin1String("1"); },
        30000));
    QVERIFY(!base.servicio("select anuncio_id from private.tomar_anuncios_por_enviar();")
                 .filas()
                 .contains(conAviso));
    // Pinning and saving again send nothing more.
    QVERIFY(como(conAviso, true, true).ok);
    QCOMPARE(base.admin(QString("select count(*) from private.anuncios_por_enviar where "
                                "anuncio_id = '%1' and enviado is null;")
                            .arg(conAviso))
                 .valor(),
             QString("0"));
    // Turning avisar on later sends it, once.
    QVERIFY(como(sinAviso, true, true).ok);
    QVERIFY(como(sinAviso, false, true).ok);
    QCOMPARE(base.admin(QString(pendientes).arg(sinAviso)).valor(), QString("1"));

    // Readers: everyone active but the author's row, with their preferences.
    QVERIFY(base.admin(QString("update anuncios set autor_id = '%1' where id = '%2';"
                               "update miembros set avisos = '{\"anuncios\": false}' where id = "
                               "'%3';")
                           .arg(m.mLider, conAviso, m.mColaborador))
                .ok);
    const Respuesta lectores = base.servicio(
        QString("select nombre || ':' || quiere_correo from private.destinatarios_anuncio('%1');")
            .arg(conAviso));
    QCOMPARE(lectores.filas(),
             (QStringList{"Ana:true", "Carlos:false", "Omar:false", "Sofía:true", "Tere:false"}));
}

void TstProcedimientos::claveDeClaude() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    const QString clave = "sk-ant-secreta-1234WXYZ";
    const QString configurar = "select private.configurar_claude('%1', '%2', %3);";
    const Respuesta organizador =
        base.servicio(QString(configurar).arg(m.igA, m.organizador, "'" + clave + "'"));
    QVERIFY(organizador.error.contains("Solo un admin"));
    QVERIFY(base.servicio(QString(configurar).arg(m.igA, m.admin, "'" + clave + "'")).ok);

    const QString leer = "select clave_fin || '|' || usos || '|' || coalesce(error, '-') from "
                         "iglesia_claude where iglesia_id = '%1';";
    QCOMPARE(base.como(m.colaborador, QString(leer).arg(m.igA)).valor(), QString("WXYZ|0|-"));
    QCOMPARE(base.como(m.adminB, QString(leer).arg(m.igA)).salida, QString());
    QCOMPARE(base.anonimo(QString(leer).arg(m.igA)).salida, QString());
    QVERIFY(!base.como(m.admin, "select * from private.claves_claude;").ok);

    // Uses and errors are recorded; an error never shows the key.
    QVERIFY(base.servicio(QString("select private.clave_claude('%1', '%2');").arg(m.igA, m.lider))
                .valor() == clave);
    QVERIFY(!base.servicio(
                     QString("select private.clave_claude('%1', '%2');").arg(m.igA, m.colaborador))
                 .ok);
    QVERIFY(base.servicio(QString("select private.registrar_uso_claude('%1', null);"
                                  "select private.registrar_uso_claude('%1', 'clave %2 "
                                  "rechazada');")
                              .arg(m.igA, clave))
                .ok);
    const QString fila = base.como(m.admin, QString(leer).arg(m.igA)).valor();
    QVERIFY2(fila.startsWith("WXYZ|1|") && !fila.contains(clave), qPrintable(fila));

    // A null key removes it.
    QVERIFY(base.servicio(QString(configurar).arg(m.igA, m.admin, "null")).ok);
    QCOMPARE(base.como(m.admin, QString(leer).arg(m.igA)).salida, QString());
    QVERIFY(base.servicio(QString("select private.clave_claude('%1', '%2');").arg(m.igA, m.admin))
                .error.contains("no tiene clave"));
}

void TstProcedimientos::asignacionesPorAvisar() {
    Mundo m(base);
    QVERIFY2(m.listo, qPrintable(m.problema));
    // Carlos never notified; Lidia notified of her current team and role.
    QVERIFY(
        base.admin(QString("update asignaciones set firma_notificada = '%1|%2' where id = '%3';")
                       .arg(m.equipoA, m.rolA, m.asignacionA))
            .ok);
    const QString consulta = "select nombre || ':' || firma from "
                             "private.asignaciones_por_avisar('%1', null, '%2');";
    const Respuesta r = base.servicio(QString(consulta).arg(m.eventoA, m.liderDeEquipo));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.filas(), QStringList{"Carlos:" + m.equipoA + "|" + m.rolA});
    QVERIFY(!base.servicio(QString(consulta).arg(m.eventoA, m.colaborador)).ok);
    QVERIFY(base.servicio(QString("select private.marcar_avisada('%1', '%2|%3');")
                              .arg(m.asignacionColaborador, m.equipoA, m.rolA))
                .ok);
    QCOMPARE(base.servicio(QString(consulta).arg(m.eventoA, m.organizador)).salida, QString());
}

QTEST_GUILESS_MAIN(TstProcedimientos)
#include "tst_procedimientos.moc"
