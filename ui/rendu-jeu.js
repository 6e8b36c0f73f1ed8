// The game's ground textures: whether the server has them ready, their preparation, and their use by the ground.
"use strict";

window.RENDU_JEU = (() => {
  const ANISOTROPY = 8;
  const MODES_WITHOUT_GAME = ["ign", "simple"];

  const st = { jeu: false, pret: false, plantes: false, couches: null, charge: false, enCours: false, erreur: null };
  const listeners = [];
  let preparation = null;
  let preparationsEnded = 0;
  let pictures = null; // a promise of the textures by layer, kept from one stage to the next
  let latestApplication = 0;

  function change(news) {
    Object.assign(st, news);
    for (const listener of listeners) listener(st);
  }

  async function etat() {
    const endedBefore = preparationsEnded;
    const news = await API.get("rendu/jeu").then(
      (answer) => ({ ...answer, erreur: null }),
      (error) => ({ jeu: false, erreur: error.message }),
    );
    if (endedBefore === preparationsEnded) change(news);
  }

  async function prepare() {
    change({ enCours: true });
    const news = await API.post("rendu/jeu/preparer").then(
      (answer) => ({ ...answer, erreur: null }),
      (error) => ({ erreur: error.message }),
    );
    if (!news.erreur) defaire();
    preparation = null;
    preparationsEnded++;
    change({ ...news, enCours: false });
  }

  /** Has the server take the textures and plants out of the game; joins the preparation that is running, if any. */
  function preparer() {
    return (preparation ??= prepare());
  }

  async function loadPictures(sources) {
    const textures = {};
    for (const layer of RENDU_MATIERE.LAYERS.filter((name) => name in sources)) {
      const texture = await RENDU_OUTILS.fetchRepeatingTexture(`rendu/jeu/${layer}.jpg`, ANISOTROPY).catch(() => null);
      if (texture) textures[layer] = texture;
    }
    return textures;
  }

  async function readyTextures() {
    if (!st.jeu && !st.pret) await etat();
    if (preparation || (st.jeu && !st.pret && !st.erreur)) await preparer();
    return st.pret ? (pictures ??= loadPictures(st.couches?.sources ?? {})) : {};
  }

  /** Puts the game's layers into the ground material, or takes them out, as the render mode says. */
  async function appliquer(mode) {
    const application = ++latestApplication;
    const textures = MODES_WITHOUT_GAME.includes(mode) ? {} : await readyTextures();
    if (application === latestApplication) change({ charge: RENDU_MATIERE.couches(textures, st.couches ?? {}) });
  }

  function defaire() {
    st.charge = RENDU_MATIERE.couches({});
    pictures?.then((textures) => Object.values(textures).forEach(RENDU_OUTILS.freeTexture));
    pictures = null;
  }

  return { st, etat, preparer, appliquer, defaire, ecouter: (listener) => listeners.push(listener) };
})();
