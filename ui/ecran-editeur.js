// The editor screen: a stage in 3D with its long profile, between the rail and the panel of the active edit tool.
"use strict";

window.ECRAN_EDITEUR = (() => {
  const VIEWS = ["34", "hood", "top"];

  function S0() {
    return {
      outil: null, // the name of the active edit tool
      view: "34",
      table: false, // the dock shows the segments rather than the profile
      route: null, // the route that the cursor is on
      cur: 0,
    };
  }

  /** The route to show: the sample when the stage has none, and null while the stage's own is on its way. */
  function shownRoute() {
    const stage = ECRANS.selStage();
    const isComing = stage
      ? stage.status !== "failed" && !REEL.st.failed.has(stage.id)
      : !REEL.st.loaded && !REEL.st.err;
    return REEL.preview(stage?.id) ?? (isComing ? null : ECRANS.RC());
  }

  const isSample = (route) => route !== REEL.preview(ECRANS.selStage()?.id);

  /** The build refuses such a road, as the library's inspector says. */
  const isOfOtherPlan = (route) => !isSample(route) && REEL.roadOfOtherPlan(ECRANS.selStage().id);

  /** The runs of one surface, as {from, to, surface} in metres. */
  function segments({ surface: runs, length }) {
    const endOf = (index) => Math.min(length, runs[index + 1]?.[0] ?? length);
    return runs.map(([from, , surface], index) => ({ from, to: endOf(index), surface: ECRANS.surfKind(surface) }));
  }

  const junctions = ({ arms }) => arms.filter(({ kind }) => kind === "embranchement");

  // The head and the tool bar

  function headActions(S, t) {
    const stage = ECRANS.selStage();
    const { undo = [], redo = [] } = RETOUCHES.activeTool() ? RETOUCHES.etat() : {};
    const { doc, save } = stage ? RETOUCHES.etat() : {};
    const ctrl = t("k.ctrl");
    const build = { act: "build", icon: "build", label: t("a.build"), tip: t("a.build"), keys: `${ctrl} B` };
    return `
      <span class="saved-word ${doc && !save ? "" : "is-off"}">${ECRANS.ico("check")}${t("ed.saved")}</span>
      ${ECRANS.btn({ act: "undo", icon: "undo", tip: t("ed.undo"), keys: `${ctrl} Z`, disabled: !undo.length })}
      ${ECRANS.btn({ act: "redo", icon: "redo", tip: t("ed.redo"), keys: `${ctrl} ${t("k.shift")} Z`, disabled: !redo.length })}
      ${ECRANS.btn({ ...build, kind: "primary", disabled: !stage })}`;
  }

  function chips(t, route) {
    const { length, stats } = route;
    const texts = [
      UTILES.km(length),
      t("chip.up", UTILES.m(stats.up)),
      t("ed.chip.segs", segments(route).length),
      t("spec.hp", stats.hairpins),
    ];
    return UTILES.each(texts, (text) => ECRANS.chip(text));
  }

  function head(S, t, route) {
    const name = ECRANS.selStage()?.name ?? route?.label ?? t("rt.loading");
    const otherName = route && !isSample(route) && route.name !== name ? route.name : "";
    const actions = `<div class="head-actions" id="edactions">${headActions(S, t)}</div>`;
    return ECRANS.head(
      t("ed.kick"),
      UTILES.esc(name),
      UTILES.esc(otherName ?? ""),
      route ? chips(t, route) : "",
      actions,
    );
  }

  function toolBar({ ed }, t) {
    const stage = ECRANS.selStage();
    const canRedraw = stage?.fromMap && stage.status !== "building";
    const toolButton = ([name, { icon, title }]) =>
      `<button data-act="edOutil" data-v="${name}" aria-pressed="${name === ed.outil}">${ECRANS.ico(icon)}${t(title)}</button>`;
    const views = VIEWS.map((view, index) => [view, t(`ed.v.${view}`), `${index + 1}`]);
    const docks = ["chart", "table"].map((dock) => [dock, t(`ed.${dock}`), "T"]);
    return `
      <div class="toolbar">
        ${ECRANS.btn({ act: "nwEdit", icon: "pen", label: t("nwp.tb.trace"), tip: t("nwp.editTrace"), disabled: !canRedraw })}
        <div class="seg edit-tools" role="group" aria-label="${t("rt.list")}">
          ${UTILES.each(Object.entries(RETOUCHES.tools), toolButton)}
        </div>
        <div class="grow"></div>
        ${ECRANS.seg("view", ed.view, views, "small", t("ed.views"), !VUE3D.ok)}
        ${ECRANS.seg("edtable", ed.table ? "table" : "chart", docks, "small", t("ed.profile"))}
      </div>`;
  }

  // The rail and the panel when no tool is active

  function overviewRail(t) {
    const toolRow = ([name, tool]) => `
      <button class="row" data-act="edOutil" data-v="${name}">
        ${ECRANS.ico(tool.icon)}${ECRANS.rowText(t(tool.title))}<span class="row-count">${RETOUCHES_PANNEAU.recordsOf(tool).length}</span>
      </button>`;
    return `
      ${ECRANS.tool("01", t("ed.t.line"), t("ed.t.lineD"), "", true)}
      <h3 class="kick">${t("rt.list")}</h3>
      ${RETOUCHES_PANNEAU.obstacle() || UTILES.each(Object.entries(RETOUCHES.tools), toolRow)}
      ${RETOUCHES_PANNEAU.railTip("ed.tip")}`;
  }

  function figures(t, route) {
    const { length, stats, width, bridges, osm } = route;
    const range = (values, decimals) => `${values.map((value) => UTILES.n(value, decimals)).join(" – ")} m`;
    const surfaces = ECRANS.surfTotals(segments(route).map(({ from, to, surface }) => [surface, to - from]));
    const isInvented = isSample(route) || ECRANS.selStage().world;
    const source = isInvented ? t("ed.line.world") : osm.length ? t("nw.ways", osm.length) : t("ed.line.drawn");
    const heading = `<div><span class="kick">${t("ed.insp")}</span><h2>${t("ed.t.line")}</h2></div>`;
    const main = ECRAN_CARTE.routeFigures(t, length, stats) + ECRANS.surfBar(t, surfaces);
    const details = ECRANS.props([
      [t("hud.alt"), range([stats.zmin, stats.zmax], 0), true],
      [t("map.width"), range([...new Set([Math.min(...width), Math.max(...width)])], 1), true],
      [t("map.l.arms"), junctions(route).length, true],
      [t("map.bridgesK"), bridges.length, true],
      [t("ed.line.src"), source],
    ]);
    return [`${heading}<p class="hint">${t("ed.line.p")}</p>`, main, details]
      .map((part) => ECRANS.section("", part))
      .join("");
  }

  function rail(S, t) {
    return RETOUCHES.activeTool() ? RETOUCHES_PANNEAU.rail(RETOUCHES.activeTool()) : overviewRail(t);
  }

  function panel(S, t) {
    if (RETOUCHES.activeTool()) return RETOUCHES_PANNEAU.panel(RETOUCHES.activeTool());
    return shownRoute() ? figures(t, shownRoute()) : "";
  }

  // The view and the dock

  function hint({ ed }, t) {
    if (!VUE3D.ok) return t("ed.no3d");
    if (ed.view === "hood") return t("ed.hint.hood");
    const tool = RETOUCHES.activeTool();
    return t(tool?.hints?.[tool.P.sub] ?? tool?.hint ?? "ed.hint.orbit");
  }

  function viewContent(t, route) {
    if (!route) return ECRANS.empty("mountain", t("rt.loading"), "", ECRANS.bar(null));
    const reading = (name) => `<div><dt>${t(`hud.${name}`)}</dt><dd id="hud-${name}"></dd></div>`;
    return `
      ${VUE3D.ok ? "" : DESSIN.map(route, { ticks: true, w: 640 })}
      <dl class="hud">${UTILES.each(["dist", "alt", "grade"], reading)}</dl>
      ${isSample(route) ? `<span class="sample-mark">${t("ed.sampleMark")}</span>` : ""}
      ${isOfOtherPlan(route) ? `<div class="view-note">${ECRANS.note("warn", t("lib.otherPlan"))}</div>` : ""}`;
  }

  function viewer(S, t, route) {
    const surfaces = route ? [...new Set(segments(route).map(({ surface }) => surface))] : [];
    const entry = (surface) => `<span><i class="swatch ${ECRANS.surfCls(surface)}"></i>${t(`surf.${surface}`)}</span>`;
    const isEditing = RETOUCHES.activeTool() && S.ed.view !== "hood";
    return `
      <section class="panel viewer">
        <div class="viewport ${isEditing ? "is-editing" : ""}" id="edview">${viewContent(t, route)}</div>
        <footer class="viewer-hint"><span id="edhint">${hint(S, t)}</span><span class="legend">${UTILES.each(surfaces, entry)}</span></footer>
      </section>`;
  }

  function segmentTable(t, route) {
    const row = ({ from, to, surface }, index) => {
      const widths = route.width.slice(Math.floor(from / route.every), Math.ceil(to / route.every) + 1);
      return `
        <tr data-act="edGoTo" data-v="${(from + to) / 2}">
          <td class="rank">${UTILES.twoDigits(index + 1)}</td>
          <td><i class="swatch ${ECRANS.surfCls(surface)}"></i>${t(`surf.${surface}`)}</td>
          <td class="num">${UTILES.n(from / 1000, 2)} – ${UTILES.km(to)}</td>
          <td class="num">${UTILES.m(to - from)}</td>
          <td class="num">${UTILES.n(UTILES.sum(widths) / widths.length, 1)} m</td>
        </tr>`;
    };
    const numeric = UTILES.each(["ed.at", "map.len", "map.width"], (key) => `<th class="num">${t(key)}</th>`);
    return `
      <div class="scrolls" id="edtable">
        <table class="table">
          <thead><tr><th></th><th>${t("ed.trk.surf")}</th>${numeric}</tr></thead>
          <tbody>${UTILES.each(segments(route), row)}</tbody>
        </table>
      </div>`;
  }

  function dock({ ed }, t, route) {
    if (!route) return `<section class="panel dock tall"></section>`;
    if (ed.table) return `<section class="panel dock tall is-table">${segmentTable(t, route)}</section>`;
    const slider = { role: "slider", tabindex: 0, "aria-label": t("ed.profile"), "aria-valuemax": route.length };
    return `
      <section class="panel dock tall">
        <div class="chart"><svg id="edprof" aria-valuemin="0" ${ECRANS.attrs(slider)}></svg></div>
      </section>`;
  }

  function readiness(S, t) {
    const route = REEL.preview(ECRANS.selStage()?.id);
    const state = route && RETOUCHES.etat();
    const checks = [
      route ? ["ok", t("ed.r.line", UTILES.km(route.length))] : ["todo", t("nw.r.noRoad")],
      route && ECRAN_CARTE.timingCheck(t, route.length),
      route && REEL.roadOfOtherPlan(ECRANS.selStage().id) && ["err", t("lib.otherPlan")],
      route && ["ok", t("ed.chip.segs", segments(route).length)],
      state?.doc && ["ok", t("ed.r.edits", RETOUCHES.actives(state).length)],
      state?.err && ["err", UTILES.esc(state.err)],
    ].filter(Boolean);
    return ECRANS.ready(t(checks.every(([tone]) => tone === "ok") ? "ed.ready.ok" : "ed.ready.no"), checks);
  }

  function editor(S, t) {
    const route = shownRoute();
    return `
      ${NAVIGATION.steps(S, t, "editeur")}${head(S, t, route)}${toolBar(S, t)}
      <div class="work editor">
        <aside class="work-rail panel scrolls" id="edrail">${rail(S, t)}</aside>
        <div class="work-main">${viewer(S, t, route)}${dock(S, t, route)}</div>
        <aside class="work-side panel scrolls" id="edside" aria-label="${t("ed.insp")}">${panel(S, t)}</aside>
      </div>
      <div id="edready">${readiness(S, t)}</div>`;
  }

  /** What an edit changes on the screen, by element id. */
  const PARTS = { edactions: headActions, edhint: hint, edrail: rail, edside: panel, edready: readiness };

  return { VIEWS, PARTS, S0, shownRoute, segments, junctions, editor };
})();
