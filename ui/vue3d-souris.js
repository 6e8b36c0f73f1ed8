// What the pointer does in the 3D view: orbit, pan and zoom, or drive along the road in the driver's view. The active
// edit tool is asked first.
"use strict";

window.VUE3D_SOURIS = (() => {
  const TURN_PER_PX = 0.005;
  const DRIVE_M_PER_PX = 0.5;
  const DRIVE_M_PER_WHEEL_PX = 0.1;
  const ZOOM_PER_WHEEL_PX = 0.0012;
  const WHEEL_LINE_PX = 33;
  const RADIUS_M = [12, 20000];
  const TILT = [0.05, 1.5]; // radians from the vertical

  function turn({ orbit }, dx, dy) {
    orbit.azimuth -= dx * TURN_PER_PX;
    orbit.tilt = UTILES.clamp(orbit.tilt - dy * TURN_PER_PX, ...TILT);
  }

  /** Slides the ground under the pointer. */
  function pan({ orbit, camera, host, mode }, dx, dy) {
    const metresPerPx = (2 * orbit.radius * Math.tan((camera.fov * Math.PI) / 360)) / host.clientHeight;
    const { azimuth, tilt } = mode === "top" ? { azimuth: 0, tilt: 0 } : orbit;
    const right = -dx * metresPerPx;
    const back = (-dy * metresPerPx) / Math.max(0.35, Math.cos(tilt));
    orbit.target.x += right * Math.cos(azimuth) + back * Math.sin(azimuth);
    orbit.target.z += back * Math.cos(azimuth) - right * Math.sin(azimuth);
  }

  /** Where the pointer meets the level of the orbit's target; the target itself when it points near the horizon. */
  function pointedPlace({ orbit, camera, host }, event) {
    const [x, y] = UTILES.pointer(event, host);
    const caster = new THREE.Raycaster();
    caster.setFromCamera({ x: (2 * x) / host.clientWidth - 1, y: 1 - (2 * y) / host.clientHeight }, camera);
    const level = new THREE.Plane(new THREE.Vector3(0, 1, 0), -orbit.target.y);
    const place = caster.ray.intersectPlane(level, new THREE.Vector3());
    return place?.distanceTo(orbit.target) < 2 * orbit.radius ? place : orbit.target;
  }

  function zoom(view, event, pixels) {
    const { orbit } = view;
    const radius = UTILES.clamp(orbit.radius * Math.exp(pixels * ZOOM_PER_WHEEL_PX), ...RADIUS_M);
    orbit.target.lerp(pointedPlace(view, event), 1 - radius / orbit.radius);
    orbit.radius = radius;
  }

  /** Listens on `host`. `drive(metres)` moves the cursor along the road; `orbitMoved()` follows each orbit change. */
  function attach(host, { drive, orbitMoved }) {
    let dragging = false;

    function moveCamera(press, dx, dy) {
      const view = VUE3D.ext();
      if (view.mode === "hood") return drive(dy * DRIVE_M_PER_PX);
      const turns = view.mode === "34" && press.button === 0 && !press.shiftKey;
      (turns ? turn : pan)(view, dx, dy);
      orbitMoved();
    }

    function cameraGesture(press) {
      let last = press;
      function move(event) {
        moveCamera(press, event.clientX - last.clientX, event.clientY - last.clientY);
        last = event;
      }
      return { move };
    }

    function onPress(press) {
      if (dragging) return;
      const { tool } = VUE3D;
      const gesture = press.button === 0 && tool?.down(press) ? tool : cameraGesture(press);
      dragging = true;
      UTILES.followDrag(
        (event) => gesture.move(event),
        (event) => {
          dragging = false;
          gesture.up?.(event);
        },
      );
    }

    function onWheel(event) {
      event.preventDefault();
      const pixels = event.deltaY * (event.deltaMode === WheelEvent.DOM_DELTA_PIXEL ? 1 : WHEEL_LINE_PX);
      if (VUE3D.mode === "hood") return drive(-pixels * DRIVE_M_PER_WHEEL_PX);
      zoom(VUE3D.ext(), event, pixels);
      orbitMoved();
    }

    host.addEventListener("pointerdown", onPress);
    host.addEventListener("pointermove", (event) => dragging || VUE3D.tool?.move(event));
    host.addEventListener("pointerleave", (event) => dragging || VUE3D.tool?.leave(event));
    host.addEventListener("wheel", onWheel, { passive: false });
    host.addEventListener("contextmenu", (event) => event.preventDefault());
  }

  return { attach };
})();
