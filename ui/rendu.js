// The full render of a stage: tiled ground, sky, vegetation and gantries. It mounts on the 3D view and, for the length
// of each frame, stands in for the view's plain scene, which thus remains what the editor works on.
"use strict";

window.RENDU = (() => {
  const DEFAULT_SETTINGS = { mode: "auto", heure: 11, ombres: true, herbe: true, detail: "moyen" };
  const MAX_ANISOTROPY = 8;
  const DEFAULT_SHOULDER_M = 1.5;
  const DEFAULT_LATITUDE = 45;
  const LOW_DETAIL_GRAIN = 0.6;
  const DRIVER_NEAR_M = 0.25;
  const FAR_M = 75000;
  const DRIVER_SHADOW_REACH_M = 110;
  const ORBIT_SHADOW_REACH = 1.3; // times the orbit's radius
  const FINE_TILE_M = 64;
  const RETRY_MS = 200;

  const settings = { ...DEFAULT_SETTINGS, ...storedSettings() };
  const listeners = [];
  let mount = null; // {view, route, stage}; `stage` is null until the manifest has come, and in the simple mode

  function storedSettings() {
    try {
      return JSON.parse(UTILES.stored.get("rendu"));
    } catch {
      return null;
    }
  }

  // One frame

  /** Sets fields of an object; the result sets them back. */
  function override(object, fields) {
    const former = Object.fromEntries(Object.keys(fields).map((name) => [name, object[name]]));
    const assign = (values) => Object.assign(object, values).updateProjectionMatrix?.();
    assign(fields);
    return () => assign(former);
  }

  /** The higher the camera, the farther its near plane can be, which keeps distant ground from flickering. */
  function nearPlane({ mode, camera: { position } }, ground) {
    if (mode === "hood") return DRIVER_NEAR_M;
    return UTILES.clamp((position.y - ground.hauteur(position.x, position.z)) / 40, 0.5, 20);
  }

  function aimShadows({ mode, camera, orbit }, sky) {
    if (mode !== "hood") return sky.maj(orbit.target, ORBIT_SHADOW_REACH * orbit.radius);
    const ahead = camera.getWorldDirection(new THREE.Vector3()).multiplyScalar(DRIVER_SHADOW_REACH_M / 2);
    sky.maj(ahead.add(camera.position), DRIVER_SHADOW_REACH_M);
  }

  /** NaN on a coarse tile, which can be metres off: the gantries fit their posts once and for all. */
  function fineHeight(ground, X, Z) {
    const { y, t: tile } = ground.echantillon(X, Z);
    return tile.s <= FINE_TILE_M ? y : NaN;
  }

  /** Brings every part up to date and puts the render in place of the plain scene. Returns what undoes the latter. */
  function beginFrame({ group, ground, sky, flora, gantries, followEdits }, view) {
    const { scene, camera, route, a0, a1, grid } = view;
    ground.maj(camera.position.x - a0, a1 - camera.position.z, camera.position.y + grid.base);
    if (!ground.pretRacine()) return [];
    const news = followEdits();
    flora.maj(view, news);
    gantries.maj(route.surface, { hauteur: (X, Z) => fineHeight(ground, X, Z) });
    aimShadows(view, sky);
    return [
      ...[...view.parts, ...news.replaced].map((part) => override(part, { visible: false })),
      override(group, { visible: true }),
      override(scene, { fog: sky.fog }),
      override(camera, { near: nearPlane(view, ground), far: FAR_M }),
    ];
  }

  function frameHooks(stage, view) {
    let restorers = [];
    let retry = 0;
    function apres() {
      for (const restore of restorers) restore();
      clearTimeout(retry);
      if (stage.flora.attend()) retry = setTimeout(view.draw, RETRY_MS);
    }
    return { avant: () => (restorers = beginFrame(stage, view.ext())), apres, hauteur, defaire };
  }

  // Mounting

  function build(id, meta, view) {
    const { renderer, scene, route, a0, a1, grid, draw } = view;
    const anisotropie = Math.min(MAX_ANISOTROPY, renderer.capabilities.getMaxAnisotropy());
    Object.assign(renderer.shadowMap, { enabled: true, type: THREE.PCFSoftShadowMap });
    RENDU_MATIERE.init(anisotropie).uBasCote.value = meta.basCote || DEFAULT_SHOULDER_M;

    const context = { id, meta, a0, a1, base: grid.base, redessiner: draw };
    const ground = RENDU_SOL.creer({ ...context, anisotropie });
    const sky = RENDU_CIEL.creer(meta.lieu?.lat || DEFAULT_LATITUDE);
    const flora = RENDU_FLORE.creer({ ...context, ground, sky }, settings);
    const gantries = RENDU_OBJETS.creer({ T3: THREE, route, base: grid.base });
    const parts = [ground, sky, flora, gantries];
    const group = RENDU_OUTILS.namedGroup("rendu").add(...parts.map(({ groupe }) => groupe));
    scene.add(Object.assign(group, { visible: false }));
    return {
      id,
      group,
      parts,
      ground,
      sky,
      flora,
      gantries,
      followEdits: RENDU_SUIVI.creer(view, ground),
      dressed: false,
    };
  }

  function applySettings({ ground, sky, flora }) {
    ground.detail(settings.detail);
    RENDU_MATIERE.U.uDetail.value = settings.detail === "bas" ? LOW_DETAIL_GRAIN : 1;
    sky.reglages(settings.heure, settings.ombres);
    flora.reglages();
  }

  async function load(id) {
    const thisMount = mount;
    const meta = await API.get(API.stagePath(id, "rendu")).catch(() => null);
    if (mount !== thisMount || meta?.format !== "brix-rendu/1") return;
    const { view } = mount;
    const stage = (mount.stage = build(id, meta, view.ext()));
    applySettings(stage);
    view.rendu = frameHooks(stage, view);
    view.draw();
    stage.flora.charger();

    await RENDU_JEU.appliquer(settings.mode);
    stage.dressed = true;
    stage.flora.charger(); // the game's plants may have been prepared meanwhile, with its ground
  }

  /** Mounts on a view the render of the stage whose route it shows. Until that has come, the plain scene stays. */
  function monter(view) {
    if (mount?.view === view && mount.route === view.route) return;
    defaire();
    mount = { view, route: view.route, stage: null };
    const id = REEL.stageOfPreview(view.route);
    if (id && settings.mode !== "simple") load(id);
  }

  function defaire() {
    const { view, stage } = mount ?? {};
    mount = null;
    if (!stage) return;
    view.rendu = null;
    stage.group.parent.remove(stage.group);
    for (const part of stage.parts) part.defaire();
    RENDU_MATIERE.calque(null);
    view.draw();
  }

  function regler(key, value) {
    settings[key] = value;
    UTILES.stored.set("rendu", JSON.stringify(settings));
    const { view, stage } = mount ?? {};
    if (view && key === "mode") {
      defaire();
      monter(view);
    } else if (stage) {
      applySettings(stage);
      view.draw();
    }
    for (const listener of listeners) listener(key, value);
  }

  // Questions

  /** The height of the ground above the view's base, or NaN while there is none. */
  function hauteur(X, Z) {
    return mount?.stage?.ground.hauteur(X, Z) ?? NaN;
  }

  function occupe() {
    const { ground, flora, dressed } = mount?.stage ?? {};
    return Boolean(ground) && (!dressed || ground.occupe() || flora.occupe());
  }

  /** Draws `frames` frames of the mounted view and tells what they cost. */
  function mesure(frames = 30) {
    const { renderer, render } = mount.view.ext();
    const gl = renderer.getContext();
    const times = Array.from({ length: frames }, () => {
      const start = performance.now();
      render();
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4)); // waits for the frame
      return performance.now() - start;
    }).sort((a, b) => a - b);
    return {
      msMedian: times[Math.floor(0.5 * frames)],
      ms90: times[Math.floor(0.9 * frames)],
      appels: renderer.info.render.calls,
      triangles: renderer.info.render.triangles,
      ...renderer.info.memory,
      tasJsMo: Math.round((performance.memory?.usedJSHeapSize ?? 0) / 1e6),
      rendu: mount.stage && { ...mount.stage.ground.stats(), ...mount.stage.flora.stats() },
    };
  }

  return {
    monter,
    defaire,
    regler,
    hauteur,
    occupe,
    mesure,
    ecouter: (listener) => listeners.push(listener),
    get reglages() {
      return { ...settings };
    },
    /** The parts of the mounted stage, or null. */
    get cur() {
      return mount?.stage ?? null;
    },
    /** Whether the render's ground is the one in sight. */
    get actif() {
      return Boolean(mount?.stage?.ground.pretRacine());
    },
  };
})();
