// From an empty library to a stage in the game, with markup wherever a text comes from outside.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import test from "node:test";
import { drawOnWorld, openPage, press, see, show, useStagewright } from "./harness.mjs";
import { wikidataRow } from "./services.mjs";

const MARKUP = "<img src=x onerror=alert(1)>";
const QUOTES = `"><b x='&amp;`;

const server = await useStagewright();

/** The text shows as it is, so it was escaped once, and it has made no element. */
async function seeAsText(page, text, selector) {
  await see(page, text, selector);
  assert.equal(await page.locator('img[src="x"], b[x]').count(), 0);
}

test("a stage is drawn, built, installed, renamed and uninstalled", async (t) => {
  const page = await openPage(t, server);
  await see(page, "Ta première spéciale");
  await page.getByRole("link", { name: "Sur la carte" }).click();
  await page.fill("#nwname", MARKUP);
  await page.fill("#nwev", QUOTES);
  await drawOnWorld(page);
  await seeAsText(page, MARKUP, "h1");
  await seeAsText(page, QUOTES, ".head");

  await press(page, "Tirer la route");
  await seeAsText(page, `Route de ${MARKUP} lancée`, ".toasts");
  await press(page, "Construire");
  await seeAsText(page, `Construction « ${MARKUP} »`, ".work-rail");
  await page.waitForFunction(() => REEL.st.jobs[0].type === "construction" && !REEL.active(), null, {
    timeout: 240_000,
  });
  await seeAsText(page, `${MARKUP} est construite`, ".job-state");
  await see(page, "étape 8/8", "#log");

  await page.getByRole("link", { name: "Jeu", exact: true }).click();
  await see(page, "1 spéciale à installer");
  await press(page, "Installer dans le jeu");
  await see(page, "Prêt à rouler");
  await seeAsText(page, MARKUP, ".table");
  await seeAsText(page, MARKUP, "#gameside");
  assert.equal(fs.readdirSync(server.mods).filter((name) => name.endsWith(".utoc")).length, 2);

  await page.keyboard.press("Control+k");
  await seeAsText(page, MARKUP, ".palette");
  await page.keyboard.press("Escape");
  await show(page, "bibliotheque");
  await seeAsText(page, MARKUP, ".card");
  await seeAsText(page, QUOTES, "#libside");
  await page.fill("#libname", ` ${QUOTES} `);
  await page.keyboard.press("Enter");
  await seeAsText(page, QUOTES, ".card");
  assert.equal(await page.inputValue("#libname"), QUOTES);
  await seeAsText(page, `Monde inventé · ${MARKUP}`, "#libside");
  await show(page, "editeur");
  await seeAsText(page, QUOTES, "h1");
  await seeAsText(page, MARKUP, ".head-sub");
  await show(page, "carte");
  await seeAsText(page, QUOTES, "#nwrail");

  const foreignMod = `${MARKUP}.pak`;
  fs.writeFileSync(path.join(server.mods, foreignMod), "");
  await show(page, "lanceur");
  await press(page, "Désinstaller mes spéciales");
  await see(page, "6 fichiers retirés de ~mods");
  await seeAsText(page, MARKUP, ".table");
  assert.deepEqual(fs.readdirSync(server.mods), [foreignMod]);
});

test("a stage turns to building when its build starts, and the build can be stopped", async (t) => {
  const id = await server.createStage("À arrêter");
  const page = await openPage(t, server);
  await page.click(`[data-lib="${id}"]`);
  await page.waitForFunction(() => REEL.st.jobs.length);
  const statusAtStart = await page.evaluate(async (stage) => {
    await ACTIONS.run("build");
    return ECRANS.stage(stage).status;
  }, id);
  assert.equal(statusAtStart, "building");
  await press(page, "Arrêter");
  await see(page, "Arrêtée à ta demande");
});

test("what web services, files and errors say shows as text", async (t) => {
  const place = { properties: { label: MARKUP }, geometry: { coordinates: [4, 45] } };
  const answers = {
    search: { features: [place, place] },
    sparql: { results: { bindings: [wikidataRow(1, MARKUP, { placeLabel: QUOTES })] } },
    "api.php": { parse: { wikitext: "==Itinerary==\n|-\n| SS1 || A &amp; <b x || 5 km" } },
  };
  const page = await openPage(t, server, { screen: "epreuves", answers, tolerate: /500/ });
  await page.click("[data-act=epEvent]");
  await seeAsText(page, MARKUP, "h1");
  await seeAsText(page, QUOTES, "#epevent");
  await page.click("tr[data-act=epStage]");
  await seeAsText(page, "A &amp; <b x", "#epside");

  await show(page, "import");
  await page.setInputFiles("#impfile", { name: `${MARKUP}.gpx`, mimeType: "text/xml", buffer: Buffer.from("") });
  await seeAsText(page, MARKUP, "#imprail");

  await show(page, "carte");
  await page.fill("#nwq", QUOTES);
  await page.keyboard.press("Enter");
  await seeAsText(page, MARKUP, ".popover");
  await press(page, MARKUP);
  await page.route("**/api/trace", (route) => route.fulfill({ status: 500, json: { code: "reseau", args: [MARKUP] } }));
  await page.click("#nwmap");
  await page.click("#nwmap", { position: { x: 100, y: 100 } });
  await seeAsText(page, `réseau : ${MARKUP}`, "#nwside");
});

test("what a job or a hand-written stage file says shows as text", async (t) => {
  const id = await server.createStage("Faite à la main");
  const file = path.join(server.library, id, "speciale.json");
  const meta = JSON.parse(fs.readFileSync(file, "utf8"));
  meta.plan.monde.graine = MARKUP;
  fs.writeFileSync(file, JSON.stringify(meta));
  // The server refuses to draw such a plan.
  const page = await openPage(t, server, { tolerate: /status of 4\d\d/ });
  await page.click(`[data-lib="${id}"]`);
  await press(page, "Modifier le tracé");
  await seeAsText(page, `Tirage ${MARKUP}`, "#nwside");

  const job = { id: 99, type: "route", speciale: QUOTES, titre: MARKUP, etat: "en-cours", cree: 1, lignes: 1 };
  Object.assign(job, { etape: { n: 1, de: 2, nom: QUOTES }, journal: [`erreur ${MARKUP}`] });
  await page.route("**/api/travaux", (route) => route.fulfill({ json: [job] }));
  await page.route("**/api/travaux/*", (route) => route.fulfill({ json: job }));
  await show(page, "construction");
  await seeAsText(page, MARKUP, "#log");
  await seeAsText(page, `Étape 1 sur 2 : ${QUOTES}`, ".job-state");
  await seeAsText(page, QUOTES, "#jobside");
  assert.equal(await page.getAttribute(".activity", "data-tip"), MARKUP);
  job.etat = "echec";
  await seeAsText(page, `erreur ${MARKUP}`, ".job-state");
});
