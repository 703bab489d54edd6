-- Announcements saved with "avisar" are mailed by the function "avisos". Nothing listens to
-- the database on the hosted project, so a scheduled job (pg_cron) calls the function over
-- HTTP (pg_net) every minute while an announcement is owed. The function's address and the
-- secret it expects live in the vault, stored there by whoever deploys (see the README):
--   select vault.create_secret('https://<ref>.supabase.co/functions/v1/avisos', 'velkaro_avisos_url');
--   select vault.create_secret('<secret>', 'velkaro_avisos_secreto');
do $$
begin
    if exists (select 1 from pg_available_extensions where name = 'pg_cron') then
        create extension if not exists pg_cron;
    end if;
    if exists (select 1 from pg_available_extensions where name = 'pg_net') then
        create extension if not exists pg_net;
    end if;
end
$$;

select cron.schedule('velkaro-anuncios', '* * * * *', $job$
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
