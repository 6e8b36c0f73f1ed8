// The road as the user asks for it (points, intervals, profile edits, invented world), with its undo history.
//
// A plan is {pts, secs, prof, monde, hist, fut, mode}: points are [lat, lon], and interval i joins points i and i + 1.
"use strict";

window.PLAN = (() => {
  const MAX_SNAPSHOTS = 200;
  const METRES_PER_DEGREE = 111320;
  const DEFAULT_FOREST_SHARE = 0.34;
  const NEW_HANDLE_REACH_M = 60;

  /**
   * What the server takes of a plan and how far it spreads a profile edit, as it says ("trace" of its build rules):
   * nothing is allowed until it has said. The page keeps all its points, A and B included, within the via points
   * that the server takes, so that the server takes whatever it draws.
   */
  const rules = () => REEL.st.etat?.construction?.trace;
  const maxPoints = () => rules()?.via_max ?? 0;
  /** The most that a profile edit raises or lowers the road, in metres. */
  const maxDz = () => rules()?.dz_max_m ?? 0;
  /** The grade beyond which the server eases the ground under a drawn road, as a share; none until it has said. */
  const drawnGrade = () => rules()?.pente_dessin;
  /** The widths that the server gives a road, in metres: the least, the most, and that of a drawn one alone. */
  const widths = () => ({ min: rules()?.largeur_min_m, max: rules()?.largeur_max_m, drawn: rules()?.largeur_dessin_m });

  /**
   * The square of the invented world, as the server says: its centre `origin` [lat, lon], half its side `half` in
   * metres, and its `metresPerDegree` [of latitude, of longitude]; null until it has said.
   */
  function world() {
    const square = rules()?.monde;
    return square
      ? { origin: square.origine, half: square.demi_cote_m, metresPerDegree: square.metres_par_degre }
      : null;
  }

  const SURF = [
    ["asphalt", "surf.tarmac"],
    ["concrete", "nwp.s.concrete"],
    ["gravel", "surf.gravelHard"],
    ["fine_gravel", "surf.gravelFine"],
    ["compacted", "nwp.s.compacted"],
    ["dirt", "nwp.s.dirt"],
  ];
  const BLANK = { hauteur: 0, taille: 1000, relief: 0, foret: 0 };
  const HILLS = { hauteur: 180, taille: 900, relief: 0.55, foret: 0.35 };

  function randomSeed() {
    return 1 + Math.floor(Math.random() * 99999);
  }

  /** Metres between two nearby points. */
  function distance([lat1, lon1], [lat2, lon2], metresPerDegree = METRES_PER_DEGREE) {
    return Math.hypot(lat2 - lat1, (lon2 - lon1) * Math.cos((lat1 * Math.PI) / 180)) * metresPerDegree;
  }

  // To and from the plan document

  function empty() {
    return { pts: [], secs: [], prof: [], monde: null };
  }

  function interval({ mode, largeur = null, revetement = null } = {}) {
    return { mode: mode === "dessin" ? "dessin" : "route", largeur, revetement };
  }

  /** The plan of a stored stage, whether it holds a plan document or only A, B and waypoints. */
  function from(meta) {
    const legacyPoints = meta.a && meta.b ? [meta.a, ...(meta.via ?? []), meta.b] : [];
    const stored = Array.isArray(meta.plan?.points) ? meta.plan : { points: legacyPoints };
    return {
      pts: stored.points,
      secs: stored.points.slice(1).map((_, index) => interval(stored.troncons?.[index])),
      prof: (stored.profil ?? []).map(({ s, dz, portee }) => ({ s, dz, portee: portee ?? rules()?.portee_min_m })),
      monde: stored.monde ?? null,
    };
  }

  function json(plan, name) {
    const { pts: points, secs: troncons, prof: profil, monde } = plan;
    return { format: "brix-plan/1", nom: name || null, points, troncons, profil, monde };
  }

  // History

  function snapshot({ pts, secs, prof, monde }) {
    return JSON.stringify({ pts, secs, prof, monde });
  }

  function remember(plan) {
    plan.hist.push(snapshot(plan));
    if (plan.hist.length > MAX_SNAPSHOTS) plan.hist.shift();
    plan.fut = [];
  }

  function restore(plan, source, destination) {
    if (!source.length) return false;
    destination.push(snapshot(plan));
    Object.assign(plan, JSON.parse(source.pop()));
    return true;
  }

  // Points and intervals

  function newMode(plan) {
    return plan.monde ? "dessin" : plan.mode;
  }

  function append(plan, point) {
    if (plan.pts.length >= maxPoints()) return false;
    remember(plan);
    if (plan.pts.length) plan.secs.push(interval({ mode: newMode(plan) }));
    plan.pts.push(point);
    return true;
  }

  function move(plan, index, point, withSnapshot = true) {
    if (withSnapshot) remember(plan);
    plan.pts[index] = point;
  }

  function setA(plan, point) {
    move(plan, 0, point);
  }

  function setB(plan, point) {
    if (plan.pts.length < 2) append(plan, point);
    else move(plan, plan.pts.length - 1, point);
  }

  /** Splits an interval at a new point. Gives the point's index, or -1 when it is refused. */
  function insert(plan, index, point) {
    if (plan.pts.length >= maxPoints() || !plan.secs[index]) return -1;
    remember(plan);
    plan.pts.splice(index + 1, 0, point);
    plan.secs.splice(index + 1, 0, { ...plan.secs[index] });
    return index + 1;
  }

  /** Inserts the point where it makes the shortest detour. */
  function insertBest(plan, point) {
    if (plan.pts.length < 2) return append(plan, point) ? plan.pts.length - 1 : -1;
    const detours = plan.secs.map((_, index) => {
      const [start, end] = plan.pts.slice(index, index + 2);
      return distance(start, point) + distance(point, end) - distance(start, end);
    });
    return insert(plan, detours.indexOf(Math.min(...detours)), point);
  }

  function remove(plan, index) {
    remember(plan);
    plan.pts.splice(index, 1);
    plan.secs.splice(Math.min(index, plan.secs.length - 1), 1);
  }

  function setSec(plan, index, patch) {
    remember(plan);
    Object.assign(plan.secs[index], patch, plan.monde && { mode: "dessin" });
  }

  function clear(plan) {
    remember(plan);
    Object.assign(plan, empty());
  }

  /**
   * Swaps the start and the finish: points and intervals run backwards, and each profile edit keeps its place on
   * the ground, measured from the other end of a road of `length` metres (kept as it is when null).
   */
  function reverse(plan, length) {
    if (plan.pts.length < 2) return false;
    remember(plan);
    const fromOtherEnd = (s) => (length === null ? s : Math.round(Math.max(0, length - s)));
    plan.pts.reverse();
    plan.secs.reverse();
    plan.prof = plan.prof.map((edit) => ({ ...edit, s: fromOtherEnd(edit.s) })).reverse();
    return true;
  }

  // Profile edits

  function sortedIndexOf(plan, handle) {
    plan.prof.sort((first, second) => first.s - second.s);
    return plan.prof.indexOf(handle);
  }

  /** Gives the edit's index, or -1 when it is refused. */
  function addHandle(plan, s, dz = 0) {
    if (plan.prof.length >= (rules()?.retouches_max ?? 0)) return -1;
    remember(plan);
    const handle = { s: Math.round(s), dz, portee: NEW_HANDLE_REACH_M };
    plan.prof.push(handle);
    return sortedIndexOf(plan, handle);
  }

  /** Gives the edit's index, which changes when it is moved past another. */
  function setHandle(plan, index, patch, withSnapshot = true) {
    if (withSnapshot) remember(plan);
    return sortedIndexOf(plan, Object.assign(plan.prof[index], patch));
  }

  function delHandle(plan, index) {
    remember(plan);
    plan.prof.splice(index, 1);
  }

  /** How far an edit reaches on each side, in metres: a smooth bump, spread wide enough for the server's limits. */
  function reach({ dz, portee }) {
    const { portee_min_m: least, bosse: bump } = rules();
    const forGrade = (bump.pente_unite * Math.abs(dz)) / bump.pente_max;
    const forCurvature = Math.sqrt((bump.courbure_unite * Math.abs(dz)) / bump.courbure_max);
    return Math.max(portee ?? 0, least, forGrade, forCurvature);
  }

  function bump(position) {
    const x = Math.abs(position);
    return x >= 1 ? 0 : 1 - x ** 3 * (x * (6 * x - 15) + 10);
  }

  /** The height that the edits add at distance `s`. */
  function delta(edits, s) {
    return UTILES.sum(edits.map((edit) => edit.dz * bump((s - edit.s) / reach(edit))));
  }

  // The invented world

  function isInWorld(point) {
    const square = world();
    return (
      Boolean(square) &&
      point.every((degrees, axis) => {
        return Math.abs(degrees - square.origin[axis]) * square.metresPerDegree[axis] <= square.half;
      })
    );
  }

  function setWorld(plan, world) {
    remember(plan);
    if (world && !plan.monde) {
      if (!plan.pts.every(isInWorld)) Object.assign(plan, empty());
      for (const section of plan.secs) section.mode = "dessin";
    }
    plan.monde = world;
  }

  return {
    SURF,
    widths,
    world,
    maxPoints,
    maxDz,
    drawnGrade,
    DEF_WORLD: (graine = randomSeed()) => ({ graine, ...HILLS }),
    BLANK_WORLD: (graine = randomSeed()) => ({ graine, ...BLANK }),
    randomSeed,
    isBlank: (world) => world?.hauteur === 0 && world.foret === 0,
    forest: (world) => world.foret ?? DEFAULT_FOREST_SHARE,
    distance,
    empty,
    from,
    json,
    newMode,
    reach,
    delta,
    undo: (plan) => restore(plan, plan.hist, plan.fut),
    redo: (plan) => restore(plan, plan.fut, plan.hist),
    // prettier-ignore
    ops: {
      setA, setB, append, insert, insertBest, move, remove, setSec, addHandle, setHandle, delHandle, setWorld, clear,
      reverse,
    },
  };
})();
