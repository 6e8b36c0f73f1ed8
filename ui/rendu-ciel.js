// The sky of the full render: its dome, the sun of a latitude and an hour, the shadows that it casts, and the haze.
"use strict";

window.RENDU_CIEL = (() => {
  const DECLINATION = (15 * Math.PI) / 180; // the sun of early May
  const LOWEST_SUN = 0.07; // sine of its height: the stage is never shown by night
  const HAZE_PER_M = 0.000095;
  const SHADOW_MAP_PX = 2048;
  const SHADOW_REACH_M = [70, 3000];
  const SHADOW_REACH_STEP = 1.3;
  const SUN_DISTANCE_M = 4000;
  const LOW_SUN = { sun: 0xffb070, sky: 0xc4c8e6, zenith: 0x44659f, horizon: 0xe9ccb0 };
  const HIGH_SUN = { sun: 0xfff3dc, sky: 0xd3e2fa, zenith: 0x3d7acb, horizon: 0xc9dbec };

  const DOME_VERTEX = /* glsl */ `
    varying vec3 vDirection;
    void main() {
      vDirection = position;
      gl_Position = (projectionMatrix * vec4(mat3(viewMatrix) * position, 1.0)).xyww;
    }`;

  const DOME_FRAGMENT = /* glsl */ `
    uniform vec3 uZenith, uHorizon, uSunDir, uSunCol;
    uniform sampler2D uNoise;
    varying vec3 vDirection;

    float clouds(vec2 p) {
      return 0.62 * texture2D(uNoise, p).r + 0.28 * texture2D(uNoise, p * 0.83).g + 0.1 * texture2D(uNoise, p).b;
    }

    void main() {
      vec3 direction = normalize(vDirection);
      float height = max(direction.y, 0.0);
      float toSun = max(dot(direction, uSunDir), 0.0);
      vec3 colour = mix(uHorizon, uZenith, 1.0 - exp(-3.2 * height));
      colour += uSunCol * (0.2 * pow(toSun, 24.0) * smoothstep(0.0, 0.1, height) + smoothstep(0.9996, 0.9998, toSun));
      float cover = smoothstep(0.52, 0.74, clouds(0.13 * direction.xz / (height + 0.12)));
      colour = mix(colour, mix(vec3(1.0), uSunCol, 0.35), 0.85 * cover * smoothstep(0.02, 0.2, height));
      gl_FragColor = vec4(colour, 1.0);
    }`;

  /** Toward the sun, in the scene, at a solar hour. */
  function sunDirection(latitudeDegrees, hour) {
    const latitude = (latitudeDegrees * Math.PI) / 180;
    const hourAngle = ((hour - 12) * Math.PI) / 12;
    const [meridian, polar] = [Math.cos(DECLINATION) * Math.cos(hourAngle), Math.sin(DECLINATION)];
    const east = -Math.cos(DECLINATION) * Math.sin(hourAngle);
    const up = Math.cos(latitude) * meridian + Math.sin(latitude) * polar;
    const south = Math.sin(latitude) * meridian - Math.cos(latitude) * polar;
    return new THREE.Vector3(east, Math.max(up, LOWEST_SUN), south).normalize();
  }

  function makeDome(values) {
    const uniforms = Object.fromEntries(Object.entries(values).map(([name, value]) => [name, { value }]));
    const shaders = { vertexShader: DOME_VERTEX, fragmentShader: DOME_FRAGMENT };
    const material = new THREE.ShaderMaterial({ uniforms, ...shaders, side: THREE.BackSide, depthWrite: false });
    const dome = new THREE.Mesh(new THREE.BoxGeometry(2, 2, 2), material);
    // Drawn after the ground, so only where that leaves it in sight.
    return Object.assign(dome, { frustumCulled: false, renderOrder: 0.5 });
  }

  /** Aims the shadow map at `focus`, by whole texels and in steps of size, so that shadows do not crawl. */
  function aimShadows(sun, direction, focus, wantedReach) {
    const steps = Math.ceil(Math.log(UTILES.clamp(wantedReach, ...SHADOW_REACH_M)) / Math.log(SHADOW_REACH_STEP));
    const reach = SHADOW_REACH_STEP ** steps;
    const texel = (2 * reach) / SHADOW_MAP_PX;
    const toScene = new THREE.Matrix4().lookAt(direction, new THREE.Vector3(), sun.up);
    const centre = sun.target.position.copy(focus).applyMatrix4(toScene.clone().transpose());
    centre.divideScalar(texel).round().multiplyScalar(texel).applyMatrix4(toScene);
    sun.position.copy(centre).addScaledVector(direction, SUN_DISTANCE_M);

    const { camera } = sun.shadow;
    Object.assign(camera, { left: -reach, right: reach, bottom: -reach, top: reach, far: 2 * SUN_DISTANCE_M });
    camera.updateProjectionMatrix();
    sun.shadow.bias = -(0.1 + 2 * texel) / camera.far;
  }

  /** The sky of a latitude. `soleil` and `ambiance` are its lights, `direction` points at the sun. */
  function creer(latitude) {
    const direction = new THREE.Vector3();
    const zenith = new THREE.Color();
    const fog = new THREE.FogExp2(0, HAZE_PER_M);
    const sun = new THREE.DirectionalLight();
    const ambience = new THREE.HemisphereLight(0, 0x8a8570);
    sun.shadow.mapSize.setScalar(SHADOW_MAP_PX);
    const colours = { uZenith: zenith, uHorizon: fog.color, uSunCol: sun.color };
    const dome = makeDome({ ...colours, uSunDir: direction, uNoise: RENDU_MATIERE.bruit });
    const group = RENDU_OUTILS.namedGroup("rendu-ciel").add(dome, sun, sun.target, ambience);

    function reglages(hour, shadows) {
      direction.copy(sunDirection(latitude, hour));
      const day = THREE.MathUtils.smoothstep(direction.y, 0, 0.55);
      for (const [name, colour] of Object.entries({
        sun: sun.color,
        sky: ambience.color,
        zenith,
        horizon: fog.color,
      })) {
        colour.lerpColors(new THREE.Color(LOW_SUN[name]), new THREE.Color(HIGH_SUN[name]), day);
      }
      // A low sun grazes the ground: it is made stronger, as the eye would adapt.
      sun.intensity = THREE.MathUtils.lerp(1.05, 0.72, day);
      ambience.intensity = 0.66;
      sun.castShadow = shadows;
    }

    return {
      groupe: group,
      fog,
      direction,
      soleil: sun,
      ambiance: ambience,
      reglages,
      /** Casts shadows within `reach` metres of `focus`. */
      maj: (focus, reach) => aimShadows(sun, direction, focus, reach),
      defaire: () => VUE3D_SCENE.dispose(group),
    };
  }

  return { creer };
})();
