-- Announcements saved with "avisar" are mailed by the function "avisos". Nothing listens to
-- the database on the hosted project, so a scheduled job (pg_cron) calls the function over
-- HTTP (pg_net) every minute while an announcement is owed. The function's address and the
-- secret it expects live in the vault, stored there by whoever deploys (see the README):
--   select vault.create_secret('https://<ref>.supabase.co/functions/v1/avisos', 'velkaro_avisos_url');
--   select vault.create_secret('<secret>', 'velkaro_avisos_secreto');
-- Creating pg_cron and pg_net takes rights the platform may refuse to a migration: a refusal
-- leaves a notice and the push goes on; then this same file is run in the project's SQL
-- editor (it can run again). Where the calls are there already (the extension enabled from
-- the dashboard, the local backend's stand-ins), nothing is created.
do $$
begin
    if not exists (select 1 from pg_proc p join pg_namespace n on n.oid = p.pronamespace
                   where n.nspname = 'cron' and p.proname = 'schedule') then
        create extension if not exists pg_cron;
    end if;
exception
    -- Refused (42501), not offered by this server (58P01, or 0A000 on newer ones), or not
    -- loaded at the server's start (42704: its settings are unknown).
    when insufficient_privilege or undefined_file or feature_not_supported or undefined_object then
    raise notice 'Velkaro: pg_cron could not be created (%). Enable it in the project (Database, Extensions) and run supabase/migrations/20250101000120_anuncios_programados.sql in the project''s SQL editor.', sqlerrm;
end
$$;

do $$
begin
    if not exists (select 1 from pg_proc p join pg_namespace n on n.oid = p.pronamespace
                   where n.nspname = 'net' and p.proname = 'http_post') then
        create extension if not exists pg_net;
    end if;
exception
    -- Refused, or not offered by this server.
    when insufficient_privilege or undefined_file or feature_not_supported then
    raise notice 'Velkaro: pg_net could not be created (%). Enable it in the project (Database, Extensions) and run supabase/migrations/20250101000120_anuncios_programados.sql in the project''s SQL editor.', sqlerrm;
end
$$;

do $do$
begin
    if to_regnamespace('cron') is null or to_regnamespace('net') is null then
        raise notice 'Velkaro: the announcements job was not scheduled: pg_cron or pg_net is missing. Run supabase/migrations/20250101000120_anuncios_programados.sql in the project''s SQL editor once both are enabled.';
        return;
    end if;
    perform cron.schedule('velkaro-anuncios', '* * * * *', $job$
        select net.http_post(
            url := (select decrypted_secret from vault.decrypted_secrets
                    where name = 'velkaro_avisos_url'),
            headers := jsonb_build_object(
                'Content-Type', 'application/json',
                'x-velkaro-secreto', (select decrypted_secret from vault.decrypted_secrets
                                      where name = 'velkaro_avisos_secreto')),
            body := '{"accion": "anuncios"}'::jsonb,
            timeout_milliseconds := 60000)
        where exists (select 1 from private.anuncios_por_enviar where enviado is null)
    $job$);
exception when insufficient_privilege then
    raise notice 'Velkaro: the announcements job was refused (%). Run supabase/migrations/20250101000120_anuncios_programados.sql in the project''s SQL editor.', sqlerrm;
end
$do$;
