// One terrain tile: its payload read, its mesh made, and what it knows of the ground. A tile is {x0, y0, s}, its
// south-west corner and side in the route's frame; once loaded it also holds its planes, heights, photo and mesh.
"use strict";

window.RENDU_TUILE = (() => {
  const CELLS = 32;
  const VERTICES = CELLS + 1; // along a side
  const SAMPLES = CELLS + 3; // one more all around, for the normals
  const HEADER_BYTES = 24;
  const PLANE_COUNT = 8;
  const PICTURE_OFFSET = HEADER_BYTES + 4 * PLANE_COUNT * SAMPLES * SAMPLES;
  const HEIGHT = 0;
  const MAIN_ROAD = 1; // then its station, then 100 × surface class + half width
  const ARM = 4; // likewise
  const ARM_INDEX = 7;
  const SHOULDER_M = 1.5;
  const RELIEF_FADE_M = 10;
  const LARGEST_SHADOW_CASTER_M = 512;

  /** The [column, row] of each vertex: the grid, then its border again for the skirt that hides cracks. */
  const LAYOUT = (() => {
    const steps = [...Array(VERTICES).keys()];
    return [
      ...steps.flatMap((row) => steps.map((column) => [column, row])),
      ...steps.map((step) => [step, 0]),
      ...steps.map((step) => [CELLS, step]),
      ...steps.map((step) => [CELLS - step, CELLS]),
      ...steps.map((step) => [0, CELLS - step]),
    ];
  })();
  const SKIRT_START = VERTICES * VERTICES;
  const SAMPLE_OF_VERTEX = LAYOUT.map(([column, row]) => (row + 1) * SAMPLES + column + 1);

  let shared = null;

  /** The triangles and texture coordinates, which are the same for every tile. */
  function sharedBuffers() {
    if (shared) return shared;
    const triangles = VUE3D_SCENE.gridTriangles(VERTICES, VERTICES);
    const above = (vertex) => LAYOUT[vertex][1] * VERTICES + LAYOUT[vertex][0];
    for (let hem = SKIRT_START; hem < LAYOUT.length; hem++) {
      if (hem % VERTICES < CELLS) triangles.push(above(hem), hem, above(hem + 1), above(hem + 1), hem, hem + 1);
    }
    const uvs = LAYOUT.flatMap(([column, row]) => [column / CELLS, 1 - row / CELLS]);
    shared = { index: new THREE.Uint16BufferAttribute(triangles, 1), uv: new THREE.Float32BufferAttribute(uvs, 2) };
    return shared;
  }

  /** The planes and the photo of a payload. */
  async function decode(bytes, anisotropy) {
    const header = new DataView(bytes);
    const pictureBytes = header.getUint32(12, true);
    if (header.getUint32(4, true) !== SAMPLES || bytes.byteLength < PICTURE_OFFSET + pictureBytes) {
      throw new Error("tuile");
    }
    const size = SAMPLES * SAMPLES;
    const plane = (_, index) => new Float32Array(bytes, HEADER_BYTES + 4 * size * index, size);
    const photo = await RENDU_OUTILS.decodeTexture(new Uint8Array(bytes, PICTURE_OFFSET, pictureBytes), { anisotropy });
    return { planes: Array.from({ length: PLANE_COUNT }, plane), photo };
  }

  /** From a sample to the edge of the nearest road; negative on it. */
  function edgeDistance(planes, sample) {
    const toRoad = (first) => Math.abs(planes[first][sample]) - (planes[first + 2][sample] % 100);
    return Math.min(toRoad(MAIN_ROAD), toRoad(ARM));
  }

  function attributeOf(size, valuesAt) {
    return new THREE.Float32BufferAttribute(SAMPLE_OF_VERTEX.flatMap(valuesAt), size);
  }

  /** Half width and class are parted here: interpolated as one number, a change of surface would widen the road. */
  function roadAttribute(planes, first) {
    const [offset, station, packed] = planes.slice(first);
    return attributeOf(4, (at) => [offset[at], station[at], packed[at] % 100, Math.floor(packed[at] / 100)]);
  }

  /** Makes the mesh of a decoded tile; `shape` must follow. */
  function build(tile, { a0, a1, base, meta }) {
    const { planes } = tile;
    const vectors = () => new THREE.BufferAttribute(new Float32Array(3 * LAYOUT.length), 3);
    const geometry = new THREE.BufferGeometry().setIndex(sharedBuffers().index);
    Object.assign(geometry.attributes, {
      position: vectors(),
      normal: vectors(),
      uv: sharedBuffers().uv,
      aRoad: roadAttribute(planes, MAIN_ROAD),
      aArm: roadAttribute(planes, ARM),
      aArmIndex: attributeOf(1, (at) => planes[ARM_INDEX][at]),
    });
    const mesh = new THREE.Mesh(geometry, RENDU_MATIERE.tuile(tile.photo, tile.s <= meta.routeMax));
    mesh.position.set(tile.x0 + a0, -base, a1 - tile.y0);
    mesh.updateMatrix();
    const castShadow = tile.s <= LARGEST_SHADOW_CASTER_M;
    tile.mesh = Object.assign(mesh, { castShadow, receiveShadow: true, matrixAutoUpdate: false, visible: false });
    tile.eMin = Math.min(...SAMPLE_OF_VERTEX.map((at) => edgeDistance(planes, at)));
  }

  /** Relief edits leave the road and its shoulder where they are. */
  function displacedHeights({ planes, x0, y0, s }, displacement) {
    return planes[HEIGHT].map((height, sample) => {
      const x = x0 + (((sample % SAMPLES) - 1) * s) / CELLS;
      const y = y0 + ((Math.floor(sample / SAMPLES) - 1) * s) / CELLS;
      const weight = THREE.MathUtils.smoothstep(edgeDistance(planes, sample) - SHOULDER_M, 0, RELIEF_FADE_M);
      return height + weight * displacement(x, y);
    });
  }

  /** Gives the mesh its heights: the server's, plus `displacement(x, y)` when there is one. */
  function shape(tile, displacement) {
    const heights = displacement ? displacedHeights(tile, displacement) : tile.planes[HEIGHT];
    const cell = tile.s / CELLS;
    const skirt = Math.max(1.5, 2.5 * cell);
    const { geometry } = tile.mesh;
    const { position, normal } = geometry.attributes;
    const up = new THREE.Vector3();
    LAYOUT.forEach(([column, row], vertex) => {
      const at = SAMPLE_OF_VERTEX[vertex];
      position.setXYZ(vertex, column * cell, heights[at] - (vertex < SKIRT_START ? 0 : skirt), -row * cell);
      up.set(heights[at - 1] - heights[at + 1], 2 * cell, heights[at + SAMPLES] - heights[at - SAMPLES]).normalize();
      normal.setXYZ(vertex, up.x, up.y, up.z);
    });
    position.needsUpdate = normal.needsUpdate = true;
    geometry.computeBoundingSphere();
    const own = SAMPLE_OF_VERTEX.map((at) => heights[at]);
    Object.assign(tile, { heights, lo: Math.min(...own), hi: Math.max(...own) });
  }

  function sampleCoordinates({ x0, y0, s }, x, y) {
    return [((x - x0) * CELLS) / s + 1, ((y - y0) * CELLS) / s + 1];
  }

  function heightAt(tile, x, y) {
    return VUE3D_SCENE.bilinear((at) => tile.heights[at], SAMPLES, SAMPLES, ...sampleCoordinates(tile, x, y));
  }

  function edgeDistanceAt(tile, x, y) {
    const [column, row] = sampleCoordinates(tile, x, y).map((value) => UTILES.clamp(Math.round(value), 0, SAMPLES - 1));
    return edgeDistance(tile.planes, row * SAMPLES + column);
  }

  function pixelsOf({ image }) {
    const canvas = Object.assign(document.createElement("canvas"), { width: image.width, height: image.height });
    const context = canvas.getContext("2d", { willReadFrequently: true });
    context.drawImage(image, 0, 0);
    return context.getImageData(0, 0, image.width, image.height);
  }

  /** The photo's [r, g, b], each in [0, 1]. */
  function colourAt(tile, x, y) {
    const { data, width } = (tile.pixels ??= pixelsOf(tile.photo));
    const pixel = (metres) => UTILES.clamp(Math.floor((metres / tile.s) * width), 0, width - 1);
    const at = 4 * (pixel(tile.y0 + tile.s - y) * width + pixel(x - tile.x0));
    return [data[at] / 255, data[at + 1] / 255, data[at + 2] / 255];
  }

  function release({ mesh, photo }) {
    if (!mesh) return;
    // Without the shared buffers, which would be freed with it.
    mesh.geometry.setIndex(null).deleteAttribute("uv");
    VUE3D_SCENE.dispose(mesh);
    RENDU_OUTILS.freeTexture(photo);
  }

  return { decode, build, shape, heightAt, edgeDistanceAt, colourAt, release };
})();
