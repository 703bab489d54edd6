-- Private data: never reachable through the data interface (the schema is not exposed and its
-- tables are granted to nobody but service_role). The server's functions read them as
-- service_role:
--   private.claves_claude        the church's AI key, use count and last error
--   private.invitaciones         invitation codes (link codes and e-mail invitations)
--   private.tokens_respuesta     push answer tokens -> one assignment
--   private.dispositivos         push device tokens of each user
--   private.anuncios_por_enviar  announcements whose notice is owed (see 05_funciones.sql)
-- and the helpers below tell who may do what in a church.

create schema if not exists private;
revoke all on schema private from public;
-- Row-level security policies call the access helpers as the requesting role.
grant usage on schema private to anon, authenticated, service_role;

create table private.claves_claude (
    iglesia_id uuid primary key references public.iglesias (id) on delete cascade,
    clave text not null,
    usos bigint not null default 0,
    error text,
    actualizada timestamptz not null default now()
);

create table private.invitaciones (
    codigo text primary key check (codigo = upper(codigo)),
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    -- 'enlace': the church's shareable link, valid for anyone until it expires or is renewed;
    -- 'correo': one person's e-mail invitation, used once.
    tipo text not null check (tipo in ('enlace', 'correo')),
    rol text not null default 'colaborador'
        check (rol in ('colaborador', 'lider', 'organizador', 'admin')),
    correo text,
    nombre text,
    miembro_id uuid references public.miembros (id) on delete cascade,
    creada_por uuid references auth.users (id) on delete set null,
    creada timestamptz not null default now(),
    expira timestamptz not null,
    usada timestamptz,
    revocada timestamptz
);
create index invitaciones_iglesia on private.invitaciones (iglesia_id, tipo);

create table private.tokens_respuesta (
    token text primary key,
    asignacion_id uuid not null references public.asignaciones (id) on delete cascade,
    creado timestamptz not null default now(),
    expira timestamptz not null
);
create index tokens_respuesta_asignacion on private.tokens_respuesta (asignacion_id);

create table private.dispositivos (
    token text primary key,
    perfil_id uuid not null references auth.users (id) on delete cascade,
    plataforma text not null,
    entorno text not null,
    actualizado timestamptz not null default now()
);
create index dispositivos_perfil on private.dispositivos (perfil_id);

create table private.anuncios_por_enviar (
    anuncio_id uuid primary key references public.anuncios (id) on delete cascade,
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    pedido timestamptz not null default now(),
    enviado timestamptz
);

revoke all on all tables in schema private from public, anon, authenticated;
grant all on all tables in schema private to service_role;
-- Tables added here later are the server's too (09_permisos.sql closes functions).
alter default privileges in schema private grant all on tables to service_role;

-- Role order: every permission question compares against it.
create function private.rango_de(rol text) returns integer
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
    select case rol when 'admin' then 3 when 'organizador' then 2 when 'lider' then 1 else 0 end
$$;

-- Highest role of a user's ACTIVE member rows in a church; -1 when the user has none.
create function private.rango(ig uuid, perfil uuid default auth.uid()) returns integer
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select coalesce(max(private.rango_de(m.rol)), -1)
    from public.miembros m
    where m.iglesia_id = ig and m.perfil_id = perfil and perfil is not null
      and m.estado = 'activo'
$$;

-- Churches whose data a user reads: active and inactive members (inactive people stay in
-- the church's records); pending requests read only their own member row.
create function private.iglesias_visibles(perfil uuid default auth.uid()) returns uuid[]
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select coalesce(array_agg(distinct m.iglesia_id), '{}')
    from public.miembros m
    where m.perfil_id = perfil and perfil is not null and m.estado in ('activo', 'inactivo')
$$;

create function private.puede_leer(ig uuid, perfil uuid default auth.uid()) returns boolean
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select exists (
        select 1 from public.miembros m
        where m.iglesia_id = ig and m.perfil_id = perfil and perfil is not null
          and m.estado in ('activo', 'inactivo'))
$$;

-- Leader of a team (membership flag), whatever the application role.
create function private.lidera_equipo(equipo uuid, perfil uuid default auth.uid()) returns boolean
language sql stable security definer
set search_path = pg_catalog, pg_temp
as $$
    select exists (
        select 1 from public.equipo_miembros em
        join public.miembros m on m.id = em.miembro_id
        where em.equipo_id = equipo and em.es_lider and m.perfil_id = perfil
          and perfil is not null and m.estado = 'activo')
$$;

-- Requests through the data interface run as these roles; procedures and the server do not.
create function private.es_cliente() returns boolean
language sql stable
set search_path = pg_catalog, pg_temp
as $$
    select current_user in ('anon', 'authenticated')
$$;

create function private.sin_permiso() returns void
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
begin
    raise exception using
        errcode = '42501',
        message = 'No tienes permiso para hacer este cambio. Pídeselo a un líder u organizador.';
end
$$;

-- Codes people type: 32 upper-case letters and digits without look-alikes (0/O, 1/I), five
-- unbiased random bits per character.
create function private.codigo_aleatorio(largo integer) returns text
language sql volatile
set search_path = pg_catalog, pg_temp
as $$
    select string_agg(substr('ABCDEFGHJKLMNPQRSTUVWXYZ23456789', (get_byte(b, i) % 32) + 1, 1), ''
                      order by i)
    from (select extensions.gen_random_bytes(largo) as b) x, generate_series(0, largo - 1) i
$$;

-- Answer tokens travel in notifications: 192 random bits, URL-safe.
create function private.token_aleatorio() returns text
language sql volatile
set search_path = pg_catalog, pg_temp
as $$
    select encode(extensions.gen_random_bytes(24), 'hex')
$$;

create function private.zona_valida(zona text) returns boolean
language plpgsql stable
set search_path = pg_catalog, pg_temp
as $$
begin
    if zona is null or zona = '' then
        return false;
    end if;
    perform now() at time zone zona;
    return true;
exception when others then
    return false;
end
$$;

