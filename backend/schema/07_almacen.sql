-- The access rules of bucket "archivos" (private.puede_subir and private.puede_bajar).
-- storage.objects belongs to the storage service: a hosted project lets postgres write its
-- policies through a grant of its own, so they stand apart from the rest of the schema.
create policy "archivos: leer" on storage.objects for select to authenticated
    using (bucket_id = 'archivos' and private.puede_bajar(name));
create policy "archivos: subir" on storage.objects for insert to authenticated
    with check (bucket_id = 'archivos' and private.puede_subir(name));
create policy "archivos: cambiar" on storage.objects for update to authenticated
    using (bucket_id = 'archivos' and private.puede_subir(name))
    with check (bucket_id = 'archivos' and private.puede_subir(name));
create policy "archivos: borrar" on storage.objects for delete to authenticated
    using (bucket_id = 'archivos' and private.puede_subir(name));
