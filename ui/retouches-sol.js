// The ground of the edit overlay: the 3D view's terrain reshaped by the relief edits, and what lies under the
// pointer. Heights count from the grid's base, as the scene's do.
"use strict";

window.RETOUCHES_SOL = (() => {
  const RAY = { firstM: 1, lastM: 9000, leastStepM: 0.5, stepShare: 0.003, bisections: 12 };

  /** The ground over the 3D view `view`. */
  function create(view) {
    const { base, x0, y0, ...size } = view.grid;
    const unedited = Float32Array.from(view.heights, (decimetres) => decimetres / 10);
    const [left, bottom] = RETOUCHES.versLocal(x0, y0);
    const grid = { ...size, x0: left, y0: bottom, z: unedited.slice() };

    /** NaN where there is no ground. */
    function heightInView(X, Z) {
      const rendered = window.RENDU?.actif ? RENDU.hauteur(X, Z) : NaN;
      if (Number.isFinite(rendered)) return rendered;
      const [column, row] = [(X - x0) / grid.step, (y0 - Z) / grid.step];
      const inside = column >= 0 && column <= grid.nx - 1 && row >= 0 && row <= grid.ny - 1;
      return inside ? VUE3D_SCENE.bilinear((node) => grid.z[node], grid.nx, grid.ny, column, row) : NaN;
    }

    const height = (x, y) => heightInView(view.a0 + x, view.a1 - y);

    /** The place in the scene that lies `lift` metres above the ground at a local point. */
    function above(x, y, lift = 0) {
      return new view.T3.Vector3(view.a0 + x, (height(x, y) || 0) + lift, view.a1 - y);
    }

    /** Adds the relief edits among `records` to the ground as it is; true when they reach it. */
    function add(records) {
      return RETOUCHES_CALCUL.relief(grid, RETOUCHES_CALCUL.reliefEdits(records, RETOUCHES.frame(), base)) !== null;
    }

    function rebuild(records) {
      grid.z.set(unedited);
      add(records);
    }

    function updateMesh() {
      const { geometry } = view.terrain;
      const { position } = geometry.attributes;
      if (grid.z.every((z, node) => z === position.getY(node))) return;
      grid.z.forEach((z, node) => position.setY(node, z));
      position.needsUpdate = true;
      geometry.computeVertexNormals();
      view.colorTerrain();
    }

    /** Where a ray first goes under the ground, or null. */
    function meet(ray) {
      const place = new view.T3.Vector3();
      const clearanceAt = (distance) => ray.at(distance, place).y - heightInView(place.x, place.z);
      let [near, far] = [null, RAY.firstM];
      for (; far < RAY.lastM; far += Math.max(RAY.leastStepM, RAY.stepShare * far)) {
        const clearance = clearanceAt(far);
        if (near !== null && clearance <= 0) break;
        if (near !== null || Number.isFinite(clearance)) near = far;
      }
      if (far >= RAY.lastM) return null;
      for (let round = 0; round < RAY.bisections; round++) {
        const middle = (near + far) / 2;
        if (clearanceAt(middle) > 0) near = middle;
        else far = middle;
      }
      return ray.at(far, place);
    }

    /** The ground under the pointer: {x, y, z its altitude, sx, sy its place in the view in pixels}, or null. */
    function pick(event) {
      const { T3, host, camera } = view;
      const [sx, sy] = UTILES.pointer(event, host);
      const caster = new T3.Raycaster();
      caster.setFromCamera({ x: (2 * sx) / host.clientWidth - 1, y: 1 - (2 * sy) / host.clientHeight }, camera);
      const place = meet(caster.ray);
      if (!place) return null;
      const [x, y] = RETOUCHES.versLocal(place.x, place.z);
      const z = height(x, y) + base;
      return Number.isFinite(z) ? { x, y, z, sx, sy } : null;
    }

    /** The pixel of the view that shows the place `lift` metres above a local point; null when out of sight. */
    function onScreen(x, y, lift) {
      const shown = above(x, y, lift).project(view.camera);
      if (Math.max(Math.abs(shown.x), Math.abs(shown.y), Math.abs(shown.z)) > 1) return null;
      return [((1 + shown.x) / 2) * view.host.clientWidth, ((1 - shown.y) / 2) * view.host.clientHeight];
    }

    return { grid, altitude: (x, y) => height(x, y) + base, above, add, rebuild, updateMesh, pick, onScreen };
  }

  return { create };
})();
