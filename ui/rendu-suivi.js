// How the full render follows the edits in progress. The edit overlay draws on the view's plain scene and knows nothing
// of tiles or plant sets: before each frame, what it has done there is read back.
"use strict";

window.RENDU_SUIVI = (() => {
  const UNCHANGED_M = 0.001;

  /** Keeps the ground's relief equal to how far the view's terrain mesh is from its unedited heights. */
  function reliefWatcher({ terrain, grid, heights, a0, a1 }, ground) {
    const { position } = terrain.geometry.attributes;
    const { nx, ny, step } = grid;
    const [west, south] = [grid.x0 - a0, a1 - grid.y0];
    const offsets = new Float32Array(nx * ny);
    const offsetAt = (vertex) => offsets[vertex];
    let seenVersion = 0;

    function displacement(x, y) {
      const [column, row] = [(x - west) / step, (y - south) / step];
      if (column < 0 || row < 0 || column > nx - 1 || row > ny - 1) return 0;
      return VUE3D_SCENE.bilinear(offsetAt, nx, ny, column, row);
    }

    /** Takes the new offsets and returns the box of those that changed, in the route's frame. */
    function readOffsets() {
      const changed = new THREE.Box2();
      offsets.forEach((former, vertex) => {
        const offset = position.getY(vertex) - heights[vertex] / 10;
        if (Math.abs(offset - former) < UNCHANGED_M) return;
        offsets[vertex] = offset;
        changed.expandByPoint(new THREE.Vector2(west + (vertex % nx) * step, south + Math.floor(vertex / nx) * step));
      });
      return changed;
    }

    /** Says whether the terrain was written since the last call. */
    return () => {
      if (position.version === seenVersion) return false;
      seenVersion = position.version;
      const changed = readOffsets();
      if (changed.isEmpty()) return true;
      const { min, max } = changed.expandByScalar(2 * step); // one cell of slope, one for the normals
      ground.relief(displacement, [min.x, min.y, max.x, max.y]);
      return true;
    };
  }

  /** Gives the {X, Y, Z, h} of a mesh's trees: the very same list for as long as they do not change. */
  function treeWatcher() {
    let seen = null;
    return (mesh) => {
      if (!mesh) return null;
      const { instanceMatrix, count } = mesh;
      const { array, version } = instanceMatrix;
      if (seen?.array !== array || seen.version !== version) {
        const treeAt = (at) => ({ X: array[at + 12], Y: array[at + 13], Z: array[at + 14], h: array[at + 5] });
        seen = { array, version, trees: Array.from({ length: count }, (_, index) => treeAt(16 * index)) };
      }
      return seen.trees;
    };
  }

  /**
   * The result is to be called before each frame. It passes the relief and the paint on to the ground, and returns
   * {reliefChanged, overlayTrees (null without an overlay), replaced (the overlay's meshes that must not be drawn)}.
   */
  function creer(view, ground) {
    const { scene, terrain, trees, grid } = view;
    const followRelief = reliefWatcher(view, ground);
    const treesOf = treeWatcher();
    const paintBox = [grid.x0, grid.y0, (grid.nx - 1) * grid.step, (grid.ny - 1) * grid.step];
    return () => {
      const added = scene.children.filter((child) => child.visible && child !== terrain && child !== trees);
      const paint = added.find(({ geometry }) => geometry === terrain.geometry);
      const treeMesh = added.find(({ material }) => material === trees.material);
      RENDU_MATIERE.calque(paint?.material.map, paintBox);
      const replaced = [paint, treeMesh].filter(Boolean);
      return { reliefChanged: followRelief(), overlayTrees: treesOf(treeMesh), replaced };
    };
  }

  return { creer };
})();
