-- The buckets of file storage: "archivos" (photos and attachments, private; read through
-- signed links) and "descargas" (public).
insert into storage.buckets (id, name, public)
values ('archivos', 'archivos', false), ('descargas', 'descargas', true)
on conflict (id) do nothing;
