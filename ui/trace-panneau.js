// The side panel of the new-stage screen: names, place, and the pane of what is selected or of the whole road.
"use strict";

window.TRACE_PANNEAU = (() => {
  const MAX_ROAD_NAMES = 12;
  const MAX_REACH_M = 2000;
  const MODE_LABELS = { route: "nwp.modeRoute", dessin: "nwp.modeDraw" };

  const percent = (share) => `${UTILES.n(share * 100)} %`;
  const preciseMetres = (metres) => `${UTILES.n(metres, 1)} m`;
  const SLIDER_TEXTS = {
    nwWidth: preciseMetres,
    nwDz: (metres) => `${UTILES.signed(metres, 1)} m`,
    nwAt: UTILES.m,
    nwReach: UTILES.m,
    nwHills: UTILES.m,
    nwHillSize: UTILES.m,
    nwRugged: percent,
    nwForest: percent,
  };

  function sliderText(id, value) {
    return SLIDER_TEXTS[id](value);
  }

  function slider(id, label, value, [min, max, step], text = sliderText(id, value)) {
    return ECRANS.slider({ id, label, text, value, min, max, step });
  }

  function coordinates(point) {
    return point.map((degrees) => degrees.toFixed(5)).join(", ");
  }

  function modeSwitch(t, group, mode, disabled, className = "") {
    const modes = [
      ["route", t(MODE_LABELS.route), "R"],
      ["dessin", t(MODE_LABELS.dessin), "D"],
    ];
    return ECRANS.seg(group, mode, modes, className, t("nwp.mode"), disabled);
  }

  // Names and place

  function names(t, nw) {
    const maxlength = TRACE_ACTES.MAX_TEXT_LENGTH;
    const name = ECRANS.field({
      id: "nwname",
      label: t("name.l"),
      value: nw.name,
      placeholder: ECRAN_NOUVELLE.proposed(t),
      maxlength,
    });
    const event = ECRANS.field({
      id: "nwev",
      label: t("name.ev"),
      value: nw.ev,
      placeholder: t("name.evNone"),
      maxlength,
    });
    return ECRANS.section("", name + event);
  }

  function worldSettings(t, world) {
    const newSeed = ECRANS.btn({ act: "nwSeed", icon: "redo2", label: t("nwp.w.again"), kind: "small" });
    return `
      ${slider("nwHills", t("nwp.w.h"), world.hauteur, [0, 600, 10])}
      ${slider("nwHillSize", t("nwp.w.s"), world.taille, [200, 5000, 50])}
      ${slider("nwRugged", t("nwp.w.r"), world.relief, [0, 1, 0.05])}
      ${slider("nwForest", t("nwp.w.f"), PLAN.forest(world), [0, 1, 0.05])}
      <div class="spread"><span class="hint num">${t("nwp.w.seed", UTILES.esc(world.graine))}</span>${newSeed}</div>`;
  }

  function place(t, { monde: world }) {
    const kind = ECRAN_NOUVELLE.placeKind();
    const kinds = ["real", "world", "blank"].map((name) => [name, t(`nwp.${name}`)]);
    const choice = ECRANS.section(t("nwp.place"), ECRANS.seg("nwPlace", kind, kinds, "small wide", t("nwp.place")));
    if (kind === "real") return choice;
    if (kind === "world") return choice + ECRANS.section(t("nwp.w.t"), worldSettings(t, world));
    const explanation = ECRANS.section(t("nwp.blank"), `<p class="hint">${t("nwp.b.p")}</p>`);
    return choice + explanation + ECRANS.fold("nwmore", t("nwp.b.more"), worldSettings(t, world));
  }

  // The selection

  function pane(t, { kicker, title, help, buttons = "", content }) {
    const back = ECRANS.btn({ act: "nwBack", icon: "back", label: t("nwp.back"), kind: "small quiet" });
    return `
      <section class="sect selection" id="nwpane">
        <div class="spread">${back}<div class="btn-row">${buttons}</div></div>
        <div><span class="kick">${kicker}</span><h2>${title}</h2></div>
        <p class="hint">${help}</p>
        ${content}
      </section>`;
  }

  function widthControl(t, section, road) {
    const { min, max, drawn } = PLAN.widths();
    const width = section.largeur ?? road?.width ?? drawn;
    const isAuto = section.largeur === null;
    const text = isAuto ? t("nwp.autoW", preciseMetres(width)) : preciseMetres(width);
    const reset = ECRANS.btn({ act: "nwAutoWidth", label: t("nwp.auto"), kind: "small", disabled: isAuto });
    const control = slider("nwWidth", t("nwp.width"), width, [min, max, 0.1], text);
    return `<div class="spread">${control}${reset}</div>`;
  }

  function surfaceControl(t, section, road) {
    const automatic = UTILES.dotted(t("nwp.auto"), road && t(`nwp.s.${ECRANS.surfKind(road.surface)}`));
    const choices = [["", automatic], ...PLAN.SURF.map(([surface, label]) => [surface, t(label)])];
    return `
      <h3 class="kick">${t("nwp.surface")}</h3>
      ${ECRANS.seg("nwSurface", section.revetement ?? "", choices, "small wraps", t("nwp.surface"))}
      <p class="hint">${t("nwp.surfGame")}</p>`;
  }

  function intervalPane(t, nw, index) {
    const section = nw.secs[index];
    const road = TRACE_CARTE.secWays(nw.trace, index);
    const range = TRACE_CARTE.secRange(nw.trace, index);
    const neighbour = (offset, icon, tip, keys) =>
      ECRANS.btn({
        act: "nwStep",
        icon,
        tip,
        keys,
        kind: "small",
        data: { v: offset },
        disabled: !nw.secs[index + offset],
      });
    const mode = modeSwitch(t, "nwIntervalMode", section.mode, Boolean(nw.monde), "small wide");
    return pane(t, {
      kicker: range ? `${UTILES.n(range[0] / 1000, 2)} – ${UTILES.km(range[1])}` : "",
      title: t("nwp.sec", index + 1),
      help: t(section.mode === "route" ? "nwp.secRoute" : "nwp.secDraw"),
      buttons: neighbour(-1, "chevl", t("k.segP"), "[") + neighbour(1, "chev", t("k.segN"), "]"),
      content: mode + widthControl(t, section, road) + surfaceControl(t, section, road),
    });
  }

  function removeButton(t, label) {
    return ECRANS.btn({ act: "nwRemove", icon: "trash", label, kind: "danger", tip: label, keys: t("k.del") });
  }

  function pointPane(t, nw, index) {
    const label = TRACE_CARTE.pinLabel(nw, index);
    return pane(t, {
      kicker: "",
      title: { A: t("nwp.ptA"), B: t("nwp.ptB") }[label] ?? t("nwp.pt", index),
      help: t("nwp.ptP"),
      content: ECRANS.props([[t("nwp.coords"), coordinates(nw.pts[index]), true]]) + removeButton(t, t("nw.delVia")),
    });
  }

  function handlePane(t, nw, index) {
    const edit = nw.prof[index];
    const leastReach = Math.ceil(PLAN.reach({ dz: edit.dz }));
    return pane(t, {
      kicker: UTILES.km(edit.s),
      title: t("nwp.h"),
      help: t("nwp.hP"),
      content: `
        ${slider("nwDz", t("nwp.hDz"), edit.dz, [-PLAN.maxDz(), PLAN.maxDz(), 0.1])}
        ${slider("nwAt", t("nwp.hAt"), edit.s, [0, nw.trace?.longueur ?? 1000, 1])}
        ${slider("nwReach", t("nwp.hReach"), PLAN.reach(edit), [leastReach, MAX_REACH_M, 5])}
        ${removeButton(t, t("nwp.hDel"))}`,
    });
  }

  // The overview

  function selectableRow(kind, index, mark, title, detail) {
    return `
      <button class="row" data-act="nwSelect" data-v="${kind}" data-i="${index}">
        ${mark}${ECRANS.rowText(title, detail)}
      </button>`;
  }

  function pointRow(t, nw, index) {
    const label = TRACE_CARTE.pinLabel(nw, index);
    const town = UTILES.esc(ECRAN_NOUVELLE.placeOf(nw.pts[index])?.city ?? "");
    const position = coordinates(nw.pts[index]);
    const remove = { act: "nwRemovePoint", icon: "x", tip: t("nw.delVia"), kind: "small quiet", data: { i: index } };
    const row = selectableRow("pt", index, ECRAN_CARTE.pin(label), town || position, town && position);
    return `<div class="spread">${row}${ECRANS.btn(remove)}</div>`;
  }

  function intervalRow(t, nw, index) {
    const { mode, largeur } = nw.secs[index];
    const width = largeur ?? TRACE_CARTE.secWays(nw.trace, index)?.width;
    const detail = UTILES.dotted(t(MODE_LABELS[mode]), width && preciseMetres(width));
    return selectableRow("sec", index, `<i class="mode-swatch is-${mode}"></i>`, t("nwp.sec", index + 1), detail);
  }

  function list(title, items, row) {
    if (!items.length) return "";
    return ECRANS.section(title, `<div class="rows">${UTILES.each(items, (_, index) => row(index))}</div>`);
  }

  function followsRoads(nw) {
    return nw.secs.some(({ mode }) => mode === "route");
  }

  function figures(t, nw) {
    const { trace, profil } = nw;
    const surfaceOf = (run) => nw.secs[run.sec]?.revetement ?? trace.voies[run.way]?.revetement;
    const surfaces = ECRANS.surfTotals(TRACE_CARTE.runs(trace).map((run) => [surfaceOf(run), run.m]));
    const roadNames = [...new Set(trace.voies.map(({ nom }) => nom).filter(Boolean))].slice(0, MAX_ROAD_NAMES);
    const figure = (label, value, decimals, unit) =>
      Number.isFinite(value) ? ECRANS.stat(label, UTILES.n(value, decimals), unit) : ECRANS.stat(label, "—");
    return `
      <div class="stats">
        ${figure(t("map.len"), trace.longueur / 1000, 2, "km")}
        ${figure(t("nwp.rmin"), TRACE_CARTE.tightestRadius(trace), 1, "m")}
        ${figure(t("map.gradeMax"), profil?.pente_max, 1, "%")}
      </div>
      ${ECRANS.surfBar(t, surfaces)}${ECRAN_CARTE.roadNames(roadNames)}`;
  }

  function status(t, nw) {
    if (nw.busy)
      return ECRANS.note("run", `<b>${t("nw.busy")}</b><p>${t(followsRoads(nw) ? "nw.busyP" : "nwp.busyDraw")}</p>`);
    if (nw.err) return ECRANS.note("err", `<b>${t("nw.noRoute")}</b><p>${UTILES.esc(nw.err)}</p>`);
    return nw.trace ? figures(t, nw) : ECRANS.note("info", t(nw.pts.length ? "nw.needB" : "nw.needA"));
  }

  function sources(t, nw) {
    if (!nw.monde) return ECRAN_CARTE.dataSources(t, followsRoads(nw));
    const content = `${ECRANS.props([[t("nwp.d.relief"), t("nwp.d.world")]])}<p class="hint">${t("nwp.d.worldP")}</p>`;
    return ECRANS.fold("sources", t("map.data"), content);
  }

  function overview(t, nw) {
    return `
      ${list(t("map.iti"), nw.pts, (index) => pointRow(t, nw, index))}
      ${list(t("nwp.secs"), nw.secs, (index) => intervalRow(t, nw, index))}
      ${ECRANS.section("", status(t, nw))}${sources(t, nw)}`;
  }

  function html(t, nw) {
    const panes = { pt: pointPane, sec: intervalPane, h: handlePane };
    return `
      <aside class="work-side panel scrolls" id="nwside">
        ${names(t, nw)}${place(t, nw)}${nw.sel ? panes[nw.sel.k](t, nw, nw.sel.i) : overview(t, nw)}
      </aside>`;
  }

  return { html, modeSwitch, sliderText };
})();
