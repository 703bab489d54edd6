-- Change notices for the realtime feed: every write to a public table sends, on channel
-- 'realtime_cambios', {"schema","table","type","iglesia_id","commit_timestamp"} and never
-- row data (the payload stays far below the 8000-byte limit). The server delivers each
-- notice to the church's subscribers. Within one transaction equal notices are sent once.

create function private.avisar_cambio() returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
    fila jsonb := to_jsonb(case when tg_op = 'DELETE' then old else new end);
    tabla text := coalesce(tg_argv[0], tg_table_name);
    ig text;
begin
    ig := case tabla
        when 'iglesias' then fila ->> 'id'
        when 'perfiles' then null
        else fila ->> 'iglesia_id'
    end;
    perform pg_notify('realtime_cambios', json_build_object(
        'schema', 'public',
        'table', tabla,
        'type', tg_op,
        'iglesia_id', ig,
        'commit_timestamp',
        to_char(now() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'))::text);
    return null;
end
$$;

do $$
declare
    t text;
begin
    foreach t in array array['perfiles', 'iglesias', 'miembros', 'equipos', 'equipo_miembros',
                             'roles', 'miembro_roles', 'generos', 'canciones', 'eventos',
                             'itinerario', 'asignaciones', 'anuncios', 'correos_enviados']
    loop
        execute format('create trigger realtime after insert or update or delete on public.%I '
                       'for each row execute function private.avisar_cambio()', t);
    end loop;
end
$$;

-- The assistant settings are read through the view iglesia_claude.
create trigger realtime after insert or update or delete on private.claves_claude
    for each row execute function private.avisar_cambio('iglesia_claude');
