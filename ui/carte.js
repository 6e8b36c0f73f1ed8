// The slippy map, in Web Mercator. One element, moved into whichever screen attaches it.
//
// Its overlay marks what the pointer can take: `data-pin` on a pin, `data-line` on a line, each with an index.
"use strict";

window.CARTE = (() => {
  const ZOOM = { min: 5, max: 19, wheelStep: 0.5, fitFrom: 18, fitStep: 0.25, fitMax: 16 };
  const MAX_LATITUDE = 85;
  const EQUATOR_M = 40075016.686;
  const DRAG_THRESHOLD_PX = 4;
  const SCALE_BAR_PX = 100;
  const SCALE_LENGTHS_M = [1, 10, 100, 1000, 10000, 100000].flatMap((power) => [power, 2 * power, 5 * power]);
  const DEFAULT_CREDIT = "© IGN – Géoplateforme · © OpenStreetMap";

  const element = document.createElement("div");
  element.className = "slippy";
  element.innerHTML = `
    <div class="slippy-tiles"></div><svg class="slippy-overlay"></svg>
    <div class="scale-bar"></div><div class="map-credit"></div>`;
  const [tileContainer, overlay, scaleBar, credit] = element.children;
  const showTiles = CARTE_TUILES.createLayer(tileContainer);

  const view = { lat: 46.6, lon: 2.4, z: 6 };
  let baseLayer = "plan";
  let lastSize = [800, 600];
  let observedSize = lastSize; // as the last resize left it, which drawing in between does not change
  let handlers = {};

  // Projection

  const radians = (degrees) => (degrees * Math.PI) / 180;
  const worldSize = (z) => CARTE_TUILES.SIZE_PX * 2 ** z;

  function toWorld(lat, lon, z) {
    const sine = Math.sin(radians(UTILES.clamp(lat, -MAX_LATITUDE, MAX_LATITUDE)));
    const y = 0.5 - Math.log((1 + sine) / (1 - sine)) / (4 * Math.PI);
    return [((lon + 180) / 360) * worldSize(z), y * worldSize(z)];
  }

  function fromWorld(x, y, z) {
    const lat = (Math.atan(Math.sinh(Math.PI * (1 - (2 * y) / worldSize(z)))) * 180) / Math.PI;
    return [UTILES.clamp(lat, -MAX_LATITUDE, MAX_LATITUDE), (x / worldSize(z)) * 360 - 180];
  }

  function size() {
    if (element.clientWidth) lastSize = [element.clientWidth, element.clientHeight];
    return lastSize;
  }

  function viewport() {
    const [width, height] = size();
    const [x, y] = toWorld(view.lat, view.lon, view.z);
    return { left: x - width / 2, top: y - height / 2, width, height, z: view.z };
  }

  function unproject([x, y]) {
    const { left, top } = viewport();
    return fromWorld(left + x, top + y, view.z);
  }

  /** [south, west, north, east] */
  function bounds() {
    const [width, height] = size();
    return [...unproject([0, height]), ...unproject([width, 0])];
  }

  // Drawing

  function redraw() {
    const { left, top } = viewport();
    const project = (lat, lon) => {
      const [x, y] = toWorld(lat, lon, view.z);
      return [x - left, y - top];
    };
    overlay.innerHTML = handlers.overlay?.(project, view.z) ?? "";
  }

  function drawScaleBar() {
    const metresPerPixel = (EQUATOR_M * Math.cos(radians(view.lat))) / worldSize(view.z);
    const metres = SCALE_LENGTHS_M.findLast((length) => length / metresPerPixel <= SCALE_BAR_PX) ?? 1;
    scaleBar.style.width = `${metres / metresPerPixel}px`;
    scaleBar.textContent = metres < 1000 ? UTILES.m(metres) : UTILES.km(metres, 0);
  }

  function draw() {
    if (!element.isConnected) return;
    showTiles(baseLayer, viewport());
    redraw();
    drawScaleBar();
    handlers.onView?.();
  }

  // Moving the view

  function goTo(lat, lon, z = view.z) {
    Object.assign(view, { lat, lon, z });
    draw();
  }

  /** Sets the zoom and puts `position` under `pixel`. */
  function holdUnder(position, [pixelX, pixelY], z) {
    const [width, height] = size();
    const [x, y] = toWorld(...position, z);
    goTo(...fromWorld(x - pixelX + width / 2, y - pixelY + height / 2, z), z);
  }

  function zoomAround(pixel, z) {
    holdUnder(unproject(pixel), pixel, UTILES.clamp(z, ZOOM.min, ZOOM.max));
  }

  function zoom(steps) {
    goTo(view.lat, view.lon, UTILES.clamp(view.z + steps, ZOOM.min, ZOOM.max));
  }

  function fit(points, margin = 60) {
    const [width, height] = size();
    const [left, top, right, bottom] = DESSIN.bbox(points.map(([lat, lon]) => toWorld(lat, lon, 0)));
    const fits = (z) => (right - left) * 2 ** z <= width - 2 * margin && (bottom - top) * 2 ** z <= height - 2 * margin;
    const z = UTILES.multiples(ZOOM.fitStep, ZOOM.min, ZOOM.fitFrom).findLast(fits) ?? ZOOM.min;
    goTo(...fromWorld((left + right) / 2, (top + bottom) / 2, 0), Math.min(z, ZOOM.fitMax));
  }

  function showsAll(points, [width, height]) {
    const [x, y] = toWorld(view.lat, view.lon, view.z);
    return points.every(([lat, lon]) => {
      const [px, py] = toWorld(lat, lon, view.z);
      return Math.abs(px - x) <= width / 2 && Math.abs(py - y) <= height / 2;
    });
  }

  /** What the screen keeps framed stays in view when the map shrinks, unless it was out of view already. */
  function onResize() {
    const kept = handlers.kept?.() ?? [];
    const wasShown = kept.length > 0 && showsAll(kept, observedSize);
    if (element.clientWidth) observedSize = size();
    if (element.isConnected && wasShown && !showsAll(kept, observedSize)) fit(kept);
    else draw();
  }

  // The pointer

  function indexUnder(event, name) {
    const index = event.target.closest(`[data-${name}]`)?.dataset[name];
    return index === undefined ? null : Number(index);
  }

  function onPointerDown(down) {
    const isLeft = down.button === 0;
    const start = UTILES.pointer(down, element);
    const grabbed = unproject(start);
    const line = isLeft ? indexUnder(down, "line") : null;
    let pin = isLeft ? indexUnder(down, "pin") : null;
    let dragging = false;

    function onMove(event) {
      const pixel = UTILES.pointer(event, element);
      if (!dragging && Math.hypot(pixel[0] - start[0], pixel[1] - start[1]) < DRAG_THRESHOLD_PX) return;
      const takesPin = !dragging && pin !== null;
      if (!dragging && pin === null && line !== null) pin = handlers.onLineDrag(line, unproject(pixel));
      dragging = true;
      element.classList.add("is-dragging");
      if (pin === null) holdUnder(grabbed, pixel, view.z);
      else handlers.onPinMove(pin, unproject(pixel), takesPin ? "start" : "move");
    }

    function onRelease(event) {
      element.classList.remove("is-dragging");
      if (dragging && pin !== null) handlers.onPinMove(pin, null, "end");
      else if (!dragging && isLeft && event.type === "pointerup") handlers.onClick(grabbed, pin, line);
    }

    // No text selection and no middle-button scrolling, but the keys must come back from any field.
    down.preventDefault();
    document.activeElement?.blur();
    UTILES.followDrag(onMove, onRelease);
  }

  function onWheel(event) {
    event.preventDefault();
    zoomAround(UTILES.pointer(event, element), view.z - Math.sign(event.deltaY) * ZOOM.wheelStep);
  }

  element.addEventListener("pointerdown", onPointerDown);
  element.addEventListener("wheel", onWheel, { passive: false });
  element.addEventListener("dblclick", (event) => zoomAround(UTILES.pointer(event, element), Math.round(view.z) + 1));
  element.addEventListener("contextmenu", (event) => event.preventDefault());
  new ResizeObserver(onResize).observe(element);

  /**
   * Shows the map in `host`. Handlers: overlay(project, zoom) gives the SVG content; onClick(position, pin, line);
   * onPinMove(pin, position, "start" | "move" | "end"); onLineDrag(line, position) gives the pin to drag, or null
   * to pan; onView() follows every change of the view; kept() gives the points to keep in view when the map
   * changes size.
   */
  function attach(host, screenHandlers) {
    handlers = screenHandlers;
    host.prepend(element);
    draw();
  }

  function setLayer(name) {
    baseLayer = name;
    draw();
  }

  function setCredit(text) {
    credit.textContent = text ?? DEFAULT_CREDIT;
  }

  return { view, attach, redraw, setLayer, setCredit, bounds, size, zoom, goTo, fit };
})();
