// The pictures of the home-made trees, painted in grey for the forest to tint. They are the same at every run.
"use strict";

window.RENDU_PLANTES_PEINTES = (() => {
  const TREE_PX = { width: 256, height: 512 };
  const LEAVES_PX = 128;
  const TRUNK_PX = 12;
  const CROWN_DISCS = 420;
  const CROWN_HOLES = 90;
  const DISCS_PER_TIER = 26;

  function random(seed) {
    return RENDU_OUTILS.generator(1103515245, 12345, seed);
  }

  function leafGrey(level, blueShare) {
    const grey = Math.round(level);
    return `rgb(${grey}, ${Math.round(1.02 * grey)}, ${Math.round(blueShare * grey)})`;
  }

  function paint(width, height, painter) {
    const canvas = Object.assign(document.createElement("canvas"), { width, height });
    painter(canvas.getContext("2d", { willReadFrequently: true })); // thousands of small shapes: quicker off the GPU
    return Object.assign(new THREE.CanvasTexture(canvas), { anisotropy: 4, premultiplyAlpha: true });
  }

  function fillDisc(context, x, y, radius) {
    context.beginPath();
    context.arc(x, y, radius, 0, 2 * Math.PI);
    context.fill();
  }

  function leafDisc(context, x, y, radius, shade) {
    context.fillStyle = leafGrey(150 + 90 * UTILES.clamp(shade, 0, 1), 0.92);
    fillDisc(context, x, y, radius);
  }

  /** `centre`, `halfHeight` and `halfWidth` are shares of the picture, from its top. */
  function paintRoundCrown(context, { centre, halfHeight, halfWidth, discPx }, draw) {
    const { width, height } = TREE_PX;
    for (let disc = 0; disc < CROWN_DISCS; disc++) {
      const [angle, reach] = [2 * Math.PI * draw(), Math.sqrt(draw())];
      const right = Math.cos(angle) * reach * halfWidth * width;
      const down = Math.sin(angle) * reach * halfHeight;
      const radius = 6 + draw() * discPx;
      const shade = 0.55 - 1.4 * down - right / 600 + (draw() - 0.5) * 0.5;
      leafDisc(context, width / 2 + right, (centre + down) * height, radius, shade);
    }
    context.globalCompositeOperation = "destination-out";
    for (let hole = 0; hole < CROWN_HOLES; hole++) {
      fillDisc(context, draw() * width, draw() * height * 0.75, 2 + draw() * 5);
    }
  }

  function paintTieredCrown(context, { tiers, halfWidth }, draw) {
    const { width, height } = TREE_PX;
    for (let tier = 0; tier < tiers; tier++) {
      const up = tier / tiers;
      const reach = (1 - up) * halfWidth * width + 6;
      for (let disc = 0; disc < DISCS_PER_TIER; disc++) {
        const side = 2 * draw() - 1;
        const y = height * (0.92 - 0.88 * up) + Math.abs(side) * 18 + draw() * 10;
        const radius = 4 + draw() * 7 * (1 - 0.5 * up);
        leafDisc(context, width / 2 + side * reach, y, radius, 0.6 - 0.25 * side + 0.3 * up + (draw() - 0.5) * 0.4);
      }
    }
  }

  /** A whole tree, seen from afar. `trunk` is the share of the height that it reaches. */
  function farTree({ trunk, bark, ...crown }, seed) {
    const { width, height } = TREE_PX;
    const texture = paint(width, height, (context) => {
      context.fillStyle = bark;
      context.fillRect((width - TRUNK_PX) / 2, height * (1 - trunk), TRUNK_PX, height * trunk);
      (crown.tiers ? paintTieredCrown : paintRoundCrown)(context, crown, random(seed));
    });
    return Object.assign(texture, { flipY: false });
  }

  function paintSprig(context, count, draw, fillLeaf) {
    for (let leaf = 0; leaf < count; leaf++) {
      const [angle, reach] = [2 * Math.PI * draw(), 54 * Math.sqrt(draw())];
      const [right, down] = [Math.cos(angle) * reach, Math.sin(angle) * reach * 0.8];
      const shade = UTILES.clamp(0.62 - down / 110 - right / 180 + (draw() - 0.5) * 0.45, 0, 1);
      context.fillStyle = leafGrey(140 + 100 * shade, 0.9);
      context.setTransform(1, 0, 0, 1, LEAVES_PX / 2 + right, LEAVES_PX / 2 + down);
      context.rotate(draw() * Math.PI);
      fillLeaf();
    }
  }

  function leaves() {
    const draw = random(3);
    return paint(LEAVES_PX, LEAVES_PX, (context) =>
      paintSprig(context, 150, draw, () => {
        context.beginPath();
        context.ellipse(0, 0, 4 + draw() * 3, 2 + draw() * 1.5, 0, 0, 2 * Math.PI);
        context.fill();
      }),
    );
  }

  function needles() {
    return paint(LEAVES_PX, LEAVES_PX, (context) =>
      paintSprig(context, 260, random(5), () => context.fillRect(-6, -1, 12, 2)),
    );
  }

  return { random, farTree, leaves, needles };
})();
