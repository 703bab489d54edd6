-- A team's leader takes any member out of the team, leaders included (themself too): removing
-- someone is managing the team. What stays with organizador and above is the leader flag:
-- setting or clearing it, and adding a member as leader.
create or replace function private.guardar_lideres() returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
    toca boolean;
begin
    if not private.es_cliente()
       or private.rango(private.iglesia_del_cambio(tg_op, old.iglesia_id, new.iglesia_id)) >= 2
    then
        return new;
    end if;
    toca := case tg_op
        -- An upsert of a membership that already leads goes on to the update check.
        when 'INSERT' then new.es_lider and not exists (
            select 1 from public.equipo_miembros em
            where em.equipo_id = new.equipo_id and em.miembro_id = new.miembro_id
              and em.es_lider)
        else new.es_lider is distinct from old.es_lider
            or (new.es_lider and (new.equipo_id, new.miembro_id)
                                 is distinct from (old.equipo_id, old.miembro_id))
    end;
    if toca then
        raise exception using errcode = '42501',
            message = 'Solo un organizador puede nombrar líderes.';
    end if;
    return new;
end
$$;

drop trigger lideres on public.equipo_miembros;
create trigger lideres before insert or update on public.equipo_miembros
    for each row execute function private.guardar_lideres();

-- Takes a member out of a team with their roles of that team in one transaction, so a refusal
-- of either leaves both. It runs as the caller: the tables' own row rules and triggers judge
-- each delete. The roles go first, while a leader who removes themself still leads the team.
create function public.quitar_del_equipo(equipo uuid, miembro uuid) returns void
language sql
set search_path = pg_catalog, pg_temp
as $$
    delete from public.miembro_roles mr
    using public.roles r
    where r.id = mr.rol_id and r.equipo_id = quitar_del_equipo.equipo
      and mr.miembro_id = quitar_del_equipo.miembro;
    delete from public.equipo_miembros em
    where em.equipo_id = quitar_del_equipo.equipo and em.miembro_id = quitar_del_equipo.miembro;
$$;

revoke all on function public.quitar_del_equipo(uuid, uuid) from public, anon;
grant execute on function public.quitar_del_equipo(uuid, uuid) to authenticated, service_role;
