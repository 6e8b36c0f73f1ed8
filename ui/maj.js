// The "Updates" section of the settings screen. The server keeps every outcome, so this only polls and shows.
"use strict";

window.MAJ = (() => {
  const BUSY_POLL_MS = 1000;
  const IDLE_POLL_MS = 30_000;
  const RESTART_MS = 2500;
  const RECENT_S = 7 * 24 * 3600;

  const REQUESTS = {
    verifier: ["maj/verifier"],
    telecharger: ["maj/telecharger", { ancienne: false }],
    ancienne: ["maj/telecharger", { ancienne: true }],
    abandonner: ["maj/abandonner"],
    redemarrer: ["maj/redemarrer"],
  };

  let state = null;
  let shown = null; // the settings screen's state and translation function, once it has been drawn
  let pollTimer = 0;
  let restarting = false;

  // Texts

  /** A text whose arguments come from the server. */
  function say(key, ...args) {
    return shown.t(key, ...args.map((arg) => UTILES.esc(arg ?? "")));
  }

  function megabytes(bytes) {
    return `${UTILES.n(bytes / 1e6, bytes < 1e7 ? 1 : 0)} ${say("upd.mb")}`;
  }

  function longDate(unixSeconds) {
    return new Date(unixSeconds * 1000).toLocaleDateString(UTILES.loc(), {
      day: "numeric",
      month: "long",
      year: "numeric",
    });
  }

  function timeOfDay(unixSeconds) {
    return new Date(unixSeconds * 1000).toLocaleTimeString(UTILES.loc(), { hour: "2-digit", minute: "2-digit" });
  }

  // The card

  function button(action, label, kind = "", disabled = false) {
    return ECRANS.btn({ label, kind, disabled, data: { maj: action } });
  }

  function header() {
    return `Stagewright ${UTILES.esc(state.version)} ${state.canal === "essai" ? ECRANS.chip(say("upd.trial"), "tag") : ""}`;
  }

  function progressRow({ fichier, nombre, octets, total }) {
    const text = nombre
      ? say("upd.progress", fichier, nombre, megabytes(octets), megabytes(total))
      : say("upd.checking");
    const percent = total ? Math.round((100 * octets) / total) : 0;
    return ECRAN_PARAMETRES.setRow(say("upd.downloading", state.offre?.version), text) + ECRANS.bar(percent);
  }

  function readyRow({ version, ancienne }) {
    const busy = Boolean(REEL.active());
    const row = ECRAN_PARAMETRES.setRow(
      say(ancienne ? "upd.readyOld" : "upd.ready", version),
      `${say("upd.installed", state.version)}. ${say("upd.readyP")}`,
      button("redemarrer", say("upd.restart"), "primary", busy) + button("abandonner", say("upd.discard")),
    );
    return row + (busy ? ECRANS.note("warn", say("upd.e.travail")) : "");
  }

  function offerRow({ version, sens, fichiers, octets, date, notes }) {
    const title = say({ ancienne: "upd.older", meme: "upd.repair" }[sens] ?? "upd.available", version, state.version);
    const facts = [say("upd.installed", state.version), say("upd.size", fichiers, megabytes(octets))];
    if (date) facts.push(say("upd.published", longDate(date)));
    const control =
      sens === "ancienne"
        ? button("ancienne", say("upd.goBack", version))
        : button("telecharger", say(sens === "meme" ? "upd.repairBtn" : "upd.download"), "primary");
    const note = notes[shown.S.lang] ?? notes.en ?? notes.fr;
    return (
      ECRAN_PARAMETRES.setRow(title, facts.join(" · "), control) +
      (note ? `<p class="release-notes">${UTILES.esc(note)}</p>` : "")
    );
  }

  function idleRow({ version, offre, erreur, cherche, verifie }) {
    const lastCheck = verifie ? say("upd.checked", timeOfDay(verifie)) : "";
    return ECRAN_PARAMETRES.setRow(
      verifie && !erreur ? say("upd.upToDate", offre?.version ?? version) : header(),
      cherche ? say("upd.checking") : lastCheck,
      button("verifier", say("upd.check"), "", cherche),
    );
  }

  function mainRow() {
    if (restarting || state.ferme) return ECRAN_PARAMETRES.setRow(header(), say("upd.closing"));
    if (state.progres) return progressRow(state.progres);
    if (state.pret) return readyRow(state.pret);
    return state.offre?.fichiers ? offerRow(state.offre) : idleRow(state);
  }

  function eventNote({ echec, derniere }) {
    if (echec) return ECRANS.note("warn", say("upd.failed", echec.vers, echec.de, echec.raison));
    const isRecent = derniere && Date.now() / 1000 - derniere.date < RECENT_S;
    return isRecent ? ECRANS.note("ok", say("upd.done", derniere.de, derniere.vers, longDate(derniere.date))) : "";
  }

  function errorNote({ code, texte, args }) {
    const key = `upd.e.${code}`;
    return ECRANS.note("err", LANGUE.has(key) ? say(key, ...args) : UTILES.esc(texte));
  }

  function card() {
    if (!state) return ECRAN_PARAMETRES.setRow(say("upd.title"), say("upd.loading"));
    if (!state.actif) return ECRAN_PARAMETRES.setRow(header(), say("upd.off"));
    const error = state.erreur && !state.progres ? errorNote(state.erreur) : "";
    return `${mainRow()}${eventNote(state.evenements)}${error}<p class="hint">${say("upd.hint")}</p>`;
  }

  function redraw() {
    const element = document.getElementById("maj-card");
    if (element) element.innerHTML = card();
  }

  function pane(S, t) {
    shown = { S, t };
    return `
      <section class="set-section" id="maj">
        <h2>${t("upd.title")}</h2>
        <div class="panel set-card" id="maj-card">${card()}</div>
      </section>`;
  }

  /** Whether there is something new for the user to act on. */
  function alert() {
    return Boolean(state?.actif && (state.pret || (state.offre?.fichiers && state.offre.sens === "nouvelle")));
  }

  // The server

  async function poll() {
    state = await API.get("maj").catch(() => state);
    redraw();
    clearTimeout(pollTimer);
    if (state?.actif === false || restarting) return;
    pollTimer = setTimeout(poll, state?.cherche || state?.progres ? BUSY_POLL_MS : IDLE_POLL_MS);
  }

  /** Any answer will do, a refusal too: the new Stagewright has a new token, which only its page holds. */
  function reloadOnceBack() {
    fetch("/api/etat", { cache: "no-store" }).then(
      () => location.reload(),
      () => setTimeout(reloadOnceBack, BUSY_POLL_MS),
    );
  }

  async function act(action) {
    const accepted = await API.post(...REQUESTS[action]).catch(() => null);
    if (action !== "redemarrer" || !accepted) return poll();
    restarting = true;
    clearTimeout(pollTimer);
    redraw();
    setTimeout(reloadOnceBack, RESTART_MS);
  }

  document.addEventListener("click", ({ target }) => {
    const pressed = target.closest?.("[data-maj]");
    if (!pressed) return;
    pressed.disabled = true;
    act(pressed.dataset.maj);
  });
  poll();

  return { pane, alert };
})();
