// The stage's ground cover, drawn with a plant set and fetched cell by cell around the camera.
"use strict";

window.RENDU_GAZON = (() => {
  const REACH_FACTORS = { bas: 0.5, moyen: 0.8, haut: 1 };
  const REFRESH_M = 5;
  const CELL_RADIUS_SHARE = 0.72; // of its side: a little over half its diagonal
  const MAX_REQUESTS = 6;
  const MAX_CELLS = 400;
  const KEPT_REACHES = 2.5;
  const FADE_SALT = 668265261;
  const PLAIN_COLOUR = [0.3, 0.38, 0.18];

  /**
   * The cells of one vegetation head. A cell is {i, j, plants, stale}; `plants` is null while it is on its way. One
   * that the server answered for another key is stale: it stays, empty, so as not to be asked for over and over.
   */
  function cellCache({ id, redessiner, relire, ...frame }) {
    let cells = new Map();
    let key = null;
    let inFlight = 0;

    async function fetchCell(cell) {
      const askedFor = cells;
      inFlight++;
      const answer = await RENDU_VEGETATION.herbe(id, cell.i, cell.j, frame);
      inFlight--;
      if (askedFor === cells) {
        cell.stale = Boolean(answer) && answer.cle !== key;
        cell.plants = answer && !cell.stale ? answer.plants : [];
        if (cell.stale) relire();
      }
      redessiner();
    }

    /** The plants of a cell, or null while they are awaited. */
    function plantsOf([i, j]) {
      const cellKey = RENDU_OUTILS.cellKey(i, j);
      if (!cells.has(cellKey) && inFlight < MAX_REQUESTS) {
        cells.set(cellKey, { i, j, plants: null, stale: false });
        fetchCell(cells.get(cellKey));
      }
      return cells.get(cellKey)?.plants ?? null;
    }

    function drop(isUnwanted) {
      for (const [cellKey, cell] of cells) if (cell.plants && isUnwanted(cell)) cells.delete(cellKey);
    }

    function reset(newKey) {
      cells = new Map();
      key = newKey;
    }

    return { plantsOf, drop, reset, size: () => cells.size };
  }

  /** Plants thin out between the two fade distances of their kind. */
  function fadeDistance({ X, Z, m }, { effacement }) {
    const [start, end] = effacement[m];
    return start + (end - start) * RENDU_OUTILS.scatter(Math.round(100 * X) ^ Math.round(37 * Z) ^ FADE_SALT);
  }

  function colourOf(photo) {
    return photo ? [0.75 * photo[0] + 0.06, 0.75 * photo[1] + 0.08, 0.6 * photo[2] + 0.03] : PLAIN_COLOUR;
  }

  /** The ground cover of stage `id` with the set `kit`. `relire` asks for the vegetation again: its key has changed. */
  function creer(options) {
    const { kit, a0, a1 } = options;
    const group = RENDU_OUTILS.namedGroup("rendu-gazon");
    const kinds = kit.plantes.map(({ parts }) => RENDU_OUTILS.instances(group, parts, { least: 256, spare: 1.4 }));
    const cache = cellCache(options);
    let head = null;
    let listed = new Set();
    let reachFactor = REACH_FACTORS.moyen;
    let drawnFrom = null; // the camera's position at the last update; null asks for one
    let awaiting = false;
    let count = 0;

    function donner(newHead) {
      head = newHead;
      listed = new Set(head.cases.map(([i, j]) => RENDU_OUTILS.cellKey(i, j)));
      cache.reset(head.cle);
      drawnFrom = null;
    }

    /** The key in use proved to be the server's after all: the stale cells are worth asking for again. */
    function confirmer() {
      cache.drop(({ stale }) => stale);
      drawnFrom = null;
    }

    /** The plants of the cells within reach, as far as they have come. */
    function gather({ x: X, z: Z }) {
      const [x, y] = [X - a0, a1 - Z];
      const reach = reachFactor * Math.max(...head.effacement.map(([, end]) => end));
      const distance = (i, j) => Math.hypot((i + 0.5) * head.case - x, (j + 0.5) * head.case - y);
      const isWanted = ([i, j]) =>
        listed.has(RENDU_OUTILS.cellKey(i, j)) && distance(i, j) <= reach + CELL_RADIUS_SHARE * head.case;
      const cells = RENDU_OUTILS.cellsAround(x, y, reach, head.case).filter(isWanted).map(cache.plantsOf);
      if (cache.size() > MAX_CELLS) cache.drop(({ i, j }) => distance(i, j) > KEPT_REACHES * reach);
      awaiting = cells.includes(null);
      return cells.flatMap((plants) => plants ?? []);
    }

    function dress(plant, ground) {
      const colour = kit.plantes[plant.m].rvt
        ? colourOf(RENDU_VEGETATION.photo(ground, plant.X, plant.Z, options))
        : null;
      return { ...plant, Y: plant.Y + RENDU_VEGETATION.lift(head, ground, plant), colour };
    }

    /** `changed` says that the ground is not what it was at the last call. */
    function maj({ position }, ground, changed) {
      if (changed) drawnFrom = null;
      if (!group.visible || (!awaiting && RENDU_OUTILS.travelled(position, drawnFrom) < REFRESH_M)) return;
      drawnFrom = position.clone();
      const isInSight = (plant) =>
        Math.hypot(plant.X - position.x, plant.Z - position.z) < reachFactor * fadeDistance(plant, head);
      const plants = gather(position).filter(isInSight);
      const byKind = RENDU_OUTILS.groupBy(
        plants.map((plant) => dress(plant, ground)),
        ({ m }) => m,
      );
      kinds.forEach((kind, m) => kind.show(byKind.get(m) ?? [], RENDU_VEGETATION.matrice));
      count = plants.length;
    }

    function reglages(detail) {
      reachFactor = RENDU_OUTILS.byDetail(REACH_FACTORS, detail);
      drawnFrom = null;
    }

    function defaire() {
      cache.reset(null);
      for (const kind of kinds) kind.release();
    }

    return {
      groupe: group,
      donner,
      confirmer,
      maj,
      reglages,
      defaire,
      attend: () => group.visible && awaiting,
      stats: () => ({ herbe: group.visible ? count : 0, cases: cache.size() }),
    };
  }

  return { creer };
})();
