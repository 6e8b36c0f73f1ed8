// The screen where a stage is drawn on the map, or where the plan of a stored one is changed.
"use strict";

window.ECRAN_NOUVELLE = (() => {
  const MAX_OWN_STAGES = 8;
  const STEEP_GRADE_PERCENT = 16;
  const TOOLS = [
    { name: "a", key: "A", label: "map.toolA", help: "nw.toolAd", hint: "nw.hintA" },
    { name: "b", key: "B", label: "map.toolB", help: "nw.toolBd", hint: "nw.hintB" },
    { name: "trace", key: "T", label: "nwp.toolT", help: "nwp.toolTd", hint: "nwp.hintT" },
    { name: "via", key: "P", label: "nw.toolVia", help: "nw.toolViad", hint: "nw.hintVia" },
    { name: "move", key: "V", label: "nwp.toolSel", help: "nwp.toolSeld", hint: "nwp.hintSel" },
  ];
  const PLACE_TIPS = { real: "nw.tip", world: "nwp.tipWorld", blank: "nwp.tipBlank" };

  let app = null;
  let revealedSelection = null;

  // The state

  function S0() {
    return {
      ...PLAN.empty(),
      hist: [],
      fut: [],
      mode: "route", // given to new intervals
      tool: "a",
      sel: null, // {k: "pt" | "sec" | "h", i}: a point, an interval or a profile edit
      trace: null, // the server's drawing, with the state of its request
      busy: false,
      err: null,
      seq: 0,
      profil: null, // the server's profile, with the state of its request
      pbusy: false,
      perr: null,
      pseq: 0,
      hstale: false, // the profile edits changed since that answer
      hover: null, // the distance pointed at in the profile
      name: "",
      ev: "",
      q: "",
      found: [],
      framed: false, // the map was fitted to the drawing once
      place: {}, // towns by point; null while asked
      edit: null, // the stored stage whose plan this is
      saving: false,
      layer: null,
    };
  }

  function nw() {
    return app.S.nw;
  }

  function isSelected(kind, index) {
    return nw().sel?.k === kind && nw().sel.i === index;
  }

  function canSave() {
    const { pts, trace, busy, err, saving } = nw();
    return pts.length >= 2 && trace !== null && !busy && !err && !saving;
  }

  /** A drawing of a new stage: it lives only in this page until it is stored, so a reload would lose it. */
  function isUnsaved() {
    return nw().edit === null && nw().pts.length > 0;
  }

  /** "real", "world" or "blank". */
  function placeKind() {
    if (!nw().monde) return "real";
    return PLAN.isBlank(nw().monde) ? "blank" : "world";
  }

  function refresh() {
    if (app.route() === "carte") app.refresh();
  }

  // Names, all plain text

  function placeKey(point) {
    return point.map((degrees) => degrees.toFixed(4)).join();
  }

  function placeOf(point) {
    return point && nw().place[placeKey(point)];
  }

  async function namePlace(places, point) {
    if (placeKey(point) in places) return;
    places[placeKey(point)] = null;
    places[placeKey(point)] = await GEOPLATEFORME.reverse(point).catch(() => null);
    refresh();
  }

  /** Asks for the towns of A and B. */
  function namePlaces() {
    const { monde, place, pts } = nw();
    if (monde) return;
    namePlace(place, pts[0]);
    namePlace(place, pts.at(-1));
  }

  /** Where the stage lies: the kind of world, or the département of A. */
  function lieu(t) {
    return nw().monde ? t(`nwp.${placeKind()}`) : (placeOf(nw().pts[0])?.dep ?? "");
  }

  /** The name of the road that the drawing follows most, failing which a plain one. */
  function proposed(t) {
    const { trace, monde } = nw();
    const weights = new Map();
    for (const { i0, i1, way } of TRACE_CARTE.runs(trace)) {
      const name = trace.voies[way]?.nom;
      if (name) weights.set(name, (weights.get(name) ?? 0) + i1 - i0);
    }
    const [heaviest] = [...weights].sort(([, first], [, second]) => second - first);
    return UTILES.cut(heaviest?.[0] ?? (monde ? lieu(t) : t("nw.noname")), TRACE_ACTES.MAX_TEXT_LENGTH);
  }

  function title(t) {
    return nw().name.trim() || proposed(t);
  }

  /** Opens the screen on a new stage. A drawing in progress stays; the plan of a stored stage gives way to a new one. */
  function startNew() {
    if (nw().edit !== null) app.S.nw = S0();
    app.go("carte");
  }

  /** Opens the screen on a new stage of that name and event, and keeps what is drawn. */
  function propose(name, event) {
    Object.assign(nw(), { name, ev: event, edit: null });
    app.go("carte");
  }

  // The screen

  function chips(t, { trace, secs, prof }) {
    if (!trace) return "";
    const drawn = secs.filter(({ mode }) => mode === "dessin").length;
    const ways = new Set(trace.voies.filter(({ dessin }) => !dessin).map(({ id }) => id)).size;
    const texts = [
      UTILES.km(trace.longueur),
      drawn && t("nwp.chipDrawn", drawn),
      trace.osm && t("nw.ways", ways),
      prof.length && t("nwp.chipH", prof.length),
    ];
    return UTILES.each(texts.filter(Boolean), (text) => ECRANS.chip(text));
  }

  function headButtons(t, { hist, fut, pts, edit }) {
    const ctrl = t("k.ctrl");
    const buttons = [
      { act: "nwUndo", icon: "undo", tip: t("ed.undo"), keys: `${ctrl} Z`, disabled: !hist.length },
      { act: "nwRedo", icon: "redo", tip: t("ed.redo"), keys: `${ctrl} ${t("k.shift")} Z`, disabled: !fut.length },
      { act: "nwClear", icon: "trash", label: t("nw.clear"), disabled: !pts.length },
      edit && { act: "nwCancel", icon: "x", tip: t("nwp.cancel") },
      {
        act: "nwSave",
        icon: "route",
        kind: "primary",
        label: t(edit ? "nwp.update" : "nw.create"),
        tip: t(edit ? "nwp.updateP" : "nw.createP"),
        disabled: !canSave(),
      },
    ];
    return UTILES.each(buttons.filter(Boolean), ECRANS.btn);
  }

  function head(t, state) {
    // An unnamed stage on a world already bears that world's name.
    const where = state.monde && !state.name.trim() ? "" : lieu(t);
    const kicker = t(state.edit ? "nwp.editTrace" : "map.kick");
    return ECRANS.head(
      kicker,
      UTILES.esc(title(t)),
      UTILES.esc(UTILES.dotted(state.ev, where)),
      chips(t, state),
      headButtons(t, state),
    );
  }

  function ownStages(t) {
    const stages = ECRANS.STAGES.filter((stage) => stage.a).slice(0, MAX_OWN_STAGES);
    const row = ({ id, name }) => `
      <button class="row" data-act="nwMine" data-id="${UTILES.esc(id)}">
        ${ECRANS.ico("pin")}${ECRANS.rowText(UTILES.esc(name))}
      </button>`;
    return stages.length ? `<h3 class="kick">${t("nw.mine")}</h3>${UTILES.each(stages, row)}` : "";
  }

  function toolRail(t, state) {
    const tool = ({ name, key, label, help }) =>
      ECRANS.tool(key, t(label), t(help), `data-act="nwTool" data-v="${name}"`, name === state.tool);
    return `
      <aside class="work-rail panel scrolls" id="nwrail">
        ${UTILES.each(TOOLS, tool)}${state.monde ? "" : ownStages(t)}
        <p class="rail-tip">${t(PLACE_TIPS[placeKind()])}</p>
      </aside>`;
  }

  function placeSearch(t, { q, found }) {
    const row = ({ label }, index) => `
      <button class="row" data-act="nwFound" data-i="${index}">
        ${ECRANS.ico("pin")}${ECRANS.rowText(UTILES.esc(label))}
      </button>`;
    const results = found.length ? `<div class="popover">${UTILES.each(found, row)}</div>` : "";
    return `<div class="place-search">${ECRANS.search("nwq", q, t("nw.search"))}${results}</div>`;
  }

  function mapBar(t, state) {
    const mode = state.sel?.k === "sec" ? state.secs[state.sel.i].mode : PLAN.newMode(state);
    const modes = TRACE_PANNEAU.modeSwitch(t, "nwMode", mode, Boolean(state.monde), "small");
    if (state.monde) return `<div class="toolbar">${modes}</div>`;
    const layers = ["plan", "photo"].map((layer) => [layer, t(`nw.${layer}`)]);
    const layerSwitch = ECRANS.seg("nwLayer", state.layer ?? "plan", layers, "small", t("nw.layer"));
    return `<div class="toolbar">${placeSearch(t, state)}${modes}${layerSwitch}</div>`;
  }

  function mapFrame(t, state) {
    const { hint } = TOOLS.find(({ name }) => name === state.tool);
    return `
      <section class="panel viewer">
        <div class="viewport tool-${state.tool}" id="nwmap">
          ${ECRAN_CARTE.zoomButtons(t, { act: "nwZoom", data: { v: 1 } }, { act: "nwZoom", data: { v: -1 } })}
        </div>
        <footer class="viewer-hint"><span>${t(hint)}</span><span>${t("nwp.mouse")}</span></footer>
      </section>`;
  }

  function roadCheck(t, { trace, secs }) {
    if (!trace) return ["todo", t("nw.r.noRoad")];
    const allOnRoads = trace.osm && secs.every(({ mode }) => mode === "route");
    return ["ok", t(allOnRoads ? "nw.r.road" : "nwp.r.drawn", UTILES.km(trace.longueur))];
  }

  function bendCheck(t, trace) {
    const radius = TRACE_CARTE.tightestRadius(trace);
    if (radius === null) return null;
    const text = `${UTILES.n(radius, 1)} m`;
    const reopened = trace.virages.rouverts;
    return reopened > 0 ? ["warn", t("nwp.r.reopen", reopened, text)] : ["ok", t("nwp.r.radius", text)];
  }

  function readiness(t, state) {
    const { pts, trace, profil, err } = state;
    return ECRANS.ready(t("nw.ready"), [
      pts.length >= 1 ? ["ok", t("nw.r.a")] : ["todo", t("nw.needA")],
      pts.length >= 2 ? ["ok", t("nw.r.b")] : ["todo", t("nw.needB")],
      // The side panel may be showing a selection, so the reason why there is no road is given here too.
      err ? ["err", `${t("nw.noRoute")} · ${UTILES.esc(err)}`] : roadCheck(t, state),
      trace && ECRAN_CARTE.timingCheck(t, trace.longueur),
      trace && bendCheck(t, trace),
      profil && [
        profil.pente_max > STEEP_GRADE_PERCENT ? "warn" : "ok",
        t("nwp.r.grade", UTILES.n(profil.pente_max, 1)),
      ],
    ]);
  }

  function screen(S, t) {
    const state = S.nw;
    return `
      ${ECRAN_CARTE.subNew(S, t, "carte")}${head(t, state)}
      <div class="work">
        ${toolRail(t, state)}
        <div class="work-main">${mapBar(t, state)}${mapFrame(t, state)}${PROFIL_TRACE.html(t, state)}</div>
        ${TRACE_PANNEAU.html(t, state)}
      </div>
      ${readiness(t, state)}`;
  }

  function hover(distance) {
    nw().hover = distance;
    CARTE.redraw();
  }

  function setup() {
    const state = nw();
    state.hover = null;
    TRACE_CARTE.attach(app);
    PROFIL_TRACE.setup(state, { refresh, ask: TRACE_CARTE.askProfile, hover });
    if (state.sel !== revealedSelection) document.getElementById("nwpane")?.scrollIntoView({ block: "nearest" });
    revealedSelection = state.sel;
  }

  // prettier-ignore
  return {
    bind: (shell) => (app = shell),
    S0, nw, isSelected, canSave, isUnsaved, placeKind, refresh,
    placeOf, namePlaces, lieu, proposed, title, startNew, propose,
    screen, setup,
  };
})();
