// The screen of real rallies, where a stage of one lends its names to a new stage.
"use strict";

window.EPREUVES = (() => {
  const MAX_QUERY_LENGTH = 80;
  const PLACEHOLDER_ROWS = { events: 9, stages: 5 };

  let app = null;
  let loadingList = false;

  function S0() {
    return { st: "idle", why: "", api: [], lang: null, sample: false, sel: null, stage: null, q: "" };
  }

  function shownEvents(ep) {
    if (ep.st === "fail" || ep.sample) return EPREUVES_EXEMPLES;
    return ep.st === "ok" ? ep.api : [];
  }

  function selectedEvent(ep) {
    return shownEvents(ep).find(({ id }) => id === ep.sel);
  }

  // Loading

  function refresh() {
    if (app.route() === "epreuves") app.refresh();
  }

  async function loadList(ep, lang) {
    loadingList = true;
    ep.st = "loading";
    try {
      const events = await EPREUVES_SOURCES.listEvents(lang);
      // An event that is already known keeps its stages, and takes its name in the new language.
      const merge = (event) => Object.assign(ep.api.find(({ id }) => id === event.id) ?? event, { name: event.name });
      Object.assign(ep, { st: "ok", lang, api: events.map(merge) });
    } catch (error) {
      Object.assign(ep, { st: "fail", why: error.why ?? "format" });
    }
    loadingList = false;
    refresh();
  }

  async function loadStages(event) {
    event.stSt = "loading";
    try {
      const { surface, place, stages } = await EPREUVES_SOURCES.loadStages(event);
      Object.assign(event, { stSt: "ok", surface, stages, place: place ?? event.place });
    } catch (error) {
      Object.assign(event, { stSt: "fail", why: error.why ?? "format" });
    }
    refresh();
  }

  function after({ S }) {
    const { ep } = S;
    const list = document.getElementById("eplist");
    ECRANS.bindSearch("epq", list, "epnone", (text) => (ep.q = UTILES.cut(text, MAX_QUERY_LENGTH)));
    const outdated = ep.st === "idle" || (ep.st === "ok" && ep.lang !== S.lang);
    if (outdated && !loadingList) loadList(ep, S.lang);
  }

  // Texts, all plain

  function dates({ start, end, year }) {
    if (!end) return `${year ?? ""}`;
    const format = new Intl.DateTimeFormat(UTILES.loc(), {
      day: "numeric",
      month: "short",
      year: "numeric",
      timeZone: "UTC",
    });
    return start ? format.formatRange(new Date(start), new Date(end)) : format.format(new Date(end));
  }

  function country(event) {
    return event.country ? new Intl.DisplayNames(UTILES.loc(), { type: "region" }).of(event.country) : "";
  }

  function surfaces(t, event) {
    return event.surface?.map((surface) => t(`surf.${surface}`)).join(", ") ?? "—";
  }

  function stageCount(t, { stages }) {
    if (!stages?.length) return "—";
    if (!stages.every(({ passes }) => passes)) return `${stages.length}`;
    return t("ep.nKm", stages.length, UTILES.km(1000 * UTILES.sum(stages.map(({ km, passes }) => km * passes)), 1));
  }

  const passesText = ({ passes }) => (passes ? `×${passes}` : "—");
  const placeholders = (count) => `<div class="skeleton"></div>`.repeat(count);

  // The list

  function listStatus(t, ep) {
    if (ep.st === "fail") {
      const retry = ECRANS.btn({ act: "epRetry", icon: "redo2", label: t("ep.retry"), kind: "small" });
      return ECRANS.note("warn", `<p>${t("ep.sample", t(`ep.why.${ep.why}`))}</p>${retry}`);
    }
    if (ep.st !== "ok") return `<p class="hint">${t("ep.loading")}</p>`;
    const toggle = `<button class="link" data-act="epToggle">${t(ep.sample ? "ep.showApi" : "ep.showSample")}</button>`;
    return `<p class="hint">${ep.sample ? t("ep.exList") : t("ep.api", ep.api.length)}<br>${toggle}</p>`;
  }

  function eventRow(ep, event) {
    const attributes = ECRANS.attrs({
      "data-id": event.id,
      "data-search": [event.name, dates(event), country(event), event.place].join(" ").toLowerCase(),
      "aria-pressed": `${event.id === ep.sel}`,
    });
    return `
      <button class="row" data-act="epEvent" ${attributes}>
        <i class="country">${event.country ?? "—"}</i>
        ${ECRANS.rowText(UTILES.esc(event.name), UTILES.dotted(dates(event), country(event)))}
      </button>`;
  }

  function rail(t, ep) {
    const waiting = ep.st === "idle" || ep.st === "loading";
    const rows = waiting
      ? placeholders(PLACEHOLDER_ROWS.events)
      : UTILES.each(shownEvents(ep), (event) => eventRow(ep, event));
    return `
      <aside class="work-rail panel spaced">
        ${ECRANS.search("epq", ep.q, t("ep.filter"))}${listStatus(t, ep)}
        <div class="rows scrolls grow" id="eplist">${rows}<p class="hint" id="epnone" hidden>${t("ep.none")}</p></div>
        <p class="rail-tip">${t("ep.natl")} <a class="link" href="#import">${t("ep.natlA")}</a></p>
      </aside>`;
  }

  // The event

  function stageTable(t, ep, stages) {
    const longest = Math.max(...stages.map(({ km }) => km));
    const row = (stage, index) => `
      <tr data-act="epStage" data-i="${index}" aria-selected="${index === ep.stage}">
        <td class="rank">${UTILES.twoDigits(index + 1)}</td>
        <td><button class="cell-button" data-act="epStage" data-i="${index}">${UTILES.esc(stage.name)}</button></td>
        <td class="length-bar"><i style="width: ${(100 * stage.km) / longest}%"></i></td>
        <td class="num">${UTILES.n(stage.km, 2)}</td><td class="num">${passesText(stage)}</td>
      </tr>`;
    return `
      <table class="table">
        <thead>
          <tr>
            <th class="rank">#</th><th>${t("m.t.stage")}</th><th class="length-bar"></th>
            <th class="num">km</th><th class="num">${t("ep.passesK")}</th>
          </tr>
        </thead>
        <tbody>${UTILES.each(stages, row)}</tbody>
      </table>`;
  }

  function stageList(t, ep, event) {
    if (event.stSt === "fail") return ECRANS.section("", ECRANS.note("warn", t("ep.stErr", t(`ep.why.${event.why}`))));
    if (!event.stages)
      return ECRANS.section("", `<p class="hint">${t("ep.stLoading")}</p>${placeholders(PLACEHOLDER_ROWS.stages)}`);
    return event.stages.length
      ? stageTable(t, ep, event.stages)
      : ECRANS.section("", ECRANS.note("info", t("ep.stNone")));
  }

  function articleLink(t, { wiki }) {
    if (!wiki) return "";
    const attributes = ECRANS.attrs({
      href: EPREUVES_SOURCES.articleUrl(wiki),
      target: "_blank",
      rel: "noopener noreferrer",
    });
    return `<a class="btn small" ${attributes}>${ECRANS.ico("ext")}<span>${t("ep.article")}</span></a>`;
  }

  function eventPane(t, ep, event) {
    if (!event) return ECRANS.empty("flag", t("ep.pick"), t("ep.pickP"));
    const facts = ECRANS.props([
      [t("ep.k.dates"), dates(event) || "—"],
      [t("ep.k.place"), UTILES.esc(event.place ?? "—")],
      [t("ep.k.country"), country(event) || "—"],
      [t("ep.k.surface"), surfaces(t, event)],
      [t("nav.s.lib"), stageCount(t, event)],
    ]);
    return `
      ${ECRANS.section("", `<div class="spread"><h2>${t("ep.facts")}</h2>${articleLink(t, event)}</div>${facts}`)}
      ${stageList(t, ep, event)}
      ${ECRANS.section("", `<p class="hint">${t(event.src === "wd" ? "ep.srcWd" : "ep.exList")}</p>`)}`;
  }

  function stagePane(t, event, stage) {
    if (!stage) return ECRANS.empty("route", t("ep.pickStage"), t("ep.pickStageP"));
    const facts = ECRANS.props([
      [t("map.len"), UTILES.km(1000 * stage.km), true],
      [t("ep.passesK"), passesText(stage), true],
      [t("ep.k.surface"), surfaces(t, event)],
    ]);
    const names = ECRANS.props([
      [t("name.l"), UTILES.esc(stage.name)],
      [t("name.ev"), UTILES.esc(event.name)],
    ]);
    const propose = ECRANS.btn({ act: "epPropose", icon: "map", label: t("ep.propose"), kind: "primary wide" });
    return `
      ${ECRANS.section("", `<div><h2>${UTILES.esc(stage.name)}</h2><p class="hint">${UTILES.esc(event.name)}</p></div>${facts}`)}
      ${ECRANS.section(t("ep.nameT"), `${names}<p class="hint">${t("ep.nameP")}</p>`)}
      ${ECRANS.section("", ECRANS.note("info", t("ep.noLine")) + propose)}`;
  }

  function screen(S, t) {
    const { ep } = S;
    const event = selectedEvent(ep);
    const title = event ? UTILES.esc(event.name) : t("ep.pick");
    return `
      ${ECRAN_CARTE.subNew(S, t, "epreuves")}
      ${ECRANS.head(t("ep.modeEv"), title, event ? UTILES.dotted(dates(event), country(event)) : "")}
      <div class="work events">
        ${rail(t, ep)}
        <section class="panel scrolls" id="epevent">${eventPane(t, ep, event)}</section>
        <aside class="work-side panel scrolls" id="epside">${stagePane(t, event, event?.stages?.[ep.stage])}</aside>
      </div>`;
  }

  // Actions

  function change(changes) {
    const { ep } = app.S;
    const event = selectedEvent(Object.assign(ep, changes));
    if ("sel" in changes && event && !event.stages && event.stSt !== "loading") loadStages(event);
    app.render();
  }

  function propose() {
    const event = selectedEvent(app.S.ep);
    ECRAN_NOUVELLE.propose(event.stages[app.S.ep.stage].name, event.name);
  }

  function init(shell) {
    app = shell;
    Object.assign(ACTIONS.table, {
      epEvent: ({ dataset }) => change({ sel: dataset.id, stage: null }),
      epStage: ({ dataset }) => change({ stage: Number(dataset.i) }),
      epRetry: () => change({ st: "idle" }),
      epToggle: () => change({ sample: !app.S.ep.sample }),
      epPropose: propose,
    });
  }

  return { S0, init, screen, after, api: EPREUVES_SOURCES };
})();
