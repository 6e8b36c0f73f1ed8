// The import screen. It demonstrates the flow only: a file or a link is checked by its name, size or address,
// never read, and the screen then shows the sample route with a made-up track.
"use strict";

window.ECRAN_IMPORT = (() => {
  const THR = 15; // metres between the track and the road beyond which the user is asked
  const MAX_FILE_BYTES = 20 * 1024 * 1024;
  const MAX_NAME_LENGTH = 80;
  const TRACK_EXTENSION = /\.(gpx|kml)$/i;
  const STEPS = ["imp.s.read", "imp.s.osm", "imp.s.snap", "imp.s.dev"];
  const STEP_MS = 500;
  const DEVIATION_VIEW_M = 600;
  const SAMPLE_FILE = { name: "exemple-montvernier.gpx", size: 61440, ext: "GPX" };
  const route = DONNEES.montvernier;

  let app = null;
  let timers = [];
  let track = null;

  function S0() {
    return { st: "drop", k: 0, file: null, err: null, link: "", focus: null, dev: {} };
  }

  function wholeRouteView(layers = { relief: true, forest: true, arms: true, box: false }) {
    return { a: 0, b: route.axis.length - 1, swap: false, layers, vb: null, zoomTo: null };
  }

  // Checks

  /** Null, "type" or "size". */
  function check({ name, size }) {
    if (!TRACK_EXTENSION.test(name)) return "type";
    return size > MAX_FILE_BYTES ? "size" : null;
  }

  /** Null, "url", "https" or "type". */
  function checkLink(text) {
    if (!URL.canParse(text)) return "url";
    const { protocol, pathname } = new URL(text);
    if (protocol !== "https:") return "https";
    return TRACK_EXTENSION.test(pathname) ? null : "type";
  }

  // The made-up track

  /** The jitter of a GPS receiver, and two places where it strays. */
  function sidewaysError(at) {
    const stray = (centre, width, metres) => metres * Math.exp(-((at - centre) ** 2) / (2 * width ** 2));
    const jitter = 2.2 * Math.sin(at / 37) + 1.6 * Math.sin(at / 13 + 1.3) + 0.9 * Math.sin(at / 5.1 + 0.4);
    return jitter + stray(575, 16, 17) + stray(1385, 24, -23);
  }

  function movedLeft(index, metres) {
    const { axis } = route;
    const [before, after] = [axis[index - 1] ?? axis[index], axis[index + 1] ?? axis[index]];
    const [dx, dy] = [after[0] - before[0], after[1] - before[1]];
    const scale = metres / (Math.hypot(dx, dy) || 1);
    return [axis[index][0] + dy * scale, axis[index][1] - dx * scale];
  }

  function deviationRanges(deviations) {
    const ranges = [];
    deviations.forEach((deviation, index) => {
      if (deviation <= THR) return;
      if (!(deviations[index - 1] > THR)) ranges.push({ from: index * route.every, max: 0 });
      const range = ranges.at(-1);
      range.to = index * route.every;
      if (deviation > range.max) Object.assign(range, { max: deviation, sample: index });
    });
    return ranges;
  }

  function makeTrack() {
    const offsets = route.axis.map((_, index) => sidewaysError(index * route.every));
    const pts = offsets.map((metres, index) => movedLeft(index, metres));
    const dev = offsets.map(Math.abs);
    const len = UTILES.sum(pts.slice(1).map(([x, y], index) => Math.hypot(x - pts[index][0], y - pts[index][1])));
    return { pts, dev, len, mean: UTILES.sum(dev) / dev.length, max: Math.max(...dev), ranges: deviationRanges(dev) };
  }

  function sample() {
    return (track ??= makeTrack());
  }

  // Actions

  function reset(changes) {
    timers.forEach(clearTimeout);
    Object.assign(app.S, { imp: { ...S0(), ...changes }, map: wholeRouteView(app.S.map.layers), draft: {} });
    app.go("import");
  }

  function finishStep(count) {
    Object.assign(app.S.imp, { k: count, st: count === STEPS.length ? "done" : "snap" });
    if (app.route() === "import") app.refresh();
  }

  function start(file) {
    reset({ st: "read", file });
    const stepMs = UTILES.reducedMotion() ? 0 : STEP_MS;
    timers = STEPS.map((_, index) => setTimeout(finishStep, (index + 1) * stepMs, index + 1));
  }

  function takeFile({ name, size }) {
    const err = check({ name, size });
    if (err) reset({ err });
    else start({ name: UTILES.cut(name, MAX_NAME_LENGTH), size, ext: name.slice(-3).toUpperCase(), real: true });
  }

  function takeLink() {
    const link = document.getElementById("implink").value.trim();
    const err = checkLink(link);
    if (err) return reset({ err: `link.${err}`, link });
    const { host, pathname } = new URL(link);
    start({
      name: UTILES.cut(host + pathname, MAX_NAME_LENGTH),
      ext: pathname.slice(-3).toUpperCase(),
      link: true,
      real: true,
    });
  }

  function seeDeviation(element) {
    const index = Number(element.dataset.i);
    const [x, y] = route.axis[sample().ranges[index].sample];
    app.S.imp.focus = index;
    app.S.map.zoomTo = { x, y, w: DEVIATION_VIEW_M };
    app.render();
  }

  function swapEnds() {
    app.S.map.swap = !app.S.map.swap;
    app.render();
  }

  function chooseForDeviation(index, choice) {
    app.S.imp.dev[index] = choice;
    if (choice === "trace") app.notice("mq.impTrace");
  }

  function key({ key: name, ctrl, target }) {
    if (ctrl || app.S.imp.st !== "done") return false;
    if (name === "+" || name === "=") app.act("zin");
    else if (name === "-") app.act("zout");
    else if (name === "Enter" && !target.matches("a, button, summary")) app.go("editeur");
    else return false;
    return true;
  }

  function onInput({ target }) {
    if (target.id === "stname") app.S.draft.name = UTILES.cut(target.value, MAX_NAME_LENGTH);
    if (target.id === "stev") app.S.draft.event = UTILES.cut(target.value, TRACE_ACTES.MAX_TEXT_LENGTH);
  }

  function init(shell) {
    app = shell;
    Object.assign(ACTIONS.table, {
      impSample: () => start(SAMPLE_FILE),
      impChoose: () => document.getElementById("impfile").click(),
      impLink: takeLink,
      impReset: () => reset(),
      impSee: seeDeviation,
      swap: swapEnds,
    });
    sample().ranges.forEach((_, index) => {
      ACTIONS.groups[`impdev-${index}`] = (choice) => chooseForDeviation(index, choice);
    });
    document.addEventListener("input", onInput);
  }

  // Before a track is given

  function dropZone(t, { err }) {
    return `
      <section class="drop-zone">
        ${ECRANS.ico("fileUp")}<h2>${t("imp.drop")}</h2><p>${t("imp.dropP")}</p>
        <input type="file" id="impfile" accept=".gpx,.kml" hidden>
        <div class="btn-row">
          ${ECRANS.btn({ act: "impChoose", icon: "folderOpen", label: t("imp.choose"), kind: "primary" })}
          ${ECRANS.btn({ act: "impSample", icon: "file", label: t("mq.impSample") })}
        </div>
        ${err ? ECRANS.note("err", t(`imp.err.${err}`)) : ""}
      </section>`;
  }

  function dropScreen(S, t) {
    const link = ECRANS.field({ id: "implink", label: t("imp.link"), value: S.imp.link, placeholder: "https://…" });
    const formats = ECRANS.props([
      ["GPX", t("imp.f.gpx")],
      ["KML", t("imp.f.kml")],
      [t("imp.f.linkK"), t("imp.f.link")],
    ]);
    return `
      ${ECRANS.head(t("map.kick"), t("lib.fromFile"))}
      <div class="work no-rail">
        ${dropZone(t, S.imp)}
        <aside class="work-side panel scrolls">
          ${ECRANS.section("", link + ECRANS.btn({ act: "impLink", icon: "link", label: t("imp.read") }))}
          ${ECRANS.section(t("imp.formats"), formats)}${ECRANS.section("", ECRANS.note("ok", t("imp.local")))}
        </aside>
      </div>`;
  }

  // While it is read, and after

  function fileCard(S, t) {
    const { name, size, ext, link } = S.imp.file;
    const detail = UTILES.dotted(ext, link ? t("imp.f.linkK") : ECRANS.unit(S, Math.max(0.1, size / 1e6), "mb"));
    return `
      <div class="row">
        ${ECRANS.ico(link ? "link" : "file")}${ECRANS.rowText(UTILES.esc(name), detail)}
      </div>
      ${ECRANS.btn({ act: "impReset", label: t("imp.change"), kind: "small" })}`;
  }

  function stepLights(t, doneCount) {
    const { pts, ranges } = sample();
    const results = [t("imp.pts", UTILES.n(pts.length)), route.osm.length, UTILES.km(route.length), ranges.length];
    const light = (label, index) => {
      if (index < doneCount) return [t(label), "ok", results[index]];
      return [t(label), index === doneCount ? "run" : "off", ""];
    };
    return ECRANS.lamps(STEPS.map(light), "stacked compact");
  }

  function deviationCard(t, { focus, dev }, { from, to, max }, index) {
    const see = ECRANS.btn({ act: "impSee", label: t("imp.see"), kind: "small", data: { i: index } });
    const choices = [
      ["osm", t("imp.keepOsm")],
      ["trace", t("imp.keepTrace")],
    ];
    return `
      <div class="deviation ${focus === index ? "is-on" : ""}">
        <div class="spread">
          ${ECRANS.rowText(`${UTILES.n(from)} – ${UTILES.m(to)}`, t("imp.devMax", UTILES.m(max)))}${see}
        </div>
        ${ECRANS.seg(`impdev-${index}`, dev[index] ?? "osm", choices, "small stacked")}
      </div>`;
  }

  function rail(S, t) {
    const { imp } = S;
    const cards = UTILES.each(sample().ranges, (range, index) => deviationCard(t, imp, range, index));
    return `
      <aside class="work-rail panel scrolls spaced" id="imprail">
        ${fileCard(S, t)}${ECRANS.note("info", t(imp.file.real ? "mq.impReal" : "mq.impEx"))}
        ${stepLights(t, imp.k)}
        ${imp.st === "done" ? `<h3 class="kick">${t("imp.devs", THR)}</h3>${cards}` : ""}
      </aside>`;
  }

  function readingScreen(S, t) {
    const progress = ECRANS.empty("magnet", t("imp.reading"), "", ECRANS.bar((100 * S.imp.k) / STEPS.length));
    return `
      ${ECRANS.head(t("lib.fromFile"), UTILES.esc(S.imp.file.name))}
      <div class="work no-side">${rail(S, t)}<div class="panel">${progress}</div></div>`;
  }

  function readiness(t) {
    const see = `<button class="link" data-act="impSee" data-i="0">${t("imp.see")}</button>`;
    return ECRANS.ready(t("imp.ready"), [
      ["ok", t("imp.s.read")],
      ["ok", t("imp.r.snap", UTILES.km(route.length))],
      ["warn", t("imp.r.devs", sample().ranges.length, THR), see],
    ]);
  }

  function doneScreen(S, t) {
    const open = ECRANS.btn({ href: "#editeur", icon: "sliders", label: t("a.open"), kind: "primary" });
    return `
      ${ECRAN_CARTE.mapHead(S, t, route, t("lib.fromFile"), open)}
      <div class="work">
        ${rail(S, t)}<div class="work-main">${ECRAN_CARTE.layers(S, t)}${ECRAN_CARTE.canvas(t)}${ECRAN_CARTE.dock(t)}</div>${ECRAN_CARTE.mapSide(S, t, route)}
      </div>
      ${readiness(t)}`;
  }

  function screen(S, t) {
    const draw = { drop: dropScreen, done: doneScreen }[S.imp.st] ?? readingScreen;
    return ECRAN_CARTE.subNew(S, t, "import") + draw(S, t);
  }

  return { THR, route, S0, wholeRouteView, check, checkLink, sample, takeFile, init, key, screen };
})();
