// The ground's shader, as pieces that RENDU_MATIERE grafts onto three.js's Phong material. The photo always gives the
// colour; noise, or the game's layers, give the grain that it lacks up close.
"use strict";

window.RENDU_MATIERE_GLSL = (() => {
  const VARYINGS = /* glsl */ `
    varying vec4 vRoad, vArm; // offset from the axis, station, half width, surface class
    varying float vArmIndex;
    varying vec2 vPhotoUv;
    varying vec3 vWorld, vGroundNormal;
  `;

  const VERTEX_HEAD = /* glsl */ `
    attribute vec4 aRoad, aArm;
    attribute float aArmIndex;
    ${VARYINGS}
  `;

  const VERTEX_BODY = /* glsl */ `
    vRoad = aRoad;
    vArm = aArm;
    vArmIndex = aArmIndex;
    vPhotoUv = uv;
    vWorld = (modelMatrix * vec4(position, 1.0)).xyz;
    vGroundNormal = normal;
  `;

  const UNIFORMS = /* glsl */ `
    uniform sampler2D uPhoto, uNoise, uCalque;
    uniform sampler2D uTexAsph, uTexGrav, uTexBc, uTexHerbe, uTexSol, uTexForet, uTexRoche;
    uniform bool uHasAsph, uHasGrav, uHasBc, uHasHerbe, uHasSol, uHasForet, uHasRoche;
    uniform float uRoadOn, uCalqueOn, uJeu, uBasCote, uDetail;
    uniform vec3 uTintAsph, uTintGrav, uAvgHerbe, uAvgSol, uAvgForet, uAvgRoche;
    uniform vec4 uCalqueBox, uTailles, uTailles2;

    vec4 noiseAt(vec2 p) { return texture2D(uNoise, p); }
    float brightness(vec3 colour) { return dot(colour, vec3(0.299, 0.587, 0.114)); }
    bool inUse(bool loaded) { return uJeu > 0.5 && loaded; }
  `;

  const GROUND = /* glsl */ `
    // A layer without its mean colour.
    vec3 grainOf(sampler2D layer, bool loaded, vec2 p, vec3 mean) {
      return loaded ? texture2D(layer, p).rgb / max(mean, 0.04) : vec3(1.0);
    }

    vec3 layerGrain(vec2 p, vec3 photo) {
      float green = clamp(6.0 * (photo.g - max(photo.r, photo.b)) + 0.3, 0.0, 1.0);
      vec3 forest = grainOf(uTexForet, uHasForet, p / uTailles2.x, uAvgForet);
      vec3 grass = grainOf(uTexHerbe, uHasHerbe, p / uTailles.z, uAvgHerbe);
      vec3 earth = grainOf(uTexSol, uHasSol, p / uTailles.w, uAvgSol);
      vec3 rock = grainOf(uTexRoche, uHasRoche, p / uTailles2.y, uAvgRoche);
      vec3 soil = mix(mix(earth, grass, smoothstep(0.1, 0.5, green)), forest, smoothstep(0.45, 0.9, green));
      return mix(soil, rock, smoothstep(0.55, 0.75, brightness(photo)) * (1.0 - green));
    }

    vec3 nearGrain(vec2 p, vec3 photo) {
      float broad = noiseAt(p / 9.0).r;
      float level = 0.82 + 0.36 * (0.5 * broad + 0.3 * noiseAt(p / 2.3).b + 0.2 * noiseAt(p / 0.61).a);
      vec3 grain = level * mix(vec3(1.04, 1.0, 0.93), vec3(0.95, 1.03, 0.93), broad);
      return uJeu > 0.5 ? mix(grain, layerGrain(p, photo), 0.8) : grain;
    }

    vec3 rockGrain(vec2 p) {
      if (inUse(uHasRoche)) return grainOf(uTexRoche, true, p / uTailles2.y, uAvgRoche);
      return vec3(0.27 + 0.7 * (0.6 * noiseAt(p / 7.0).g + 0.4 * noiseAt(p / 1.9).b));
    }

    // Projected along the three axes: the photo, taken from above, is smeared on a cliff.
    vec3 rockColour(vec3 photo, vec3 up) {
      vec3 share = abs(up) / (abs(up.x) + abs(up.y) + abs(up.z));
      vec3 grain = share.x * rockGrain(vWorld.zy) + share.y * rockGrain(vWorld.xz) + share.z * rockGrain(vWorld.xy);
      return mix(vec3(brightness(photo)), vec3(0.56, 0.53, 0.48), 0.55) * grain;
    }
  `;

  const ROAD = /* glsl */ `
    const float NO_ROAD = 10000.0;

    // Surfaces: the colour, and in the fourth component the specular strength. p is (offset, station).

    vec4 gameAsphalt(vec2 p, float tracks, bool concrete) {
      float wear = 0.94 + 0.1 * noiseAt(p / 7.0).r - 0.06 * tracks;
      return vec4(texture2D(uTexAsph, p / uTailles.x).rgb * uTintAsph * (concrete ? 1.5 : 1.0) * wear, 0.3);
    }

    vec4 gameGravel(vec2 p, float tracks, bool earth) {
      vec3 colour = texture2D(uTexGrav, p / uTailles.y).rgb * uTintGrav * (earth ? vec3(0.9, 0.82, 0.72) : vec3(1.0));
      return vec4(colour * (0.9 + 0.16 * noiseAt(p / 7.0).r) * mix(1.0, 0.82, 0.8 * tracks), 0.0);
    }

    vec4 plainSurface(vec2 p, float tracks, float halfWidth, float surface) {
      float fine = noiseAt(p / 0.9).a;
      float patches = noiseAt(p / 7.0).r - 0.5;
      if (surface < 1.5) {
        float grain = 0.86 + 0.2 * fine + 0.12 * patches + 0.08 * (noiseAt(p / 23.0).g - 0.5);
        float dust = 0.02 * smoothstep(halfWidth - 0.35, halfWidth, abs(p.x)) * fine;
        return vec4(vec3(0.335, 0.335, 0.34) * grain * (1.0 - 0.07 * tracks) + dust, 0.25 + 0.3 * tracks);
      }
      if (surface < 2.5) {
        vec3 loose = vec3(0.6, 0.555, 0.475) * (0.84 + 0.26 * fine + 0.12 * patches);
        vec3 swept = vec3(0.5, 0.47, 0.41) * (0.975 + 0.15 * patches);
        return vec4(mix(loose, swept, 0.75 * tracks) * (noiseAt(p / 0.23).a >= 0.72 ? 1.08 : 0.92), 0.0);
      }
      if (surface < 3.5) {
        return vec4(vec3(0.42, 0.355, 0.27) * (0.85 + 0.25 * fine + 0.15 * patches) * mix(1.0, 0.8, 0.7 * tracks), 0.0);
      }
      if (surface < 4.5) return vec4(vec3(0.56, 0.56, 0.54) * (0.9 + 0.12 * fine + 0.08 * patches), 0.0);
      return vec4(mix(vec3(0.92, 0.93, 0.95) * (0.95 + 0.06 * fine), vec3(0.75, 0.74, 0.72), 0.5 * tracks), 0.4);
    }

    vec4 roadSurface(vec4 road) {
      float fromTrack = (abs(road.x) - min(0.85, 0.42 * road.z)) / 0.32;
      float tracks = exp(-fromTrack * fromTrack);
      bool sealed = road.w < 1.5 || (road.w > 3.5 && road.w < 4.5);
      if (sealed && inUse(uHasAsph)) return gameAsphalt(road.xy, tracks, road.w > 3.5);
      if (!sealed && road.w < 3.5 && inUse(uHasGrav)) return gameGravel(road.xy, tracks, road.w > 2.5);
      return plainSurface(road.xy, tracks, road.z, road.w);
    }

    vec3 shoulderColour(vec2 p) {
      vec3 colour = vec3(0.47, 0.42, 0.34);
      if (inUse(uHasBc)) colour = texture2D(uTexBc, p / uTailles2.z).rgb * uTintGrav * 0.92;
      return colour * (0.85 + 0.3 * noiseAt(p / 0.8).b);
    }

    // The station jumps across a triangle that spans two branches of a hairpin: no road runs there.
    float edgeDistance(vec4 road, float pixel) {
      bool continuous = fwidth(road.y) < 12.0 * pixel + 0.5;
      return road.z > 0.0 && continuous ? abs(road.x) - road.z : NO_ROAD;
    }

    // Lays the nearer road and its shoulder on the ground, and gives the distance to its edge.
    float layRoad(inout vec4 ground, vec2 p) {
      float pixel = max(fwidth(p.x) + fwidth(p.y), 0.002);
      float mainEdge = edgeDistance(vRoad, pixel);
      float armEdge = edgeDistance(vArm, pixel);
      if (fwidth(vArmIndex) >= 0.001) armEdge = NO_ROAD;
      float edge = min(mainEdge, armEdge);
      vec4 road = armEdge < mainEdge ? vArm : vRoad;
      if (edge < uBasCote + 1.0) {
        float fray = 0.28 * (noiseAt(road.yx / 1.7).g - 0.5) + 0.1 * (noiseAt(road.yx / 0.37).a - 0.5);
        float blur = 0.75 * pixel + 0.01;
        float shoulder = 0.8 * (1.0 - smoothstep(0.45 * uBasCote, uBasCote + 0.5, edge + 2.5 * fray));
        ground.rgb = mix(ground.rgb, mix(shoulderColour(p), ground.rgb, 0.3), shoulder);
        ground = mix(ground, roadSurface(road), 1.0 - smoothstep(-blur, blur, edge + fray));
      }
      return edge;
    }
  `;

  const FINISH = /* glsl */ `
    vec3 underOverlay(vec3 colour) {
      vec2 uv = vec2(vWorld.x - uCalqueBox.x, uCalqueBox.y - vWorld.z) / uCalqueBox.zw;
      vec4 overlay = texture2D(uCalque, uv);
      return uv == clamp(uv, 0.0, 1.0) ? mix(colour, overlay.rgb, overlay.a) : colour;
    }

    // In the camera's frame.
    vec3 bump(vec2 p, bool onRoad) {
      vec2 uv = p / (onRoad ? 0.55 : 1.6);
      vec2 texel = vec2(1.0 / 256.0, 0.0);
      vec2 slope = vec2(noiseAt(uv + texel.xy).a, noiseAt(uv + texel.yx).a) - noiseAt(uv).a;
      return mat3(viewMatrix) * vec3(-slope.x, 0.0, slope.y) * (onRoad ? 0.35 : 0.6);
    }
  `;

  const COLOUR = /* glsl */ `
    vec2 place = vec2(vWorld.x, -vWorld.z);
    vec3 photo = texture2D(uPhoto, vPhotoUv).rgb;
    vec4 ground = vec4(photo * vec3(1.0, 1.0, 0.96), 0.0);

    float nearness = (1.0 - smoothstep(40.0, 160.0, length(vViewPosition))) * uDetail;
    if (nearness > 0.0) ground.rgb *= mix(vec3(1.0), nearGrain(place, photo), nearness);

    vec3 up = normalize(vGroundNormal);
    float steepness = 1.0 - smoothstep(0.5, 0.78, up.y);
    if (steepness > 0.0) ground.rgb = mix(ground.rgb, rockColour(photo, up), 0.85 * steepness);

    float edge = NO_ROAD;
    if (uRoadOn > 0.5) edge = layRoad(ground, place);
    if (uCalqueOn > 0.5) ground.rgb = underOverlay(ground.rgb);
    diffuseColor.rgb = ground.rgb;
  `;

  return {
    VERTEX_HEAD,
    VERTEX_BODY,
    FRAGMENT_HEAD: VARYINGS + UNIFORMS + GROUND + ROAD + FINISH,
    COLOUR,
    SPECULAR: "float specularStrength = ground.a;",
    NORMAL: "if (nearness > 0.0) normal = normalize(normal + nearness * bump(place, edge < 0.0));",
  };
})();
