-- Naming and removing a team's leaders is for organizador and above. A team's leader still
-- manages the rest of the team (its members, roles and assignments) through the "guardia"
-- trigger of equipo_miembros; this one only guards the leader flag: setting or clearing it,
-- adding a member as leader, and removing a leader from the team.
create function private.guardar_lideres() returns trigger
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
    toca boolean;
begin
    if not private.es_cliente()
       or private.rango(private.iglesia_del_cambio(tg_op, old.iglesia_id, new.iglesia_id)) >= 2
    then
        return coalesce(new, old);
    end if;
    toca := case tg_op
        -- An upsert of a membership that already leads goes on to the update check.
        when 'INSERT' then new.es_lider and not exists (
            select 1 from public.equipo_miembros em
            where em.equipo_id = new.equipo_id and em.miembro_id = new.miembro_id
              and em.es_lider)
        when 'UPDATE' then new.es_lider is distinct from old.es_lider
            or (new.es_lider and (new.equipo_id, new.miembro_id)
                                 is distinct from (old.equipo_id, old.miembro_id))
        else old.es_lider
    end;
    if toca and tg_op = 'DELETE' then
        raise exception using errcode = '42501',
            message = 'Solo un organizador puede quitar a un líder del equipo.';
    elsif toca then
        raise exception using errcode = '42501',
            message = 'Solo un organizador puede nombrar líderes.';
    end if;
    return coalesce(new, old);
end
$$;

revoke all on function private.guardar_lideres() from public, anon, authenticated;
grant execute on function private.guardar_lideres() to service_role;

create trigger lideres before insert or update or delete on public.equipo_miembros
    for each row execute function private.guardar_lideres();
