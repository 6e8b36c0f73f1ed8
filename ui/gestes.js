// The gestures of the import screen: its flat map, its profile strip, and files dropped anywhere on the page.
"use strict";

window.GESTES = (() => {
  const FRAME_MARGIN = 0.22;
  const VIEW_WIDTH_M = { min: 250, max: 4000 };
  const ZOOM = { in: 0.7, out: 1.4, perWheelUnit: 0.0015 };
  const SCALE_BAR_M = 200;
  const { route } = ECRAN_IMPORT;

  let app = null;
  const byId = (id) => document.getElementById(id);

  // The map

  function sizeOf(svg) {
    return [svg.clientWidth || 800, svg.clientHeight || 600];
  }

  function metresPerPixel(svg) {
    const [width, height] = sizeOf(svg);
    const [, , viewWidth, viewHeight] = app.S.map.vb;
    return Math.max(viewWidth / width, viewHeight / height);
  }

  function applyViewBox(svg) {
    svg.setAttribute("viewBox", app.S.map.vb.map((value) => value.toFixed(1)).join(" "));
  }

  function chooseView(svg, view) {
    const [width, height] = sizeOf(svg);
    view.vb ??= DESSIN.frame(route, width / height, FRAME_MARGIN, view.a, view.b);
    if (!view.zoomTo) return;
    const { x, y, w } = view.zoomTo;
    const h = (w * height) / width;
    Object.assign(view, { vb: [x - w / 2, y - h / 2, w, h], zoomTo: null });
  }

  function drawMap(svg) {
    const view = app.S.map;
    chooseView(svg, view);
    applyViewBox(svg);
    const px = metresPerPixel(svg);
    const track = ECRAN_IMPORT.sample();
    const content = DESSIN.mapInner(route, {
      px,
      a: view.a,
      b: view.b,
      layers: view.layers,
      reverse: view.swap,
      ticks: true,
      trace: track.pts,
      spots: track.ranges.map(({ sample }) => route.axis[sample]),
      box: view.layers.box && ECRAN_CARTE.boxOn(app.t, route, view),
    });
    svg.innerHTML = `${content}<circle id="mapcur" class="map-cursor" r="${6 * px}" visibility="hidden"/>`;
    byId("scalebar").style.width = `${SCALE_BAR_M / px}px`;
  }

  /** Scales the view by `factor` around a pixel, which stays put; around the centre when none is given. */
  function zoom(factor, pixel) {
    const svg = byId("mapsvg");
    if (!svg) return;
    const [x, y, width, height] = app.S.map.vb;
    const scale = UTILES.clamp(width * factor, VIEW_WIDTH_M.min, VIEW_WIDTH_M.max) / width;
    const fromCentre = (axis) => (pixel ? (pixel[axis] - sizeOf(svg)[axis] / 2) * metresPerPixel(svg) : 0);
    const shift = (size, axis) => (size / 2 + fromCentre(axis)) * (1 - scale);
    app.S.map.vb = [x + shift(width, 0), y + shift(height, 1), width * scale, height * scale];
    drawMap(svg);
  }

  function pan(svg, down) {
    const [x, y, width, height] = app.S.map.vb;
    const px = metresPerPixel(svg);
    let frame = 0;
    down.preventDefault();
    UTILES.followDrag(({ clientX, clientY }) => {
      app.S.map.vb = [x - (clientX - down.clientX) * px, y - (clientY - down.clientY) * px, width, height];
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => applyViewBox(svg));
    });
  }

  function mapSetup(svg) {
    function onWheel(event) {
      event.preventDefault();
      zoom(Math.exp(event.deltaY * ZOOM.perWheelUnit), UTILES.pointer(event, svg));
    }
    UTILES.drawToSize(svg, () => drawMap(svg));
    svg.addEventListener("pointerdown", (event) => pan(svg, event));
    svg.addEventListener("wheel", onWheel, { passive: false });
    svg.addEventListener("contextmenu", (event) => event.preventDefault());
  }

  // The profile strip

  /** The values of the selected samples, in the driving direction. */
  function alongSelection(values) {
    const { a, b, swap } = app.S.map;
    const part = values.slice(a, b + 1);
    return swap ? part.reverse() : part;
  }

  function laidEndToEnd(parts) {
    let to = 0;
    return parts.map(([surface, metres]) => ({ surface, from: to, to: (to += metres) }));
  }

  function profileOptions() {
    const { t, S } = app;
    const { a, b, swap } = S.map;
    const { len, surf } = ECRAN_CARTE.routeStats(route, a, b);
    const track = ECRAN_IMPORT.sample();
    const focused = track.ranges[S.imp.focus];
    return {
      len,
      every: route.every,
      z: alongSelection(route.z),
      dev: alongSelection(track.dev),
      devMax: ECRAN_IMPORT.THR,
      segs: laidEndToEnd(swap ? surf.reverse() : surf),
      lab: { prof: t("ed.trk.prof"), surf: t("ed.trk.surf"), dev: t("imp.trk.dev") },
      cur: focused && (swap ? b - focused.sample : focused.sample - a) * route.every,
    };
  }

  function profileSetup(svg) {
    const options = profileOptions();
    const points = alongSelection(route.axis);
    let chart = null;

    function onHover(event) {
      const distance = chart.inv(UTILES.pointer(event, svg)[0]);
      const sample = Math.min(Math.round(distance / route.every), points.length - 1);
      const deviation = app.t("imp.dev1", UTILES.m(options.dev[sample]));
      const text = UTILES.dotted(`<b>${UTILES.m(chart.zAt(distance))}</b>`, UTILES.km(distance), deviation);
      chart.place(distance);
      DESSIN.showReading(byId("mtip"), chart.X(distance), text);
      byId("mapcur").setAttribute("transform", `translate(${points[sample]})`);
      byId("mapcur").setAttribute("visibility", "visible");
    }

    function onLeave() {
      chart.place(options.cur);
      byId("mtip").hidden = true;
      byId("mapcur").setAttribute("visibility", "hidden");
    }

    UTILES.drawToSize(svg, () => (chart = PROFIL_LONG.timeline(svg, options)));
    svg.addEventListener("pointermove", onHover);
    svg.addEventListener("pointerleave", onLeave);
  }

  // Files

  function watchDroppedFiles() {
    // Entering a child element fires before leaving its parent, so only a count tells when the page is left.
    let depth = 0;
    function setDepth(value) {
      depth = Math.max(0, value);
      document.body.classList.toggle("dragging", depth > 0);
      document.body.dataset.dropText = app.t("imp.drop");
    }
    function onFiles(type, handle) {
      document.addEventListener(type, (event) => {
        if (!event.dataTransfer.types.includes("Files")) return;
        event.preventDefault();
        handle?.(event.dataTransfer.files);
      });
    }
    onFiles("dragenter", () => setDepth(depth + 1));
    onFiles("dragleave", () => setDepth(depth - 1));
    onFiles("dragover");
    onFiles("drop", ([file]) => {
      setDepth(0);
      if (file) ECRAN_IMPORT.takeFile(file);
    });
  }

  function impSetup() {
    if (byId("mapsvg")) {
      mapSetup(byId("mapsvg"));
      profileSetup(byId("mprof"));
    }
    byId("impfile")?.addEventListener("change", ({ target }) => {
      if (target.files.length) ECRAN_IMPORT.takeFile(target.files[0]);
    });
    byId("implink")?.addEventListener("keydown", ({ key }) => {
      if (key === "Enter") app.act("impLink");
    });
  }

  function init(shell) {
    app = shell;
    Object.assign(ACTIONS.table, { zin: () => zoom(ZOOM.in), zout: () => zoom(ZOOM.out) });
    watchDroppedFiles();
  }

  return { init, impSetup };
})();
