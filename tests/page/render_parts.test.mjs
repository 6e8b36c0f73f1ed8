// The parts of the full render that need no graphics card, run outside a browser against a scripted server.
import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import test from "node:test";
import { setImmediate as settle } from "node:timers/promises";
import vm from "node:vm";
import { ROOT } from "./stagewright.mjs";

const THREE = createRequire(import.meta.url)("three");
const UI = path.join(ROOT, "ui");
const FRAME = { id: "a", a0: 100, a1: 200, base: 10, redessiner() {} };

/** `serve(path)` gives the bytes or the JSON of an answer; a test replaces it. */
const server = { serve: null, asked: [] };

async function answer(apiPath) {
  server.asked.push(apiPath);
  return server.serve(apiPath);
}

function serve(answers) {
  Object.assign(server, { serve: answers, asked: [] });
}

Object.assign(globalThis, {
  window: globalThis,
  THREE,
  createImageBitmap: async () => ({ width: 1, height: 1 }),
  API: {
    get: answer,
    request: (method, apiPath) => answer(apiPath).then((bytes) => ({ arrayBuffer: () => bytes })),
    stagePath: (id, ...segments) => segments.join("/"),
  },
});
const scriptTags = fs
  .readFileSync(path.join(UI, "index.html"), "utf8")
  .matchAll(/"((utiles|dessin|vue3d-scene|rendu-.*)\.js)"/g);
for (const [, name] of scriptTags) vm.runInThisContext(fs.readFileSync(path.join(UI, name), "utf8"), name);
RENDU_MATIERE.init(1);

// Payloads

function bytesOf(...buffers) {
  return Uint8Array.from(Buffer.concat(buffers)).buffer;
}

function floats(...values) {
  return Buffer.from(Float32Array.from(values).buffer);
}

function words(...values) {
  return Buffer.from(Uint32Array.from(values).buffer);
}

function headOf(fields) {
  const effacement = Array(14).fill([100, 150]);
  const head = { cle: "0000000000000001", absents: [], case: 64, cases: [[0, 0, 1]], effacement };
  return { ...head, retouches: { relief: false }, ...fields };
}

/** Trees are [x, y, z, model]. */
function treePayload(trees, fields) {
  const head = Buffer.from(JSON.stringify(headOf({ arbres: trees.length, ...fields })));
  const record = ([x, y, z, model]) => [floats(x, y, z, 20, 1), Buffer.from([0, 64, model, 0]), floats(x, y)];
  return bytesOf(Buffer.from("BXV1"), words(head.length), head, ...trees.flatMap(record));
}

/** One plant at (5, 5, 30). */
function grassPayload(key, claimedCount = 1) {
  const record = [floats(5, 5, 30, 1), Buffer.from([0, 0, 99, 127, 0, 0, 0, 0])];
  return bytesOf(Buffer.from("BXH1"), words(claimedCount, key, 0), ...record);
}

/** A flat tile at 30 m, with an asphalt road 6 m wide along its western edge. */
function tilePayload(side, samples = 35) {
  const plane = (valueAt) => floats(...Array.from({ length: 35 * 35 }, (_, at) => valueAt(at % 35)));
  const planes = [() => 30, (column) => ((column - 1) * side) / 32, () => 0, () => 103, () => 10000];
  const unused = Array(3).fill(() => 0);
  return bytesOf(Buffer.from("BXT1"), words(samples, 1, 1, 0, 0), ...[...planes, ...unused].map(plane), words(0));
}

// The ground

function groundOf(side, levels) {
  const racine = { x0: 0, y0: 0, cote: side, niveaux: levels };
  const meta = { racine, feuille: 16, routeMax: 64, boites: { fin: [0, 0, side, side] }, z: [30, 30] };
  return RENDU_SOL.creer({ ...FRAME, meta });
}

async function walk(ground, camera, passes = 12) {
  for (let pass = 0; pass < passes; pass++) {
    ground.maj(...camera);
    await settle();
  }
  return ground.maj(...camera);
}

test("the ground is refined under the camera, and a bad tile is given up after three tries", async () => {
  serve((tile) => tilePayload(64, tile === "rendu/tuile/2/3/3" ? 34 : 35));
  const ground = groundOf(64, 2);
  assert.ok(Number.isNaN(ground.hauteur(110, 190)));
  assert.equal(await walk(ground, [32, 32, 5000]), 1);
  assert.equal(ground.hauteur(110, 190), 20);

  assert.equal(await walk(ground, [32, 32, 32]), 13, "three quarters in 16 m tiles, and the bad tile's parent");
  assert.equal(server.asked.filter((tile) => tile.endsWith("2/3/3")).length, 3);
  assert.equal(ground.feuille(60, 60).s, 32);
  assert.equal(ground.occupe(), false);
});

test("tiles left behind are forgotten, and come back when the camera does", async () => {
  serve(() => tilePayload(16));
  const ground = groundOf(4096, 8);
  for (const x of [100, 2000, 3900, 100]) {
    await walk(ground, [x, x, 32], 30);
    assert.ok(ground.stats().tuiles <= 700);
    assert.equal(ground.feuille(x, x).s, 16);
  }
  assert.ok(ground.stats().recues > 700);
  assert.equal(ground.groupe.children.length, ground.stats().tuiles);
});

test("relief edits spare the road and its shoulder", async () => {
  serve(() => tilePayload(16));
  const ground = groundOf(16, 0);
  await walk(ground, [0, 0, 100]);
  ground.relief(() => 4);
  assert.deepEqual(
    [0, 4.5, 9.5, 14.5].map((x) => ground.hauteur(FRAME.a0 + x, 195)),
    [20, 20, 22, 24],
  );
});

// The vegetation

test("payloads are decoded into the scene, and bad ones refused", async () => {
  const good = treePayload([[1, 2, 30, 200]]);
  serve(() => good);
  const [tree] = (await RENDU_VEGETATION.arbres("a", FRAME)).trees;
  assert.deepEqual([tree.X, tree.Y, tree.Z, tree.m, tree.cap], [101, 20, 198, 11, Math.PI / 2]);
  const matrix = new THREE.Matrix4();
  RENDU_VEGETATION.matrice(Object.assign(matrix.elements, { set: (values) => (matrix.elements = values) }), 0, tree);
  assert.deepEqual(new THREE.Vector3(1, 2, 3).applyMatrix4(matrix).round().toArray(), [102, 22, 201], "facing east");

  for (const [bytes, message] of [
    [good.slice(0, 7), "vegetation : format"],
    [grassPayload(1), "vegetation : format"],
    [good.slice(0, 20), "vegetation : taille"],
    [good.slice(0, -1), "vegetation : taille"],
  ]) {
    serve(() => bytes);
    await assert.rejects(RENDU_VEGETATION.arbres("a", FRAME), { message });
  }

  serve(() => grassPayload(0xab, 7));
  const { cle, plants } = await RENDU_VEGETATION.herbe("a", 0, 0, FRAME);
  assert.deepEqual([cle, plants.length, plants[0].m, plants[0].ue], ["00000000000000ab", 1, 13, 1]);
});

test("the overlay's trees keep, hide and add trees", async () => {
  // prettier-ignore
  serve(() => treePayload([[10.04, 10, 0, 0], [20, 20, 0, 0]], { absents: [[30, 30]] }));
  const payload = await RENDU_VEGETATION.arbres("a", FRAME);
  const [kept, turnedDown, added] = [
    [10.06, 10],
    [30.1, 29.9],
    [20.05, 20],
  ].map(([x, y]) => ({ X: x + FRAME.a0, Z: FRAME.a1 - y, h: 9 }));
  assert.deepEqual(RENDU_VEGETATION.ecart(payload, [kept, turnedDown, added], FRAME), {
    gardes: [payload.trees[0]],
    ajouts: [added],
  });
});

/** A kit of the game in which every model is one triangle in two sections, without an impostor. */
function gameKit(change = () => {}) {
  const sections = [0, 1].map(() => ({ debut: 0, n: 3, tex: null, feuille: false }));
  const model = (_, number) => ({
    sorte: number < 12 ? "arbre" : "plante",
    boite: [Array(3).fill(0), Array(3).fill(10)],
    lods: [{ lod: 0, off: 0, v: 3, i: 3, sections }],
    imposteur: null,
    fichier: "m.bin",
  });
  const kit = { format: "brix-plantes/1", modeles: Array.from({ length: 26 }, model), textures: [] };
  change(kit);
  return (file) => (file.endsWith(".json") ? kit : new ArrayBuffer(84));
}

test("a kit that is not whole gives way to the home-made plants", async (t) => {
  t.mock.method(RENDU_PLANTES_MAISON, "creer", () => ({ jeu: false }));
  for (const [change, isUsed] of [
    [() => {}, true],
    [(kit) => (kit.format = "brix-plantes/2"), false],
    [(kit) => kit.modeles.pop(), false],
    [(kit) => (kit.modeles[20] = null), false],
    [(kit) => (kit.modeles[3].imposteur = { lod: 0, tex: 0 }), false],
  ]) {
    serve(gameKit(change));
    assert.equal((await RENDU_PLANTES.charger(true)).jeu, isUsed, `${change}`);
  }
});

/** The vegetation of a stage with one tree and one plant at 30 m, on a ground that edits have raised by 4 m. */
async function openVegetation(t) {
  t.mock.timers.enable();
  const stage = { key: 1, grassKey: 1, height: 30, relief: false, grass: () => grassPayload(stage.grassKey) };
  serve((file) => {
    if (file.startsWith("rendu/jeu")) return gameKit()(file);
    if (file.startsWith("rendu/herbe")) return stage.grass();
    const head = { cle: `${stage.key}`.padStart(16, "0"), retouches: { relief: stage.relief } };
    return file === "rendu/arbres" ? bytesOf(words(0)) : treePayload([[5, 5, stage.height, 0]], head);
  });
  RENDU_JEU.st.plantes = true;
  const ground = { ecart: () => 4, version: () => 0 };
  const flora = RENDU_FLORE.creer(
    { ...FRAME, meta: {}, ground, sky: RENDU_CIEL.creer(45) },
    { mode: "auto", herbe: true },
  );
  t.after(flora.defaire);
  flora.charger();
  await settle();

  const camera = new THREE.PerspectiveCamera();
  camera.position.set(FRAME.a0, 22, FRAME.a1);
  async function frames(count, news = {}, pauseMs = 0) {
    for (let frame = 0; frame < count; frame++) {
      flora.maj({ mode: "hood", camera }, { overlayTrees: null, ...news });
      await settle();
      t.mock.timers.tick(pauseMs);
      await settle();
    }
  }
  const meshesOf = (name) => flora.groupe.getObjectByName(name).children.filter(({ visible }) => visible);
  const heights = (name) => meshesOf(name).map(({ instanceMatrix }) => instanceMatrix.array[13]);
  const requests = (name) => server.asked.filter((file) => file.includes(name)).length;
  return { stage, flora, frames, heights, requests };
}

test("plants rise with a relief edit once, whether or not the server has it yet", async (t) => {
  const { stage, frames, heights } = await openVegetation(t);
  await frames(2, { reliefChanged: true });
  assert.deepEqual(heights("rendu-foret"), [24, 24], "both sections of a tree without an impostor");
  assert.deepEqual(heights("rendu-gazon"), [24, 24]);

  Object.assign(stage, { key: 2, grassKey: 2, height: 35, relief: true });
  await frames(5, {}, 1500);
  assert.deepEqual(heights("rendu-foret"), [25, 25]);
  assert.deepEqual(heights("rendu-gazon"), [20, 20]);
});

test("grass of another key is asked for once, and does not put the reload off", async (t) => {
  const { stage, flora, frames, requests } = await openVegetation(t);
  Object.assign(stage, { key: 2, grassKey: 2 });
  await frames(2, {}, 100);
  assert.deepEqual([requests("herbe"), requests("vegetation"), flora.attend(), flora.stats().herbe], [1, 1, false, 0]);
  await frames(3, {}, 100);
  assert.deepEqual([requests("herbe"), requests("vegetation"), flora.stats().herbe], [2, 2, 1]);
});

test("stale grass is asked for again when the key proves unchanged", async (t) => {
  const { stage, flora, frames } = await openVegetation(t);
  stage.grassKey = 2;
  await frames(1);
  stage.grassKey = 1;
  await frames(4, {}, 200);
  assert.equal(flora.stats().herbe, 1);
});

test("an answer to a request of the former key marks nothing", async (t) => {
  const { stage, flora, frames, requests } = await openVegetation(t);
  const lateAnswers = [];
  stage.grass = () => new Promise((resolve) => lateAnswers.push(resolve));
  await frames(1, { reliefChanged: true });
  Object.assign(stage, { key: 2, grass: () => grassPayload(2) });
  await frames(4, {}, 1500);
  lateAnswers[0](grassPayload(1));
  await frames(2, {}, 1000);
  assert.deepEqual([requests("vegetation"), flora.stats().herbe], [2, 1]);
});

test("the species of plain trees follow the mixture of their class", () => {
  const seeds = [...Array(4000).keys()];
  const share = (forestClass, name) =>
    seeds.filter((seed) => RENDU_ARBRES.ESS[RENDU_ARBRES.essence(forestClass, seed)] === name).length / 4000;
  for (const [forestClass, name, expected] of [
    [2, "bouleau", 0.6],
    [6, "meleze", 0.1],
    [0, "feuillu", 0.85],
  ]) {
    assert.ok(Math.abs(share(forestClass, name) - expected) < 0.03, name);
  }
});
