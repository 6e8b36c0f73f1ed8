// Drawing a road with the mouse, on an invented world and on the map.
import assert from "node:assert/strict";
import test from "node:test";
import { drawOnWorld, openPage, press, see, show, useStagewright, waitForDrawing } from "./harness.mjs";

const server = await useStagewright({ game: false });

const planOf = (page) => page.evaluate(() => PLAN.json(ECRAN_NOUVELLE.nw()));

async function drag(page, selector, [dx, dy]) {
  const { x, y, width, height } = await page.locator(selector).boundingBox();
  const [startX, startY] = [x + width / 2, y + height / 2];
  await page.mouse.move(startX, startY);
  await page.mouse.down();
  await page.mouse.move(startX + dx, startY + dy, { steps: 4 });
  await page.mouse.up();
}

async function findPlace(page, label) {
  await page.fill("#nwq", "combe");
  await page.keyboard.press("Enter");
  await press(page, label);
}

test("a road drawn on a world is shaped, stored, and opened again as it was left", async (t) => {
  const page = await openPage(t, server, { screen: "carte" });
  await drawOnWorld(page);
  await page.locator(".slippy image").waitFor();

  const drawn = await planOf(page);
  await drag(page, '[data-pin="1"]', [0, -30]);
  assert.ok((await planOf(page)).points[1][0] > drawn.points[1][0]);
  await page.keyboard.press("Control+z");
  assert.deepEqual(await planOf(page), drawn);

  await press(page, "Effacer");
  assert.deepEqual(await planOf(page), { ...drawn, points: [], troncons: [], monde: null });
  await page.keyboard.press("Control+z");
  assert.deepEqual(await planOf(page), drawn);

  await page.getByRole("button", { name: "Tronçon 2" }).click();
  await press(page, "Gravier fin");
  await page.locator("#nwWidth").fill("8");
  await waitForDrawing(page);
  await page.dblclick("#nwprof");
  await drag(page, ".c-handle", [0, -2000]);
  await see(page, "+30,0 m", "#nwpane");
  await page.locator("#nwDz").fill("2");

  await page.fill("#nwname", "Les Trois Bosses");
  await see(page, "Les Trois Bosses", "h1");
  await waitForDrawing(page);
  const shaped = await planOf(page);
  assert.deepEqual(shaped.troncons[1], { mode: "dessin", largeur: 8, revetement: "fine_gravel" });
  assert.equal(shaped.profil[0].dz, 2);

  await press(page, "Tirer la route");
  await see(page, "Terminé", ".job-state");
  await page.keyboard.press("Alt+1");
  await see(page, "Monde inventé", ".card");
  await press(page, "Modifier le tracé");
  await waitForDrawing(page);
  assert.deepEqual(await planOf(page), shaped);

  await page.getByRole("button", { name: "Retirer ce point" }).last().click();
  const replanned = page.waitForResponse((response) => response.url().endsWith("/speciales/les-trois-bosses/plan"));
  await press(page, "Mettre à jour la route");
  await see(page, "Route de Les Trois Bosses relancée");
  assert.equal((await server.api("speciales/les-trois-bosses")).meta.plan.points.length, 2);
  // The pages of the next tests ask for this stage's preview, which the running route would refuse.
  await server.waitForJob((await (await replanned).json()).travail);
});

test("a road between two clicks on the map follows the roads and takes their name", async (t) => {
  const page = await openPage(t, server, { screen: "carte" });
  await findPlace(page, "Valcombe");
  await page.click("#nwmap");
  await findPlace(page, "Le Lavoir");
  await page.click("#nwmap");
  await see(page, /Tracé de 1,\d\d km sur les routes OSM/);
  await see(page, "Savoie", ".head");
  assert.ok(await page.locator(".slippy-tiles .is-loaded").count());

  await press(page, "Tirer la route");
  await see(page, "Terminé", ".job-state");
  const { meta } = await server.api("speciales/route-de-la-combe");
  assert.equal(meta.lieu, "Savoie");
  assert.equal(meta.epreuve, undefined);
});

test("a plan that the server refuses says why and cannot be stored", async (t) => {
  const page = await openPage(t, server, { screen: "carte", answers: { search: 500 }, tolerate: /422|500/ });
  await page.fill("#nwq", "combe");
  await page.keyboard.press("Enter");
  await see(page, "Recherche de lieu impossible");

  await page.click("#nwmap");
  await page.click("#nwmap", { position: { x: 400, y: 200 } });
  await see(page, "A et B à plus de 40 km l’un de l’autre");
  assert.ok(await page.getByRole("button", { name: "Tirer la route" }).isDisabled());
});

test("the plan keeps its intervals in step with its points", async (t) => {
  const page = await openPage(t, server);
  const results = await page.evaluate(() => {
    const { ops } = PLAN;
    function planThrough(points) {
      const plan = ECRAN_NOUVELLE.S0();
      points.forEach((point) => ops.append(plan, point));
      plan.secs.forEach((section, index) => (section.largeur = 3 + index));
      return plan;
    }
    function widthsAfter(change, origin = 45) {
      const plan = planThrough([0, 1, 2].map((step) => [origin + step / 100, 4]));
      change(plan);
      return plan.secs.map(({ largeur }) => largeur);
    }
    const full = planThrough(Array.from({ length: 500 }, () => [45, 4]));
    return {
      removeFirst: widthsAfter((plan) => ops.remove(plan, 0)),
      removeMiddle: widthsAfter((plan) => ops.remove(plan, 1)),
      removeLast: widthsAfter((plan) => ops.remove(plan, 2)),
      insertNearSecond: widthsAfter((plan) => ops.insertBest(plan, [45.015, 4.001])),
      worldAroundIt: widthsAfter((plan) => ops.setWorld(plan, PLAN.DEF_WORLD())),
      worldFarAway: widthsAfter((plan) => ops.setWorld(plan, PLAN.DEF_WORLD()), 48.8),
      whenFull: [ops.append(full, [45, 4]), ops.insert(full, 0, [45, 4]), full.hist.length],
      reach: [PLAN.reach({ dz: 3 }), PLAN.reach({ dz: 0 })],
    };
  });
  assert.deepEqual(results, {
    removeFirst: [4],
    removeMiddle: [3],
    removeLast: [3],
    insertNearSecond: [3, 4, 4],
    worldAroundIt: [3, 4],
    worldFarAway: [],
    whenFull: [false, -1, 200],
    reach: [46.875, 20],
  });
});

test("the readiness list gives no radius to a straight road, and the tightest bend once it turns", async (t) => {
  const page = await openPage(t, server, { screen: "carte" });
  await page.evaluate(() => (Math.random = () => 0.5));
  await press(page, "Monde inventé");
  const { x, y, width, height } = await page.locator("#nwmap").boundingBox();
  await page.evaluate(() => (ECRAN_NOUVELLE.nw().framed = true));
  const click = (dx, dy) => page.mouse.click(x + width / 2 + dx, y + height / 2 + dy);

  await click(-65, 0);
  await click(65, 0);
  await waitForDrawing(page);
  // A line has no curvature: the server gives the radius of the least curvature that it counts.
  assert.equal(await page.evaluate(() => ECRAN_NOUVELLE.nw().trace.rayon_mini), 1e9);
  await see(page, "Départ posé");
  assert.equal(await page.getByText("Virage le plus serré").count(), 0);
  const figure = (label) => page.locator("#nwside .stat", { hasText: label }).innerText();
  assert.match(await figure("Rayon mini"), /—/);

  await click(65, -60);
  await waitForDrawing(page);
  await see(page, /Virage le plus serré : [\d\s,]+ m de rayon/);
  const radius = await page.evaluate(() => UTILES.n(ECRAN_NOUVELLE.nw().trace.rayon_mini, 1));
  assert.match(await figure("Rayon mini"), new RegExp(radius));
});

test("in the smallest window the new-stage screen keeps its words whole and its road in view", async (t) => {
  const page = await openPage(t, server, { screen: "carte" });
  await drawOnWorld(page);
  // The road as the first drawing frames it: across the whole map.
  await page.evaluate(() => CARTE.fit(ECRAN_NOUVELLE.nw().trace.pts));
  await page.setViewportSize({ width: 1024, height: 640 });
  await page.waitForFunction(() => document.querySelector("#nwmap").clientWidth < 600);
  const outside = await page.evaluate(async () => {
    // The map hears of its new size before the next frame.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const map = document.querySelector("#nwmap").getBoundingClientRect();
    return [...document.querySelectorAll("#nwmap .m-pin circle")]
      .map((pin) => pin.getBoundingClientRect())
      .filter(({ x, y }) => x < map.left || x > map.right || y < map.top || y > map.bottom).length;
  });
  assert.equal(outside, 0);

  const cut = () =>
    page.evaluate(() =>
      [...document.querySelectorAll(".dock-head .chip, .work-side .seg button")]
        .filter((element) => element.scrollWidth > element.clientWidth || element.clientHeight > 32)
        .map((element) => element.textContent.trim()),
    );
  await waitForDrawing(page);
  assert.deepEqual(await cut(), []);
  await press(page, "Lieu réel");
  assert.deepEqual(await cut(), []);
  assert.ok((await page.locator("#nwq").boundingBox()).width >= 120);
});

test("start and finish swap from the key S and from the palette, and the swap can be undone", async (t) => {
  const page = await openPage(t, server, { screen: "carte" });
  await drawOnWorld(page);
  const before = await page.evaluate(() => {
    const nw = ECRAN_NOUVELLE.nw();
    nw.secs[0].largeur = 4;
    nw.prof.push({ s: 100, dz: 2, portee: 60 });
    return { ...PLAN.json(nw), longueur: nw.trace.longueur };
  });
  await page.keyboard.press("s");
  await waitForDrawing(page);
  const swapped = await planOf(page);
  assert.deepEqual(swapped.points, before.points.toReversed());
  assert.deepEqual(swapped.troncons, before.troncons.toReversed());
  assert.deepEqual(swapped.profil, [{ s: Math.round(before.longueur - 100), dz: 2, portee: 60 }]);

  await page.keyboard.press("Control+k");
  await page.keyboard.type("Inverser");
  await page.keyboard.press("Enter");
  await waitForDrawing(page);
  assert.deepEqual((await planOf(page)).points, before.points);
  await page.keyboard.press("Control+z");
  assert.deepEqual((await planOf(page)).points, swapped.points);
});

test("a new stage starts a new drawing, from wherever it is asked for, after the plan of a stored one", async (t) => {
  const id = await server.createStage("Déjà tracée");
  const page = await openPage(t, server);
  const ways = {
    "the library's button": () => page.locator(".head").getByRole("link", { name: "Nouvelle spéciale" }).click(),
    "the rail": () => page.locator(".nav").getByRole("link", { name: "Nouvelle" }).click(),
    "the key N": () => page.keyboard.press("n"),
    async "the palette"() {
      await page.keyboard.press("Control+k");
      await page.keyboard.type("Nouvelle spéciale");
      await page.keyboard.press("Enter");
    },
  };
  for (const [way, ask] of Object.entries(ways)) {
    await show(page, "bibliotheque");
    await page.click(`[data-lib="${id}"]`);
    await press(page, "Modifier le tracé");
    await see(page, "Déjà tracée", ".head h1");
    await show(page, "bibliotheque");
    await ask();
    await page.waitForFunction(() => location.hash === "#carte");
    const head = await page.locator(".head").innerText();
    assert.match(head, /Nouvelle spéciale/i, way);
    assert.doesNotMatch(head, /Déjà tracée/, way);
    assert.equal(await page.evaluate(() => ECRAN_NOUVELLE.nw().pts.length), 0, way);
  }

  // A drawing of a new stage is still there when the user comes back to it.
  await drawOnWorld(page);
  await show(page, "bibliotheque");
  await page.keyboard.press("n");
  await waitForDrawing(page);
  assert.equal(await page.evaluate(() => ECRAN_NOUVELLE.nw().pts.length), 3);
});

test("leaving the page asks first while a drawing that is not yet a stage has points", async (t) => {
  const page = await openPage(t, server, { screen: "carte", tolerate: /^dialog: / });
  const asked = [];
  page.on("dialog", (dialog) => asked.push(dialog.type())); // the harness says no: the page stays
  await drawOnWorld(page);
  await page.fill("#nwname", "Pas encore gardée");
  await page.evaluate(() => location.reload());
  await page.waitForFunction(() => document.readyState === "complete");
  assert.deepEqual(asked, ["beforeunload"]);
  assert.equal(await page.evaluate(() => ECRAN_NOUVELLE.nw().pts.length), 3);
  await see(page, "Pas encore gardée", ".head h1");
  if (process.env.SHOTS) await page.screenshot({ path: `${process.env.SHOTS}/drawing-kept.png` });

  // Once it is a stage, what it was drawn from is in the library.
  await press(page, "Tirer la route");
  await see(page, "Terminé", ".job-state");
  await page.reload();
  await page.waitForFunction(() => REEL.st.loaded);
  assert.deepEqual(asked, ["beforeunload"]);
});

test("the profile says the grade that the road was brought to, as the route's journal does", async (t) => {
  // 220 m drawn straight up the side of a high hill, whose ends alone ask more than the usual grade.
  const plan = {
    points: [
      [45, 4],
      [45.002, 4],
    ],
    troncons: [{ mode: "dessin" }],
    monde: { graine: 7, hauteur: 600, taille: 1000, relief: 0.5, foret: 0.35 },
  };
  const { id, travail } = await server.api("speciales", { nom: "Raidillon", plan });
  const { journal } = await server.waitForJob(travail);
  const [, ground, kept] = journal
    .map((line) => /sol .* : (\d+) % au plus, ramenée à (\d+) %/.exec(line))
    .find(Boolean);
  assert.notEqual(kept, "15");

  const page = await openPage(t, server, { screen: "bibliotheque" });
  await page.click(`[data-lib="${id}"]`);
  await press(page, "Modifier le tracé");
  await waitForDrawing(page);
  await see(page, `sol jusqu’à ${ground} %, route ramenée à ${kept} %`, ".dock");
});
