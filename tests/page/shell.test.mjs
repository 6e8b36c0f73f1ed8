// The frame of the page: language, theme, keys, palette, and what it says when things go wrong.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import test from "node:test";
import { openPage, press, see, show, useStagewright } from "./harness.mjs";
import { ROOT } from "./stagewright.mjs";

const SCREENS = ["bibliotheque", "carte", "import", "epreuves", "editeur", "construction", "lanceur", "parametres"];

const server = await useStagewright({ game: false });
await server.createStage("Crête du Loup");
await server.createStage("Vallon perdu");

const selectedStage = (page) => page.evaluate(() => APP.selectedId);

test("the page starts in the stored language, else the browser's, else English", async (t) => {
  await see(await openPage(t, server, { locale: "nl-NL" }), "My stages");
  const page = await openPage(t, server, { locale: "pt-BR", screen: "parametres", theme: "dark" });
  await see(page, "Aparência");
  await press(page, "Deutsch");
  await press(page, "Hell");
  await page.reload();
  await see(page, "Darstellung");
  assert.equal(await page.getAttribute("html", "data-theme"), "light");
});

test("no screen shows a raw key or overflows the smallest window, in any language", async (t) => {
  const page = await openPage(t, server, { size: [1024, 640] });
  const areas = await page.evaluate(() => [...new Set(Object.keys(I18N.fr).map((key) => key.split(".")[0]))]);
  const leftover = new RegExp(`(?<![\\w./-])(${areas.join("|")})\\.[a-z]|undefined|NaN|\\[object`);
  for (const lang of ["en", "fr", "de", "es", "it", "pt"]) {
    await page.evaluate((code) => ACTIONS.run("palLang", code), lang);
    for (const screen of SCREENS) {
      await show(page, screen);
      const { text, overflowing } = await page.evaluate(() => {
        const tips = [...document.querySelectorAll("[data-tip]")].map(({ dataset }) => dataset.tip);
        const boxes = [
          ...document.querySelectorAll("main, .panel, .head, .toolbar, .stepbar, .btn, .nav-item, .scale-bar"),
        ];
        return {
          text: [document.body.textContent, ...tips].join("\n"),
          overflowing: boxes.filter((box) => box.scrollWidth > box.clientWidth + 1).map((box) => box.className),
        };
      });
      assert.doesNotMatch(text, leftover, `${screen} in ${lang}`);
      assert.deepEqual(overflowing, [], `${screen} in ${lang}`);
    }
  }
});

test("the keys and the palette work without a mouse", async (t) => {
  const page = await openPage(t, server, { screen: "no-such-screen" });
  const { keyboard } = page;
  await keyboard.press("ArrowDown");
  assert.equal(await selectedStage(page), "vallon-perdu");
  await keyboard.press("ArrowDown");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.lib), "vallon-perdu");

  await keyboard.press("Control+k");
  await keyboard.type("?");
  await see(page, "Poser le départ", ".help");
  await keyboard.press("Escape");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.lib), "vallon-perdu");

  await keyboard.press("Control+k");
  await keyboard.type("PARAMETRES");
  await keyboard.press("Enter");
  await see(page, "Apparence");

  await keyboard.press("Control+k");
  await keyboard.type("langue");
  await keyboard.press("ArrowUp");
  await keyboard.press("Enter");
  await see(page, "Aparência");

  await keyboard.press("Alt+5");
  await see(page, "Jogo e mods", "h1");
  await keyboard.press("Alt+1");
  await see(page, "Minhas especiais", "h1");
  await keyboard.press("n");
  await see(page, "Nova especial", "h1");
});

test("a search hides the other stages, and news from the server does not interrupt it", async (t) => {
  const page = await openPage(t, server);
  const inspected = () => page.locator("#libname").inputValue();
  assert.equal(await inspected(), "Crête du Loup");
  await page.keyboard.press("/");
  await page.keyboard.type("VALL");
  await server.api("speciales/crete-du-loup/renommer", { nom: "Crête du Renard" });
  await page.evaluate(() => REEL.reload());
  await page.keyboard.type("on");
  assert.deepEqual(await page.locator(".card:visible .card-name").allTextContents(), ["Vallon perdu"]);
  // The count and the inspector follow the cards that the search leaves.
  await see(page, "1 affichée");
  assert.equal(await inspected(), "Vallon perdu");
  assert.equal(await selectedStage(page), "vallon-perdu");
  await page.keyboard.type("x");
  await see(page, "Aucune spéciale ne porte ce nom.");
  await see(page, "0 affichée");
  await see(page, "Aucune spéciale choisie");
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Backspace");
  await see(page, "2 affichées");
  assert.equal(await inspected(), "Vallon perdu");
  assert.equal(await page.evaluate(() => document.activeElement.id), "libq");
});

test("news from the server does not swallow the click under way", async (t) => {
  const page = await openPage(t, server);
  await page.getByRole("button", { name: "Construites" }).hover();
  await page.mouse.down();
  await server.api("speciales/crete-du-loup/renommer", { nom: "Crête du Lynx" });
  await page.evaluate(() => REEL.reload());
  await page.mouse.up();
  await see(page, "Aucune spéciale dans ce filtre.");
});

test("the window asks in the page's language before it closes on a running job", async (t) => {
  const source = fs.readFileSync(path.join(ROOT, "brix-app/host/window.cpp"), "utf8");
  const script = JSON.parse(/close_confirmation_script =\s*(".*");/.exec(source)[1]);
  const page = await openPage(t, server, { locale: "de-DE", tolerate: /^dialog: / });
  const asked = [];
  page.on("dialog", (dialog) => asked.push(dialog.message()));
  assert.equal(await page.evaluate(script), false);
  assert.deepEqual(asked, [await page.evaluate(() => I18N.de["fen.fermer"])]);
});

test("a missing game is said on the game screen and when a build is asked", async (t) => {
  const page = await openPage(t, server, { tolerate: /409/ });
  await press(page, "Construire");
  await see(page, "Impossible : jeu introuvable : dossier Paks absent");
  await show(page, "lanceur");
  await see(page, "Jeu introuvable");
  assert.ok(await page.getByRole("button", { name: "Installer dans le jeu" }).isDisabled());
});

test("the game's buttons wait for the install under way", async (t) => {
  const page = await openPage(t, server, { screen: "lanceur" });
  const game = { trouve: true, jeuLance: false, usmap: { trouve: true }, installe: null, conteneurs: [], build: "7" };
  await page.route("**/api/jeu", (route) => route.fulfill({ json: game }));
  await page.route("**/api/speciales", async (route) => {
    const response = await route.fetch();
    const [first, ...others] = await response.json();
    route.fulfill({ response, json: [{ ...first, construite: { date: 5, octets: 1e6 } }, ...others] });
  });
  let answer;
  const answered = new Promise((resolve) => (answer = resolve));
  await page.route("**/api/jeu/installer", (route) => answered.then(() => route.fulfill({ json: { speciales: 1 } })));
  await page.evaluate(() => Promise.all([REEL.reload(), REEL.loadGame()]));
  const install = page.getByRole("button", { name: "Installer dans le jeu" });
  await install.click();
  await see(page, "Installer dans le jeu…", ".toasts");
  assert.ok(await install.isDisabled());
  answer();
  await see(page, "1 spéciale dans le jeu", ".toasts");
  assert.ok(await install.isEnabled());
});

test("this page's own install or uninstall is said on the game screen while it runs", async (t) => {
  const installing = "Une installation tourne : attends qu’elle finisse.";
  const installe = {
    date: 1,
    speciales: [{ speciale: "x", id: "BrixX", nom: "X", date: 1 }],
    build: "7",
    registre: true,
  };
  const game = { trouve: true, jeuLance: false, usmap: { trouve: true }, installe, conteneurs: [], build: "7" };
  const cases = [
    { button: "Mettre à jour le jeu", request: "installer", json: { speciales: 1 }, done: "1 spéciale dans le jeu" },
    { button: "Désinstaller mes spéciales", request: "desinstaller", json: { retires: 3 }, done: "3 fichiers retirés" },
  ];
  for (const { button, request, json, done } of cases) {
    const page = await openPage(t, server, { screen: "lanceur" });
    await page.route("**/api/jeu", (route) => route.fulfill({ json: game }));
    await page.route("**/api/speciales", async (route) => {
      const response = await route.fetch();
      const [first, ...others] = await response.json();
      route.fulfill({ response, json: [{ ...first, construite: { date: 5, octets: 1e6 } }, ...others] });
    });
    let answer;
    const answered = new Promise((resolve) => (answer = resolve));
    await page.route(`**/api/jeu/${request}`, (route) => answered.then(() => route.fulfill({ json })));
    await page.evaluate(() => Promise.all([REEL.reload(), REEL.loadGame()]));
    assert.equal(await page.getByText(installing).count(), 0, button);
    await page.getByRole("button", { name: button }).click();
    await see(page, installing, "#gameplate");
    // Long after the toast that it began has gone.
    await page.evaluate(() => document.querySelector(".toasts")?.replaceChildren());
    await page.evaluate(() => REEL.loadGame());
    await see(page, installing, "#gameplate");
    if (process.env.SHOTS) await page.screenshot({ path: `${process.env.SHOTS}/game-${request}.png` });
    answer();
    await see(page, done, ".toasts");
    await page.waitForFunction((text) => !document.querySelector("#gameplate").innerText.includes(text), installing);
  }
});

test("a page opened during an install shows it, and follows it until it ends", async (t) => {
  const page = await openPage(t, server, { screen: "lanceur" });
  const installe = {
    date: 1,
    speciales: [{ speciale: "x", id: "BrixX", nom: "X", date: 1 }],
    build: "7",
    registre: true,
  };
  const game = { trouve: true, jeuLance: false, usmap: { trouve: true }, installe, conteneurs: [], build: "7" };
  // The first install's marker claims its files before they are written: no registry and no game build yet.
  const running = { ...game, installation: true, installe: { ...installe, build: null, registre: false } };
  let answer = running;
  await page.route("**/api/jeu", (route) => route.fulfill({ json: answer }));
  await page.route("**/api/speciales", async (route) => {
    const response = await route.fetch();
    const [first, ...others] = await response.json();
    route.fulfill({ response, json: [{ ...first, construite: { date: 5, octets: 1e6 } }, ...others] });
  });
  await page.reload();
  await page.waitForFunction(() => REEL.st.loaded && REEL.st.jeu);
  const install = page.getByRole("button", { name: "Mettre à jour le jeu" });
  const uninstall = page.getByRole("button", { name: "Désinstaller mes spéciales" });
  await see(page, "Une installation tourne : attends qu’elle finisse.");
  assert.ok(await install.isDisabled());
  assert.ok(await uninstall.isDisabled());
  assert.equal(await page.getByText("le registre a été retiré").count(), 0);
  assert.equal(await page.locator(".lamp", { hasText: "Registre" }).getByText("retiré").count(), 0);

  answer = game;
  await page.waitForFunction(() => !REEL.st.jeu.installation);
  await page.waitForFunction(() => document.querySelector('[data-act="gInstall"]:not([disabled])'));
  assert.ok(await uninstall.isEnabled());
  assert.equal(await page.getByText("Une installation tourne").count(), 0);
});

test("the game screen tells what the server says of ~mods, and a game update only after one", async (t) => {
  const page = await openPage(t, server, { screen: "lanceur" });
  const base = { trouve: true, jeuLance: false, usmap: { trouve: true }, conteneurs: [], build: "7" };
  const entry = { speciale: "x", id: "BrixX", nom: "X", date: 1 };
  const updated = "Le jeu est passé de la version 6 à la 7";
  const states = [
    // What an uninstall that could not tell our files ours left: no install of ours is known to be there.
    [
      { installe: null },
      "Rien ne montre que l’app a posé a.pak, a.ucas",
      { erreur: "x", code: "inconnus", args: ["a.pak, a.ucas"] },
    ],
    [
      { installe: null },
      "liste.json est abîmé (pas un objet JSON)",
      { code: "liste-abimee", args: ["liste.json", "pas un objet JSON"] },
    ],
    // A registry that a damaged file took out, in the same build.
    [{ installe: { date: 1, speciales: [entry], build: "7", registre: false } }, "Mettre à jour le jeu", null],
    [{ installe: { date: 1, speciales: [entry], build: "6", registre: false } }, updated, null],
  ];
  let game;
  await page.route("**/api/jeu", (route) => route.fulfill({ json: game }));
  for (const [state, said, alerte] of states) {
    game = { ...base, ...state, alerte };
    await page.evaluate(() => REEL.loadGame());
    await see(page, said, "#gameplate");
    if (said !== updated) assert.equal(await page.locator("#gameplate").getByText(updated).count(), 0, said);
    // The alert's way out, as an install's.
    await see(page, "Désinstaller mes spéciales", "#gameplate");
  }
});

test("a damaged marker's reason is told in the page's language when the server gives its code", async (t) => {
  const base = { trouve: true, jeuLance: false, usmap: { trouve: true }, conteneurs: [], build: "7", installe: null };
  const damaged = (reason, raison) => ({
    code: "liste-abimee",
    erreur: "x",
    args: ["m/.brix-installe.json", reason],
    raison,
  });
  const notObject = damaged("pas un objet JSON", { code: "pas-un-objet", args: [] });
  const entry = damaged("l'entrée 2 de « fichiers », ../x.pak, n'est pas un conteneur que l'app pose dans ~mods", {
    code: "entree-pas-a-nous",
    args: ["2", "../x.pak"],
  });
  const parser = damaged("syntax error while parsing value at line 1 column 2", undefined);
  const said = {
    "fr-FR": ["est abîmé (pas un objet JSON)", "l’entrée 2 de « fichiers », ../x.pak, n’est pas un conteneur"],
    "en-GB": ["is damaged (not a JSON object)", "entry 2 of “fichiers”, ../x.pak, is not a container"],
    "de-DE": ["ist beschädigt (kein JSON-Objekt)", "Eintrag 2 von „fichiers“, ../x.pak, ist kein Container"],
    "es-ES": ["está dañado (no es un objeto JSON)", "la entrada 2 de «fichiers», ../x.pak, no es un contenedor"],
    "it-IT": ["è danneggiato (non è un oggetto JSON)", "la voce 2 di «fichiers», ../x.pak, non è un contenitore"],
    "pt-BR": ["está danificado (não é um objeto JSON)", "a entrada 2 de “fichiers”, ../x.pak, não é um contêiner"],
  };
  for (const [locale, [first, second]] of Object.entries(said)) {
    const page = await openPage(t, server, { screen: "lanceur", locale });
    let alerte;
    await page.route("**/api/jeu", (route) => route.fulfill({ json: { ...base, alerte } }));
    for (const [alert, text] of [
      [notObject, first],
      [entry, second],
      [parser, "(syntax error while parsing value at line 1 column 2)"],
    ]) {
      alerte = alert;
      await page.evaluate(() => REEL.loadGame());
      await see(page, text, "#gameplate");
      if (!locale.startsWith("fr")) {
        assert.equal(
          await page
            .locator("#gameplate")
            .getByText(/pas un objet|n.est pas un conteneur/)
            .count(),
          0,
        );
      }
      if (process.env.SHOTS)
        await page.screenshot({ path: `${process.env.SHOTS}/${locale}-${alert.raison?.code}.png` });
    }
  }
});

test("a refusal's reason is told in the page's language when the server gives its code", async (t) => {
  const moved = {
    status: 500,
    json: {
      erreur: "bibliothèque : /d/lib : déplacé pendant le travail",
      code: "bibliotheque",
      args: ["/d/lib : déplacé pendant le travail"],
      raison: { code: "deplace", args: ["/d/lib"] },
    },
  };
  const tooLarge = {
    status: 409,
    json: {
      erreur: "speciale.json illisible : /d/a/speciale.json : 1048577 octets, 1048576 au plus",
      code: "document-illisible",
      args: ["speciale.json", "/d/a/speciale.json : 1048577 octets, 1048576 au plus"],
      raison: { code: "trop-gros", args: ["/d/a/speciale.json", "1048577", "1048576"] },
    },
  };
  const wrongType = {
    status: 409,
    json: {
      erreur: "/d/a/speciale.json illisible : « nom » n'est pas un texte",
      code: "document-illisible",
      args: ["/d/a/speciale.json", "« nom » n'est pas un texte"],
      raison: { code: "champ-pas-texte", args: ["nom"] },
    },
  };
  // An edit list's refusal names its file as the other documents' do.
  const edits = {
    status: 409,
    json: {
      erreur: "retouches.json illisible : /d/a/retouches.json : 1048577 octets, 1048576 au plus",
      code: "retouches-illisibles",
      args: ["/d/a/retouches.json : 1048577 octets, 1048576 au plus"],
      raison: { code: "trop-gros", args: ["/d/a/retouches.json", "1048577", "1048576"] },
    },
  };
  // A refusal that names the file by its whole path says what is wrong without it.
  const wholePath = {
    status: 409,
    json: {
      erreur: "/d/a/construit/menu.json illisible : 65537 octets, 65536 au plus",
      code: "document-illisible",
      args: ["/d/a/construit/menu.json", "65537 octets, 65536 au plus"],
      raison: { code: "trop-d-octets", args: ["65537", "65536"] },
    },
  };
  const said = {
    "fr-FR": [
      "bibliothèque : /d/lib : déplacé pendant le travail",
      "speciale.json illisible : /d/a/speciale.json : 1048577 octets, 1048576 au plus",
      "/d/a/speciale.json illisible : « nom » n’est pas un texte",
      "retouches.json illisible : /d/a/retouches.json : 1048577 octets, 1048576 au plus",
      "/d/a/construit/menu.json illisible : 65537 octets, 65536 au plus",
    ],
    "en-GB": [
      "library: /d/lib: moved while in use",
      "speciale.json unreadable: /d/a/speciale.json: 1048577 bytes",
      "/d/a/speciale.json unreadable: “nom” is not a text",
      "retouches.json unreadable: /d/a/retouches.json: 1048577 bytes",
      "/d/a/construit/menu.json unreadable: 65537 bytes, 65536 at most",
    ],
    "de-DE": [
      "Bibliothek: /d/lib: während der Arbeit verschoben",
      "speciale.json unlesbar: /d/a/speciale.json: 1048577 Bytes",
      "/d/a/speciale.json unlesbar: „nom“ ist kein Text",
      "retouches.json unlesbar: /d/a/retouches.json: 1048577 Bytes",
      "/d/a/construit/menu.json unlesbar: 65537 Bytes, höchstens 65536",
    ],
    "es-ES": [
      "biblioteca: /d/lib: movida durante el trabajo",
      "speciale.json ilegible: /d/a/speciale.json: 1048577",
      "/d/a/speciale.json ilegible: «nom» no es un texto",
      "retouches.json ilegible: /d/a/retouches.json: 1048577",
      "/d/a/construit/menu.json ilegible: 65537 bytes, 65536 como máximo",
    ],
    "it-IT": [
      "libreria: /d/lib: spostata durante il lavoro",
      "speciale.json illeggibile: /d/a/speciale.json: 1048577",
      "/d/a/speciale.json illeggibile: «nom» non è un testo",
      "retouches.json illeggibile: /d/a/retouches.json: 1048577",
      "/d/a/construit/menu.json illeggibile: 65537 byte, al massimo 65536",
    ],
    "pt-BR": [
      "biblioteca: /d/lib: movida durante o trabalho",
      "speciale.json ilegível: /d/a/speciale.json: 1048577",
      "/d/a/speciale.json ilegível: “nom” não é um texto",
      "retouches.json ilegível: /d/a/retouches.json: 1048577",
      "/d/a/construit/menu.json ilegível: 65537 bytes, no máximo 65536",
    ],
  };
  for (const [locale, texts] of Object.entries(said)) {
    const page = await openPage(t, server, { locale, tolerate: /status of (500|409)/ });
    for (const [refusal, text] of [
      [moved, texts[0]],
      [tooLarge, texts[1]],
      [wrongType, texts[2]],
      [edits, texts[3]],
      [wholePath, texts[4]],
    ]) {
      await page.route("**/api/speciales", (route) => route.fulfill(refusal));
      await page.evaluate(() => REEL.reload());
      await see(page, text);
      if (!locale.startsWith("fr")) {
        assert.equal(await page.getByText(/déplacé|octets|pas un texte/).count(), 0, locale);
      }
      if (process.env.SHOTS) {
        await page.screenshot({
          path: `${process.env.SHOTS}/${locale}-${refusal.json.code}-${refusal.json.raison.code}.png`,
        });
      }
      await page.unroute("**/api/speciales");
    }
  }
});

test("a failed job shows its error, and its stage offers to try again", async (t) => {
  const atSea = { a: [47, -20], b: [47.01, -20] };
  const { id, travail } = await server.api("speciales", { nom: "Au large", lieu: "Atlantique", ...atSea });
  await server.waitForJob(travail);
  const page = await openPage(t, server);
  await page.click(`[data-lib="${id}"]`);
  await see(page, "La route n’a pas pu être tirée : voir le journal.");
  await page.click(".activity.err");
  await see(page, /erreur : .*hors de France/, ".job-state");
  await page.getByRole("button", { name: "Alertes" }).click();
  assert.equal(await page.locator("#log li").count(), 1);
});

test("a refusal that the page has no text for shows the server's words, or the status", async (t) => {
  const page = await openPage(t, server, { tolerate: /status of 5/ });
  const messageFor = async (answer) => {
    await page.route("**/api/probe", (route) => route.fulfill(answer), { times: 1 });
    return page.evaluate(() => API.get("probe").catch((error) => error.message));
  };
  assert.equal(await messageFor({ status: 500, json: { code: "tout-neuf", erreur: "panne" } }), "panne");
  assert.equal(await messageFor({ status: 502, body: "<html>" }), "erreur 502");
});

test("a server that stops answering is announced, until it answers again", async (t) => {
  const page = await openPage(t, server, { tolerate: /net::ERR/ });
  await page.route("**/api/**", (route) => route.abort());
  await see(page, "Stagewright ne répond pas");
  await page.unroute("**/api/**");
  await page.locator(".banner").waitFor({ state: "detached" });

  await server.stopServer();
  await see(page, "Stagewright ne répond pas");
  await see(page, "Vallon perdu");
});
