// The stage's trees, drawn with a plant set: all of them as impostors, and those near the camera with their meshes.
// The set's materials make the exact switch, tree by tree; the near layer only has to hold enough of them.
"use strict";

window.RENDU_FORET = (() => {
  const SWITCH_FACTORS = { bas: 0.6, moyen: 1, haut: 1.5 };
  const NEAR_REFRESH_M = 6;
  const NEAR_MARGIN_M = 12;
  const TINT_REFRESH_M = 150;
  const TINT_PAUSE_MS = 1500;
  const TINTS_PER_FRAME = 6000;
  const TINT_SALT = 2654435769;

  function colourOf(photo, conifer, index) {
    const shade = 0.85 + 0.3 * RENDU_OUTILS.scatter(index ^ TINT_SALT);
    const plain = conifer ? [0.3, 0.42, 0.24] : [0.45, 0.56, 0.28];
    const colour = photo ? [1.9 * photo[0] + 0.04, 1.9 * photo[1] + 0.05, 1.7 * photo[2] + 0.03] : plain;
    return colour.map((channel) => Math.min(1, channel) * shade);
  }

  /** Gives the home-made trees the colour of the photo under them, again whenever finer tiles have come. */
  function tinter({ kit, redessiner, ...frame }) {
    let last = null; // the {position, version, time} of the latest pass's start
    let next = null; // the tree that the running pass has reached
    let pause = 0;

    function tint(tree, index, ground) {
      tree.colour = colourOf(RENDU_VEGETATION.photo(ground, tree.X, tree.Z, frame), kit.arbres[tree.m].conifere, index);
    }

    function isDue(position, ground) {
      if (RENDU_OUTILS.travelled(position, last?.position) >= TINT_REFRESH_M) return true;
      if (ground.version() === last.version) return false;
      const wait = last.time + TINT_PAUSE_MS - performance.now();
      if (wait > 0) pause = setTimeout(redessiner, wait);
      return wait <= 0;
    }

    /** Says whether a pass has just ended. */
    function step(trees, position, ground) {
      clearTimeout(pause);
      pause = 0;
      if (next === null && !isDue(position, ground)) return false;
      const budget = last ? TINTS_PER_FRAME : Infinity;
      if (next === null) last = { position: position.clone(), version: ground.version(), time: performance.now() };
      const end = Math.min(trees.length, next + budget);
      for (let index = next ?? 0; index < end; index++) tint(trees[index], index, ground);
      next = end < trees.length ? end : null;
      if (next !== null || ground.version() !== last.version) redessiner();
      return next === null;
    }

    return {
      step,
      tintNewcomers: (trees, ground) => trees.forEach((tree, index) => tree.colour || tint(tree, index, ground)),
      isBusy: () => next !== null || pause !== 0,
      stop: () => clearTimeout(pause),
    };
  }

  function shareLight({ uCam, uSunDir, uSunCol, uSky, uGround }, camera, { direction, soleil, ambiance }) {
    uCam.value.copy(camera.position);
    uSunDir.value.copy(direction);
    uSunCol.value.copy(soleil.color).multiplyScalar(soleil.intensity);
    uSky.value.copy(ambiance.color).multiplyScalar(ambiance.intensity);
    uGround.value.copy(ambiance.groundColor).multiplyScalar(ambiance.intensity);
  }

  /** The instances of one model. Without an impostor its meshes serve at every distance. */
  function makeStand(group, model) {
    // Flat cards would only stripe one another with their shadows.
    const far = RENDU_OUTILS.instances(group, model.imp ? [model.imp] : model.parts, {
      spare: 1.1,
      receiveShadow: !model.imp,
    });
    const near = RENDU_OUTILS.instances(group, model.parts, { least: 64, spare: 1.5 });
    return { model, far, near, trees: [], within: null, largestScale: 0 };
  }

  function plant(stand, trees) {
    const largestScale = trees.reduce((largest, { s }) => Math.max(largest, s), 0);
    Object.assign(stand, { trees, within: RENDU_OUTILS.spatialIndex(trees), largestScale });
    stand.far.show(trees, RENDU_VEGETATION.matrice);
  }

  /** Fills the near layer of a stand and returns the number of its trees. */
  function showNear({ model, near, within, largestScale }, { x, z }) {
    if (!model.kImp) return 0;
    const reach = (scale) => model.uK.value * scale + NEAR_MARGIN_M;
    const trees = within(x, z, reach(largestScale)).filter(({ X, Z, s }) => Math.hypot(X - x, Z - z) < reach(s));
    near.show(trees, RENDU_VEGETATION.matrice);
    return trees.length;
  }

  /** A forest of the set `kit`, in the view's frame {a0, a1}. It is empty until `donner`. */
  function creer(options) {
    const { kit } = options;
    const group = RENDU_OUTILS.namedGroup("rendu-foret");
    const stands = kit.arbres.map((model) => makeStand(group, model));
    const tints = kit.jeu ? null : tinter(options);
    let payload = null;
    let payloadWithin = null;
    let trees = [];
    let planted = false;
    let switchFactor = SWITCH_FACTORS.moyen;
    let near = null; // the {position, lens, count} of the near layer

    /** Shows these trees in place of the payload's. */
    function retouches(edited) {
      trees = edited;
      planted = false;
    }

    function donner(decoded) {
      payload = decoded;
      payloadWithin = RENDU_OUTILS.spatialIndex(payload.trees);
      retouches(payload.trees);
    }

    function relief(ground) {
      for (const tree of payload.trees) tree.Y = tree.Y0 + RENDU_VEGETATION.lift(payload.head, ground, tree);
      planted = false;
    }

    /** The payload's nearest tree within a radius, if any. */
    function voisin(X, Z, radius) {
      const distance = (tree) => Math.hypot(tree.X - X, tree.Z - Z);
      const nearer = (best, tree) => (best && distance(best) <= distance(tree) ? best : tree);
      return payloadWithin(X, Z, radius).reduce(nearer, null);
    }

    function replant(ground) {
      tints?.tintNewcomers(trees, ground);
      const byModel = RENDU_OUTILS.groupBy(trees, ({ m }) => m);
      stands.forEach((stand, model) => plant(stand, byModel.get(model) ?? []));
      planted = true;
      near = null;
    }

    function maj(camera, ground, sky) {
      const { position, projectionMatrix } = camera;
      const lens = (switchFactor * Math.max(projectionMatrix.elements[0], projectionMatrix.elements[5])) / 2;
      shareLight(kit.U, camera, sky);
      for (const model of kit.arbres) model.uK.value = model.kImp * lens;

      const tinted = tints?.step(trees, position, ground);
      if (!planted) replant(ground);
      else if (tinted) for (const stand of stands) stand.far.recolour(stand.trees);

      if (!tinted && near?.lens === lens && near.position.distanceTo(position) < NEAR_REFRESH_M) return;
      near = { position: position.clone(), lens, count: UTILES.sum(stands.map((stand) => showNear(stand, position))) };
    }

    function defaire() {
      tints?.stop();
      for (const stand of stands) [stand.far, stand.near].forEach(({ release }) => release());
    }

    return {
      groupe: group,
      donner,
      retouches,
      relief,
      voisin,
      maj,
      defaire,
      reglages: (detail) => (switchFactor = RENDU_OUTILS.byDetail(SWITCH_FACTORS, detail)),
      occupe: () => Boolean(tints?.isBusy()),
      stats: () => ({ arbres: trees.length, proches: near?.count ?? 0, jeu: kit.jeu }),
    };
  }

  return { creer };
})();
