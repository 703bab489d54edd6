/*
 * Decodes the rows of a church, its members, teams, roles and genres, and converts some of them to
 * domain values. Decoding keeps a missing optional column as an empty std::optional and invents no
 * value for it. The modelo methods then choose the defaults, so code that works on a row can still
 * tell "not stored" from "stored as false". A member's notice preferences are a nested row with a
 * conversion of its own, which FilaMiembro::modelo calls.
 */
#include "MusicData/FilasIglesia.h"

#include "MusicData/LecturaFila.h"

using LecturaFila::opcional;
using LecturaFila::requerido;
using namespace Qt::StringLiterals;

FilaIglesia FilaIglesia::desdeJson(const QJsonObject& o) {
    return {requerido<QString>(o, "id"_L1), requerido<QString>(o, "nombre"_L1),
            requerido<QString>(o, "zona_horaria"_L1), requerido<QString>(o, "codigo_solicitud"_L1),
            opcional<bool>(o, "correos_activos"_L1)};
}

// All ten are optional, so preferences saved with only some of the keys still decode. Nine of the
// fields are switches and six neighbours share one type, so the order must follow the struct
// exactly.
FilaAvisos FilaAvisos::desdeJson(const QJsonObject& o) {
    return {opcional<bool>(o, "correo"_L1),
            opcional<bool>(o, "asignaciones"_L1),
            opcional<bool>(o, "cambios"_L1),
            opcional<bool>(o, "recordatorios"_L1),
            opcional<bool>(o, "anuncios"_L1),
            opcional<qint64>(o, "horas_antes"_L1),
            opcional<bool>(o, "push"_L1),
            opcional<bool>(o, "push_asignaciones"_L1),
            opcional<bool>(o, "push_recordatorios"_L1),
            opcional<bool>(o, "push_anuncios"_L1)};
}

// Values are placed by position. Bare days in fechas_bloqueadas become instants under the date
// rule of Fechas::decodificador, so the zone in force while loading decides which instant each one
// is.
FilaMiembro FilaMiembro::desdeJson(const QJsonObject& o) {
    return {requerido<QString>(o, "id"_L1),
            requerido<QString>(o, "iglesia_id"_L1),
            opcional<QString>(o, "perfil_id"_L1),
            requerido<QString>(o, "nombre"_L1),
            requerido<QString>(o, "correo"_L1),
            requerido<QString>(o, "telefono"_L1),
            requerido<QString>(o, "bio"_L1),
            requerido<QString>(o, "rol"_L1),
            requerido<QString>(o, "estado"_L1),
            opcional<QList<QDateTime>>(o, "fechas_bloqueadas"_L1),
            opcional<QString>(o, "solicitud_motivo"_L1),
            opcional<QStringList>(o, "solicitud_equipos"_L1),
            opcional<QString>(o, "foto_ruta"_L1),
            opcional<FilaAvisos>(o, "avisos"_L1)};
}

FilaEquipo FilaEquipo::desdeJson(const QJsonObject& o) {
    return {requerido<QString>(o, "id"_L1),     requerido<QString>(o, "iglesia_id"_L1),
            requerido<QString>(o, "nombre"_L1), requerido<QString>(o, "descripcion"_L1),
            requerido<QString>(o, "color"_L1),  requerido<QString>(o, "icono"_L1),
            requerido<bool>(o, "activo"_L1),    requerido<double>(o, "orden"_L1)};
}

// The iglesia_id that EscrituraIntegrante writes is not read back.
FilaIntegrante FilaIntegrante::desdeJson(const QJsonObject& o) {
    return {requerido<QString>(o, "equipo_id"_L1), requerido<QString>(o, "miembro_id"_L1),
            requerido<bool>(o, "es_lider"_L1)};
}

FilaRol FilaRol::desdeJson(const QJsonObject& o) {
    return {requerido<QString>(o, "id"_L1),     requerido<QString>(o, "equipo_id"_L1),
            requerido<QString>(o, "nombre"_L1), requerido<QString>(o, "color"_L1),
            opcional<qint64>(o, "maximo"_L1),   opcional<QStringList>(o, "combinables"_L1)};
}

FilaMiembroRol FilaMiembroRol::desdeJson(const QJsonObject& o) {
    return {requerido<QString>(o, "miembro_id"_L1), requerido<QString>(o, "rol_id"_L1)};
}

FilaGenero FilaGenero::desdeJson(const QJsonObject& o) {
    return {requerido<QString>(o, "nombre"_L1)};
}

// Notices are on unless switched off: {"push": false} gives push false, the other eight switches
// true and horasAntes 24. A stored false or 0 is kept, since value_or replaces only an absent
// value.
Avisos FilaAvisos::modelo() const {
    Avisos a;
    a.correo = correo.value_or(true);
    a.asignaciones = asignaciones.value_or(true);
    a.cambios = cambios.value_or(true);
    a.recordatorios = recordatorios.value_or(true);
    a.anuncios = anuncios.value_or(true);
    a.horasAntes = horas_antes.value_or(24);
    a.push = push.value_or(true);
    a.pushAsignaciones = push_asignaciones.value_or(true);
    a.pushRecordatorios = push_recordatorios.value_or(true);
    a.pushAnuncios = push_anuncios.value_or(true);
    return a;
}

Miembro FilaMiembro::modelo() const {
    Miembro m(id, iglesia_id, nombre, correo,
              desdeCrudo<RolApp>(rol).value_or(RolApp::colaborador));
    m.perfilID = perfil_id;
    m.telefono = telefono;
    m.bio = bio;
    m.fotoRuta = foto_ruta;
    // Only the two other states are read; any other text, "activo" included, is activo.
    const auto e = desdeCrudo<Miembro::Estado>(estado);
    // An empty optional compares unequal to both states, so *e is reached only when it holds a
    // value.
    m.estado = e == Miembro::Estado::pendiente || e == Miembro::Estado::inactivo
                   ? *e
                   : Miembro::Estado::activo;
    // From here on a missing column and an empty one look the same.
    m.fechasBloqueadas = fechas_bloqueadas.value_or(QList<QDateTime>());
    m.solicitudMotivo = solicitud_motivo.value_or(QString());
    m.solicitudEquipos = solicitud_equipos.value_or(QStringList());
    // Without the column, m keeps the Avisos it was constructed with; the defaults of
    // FilaAvisos::modelo are not applied.
    if (avisos) m.avisos = avisos->modelo();
    return m;
}

// maximo is passed on as an optional, so a role without a maximum stays distinct from one whose
// maximum is 0.
RolEquipo FilaRol::modelo() const {
    RolEquipo r(id, equipo_id, nombre, maximo);
    r.color = color;
    // "A1B2" is appended as "a1b2", while r keeps its own id as stored; comparing the two has to
    // allow for case.
    for (const QString& otro : combinables.value_or(QStringList()))
        r.combinables.append(otro.toLower());
    return r;
}
