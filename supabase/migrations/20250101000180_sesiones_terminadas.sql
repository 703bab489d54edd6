-- A session that the authentication service ended (a new password, a sign-out, a sign-out of
-- the others) opens nothing from that moment, though its access token stays valid until it
-- expires: the data interface checks the token's session before each request (PostgREST's
-- db-pre-request), tables and procedures alike; every table's rules for reading show nothing
-- to it, so that realtime, which applies them to each change it delivers, tells it nothing; and
-- the helpers of the policies of storage.objects, which storage applies, open nothing to it.
create function private.sesion_terminada() returns boolean
language plpgsql stable security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    sesion text := nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'session_id';
begin
    -- A key, or a token that names no session, is judged by its role alone.
    if sesion is null then
        return false;
    end if;
    return sesion !~ '^[0-9a-f]{8}-([0-9a-f]{4}-){3}[0-9a-f]{12}$'
        or not exists (select 1 from auth.sessions s where s.id = sesion::uuid);
end
$$;

-- PostgREST answers an error raised as PTnnn with status nnn.
create function private.antes_de_cada_peticion() returns void
language plpgsql stable
set search_path = pg_catalog, pg_temp
as $$
begin
    if private.sesion_terminada() then
        raise exception using errcode = 'PT401',
            message = 'Session from session_id claim in JWT does not exist';
    end if;
end
$$;

revoke all on function private.sesion_terminada(), private.antes_de_cada_peticion() from public;
grant execute on function private.sesion_terminada(), private.antes_de_cada_peticion()
    to anon, authenticated, service_role;

alter role authenticator set pgrst.db_pre_request = 'private.antes_de_cada_peticion';
notify pgrst, 'reload config';

-- The local backend's server holds a request's session until its transaction ends and says so
-- in velkaro.sesion_sostenida: such a request is not looked up again. Nothing else sets it.
do $$
declare
    t text;
begin
    for t in select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace
             where n.nspname = 'public' and c.relkind = 'r' and c.relrowsecurity
             order by c.relname
    loop
        execute format('create policy "sesion vigente" on public.%I as restrictive for select '
                       'to authenticated using ((select coalesce(current_setting('
                       '''velkaro.sesion_sostenida'', true) = nullif(current_setting('
                       '''request.jwt.claims'', true), '''')::jsonb ->> ''session_id'', '
                       'false)) or not (select private.sesion_terminada()))', t);
    end loop;
end
$$;

-- As in 05_funciones.sql, behind the session's check.
create or replace function private.puede_subir(ruta text, perfil uuid default auth.uid())
returns boolean
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select not private.sesion_terminada() and case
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

create or replace function private.puede_bajar(ruta text, perfil uuid default auth.uid())
returns boolean
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select not private.sesion_terminada()
           and split_part(ruta, '/', 1) ~ '^[0-9a-f-]{36}$'
           and private.puede_leer(split_part(ruta, '/', 1)::uuid, perfil)
$$;
