// What the edits do to the ground and where they plant trees, worked out in the page for the preview.
// The build has its own code for the same rules (marl-retouche): the two must agree. No state, no drawing.
//
// Points are [x, y] in metres east and north; a box is [x min, y min, x max, y max].
"use strict";

window.RETOUCHES_CALCUL = (() => {
  const METRES_PER_DEGREE = 111319.49079327357;
  const PENTE_MAX = 1; // steepest change of the ground, in metres per metre

  const MIN_SOFT_EDGE_M = 0.25;
  const STAMPS_PER_RADIUS = 4;
  const MAX_STAMPS = 20_000;
  const RISE_PER_RADIUS = 0.015;
  const MAX_SWEEPS = 4;
  const NODE_TOLERANCE = 1e-9;
  const MAX_LATTICE_CELLS = 4_000_000;
  const LATTICE_JITTER = 0.7;
  const SALT = { x: 1, y: 2, height: 3, keep: 4 };

  const clamp = (value, low, high) => Math.min(Math.max(value, low), high);
  const smoothstep = (share) => share * share * (3 - 2 * share);

  // Shapes

  /** The metric frame around an origin. */
  function frame(lat0, lon0) {
    const metresPerDegreeEast = METRES_PER_DEGREE * Math.cos((lat0 * Math.PI) / 180);
    return {
      lat0,
      lon0,
      local: ([lat, lon]) => [(lon - lon0) * metresPerDegreeEast, (lat - lat0) * METRES_PER_DEGREE],
      geo: ([x, y]) => [lat0 + y / METRES_PER_DEGREE, lon0 + x / metresPerDegreeEast],
    };
  }

  /** The points of a flat list [x0, y0, x1, y1, …] of offsets from `origin`. */
  function pairs(flat, [x, y] = [0, 0]) {
    return Array.from({ length: flat.length / 2 }, (_, index) => [x + flat[2 * index], y + flat[2 * index + 1]]);
  }

  function union(boxes) {
    const merge = (a, b) => [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
    return boxes.reduce(merge, [Infinity, Infinity, -Infinity, -Infinity]);
  }

  function boxOf(points) {
    return union(points.map(([x, y]) => [x, y, x, y]));
  }

  function grown([left, bottom, right, top], margin) {
    return [left - margin, bottom - margin, right + margin, top + margin];
  }

  /** Items by square cells; `within` lists those of the cells that a box touches. */
  function cellIndex(items, side, positionOf) {
    const cells = new Map();
    const cellOf = (metres) => Math.floor(metres / side);
    const keyOf = (column, row) => column * 2 ** 24 + row;
    for (const item of items) {
      const [x, y] = positionOf(item);
      const key = keyOf(cellOf(x), cellOf(y));
      if (cells.has(key)) cells.get(key).push(item);
      else cells.set(key, [item]);
    }
    function* within([left, bottom, right, top]) {
      for (let row = cellOf(bottom); row <= cellOf(top); row++) {
        for (let column = cellOf(left); column <= cellOf(right); column++) yield* cells.get(keyOf(column, row)) ?? [];
      }
    }
    return { within };
  }

  /** The point of a segment that is nearest to (x, y): its share of the way, and its distance. */
  function projection(x, y, [ax, ay], [bx, by]) {
    const [dx, dy] = [bx - ax, by - ay];
    const share = clamp(((x - ax) * dx + (y - ay) * dy) / Math.max(dx * dx + dy * dy, 1e-12), 0, 1);
    return { share, distance: Math.hypot(x - ax - share * dx, y - ay - share * dy) };
  }

  /** The weight of a brush at a distance from its centre: 1 in its core, 0 from its radius on. */
  function poids(distance, radius, softness) {
    const core = Math.min(radius * (1 - softness), radius - MIN_SOFT_EDGE_M);
    if (distance >= radius) return 0;
    return distance <= core ? 1 : smoothstep((radius - distance) / (radius - core));
  }

  function densified(path, spacing) {
    const points = path.slice(0, 1);
    for (const [x, y] of path.slice(1)) {
      const [fromX, fromY] = points.at(-1);
      const pieces = Math.max(1, Math.ceil(Math.hypot(x - fromX, y - fromY) / spacing));
      for (let piece = 1; piece < pieces; piece++) {
        points.push([fromX + (piece / pieces) * (x - fromX), fromY + (piece / pieces) * (y - fromY)]);
      }
      points.push([x, y]);
      if (points.length >= MAX_STAMPS) break;
    }
    return points.slice(0, MAX_STAMPS);
  }

  /** A brush stroke, ready to apply. Its `distance` is infinite beyond the brush's radius. */
  function touches({ pts, rayon, force, douceur }, o = [0, 0]) {
    const path = pts.map(([x, y]) => [o[0] + x, o[1] + y]);
    const points = densified(path, rayon / STAMPS_PER_RADIUS);
    const index = cellIndex(points, rayon, (point) => point);
    function distance(x, y) {
      let least = Infinity;
      for (const point of index.within(grown([x, y, x, y], rayon))) {
        least = Math.min(least, Math.hypot(point[0] - x, point[1] - y));
      }
      return least <= rayon ? least : Infinity;
    }
    const weight = (x, y) => poids(distance(x, y), rayon, douceur) * force;
    return { o, points, rayon, force, douceur, boite: grown(boxOf(points), rayon), distance, weight };
  }

  /** A closed polygon: `dedans` tells whether a point is inside, `bord` how far it is from the outline. */
  function poly(points) {
    const edges = points.map((point, index) => [point, points.at(index - 1)]);
    function dedans(x, y) {
      const crosses = ([[ax, ay], [bx, by]]) => ay > y !== by > y && x < ((bx - ax) * (y - ay)) / (by - ay) + ax;
      return edges.reduce((inside, edge) => inside !== crosses(edge), false);
    }
    const bord = (x, y) => edges.reduce((least, [a, b]) => Math.min(least, projection(x, y, a, b).distance), Infinity);
    return { points, dedans, bord, boite: boxOf(points) };
  }

  /** The stroke of an edit record, in a frame. */
  function strokeOf(record, { local }) {
    return touches({ ...record, pts: pairs(record.pts) }, local(record.o));
  }

  /** The polygon of an edit record, in a frame. */
  function zoneOf(record, { local }) {
    return poly(pairs(record.poly, local(record.o)));
  }

  // The slope limit

  /** One pass over the field, forwards (1) or backwards (-1); true when it lowered a node. */
  function lowerOnce(field, width, height, cost, direction) {
    const diagonalCost = cost * Math.SQRT2;
    const at = (i, j) => (i >= 0 && i < width && j >= 0 && j < height ? field[j * width + i] : Infinity);
    let lowered = false;
    for (let j = direction > 0 ? 0 : height - 1; j >= 0 && j < height; j += direction) {
      for (let i = direction > 0 ? 0 : width - 1; i >= 0 && i < width; i += direction) {
        const straight = Math.min(at(i - direction, j), at(i, j - direction)) + cost;
        const diagonal = Math.min(at(i - 1, j - direction), at(i + 1, j - direction)) + diagonalCost;
        const ceiling = Math.min(straight, diagonal);
        if (ceiling >= field[j * width + i]) continue;
        field[j * width + i] = ceiling;
        lowered = true;
      }
    }
    return lowered;
  }

  function cutPeaks(field, width, height, cost) {
    for (let sweep = 0; sweep < MAX_SWEEPS; sweep++) {
      const forwards = lowerOnce(field, width, height, cost, 1);
      const backwards = lowerOnce(field, width, height, cost, -1);
      if (!forwards && !backwards) break;
    }
    return field;
  }

  /** The mean of the values with their peaks cut and with their pits filled, so that a cell differs by `cost` at most. */
  function limiter(values, width, height, cost) {
    const cut = cutPeaks(Float64Array.from(values), width, height, cost);
    const upsideDown = Float64Array.from(values).map((value) => -value);
    const filled = cutPeaks(upsideDown, width, height, cost);
    return cut.map((value, index) => (value - filled[index]) / 2);
  }

  // The relief. A range is [first column, first row, last column, last row] of the grid's nodes.

  function overlap(a, b) {
    return [Math.max(a[0], b[0]), Math.max(a[1], b[1]), Math.min(a[2], b[2]), Math.min(a[3], b[3])];
  }

  function forEachNode([i0, j0, i1, j1], visit) {
    for (let j = j0; j <= j1; j++) for (let i = i0; i <= i1; i++) visit(i, j);
  }

  function rangeAround({ x0, y0, step }, [left, bottom, right, top], tolerance = 0) {
    const first = (metres) => Math.floor(metres / step + tolerance);
    const last = (metres) => Math.ceil(metres / step - tolerance);
    return [first(left - x0), first(bottom - y0), last(right - x0), last(top - y0)];
  }

  /** Values for the nodes of a range, all zero; `at` gives the place of a node among them. */
  function patchOver(range) {
    const [i0, j0, i1, j1] = range;
    const [width, height] = [i1 - i0 + 1, j1 - j0 + 1];
    return { range, width, height, z: new Float64Array(width * height), at: (i, j) => (j - j0) * width + i - i0 };
  }

  function copyOf(grid, range) {
    const patch = patchOver(range);
    forEachNode(range, (i, j) => (patch.z[patch.at(i, j)] = grid.z[j * grid.nx + i]));
    return patch;
  }

  /** For each node of `range`, the mean height of the square around it. */
  function localMeans(work, range, halfSide) {
    const means = patchOver(range);
    forEachNode(range, (i, j) => {
      let [sum, count] = [0, 0];
      forEachNode(overlap(grown([i, j, i, j], halfSide), work.range), (column, row) => {
        const z = work.z[work.at(column, row)];
        if (!Number.isFinite(z)) return;
        sum += z;
        count++;
      });
      means.z[means.at(i, j)] = sum / count;
    });
    return means;
  }

  /** The height that a brush at full weight gives a node, as a function of its height, column and row. */
  function brushTarget(grid, work, range, { outil, h, t: { rayon } }) {
    if (outil === "monter") return (z) => z + RISE_PER_RADIUS * rayon;
    if (outil === "creuser") return (z) => z - RISE_PER_RADIUS * rayon;
    if (outil === "aplanir") return () => h;
    if (outil === "retablir") return (_, i, j) => grid.z[j * grid.nx + i];
    const means = localMeans(work, range, Math.max(1, Math.round(rayon / STAMPS_PER_RADIUS / grid.step)));
    return (_, i, j) => means.z[means.at(i, j)];
  }

  function pullTowards(grid, work, range, target, weightAt) {
    forEachNode(range, (i, j) => {
      const z = work.z[work.at(i, j)];
      const weight = weightAt(grid.x0 + i * grid.step, grid.y0 + j * grid.step);
      if (weight > 0 && Number.isFinite(z)) work.z[work.at(i, j)] = z + (target(z, i, j) - z) * weight;
    });
  }

  function applyStroke(grid, work, edit) {
    const { points, rayon, force, douceur } = edit.t;
    for (const [px, py] of points) {
      const range = overlap(rangeAround(grid, grown([px, py, px, py], rayon)), work.range);
      if (isEmpty(range)) continue;
      const weightAt = (x, y) => poids(Math.hypot(x - px, y - py), rayon, douceur) * force;
      pullTowards(grid, work, range, brushTarget(grid, work, range, edit), weightAt);
    }
  }

  function applyZone(grid, work, { zone, h, bord }) {
    function weightAt(x, y) {
      if (zone.dedans(x, y)) return 1;
      return bord > 0 ? smoothstep(clamp(1 - zone.bord(x, y) / bord, 0, 1)) : 0;
    }
    pullTowards(grid, work, overlap(rangeAround(grid, grown(zone.boite, bord)), work.range), () => h, weightAt);
  }

  function isEmpty([i0, j0, i1, j1]) {
    return i0 > i1 || j0 > j1;
  }

  function reachOf({ t, outil, zone, bord }, step) {
    if (zone) return grown(zone.boite, bord + step);
    return grown(t.boite, outil === "adoucir" ? t.rayon / STAMPS_PER_RADIUS + 2 * step : step);
  }

  /** Adds to the grid what `work` changes, no steeper than the limit. Gives the range that this may touch. */
  function commit(grid, work, wholeGrid) {
    const changeAt = (i, j) => work.z[work.at(i, j)] - grid.z[j * grid.nx + i] || 0;
    let largest = 0;
    forEachNode(work.range, (i, j) => (largest = Math.max(largest, Math.abs(changeAt(i, j)))));

    const change = patchOver(overlap(grown(work.range, Math.ceil(largest / PENTE_MAX / grid.step) + 1), wholeGrid));
    forEachNode(work.range, (i, j) => (change.z[change.at(i, j)] = changeAt(i, j)));
    const limited = limiter(change.z, change.width, change.height, grid.step * PENTE_MAX);
    forEachNode(change.range, (i, j) => (grid.z[j * grid.nx + i] += limited[change.at(i, j)]));
    return change.range;
  }

  /**
   * Applies relief edits, in order, to the heights `z` of a grid {x0, y0, step, nx, ny, z}. An edit is
   * {t: stroke, outil, h} or {zone: polygon, h, bord}. Gives the range of nodes that may have changed, or null.
   */
  function relief(grid, edits) {
    if (!edits.length || grid.nx < 2 || grid.ny < 2) return null;
    const wholeGrid = [0, 0, grid.nx - 1, grid.ny - 1];
    const reach = union(edits.map((edit) => reachOf(edit, grid.step)));
    const range = overlap(rangeAround(grid, reach, NODE_TOLERANCE), wholeGrid);
    if (isEmpty(range)) return null;
    const work = copyOf(grid, range);
    for (const edit of edits) (edit.zone ? applyZone : applyStroke)(grid, work, edit);
    return commit(grid, work, wholeGrid);
  }

  /** The relief edits among edit records, for a grid in that frame whose heights count from `base`. */
  function reliefEdits(records, localFrame, base = 0) {
    return records.flatMap((record) => {
      const h = (record.hauteur ?? base) - base;
      if (record.type === "relief") return { t: strokeOf(record, localFrame), outil: record.outil, h };
      return record.type === "zone-plane" ? { zone: zoneOf(record, localFrame), h, bord: record.bord } : [];
    });
  }

  // Painted trees

  function mix(value) {
    let x = Math.imul(value ^ (value >>> 16), 2146121005);
    x = Math.imul(x ^ (x >>> 15), 2221713035);
    return (x ^ (x >>> 16)) >>> 0;
  }

  /** A number in [0, 1) that depends only on the three integers. */
  function tirage(a, b, salt) {
    return mix(Math.imul(a, 2654435761) ^ mix(b ^ Math.imul(salt, 2246822519))) / 2 ** 32;
  }

  /** Trees [x, y, height] on a jittered lattice anchored at `origin`, so that an edit always shows the same ones. */
  function scatter([x0, y0], box, perHectare, height, weightAt) {
    const step = Math.sqrt(10_000 / Math.max(1, perHectare));
    const range = grown(rangeAround({ x0, y0, step }, box), 1);
    const trees = [];
    if ((range[2] - range[0] + 1) * (range[3] - range[1] + 1) > MAX_LATTICE_CELLS) return trees;
    forEachNode(range, (i, j) => {
      const x = x0 + (i + (tirage(i, j, SALT.x) - 0.5) * LATTICE_JITTER) * step;
      const y = y0 + (j + (tirage(i, j, SALT.y) - 0.5) * LATTICE_JITTER) * step;
      if (tirage(i, j, SALT.keep) < weightAt(x, y))
        trees.push([x, y, height * (0.75 + 0.5 * tirage(i, j, SALT.height))]);
    });
    return trees;
  }

  function arbresPeints(stroke, perHectare, height) {
    return scatter(stroke.o, stroke.boite, perHectare, height, stroke.weight);
  }

  function arbresZone(origin, zone, perHectare, height) {
    return scatter(origin, zone.boite, perHectare, height, (x, y) => (zone.dedans(x, y) ? 1 : 0));
  }

  /** The item {x, y} nearest to a point, no farther than `reach`; among equals, the first, as the build takes. */
  function nearest(items, [x, y], reach) {
    let [found, least] = [null, Infinity];
    for (const item of items) {
      const distance = Math.hypot(item.x - x, item.y - y);
      if (distance <= reach && distance < least) [found, least] = [item, distance];
    }
    return found;
  }

  // prettier-ignore
  return {
    PENTE_MAX,
    frame, pairs, grown, cellIndex, projection, nearest, poids, touches, poly, strokeOf, zoneOf,
    limiter, relief, reliefEdits,
    mix, tirage, arbresPeints, arbresZone,
  };
})();
