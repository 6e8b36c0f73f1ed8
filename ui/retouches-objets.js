// The race markers and the roadside objects of the edit overlay, where the edits put them.
//
// An object is {m: model, x, y, a: angle in degrees, k: 1 when an edit changed it}; a marker is {q: name, s: station,
// x, y, dir, voulu: set by the user}. An item is {kind: "objet" | "repere", o}.
"use strict";

window.RETOUCHES_OBJETS = (() => {
  const MARKER_COLOURS = { controle: "#e8a33c", depart: "#3cb371", arrivee: "#e5241f", stop: "#8d8d93" };
  const OBJECT_COLOURS = { gantry: "#d9d9dc", changed: "#9be09f", plain: "#b9b9c0" };
  const GANTRY = "portique";
  const BOX_M = [1.2, 1.6, 1.2];
  const HOVER_SCALE = 1.6;
  const POLE = { radiusM: 0.35, heightM: 10, ballRadiusM: 1.6 };
  const HANDLE_LIFT_M = { repere: 11, objet: 0.8 };
  const TAG_LIFT_M = { repere: 14, objet: 3 };
  const TAG_PX = { width: 150, height: 23 };
  const GRAB_PX = 18;

  // The axis

  /** The axis point at a station: {x, y, dir}, the direction in radians from east towards north. */
  function axe(station) {
    const { axis, every } = RETOUCHES.route();
    const along = UTILES.clamp(station / every, 0, axis.length - 1);
    // The last sample may repeat the one before it, and would give no direction.
    const lastSegment = axis.length - (axis.at(-1).join() === axis.at(-2).join() ? 3 : 2);
    const index = Math.min(Math.floor(along), lastSegment);
    const [[x, y], [toX, toY]] = [axis[index], axis[index + 1]].map(([X, Z]) => RETOUCHES.versLocal(X, Z));
    const share = Math.min(1, along - index);
    return { x: x + (toX - x) * share, y: y + (toY - y) * share, dir: Math.atan2(toY - y, toX - x) };
  }

  /** The station `s` of the axis point nearest to (x, y), and its distance `d`. */
  function abscisse(x, y) {
    const { axis, every, length } = RETOUCHES.route();
    const [X, Z] = RETOUCHES.versVue(x, y);
    let nearest = { s: 0, d: Infinity };
    for (let index = 0; index + 1 < axis.length; index++) {
      const { share, distance } = RETOUCHES_CALCUL.projection(X, Z, axis[index], axis[index + 1]);
      if (distance < nearest.d) nearest = { s: Math.min(length, (index + share) * every), d: distance };
    }
    return nearest;
  }

  // What the edits make of the last build

  /**
   * Where the markers lie, in metres along the road, when the user wants those of `wanted` where they say and the
   * build puts them at `base` by default: the control follows the start, and the stop the finish, unless they were set
   * too.
   */
  function reperesVoulus(base, wanted) {
    const { depart, arrivee } = { ...base, ...wanted };
    const followers = { controle: base.controle + depart - base.depart, stop: base.stop + arrivee - base.arrivee };
    return { depart, arrivee, ...followers, ...wanted };
  }

  /** Whether markers keep the room that the build asks of those that the user sets (`least`) on a road that long. */
  function tiennent({ controle, depart, arrivee, stop }, length, least) {
    return (
      controle >= least.debut_m &&
      depart - controle >= least.ecart_m &&
      arrivee - depart >= least.chronometre_m &&
      stop - arrivee >= least.ecart_m &&
      length - stop >= least.fin_m
    );
  }

  /** The station of each marker, and `voulu`, the names of those the user set; null before any build. */
  function stations(placed, records) {
    const base = placed?.reperes_defaut ?? placed?.reperes;
    if (!base) return null;
    const markers = records.filter(({ type }) => type === "repere");
    const wanted = Object.fromEntries(markers.map(({ quoi, pos }) => [quoi, abscisse(...RETOUCHES.local(pos)).s]));
    return { ...reperesVoulus(base, wanted), voulu: new Set(Object.keys(wanted)) };
  }

  function markersOf(placed, records) {
    const at = stations(placed, records);
    return at ? Object.keys(MARKER_COLOURS).map((q) => ({ q, s: at[q], ...axe(at[q]), voulu: at.voulu.has(q) })) : [];
  }

  function objectAt(m, [x, y], a, k) {
    return { m, x, y, a, k };
  }

  /**
   * What an object edit leaves, as the build does it: an object that it may not add (a gantry, an unknown name) is not
   * added, and one that it may not add again is not moved.
   */
  function applyObjectEdit(objects, { action, modele, pos, de, vers, angle }, { local }, rules) {
    const addable = rules.objets.includes(modele);
    if (action === "ajouter") return addable ? [...objects, objectAt(modele, local(pos), angle, 1)] : objects;
    const alike = objects.filter(({ m }) => m === modele);
    const taken = RETOUCHES_CALCUL.nearest(alike, local(action === "retirer" ? pos : de), rules.prise_m);
    if (!taken || (action === "deplacer" && !addable)) return objects;
    const others = objects.filter((object) => object !== taken);
    return action === "deplacer" ? [...others, objectAt(modele, local(vers), angle, 1)] : others;
  }

  /** The objects that the edit records leave of those that the last build placed, in a frame, by the build's rules. */
  function objets(placed, records, frame, rules) {
    const built = (placed?.base ?? []).filter(({ pos }) => pos);
    let objects = built.map(({ modele, pos, angle }) => objectAt(modele, frame.local(pos), angle, 0));
    for (const record of records) {
      if (record.type === "objet") objects = applyObjectEdit(objects, record, frame, rules);
      if (record.type !== "vide") continue;
      const { dedans } = RETOUCHES_CALCUL.zoneOf(record, frame);
      objects = objects.filter(({ m, x, y }) => m === GANTRY || !dedans(x, y));
    }
    return objects;
  }

  // In the view

  /** The geometries and materials that all the items share, and the function that makes the meshes of one. */
  function makeKit(T3) {
    const shapes = {
      box: new T3.BoxGeometry(...BOX_M).translate(0, BOX_M[1] / 2, 0),
      pole: new T3.CylinderGeometry(POLE.radiusM, POLE.radiusM, POLE.heightM, 8).translate(0, POLE.heightM / 2, 0),
      ball: new T3.SphereGeometry(POLE.ballRadiusM, 16, 12).translate(0, HANDLE_LIFT_M.repere, 0),
    };
    const colours = Object.entries({ ...MARKER_COLOURS, ...OBJECT_COLOURS });
    const paints = Object.fromEntries(colours.map(([name, color]) => [name, new T3.MeshLambertMaterial({ color })]));

    function modelOf({ kind, o }) {
      if (kind === "repere") {
        return new T3.Group().add(new T3.Mesh(shapes.pole, paints[o.q]), new T3.Mesh(shapes.ball, paints[o.q]));
      }
      const paint = o.m === GANTRY ? paints.gantry : o.k ? paints.changed : paints.plain;
      return new T3.Mesh(shapes.box, paint).rotateY(T3.MathUtils.degToRad(o.a));
    }

    return { modelOf, dispose: () => Object.values({ ...shapes, ...paints }).forEach((part) => part.dispose()) };
  }

  function tagOf({ kind, o }, [left, top]) {
    const isMarker = kind === "repere";
    const text = isMarker
      ? `${RETOUCHES.A.t(`rt.o.rep.${o.q}`)} <b>${UTILES.km(o.s)}</b>`
      : UTILES.esc(RETOUCHES_PANNEAU.modelName(o.m));
    const style = `left: ${left}px; top: ${top}px; ${isMarker ? `--marker: ${MARKER_COLOURS[o.q]}` : ""}`;
    return `<span class="view-tag ${o.voulu ? "is-set" : ""}" style="${style}">${text}</span>`;
  }

  /** Lifts the tags that would cover one another: seen from afar, the control and the start are at one place. */
  function stacked(places) {
    places.sort((a, b) => b.pixel[1] - a.pixel[1]);
    places.forEach(({ pixel }, index) => {
      const below = places.slice(0, index).filter((other) => Math.abs(other.pixel[0] - pixel[0]) < TAG_PX.width);
      pixel[1] = Math.min(pixel[1], ...below.map((other) => other.pixel[1] - TAG_PX.height));
    });
    return places;
  }

  /** The markers and objects in the 3D view `view`. */
  function create(view, ground) {
    const kit = makeKit(view.T3);
    const group = new view.T3.Group();
    const tags = Object.assign(document.createElement("div"), { className: "view-tags" });
    let items = [];
    let hovered = null;
    view.scene.add(group);
    view.host.append(tags);

    /** Stands the items on the ground as it is now; true when one of them moved. */
    function seat() {
      const moves = items.map(({ o, model }) => {
        const place = ground.above(o.x, o.y);
        const moved = !place.equals(model.position);
        model.position.copy(place);
        return moved;
      });
      return group.visible && moves.includes(true);
    }

    function hover(item) {
      if (hovered?.kind === "objet") hovered.model.scale.setScalar(1);
      if (item?.kind === "objet") item.model.scale.setScalar(HOVER_SCALE);
      hovered = item;
    }

    function update(placed, records, visible) {
      const itemsOf = (kind, list) => list.map((o) => ({ kind, o, model: kit.modelOf({ kind, o }) }));
      const objects = objets(placed, records, RETOUCHES.frame(), RETOUCHES.regles());
      // An object that has just been turned stays highlighted, ready for the next turn: the last one there.
      const stillHovered =
        hovered?.kind === "objet" && RETOUCHES_CALCUL.nearest([...objects].reverse(), [hovered.o.x, hovered.o.y], 0.05);
      items = [...itemsOf("repere", markersOf(placed, records)), ...itemsOf("objet", objects)];
      group.clear();
      for (const { model } of items) group.add(model);
      group.visible = visible;
      hover(items.find(({ o }) => o === stillHovered) ?? null);
      seat();
    }

    function itemUnder({ sx, sy }) {
      const handles = items.flatMap((item) => {
        const pixel = ground.onScreen(item.o.x, item.o.y, HANDLE_LIFT_M[item.kind]);
        return pixel ? { item, x: pixel[0], y: pixel[1] } : [];
      });
      return RETOUCHES_CALCUL.nearest(handles, [sx, sy], GRAB_PX)?.item ?? null;
    }

    function placeTags() {
      const shown = group.visible && VUE3D.mode !== "hood";
      const named = shown ? items.filter((item) => item.kind === "repere" || item === hovered) : [];
      const places = named.map((item) => ({ item, pixel: ground.onScreen(item.o.x, item.o.y, TAG_LIFT_M[item.kind]) }));
      tags.innerHTML = UTILES.each(stacked(places.filter(({ pixel }) => pixel)), ({ item, pixel }) =>
        tagOf(item, pixel),
      );
    }

    function dispose() {
      view.scene.remove(group);
      tags.remove();
      kit.dispose();
    }

    return { update, seat, hover, itemUnder, placeTags, dispose, list: () => items, hovered: () => hovered };
  }

  return { MARKER_COLOURS, axe, abscisse, reperesVoulus, tiennent, stations, objets, create };
})();
