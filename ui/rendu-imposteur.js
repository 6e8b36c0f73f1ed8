// A distant tree of the game: one card that faces the camera and shows the nearest of the views in the tree's atlas.
"use strict";

window.RENDU_IMPOSTEUR = (() => {
  const VERTEX = /* glsl */ `
    #include <fog_pars_vertex>
    uniform vec3 uPivot, uCam;
    uniform float uK, uHalf, uFrames, uUvScale;
    varying vec2 vAtlas;
    varying vec3 vRight, vUp, vFront;

    // The views lie on a hemi-octahedral grid.
    vec2 viewCell(vec3 toCamera) {
      vec3 above = vec3(toCamera.xy, max(toCamera.z, 0.0));
      float size = abs(above.x) + abs(above.y) + above.z;
      vec2 folded = size > 1e-6 ? above.xy / size : vec2(0.0);
      float last = uFrames - 1.0;
      return clamp(floor((vec2(folded.x + folded.y, folded.x - folded.y) * 0.5 + 0.5) * last + 0.5), 0.0, last);
    }

    void main() {
      float scale = length(instanceMatrix[1].xyz);
      vec3 centre = (instanceMatrix * vec4(uPivot, 1.0)).xyz;
      // The atlas was made in the game's axes, where z is up.
      mat3 gameAxes = mat3(instanceMatrix[0].xyz, instanceMatrix[2].xyz, instanceMatrix[1].xyz) / scale;
      vec3 front = normalize((cameraPosition - centre) * gameAxes);
      vec3 right = abs(front.x) + abs(front.y) < 1e-5 ? vec3(1.0, 0.0, 0.0) : normalize(vec3(-front.y, front.x, 0.0));
      vRight = gameAxes * right;
      vUp = gameAxes * cross(front, right);
      vFront = gameAxes * front;
      vAtlas = (viewCell(front) + 0.5 + vec2(position.x, -position.y) * uUvScale) / uFrames;

      float side = distance(uCam, centre) < uK * scale ? 0.0 : 2.0 * uHalf * scale;
      vec4 mvPosition = viewMatrix * vec4(centre + (vRight * position.x + vUp * position.y) * side, 1.0);
      gl_Position = projectionMatrix * mvPosition;
      #include <fog_vertex>
    }`;

  const FRAGMENT = /* glsl */ `
    #include <fog_pars_fragment>
    uniform sampler2D uAtlas, uNorm;
    uniform float uNormOn, uGain;
    uniform vec3 uSunDir, uSunCol, uSky, uGround;
    varying vec2 vAtlas;
    varying vec3 vRight, vUp, vFront;

    void main() {
      vec4 colour = texture2D(uAtlas, vAtlas);
      vec2 tilt = uNormOn > 0.5 ? texture2D(uNorm, vAtlas).xy * 2.0 - 1.0 : vec2(0.0);
      if (colour.a < 0.5) discard;
      vec3 normal = normalize(vRight * tilt.x + vUp * tilt.y + vFront * sqrt(max(0.0025, 1.0 - dot(tilt, tilt))));
      vec3 light = uSunCol * max(dot(normal, uSunDir), 0.0) + mix(uGround, uSky, normal.y * 0.5 + 0.5);
      gl_FragColor = vec4(colour.rgb * light * uGain, 1.0);
      #include <fog_fragment>
    }`;

  const DEPTH_FRAGMENT = /* glsl */ `
    #include <packing>
    uniform sampler2D uAtlas;
    varying vec2 vAtlas;

    void main() {
      if (texture2D(uAtlas, vAtlas).a < 0.5) discard;
      gl_FragColor = packDepthToRGBA(gl_FragCoord.z);
    }`;

  /** The part {geo, mat, depth} of a kit model's impostor. `shared` holds the light values, uGain, uPivot and uK. */
  function creer({ tex, normale, cote, vues, echelleUv }, textures, shared) {
    const uniforms = {
      ...THREE.UniformsUtils.clone(THREE.UniformsLib.fog),
      ...shared,
      uAtlas: { value: textures[tex] },
      uNorm: { value: textures[normale] ?? null },
      uNormOn: { value: textures[normale] ? 1 : 0 },
      uHalf: { value: cote / 2 },
      uFrames: { value: vues },
      uUvScale: { value: echelleUv },
    };
    const card = { uniforms, vertexShader: VERTEX, side: THREE.DoubleSide };
    return {
      geo: new THREE.PlaneGeometry(1, 1),
      mat: new THREE.ShaderMaterial({ ...card, fragmentShader: FRAGMENT, fog: true }),
      depth: new THREE.ShaderMaterial({ ...card, fragmentShader: DEPTH_FRAGMENT }),
    };
  }

  return { creer };
})();
