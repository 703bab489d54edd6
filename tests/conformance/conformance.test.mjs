// The local backend driven by the official Supabase JavaScript client: what our own client
// speaks must be the real protocol. Reads the settings of the running backend from the env
// file named by VELKARO_BACKEND_ENV (written by backend/local/start).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { randomUUID } from "node:crypto";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";

const settings = Object.fromEntries(
  readFileSync(process.env.VELKARO_BACKEND_ENV, "utf8")
    .split("\n")
    .filter((line) => line.includes("=") && !line.startsWith("#"))
    .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
);
const url = settings.VELKARO_URL;
const key = settings.VELKARO_PUBLISHABLE_KEY;
assert.ok(url && key, "the local backend is not running");

const client = () =>
  createClient(url, key, {
    auth: { persistSession: false, autoRefreshToken: false, flowType: "pkce" },
    realtime: { transport: WebSocket },
  });

const newEmail = () => `js-${randomUUID().slice(0, 12)}@ejemplo.com`;

async function lastCode(email) {
  const answer = await fetch(`${url}/_local/mail?to=${encodeURIComponent(email)}`);
  const mails = await answer.json();
  return mails[0]?.code;
}

// A confirmed, signed-in user with a church of their own.
async function signedInWithChurch(name) {
  const sb = client();
  const email = newEmail();
  const password = "clave-de-prueba-1";
  const up = await sb.auth.signUp({ email, password, options: { data: { nombre: name } } });
  assert.equal(up.error, null);
  assert.equal(up.data.session, null, "e-mail confirmation is on");
  assert.ok(up.data.user.identities.length > 0);
  const verified = await sb.auth.verifyOtp({ email, token: await lastCode(email), type: "signup" });
  assert.equal(verified.error, null);
  assert.ok(verified.data.session.access_token);
  const church = await sb.rpc("crear_iglesia", { nombre: `Iglesia de ${name}`, zona_horaria: "America/Monterrey" });
  assert.equal(church.error, null);
  assert.equal(typeof church.data, "string");
  return { sb, email, password, church: church.data };
}

test("sign-up, code, sign-in, refresh and sign-out", async () => {
  const { sb, email, password } = await signedInWithChurch("Ana");
  const wrong = await client().auth.signInWithPassword({ email, password: "otra-clave" });
  assert.equal(wrong.error?.message, "Invalid login credentials");
  const signedIn = await sb.auth.signInWithPassword({ email, password });
  assert.equal(signedIn.error, null);
  const refreshed = await sb.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, signedIn.data.session.refresh_token);
  const me = await sb.auth.getUser();
  assert.equal(me.data.user.email, email);
  assert.equal(me.data.user.identities[0].provider, "email");
  assert.equal((await sb.auth.signOut({ scope: "global" })).error, null);
  const settingsAnswer = await fetch(`${url}/auth/v1/settings`, { headers: { apikey: key } });
  assert.equal((await settingsAnswer.json()).external.email, true);
});

test("tables: select with filters and order, upserts of both kinds, update, delete", async () => {
  const { sb, church } = await signedInWithChurch("Beto");
  const songs = ["b", "a", "c"].map((titulo) => ({ id: randomUUID(), iglesia_id: church, titulo, bpm: null }));
  const inserted = await sb.from("canciones").upsert(songs).select();
  assert.equal(inserted.error, null);
  assert.equal(inserted.status, 201);
  const merged = await sb.from("canciones").upsert({ id: songs[0].id, iglesia_id: church, titulo: "b2" }).select();
  assert.equal(merged.error, null);
  assert.equal(merged.data[0].titulo, "b2");

  const read = await sb
    .from("canciones")
    .select("*")
    .eq("iglesia_id", church)
    .in("titulo", ["a", "b2", "x,y"])
    .order("titulo", { ascending: true });
  assert.equal(read.error, null);
  assert.deepEqual(read.data.map((s) => s.titulo), ["a", "b2"]);

  for (let i = 0; i < 2; i++) {
    const genre = await sb
      .from("generos")
      .upsert({ iglesia_id: church, nombre: "Himno" }, { onConflict: "iglesia_id,nombre", ignoreDuplicates: true });
    assert.equal(genre.error, null);
  }
  const genres = await sb.from("generos").select("nombre").eq("iglesia_id", church);
  assert.deepEqual(genres.data, [{ nombre: "Himno" }]);

  const updated = await sb.from("canciones").update({ activa: false }).eq("id", songs[1].id).select();
  assert.equal(updated.data[0].activa, false);
  const removed = await sb.from("canciones").delete().eq("id", songs[2].id).select();
  assert.equal(removed.data.length, 1);
  const single = await sb.from("canciones").select("titulo").eq("id", songs[1].id).single();
  assert.equal(single.data.titulo, "a");
  const duplicate = await sb.from("generos").insert({ iglesia_id: church, nombre: "Himno" });
  assert.equal(duplicate.error.code, "23505");
});

test("procedures: text, object, array and void answers, and a raised message", async () => {
  const { sb, church } = await signedInWithChurch("Carla");
  const link = await sb.rpc("enlace_invitacion", { ig: church, renovar: false });
  assert.equal(link.error, null);
  assert.equal(typeof link.data.codigo, "string");
  const before = await sb.rpc("antes_de_eliminar_cuenta");
  assert.ok(Array.isArray(before.data));
  assert.equal(typeof before.data[0].se_borra, "boolean");
  const none = await sb.rpc("registrar_dispositivo", { token: "abc", plataforma: "macos", entorno: "production" });
  assert.equal(none.error, null);
  const refused = await sb.rpc("unirse_con_codigo", { codigo_invitacion: "NOEXISTE" });
  assert.equal(refused.error.code, "P0001");
  assert.ok(refused.error.message.length > 0);
});

test("storage: upload without overwrite, sign one and many, download, remove", async () => {
  const { sb, church } = await signedInWithChurch("Dora");
  const path = `${church}/itinerario/${randomUUID()}-abcd1234-hoja.pdf`;
  const bytes = Buffer.from("%PDF-1.4 hoja");
  const up = await sb.storage.from("archivos").upload(path, bytes, { contentType: "application/pdf", cacheControl: "3600", upsert: false });
  assert.equal(up.error, null);
  const again = await sb.storage.from("archivos").upload(path, bytes, { contentType: "application/pdf", upsert: false });
  assert.ok(again.error);
  const signed = await sb.storage.from("archivos").createSignedUrl(path, 3600);
  assert.equal(signed.error, null);
  const file = await fetch(signed.data.signedUrl);
  assert.equal(file.status, 200);
  assert.equal(await file.text(), "%PDF-1.4 hoja");
  assert.equal(file.headers.get("content-type"), "application/pdf");
  const many = await sb.storage.from("archivos").createSignedUrls([path, `${church}/fotos/nada.jpg`], 60);
  assert.equal(many.error, null);
  assert.ok(many.data[0].signedUrl);
  assert.ok(many.data[1].error);
  const removed = await sb.storage.from("archivos").remove([path]);
  assert.equal(removed.error, null);
  assert.equal(removed.data.length, 1);
  assert.equal((await fetch(signed.data.signedUrl)).status, 404);
});

test("functions: an error answer carries its JSON body", async () => {
  const { sb, church } = await signedInWithChurch("Eva");
  const answer = await sb.functions.invoke("canciones-ia", {
    body: { accion: "completar", iglesia: church, titulo: "x", artista: "", letra: "" },
  });
  assert.ok(answer.error);
  const body = await answer.error.context.json();
  assert.equal(body.error, "Esta iglesia no tiene clave de Claude.");
});

test("realtime: a subscription hears a change of its church", async () => {
  const { sb, church } = await signedInWithChurch("Flor");
  const session = (await sb.auth.getSession()).data.session;
  sb.realtime.setAuth(session.access_token);
  let heard;
  const changed = new Promise((resolve) => (heard = resolve));
  const subscribed = new Promise((resolve, reject) => {
    sb.channel(`iglesia-${church}`)
      .on("postgres_changes", { event: "*", schema: "public" }, (payload) => heard(payload))
      .subscribe((status, err) => {
        if (status === "SUBSCRIBED") resolve();
        else if (status === "CHANNEL_ERROR" || status === "TIMED_OUT") reject(err ?? new Error(status));
      });
  });
  await subscribed;
  const genre = await sb.from("generos").insert({ iglesia_id: church, nombre: "En vivo" });
  assert.equal(genre.error, null);
  const payload = await Promise.race([
    changed,
    new Promise((_, reject) => setTimeout(() => reject(new Error("no change arrived")), 5000)),
  ]);
  assert.equal(payload.table, "generos");
  assert.equal(payload.eventType, "INSERT");
  await sb.removeAllChannels();
  sb.realtime.disconnect();
});
