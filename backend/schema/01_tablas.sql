-- Public tables of a church's data. Every column that the application requires in a row is
-- NOT NULL with a default, so rows made by procedures always decode. Per-date columns are
-- `date`: a timestamp would come back as UTC midnight, the previous evening west of UTC.
-- Children carry the church id and point at their parents through (id, iglesia_id), so a row
-- can never join rows of another church.

create extension if not exists pgcrypto with schema extensions;

create table public.perfiles (
    id uuid primary key references auth.users (id) on delete cascade,
    nombre text not null default ''
);

create table public.iglesias (
    id uuid primary key default gen_random_uuid(),
    nombre text not null default '',
    zona_horaria text not null default 'America/Monterrey',
    codigo_solicitud text not null unique check (codigo_solicitud = upper(codigo_solicitud)),
    correos_activos boolean not null default false,
    creado timestamptz not null default now()
);

create table public.miembros (
    id uuid primary key default gen_random_uuid(),
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    perfil_id uuid references auth.users (id) on delete set null,
    nombre text not null default '',
    correo text not null default '',
    telefono text not null default '',
    bio text not null default '',
    rol text not null default 'colaborador'
        check (rol in ('colaborador', 'lider', 'organizador', 'admin')),
    estado text not null default 'activo' check (estado in ('pendiente', 'activo', 'inactivo')),
    fechas_bloqueadas date[] not null default '{}',
    solicitud_motivo text,
    solicitud_equipos text[],
    foto_ruta text,
    avisos jsonb,
    creado timestamptz not null default now(),
    unique (id, iglesia_id)
);
create index miembros_iglesia on public.miembros (iglesia_id);
create index miembros_perfil on public.miembros (perfil_id, iglesia_id);

create table public.equipos (
    id uuid primary key default gen_random_uuid(),
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    nombre text not null default '',
    descripcion text not null default '',
    color text not null default '#1E6BFF',
    icono text not null default 'music.note',
    activo boolean not null default true,
    orden double precision not null default 0,
    unique (id, iglesia_id)
);
create index equipos_iglesia on public.equipos (iglesia_id);

create table public.equipo_miembros (
    equipo_id uuid not null,
    miembro_id uuid not null,
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    es_lider boolean not null default false,
    primary key (equipo_id, miembro_id),
    foreign key (equipo_id, iglesia_id) references public.equipos (id, iglesia_id) on delete cascade,
    foreign key (miembro_id, iglesia_id) references public.miembros (id, iglesia_id)
        on delete cascade
);
create index equipo_miembros_iglesia on public.equipo_miembros (iglesia_id);
create index equipo_miembros_miembro on public.equipo_miembros (miembro_id);

-- Roles are read in creation order: nothing the application writes carries "orden".
create sequence public.roles_orden;
create table public.roles (
    id uuid primary key default gen_random_uuid(),
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    equipo_id uuid not null,
    nombre text not null default '',
    color text not null default '#1E6BFF',
    maximo integer,
    combinables text[],
    orden double precision not null default nextval('public.roles_orden'),
    unique (id, iglesia_id),
    foreign key (equipo_id, iglesia_id) references public.equipos (id, iglesia_id) on delete cascade
);
create index roles_iglesia on public.roles (iglesia_id);
create index roles_equipo on public.roles (equipo_id);

create table public.miembro_roles (
    miembro_id uuid not null,
    rol_id uuid not null,
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    primary key (miembro_id, rol_id),
    foreign key (miembro_id, iglesia_id) references public.miembros (id, iglesia_id)
        on delete cascade,
    foreign key (rol_id, iglesia_id) references public.roles (id, iglesia_id) on delete cascade
);
create index miembro_roles_iglesia on public.miembro_roles (iglesia_id);
create index miembro_roles_rol on public.miembro_roles (rol_id);

create table public.generos (
    id uuid primary key default gen_random_uuid(),
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    nombre text not null,
    unique (iglesia_id, nombre)
);

create table public.canciones (
    id uuid primary key default gen_random_uuid(),
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    titulo text not null default '',
    artista text not null default '',
    tono text not null default '',
    bpm integer,
    compas text not null default '4/4',
    letra text not null default '',
    spotify_url text not null default '',
    youtube_url text not null default '',
    genero text not null default '',
    notas text not null default '',
    etiquetas text[] not null default '{}',
    activa boolean not null default true,
    unique (id, iglesia_id)
);
create index canciones_iglesia on public.canciones (iglesia_id);

-- padre_id has no foreign key: dates split off a series survive the deletion of the series.
create table public.eventos (
    id uuid primary key default gen_random_uuid(),
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    titulo text not null default '',
    descripcion text not null default '',
    tipo text not null default 'servicio',
    inicio timestamptz not null,
    fin timestamptz,
    lugar text not null default '',
    estado text not null default 'borrador',
    repeticion text not null default 'ninguna',
    repetir_hasta date,
    equipo_ids text[] not null default '{}',
    padre_id uuid,
    fechas_omitidas date[] not null default '{}',
    unique (id, iglesia_id)
);
create index eventos_iglesia on public.eventos (iglesia_id);

create table public.itinerario (
    id uuid primary key default gen_random_uuid(),
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    evento_id uuid not null,
    fecha_instancia date,
    padre_id uuid,
    orden double precision not null default 0,
    tipo text not null default 'otro',
    titulo text not null default '',
    cancion_id uuid,
    tono text not null default '',
    duracion_min integer,
    notas text not null default '',
    cantantes text[] not null default '{}',
    responsable_id uuid,
    archivo_ruta text,
    archivo_nombre text,
    foreign key (evento_id, iglesia_id) references public.eventos (id, iglesia_id) on delete cascade,
    foreign key (cancion_id, iglesia_id) references public.canciones (id, iglesia_id)
        on delete set null (cancion_id),
    foreign key (responsable_id, iglesia_id) references public.miembros (id, iglesia_id)
        on delete set null (responsable_id)
);
create index itinerario_iglesia on public.itinerario (iglesia_id);
create index itinerario_evento on public.itinerario (evento_id, fecha_instancia);

create table public.asignaciones (
    id uuid primary key default gen_random_uuid(),
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    evento_id uuid not null,
    fecha_instancia date,
    miembro_id uuid not null,
    equipo_id uuid,
    rol_id uuid,
    estado text not null default 'pendiente'
        check (estado in ('pendiente', 'confirmado', 'declinado')),
    notas text not null default '',
    firma_notificada text,
    notificada_en timestamptz,
    foreign key (evento_id, iglesia_id) references public.eventos (id, iglesia_id) on delete cascade,
    foreign key (miembro_id, iglesia_id) references public.miembros (id, iglesia_id)
        on delete cascade,
    foreign key (equipo_id, iglesia_id) references public.equipos (id, iglesia_id)
        on delete set null (equipo_id),
    foreign key (rol_id, iglesia_id) references public.roles (id, iglesia_id)
        on delete set null (rol_id)
);
create index asignaciones_iglesia on public.asignaciones (iglesia_id);
create index asignaciones_evento on public.asignaciones (evento_id, fecha_instancia);
create index asignaciones_miembro on public.asignaciones (miembro_id);

create table public.anuncios (
    id uuid primary key default gen_random_uuid(),
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    titulo text not null default '',
    contenido text not null default '',
    autor_id uuid,
    audiencia text not null default 'todos',
    equipo_id uuid,
    evento_id uuid,
    fijado boolean not null default false,
    avisar boolean not null default true,
    creado timestamptz not null default now(),
    foreign key (autor_id, iglesia_id) references public.miembros (id, iglesia_id)
        on delete set null (autor_id),
    foreign key (equipo_id, iglesia_id) references public.equipos (id, iglesia_id)
        on delete set null (equipo_id),
    foreign key (evento_id, iglesia_id) references public.eventos (id, iglesia_id)
        on delete set null (evento_id)
);
create index anuncios_iglesia on public.anuncios (iglesia_id);

-- Written only by the backend's functions; read by the church's e-mail log.
create table public.correos_enviados (
    id uuid primary key default gen_random_uuid(),
    iglesia_id uuid not null references public.iglesias (id) on delete cascade,
    correo text not null,
    tipo text not null,
    miembro_id uuid references public.miembros (id) on delete set null,
    enviado timestamptz not null default now()
);
create index correos_enviados_iglesia on public.correos_enviados (iglesia_id, enviado desc);
