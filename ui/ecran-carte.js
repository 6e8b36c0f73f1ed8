// What the screens that show a route share: its statistics, its fit in the host level's play zone, and the
// head, side panel, map frame and profile dock around it.
"use strict";

window.ECRAN_CARTE = (() => {
  const SMOOTHING_SAMPLES = 3;
  const GRADE_SAMPLES = 4;
  const HAIRPIN = { segments: 12, turn: 2.6, skip: 16 };
  /** The host level's own play zone and height range, in metres, and the length that the zone's gauge shows. */
  const ZONE = { host: [2850, 3012], scale: 11000 };
  const HOST_HEIGHT_RANGE_M = 229;
  const STARTING_POINTS = [
    ["carte", "map", "ep.modeMap"],
    ["import", "fileUp", "lib.fromFile"],
    ["epreuves", "flag", "ep.modeEv"],
  ];

  // Statistics over the samples a to b of a route

  function smoothed(values) {
    return values.map((_, index) => {
      const around = values.slice(Math.max(0, index - SMOOTHING_SAMPLES), index + SMOOTHING_SAMPLES + 1);
      return UTILES.sum(around) / around.length;
    });
  }

  function differences(values, gap) {
    return values.slice(gap).map((value, index) => value - values[index]);
  }

  /** The direction of each segment, counting whole turns instead of wrapping around. */
  function headings(points) {
    const result = [];
    points.slice(1).forEach(([x, y], index) => {
      const [dx, dy] = [x - points[index][0], y - points[index][1]];
      if (dx === 0 && dy === 0) return;
      const angle = Math.atan2(dy, dx);
      const turns = Math.round(((result.at(-1) ?? angle) - angle) / (2 * Math.PI));
      result.push(angle + turns * 2 * Math.PI);
    });
    return result;
  }

  function countHairpins(points) {
    const angles = headings(points);
    let count = 0;
    for (let index = 0; index + HAIRPIN.segments < angles.length;) {
      const isHairpin = Math.abs(angles[index + HAIRPIN.segments] - angles[index]) > HAIRPIN.turn;
      if (isHairpin) count++;
      index += isHairpin ? HAIRPIN.skip : 1;
    }
    return count;
  }

  function surfaceParts(route, start, end) {
    const overlaps = route.surface.map(([from, to, kind]) => [
      kind === "asphalt" ? "asphalt" : "gravel",
      Math.min(to, end) - Math.max(from, start),
    ]);
    return overlaps.filter(([, metres]) => metres > 0);
  }

  const rangeOf = (values) => [Math.min(...values), Math.max(...values)];

  function routeStats(route, a, b) {
    const [start, end] = [a * route.every, Math.min(route.length, b * route.every)];
    const heights = route.z.slice(a, b + 1);
    const profile = smoothed(heights);
    const steps = differences(profile, 1);
    const steepest = Math.max(0, ...differences(profile, GRADE_SAMPLES).map(Math.abs));
    return {
      len: end - start,
      up: UTILES.sum(steps.filter((step) => step > 0)),
      down: -UTILES.sum(steps.filter((step) => step < 0)),
      grade: (steepest / (GRADE_SAMPLES * route.every)) * 100,
      hairpins: countHairpins(route.axis.slice(a, b + 1)),
      surf: surfaceParts(route, start, end),
      widths: rangeOf(route.width.slice(a, b + 1)),
      heights: rangeOf(heights),
      bridges: route.bridges.filter(([from, to]) => to > start && from < end),
      arms: route.arms.filter(({ kind, at }) => kind === "embranchement" && at >= start && at <= end),
    };
  }

  // Timing

  /** A warning when the build cannot time a road of that length, by the server's figures; else null. */
  function timingCheck(t, metres) {
    const chrono = REEL.st.etat?.construction?.chrono;
    if (!chrono || !Number.isFinite(metres) || metres >= chrono.route_min_m) return null;
    const least = Math.ceil(chrono.route_min_m);
    return ["warn", t("map.r.short", UTILES.m(metres), UTILES.m(least), UTILES.m(chrono.chronometre_m))];
  }

  // The play zone

  /** What the build lets a stage take of the game's space, in metres, as the server says; none until it has. */
  function zoneLimits() {
    const zone = REEL.st.etat?.construction?.zone;
    if (!zone) return null;
    return { margin: zone.marge_m, seenInGame: zone.cotes_m[0], cap: zone.cotes_m.at(-1), height: zone.hauteur_m };
  }

  function rotated([x, y], degrees) {
    const angle = (degrees * Math.PI) / 180;
    return [x * Math.cos(angle) - y * Math.sin(angle), x * Math.sin(angle) + y * Math.cos(angle)];
  }

  /** The room that the points need in a rectangle turned by `deg`, and the zone that would give it. */
  function needAt(points, deg, { margin }) {
    const [left, top, right, bottom] = DESSIN.bbox(points.map((point) => rotated(point, deg)));
    const need = [right - left + 2 * margin, bottom - top + 2 * margin];
    const [cx, cy] = rotated([(left + right) / 2, (top + bottom) / 2], -deg);
    return { deg, cx, cy, need, zone: need.map((side, axis) => Math.max(side, ZONE.host[axis])) };
  }

  function least(candidates, cost) {
    return candidates.reduce((best, candidate) => (cost(candidate) < cost(best) ? candidate : best));
  }

  function bestFit(points, limits) {
    const candidates = UTILES.multiples(1, 0, 179).map((deg) => needAt(points, deg, limits));
    const excess = ({ need }) => Math.max(need[0] - ZONE.host[0], need[1] - ZONE.host[1]);
    const tightest = least(candidates, excess);
    if (excess(tightest) <= 0) return { state: "fits", ...tightest };
    const allowed = candidates.filter(({ zone }) => Math.max(...zone) <= limits.cap);
    if (allowed.length) return { state: "grown", ...least(allowed, ({ zone }) => zone[0] * zone[1]) };
    return { state: "over", ...least(candidates, ({ need }) => Math.max(...need)) };
  }

  let lastFit = {};

  /** How the samples a to b fit the play zone: {state: "fits" | "grown" | "over", deg, cx, cy, need, zone, limits}. */
  function fit(route, a, b) {
    const limits = zoneLimits();
    if (!limits) return null;
    if (lastFit.route !== route || lastFit.a !== a || lastFit.b !== b) {
      lastFit = { route, a, b, result: { ...bestFit(route.axis.slice(a, b + 1), limits), limits } };
    }
    return lastFit.result;
  }

  /** The play zone as the `box` of a map. */
  function boxOn(t, route, { a, b }) {
    const found = fit(route, a, b);
    if (!found) return null;
    const { cx, cy, deg, zone } = found;
    return { cx, cy, deg, w: zone[0], h: zone[1], label: t("zone.t") };
  }

  function zoneStatus(t, { state, zone, limits }) {
    const km = (metres) => UTILES.n(metres / 1000, 1);
    if (state === "fits") return ECRANS.st("ok", t("zone.fits"));
    return state === "grown"
      ? ECRANS.st("warn", t("zone.grown", ...zone.map(km)))
      : ECRANS.st("err", t("zone.over", km(limits.cap)));
  }

  function zonePanel(t, fit, [lowest, highest]) {
    if (!fit) return "";
    const { limits } = fit;
    const share = (metres) => `${Math.min(100, (metres / ZONE.scale) * 100)}%`;
    const size = ([width, height]) => `${UTILES.n(width / 1000, 1)} × ${UTILES.km(height, 1)}`;
    const mark = ([metres, key]) =>
      `<b style="left: ${share(metres)}" ${ECRANS.tip(t(key))}>${UTILES.n(metres / 1000, 1)}</b>`;
    const marks = [
      [ZONE.host[1], "zone.host"],
      [limits.seenInGame, "zone.rolled"],
      [limits.cap, "zone.cap"],
    ];
    const climb = highest - lowest;
    const limit = climb > HOST_HEIGHT_RANGE_M ? limits.height : HOST_HEIGHT_RANGE_M;
    const gauge = `<i style="width: ${share(Math.max(...fit.need))}"></i>${UTILES.each(marks, mark)}`;
    const sizes = ECRANS.props([
      [t("zone.need"), size(fit.need), true],
      [t("zone.box"), size(fit.zone), true],
      [t("zone.h"), `${UTILES.m(climb)} / ${UTILES.m(limit)}`, true],
    ]);
    return ECRANS.section(
      t("zone.t"),
      `${zoneStatus(t, fit)}<div class="gauge is-${fit.state}">${gauge}</div>${sizes}`,
    );
  }

  // Pieces of screens

  /** The step bar, with the choice of where a new stage starts from. */
  function subNew(S, t, screen) {
    const link = ([target, icon, label]) => {
      const attributes = ECRANS.attrs({ href: `#${target}`, "aria-current": target === screen && "page" });
      return `<a ${attributes}>${ECRANS.ico(icon)}${t(label)}</a>`;
    };
    const choice = `<nav class="seg small" aria-label="${t("ep.source")}">${UTILES.each(STARTING_POINTS, link)}</nav>`;
    return NAVIGATION.steps(
      S,
      t,
      screen,
      `<div class="start-choice"><span class="kick">${t("ep.source")}</span>${choice}</div>`,
    );
  }

  function pin(label) {
    return `<i class="pin is-${label.toLowerCase()}">${label}</i>`;
  }

  function roadNames(names) {
    return names.length
      ? `<div class="chips">${UTILES.each(names, (name) => ECRANS.chip(UTILES.esc(name)))}</div>`
      : "";
  }

  function dataSources(t, usesRoads) {
    const rows = [
      [t("map.d.osm"), usesRoads ? "OpenStreetMap (Overpass)" : t("nwp.d.none")],
      [t("map.d.relief"), "IGN LiDAR HD, RGE ALTI"],
      [t("map.d.trees"), "LiDAR HD, BD Forêt"],
      [t("map.d.photo"), "IGN BD ORTHO"],
    ];
    return ECRANS.fold("sources", t("map.data"), `${ECRANS.props(rows)}<p class="hint">${t("nw.france")}</p>`);
  }

  function zoomButtons(t, zoomIn, zoomOut) {
    return `
      <div class="zoom-buttons">
        ${ECRANS.btn({ icon: "zin", tip: t("map.zin"), keys: "+", ...zoomIn })}
        ${ECRANS.btn({ icon: "zout", tip: t("map.zout"), keys: "−", ...zoomOut })}
      </div>`;
  }

  function mapHead(S, t, route, kicker, actions) {
    const { len, up, down, hairpins } = routeStats(route, S.map.a, S.map.b);
    const chips = [UTILES.km(len), t("chip.up", UTILES.m(S.map.swap ? down : up)), t("spec.hp", hairpins)];
    const name = UTILES.esc(S.draft.name || route.label);
    return ECRANS.head(
      kicker,
      name,
      UTILES.esc(route.region),
      UTILES.each(chips, (text) => ECRANS.chip(text)),
      actions,
    );
  }

  function endPoints(t, route, { a, b, swap }) {
    const end = (label, sample) => `
      <div class="row">
        ${pin(label)}
        ${ECRANS.rowText(t(`nwp.pt${label}`), UTILES.m(route.z[sample]))}
      </div>`;
    const ends = `<div class="rows grow">${end("A", swap ? b : a)}${end("B", swap ? a : b)}</div>`;
    return ECRANS.section(
      t("map.iti"),
      `<div class="spread">${ends}${ECRANS.btn({ act: "swap", icon: "swap", tip: t("map.swap") })}</div>`,
    );
  }

  /** The four figures that sum a route up. */
  function routeFigures(t, length, { up, down, grade, hairpins }) {
    return `
      <div class="stats two">
        ${ECRANS.stat(t("map.len"), UTILES.n(length / 1000, 2), "km")}
        ${ECRANS.stat(t("map.climb"), `+${UTILES.n(up)}`, "m", `−${UTILES.m(down)}`)}
        ${ECRANS.stat(t("map.grade"), UTILES.n(grade), "%")}
        ${ECRANS.stat(t("map.hp"), hairpins)}
      </div>`;
  }

  function statistics(t, route, stats, swap) {
    const [up, down] = swap ? [stats.down, stats.up] : [stats.up, stats.down];
    const names = new Set([route.name, ...stats.arms.map(({ name }) => name)].filter(Boolean));
    const content = `
      ${routeFigures(t, stats.len, { ...stats, up, down })}
      ${ECRANS.surfBar(t, ECRANS.surfTotals(stats.surf), swap)}
      ${ECRANS.props([
        [t("map.width"), `${stats.widths.map((width) => UTILES.n(width, 1)).join(" – ")} m`, true],
        [t("map.l.arms"), stats.arms.length, true],
        [t("map.bridgesK"), stats.bridges.length, true],
      ])}
      ${roadNames([...names])}`;
    return ECRANS.section("", content);
  }

  function mapSide(S, t, route) {
    const { a, b, swap } = S.map;
    const stats = routeStats(route, a, b);
    const name = { id: "stname", label: t("name.l"), value: S.draft.name, placeholder: route.label, maxlength: 80 };
    const event = {
      id: "stev",
      label: t("name.ev"),
      value: S.draft.event,
      placeholder: t("name.evNone"),
      maxlength: 120,
    };
    return `
      <aside class="work-side panel scrolls" id="mapside">
        ${ECRANS.section("", ECRANS.field(name) + ECRANS.field(event))}${endPoints(t, route, S.map)}
        ${statistics(t, route, stats, swap)}${zonePanel(t, fit(route, a, b), stats.heights)}${dataSources(t, true)}
      </aside>`;
  }

  function layers(S, t) {
    const toggle = ([name, on]) => {
      const label = t(`map.l.${name}`);
      return `<label class="switch-label">${ECRANS.sw(`lyr-${name}`, on, label)}${label}</label>`;
    };
    return `<div class="toolbar wraps">${UTILES.each(Object.entries(S.map.layers), toggle)}</div>`;
  }

  /** The frame of the flat map, which `GESTES` draws into. */
  function canvas(t) {
    return `
      <section class="panel viewer">
        <div class="viewport">
          <svg id="mapsvg" class="map" preserveAspectRatio="xMidYMid meet"></svg>
          ${zoomButtons(t, { act: "zin" }, { act: "zout" })}
          <div class="scale-bar" id="scalebar">200 m</div>
        </div>
      </section>`;
  }

  /** The frame of the long profile, which `GESTES` draws into. */
  function dock(t) {
    return `
      <section class="panel dock tall">
        <div class="chart">
          <svg id="mprof" role="img" aria-label="${t("ed.profile")}"></svg><div class="reading" id="mtip" hidden></div>
        </div>
      </section>`;
  }

  return {
    routeStats,
    timingCheck,
    fit,
    boxOn,
    subNew,
    pin,
    roadNames,
    dataSources,
    zoomButtons,
    mapHead,
    routeFigures,
    mapSide,
    layers,
    canvas,
    dock,
  };
})();
