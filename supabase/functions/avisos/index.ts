// "avisos": the e-mails of the system. Actions: "invitar" (an e-mail invitation to join the
// church), "asignaciones" (invitations to serve on one date of an event), "cambio" (an event
// changed or was cancelled) and "anuncios" (announcements saved with "avisar"; called by the
// database's scheduled job with the shared secret, not by a user).
import {
  destinatarios,
  enviarCorreo,
  esUuid,
  Fallo,
  type Fila,
  type Llamada,
  mismoSecreto,
  respuesta,
  servir,
  db,
  type Sql,
} from "../_shared/comun.ts";

function texto(valor: unknown): string {
  return typeof valor === "string" ? valor.trim() : "";
}

async function invitar({ usuario, cuerpo }: Llamada): Promise<Response> {
  if (!esUuid(cuerpo.iglesia)) throw new Fallo(400, "Falta la iglesia.");
  const iglesia = cuerpo.iglesia;
  const correo = texto(cuerpo.correo);
  const nombre = texto(cuerpo.nombre);
  const rol = typeof cuerpo.rol === "string" ? cuerpo.rol : null;
  const sql = db();
  // The invitation exists once this returns, whether or not the e-mail goes out.
  const [{ codigo }] = await sql`
    select private.invitar(${iglesia}::uuid, ${usuario}::uuid, ${correo}, ${nombre}, ${rol})
      as codigo`;
  const [datos] = await sql`
    select i.nombre,
           (select m.id from public.miembros m
            where m.iglesia_id = i.id and m.perfil_id is null and lower(m.correo) = lower(${correo})
            order by m.creado limit 1) as miembro
    from public.iglesias i where i.id = ${iglesia}::uuid`;
  const nombreIglesia = String(datos?.nombre ?? "");
  const enviado = await enviarCorreo({
    para: correo,
    asunto: `Te invitaron a ${nombreIglesia} en Velkaro Music`,
    texto: `Hola ${nombre || correo}:\n\nTe invitaron a unirte a ${nombreIglesia} en Velkaro ` +
      `Music. Abre la aplicación, inicia sesión con este correo y escribe el código ${codigo}.\n`,
    tipo: "invitacion",
    codigo,
  });
  if (enviado) {
    await sql`select private.registrar_correo(${iglesia}::uuid, ${correo}, 'invitacion',
                                              ${datos?.miembro ?? null}::uuid)`;
  }
  return respuesta(200, { enviado, codigo });
}

async function avisosDeEvento({ usuario, cuerpo }: Llamada, accion: string): Promise<Response> {
  if (!esUuid(cuerpo.evento)) throw new Fallo(400, "Falta el evento.");
  const evento = cuerpo.evento;
  const sql = db();
  const [info] = await sql`
    select e.iglesia_id, e.titulo, i.nombre,
           to_char(e.inicio at time zone i.zona_horaria, 'YYYY-MM-DD') as dia
    from public.eventos e join public.iglesias i on i.id = e.iglesia_id
    where e.id = ${evento}::uuid`;
  if (!info) {
    throw new Fallo(404, "No se encontró el evento. Vuelve a cargar e inténtalo otra vez.");
  }
  const iglesia = String(info.iglesia_id);
  const titulo = String(info.titulo);
  const nombreIglesia = String(info.nombre);
  let asunto: string;
  let cuerpoCorreo: string;
  let tipo: string;
  let filas: readonly Fila[];
  if (accion === "asignaciones") {
    const dia = typeof cuerpo.dia === "string" ? cuerpo.dia : null;
    filas = await sql`
      select * from private.asignaciones_por_avisar(${evento}::uuid, ${dia}::date,
                                                     ${usuario}::uuid)`;
    asunto = `Tienes una asignación: ${titulo}`;
    cuerpoCorreo = `Te asignaron en ${titulo} (${nombreIglesia}) el ${dia ?? info.dia}. Abre ` +
      `Velkaro Music para confirmar o declinar.\n`;
    tipo = "asignacion";
  } else {
    const cancelado = cuerpo.tipo === "cancelado";
    filas = await sql`
      select * from private.avisados_de_evento(${evento}::uuid, ${usuario}::uuid)`;
    asunto = cancelado ? `Se canceló: ${titulo}` : `Cambió: ${titulo}`;
    cuerpoCorreo = cancelado
      ? `${titulo} de ${nombreIglesia} se canceló.\n`
      : `${titulo} de ${nombreIglesia} cambió. Abre Velkaro Music para ver los detalles.\n`;
    tipo = cancelado ? "cancelado" : "cambio";
  }

  let enviados = 0;
  let fallidos = 0;
  const sinCorreo: string[] = [];
  const avisados = new Set<string>();
  for (const d of destinatarios(filas)) {
    if (!d.quiereCorreo || d.correo === "") {
      sinCorreo.push(d.nombre);
      avisados.add(d.miembro);
      continue;
    }
    const ok = await enviarCorreo({
      para: d.correo,
      asunto,
      texto: `Hola ${d.nombre}:\n\n${cuerpoCorreo}`,
      tipo,
    });
    if (!ok) {
      fallidos++;
      continue;
    }
    await sql`select private.registrar_correo(${iglesia}::uuid, ${d.correo}, ${tipo},
                                              ${d.miembro}::uuid)`;
    avisados.add(d.miembro);
    enviados++;
  }
  // An assignment counts as notified only when its person got the e-mail or has none to
  // get: a failed send is tried again with the next notice.
  if (accion === "asignaciones") {
    await marcarAvisadas(sql, filas, avisados);
  }
  return respuesta(200, { enviados, fallidos, sinCorreo });
}

async function marcarAvisadas(sql: Sql, filas: readonly Fila[], avisados: Set<string>) {
  for (const f of filas) {
    if (!avisados.has(String(f.miembro_id))) continue;
    await sql`select private.marcar_avisada(${String(f.asignacion_id)}::uuid,
                                            ${String(f.firma)})`;
  }
}

// Announcements whose e-mails are owed; each is taken once, and each e-mail that went out
// is recorded.
async function anuncios(): Promise<Response> {
  const sql = db();
  const tomados = await sql`
    select a.anuncio_id, a.iglesia_id, n.titulo, n.contenido, i.nombre
    from private.tomar_anuncios_por_enviar() a
    join public.anuncios n on n.id = a.anuncio_id
    join public.iglesias i on i.id = a.iglesia_id`;
  let enviados = 0;
  let fallidos = 0;
  for (const a of tomados) {
    const filas = await sql`select * from private.destinatarios_anuncio(${a.anuncio_id}::uuid)`;
    for (const d of destinatarios(filas)) {
      if (!d.quiereCorreo || d.correo === "") continue;
      const ok = await enviarCorreo({
        para: d.correo,
        asunto: `Anuncio de ${a.nombre}: ${a.titulo}`,
        texto: `Hola ${d.nombre}:\n\n${a.contenido}\n`,
        tipo: "anuncio",
      });
      if (!ok) {
        fallidos++;
        continue;
      }
      await sql`select private.registrar_correo(${a.iglesia_id}::uuid, ${d.correo}, 'anuncio',
                                                ${d.miembro}::uuid)`;
      enviados++;
    }
  }
  return respuesta(200, { enviados, fallidos });
}

// The scheduled job proves itself with the secret kept in the database's vault.
function delPlanificador(cuerpo: Record<string, unknown>, peticion: Request): boolean {
  if (cuerpo.accion !== "anuncios") return false;
  const esperado = Deno.env.get("VELKARO_AVISOS_SECRETO") ?? "";
  const dado = peticion.headers.get("x-velkaro-secreto") ?? "";
  if (esperado.length < 32 || !mismoSecreto(dado, esperado)) {
    throw new Fallo(401, "Secreto no válido.");
  }
  return true;
}

servir(async (llamada) => {
  const accion = llamada.cuerpo.accion;
  if (accion === "anuncios" && llamada.usuario === null) return await anuncios();
  if (accion === "invitar") return await invitar(llamada);
  if (accion === "asignaciones" || accion === "cambio") {
    return await avisosDeEvento(llamada, accion);
  }
  throw new Fallo(400, "Acción desconocida.");
}, delPlanificador);
