// The species and the shapes of the plain trees (RENDU_ARBRES). Every model is one unit high and coloured by its
// vertices.
"use strict";

window.RENDU_ARBRES_MODELES = (() => {
  const ESS = ["feuillu", "bouleau", "pin", "epicea", "meleze"];
  /** The shares of the species, by class of the forest map. */
  const MIXTURES = {
    2: { bouleau: 0.6, feuillu: 0.4 },
    3: { pin: 0.9, feuillu: 0.1 },
    4: { epicea: 0.9, feuillu: 0.1 },
    5: { meleze: 0.8, epicea: 0.2 },
    6: { pin: 0.5, epicea: 0.4, meleze: 0.1 },
    7: { feuillu: 0.6, bouleau: 0.1, pin: 0.2, epicea: 0.1 },
    8: { pin: 0.35, epicea: 0.35, feuillu: 0.25, bouleau: 0.05 },
  };
  const DEFAULT_MIXTURE = { feuillu: 0.85, bouleau: 0.15 };

  const BARK = [0.33, 0.25, 0.18];
  const BIRCH_BARK = [0.8, 0.78, 0.72];
  const BROADLEAF = [0.42, 0.52, 0.2];
  const BIRCH = [0.48, 0.58, 0.24];
  const PINE = [0.27, 0.37, 0.17];
  const SPRUCE = [0.17, 0.28, 0.16];
  const LARCH = [0.42, 0.5, 0.22];

  /** A number in [0, 1) for an integer. */
  function hash(integer) {
    const bits = (integer + 2654435769) >>> 0;
    return RENDU_OUTILS.scatter(bits ^ (bits >>> 16));
  }

  /** The species, as an index of ESS, of the tree that a seed stands for in a class of forest. */
  function essence(forestClass, seed) {
    const shares = Object.entries(MIXTURES[forestClass] ?? DEFAULT_MIXTURE);
    let left = hash(3 * seed + 1);
    const [name] = shares.find(([, share]) => (left -= share) < 0) ?? shares[0];
    return ESS.indexOf(name);
  }

  /** Colours a shape, darker by `shade` at its foot than at its top. */
  function coloured(geometry, colour, shade) {
    geometry.computeBoundingBox();
    const { min, max } = geometry.boundingBox;
    const { position } = geometry.attributes;
    const levels = Array.from({ length: position.count }, (_, at) => (position.getY(at) - min.y) / (max.y - min.y));
    const colours = levels.flatMap((level) => colour.map((channel) => channel * (1 - shade + shade * level)));
    return geometry.setAttribute("color", new THREE.Float32BufferAttribute(colours, 3));
  }

  function trunk(bottomRadius, topRadius, height, sides, colour = BARK) {
    const cylinder = new THREE.CylinderGeometry(topRadius, bottomRadius, height, sides, 1, true);
    return coloured(cylinder.translate(0, height / 2, 0), colour, 0);
  }

  /** A lumpy ball, stretched by [across, up] and moved to `centre`. */
  function crown(radius, subdivision, [across, up], centre, seed, colour, shade) {
    const geometry = new THREE.IcosahedronGeometry(radius, subdivision);
    const { position, normal } = geometry.attributes;
    for (let vertex = 0; vertex < position.count; vertex++) {
      const { x, y, z } = new THREE.Vector3().fromBufferAttribute(position, vertex);
      const lump = 0.82 + 0.36 * hash(Math.round(97 * x + 389 * y + 7919 * z + 13 * seed));
      position.setXYZ(vertex, x * across * lump, y * up * lump, z * across * lump);
      normal.setXYZ(vertex, x / radius, (0.8 * y) / radius + 0.2, z / radius);
    }
    return coloured(geometry.translate(...centre), colour, shade);
  }

  function cone(radius, height, base, sides, colour, shade) {
    return coloured(new THREE.ConeGeometry(radius, height, sides).translate(0, base + height / 2, 0), colour, shade);
  }

  function model(...shapes) {
    return RENDU_OUTILS.merge(shapes, ["position", "normal", "color"]);
  }

  function nearModels() {
    const spruceTier = (k) => cone(0.17 - 0.028 * k, 0.32 - 0.03 * k, 0.12 + 0.165 * k, 8, SPRUCE, 0.55);
    const larchTier = (k) => cone(0.15 - 0.03 * k, 0.34 - 0.04 * k, 0.16 + 0.2 * k, 7, LARCH, 0.45);
    return [
      model(
        trunk(0.035, 0.022, 0.4, 6),
        crown(0.29, 1, [1, 0.82], [0, 0.6, 0], 1, BROADLEAF, 0.45),
        crown(0.18, 0, [1, 0.9], [0.16, 0.45, 0.06], 2, BROADLEAF, 0.5),
        crown(0.17, 0, [1, 0.9], [-0.12, 0.74, -0.08], 3, BROADLEAF, 0.35),
      ),
      model(
        trunk(0.022, 0.012, 0.75, 6, BIRCH_BARK),
        crown(0.17, 1, [1, 1.55], [0, 0.66, 0], 4, BIRCH, 0.4),
        crown(0.11, 0, [1, 1.2], [0.06, 0.45, 0.04], 5, BIRCH, 0.4),
      ),
      model(
        trunk(0.03, 0.018, 0.78, 6),
        crown(0.2, 1, [1.25, 0.5], [0, 0.84, 0], 6, PINE, 0.45),
        crown(0.13, 0, [1.2, 0.55], [0.12, 0.74, 0.05], 7, PINE, 0.45),
      ),
      model(trunk(0.03, 0.01, 0.3, 5), ...[0, 1, 2, 3, 4].map(spruceTier)),
      model(trunk(0.028, 0.01, 0.3, 5), ...[0, 1, 2, 3].map(larchTier)),
    ];
  }

  function mediumModels() {
    return [
      model(trunk(0.035, 0.02, 0.5, 4), crown(0.3, 0, [1, 0.8], [0, 0.64, 0], 8, BROADLEAF, 0.4)),
      model(trunk(0.02, 0.012, 0.7, 4, BIRCH_BARK), crown(0.18, 0, [1, 1.6], [0, 0.66, 0], 9, BIRCH, 0.4)),
      model(trunk(0.03, 0.018, 0.78, 4), crown(0.24, 0, [1.2, 0.5], [0, 0.84, 0], 10, PINE, 0.4)),
      model(trunk(0.03, 0.01, 0.3, 4), cone(0.17, 0.5, 0.12, 6, SPRUCE, 0.5), cone(0.11, 0.45, 0.55, 6, SPRUCE, 0.4)),
      model(trunk(0.028, 0.01, 0.3, 4), cone(0.15, 0.5, 0.16, 6, LARCH, 0.4), cone(0.09, 0.4, 0.6, 6, LARCH, 0.4)),
    ];
  }

  function farModel(conifer) {
    return conifer
      ? cone(0.16, 0.92, 0.08, 4, SPRUCE, 0.4)
      : crown(0.3, 0, [1, 1.05], [0, 0.6, 0], 11, BROADLEAF, 0.35);
  }

  return { ESS, hash, essence, nearModels, mediumModels, farModel };
})();
