// The ground of the full render: a quadtree of terrain tiles, fetched and refined around the camera.
// Lower-case x, y, z are in the route's frame (east, north, up); X = x + a0, Z = a1 − y, Y = z − base in the scene.
"use strict";

window.RENDU_SOL = (() => {
  /** A tile splits when the camera is closer than this many times its side. */
  const SPLIT_FACTORS = { bas: 1.4, moyen: 2, haut: 2.7 };
  const MAX_REQUESTS = 6;
  const MAX_TILES = 700;
  const MAX_FAILURES = 3;
  const ROADSIDE_M = 40;
  const SMALLEST_SIDE_M = { awayFromRoad: 64, far: 128, horizon: 512 };

  function overlaps({ x0, y0, s }, box) {
    return Boolean(box) && x0 < box[2] && y0 < box[3] && x0 + s > box[0] && y0 + s > box[1];
  }

  function smallestSide(tile, { boites, feuille }) {
    if (overlaps(tile, boites.fin)) return tile.eMin > ROADSIDE_M ? SMALLEST_SIDE_M.awayFromRoad : feuille;
    return overlaps(tile, boites.loin) ? SMALLEST_SIDE_M.far : SMALLEST_SIDE_M.horizon;
  }

  function distanceTo({ x0, y0, s, lo, hi }, [x, y, z]) {
    const outside = (value, low, high) => Math.max(low - value, 0, value - high);
    return Math.hypot(outside(x, x0, x0 + s), outside(y, y0, y0 + s), outside(z, lo, hi));
  }

  /** The tiles that are known, loaded or not. A tile's `children` are south-west, south-east, north-west, north-east. */
  function quadtree({ racine, z: heights }) {
    const tiles = new Set();

    function make(z, i, j, parent) {
      const s = racine.cote / 2 ** z;
      const place = { z, i, j, s, x0: racine.x0 + i * s, y0: racine.y0 + j * s, parent, children: [] };
      const tile = { ...place, lo: heights[0] ?? 0, hi: heights[1] ?? 0, loading: false, failures: 0, seen: 0 };
      tiles.add(tile);
      return tile;
    }

    const root = make(0, 0, 0, null);

    function childrenOf(tile) {
      const { z, i, j, children } = tile;
      for (let k = 0; k < 4; k++) children[k] ??= make(z + 1, 2 * i + (k & 1), 2 * j + (k >> 1), tile);
      return children;
    }

    /** The deepest loaded tile under a point, or null. */
    function leafAt(x, y) {
      let leaf = null;
      for (let tile = root; tile?.mesh;) {
        leaf = tile;
        const half = tile.s / 2;
        tile = tile.children[(x >= tile.x0 + half ? 1 : 0) + (y >= tile.y0 + half ? 2 : 0)];
      }
      return leaf;
    }

    function forget(tile) {
      if (!tiles.delete(tile)) return;
      RENDU_TUILE.release(tile);
      for (const child of tile.children) if (child) forget(child);
      if (tile.parent) tile.parent.children[tile.parent.children.indexOf(tile)] = null;
    }

    /** Forgets the tiles that have been out of use the longest, when there are too many. */
    function trim(pass) {
      if (tiles.size <= MAX_TILES) return;
      const idle = [...tiles].filter((tile) => tile.seen < pass && !tile.loading);
      idle.sort((a, b) => a.seen - b.seen || b.z - a.z);
      idle.slice(0, tiles.size - MAX_TILES).forEach(forget);
    }

    return { tiles, root, childrenOf, leafAt, trim, clear: () => forget(root) };
  }

  /** The ground of stage `id`, as its manifest `meta` describes it. `redessiner` asks the view for a frame. */
  function creer(options) {
    const { id, meta, base, a0, a1, anisotropie, redessiner } = options;
    const group = RENDU_OUTILS.namedGroup("rendu-sol");
    const tree = quadtree(meta);
    const counts = { pass: 0, inFlight: 0, received: 0, bytes: 0 };
    let queue = [];
    let shown = [];
    let splitFactor = SPLIT_FACTORS.moyen;
    let displacement = null;

    async function fetchTile(tile) {
      const bytes = await RENDU_OUTILS.fetchBytes(API.stagePath(id, "rendu", "tuile", tile.z, tile.i, tile.j));
      const decoded = await RENDU_TUILE.decode(bytes, anisotropie);
      if (!tree.tiles.has(tile)) return RENDU_OUTILS.freeTexture(decoded.photo);
      RENDU_TUILE.build(Object.assign(tile, decoded), options);
      RENDU_TUILE.shape(tile, displacement);
      group.add(tile.mesh);
      counts.received++;
      counts.bytes += bytes.byteLength;
    }

    async function load(tile) {
      tile.loading = true;
      counts.inFlight++;
      await fetchTile(tile).catch(() => tile.failures++);
      tile.loading = false;
      counts.inFlight--;
      startRequests();
      redessiner();
    }

    function startRequests() {
      while (queue.length && counts.inFlight < MAX_REQUESTS) load(queue.shift().tile);
    }

    function want(tile, distance) {
      tile.seen = counts.pass;
      if (!tile.mesh && !tile.loading && tile.failures < MAX_FAILURES) queue.push({ tile, distance });
    }

    function visit(tile, camera) {
      const distance = distanceTo(tile, camera);
      const divisible = tile.z < meta.racine.niveaux && tile.s > smallestSide(tile, meta);
      const children = divisible && distance < splitFactor * tile.s ? tree.childrenOf(tile) : [];
      for (const child of children) want(child, distance);
      if (children.length && children.every(({ mesh }) => mesh)) children.forEach((child) => visit(child, camera));
      else shown.push(tile);
    }

    /** Chooses the tiles for a camera, asks for those that are missing, and returns how many are shown. */
    function maj(x, y, z) {
      for (const { mesh } of shown) mesh.visible = false;
      [queue, shown] = [[], []];
      counts.pass++;
      want(tree.root, 0);
      if (tree.root.mesh) visit(tree.root, [x, y, z]);
      for (const { mesh } of shown) mesh.visible = true;
      queue.sort((a, b) => a.tile.z - b.tile.z || a.distance - b.distance);
      startRequests();
      tree.trim(counts.pass);
      return shown.length;
    }

    function hauteur(X, Z) {
      const tile = tree.leafAt(X - a0, a1 - Z);
      return tile ? RENDU_TUILE.heightAt(tile, X - a0, a1 - Z) - base : NaN;
    }

    /** {y: height, e: distance to the road's edge, t: tile} under a point of the scene, or null. */
    function echantillon(X, Z) {
      const [x, y] = [X - a0, a1 - Z];
      const tile = tree.leafAt(x, y);
      return tile && { y: RENDU_TUILE.heightAt(tile, x, y) - base, e: RENDU_TUILE.edgeDistanceAt(tile, x, y), t: tile };
    }

    /** Sets the displacement f(x, y) of the relief edits, or none. `box` bounds where it differs from the last one. */
    function relief(f, box) {
      displacement = f;
      for (const tile of tree.tiles) {
        if (tile.mesh && (!box || overlaps(tile, box))) RENDU_TUILE.shape(tile, displacement);
      }
    }

    function stats() {
      const { received: recues, inFlight: enVol, bytes } = counts;
      const mo = Math.round(bytes / 1e5) / 10;
      return { tuiles: tree.tiles.size, visibles: shown.length, recues, mo, enVol, file: queue.length };
    }

    function defaire() {
      [queue, shown] = [[], []];
      tree.clear();
    }

    return {
      groupe: group,
      maj,
      hauteur,
      echantillon,
      relief,
      stats,
      defaire,
      feuille: tree.leafAt,
      ecart: (X, Z) => displacement?.(X - a0, a1 - Z) ?? 0,
      detail: (level) => (splitFactor = RENDU_OUTILS.byDetail(SPLIT_FACTORS, level)),
      pretRacine: () => Boolean(tree.root.mesh),
      occupe: () => counts.inFlight > 0 || queue.length > 0 || !tree.root.mesh,
      version: () => counts.received,
    };
  }

  return { creer };
})();
