-- Functions are executable by PUBLIC unless revoked, and a per-schema default cannot take that
-- back: close every private function here, after all of them exist, and open only the access
-- helpers that policies, triggers and views call as the requesting role.
revoke all on all functions in schema private from public, anon, authenticated;
grant execute on function private.rango(uuid, uuid), private.rango_de(text),
    private.iglesias_visibles(uuid), private.puede_leer(uuid, uuid),
    private.lidera_equipo(uuid, uuid), private.es_cliente(), private.sin_permiso(),
    private.equipo_de_fila(text, jsonb), private.yo_en(uuid, uuid),
    private.iglesia_del_cambio(text, uuid, uuid), private.lidera_cambio(text, text, jsonb, jsonb),
    private.zona_valida(text), private.puede_subir(text, uuid), private.puede_bajar(text, uuid)
    to anon, authenticated;
grant execute on all functions in schema private to service_role;
