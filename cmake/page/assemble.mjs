// Assembles the served page: ui/, plus three.js, the icons, the fonts and their licences from node_modules.
// Usage: node assemble.mjs OUTPUT_FOLDER
import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, "../..");
const output = process.argv[2];

const LICENCES = {
  "barlow-OFL.txt": "@fontsource/barlow",
  "cascadia-OFL.txt": "@fontsource/cascadia-mono",
  "lucide-ISC.txt": "lucide-static",
  "three-MIT.txt": "three",
};
const SUBSET_NOTE = "La page n'embarque que le sous-ensemble latin de Cascadia Mono, sous le nom « Mono BRIX ».\n\n";

function readModule(file) {
  return fs.readFileSync(path.join(root, "node_modules", file));
}

function write(file, content) {
  fs.mkdirSync(path.dirname(path.join(output, file)), { recursive: true });
  fs.writeFileSync(path.join(output, file), content);
}

function addThree() {
  const script = readModule("three/build/three.min.js");
  const { version } = JSON.parse(readModule("three/package.json"));
  const digest = createHash("sha256").update(script).digest("hex");
  write("vendor/three.min.js", script);
  write(
    "vendor/VERSION.txt",
    `three.js r${version.split(".")[1]}\nLicence : licences/three-MIT.txt\nSHA-256 de three.min.js : ${digest}\n`,
  );
}

function iconMarkup(lucideName) {
  const svg = readModule(`lucide-static/icons/${lucideName}.svg`).toString();
  const [, content] = /<svg[^>]*>(.*)<\/svg>/s.exec(svg);
  return content.replace(/\s*\n\s*/g, "");
}

/** icons.json gives the Lucide icon of each of the page's icon names. */
function addIcons() {
  const names = JSON.parse(fs.readFileSync(path.join(here, "icons.json")));
  const icons = Object.fromEntries(Object.entries(names).map(([name, lucideName]) => [name, iconMarkup(lucideName)]));
  const header = "// Icons of the Lucide set (licences/lucide-ISC.txt), written by the build.";
  write("icones.js", `${header}\nwindow.ICONES = ${JSON.stringify(icons, null, 2)};\n`);
}

/** Copies the files that the style sheet of the fonts names. */
function addFonts() {
  const styleSheet = fs.readFileSync(path.join(root, "ui/polices/polices.css"), "utf8");
  for (const [, file, family] of styleSheet.matchAll(/url\("((.+?)-latin.*?\.woff2)"\)/g)) {
    write(`polices/${file}`, readModule(`@fontsource/${family}/files/${file}`));
  }
}

function addLicences() {
  for (const [file, module] of Object.entries(LICENCES)) {
    write(`licences/${file}`, (file.startsWith("cascadia") ? SUBSET_NOTE : "") + readModule(`${module}/LICENSE`));
  }
}

fs.rmSync(output, { recursive: true, force: true });
fs.cpSync(path.join(root, "ui"), output, { recursive: true });
addThree();
addIcons();
addFonts();
addLicences();
