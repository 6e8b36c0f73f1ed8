// The stage list and the widgets that every screen shares.
//
// Widgets return HTML. What they show as content is HTML too, so callers escape any outside text in it;
// what they put into attributes (tooltips, values, data) is plain text, which they escape themselves.
"use strict";

window.ECRANS = (() => {
  const STAGES = [];
  const NAV = [
    ["bibliotheque", "nav.lib", "lib"],
    ["carte", "nav.map", "route"],
    ["editeur", "nav.ed", "tool"],
    ["construction", "nav.build", "build"],
    ["lanceur", "nav.game", "flag"],
  ];
  const NEW = ["carte", "import", "epreuves"];
  const STG = { built: "ok", building: "run", failed: "err", draft: "off" };
  const SURFACE_CLASSES = { asphalt: "sa", snow: "ss" };
  const NOTE_ICONS = { ok: "ok", info: "info", warn: "warn", err: "alert", run: "spin" };

  // Stages

  function stage(id) {
    return STAGES.find((candidate) => candidate.id === id);
  }

  function selStage() {
    return stage(APP.selectedId) ?? STAGES[0];
  }

  /** The stage that the user chooses in the library state `S.lib`, which the screens follow from then on. */
  function pickStage(S, id) {
    Object.assign(S.lib, { sel: id, picked: true });
  }

  /** Once the selected stage is gone, the selection is the first stage again, which nobody picked. */
  function dropGoneStage(S) {
    if (STAGES.length && !stage(S.lib.sel)) Object.assign(S.lib, { sel: STAGES[0].id, picked: false });
  }

  /** The route of the selected stage, or the sample while that stage has no preview. */
  function RC() {
    return REEL.preview(APP.selectedId) ?? DONNEES.montvernier;
  }

  /** The game knows two surfaces: "asphalt" and "gravel". The server says which surface values it makes asphalt. */
  function surfKind(surface) {
    return REEL.st.etat?.construction?.asphalte?.includes(surface) ? "asphalt" : "gravel";
  }

  /** Adds up [surface, metres] pairs by kind, in the order first met. */
  function surfTotals(runs) {
    const totals = new Map();
    for (const [surface, metres] of runs) {
      totals.set(surfKind(surface), (totals.get(surfKind(surface)) ?? 0) + metres);
    }
    return [...totals];
  }

  // Small pieces

  /** HTML attributes from an object. Null, undefined and false leave the attribute out; true writes it bare. */
  function attrs(values) {
    const present = Object.entries(values).filter(([, value]) => (value ?? false) !== false);
    return present.map(([name, value]) => (value === true ? name : `${name}="${UTILES.esc(value)}"`)).join(" ");
  }

  function ico(name, className = "") {
    return `<svg class="ico ${className}" viewBox="0 0 24 24" aria-hidden="true">${ICONES[name] ?? ""}</svg>`;
  }

  function kbd(keys) {
    if (!keys) return "";
    return `<span class="kbd">${UTILES.each(keys.split(" "), (key) => `<kbd>${UTILES.esc(key)}</kbd>`)}</span>`;
  }

  function tip(text, keys) {
    return attrs({ "data-tip": text, "data-keys": keys });
  }

  function st(tone, text) {
    return `<span class="st"><i class="g ${tone}"></i>${text}</span>`;
  }

  function chip(text, className = "") {
    return `<span class="chip ${className}">${text}</span>`;
  }

  /** A file or folder, given as plain text; a dash when it is not known. */
  function path(text) {
    return `<code class="path">${UTILES.esc(text ?? "—")}</code>`;
  }

  function MARK(className = "", size = 30) {
    return `<img class="${className}" src="marque/quillmarsh-mark.svg" width="${size}" height="${size}" alt="">`;
  }

  function unit(S, value, name) {
    const symbols = S.lang === "fr" ? { gb: "Go", mb: "Mo" } : { gb: "GB", mb: "MB" };
    return `${UTILES.n(value, value < 10 && !Number.isInteger(value) ? 1 : 0)} ${symbols[name]}`;
  }

  // Controls

  /**
   * A button, or a link that looks like one when `href` is given. Without a label its tooltip names it.
   * `kind` holds classes (primary, quiet, small, wide); `data` becomes data attributes.
   */
  function btn({ label, icon, act, href, kind = "", disabled, tip: tooltip, keys, data = {} }) {
    const tag = href ? "a" : "button";
    const attributes = attrs({
      class: `btn ${kind} ${label ? "" : "icon-only"}`,
      href,
      disabled: Boolean(disabled),
      "aria-label": label ? null : tooltip,
      "data-act": act,
      ...Object.fromEntries(Object.entries(data).map(([name, value]) => [`data-${name}`, value])),
    });
    const content = (icon ? ico(icon) : "") + (label ? `<span>${label}</span>` : "");
    return `<${tag} ${attributes} ${tip(tooltip, keys)}>${content}</${tag}>`;
  }

  /** A segmented group of [value, label, keys] items. */
  function seg(group, current, items, className = "", label = null, disabled = false) {
    const button = ([value, text, keys]) => {
      const state = attrs({ "data-seg": group, "data-v": value, "aria-pressed": `${value === current}`, disabled });
      return `<button ${state} ${keys ? tip(UTILES.strip(text), keys) : ""}>${text}</button>`;
    };
    const name = attrs({ "aria-label": label });
    return `<div class="seg ${className}" role="group" ${name}>${UTILES.each(items, button)}</div>`;
  }

  function sw(name, on, label, disabled = false) {
    const state = attrs({ "aria-checked": `${Boolean(on)}`, "data-sw": name, "aria-label": label, disabled });
    return `<button class="sw" role="switch" ${state}></button>`;
  }

  function field({ id, label, value, placeholder, maxlength }) {
    const input = attrs({ id, value, placeholder, maxlength, autocomplete: "off", spellcheck: "false" });
    return `<label class="field"><span>${label}</span><input type="text" ${input}></label>`;
  }

  /** A search field, which the "/" key reaches. */
  function search(id, value, placeholder) {
    const input = attrs({ id, value, placeholder, "aria-label": placeholder, autocomplete: "off" });
    return `<label class="search">${ico("search")}<input type="text" ${input}>${kbd("/")}</label>`;
  }

  /**
   * Makes a search field hide, without a render, the rows of `list` whose `data-search` lacks its text.
   * The element `noMatchId` shows when no row is left; `remember` is given each new text.
   */
  function bindSearch(fieldId, list, noMatchId, remember) {
    const input = document.getElementById(fieldId);
    const rows = [...(list?.querySelectorAll("[data-search]") ?? [])];
    function filter() {
      if (!rows.length) return;
      const wanted = input.value.trim().toLowerCase();
      for (const row of rows) row.hidden = !row.dataset.search.includes(wanted);
      document.getElementById(noMatchId).hidden = rows.some((row) => !row.hidden);
    }
    input?.addEventListener("input", () => {
      remember(input.value);
      filter();
    });
    filter();
  }

  /** A slider with its label and the text of its value. */
  function slider({ id, label, text, value, min, max, step }) {
    return `
      <label class="slider">
        <span>${label}</span><output>${text}</output>
        <input type="range" ${attrs({ id, min, max, step, value })}>
      </label>`;
  }

  function tool(number, label, description, attributes, pressed) {
    return `
      <button class="tool" aria-pressed="${Boolean(pressed)}" ${attributes}>
        <span class="tool-key">${number}</span>
        <span class="tool-text"><b>${label}</b>${description ? `<small>${description}</small>` : ""}</span>
      </button>`;
  }

  // Blocks

  /** The text of a `.row`: a title, and under it an optional detail. */
  function rowText(title, detail) {
    return `<span class="row-text"><b>${title}</b>${detail ? `<small>${detail}</small>` : ""}</span>`;
  }

  /** A list of [term, value, numeric] rows; empty rows are skipped. */
  function props(rows) {
    const row = ([term, value, numeric]) =>
      `<div><dt>${term}</dt><dd class="${numeric ? "num" : ""}">${value}</dd></div>`;
    return `<dl class="props">${UTILES.each(rows.filter(Boolean), row)}</dl>`;
  }

  function stat(label, value, unitText, remark) {
    return `
      <div class="stat">
        <span>${label}</span>
        <b>${value}${unitText ? ` <small>${unitText}</small>` : ""}</b>
        ${remark ? `<em>${remark}</em>` : ""}
      </div>`;
  }

  /** A tinted remark; `tone` is ok, info, warn, err or run. */
  function note(tone, content) {
    return `<div class="note ${tone}">${ico(NOTE_ICONS[tone])}<div>${content}</div></div>`;
  }

  /** A titled part of a side panel. */
  function section(title, content) {
    return `<section class="sect">${title ? `<h3 class="kick">${title}</h3>` : ""}${content}</section>`;
  }

  /** A section that starts folded; the shell keeps it open across renders by its id. */
  function fold(id, title, content) {
    return `<details class="sect fold" id="${id}"><summary>${ico("chev")}${title}</summary>${content}</details>`;
  }

  function empty(icon, title, text, extra = "") {
    return `<div class="empty">${ico(icon)}<h2>${title}</h2>${text ? `<p>${text}</p>` : ""}${extra}</div>`;
  }

  /** A progress bar; it sweeps endlessly when `percent` is null. */
  function bar(percent, tone = "run") {
    return `
      <div class="bar ${tone} ${percent === null ? "endless" : ""}" role="progressbar"
           ${attrs({ "aria-valuenow": percent })}><i style="width: ${percent ?? 100}%"></i></div>`;
  }

  /** The banner that says that Stagewright does not answer, or nothing while it does. */
  function down(t) {
    const message = REEL.st.err;
    if (!message) return "";
    const detail = message === t("lib.down") ? "" : ` ${UTILES.esc(message)}`;
    return `<div class="banner" role="alert">${ico("offline")}<b>${t("lib.down")}</b>${detail}</div>`;
  }

  function head(kicker, name, layout = "", chips = "", actions = "") {
    return `
      <header class="head">
        <div class="head-text">
          <span class="kick">${kicker}</span>
          <div class="head-line"><h1>${name}</h1>${layout ? `<span class="head-sub">${layout}</span>` : ""}</div>
        </div>
        <div class="head-chips">${chips}</div>
        <div class="head-actions">${actions}</div>
      </header>`;
  }

  /** A check list of [state, text, extra] items; the state is "ok", "warn" or "todo". */
  function ready(title, checks) {
    const check = ([state, text, extra = ""]) =>
      `<li class="${state}"><i>${state === "ok" ? "✓" : "!"}</i>${text}${extra}</li>`;
    return `<ul class="ready"><li class="kick">${title}</li>${UTILES.each(checks.filter(Boolean), check)}</ul>`;
  }

  /** A row of [label, tone, value] lamps. */
  function lamps(items, className = "") {
    const lamp = ([label, tone, value]) =>
      `<div class="lamp"><i class="g ${tone}"></i><span>${label}</span><b>${value}</b></div>`;
    return `<div class="lamps ${className}" style="--count: ${items.length}">${UTILES.each(items, lamp)}</div>`;
  }

  function surfCls(surface) {
    return SURFACE_CLASSES[surface] ?? "sg";
  }

  /** A bar of [surface, metres] runs. */
  function surfBar(t, runs, reversed = false, legend = true) {
    const ordered = reversed ? [...runs].reverse() : runs;
    const nameOf = (surface) => t(`surf.${surface}`);
    const summary = ordered.map(([surface, metres]) => `${nameOf(surface)} ${UTILES.km(metres, 1)}`).join(", ");
    const piece = ([surface, metres]) => `<i class="${surfCls(surface)}" style="flex-grow: ${metres}"></i>`;
    const entry = ([surface, metres]) =>
      `<span><i class="swatch ${surfCls(surface)}"></i>${nameOf(surface)} <b>${UTILES.km(metres, 1)}</b></span>`;
    return `
      <div class="surfbar" role="img" aria-label="${UTILES.esc(summary)}">${UTILES.each(ordered, piece)}</div>
      ${legend ? `<div class="legend">${UTILES.each(ordered, entry)}</div>` : ""}`;
  }

  // prettier-ignore
  return {
    STAGES, NAV, NEW, STG, RC, stage, selStage, pickStage, dropGoneStage,
    surfKind, surfTotals, surfCls, surfBar,
    attrs, ico, kbd, tip, st, chip, path, MARK, unit,
    btn, seg, sw, field, search, bindSearch, slider, tool,
    rowText, props, stat, note, section, fold, empty, bar, down, head, ready, lamps,
  };
})();
