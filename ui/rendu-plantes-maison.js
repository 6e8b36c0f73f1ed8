// The home-made plant set: the models of the game's kit, in the same order and sizes, made without any file of the game.
"use strict";

window.RENDU_PLANTES_MAISON = (() => {
  const HAUT = [19.7, 13, 13.3, 22.1, 18.2, 10.2, 22.8, 15.5, 9, 22.6, 11.5, 18.9];
  const SPECIES_OF_TREE = [0, 0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 4];
  const ROCK_SIZES = [0.022, 0.03, 0.04];
  const TUFT_SIZES = [0.3, 0.2, 1.4, 1.3, 0.8];
  const BRANCH_SIZES = [0.3, 0.26, 0.34, 0.24, 0.2, 0.14];
  const FAR_SWITCH_FACTOR = 48;
  const FAR_ALPHA = 0.45;
  const FOLIAGE_ALPHA = 0.4;
  const FOLIAGE_SHADE = [0.86, 0.76, 0.72];
  const FAR_SHADE = [0.64, 0.56, 0.54]; // darker, for a far tree takes no shadow from its own crown

  /** Crowns: the height of their centre and their half height, as shares of the tree's. */
  const ROUND = { centre: 0.64, halfHeight: 0.32, cards: 34 };
  const FLAT = { centre: 0.8, halfHeight: 0.16, cards: 34 };
  const CONE = { centre: 0.55, halfHeight: 0.42, cards: 46 };
  const BROADLEAF = { conifer: false, trunk: 0.62, bark: [0.3, 0.24, 0.18] };
  const CONIFER = { ...BROADLEAF, conifer: true, trunk: 0.92 };
  const WHOLE_PICTURE = { centre: 0.5, halfHeight: 0.5 };
  const DARK_BARK = "#6b5a48";

  /** Maple, birch, pine, spruce and larch. `width` is the crown's, as a share of the height. */
  const SPECIES = [
    {
      ...BROADLEAF,
      crown: ROUND,
      width: 0.62,
      picture: { trunk: 0.62, bark: DARK_BARK, centre: 0.36, halfHeight: 0.3, halfWidth: 0.48, discPx: 14 },
    },
    {
      ...BROADLEAF,
      bark: [0.8, 0.78, 0.74],
      crown: ROUND,
      width: 0.42,
      picture: { trunk: 0.7, bark: "#e6e2da", centre: 0.36, halfHeight: 0.34, halfWidth: 0.34, discPx: 9 },
    },
    {
      ...CONIFER,
      crown: FLAT,
      width: 0.5,
      picture: { trunk: 0.8, bark: DARK_BARK, centre: 0.2, halfHeight: 0.16, halfWidth: 0.46, discPx: 14 },
    },
    { ...CONIFER, crown: CONE, width: 0.36, picture: { trunk: 0.9, bark: DARK_BARK, tiers: 16, halfWidth: 0.46 } },
    { ...CONIFER, crown: CONE, width: 0.4, picture: { trunk: 0.9, bark: DARK_BARK, tiers: 11, halfWidth: 0.4 } },
  ];

  // prettier-ignore
  const CARD_CORNERS = [[-1, -1], [1, -1], [1, 1], [-1, 1]];

  /** Quads {centre, side, up, normal}; `side` and `up` go from the centre to the edges. `band` crops the picture. */
  function cardsGeometry(cards) {
    const corner = ({ centre, side, up }, [i, j]) => centre.clone().addScaledVector(side, i).addScaledVector(up, j);
    const perCorner = (valuesOf) => cards.flatMap((card) => CARD_CORNERS.flatMap((at) => valuesOf(card, at)));
    return RENDU_OUTILS.geometryOf({
      position: perCorner((card, at) => corner(card, at).toArray()),
      normal: perCorner(({ normal }) => normal.toArray()),
      uv: perCorner(({ band = WHOLE_PICTURE }, [i, j]) => [(1 + i) / 2, band.centre - j * band.halfHeight]),
      index: cards.flatMap((card, index) => [0, 1, 2, 0, 2, 3].map((vertex) => 4 * index + vertex)),
    });
  }

  function horizontal(angle, length) {
    return new THREE.Vector3(Math.cos(angle) * length, 0, Math.sin(angle) * length);
  }

  /** Three upright pictures that cross at the trunk, and a level one of a round crown: from above they are only edges. */
  function farGeometry({ width: slimness, crown, picture }, height) {
    const width = slimness * height;
    const half = new THREE.Vector3(0, height / 2, 0);
    const card = (angle) => ({
      centre: half,
      up: half,
      side: horizontal(angle, width / 2),
      normal: horizontal(angle + Math.PI / 2, 0.4).setY(0.9),
    });
    const lid = {
      centre: new THREE.Vector3(0, crown.centre * height, 0),
      up: horizontal(Math.PI / 2, picture.halfWidth * width),
      side: horizontal(0, width / 2),
      normal: new THREE.Vector3(0, 1, 0),
      band: picture,
    };
    const upright = [0, Math.PI / 3, (2 * Math.PI) / 3].map(card);
    return cardsGeometry(crown === CONE ? upright : [...upright, lid]);
  }

  /** Where a card sits in a crown: [height in half heights from its centre, distance in half widths from its axis]. */
  function placeInCrown(crown, level, draw) {
    if (crown === CONE) return [2 * level - 1, (1 - level) * (0.55 + 0.45 * draw())];
    const rise = 2 * draw() - 1;
    return [0.85 * rise, Math.sqrt(1 - rise * rise) * Math.cbrt(draw())];
  }

  /** A sprig of the crown. Its normal points out of the crown, which is thus lit as one volume. */
  function foliageCard({ crown, width }, height, draw) {
    const [level, bearing] = [draw(), 2 * Math.PI * draw()];
    const [rise, reach] = placeInCrown(crown, level, draw);
    const offset = horizontal(bearing, (reach * width * height) / 2).setY(rise * crown.halfHeight * height);
    const normal = new THREE.Vector3(offset.x, 0.6 * offset.y, offset.z).normalize();
    normal.y += 0.35;
    const size = (crown === CONE ? 0.26 + 0.2 * (1 - level) : 0.34) * width * height * (0.75 + 0.5 * draw());
    const side = horizontal(Math.PI * draw(), size / 2);
    const tilt = crown === CONE ? 0.55 : 0.25 + 0.5 * draw();
    const up = new THREE.Vector3(-normal.x * tilt, 1, -normal.z * tilt).setLength(size / 2);
    return { centre: offset.setY(offset.y + crown.centre * height), side, up, normal };
  }

  /** The pictures are premultiplied, or the black of what is transparent would darken them with distance. */
  function unpremultiply(shader) {
    const divide = "$&\ndiffuseColor.rgb /= diffuseColor.a;";
    shader.fragmentShader = shader.fragmentShader.replace("#include <alphatest_fragment>", divide);
  }

  function leafyPart(geo, map, alphaTest, hook) {
    const material = new THREE.MeshLambertMaterial({ map, alphaTest, side: THREE.DoubleSide });
    material.color.fromArray(hook.cle === "loin" ? FAR_SHADE : FOLIAGE_SHADE);
    const mat = RENDU_OUTILS.patch(material, `rplm-${hook.cle}`, hook, RENDU_PLANTES.litAlike, unpremultiply);
    return { geo, mat, depth: RENDU_PLANTES.ombre(map, alphaTest, hook), teinte: true };
  }

  function plainMaterial(colour) {
    return new THREE.MeshLambertMaterial({ color: new THREE.Color(...colour) });
  }

  function trunkPart({ trunk, bark }, height, hook) {
    const length = trunk * height;
    const geo = new THREE.CylinderGeometry(0.006 * height, 0.012 * height, length, 6).translate(0, length / 2, 0);
    return {
      geo,
      mat: RENDU_OUTILS.patch(plainMaterial(bark), "rplm-tronc", hook),
      depth: RENDU_PLANTES.ombre(null, 0, hook),
    };
  }

  function makeTree(height, number, lights, pictures) {
    const species = SPECIES[number];
    const [uK, pivot] = [{ value: 0 }, new THREE.Vector3(0, height / 2, 0)];
    const [nearHook, farHook] = [false, true].map((loin) => RENDU_PLANTES.pres(lights, uK, { value: pivot }, loin));
    const draw = RENDU_PLANTES_PEINTES.random(31 + 7 * number + Math.round(10 * height));
    const cards = Array.from({ length: species.crown.cards }, () => foliageCard(species, height, draw));
    const sprig = species.conifer ? pictures.needles : pictures.leaves;
    return {
      parts: [trunkPart(species, height, nearHook), leafyPart(cardsGeometry(cards), sprig, FOLIAGE_ALPHA, nearHook)],
      imp: leafyPart(farGeometry(species, height), pictures.far[number], FAR_ALPHA, farHook),
      rayon: height / 2,
      pivot,
      uK,
      kImp: FAR_SWITCH_FACTOR,
      haut: height,
      conifere: species.conifer,
    };
  }

  function branchesGeometry() {
    const stick = (topRadius, bottomRadius, length, turn, shift) =>
      new THREE.CylinderGeometry(topRadius, bottomRadius, length, 5)
        .translate(0, length / 2, 0)
        .rotateZ(-Math.PI / 2)
        .rotateY(turn)
        .translate(shift - 0.4, 0.03, 0);
    const sticks = [
      stick(0.025, 0.035, 1, 0, 0),
      stick(0.012, 0.018, 0.45, 0.6, 0.1),
      stick(0.01, 0.015, 0.35, -0.7, -0.2),
    ];
    return RENDU_OUTILS.merge(sticks, ["position", "normal"]);
  }

  function groundPlants() {
    const inSizes = (sizes, geometry, mat, rvt) =>
      sizes.map((size) => ({ parts: [{ geo: geometry.clone().scale(size, size, size), mat, teinte: rvt }], rvt }));
    const rock = new THREE.IcosahedronGeometry(1, 0).scale(1, 0.5, 0.8).translate(0, 0.15, 0);
    return [
      ...inSizes(ROCK_SIZES, rock, plainMaterial([0.4, 0.38, 0.35]), false),
      ...inSizes(TUFT_SIZES, RENDU_OUTILS.tuft(0.05), new THREE.MeshLambertMaterial({ vertexColors: true }), true),
      ...inSizes(BRANCH_SIZES, branchesGeometry(), plainMaterial([0.36, 0.28, 0.2]), false),
    ];
  }

  /** The set, lit by the given light values. */
  function creer(lights) {
    const far = SPECIES.map(({ picture }, number) => RENDU_PLANTES_PEINTES.farTree(picture, 11 + 97 * number));
    const pictures = { far, leaves: RENDU_PLANTES_PEINTES.leaves(), needles: RENDU_PLANTES_PEINTES.needles() };
    const arbres = HAUT.map((height, model) => makeTree(height, SPECIES_OF_TREE[model], lights, pictures));
    const plantes = groundPlants();
    const defaire = () => RENDU_PLANTES.release([...arbres, ...plantes], Object.values(pictures).flat());
    return { jeu: false, U: lights, gain: { value: 1 }, arbres, plantes, defaire };
  }

  return { HAUT, creer };
})();
