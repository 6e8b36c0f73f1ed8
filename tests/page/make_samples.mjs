// Writes ui/donnees.js: the page's two sample routes, laid by Stagewright itself over invented ground.
// Run `node tests/page/make_samples.mjs` after a build, when the form of a route preview has changed.
import fs from "node:fs";
import path from "node:path";
import { ROOT, startStagewright } from "./stagewright.mjs";

const HEADER = `// Two sample routes, in the form of a route preview. Their roads and their ground are invented.
// Written by tests/page/make_samples.mjs: do not edit.
"use strict";
`;

/** A point given in metres east and north of `origin`. */
function offset([lat, lon], [east, north]) {
  return [lat + north / 111_319.49, lon + east / (111_319.49 * Math.cos((lat * Math.PI) / 180))];
}

/** Along the stand-in valley's road, over its bridge and past a junction, then up hairpins of its own. */
function montvernier() {
  const valleyCentre = [44.9, 5.8];
  // prettier-ignore
  const points = [
    [-1000, -135], [-400, 130], [420, 260],
    [560, 300], [600, 308], [612, 322], [598, 334], [560, 334], [330, 330],
    [120, 340], [80, 342], [67, 355], [80, 369], [120, 376], [330, 440],
    [480, 462], [520, 468], [532, 482], [518, 494], [480, 494], [250, 520], [-20, 600],
  ];
  const troncons = points.slice(1).map((_, index) => {
    if (index < 2) return { mode: "route" };
    return { mode: "dessin", largeur: 4.5, revetement: index < 13 ? "gravel" : "asphalt" };
  });
  return { points: points.map((point) => offset(valleyCentre, point)), troncons };
}

function auberive() {
  // prettier-ignore
  const points = [[0, 0], [260, 90], [420, 330], [700, 380], [880, 180], [1150, 260]];
  return {
    points: points.map((point) => offset([45, 4], point)),
    troncons: points.slice(1).map(() => ({ mode: "dessin", revetement: "gravel" })),
    monde: { graine: 52, hauteur: 70, taille: 1400, relief: 0.3, foret: 0.6 },
  };
}

async function previewOf(server, roadName, plan) {
  return server.api(`speciales/${await server.createStage(roadName, plan)}/apercu`);
}

const server = await startStagewright({ game: false });
try {
  const complete = await previewOf(server, "Route de la Combe", montvernier());
  const { terrain, trees, ntrees, ...flat } = await previewOf(server, "Chemin du Val", auberive());
  const samples = {
    montvernier: { ...complete, credits: [], label: "Montvernier", region: "Savoie" },
    auberive: { ...flat, label: "Auberive", region: "Haute-Marne" },
  };
  const entries = Object.entries(samples).map(([id, route]) => `  ${id}: ${JSON.stringify(route)},\n`);
  fs.writeFileSync(path.join(ROOT, "ui/donnees.js"), `${HEADER}\nwindow.DONNEES = {\n${entries.join("")}};\n`);
} finally {
  await server.stop();
}
