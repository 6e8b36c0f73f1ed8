// The live copy of the library, the jobs and the game, kept by polling the API.
"use strict";

window.REEL = (() => {
  const BUSY_POLL_MS = 1000;
  const IDLE_POLL_MS = 5000;

  const st = {
    loaded: false,
    err: null,
    jobs: [],
    etat: null,
    jeu: null,
    jeuErr: null,
    want: new Set(), // stages whose preview is to be fetched
    fetched: new Set(), // stages whose preview in `previews` is really theirs
    failed: new Map(), // stage id -> why its preview could not be fetched
  };
  /** Route previews by stage id. It starts with the samples, so ask `preview` for a stage's own. */
  const previews = { ...DONNEES };
  const askedForRegion = new Set();
  const reloads = { asked: 0, shown: 0 };
  let onChange = () => {};
  let previewInFlight = null;
  let pollTimer = 0;
  let gameTimer = 0;
  let latestPoll = 0;

  function date(unixSeconds) {
    if (!unixSeconds) return "";
    const format = { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" };
    return new Date(unixSeconds * 1000).toLocaleString(UTILES.loc(), format);
  }

  // The library

  function statusOf(summary) {
    if (summary.travail) return "building";
    if (!summary.route) return "failed";
    return summary.construite ? "built" : "draft";
  }

  function toPageStage(summary) {
    const { id, meta, route, construite: built } = summary;
    const length = route?.length ?? 0;
    return {
      id,
      route: route ? id : null,
      name: summary.nom,
      region: meta.lieu ?? "",
      event: meta.epreuve ?? "",
      status: statusOf(summary),
      // A route.json that is there but cannot be summarised: its length and surfaces are not known.
      unreadable: Boolean(route?.erreur),
      len: length,
      // Getters, to follow the language and the server's state, which may come after the library.
      get surf() {
        const surfaces = ECRANS.surfTotals(route?.surfaces ?? []);
        return surfaces.length ? surfaces : [["gravel", length]];
      },
      get date() {
        return date(built?.date);
      },
      size: Math.round((built?.octets ?? 0) / 1e6),
      job: summary.travail,
      built,
      routeName: route?.name ?? "",
      a: route?.a,
      b: route?.b,
      fromMap: Boolean(meta.a),
      world: Boolean(meta.plan?.monde),
      reliefSuivi: summary.relief_suivi ?? null,
      // False when its road was laid from an earlier plan, which the build refuses.
      planSuivi: summary.plan_suivi ?? null,
      // The refusal that its changes get, naming the damaged file.
      damaged: summary.illisible ? API.refusalMessage(summary.illisible) : "",
    };
  }

  function lacksPreview({ id, route }) {
    return route && !st.fetched.has(id) && !st.failed.has(id) && id !== previewInFlight;
  }

  function lacksRegion({ id, meta }) {
    return Array.isArray(meta.a) && !meta.lieu && !askedForRegion.has(id);
  }

  async function reload() {
    const thisReload = ++reloads.asked;
    try {
      const summaries = await API.get("speciales");
      if (thisReload < reloads.shown) return; // overtaken by a later answer
      reloads.shown = thisReload;
      ECRANS.STAGES.splice(0, Infinity, ...summaries.map(toPageStage));
      st.loaded = true;
      st.err = null;
      for (const summary of summaries.filter(lacksPreview)) st.want.add(summary.id);
      for (const summary of summaries.filter(lacksRegion)) fillRegion(summary);
    } catch (error) {
      st.err = error.message;
    }
    onChange();
    fetchWantedPreviews();
  }

  async function fillRegion({ id, meta }) {
    askedForRegion.add(id);
    try {
      const { dep } = await GEOPLATEFORME.reverse(meta.a);
      if (!dep) return;
      await API.post(API.stagePath(id, "lieu"), { lieu: dep });
      await reload();
    } catch {
      // The region is only a label: the stage does without.
    }
  }

  async function fetchPreview(id) {
    try {
      const route = await API.get(API.stagePath(id, "apercu"));
      route.label = ECRANS.stage(id)?.name ?? route.name;
      previews[id] = route;
      st.fetched.add(id);
    } catch (error) {
      st.failed.set(id, error.message);
    }
  }

  async function fetchWantedPreviews() {
    if (previewInFlight) return;
    // A set's iterator also visits what is added while the loop waits.
    for (const id of st.want) {
      st.want.delete(id);
      previewInFlight = id;
      await fetchPreview(id);
      previewInFlight = null;
      onChange();
    }
  }

  /** The stage's own route preview, or null while it has not been fetched. Each fetch gives a new object. */
  function preview(id) {
    return st.fetched.has(id) ? previews[id] : null;
  }

  /** Whether an answer made from the stage's route last said that its road was laid from another plan. */
  function roadOfOtherPlan(id) {
    return API.followsPlan(id) === false;
  }

  /** The id of the stage whose own preview `route` is, if any. */
  function stageOfPreview(route) {
    return Object.keys(previews).find((id) => preview(id) === route);
  }

  // The jobs

  function isActive(job) {
    return job?.etat === "en-cours" || job?.etat === "attente";
  }

  function job(id) {
    return st.jobs.find((candidate) => candidate.id === id) ?? null;
  }

  function jobFor(stageId) {
    return st.jobs.find((candidate) => candidate.speciale === stageId) ?? null;
  }

  function active() {
    return st.jobs.find((candidate) => candidate.etat === "en-cours") ?? st.jobs.find(isActive) ?? null;
  }

  async function takeJobs(jobs) {
    const started = jobs.filter(({ id }) => !job(id));
    // A job may start and end between two polls, so the new ones are watched too.
    const watched = [...st.jobs.filter(isActive), ...started];
    st.jobs = jobs;
    const ended = watched.map(({ id }) => job(id)).filter((current) => !isActive(current));

    for (const current of ended) {
      if (current?.type !== "route" || current.etat !== "fini") continue;
      st.failed.delete(current.speciale);
      st.want.add(current.speciale);
    }
    // At start, and when the server answers again after a silence, anything may have changed.
    const outOfTouch = !st.loaded || st.err !== null;
    if (started.length || ended.length || outOfTouch) await reload();
    if (ended.length || outOfTouch) await loadGame();
  }

  async function poll() {
    clearTimeout(pollTimer);
    const thisPoll = ++latestPoll;
    try {
      const jobs = await API.get("travaux");
      if (thisPoll === latestPoll) await takeJobs(jobs);
    } catch (error) {
      st.err = error.message;
    }
    if (thisPoll !== latestPoll) return;
    pollTimer = setTimeout(poll, active() && !st.err ? BUSY_POLL_MS : IDLE_POLL_MS);
    onChange();
  }

  async function postAndPoll(path, body) {
    const answer = await API.post(path, body);
    await poll();
    return answer;
  }

  // The game

  async function loadGame() {
    try {
      st.jeu = await API.get("jeu");
      st.jeuErr = null;
    } catch (error) {
      st.jeuErr = error.message;
    }
    onChange();
    // An install that this page did not start answers nobody here: its end is watched for.
    clearTimeout(gameTimer);
    if (st.jeu?.installation) gameTimer = setTimeout(loadGame, BUSY_POLL_MS);
  }

  async function loadServerState() {
    st.etat = await API.get("etat").catch(() => null);
    onChange();
  }

  async function rename(id, name) {
    await API.post(API.stagePath(id, "renommer"), { nom: name });
    await reload();
  }

  async function create(body) {
    const answer = await API.post("speciales", body);
    await reload();
    await poll();
    return answer;
  }

  /** Starts the store; `callback` is called whenever it may have changed. */
  function init(callback) {
    onChange = callback;
    API.watchPlans(() => onChange());
    loadServerState();
    poll();
  }

  return {
    st,
    date,
    init,
    reload,
    preview,
    roadOfOtherPlan,
    stageOfPreview,
    isActive,
    job,
    jobFor,
    active,
    loadGame,
    rename,
    create,
    replan: (id, plan) => postAndPoll(API.stagePath(id, "plan"), { plan }),
    reroute: (id) => postAndPoll(API.stagePath(id, "route")),
    build: (id) => postAndPoll(API.stagePath(id, "construire")),
    stop: (id) => postAndPoll(`travaux/${encodeURIComponent(id)}/arreter`),
    log: (id) => API.get(`travaux/${encodeURIComponent(id)}`),
    install: () => API.post("jeu/installer").finally(loadGame),
    uninstall: () => API.post("jeu/desinstaller").finally(loadGame),
  };
})();
