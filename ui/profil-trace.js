// The strip under the map of a new stage: the ground, the road, and the handles that raise or lower the road.
"use strict";

window.PROFIL_TRACE = (() => {
  const MARGIN = { left: 44, right: 12, top: 10, bottom: 20 };
  const MIN_HEIGHT_RANGE_M = 20;
  const NOTABLE_EARTHWORK_M = 0.5;
  const MIN_LABEL_GAP_PX = 46;

  function message(t, nw) {
    if (nw.pts.length < 2) return t("nwp.profNone");
    if (nw.perr) return UTILES.esc(nw.perr);
    if (nw.err) return t("nw.noRoute");
    return nw.profil ? "" : t("nwp.profBusy");
  }

  function grades(t, { profil, secs }) {
    if (!profil) return "";
    const tamed = secs.some(({ mode }) => mode === "dessin") && profil.pente_sol > 100 * PLAN.drawnGrade();
    // The grade that the design reached, which may be more than the usual one where the ends of a run ask it.
    const kept = t("nwp.gradeSol", UTILES.n(profil.pente_sol), UTILES.n(profil.pente_ramenee));
    const warning = tamed ? ECRANS.chip(kept, "warn") : "";
    return ECRANS.chip(t("nwp.gradeMax", UTILES.n(profil.pente_max, 1))) + warning;
  }

  function html(t, nw) {
    const text = message(t, nw);
    return `
      <section class="panel dock">
        <header class="dock-head">
          <h3 class="kick">${t("nwp.prof")}</h3>${grades(t, nw)}
          <span class="hint one-line" ${ECRANS.tip(t("nwp.profHelp"))}>${t("nwp.profHelp")}</span>
        </header>
        <div class="chart">
          <svg id="nwprof"></svg><div class="reading" id="nwtip" hidden></div>
          ${text ? `<p class="chart-message">${text}</p>` : ""}
        </div>
      </section>`;
  }

  // The chart

  /** Until the server has answered the latest edits, their effect is worked out here. */
  function roadHeights({ profil, prof, hstale }) {
    return hstale ? profil.base.map((height, index) => height + PLAN.delta(prof, profil.s[index])) : profil.route;
  }

  function heightRange(heights) {
    const low = Math.min(...heights);
    const high = Math.max(...heights);
    const spare = Math.max(0, MIN_HEIGHT_RANGE_M - (high - low)) / 2;
    return [low - spare, high + spare];
  }

  function layOut(svg, nw) {
    const { s, sol: ground, longueur } = nw.profil;
    const road = roadHeights(nw);
    const length = longueur || s.at(-1) || 1;
    const [low, high] = heightRange([...road, ...ground.filter(Number.isFinite)]);
    const floor = (svg.clientHeight || 140) - MARGIN.bottom;
    const perMetreAlong = ((svg.clientWidth || 600) - MARGIN.left - MARGIN.right) / length;
    const perMetreUp = (floor - MARGIN.top) / (high - low);
    const step = (s.at(-1) - s[0]) / (s.length - 1) || 1;
    return {
      road,
      length,
      low,
      high,
      floor,
      perMetreAlong,
      perMetreUp,
      X: (distance) => MARGIN.left + distance * perMetreAlong,
      Y: (height) => MARGIN.top + (high - height) * perMetreUp,
      distanceAt: (x) => UTILES.clamp((x - MARGIN.left) / perMetreAlong, 0, length),
      sampleAt: (distance) => UTILES.clamp(Math.round((distance - s[0]) / step), 0, s.length - 1),
    };
  }

  function groundArea({ X, Y, floor }, { s, sol: ground }) {
    const pieces = [[]];
    ground.forEach((height, index) => {
      if (height === null) pieces.push([]);
      else pieces.at(-1).push([X(s[index]), Y(height)]);
    });
    return `<path class="c-ground" d="${UTILES.each(pieces, (points) => (points.length ? DESSIN.area(points, floor) : ""))}"/>`;
  }

  function intervalBounds({ X, floor }, starts) {
    return UTILES.each(starts.slice(1), (distance, before) => {
      const marked = ECRAN_NOUVELLE.isSelected("sec", before) || ECRAN_NOUVELLE.isSelected("sec", before + 1);
      return `<path class="c-bound ${marked ? "is-on" : ""}" d="M${X(distance)} ${MARGIN.top}V${floor}"/>`;
    });
  }

  function labelSpacing({ length, perMetreAlong }) {
    let spacing = 250;
    if (length > 2500) spacing = 500;
    if (length > 6000) spacing = 1000;
    // In a narrow window the labels would overlap.
    while (spacing * perMetreAlong < MIN_LABEL_GAP_PX && spacing < length) spacing *= 2;
    return spacing;
  }

  function labels(chart) {
    const { X, Y, low, high, floor } = chart;
    const heightLabel = (height) =>
      `<text class="c-label is-end" x="${MARGIN.left - 6}" y="${Y(height) + 4}">${UTILES.n(height)}</text>`;
    const distanceLabel = (distance) => {
      const text = UTILES.km(distance, distance % 1000 === 0 ? 0 : 2);
      return `<text class="c-label is-middle" x="${X(distance)}" y="${floor + 14}">${text}</text>`;
    };
    const distances = UTILES.multiples(labelSpacing(chart), 0, chart.length - 12 / chart.perMetreAlong);
    return UTILES.each([low, (low + high) / 2, high], heightLabel) + UTILES.each(distances, distanceLabel);
  }

  function handles({ X, Y, road, length, sampleAt }, edits) {
    return UTILES.each(edits, ({ s }, index) => {
      const place = `cx="${X(Math.min(s, length))}" cy="${Y(road[sampleAt(s)])}" r="6"`;
      return `<circle class="c-handle ${ECRAN_NOUVELLE.isSelected("h", index) ? "is-on" : ""}" data-handle="${index}" ${place}/>`;
    });
  }

  function draw(svg, nw) {
    const { profil } = nw;
    const chart = layOut(svg, nw);
    const curve = (heights) => DESSIN.line(heights.map((height, index) => [chart.X(profil.s[index]), chart.Y(height)]));
    svg.innerHTML = `
      ${groundArea(chart, profil)}${intervalBounds(chart, profil.troncons)}
      <path class="c-before" d="${curve(profil.base)}"/><path class="c-road" d="${curve(chart.road)}"/>
      ${labels(chart)}
      <g class="c-cursor" style="display: none"><line y1="${MARGIN.top}" y2="${chart.floor}"/></g>
      ${handles(chart, nw.prof)}`;
    return chart;
  }

  /** The height, distance and grade at a distance, and how far the road stands above or below the ground. */
  function readingAt({ road, sampleAt }, { s, sol: ground }, distance) {
    const sample = sampleAt(distance);
    const before = Math.max(0, sample - 1);
    const grade = ((road[sample] - road[before]) / Math.max(0.1, s[sample] - s[before])) * 100;
    const gap = ground[sample] === null ? 0 : road[sample] - ground[sample];
    const earthwork = Math.abs(gap) > NOTABLE_EARTHWORK_M && `${gap > 0 ? "▲" : "▼"} ${UTILES.n(Math.abs(gap), 1)} m`;
    return UTILES.dotted(
      `<b>${UTILES.m(road[sample])}</b>`,
      UTILES.km(distance),
      `${UTILES.signed(grade, 1)} %`,
      earthwork,
    );
  }

  // Gestures. A strip is {svg, reading, nw, chart, dragging} with the screen's callbacks.

  function redraw(strip) {
    if (strip.nw.profil) strip.chart = draw(strip.svg, strip.nw);
  }

  function distanceUnder({ svg, chart }, event) {
    return chart.distanceAt(UTILES.pointer(event, svg)[0]);
  }

  function pointAt({ svg, reading, chart, hover }, distance, text) {
    const cursor = svg.querySelector(".c-cursor");
    cursor.style.display = "";
    cursor.setAttribute("transform", `translate(${chart.X(distance)} 0)`);
    DESSIN.showReading(reading, chart.X(distance), text);
    hover(distance);
  }

  function onHover(strip, event) {
    if (strip.dragging || !strip.nw.profil) return;
    const distance = distanceUnder(strip, event);
    pointAt(strip, distance, readingAt(strip.chart, strip.nw.profil, distance));
  }

  function onLeave({ svg, reading, dragging, hover }) {
    if (dragging) return;
    svg.querySelector(".c-cursor").style.display = "none";
    reading.hidden = true;
    hover(null);
  }

  function addHandle(strip, event) {
    if ("handle" in event.target.dataset) return;
    const index = PLAN.ops.addHandle(strip.nw, distanceUnder(strip, event));
    if (index < 0) return;
    Object.assign(strip.nw, { sel: { k: "h", i: index }, hstale: true });
    strip.refresh();
  }

  function dragHandle(strip, down) {
    if (down.button !== 0 || !("handle" in down.target.dataset)) return;
    const { nw } = strip;
    // The chart rescales as the road rises; the drag keeps the scales it began with.
    const { perMetreUp, perMetreAlong, length } = strip.chart;
    const selection = { k: "h", i: Number(down.target.dataset.handle) };
    const start = { ...nw.prof[selection.i] };
    let moved = false;
    nw.sel = selection;
    strip.dragging = true;

    function onMove(event) {
      const raised = start.dz - (event.clientY - down.clientY) / perMetreUp;
      const shifted = start.s + (event.shiftKey ? 0 : (event.clientX - down.clientX) / perMetreAlong);
      const dz = UTILES.clamp(UTILES.round(raised, 1), -PLAN.maxDz(), PLAN.maxDz());
      const s = Math.round(UTILES.clamp(shifted, 0, length));
      selection.i = PLAN.ops.setHandle(nw, selection.i, { s, dz }, !moved);
      moved = true;
      nw.hstale = true;
      nw.pseq++; // a profile still on its way knows nothing of this move
      redraw(strip);
      pointAt(strip, s, UTILES.dotted(`<b>${UTILES.signed(dz, 1)} m</b>`, UTILES.km(s)));
    }

    function onRelease() {
      strip.dragging = false;
      if (moved) strip.ask();
      strip.refresh();
    }

    UTILES.followDrag(onMove, onRelease);
  }

  /** Draws the chart and binds the pointer. Callbacks: refresh(), ask() for a new profile, hover(distance or null). */
  function setup(nw, callbacks) {
    if (!nw.profil) return;
    const svg = document.getElementById("nwprof");
    const strip = { svg, reading: document.getElementById("nwtip"), nw, chart: null, dragging: false, ...callbacks };
    UTILES.drawToSize(svg, () => redraw(strip));
    svg.addEventListener("pointermove", (event) => onHover(strip, event));
    svg.addEventListener("pointerleave", () => onLeave(strip));
    svg.addEventListener("dblclick", (event) => addHandle(strip, event));
    svg.addEventListener("pointerdown", (event) => dragHandle(strip, event));
  }

  return { html, setup };
})();
