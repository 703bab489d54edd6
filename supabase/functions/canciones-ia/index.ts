// "canciones-ia": the song assistant. Keeps the church's Anthropic key ("configurar", checked
// with the vendor before it is kept) and asks Claude to complete a song ("completar"). The
// key leaves the database only in the request to the vendor, whose address is a setting.
import { ajuste, db, esUuid, Fallo, type Llamada, respuesta, servir } from "../_shared/comun.ts";

// Status 0: the vendor could not be reached.
async function llamarIA(
  metodo: string,
  ruta: string,
  clave: string,
  cuerpo?: unknown,
): Promise<{ estado: number; respuesta: string }> {
  try {
    const r = await fetch(ajuste("VELKARO_IA_URL", "https://api.anthropic.com") + ruta, {
      method: metodo,
      headers: {
        "x-api-key": clave,
        "anthropic-version": "2023-06-01",
        "Content-Type": "application/json",
      },
      body: cuerpo === undefined ? undefined : JSON.stringify(cuerpo),
      signal: AbortSignal.timeout(90000),
    });
    return { estado: r.status, respuesta: await r.text() };
  } catch {
    return { estado: 0, respuesta: "" };
  }
}

// What the church's members see about a failed call; never carries the key.
function fallaIA(estado: number): string {
  if (estado === 401 || estado === 403) return "La clave de Claude no es válida.";
  if (estado === 429 || estado === 529) return "Claude está saturado. Inténtalo en unos minutos.";
  if (estado === 0) return "No se pudo conectar con Claude.";
  return `Claude no respondió (código ${estado}).`;
}

function pedido(c: Record<string, unknown>): string {
  const t = (v: unknown) => (typeof v === "string" ? v : "");
  return "Eres un asistente para equipos de alabanza. Identifica la canción y completa sus " +
    'datos. Responde SOLO con un objeto JSON con estas claves: "encontrada" (booleano: ' +
    'true solo si estás seguro de qué canción es), "titulo", "artista", "tono" ' +
    '(por ejemplo "G" o "Am"), "bpm" (entero o null), "compas" (por ejemplo ' +
    '"4/4"), "genero", "etiquetas" (lista de textos), "letra" (la letra con los ' +
    'acordes en una línea sobre cada línea de texto), "notas", "youtube_url", ' +
    `"spotify_url" (texto vacío si no los conoces).\n\nTítulo: ${t(c.titulo)}\n` +
    `Artista: ${t(c.artista)}\nLetra que ya tenemos:\n${t(c.letra)}`;
}

// The proposal inside the model's answer, with every key in its expected type.
function propuesta(respuestaIA: string): Record<string, unknown> | null {
  let mensaje: { content?: unknown };
  try {
    mensaje = JSON.parse(respuestaIA);
  } catch {
    return null;
  }
  const partes = Array.isArray(mensaje?.content) ? mensaje.content : [];
  const texto = partes
    .filter((p) => p?.type === "text" && typeof p?.text === "string")
    .map((p) => p.text as string)
    .join("");
  const desde = texto.indexOf("{");
  const hasta = texto.lastIndexOf("}");
  if (desde < 0 || hasta <= desde) return null;
  let o: Record<string, unknown>;
  try {
    o = JSON.parse(texto.slice(desde, hasta + 1));
  } catch {
    return null;
  }
  if (typeof o !== "object" || o === null || Array.isArray(o)) return null;
  const fuera: Record<string, unknown> = { encontrada: o.encontrada === true };
  for (const k of ["titulo", "artista", "tono", "compas", "genero", "letra", "notas",
                   "youtube_url", "spotify_url"]) {
    fuera[k] = typeof o[k] === "string" ? o[k] : "";
  }
  const bpm = o.bpm;
  fuera.bpm = typeof bpm === "number" && Number.isSafeInteger(bpm) && bpm > 0 ? bpm : null;
  fuera.etiquetas = Array.isArray(o.etiquetas)
    ? o.etiquetas.filter((e) => typeof e === "string")
    : [];
  return fuera;
}

async function configurar(iglesia: string, usuario: string, dada: unknown): Promise<Response> {
  const sql = db();
  const clave = typeof dada === "string" ? dada.trim() : "";
  if (clave === "") {
    await sql`select private.configurar_claude(${iglesia}::uuid, ${usuario}::uuid, null)`;
    return respuesta(200, {});
  }
  // Only an admin's key is checked with the vendor, and only a checked key is kept.
  const [{ rango }] = await sql`select private.rango(${iglesia}::uuid, ${usuario}::uuid) as rango`;
  if ((rango ?? -1) < 3) {
    throw new Fallo(403, "Solo un admin de la iglesia puede configurar la clave de Claude.");
  }
  const { estado } = await llamarIA("GET", "/v1/models", clave);
  if (estado !== 200) {
    throw new Fallo(estado === 401 || estado === 403 ? 400 : 502, fallaIA(estado));
  }
  await sql`select private.configurar_claude(${iglesia}::uuid, ${usuario}::uuid, ${clave})`;
  return respuesta(200, {});
}

async function completar(iglesia: string, usuario: string, cuerpo: Record<string, unknown>) {
  const sql = db();
  const [{ clave }] = await sql`
    select private.clave_claude(${iglesia}::uuid, ${usuario}::uuid) as clave`;
  const { estado, respuesta: texto } = await llamarIA("POST", "/v1/messages", clave, {
    model: ajuste("VELKARO_IA_MODELO", "claude-sonnet-4-5"),
    max_tokens: 4096,
    messages: [{ role: "user", content: pedido(cuerpo) }],
  });
  const hallada = estado === 200 ? propuesta(texto) : null;
  const problema = estado !== 200
    ? fallaIA(estado)
    : "Claude respondió algo que no es una canción.";
  try {
    await sql`select private.registrar_uso_claude(${iglesia}::uuid,
                                                  ${hallada ? null : problema})`;
  } catch (e) {
    console.error("recording the AI use failed:", (e as { code?: string })?.code ?? "");
  }
  if (!hallada) throw new Fallo(502, problema);
  return respuesta(200, hallada);
}

servir(async ({ usuario, cuerpo }: Llamada) => {
  if (!esUuid(cuerpo.iglesia)) throw new Fallo(400, "Falta la iglesia.");
  if (cuerpo.accion === "configurar") return await configurar(cuerpo.iglesia, usuario!, cuerpo.clave);
  if (cuerpo.accion === "completar") return await completar(cuerpo.iglesia, usuario!, cuerpo);
  throw new Fallo(400, "Acción desconocida.");
});
