// The command palette: every screen, stage and general action, found by typing.
"use strict";

window.PALETTE = (() => {
  const DESTINATIONS = [
    ["bibliotheque", "nav.lib", "lib", "Alt 1"],
    ["carte", "nav.map", "route", "Alt 2"],
    ["import", "lib.fromFile", "fileUp"],
    ["epreuves", "ep.modeEv", "flag"],
    ["editeur", "nav.ed", "sliders", "Alt 3"],
    ["construction", "nav.build", "build", "Alt 4"],
    ["lanceur", "nav.game", "game", "Alt 5"],
    ["parametres", "nav.set", "gear"],
  ];

  function destinationItems({ t, go }) {
    return DESTINATIONS.map(([screen, label, icon, keys]) => ({
      group: t("pal.g.go"),
      label: t(label),
      icon,
      keys,
      // A new stage is not the plan of a stored one that was being changed.
      run: () => (screen === "carte" ? ECRAN_NOUVELLE.startNew() : go(screen)),
    }));
  }

  function stageItems({ S, t, go, pickStage }) {
    return ECRANS.STAGES.map((stage) => ({
      group: t("pal.g.stages"),
      label: stage.name,
      detail: t(`st.${stage.status}`),
      icon: "pin",
      run() {
        pickStage(stage.id);
        S.jobSel = null;
        go(stage.status === "building" ? "construction" : "editeur");
      },
    }));
  }

  function actionItems({ S, t, act, shownTheme }) {
    const item = (label, icon, run, keys) => ({ group: t("pal.g.act"), label, icon, keys, run });
    const languageItem = (lang) => item(t("pal.lang", LANGUE.NAMES[lang]), "globe", () => act("palLang", lang));
    return [
      item(t("a.build"), "build", () => act("build"), `${t("k.ctrl")} B`),
      item(t("top.launch"), "play", () => act("launch")),
      item(t("map.swap"), "swap", () => act("palSwap"), "S"),
      item(t(shownTheme() === "light" ? "pal.dark" : "pal.light"), "half", () => act("palTheme")),
      item(t("pal.keys"), "keys", () => act("help"), "?"),
      ...LANGUE.LANGS.filter((lang) => lang !== S.lang).map(languageItem),
    ];
  }

  function withoutAccentsOrCase(text) {
    return text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
  }

  function matching(items, query) {
    const wanted = withoutAccentsOrCase(query.trim());
    return items.filter(({ label, group, detail = "" }) =>
      withoutAccentsOrCase(`${label} ${group} ${detail}`).includes(wanted),
    );
  }

  function itemHtml(item, index, items) {
    const startsGroup = item.group !== items[index - 1]?.group;
    return `
      ${startsGroup ? `<li class="kick" role="presentation">${item.group}</li>` : ""}
      <li role="option" id="pal-${index}" data-index="${index}">
        ${ECRANS.ico(item.icon)}<span>${UTILES.esc(item.label)}</span><small>${UTILES.esc(item.detail ?? "")}</small>
        ${ECRANS.kbd(item.keys)}
      </li>`;
  }

  function dialogHtml(t) {
    return `
      <label class="palette-field">
        ${ECRANS.ico("search")}
        <input type="text" role="combobox" aria-expanded="true" aria-controls="pal-list" autocomplete="off"
               spellcheck="false" placeholder="${t("pal.ph")}">
      </label>
      <ul id="pal-list" role="listbox"></ul>
      <footer>
        <span>${ECRANS.kbd("↑ ↓")}${t("pal.move")}</span>
        <span>${ECRANS.kbd(t("k.enter"))}${t("pal.run")}</span>
        <span>${ECRANS.kbd("?")}${t("pal.keys")}</span>
      </footer>`;
  }

  function open(app) {
    const { t } = app;
    const items = [...destinationItems(app), ...stageItems(app), ...actionItems(app)];
    const dialog = COMMANDES.open({ className: "palette", label: t("pal.title"), content: dialogHtml(t), onKey });
    const field = dialog.querySelector("input");
    const list = dialog.querySelector("ul");
    let shown = [];
    let selected = 0;

    function select(index) {
      if (!shown.length) return;
      selected = (index + shown.length) % shown.length;
      const option = list.querySelector(`#pal-${selected}`);
      list.querySelector("[aria-selected]")?.removeAttribute("aria-selected");
      option.setAttribute("aria-selected", "true");
      option.scrollIntoView({ block: "nearest" });
      field.setAttribute("aria-activedescendant", option.id);
    }

    function filter() {
      shown = matching(items, field.value);
      list.innerHTML = UTILES.each(shown, itemHtml) || `<li class="palette-none">${t("pal.none")}</li>`;
      select(0);
    }

    function runSelected() {
      if (!shown.length) return;
      COMMANDES.close();
      shown[selected].run();
    }

    function onKey(event) {
      if (event.key === "ArrowDown") select(selected + 1);
      else if (event.key === "ArrowUp") select(selected - 1);
      else if (event.key === "Enter") runSelected();
      else if (event.key === "?" && !field.value) COMMANDES.openHelp();
      else return;
      event.preventDefault();
    }

    function onPointer(event) {
      const option = event.target.closest("[role=option]");
      if (!option) return;
      select(Number(option.dataset.index));
      if (event.type === "click") runSelected();
    }

    field.addEventListener("input", filter);
    list.addEventListener("pointermove", onPointer);
    list.addEventListener("click", onPointer);
    filter();
  }

  return { open };
})();
