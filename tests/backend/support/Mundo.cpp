#include "Mundo.h"

#include <QUuid>

namespace {
QString codigo() {
    return QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper();
}
} // namespace

Mundo::Mundo(const BaseLocal& base) {
    QString* ids[] = {&igA,
                      &igB,
                      &mAdmin,
                      &mOrganizador,
                      &mLider,
                      &mColaborador,
                      &mLiderDeEquipo,
                      &mPendiente,
                      &mInactivo,
                      &mSinCuenta,
                      &mAdminB,
                      &equipoA,
                      &otroEquipoA,
                      &equipoB,
                      &rolA,
                      &rolB,
                      &cancionA,
                      &cancionB,
                      &eventoA,
                      &eventoB,
                      &asignacionA,
                      &asignacionColaborador,
                      &asignacionB,
                      &anuncioA,
                      &anuncioB,
                      &anuncioColaborador,
                      &itemA,
                      &itemB,
                      &admin,
                      &organizador,
                      &lider,
                      &colaborador,
                      &liderDeEquipo,
                      &pendiente,
                      &inactivo,
                      &adminB};
    for (QString* id : ids)
        *id = BaseLocal::nuevoId();
    codigoA = codigo();

    // One request for the whole world: every psql run costs a process and a connection.
    QString sql = R"(
insert into auth.users (id, email, raw_user_meta_data) values
  (':admin', ':admin@prueba.local', '{"nombre": "Ana"}'),
  (':organizador', ':organizador@prueba.local', '{"nombre": "Omar"}'),
  (':lider', ':lider@prueba.local', '{"nombre": "Lidia"}'),
  (':colaborador', ':colaborador@prueba.local', '{"nombre": "Carlos"}'),
  (':liderDeEquipo', ':liderDeEquipo@prueba.local', '{"nombre": "Tere"}'),
  (':pendiente', ':pendiente@prueba.local', '{"nombre": "Pedro"}'),
  (':inactivo', ':inactivo@prueba.local', '{"nombre": "Irene"}'),
  (':adminB', ':adminB@prueba.local', '{"nombre": "Bruno"}');
insert into iglesias (id, nombre, codigo_solicitud) values
  (':igA', 'Iglesia A', ':codigoA'), (':igB', 'Iglesia B', ':codigoB');
insert into miembros (id, iglesia_id, perfil_id, nombre, correo, rol, estado) values
  (':mAdmin', ':igA', ':admin', 'Ana', 'ana@prueba.local', 'admin', 'activo'),
  (':mOrganizador', ':igA', ':organizador', 'Omar', '', 'organizador', 'activo'),
  (':mLider', ':igA', ':lider', 'Lidia', '', 'lider', 'activo'),
  (':mColaborador', ':igA', ':colaborador', 'Carlos', 'carlos@prueba.local', 'colaborador', 'activo'),
  (':mLiderDeEquipo', ':igA', ':liderDeEquipo', 'Tere', '', 'colaborador', 'activo'),
  (':mPendiente', ':igA', ':pendiente', 'Pedro', '', 'colaborador', 'pendiente'),
  (':mInactivo', ':igA', ':inactivo', 'Irene', '', 'colaborador', 'inactivo'),
  (':mSinCuenta', ':igA', null, 'Sofía', 'sofia@prueba.local', 'colaborador', 'activo'),
  (':mAdminB', ':igB', ':adminB', 'Bruno', '', 'admin', 'activo');
insert into equipos (id, iglesia_id, nombre) values
  (':equipoA', ':igA', 'Alabanza'), (':otroEquipoA', ':igA', 'Sonido'),
  (':equipoB', ':igB', 'Alabanza B');
insert into equipo_miembros (equipo_id, miembro_id, iglesia_id, es_lider) values
  (':equipoA', ':mLiderDeEquipo', ':igA', true), (':equipoA', ':mColaborador', ':igA', false),
  (':equipoB', ':mAdminB', ':igB', true);
insert into roles (id, iglesia_id, equipo_id, nombre) values
  (':rolA', ':igA', ':equipoA', 'Voz'), (':rolB', ':igB', ':equipoB', 'Voz B');
insert into miembro_roles (miembro_id, rol_id, iglesia_id) values
  (':mColaborador', ':rolA', ':igA'), (':mAdminB', ':rolB', ':igB');
insert into generos (iglesia_id, nombre) values (':igA', 'Alabanza'), (':igB', 'Adoración');
insert into canciones (id, iglesia_id, titulo) values
  (':cancionA', ':igA', 'Canción A'), (':cancionB', ':igB', 'Canción B');
insert into eventos (id, iglesia_id, titulo, inicio, repeticion) values
  (':eventoA', ':igA', 'Domingo', '2025-03-03T01:30:00Z', 'semanal'),
  (':eventoB', ':igB', 'Domingo B', '2025-03-02T16:00:00Z', 'semanal');
insert into itinerario (id, iglesia_id, evento_id, orden, tipo, titulo) values
  (':itemA', ':igA', ':eventoA', 1, 'cancion', 'Apertura'),
  (':itemB', ':igB', ':eventoB', 1, 'cancion', 'Apertura');
insert into asignaciones (id, iglesia_id, evento_id, miembro_id, equipo_id, rol_id) values
  (':asignacionA', ':igA', ':eventoA', ':mLider', ':equipoA', ':rolA'),
  (':asignacionColaborador', ':igA', ':eventoA', ':mColaborador', ':equipoA', ':rolA'),
  (':asignacionB', ':igB', ':eventoB', ':mAdminB', ':equipoB', ':rolB');
insert into anuncios (id, iglesia_id, titulo, avisar, autor_id) values
  (':anuncioA', ':igA', 'Aviso A', false, null), (':anuncioB', ':igB', 'Aviso B', false, null),
  (':anuncioColaborador', ':igA', 'Aviso de Carlos', false, ':mColaborador');
)";
    const std::pair<const char*, QString*> nombresIds[] = {
        {":igA", &igA},
        {":igB", &igB},
        {":mAdminB", &mAdminB},
        {":mAdmin", &mAdmin},
        {":mOrganizador", &mOrganizador},
        {":mLiderDeEquipo", &mLiderDeEquipo},
        {":mLider", &mLider},
        {":mColaborador", &mColaborador},
        {":mPendiente", &mPendiente},
        {":mInactivo", &mInactivo},
        {":mSinCuenta", &mSinCuenta},
        {":adminB", &adminB},
        {":admin", &admin},
        {":organizador", &organizador},
        {":liderDeEquipo", &liderDeEquipo},
        {":lider", &lider},
        {":colaborador", &colaborador},
        {":pendiente", &pendiente},
        {":inactivo", &inactivo},
        {":otroEquipoA", &otroEquipoA},
        {":equipoA", &equipoA},
        {":equipoB", &equipoB},
        {":rolA", &rolA},
        {":rolB", &rolB},
        {":cancionA", &cancionA},
        {":cancionB", &cancionB},
        {":eventoA", &eventoA},
        {":eventoB", &eventoB},
        {":asignacionColaborador", &asignacionColaborador},
        {":asignacionA", &asignacionA},
        {":asignacionB", &asignacionB},
        {":anuncioColaborador", &anuncioColaborador},
        {":anuncioA", &anuncioA},
        {":anuncioB", &anuncioB},
        {":itemA", &itemA},
        {":itemB", &itemB},
        {":codigoA", &codigoA},
    };
    // Longer names first, so that no name replaces the beginning of another.
    for (const auto& [nombre, valor] : nombresIds)
        sql.replace(QLatin1String(nombre), *valor);
    sql.replace(":codigoB", codigo());
    const Respuesta r = base.admin(sql);
    listo = r.ok;
    if (!r.ok) problema = r.error;
}
