// What the edit overlay draws on the ground: a picture of the strokes and zones, the rings of the brush, and
// the outline of a polygon being drawn.
"use strict";

window.RETOUCHES_CALQUE = (() => {
  const PICTURE = { pixelsPerM: 0.5, maxSide: 1536 };
  const LINE_PX = { least: 2, outline: 2, selected: 4 };
  const GRASS_COLOURS = { gommer: "rgba(176,112,52,.5)", peindre: "rgba(96,180,96,.42)" };
  const STROKE_COLOUR = "rgba(255,255,255,.12)";
  const SELECTED = { stroke: "rgba(255,213,74,.45)", outline: "#ffd54a" };
  const ZONE_COLOURS = {
    vide: ["rgba(229,36,31,.2)", "rgba(229,36,31,.95)"],
    "foret-zone": ["rgba(60,160,80,.18)", "rgba(80,190,100,.95)"],
    "zone-plane": ["rgba(70,130,230,.22)", "rgba(70,130,230,.95)"],
  };
  const RING = { points: 97, liftM: 0.8, opacities: [0.95, 0.45] };
  const OUTLINE = { points: 2048, liftM: 0.9, opacity: 0.95, pieceM: 5, maxPieces: 16 };

  /** A canvas that covers the ground's grid, and the function that paints the records on it. */
  function makePicture({ x0, y0, step, nx, ny }) {
    const [widthM, heightM] = [(nx - 1) * step, (ny - 1) * step];
    const pixelsPerM = Math.min(PICTURE.pixelsPerM, PICTURE.maxSide / Math.max(widthM, heightM));
    const [width, height] = [widthM, heightM].map((metres) => Math.ceil(metres * pixelsPerM));
    const canvas = Object.assign(document.createElement("canvas"), { width, height });
    const pen = Object.assign(canvas.getContext("2d"), { lineCap: "round", lineJoin: "round" });

    function trace(points) {
      pen.beginPath();
      for (const [x, y] of points) pen.lineTo(((x - x0) / widthM) * width, (1 - (y - y0) / heightM) * height);
    }

    function paintStroke(record, strokeStyle) {
      const points = RETOUCHES.points(record);
      const [x, y] = points[0];
      trace([[x - 0.01, y], ...points]); // a path of one point would draw nothing
      Object.assign(pen, { strokeStyle, lineWidth: Math.max(LINE_PX.least, 2 * record.rayon * pixelsPerM) }).stroke();
    }

    function paintZone(record, [fillStyle, strokeStyle], lineWidth) {
      trace(RETOUCHES.points(record));
      pen.closePath();
      Object.assign(pen, { fillStyle, strokeStyle, lineWidth }).fill();
      pen.stroke();
    }

    function paintRecord(record, tool) {
      const { type } = record;
      const belongsToTool = tool.types.includes(type);
      if (type === "herbe") paintStroke(record, GRASS_COLOURS[record.outil]);
      else if (type in ZONE_COLOURS) {
        if (belongsToTool || type !== "foret-zone") paintZone(record, ZONE_COLOURS[type], LINE_PX.outline);
      } else if (record.pts && belongsToTool) paintStroke(record, STROKE_COLOUR);
    }

    function paint(records, selected, tool) {
      pen.clearRect(0, 0, width, height);
      for (const record of records) paintRecord(record, tool);
      if (selected?.pts) paintStroke(selected, SELECTED.stroke);
      else if (selected?.poly) paintZone(selected, ["transparent", SELECTED.outline], LINE_PX.selected);
    }

    return { canvas, paint };
  }

  /** A line of at most `capacity` points that shows through whatever stands in front of it. */
  function makeLine({ T3 }, capacity, color, opacity) {
    const position = new T3.BufferAttribute(new Float32Array(3 * capacity), 3);
    const material = new T3.LineBasicMaterial({ color, opacity, transparent: true, depthTest: false, fog: false });
    const line = new T3.Line(new T3.BufferGeometry().setAttribute("position", position), material);
    return Object.assign(line, { frustumCulled: false, renderOrder: 2, visible: false });
  }

  function circle({ x, y }, radius) {
    return Array.from({ length: RING.points }, (_, index) => {
      const angle = (2 * Math.PI * index) / (RING.points - 1);
      return [x + radius * Math.cos(angle), y + radius * Math.sin(angle)];
    });
  }

  /** The path with its sides cut short enough to follow the ground. */
  function subdivided(corners) {
    return corners.flatMap(([x, y], index) => {
      const [toX, toY] = corners[index + 1] ?? [x, y];
      const pieces = UTILES.clamp(Math.ceil(Math.hypot(toX - x, toY - y) / OUTLINE.pieceM), 1, OUTLINE.maxPieces);
      return Array.from({ length: pieces }, (_, at) => [x + ((toX - x) * at) / pieces, y + ((toY - y) * at) / pieces]);
    });
  }

  /** The drawings over the 3D view `view`. The full render knows the picture by its geometry, the terrain's. */
  function create(view, ground) {
    const { T3, scene } = view;
    const picture = makePicture(ground.grid);
    const map = new T3.CanvasTexture(picture.canvas);
    const bias = { polygonOffset: true, polygonOffsetFactor: -4, polygonOffsetUnits: -4 };
    const material = new T3.MeshBasicMaterial({ map, transparent: true, depthWrite: false, ...bias });
    const layer = Object.assign(new T3.Mesh(view.terrain.geometry, material), { frustumCulled: false });
    const rings = RING.opacities.map((opacity) => makeLine(view, RING.points, "white", opacity));
    const outline = makeLine(view, OUTLINE.points, SELECTED.outline, OUTLINE.opacity);
    scene.add(layer, ...rings, outline);

    function drape(line, points, liftM) {
      const { position } = line.geometry.attributes;
      const shown = points.slice(0, position.count);
      shown.forEach(([x, y], index) => ground.above(x, y, liftM).toArray(position.array, 3 * index));
      position.needsUpdate = true;
      line.geometry.setDrawRange(0, shown.length);
      line.visible = shown.length > 1;
    }

    function paint(records, selected, tool) {
      layer.visible = tool !== null;
      if (!tool) return;
      picture.paint(records, selected, tool);
      map.needsUpdate = true;
    }

    /** Rings of these radii around a point; a radius of 0 has none. True when the view has to be drawn again. */
    function showCursor(point, radii = []) {
      const wasShown = rings[0].visible;
      rings.forEach((ring, index) => drape(ring, radii[index] > 0 ? circle(point, radii[index]) : [], RING.liftM));
      return wasShown || rings[0].visible;
    }

    function showOutline(corners, closed) {
      drape(outline, subdivided(closed ? [...corners, corners[0]] : corners), OUTLINE.liftM);
    }

    function dispose() {
      scene.remove(layer);
      [material, map].forEach((resource) => resource.dispose());
      [...rings, outline].forEach(VUE3D_SCENE.dispose);
    }

    return { paint, showCursor, showOutline, dispose };
  }

  return { create };
})();
