// The rows of the settings screen that tune the 3D view, and the state of the game's textures.
"use strict";

window.RENDU_REGLAGES = (() => {
  const MODES = ["auto", "jeu", "ign", "simple"];
  const DETAILS = ["bas", "moyen", "haut"];
  const HOURS = { min: 6, max: 19, step: 0.5 };

  function hourText(hour) {
    return new Date(2000, 0, 1, 0, 60 * hour).toLocaleTimeString(UTILES.loc(), { hour: "numeric", minute: "2-digit" });
  }

  function readiness(t) {
    const { enCours, erreur, pret, charge, jeu } = RENDU_JEU.st;
    if (enCours) return ECRANS.st("run", t("rnd.j.encours"));
    if (erreur && !pret) return ECRANS.st("err", t("rnd.j.erreur", UTILES.esc(erreur)));
    if (charge) return ECRANS.st("ok", t("rnd.j.actives"));
    if (pret) return ECRANS.st("ok", t("rnd.j.pret"));
    return ECRANS.st("off", t(jeu ? "rnd.j.afaire" : "rnd.j.absent"));
  }

  function prepareButton(t) {
    const { jeu, pret, enCours } = RENDU_JEU.st;
    const label = t(pret ? "rnd.refaire" : "rnd.preparer");
    return ECRANS.btn({ act: "rndPrepare", label, kind: "small", disabled: !jeu || enCours });
  }

  /** `row` and `group` are the settings screen's builders. */
  function html(t, row, group) {
    const { mode, heure, ombres, herbe, detail } = RENDU.reglages;
    const modes = MODES.map((name) => [name, t(`rnd.m.${name}`)]);
    const details = DETAILS.map((name) => [name, t(`rnd.d.${name}`)]);
    const hour = ECRANS.attrs({ id: "rnd-heure", value: heure, ...HOURS, "aria-label": t("rnd.heure") });
    const rows = [
      row(t("rnd.mode"), t("rnd.modeP"), ECRANS.seg("rndMode", mode, modes, "small", t("rnd.mode"))),
      row(t("rnd.heure"), "", `<output class="num">${hourText(heure)}</output><input type="range" ${hour}>`),
      row(t("rnd.ombres"), "", ECRANS.sw("rnd-ombres", ombres, t("rnd.ombres"))),
      row(t("rnd.herbe"), t("rnd.herbeP"), ECRANS.sw("rnd-herbe", herbe, t("rnd.herbe"))),
      row(t("rnd.detail"), t("rnd.detailP"), ECRANS.seg("rndDetail", detail, details, "small", t("rnd.detail"))),
      row(t("rnd.jeu"), `${t("rnd.jeuP")}<br>${readiness(t)}`, prepareButton(t)),
    ];
    return group(t("rnd.titre"), rows.join(""));
  }

  async function prepare() {
    await RENDU_JEU.preparer();
    RENDU.regler("mode", RENDU.reglages.mode);
  }

  function onInput({ target }) {
    if (target.id !== "rnd-heure") return;
    RENDU.regler("heure", target.valueAsNumber);
    target.previousElementSibling.textContent = hourText(target.valueAsNumber);
  }

  function init(app) {
    const isShown = () => app.route() === "parametres";
    // Asking would wipe out the error of a failed preparation, which is there to be read.
    const askReadiness = () => isShown() && !(RENDU_JEU.st.jeu && RENDU_JEU.st.erreur) && RENDU_JEU.etat();
    ACTIONS.table.rndPrepare = prepare;
    ACTIONS.groups.rndMode = (mode) => RENDU.regler("mode", mode);
    ACTIONS.groups.rndDetail = (detail) => RENDU.regler("detail", detail);
    ACTIONS.switches.rnd = (name) => RENDU.regler(name, !RENDU.reglages[name]);
    document.addEventListener("input", onInput);
    RENDU_JEU.ecouter(() => isShown() && app.refresh());
    addEventListener("hashchange", askReadiness);
    askReadiness();
  }

  return { html, init };
})();
