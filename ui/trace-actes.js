// The actions, fields and keys of the new-stage screen.
"use strict";

window.TRACE_ACTES = (() => {
  const MAX_TEXT_LENGTH = 120;
  const ZOOM = { place: 14, town: 13, address: 15 };
  const TOOL_KEYS = { a: "a", b: "b", t: "trace", p: "via", v: "move" };
  const { ops } = PLAN;

  let app = null;
  const nw = () => app.S.nw;

  // Changes of the plan. The caller renders.

  function setMode(mode) {
    const state = nw();
    if (state.monde) return;
    if (state.sel?.k === "sec") return changeInterval({ mode });
    state.mode = mode;
    if (mode === "dessin" && state.tool === "b" && state.pts.length) state.tool = "trace";
  }

  function changeInterval(patch) {
    ops.setSec(nw(), nw().sel.i, patch);
    TRACE_CARTE.ask();
  }

  function changeHandle(patch) {
    nw().sel.i = ops.setHandle(nw(), nw().sel.i, patch);
    profileChanged();
  }

  function profileChanged() {
    nw().hstale = true;
    TRACE_CARTE.askProfile();
  }

  function changeWorld(patch) {
    ops.setWorld(nw(), { ...nw().monde, ...patch });
    TRACE_CARTE.ask();
  }

  /** `place` is "real", "world" or "blank". */
  function setPlace(place) {
    const state = nw();
    if (place === ECRAN_NOUVELLE.placeKind()) return;
    const makeWorld = { world: PLAN.DEF_WORLD, blank: PLAN.BLANK_WORLD }[place];
    const staysInvented = state.monde && makeWorld;
    ops.setWorld(state, makeWorld?.(state.monde?.graine) ?? null);
    if (!staysInvented) {
      Object.assign(state, { sel: null, framed: false, place: {} });
      if (state.monde && !state.pts.length) {
        state.tool = "a";
        CARTE.goTo(...PLAN.world().origin, ZOOM.place);
      }
    }
    TRACE_CARTE.ask();
  }

  function removePoint(index) {
    ops.remove(nw(), index);
    nw().sel = null;
    TRACE_CARTE.ask();
  }

  function removeSelection() {
    const { sel } = nw();
    if (sel?.k === "pt") removePoint(sel.i);
    if (sel?.k === "h") {
      ops.delHandle(nw(), sel.i);
      nw().sel = null;
      profileChanged();
    }
  }

  function stepInterval(offset) {
    const { sel, secs } = nw();
    if (sel?.k === "sec") sel.i = UTILES.clamp(sel.i + offset, 0, secs.length - 1);
  }

  function travelInHistory(travel) {
    if (!travel(nw())) return;
    nw().sel = null;
    TRACE_CARTE.ask();
  }

  function swapEnds() {
    if (!ops.reverse(nw(), nw().trace?.longueur ?? null)) return;
    nw().sel = null;
    TRACE_CARTE.ask();
  }

  function clear() {
    ops.clear(nw());
    Object.assign(nw(), { sel: null, framed: false, tool: "a" });
    TRACE_CARTE.ask();
  }

  // Storing the stage

  async function create(state) {
    const name = state.name.trim() || ECRAN_NOUVELLE.proposed(app.t);
    const body = { nom: name, plan: PLAN.json(state, name), epreuve: state.ev.trim() || undefined };
    const answer = await REEL.create({ ...body, lieu: ECRAN_NOUVELLE.lieu(app.t) || undefined });
    return { id: answer.id, job: answer.travail, message: app.t("nw.created", name) };
  }

  async function update(state) {
    const name = state.name.trim();
    const answer = await REEL.replan(state.edit, PLAN.json(state, name));
    return { id: state.edit, job: answer.travail, message: app.t("nwp.updated", name || state.edit) };
  }

  async function save() {
    const state = nw();
    if (!ECRAN_NOUVELLE.canSave()) return;
    state.saving = true;
    app.render();
    try {
      const { id, job, message } = await (state.edit ? update(state) : create(state));
      Object.assign(app.S, { nw: ECRAN_NOUVELLE.S0(), jobSel: job });
      app.pickStage(id);
      app.toast(message, { icon: "route" });
      app.go("construction");
    } catch (error) {
      state.saving = false;
      app.fail(error);
      ECRAN_NOUVELLE.refresh();
    }
  }

  async function editStoredStage(element) {
    const id = element?.dataset.id ?? app.S.lib.sel;
    try {
      const { nom, meta } = await API.get(API.stagePath(id));
      const plan = PLAN.from(meta);
      const mode = plan.secs.some((section) => section.mode === "dessin") ? "dessin" : "route";
      app.S.nw = { ...ECRAN_NOUVELLE.S0(), ...plan, edit: id, name: nom, ev: meta.epreuve ?? "", tool: "move", mode };
      if (plan.pts.length) CARTE.fit(plan.pts);
      TRACE_CARTE.ask();
      app.go("carte");
    } catch (error) {
      app.fail(error);
    }
  }

  // Place search

  async function search(text) {
    const state = nw();
    const query = UTILES.cut(text.trim(), MAX_TEXT_LENGTH);
    try {
      const places = query ? await GEOPLATEFORME.search(query) : [];
      state.found = places.length === 1 ? [] : places;
      if (places.length === 1) CARTE.goTo(places[0].lat, places[0].lon, ZOOM.place);
      if (query && !places.length) app.toast(app.t("pal.none"), { icon: "info" });
    } catch {
      app.toast(app.t("nw.searchErr"), { icon: "warn" });
    }
    ECRAN_NOUVELLE.refresh();
  }

  function goToFoundPlace(index) {
    const { lat, lon, kind } = nw().found[index];
    nw().found = [];
    CARTE.goTo(lat, lon, kind === "municipality" ? ZOOM.town : ZOOM.address);
  }

  // Wiring

  /** Each is given the clicked element's data, and is followed by a render. */
  const EDITS = {
    nwTool: ({ v }) => (nw().tool = v),
    nwSelect: ({ v, i }) => (nw().sel = { k: v, i: Number(i) }),
    nwBack: () => (nw().sel = null),
    nwStep: ({ v }) => stepInterval(Number(v)),
    nwRemovePoint: ({ i }) => removePoint(Number(i)),
    nwRemove: removeSelection,
    nwAutoWidth: () => changeInterval({ largeur: null }),
    nwSeed: () => changeWorld({ graine: PLAN.randomSeed() }),
    nwUndo: () => travelInHistory(PLAN.undo),
    nwRedo: () => travelInHistory(PLAN.redo),
    nwClear: clear,
    nwCancel: () => (app.S.nw = ECRAN_NOUVELLE.S0()),
    nwFound: ({ i }) => goToFoundPlace(Number(i)),
    nwMine: ({ id }) => CARTE.goTo(...ECRANS.stage(id).a, ZOOM.place),
    nwZoom: ({ v }) => CARTE.zoom(Number(v)),
  };

  const GROUPS = {
    nwMode: setMode,
    nwIntervalMode: setMode,
    nwPlace: setPlace,
    nwLayer: (layer) => (nw().layer = layer),
    nwSurface: (surface) => changeInterval({ revetement: surface || null }),
  };

  /** What a slider does when it is released, by id. */
  const SLIDERS = {
    nwWidth: (metres) => changeInterval({ largeur: UTILES.round(metres, 1) }),
    nwDz: (dz) => changeHandle({ dz }),
    nwAt: (metres) => changeHandle({ s: Math.round(metres) }),
    nwReach: (metres) => changeHandle({ portee: Math.round(metres) }),
    nwHills: (hauteur) => changeWorld({ hauteur }),
    nwHillSize: (taille) => changeWorld({ taille }),
    nwRugged: (relief) => changeWorld({ relief }),
    nwForest: (foret) => changeWorld({ foret }),
  };

  const TEXT_FIELDS = { nwname: "name", nwev: "ev", nwq: "q" };

  function onInput({ target }) {
    if (target.id in TEXT_FIELDS) nw()[TEXT_FIELDS[target.id]] = UTILES.cut(target.value, MAX_TEXT_LENGTH);
    if (target.id === "nwname") document.querySelector(".head h1").textContent = ECRAN_NOUVELLE.title(app.t);
    if (target.id in SLIDERS)
      target.previousElementSibling.textContent = TRACE_PANNEAU.sliderText(target.id, target.valueAsNumber);
  }

  function onChange({ target }) {
    if (!(target.id in SLIDERS)) return;
    SLIDERS[target.id](target.valueAsNumber);
    app.refresh();
  }

  function onFieldKey({ target, key: name }) {
    if (target.id === "nwq" && name === "Enter") search(target.value);
  }

  const KEYS = {
    s: swapEnds,
    r: () => setMode("route"),
    d: () => setMode("dessin"),
    "+": () => CARTE.zoom(1),
    "=": () => CARTE.zoom(1),
    "-": () => CARTE.zoom(-1),
    "[": () => stepInterval(-1),
    "]": () => stepInterval(1),
    Delete: removeSelection,
    Backspace: removeSelection,
    Escape: () => Object.assign(nw(), { sel: null, found: [] }),
  };

  function commandFor({ key: name, ctrl, shift }) {
    if (ctrl) return { z: shift ? EDITS.nwRedo : EDITS.nwUndo, y: EDITS.nwRedo }[name];
    return name in TOOL_KEYS ? () => (nw().tool = TOOL_KEYS[name]) : KEYS[name];
  }

  function key(press) {
    const command = commandFor(press);
    if (!command) return false;
    command();
    app.refresh();
    return true;
  }

  function init(shell) {
    app = shell;
    ECRAN_NOUVELLE.bind(shell);
    for (const [name, edit] of Object.entries(EDITS)) {
      ACTIONS.table[name] = (element) => {
        edit(element.dataset);
        app.render();
      };
    }
    Object.assign(ACTIONS.table, { nwSave: save, nwEdit: editStoredStage, nwNew: ECRAN_NOUVELLE.startNew });
    Object.assign(ACTIONS.groups, GROUPS);
    document.addEventListener("input", onInput);
    document.addEventListener("change", onChange);
    document.addEventListener("keydown", onFieldKey);
  }

  return { MAX_TEXT_LENGTH, init, key, swapEnds };
})();
