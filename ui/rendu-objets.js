// The start and finish gantries of the full 3D render.
"use strict";

window.RENDU_OBJETS = (() => {
  const CHECKS = { width: 64, height: 16, side: 4 };
  const COLOURS = {
    start: "#2f9e5a",
    finish: "#16171a",
    light: "#f2f2ee",
    post: "#3a3d42",
    cabin: "#d8d7cf",
    roof: "#4a4f57",
  };
  const DEFAULT_ROAD_WIDTH_M = 6;
  const POST = { side: 0.22, length: 6, top: 5.5, fromEdge: 1 };

  function checkeredTexture(T3, colour) {
    const canvas = Object.assign(document.createElement("canvas"), { width: CHECKS.width, height: CHECKS.height });
    const pen = canvas.getContext("2d");
    for (let y = 0; y < CHECKS.height; y += CHECKS.side) {
      for (let x = 0; x < CHECKS.width; x += CHECKS.side) {
        pen.fillStyle = ((x + y) / CHECKS.side) % 2 ? COLOURS.light : colour;
        pen.fillRect(x, y, CHECKS.side, CHECKS.side);
      }
    }
    return Object.assign(new T3.CanvasTexture(canvas), { magFilter: T3.NearestFilter, minFilter: T3.NearestFilter });
  }

  function box(T3, size, position, look) {
    const mesh = new T3.Mesh(new T3.BoxGeometry(...size), new T3.MeshLambertMaterial(look));
    mesh.position.set(...position);
    return mesh;
  }

  /** The road's heading at an axis sample. The last sample may repeat the one before, so it looks further back. */
  function headingAt(axis, sample) {
    const [fromX, fromZ] = axis[Math.max(0, sample - 2)];
    const [toX, toZ] = axis[Math.min(axis.length - 1, sample + 1)];
    return Math.atan2(toX - fromX, toZ - fromZ);
  }

  function gantry({ T3, route, base }, station, colour) {
    const sample = Math.floor(UTILES.clamp(station / route.every, 0, route.axis.length - 1));
    const halfSpan = (route.width[sample] ?? DEFAULT_ROAD_WIDTH_M) / 2 + POST.fromEdge;
    const post = (x) => box(T3, [POST.side, POST.length, POST.side], [x, 2.4, 0], { color: COLOURS.post });
    const posts = [post(-halfSpan), post(halfSpan)];
    const banner = box(T3, [2 * halfSpan + 0.3, 1, 0.12], [0, 5, 0], { map: checkeredTexture(T3, colour) });
    const cabin = box(T3, [2.2, 2.4, 2], [halfSpan + 3.2, 1.2, -4], { color: COLOURS.cabin });
    const roof = box(T3, [2.6, 0.18, 2.4], [halfSpan + 3.2, 2.5, -4], { color: COLOURS.roof });

    const group = new T3.Group().add(...posts, banner, cabin, roof);
    group.position.set(route.axis[sample][0], route.z[sample] - base, route.axis[sample][1]);
    group.rotation.y = headingAt(route.axis, sample);
    return { group, posts };
  }

  /** Stretches a post down to the ground; false while the ground is not known there. */
  function fitToGround(post, ground) {
    const { x, z } = post.getWorldPosition(post.position.clone());
    const length = POST.top - (ground.hauteur(x, z) - post.parent.position.y);
    if (!Number.isFinite(length)) return false;
    post.position.y = POST.top - length / 2;
    post.scale.y = length / POST.length;
    return true;
  }

  function free({ geometry, material }) {
    for (const resource of [geometry, material, material?.map]) resource?.dispose();
  }

  /** `view` is {T3, route, base}: the three.js namespace, the route preview, and the altitude of the scene's zero. */
  function creer(view) {
    const gantries = [gantry(view, 0, COLOURS.start), gantry(view, view.route.length, COLOURS.finish)];
    const groupe = new view.T3.Group().add(...gantries.map(({ group }) => group));
    const posts = gantries.flatMap((entry) => entry.posts);
    let fitted = false;
    return {
      groupe,
      maj(_segments, ground) {
        fitted ||= posts.map((post) => fitToGround(post, ground)).every(Boolean);
      },
      defaire: () => groupe.traverse(free),
    };
  }

  return { creer };
})();
