-- An e-mailed code proves that whoever types it reads the address, not that the password the
-- account holds is theirs. The authentication service keeps the password of the first sign-up
-- of an address until the address is confirmed, and a later sign-up with the address only has
-- the code sent again: when a stranger signed up first, the owner's code would confirm the
-- account with the stranger's password, and it would open for them until her own request
-- set hers. So once a second code was sent for an address nobody had confirmed (a sign-up
-- again, the code asked for again, or a password reset asked for), the account is confirmed
-- with no password: nobody signs in with one until its owner, signed in by her code, sets
-- hers. With one sign-up and its one code, nothing changes.
--
-- The service writes the columns read here itself (confirmation_sent_at with each sign-up code
-- it sends, recovery_sent_at with each reset code, email_confirmed_at as a code or a provider
-- confirms the address), so the rule holds whichever client asks. An empty password is what the
-- service keeps for an account without one.

-- Accounts whose address was sent a second code before anybody confirmed it.
create table private.direcciones_disputadas (
    usuario uuid primary key references auth.users (id) on delete cascade,
    desde timestamptz not null default now()
);
revoke all on private.direcciones_disputadas from public, anon, authenticated, service_role;

-- The service writes auth.users as its own role, which has no rights on private: both
-- functions run as their owner (security definer).
create function private.anotar_codigo_repetido() returns trigger
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
begin
    insert into private.direcciones_disputadas (usuario) values (new.id)
    on conflict (usuario) do nothing;
    return new;
end
$$;

create trigger anotar_codigo_repetido after update of confirmation_sent_at, recovery_sent_at
    on auth.users
    for each row when (new.email_confirmed_at is null
                       and ((old.confirmation_sent_at is not null
                             and new.confirmation_sent_at is distinct from old.confirmation_sent_at)
                            or new.recovery_sent_at is distinct from old.recovery_sent_at))
    execute function private.anotar_codigo_repetido();

-- In the very statement that confirms the address, so that no sign-in finds the account
-- confirmed with the earlier password.
create function private.confirmar_sin_clave_ajena() returns trigger
language plpgsql security definer
set search_path = pg_catalog, pg_temp
as $$
begin
    delete from private.direcciones_disputadas where usuario = new.id;
    if found then
        new.encrypted_password := '';
    end if;
    return new;
end
$$;

create trigger confirmar_sin_clave_ajena before update of email_confirmed_at on auth.users
    for each row when (old.email_confirmed_at is null and new.email_confirmed_at is not null)
    execute function private.confirmar_sin_clave_ajena();

revoke all on function private.anotar_codigo_repetido(), private.confirmar_sin_clave_ajena()
    from public, anon, authenticated;
