// Route maps and sparklines, as SVG text.
"use strict";

window.DESSIN = (() => {
  const DEFAULT_MARGIN = 0.14;
  const BACKGROUND_REACH = 5000;
  const TICK_SPACING_M = 500;
  const READING_GAP_PX = 12;
  const THIN_LINES = 0.7;
  const SURFACE_COLOURS = { asphalt: "var(--sa)", snow: "var(--ss)" };

  /** SVG path data through the points. */
  function line(points) {
    return UTILES.each(points, ([x, y], index) => `${index ? "L" : "M"}${x.toFixed(1)} ${y.toFixed(1)}`);
  }

  /** SVG path data of the area between the points and the level `floor`. */
  function area(points, floor) {
    return `${line([[points[0][0], floor], ...points, [points.at(-1)[0], floor]])}Z`;
  }

  function bbox(points, first = 0, last = points.length - 1) {
    const part = points.slice(first, last + 1);
    const xs = part.map(([x]) => x);
    const ys = part.map(([, y]) => y);
    return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
  }

  function viewStart(centre, size, mapSize) {
    return size > mapSize ? (mapSize - size) / 2 : UTILES.clamp(centre - size / 2, 0, mapSize - size);
  }

  /** A view box [x, y, width, height] of that aspect around the route, inside the map when it can be. */
  function frame(route, aspect, margin = DEFAULT_MARGIN, first, last) {
    const [left, top, right, bottom] = bbox(route.axis, first, last);
    const { w: mapWidth, h: mapHeight } = route.map;
    let width = Math.max(right - left, (bottom - top) * aspect) * (1 + 2 * margin);
    if (width > mapWidth && mapWidth / aspect >= (bottom - top) * (1 + margin)) {
      width = Math.max(mapWidth, right - left);
    }
    if (width / aspect > mapHeight && mapHeight * aspect >= (right - left) * (1 + margin)) {
      width = Math.max(mapHeight, bottom - top) * aspect;
    }
    const height = width / aspect;
    const x = viewStart((left + right) / 2, width, mapWidth);
    const y = viewStart((top + bottom) / 2, height, mapHeight);
    return [x, y, width, height];
  }

  function stroke(className, points, pixels) {
    return `<path class="m-line ${className}" d="${line(points)}" stroke-width="${pixels}"/>`;
  }

  function ground({ map }, layers) {
    const reach = BACKGROUND_REACH;
    const contour = ([level, path]) =>
      `<path class="m-line m-contour ${level % map.idx === 0 ? "is-index" : ""}" d="${UTILES.esc(path)}"/>`;
    return `
      <rect class="m-ground" x="${-reach}" y="${-reach}" width="${map.w + 2 * reach}" height="${map.h + 2 * reach}"/>
      ${layers.forest ? `<path class="m-forest" d="${UTILES.esc(map.forest)}"/>` : ""}
      ${layers.relief ? UTILES.each(map.contours, contour) : ""}`;
  }

  function sideRoads(route, weight) {
    const casings = UTILES.each(route.arms, (arm) => stroke("m-casing", arm.pts, 5 * weight));
    return casings + UTILES.each(route.arms, (arm) => stroke("m-road", arm.pts, 3 * weight));
  }

  function selectedRoad(route, { a, b, weight }) {
    const points = route.axis.slice(a, b + 1);
    const bridge = ([from, to]) => {
      const first = Math.max(a, Math.floor(from / route.every));
      const last = Math.min(b, Math.ceil(to / route.every));
      return first < last ? stroke("m-bridge", route.axis.slice(first, last + 1), 9 * weight) : "";
    };
    const casing = stroke("m-casing", points, 9 * weight);
    return casing + UTILES.each(route.bridges, bridge) + stroke("m-route", points, 4.5 * weight);
  }

  /** Draws `content`, given in screen pixels, around a point of the map. */
  function marker([x, y], px, className, content) {
    return `<g class="${className}" transform="translate(${x} ${y}) scale(${px})">${content}</g>`;
  }

  function distanceTicks(route, { a, b, px, reverse }) {
    const distances = UTILES.multiples(TICK_SPACING_M, 1, (b - a - 1) * route.every);
    // On a long route the figures would run into each other: a crowded tick keeps only its dot.
    const labelled = [route.axis[a], route.axis[b]];
    return UTILES.each(distances, (distance) => {
      const samples = Math.round(distance / route.every);
      const point = route.axis[reverse ? b - samples : a + samples];
      const hasRoom = labelled.every(([x, y]) => Math.hypot(x - point[0], y - point[1]) > 28 * px);
      if (hasRoom) labelled.push(point);
      const label = hasRoom ? `<text x="7" y="-6">${UTILES.n(distance / 1000, 1)}</text>` : "";
      return marker(point, px, "m-tick", `<circle r="3"/>${label}`);
    });
  }

  function turnedBox({ cx, cy, w, h, deg, label }, px) {
    return `
      <g transform="translate(${cx} ${cy}) rotate(${-deg})">
        <rect class="m-line m-box" x="${-w / 2}" y="${-h / 2}" width="${w}" height="${h}"/>
        ${marker([-w / 2, -h / 2], px, "m-tick", `<text x="8" y="18">${UTILES.esc(label)}</text>`)}
      </g>`;
  }

  function pins(route, { a, b, px, thin, reverse }) {
    const radius = thin ? 7 : 9;
    const pin = (index, letter) => {
      const discs = `<circle class="m-catch" r="${2 * radius}"/><circle r="${radius}"/>`;
      return marker(route.axis[index], px, `m-pin is-${letter.toLowerCase()}`, `${discs}<text>${letter}</text>`);
    };
    return pin(reverse ? a : b, "B") + pin(reverse ? b : a, "A");
  }

  /**
   * The content of a route map. Options: px (map units per pixel), a and b (axis indices of the selected part),
   * layers {relief, forest, arms}, thin, ghost, noRoute, trace, ticks, spots, box, noPins, reverse.
   */
  function mapInner(route, options = {}) {
    const view = { px: 2, a: 0, b: route.axis.length - 1, weight: options.thin ? THIN_LINES : 1, ...options };
    const layers = { relief: true, forest: true, arms: true, ...options.layers };
    const parts = [
      ground(route, layers),
      layers.arms && sideRoads(route, view.weight),
      view.ghost && stroke("m-casing", route.axis, 6.5) + stroke("m-road", route.axis, 4),
      !view.noRoute && selectedRoad(route, view),
      view.trace && stroke("m-trace", view.trace, 3),
      view.ticks && !view.noRoute && distanceTicks(route, view),
      view.spots && UTILES.each(view.spots, (spot) => marker(spot, view.px, "m-spot", `<circle r="16"/>`)),
      view.box && turnedBox(view.box, view.px),
      !view.noPins && !view.noRoute && pins(route, view),
    ];
    return parts.filter(Boolean).join("");
  }

  function picture(viewBox, content, fit = "slice") {
    const attributes = `viewBox="${viewBox.join(" ")}" preserveAspectRatio="xMidYMid ${fit}" aria-hidden="true"`;
    return `<svg class="map" ${attributes}>${content}</svg>`;
  }

  /** A whole map. Options, besides those of `mapInner`: vb, aspect, pad, w (width on screen in pixels). */
  function map(route, options = {}) {
    const viewBox = options.vb ?? frame(route, options.aspect ?? 1.6, options.pad, options.a, options.b);
    return picture(viewBox, mapInner(route, { ...options, px: viewBox[2] / (options.w ?? 520) }));
  }

  const PAPER_VIEW = [20, 0, 420, 300];

  function squares() {
    const grid = UTILES.each(UTILES.multiples(24, 0, 480), (at) => `M${at} 0V300M0 ${at}H480`);
    return `<path class="m-line m-contour" d="${grid}"/>`;
  }

  /** A road being drawn on squared paper: stands in for a map that is not there yet. */
  function free() {
    // prettier-ignore
    const points = [
      [60, 290], [150, 270], [230, 236], [262, 204], [236, 178], [168, 166], [140, 140],
      [170, 116], [260, 110], [330, 96], [352, 70], [330, 48], [270, 40], [250, 22],
    ];
    const inner = points.slice(1, -1);
    const curves = UTILES.each(inner, ([x, y], index) => {
      const [nextX, nextY] = points[index + 2];
      return `Q${x} ${y} ${(x + nextX) / 2} ${(y + nextY) / 2}`;
    });
    const road = `M${points[0]}${curves}L${points.at(-1)}`;
    const content = `
      ${squares()}
      <path class="m-line m-casing" d="${road}" stroke-width="8"/>
      <path class="m-line m-route" d="${road}" stroke-width="4"/>
      ${UTILES.each(inner, ([x, y]) => `<rect class="m-handle" x="${x - 3}" y="${y - 3}" width="6" height="6"/>`)}
      ${UTILES.each([points[0], points.at(-1)], ([x, y]) => `<circle class="m-handle" cx="${x}" cy="${y}" r="10"/>`)}`;
    return picture(PAPER_VIEW, content, "meet");
  }

  /** The same squared paper with no road on it: for a road that cannot be read, where any road drawn would be false. */
  function paper() {
    return picture(PAPER_VIEW, squares(), "meet");
  }

  function spark(values, reversed) {
    const ordered = reversed ? [...values].reverse() : values;
    const low = Math.min(...values);
    const range = Math.max(...values) - low || 1;
    const toPoint = (value, index) => [(index / (values.length - 1)) * 300, 37 - ((value - low) / range) * 32];
    const points = ordered.map(toPoint);
    return `
      <svg class="spark" viewBox="0 0 300 40" preserveAspectRatio="none" aria-hidden="true">
        <path class="c-wash" d="${area(points, 40)}"/><path class="c-line" d="${line(points)}"/>
      </svg>`;
  }

  /** Shows a chart's reading beside the pointer, on the side where there is room. */
  function showReading(element, x, html) {
    element.innerHTML = html;
    element.hidden = false;
    const fitsRight = x + READING_GAP_PX + element.offsetWidth <= element.parentElement.clientWidth;
    element.style.left = `${fitsRight ? x + READING_GAP_PX : x - READING_GAP_PX - element.offsetWidth}px`;
  }

  function surfVar(surface) {
    return SURFACE_COLOURS[surface] ?? "var(--sg)";
  }

  return { line, area, bbox, frame, mapInner, map, free, paper, spark, showReading, surfVar };
})();
