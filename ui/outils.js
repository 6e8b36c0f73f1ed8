// The gestures that the edit tools are made of, and the tool that hands the pointer to one of them.
//
// A gesture has `down`, `move`, `up`, `key`, `reset` and `curseur`, all optional. The points it gets are those of the
// overlay: {x, y} in local metres, z the ground's altitude, and the place on the screen.
"use strict";

window.OUTILS = (() => {
  const STROKE_STEP = { leastM: 0.5, perRadius: 1 / 6 };
  const CORNER_CURSOR_M = 1.5;

  /** What the edit list takes of a value set by a tool, as the server says: a count, or a range [least, most]. */
  const bound = (name) => RETOUCHES.regles().bornes[name];

  /** The range [least, most, step] of a slider whose values the edit list bounds; from `least` when it says more. */
  function bounded(name, step, least) {
    return () => {
      const [low, high] = bound(name) ?? [];
      return [least ?? low, high, step];
    };
  }

  /** The sliders of a brush, each with a function that gives its range [least, most, step]. */
  const BRUSH = {
    rayon: { label: "rt.p.rayon", unit: "m", range: bounded("rayon_m", 1, 3) },
    force: { label: "rt.p.force", unit: "pc", range: () => [0.05, 1, 0.05] },
    douceur: { label: "rt.p.douceur", unit: "pc", range: () => [0, 1, 0.05] },
  };

  const geoOf = ({ x, y }) => RETOUCHES.geo([x, y]);
  const distance = ([ax, ay], { x, y }) => Math.hypot(x - ax, y - ay);

  /** Takes a record that will not be added out of the preview. */
  function discard({ type }) {
    RETOUCHES_3D.maj(RETOUCHES.etat(), type);
  }

  function commit(record) {
    if (!RETOUCHES.ajouter(record)) discard(record);
  }

  /**
   * A press starts a record, moves change it, the release adds it.
   * `start` gives the record, null to take the press and do nothing, or false to leave the press to the view.
   * `follow` gives the record after a move; `accept` may refuse it at the end.
   */
  function drag({ start, follow, accept = () => true, curseur }) {
    let record = null;
    function end(keep) {
      const finished = record;
      record = null;
      if (finished) (keep && accept(finished) ? commit : discard)(finished);
    }
    return {
      curseur,
      down(point) {
        record = start(point);
        return record !== false;
      },
      move(point) {
        if (record && follow) record = follow(record, point);
      },
      up: () => end(true),
      reset: () => end(false),
    };
  }

  /**
   * A brush stroke with the settings `P`. `fields` gives the record for its first point, around the keys that every
   * stroke has; `preview` is shown the record each time it grows.
   */
  function stroke(P, fields, preview) {
    function start(point) {
      const { rayon, force, douceur } = P;
      const record = fields(
        { o: RETOUCHES.origine(), pts: RETOUCHES.plat([[point.x, point.y]]), rayon, force, douceur },
        point,
      );
      preview(record);
      return record;
    }
    function follow(record, point) {
      const leastStep = Math.max(STROKE_STEP.leastM, record.rayon * STROKE_STEP.perRadius);
      if (distance(record.pts.slice(-2), point) <= leastStep) return record;
      if (record.pts.length >= 2 * bound("points_trait")) return gesture.up();
      record.pts.push(...RETOUCHES.plat([[point.x, point.y]]));
      preview(record);
      return record;
    }
    const gesture = drag({ start, follow, curseur: () => [P.rayon, P.rayon * (1 - P.douceur)] });
    return gesture;
  }

  /**
   * A polygon, a corner a click. A click within `closingDistance()` of the first corner closes it;
   * `fields` then gives its record, or null, from the keys that every polygon has and from its corners.
   */
  function polygon(closingDistance, fields) {
    let corners = [];
    function setCorners(list) {
      corners = list;
      RETOUCHES_3D.traceMaj(corners);
    }
    function close() {
      if (corners.length < 3) return;
      const record = fields({ o: RETOUCHES.origine(), poly: RETOUCHES.plat(corners) }, corners);
      setCorners([]);
      if (record) RETOUCHES.ajouter(record);
    }
    const removeLast = () => setCorners(corners.slice(0, -1));
    const reset = () => setCorners([]);
    const commands = { Enter: close, Escape: reset, Backspace: removeLast, Delete: removeLast };
    return {
      reset,
      curseur: () => [CORNER_CURSOR_M, 0],
      down(point) {
        if (corners.length >= 3 && distance(corners[0], point) < closingDistance()) close();
        else if (corners.length < bound("coins_zone")) setCorners([...corners, [point.x, point.y]]);
        return true;
      },
      move({ x, y }) {
        if (corners.length) RETOUCHES_3D.traceMaj([...corners, [x, y]], corners.length >= 2);
      },
      key(key) {
        const command = corners.length > 0 && commands[key];
        if (command) command();
        return Boolean(command);
      },
    };
  }

  /** Registers a tool whose `subs` are [name, key letter, gesture]. */
  function register(name, tool) {
    const gesture = () => tool.subs.find(([sub]) => sub === tool.P.sub)[2];
    const callbacks = ["down", "move", "up", "key", "reset", "curseur"];
    const forward = (callback) => [callback, (...args) => gesture()[callback]?.(...args)];
    RETOUCHES.outil(name, { ...tool, ...Object.fromEntries(callbacks.map(forward)) });
  }

  return { BRUSH, bound, bounded, geoOf, drag, stroke, polygon, register };
})();
