// The library: the gallery of the user's stages, and the inspector of the selected one.
"use strict";

window.ECRAN_BIBLIO = (() => {
  const MAX_QUERY_LENGTH = 80;
  const FILTERS = ["all", "built", "draft"];
  const STARTING_POINTS = [
    { screen: "carte", icon: "map", title: "lib.fromMap", text: "lib.fromMap.p", keys: "N" },
    { screen: "import", icon: "fileUp", title: "lib.fromFile", text: "lib.fromFile.p" },
    { screen: "epreuves", icon: "flag", title: "ep.modeEv", text: "lib.fromEv.p" },
    { screen: "editeur", icon: "pen", title: "lib.fromScratch", text: "lib.fromScratch.p" },
  ];

  function stagesIn(filter) {
    return ECRANS.STAGES.filter((stage) => filter === "all" || stage.status === filter);
  }

  const searchText = (stage) => `${stage.name} ${stage.region}`.toLowerCase();

  /** The stages of the filter that the search leaves visible. */
  function shownStages(S) {
    const wanted = S.libq.trim().toLowerCase();
    return stagesIn(S.filter).filter((stage) => searchText(stage).includes(wanted));
  }

  /** The stage of the inspector: the selected one while it is visible, else the first visible one. */
  function inspected(S, shown) {
    return shown.find(({ id }) => id === S.lib.sel) ?? shown[0];
  }

  /**
   * The editor and the build screen must open on the stage that the inspector shows. Another one than the selection is
   * there because the user's filter or search left the selection out, which makes it the user's pick.
   */
  function followInspector(S, selected) {
    if (selected && selected.id !== S.lib.sel) ECRANS.pickStage(S, selected.id);
  }

  /** The stage's job as the last poll saw it, which is fresher than the library's copy. */
  function currentJob(stage) {
    return REEL.job(stage.job.id) ?? stage.job;
  }

  function statusBadge(t, stage) {
    if (stage.status !== "building") return ECRANS.st(ECRANS.STG[stage.status], t(`st.${stage.status}`));
    const job = currentJob(stage);
    return ECRANS.st(
      "run",
      UTILES.dotted(t(job.type === "route" ? "st.routing" : "st.building"), ECRAN_CONSTRUCTION.jobTime(job)),
    );
  }

  /**
   * The stage's route map. Squared paper stands in while its road is coming, with a road being drawn on it; where
   * the road is there but cannot be read, the paper stays blank, until a route job draws it again.
   */
  function routeMap(stage, options) {
    const preview = REEL.preview(stage.id);
    if (preview) return DESSIN.map(preview, options);
    const unreadable = stage.unreadable || REEL.st.failed.has(stage.id);
    return unreadable && stage.job?.type !== "route" ? DESSIN.paper() : DESSIN.free();
  }

  /** The road's length in metres, or null where it is not known: until the road is drawn, or when it cannot be read. */
  function lengthOf(stage) {
    return REEL.preview(stage.id)?.length ?? (stage.route && !stage.unreadable ? stage.len : null);
  }

  const lengthText = (stage) => (lengthOf(stage) === null ? "—" : UTILES.km(lengthOf(stage)));

  // The gallery

  function header(t) {
    const count = REEL.st.loaded ? `<span class="count">${ECRANS.STAGES.length}</span>` : "";
    const actions =
      ECRANS.btn({ href: "#import", icon: "fileUp", label: t("lib.fromFile") }) +
      ECRANS.btn({
        href: "#carte",
        act: "nwNew",
        icon: "plus",
        label: t("nav.map"),
        kind: "primary",
        tip: t("lib.fromMap.p"),
        keys: "N",
      });
    return ECRANS.head("Stagewright", t("lib.title") + count, "", "", actions);
  }

  function firstStart(t) {
    const tile = ({ screen, icon, title, text, keys }) =>
      `<a class="start-tile" href="#${screen}" ${screen === "carte" ? 'data-act="nwNew"' : ""}>${ECRANS.ico(icon)}<b>${t(title)}${ECRANS.kbd(keys)}</b><p>${t(text)}</p></a>`;
    return `
      <section class="panel first-start scrolls">
        <div class="first-start-hero">
          <div><h2>${t("lib.empty.t")}</h2><p>${t("lib.empty.p")}</p></div>
          ${DESSIN.map(DONNEES.montvernier, { aspect: 1.5, w: 800, pad: 0.2 })}
        </div>
        <div class="start-tiles">${UTILES.each(STARTING_POINTS, tile)}</div>
      </section>`;
  }

  function filterRow(S, t) {
    const choices = FILTERS.map((name) => [name, `${t(`lib.f.${name}`)} <small>${stagesIn(name).length}</small>`]);
    return `
      <div class="toolbar">
        ${ECRANS.seg("filter", S.filter, choices, "", t("lib.filter"))}
        ${ECRANS.search("libq", S.libq, t("lib.search"))}
        <span class="grow"></span>
        <span class="muted" id="libshown">${t("lib.shown", shownStages(S).length)}</span>
      </div>`;
  }

  function card(t, stage, selected) {
    const preview = REEL.preview(stage.id);
    const attributes = ECRANS.attrs({
      "data-lib": stage.id,
      "data-search": searchText(stage),
      "aria-pressed": `${selected}`,
    });
    // Until its road is drawn, or when it cannot be read, a stage has no length or surface to show.
    const known = lengthOf(stage) !== null;
    const figures = UTILES.dotted(lengthText(stage), preview && `+${UTILES.m(preview.stats.up)}`);
    const surfaces = known ? UTILES.dotted(...stage.surf.map(([kind]) => t(`surf.${kind}`))) : "";
    const lastWord = preview ? t("spec.hp", preview.stats.hairpins) : stage.status === "draft" ? t("st.draft") : "";
    return `
      <button class="card" ${attributes}>
        <span class="card-map">
          ${routeMap(stage, { aspect: 1.5, w: 300, thin: true })}${statusBadge(t, stage)}
        </span>
        <b class="card-name">${UTILES.esc(stage.name)}</b>
        <span class="card-line"><span>${UTILES.esc(stage.region) || t("lib.noplace")}</span><b>${figures}</b></span>
        <span class="card-line">
          <span>${surfaces}</span><span>${lastWord}</span>
        </span>
      </button>`;
  }

  function gallery(t, stages, selected) {
    if (!stages.length) {
      const showAll = ECRANS.btn({ label: t("lib.showAll"), data: { seg: "filter", v: "all" } });
      return `<div class="panel">${ECRANS.empty("filter", t("lib.emptyF"), "", showAll)}</div>`;
    }
    return `
      <div class="scrolls" id="libscroll">
        <div class="gallery" id="libgrid">${UTILES.each(stages, (stage) => card(t, stage, stage === selected))}</div>
        <div id="libnone" hidden>${ECRANS.empty("search", t("lib.noMatch"))}</div>
      </div>`;
  }

  // The inspector

  function stateBlock(S, t, stage) {
    const mainButton = (options) => ECRANS.btn({ kind: "primary wide", data: { id: stage.id }, ...options });
    const reroute = () => mainButton({ act: "reroute", icon: "route", label: t("a.reroute") });
    if (stage.planSuivi === false && stage.status !== "building")
      return ECRANS.note("warn", t("lib.otherPlan")) + reroute();
    switch (stage.status) {
      case "built":
        return `
          ${ECRANS.props([
            [t("lib.k.built"), stage.date || "—"],
            [t("lib.k.build"), UTILES.esc(REEL.st.jeu?.build ?? "—"), true],
            [t("lib.k.size"), ECRANS.unit(S, stage.size, "mb"), true],
          ])}
          <p class="hint">${t("lib.instSoon")}</p>
          ${mainButton({ act: "build", icon: "build", label: t("b.real.again") })}`;
      case "building": {
        const job = currentJob(stage);
        return `
          ${ECRANS.props([[t(job.type === "route" ? "st.routing" : "nav.build"), ECRAN_CONSTRUCTION.jobTime(job), true]])}
          ${ECRANS.bar(null)}
          <p class="hint mono one-line">${UTILES.esc(job.journal.at(-1) ?? "")}</p>
          ${mainButton({ href: "#construction", icon: "eye", label: t("a.watch") })}`;
      }
      case "failed":
        return ECRANS.note("err", t("lib.routeFail")) + reroute();
      default:
        return `
          <p class="hint">${t("lib.never")}</p>
          ${mainButton({ act: "build", icon: "build", label: t("a.buildOnly") })}`;
    }
  }

  function secondaryActions(t, stage) {
    const canRedraw = stage.fromMap && stage.status !== "building";
    const button = (options) => ECRANS.btn({ kind: "small", ...options });
    return `
      <div class="btn-row">
        ${button({ href: "#editeur", icon: "sliders", label: t("a.open") })}
        ${canRedraw ? button({ act: "nwEdit", icon: "pen", label: t("nwp.editTrace"), data: { id: stage.id } }) : ""}
        ${button({ href: "#construction", icon: "terminal", label: t("nav.build") })}
      </div>`;
  }

  function heightProfile(t, { z }) {
    const ends = `<div class="spread hint num"><span>${UTILES.m(z[0])}</span><span>${UTILES.m(z.at(-1))}</span></div>`;
    return ECRANS.section(t("ed.profile"), DESSIN.spark(z) + ends);
  }

  function facts(t, stage, preview) {
    const stats = preview?.stats;
    return ECRANS.props([
      [t("map.len"), lengthText(stage), true],
      [t("map.climb"), stats ? `+${UTILES.m(stats.up)}` : "—", true],
      [t("map.grade"), stats ? `${UTILES.n(stats.grade)} %` : "—", true],
      [t("map.hp"), stats ? UTILES.n(stats.hairpins) : "—", true],
      [t("lib.state"), statusBadge(t, stage)],
      stage.event && [t("lib.k.event"), UTILES.esc(stage.event)],
    ]);
  }

  function identity(t, stage) {
    // Of a damaged stage, the note below says what is known; the road may be there, only unreadable.
    const origin = stage.damaged ? "" : t(stage.a || stage.fromMap ? "lib.fromMapP" : "lib.created");
    const name = ECRANS.attrs({ value: stage.name, "data-id": stage.id, "aria-label": t("lib.rename") });
    return `
      <section class="sect tight">
        <span class="kick">${t(`st.${stage.status}`)}</span>
        <input type="text" class="title-field" id="libname" spellcheck="false" ${name} ${ECRANS.tip(t("lib.rename"))}>
        <p class="hint">${UTILES.esc(UTILES.dotted(stage.region, stage.routeName)) || origin}</p>
      </section>`;
  }

  function inspector(S, t, stage) {
    if (!stage) return ECRANS.empty("pointer", t("lib.none.t"), t("lib.none.p"));
    const preview = REEL.preview(stage.id);
    return `
      <div class="side-map">${routeMap(stage, { aspect: 1.6, w: 380, ticks: true })}</div>
      ${identity(t, stage)}
      ${stage.damaged ? ECRANS.note("err", UTILES.esc(stage.damaged)) : ""}
      ${ECRANS.section("", stateBlock(S, t, stage) + secondaryActions(t, stage))}
      ${preview ? heightProfile(t, preview) : ""}
      ${ECRANS.section("", facts(t, stage, preview) + (lengthOf(stage) === null ? "" : ECRANS.surfBar(t, stage.surf)))}`;
  }

  function library(S, t) {
    const { loaded, err } = REEL.st;
    if (!loaded && !err) return `${header(t)}<p class="boot">${t("lib.loading")}</p>`;
    if (loaded && !ECRANS.STAGES.length) return header(t) + ECRANS.down(t) + firstStart(t);

    const stages = stagesIn(S.filter);
    const selected = inspected(S, shownStages(S));
    followInspector(S, selected);
    return `
      ${header(t)}${filterRow(S, t)}${ECRANS.down(t)}
      <div class="library">
        ${gallery(t, stages, selected)}
        <aside class="panel scrolls" id="libside" data-shows="${UTILES.esc(selected?.id ?? "")}" aria-label="${t("lib.insp")}">${inspector(S, t, selected)}</aside>
      </div>`;
  }

  function bindRename(app) {
    document.getElementById("libname")?.addEventListener("change", ({ target }) => rename(app, target));
  }

  /** After a search: the count and the inspector follow the cards left visible, the field keeps its caret. */
  function showSearchResult(app) {
    const { S, t } = app;
    const shown = shownStages(S);
    document.getElementById("libshown").textContent = t("lib.shown", shown.length);
    const selected = inspected(S, shown);
    if (selected) app.pickStage(selected.id); // the stage that the user searched for
    const side = document.getElementById("libside");
    if (!side || (selected?.id ?? "") === side.dataset.shows) return;
    side.dataset.shows = selected?.id ?? "";
    side.innerHTML = inspector(S, t, selected);
    for (const card of document.querySelectorAll("#libgrid .card")) {
      card.setAttribute("aria-pressed", `${card.dataset.lib === selected?.id}`);
    }
    bindRename(app);
  }

  // Behaviour

  async function rename(app, field) {
    // As long as the server takes; it refuses a longer one in its own words until it has said.
    const name = UTILES.cut(field.value.trim(), REEL.st.etat?.construction?.nom_max);
    try {
      if (name) {
        await REEL.rename(field.dataset.id, name);
        app.toast(app.t("lib.renamed"));
      }
    } catch (error) {
      app.fail(error);
    }
    app.refresh();
  }

  function setup(app) {
    const grid = document.getElementById("libgrid");
    ECRANS.bindSearch("libq", grid, "libnone", (text) => {
      app.S.libq = UTILES.cut(text, MAX_QUERY_LENGTH);
      showSearchResult(app);
    });
    bindRename(app);
    grid?.addEventListener("dblclick", ({ target }) => {
      if (target.closest(".card")) app.go("editeur");
    });
  }

  function moveSelection(app, offset) {
    const ids = [...document.querySelectorAll("#libgrid .card:not([hidden])")].map(({ dataset }) => dataset.lib);
    if (!ids.length) return;
    app.pickStage(ids[UTILES.clamp(ids.indexOf(app.S.lib.sel) + offset, 0, ids.length - 1)]);
    app.render();
    document.querySelector('#libgrid [aria-pressed="true"]').focus();
  }

  function key({ key: name, ctrl, target }, app) {
    if (ctrl) return false;
    if (name === "n") {
      ECRAN_NOUVELLE.startNew();
    } else if (name === "ArrowDown" || name === "ArrowUp") {
      moveSelection(app, name === "ArrowDown" ? 1 : -1);
    } else if (name === "Enter" && target.matches(".card")) {
      app.pickStage(target.dataset.lib);
      app.go("editeur");
    } else {
      return false;
    }
    return true;
  }

  return { library, setup, key };
})();
