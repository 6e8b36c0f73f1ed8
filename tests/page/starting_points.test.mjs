// The two other ways to a new stage: real rallies, and the demonstration of a track import.
import assert from "node:assert/strict";
import test from "node:test";
import { openPage, press, see, useStagewright } from "./harness.mjs";
import { ARTICLE, wikidataRow } from "./services.mjs";

const server = await useStagewright({ game: false });

const bindings = (rows) => ({ results: { bindings: rows } });

test("a stage of a real rally lends its names to the new stage", async (t) => {
  const page = await openPage(t, server, { screen: "epreuves" });
  await see(page, "2 rallyes WRC et ERC");
  await page.fill("#epq", "finlande");
  assert.deepEqual(await page.locator("#eplist b:visible").allTextContents(), ["Lakeland Rally 2023"]);
  await page.fill("#epq", "");
  await page.getByRole("button", { name: "Rallye de Valcombe" }).click();
  await press(page, "Col des Aigrettes");

  const reloaded = page.waitForRequest(/sparql.*%22en%22/);
  await page.evaluate(() => ACTIONS.run("palLang", "en"));
  await reloaded;
  await see(page, "2 · 38.6 km timed");
  await press(page, "Take it to the map");
  assert.equal(await page.inputValue("#nwname"), "Col des Aigrettes");
  assert.equal(await page.inputValue("#nwev"), "Rallye de Valcombe 2024");
});

test("an article gives its stages, their passes, its surfaces and its base", async (t) => {
  const page = await openPage(t, server);
  const noStages =
    "|-\n| SS4 || Liaison || 120 km\n|-\n| SS5 || after 08:30 || 12 km\n|}\n|-\n| SS6 || Results || 3 km";
  assert.deepEqual(await page.evaluate((text) => EPREUVES.api.parseArticle(text), ARTICLE.replace("|}\n", noStages)), {
    surface: ["asphalt", "snow"],
    place: "Valcombe, Savoy",
    stages: [
      { name: "Col des Aigrettes", km: 15.12, passes: 2 },
      { name: "Les Granges / Le Lavoir", km: 8.4, passes: 1 },
    ],
  });
});

test("the list keeps forty sound events", async (t) => {
  const unsound = [
    wikidataRow(1, "Elsewhere", { art: "https://example.org/wiki/Rally" }),
    wikidataRow(2, "Odd title", { art: "https://en.wikipedia.org/wiki/A%7CB" }),
    wikidataRow(3, ""),
  ];
  const sound = Array.from({ length: 41 }, (_, index) => wikidataRow(10 + index, `Rally\u202e\n${index}`));
  const page = await openPage(t, server, { answers: { sparql: bindings([...unsound, sound[0], ...sound]) } });
  const names = (await page.evaluate(() => EPREUVES.api.listEvents("fr"))).map(({ name }) => name);
  assert.deepEqual([names.length, names[0], names[1], names.at(-1)], [40, "Rally 0", "Rally 1", "Rally 39"]);
});

for (const [reason, sparql] of [
  ["service saturé", 429],
  ["réponse illisible", { results: null }],
  ["réponse trop lourde", bindings([wikidataRow(1, "x".repeat(700_000))])],
]) {
  test(`the examples stand in for Wikidata: ${reason}`, async (t) => {
    const page = await openPage(t, server, { screen: "epreuves", answers: { sparql }, tolerate: /429/ });
    await see(page, `Wikidata injoignable (${reason})`);
    assert.equal(await page.locator("[data-act=epEvent]").count(), 3);
  });
}

test("the import refuses what is no track", async (t) => {
  const page = await openPage(t, server, { screen: "import" });
  for (const [link, message] of [
    ["track.gpx", "Ce n’est pas une adresse web."],
    ["http://example.org/track.gpx", "Le lien doit commencer par https://."],
    ["https://example.org/?track.gpx", "Le lien doit mener à un fichier .gpx ou .kml."],
  ]) {
    await page.fill("#implink", link);
    await page.keyboard.press("Enter");
    await see(page, message);
  }
  for (const [name, bytes, message] of [
    ["notes.txt", 10, "Ce fichier n’est ni un GPX ni un KML."],
    ["long.gpx", 20 * 1024 * 1024 + 1, "Plus de 20 Mo : ce n’est pas un tracé."],
  ]) {
    await dropFile(page, name, bytes);
    await see(page, message);
  }
});

async function dropFile(page, name, bytes) {
  const dataTransfer = await page.evaluateHandle(
    ([fileName, size]) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(size)], fileName));
      return transfer;
    },
    [name, bytes],
  );
  await page.dispatchEvent("body", "drop", { dataTransfer });
}

test("a track dropped on any screen shows the sample, its deviations and its map", async (t) => {
  const page = await openPage(t, server);
  const viewWidth = async () => Number((await page.getAttribute("#mapsvg", "viewBox")).split(" ")[2]);
  await dropFile(page, "SORTIE.GPX", 1000);
  await see(page, "Maquette : ton fichier est lu, l’exemple est montré");
  await see(page, "2 écarts de plus de 15 m");
  await see(page, "Tient dans la zone");

  await press(page, "Voir");
  assert.equal(await viewWidth(), 600);
  for (const [key, limit] of [
    ["+", 250],
    ["-", 4000],
  ]) {
    for (let step = 0; step < 10; step++) await page.keyboard.press(key);
    assert.equal(await viewWidth(), limit);
  }
  await page.hover("#mprof");
  await see(page, /km · écart \d+ m/, "#mtip");
});

test("a route too large for the host's play zone enlarges it, up to a limit", async (t) => {
  const page = await openPage(t, server);
  const fitOfStraight = (metres) => ECRAN_CARTE.fit({ axis: [0, metres].map((x) => [x, 0]) }, 0, 1).state;
  // Laid along the diagonal, a straight road may be longer than the zone is wide.
  for (const [metres, state] of [
    [3600, "fits"],
    [6000, "grown"],
    [15000, "over"],
  ]) {
    assert.equal(await page.evaluate(fitOfStraight, metres), state);
  }
});
