// The full render in the editor, against the real server. A frame takes seconds without a graphics card, so the draw
// calls are dropped (uploads and shader compilation are not), except for the frames that a test looks at.
import assert from "node:assert/strict";
import test from "node:test";
import { openPage, press, see, show, useStagewright } from "./harness.mjs";

const server = await useStagewright();
const id = await server.createStage("Combe");
const manifest = await server.api(`speciales/${id}/rendu`);
/** Asks for a third of the tiles: the road and the grass need none finer than this. */
const coarseManifest = { ...manifest, feuille: manifest.routeMax, boites: { fin: manifest.boites.fin } };
const ASPHALT_STATION = 150;
const LOADING_MS = 180_000;

function dropDrawCalls() {
  const { prototype } = WebGL2RenderingContext;
  for (const name of ["drawArrays", "drawElements", "drawArraysInstanced", "drawElementsInstanced"]) {
    const draw = prototype[name];
    prototype[name] = function (...args) {
      if (window.drawing) draw.apply(this, args);
    };
  }
}

async function openStage(t, render, tolerate) {
  const page = await openPage(t, server, { size: [1024, 640], render: { detail: "bas", ...render }, tolerate });
  page.setDefaultTimeout(LOADING_MS);
  await page.route(/\/rendu$/, (request) => request.fulfill({ json: coarseManifest }));
  await page.evaluate(dropDrawCalls);
  await page.waitForFunction((stage) => REEL.preview(stage), id);
  return page;
}

/** Waits until everything that the camera asks for has come. */
function loaded(page) {
  return page.waitForFunction(() => RENDU.actif && RENDU.mesure(1) && !RENDU.occupe(), null, { polling: 100 });
}

async function drive(page, station) {
  await press(page, "Capot");
  await page.evaluate((cursor) => GESTES_EDITEUR.setCur(cursor), station);
  await loaded(page);
  return page.evaluate(() => RENDU.mesure(1).rendu);
}

/** The [r, g, b] at the foot of the driver's view, where the road is. Only that pixel is drawn. */
function roadColour(page) {
  return page.evaluate(() => {
    const { renderer, render } = VUE3D.ext();
    const gl = renderer.getContext();
    const [x, y] = [gl.drawingBufferWidth >> 1, 4];
    const pixel = new Uint8Array(4);
    renderer.setScissor(x, y, 1, 1);
    renderer.setScissorTest((window.drawing = true));
    render();
    renderer.setScissorTest((window.drawing = false));
    gl.readPixels(x, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    return [...pixel.slice(0, 3)];
  });
}

function assertAsphalt(colour) {
  const [darkest, brightest] = [Math.min(...colour), Math.max(...colour)];
  assert.ok(darkest > 50 && brightest < 170 && brightest - darkest < 20, `${colour} is not the grey of a sunlit road`);
}

test("with the game, the road lies in the ground and its trees stand on it", async (t) => {
  const page = await openStage(t, { mode: "auto" });
  await show(page, "editeur");
  const stats = await drive(page, ASPHALT_STATION);
  assert.ok(stats.jeu && stats.arbres > 100 && stats.herbe > 100, JSON.stringify(stats));

  const { roadGap, treeGaps } = await page.evaluate(async (stage) => {
    const { route, camera, a0, a1, grid } = VUE3D.ext();
    const { x, y, z } = VUE3D_SCENE.axisPoint(route, 170);
    const { trees } = await RENDU_VEGETATION.arbres(stage, { a0, a1, base: grid.base });
    const distance = ({ X, Z }) => Math.hypot(X - camera.position.x, Z - camera.position.z);
    const nearest = trees.sort((a, b) => distance(a) - distance(b)).slice(0, 20);
    return { roadGap: y - RENDU.hauteur(x, z), treeGaps: nearest.map(({ X, Y, Z }) => Y - RENDU.hauteur(X, Z)) };
  }, id);
  assert.ok(Math.abs(roadGap) < 0.2, `${roadGap}`);
  assert.ok(Math.max(...treeGaps.map(Math.abs)) < 1, `${treeGaps}`);

  await show(page, "parametres");
  await see(page, "Utilisées par la vue 3D");
  await press(page, "Photo IGN");
  await page.getByRole("switch", { name: "Herbe" }).click();
  await show(page, "editeur");
  const plain = await drive(page, ASPHALT_STATION);
  assert.deepEqual([plain.jeu, plain.arbres, plain.herbe], [false, stats.arbres, 0]);
  assert.match(await page.evaluate(() => localStorage.getItem("brix.rendu")), /"mode":"ign".*"herbe":false/);
});

test("without the asphalt layer or the vegetation, the road is not black and plain trees stand by it", async (t) => {
  const page = await openStage(t, { mode: "auto", ombres: false }, /404/);
  await page.route(/asphalte\.jpg$|rendu\/vegetation$/, (request) => request.fulfill({ status: 404 }));
  await show(page, "editeur");
  const stats = await drive(page, ASPHALT_STATION);
  assert.ok(stats.erreur && stats.arbres > 100 && stats.herbe > 100, JSON.stringify(stats));
  assert.equal(await page.evaluate(() => RENDU_MATIERE.U.uJeu.value), 1);
  assertAsphalt(await roadColour(page));
});

test("the render follows the edits, before and after the server has them", async (t) => {
  const page = await openStage(t, { mode: "ign", ombres: false });
  const stage = await server.createStage("Retouchée");
  await page.click(`[data-lib="${stage}"]`);
  await show(page, "editeur");
  await page.locator(".edit-tools").getByText("Végétation").click();
  await page.waitForFunction(() => RETOUCHES_3D.pret && RETOUCHES.canEdit() && RETOUCHES.etat().arbres);
  await page.evaluate(() => VUE3D.goTo(300));
  await loaded(page);

  /** The ground, and the drawn tree if there is one, 60 m to the north of station 300. */
  const look = () =>
    page.evaluate(() => {
      const { x, z } = VUE3D_SCENE.axisPoint(VUE3D.route, 300);
      const { arbres } = RENDU.mesure(1).rendu;
      const forest = RENDU.cur.group.getObjectByName("rendu-foret").children.filter(({ visible }) => visible);
      const feet = forest.flatMap(({ count, instanceMatrix: { array } }) =>
        Array.from({ length: count }, (_, index) => array.slice(16 * index + 12, 16 * index + 15)),
      );
      const foot = feet.find(([X, , Z]) => Math.hypot(X - x, Z - z + 60) < 0.1);
      const [spot, painted] = [RETOUCHES.geo(RETOUCHES.versLocal(x, z - 60)), RENDU_MATIERE.U.uCalqueOn.value];
      return { spot, painted, trees: arbres, ground: RENDU.hauteur(x, z - 60), tree: foot?.[1] };
    });
  const before = await look();
  const holdsTheRelief = async (answer) =>
    /vegetation$/.test(answer.url()) && /"relief":true/.test(await answer.text());
  const reloaded = page.waitForResponse(holdsTheRelief);
  await page.evaluate((spot) => {
    const dab = { type: "relief", outil: "monter", o: spot, pts: [0, 0], rayon: 40, douceur: 0.5, force: 1 };
    for (let count = 0; count < 5; count++) RETOUCHES.ajouter({ ...dab });
    RETOUCHES.ajouter({ type: "arbre", action: "ajouter", pos: spot, hauteur: 18, essence: "pins" });
  }, before.spot);
  const during = await look();
  await reloaded;
  await loaded(page);
  const after = await look();

  assert.deepEqual([before.tree, before.painted, during.trees], [undefined, 1, before.trees + 1]);
  assert.ok(during.ground > before.ground + 2, `${before.ground} to ${during.ground}`);
  for (const { tree, ground } of [during, after]) assert.ok(Math.abs(tree - ground) < 1, `${tree} on ${ground}`);
});

test("twenty visits to the editor leave no geometry and no texture behind", async (t) => {
  const page = await openStage(t, { mode: "auto" });
  const memory = () => page.evaluate(() => ({ ...VUE3D.ext().renderer.info.memory }));
  async function visit(mode, untilShown) {
    await page.evaluate((name) => RENDU.regler("mode", name), mode);
    await show(page, "editeur");
    await untilShown();
    const during = await memory();
    await show(page, "bibliotheque");
    await page.waitForFunction(() => !RENDU.cur);
    return during;
  }
  const waitFor = (condition) => () => page.waitForFunction(condition, null, { polling: 50 });

  // What is kept for the next visit: the plain scene, the noise and the game's layers.
  await visit("simple", () => page.evaluate(() => VUE3D.ext().render()));
  await visit("auto", () => loaded(page));
  const before = await memory();
  // Most visits are cut short, with tiles or plants still on their way.
  const stages = [
    waitFor(() => RENDU.actif),
    waitFor(() => RENDU.actif && RENDU.mesure(1).rendu.recues > 4),
    waitFor(() => RENDU.actif && RENDU.mesure(1).rendu.calcul),
  ];
  let most = 0;
  for (let count = 0; count < 20; count++) {
    most = Math.max(most, (await visit(count % 2 ? "auto" : "ign", stages[count % 3])).textures);
  }
  assert.ok(most > before.textures + 10);
  assert.deepEqual(await memory(), before);
});
