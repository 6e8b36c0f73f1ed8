// The page's live copy of the library, the jobs and the previews.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import test from "node:test";
import { SHORT_PLAN, openPage, see, show, useStagewright } from "./harness.mjs";

const server = await useStagewright({ game: false });

/** Lets a test decide what the job list holds; `jobs` may be changed at any time. */
async function fakeJobs(page, jobs) {
  await page.route("**/api/travaux", (route) => route.fulfill({ json: jobs }));
  await page.route("**/api/travaux/*", (route) => route.fulfill({ json: jobs[0] }));
}

test("a stage that bears the id of a sample is shown with its own route", async (t) => {
  assert.equal(await server.createStage("Montvernier"), "montvernier");
  const { length } = await server.api("speciales/montvernier/apercu");
  const page = await openPage(t, server);
  await page.waitForFunction((metres) => ECRANS.RC().length === metres, length);
  await see(page, `${(length / 1000).toFixed(2).replace(".", ",")} km`, ".card");
  assert.ok((await page.evaluate(() => ECRAN_IMPORT.route.length)) > 2000);
});

test("a job that starts and ends between two polls renews the library and the preview", async (t) => {
  const id = await server.createStage("Entre deux");
  const page = await openPage(t, server);
  await page.waitForFunction((stage) => REEL.preview(stage) && REEL.st.jobs.length, id);
  const { length } = await server.api(`speciales/${id}/apercu`);

  await fakeJobs(page, await server.api("travaux"));
  const longer = { ...SHORT_PLAN, points: [...SHORT_PLAN.points.slice(0, 2), [45.002, 4.012]] };
  await server.waitForJob((await server.api(`speciales/${id}/plan`, { plan: longer })).travail);
  await page.unroute("**/api/travaux");

  const isRenewed = ([stage, before]) => REEL.preview(stage).length > before && ECRANS.stage(stage).len > before;
  await page.waitForFunction(isRenewed, [id, length]);
});

test("a stage made on the map without a region is given one", async (t) => {
  const id = await server.createStage("Sans lieu");
  await see(await openPage(t, server), "Savoie", `[data-lib="${id}"]`);
  assert.equal((await server.api(`speciales/${id}`)).meta.lieu, "Savoie");
});

test("the build screen follows a job's steps", async (t) => {
  const page = await openPage(t, server);
  const journal = Array.from({ length: 1200 }, (_, line) => `ligne ${line}`);
  const etape = { n: 3, de: 8, nom: "arbres" };
  const job = { id: 99, type: "construction", speciale: "gone", titre: "Disparue", etat: "en-cours", cree: 1, etape };
  const jobs = [{ ...job, lignes: journal.length, journal }];
  await fakeJobs(page, jobs);
  await show(page, "construction");
  await see(page, "Étape 3 sur 8 : Arbres et herbe");
  assert.equal(await page.getAttribute(".job-state .bar", "aria-valuenow"), "41");
  assert.equal(await page.locator(".build-steps .done").count(), 2);
  assert.equal(await page.locator("#log li").first().textContent(), "ligne 400");

  Object.assign(jobs[0], { etat: "echec", fin: 3700, code: 101 });
  await see(page, "code 101");
  await see(page, "1 h 01");

  // Only whole words make a level: not a stage named "onerror", nor its paths.
  const said = ["Error: disque plein", "avertissement : 2 arbres refusés", "écrit : terreur-onerror/construit"];
  journal.push(...said);
  Object.assign(jobs[0], { lignes: journal.length, journal: [...journal] });
  await see(page, said[0], ".job-state");
  await page.getByRole("button", { name: "Alertes" }).click();
  assert.deepEqual(await page.locator("#log li").allTextContents(), ["ErreurError: disque plein", `Alerte${said[1]}`]);
});

test("the progress bar, the play zone, the plan and the edits take their figures from the server", async (t) => {
  const page = await openPage(t, server);
  const construction = {
    etapes: { sol: 10, hote: 30, arbres: 60 },
    zone: { marge_m: 100, cotes_m: [3500, 4000], hauteur_m: 500 },
    trace: {
      via_max: 3,
      retouches_max: 1,
      portee_min_m: 5,
      bosse: { pente_unite: 2, courbure_unite: 9, pente_max: 0.1, courbure_max: 0.01 },
      monde: { origine: [45, 4], demi_cote_m: 1000, metres_par_degre: [100_000, 50_000] },
    },
    retouches: {
      prise_m: 5,
      arbre_min_m: 10,
      objets: ["tente"],
      reperes: { debut_m: 5, ecart_m: 20, chronometre_m: 500, fin_m: 15 },
    },
  };
  await page.route("**/api/etat", async (route) => {
    const response = await route.fetch();
    route.fulfill({ response, json: { ...(await response.json()), construction } });
  });
  const etape = { n: 3, de: 3, nom: "arbres" };
  const job = { id: 98, type: "construction", speciale: "gone", titre: "Ailleurs", etat: "en-cours", cree: 1, etape };
  await fakeJobs(page, [{ ...job, lignes: 0, journal: [] }]);
  await page.reload();
  await page.waitForFunction(() => REEL.st.loaded && REEL.st.etat);

  await show(page, "construction");
  await see(page, "Étape 3 sur 3 : Arbres et herbe");
  assert.equal(await page.getAttribute(".job-state .bar", "aria-valuenow"), "40");
  assert.equal(await page.locator(".build-steps li").count(), 3);
  // A straight road of 6 km needs 4.4 km at best: more than this server allows.
  assert.equal(await page.evaluate(() => ECRAN_CARTE.fit({ axis: [0, 6000].map((x) => [x, 0]) }, 0, 1).state), "over");

  const plan = await page.evaluate(() => {
    const { ops } = PLAN;
    const drawn = ECRAN_NOUVELLE.S0();
    const added = [0, 1, 2, 3].map((step) => ops.append(drawn, [45 + step / 100, 4]));
    const handles = [ops.addHandle(drawn, 100), ops.addHandle(drawn, 300)];
    const reach = [PLAN.reach({ dz: 0 }), PLAN.reach({ dz: 1 }), PLAN.reach({ dz: 9 })];
    // Points 1 km east of the world's centre are 2 km from it at 50 km a degree: out of this server's world.
    const kept = [0.01, 0.03].map((east) => {
      const placed = ECRAN_NOUVELLE.S0();
      ops.append(placed, [45, 4]);
      ops.append(placed, [45, 4 + east]);
      ops.setWorld(placed, PLAN.DEF_WORLD());
      return placed.pts.length;
    });
    return { added, handles, reach, kept };
  });
  // A rise of 1 m spreads √(9 · 1 / 0.01) = 30 m for its curvature, more than 2 · 1 / 0.1 = 20 m for its grade; one
  // of 9 m spreads 2 · 9 / 0.1 = 180 m for its grade, more than 90 m for its curvature.
  assert.deepEqual(plan, { added: [true, true, true, false], handles: [0, -1], reach: [5, 30, 180], kept: [2, 0] });

  // This server adds tents only, and takes what stands within 5 m.
  const objects = await page.evaluate(() => {
    const frame = RETOUCHES_CALCUL.frame(45, 4);
    const edit = (action, modele, x) => ({ type: "objet", action, modele, pos: frame.geo([x, 0]), angle: 0 });
    const left = (records) => RETOUCHES_OBJETS.objets({ base: [] }, records, frame, RETOUCHES.regles()).length;
    return [
      [edit("ajouter", "cone", 0)],
      [edit("ajouter", "tente", 0)],
      [edit("ajouter", "tente", 0), edit("retirer", "tente", 4)],
    ].map(left);
  });
  assert.deepEqual(objects, [0, 1, 0]);

  // Nor does it count a tree lower than 10 m.
  const trees = await page.evaluate(() => {
    const stand = RETOUCHES_ARBRES.standOf(Float32Array.of(0, 0, 12, 30, 0, 8));
    return RETOUCHES_ARBRES.edited(stand, [], RETOUCHES_CALCUL.frame(45, 4), RETOUCHES.regles()).map(({ h }) => h);
  });
  assert.deepEqual(trees, [12]);
});

test("a new name is cut to the length that the server takes", async (t) => {
  const id = await server.createStage("Courte");
  const page = await openPage(t, server);
  await page.route("**/api/etat", async (route) => {
    const response = await route.fetch();
    const state = await response.json();
    route.fulfill({ response, json: { ...state, construction: { ...state.construction, nom_max: 5 } } });
  });
  await page.reload();
  await page.waitForFunction(() => REEL.st.loaded && REEL.st.etat?.construction?.nom_max === 5);
  await show(page, "bibliotheque");
  await page.click(`[data-lib="${id}"]`);
  await page.fill("#libname", " Renommée ");
  await page.keyboard.press("Enter");
  await see(page, "Renom", ".card");
  assert.equal((await server.api("speciales")).find((stage) => stage.id === id)?.nom, "Renom");
});

test("a stage whose road is being drawn shows no length, surface or draft word of its own", async (t) => {
  await server.createStage("Déjà tracée");
  const page = await openPage(t, server);
  const job = {
    id: 77,
    type: "route",
    speciale: "en-trace",
    titre: "En tracé",
    etat: "en-cours",
    cree: 1,
    journal: [],
  };
  const drawing = { id: "en-trace", nom: "En tracé", meta: {}, route: null, construite: null, travail: job };
  await page.route("**/api/speciales", async (route) => {
    const response = await route.fetch();
    route.fulfill({ response, json: [...(await response.json()), drawing] });
  });
  await fakeJobs(page, [job]);
  await page.evaluate(() => REEL.reload());
  await see(page, "Route en cours", '[data-lib="en-trace"]');
  // Read as drawn, in one go: the library is drawn again as answers come, and a line not drawn yet reads as its source.
  const lines = await page.waitForFunction(() => {
    const drawn = [...document.querySelectorAll('[data-lib="en-trace"] .card-line')];
    return drawn.length && drawn.every((line) => line.checkVisibility()) && drawn.map((line) => line.innerText);
  });
  assert.deepEqual(await lines.jsonValue(), ["sans lieu réel\n—", ""]);
  await see(page, "Brouillon", '.card:not([data-lib="en-trace"])');
});

test("a road is asphalt or gravel on the page as the server says that the game makes it", async (t) => {
  const id = await server.createStage("Pavée");
  const page = await openPage(t, server);
  const kinds = () => page.evaluate(() => ["sett", "wood", "asphalt", "fine_gravel", "?"].map(ECRANS.surfKind));
  assert.deepEqual(await kinds(), ["asphalt", "asphalt", "asphalt", "gravel", "gravel"]);

  await page.route("**/api/speciales", async (route) => {
    const response = await route.fetch();
    const stages = await response.json();
    const paved = stages.find((stage) => stage.id === id);
    paved.route.surfaces = [
      ["sett", 700],
      ["compacted", 300],
    ];
    route.fulfill({ response, json: stages });
  });
  await page.reload();
  await page.waitForFunction(() => REEL.st.loaded && REEL.st.etat);
  await page.click(`[data-lib="${id}"]`);
  assert.equal(await page.getAttribute("#libside .surfbar", "aria-label"), "Asphalte 0,7 km, Gravier 0,3 km");

  // The page holds no list of its own.
  await page.route("**/api/etat", async (route) => {
    const response = await route.fetch();
    const state = await response.json();
    route.fulfill({ response, json: { ...state, construction: { ...state.construction, asphalte: ["wood"] } } });
  });
  await page.reload();
  await page.waitForFunction(() => REEL.st.loaded && REEL.st.etat);
  assert.deepEqual(await kinds(), ["gravel", "asphalt", "gravel", "gravel", "gravel"]);
});

test("a stage whose speciale.json is damaged names the file, and a rename leaves it as it was", async (t) => {
  const id = await server.createStage("Abîmée");
  const file = path.join(server.library, id, "speciale.json");
  const damaged = fs.readFileSync(file, "utf8").replace(",", ",,");
  fs.writeFileSync(file, damaged);
  const page = await openPage(t, server, { tolerate: /status of 409/ });
  await page.click(`[data-lib="${id}"]`);
  await see(page, "speciale.json illisible : JSON invalide ligne 2", "#libside");
  await page.fill("#libname", "Renommée");
  await page.keyboard.press("Enter");
  await see(page, "speciale.json illisible", ".toast");
  assert.equal(fs.readFileSync(file, "utf8"), damaged);
  if (process.env.SHOTS) await page.screenshot({ path: `${process.env.SHOTS}/damaged.png` });

  // What is wrong is told in the page's language.
  const english = await openPage(t, server, { locale: "en-US" });
  await english.click(`[data-lib="${id}"]`);
  await see(english, "speciale.json unreadable: invalid JSON at line 2, column 21", "#libside");
});

test("a stage whose route.json is damaged is not said to have no road yet", async (t) => {
  const id = await server.createStage("Route abîmée");
  const file = path.join(server.library, id, "route", "route.json");
  const whole = fs.readFileSync(file, "utf8");
  fs.writeFileSync(file, whole.slice(0, whole.length / 2));
  // Where no region is found, the line under the name says where the stage comes from.
  const page = await openPage(t, server, { answers: { reverse: 500 }, tolerate: /status of (409|500)/ });
  await page.click(`[data-lib="${id}"]`);
  await see(page, "route.json illisible : JSON invalide ligne", "#libside");
  assert.doesNotMatch(await page.textContent("#libside"), /pas encore tirée/);
  if (process.env.SHOTS) await page.screenshot({ path: `${process.env.SHOTS}/damaged-route.png` });
});

test("a stage whose road cannot be read draws none, and one whose road is coming is drawn as coming", async (t) => {
  const cut = await server.createStage("Coupée");
  const redrawn = await server.createStage("Retracée");
  for (const id of [cut, redrawn]) {
    const file = path.join(server.library, id, "route", "route.json");
    const whole = fs.readFileSync(file, "utf8");
    fs.writeFileSync(file, whole.slice(0, whole.length / 2));
  }
  const refused = await server.createStage("Aperçu refusé");
  const coming = await server.createStage("En chemin");
  const km = async (id) =>
    `${((await server.api(`speciales/${id}`)).route.length / 1000).toFixed(2).replace(".", ",")} km`;
  const cases = [
    // stage, whether a road is drawn, the length shown
    { id: cut, road: false, length: "—" },
    { id: refused, road: false, length: await km(refused) },
    { id: coming, road: true, length: await km(coming) },
    { id: redrawn, road: true, length: "—" },
  ];

  const page = await openPage(t, server, { answers: { reverse: 500 }, tolerate: /status of (409|500)/ });
  // The previews are asked for as the page starts: once they have come, two are asked for again, and answered so.
  await page.waitForFunction(() =>
    ECRANS.STAGES.every(({ id, route }) => !route || REEL.st.fetched.has(id) || REEL.st.failed.has(id)),
  );
  await page.route(`**/api/speciales/${refused}/apercu`, (route) => route.fulfill({ status: 500, json: {} }));
  await page.route(`**/api/speciales/${coming}/apercu`, () => {}); // an answer that never comes
  const job = { id: 78, type: "route", speciale: redrawn, titre: "Retracée", etat: "en-cours", cree: 1, journal: [] };
  await page.route("**/api/speciales", async (route) => {
    const response = await route.fetch();
    const stages = await response.json();
    stages.find(({ id }) => id === redrawn).travail = job;
    route.fulfill({ response, json: stages });
  });
  await page.evaluate((ids) => ids.forEach((id) => REEL.st.fetched.delete(id)) || REEL.reload(), [refused, coming]);
  await page.waitForFunction((ids) => ids.every((id) => REEL.st.failed.has(id)), [cut, refused]);
  for (const { id, road, length: shown } of cases) {
    await page.click(`[data-lib="${id}"]`);
    await page.waitForFunction((stage) => document.querySelector("#libside")?.dataset.shows === stage, id);
    const drawn = await page.evaluate(
      (stage) => [`[data-lib="${stage}"] .m-route`, "#libside .m-route"].map((s) => Boolean(document.querySelector(s))),
      id,
    );
    assert.deepEqual(drawn, [road, road], id);
    const figures = await page.textContent(`[data-lib="${id}"] .card-line b`);
    assert.equal(figures.trim(), shown, id);
    assert.doesNotMatch(await page.textContent("#libside"), /0,00 km/, id);
    if (process.env.SHOTS) await page.screenshot({ path: `${process.env.SHOTS}/road-${id}.png` });
  }
});

test("a stage whose road was laid from an earlier plan says so, and laying it again ends that", async (t) => {
  const id = await server.createStage("Autre plan");
  // A plan change whose route job was killed leaves the new plan.json beside the earlier road.
  const plan = path.join(server.library, id, "plan.json");
  fs.writeFileSync(plan, fs.readFileSync(plan, "utf8").replace("900", "901"));
  // The stage of the test before, whose route.json is damaged, is refused its preview.
  const page = await openPage(t, server, { tolerate: /status of 409/ });
  await page.click(`[data-lib="${id}"]`);
  await see(page, "La route a été tirée d’un autre plan que celui de la spéciale", "#libside");
  if (process.env.SHOTS) await page.screenshot({ path: `${process.env.SHOTS}/other-plan.png` });
  await page.click(`#libside [data-act="reroute"]`);
  await page.waitForFunction((stage) => ECRANS.stage(stage)?.planSuivi === true, id);
  await show(page, "bibliotheque");
  await page.click(`[data-lib="${id}"]`);
  await see(page, "Jamais construite", "#libside");
  assert.doesNotMatch(await page.textContent("#libside"), /autre plan/);
});

/** Opens the editor on a stage and waits for its own road. */
async function editStage(page, id) {
  await page.click(`[data-lib="${id}"]`);
  await show(page, "editeur");
  await page.waitForFunction((stage) => REEL.preview(stage) && ECRAN_EDITEUR.shownRoute() === REEL.preview(stage), id);
}

test("the editor says, in the inspector's words, that the road it shows was laid from another plan", async (t) => {
  const id = await server.createStage("Vue d’un autre plan");
  const plan = path.join(server.library, id, "plan.json");
  fs.writeFileSync(plan, fs.readFileSync(plan, "utf8").replace("900", "901"));
  for (const locale of ["fr-FR", "en-GB", "de-DE", "es-ES", "it-IT", "pt-BR"]) {
    const page = await openPage(t, server, { locale, tolerate: /status of 409/ });
    await page.click(`[data-lib="${id}"]`);
    const words = (await page.locator("#libside .note.warn").textContent()).trim();
    await editStage(page, id);
    await see(page, words, "#edview");
    if (process.env.SHOTS) await page.screenshot({ path: `${process.env.SHOTS}/editor-other-plan-${locale}.png` });
    await page.close();
  }
  const page = await openPage(t, server, { tolerate: /status of 409/ });
  await editStage(page, id);
  await see(page, "La route a été tirée d’un autre plan", "#edview");
  // The build refuses that road: the editor does not say that it is ready to be built.
  await see(page, "Avant de construire", ".ready");
  assert.doesNotMatch(await page.textContent(".ready"), /Prête à construire/);
  // Laid again, the road brings answers that say it is of the plan.
  await page.evaluate((stage) => REEL.reroute(stage), id);
  await page.waitForFunction(() => !/autre plan/.test(document.querySelector("#edview").textContent));
  await see(page, "Prête à construire", ".ready");
});

/** Every answer that the server makes from the stage's route says what `said.now` holds of its plan, or nothing. */
async function sayPlan(page, id, said) {
  await page.route(`**/api/speciales/${id}/**`, async (route) => {
    const response = await route.fetch();
    const headers = { ...response.headers() };
    if (!("x-brix-plan-suivi" in headers)) return route.fulfill({ response });
    delete headers["x-brix-plan-suivi"];
    route.fulfill({ response, headers: said.now === null ? headers : { ...headers, "X-Brix-Plan-Suivi": said.now } });
  });
}

/** Whether the editor warns of another plan as soon as one more answer made from the stage's route has come back. */
const warnsOnceAnswered = (page, id) =>
  page.evaluate(async (stage) => {
    await API.get(API.stagePath(stage, "objets"));
    return /autre plan/.test(document.querySelector("#edview").textContent);
  }, id);

test("only a route's answer that says another plan makes the editor say so, at once, and not over the sample", async (t) => {
  const id = await server.createStage("Dit ou tu");
  let page;
  let said;
  for (const now of ["false", "true", null]) {
    page = await openPage(t, server, { tolerate: /status of 409/ });
    said = { now };
    await sayPlan(page, id, said);
    await page.reload();
    await page.waitForFunction(() => REEL.st.loaded);
    await editStage(page, id);
    await page.locator("#edview .hud").waitFor();
    const shown = /autre plan/.test(await page.textContent("#edview"));
    assert.equal(shown, now === "false", `X-Brix-Plan-Suivi: ${now}`);
  }

  // Over its own road, the next answer brings the warning or takes it away, and not the next poll of the jobs.
  for (const now of ["false", "true"]) {
    said.now = now;
    assert.equal(await warnsOnceAnswered(page, id), now === "false", `then ${now}`);
  }

  // The sample road, shown where the stage's own cannot be had, is of no plan of the stage's.
  const refused = { erreur: "occupée", code: "deja-en-cours", args: [] };
  await page.route(`**/api/speciales/${id}/apercu`, (route) => route.fulfill({ status: 409, json: refused }));
  await page.reload();
  await page.waitForFunction(() => REEL.st.loaded);
  await show(page, "bibliotheque");
  await page.click(`[data-lib="${id}"]`);
  await show(page, "editeur");
  await page.locator("#edview .sample-mark").waitFor();
  said.now = "false";
  assert.equal(await warnsOnceAnswered(page, id), false, "over the sample");
  assert.equal(await page.evaluate((stage) => REEL.roadOfOtherPlan(stage), id), true);
});
