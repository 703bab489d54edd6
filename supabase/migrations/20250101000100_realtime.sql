-- The hosted realtime service delivers the changes of the tables in this publication, and of
-- no other: every table of a church's data, so that the church's channel hears each change.
alter publication supabase_realtime add table
    public.perfiles, public.iglesias, public.miembros, public.equipos, public.equipo_miembros,
    public.roles, public.miembro_roles, public.generos, public.canciones, public.eventos,
    public.itinerario, public.asignaciones, public.anuncios, public.correos_enviados;
