// The 3D view of a route preview: one renderer for the life of the page, a camera in three modes, a cursor on the road.
// A frame is drawn only when something asks for one. The full render (RENDU) and the edit overlay (RETOUCHES_3D) hook
// onto it.
"use strict";

window.VUE3D = (() => {
  const FIELD_OF_VIEW = { 34: 42, top: 42, hood: 62 };
  const START_TILT = 1.12; // radians from the vertical
  const START_TURN = 0.35; // radians away from a side view of the route
  const START_DISTANCE = 1.15; // times the size of the route
  const CLOSE_RADIUS_M = 260;
  const CAMERA_CLEARANCE_M = 4;
  const EYE_HEIGHT_M = 1.45;
  const LOOK_AHEAD_M = 20;
  const FAR_M = 60000;
  const PIN_SHARE = 0.035; // of its distance to the camera: the pin keeps its size on the screen
  const TRACE_FADE_M = [450, 750]; // the orbit radii between which the route's line appears
  const MAX_PIXEL_RATIO = 2;

  const orbit = { target: null, radius: 1000, azimuth: 0, tilt: START_TILT };
  let context; // undefined until asked for, null without WebGL
  let stage = null; // the renderer and what outlives a route
  let world = null; // the meshes of the route
  let callbacks = {};
  let cursor = 0;
  let pendingFrame = 0;

  function webGl() {
    if (context !== undefined) return context;
    const canvas = document.createElement("canvas");
    const options = { antialias: true, alpha: false, powerPreference: "high-performance" };
    context = canvas.getContext("webgl2", options) ?? canvas.getContext("webgl", options);
    return context;
  }

  // The camera

  function groundHeight(X, Z) {
    const rendered = VUE3D.rendu?.hauteur(X, Z);
    return Number.isFinite(rendered) ? rendered : world.ground(X, Z);
  }

  /** The mean of the axis around a station, so that the driver's eye does not jerk from sample to sample. */
  function smoothAxisPoint(station) {
    const offsets = [-4, -2, 0, 2, 4];
    const sum = new THREE.Vector3();
    for (const offset of offsets) sum.add(VUE3D_SCENE.axisPoint(VUE3D.route, station + offset));
    return sum.divideScalar(offsets.length);
  }

  function placeDriver(camera) {
    const from = Math.min(cursor, VUE3D.route.length - LOOK_AHEAD_M);
    const ahead = smoothAxisPoint(from + LOOK_AHEAD_M).sub(smoothAxisPoint(from));
    camera.position.copy(smoothAxisPoint(cursor)).y += EYE_HEIGHT_M;
    camera.lookAt(ahead.add(camera.position));
  }

  function placeOrbiter(camera) {
    const { position } = camera;
    const [tilt, azimuth] = VUE3D.mode === "top" ? [0.001, 0] : [orbit.tilt, orbit.azimuth];
    position.setFromSphericalCoords(orbit.radius, tilt, azimuth).add(orbit.target);
    position.y = Math.max(position.y, groundHeight(position.x, position.z) + CAMERA_CLEARANCE_M);
    camera.lookAt(orbit.target);
  }

  /** Brings the camera up to date at once, so that picking never uses that of the last frame, and asks for a frame. */
  function placeCamera() {
    if (!world) return;
    const { camera, pin } = stage;
    const driving = VUE3D.mode === "hood";
    (driving ? placeDriver : placeOrbiter)(camera);
    Object.assign(camera, { fov: FIELD_OF_VIEW[VUE3D.mode], near: driving ? 0.5 : orbit.radius / 100, far: FAR_M });
    camera.updateProjectionMatrix();
    camera.updateMatrixWorld();

    const traceOpacity = driving ? 0 : THREE.MathUtils.smoothstep(orbit.radius, ...TRACE_FADE_M);
    world.trace.material.uniforms.uOpacity.value = traceOpacity;
    world.trace.visible = traceOpacity > 0;
    pin.visible = !driving;
    pin.position.copy(VUE3D_SCENE.axisPoint(VUE3D.route, cursor));
    pin.scale.setScalar(PIN_SHARE * pin.position.distanceTo(camera.position));
    draw();
  }

  function orbitMoved() {
    const { target } = orbit;
    const { x0, y0, step, nx, ny } = world.grid;
    target.x = UTILES.clamp(target.x, x0, x0 + nx * step);
    target.z = UTILES.clamp(target.z, y0 - ny * step, y0);
    target.y = groundHeight(target.x, target.z);
    placeCamera();
  }

  /** Shows the whole route, from its lower side so that the slope faces the camera. */
  function frameRoute({ axis }) {
    const [left, top, right, bottom] = DESSIN.bbox(axis);
    const [X, Z] = [(left + right) / 2, (top + bottom) / 2];
    const size = Math.hypot(right - left, bottom - top);
    const side = Math.atan2(axis.at(-1)[0] - axis[0][0], axis.at(-1)[1] - axis[0][1]) + Math.PI / 2;
    const heightToward = (angle) => world.ground(X + (Math.sin(angle) * size) / 2, Z + (Math.cos(angle) * size) / 2);
    const lowerSide = heightToward(side) < heightToward(side + Math.PI) ? side : side + Math.PI;
    orbit.target = new THREE.Vector3(X, world.ground(X, Z), Z);
    const radius = Math.max(CLOSE_RADIUS_M, START_DISTANCE * size);
    Object.assign(orbit, { radius, azimuth: lowerSide + START_TURN, tilt: START_TILT });
  }

  // Frames

  /** Draws a frame now. Prefer `draw`, which makes one frame of many requests. */
  function render() {
    const { renderer, scene, camera } = stage;
    VUE3D.rendu?.avant();
    renderer.render(scene, camera);
    VUE3D.rendu?.apres();
    VUE3D.after?.();
  }

  function draw() {
    pendingFrame ||= requestAnimationFrame(() => {
      pendingFrame = 0;
      if (stage?.host.isConnected) render();
    });
  }

  function resize() {
    const { host, renderer, camera } = stage;
    // The editor is left: the tiles and plants of the full render weigh too much to keep.
    if (!host.isConnected) return RENDU.defaire();
    const size = new THREE.Vector2(host.clientWidth || 1, host.clientHeight || 1);
    const ratio = Math.min(devicePixelRatio, MAX_PIXEL_RATIO);
    // Sizing a canvas clears it, even when the size is the same.
    if (size.equals(renderer.getSize(new THREE.Vector2())) && ratio === renderer.getPixelRatio()) return;
    renderer.setDrawingBufferSize(size.x, size.y, ratio);
    camera.aspect = size.x / size.y;
    placeCamera();
  }

  // Setting up

  function makePin() {
    const material = new THREE.MeshBasicMaterial({ color: 0xe5241f, fog: false, depthTest: false, transparent: true });
    const needle = new THREE.ConeGeometry(0.17, 0.7, 12).rotateX(Math.PI).translate(0, 0.35, 0);
    const head = new THREE.SphereGeometry(0.22, 16, 12).translate(0, 0.8, 0);
    const pin = new THREE.Group().add(new THREE.Mesh(needle, material), new THREE.Mesh(head, material));
    pin.renderOrder = 1;
    return pin;
  }

  function drive(metres) {
    setCursor(cursor + metres);
    callbacks.onCursor?.(cursor);
  }

  function makeStage() {
    const { canvas } = webGl();
    const renderer = new THREE.WebGLRenderer({ canvas, context: webGl() });
    const host = Object.assign(document.createElement("div"), { className: "view3d" });
    const pin = makePin();
    host.append(canvas);
    canvas.addEventListener("webglcontextrestored", draw);
    VUE3D_SOURIS.attach(host, { drive, orbitMoved });
    new ResizeObserver(resize).observe(host);
    return { renderer, host, pin, scene: new THREE.Scene().add(pin), camera: new THREE.PerspectiveCamera() };
  }

  /**
   * Shows a route preview in place of the former one. `cur` is the cursor's station; `onCursor(station)` is told when
   * the user drives it, `onMode(mode)` when the mode changes.
   */
  function init(route, { cur = 0, onCursor, onMode } = {}) {
    stage ??= makeStage();
    VUE3D.rendu?.defaire();
    if (world) [...world.parts, world.trace].forEach(VUE3D_SCENE.dispose);
    world = VUE3D_SCENE.build(route);
    stage.scene.add(...world.parts, world.trace);
    callbacks = { onCursor, onMode };
    Object.assign(VUE3D, { route, built: true, inited: true });
    frameRoute(route);
    recolor();
    setCursor(cur);
  }

  /** Puts the view in `element`, under what that already holds. Call it again whenever the screen is written anew. */
  function mount(element) {
    if (stage.host.parentElement !== element) element.prepend(stage.host);
    resize();
    RENDU.monter(VUE3D);
    draw();
  }

  function recolor() {
    VUE3D_SCENE.recolor(stage.scene, world);
    draw();
  }

  function setMode(mode) {
    if (mode === VUE3D.mode) return;
    VUE3D.mode = mode;
    placeCamera();
    callbacks.onMode?.(mode);
  }

  function setCursor(station) {
    if (!world) return;
    cursor = UTILES.clamp(station, 0, VUE3D.route.length);
    placeCamera();
  }

  /** Moves the cursor to a station and the orbit close to it. */
  function goTo(station) {
    if (!world) return;
    orbit.target.copy(VUE3D_SCENE.axisPoint(VUE3D.route, station));
    orbit.radius = Math.min(orbit.radius, CLOSE_RADIUS_M);
    setCursor(station);
  }

  /** The inside of the view, for those that draw in it. `heights` are the grid's own, in decimetres above its base. */
  function ext() {
    const { route, mode } = VUE3D;
    const [a0, a1] = route.axis[0];
    const colorTerrain = () => VUE3D_SCENE.colorTerrain(world.terrain);
    return { T3: THREE, ...stage, ...world, route, mode, orbit, a0, a1, draw, render, colorTerrain };
  }

  return {
    get ok() {
      return Boolean(window.THREE && webGl());
    },
    built: false,
    inited: false,
    route: null,
    mode: "34",
    /** Hook: {down, move, up, leave}, given pointer events. A `down` that returns true takes the gesture. */
    tool: null,
    /** Hook: called after every frame. */
    after: null,
    /** Hook of the full render: {avant, apres, hauteur, defaire}. */
    rendu: null,
    init,
    mount,
    recolor,
    setMode,
    setCursor,
    goTo,
    ext,
    draw,
  };
})();
