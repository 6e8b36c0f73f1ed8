// The vegetation that the build will place, as the server sends it: trees all at once, ground plants by cell.
// A plant is {X, Y, Z, s, cap, m}: its foot in the scene, its scale, its heading from north toward east, its model.
"use strict";

window.RENDU_VEGETATION = (() => {
  const TREES = { magic: "BXV1", headerBytes: 8, recordBytes: 32, lastModel: 11 };
  const GRASS = { magic: "BXH1", headerBytes: 16, recordBytes: 24, lastModel: 13 };
  const SAME_TREE_M = 0.03;
  const KEYS_PER_M = 10;

  const lookups = new WeakMap(); // by decoded payload

  function textAt(bytes, offset, length) {
    return new TextDecoder().decode(new Uint8Array(bytes, offset, length));
  }

  function isOfFormat(bytes, { magic, headerBytes }) {
    return bytes.byteLength >= headerBytes && textAt(bytes, 0, magic.length) === magic;
  }

  function headingAt(data, offset) {
    return (data.getUint16(offset, true) / 65536) * 2 * Math.PI;
  }

  /** A tree also has its height `h`, `Y0` as received, and (sx, sy), the tree top that it came from. */
  function readTree(data, at, { a0, a1, base }) {
    const float = (index) => data.getFloat32(at + 4 * index, true);
    const [X, Y, Z] = [float(0) + a0, float(2) - base, a1 - float(1)];
    const m = Math.min(data.getUint8(at + 22), TREES.lastModel);
    return { X, Y, Z, Y0: Y, h: float(3), s: float(4), cap: headingAt(data, at + 20), m, sx: float(6), sy: float(7) };
  }

  /** A ground plant also leans: `ue` and `un` are the east and north components of its up direction. */
  function readPlant(data, at, { a0, a1, base }) {
    const float = (index) => data.getFloat32(at + 4 * index, true);
    const [X, Y, Z] = [float(0) + a0, float(2) - base, a1 - float(1)];
    const m = Math.min(data.getUint8(at + 18), GRASS.lastModel);
    const [ue, un] = [data.getInt8(at + 19) / 127, data.getInt8(at + 20) / 127];
    return { X, Y, Z, s: float(3), cap: headingAt(data, at + 16), m, ue, un };
  }

  /** The stage's {head, trees}. `frame` is the view's {a0, a1, base}. */
  async function arbres(id, frame) {
    const bytes = await RENDU_OUTILS.fetchBytes(API.stagePath(id, "rendu", "vegetation"));
    if (!isOfFormat(bytes, TREES)) throw new Error("vegetation : format");
    const data = new DataView(bytes);
    const start = TREES.headerBytes + data.getUint32(4, true);
    const head = start <= bytes.byteLength && JSON.parse(textAt(bytes, TREES.headerBytes, start - TREES.headerBytes));
    if (!head || start + TREES.recordBytes * head.arbres > bytes.byteLength) throw new Error("vegetation : taille");
    const tree = (_, index) => readTree(data, start + TREES.recordBytes * index, frame);
    return { head, trees: Array.from({ length: head.arbres }, tree) };
  }

  /** The {cle, plants} of a cell, or null when it cannot be had. */
  async function herbe(id, i, j, frame) {
    const bytes = await RENDU_OUTILS.fetchBytes(API.stagePath(id, "rendu", "herbe", i, j)).catch(() => null);
    if (!bytes || !isOfFormat(bytes, GRASS)) return null;
    const data = new DataView(bytes);
    const present = Math.floor((bytes.byteLength - GRASS.headerBytes) / GRASS.recordBytes);
    const plant = (_, index) => readPlant(data, GRASS.headerBytes + GRASS.recordBytes * index, frame);
    return {
      cle: data.getBigUint64(8, true).toString(16).padStart(16, "0"),
      plants: Array.from({ length: Math.min(data.getUint32(4, true), present) }, plant),
    };
  }

  /** How far relief edits have moved the ground from a payload's heights, unless those already hold the edits. */
  function lift(head, ground, { X, Z }) {
    return head.retouches.relief ? 0 : ground.ecart(X, Z);
  }

  /** Writes a plant's instance matrix: the model's x along its heading, its y along its up direction. */
  function matrice(matrices, offset, { X, Y, Z, s, cap, ue = 0, un = 0 }) {
    const [upX, upY, upZ] = [ue, Math.sqrt(Math.max(0, 1 - ue * ue - un * un)), -un];
    const along = Math.sin(cap) * upX - Math.cos(cap) * upZ;
    const tilted = [Math.sin(cap) - along * upX, -along * upY, -Math.cos(cap) - along * upZ];
    const stretch = s / (Math.hypot(...tilted) || 1);
    const [x, y, z] = [tilted[0] * stretch, tilted[1] * stretch, tilted[2] * stretch];
    // prettier-ignore
    matrices.set([
      x, y, z, 0,
      s * upX, s * upY, s * upZ, 0,
      y * upZ - z * upY, z * upX - x * upZ, x * upY - y * upX, 0,
      X, Y, Z, 1,
    ], offset);
  }

  /** The ground photo's [r, g, b] under a point of the scene, or null while no tile covers it. */
  function photo(ground, X, Z, { a0, a1 }) {
    const tile = ground.feuille(X - a0, a1 - Z);
    return tile && RENDU_TUILE.colourAt(tile, X - a0, a1 - Z);
  }

  // The edits that the server has not placed yet

  function keyOf(x, y) {
    return RENDU_OUTILS.cellKey(Math.round(KEYS_PER_M * x), Math.round(KEYS_PER_M * y));
  }

  /** The keys of all points within `reach` of (x, y) along both axes. */
  function keysAround(x, y, reach) {
    const cells = RENDU_OUTILS.cellsAround(KEYS_PER_M * x + 0.5, KEYS_PER_M * y + 0.5, KEYS_PER_M * reach, 1);
    return cells.map(([i, j]) => RENDU_OUTILS.cellKey(i, j));
  }

  function lookupOf(payload) {
    if (!lookups.has(payload)) {
      const bySource = RENDU_OUTILS.groupBy(payload.trees, ({ sx, sy }) => keyOf(sx, sy));
      const absent = new Set(payload.head.absents.flatMap(([x, y]) => keysAround(x, y, 1 / KEYS_PER_M)));
      lookups.set(payload, { bySource, absent });
    }
    return lookups.get(payload);
  }

  /**
   * Compares a payload with the trees {X, Z, h} of the edit overlay. `gardes` are the payload's trees that the overlay
   * still has, `ajouts` those of the overlay that the server neither placed nor turned down.
   */
  function ecart(payload, overlayTrees, { a0, a1 }) {
    const { bySource, absent } = lookupOf(payload);
    const kept = new Set();
    const additions = [];
    for (const overlayTree of overlayTrees) {
      const [x, y] = [overlayTree.X - a0, a1 - overlayTree.Z];
      const matches = keysAround(x, y, SAME_TREE_M)
        .flatMap((key) => bySource.get(key) ?? [])
        .filter(({ sx, sy }) => Math.abs(sx - x) < SAME_TREE_M && Math.abs(sy - y) < SAME_TREE_M);
      for (const tree of matches) kept.add(tree);
      if (!matches.length && !absent.has(keyOf(x, y))) additions.push(overlayTree);
    }
    return { gardes: [...kept], ajouts: additions };
  }

  return { arbres, herbe, lift, matrice, photo, ecart };
})();
