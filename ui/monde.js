// The invented world under the drawing, as a shaded relief with its forests and a metric grid.
"use strict";

window.MONDE = (() => {
  const ASK_DELAY_MS = 180;
  const PIXELS_PER_NODE = 4;
  const NODES = { min: 64, max: 256 };
  const MAX_REACH_M = 35000; // the server refuses a box that goes much farther from the world's centre
  const GRID_SPACINGS_M = [50, 100, 200, 500, 1000, 2000, 5000];
  const MIN_GRID_GAP_PX = 48;
  const FOREST_COLOUR = [46, 74, 40];
  const HEIGHT_RAMP = [
    [0, [86, 122, 70]],
    [0.35, [120, 140, 82]],
    [0.65, [158, 146, 104]],
    [0.85, [176, 166, 140]],
    [1, [214, 210, 200]],
  ];
  const [LAT, LON] = [0, 1];

  let picture = null; // {url, box}
  let askedWorld = null;
  let askedBounds = null;
  let timer = 0;
  let latestRequest = 0;

  // The world's square comes with the server's state: until it has, nothing is asked or drawn.
  const toDegrees = (metres, axis) => PLAN.world().origin[axis] + metres / PLAN.world().metresPerDegree[axis];
  const toMetres = (degrees, axis) => (degrees - PLAN.world().origin[axis]) * PLAN.world().metresPerDegree[axis];

  // Painting

  function rampColour(share) {
    const position = UTILES.clamp(share, 0, 1);
    const upper = HEIGHT_RAMP.findIndex(([stop], index) => index > 0 && stop >= position);
    const [[start, from], [end, to]] = HEIGHT_RAMP.slice(upper - 1, upper + 1);
    const blend = (position - start) / (end - start);
    return from.map((channel, index) => channel + (to[index] - channel) * blend);
  }

  /** How bright a node is under a sun in the north-west. Heights are in decimetres. */
  function brightness({ n, h, pas: [stepX, stepY] }, column, row) {
    const metresAt = (x, y) => h[UTILES.clamp(y, 0, n - 1) * n + UTILES.clamp(x, 0, n - 1)] / 10;
    const east = (metresAt(column + 1, row) - metresAt(column - 1, row)) / (2 * stepX);
    const north = (metresAt(column, row - 1) - metresAt(column, row + 1)) / (2 * stepY);
    const light = Math.max(0, (0.5 * east - 0.5 * north + 0.7) / Math.hypot(east, north, 1)) / 0.95;
    return 0.45 + 0.6 * Math.min(1.2, light);
  }

  function paint(grid) {
    const { n, h, min, max, foret: forest } = grid;
    const pixels = new ImageData(n, n);
    h.forEach((height, node) => {
      const share = (height - 10 * min) / Math.max(1, 10 * (max - min));
      const colour = forest?.[node] === "1" ? FOREST_COLOUR : rampColour(share);
      const light = brightness(grid, node % n, Math.floor(node / n));
      pixels.data.set([...colour.map((channel) => channel * light), 255], 4 * node);
    });
    const canvas = Object.assign(document.createElement("canvas"), { width: n, height: n });
    canvas.getContext("2d").putImageData(pixels, 0, 0);
    return canvas.toDataURL();
  }

  // Asking

  function visibleBox() {
    return CARTE.bounds().map((degrees, index) => {
      const axis = index % 2;
      return UTILES.clamp(degrees, toDegrees(-MAX_REACH_M, axis), toDegrees(MAX_REACH_M, axis));
    });
  }

  async function fetchPicture(world, onReady) {
    const request = ++latestRequest;
    const box = visibleBox();
    const [south, west, north, east] = box;
    if (south >= north || west >= east) return;
    const n = UTILES.clamp(Math.round(Math.max(...CARTE.size()) / PIXELS_PER_NODE), NODES.min, NODES.max);
    const grid = await API.post("monde", { monde: world, boite: box, n }).catch(() => null);
    if (!grid || request !== latestRequest) return;
    picture = { url: paint(grid), box };
    onReady();
  }

  function clear() {
    clearTimeout(timer);
    latestRequest++;
    picture = askedWorld = askedBounds = null;
  }

  /** Asks, after a pause, for what the map shows of the world, unless that was already asked. */
  function ask(world, onReady) {
    const worldKey = JSON.stringify(world);
    const boundsKey = CARTE.bounds()
      .map((degrees) => degrees.toFixed(4))
      .join();
    if (!PLAN.world()) return;
    if (worldKey !== askedWorld) clear();
    else if (boundsKey === askedBounds) return;
    askedWorld = worldKey;
    askedBounds = boundsKey;
    clearTimeout(timer);
    timer = setTimeout(fetchPicture, ASK_DELAY_MS, world, onReady);
  }

  // Drawing

  function relief(project) {
    if (!picture) return "";
    const [south, west, north, east] = picture.box;
    const [x, y] = project(north, west);
    const [right, bottom] = project(south, east);
    const place = `x="${x}" y="${y}" width="${right - x}" height="${bottom - y}"`;
    return `<image href="${picture.url}" ${place} preserveAspectRatio="none"/>`;
  }

  function grid(project) {
    const [south, west, north, east] = visibleBox();
    const { origin } = PLAN.world();
    const pixelsPerMetre = project(origin[LAT], toDegrees(1, LON))[0] - project(...origin)[0];
    const spacing = GRID_SPACINGS_M.find((gap) => gap * pixelsPerMetre >= MIN_GRID_GAP_PX) ?? GRID_SPACINGS_M.at(-1);
    const lines = (axis, low, high, ends) =>
      UTILES.each(UTILES.multiples(spacing, toMetres(low, axis), toMetres(high, axis)), (metres) => {
        const path = DESSIN.line(ends(toDegrees(metres, axis)));
        return `<path class="world-grid ${metres % (5 * spacing) === 0 ? "is-major" : ""}" d="${path}"/>`;
      });
    const parallels = lines(LAT, south, north, (lat) => [project(lat, west), project(lat, east)]);
    const meridians = lines(LON, west, east, (lon) => [project(south, lon), project(north, lon)]);
    return parallels + meridians;
  }

  return {
    ask,
    clear,
    svg: (project) => (PLAN.world() ? relief(project) + grid(project) : ""),
  };
})();
