// The build screen: the queue of route and build jobs, and the progress and journal of one of them.
"use strict";

window.ECRAN_CONSTRUCTION = (() => {
  const MAX_PAST_JOBS = 12;
  const MAX_JOURNAL_LINES = 800;
  const MIN_VISIBLE_PERCENT = 2;
  const JOB_TONES = { attente: "off", "en-cours": "run", fini: "ok", echec: "err", arrete: "warn" };
  /** The steps of a build, in order, with their usual share of its time in percent: none until the server has said. */
  const stepWeights = () => REEL.st.etat?.construction?.etapes ?? {};

  // What other screens also say of a job

  /** Plain text. */
  function jobTitle(t, job) {
    const stage = ECRANS.stage(job.speciale);
    return stage && LANGUE.has(`job.${job.type}`) ? t(`job.${job.type}`, stage.name) : job.titre;
  }

  function jobTime(job) {
    const seconds = Math.max(0, Math.round((job.fin ?? Date.now() / 1000) - (job.debut ?? job.cree)));
    const minutes = Math.floor(seconds / 60);
    if (minutes >= 60) return `${Math.floor(minutes / 60)} h ${UTILES.twoDigits(minutes % 60)}`;
    return minutes ? `${minutes} min ${UTILES.twoDigits(seconds % 60)}` : `${seconds} s`;
  }

  /** Null when the job does not tell how far it is. */
  function jobPercent({ etat, etape: step }) {
    if (etat !== "en-cours" || !step) return null;
    const weights = Object.values(stepWeights());
    if (step.de !== weights.length) return Math.round((100 * (step.n - 1)) / step.de);
    return Math.max(MIN_VISIBLE_PERCENT, UTILES.sum(weights.slice(0, step.n - 1)));
  }

  /**
   * The job picked in the queue, else the newest of the stage that the user picked, else the one that runs. A page
   * just loaded, or a second one, has no pick, and shows the build under way rather than the first stage's last job.
   */
  function shownJob(S) {
    const ofPickedStage = S.lib.picked ? REEL.jobFor(ECRANS.selStage()?.id) : null;
    return REEL.job(S.jobSel) ?? ofPickedStage ?? REEL.active() ?? REEL.st.jobs[0] ?? null;
  }

  // The queue

  function queueItem(t, job, shown) {
    const detail = job.etat === "en-cours" ? jobTime(job) : t(`b.real.st.${job.etat}`);
    return `
      <button class="row" data-job="${job.id}" aria-pressed="${job === shown}">
        <i class="g ${JOB_TONES[job.etat]}"></i>
        ${ECRANS.rowText(UTILES.esc(jobTitle(t, job)), detail)}
      </button>`;
  }

  function queue(t, shown) {
    const list = (jobs) => UTILES.each(jobs, (job) => queueItem(t, job, shown));
    const past = REEL.st.jobs.filter((job) => !REEL.isActive(job)).slice(0, MAX_PAST_JOBS);
    return `
      <aside class="work-rail panel scrolls" id="jobrail">
        <h3 class="kick">${t("b.real.queue")}</h3>
        ${list(REEL.st.jobs.filter(REEL.isActive)) || `<p class="hint">${t("b.real.none")}</p>`}
        ${past.length ? `<h3 class="kick">${t("b.real.past")}</h3>${list(past)}` : ""}
        <p class="rail-tip">${t("b.tip")}</p>
      </aside>`;
  }

  // The journal

  // Words, not parts of words: a path or a name such as "onerror" says nothing of the job.
  const ERROR_WORDS = /(?<![\p{L}\p{N}_])(erreur|error|panick|impossible)/iu;
  const WARNING_WORDS = /(?<![\p{L}\p{N}_])(attention|avertissement|warning|refus)/iu;

  /** "e" for an error, "w" for a warning, "" for any other line. */
  function lineLevel(line) {
    if (ERROR_WORDS.test(line)) return "e";
    return WARNING_WORDS.test(line) ? "w" : "";
  }

  function journalLines({ jobLog }, job) {
    const fetched = jobLog?.id === job.id && jobLog.journal.length >= job.journal.length;
    return (fetched ? jobLog.journal : job.journal).slice(-MAX_JOURNAL_LINES);
  }

  function journalLine(t, line) {
    const level = lineLevel(line);
    return `<li class="${level}">${level && `<b>${t(`b.lv.${level}`)}</b>`}${UTILES.esc(line)}</li>`;
  }

  function journal(S, t, job) {
    const lines = journalLines(S, job);
    const alerts = lines.filter(lineLevel);
    const filters = [
      ["all", t("b.lf.all")],
      ["warn", `${t("b.lf.warn")} <small>${alerts.length}</small>`],
    ];
    const live = job.etat === "en-cours" && S.logf === "all";
    return `
      <section class="panel journal">
        <header class="panel-head">
          <h3>${t("b.log")} <small>${UTILES.n(job.lignes)}</small></h3>${ECRANS.seg("logf", S.logf, filters, "small")}
        </header>
        <ol id="log" class="log ${live ? "is-live" : ""}" tabindex="0">
          ${UTILES.each(S.logf === "warn" ? alerts : lines, (line) => journalLine(t, line))}
        </ol>
      </section>`;
  }

  // The state of the shown job

  function stepText(t, name) {
    return LANGUE.has(`b.step.${name}`) ? t(`b.step.${name}`) : UTILES.esc(name);
  }

  function stepList(t, job) {
    const names = Object.keys(stepWeights());
    if (job.etat !== "en-cours" || job.etape?.de !== names.length) return "";
    const item = (name, index) => {
      const number = index + 1;
      const done = number < job.etape.n;
      const attributes = ECRANS.attrs({ class: done && "done", "aria-current": number === job.etape.n && "step" });
      return `<li ${attributes}><i>${done ? ECRANS.ico("check") : number}</i><span>${stepText(t, name)}</span></li>`;
    };
    return `<ol class="build-steps">${UTILES.each(names, item)}</ol>`;
  }

  function activeState(t, job) {
    const running = job.etat === "en-cours";
    const runningKey = job.type === "route" ? "b.real.route" : "b.real.run";
    const step = running && job.etape;
    return {
      icon: running ? "spin" : "clock",
      kicker: UTILES.esc(jobTitle(t, job)),
      heading: t(running ? runningKey : "b.real.wait"),
      line: step ? t("b.real.step", step.n, step.de, stepText(t, step.nom)) : UTILES.esc(job.journal.at(-1) ?? ""),
    };
  }

  function finishedState(t, job, stageName) {
    const heading = job.type === "construction" ? t("b.real.done", stageName) : UTILES.esc(jobTitle(t, job));
    return { icon: "check", kicker: t("b.real.ok"), heading, line: "" };
  }

  function failedState(S, t, job) {
    const error = journalLines(S, job).findLast((line) => lineLevel(line) === "e");
    const exit = Number.isInteger(job.code) ? t("b.real.exit", job.code) : "";
    const heading = t(job.etat === "arrete" ? "b.real.stop" : "b.real.fail");
    return { icon: "warn", kicker: t("b.real.ko"), heading, line: error ? UTILES.esc(error) : exit };
  }

  function describeState(S, t, job, stageName) {
    if (REEL.isActive(job)) return { tone: "run", percent: jobPercent(job), ...activeState(t, job) };
    if (job.etat === "fini") return { tone: "ok", percent: 100, ...finishedState(t, job, stageName) };
    return { tone: "err", percent: 100, ...failedState(S, t, job) };
  }

  function stateBlock(S, t, job, stageName) {
    const { tone, percent, icon, kicker, heading, line } = describeState(S, t, job, stageName);
    return `
      <section class="panel job-state ${tone}">
        <div class="job-summary">
          <span class="job-mark is-${icon}">${ECRANS.ico(icon)}</span>
          <div class="grow"><span class="kick one-line">${kicker}</span><h2>${heading}</h2><p>${line}</p></div>
          <div class="job-time"><b>${jobTime(job)}</b>${REEL.isActive(job) ? t("b.real.elapsed") : ""}</div>
        </div>
        ${ECRANS.bar(percent, tone)}${stepList(t, job)}
      </section>`;
  }

  function jobButtons(t, job) {
    if (REEL.isActive(job)) {
      const stop = ECRANS.btn({
        act: "jobStop",
        icon: "x",
        label: t("b.real.stopB"),
        kind: "danger",
        data: { n: job.id },
      });
      return ECRANS.btn({ href: "#bibliotheque", label: t("b.bg") }) + stop;
    }
    const back = ECRANS.btn({ href: "#bibliotheque", icon: "lib", label: t("nav.lib") });
    const build = (key) =>
      ECRANS.btn({ act: "build", icon: "build", label: t(key), kind: "primary", data: { id: job.speciale } });
    if (!ECRANS.stage(job.speciale)) return back;
    if (job.etat === "fini") return back + build(job.type === "route" ? "a.buildOnly" : "b.real.again");
    return job.type === "construction" ? back + build("b.retry") : back;
  }

  // Where the result goes

  function container(S, t, stage) {
    const name = stage?.built ? UTILES.esc(stage.built.fichier.replace(/\.utoc$/, "")) : "brix_s_…_P";
    const status = stage?.built ? ECRANS.st("ok", ECRANS.unit(S, stage.size, "mb")) : ECRANS.st("off", t("b.wait"));
    return `<div class="file-card">${ECRANS.ico("pkg")}<code>${name} .utoc · .ucas · .pak</code>${status}</div>`;
  }

  function routePicture(preview) {
    return `
      <div class="framed-map">${DESSIN.map(preview, { aspect: 1.7, w: 340, thin: true })}</div>
      <p class="hint">${UTILES.dotted(UTILES.esc(preview.name ?? ""), UTILES.km(preview.length))}</p>`;
  }

  function outputPanel(S, t, job, stage) {
    const folder = `${REEL.st.etat?.bibliotheque ?? ""}/${job.speciale}/construit/`;
    const where = `<p class="hint">${t("b.real.out")}</p>${ECRANS.path(folder)}`;
    const toGame = stage?.built
      ? ECRANS.btn({ href: "#lanceur", icon: "flag", label: t("nav.game"), kind: "small" })
      : "";
    const preview = REEL.preview(job.speciale);
    return `
      <aside class="work-side panel scrolls" id="jobside">
        ${ECRANS.section(t("b.where"), where + container(S, t, stage))}
        ${ECRANS.section("", ECRANS.note("ok", `<b>${t("b.nogame")}</b><p>${t("b.real.noInst")}</p>${toGame}`))}
        ${preview ? ECRANS.section("", routePicture(preview)) : ""}
      </aside>`;
  }

  function jobChips(t, job, stage) {
    const length = REEL.preview(job.speciale)?.length ?? stage?.len;
    const build = REEL.st.jeu?.build;
    return (
      (length ? ECRANS.chip(UTILES.km(length)) : "") + (build ? ECRANS.chip(t("b.chip.build", UTILES.esc(build))) : "")
    );
  }

  function noJob(t) {
    const toLibrary = ECRANS.btn({ href: "#bibliotheque", icon: "lib", label: t("nav.lib") });
    return `
      ${ECRANS.head(t("b.kick"), t("b.real.none"))}${ECRANS.down(t)}
      <div class="work no-side">
        ${queue(t, null)}<div class="panel">${ECRANS.empty("build", t("b.real.none"), t("b.real.noneP"), toLibrary)}</div>
      </div>`;
  }

  function build(S, t) {
    const steps = NAVIGATION.steps(S, t, "construction");
    const job = shownJob(S);
    if (!job) return steps + noJob(t);

    const stage = ECRANS.stage(job.speciale);
    const name = UTILES.esc(stage?.name ?? job.speciale);
    const place = UTILES.esc(UTILES.dotted(stage?.region, stage?.routeName));
    return `
      ${steps}${ECRANS.head(t("b.kick"), name, place, jobChips(t, job, stage), jobButtons(t, job))}${ECRANS.down(t)}
      <div class="work">
        ${queue(t, job)}
        <div class="work-main">${stateBlock(S, t, job, name)}${journal(S, t, job)}</div>
        ${outputPanel(S, t, job, stage)}
      </div>`;
  }

  // The job list holds only the last lines of each journal; the whole of it is fetched for the shown job.

  let fetchingJournal = false;
  let fetchedFor = null;

  function journalIsCurrent({ jobLog }, job) {
    if (jobLog?.id !== job.id) return false;
    // Each poll brings new job records, so a running job's journal is fetched once a poll.
    return job === fetchedFor || (jobLog.lignes === job.lignes && jobLog.etat === job.etat && job.etat !== "en-cours");
  }

  async function fetchJournal(app) {
    const job = shownJob(app.S);
    if (!job || fetchingJournal || journalIsCurrent(app.S, job)) return;
    fetchingJournal = true;
    const answer = await REEL.log(job.id).catch(() => null);
    fetchingJournal = false;
    if (!answer) return;
    fetchedFor = job;
    app.S.jobLog = answer;
    if (app.route() === "construction") app.refresh();
  }

  function buildSetup(app) {
    const log = document.getElementById("log");
    log?.scrollTo(0, log.scrollHeight);
    fetchJournal(app);
  }

  return { jobTitle, jobTime, jobPercent, shownJob, build, buildSetup };
})();
