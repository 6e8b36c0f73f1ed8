// The long profile of a route, with its lanes of surfaces, marks and deviations.
"use strict";

window.PROFIL_LONG = (() => {
  const MARGIN = { left: 112, right: 16, top: 12, bottom: 20 };
  const LANE_HEIGHTS = { surf: 24, marks: 22, dev: 44 };
  const TICK_STEPS_M = [100, 250, 500, 1000, 2000, 5000];
  const MIN_TICK_GAP_PX = 64;
  const MIN_LEVEL_GAP_PX = 14;

  /** The first of 1, 2, 2.5, 5 and 10 times a power of ten that reaches `value`. */
  function niceValue(value) {
    const power = 10 ** Math.floor(Math.log10(value));
    return power * [1, 2, 2.5, 5, 10].find((factor) => factor * power >= value);
  }

  function heightScale(heights) {
    const lowest = Math.min(...heights);
    const highest = Math.max(...heights);
    const step = niceValue(Math.max(20, highest - lowest) / 3);
    return { step, low: Math.floor((lowest - 2) / step) * step, high: Math.ceil((highest + 2) / step) * step };
  }

  function stackLanes({ bridges, arms, dev }, bottom) {
    const names = ["surf", (bridges?.length || arms?.length) && "marks", dev && "dev"].filter(Boolean);
    let top = bottom - UTILES.sum(names.map((name) => LANE_HEIGHTS[name]));
    return names.map((name) => {
      const lane = { name, top, height: LANE_HEIGHTS[name] };
      top += lane.height;
      return lane;
    });
  }

  function layOut(svg, options) {
    const width = svg.clientWidth || 800;
    const height = svg.clientHeight || 200;
    const right = width - MARGIN.right;
    const bottom = height - MARGIN.bottom;
    const lanes = stackLanes(options, bottom);
    const floor = lanes[0].top;
    const scale = heightScale(options.z);
    const X = (distance) => MARGIN.left + (distance / options.len) * (right - MARGIN.left);
    const Y = (z) => floor - ((z - scale.low) / (scale.high - scale.low)) * (floor - MARGIN.top);
    return { width, height, right, bottom, lanes, floor, scale, X, Y };
  }

  function rule(chart, y, className) {
    return `<line class="${className}" x1="${MARGIN.left}" x2="${chart.right}" y1="${y}" y2="${y}"/>`;
  }

  function axisLabel(y, text) {
    return `<text class="c-label is-end" x="${MARGIN.left - 8}" y="${y + 4}">${text}</text>`;
  }

  function profile(chart, { z, every, len, lab }) {
    const { X, Y, scale, floor } = chart;
    const isCrowded = Y(0) - Y(scale.step) < MIN_LEVEL_GAP_PX;
    const levels = UTILES.multiples(scale.step * (isCrowded ? 2 : 1), scale.low, scale.high);
    const points = z.map((height, index) => [X(Math.min(index * every, len)), Y(height)]);
    return `
      ${UTILES.each(levels, (level) => rule(chart, Y(level), "c-grid") + axisLabel(Y(level), UTILES.n(level)))}
      <text class="c-title" y="${MARGIN.top + 4}">${lab.prof}</text>
      <text class="c-label" y="${MARGIN.top + 18}">m</text>
      <path class="c-wash" d="${DESSIN.area(points, floor)}"/>
      <path class="c-line" d="${DESSIN.line(points)}"/>`;
  }

  function surfaceLane({ X }, { top }, { segs }) {
    return UTILES.each(segs, ({ from, to, surface }) => {
      const span = `x="${X(from)}" width="${Math.max(1, X(to) - X(from) - 1)}"`;
      return `<rect ${span} y="${top + 8}" height="8" rx="2" fill="${DESSIN.surfVar(surface)}"/>`;
    });
  }

  function marksLane({ X }, { top }, { bridges = [], arms = [] }) {
    const bridge = ([from, to]) =>
      `<rect class="c-bridge" x="${X(from)}" y="${top + 7}" width="${Math.max(6, X(to) - X(from))}" height="8"/>`;
    const arm = ({ at }) => `<circle class="c-arm" cx="${X(at)}" cy="${top + 11}" r="3"/>`;
    return UTILES.each(bridges, bridge) + UTILES.each(arms, arm);
  }

  function deviationLane(chart, { top, height }, { dev, devMax, every, len }) {
    const largest = Math.max(1.6 * devMax, ...dev);
    const Y = (deviation) => top + height - (deviation / largest) * (height - 6);
    const points = dev.map((deviation, index) => [chart.X(Math.min(index * every, len)), Y(deviation)]);
    const beyondLimit = points.map(([x, y]) => [x, Math.min(y, Y(devMax))]);
    return `
      <path class="c-over" d="${DESSIN.area(beyondLimit, Y(devMax))}"/>
      <path class="c-thin" d="${DESSIN.line(points)}"/>
      ${rule(chart, Y(devMax), "c-limit")}${axisLabel(Y(devMax), UTILES.m(devMax))}`;
  }

  function lanes(chart, options) {
    const painters = { surf: surfaceLane, marks: marksLane, dev: deviationLane };
    return UTILES.each(chart.lanes, (lane) => {
      const title = `<text class="c-title" y="${lane.top + 16}">${options.lab[lane.name]}</text>`;
      return rule(chart, lane.top, "c-grid") + title + painters[lane.name](chart, lane, options);
    });
  }

  function distanceTicks({ X, bottom }, length) {
    const step = TICK_STEPS_M.find((candidate) => X(candidate) - X(0) >= MIN_TICK_GAP_PX) ?? TICK_STEPS_M.at(-1);
    return UTILES.each(UTILES.multiples(step, 0, length), (distance) => {
      const decimals = [1000, 100, 10].findIndex((unit) => distance % unit === 0);
      const label = distance === 0 ? "0" : UTILES.km(distance, decimals);
      return `<text class="c-label is-middle" x="${X(distance)}" y="${bottom + 14}">${label}</text>`;
    });
  }

  /** The height at a distance along heights `z` taken each `every` metres. */
  function heightAt({ z, every }, distance) {
    const position = UTILES.clamp(distance / every, 0, z.length - 1);
    const before = Math.floor(position);
    return z[before] + (z[Math.ceil(position)] - z[before]) * (position - before);
  }

  /**
   * Draws the profile into `svg` and returns the functions that read it and move its cursor.
   * Options: len (m), z (a height each `every` metres), lab {prof, surf, marks, dev}, segs [{from, to, surface}],
   * bridges, arms, dev (a deviation each `every` metres), devMax, cur (distance of the cursor, or null).
   */
  function timeline(svg, options) {
    const { len } = options;
    const chart = layOut(svg, options);
    const { X, Y } = chart;
    svg.setAttribute("viewBox", `0 0 ${chart.width} ${chart.height}`);
    svg.innerHTML = `
      ${profile(chart, options)}${lanes(chart, options)}${distanceTicks(chart, len)}
      <g class="c-cursor"><line y1="${MARGIN.top}" y2="${chart.bottom}"/><circle r="4"/></g>`;
    const cursor = svg.querySelector(".c-cursor");

    const zAt = (distance) => heightAt(options, distance);

    function place(distance) {
      const shown = Number.isFinite(distance);
      cursor.style.display = shown ? "" : "none";
      if (!shown) return;
      cursor.setAttribute("transform", `translate(${X(distance)} 0)`);
      cursor.lastElementChild.setAttribute("cy", Y(zAt(distance)));
    }

    function inv(x) {
      return UTILES.clamp(((x - MARGIN.left) / (chart.right - MARGIN.left)) * len, 0, len);
    }

    place(options.cur);
    return { place, inv, zAt, X };
  }

  return { heightAt, timeline };
})();
