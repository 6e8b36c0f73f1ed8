// The keyboard: the shortcuts that hold everywhere, and the table of all shortcuts that the help shows.
"use strict";

window.CLAVIER = (() => {
  function isField(element) {
    return element.matches("input, textarea, select") || element.isContentEditable;
  }

  function isTextField(element) {
    return isField(element) && element.type !== "range";
  }

  function focusSearchField() {
    const field = document.querySelector("#app .search input");
    field?.focus();
    field?.select();
    return Boolean(field);
  }

  function goToNumberedScreen(app, event) {
    // The physical key, because digits need Shift on a French keyboard.
    const digit = /^Digit(\d)$/.exec(event.code)?.[1] ?? event.key;
    const destination = ECRANS.NAV[Number(digit) - 1];
    if (destination) app.go(destination[0]);
    return Boolean(destination);
  }

  /** A key event as the screens read it. */
  function pressOf(event) {
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    // AltGr, which types [ and ] on many keyboards, reads as Ctrl and Alt on Windows.
    const altGraph = event.getModifierState("AltGraph");
    const ctrl = (event.ctrlKey && !altGraph) || event.metaKey;
    return { key, ctrl, alt: event.altKey && !altGraph, shift: event.shiftKey, target: event.target };
  }

  /** Acts on a key press; true when the key was used. What is left goes to `screenKey`. */
  function handle(app, event, screenKey) {
    const press = pressOf(event);
    const { key, ctrl, alt } = press;

    if (ctrl && key === "k") {
      COMMANDES.openPalette();
      return true;
    }
    if (isField(event.target)) {
      if (key === "Escape") event.target.blur();
      return false;
    }
    if (alt) return goToNumberedScreen(app, event);
    if (key === "?") {
      COMMANDES.openHelp();
      return true;
    }
    if (key === "/" && !ctrl) return focusSearchField();
    return screenKey(press);
  }

  function init(app, screenKey) {
    document.addEventListener("keydown", (event) => {
      if (!COMMANDES.isOpen() && handle(app, event, screenKey)) event.preventDefault();
    });
  }

  /** The shortcuts, as [title key, [[label key, keys], …]] groups. */
  function KEYS(t) {
    const ctrl = t("k.ctrl");
    const history = { "k.undo": `${ctrl} Z`, "k.redo": `${ctrl} ${t("k.shift")} Z` };
    const groups = {
      "keys.g.all": { "k.palette": `${ctrl} K`, "k.help": "?", "k.goto": "Alt 1…5", "k.esc": t("k.escK") },
      "keys.g.lib": { "k.new": "N", "k.filter": "/", "k.libMove": "↑ ↓", "k.libOpen": t("k.enter") },
      "keys.g.map": {
        "k.toolA": "A",
        "k.toolB": "B",
        "k.toolT": "T",
        "k.toolVia": "P",
        "k.toolSel": "V",
        "k.modes": "R D",
        "map.swap": "S",
        "k.delSel": t("k.del"),
        ...history,
        "k.zoom": "+ −",
        "k.search": "/",
      },
      "keys.g.mouse": { "k.mTool": t("k.mL"), "k.mPan": `${t("k.mR")} ${t("k.mM")}`, "k.mZoom": t("k.mW") },
      "keys.g.ed": {
        "k.views": "1 2 3",
        "k.move": "← →",
        "k.move100": `${t("k.shift")} ← →`,
        "k.table": "T",
        ...history,
        "k.build": `${ctrl} B`,
      },
    };
    return Object.entries(groups).map(([title, entries]) => [title, Object.entries(entries)]);
  }

  function keysHTML(t) {
    const group = ([title, entries]) => {
      const rows = entries.map(([label, keys]) => [t(label), ECRANS.kbd(keys)]);
      return `<div><h3 class="kick">${t(title)}</h3>${ECRANS.props(rows)}</div>`;
    };
    return `<div class="keys">${UTILES.each(KEYS(t), group)}</div>`;
  }

  return { init, isTextField, pressOf, KEYS, keysHTML };
})();
