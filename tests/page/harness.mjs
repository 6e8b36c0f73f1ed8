// Opens the page in Chromium. A test fails if the page logs an error, throws or opens a dialog on the way.
import assert from "node:assert/strict";
import { after } from "node:test";
import { chromium } from "playwright-core";
import { answerServices, defaultAnswers } from "./services.mjs";
import { startStagewright } from "./stagewright.mjs";

export { SHORT_PLAN } from "./stagewright.mjs";

const WAIT_MS = 60_000;

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
});
const running = [];
after(() => Promise.all([browser.close(), ...running.map((server) => server.stop())]));

/** A Stagewright of its own, which lasts until the end of the test file. */
export async function useStagewright(options) {
  const server = await startStagewright(options);
  running.push(server);
  return server;
}

function collectProblems(page) {
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.stack));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`${message.text()} (${message.location().url})`);
  });
  page.on("dialog", (dialog) => {
    problems.push(`dialog: ${dialog.message()}`);
    dialog.dismiss();
  });
  return problems;
}

/**
 * The page, once it has read the library, the game and the server's state; it is closed when the test `t` ends.
 * Options: screen, locale, theme, size [width, height], answers (see services.mjs), and tolerate, the pattern of the
 * errors that the test provokes on purpose. `render` holds the 3D settings: the plain scene by default, because
 * a frame of the full render takes seconds without a graphics card.
 */
export async function openPage(t, server, options = {}) {
  const { screen = "", locale = "fr-FR", theme = "dark", size = [1440, 900], answers, tolerate } = options;
  const viewport = { width: size[0], height: size[1] };
  const page = await browser.newPage({ locale, colorScheme: theme, viewport, reducedMotion: "reduce" });
  page.setDefaultTimeout(WAIT_MS);
  const problems = collectProblems(page);
  t.after(async () => {
    await page.close();
    assert.deepEqual(
      problems.filter((problem) => !tolerate?.test(problem)),
      [],
    );
  });

  await page.addInitScript(
    (settings) => {
      if (location.protocol === "http:" && !localStorage.getItem("brix.rendu"))
        localStorage.setItem("brix.rendu", settings);
    },
    JSON.stringify(options.render ?? { mode: "simple" }),
  );
  await answerServices(page, { ...defaultAnswers(server), ...answers });
  await page.goto(`${server.url}#${screen}`);
  await page.waitForFunction(() => REEL.st.loaded && REEL.st.jeu && REEL.st.etat);
  return page;
}

/** Shows a screen and waits until it is drawn. */
export function show(page, screen) {
  return page.evaluate(async (fragment) => {
    if (location.hash === fragment) return;
    location.hash = fragment;
    await new Promise((resolve) => addEventListener("hashchange", resolve, { once: true }));
  }, `#${screen}`);
}

/** Waits until the text is visible, inside `selector` when one is given. */
export function see(page, text, selector = "body") {
  return page.locator(selector).getByText(text).filter({ visible: true }).first().waitFor();
}

export function press(page, name) {
  return page.getByRole("button", { name, exact: true }).first().click();
}

/** Waits until the new-stage screen has the server's drawing and profile of its current plan. */
export function waitForDrawing(page) {
  return page.waitForFunction(
    () => ECRAN_NOUVELLE.canSave() && !ECRAN_NOUVELLE.nw().pbusy && document.querySelector(".c-road"),
  );
}

/** On the new-stage screen: clicks three points, a few hundred metres apart, on an invented world. */
export async function drawOnWorld(page) {
  // The same hills at every run.
  await page.evaluate(() => (Math.random = () => 0.5));
  await press(page, "Monde inventé");
  const { x, y, width, height } = await page.locator("#nwmap").boundingBox();
  // The map closes in on the road once it is first drawn, which would move it under the third click.
  await page.evaluate(() => (ECRAN_NOUVELLE.nw().framed = true));
  for (const [dx, dy] of [
    [-65, 20],
    [0, -15],
    [65, 0],
  ]) {
    await page.mouse.click(x + width / 2 + dx, y + height / 2 + dy);
  }
  await waitForDrawing(page);
}
