-- What a hosted Supabase project already provides before our migrations are applied, built
-- the way the hosted project builds it: the cluster's superuser is supabase_admin; postgres,
-- the role migrations and functions use, is no superuser; auth and storage belong to their
-- own roles; the publication supabase_realtime exists and is empty. Loaded only by the local
-- backend, as supabase_admin, before supabase/migrations/.

do $$
declare
    r text;
begin
    foreach r in array array['anon', 'authenticated', 'service_role', 'supabase_auth_admin',
                             'supabase_storage_admin']
    loop
        if not exists (select 1 from pg_roles where rolname = r) then
            execute format('create role %I nologin noinherit', r);
        end if;
    end loop;
    -- Their passwords are set by the start script from generated secrets, never here.
    if not exists (select 1 from pg_roles where rolname = 'authenticator') then
        create role authenticator login noinherit;
    end if;
    if not exists (select 1 from pg_roles where rolname = 'postgres') then
        create role postgres login;
    end if;
end
$$;

alter role service_role bypassrls;
alter role postgres nosuperuser createdb createrole replication bypassrls;
grant anon, authenticated, service_role to authenticator;
grant anon, authenticated, service_role to postgres with admin option;
-- The platform lets postgres set PostgREST's settings of the request role (supautils).
grant set on parameter pgrst.db_pre_request to postgres;
-- postgres owns the project's database, and so the schema public.
alter database postgres owner to postgres;
alter schema public owner to postgres;

-- The hosted project installs extensions into their own schema.
create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;
grant usage on schema extensions to postgres, anon, authenticated, service_role,
    supabase_auth_admin, supabase_storage_admin;

-- Like the hosted project: everything postgres makes in public is granted to the API roles
-- by default, so the schema must close what it does not want open (row-level security,
-- revokes).
grant usage on schema public to anon, authenticated, service_role;
alter default privileges for role postgres in schema public
    grant all on tables to anon, authenticated, service_role;
alter default privileges for role postgres in schema public
    grant all on functions to anon, authenticated, service_role;
alter default privileges for role postgres in schema public
    grant all on sequences to anon, authenticated, service_role;

-- Realtime publishes what is added to this publication, and nothing else.
do $$
begin
    if not exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
        create publication supabase_realtime;
    end if;
end
$$;
alter publication supabase_realtime owner to postgres;

-- Authentication, owned by the authentication service's role.
create schema if not exists auth authorization supabase_auth_admin;
grant usage on schema auth to postgres, anon, authenticated, service_role;
set role supabase_auth_admin;

create table if not exists auth.users (
    id uuid primary key default gen_random_uuid(),
    email text unique,
    encrypted_password text,
    email_confirmed_at timestamptz,
    raw_user_meta_data jsonb not null default '{}',
    raw_app_meta_data jsonb not null default '{}',
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

create or replace function auth.jwt() returns jsonb
language sql stable
as $$
    select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

create or replace function auth.uid() returns uuid
language sql stable
as $$
    select nullif(auth.jwt() ->> 'sub', '')::uuid
$$;

create or replace function auth.role() returns text
language sql stable
as $$
    select nullif(auth.jwt() ->> 'role', '')
$$;

grant execute on function auth.jwt(), auth.uid(), auth.role() to anon, authenticated, service_role;
-- The project's owner role reads and writes the users and hangs its triggers on them.
grant all on auth.users to postgres;
grant execute on function auth.jwt(), auth.uid(), auth.role() to postgres;
reset role;

-- File storage, owned by the storage service's role.
create schema if not exists storage authorization supabase_storage_admin;
grant usage on schema storage to postgres, anon, authenticated, service_role;
set role supabase_storage_admin;

create table if not exists storage.buckets (
    id text primary key,
    name text,
    public boolean default false
);

create table if not exists storage.objects (
    id uuid primary key default gen_random_uuid(),
    bucket_id text not null,
    name text not null,
    owner uuid,
    metadata jsonb,
    created_at timestamptz default now(),
    unique (bucket_id, name)
);

alter table storage.objects enable row level security;
alter table storage.buckets enable row level security;
grant all on storage.objects, storage.buckets to service_role, postgres;
grant select, insert, update, delete on storage.objects to authenticated;
grant select on storage.buckets to anon, authenticated;

create policy "buckets visibles" on storage.buckets for select using (true);
reset role;
-- The hosted project lets postgres write the policies of storage.objects (a grant of its
-- own, not ownership); membership of the owner role is the closest plain PostgreSQL offers.
grant supabase_storage_admin to postgres;
