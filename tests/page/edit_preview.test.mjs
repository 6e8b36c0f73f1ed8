// What the page works out from an edit list, read without a browser.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import test from "node:test";
import vm from "node:vm";
import { ROOT } from "./stagewright.mjs";

const read = (name) => fs.readFileSync(path.join(ROOT, name), "utf8");
globalThis.window = globalThis;
for (const name of ["ui/retouches-calcul.js", "ui/retouches-arbres.js"]) vm.runInThisContext(read(name));

const ORIGIN = [45.5, 4.25];
const frame = RETOUCHES_CALCUL.frame(...ORIGIN);

test("the relief is the one that the build makes of the same list", () => {
  // marl-retouche's own tests hold the build to this same file.
  const { retouches, before, after } = JSON.parse(read("marl-retouche/tests/relief_reference.json"));
  const side = before.length;
  const grid = { x0: -24, y0: -24, step: 3, nx: side, ny: side, z: Float32Array.from(before.flat(), (z) => z ?? NaN) };
  RETOUCHES_CALCUL.relief(grid, RETOUCHES_CALCUL.reliefEdits(retouches, frame));
  after.flat().forEach((expected, node) => {
    const z = grid.z[node];
    assert.ok(
      expected === null ? Number.isNaN(z) : Math.abs(z - expected) < 0.001,
      `node ${node}: ${z}, not ${expected}`,
    );
  });
});

test("the trees that the forest edits plant are those that the build plants from the same list", () => {
  // marl-retouche's own tests hold the build to this same file.
  const { retouches, crowns } = JSON.parse(read("marl-retouche/tests/vegetation_reference.json"));
  const planted = retouches.flatMap((record) => {
    const { densite, hauteur } = record;
    if (record.type === "foret-zone") {
      const zone = RETOUCHES_CALCUL.zoneOf(record, frame);
      return RETOUCHES_CALCUL.arbresZone(frame.local(record.o), zone, densite, hauteur);
    }
    return RETOUCHES_CALCUL.arbresPeints(RETOUCHES_CALCUL.strokeOf(record, frame), densite, hauteur);
  });
  assert.equal(planted.length, crowns.length);
  planted.forEach((tree, index) =>
    tree.forEach((value, axis) =>
      assert.ok(Math.abs(value - crowns[index][axis]) < 1e-6, `tree ${index}: ${tree}, not ${crowns[index]}`),
    ),
  );
});

test("edits lower, remove, add and move trees in the order of the list", () => {
  const stand = RETOUCHES_ARBRES.standOf(Float32Array.of(0, 0, 20, 30, 0, 20, 60, 0, 6));
  const at = (x, y = 0) => frame.geo([x, y]);
  const erase = { type: "foret", outil: "gommer", o: ORIGIN, pts: [30, 0, 60, 0], rayon: 10, force: 0.5, douceur: 0 };
  const add = (x) => ({ type: "arbre", action: "ajouter", pos: at(x), hauteur: 9 });
  const remove = (x) => ({ type: "arbre", action: "retirer", pos: at(x) });
  const move = { type: "arbre", action: "deplacer", de: at(31), vers: at(90) };
  const clear = { type: "vide", o: ORIGIN, poly: [-5, -5, 10, -5, 10, 5, -5, 5] };
  const cases = [
    [[erase], "0:20 30:10"],
    [[erase, move], "0:20 90:10"],
    [[remove(2), remove(33)], "30:20 60:6"],
    // Of two trees as near, the build takes the first: the stage's before the one added.
    [[add(0), remove(1)], "30:20 60:6 0:9"],
    [[add(3), clear, add(6)], "30:20 60:6 6:9"],
    [[], "0:20 30:20 60:6"],
  ];
  for (const [records, expected] of cases) {
    // An edit takes a tree within 2.5 m, and a tree lower than 4 m is none, as the server says at present.
    const trees = RETOUCHES_ARBRES.edited(stand, records, frame, { prise_m: 2.5, arbre_min_m: 4 });
    assert.equal(trees.map(({ x, h }) => `${Math.round(x)}:${h}`).join(" "), expected);
  }
});

test("a forest zone has its density, and two zones share their trees where they overlap", () => {
  const zone = (side) =>
    RETOUCHES_CALCUL.arbresZone(
      [0, 0],
      RETOUCHES_CALCUL.poly(RETOUCHES_CALCUL.pairs([0, 0, side, 0, side, side, 0, side])),
      250,
      20,
    );
  const hectare = zone(100);
  assert.ok(Math.abs(hectare.length - 250) < 15);
  assert.ok(hectare.every(([, , height]) => height >= 15 && height < 25));
  assert.deepEqual(
    zone(50),
    hectare.filter(([x, y]) => x < 50 && y < 50),
  );
});
