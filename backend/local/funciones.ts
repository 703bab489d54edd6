// The local stand-in of the Edge Functions runtime: serves every function of
// supabase/functions on one loopback port, as the hosted runtime does, each under
// /<name>. A function calls Deno.serve(handler) when it loads, as on the hosted runtime;
// here that call hands the handler to this router instead of opening a port.
// Usage: deno run ... funciones.ts <supabase/functions directory> <port>
const [carpeta, puertoTexto] = Deno.args;
const puerto = Number(puertoTexto);
if (!carpeta || !Number.isInteger(puerto)) {
  console.error("usage: funciones.ts <functions directory> <port>");
  Deno.exit(2);
}

type Manejador = (peticion: Request, info: Deno.ServeHandlerInfo) => Response | Promise<Response>;
const manejadores = new Map<string, Manejador>();
const servirOriginal = Deno.serve;
let cargando: string | null = null;

// deno-lint-ignore no-explicit-any
(Deno as any).serve = (...argumentos: unknown[]) => {
  const manejador = argumentos.find((a) => typeof a === "function") ??
    (argumentos[0] as { handler?: Manejador })?.handler;
  if (cargando === null || typeof manejador !== "function") {
    throw new Error("Deno.serve called outside a function's loading");
  }
  manejadores.set(cargando, manejador as Manejador);
  return { finished: new Promise(() => {}), shutdown: async () => {}, ref() {}, unref() {} };
};

const nombres: string[] = [];
for await (const e of Deno.readDir(carpeta)) {
  if (e.isDirectory && !e.name.startsWith("_") && !e.name.startsWith(".")) nombres.push(e.name);
}
nombres.sort();
for (const nombre of nombres) {
  cargando = nombre;
  await import(new URL(`file://${Deno.realPathSync(`${carpeta}/${nombre}/index.ts`)}`).href);
  if (!manejadores.has(nombre)) console.error(`function ${nombre} did not call Deno.serve`);
}
cargando = null;

servirOriginal({
  hostname: "127.0.0.1",
  port: puerto,
  onListen: () => console.error(`functions listening on 127.0.0.1:${puerto}: ${nombres.join(", ")}`),
}, (peticion, info) => {
  const nombre = new URL(peticion.url).pathname.split("/")[1] ?? "";
  const manejador = manejadores.get(nombre);
  if (!manejador) {
    return new Response(JSON.stringify({ error: "No existe esa función." }), {
      status: 404,
      headers: { "Content-Type": "application/json" },
    });
  }
  return manejador(peticion, info);
});
