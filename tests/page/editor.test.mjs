// The editor, driven with the mouse and the keys on a built stage.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import test from "node:test";
import { openPage, press, see, SHORT_PLAN, show, useStagewright } from "./harness.mjs";
import { ROOT } from "./stagewright.mjs";

const BUILD_MS = 240_000;

const server = await useStagewright();
/** The short road with that share of forest; a small one keeps builds and frames quick. */
const wooded = (foret) => ({ ...SHORT_PLAN, monde: { ...SHORT_PLAN.monde, foret } });
const storedEdits = (id) => server.api(`speciales/${id}/retouches`);

/** In a small window: software rendering is slow. */
const openLibrary = (t, options) => openPage(t, server, { size: [1024, 640], ...options });

async function enterEditor(page, id) {
  await page.click(`[data-lib="${id}"]`);
  await show(page, "editeur");
  // On a busy machine a toast may come and go between two looks at the page.
  await page.evaluate(() => {
    window.toasted = "";
    const remember = () => (window.toasted += document.querySelector(".toasts")?.textContent ?? "");
    new MutationObserver(remember).observe(document.body, { childList: true, subtree: true });
  });
}

const wasToasted = (page, text) => page.waitForFunction((wanted) => window.toasted.includes(wanted), text);

async function useTool(page, name) {
  await page.locator(".edit-tools").getByText(name).click();
  await page.waitForFunction(
    () => RETOUCHES_3D.pret && RETOUCHES.canEdit() && RETOUCHES.etat().arbres && RETOUCHES.etat().objets,
  );
}

const whenSaved = (page) => page.waitForFunction(() => !RETOUCHES.etat().save);
const editsInPage = (page) => page.evaluate(() => RETOUCHES.etat().doc.retouches);

/** The local point `left` metres to the left of a station. */
function beside(page, station, left) {
  const offset = ({ x, y, dir }) => [x - left * Math.sin(dir), y + left * Math.cos(dir)];
  return page.evaluate((s) => RETOUCHES_3D.axe(s), station).then(offset);
}

/** Where the window shows a local point, `lift` metres above the ground. */
function pixelOf(page, point, lift = 0) {
  return page.evaluate(
    ([[x, y], above]) => {
      const { T3, camera, host, grid } = VUE3D.ext();
      const [X, Z] = RETOUCHES.versVue(x, y);
      const shown = new T3.Vector3(X, RETOUCHES_3D.altitude(x, y) - grid.base + above, Z).project(camera);
      const { left, top, width, height } = host.getBoundingClientRect();
      return [left + ((1 + shown.x) / 2) * width, top + ((1 - shown.y) / 2) * height];
    },
    [point, lift],
  );
}

async function clickGround(page, ...points) {
  for (const point of points) await page.mouse.click(...(await pixelOf(page, point)));
}

/** Clicks a point once with each of the sub-tools that these keys choose. */
async function dab(page, keys, point) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await clickGround(page, point);
  }
}

async function dragPixels(page, from, to) {
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move(...to, { steps: 2 });
  await page.mouse.up();
}

async function dragGround(page, from, to, lift = 0) {
  await dragPixels(page, await pixelOf(page, from, lift), await pixelOf(page, to));
}

function assertNear(actual, expected, tolerance) {
  const gap = Math.hypot(...[actual].flat().map((value, index) => value - [expected].flat()[index]));
  assert.ok(gap <= tolerance, `${actual} is not within ${tolerance} of ${expected}`);
}

const altitude = (page, point) => page.evaluate(([x, y]) => RETOUCHES_3D.altitude(x, y), point);
const treeAt = (page, [x, y]) => page.evaluate((point) => RETOUCHES_3D.arbreProche(point, 1), { x, y });
const square = ([x, y], half) =>
  [-1, 1, 1, -1].map((side, corner) => [x + side * half, y + (corner < 2 ? -half : half)]);
const cameraPlace = (page) => page.evaluate(() => VUE3D.ext().camera.position.toArray());

async function lookAround(page) {
  const { x, y } = await page.locator("#edview").boundingBox();
  const before = await cameraPlace(page);
  await dragPixels(page, [x + 200, y + 150], [x + 260, y + 160]);
  assert.notDeepEqual(await cameraPlace(page), before);

  await press(page, "Capot");
  await page.keyboard.press("Shift+ArrowRight");
  await see(page, "0,10 km", ".hud");
  const [X, , Z] = await cameraPlace(page);
  assertNear(await page.evaluate((place) => RETOUCHES.versLocal(...place), [X, Z]), await beside(page, 100, 0), 1);
  await page.keyboard.press("3");
  await page.waitForFunction(() => VUE3D.mode === "top");
  await page.evaluate(() => VUE3D.goTo(110));
}

async function shapeTheGround(page) {
  await useTool(page, "Relief");
  const [hill, hillEnd, yard] = [await beside(page, 90, -60), await beside(page, 125, -60), await beside(page, 60, 55)];
  const unedited = await altitude(page, hill);
  await page.locator("#rt-force").fill("1");
  await page.keyboard.press("]");
  await see(page, "19 m", "#edside");
  await dragGround(page, hill, hillEnd);
  const raised = await altitude(page, hill);
  assert.ok(raised > unedited + 0.5);
  const [stroke] = await editsInPage(page);
  assert.deepEqual([stroke.outil, stroke.rayon, stroke.force], ["monter", 19, 1]);
  assertNear(stroke.pts.slice(0, 2), hill, 1);

  await page.keyboard.press("Control+z");
  assert.equal(await altitude(page, hill), unedited);
  await press(page, "Rétablir");
  assert.equal(await altitude(page, hill), raised);

  await page.keyboard.press("z");
  await clickGround(page, ...square(yard, 20), square(yard, 20)[0]);
  assertNear(await altitude(page, yard), (await editsInPage(page))[1].hauteur, 0.05);
  await dab(page, "cadr", hillEnd);
  await see(page, "Le relief a changé sous la route", "#edside");
}

async function plantAndFell(page) {
  await useTool(page, "Végétation");
  const [glade, wood] = [await beside(page, 130, 45), await beside(page, 90, -60)];
  await press(page, "Pins");
  await dragGround(page, wood, await beside(page, 115, -60));
  assert.equal((await editsInPage(page)).at(-1).essence, "pins");
  const painted = await page.evaluate(([x, y]) => RETOUCHES_3D.arbreProche({ x, y }, 12), wood);
  assert.equal(painted.k, 1);

  await dab(page, "x", [painted.x, painted.y]);
  assert.equal(await treeAt(page, [painted.x, painted.y]), null);

  await dab(page, "gen", glade);
  for (const key of "zv") {
    await page.keyboard.press(key);
    await clickGround(page, ...square(glade, 12).slice(1));
    await page.keyboard.press("Enter");
  }

  const [seed, bed] = [await beside(page, 100, 30), await beside(page, 80, 25)];
  await dab(page, "ad", seed); // planted, then put back where it was, which is no edit
  await dragGround(page, seed, bed);
  assert.equal(await treeAt(page, seed), null);
  assert.equal((await treeAt(page, bed)).h, 16);
}

async function dressTheStart(page) {
  await useTool(page, "Objets");
  const markers = () => page.evaluate(() => RETOUCHES_3D.reperes());
  const before = await markers();
  await dragGround(page, await beside(page, before.controle, 0), await beside(page, before.depart + 20, 0), 11);
  await wasToasted(page, "Repères refusés");
  await dragGround(page, await beside(page, before.depart, 0), await beside(page, before.depart + 40, 3), 11);
  const after = await markers();
  assertNear([after.controle, after.depart], [before.controle + 40, before.depart + 40], 2);

  await dab(page, "a", await beside(page, 50, 30));
  await wasToasted(page, "Trop loin de la route");
  await press(page, "Tente");
  const pitch = await beside(page, 50, 15);
  await clickGround(page, pitch);
  await page.keyboard.press("d");
  await page.mouse.move(...(await pixelOf(page, pitch, 0.8)));
  await page.keyboard.press("r");
  const [added, turned] = (await editsInPage(page)).slice(-2);
  assertNear(turned.angle, added.angle + 15, 0.01);

  await dab(page, "x", pitch);
  await see(page, "Retrait : Tente", ".edit.is-on");
  await page.keyboard.press("Delete");
  await press(page, "Déplacement : Tente");
  await page.keyboard.press("h");
  return after.depart;
}

test("the objects that the edits leave are those that the build leaves of the same list", async (t) => {
  // marl-stage's own tests hold the build to this same file, written as the build writes objets.json.
  const reference = JSON.parse(fs.readFileSync(path.join(ROOT, "marl-stage/tests/race/objects_reference.json")));
  const page = await openPage(t, server);
  const left = await page.evaluate(({ origine, base, retouches }) => {
    const frame = RETOUCHES_CALCUL.frame(...origine);
    const objects = RETOUCHES_OBJETS.objets({ base }, retouches, frame, RETOUCHES.regles());
    return objects.map(({ m, x, y, a }) => ({ m, pos: frame.geo([x, y]), a }));
  }, reference);
  const differs = (a, b, tolerance) => Math.abs(a - b) > tolerance;
  const faults = reference.objets.flatMap(({ modele, pos, angle }, index) => {
    const shown = left[index];
    const turn = Math.abs(((((shown?.a - angle) % 360) + 540) % 360) - 180);
    // 7 decimals of a degree are a centimetre; angles are written to a tenth.
    const isOff = !shown || shown.m !== modele || pos.some((value, axis) => differs(value, shown.pos[axis], 2e-7));
    return isOff || turn > 0.05
      ? [`object ${index}: ${JSON.stringify(shown)}, not ${modele} at ${pos}, ${angle}°`]
      : [];
  });
  assert.deepEqual(faults, []);
  assert.equal(left.length, reference.objets.length);
});

test("the markers that the editor shows and refuses are those that the build makes of the same wishes", async (t) => {
  // marl-stage's own tests hold the build to this same file.
  const reference = JSON.parse(fs.readFileSync(path.join(ROOT, "marl-stage/tests/level/markers_reference.json")));
  const page = await openPage(t, server);
  const shown = await page.evaluate(
    (cases) =>
      cases.map(({ longueur_m: length, voulus, defaut }) => {
        const wished = RETOUCHES_OBJETS.reperesVoulus(defaut, voulus);
        return RETOUCHES_OBJETS.tiennent(wished, length, RETOUCHES.regles().reperes) ? wished : defaut;
      }),
    reference.cas,
  );
  const faults = reference.cas.flatMap(({ longueur_m, voulus, reperes }, index) => {
    const isOff = Object.entries(reperes).some(([name, metres]) => !(Math.abs(shown[index][name] - metres) < 1e-6));
    return isOff
      ? [
          `${JSON.stringify(voulus)} on ${longueur_m} m: ${JSON.stringify(shown[index])}, not ${JSON.stringify(reperes)}`,
        ]
      : [];
  });
  assert.deepEqual(faults, []);
});

test("what every tool does is saved, found again after a reload, and built", async (t) => {
  const id = await server.createStage("Retouchée", wooded(0.08));
  await server.buildStage(id);
  const page = await openLibrary(t);
  await enterEditor(page, id);
  await page.waitForFunction(() => RETOUCHES_3D.pret);

  await lookAround(page);
  await shapeTheGround(page);
  await plantAndFell(page);
  const start = await dressTheStart(page);
  await whenSaved(page);
  const edits = await editsInPage(page);

  await page.reload();
  await useTool(page, "Végétation");
  assert.deepEqual(await editsInPage(page), edits);
  assert.equal(await page.locator(".edit").count(), 9);

  await page.keyboard.press("Control+b");
  await page.waitForFunction(() => REEL.st.jobs.length > 3 && !REEL.active(), null, { timeout: BUILD_MS });
  const [build] = await server.api("travaux");
  const report = (await server.waitForJob(build.id)).journal.join("\n");
  const counts = "relief 6, forêt 3, herbe 2, arbres 3, zones vides 1, repères 1, objets 1 (1 masquées)";
  assert.ok(report.includes(`retouches (18) : ${counts}`), report);
  assert.match(report, /1 objets ajoutés, \d+ retirés ; arbres sans effet : 0/);
  assertNear((await server.api(`speciales/${id}/objets`)).reperes.depart, start, 2);
});

/** Keeps back the requests that match, until the result is called. */
async function holdBack(page, pattern) {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  await page.route(pattern, (route) => released.then(() => route.continue()));
  return release;
}

const addTree = (page) =>
  page.evaluate(() => RETOUCHES.ajouter({ type: "arbre", action: "ajouter", pos: RETOUCHES.origine(), hauteur: 9 }));

test("saves follow one another, history keeps the order, and a conflict shows the stored edits", async (t) => {
  const id = await server.createStage("Disputée", wooded(0.08));
  const page = await openLibrary(t, { tolerate: /409/ });
  await enterEditor(page, id);
  await useTool(page, "Végétation");

  const release = await holdBack(page, "**/retouches");
  const trees = [await addTree(page), await addTree(page), await addTree(page)];
  await page.click(`[data-act=rtDelete][data-id=${trees[1].id}]`);
  await page.click(`[data-act=rtHide][data-id=${trees[0].id}]`);
  await press(page, "Annuler");
  await press(page, "Annuler");
  await see(page, "Enregistrement…", "#rtsave");
  release();
  await see(page, "Enregistré (version 2)", "#rtsave");
  const stored = await storedEdits(id);
  assert.deepEqual(stored.retouches, trees);

  await server.api(`speciales/${id}/retouches`, { ...stored, retouches: [trees[2]] });
  await addTree(page);
  await wasToasted(page, "Retouches non enregistrées : retouches modifiées ailleurs (version 3) : relues");
  await see(page, "Enregistré (version 3)", "#rtsave");
  assert.deepEqual(await editsInPage(page), [trees[2]]);
  assert.ok(await page.locator("[data-act=undo]").isDisabled());
});

test("edits wait for the stage's own road, and a new road brings its own trees", async (t) => {
  const id = await server.createStage("Refaite", wooded(0.08));
  const page = await openLibrary(t, { tolerate: /500/ });
  const preview = `**/${id}/apercu`;
  await page.route(preview, (route) => route.fulfill({ status: 500, json: { erreur: "aperçu cassé" } }));
  await page.reload();
  await enterEditor(page, id);
  await see(page, "aperçu cassé", "#edrail");
  await page.waitForFunction(() => VUE3D.built && RETOUCHES.etat().doc);
  assert.equal(await addTree(page), undefined);
  assert.equal(await page.evaluate(() => RETOUCHES_3D.pret), false);

  await page.unroute(preview);
  await page.evaluate((stage) => REEL.reroute(stage), id);
  await useTool(page, "Végétation");
  assert.ok(await addTree(page));

  const treeCount = await page.evaluate(() => RETOUCHES.etat().arbres.length);
  await page.evaluate((args) => REEL.replan(...args), [id, wooded(0)]);
  await page.waitForFunction((before) => RETOUCHES_3D.pret && RETOUCHES.etat().arbres?.length < before, treeCount);
});

test("adding an object has a hint of its own, and a refusal said twice shows once", async (t) => {
  const id = await server.createStage("Habillée", wooded(0));
  const page = await openLibrary(t);
  await enterEditor(page, id);
  await useTool(page, "Objets");
  await see(page, "Attrape un repère par sa boule, ou clique un objet.", "#edhint");
  await page.keyboard.press("a");
  await see(page, "Choisis un modèle, puis clique au bord de la route.", "#edhint");

  const far = await beside(page, 50, 30);
  await clickGround(page, far, far);
  await wasToasted(page, "Trop loin de la route");
  assert.equal(await page.locator(".toast", { hasText: "Trop loin de la route" }).count(), 1);
});

test("a road too short to be timed is told before the build, where it is drawn and in the editor", async (t) => {
  const { route_min_m: shortest, chronometre_m: timed } = (await server.api("etat")).construction.chrono;
  const short = {
    points: [
      [45, 4],
      [45, 4.006],
    ],
    troncons: [{ mode: "dessin" }],
    monde: SHORT_PLAN.monde,
  };
  const id = await server.createStage("Trop courte", short);
  const page = await openPage(t, server, { screen: "carte" });
  const warning = (metres) =>
    `Route trop courte : ${metres} m, ${Math.ceil(shortest)} m au moins pour ${timed} m chronométrés`;

  await press(page, "Monde inventé");
  const { x, y, width, height } = await page.locator("#nwmap").boundingBox();
  await page.evaluate(() => (ECRAN_NOUVELLE.nw().framed = true));
  await page.mouse.click(x + width / 2 - 20, y + height / 2);
  await page.mouse.click(x + width / 2 + 20, y + height / 2);
  await page.waitForFunction(() => ECRAN_NOUVELLE.canSave());
  const drawn = await page.evaluate(() => ECRAN_NOUVELLE.nw().trace.longueur);
  assert.ok(drawn < shortest, `${drawn} m`);
  await see(page, warning(drawn), ".ready");

  await show(page, "bibliotheque");
  await enterEditor(page, id);
  const { length } = await server.api(`speciales/${id}/apercu`);
  await see(page, warning(length), "#edready");
  await see(page, "Avant de construire", "#edready");
});
