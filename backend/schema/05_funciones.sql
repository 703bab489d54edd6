-- What the server-side functions "avisos" and "canciones-ia" need from the database. The
-- server calls these as service_role (EXECUTE is granted to nobody else); each takes the
-- calling user's id and checks that user's rights itself:
--   private.invitar(iglesia, por, correo, nombre, rol) -> invitation code      ("invitar")
--   private.asignaciones_por_avisar(evento, dia, por) -> rows owed a notice    ("asignaciones")
--   private.marcar_avisada(asignacion, firma)                                   ("asignaciones")
--   private.avisados_de_evento(evento, por) -> people assigned to an event      ("cambio")
--   private.token_respuesta(asignacion) -> push answer token
--   private.registrar_correo(iglesia, correo, tipo, miembro) -> correos_enviados row
--   private.tomar_anuncios_por_enviar() -> announcements whose notice is owed
--   private.destinatarios_anuncio(anuncio) -> who receives an announcement
--   private.configurar_claude(iglesia, por, clave)                             ("configurar")
--   private.clave_claude(iglesia, por) -> the church's key                     ("completar")
--   private.registrar_uso_claude(iglesia, error)                               ("completar")
--   private.puede_leer(iglesia, perfil) -> may that user see that church (realtime joins)

-- Whether a member's notice preferences allow a kind of notice (absent keys mean yes).
create function private.quiere(avisos jsonb, clave text) returns boolean
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
    select case when jsonb_typeof(avisos -> clave) = 'boolean' then (avisos ->> clave)::boolean
                else true end
$$;

create function private.invitar(ig uuid, por uuid, direccion text, nombre_invitado text,
                                rol_invitado text)
returns text
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    quien integer := private.rango(ig, por);
    miembro uuid;
    inv private.invitaciones;
begin
    if quien < 2 then
        raise exception using errcode = '42501',
            message = 'Solo un organizador o admin puede invitar a la iglesia.';
    end if;
    rol_invitado := coalesce(rol_invitado, 'colaborador');
    if rol_invitado not in ('colaborador', 'lider', 'organizador', 'admin') then
        raise exception 'El rol "%" no existe.', rol_invitado;
    end if;
    if private.rango_de(rol_invitado) >= 2 and quien < 3 then
        raise exception using errcode = '42501',
            message = 'Solo un admin puede invitar como organizador o admin.';
    end if;
    direccion := btrim(coalesce(direccion, ''));
    if direccion !~ '^[^@[:space:]]+@[^@[:space:]]+\.[^@[:space:]]+$' then
        raise exception 'Escribe un correo válido.';
    end if;
    select m.id into miembro from public.miembros m
    where m.iglesia_id = ig and m.perfil_id is null and lower(m.correo) = lower(direccion)
    order by m.creado limit 1;
    inv := private.nueva_invitacion(ig, 'correo', rol_invitado, direccion, nombre_invitado,
                                    miembro, por,
                                    interval '14 days');
    return inv.codigo;
end
$$;

-- Assignments of one date of an event that owe a notice: not declined, and notified of
-- another team or role than they now have (or never). dia null = a one-off event or the
-- first date of a series. Organizers and lideres see all; a team's leader only the team's.
create function private.asignaciones_por_avisar(evento uuid, dia date, por uuid)
returns table (asignacion_id uuid, miembro_id uuid, perfil_id uuid, nombre text, correo text,
               firma text, quiere_correo boolean, quiere_push boolean, correos_activos boolean)
language plpgsql stable security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    ig uuid;
    quien integer;
begin
    select e.iglesia_id into ig from public.eventos e where e.id = evento;
    if not found then
        raise exception 'No se encontró el evento. Vuelve a cargar e inténtalo otra vez.';
    end if;
    quien := private.rango(ig, por);
    if quien < 1 and not exists (select 1 from public.asignaciones a
                                 where a.evento_id = evento and a.equipo_id is not null
                                   and private.lidera_equipo(a.equipo_id, por)) then
        raise exception using errcode = '42501',
            message = 'Solo un organizador o el líder del equipo puede enviar las invitaciones.';
    end if;
    return query
    select a.id, m.id, m.perfil_id, m.nombre, m.correo,
           coalesce(a.equipo_id::text, '') || '|' || coalesce(a.rol_id::text, ''),
           m.correo <> '' and private.quiere(m.avisos, 'correo')
               and private.quiere(m.avisos, 'asignaciones'),
           private.quiere(m.avisos, 'push') and private.quiere(m.avisos, 'push_asignaciones'),
           i.correos_activos
    from public.asignaciones a
    join public.miembros m on m.id = a.miembro_id
    join public.iglesias i on i.id = a.iglesia_id
    where a.evento_id = evento and a.fecha_instancia is not distinct from dia
      and a.estado <> 'declinado'
      and a.firma_notificada is distinct from
          (coalesce(a.equipo_id::text, '') || '|' || coalesce(a.rol_id::text, ''))
      and (quien >= 1 or (a.equipo_id is not null and private.lidera_equipo(a.equipo_id, por)))
    order by m.nombre, a.id;
end
$$;

create function private.marcar_avisada(asignacion uuid, firma text) returns void
language sql security definer
set search_path = pg_catalog, pg_temp
as $$
    update public.asignaciones set firma_notificada = firma, notificada_en = now()
    where id = asignacion
$$;

-- People assigned to an event (any date), for change and cancellation notices.
create function private.avisados_de_evento(evento uuid, por uuid)
returns table (asignacion_id uuid, miembro_id uuid, perfil_id uuid, nombre text, correo text,
               quiere_correo boolean, quiere_push boolean, correos_activos boolean)
language plpgsql stable security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    ig uuid;
begin
    select e.iglesia_id into ig from public.eventos e where e.id = evento;
    if not found then
        raise exception 'No se encontró el evento. Vuelve a cargar e inténtalo otra vez.';
    end if;
    if private.rango(ig, por) < 1 then
        raise exception using errcode = '42501',
            message = 'Solo un líder u organizador puede avisar de los cambios.';
    end if;
    return query
    select a.id, m.id, m.perfil_id, m.nombre, m.correo,
           m.correo <> '' and private.quiere(m.avisos, 'correo')
               and private.quiere(m.avisos, 'cambios'),
           private.quiere(m.avisos, 'push'),
           i.correos_activos
    from public.asignaciones a
    join public.miembros m on m.id = a.miembro_id
    join public.iglesias i on i.id = a.iglesia_id
    where a.evento_id = evento and a.estado <> 'declinado'
    order by m.nombre, a.id;
end
$$;

create function private.token_respuesta(asignacion uuid) returns text
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    t text;
begin
    select r.token into t from private.tokens_respuesta r
    where r.asignacion_id = asignacion and r.expira > now() + interval '1 day'
    order by r.creado desc limit 1;
    if t is null then
        t := private.token_aleatorio();
        insert into private.tokens_respuesta (token, asignacion_id, expira)
        values (t, asignacion, now() + interval '30 days');
    end if;
    return t;
end
$$;

create function private.registrar_correo(ig uuid, correo text, tipo text, miembro uuid)
returns uuid
language sql security definer
set search_path = pg_catalog, pg_temp
as $$
    insert into public.correos_enviados (iglesia_id, correo, tipo, miembro_id)
    values (ig, correo, tipo, miembro)
    returning id
$$;

-- An announcement is sent when it is inserted with avisar, or when avisar turns on later;
-- never again after that (pinning or editing must not notify everyone a second time).
create function private.anuncio_por_enviar() returns trigger
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
begin
    if new.avisar and (tg_op = 'INSERT' or not old.avisar) then
        insert into private.anuncios_por_enviar (anuncio_id, iglesia_id)
        values (new.id, new.iglesia_id)
        on conflict (anuncio_id) do nothing;
        if found then
            perform pg_notify('anuncios_por_enviar',
                              json_build_object('anuncio_id', new.id,
                                                'iglesia_id', new.iglesia_id)::text);
        end if;
    end if;
    return null;
end
$$;

create trigger por_enviar after insert or update of avisar on public.anuncios
    for each row execute function private.anuncio_por_enviar();

create function private.tomar_anuncios_por_enviar()
returns table (anuncio_id uuid, iglesia_id uuid)
language sql security definer
set search_path = pg_catalog, pg_temp
as $$
    update private.anuncios_por_enviar p set enviado = now()
    where p.anuncio_id in (select q.anuncio_id from private.anuncios_por_enviar q
                           where q.enviado is null
                           order by q.pedido
                           for update skip locked)
    returning p.anuncio_id, p.iglesia_id
$$;

-- Readers of an announcement (its author left out), with what their preferences allow.
create function private.destinatarios_anuncio(anuncio uuid)
returns table (miembro_id uuid, perfil_id uuid, nombre text, correo text,
               quiere_correo boolean, quiere_push boolean, correos_activos boolean)
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select m.id, m.perfil_id, m.nombre, m.correo,
           m.correo <> '' and private.quiere(m.avisos, 'correo')
               and private.quiere(m.avisos, 'anuncios'),
           private.quiere(m.avisos, 'push') and private.quiere(m.avisos, 'push_anuncios'),
           i.correos_activos
    from public.anuncios n
    join public.iglesias i on i.id = n.iglesia_id
    join public.miembros m on m.iglesia_id = n.iglesia_id and m.estado = 'activo'
    where n.id = anuncio
      and m.id is distinct from n.autor_id
      and case n.audiencia
            when 'equipo' then exists (select 1 from public.equipo_miembros em
                                       where em.equipo_id = n.equipo_id and em.miembro_id = m.id)
            when 'evento' then exists (select 1 from public.asignaciones a
                                       where a.evento_id = n.evento_id and a.miembro_id = m.id
                                         and a.estado <> 'declinado')
            else true
          end
    order by m.nombre, m.id
$$;

-- The church's Claude key: set only by an admin; shown to members only as its last four
-- characters (view iglesia_claude); error texts never carry the key.
create function private.configurar_claude(ig uuid, por uuid, nueva_clave text) returns void
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
begin
    if private.rango(ig, por) < 3 then
        raise exception using errcode = '42501',
            message = 'Solo un admin de la iglesia puede configurar la clave de Claude.';
    end if;
    nueva_clave := btrim(coalesce(nueva_clave, ''));
    if nueva_clave = '' then
        delete from private.claves_claude where iglesia_id = ig;
        return;
    end if;
    insert into private.claves_claude (iglesia_id, clave)
    values (ig, nueva_clave)
    on conflict (iglesia_id) do update
        set clave = excluded.clave, error = null, actualizada = now();
end
$$;

create function private.clave_claude(ig uuid, por uuid) returns text
language plpgsql stable security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    k text;
begin
    if private.rango(ig, por) < 1 then
        raise exception using errcode = '42501',
            message = 'Solo un líder u organizador puede completar canciones con Claude.';
    end if;
    select c.clave into k from private.claves_claude c where c.iglesia_id = ig;
    if k is null then
        raise exception 'Esta iglesia no tiene clave de Claude.';
    end if;
    return k;
end
$$;

-- error null: one more successful use; otherwise the problem, with the key blanked out.
create function private.registrar_uso_claude(ig uuid, problema text) returns void
language sql security definer
set search_path = pg_catalog, pg_temp
as $$
    update private.claves_claude c
    set usos = c.usos + case when problema is null then 1 else 0 end,
        error = case when problema is null then null
                     else replace(problema, c.clave, '…' || right(c.clave, 4)) end
    where c.iglesia_id = ig
$$;

create view public.iglesia_claude as
    select c.iglesia_id, right(c.clave, 4) as clave_fin, c.usos, c.error
    from private.claves_claude c
    where private.puede_leer(c.iglesia_id);

revoke all on public.iglesia_claude from anon, authenticated;
grant select on public.iglesia_claude to authenticated;
grant all on public.iglesia_claude to service_role;

-- File storage: bucket "archivos" holds <church>/fotos/<member>-… and <church>/itinerario/….
-- Members of the church read; photos are written by their own active member or organizers;
-- attachments by lideres and above.
create function private.puede_subir(ruta text, perfil uuid default auth.uid()) returns boolean
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select case
        when split_part(ruta, '/', 1) !~ '^[0-9a-f-]{36}$' then false
        when split_part(ruta, '/', 2) = 'fotos' then
            private.rango(split_part(ruta, '/', 1)::uuid, perfil) >= 2
            or exists (select 1 from public.miembros m
                       where m.iglesia_id = split_part(ruta, '/', 1)::uuid
                         and m.perfil_id = perfil and perfil is not null
                         and m.estado = 'activo'
                         and split_part(ruta, '/', 3) like m.id::text || '-%')
        when split_part(ruta, '/', 2) = 'itinerario' then
            private.rango(split_part(ruta, '/', 1)::uuid, perfil) >= 1
        else false
    end
$$;

create function private.puede_bajar(ruta text, perfil uuid default auth.uid()) returns boolean
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select split_part(ruta, '/', 1) ~ '^[0-9a-f-]{36}$'
           and private.puede_leer(split_part(ruta, '/', 1)::uuid, perfil)
$$;
