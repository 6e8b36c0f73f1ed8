// Plain trees at three levels of detail, shown until the build's own vegetation has come, or when it cannot.
// A tree is {X, Y, Z, h, e}: its foot in the scene, its height, its species.
"use strict";

window.RENDU_ARBRES = (() => {
  const { ESS, hash, essence } = RENDU_ARBRES_MODELES;
  /** Where the near band and the medium band end, in metres. */
  const BANDS = { bas: [45, 160], moyen: [70, 240], haut: [110, 360] };
  const ENDLESS_M = 1e9;
  const REFRESH_M = 48;
  const REFRESH_MARGIN_M = 64;
  const GROUND_PAUSE_MS = 400;
  const FAR_SQUARE_M = 1024;
  const FAR_MARGIN_M = 30;
  const SINK_M = 0.15;
  const LARGEST_TRUSTED_TILE_M = 128;
  const FIRST_CONIFER = ESS.indexOf("pin");
  const FIRST_SLIM = ESS.indexOf("epicea");

  /** The materials of one level of detail: they collapse every tree whose foot is outside `band`. */
  function makeLevel(uCam) {
    const band = new THREE.Vector2();
    const collapse = /* glsl */ `
      float away = distance(uCam.xz, instanceMatrix[3].xz);
      if (away < uBand.x || away >= uBand.y) transformed = vec3(0.0);`;
    function hook(shader) {
      Object.assign(shader.uniforms, { uCam, uBand: { value: band } });
      const body = shader.vertexShader.replace("#include <begin_vertex>", `$&${collapse}`);
      shader.vertexShader = `uniform vec3 uCam;\nuniform vec2 uBand;\n${body}`;
    }
    const mat = RENDU_OUTILS.patch(new THREE.MeshLambertMaterial({ vertexColors: true }), "rendu-arbres", hook);
    return { band, mat, depth: RENDU_PLANTES.ombre(null, 0, Object.assign(hook, { cle: "bande" })), teinte: true };
  }

  /** Gives a tree its own width, turn and colour. */
  function individual(tree, index) {
    const girth = hash(7 * index + 3);
    const [light, warmth] = [0.8 + 0.34 * hash(11 * index + 5), hash(13 * index)];
    const colour = [0.9 + 0.22 * warmth, 0.97 + 0.06 * warmth, 0.88 + 0.12 * hash(17 * index)];
    return {
      ...tree,
      Y0: tree.Y,
      width: tree.h * (tree.e >= FIRST_SLIM ? 0.85 + 0.3 * girth : 0.8 + 0.45 * girth),
      turn: 2 * Math.PI * hash(5 * index + 2),
      colour: colour.map((channel) => light * channel),
    };
  }

  function place(matrices, offset, tree) {
    RENDU_OUTILS.writeUpright(matrices, offset, tree, tree.width, tree.h, tree.turn);
  }

  function boundsOf(trees) {
    const box = new THREE.Box3();
    const point = new THREE.Vector3();
    for (const { X, Y, Z, h } of trees) box.expandByPoint(point.set(X, Y, Z)).expandByPoint(point.set(X, Y + h, Z));
    const sphere = box.getBoundingSphere(new THREE.Sphere());
    sphere.radius += FAR_MARGIN_M;
    return sphere;
  }

  /** One batch for the far trees of each square and shape, so that those out of sight cost nothing. */
  function farBatches(group, trees, level) {
    const square = (metres) => Math.floor(metres / FAR_SQUARE_M);
    const keyOf = ({ X, Z, e }) => 2 * RENDU_OUTILS.cellKey(square(X), square(Z)) + (e >= FIRST_CONIFER ? 1 : 0);
    return [...RENDU_OUTILS.groupBy(trees, keyOf).values()].map((members) => {
      const geo = RENDU_ARBRES_MODELES.farModel(members[0].e >= FIRST_CONIFER);
      Object.assign(geo, { boundingSphere: boundsOf(members), userData: { boundsItsInstances: true } });
      const batch = RENDU_OUTILS.instances(group, [{ geo, ...level }]);
      batch.show(members, place);
      return { geo, batch };
    });
  }

  function releaseBatches(batches) {
    for (const { geo, batch } of batches) {
      batch.release();
      geo.dispose();
    }
  }

  function footHeight({ X, Z, Y0 }, ground, exact) {
    if (exact) return Y0 + ground.ecart(X, Z);
    const sample = ground.echantillon(X, Z);
    return sample?.t.s <= LARGEST_TRUSTED_TILE_M ? sample.y - SINK_M : Y0;
  }

  function creer() {
    const group = RENDU_OUTILS.namedGroup("rendu-arbres");
    const uCam = { value: new THREE.Vector3() };
    const levels = { near: makeLevel(uCam), medium: makeLevel(uCam), far: makeLevel(uCam) };
    const batchesOf = (models, level) =>
      models.map((geo) => ({
        geo,
        batch: RENDU_OUTILS.instances(group, [{ geo, ...level }], { least: 256, spare: 1.5 }),
      }));
    const near = batchesOf(RENDU_ARBRES_MODELES.nearModels(), levels.near);
    const medium = batchesOf(RENDU_ARBRES_MODELES.mediumModels(), levels.medium);
    let far = [];
    let list = { count: 0, exact: true, within: () => [] };
    let last = null; // the {position, version, time, count} of the last refresh

    /** Replaces the trees. `exact` heights follow the relief edits; the others are taken again from the ground. */
    function liste(plainTrees, exact) {
      const trees = plainTrees.map(individual);
      releaseBatches(far);
      far = farBatches(group, trees, levels.far);
      list = { count: trees.length, exact, within: RENDU_OUTILS.spatialIndex(trees) };
      last = null;
    }

    function refresh(position, ground) {
      const trees = list.within(position.x, position.z, levels.medium.band.y + REFRESH_MARGIN_M);
      for (const tree of trees) tree.Y = footHeight(tree, ground, list.exact);
      const bySpecies = RENDU_OUTILS.groupBy(trees, ({ e }) => e);
      for (const level of [near, medium]) level.forEach(({ batch }, e) => batch.show(bySpecies.get(e) ?? [], place));
      last = { position: position.clone(), version: ground.version(), time: performance.now(), count: trees.length };
    }

    function maj({ position }, ground, reliefChanged) {
      uCam.value.copy(position);
      const moved = RENDU_OUTILS.travelled(position, last?.position) >= REFRESH_M;
      const refined = last && last.version !== ground.version() && performance.now() - last.time > GROUND_PAUSE_MS;
      if (moved || refined || reliefChanged) refresh(position, ground);
    }

    function reglages(detail) {
      const [nearEnd, mediumEnd] = RENDU_OUTILS.byDetail(BANDS, detail);
      levels.near.band.set(0, nearEnd);
      levels.medium.band.set(nearEnd, mediumEnd);
      levels.far.band.set(mediumEnd, ENDLESS_M);
      last = null;
    }

    function defaire() {
      releaseBatches([...near, ...medium, ...far]);
      for (const { mat, depth } of Object.values(levels)) [mat, depth].forEach((material) => material.dispose());
    }

    const stats = () => ({ arbres: list.count, proches: last?.count ?? 0, carres: far.length });
    return { groupe: group, liste, maj, reglages, stats, defaire };
  }

  return { ESS, SINK_M, essence, creer };
})();
