-- Access rules of the file storage, as storage policies on storage.objects. The server runs
-- every upload, signature and removal as the caller's role, so these rules decide.
-- Bucket "archivos": paths start with the church id; members of that church (active) read
-- and sign; photos (<church>/fotos/<own member id>-...) are written by that member or by an
-- organizer or admin; service-order attachments (<church>/itinerario/...) by leaders and up.
-- Public buckets ("descargas") are readable by anyone.

-- plpgsql resolves public.miembros when called, so this layer loads before the schema.
CREATE OR REPLACE FUNCTION storage.acceso(accion text, bucket text, nombre text)
RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    partes text[] := string_to_array(nombre, '/');
BEGIN
    IF EXISTS (SELECT 1 FROM storage.buckets b WHERE b.id = bucket AND b.public) THEN
        RETURN accion = 'leer';
    END IF;
    IF bucket <> 'archivos' OR auth.uid() IS NULL OR coalesce(array_length(partes, 1), 0) < 3 THEN
        RETURN false;
    END IF;
    IF accion = 'leer' THEN
        RETURN EXISTS (SELECT 1 FROM public.miembros m
                       WHERE m.iglesia_id::text = partes[1] AND m.perfil_id = auth.uid()
                         AND m.estado = 'activo');
    END IF;
    IF partes[2] = 'fotos' THEN
        RETURN EXISTS (SELECT 1 FROM public.miembros m
                       WHERE m.iglesia_id::text = partes[1] AND m.perfil_id = auth.uid()
                         AND m.estado = 'activo'
                         AND (m.rol IN ('organizador', 'admin')
                              OR starts_with(partes[3], m.id::text || '-')));
    ELSIF partes[2] = 'itinerario' THEN
        RETURN EXISTS (SELECT 1 FROM public.miembros m
                       WHERE m.iglesia_id::text = partes[1] AND m.perfil_id = auth.uid()
                         AND m.estado = 'activo' AND m.rol IN ('lider', 'organizador', 'admin'));
    END IF;
    RETURN false;
END
$$;
REVOKE ALL ON FUNCTION storage.acceso(text, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION storage.acceso(text, text, text) TO anon, authenticated, service_role;

ALTER TABLE storage.objects ENABLE ROW LEVEL SECURITY;
GRANT USAGE ON SCHEMA storage TO anon, authenticated, service_role;
GRANT SELECT ON storage.buckets TO anon, authenticated, service_role;
GRANT SELECT ON storage.objects TO anon;
GRANT SELECT, INSERT, UPDATE, DELETE ON storage.objects TO authenticated, service_role;

CREATE POLICY local_leer ON storage.objects FOR SELECT TO anon, authenticated
    USING (storage.acceso('leer', bucket_id, name));
CREATE POLICY local_subir ON storage.objects FOR INSERT TO authenticated
    WITH CHECK (storage.acceso('escribir', bucket_id, name));
CREATE POLICY local_cambiar ON storage.objects FOR UPDATE TO authenticated
    USING (storage.acceso('escribir', bucket_id, name))
    WITH CHECK (storage.acceso('escribir', bucket_id, name));
CREATE POLICY local_borrar ON storage.objects FOR DELETE TO authenticated
    USING (storage.acceso('escribir', bucket_id, name));
