// The edit overlay. It shows the stage in the 3D view as the edits will make it, and hands the pointer to the
// active tool as points on the ground. A record that a gesture has not added yet is passed to each call as `draft`.
"use strict";

window.RETOUCHES_3D = (() => {
  const TREE_GRAB_M = 4;
  const CHANGES = {
    relief: ["tout", "relief", "zone-plane"],
    trees: ["tout", "arbres", "foret", "foret-zone", "arbre", "vide"],
    objects: ["tout", "objets", "objet", "repere", "vide"],
  };

  let parts = null; // {view, ground, trees, drawings, objects}, over the view's current terrain
  let state = null;
  let tool = null;
  const pointer = { point: null, pressed: false };
  const waiting = new Map(); // the previews for the next animation frame, each with its latest draft

  function records(draft) {
    return [...RETOUCHES.actives(state), ...(draft ? [draft] : [])];
  }

  /** A function that does nothing while the overlay is not set up, and asks for a frame after its work. */
  function drawing(work) {
    return (...args) => {
      if (!parts) return;
      work(...args);
      parts.view.draw();
    };
  }

  /** A function that runs `preview` at the next animation frame, however often it is called until then. */
  function oncePerFrame(preview) {
    return (draft) => {
      waiting.set(preview, draft);
      requestAnimationFrame(() => {
        const latest = waiting.get(preview);
        if (waiting.delete(preview)) preview(latest);
      });
    };
  }

  // Previews

  const showGround = drawing(() => {
    parts.ground.updateMesh();
    parts.trees.seat();
    parts.objects.seat();
  });
  const showGroundSoon = oncePerFrame(showGround);

  const reliefMaj = drawing((draft) => {
    parts.ground.rebuild(records(draft));
    showGround();
  });

  function reliefTouche(record) {
    if (parts?.ground.add([record])) showGroundSoon();
  }

  const arbresMaj = drawing((draft) => parts.trees.update(state.arbres, records(draft)));
  const objetsMaj = drawing((draft) => parts.objects.update(state.objets, records(draft), Boolean(tool?.objets)));
  const traceMaj = drawing((corners, closed) => parts.drawings.showOutline(corners ?? [], closed));

  const calqueMaj = drawing((draft) => {
    const selected = state.doc?.retouches.find(({ id }) => id === state.sel);
    parts.drawings.paint(records(draft), selected, tool);
  });

  function curseurMaj() {
    const { point } = pointer;
    if (parts?.drawings.showCursor(point, point ? tool?.curseur(point) : [])) parts.view.draw();
  }

  function survoler(item) {
    if (!parts || item === parts.objects.hovered()) return;
    parts.objects.hover(item);
    parts.view.draw();
  }

  /** Works out again what a change concerns. `what` is "tout", a record type, "arbres", "objets" or "sel". */
  function maj(changedState, what) {
    if (!parts || changedState !== state) return;
    // A preview still waiting for its frame would show a draft that has since been added or dropped.
    for (const preview of [arbresMaj, calqueMaj]) waiting.delete(preview);
    if (CHANGES.relief.includes(what)) reliefMaj();
    if (CHANGES.trees.includes(what)) arbresMaj();
    if (CHANGES.objects.includes(what)) objetsMaj();
    calqueMaj();
  }

  // The hooks of the 3D view

  function pointAt(event) {
    const isUsable = tool && VUE3D.mode !== "hood" && RETOUCHES.canEdit();
    pointer.point = isUsable ? parts.ground.pick(event) : null;
    return pointer.point;
  }

  const POINTER_HOOK = {
    down(event) {
      pointer.pressed = pointAt(event) !== null && tool.down(pointer.point, event) !== false;
      return pointer.pressed;
    },
    move(event) {
      if (pointAt(event)) tool.move(pointer.point, event, pointer.pressed);
      curseurMaj();
    },
    up() {
      pointer.pressed = false;
      tool?.up(pointer.point);
    },
    leave() {
      pointer.point = null;
      curseurMaj();
      survoler(null);
    },
  };

  function afterFrame() {
    // The ground of the full render changes under the objects as its tiles come.
    if (parts.objects.seat()) parts.view.draw();
    parts.objects.placeTags();
  }

  // Attaching

  function useTool(next) {
    if (next === tool) return;
    const previous = tool;
    tool = next;
    previous?.reset();
    curseurMaj();
  }

  /** Takes the overlay off the 3D view, and drops the gesture under way. */
  function debrancher() {
    if (!parts) return;
    const { trees, drawings, objects } = parts;
    parts = state = VUE3D.tool = VUE3D.after = pointer.point = null;
    useTool(null);
    for (const part of [trees, drawings, objects]) part.dispose();
  }

  function setUp(view) {
    const ground = RETOUCHES_SOL.create(view);
    const [trees, drawings, objects] = [RETOUCHES_ARBRES, RETOUCHES_CALQUE, RETOUCHES_OBJETS].map((module) =>
      module.create(view, ground),
    );
    parts = { view, ground, trees, drawings, objects };
    Object.assign(VUE3D, { tool: POINTER_HOOK, after: afterFrame });
  }

  /** Lays an edit state over the 3D view, with the active tool or none. */
  function brancher(editState, activeTool) {
    const view = VUE3D.ext();
    const isNew = editState !== state || view.terrain !== parts?.view.terrain;
    if (isNew) {
      debrancher();
      setUp(view);
      state = editState;
    }
    useTool(activeTool);
    maj(state, isNew ? "tout" : "objets");
  }

  // prettier-ignore
  return {
    brancher, debrancher, maj, curseurMaj, traceMaj, reliefTouche, reliefMaj, arbresMaj, objetsMaj, survoler,
    arbresPlus: oncePerFrame(arbresMaj),
    calquePlus: oncePerFrame(calqueMaj),
    objetSous: (point) => parts?.objects.itemUnder(point) ?? null,
    arbreProche: ({ x, y }, reach = TREE_GRAB_M) => RETOUCHES_CALCUL.nearest(parts?.trees.list() ?? [], [x, y], reach),
    altitude: (x, y) => parts?.ground.altitude(x, y) ?? NaN,
    abscisse: RETOUCHES_OBJETS.abscisse,
    axe: RETOUCHES_OBJETS.axe,
    reperes: (draft) => (parts ? RETOUCHES_OBJETS.stations(state.objets, records(draft)) : null),
    get objets() { return parts?.objects.list() ?? []; },
    get survol() { return parts?.objects.hovered() ?? null; },
    get pret() { return parts !== null; },
  };
})();
