-- A profile is named as its account is. When the name in the account's data changes (its
-- owner's name, given with the password once the e-mailed code proved the address, or a
-- provider's sign-in over a sign-up nobody confirmed), the profile takes it: a name given by
-- someone who signed up first with the address does not stay with the account, nor reach the
-- churches its owner asks to join. A name changed in the app alone is left alone until then.
create function private.seguir_nombre_de_cuenta() returns trigger
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
begin
    -- Compared here rather than in the trigger's condition, which runs with the rights of the
    -- authentication service's role.
    if private.nombre_de_cuenta(old.raw_user_meta_data)
       is distinct from private.nombre_de_cuenta(new.raw_user_meta_data) then
        update public.perfiles set nombre = private.nombre_de_cuenta(new.raw_user_meta_data)
        where id = new.id;
    end if;
    return new;
end
$$;

create trigger seguir_nombre_de_cuenta after update of raw_user_meta_data on auth.users
    for each row execute function private.seguir_nombre_de_cuenta();
