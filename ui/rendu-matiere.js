// The material of the terrain tiles, and the values that all of them share: noise, the game's layers, the edit overlay.
"use strict";

window.RENDU_MATIERE = (() => {
  const NOISE_PX = 256;
  /** For each channel, the [lattice size, seed] of its two octaves. */
  // prettier-ignore
  const NOISE_OCTAVES = [[[8, 7], [16, 11]], [[32, 13], [64, 17]], [[128, 19], [64, 23]], [[256, 29], [128, 31]]];
  /** The game's layers, and how the names of their shader values end. */
  const LAYERS = {
    asphalte: "Asph",
    gravier: "Grav",
    bascote: "Bc",
    herbe: "Herbe",
    terre: "Sol",
    foret: "Foret",
    roche: "Roche",
  };
  const DISPLAY_GAMMA = 2.2;

  const uniforms = {};
  let blank = null;

  function set(values) {
    for (const [name, value] of Object.entries(values)) (uniforms[name] ??= {}).value = value;
  }

  /** A function of the texel that repeats with the texture. */
  function valueNoise([size, seed]) {
    const lattice = Array.from({ length: size * size }, RENDU_OUTILS.generator(1664525, 1013904223, seed));
    const at = (column, row) => lattice[(row % size) * size + (column % size)];
    const { lerp, smoothstep } = THREE.MathUtils;
    return (column, row) => {
      const [x, y] = [(column * size) / NOISE_PX, (row * size) / NOISE_PX];
      const [left, top] = [Math.floor(x), Math.floor(y)];
      const along = (line) => lerp(at(left, line), at(left + 1, line), smoothstep(x - left, 0, 1));
      return lerp(along(top), along(top + 1), smoothstep(y - top, 0, 1));
    };
  }

  function makeNoise(anisotropy) {
    const channels = NOISE_OCTAVES.map((octaves) => octaves.map(valueNoise));
    const bytes = new Uint8Array(4 * NOISE_PX * NOISE_PX).map((_, index) => {
      const [first, second] = channels[index % 4];
      const [column, row] = [(index >> 2) % NOISE_PX, Math.floor((index >> 2) / NOISE_PX)];
      return Math.round(255 * (0.65 * first(column, row) + 0.35 * second(column, row)));
    });
    return Object.assign(new THREE.DataTexture(bytes, NOISE_PX, NOISE_PX), {
      wrapS: THREE.RepeatWrapping,
      wrapT: THREE.RepeatWrapping,
      magFilter: THREE.LinearFilter,
      minFilter: THREE.LinearMipmapLinearFilter,
      generateMipmaps: true,
      anisotropy,
    });
  }

  /** Makes the shared values the first time, and returns them. */
  function init(anisotropy) {
    if (blank) return uniforms;
    blank = new THREE.DataTexture(new Uint8Array(4), 1, 1);
    RENDU_MATIERE.bruit = makeNoise(anisotropy);
    set({ uNoise: RENDU_MATIERE.bruit, uBasCote: 1.5, uDetail: 1 });
    calque(null);
    couches({});
    return uniforms;
  }

  /** Drapes a picture over the box [west X, south Z, width, height] of the scene; null takes it away. */
  function calque(texture, box = [0, 0, 1, 1]) {
    set({ uCalque: texture ?? blank, uCalqueBox: box, uCalqueOn: texture ? 1 : 0 });
  }

  /**
   * Dresses the ground with the game's textures, by layer name, as their description says. A layer that has no texture
   * is drawn as it is without the game. Says whether the game's layers are in use.
   */
  function couches(textures, { teintes = {}, tailles = {}, moyennes = {} } = {}) {
    if (!blank) return false;
    for (const [layer, suffix] of Object.entries(LAYERS)) {
      set({
        [`uTex${suffix}`]: textures[layer] ?? blank,
        [`uHas${suffix}`]: layer in textures,
        [`uAvg${suffix}`]: moyennes[layer] ?? [0.5, 0.5, 0.5],
      });
    }
    const tint = (layer) => (teintes[layer] ?? [1, 1, 1]).map((linear) => Math.max(0, linear) ** (1 / DISPLAY_GAMMA));
    const inUse = "asphalte" in textures || "herbe" in textures;
    set({
      uJeu: inUse ? 1 : 0,
      uTintAsph: tint("asphalte"),
      uTintGrav: tint("gravier"),
      uTailles: [2.75, 4, tailles.herbe || 2, tailles.terre || 1.5], // metres: asphalt, gravel, grass, earth
      uTailles2: [tailles.foret || 4, tailles.roche || 2.5, 3, 0], // forest floor, rock, shoulder
    });
    return inUse;
  }

  function graft(shader) {
    const { VERTEX_HEAD, VERTEX_BODY, FRAGMENT_HEAD, COLOUR, SPECULAR, NORMAL } = RENDU_MATIERE_GLSL;
    shader.vertexShader = shader.vertexShader.replace("void main() {", `${VERTEX_HEAD} $& ${VERTEX_BODY}`);
    shader.fragmentShader = shader.fragmentShader
      .replace("void main() {", `${FRAGMENT_HEAD} $&`)
      .replace("#include <map_fragment>", COLOUR)
      .replace("#include <specularmap_fragment>", SPECULAR)
      .replace("#include <normal_fragment_maps>", NORMAL);
  }

  /** The material of one tile. Without `roadOn` the road is only the one painted in the photo. */
  function tuile(photo, roadOn) {
    const material = new THREE.MeshPhongMaterial({ specular: 0x2a2a2a, shininess: 18 });
    const own = { uPhoto: { value: photo }, uRoadOn: { value: roadOn ? 1 : 0 } };
    material.extensions = { derivatives: true };
    return RENDU_OUTILS.patch(material, "rendu-sol-3", graft, (shader) =>
      Object.assign(shader.uniforms, uniforms, own),
    );
  }

  return { U: uniforms, bruit: null, LAYERS: Object.keys(LAYERS), init, calque, couches, tuile };
})();
