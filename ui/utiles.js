// Numbers and texts in the user's language, and small helpers.
"use strict";

window.UTILES = (() => {
  const ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
  const numberFormats = new Map();

  function loc() {
    return LANGUE.LOCALES[UTILES.lang] ?? "en-GB";
  }

  function n(value, decimals = 0) {
    const key = `${loc()} ${decimals}`;
    if (!numberFormats.has(key)) {
      const digits = { minimumFractionDigits: decimals, maximumFractionDigits: decimals };
      numberFormats.set(key, new Intl.NumberFormat(loc(), digits));
    }
    return numberFormats.get(key).format(value);
  }

  /** Local storage under "brix.", which a browser may refuse: then nothing is read and nothing kept. */
  const stored = {
    get(name) {
      try {
        return localStorage.getItem(`brix.${name}`);
      } catch {
        return null;
      }
    },
    set(name, value) {
      try {
        localStorage.setItem(`brix.${name}`, value);
      } catch {
        // The setting lasts as long as the page.
      }
    },
  };

  /** The pointer's position inside `element`, in pixels. */
  function pointer({ clientX, clientY }, element) {
    const { left, top } = element.getBoundingClientRect();
    return [clientX - left, clientY - top];
  }

  /** Follows the pressed pointer wherever it goes, even if what it pressed is drawn anew, until its release. */
  function followDrag(onMove, onRelease) {
    const drag = new AbortController();
    const { signal } = drag;
    function end(event) {
      drag.abort();
      onRelease?.(event);
    }
    addEventListener("pointermove", onMove, { signal });
    addEventListener("pointerup", end, { signal });
    addEventListener("pointercancel", end, { signal });
  }

  /** Calls `draw` now and whenever `element` changes size, for as long as it is in the page. */
  function drawToSize(element, draw) {
    const observer = new ResizeObserver(() => (element.isConnected ? draw() : observer.disconnect()));
    observer.observe(element);
    draw();
  }

  return {
    lang: "fr",
    loc,
    n,
    stored,
    pointer,
    followDrag,
    drawToSize,
    m: (metres) => `${n(Math.round(metres))} m`,
    km: (metres, decimals = 2) => `${n(metres / 1000, decimals)} km`,
    signed: (value, decimals) => (value > 0 ? "+" : "") + n(value, decimals),
    twoDigits: (number) => String(number).padStart(2, "0"),
    strip: (html) => html.replace(/<[^>]*>/g, "").trim(),
    /** Every text that is not the page's own goes through this, once, where it enters HTML. */
    esc: (text) => String(text).replace(/[&<>"']/g, (character) => ESCAPES[character]),
    /** The first `count` characters, never half of one. */
    cut: (text, count) => [...String(text)].slice(0, count).join(""),
    /** The parts that are not empty, with a middle dot between them. */
    dotted: (...parts) => parts.filter(Boolean).join(" · "),
    /** The markup of each item, one after the other. */
    each: (items, draw) => items.map(draw).join(""),
    fromBase64: (text) => Uint8Array.from(atob(text), (character) => character.charCodeAt(0)),
    clamp: (value, low, high) => Math.min(Math.max(value, low), high),
    round: (value, decimals) => Math.round(value * 10 ** decimals) / 10 ** decimals,
    sum: (values) => values.reduce((total, value) => total + value, 0),
    /** The multiples of `step` from `low` to `high`. */
    multiples(step, low, high) {
      const first = Math.ceil(low / step);
      const count = Math.max(0, Math.floor(high / step) - first + 1);
      return Array.from({ length: count }, (_, index) => (first + index) * step);
    },
    reducedMotion: () => matchMedia("(prefers-reduced-motion: reduce)").matches,
  };
})();
