-- The remote procedures of the application. Each runs as its owner (SECURITY DEFINER) with a
-- fixed search_path, and checks the caller itself. Messages are for users.

-- The name in an account's data: "nombre" from our sign-up, "full_name" or "name" from the
-- hosted service's Google and Apple sign-in.
create function private.nombre_de_cuenta(datos jsonb) returns text
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
    select coalesce(nullif(btrim(datos ->> 'nombre'), ''), nullif(btrim(datos ->> 'full_name'), ''),
                    nullif(btrim(datos ->> 'name'), ''), '')
$$;

-- Every account gets a profile at sign-up, named from the sign-up data.
create function private.crear_perfil() returns trigger
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
begin
    insert into public.perfiles (id, nombre)
    values (new.id, private.nombre_de_cuenta(new.raw_user_meta_data))
    on conflict (id) do nothing;
    return new;
end
$$;

create trigger crear_perfil after insert on auth.users
    for each row execute function private.crear_perfil();

-- Name and address for a new member row of the calling user.
create function private.datos_de_cuenta(perfil uuid, out nombre text, out correo text)
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select coalesce(nullif(btrim(p.nombre), ''), nullif(private.nombre_de_cuenta(u.raw_user_meta_data), ''),
                    split_part(coalesce(u.email, ''), '@', 1), ''),
           coalesce(u.email, '')
    from auth.users u
    left join public.perfiles p on p.id = u.id
    where u.id = perfil
$$;

create function private.exigir_sesion(mensaje text) returns uuid
language plpgsql stable
set search_path = pg_catalog, pg_temp
as $$
begin
    if auth.uid() is null then
        raise exception using errcode = '42501', message = mensaje;
    end if;
    return auth.uid();
end
$$;

-- One date of a series becomes an event of its own.
create function public.separar_fecha(serie uuid, dia date, nuevo uuid, inicio_nuevo timestamptz,
                                     fin_nuevo timestamptz default null)
returns void
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    s public.eventos;
    primer_dia date;
begin
    perform private.exigir_sesion('Inicia sesión para cambiar los eventos.');
    select * into s from public.eventos where id = serie for update;
    if not found or not private.puede_leer(s.iglesia_id) then
        raise exception 'No se encontró el evento. Vuelve a cargar e inténtalo otra vez.';
    end if;
    if private.rango(s.iglesia_id) < 2 then
        perform private.sin_permiso();
    end if;
    if dia is null or nuevo is null or inicio_nuevo is null then
        raise exception 'Faltan datos para separar la fecha.';
    end if;
    if exists (select 1 from public.eventos where id = nuevo) then
        raise exception 'Ya existe un evento con ese identificador.';
    end if;
    select (s.inicio at time zone i.zona_horaria)::date into primer_dia
    from public.iglesias i where i.id = s.iglesia_id;

    update public.eventos
    set fechas_omitidas = array_append(fechas_omitidas, dia)
    where id = serie and not (dia = any (fechas_omitidas));

    insert into public.eventos (id, iglesia_id, titulo, descripcion, tipo, inicio, fin, lugar,
                                estado, repeticion, repetir_hasta, equipo_ids, padre_id,
                                fechas_omitidas)
    values (nuevo, s.iglesia_id, s.titulo, s.descripcion, s.tipo, inicio_nuevo, fin_nuevo,
            s.lugar, s.estado, 'ninguna', null, s.equipo_ids, serie, '{}');

    update public.itinerario
    set evento_id = nuevo, fecha_instancia = null
    where evento_id = serie
      and (fecha_instancia = dia or (fecha_instancia is null and dia = primer_dia));
    update public.asignaciones
    set evento_id = nuevo, fecha_instancia = null
    where evento_id = serie
      and (fecha_instancia = dia or (fecha_instancia is null and dia = primer_dia));
end
$$;

-- A member answers one of their own assignments.
create function public.responder_asignacion(asignacion uuid, estado_nuevo text) returns void
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    duenio uuid;
begin
    perform private.exigir_sesion('Inicia sesión para responder.');
    if estado_nuevo is null or estado_nuevo not in ('pendiente', 'confirmado', 'declinado') then
        raise exception 'Esa respuesta no es válida.';
    end if;
    select m.perfil_id into duenio
    from public.asignaciones a join public.miembros m on m.id = a.miembro_id
    where a.id = asignacion;
    if not found then
        raise exception 'No se encontró la asignación. Vuelve a cargar e inténtalo otra vez.';
    end if;
    if duenio is distinct from auth.uid() then
        raise exception using errcode = '42501',
            message = 'Solo puedes responder tus propias asignaciones.';
    end if;
    update public.asignaciones set estado = estado_nuevo where id = asignacion;
end
$$;

create function public.crear_iglesia(nombre text, zona_horaria text) returns text
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    yo uuid := private.exigir_sesion('Inicia sesión para crear una iglesia.');
    cuenta record;
    ig uuid;
    nuevo_codigo text;
begin
    if nombre is null or btrim(nombre) = '' then
        raise exception 'Escribe el nombre de la iglesia.';
    end if;
    if not private.zona_valida(zona_horaria) then
        raise exception 'La zona horaria "%" no es válida.', coalesce(zona_horaria, '');
    end if;
    loop
        nuevo_codigo := private.codigo_aleatorio(8);
        exit when not exists (select 1 from public.iglesias i
                              where i.codigo_solicitud = nuevo_codigo)
              and not exists (select 1 from private.invitaciones v where v.codigo = nuevo_codigo);
    end loop;
    insert into public.iglesias (nombre, zona_horaria, codigo_solicitud)
    values (btrim(nombre), zona_horaria, nuevo_codigo)
    returning id into ig;
    select * into cuenta from private.datos_de_cuenta(yo);
    insert into public.miembros (iglesia_id, perfil_id, nombre, correo, rol, estado)
    values (ig, yo, coalesce(cuenta.nombre, ''), coalesce(cuenta.correo, ''), 'admin', 'activo');
    return ig::text;
end
$$;

-- Joins with an invitation code (the church's link or an e-mail invitation). The church's
-- request code is not an invitation: the application then asks to join instead.
create function public.unirse_con_codigo(codigo_invitacion text) returns text
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    yo uuid := private.exigir_sesion('Inicia sesión para unirte a una iglesia.');
    inv private.invitaciones;
    m public.miembros;
    cuenta record;
begin
    select * into inv from private.invitaciones
    where codigo = upper(btrim(coalesce(codigo_invitacion, '')))
      and revocada is null and usada is null and expira > now()
    for update;
    if not found then
        raise exception 'El código no es válido o ya venció. Pide uno nuevo a tu iglesia.';
    end if;

    select * into m from public.miembros
    where iglesia_id = inv.iglesia_id and perfil_id = yo
    order by private.rango_de(rol) desc limit 1;
    if found then
        if m.estado = 'pendiente' then
            update public.miembros set estado = 'activo' where id = m.id;
        end if;
    else
        -- An e-mail invitation names the person the church already added without an account.
        if inv.tipo = 'correo' then
            select * into m from public.miembros
            where iglesia_id = inv.iglesia_id and perfil_id is null
              and (id = inv.miembro_id
                   or (inv.miembro_id is null and inv.correo is not null and inv.correo <> ''
                       and lower(correo) = lower(inv.correo)))
            order by (id = inv.miembro_id) desc limit 1;
        end if;
        if m.id is not null then
            update public.miembros set perfil_id = yo, estado = 'activo' where id = m.id;
        else
            select * into cuenta from private.datos_de_cuenta(yo);
            insert into public.miembros (iglesia_id, perfil_id, nombre, correo, rol, estado)
            values (inv.iglesia_id, yo,
                    coalesce(nullif(btrim(coalesce(inv.nombre, '')), ''), cuenta.nombre, ''),
                    coalesce(cuenta.correo, ''), inv.rol, 'activo');
        end if;
    end if;
    if inv.tipo = 'correo' then
        update private.invitaciones set usada = now() where codigo = inv.codigo;
    end if;
    return inv.iglesia_id::text;
end
$$;

-- Asks to join with the church's request code; the request waits for approval.
create function public.solicitar_ingreso(codigo text, motivo text) returns text
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    yo uuid := private.exigir_sesion('Inicia sesión para pedir unirte a una iglesia.');
    ig uuid;
    m public.miembros;
    cuenta record;
begin
    select i.id into ig from public.iglesias i
    where i.codigo_solicitud = upper(btrim(coalesce(codigo, '')));
    if not found then
        raise exception 'No hay ninguna iglesia con ese código.';
    end if;
    select * into m from public.miembros where iglesia_id = ig and perfil_id = yo limit 1;
    if found then
        if m.estado = 'pendiente' then
            update public.miembros set solicitud_motivo = coalesce(motivo, '') where id = m.id;
        end if;
        return ig::text;
    end if;
    select * into cuenta from private.datos_de_cuenta(yo);
    insert into public.miembros (iglesia_id, perfil_id, nombre, correo, rol, estado,
                                 solicitud_motivo)
    values (ig, yo, coalesce(cuenta.nombre, ''), coalesce(cuenta.correo, ''), 'colaborador',
            'pendiente', coalesce(motivo, ''));
    return ig::text;
end
$$;

create function private.nueva_invitacion(ig uuid, tipo text, rol text, correo text, nombre text,
                                         miembro uuid, por uuid, vigencia interval)
returns private.invitaciones
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    inv private.invitaciones;
    nuevo_codigo text;
begin
    loop
        nuevo_codigo := private.codigo_aleatorio(10);
        exit when not exists (select 1 from private.invitaciones v where v.codigo = nuevo_codigo)
              and not exists (select 1 from public.iglesias i
                              where i.codigo_solicitud = nuevo_codigo);
    end loop;
    insert into private.invitaciones (codigo, iglesia_id, tipo, rol, correo, nombre, miembro_id,
                                      creada_por, expira)
    values (nuevo_codigo, ig, tipo, rol, correo, nombre, miembro, por, now() + vigencia)
    returning * into inv;
    return inv;
end
$$;

-- The church's shareable invitation code; renovar replaces it and invalidates the old one.
create function public.enlace_invitacion(ig uuid, renovar boolean default false) returns json
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    yo uuid := private.exigir_sesion('Inicia sesión para invitar.');
    inv private.invitaciones;
begin
    if ig is null or not private.puede_leer(ig) then
        raise exception 'No se encontró la iglesia.';
    end if;
    if private.rango(ig) < 2 then
        raise exception using errcode = '42501',
            message = 'Solo un organizador o admin puede invitar a la iglesia.';
    end if;
    if coalesce(renovar, false) then
        update private.invitaciones set revocada = now()
        where iglesia_id = ig and tipo = 'enlace' and revocada is null;
    end if;
    select * into inv from private.invitaciones
    where iglesia_id = ig and tipo = 'enlace' and revocada is null and expira > now()
    order by creada desc limit 1;
    if not found then
        inv := private.nueva_invitacion(ig, 'enlace', 'colaborador', null, null, null, yo,
                                        interval '30 days');
    end if;
    return json_build_object(
        'codigo', inv.codigo,
        'expira', to_char(inv.expira at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'));
end
$$;

-- A church is deleted with the account when no other person with an account belongs to it.
create function private.iglesias_de_la_cuenta(perfil uuid)
returns table (iglesia_id uuid, nombre text, se_borra boolean, creado timestamptz)
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select i.id, i.nombre,
           not exists (select 1 from public.miembros o
                       where o.iglesia_id = i.id and o.perfil_id is not null
                         and o.perfil_id <> perfil and o.estado in ('activo', 'inactivo')),
           i.creado
    from public.iglesias i
    where exists (select 1 from public.miembros m
                  where m.iglesia_id = i.id and m.perfil_id = perfil
                    and m.estado in ('activo', 'inactivo'))
$$;

create function public.antes_de_eliminar_cuenta() returns json
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    yo uuid := private.exigir_sesion('Inicia sesión para eliminar tu cuenta.');
begin
    return coalesce((select jsonb_agg(jsonb_build_object('nombre', c.nombre,
                                                         'se_borra', c.se_borra)
                                      order by c.creado, c.iglesia_id)
                     from private.iglesias_de_la_cuenta(yo) c), '[]'::jsonb)::json;
end
$$;

-- Deletes the caller's account, the churches announced by antes_de_eliminar_cuenta, and
-- detaches the caller's member rows elsewhere (they stay in the plans as people without an
-- account). A church that would be left without an admin gets one: the highest-ranked active
-- member with an account, the oldest first.
create function public.eliminar_mi_cuenta() returns void
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    yo uuid := private.exigir_sesion('Inicia sesión para eliminar tu cuenta.');
    c record;
    sucesor uuid;
begin
    for c in select * from private.iglesias_de_la_cuenta(yo) loop
        if c.se_borra then
            delete from public.iglesias where id = c.iglesia_id;
        elsif not exists (select 1 from public.miembros o
                          where o.iglesia_id = c.iglesia_id and o.rol = 'admin'
                            and o.estado = 'activo' and o.perfil_id is not null
                            and o.perfil_id <> yo) then
            select o.id into sucesor from public.miembros o
            where o.iglesia_id = c.iglesia_id and o.perfil_id is not null and o.perfil_id <> yo
              and o.estado = 'activo'
            order by private.rango_de(o.rol) desc, o.creado, o.id
            limit 1;
            if sucesor is not null then
                update public.miembros set rol = 'admin' where id = sucesor;
            end if;
        end if;
    end loop;
    delete from public.miembros where perfil_id = yo and estado = 'pendiente';
    update public.miembros set perfil_id = null, estado = 'inactivo' where perfil_id = yo;
    -- Profile, devices and the server's sessions go with the user row (ON DELETE CASCADE).
    delete from auth.users where id = yo;
end
$$;

create function public.registrar_dispositivo(token text, plataforma text, entorno text)
returns void
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    yo uuid := private.exigir_sesion('Inicia sesión para recibir notificaciones.');
begin
    if token is null or btrim(token) = '' or length(token) > 512 then
        raise exception 'El identificador del dispositivo no es válido.';
    end if;
    insert into private.dispositivos (token, perfil_id, plataforma, entorno)
    values (token, yo, coalesce(plataforma, ''), coalesce(entorno, ''))
    -- A token registered by another account stays theirs until they remove it.
    on conflict on constraint dispositivos_pkey do update
        set plataforma = excluded.plataforma, entorno = excluded.entorno, actualizado = now()
        where dispositivos.perfil_id = excluded.perfil_id;
end
$$;

create function public.quitar_dispositivo(token text) returns void
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    yo uuid := private.exigir_sesion('Inicia sesión para dejar de recibir notificaciones.');
begin
    delete from private.dispositivos d where d.token = quitar_dispositivo.token and d.perfil_id = yo;
end
$$;

-- Answer from a notification's action. The token alone is the credential (192 random bits,
-- bound to one assignment, expiring), so it also works without a live session.
create function public.responder_por_token(t text, estado_nuevo text) returns void
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    asignacion uuid;
begin
    if estado_nuevo is null or estado_nuevo not in ('confirmado', 'declinado') then
        raise exception 'Esa respuesta no es válida.';
    end if;
    select r.asignacion_id into asignacion from private.tokens_respuesta r
    where r.token = t and r.expira > now();
    if not found then
        raise exception 'Este aviso ya no se puede responder. Abre la aplicación para responder.';
    end if;
    update public.asignaciones set estado = estado_nuevo where id = asignacion;
end
$$;

revoke all on function public.separar_fecha(uuid, date, uuid, timestamptz, timestamptz),
    public.responder_asignacion(uuid, text), public.crear_iglesia(text, text),
    public.unirse_con_codigo(text), public.solicitar_ingreso(text, text),
    public.enlace_invitacion(uuid, boolean), public.antes_de_eliminar_cuenta(),
    public.eliminar_mi_cuenta(), public.registrar_dispositivo(text, text, text),
    public.quitar_dispositivo(text), public.responder_por_token(text, text)
    from public, anon;
grant execute on function public.separar_fecha(uuid, date, uuid, timestamptz, timestamptz),
    public.responder_asignacion(uuid, text), public.crear_iglesia(text, text),
    public.unirse_con_codigo(text), public.solicitar_ingreso(text, text),
    public.enlace_invitacion(uuid, boolean), public.antes_de_eliminar_cuenta(),
    public.eliminar_mi_cuenta(), public.registrar_dispositivo(text, text, text),
    public.quitar_dispositivo(text), public.responder_por_token(text, text)
    to authenticated, service_role;
grant execute on function public.responder_por_token(text, text) to anon;
