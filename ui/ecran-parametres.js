// The settings screen: a rail of links beside one column of sections.
"use strict";

window.ECRAN_PARAMETRES = (() => {
  const VERSION = "0.1.0";

  /** A line of a settings card: a title, its explanation and its control, all HTML. */
  function row(title, description, control = "") {
    return `
      <div class="set-row">
        <div class="set-text"><b>${title}</b>${description ? `<p>${description}</p>` : ""}</div>
        <div class="set-control">${control}</div>
      </div>`;
  }

  /** A card of rows, under an optional small title. */
  function group(title, rows) {
    return `${title ? `<h3 class="kick">${title}</h3>` : ""}<div class="panel set-card">${rows}</div>`;
  }

  function placeholderButton(label) {
    return ECRANS.btn({ act: "noop", label, kind: "small", data: { v: label } });
  }

  function gameSection(S, t) {
    const game = REEL.st.jeu ?? {};
    const status = game.trouve
      ? ECRANS.st("ok", t("set.detected", UTILES.esc(game.build ?? "?")))
      : ECRANS.st("err", t("g.r.h.nogame"));
    const folderButtons = placeholderButton(t("set.change")) + placeholderButton(t("set.rescan"));
    const rows = [
      row(t("set.folder"), ECRANS.path(game.paks) + status, folderButtons),
      row(t("set.mods"), ECRANS.path(game.mods), placeholderButton(t("g.openMods"))),
      row(t("set.auto"), t("set.autoP"), ECRANS.sw("set-auto", S.set.auto, t("set.auto"))),
      row(t("set.close"), "", ECRANS.sw("set-close", S.set.close, t("set.close"))),
    ];
    return group("", rows.join(""));
  }

  function lookSection(S, t) {
    const languages = LANGUE.LANGS.map((lang) => [lang, LANGUE.NAMES[lang]]);
    const themes = ["dark", "light", "sys"].map((theme) => [theme, t(`set.th.${theme}`)]);
    const rows = [
      row(t("set.lang"), t("set.langP"), ECRANS.seg("lang", S.lang, languages, "small", t("set.lang"))),
      row(t("set.theme"), "", ECRANS.seg("theme", S.theme, themes, "small", t("set.theme"))),
    ];
    return group("", rows.join("")) + RENDU_REGLAGES.html(t, row, group);
  }

  function keysSection(S, t) {
    return `<p class="hint">${t("set.keysP")}</p>${group("", CLAVIER.keysHTML(t))}`;
  }

  function geodataSection(S, t) {
    const cache = row(t("set.cache"), t("set.cacheVal"), placeholderButton(t("set.clear")));
    return group("", cache + row(t("map.data"), t("map.credit")));
  }

  function aboutSection(S, t) {
    const version = t("about.ver", UTILES.esc(REEL.st.etat?.version ?? VERSION));
    const text = `<div class="set-text"><b>${version}</b><p>${t("about.local")}</p></div>`;
    return group("", `<div class="set-row">${ECRANS.MARK("", 40)}${text}</div>`);
  }

  function gameWasUpdated() {
    const { installe, build } = REEL.st.jeu ?? {};
    return Boolean(installe?.build && build) && installe.build !== build;
  }

  const SECTIONS = [
    { id: "s-jeu", icon: "game", title: "set.game", content: gameSection, alert: gameWasUpdated },
    { id: "s-look", icon: "half", title: "set.look", content: lookSection },
    { id: "s-keys", icon: "keys", title: "set.keys", content: keysSection },
    { id: "s-geo", icon: "map", title: "set.geo", content: geodataSection },
    { id: "s-about", icon: "info", title: "set.about", content: aboutSection },
  ];

  function railLink(S, t, { id, icon, title, alert }) {
    return `
      <button class="set-link ${S.setOn === id ? "is-on" : ""}" data-scroll="${id}">
        ${ECRANS.ico(icon)}<span>${t(title)}</span>${alert?.() ? `<i class="g warn"></i>` : ""}
      </button>`;
  }

  function section(S, t, { id, title, content }) {
    return `<section class="set-section" id="${id}"><h2>${t(title)}</h2>${content(S, t)}</section>`;
  }

  function settings(S, t) {
    const updates = window.MAJ ? [{ id: "maj", icon: "down", title: "upd.title", alert: MAJ.alert }] : [];
    return `
      ${ECRANS.head("Stagewright", t("set.title"))}
      <div class="settings">
        <nav class="set-rail">${UTILES.each([...updates, ...SECTIONS], (entry) => railLink(S, t, entry))}</nav>
        <div class="set-column">
          ${window.MAJ?.pane(S, t) ?? ""}${UTILES.each(SECTIONS, (entry) => section(S, t, entry))}
        </div>
      </div>`;
  }

  return { setRow: row, settings };
})();
