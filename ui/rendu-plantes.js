// The plant set that the forest and the ground cover draw: twelve trees and fourteen ground plants, from the game's
// kit when it is there and sound, else home-made (RENDU_PLANTES_MAISON).
//
// A model is {parts, imp, kImp, uK, haut, rvt}. A part is {geo, mat, depth, teinte}: `depth` casts its shadow, `teinte`
// says that it takes the instance's colour. Beyond uK times its scale, a tree gives way to `imp`, its impostor.
"use strict";

window.RENDU_PLANTES = (() => {
  const FOLDER = "rendu/jeu/plantes";
  const TREE_COUNT = 12;
  const MODEL_COUNT = 26;
  const FIRST_TUFT = 15; // rocks come before, dead branches after
  const FIRST_BRANCH = 20;
  const ANISOTROPY = 4;
  const LEAF_ALPHA = 0.4;
  const GAIN = 1.6; // the game's foliage is made for a brighter sun than ours
  const BARK_SHARE_OF_GAIN = 0.75;
  const DEFAULT_SCREEN_SIZE = 0.25;
  const ROCK_COLOUR = [0.8, 0.78, 0.76];
  const BARE_COLOUR = [0.35, 0.33, 0.3];

  function lightUniforms() {
    return {
      uSunDir: { value: new THREE.Vector3(0, 1, 0) },
      uSunCol: { value: new THREE.Color(1, 1, 1) },
      uSky: { value: new THREE.Color(0.5, 0.5, 0.5) },
      uGround: { value: new THREE.Color(0.3, 0.3, 0.3) },
      uCam: { value: new THREE.Vector3() },
    };
  }

  // Shader hooks

  /** A hook that keeps an instance only within uK times its scale of the camera; with `loin`, only beyond. */
  function pres({ uCam }, uK, uPiv, loin) {
    const collapse = /* glsl */ `
      #ifdef USE_INSTANCING
        float beyond = distance(uCam, (instanceMatrix * vec4(uPiv, 1.0)).xyz) - uK * length(instanceMatrix[1].xyz);
        if (uK > 0.0 && beyond ${loin ? "<" : ">="} 0.0) transformed = vec3(0.0);
      #endif`;
    function hook(shader) {
      Object.assign(shader.uniforms, { uCam, uK, uPiv });
      const body = shader.vertexShader.replace("#include <begin_vertex>", `$&${collapse}`);
      shader.vertexShader = `uniform vec3 uCam, uPiv;\nuniform float uK;\n${body}`;
    }
    return Object.assign(hook, { cle: loin ? "loin" : "pres" });
  }

  /** The material of a part in the shadow pass. */
  function ombre(map, alphaTest, hook) {
    const material = new THREE.MeshDepthMaterial({ depthPacking: THREE.RGBADepthPacking, map, alphaTest });
    return RENDU_OUTILS.patch(material, `rpl-ombre-${hook.cle}`, hook);
  }

  /** For leaves whose normal stands for the whole plant: their back is lit like their front. */
  function litAlike(shader) {
    shader.fragmentShader = shader.fragmentShader.replaceAll("gl_FrontFacing", "true");
  }

  /** The colour is the instance's, taken from the ground; the texture only shades it. */
  function tintedByGround(shader) {
    const shade = /* glsl */ `
      #ifdef USE_MAP
        vec4 texel = texture2D(map, vUv);
        diffuseColor *= vec4(vec3(0.6 + 1.2 * dot(texel.rgb, vec3(0.3, 0.6, 0.1))), texel.a);
      #endif`;
    shader.fragmentShader = shader.fragmentShader.replace("#include <map_fragment>", shade);
  }

  // The game's models

  /** The buffers of a level of detail, as views on the mesh file. */
  function readLod(file, { off, v: vertices, i: indices }) {
    const { BufferAttribute } = THREE;
    const normals = new Int8Array(file, off + 12 * vertices, 4 * vertices).filter((_, index) => index % 4 < 3);
    return {
      index: new BufferAttribute(new Uint32Array(file, off + 24 * vertices, indices), 1),
      attributes: {
        position: new BufferAttribute(new Float32Array(file, off, 3 * vertices), 3),
        normal: new BufferAttribute(normals, 3, true),
        uv: new BufferAttribute(new Float32Array(file, off + 16 * vertices, 2 * vertices), 2),
      },
    };
  }

  /** How much of the set's gain a textured section takes. */
  function shareOfGain(number, { rvt }, { feuille }) {
    if (number < TREE_COUNT) return feuille ? 1 : BARK_SHARE_OF_GAIN;
    return number >= FIRST_TUFT && number < FIRST_BRANCH && !rvt ? 1 : 0;
  }

  function makePart({ number, entry, buffers, textures, nearHook }, section) {
    const geo = Object.assign(new THREE.BufferGeometry(), buffers);
    geo.setDrawRange(section.debut, section.n);
    const map = textures[section.tex] ?? null;
    const alphaTest = section.feuille && map ? LEAF_ALPHA : 0;
    const side = section.feuille ? THREE.DoubleSide : THREE.FrontSide;
    const mat = new THREE.MeshLambertMaterial({ map, alphaTest, side });
    if (!map) mat.color.fromArray(BARE_COLOUR);
    if (number >= TREE_COUNT && number < FIRST_TUFT) mat.color.fromArray(ROCK_COLOUR);

    if (nearHook) RENDU_OUTILS.patch(mat, "rpl-arbre", nearHook);
    else if (entry.rvt) RENDU_OUTILS.patch(mat, "rpl-rvt", tintedByGround, litAlike);
    else RENDU_OUTILS.patch(mat, "rpl-plante", litAlike);
    const depth = nearHook && ombre(alphaTest ? map : null, alphaTest, nearHook);
    return {
      geo,
      mat,
      depth,
      teinte: !nearHook && entry.rvt,
      shareOfGain: map ? shareOfGain(number, entry, section) : 0,
    };
  }

  function impostorOf({ imposteur }) {
    return Number.isInteger(imposteur?.tex) ? imposteur : null;
  }

  /** The most detailed level that is not the impostor's or past it. */
  function lodOf(entry) {
    return entry.lods.find(({ lod }) => lod < (impostorOf(entry)?.lod ?? Infinity));
  }

  function makeModel(entry, number, { file, textures, lights, gain }) {
    const impostor = impostorOf(entry);
    const lod = lodOf(entry);
    const [[, bottom], [, top]] = entry.boite;
    const pivot = new THREE.Vector3(...(impostor?.pivot ?? [0, (bottom + top) / 2, 0]));
    const [uK, uPivot] = [{ value: 0 }, { value: pivot }];
    const nearHook = entry.sorte === "arbre" ? pres(lights, uK, uPivot, false) : null;
    const source = { number, entry, buffers: readLod(file, lod), textures, nearHook };
    const parts = lod.sections.map((section) => makePart(source, section));
    const model = { parts, rayon: entry.rayon, pivot, uK, kImp: 0, haut: top, rvt: Boolean(entry.rvt) };
    if (!impostor) return model;
    const kImp = entry.rayon / (0.5 * (entry.ecrans[impostor.lod] || DEFAULT_SCREEN_SIZE));
    return { ...model, kImp, imp: RENDU_IMPOSTEUR.creer(impostor, textures, { ...lights, uGain: gain, uPivot, uK }) };
  }

  /** Frees the models of a set, and its textures. */
  function release(models, textures) {
    for (const part of models.flatMap(({ parts, imp }) => (imp ? [...parts, imp] : parts))) {
      for (const resource of [part.geo, part.mat, part.depth]) resource?.dispose();
    }
    textures.forEach(RENDU_OUTILS.freeTexture);
  }

  function isSound({ format, modeles }) {
    return format === "brix-plantes/1" && modeles?.length === MODEL_COUNT && modeles.every((one) => one && lodOf(one));
  }

  async function loadGameSet() {
    const kit = await API.get(`${FOLDER}/plantes.json`);
    if (!isSound(kit)) return null;
    const fetchAll = (entries, fetchOne) => Promise.all(entries.map(({ fichier }) => fetchOne(`${FOLDER}/${fichier}`)));
    const textures = await fetchAll(kit.textures, (path) => RENDU_OUTILS.fetchRepeatingTexture(path, ANISOTROPY));
    const files = await fetchAll(kit.modeles, RENDU_OUTILS.fetchBytes);
    const [lights, gain] = [lightUniforms(), { value: 1 }];
    const models = kit.modeles.map((entry, n) => makeModel(entry, n, { file: files[n], textures, lights, gain }));

    function regler(value) {
      gain.value = value;
      for (const { mat, shareOfGain: share } of models.flatMap(({ parts }) => parts)) {
        if (share) mat.color.setScalar(1 + (value - 1) * share);
      }
    }

    regler(GAIN);
    const [arbres, plantes] = [models.slice(0, TREE_COUNT), models.slice(TREE_COUNT)];
    return { jeu: true, U: lights, gain, regler, arbres, plantes, defaire: () => release(models, textures) };
  }

  /** The game's set when `jeu` asks for it and it loads; the home-made set otherwise. */
  async function charger(jeu) {
    const gameSet = jeu && (await loadGameSet().catch((error) => console.warn("plantes du jeu", error)));
    return gameSet || RENDU_PLANTES_MAISON.creer(lightUniforms());
  }

  return { charger, pres, ombre, litAlike, release };
})();
