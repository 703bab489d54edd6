-- Access rules. Row-level security keeps every church's rows to its own active and inactive
-- members; write triggers then check the caller's role in that church and guard the columns
-- that only some roles may change, with messages for users (a policy alone would turn a
-- refused update into a silent no-op).
--
-- Who writes what (role of the caller's active member row in the row's church):
--   iglesias                              admin (only an admin switches correos_activos)
--   miembros                              organizador+ adds and edits; only an admin removes;
--                                         everyone edits their own personal columns; rol
--                                         organizador/admin only by an admin; estado only
--                                         organizador+; perfil_id never
--   equipos                               organizador+ creates and deletes; organizador+ or
--                                         the team's leader edits
--   equipo_miembros, roles, miembro_roles organizador+, or the leader of the row's team
--   eventos                               organizador+
--   generos, canciones, itinerario        lider+
--   anuncios                              lider+ writes, as its author; only the author or
--                                         an admin edits or deletes
--   asignaciones                          organizador+, or the leader of the assignment's
--                                         team; estado only through the answer procedures
--   correos_enviados                      read by admins, written by the backend only
--   perfiles                              one's own

-- The church a row change happens in; no row moves to another church.
create function private.iglesia_del_cambio(op text, antes uuid, despues uuid) returns uuid
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
begin
    if op = 'UPDATE' and despues is distinct from antes then
        raise exception 'No se puede pasar un dato a otra iglesia.';
    end if;
    return case when op = 'DELETE' then antes else despues end;
end
$$;

-- Guard shared by the tables that need only a minimum role: the role required is the
-- trigger's argument.
create function private.exigir_rango() returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
    ig uuid;
begin
    if not private.es_cliente() then
        return coalesce(new, old);
    end if;
    ig := private.iglesia_del_cambio(tg_op, old.iglesia_id, new.iglesia_id);
    if private.rango(ig) < tg_argv[0]::integer then
        perform private.sin_permiso();
    end if;
    return coalesce(new, old);
end
$$;

create function private.guardar_iglesia() returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
begin
    if not private.zona_valida(new.zona_horaria) then
        raise exception 'La zona horaria "%" no es válida.', new.zona_horaria;
    end if;
    if tg_op = 'INSERT' or not private.es_cliente() then
        return new;
    end if;
    if new.id <> old.id or new.codigo_solicitud <> old.codigo_solicitud
       or new.creado <> old.creado then
        raise exception 'Ese dato de la iglesia no se puede cambiar.';
    end if;
    if private.rango(old.id) < 3 then
        if new.correos_activos is distinct from old.correos_activos then
            raise exception using errcode = '42501',
                message = 'Solo un admin puede activar o desactivar los correos de la iglesia.';
        end if;
        perform private.sin_permiso();
    end if;
    return new;
end
$$;

create function private.guardar_miembro() returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
    yo integer;
    propio boolean;
begin
    if tg_op <> 'DELETE' then
        if new.rol not in ('colaborador', 'lider', 'organizador', 'admin') then
            raise exception 'El rol "%" no existe.', new.rol;
        end if;
        if new.estado not in ('pendiente', 'activo', 'inactivo') then
            raise exception 'El estado "%" no existe.', new.estado;
        end if;
    end if;
    if not private.es_cliente() then
        return coalesce(new, old);
    end if;
    yo := private.rango(case when tg_op = 'DELETE' then old.iglesia_id else new.iglesia_id end);

    if tg_op = 'INSERT' then
        if yo < 2 then
            perform private.sin_permiso();
        end if;
        if new.perfil_id is not null then
            raise exception using errcode = '42501',
                message = 'Una persona se une con su propia cuenta; no se puede vincular desde aquí.';
        end if;
        if private.rango_de(new.rol) >= 2 and yo < 3 then
            raise exception using errcode = '42501',
                message = 'Solo un admin puede dar el rol de organizador o admin.';
        end if;
        return new;
    end if;

    if tg_op = 'DELETE' then
        if yo < 3 then
            raise exception using errcode = '42501',
                message = 'Solo un admin puede quitar a una persona de la iglesia.';
        end if;
        return old;
    end if;

    if new.id <> old.id or new.iglesia_id <> old.iglesia_id then
        raise exception 'No se puede pasar a una persona a otra iglesia.';
    end if;
    if new.perfil_id is distinct from old.perfil_id then
        raise exception using errcode = '42501',
            message = 'No se puede cambiar la cuenta de una persona.';
    end if;
    propio := old.perfil_id is not null and old.perfil_id = auth.uid();
    if not propio and yo < 2 then
        perform private.sin_permiso();
    end if;
    if new.rol is distinct from old.rol then
        if yo < 2 then
            raise exception using errcode = '42501',
                message = 'No tienes permiso para cambiar el rol. Pídeselo a un organizador.';
        end if;
        if (private.rango_de(new.rol) >= 2 or private.rango_de(old.rol) >= 2) and yo < 3 then
            raise exception using errcode = '42501',
                message = 'Solo un admin puede dar o quitar el rol de organizador o admin.';
        end if;
    end if;
    if new.estado is distinct from old.estado then
        if yo < 2 then
            raise exception using errcode = '42501',
                message = 'No tienes permiso para cambiar el estado. Pídeselo a un organizador.';
        end if;
        if private.rango_de(old.rol) >= 2 and yo < 3 and not propio then
            raise exception using errcode = '42501',
                message = 'Solo un admin puede cambiar el estado de un organizador o admin.';
        end if;
    end if;
    if (new.solicitud_motivo is distinct from old.solicitud_motivo
        or new.solicitud_equipos is distinct from old.solicitud_equipos) and yo < 2 then
        perform private.sin_permiso();
    end if;
    return new;
end
$$;

create function private.guardar_asignacion() returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
    ig uuid;
    puede boolean;
begin
    if not private.es_cliente() then
        return coalesce(new, old);
    end if;
    ig := private.iglesia_del_cambio(tg_op, old.iglesia_id, new.iglesia_id);
    if tg_op = 'UPDATE' and new.estado is distinct from old.estado then
        raise exception using errcode = '42501',
            message = 'Solo la persona asignada puede confirmar o declinar.';
    end if;
    -- A team's leader arranges the team's assignments even without the organizador role.
    puede := private.rango(ig) >= 2
             or private.lidera_cambio(tg_op, tg_table_name, to_jsonb(old), to_jsonb(new));
    if not puede then
        perform private.sin_permiso();
    end if;
    return coalesce(new, old);
end
$$;

-- The team a row of equipo_miembros, roles, miembro_roles or asignaciones belongs to.
create function private.equipo_de_fila(tabla text, fila jsonb) returns uuid
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select case tabla
        when 'miembro_roles' then (select r.equipo_id from public.roles r
                                   where r.id = (fila ->> 'rol_id')::uuid)
        else (fila ->> 'equipo_id')::uuid
    end
$$;

-- The caller leads the team of the row before and after the change (a row moved between
-- teams needs both).
create function private.lidera_cambio(op text, tabla text, antes jsonb, despues jsonb)
returns boolean
language sql stable
set search_path = pg_catalog, pg_temp
as $$
    select (op = 'INSERT'
            or coalesce(private.lidera_equipo(private.equipo_de_fila(tabla, antes)), false))
       and (op = 'DELETE'
            or coalesce(private.lidera_equipo(private.equipo_de_fila(tabla, despues)), false))
$$;

-- Teams, their members and their roles: organizers manage every team; a team's leader, whatever
-- the application role, manages that team (never creates, archives or deletes teams, never
-- moves a row into a team they do not lead).
create function private.guardar_de_equipo() returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
    ig uuid;
    puede boolean;
begin
    if not private.es_cliente() then
        return coalesce(new, old);
    end if;
    ig := private.iglesia_del_cambio(tg_op, old.iglesia_id, new.iglesia_id);
    puede := private.rango(ig) >= 2;
    if not puede and tg_table_name = 'equipos' then
        if tg_op = 'UPDATE' and new.activo is distinct from old.activo
           and private.lidera_equipo(old.id) then
            raise exception using errcode = '42501',
                message = 'Solo un organizador puede archivar un equipo.';
        end if;
        -- The application saves a team with an upsert: the insert it starts as goes on to the
        -- update check when the team exists.
        puede := case tg_op
            when 'UPDATE' then new.id = old.id and private.lidera_equipo(old.id)
            when 'INSERT' then private.lidera_equipo(new.id)
            else false
        end;
    elsif not puede then
        puede := private.lidera_cambio(tg_op, tg_table_name, to_jsonb(old), to_jsonb(new));
    end if;
    if not puede then
        perform private.sin_permiso();
    end if;
    return coalesce(new, old);
end
$$;

-- The caller's active member row in a church, if any.
create function private.yo_en(ig uuid, perfil uuid default auth.uid()) returns uuid
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select m.id from public.miembros m
    where m.iglesia_id = ig and m.perfil_id = perfil and perfil is not null
      and m.estado = 'activo'
    limit 1
$$;

-- Announcements are published by lideres and above with the caller as author, whatever the
-- request says; the author keeps editing them even after losing the role, and an admin edits
-- anyone's.
create function private.guardar_anuncio() returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
    ig uuid;
    yo uuid;
begin
    if not private.es_cliente() then
        return coalesce(new, old);
    end if;
    ig := private.iglesia_del_cambio(tg_op, old.iglesia_id, new.iglesia_id);
    yo := private.yo_en(ig);
    if tg_op = 'INSERT' then
        -- An upsert of the caller's own announcement goes on to the update check.
        if private.rango(ig) < 1 and not exists (
                select 1 from public.anuncios a
                where a.id = new.id and a.iglesia_id = ig and a.autor_id = yo) then
            perform private.sin_permiso();
        end if;
        new.autor_id := yo;
        return new;
    end if;
    if private.rango(ig) < 3 and (yo is null or old.autor_id is distinct from yo) then
        raise exception using errcode = '42501',
            message = 'Solo quien escribió el anuncio o un admin puede cambiarlo o borrarlo.';
    end if;
    if tg_op = 'UPDATE' then
        new.autor_id := old.autor_id;
    end if;
    return coalesce(new, old);
end
$$;

create function private.guardar_perfil() returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
begin
    if private.es_cliente() and new.id <> old.id then
        raise exception 'No se puede cambiar la cuenta de un perfil.';
    end if;
    return new;
end
$$;

create trigger guardia before update on public.iglesias
    for each row execute function private.guardar_iglesia();
create trigger validar before insert on public.iglesias
    for each row execute function private.guardar_iglesia();
create trigger guardia before insert or update or delete on public.miembros
    for each row execute function private.guardar_miembro();
create trigger guardia before insert or update or delete on public.asignaciones
    for each row execute function private.guardar_asignacion();
create trigger guardia before update on public.perfiles
    for each row execute function private.guardar_perfil();
create trigger guardia before insert or update or delete on public.anuncios
    for each row execute function private.guardar_anuncio();

do $$
declare
    t record;
    tabla text;
begin
    for t in select * from (values
        ('eventos', 2), ('generos', 1), ('canciones', 1), ('itinerario', 1))
        as x(tabla, rango)
    loop
        execute format('create trigger guardia before insert or update or delete on public.%I '
                       'for each row execute function private.exigir_rango(%s)', t.tabla, t.rango);
    end loop;
    foreach tabla in array array['equipos', 'equipo_miembros', 'roles', 'miembro_roles']
    loop
        execute format('create trigger guardia before insert or update or delete on public.%I '
                       'for each row execute function private.guardar_de_equipo()', tabla);
    end loop;
end
$$;

-- Row-level security on every table.
alter table public.perfiles enable row level security;
alter table public.iglesias enable row level security;
alter table public.correos_enviados enable row level security;

create policy "propio o de mi iglesia" on public.perfiles for select to authenticated
    using (id = (select auth.uid())
           or exists (select 1 from public.miembros m
                      where m.perfil_id = perfiles.id
                        and m.iglesia_id = any ((select private.iglesias_visibles())::uuid[])));
create policy "propio" on public.perfiles for update to authenticated
    using (id = (select auth.uid())) with check (id = (select auth.uid()));

create policy "leer mis iglesias" on public.iglesias for select to authenticated
    using (id = any ((select private.iglesias_visibles())::uuid[]));
create policy "cambiar mis iglesias" on public.iglesias for update to authenticated
    using (id = any ((select private.iglesias_visibles())::uuid[]))
    with check (id = any ((select private.iglesias_visibles())::uuid[]));

create policy "admins" on public.correos_enviados for select to authenticated
    using (private.rango(iglesia_id) >= 3);

do $$
declare
    t text;
begin
    foreach t in array array['miembros', 'equipos', 'equipo_miembros', 'roles', 'miembro_roles',
                             'generos', 'canciones', 'eventos', 'itinerario', 'asignaciones',
                             'anuncios']
    loop
        execute format('alter table public.%I enable row level security', t);
        execute format('create policy "insert de mi iglesia" on public.%I for insert to authenticated '
                       'with check (iglesia_id = any ((select private.iglesias_visibles())::uuid[]))', t);
        execute format('create policy "update de mi iglesia" on public.%I for update to authenticated '
                       'using (iglesia_id = any ((select private.iglesias_visibles())::uuid[])) '
                       'with check (iglesia_id = any ((select private.iglesias_visibles())::uuid[]))', t);
        execute format('create policy "delete de mi iglesia" on public.%I for delete to authenticated '
                       'using (iglesia_id = any ((select private.iglesias_visibles())::uuid[]))', t);
        if t <> 'miembros' then
            execute format('create policy "select de mi iglesia" on public.%I for select to authenticated '
                           'using (iglesia_id = any ((select private.iglesias_visibles())::uuid[]))', t);
        end if;
    end loop;
end
$$;

-- A person who asked to join sees (and may correct) their own request.
create policy "select de mi iglesia o propio" on public.miembros for select to authenticated
    using (iglesia_id = any ((select private.iglesias_visibles())::uuid[])
           or perfil_id = (select auth.uid()));
create policy "update propio" on public.miembros for update to authenticated
    using (perfil_id = (select auth.uid())) with check (perfil_id = (select auth.uid()));

-- Table privileges: nothing for anonymous requests; TRUNCATE would bypass row-level security.
revoke all on all tables in schema public from anon, authenticated;
grant select, insert, update, delete on public.miembros, public.equipos, public.equipo_miembros,
    public.roles, public.miembro_roles, public.generos, public.canciones, public.eventos,
    public.itinerario, public.asignaciones, public.anuncios to authenticated;
grant select, update on public.iglesias, public.perfiles to authenticated;
grant select on public.correos_enviados to authenticated;
grant usage on sequence public.roles_orden to authenticated;
grant all on all tables in schema public to service_role;
grant all on all sequences in schema public to service_role;
