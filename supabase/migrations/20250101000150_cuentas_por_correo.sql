-- A person the church added by e-mail address, without an account, is that address's account
-- once the address is confirmed: the member row is linked to the account, keeping everything
-- the church gave it (state, role, teams, roles, assignments, blocked dates). It happens when
-- the authentication service confirms the address (a sign-up code, or a provider vouching for
-- it) and when the account joins a church, so that nobody becomes a second copy of themself.

-- Links the account's confirmed address to the rows without an account that carry it (trimmed,
-- any case), in every church or only in `ig`; the ids of the rows linked. An unconfirmed
-- address links nothing. A row of another account is never taken; in a church where the
-- account already has a row (a member, or one asking to join) nothing is linked; and of two
-- rows with the address in one church the older is linked, the other left for an admin.
-- It also runs inside the authentication service's confirmation, where an error would refuse
-- the confirmation: it raises nothing of its own.
create function private.vincular_por_correo(perfil uuid, ig uuid default null)
returns setof uuid
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
declare
    direccion text;
begin
    select lower(btrim(u.email)) into direccion
    from auth.users u
    where u.id = perfil and u.email_confirmed_at is not null;
    if coalesce(direccion, '') = '' then
        return;
    end if;
    -- Rows taken in id order, so that two links racing in one church wait instead of both
    -- choosing.
    perform 1 from public.miembros m
    where m.perfil_id is null and lower(btrim(m.correo)) = direccion
      and (ig is null or m.iglesia_id = ig)
    order by m.id
    for update;
    return query
    update public.miembros m
    set perfil_id = perfil
    where m.perfil_id is null and m.id in (
        select distinct on (c.iglesia_id) c.id
        from public.miembros c
        where c.perfil_id is null and lower(btrim(c.correo)) = direccion
          and (ig is null or c.iglesia_id = ig)
          and not exists (select 1 from public.miembros o
                          where o.iglesia_id = c.iglesia_id and o.perfil_id = perfil)
        order by c.iglesia_id, c.creado, c.id)
    returning m.id;
end
$$;

-- The rows a confirmed address looks for.
create index miembros_correo_sin_cuenta on public.miembros (lower(btrim(correo)))
    where perfil_id is null;

-- The authentication service writes auth.users as its own role, which has no rights on the
-- church's tables: the function runs as its owner (security definer).
create function private.vincular_al_confirmar() returns trigger
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
begin
    perform private.vincular_por_correo(new.id);
    return new;
end
$$;

create trigger vincular_al_confirmar after insert on auth.users
    for each row when (new.email_confirmed_at is not null)
    execute function private.vincular_al_confirmar();
create trigger vincular_al_confirmar_cambio after update on auth.users
    for each row when (new.email_confirmed_at is not null
                       and (old.email_confirmed_at is null or old.email is distinct from new.email))
    execute function private.vincular_al_confirmar();

revoke all on function private.vincular_por_correo(uuid, uuid), private.vincular_al_confirmar()
    from public, anon, authenticated;
grant execute on function private.vincular_por_correo(uuid, uuid) to service_role;

-- Joins with an invitation code (the church's link or an e-mail invitation). The church's
-- request code is not an invitation: the application then asks to join instead.
create or replace function public.unirse_con_codigo(codigo_invitacion text) returns text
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
            -- The person the church added with the account's address is in as they were added.
            perform private.vincular_por_correo(yo, inv.iglesia_id);
            if not found then
                select * into cuenta from private.datos_de_cuenta(yo);
                insert into public.miembros (iglesia_id, perfil_id, nombre, correo, rol, estado)
                values (inv.iglesia_id, yo,
                        coalesce(nullif(btrim(coalesce(inv.nombre, '')), ''), cuenta.nombre, ''),
                        coalesce(cuenta.correo, ''), inv.rol, 'activo');
            end if;
        end if;
    end if;
    if inv.tipo = 'correo' then
        update private.invitaciones set usada = now() where codigo = inv.codigo;
    end if;
    return inv.iglesia_id::text;
end
$$;

-- Asks to join with the church's request code; the request waits for approval, unless the
-- church already added the person with the account's address: then they are in as added.
create or replace function public.solicitar_ingreso(codigo text, motivo text) returns text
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
    perform private.vincular_por_correo(yo, ig);
    if found then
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
