// What the parts of the full render share: files from the server, repeatable randomness, instanced drawing.
"use strict";

window.RENDU_OUTILS = (() => {
  const TWO_POW_32 = 4294967296;
  const BIN_M = 64;
  const TUFT_BLADES = 9;
  const BLADE_POINTS = [
    [0, -1],
    [0, 1],
    [0.5, -1],
    [0.5, 1],
    [1, 0],
  ]; // [height, side]
  const BLADE_TRIANGLES = [0, 1, 2, 1, 3, 2, 2, 3, 4, 0, 2, 1, 1, 2, 3, 2, 4, 3]; // both faces

  // Files

  async function fetchBytes(path) {
    return (await API.request("GET", path)).arrayBuffer();
  }

  /** A mipmapped texture of an encoded picture, whose first row is at v = 0. Free it with `freeTexture`. */
  async function decodeTexture(bytes, settings) {
    const untouched = { premultiplyAlpha: "none", colorSpaceConversion: "none" };
    const texture = new THREE.Texture(await createImageBitmap(new Blob([bytes]), untouched));
    return Object.assign(texture, { flipY: false, needsUpdate: true }, settings);
  }

  async function fetchRepeatingTexture(path, anisotropy) {
    const { RepeatWrapping } = THREE;
    return decodeTexture(await fetchBytes(path), { wrapS: RepeatWrapping, wrapT: RepeatWrapping, anisotropy });
  }

  function freeTexture(texture) {
    texture.dispose();
    texture.image.close?.();
  }

  /** What a table of the "detail" setting holds for a level. */
  function byDetail(table, level) {
    return Object.hasOwn(table, level) ? table[level] : table.moyen;
  }

  // Randomness. Every value is in [0, 1) and the same at each run.

  /** A linear congruential generator. */
  function generator(multiplier, increment, seed) {
    let state = seed;
    return () => (state = (Math.imul(state, multiplier) + increment) >>> 0) / TWO_POW_32;
  }

  /** Scatters the bits of a 32-bit integer. */
  function scatter(bits) {
    const first = Math.imul(bits, 2246822507);
    const second = Math.imul(first ^ (first >>> 13), 3266489909);
    return ((second ^ (second >>> 16)) >>> 0) / TWO_POW_32;
  }

  // Space

  /** One number for a pair of integers of up to 26 bits. */
  function cellKey(i, j) {
    return i * 2 ** 26 + j;
  }

  /** The items of each key, as a map. */
  function groupBy(items, keyOf) {
    const groups = new Map();
    for (const item of items) {
      const key = keyOf(item);
      if (groups.has(key)) groups.get(key).push(item);
      else groups.set(key, [item]);
    }
    return groups;
  }

  /** The [i, j] of the square cells of side `size` that come within `reach` of a point along both axes. */
  function cellsAround(x, y, reach, size) {
    const cells = [];
    for (let i = Math.floor((x - reach) / size); i * size <= x + reach; i++) {
      for (let j = Math.floor((y - reach) / size); j * size <= y + reach; j++) cells.push([i, j]);
    }
    return cells;
  }

  /** Indexes items by their X and Z. The result, `within(X, Z, radius)`, lists those closer than the radius. */
  function spatialIndex(items) {
    const bins = groupBy(items, ({ X, Z }) => cellKey(Math.floor(X / BIN_M), Math.floor(Z / BIN_M)));
    return (X, Z, radius) =>
      cellsAround(X, Z, radius, BIN_M)
        .flatMap(([i, j]) => bins.get(cellKey(i, j)) ?? [])
        .filter((item) => Math.hypot(item.X - X, item.Z - Z) < radius);
  }

  /** The horizontal distance between two vectors; infinite without the second, which then stands for "never yet". */
  function travelled(position, since) {
    return since ? Math.hypot(position.x - since.x, position.z - since.z) : Infinity;
  }

  // Geometry

  /** A geometry of flat lists; `uv`, `color` and `index` are optional. */
  function geometryOf({ index, ...attributes }) {
    const geometry = new THREE.BufferGeometry().setIndex(index ?? null);
    for (const [name, values] of Object.entries(attributes)) {
      geometry.setAttribute(name, new THREE.Float32BufferAttribute(values, name === "uv" ? 2 : 3));
    }
    return geometry;
  }

  /** One triangle list of several geometries, with the attributes named. */
  function merge(geometries, names) {
    const lists = geometries.map((geometry) => (geometry.index ? geometry.toNonIndexed() : geometry));
    const joined = (name) => lists.flatMap(({ attributes }) => [...attributes[name].array]);
    return geometryOf(Object.fromEntries(names.map((name) => [name, joined(name)])));
  }

  /** A tuft of grass about one unit high. Its `color` attribute darkens the foot of each blade. */
  function tuft(halfWidth) {
    const lists = { position: [], normal: [], color: [] };
    for (let blade = 0; blade < TUFT_BLADES; blade++) {
      const angle = (2 * Math.PI * blade) / TUFT_BLADES + 0.5 * Math.sin(7.3 * blade);
      const [cos, sin] = [Math.cos(angle), Math.sin(angle)];
      const lean = 0.12 + (0.16 * ((37 * blade) % 5)) / 5;
      const height = 0.55 + (0.45 * ((53 * blade) % 7)) / 7;
      for (const [up, side] of BLADE_TRIANGLES.map((point) => BLADE_POINTS[point])) {
        const outward = 1.6 * lean * up * up;
        const across = halfWidth * side * (1 - up);
        const grey = 0.62 + 0.5 * up;
        lists.position.push(cos * outward - sin * across, height * up, sin * outward + cos * across);
        lists.normal.push(0.25 * cos, 0.97, 0.25 * sin);
        lists.color.push(grey, grey, grey);
      }
    }
    return geometryOf(lists);
  }

  // Materials and instances

  /** Runs `hooks` on the material's shader before it compiles. Materials of one key share their program. */
  function patch(material, key, ...hooks) {
    material.onBeforeCompile = (shader) => hooks.forEach((hook) => hook(shader));
    material.customProgramCacheKey = () => key;
    return material;
  }

  /** Writes the matrix of an upright instance, turned by `angle` about the vertical. */
  function writeUpright(matrices, offset, { X, Y, Z }, width, height, angle) {
    const [cos, sin] = [width * Math.cos(angle), width * Math.sin(angle)];
    matrices.set([cos, 0, -sin, 0, 0, height, 0, 0, sin, 0, cos, 0, X, Y, Z, 1], offset);
  }

  /**
   * Many copies of a model, one instanced mesh for each of its parts {geo, mat, depth, teinte}, over shared buffers.
   * The buffers grow to `spare` times what is needed, and to no less than `least`. The parts stay the caller's.
   */
  function instances(group, parts, { least = 1, spare = 1, receiveShadow = true } = {}) {
    let meshes = [];
    let matrices = null;
    let colours = null;

    function release() {
      for (const mesh of meshes) {
        group.remove(mesh);
        mesh.dispose();
      }
      meshes = [];
    }

    function grow(count) {
      release();
      const capacity = Math.ceil(Math.max(least, count) * spare);
      matrices = new THREE.InstancedBufferAttribute(new Float32Array(16 * capacity), 16);
      colours = new THREE.InstancedBufferAttribute(new Float32Array(3 * capacity), 3);
      meshes = parts.map(({ geo, mat, depth, teinte }) =>
        Object.assign(new THREE.InstancedMesh(geo, mat, 0), {
          instanceMatrix: matrices,
          instanceColor: teinte ? colours : null,
          customDepthMaterial: depth ?? undefined,
          castShadow: Boolean(depth),
          receiveShadow,
          frustumCulled: Boolean(geo.userData.boundsItsInstances),
        }),
      );
      for (const mesh of meshes) group.add(mesh);
    }

    /** Takes the `colour` of each item, in the order of the last `show`. */
    function recolour(items) {
      if (!items.length) return;
      items.forEach(({ colour }, index) => colour && colours.array.set(colour, 3 * index));
      colours.needsUpdate = true;
    }

    /** Shows one instance for each item; `place(matrices, offset, item)` writes its matrix. */
    function show(items, place) {
      if (items.length > (matrices?.count ?? 0)) grow(items.length);
      for (const mesh of meshes) Object.assign(mesh, { count: items.length, visible: items.length > 0 });
      if (!items.length) return;
      items.forEach((item, index) => place(matrices.array, 16 * index, item));
      matrices.needsUpdate = true;
      recolour(items);
    }

    return { show, recolour, release };
  }

  function namedGroup(name) {
    return Object.assign(new THREE.Group(), { name });
  }

  // prettier-ignore
  return {
    fetchBytes, decodeTexture, fetchRepeatingTexture, freeTexture, byDetail,
    generator, scatter,
    cellKey, groupBy, cellsAround, spatialIndex, travelled,
    geometryOf, merge, tuft, patch, writeUpright, instances, namedGroup,
  };
})();
