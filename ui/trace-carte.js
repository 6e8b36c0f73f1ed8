// The link between the plan, the map and the server. Draws the road that the server finds for the plan,
// turns gestures on the map into changes of the plan, and paces the requests.
"use strict";

window.TRACE_CARTE = (() => {
  const TRACE_DELAY_MS = 250;
  const PROFILE_DELAY_MS = 300;
  const METRES_PER_DEGREE = (6371008.8 * Math.PI) / 180;
  const PIN_RADIUS_PX = 11;
  /** The server's radius where the road does not bend: one over the least curvature that it counts. */
  const STRAIGHT_RADIUS_M = 1e9;
  const { ops } = PLAN;

  let traceTimer = 0;
  let profileTimer = 0;

  // Reading a drawing

  function cumulativeDistances(points) {
    let total = 0;
    return points.map((point, index) => (total += index && PLAN.distance(points[index - 1], point, METRES_PER_DEGREE)));
  }

  /** The radius of the drawing's tightest bend, in metres; null when its drawn parts do not bend. */
  function tightestRadius(trace) {
    const radius = trace?.rayon_mini;
    return Number.isFinite(radius) && radius < STRAIGHT_RADIUS_M ? radius : null;
  }

  /** The stretches of the drawing that lie on one road and in one interval. */
  function runs(trace) {
    return (trace?.plages ?? []).map(([i0, i1, way, sec]) => {
      const [from, to] = [trace.cum[i0], trace.cum[i1]];
      return { i0, i1, way, sec, from, to, m: to - from };
    });
  }

  function intervalRuns(trace, index) {
    return runs(trace).filter((run) => run.sec === index);
  }

  /** [from, to] of an interval in metres, or null. */
  function secRange(trace, index) {
    const own = intervalRuns(trace, index);
    return own.length ? [own[0].from, own.at(-1).to] : null;
  }

  /** The width and the surface of the road that an interval follows longest, or null. */
  function secWays(trace, index) {
    const [longest] = intervalRuns(trace, index).sort((first, second) => second.m - first.m);
    const road = longest && trace.voies[longest.way];
    return road ? { width: road.largeur, surface: road.revetement } : null;
  }

  /** The position at a distance along the drawing. */
  function at({ pts, cum }, distance) {
    const next = cum.findIndex((reached, index) => index > 0 && reached >= distance);
    if (next < 0) return pts.at(-1);
    const share = (distance - cum[next - 1]) / (cum[next] - cum[next - 1] || 1);
    return pts[next - 1].map((degrees, axis) => degrees + (pts[next][axis] - degrees) * share);
  }

  // Requests. Each has a number, and only the answer to the latest counts.

  async function postPlan(path, nw) {
    try {
      return { answer: await API.post(path, { plan: PLAN.json(nw) }) };
    } catch (error) {
      return { error: error.message };
    }
  }

  async function fetchProfile(nw, request) {
    const { answer, error = null } = await postPlan("profil", nw);
    if (request !== nw.pseq) return;
    Object.assign(nw, { pbusy: false, perr: error }, answer && { profil: answer, hstale: false });
    ECRAN_NOUVELLE.refresh();
  }

  function askProfile() {
    const nw = ECRAN_NOUVELLE.nw();
    if (!nw.trace) return;
    clearTimeout(profileTimer);
    Object.assign(nw, { pbusy: true, perr: null });
    profileTimer = setTimeout(fetchProfile, PROFILE_DELAY_MS, nw, ++nw.pseq);
  }

  function takeDrawing(nw, trace) {
    nw.trace = { ...trace, cum: cumulativeDistances(trace.pts) };
    ECRAN_NOUVELLE.namePlaces();
    if (!nw.framed) CARTE.fit(trace.pts);
    nw.framed = true;
    askProfile();
  }

  async function fetchDrawing(nw, request) {
    const { answer, error = null } = await postPlan("trace", nw);
    if (request !== nw.seq || nw !== ECRAN_NOUVELLE.nw()) return;
    Object.assign(nw, { busy: false, err: error });
    if (answer) takeDrawing(nw, answer);
    else Object.assign(nw, { trace: null, profil: null });
    ECRAN_NOUVELLE.refresh();
  }

  /** To be called after each change of the plan. */
  function ask() {
    const nw = ECRAN_NOUVELLE.nw();
    clearTimeout(traceTimer);
    clearTimeout(profileTimer);
    nw.seq++;
    nw.pseq++;
    Object.assign(nw, { busy: nw.pts.length >= 2, pbusy: false, err: null, perr: null });
    if (nw.busy) traceTimer = setTimeout(fetchDrawing, TRACE_DELAY_MS, nw, nw.seq);
    else Object.assign(nw, { trace: null, profil: null });
  }

  // The overlay

  function classes(flags) {
    return Object.keys(flags)
      .filter((name) => flags[name])
      .join(" ");
  }

  function road(nw, project) {
    const { trace } = nw;
    const paths = runs(trace).map((run) => ({
      d: DESSIN.line(trace.pts.slice(run.i0, run.i1 + 1).map((point) => project(...point))),
      sec: run.sec,
      flags: classes({ "is-drawn": trace.voies[run.way]?.dessin, "is-on": ECRAN_NOUVELLE.isSelected("sec", run.sec) }),
    }));
    return `
      <g class="trace ${nw.busy ? "is-stale" : ""}">
        ${UTILES.each(paths, ({ d, flags }) => `<path class="trace-casing ${flags}" d="${d}"/>`)}
        ${UTILES.each(paths, ({ d, flags }) => `<path class="trace-road ${flags}" d="${d}"/>`)}
        ${UTILES.each(paths, ({ d, sec }) => `<path class="trace-hit" data-line="${sec}" d="${d}"/>`)}
      </g>`;
  }

  function cursor(nw, project) {
    if (nw.hover === null || !nw.trace) return "";
    const [x, y] = project(...at(nw.trace, nw.hover));
    return `<circle class="map-cursor" cx="${x}" cy="${y}" r="6"/>`;
  }

  /** "A", "B" or the number of a waypoint. */
  function pinLabel(nw, index) {
    if (index === 0) return "A";
    return index === nw.pts.length - 1 ? "B" : `${index}`;
  }

  function pin(nw, index, project) {
    const label = pinLabel(nw, index);
    const flags = classes({
      "is-a": label === "A",
      "is-b": label === "B",
      "is-drawn": [index - 1, index].every((neighbour) => nw.secs[neighbour]?.mode === "dessin"),
      "is-on": ECRAN_NOUVELLE.isSelected("pt", index),
    });
    return `
      <g class="m-pin ${flags}" data-pin="${index}" transform="translate(${project(...nw.pts[index])})">
        <circle r="${PIN_RADIUS_PX}"/><text>${label}</text>
      </g>`;
  }

  function overlay(project) {
    const nw = ECRAN_NOUVELLE.nw();
    const [first, ...others] = nw.pts.map((_, index) => pin(nw, index, project));
    const world = nw.monde ? MONDE.svg(project) : "";
    return world + road(nw, project) + cursor(nw, project) + others.join("") + (first ?? "");
  }

  // Gestures

  function toolAfterStart(nw) {
    if (nw.pts.length >= 2) return "move";
    return PLAN.newMode(nw) === "dessin" ? "trace" : "b";
  }

  /** What a click does to the plan, by tool. Each gives false when the plan is full. */
  const PLACING_TOOLS = {
    a(nw, position) {
      ops.setA(nw, position);
      nw.tool = toolAfterStart(nw);
      return true;
    },
    b(nw, position) {
      ops.setB(nw, position);
      if (nw.pts.length >= 2) nw.tool = "move";
      return true;
    },
    trace: (nw, position) => ops.append(nw, position),
    via(nw, position, line) {
      const index = nw.secs[line] ? ops.insert(nw, line, position) : ops.insertBest(nw, position);
      if (index >= 0) nw.sel = { k: "pt", i: index };
      return index >= 0;
    },
  };

  function onClick(app, position, pinIndex, line) {
    const nw = ECRAN_NOUVELLE.nw();
    if (pinIndex !== null) nw.sel = { k: "pt", i: pinIndex };
    else if (nw.tool === "move") nw.sel = nw.secs[line] ? { k: "sec", i: line } : null;
    else if (PLACING_TOOLS[nw.tool](nw, position, line)) ask();
    else app.toast(app.t("nwp.limit", PLAN.maxPoints()), { icon: "warn" });
    ECRAN_NOUVELLE.refresh();
  }

  function onPinMove(index, position, phase) {
    const nw = ECRAN_NOUVELLE.nw();
    if (phase === "end") {
      nw.sel = { k: "pt", i: index };
      ask();
      ECRAN_NOUVELLE.refresh();
    } else {
      ops.move(nw, index, position, phase === "start");
      CARTE.redraw();
    }
  }

  function onLineDrag(line, position) {
    const nw = ECRAN_NOUVELLE.nw();
    const index = nw.tool === "move" || nw.tool === "via" ? ops.insert(nw, line, position) : -1;
    return index < 0 ? null : index;
  }

  function onView() {
    const { monde } = ECRAN_NOUVELLE.nw();
    if (monde) MONDE.ask(monde, CARTE.redraw);
  }

  function attach(app) {
    const { monde, layer } = ECRAN_NOUVELLE.nw();
    if (!monde) MONDE.clear();
    CARTE.setCredit(monde ? app.t("nwp.w.credit") : null);
    CARTE.setLayer(monde ? "aucun" : (layer ?? "plan"));
    CARTE.attach(document.getElementById("nwmap"), {
      overlay,
      onClick: (...click) => onClick(app, ...click),
      onPinMove,
      onLineDrag,
      onView,
      kept: () => (ECRAN_NOUVELLE.nw().framed ? (ECRAN_NOUVELLE.nw().trace?.pts ?? []) : []),
    });
  }

  return { attach, ask, askProfile, tightestRadius, runs, secRange, secWays, at, pinLabel };
})();
