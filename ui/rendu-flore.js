// Which vegetation the full render shows. It starts with plain trees and grass, which are quick to come, and goes over
// to the build's own vegetation as soon as the server has placed it. Both follow the edits in progress.
//
// Both kinds are {groupe, maj, reglages, attend, stats, defaire}. `maj` is given the view's `ext()` and the news of the
// frame (see RENDU_SUIVI); `context` is the stage's {id, meta, a0, a1, base, ground, sky, redessiner}.
"use strict";

window.RENDU_FLORE = (() => {
  const GRASS_ORBIT_M = { plain: 230, placed: 400 }; // no grass when the camera orbits farther than this
  const RELOAD_MS = 300;
  const SAVE_DELAY_MS = 2500; // time enough for an edit to reach the server
  const OVERLAY_LIFT_M = 0.35;
  const MODEL_SEARCH_M = 60;
  const ADDED_TREE_SINK_M = 0.3;
  const SMALLEST_SCALE = 0.3;
  const LIST_BYTES_PER_TREE = 17;

  function isClose({ mode, orbit }, limit) {
    return mode === "hood" || orbit.radius < limit;
  }

  // Plain vegetation

  function withSpecies(tree, forestClass) {
    const seed = Math.imul(Math.round(10 * tree.X), 73856093) ^ Math.imul(Math.round(10 * tree.Z), 19349663);
    return { ...tree, e: RENDU_ARBRES.essence(forestClass, seed) };
  }

  async function fetchTreeList({ id, a0, a1, base }) {
    const data = new DataView(await RENDU_OUTILS.fetchBytes(API.stagePath(id, "rendu", "arbres")));
    const count = Math.min(data.getUint32(0, true), Math.floor((data.byteLength - 4) / LIST_BYTES_PER_TREE));
    return Array.from({ length: count }, (_, index) => {
      const [x, y, z, h] = [0, 4, 8, 12].map((field) => data.getFloat32(4 + 16 * index + field, true));
      return withSpecies(
        { X: x + a0, Y: z - base - RENDU_ARBRES.SINK_M, Z: a1 - y, h },
        data.getUint8(4 + 16 * count + index),
      );
    });
  }

  /** The class of the manifest's forest map under a point of the scene; 0 off the map. */
  function forestMap({ meta: { foret }, a0, a1 }) {
    if (!foret) return () => 0;
    const classes = UTILES.fromBase64(foret.b64);
    return ({ X, Z }) => {
      const [column, row] = [X - a0 - foret.x0, a1 - Z - foret.y0].map((metres) => Math.floor(metres / foret.step));
      return column >= 0 && column < foret.nx ? (classes[row * foret.nx + column] ?? 0) : 0;
    };
  }

  function plainVegetation(context) {
    const { ground, redessiner } = context;
    const [trees, grass] = [RENDU_ARBRES.creer(), RENDU_HERBE.creer(context)];
    const classAt = forestMap(context);
    let serverList = [];
    let listed; // the overlay's trees, or the server's, as last given to `trees`
    let grassOn = true;

    fetchTreeList(context)
      .then((list) => (serverList = list))
      .then(redessiner, () => {}); // without the list there are no plain trees, and that is all

    function showTrees(overlayTrees) {
      if (listed === (overlayTrees ?? serverList)) return;
      listed = overlayTrees ?? serverList;
      const fromOverlay = (tree) => withSpecies({ ...tree, Y: tree.Y + OVERLAY_LIFT_M }, classAt(tree));
      trees.liste(overlayTrees?.map(fromOverlay) ?? serverList, !overlayTrees);
    }

    function maj(view, { reliefChanged, overlayTrees }) {
      showTrees(overlayTrees);
      trees.maj(view.camera, ground, reliefChanged);
      grass.groupe.visible = grassOn && isClose(view, GRASS_ORBIT_M.plain);
      grass.maj(view.mode === "hood" ? view.camera.position : view.orbit.target, ground, reliefChanged);
    }

    function reglages({ detail, herbe }) {
      grassOn = herbe;
      for (const part of [trees, grass]) part.reglages(detail);
    }

    return {
      groupe: new THREE.Group().add(trees.groupe, grass.groupe),
      maj,
      reglages,
      attend: grass.attend,
      occupe: grass.attend,
      stats: () => ({ ...trees.stats(), ...grass.stats() }),
      defaire: () => [trees, grass].forEach((part) => part.defaire()),
    };
  }

  // The build's vegetation

  /** Calls `task` once `delay` has passed since the last `restart`. */
  function countdown(delay, task) {
    let timer = 0;
    const cancel = () => clearTimeout(timer);
    function restart() {
      cancel();
      timer = setTimeout(task, delay);
    }
    return { restart, cancel };
  }

  /** Fetches the trees again, one request at a time: `soon`, or `afterSave` when an edit is on its way. */
  function reloader(context, onPayload) {
    const soon = countdown(RELOAD_MS, reload);
    const afterSave = countdown(SAVE_DELAY_MS, soon.restart);
    let running = false;
    let stopped = false;

    async function reload() {
      if (running) return soon.restart(); // the running one may have left before the last edit
      running = true;
      const payload = await RENDU_VEGETATION.arbres(context.id, context).catch((error) =>
        console.warn("végétation", error),
      );
      running = false;
      if (payload && !stopped) onPayload(payload);
    }

    function stop() {
      stopped = true;
      soon.cancel();
      afterSave.cancel();
    }

    return { soon: soon.restart, afterSave: afterSave.restart, stop };
  }

  function placedVegetation(context, kit, firstPayload) {
    const { ground, sky, redessiner } = context;
    const reloads = reloader(context, onReload);
    const forest = RENDU_FORET.creer({ ...context, kit });
    const cover = RENDU_GAZON.creer({ ...context, kit, relire: reloads.soon });
    const seen = { overlayTrees: null, groundVersion: 0, payload: null };
    let payload = firstPayload;
    let grassOn = true;

    function onReload(reloaded) {
      if (reloaded.head.cle === payload.head.cle) cover.confirmer();
      else payload = reloaded;
      redessiner();
    }

    /** What an overlay tree looks like until the server has placed it: like its neighbours. */
    function sapling({ X, Z, h }, index) {
      const m = forest.voisin(X, Z, MODEL_SEARCH_M)?.m ?? 0;
      const s = Math.max(SMALLEST_SCALE, h / Math.max(1, kit.arbres[m].haut));
      const cap = THREE.MathUtils.euclideanModulo(7.13 * X + 3.71 * Z + index, 6.283);
      return { X, Y: (ground.hauteur(X, Z) || 0) - ADDED_TREE_SINK_M, Z, s, cap, m };
    }

    function editedTrees(overlayTrees) {
      if (!overlayTrees) return payload.trees;
      const { gardes, ajouts } = RENDU_VEGETATION.ecart(payload, overlayTrees, context);
      return [...gardes, ...ajouts.map(sapling)];
    }

    function maj(view, { reliefChanged, overlayTrees }) {
      const isNew = seen.payload !== payload;
      const treesChanged = seen.overlayTrees !== overlayTrees;
      const groundChanged = reliefChanged || seen.groundVersion !== ground.version();
      Object.assign(seen, { payload, overlayTrees, groundVersion: ground.version() });
      if (isNew) {
        forest.donner(payload);
        cover.donner(payload.head);
      }
      if (isNew || reliefChanged) forest.relief(ground);
      if (isNew || treesChanged) forest.retouches(editedTrees(overlayTrees));
      if (reliefChanged || treesChanged) reloads.afterSave();

      forest.maj(view.camera, ground, sky);
      cover.groupe.visible = grassOn && isClose(view, GRASS_ORBIT_M.placed);
      cover.maj(view.camera, ground, groundChanged);
    }

    function reglages({ detail, herbe }) {
      grassOn = herbe;
      for (const part of [forest, cover]) part.reglages(detail);
    }

    function defaire() {
      reloads.stop();
      for (const part of [forest, cover, kit]) part.defaire();
    }

    return {
      groupe: new THREE.Group().add(forest.groupe, cover.groupe),
      maj,
      reglages,
      defaire,
      attend: cover.attend,
      occupe: () => seen.payload !== payload || forest.occupe() || cover.attend(),
      stats: () => ({ ...forest.stats(), ...cover.stats(), calcul: payload.head.ms }),
    };
  }

  // One, then the other

  /** The vegetation of a stage. `settings` is the live object of the render settings. */
  function creer(context, settings) {
    const group = RENDU_OUTILS.namedGroup("rendu-flore");
    let shown = null;
    let loads = Promise.resolve();
    let pendingLoads = 0;
    let loadedWithGame = null;
    let error = null;
    let gone = false;

    function show(vegetation) {
      shown?.defaire();
      shown = vegetation;
      shown.reglages(settings);
      group.clear().add(shown.groupe);
    }

    async function load() {
      if (!RENDU_JEU.st.plantes && !RENDU_JEU.st.erreur) await RENDU_JEU.etat();
      const withGame = settings.mode !== "ign" && RENDU_JEU.st.plantes;
      if (gone || withGame === loadedWithGame) return;
      loadedWithGame = withGame;
      const [kit, trees] = await Promise.allSettled([
        RENDU_PLANTES.charger(withGame),
        RENDU_VEGETATION.arbres(context.id, context),
      ]);
      const failure = kit.reason ?? trees.reason;
      error = failure?.message ?? null;
      if (failure) console.warn("végétation", failure);
      if (failure || gone) kit.value?.defaire();
      else show(placedVegetation(context, kit.value, trees.value));
    }

    /** Loads the build's vegetation; again only if the game's plants have become ready since. */
    function charger() {
      pendingLoads++;
      loads = loads.then(load).finally(() => {
        pendingLoads--;
        context.redessiner();
      });
    }

    function defaire() {
      gone = true;
      shown.defaire();
    }

    show(plainVegetation(context));
    return {
      groupe: group,
      charger,
      defaire,
      maj: (view, news) => shown.maj(view, news),
      reglages: () => shown.reglages(settings),
      attend: () => shown.attend(),
      occupe: () => pendingLoads > 0 || shown.occupe(),
      stats: () => ({ ...shown.stats(), erreur: error }),
    };
  }

  return { creer };
})();
