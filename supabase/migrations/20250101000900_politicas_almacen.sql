-- The access rules of bucket "archivos" (private.puede_subir and private.puede_bajar).
-- storage.objects belongs to the storage service: a hosted project lets postgres write its
-- policies through a grant of its own, or refuses them to migrations. So they come last, and
-- a refusal leaves a notice instead of stopping the push; then this same file is run in the
-- project's SQL editor. It can run again: a project that has the policies keeps them.
do $$
begin
    drop policy if exists "archivos: leer" on storage.objects;
    create policy "archivos: leer" on storage.objects for select to authenticated
        using (bucket_id = 'archivos' and private.puede_bajar(name));
    drop policy if exists "archivos: subir" on storage.objects;
    create policy "archivos: subir" on storage.objects for insert to authenticated
        with check (bucket_id = 'archivos' and private.puede_subir(name));
    drop policy if exists "archivos: cambiar" on storage.objects;
    create policy "archivos: cambiar" on storage.objects for update to authenticated
        using (bucket_id = 'archivos' and private.puede_subir(name))
        with check (bucket_id = 'archivos' and private.puede_subir(name));
    drop policy if exists "archivos: borrar" on storage.objects;
    create policy "archivos: borrar" on storage.objects for delete to authenticated
        using (bucket_id = 'archivos' and private.puede_subir(name));
exception when insufficient_privilege then
    raise notice 'Velkaro: the policies of storage.objects were refused (%). Run supabase/migrations/20250101000900_politicas_almacen.sql in the project''s SQL editor.', sqlerrm;
end
$$;
