// Plain grass along the road, sown by the page where the photo is green. It goes with the plain trees (RENDU_ARBRES).
"use strict";

window.RENDU_HERBE = (() => {
  const RADII_M = { bas: 30, moyen: 45, haut: 65 };
  /** [distance from the road's edge up to which it holds, clumps a square metre] */
  // prettier-ignore
  const DENSITIES = [[0.4, 0], [1.4, 0.52], [2.4, 1.78], [4.4, 1.8], [8.4, 0.48], [24, 0.5], [Infinity, 0]];
  const DENSITY_FACTOR = 1.2;
  const CELL_M = 8;
  const CANDIDATES = 150;
  const MAX_CELLS = 6000;
  const LARGEST_TILE_M = 64;
  const SLOPE_SPAN_M = 1.4;
  const SINK_M = 0.04;
  const REFRESH_M = 4;
  const PAUSE_MS = 120;

  function hash(i, j, index) {
    const seed = Math.imul(i, 73856093) ^ Math.imul(j, 19349663) ^ Math.imul(index, 83492791);
    const first = Math.imul(seed ^ (seed >>> 15), 739982445);
    const second = Math.imul(first ^ (first >>> 12), 695872825);
    return ((second ^ (second >>> 15)) >>> 0) / 2 ** 32;
  }

  function densityAt(edgeDistance) {
    return DENSITY_FACTOR * DENSITIES.find(([limit]) => edgeDistance < limit)[1];
  }

  /** Steeper than 45°. */
  function isSteep({ hauteur }, X, Z) {
    const half = SLOPE_SPAN_M / 2;
    const [alongX, alongZ] = [hauteur(X + half, Z) - hauteur(X - half, Z), hauteur(X, Z + half) - hauteur(X, Z - half)];
    return Math.hypot(alongX, alongZ) > SLOPE_SPAN_M;
  }

  function isGreen(photo) {
    const [red, green, blue] = photo.map((channel) => 255 * channel);
    const mean = (red + green + blue) / 3;
    return green - Math.max(0.92 * red, 1.05 * blue) >= 2 && mean >= 38 && mean <= 190;
  }

  /** The clumps of a cell, or null while the ground there is too coarse to tell. */
  function sow(i, j, ground, frame) {
    const clumps = [];
    for (let candidate = 0; candidate < CANDIDATES; candidate++) {
      const [X, Z] = [(i + hash(i, j, 3 * candidate)) * CELL_M, (j + hash(i, j, 3 * candidate + 1)) * CELL_M];
      const sample = ground.echantillon(X, Z);
      if (!sample || sample.t.s > LARGEST_TILE_M) return null;
      const crowding = (hash(i, j, 3 * candidate + 2) * CANDIDATES) / CELL_M ** 2;
      if (crowding >= densityAt(sample.e) || isSteep(ground, X, Z)) continue;
      const photo = RENDU_VEGETATION.photo(ground, X, Z, frame);
      if (!isGreen(photo)) continue;
      const size = 0.26 + 0.3 * hash(i, j, candidate + 99) * Math.min(1, sample.e / 3);
      const colour = [0.7 * photo[0] + 0.11, 0.7 * photo[1] + 0.15, 0.6 * photo[2] + 0.05];
      clumps.push({ X, Y: sample.y - SINK_M, Z, size, colour });
    }
    return clumps;
  }

  /** Grass in the view's frame {a0, a1}. */
  function creer(frame) {
    const group = RENDU_OUTILS.namedGroup("rendu-herbe");
    const part = {
      geo: RENDU_OUTILS.tuft(0.04),
      mat: new THREE.MeshLambertMaterial({ vertexColors: true }),
      teinte: true,
    };
    const batch = RENDU_OUTILS.instances(group, [part], { least: 4096, spare: 1.4 });
    const cells = new Map();
    let radius = RADII_M.moyen;
    let last = null; // the {centre, time, count} of the last update
    let waiting = false;

    function clumpsOf(i, j, ground) {
      const key = RENDU_OUTILS.cellKey(i, j);
      const clumps = cells.get(key) ?? sow(i, j, ground, frame);
      if (clumps) cells.set(key, clumps);
      if (cells.size > MAX_CELLS) cells.delete(cells.keys().next().value);
      return clumps;
    }

    function update(centre, ground) {
      const distance = (X, Z) => Math.hypot(X - centre.x, Z - centre.z);
      const gathered = RENDU_OUTILS.cellsAround(centre.x, centre.z, radius + CELL_M, CELL_M)
        .filter(([i, j]) => distance((i + 0.5) * CELL_M, (j + 0.5) * CELL_M) <= radius + CELL_M)
        .map(([i, j]) => clumpsOf(i, j, ground));
      const clumps = gathered.flatMap((cell) => cell ?? []);
      batch.show(clumps, (matrices, offset, clump) => {
        const size = clump.size * (1 - Math.min(1, distance(clump.X, clump.Z) / radius) ** 6);
        RENDU_OUTILS.writeUpright(matrices, offset, clump, 1.3 * size, size, (7.13 * clump.X + 3.71 * clump.Z) % 6.283);
      });
      // Once the ground is complete, a cell that is still too coarse will stay so.
      waiting = gathered.includes(null) && ground.occupe();
      last = { centre: centre.clone(), time: performance.now(), count: clumps.length };
    }

    function maj(centre, ground, reliefChanged) {
      if (reliefChanged) {
        cells.clear();
        last = null;
      }
      if (!group.visible) return;
      waiting ||= ground.occupe() || RENDU_OUTILS.travelled(centre, last?.centre) >= REFRESH_M;
      if (waiting && (!last || performance.now() - last.time >= PAUSE_MS)) update(centre, ground);
    }

    function reglages(detail) {
      radius = RENDU_OUTILS.byDetail(RADII_M, detail);
      last = null;
    }

    function defaire() {
      batch.release();
      RENDU_PLANTES.release([{ parts: [part] }], []);
    }

    return {
      groupe: group,
      maj,
      reglages,
      defaire,
      attend: () => group.visible && waiting,
      stats: () => ({ herbe: group.visible ? (last?.count ?? 0) : 0 }),
    };
  }

  return { creer };
})();
