// The rail and the side panel of the active edit tool, with their clicks and their keys.
"use strict";

window.RETOUCHES_PANNEAU = (() => {
  const RADIUS = { factors: { "[": 0.8, "]": 1.25 }, min: 2 };
  const FEW_SUB_TOOLS = 6;
  const SLIDER_PREFIX = "rt-";
  const FORMATS = {
    m: (metres) => `${UTILES.n(metres, metres < 10 && !Number.isInteger(metres) ? 1 : 0)} m`,
    pc: (share) => `${UTILES.n(share * 100)} %`,
    ha: (density) => `${UTILES.n(density)} /ha`,
    deg: (degrees) => `${UTILES.signed(degrees, 0)}°`,
  };

  let app = null;
  const t = (key, ...args) => app.t(key, ...args);

  // Names

  function labelKey(tool, sub) {
    return tool.cle?.(sub) ?? tool.lab + sub;
  }

  /** Plain text. A document written by hand may name a model that the page does not know. */
  function modelName(model) {
    return LANGUE.has(`rt.m.${model}`) ? t(`rt.m.${model}`) : model;
  }

  const LABELS = {
    relief: ({ outil, rayon }) => [t(labelKey(RETOUCHES.tools.relief, outil)), FORMATS.m(rayon)],
    "zone-plane": ({ hauteur }) => [t("rt.r.zone"), FORMATS.m(hauteur)],
    foret: ({ outil, rayon }) => [t(outil === "gommer" ? "rt.v.gommer" : "rt.v.foret"), FORMATS.m(rayon)],
    herbe: ({ outil, rayon }) => [t(outil === "gommer" ? "rt.v.herbe" : "rt.v.herbeR"), FORMATS.m(rayon)],
    vide: () => [t("rt.v.vide"), ""],
    "foret-zone": ({ densite }) => [t("rt.v.zoneF"), FORMATS.ha(densite)],
    arbre: ({ action, hauteur }) => [t(`rt.v.${action}`), hauteur ? FORMATS.m(hauteur) : ""],
    repere: ({ quoi }) => [t(`rt.o.rep.${quoi}`), ""],
    objet: ({ action, modele }) => [t(`rt.o.l.${action}`, modelName(modele)), ""],
  };

  /** The label and the detail of a record, as plain text. */
  function libelle(record) {
    return LABELS[record.type](record);
  }

  // The rail

  function recordsOf(tool) {
    return RETOUCHES.etat().doc?.retouches.filter(({ type }) => tool.types.includes(type)) ?? [];
  }

  function recordRow(record) {
    const { id, cachee } = record;
    const [label, detail] = libelle(record).map(UTILES.esc);
    const button = (act, icon, tip, keys) => ECRANS.btn({ act, icon, tip, keys, kind: "small quiet", data: { id } });
    return `
      <li class="edit ${cachee ? "is-hidden" : ""} ${id === RETOUCHES.etat().sel ? "is-on" : ""}">
        <button class="row" data-act="rtSelect" data-id="${UTILES.esc(id)}" aria-pressed="${id === RETOUCHES.etat().sel}">
          ${ECRANS.rowText(label, detail)}
        </button>
        ${button("rtHide", cachee ? "eyeOff" : "eye", t(cachee ? "rt.show" : "rt.hide"), "H")}
        ${button("rtDelete", "trash", t("rt.del"), t("k.del"))}
      </li>`;
  }

  /** Why the edits cannot be shown yet, as HTML; nothing when they can. */
  function obstacle() {
    const stage = ECRANS.selStage();
    if (!stage) return `<p class="hint">${t(REEL.st.loaded ? "ed.sample" : "rt.loading")}</p>`;
    const { doc, err } = RETOUCHES.etat();
    const hasRoute = REEL.preview(stage.id) !== null;
    if (doc && hasRoute) return "";
    const noRoute = REEL.st.failed.get(stage.id) ?? (stage.status === "failed" && t("lib.routeFail"));
    const failure = (!hasRoute && noRoute) || err;
    return failure ? ECRANS.note("err", UTILES.esc(failure)) : `<p class="hint">${t("rt.loading")}</p>`;
  }

  function recordList(tool) {
    const title = (count) => `<h3 class="kick spread">${t("rt.list")}<span class="num">${count}</span></h3>`;
    if (obstacle()) return title("") + obstacle();
    const records = recordsOf(tool).reverse();
    const list = `<ul class="edits">${UTILES.each(records, recordRow)}</ul>`;
    return title(records.length) + (records.length ? list : `<p class="hint">${t("rt.none")}</p>`);
  }

  /** A tip of several shortcuts, one a line. */
  function railTip(key) {
    return `<ul class="rail-tip">${UTILES.each(t(key).split(" · "), (shortcut) => `<li>${shortcut}</li>`)}</ul>`;
  }

  function rail(tool) {
    const subTool = ([sub, letter]) => {
      const key = labelKey(tool, sub);
      return ECRANS.tool(letter, t(key), t(`${key}.d`), `data-act="rtSub" data-v="${sub}"`, sub === tool.P.sub);
    };
    return `
      <div class="sub-tools ${tool.subs.length > FEW_SUB_TOOLS ? "are-many" : ""}">${UTILES.each(tool.subs, subTool)}</div>
      ${recordList(tool)}
      ${railTip("rt.tip")}`;
  }

  // The panel

  function valueText(tool, name, value) {
    return FORMATS[tool.fmt[name].unit](value);
  }

  /** The widgets that a tool makes its panel with. */
  function widgetsFor(tool) {
    function slider(name) {
      const { label, range } = tool.fmt[name];
      const [min, max, step] = range();
      const value = tool.P[name];
      const text = valueText(tool, name, value);
      return `
        <div class="setting">
          ${ECRANS.slider({ id: SLIDER_PREFIX + name, label: t(label), text, value, min, max, step })}
          <div class="spread"><span>${valueText(tool, name, min)}</span><span>${valueText(tool, name, max)}</span></div>
        </div>`;
    }
    /** Buttons for the [value, label] choices of a setting. */
    function choices(name, title, items) {
      const button = ([value, label]) => {
        const state = { "data-rt-pick": `${name}=${value ?? ""}`, "aria-pressed": `${value === tool.P[name]}` };
        return `<button class="choice" data-act="rtPick" ${ECRANS.attrs(state)}>${label}</button>`;
      };
      return `<h3 class="kick">${t(title)}</h3><div class="choices">${UTILES.each(items, button)}</div>`;
    }
    return {
      t,
      choices,
      sliders: (...names) => UTILES.each(names, slider),
      hint: (key) => `<p class="hint">${t(key)}</p>`,
    };
  }

  function saveStatus({ err, save, doc }) {
    if (err) return ECRANS.st("err", UTILES.esc(err));
    if (save) return ECRANS.st("run", t("rt.saving"));
    return doc ? ECRANS.st("ok", t("rt.saved", doc.version)) : ECRANS.st("off", t("rt.loading"));
  }

  function status() {
    if (!ECRANS.selStage()) return "";
    const state = RETOUCHES.etat();
    const count = RETOUCHES.actives(state).length;
    const summary = state.doc ? `<p class="hint">${count ? t("rt.build", count) : t("rt.buildNone")}</p>` : "";
    return ECRANS.section("", `<div id="rtsave" role="status">${saveStatus(state)}</div>${summary}`);
  }

  function panel(tool) {
    const key = labelKey(tool, tool.P.sub);
    const heading = `
      <div><span class="kick">${t(tool.title)}</span><h2>${t(key)}</h2></div>
      <p class="hint">${t(`${key}.p`)}</p>`;
    return ECRANS.section("", heading) + tool.panel(tool.P, widgetsFor(tool)) + status();
  }

  // Clicks and keys

  function settingsChanged() {
    RETOUCHES_3D.curseurMaj();
    RETOUCHES.redessiner();
  }

  function chooseSubTool(sub) {
    RETOUCHES.activeTool().reset();
    RETOUCHES.P.sub = sub;
    settingsChanged();
  }

  function pick({ dataset }) {
    const [name, value] = dataset.rtPick.split("=");
    RETOUCHES.P[name] = value || null;
    settingsChanged();
  }

  function onSlide({ target }) {
    if (!target.id.startsWith(SLIDER_PREFIX)) return;
    const name = target.id.slice(SLIDER_PREFIX.length);
    RETOUCHES.P[name] = target.valueAsNumber;
    target.parentElement.querySelector("output").textContent = valueText(
      RETOUCHES.activeTool(),
      name,
      RETOUCHES.P[name],
    );
    RETOUCHES_3D.curseurMaj();
  }

  function scaleRadius({ P, min = RADIUS.min }, factor) {
    P.rayon = UTILES.clamp(Math.round(P.rayon * factor), min, OUTILS.BRUSH.rayon.range()[1]);
    settingsChanged();
  }

  /** What a key does when the tool itself has no use for it; nothing when it is left to the screen. */
  function commandOf(tool, { key, ctrl, shift }) {
    if (ctrl) return { z: shift ? RETOUCHES.refaire : RETOUCHES.annuler, y: RETOUCHES.refaire }[key];
    if (key in RADIUS.factors) return tool.P.rayon && (() => scaleRadius(tool, RADIUS.factors[key]));
    const { sel } = RETOUCHES.etat();
    if (sel && (key === "Delete" || key === "Backspace")) return () => RETOUCHES.supprimer(sel);
    if (sel && key === "h") return () => RETOUCHES.basculer(sel);
    if (sel && key === "Escape") return () => RETOUCHES.select(null);
    const [sub] = tool.subs.find(([, letter]) => letter.toLowerCase() === key) ?? [];
    return sub && (() => chooseSubTool(sub));
  }

  function useKey(tool, press) {
    if (press.alt) return false;
    if (!press.ctrl && tool.key(press.key, press)) return true;
    const command = commandOf(tool, press);
    if (command) command();
    return Boolean(command);
  }

  /** Comes before the shell's listener, which leaves every key to a slider that has the focus. */
  function onKey(event) {
    const tool = app.route() === "editeur" && !COMMANDES.isOpen() && RETOUCHES.activeTool();
    if (!tool || CLAVIER.isTextField(event.target) || !useKey(tool, CLAVIER.pressOf(event))) return;
    event.preventDefault();
    event.stopPropagation();
  }

  function init(shell) {
    app = shell;
    Object.assign(ACTIONS.table, {
      undo: RETOUCHES.annuler,
      redo: RETOUCHES.refaire,
      rtSub: ({ dataset }) => chooseSubTool(dataset.v),
      rtSelect: ({ dataset }) => RETOUCHES.select(dataset.id === RETOUCHES.etat().sel ? null : dataset.id),
      rtHide: ({ dataset }) => RETOUCHES.basculer(dataset.id),
      rtDelete: ({ dataset }) => RETOUCHES.supprimer(dataset.id),
      rtPick: pick,
      rtLay: (button) => RETOUCHES.tools.relief.layRoad(button),
    });
    document.addEventListener("input", onSlide);
    document.addEventListener("keydown", onKey, true);
  }

  return { FORMATS, init, libelle, modelName, recordsOf, obstacle, railTip, rail, panel };
})();
