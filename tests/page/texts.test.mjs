// The six translation tables, read without a browser.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import test from "node:test";
import vm from "node:vm";
import { ROOT } from "./stagewright.mjs";

const UI = path.join(ROOT, "ui");
const scripts = fs.readdirSync(UI).filter((name) => name.endsWith(".js"));
const isTable = (name) => name.startsWith("i18n");
const read = (name) => fs.readFileSync(path.join(UI, name), "utf8");

function loadTables() {
  const context = vm.createContext();
  vm.runInContext("var window = this", context);
  for (const name of new Set(["i18n.js", ...scripts.filter(isTable)])) vm.runInContext(read(name), context);
  return context.I18N;
}

const tables = loadTables();
const MARKERS = ["§1§", "§2§", "§3§", "§4§"];
const filled = (value) => (typeof value === "function" ? value(...MARKERS) : value);

/** Which of its arguments each text shows. */
function signatures(table) {
  const shown = (value) => MARKERS.filter((marker) => filled(value).includes(marker)).join("");
  return Object.fromEntries(Object.entries(table).map(([key, value]) => [key, shown(value)]));
}

test("the six languages have the same keys and show the same arguments", () => {
  assert.deepEqual(Object.keys(tables).sort(), ["de", "en", "es", "fr", "it", "pt"]);
  for (const table of Object.values(tables)) assert.deepEqual(signatures(table), signatures(tables.fr));
});

test("no text could break out of the HTML it is written into", () => {
  const texts = Object.values(tables).flatMap((table) => Object.values(table).map(filled));
  assert.deepEqual(
    texts.filter((text) => /[<>"]/.test(text)),
    [],
  );
});

test("every key that a script names has a text", () => {
  const keys = Object.keys(tables.fr);
  const areas = new Set(keys.map((key) => key.split(".")[0]));
  const source = scripts
    .filter((name) => !isTable(name))
    .map(read)
    .join("\n");
  const named = [...source.matchAll(/"(([a-z]+)\.[\w.-]*\w)"/g)].filter(([, , area]) => areas.has(area));
  // A script may also name the common beginning of several keys.
  const isKnown = (name) => keys.some((key) => key === name || key.startsWith(`${name}.`));
  assert.ok(named.length > 300);
  assert.deepEqual(
    named.map(([, name]) => name).filter((name) => !isKnown(name)),
    [],
  );
});

test("texts choose their words by their arguments", () => {
  const cases = [
    ["fr", "g.r.removed", [0], "0 fichier retiré de ~mods"],
    ["fr", "g.r.removed", [2], "2 fichiers retirés de ~mods"],
    ["en", "g.r.done", [1], "1 stage in the game"],
    ["en", "g.r.done", [0], "0 stages in the game"],
    ["en", "err.loin-des-routes", ["A", "300"], "A: no drivable road within 300 m"],
    ["en", "err.loin-des-routes", ["2", "300"], "waypoint 2: no drivable road within 300 m"],
    ["de", "err.bibliotheque", [], "Bibliothek: Ein anderes Programm schreibt hinein und wird nicht fertig"],
    ["de", "err.bibliotheque", ["voll"], "Bibliothek: voll"],
    ["fr", "g.r.left", ["a.pak", 1], "Rien ne montre que l’app a posé a.pak : laissé dans ~mods"],
    ["fr", "g.r.left", ["a.pak, a.utoc", 2], "Rien ne montre que l’app a posé a.pak, a.utoc : laissés dans ~mods"],
  ];
  for (const [lang, key, args, expected] of cases) assert.equal(tables[lang][key](...args), expected);
});
