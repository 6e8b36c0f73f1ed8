// Runs the real Stagewright on the stand-in game and geodata, with folders of its own.
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";

export const ROOT = path.join(path.dirname(fileURLToPath(import.meta.url)), "../..");
const PROGRAMS = process.env.BRIX_BIN ?? path.join(ROOT, "build/release/bin");
const PAGE = path.join(ROOT, "build/release/page");
const JOB_TIMEOUT_MS = 240_000;

/** A road of about 900 m on an invented world: little more than the shortest stage that builds. */
export const SHORT_PLAN = {
  points: [
    [45, 4],
    [45.002, 4.002],
    [45.002, 4.01],
  ],
  troncons: [{ mode: "dessin" }, { mode: "dessin", revetement: "gravel" }],
  monde: { graine: 7, hauteur: 60, taille: 900, relief: 0.4, foret: 0.35 },
};

/** The NAME=value lines that a stand-in prints. */
function settingsOf(lines) {
  return Object.fromEntries(lines.map((line) => /^(\w+)=(.*)/.exec(line)?.slice(1) ?? ["", ""]));
}

/** Starts a program and gives it back with what it has printed, once that includes a line matching `ready`. */
async function launch(name, args, env, ready) {
  const child = spawn(path.join(PROGRAMS, name), args, { env, stdio: ["ignore", "pipe", "inherit"] });
  await once(child, "spawn");
  const lines = [];
  for await (const line of readline.createInterface(child.stdout)) {
    lines.push(line);
    if (!ready.test(line)) continue;
    child.stdout.resume();
    return { child, lines };
  }
  throw new Error(`${name} ended before it was ready:\n${lines.join("\n")}`);
}

async function end(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill();
  await once(child, "exit");
}

function writeGame(folder) {
  const output = execFileSync(path.join(PROGRAMS, "standin"), ["game", folder], { encoding: "utf8" });
  const { PAKS, BRIX_USMAP, ProgramFiles } = settingsOf(output.split("\n"));
  return { mods: path.join(PAKS, "~mods"), env: { BRIX_USMAP, ProgramFiles } };
}

async function connect(url) {
  const [, token] = /name="brix-jeton" content="(\w+)"/.exec(await (await fetch(url)).text());
  /** GET, or POST when a body is given. */
  return async function api(apiPath, body) {
    const headers = { "X-Brix-Jeton": token, "Content-Type": "application/json" };
    const options = { method: body ? "POST" : "GET", headers, body: JSON.stringify(body) };
    const response = await fetch(`${url}api/${apiPath}`, options);
    if (!response.ok) throw new Error(`${apiPath}: ${response.status} ${await response.text()}`);
    return response.json();
  };
}

async function waitForJob(api, id) {
  for (const deadline = Date.now() + JOB_TIMEOUT_MS; Date.now() < deadline; await sleep(100)) {
    const job = await api(`travaux/${id}`);
    if (job.fin) return job;
  }
  throw new Error(`job ${id} does not end`);
}

async function runJob(api, apiPath, body) {
  const answer = await api(apiPath, body);
  const job = await waitForJob(api, answer.travail);
  if (job.etat !== "fini") throw new Error(`${job.titre}: ${job.etat}\n${job.journal.join("\n")}`);
  return answer;
}

/** With `game: false` no game is installed; `env` is added to Stagewright's. The caller must `stop()` what it gets. */
export async function startStagewright({ game: withGame = true, env: extraEnv = {} } = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "stagewright-page-"));
  const game = withGame ? writeGame(path.join(folder, "game")) : {};
  const geodata = await launch("standin", ["geodata"], process.env, /^TO=/);
  const { BRIX_SERVICES, FROM, TO } = settingsOf(geodata.lines);

  const env = { PATH: process.env.PATH, HOME: folder, LOCALAPPDATA: folder, BRIX_SERVICES, ...game.env, ...extraEnv };
  const library = path.join(folder, "library");
  const args = ["--sans-fenetre", "--ecoute", "127.0.0.1:0", "--bibliotheque", library, "--ui", PAGE];
  const server = await launch("stagewright", args, env, /^Stagewright : /).catch(async (error) => {
    await end(geodata.child);
    throw error;
  });
  const [url] = /http:\S+/.exec(server.lines.at(-1));
  const api = await connect(url);

  return {
    url,
    library,
    mods: game.mods,
    /** The ends of the stand-in valley's road, as [lat, lon]. */
    valley: { from: FROM.split(",").map(Number), to: TO.split(",").map(Number) },
    api,
    waitForJob: (id) => waitForJob(api, id),
    /** Makes a stage, waits for its road and gives its id. `extra` may hold `epreuve` and `lieu`. */
    createStage: async (nom, plan = SHORT_PLAN, extra = {}) =>
      (await runJob(api, "speciales", { nom, plan, ...extra })).id,
    buildStage: (id) => runJob(api, `speciales/${id}/construire`, {}),
    stopServer: () => end(server.child),
    async stop() {
      await Promise.all([end(server.child), end(geodata.child)]);
      fs.rmSync(folder, { recursive: true, force: true, maxRetries: 5 });
    },
  };
}
