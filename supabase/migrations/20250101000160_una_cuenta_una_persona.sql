-- An account is one person of a church, and a person the church added is theirs alone once
-- their account holds the row: an e-mail invitation that names the row admits nobody else, and
-- two joins of one account at the same moment cannot make two rows.

-- Rows an account already holds twice in one church (joins that raced before this migration):
-- the row kept is the one the church counts on (active, then inactive, then the higher role,
-- then the older); a waiting request beside it goes, and any other copy is left without an
-- account, with everything the church gave it, for an admin to look at.
do $$
declare
    quitadas integer;
    sueltas integer;
begin
    create temporary table sobrantes on commit drop as
    select o.id, o.estado
    from (select m.id, m.estado,
                 row_number() over (partition by m.iglesia_id, m.perfil_id
                                    order by (m.estado = 'activo') desc,
                                             (m.estado = 'inactivo') desc,
                                             private.rango_de(m.rol) desc, m.creado, m.id) as n
          from public.miembros m
          where m.perfil_id is not null) o
    where o.n > 1;
    delete from public.miembros m
    using sobrantes s
    where m.id = s.id and s.estado = 'pendiente';
    get diagnostics quitadas = row_count;
    update public.miembros m set perfil_id = null
    from sobrantes s
    where m.id = s.id and s.estado <> 'pendiente';
    get diagnostics sueltas = row_count;
    if quitadas + sueltas > 0 then
        raise notice 'Velkaro: % cuentas estaban dos veces en una iglesia: se quitaron % '
                     'solicitudes repetidas y % filas quedaron sin cuenta para que un admin '
                     'las revise', quitadas + sueltas, quitadas, sueltas;
    end if;
end
$$;

create unique index miembros_una_cuenta on public.miembros (iglesia_id, perfil_id)
    where perfil_id is not null;

-- A row an account took closes the e-mail invitations that name it: its person is in, and the
-- code is no way in for anybody else.
create function private.cerrar_invitaciones_de_la_fila() returns trigger
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
begin
    update private.invitaciones set usada = now()
    where miembro_id = new.id and usada is null and revocada is null;
    return new;
end
$$;

create trigger cerrar_invitaciones after update of perfil_id on public.miembros
    for each row when (old.perfil_id is null and new.perfil_id is not null)
    execute function private.cerrar_invitaciones_de_la_fila();

revoke all on function private.cerrar_invitaciones_de_la_fila() from public, anon, authenticated;

-- Invitations left open on rows linked before this migration.
update private.invitaciones i set usada = now()
from public.miembros m
where m.id = i.miembro_id and m.perfil_id is not null and i.usada is null
  and i.revocada is null;

-- Joins with an invitation code (the church's link or an e-mail invitation). The church's
-- request code is not an invitation: the application then asks to join instead. An e-mail
-- invitation whose person already has an account in the church admits nobody else.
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
    if not found or (inv.tipo = 'correo' and exists (
        select 1 from public.miembros o
        where o.iglesia_id = inv.iglesia_id and o.perfil_id is not null and o.perfil_id <> yo
          and (o.id = inv.miembro_id
               or (inv.miembro_id is null and coalesce(btrim(inv.correo), '') <> ''
                   and lower(btrim(o.correo)) = lower(btrim(inv.correo))))))
    then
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
                -- A join of the same account that won the race already made its row.
                insert into public.miembros (iglesia_id, perfil_id, nombre, correo, rol, estado)
                values (inv.iglesia_id, yo,
                        coalesce(nullif(btrim(coalesce(inv.nombre, '')), ''), cuenta.nombre, ''),
                        coalesce(cuenta.correo, ''), inv.rol, 'activo')
                on conflict (iglesia_id, perfil_id) where perfil_id is not null do nothing;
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
    -- A request of the same account that won the race already made its row.
    insert into public.miembros (iglesia_id, perfil_id, nombre, correo, rol, estado,
                                 solicitud_motivo)
    values (ig, yo, coalesce(cuenta.nombre, ''), coalesce(cuenta.correo, ''), 'colaborador',
            'pendiente', coalesce(motivo, ''))
    on conflict (iglesia_id, perfil_id) where perfil_id is not null do nothing;
    return ig::text;
end
$$;
