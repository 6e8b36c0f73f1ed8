// What the build screen shows of the jobs that the server runs, whatever the page has forgotten.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import test, { after } from "node:test";
import { SHORT_PLAN, openPage, press, see, show, useStagewright } from "./harness.mjs";

// A build announces its third step and then waits, so that it runs for as long as a test needs.
const scripts = fs.mkdtempSync(path.join(os.tmpdir(), "stagewright-hold-"));
const holdBuild = path.join(scripts, "hold-build.sh");
fs.writeFileSync(holdBuild, "printf 'étape 3/8 arbres (0 s)\\n'\nexec sleep 600\n");
after(() => fs.rmSync(scripts, { recursive: true, force: true }));

const server = await useStagewright({ env: { BRIX_JOB_WRAP: `/bin/sh ${holdBuild}` } });

/** The page once it has read the server again. */
async function reloaded(page) {
  await page.reload();
  await page.waitForFunction(() => REEL.st.loaded && REEL.st.jeu && REEL.st.etat);
  return page;
}

async function seeRunningBuild(page, name) {
  await see(page, name, "h1");
  await see(page, "Construction en cours", ".job-state");
  await see(page, "Étape 3 sur 8 : Arbres et herbe", ".job-state");
  assert.equal(await page.getAttribute(".job-state .bar", "aria-valuenow"), "41");
  assert.equal(await page.getByRole("button", { name: "Arrêter", exact: true }).count(), 1);
}

test("a reload or a second tab of the build screen shows the build that runs", async (t) => {
  const first = await server.createStage("Première");
  const second = await server.createStage("Seconde");
  const page = await openPage(t, server);
  assert.equal(await page.evaluate(() => ECRANS.STAGES[0].id), first);

  await page.click(`[data-lib="${second}"]`);
  await press(page, "Construire");
  await seeRunningBuild(page, "Seconde");
  const [build] = await server.api("travaux");
  t.after(() => server.api(`travaux/${build.id}/arreter`, {}));

  for (const [how, open] of [
    ["a reload", () => reloaded(page)],
    ["a second tab", () => openPage(t, server, { screen: "construction" })],
  ]) {
    await t.test(how, async () => seeRunningBuild(await open(), "Seconde"));
  }

  for (const [how, pick] of [
    ["a click on its card", () => page.click(`[data-lib="${first}"]`)],
    ["a search", () => page.fill("#libq", "premi")],
  ]) {
    await t.test(`the first stage picked by ${how} after a reload`, async () => {
      await show(await reloaded(page), "bibliotheque");
      await pick();
      await show(page, "construction");
      await see(page, "Première", "h1");
      await see(page, "Route « Première »", ".job-state");
    });
  }
});

test("a build that the game would time too short is refused at once, with the figures of the build", async (t) => {
  // About 470 m on an invented world.
  const plan = { points: [SHORT_PLAN.points[0], [45, 4.006]], troncons: [{ mode: "dessin" }], monde: SHORT_PLAN.monde };
  const id = await server.createStage("Trop courte", plan);
  const jobs = (await server.api("travaux")).length;
  const page = await openPage(t, server, { tolerate: /409/ });
  await page.click(`[data-lib="${id}"]`);
  await press(page, "Construire");
  await see(page, /^Impossible : route trop courte : \d+ m chronométrés, 500 au moins$/, ".toast");
  assert.equal((await server.api("travaux")).length, jobs);
});

test("a picked stage taken out of the library leaves the build screen on the build that runs", async (t) => {
  const first = await server.createStage("Aube");
  const building = await server.createStage("Zénith");
  const gone = await server.createStage("Vallée");
  const page = await openPage(t, server);
  assert.equal(await page.evaluate(() => ECRANS.STAGES[0].id), first);

  await page.click(`[data-lib="${building}"]`);
  await press(page, "Construire");
  await seeRunningBuild(page, "Zénith");
  const build = (await server.api("travaux")).find((job) => job.speciale === building && job.etat === "en-cours");
  t.after(() => server.api(`travaux/${build.id}/arreter`, {}));

  await show(page, "bibliotheque");
  await page.click(`[data-lib="${gone}"]`);
  fs.rmSync(path.join(server.library, gone), { recursive: true });
  await page.evaluate(() => REEL.reload());
  await show(page, "construction");
  await seeRunningBuild(page, "Zénith");
});
