-- Stand-ins for three extensions the hosted project offers and this machine's PostgreSQL
-- lacks, with the same names and calls, so that the migrations apply here unchanged:
-- Vault (secrets, here kept unencrypted: a throwaway local database), pg_net (HTTP requests
-- made after commit: here queued, and made by the local server) and pg_cron (scheduled
-- jobs: here run by the local server, every minute and whenever an announcement is owed).

create schema if not exists vault;
create table if not exists vault.secrets (
    id uuid primary key default gen_random_uuid(),
    name text unique,
    description text not null default '',
    secret text not null,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create or replace view vault.decrypted_secrets as
    select id, name, description, secret, secret as decrypted_secret, created_at, updated_at
    from vault.secrets;
create or replace function vault.create_secret(new_secret text, new_name text default null,
                                               new_description text default '')
returns uuid language sql
as $$
    insert into vault.secrets (secret, name, description)
    values (new_secret, new_name, coalesce(new_description, ''))
    returning id
$$;
create or replace function vault.update_secret(secret_id uuid, new_secret text default null,
                                               new_name text default null,
                                               new_description text default null)
returns void language sql
as $$
    update vault.secrets
    set secret = coalesce(new_secret, secret), name = coalesce(new_name, name),
        description = coalesce(new_description, description), updated_at = now()
    where id = secret_id
$$;
revoke all on schema vault from public;
grant usage on schema vault to postgres, service_role;
grant all on all tables in schema vault to postgres, service_role;
grant execute on all functions in schema vault to postgres, service_role;

create schema if not exists net;
create table if not exists net.http_request_queue (
    id bigserial primary key,
    method text not null,
    url text not null,
    headers jsonb not null default '{}',
    body jsonb,
    timeout_milliseconds integer not null default 5000
);
create table if not exists net._http_response (
    id bigint primary key,
    status_code integer,
    content text,
    error_msg text,
    created timestamptz not null default now()
);
create or replace function net.http_post(url text, body jsonb default '{}'::jsonb,
                                         params jsonb default '{}'::jsonb,
                                         headers jsonb default
                                             '{"Content-Type": "application/json"}'::jsonb,
                                         timeout_milliseconds integer default 5000)
returns bigint language sql
as $$
    insert into net.http_request_queue (method, url, headers, body, timeout_milliseconds)
    values ('POST', url, coalesce(headers, '{}'), body, timeout_milliseconds)
    returning id
$$;
revoke all on schema net from public;
grant usage on schema net to postgres, service_role;
grant all on all tables in schema net to postgres, service_role;
grant all on all sequences in schema net to postgres, service_role;
grant execute on all functions in schema net to postgres, service_role;

create schema if not exists cron;
create table if not exists cron.job (
    jobid bigserial primary key,
    schedule text not null,
    command text not null,
    username text not null default current_user,
    active boolean not null default true,
    jobname text unique
);
create or replace function cron.schedule(job_name text, schedule text, command text)
returns bigint language sql
as $$
    insert into cron.job (jobname, schedule, command) values (job_name, schedule, command)
    on conflict (jobname) do update
        set schedule = excluded.schedule, command = excluded.command,
            username = current_user, active = true
    returning jobid
$$;
create or replace function cron.unschedule(job_name text) returns boolean
language sql
as $$
    with borrados as (delete from cron.job where jobname = job_name returning 1)
    select exists (select 1 from borrados)
$$;
revoke all on schema cron from public;
grant usage on schema cron to postgres;
grant all on all tables in schema cron to postgres;
grant all on all sequences in schema cron to postgres;
grant execute on all functions in schema cron to postgres;
