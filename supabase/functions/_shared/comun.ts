// What both functions share: the error body, the caller check, the database and the mail API.
// Written for the Edge runtime: only npm: imports, settings from the environment.
import postgres from "npm:postgres@3.4.9";

export type Fila = Record<string, unknown>;

// Failures answer a non-2xx status with {"error": "<Spanish sentence>"}.
export class Fallo extends Error {
  constructor(readonly estado: number, mensaje: string) {
    super(mensaje);
  }
}

export function respuesta(estado: number, cuerpo: unknown): Response {
  return new Response(JSON.stringify(cuerpo), {
    status: estado,
    headers: { "Content-Type": "application/json; charset=utf-8" },
  });
}

export function ajuste(nombre: string, porDefecto?: string): string {
  const valor = Deno.env.get(nombre);
  if (valor !== undefined && valor !== "") return valor;
  if (porDefecto !== undefined) return porDefecto;
  throw new Error(`missing setting ${nombre}`);
}

const patronUuid = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
export function esUuid(valor: unknown): valor is string {
  return typeof valor === "string" && patronUuid.test(valor);
}

// One pool per worker; the runtime gives the database address as SUPABASE_DB_URL.
let pool: ReturnType<typeof postgres> | undefined;
export function db() {
  pool ??= postgres(ajuste("SUPABASE_DB_URL"), {
    max: 4,
    idle_timeout: 30,
    prepare: false,
    onnotice: () => {},
  });
  return pool;
}
export type Sql = ReturnType<typeof db>;

// Messages our procedures raise for users (P0001, and 42501 for a refused caller) pass
// through; any other database failure is logged and answered with a general sentence.
function fallaDeBase(e: unknown): Fallo | undefined {
  const codigo = (e as { code?: unknown })?.code;
  const mensaje = (e as { message?: unknown })?.message;
  if ((codigo === "P0001" || codigo === "42501") && typeof mensaje === "string") {
    return new Fallo(codigo === "42501" ? 403 : 400, mensaje);
  }
  return undefined;
}

// Text equality that takes the same time wherever the texts differ.
export function mismoSecreto(a: string, b: string): boolean {
  const x = new TextEncoder().encode(a);
  const y = new TextEncoder().encode(b);
  let diferencia = x.length ^ y.length;
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    diferencia |= (x[i] ?? 0) ^ (y[i] ?? 0);
  }
  return diferencia === 0;
}

export interface Llamada {
  usuario: string | null; // the signed-in caller's id
  cuerpo: Record<string, unknown>;
  peticion: Request;
}

// The caller, as the authentication service knows the bearer token: the gateway checks no
// token for these functions, so each checks its caller itself.
async function usuarioDe(peticion: Request): Promise<string | null> {
  const autorizacion = peticion.headers.get("authorization") ?? "";
  const token = /^bearer\s+(.+)$/i.exec(autorizacion)?.[1]?.trim() ?? "";
  // A key is no user: only a session's access token (a JWT: three dotted parts) names one.
  if (token.split(".").length !== 3) return null;
  const clave = Deno.env.get("SUPABASE_ANON_KEY") ?? peticion.headers.get("apikey") ?? "";
  const r = await fetch(`${ajuste("SUPABASE_URL")}/auth/v1/user`, {
    headers: { apikey: clave, Authorization: `Bearer ${token}` },
    signal: AbortSignal.timeout(15000),
  });
  if (r.status === 401 || r.status === 403) {
    await r.body?.cancel();
    throw new Fallo(401, "Tu sesión terminó. Vuelve a iniciar sesión.");
  }
  if (!r.ok) {
    await r.body?.cancel();
    throw new Error(`auth answered ${r.status}`);
  }
  const usuario = await r.json();
  return esUuid(usuario?.id) ? usuario.id : null;
}

// Runs a function's handler with the checks both share: POST, a JSON object body, errors
// as {"error": ...}. `sinSesion` names actions that check their own secret instead of a user.
export function servir(
  manejar: (llamada: Llamada) => Promise<Response>,
  sinSesion: (cuerpo: Record<string, unknown>, peticion: Request) => boolean = () => false,
) {
  Deno.serve(async (peticion) => {
    try {
      if (peticion.method !== "POST") throw new Fallo(405, "Método no permitido.");
      let cuerpo: unknown;
      try {
        cuerpo = await peticion.json();
      } catch {
        cuerpo = undefined;
      }
      const esObjeto = typeof cuerpo === "object" && cuerpo !== null && !Array.isArray(cuerpo);
      const datos = (esObjeto ? cuerpo : {}) as Record<string, unknown>;
      if (esObjeto && sinSesion(datos, peticion)) {
        return await manejar({ usuario: null, cuerpo: datos, peticion });
      }
      const usuario = await usuarioDe(peticion);
      if (!usuario) throw new Fallo(401, "Inicia sesión para continuar.");
      if (!esObjeto) throw new Fallo(400, "La solicitud no es válida.");
      return await manejar({ usuario, cuerpo: datos, peticion });
    } catch (e) {
      const fallo = e instanceof Fallo ? e : fallaDeBase(e);
      if (fallo) return respuesta(fallo.estado, { error: fallo.message });
      console.error("function failed:", (e as { code?: string })?.code ?? "", String(e));
      return respuesta(500, { error: "No se pudo completar la solicitud." });
    }
  });
}

export interface Correo {
  para: string;
  asunto: string;
  texto: string;
  tipo: string; // the kind recorded in the church's e-mail log
  codigo?: string;
}

// Sends one e-mail through the mail API (address and key are secrets); true when the API
// took it. Never throws: a failed send is counted by the caller.
export async function enviarCorreo(c: Correo): Promise<boolean> {
  try {
    const etiquetas = [{ name: "tipo", value: c.tipo }];
    if (c.codigo) etiquetas.push({ name: "codigo", value: c.codigo });
    const r = await fetch(ajuste("VELKARO_CORREO_API_URL"), {
      method: "POST",
      headers: {
        Authorization: `Bearer ${ajuste("VELKARO_CORREO_API_CLAVE")}`,
        "Content-Type": "application/json",
      },
      body: JSON.stringify({
        from: ajuste("VELKARO_CORREO_REMITENTE", "Velkaro Music <avisos@velkaro.app>"),
        to: [c.para],
        subject: c.asunto,
        text: c.texto,
        tags: etiquetas,
      }),
      signal: AbortSignal.timeout(30000),
    });
    await r.body?.cancel();
    if (!r.ok) console.error("the mail API refused a message:", r.status);
    return r.ok;
  } catch (e) {
    console.error("the mail API could not be reached:", String(e));
    return false;
  }
}

export interface Destinatario {
  miembro: string;
  nombre: string;
  correo: string;
  quiereCorreo: boolean;
}

// One entry per member (a member may hold several assignments), in the order given.
export function destinatarios(filas: readonly Fila[]): Destinatario[] {
  const vistos = new Set<string>();
  const fuera: Destinatario[] = [];
  for (const f of filas) {
    const miembro = String(f.miembro_id);
    if (vistos.has(miembro)) continue;
    vistos.add(miembro);
    fuera.push({
      miembro,
      nombre: String(f.nombre ?? ""),
      correo: String(f.correo ?? ""),
      quiereCorreo: f.quiere_correo === true && f.correos_activos === true,
    });
  }
  return fuera;
}
