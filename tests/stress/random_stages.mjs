// random_stages.mjs [COUNT [FIRST_SEED]]: takes seeded random plans and edit lists from the plan to the container.
// Each must build and pass the stand-in's checker, or end with a clear error. What a failure leaves is kept.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const PROGRAMS = process.env.BRIX_BIN ?? fileURLToPath(new URL("../../build/bin", import.meta.url));
const TIMEOUT_MS = 30 * 60_000;
const METRES_A_DEGREE = [111_319.49, 78_714.77];

function dice(seed) {
  let state = seed;
  const unit = () => {
    state = (state + 0x9e3779b9) >>> 0;
    let bits = Math.imul(state ^ (state >>> 16), 0x21f0aaad);
    bits = Math.imul(bits ^ (bits >>> 15), 0x735a2d97);
    return ((bits ^ (bits >>> 15)) >>> 0) / 2 ** 32;
  };
  const between = (low, high) => low + (high - low) * unit();
  const oneOf = (...choices) => choices[Math.floor(unit() * choices.length)];
  const some = (most, make) => Array.from({ length: Math.floor(between(0, most + 1)) }, make);
  return { between, oneOf, some };
}

const toLatLon = ([east, north]) => [45 + north / METRES_A_DEGREE[0], 4 + east / METRES_A_DEGREE[1]];

/** A walk in metres. Steady turning makes the road cross itself; near-reversals make hairpins. */
function randomWalk({ between, oneOf }, length) {
  const turn = oneOf(
    () => between(-0.5, 0.5),
    () => between(-1.6, 1.6),
    () => between(0.5, 1.2),
    () => oneOf(-1, 1) * between(2.3, 3.1),
  );
  const points = [[0, 0]];
  for (let heading = between(0, 6.3), walked = 0; walked < length; heading += turn()) {
    const step = between(25, Math.min(length, 260));
    const [east, north] = points.at(-1);
    points.push([east + step * Math.cos(heading), north + step * Math.sin(heading)]);
    walked += step;
  }
  return points;
}

function randomPlan({ between, oneOf, some }, walk, length) {
  const section = () => ({
    mode: "dessin",
    largeur: oneOf(null, null, 3, 12, between(3, 12)),
    revetement: oneOf(null, "asphalt", "gravel", "dirt"),
  });
  return {
    points: walk.map(toLatLon),
    troncons: walk.slice(1).map(section),
    profil: some(3, () => ({ s: between(0, length), dz: between(-15, 15), portee: between(20, 200) })),
    monde: {
      graine: Math.floor(between(0, 1e6)),
      hauteur: oneOf(0, 30, 150, 600),
      taille: oneOf(300, 1200, 4000),
      relief: between(0, 1),
      foret: oneOf(0, 0.4, 1),
    },
  };
}

function randomEdits({ between, oneOf, some }, walk) {
  const place = () => toLatLon(oneOf(...walk).map((metres) => metres + between(-12, 12)));
  const corners = (count) => Array.from({ length: 2 * count }, () => between(-80, 80));
  const stroke = () => ({
    o: place(),
    pts: corners(3),
    rayon: between(5, 80),
    force: between(0.1, 1),
    douceur: between(0, 1),
  });
  const zone = () => ({ o: place(), poly: corners(5) });
  const wood = () => ({
    densite: between(10, 800),
    hauteur: between(4, 40),
    essence: oneOf("sapins", "pins", "bouleaux"),
  });
  const action = () => ({ action: oneOf("ajouter", "retirer", "deplacer"), pos: place(), de: place(), vers: place() });
  const kinds = [
    () => ({ type: "relief", outil: oneOf("monter", "creuser", "adoucir", "retablir"), ...stroke() }),
    () => ({ type: "relief", outil: "aplanir", hauteur: between(300, 600), ...stroke() }),
    () => ({ type: "zone-plane", hauteur: between(300, 600), bord: between(0, 60), ...zone() }),
    () => ({ type: "foret", outil: oneOf("peindre", "gommer"), ...wood(), ...stroke() }),
    () => ({ type: "foret-zone", ...wood(), ...zone() }),
    () => ({ type: "herbe", outil: oneOf("peindre", "gommer"), ...stroke() }),
    () => ({ type: "vide", ...zone() }),
    () => ({ type: "arbre", hauteur: between(2, 45), ...action() }),
    () => ({ type: "repere", quoi: oneOf("controle", "depart", "arrivee", "stop"), pos: place() }),
    () => ({ type: "objet", modele: oneOf("cone", "portique", "inconnu"), angle: between(-720, 720), ...action() }),
  ];
  return { format: "brix-retouches/1", retouches: some(14, (_, i) => ({ id: `e${i}`, ...oneOf(...kinds)() })) };
}

function run(program, args, env) {
  const options = { encoding: "utf8", timeout: TIMEOUT_MS, env: { ...process.env, ...env } };
  return spawnSync(path.join(PROGRAMS, program), args, options);
}

/** ["built"], ["refused", the error] or ["FAILED", what was seen]. */
function tryStage(seed, folder, game) {
  const random = dice(seed);
  const length = seed % 20 === 0 ? 12_000 : random.oneOf(40, 500, 900, 900, 1200, 1200, 1600, 2500);
  const walk = randomWalk(random, length);
  const [plan, edits, route, out] = ["plan.json", "edits.json", "route", "out"].map((name) => path.join(folder, name));
  fs.mkdirSync(folder);
  fs.writeFileSync(plan, JSON.stringify(randomPlan(random, walk, length)));
  fs.writeFileSync(edits, JSON.stringify(randomEdits(random, walk)));

  for (const command of [
    ["route", "--plan", plan, "--out", route],
    ["stage", game.PAKS, route, out, "--id", "BrixHasard"],
  ]) {
    const { status, signal, stderr } = run("brix", [...command, "--retouches", edits], game);
    const error = /^erreur : .*/m.exec(stderr)?.[0];
    if (status === 1 && error) return ["refused", error];
    if (status !== 0) return ["FAILED", `brix ${command[0]}: ${signal ?? status} ${stderr}`];
  }
  const check = run("standin", ["check", game.PAKS, path.join(out, "brix_s_brixhasard_P.utoc")], game);
  return check.status === 0 ? ["built"] : ["FAILED", check.stdout + check.stderr];
}

const [count = 100, firstSeed = 1] = process.argv.slice(2).map(Number);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "stagewright-stress-"));
const printed = run("standin", ["game", path.join(scratch, "game")]).stdout;
const game = Object.fromEntries([...printed.matchAll(/^(\w+)=(.*)/gm)].map((line) => line.slice(1)));

const totals = { built: 0, refused: 0, FAILED: 0 };
for (let seed = firstSeed; seed < firstSeed + count; seed++) {
  const folder = path.join(scratch, String(seed));
  const [outcome, detail = ""] = tryStage(seed, folder, game);
  console.log(`seed ${seed}: ${outcome} ${detail}`);
  totals[outcome]++;
  if (outcome !== "FAILED") fs.rmSync(folder, { recursive: true });
}
console.log(`${totals.built} built, ${totals.refused} refused, ${totals.FAILED} failed`);
if (totals.FAILED) console.log(`kept in ${scratch}`);
else fs.rmSync(scratch, { recursive: true });
process.exitCode = totals.FAILED ? 1 : 0;
