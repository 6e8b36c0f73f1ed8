// The edit document of each stage: its loading, its saving, its history, and the frame its points are in.
//
// Three frames meet here. Records hold [lat, lon], and offsets in metres from their origin `o`. The page computes in
// local metres, x east and y north of the road's first point. The 3D view has X east and Z south, from a map corner.
"use strict";

window.RETOUCHES = (() => {
  const MAX_UNDO_STEPS = 200;
  const GEO_DECIMALS = 7;
  const METRE_DECIMALS = 2;

  const states = new Map();
  const tools = {};
  let app = null;
  let idCounter = 0;

  // Frames

  /** The route data in use: that of the 3D view once it is built. */
  function route() {
    return VUE3D.built ? VUE3D.route : ECRANS.RC();
  }

  /** False while a sample, or another stage's road, stands in: points taken on it would not be this stage's. */
  function isOwnRoute() {
    return route() === REEL.preview(app.S.lib.sel);
  }

  function origine() {
    const { lat, lon } = route().origin;
    return [lat, lon];
  }

  const frame = () => RETOUCHES_CALCUL.frame(...origine());
  /**
   * What the build does with the edits, as the server says ("retouches" of its build rules): how far from a tree or an
   * object an edit takes it, the least tree, what the edit list takes of the tools' values, the objects that an edit
   * may add, the room that the markers keep. Nothing is shown, taken, added or moved until it has said.
   */
  const regles = () =>
    REEL.st.etat?.construction?.retouches ?? { prise_m: 0, arbre_min_m: Infinity, bornes: {}, objets: [], reperes: {} };
  const local = (position) => frame().local(position);

  function geo(point) {
    return frame()
      .geo(point)
      .map((degrees) => UTILES.round(degrees, GEO_DECIMALS));
  }

  function versLocal(X, Z) {
    const [X0, Z0] = route().axis[0];
    return [X - X0, Z0 - Z];
  }

  function versVue(x, y) {
    const [X0, Z0] = route().axis[0];
    return [X0 + x, Z0 - y];
  }

  const plat = (path) => path.flat().map((metres) => UTILES.round(metres, METRE_DECIMALS));
  const points = (record) => RETOUCHES_CALCUL.pairs(record.pts ?? record.poly, local(record.o));

  // The state

  function etat(id = app.S.lib.sel) {
    if (states.has(id)) return states.get(id);
    const state = {
      id,
      doc: null,
      undo: [],
      redo: [],
      sel: null, // the id of the selected record
      err: null, // why the last load or save failed
      save: null, // the save in flight, and whether another must follow it
      again: false,
      objets: null, // what the last build placed, and the date of that build
      fait: undefined,
      arbres: null, // x, y and height of each tree of the stage, and the route preview they go with
      apercu: null,
      attente: {}, // the loads in flight
    };
    states.set(id, state);
    return state;
  }

  function actives(state) {
    return state.doc?.retouches.filter(({ cachee }) => !cachee) ?? [];
  }

  function canEdit() {
    return etat().doc !== null && isOwnRoute();
  }

  function activeTool() {
    return tools[app.S.ed.outil] ?? null;
  }

  /** Draws the rail, the panel and the history buttons again, and leaves the 3D view in place. */
  function redessiner() {
    app.refreshParts();
  }

  function showChange(state, what) {
    RETOUCHES_3D.maj(state, what);
    redessiner();
  }

  // Loading

  /** Fills a member of the state with what `read` gives, unless it is there or on its way. */
  async function load(state, member, read, what = member) {
    if (state[member] || state.attente[member]) return;
    const request = (state.attente[member] = read(state));
    const value = await request;
    if (state.attente[member] !== request) return; // dropped meanwhile
    delete state.attente[member];
    state[member] = value;
    showChange(state, what);
  }

  function drop(state, member) {
    state[member] = null;
    delete state.attente[member];
  }

  async function readDocument(state) {
    try {
      const doc = await API.get(API.stagePath(state.id, "retouches"));
      state.err = null;
      return doc;
    } catch (error) {
      state.err = error.message;
      return null;
    }
  }

  function readObjects({ id }) {
    return API.get(API.stagePath(id, "objets")).catch(() => ({ base: [], reperes: null }));
  }

  async function readTrees({ id }) {
    try {
      const { pts } = await API.get(API.stagePath(id, "arbres"));
      return new Float32Array(UTILES.fromBase64(pts).buffer);
    } catch {
      return new Float32Array();
    }
  }

  function loadDocument(state) {
    return load(state, "doc", readDocument, "tout");
  }

  /** A new build places other objects, and a new route has other trees. */
  function dropWhatIsOutdated(state, stage) {
    const current = { fait: stage.built?.date, apercu: REEL.preview(stage.id) };
    if (state.fait !== current.fait) drop(state, "objets");
    if (state.apercu !== current.apercu) drop(state, "arbres");
    Object.assign(state, current);
  }

  /** After each render of the editor: asks for what is missing, and lays the edits over the 3D view. */
  function after() {
    const stage = ECRANS.selStage();
    if (!stage) return RETOUCHES_3D.debrancher();
    const state = etat();
    loadDocument(state);
    dropWhatIsOutdated(state, stage);
    if (!VUE3D.built || !isOwnRoute()) return RETOUCHES_3D.debrancher();
    if (activeTool()) {
      load(state, "objets", readObjects);
      load(state, "arbres", readTrees);
    }
    RETOUCHES_3D.brancher(state, activeTool());
  }

  // Saving

  async function send(state) {
    try {
      const answer = await API.post(API.stagePath(state.id, "retouches"), state.doc);
      state.doc.version = answer.version;
      state.err = null;
      const stage = ECRANS.stage(state.id);
      if (stage?.world) stage.reliefSuivi = answer.relief_suivi ?? stage.reliefSuivi;
    } catch (error) {
      // The stored document is the one that builds: show that rather than edits which exist nowhere else.
      Object.assign(state, { err: error.message, doc: null, undo: [], redo: [], sel: null });
      app.fail(error, "rt.saveErr");
      loadDocument(state);
    }
  }

  async function sendUntilCurrent(state) {
    do {
      state.again = false;
      await send(state);
    } while (state.again && state.doc);
    Object.assign(state, { save: null, again: false });
    redessiner();
  }

  /** One request at a time, so that the page's own saves never conflict. */
  function save(state) {
    if (state.save) state.again = true;
    else state.save = sendUntilCurrent(state);
  }

  /** Resolves once the server has every edit of the stage that it is going to get. */
  async function saved(id) {
    await states.get(id)?.save;
  }

  // Actions and their history

  /** Does an action on the document, or takes it back. Gives the record concerned. */
  function apply(state, action, forwards) {
    const records = state.doc.retouches;
    if (action.kind === "hide") {
      const record = records.find(({ id }) => id === action.id);
      if (forwards ? action.to : action.from) record.cachee = true;
      else delete record.cachee;
      return record;
    }
    if ((action.kind === "add") === forwards) records.splice(action.at, 0, action.r);
    else records.splice(records.indexOf(action.r), 1);
    if (!records.some(({ id }) => id === state.sel)) state.sel = null;
    return action.r;
  }

  function play(state, action, forwards) {
    const record = apply(state, action, forwards);
    save(state);
    showChange(state, record.type);
  }

  function perform(state, action) {
    state.undo = [...state.undo, action].slice(-MAX_UNDO_STEPS);
    state.redo = [];
    play(state, action, true);
  }

  function stepThroughHistory(from, to, forwards) {
    const state = etat();
    if (!state.doc || !state[from].length) return;
    state[to].push(state[from].pop());
    play(state, state[to].at(-1), forwards);
  }

  /** Adds a record at the end, selects it and gives it back with its id; nothing while no edit can be made. */
  function ajouter(fields) {
    if (!canEdit()) return undefined;
    const state = etat();
    const record = { id: `r${Date.now().toString(36)}${(idCounter++).toString(36)}`, ...fields };
    state.sel = record.id;
    perform(state, { kind: "add", r: record, at: state.doc.retouches.length });
    return record;
  }

  function recordOf(id) {
    return etat().doc?.retouches.find((record) => record.id === id);
  }

  function supprimer(id) {
    const record = recordOf(id);
    if (record) perform(etat(), { kind: "del", r: record, at: etat().doc.retouches.indexOf(record) });
  }

  function basculer(id) {
    const record = recordOf(id);
    if (record) perform(etat(), { kind: "hide", id, from: Boolean(record.cachee), to: !record.cachee });
  }

  function select(id) {
    etat().sel = id;
    showChange(etat(), "sel");
  }

  function init(shell) {
    app = shell;
    RETOUCHES_PANNEAU.init(shell);
  }

  // prettier-ignore
  return {
    init, after, redessiner, saved,
    tools, activeTool, outil: (name, tool) => (tools[name] = tool),
    etat, actives, canEdit, ajouter, supprimer, basculer, select,
    annuler: () => stepThroughHistory("undo", "redo", false),
    refaire: () => stepThroughHistory("redo", "undo", true),
    route, origine, frame, regles, local, geo, versLocal, versVue, plat, points,
    libelle: (record) => RETOUCHES_PANNEAU.libelle(record),
    get A() { return app; },
    get P() { return activeTool()?.P; },
  };
})();
