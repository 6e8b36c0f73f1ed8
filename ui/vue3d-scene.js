// The plain scene of a route preview: relief grid, road ribbons and cone trees. It needs nothing more from the server,
// so it shows at once, and stays when the full render is off. X is east, Z south, Y the height above the grid's base.
"use strict";

window.VUE3D_SCENE = (() => {
  const DEFAULT_WIDTH_M = 6;
  const ARM_WIDTH_M = 4;
  const SHOULDER_M = 1.5;
  const ROAD_LIFT_M = 0.15;
  const ARM_LIFT_M = 0.6;
  const TREE_SINK_M = 0.5;
  const TREE_SLIMNESS = 0.21;
  const TRACE_SHARE = 0.0036; // half its width, over its distance to the camera
  const ROAD_COLOURS = { asphalt: 0x55565c, gravel: 0xc2a57a };
  const TRACE_COLOURS = { asphalt: 0x5f63c4, gravel: 0xd07a22 }; // as in the legend
  const PALETTES = {
    dark: { sky: 0x141c29, flat: 0x55704c, steep: 0x6f6a60, tree: 0x2f5a3a, shoulder: 0x77705c },
    light: { sky: 0xdbe6f0, flat: 0x9db884, steep: 0xb0a793, tree: 0x4f8457, shoulder: 0xb9b094 },
  };

  function palette() {
    return PALETTES[document.documentElement.dataset.theme] ?? PALETTES.dark;
  }

  /** The point of the route's axis at a station, in the scene. */
  function axisPoint({ axis, z, every, length, terrain }, station) {
    const last = axis.length - 2;
    const along = UTILES.clamp(station, 0, length);
    const index = Math.min(Math.floor(along / every), last);
    // The last piece is what is left of the route, usually shorter than the others.
    const piece = index === last ? length - last * every : every;
    const share = piece > 0 ? Math.min(1, (along - index * every) / piece) : 0;
    const sample = (at) => new THREE.Vector3(axis[at][0], z[at] - terrain.base, axis[at][1]);
    return sample(index).lerp(sample(index + 1), share);
  }

  // The ground

  /** Two triangles a cell, for a grid of `columns` by `rows` vertices whose rows go north. */
  function gridTriangles(columns, rows) {
    const indices = [];
    for (let row = 0; row < rows - 1; row++) {
      for (let column = 0; column < columns - 1; column++) {
        const corner = row * columns + column;
        indices.push(corner, corner + 1, corner + columns, corner + 1, corner + columns + 1, corner + columns);
      }
    }
    return indices;
  }

  function makeTerrain({ x0, y0, step, nx, ny }, heights) {
    const positions = new THREE.BufferAttribute(new Float32Array(3 * nx * ny), 3);
    const uvs = new THREE.BufferAttribute(new Float32Array(2 * nx * ny), 2);
    for (let vertex = 0; vertex < nx * ny; vertex++) {
      const [column, row] = [vertex % nx, Math.floor(vertex / nx)];
      positions.setXYZ(vertex, x0 + column * step, heights[vertex] / 10, y0 - row * step);
      uvs.setXY(vertex, column / (nx - 1), row / (ny - 1));
    }
    const geometry = new THREE.BufferGeometry().setIndex(gridTriangles(nx, ny));
    geometry.setAttribute("position", positions).setAttribute("uv", uvs);
    geometry.setAttribute("color", new THREE.BufferAttribute(new Float32Array(3 * nx * ny), 3));
    geometry.computeVertexNormals();
    const terrain = new THREE.Mesh(geometry, new THREE.MeshLambertMaterial({ vertexColors: true }));
    terrain.frustumCulled = false; // relief edits move it out of its first bounds
    return terrain;
  }

  /** Colours the ground by its slope. */
  function colorTerrain({ geometry }) {
    const { normal, color } = geometry.attributes;
    const flat = new THREE.Color(palette().flat);
    const steep = new THREE.Color(palette().steep);
    const mixed = new THREE.Color();
    for (let vertex = 0; vertex < normal.count; vertex++) {
      mixed.lerpColors(steep, flat, THREE.MathUtils.smoothstep(normal.getY(vertex), 0.7, 0.95));
      color.setXYZ(vertex, mixed.r, mixed.g, mixed.b);
    }
    color.needsUpdate = true;
  }

  /** The bilinear value of a grid at a fractional column and row; past an edge, the value on that edge. */
  function bilinear(valueAt, columns, rows, column, row) {
    const left = UTILES.clamp(Math.floor(column), 0, columns - 2);
    const bottom = UTILES.clamp(Math.floor(row), 0, rows - 2);
    const across = UTILES.clamp(column - left, 0, 1);
    const up = UTILES.clamp(row - bottom, 0, 1);
    const corner = bottom * columns + left;
    const south = valueAt(corner) * (1 - across) + valueAt(corner + 1) * across;
    const north = valueAt(corner + columns) * (1 - across) + valueAt(corner + columns + 1) * across;
    return south * (1 - up) + north * up;
  }

  function groundOf(terrain, { x0, y0, step, nx, ny }) {
    const { position } = terrain.geometry.attributes;
    const heightAt = (vertex) => position.getY(vertex);
    return (X, Z) => bilinear(heightAt, nx, ny, (X - x0) / step, (y0 - Z) / step);
  }

  // Roads

  /** A strip along `points`, each {X, Y, Z, halfWidth, colour}. */
  function makeRibbon(points, depthBias) {
    const positions = [];
    const colours = [];
    points.forEach(({ X, Y, Z, halfWidth, colour }, index) => {
      const before = points[Math.max(0, index - 2)];
      const after = points[Math.min(points.length - 1, index + 2)];
      const scale = halfWidth / (Math.hypot(after.X - before.X, after.Z - before.Z) || 1);
      const [rightX, rightZ] = [(before.Z - after.Z) * scale, (after.X - before.X) * scale];
      const rgb = new THREE.Color(colour).toArray();
      positions.push(X - rightX, Y, Z - rightZ, X + rightX, Y, Z + rightZ);
      colours.push(...rgb, ...rgb);
    });
    const geometry = new THREE.BufferGeometry().setIndex(gridTriangles(2, points.length));
    geometry.setAttribute("position", new THREE.Float32BufferAttribute(positions, 3));
    geometry.setAttribute("color", new THREE.Float32BufferAttribute(colours, 3));
    geometry.computeVertexNormals();
    const bias = { polygonOffset: true, polygonOffsetFactor: -depthBias, polygonOffsetUnits: -depthBias };
    return new THREE.Mesh(geometry, new THREE.MeshLambertMaterial({ vertexColors: true, ...bias }));
  }

  function roadPoints({ axis, z, width, every, surface, terrain }) {
    return axis.map(([X, Z], index) => {
      const run = surface.find(([, last]) => index * every <= last) ?? surface.at(-1);
      const Y = z[index] - terrain.base + ROAD_LIFT_M;
      const kind = ECRANS.surfKind(run?.[2]);
      return { X, Y, Z, halfWidth: (width[index] ?? DEFAULT_WIDTH_M) / 2, kind, colour: ROAD_COLOURS[kind] };
    });
  }

  function makeShoulder(points) {
    const widen = (point) => ({ ...point, Y: point.Y - 0.1, halfWidth: point.halfWidth + SHOULDER_M, colour: "white" });
    return makeRibbon(points.map(widen), 1);
  }

  function makeArm({ pts, width, surface }, ground) {
    const look = { halfWidth: (width ?? ARM_WIDTH_M) / 2, colour: ROAD_COLOURS[ECRANS.surfKind(surface)] };
    const points = pts.map(([X, Z]) => ({ X, Y: ground(X, Z) + ARM_LIFT_M, Z, ...look }));
    return makeRibbon(points, 1);
  }

  const TRACE_VERTEX = /* glsl */ `
    attribute vec3 color;
    varying vec3 vColour;
    varying float vSide;
    void main() {
      vec3 seen = (modelViewMatrix * vec4(position, 1.0)).xyz;
      vec3 across = normalize(cross(mat3(modelViewMatrix) * normal, seen));
      vColour = color;
      vSide = 2.0 * uv.x - 1.0;
      gl_Position = projectionMatrix * vec4(seen - across * vSide * seen.z * ${TRACE_SHARE}, 1.0);
    }`;

  const TRACE_FRAGMENT = /* glsl */ `
    uniform float uOpacity;
    varying vec3 vColour;
    varying float vSide;
    void main() {
      gl_FragColor = vec4(mix(vColour, vec3(1.0), smoothstep(0.35, 0.75, abs(vSide))), uOpacity);
    }`;

  /** A line along the route, over everything and of constant width on the screen: from afar the road is a hair. */
  function makeTrace(points) {
    const at = (index) => points[UTILES.clamp(index, 0, points.length - 1)];
    const direction = (index) => ["X", "Y", "Z"].map((axis) => at(index + 2)[axis] - at(index - 2)[axis]);
    const onBothEdges = (valuesOf) => points.flatMap((point, index) => Array(2).fill(valuesOf(point, index)).flat());
    const geometry = RENDU_OUTILS.geometryOf({
      position: onBothEdges(({ X, Y, Z }) => [X, Y, Z]),
      normal: onBothEdges((_, index) => direction(index)),
      color: onBothEdges(({ kind }) => new THREE.Color(TRACE_COLOURS[kind]).toArray()),
      uv: points.flatMap(() => [0, 0, 1, 0]),
      index: gridTriangles(2, points.length),
    });
    const shaders = {
      vertexShader: TRACE_VERTEX,
      fragmentShader: TRACE_FRAGMENT,
      uniforms: { uOpacity: { value: 1 } },
    };
    const onTop = { side: THREE.DoubleSide, transparent: true, depthTest: false };
    return new THREE.Mesh(geometry, new THREE.ShaderMaterial({ ...shaders, ...onTop }));
  }

  // Trees and light

  /** Stands a cone of an instanced mesh on the ground at `foot`, in a shade of its own unless a tint is given. */
  function setTree(trees, index, foot, height, tint) {
    const shade = 0.82 + ((index * 7919) % 100) / 550;
    const matrix = new THREE.Matrix4().makeScale(TREE_SLIMNESS * height, height, TREE_SLIMNESS * height);
    trees.setMatrixAt(index, matrix.setPosition(foot.x, foot.y - TREE_SINK_M, foot.z));
    trees.instanceColor.set(tint ?? [shade, shade, shade], 3 * index);
  }

  function makeTrees(packed, ground) {
    const values = new Int16Array(UTILES.fromBase64(packed).buffer);
    const count = values.length / 3;
    const cone = new THREE.ConeGeometry(1, 1, 7).translate(0, 0.5, 0);
    const trees = new THREE.InstancedMesh(cone, new THREE.MeshLambertMaterial(), count);
    // Instance colours from the start: the edit overlay draws coloured trees with this same material.
    trees.instanceColor = new THREE.BufferAttribute(new Float32Array(3 * count), 3);
    for (let tree = 0; tree < count; tree++) {
      const [X, Z, decimetres] = values.subarray(3 * tree);
      setTree(trees, tree, { x: X, y: ground(X, Z), z: Z }, decimetres / 10);
    }
    return trees;
  }

  function makeLights() {
    const sun = new THREE.DirectionalLight(0xfff4e0, 0.7);
    sun.position.set(-0.6, 0.8, 0.45);
    return [new THREE.HemisphereLight(0xe6efff, 0x5c584c, 0.62), sun];
  }

  /** The meshes and lights of a route preview, with `ground(X, Z)`, the height of its terrain mesh. */
  function build(route) {
    const { h, ...grid } = route.terrain;
    const heights = new Int16Array(UTILES.fromBase64(h).buffer);
    const terrain = makeTerrain(grid, heights);
    const ground = groundOf(terrain, grid);
    const points = roadPoints(route);
    const road = makeRibbon(points, 2);
    const shoulder = makeShoulder(points);
    const arms = route.arms.filter(({ pts }) => pts.length > 1).map((arm) => makeArm(arm, ground));
    const trees = makeTrees(route.trees, ground);
    const lights = makeLights();
    const parts = [terrain, road, shoulder, trees, ...arms, ...lights];
    return { grid, heights, ground, terrain, road, shoulder, arms, trees, lights, parts, trace: makeTrace(points) };
  }

  /** Gives the scene the colours of the page's theme. */
  function recolor(scene, { terrain, shoulder, trees }) {
    scene.background = new THREE.Color(palette().sky);
    shoulder.material.color.set(palette().shoulder);
    trees.material.color.set(palette().tree);
    colorTerrain(terrain);
  }

  /** Takes an object out of its scene and frees the geometries and materials under it; textures are their owner's. */
  function dispose(object) {
    object.parent?.remove(object);
    object.traverse((part) => {
      for (const resource of [part.geometry, part.material, part.customDepthMaterial]) resource?.dispose();
      part.dispose?.();
    });
  }

  return { build, recolor, colorTerrain, setTree, dispose, axisPoint, bilinear, gridTriangles };
})();
