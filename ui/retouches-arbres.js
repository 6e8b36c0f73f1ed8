// The trees of the edit overlay: the stage's own as the edits leave them, and those that the edits plant.
//
// A tree is {x, y, h, k, e}: its place, its height, where it comes from, and its species when one was chosen.
"use strict";

window.RETOUCHES_ARBRES = (() => {
  const SOURCE = { stage: 0, painted: 1, placed: 2 };
  const BUCKET_M = 25;
  const EDITED_TINT = [0.72, 0.95, 0.74];
  const CAPACITY = { least: 1024, spare: 1.3 };

  // The list

  /** The stage's trees, from their x, y, height triples, with an index that serves every later list. */
  function standOf(triples) {
    const trees = Array.from({ length: triples.length / 3 }, (_, index) => {
      const [x, y, h] = triples.subarray(3 * index);
      return { x, y, h, k: SOURCE.stage, uneditedHeight: h };
    });
    return { triples, trees, ...RETOUCHES_CALCUL.cellIndex(trees, BUCKET_M, ({ x, y }) => [x, y]) };
  }

  /** Whether a tree is high enough to be one, by the build's rules {arbre_min_m}. */
  const isShownBy =
    ({ arbre_min_m: least }) =>
    ({ h }) =>
      h >= least;

  /** Brushes and zones, in order. Lowers the stand's trees in place and gives those that are painted. */
  function paint(stand, records, frame, isShown) {
    let painted = [];
    function plant(trees, { essence }) {
      painted = painted.concat(trees.map(([x, y, h]) => ({ x, y, h, k: SOURCE.painted, e: essence })));
    }
    function lower(box, shareAt) {
      for (const tree of [...stand.within(box), ...painted]) {
        const inBox = tree.x >= box[0] && tree.y >= box[1] && tree.x <= box[2] && tree.y <= box[3];
        if (inBox) tree.h *= 1 - shareAt(tree.x, tree.y);
      }
    }
    for (const record of records) {
      const { type, densite, hauteur } = record;
      if (type === "foret") {
        const stroke = RETOUCHES_CALCUL.strokeOf(record, frame);
        if (record.outil === "gommer") lower(stroke.boite, stroke.weight);
        else plant(RETOUCHES_CALCUL.arbresPeints(stroke, densite, hauteur), record);
      } else if (type === "foret-zone") {
        plant(
          RETOUCHES_CALCUL.arbresZone(frame.local(record.o), RETOUCHES_CALCUL.zoneOf(record, frame), densite, hauteur),
          record,
        );
      } else if (type === "vide") {
        const { boite, dedans } = RETOUCHES_CALCUL.zoneOf(record, frame);
        lower(boite, (x, y) => Number(dedans(x, y)));
      }
    }
    return painted.filter(isShown);
  }

  /**
   * The edits of single trees, in order, over the stand and the `painted` trees, each taking the nearest tree within
   * `reach` metres. Gives all but the stand's.
   */
  function place(stand, painted, records, frame, reach, isShown) {
    let others = painted;
    function put(position, h, e) {
      const [x, y] = frame.local(position);
      others.push({ x, y, h, k: SOURCE.placed, e });
    }
    function take(position) {
      const point = frame.local(position);
      const standing = [...stand.within(RETOUCHES_CALCUL.grown([...point, ...point], reach))].filter(isShown);
      const tree = RETOUCHES_CALCUL.nearest([...standing, ...others], point, reach);
      const taken = tree && { ...tree };
      if (tree?.k === SOURCE.stage) tree.h = 0;
      else others = others.filter((other) => other !== tree);
      return taken;
    }
    for (const record of records) {
      if (record.type === "vide") {
        const { dedans } = RETOUCHES_CALCUL.zoneOf(record, frame);
        others = others.filter(({ x, y, k }) => k !== SOURCE.placed || !dedans(x, y));
      } else if (record.type === "arbre" && record.action === "ajouter") {
        put(record.pos, record.hauteur, record.essence);
      } else if (record.type === "arbre") {
        const tree = take(record.action === "retirer" ? record.pos : record.de);
        if (tree && record.action === "deplacer") put(record.vers, tree.h, tree.e);
      }
    }
    return others;
  }

  /**
   * The trees that stand once `records` are applied, the stage's first, by the build's rules {prise_m, arbre_min_m}: an
   * edit takes the nearest tree within its reach, and a tree lowered below the least height is none.
   */
  function edited(stand, records, frame, rules) {
    const isShown = isShownBy(rules);
    for (const tree of stand.trees) tree.h = tree.uneditedHeight;
    const others = place(stand, paint(stand, records, frame, isShown), records, frame, rules.prise_m, isShown);
    return stand.trees.filter(isShown).concat(others);
  }

  // The cones

  /** The trees in the 3D view `view`, in place of its own. The full render knows them by their material. */
  function create(view, ground) {
    const { T3 } = view;
    let stand = null;
    let trees = [];
    let mesh = null;

    function removeMesh() {
      view.scene.remove(mesh);
      mesh?.dispose();
      mesh = null;
      view.trees.visible = true;
    }

    function makeRoomFor(count) {
      if (mesh?.instanceMatrix.count >= count) return;
      removeMesh();
      const capacity = Math.max(CAPACITY.least, Math.ceil(CAPACITY.spare * count));
      mesh = new T3.InstancedMesh(view.trees.geometry, view.trees.material, capacity);
      mesh.instanceColor = new T3.BufferAttribute(new Float32Array(3 * capacity), 3);
      view.scene.add(mesh);
      view.trees.visible = false;
    }

    /** Stands the trees on the ground as it is now. */
    function seat() {
      if (!stand) return removeMesh();
      makeRoomFor(trees.length);
      trees.forEach(({ x, y, h, k }, index) => {
        VUE3D_SCENE.setTree(mesh, index, ground.above(x, y), h, k === SOURCE.stage ? null : EDITED_TINT);
      });
      mesh.count = trees.length;
      mesh.instanceMatrix.needsUpdate = mesh.instanceColor.needsUpdate = true;
    }

    /** Until the stage's trees have come, `triples` is null and the view keeps its own. */
    function update(triples, records) {
      if (stand?.triples !== triples) stand = triples && standOf(triples);
      trees = stand ? edited(stand, records, RETOUCHES.frame(), RETOUCHES.regles()) : [];
      seat();
    }

    return { update, seat, list: () => trees, dispose: removeMesh };
  }

  return { standOf, edited, create };
})();
