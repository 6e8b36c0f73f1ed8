// What a click does. Elements say it with data attributes, and one listener on the document reads them.
"use strict";

window.ACTIONS = (() => {
  let app = null;
  let S = null;

  function setLanguage(lang) {
    if (!LANGUE.LANGS.includes(lang)) return;
    S.lang = lang;
    LANGUE.save(lang);
  }

  /** Queues a job for the stage that the element names, else for the selected one, and goes to watch it. */
  async function startJob(element, request, toastKey, icon) {
    const stage = ECRANS.stage(element?.dataset.id) ?? ECRANS.selStage();
    if (!stage) return app.toast(app.t("lib.none.t"), { icon: "info" });
    try {
      await RETOUCHES.saved(stage.id); // the job must read the latest edits
      await request(stage.id);
      app.pickStage(stage.id);
      S.jobSel = null;
      app.toast(app.t(toastKey, stage.name), { icon });
      app.go("construction");
    } catch (error) {
      app.fail(error);
    }
  }

  async function stopJob(element) {
    try {
      await REEL.stop(Number(element.dataset.n));
      app.toast(app.t("b.real.stopped"));
    } catch (error) {
      app.fail(error);
    }
  }

  /** One change of the game's folder at a time: its buttons wait until the answer has come. */
  async function changeGame(task) {
    if (S.gameBusy) return;
    S.gameBusy = true;
    app.refresh();
    try {
      await task();
    } catch (error) {
      app.fail(error, "g.r.fail");
    } finally {
      S.gameBusy = false;
      app.refresh();
    }
  }

  const install = () =>
    changeGame(async () => {
      app.toast(`${app.t("g.r.install")}…`, { icon: "down" });
      const answer = await REEL.install();
      app.toast(app.t("g.r.done", answer.speciales));
    });

  const uninstall = () =>
    changeGame(async () => {
      const answer = await REEL.uninstall();
      app.toast(app.t("g.r.removed", answer.retires));
      // What a damaged marker named, or what looks like ours and nothing shows as ours, stays in ~mods.
      const left = answer.laisses ?? [];
      if (left.length) app.toast(app.t("g.r.left", left.join(", "), left.length), { icon: "warn" });
    });

  /** Actions by name, as `data-act` gives it. A click passes its element. Screens add theirs at start. */
  const table = {
    noop: () => app.notice("mq.noop"),
    launch: () => app.notice("mq.launch"),
    palette: () => COMMANDES.openPalette(),
    help: () => COMMANDES.openHelp(),
    build: (element) => startJob(element, REEL.build, "b.real.started", "build"),
    reroute: (element) => startJob(element, REEL.reroute, "nw.created", "route"),
    jobStop: stopJob,
    gRefresh: () => REEL.loadGame(),
    gInstall: install,
    gUninstall: uninstall,
    palSwap() {
      TRACE_ACTES.swapEnds();
      app.go("carte");
    },
    palTheme() {
      app.setTheme(app.shownTheme() === "light" ? "dark" : "light");
      app.render();
    },
    palLang(lang) {
      setLanguage(lang);
      app.render();
    },
  };

  /** What the choice of a value does, by segmented group. Any other group sets the state field of its name. */
  const groups = {
    lang: setLanguage,
    theme: (theme) => app.setTheme(theme),
  };

  /** What flips a switch, by the part of its `data-sw` before the dash; it is given the part after. */
  const switches = {
    lyr: (name) => (S.map.layers[name] = !S.map.layers[name]),
    set: (name) => (S.set[name] = !S.set[name]),
  };

  function run(name, ...args) {
    return table[name]?.(...args);
  }

  function chooseSegment(element) {
    const { seg: group, v: value } = element.dataset;
    if (groups[group]) groups[group](value, element);
    else S[group] = value;
    app.render();
  }

  function toggleSwitch(element) {
    const [kind, name] = element.dataset.sw.split("-");
    if (!switches[kind]) return;
    switches[kind](name);
    app.render();
  }

  function scrollToSection(element) {
    S.setOn = element.dataset.scroll;
    for (const link of element.parentElement.children) link.classList.toggle("is-on", link === element);
    document
      .getElementById(S.setOn)
      ?.scrollIntoView({ block: "start", behavior: UTILES.reducedMotion() ? "auto" : "smooth" });
  }

  function selectStage(element) {
    const shown = S.lib.sel === element.dataset.lib;
    app.pickStage(element.dataset.lib); // the first stage, shown before any pick, may be picked too
    if (shown) return;
    S.jobSel = null;
    app.render();
  }

  function selectJob(element) {
    S.jobSel = Number(element.dataset.job);
    S.jobLog = null;
    app.render();
  }

  function selectContainer(element) {
    if (S.modSel === element.dataset.mod) return;
    S.modSel = element.dataset.mod;
    app.render();
  }

  const CLICK_HANDLERS = {
    scroll: scrollToSection,
    seg: chooseSegment,
    sw: toggleSwitch,
    act: (element) => run(element.dataset.act, element),
    lib: selectStage,
    job: selectJob,
    mod: selectContainer,
  };
  const CLICK_ATTRIBUTES = Object.keys(CLICK_HANDLERS);

  function onClick(event) {
    const element = event.target.closest(CLICK_ATTRIBUTES.map((name) => `[data-${name}]`).join());
    if (!element || element.closest(".scrim")) return;
    event.preventDefault();
    CLICK_HANDLERS[CLICK_ATTRIBUTES.find((name) => name in element.dataset)](element);
  }

  function init(shell) {
    app = shell;
    S = shell.S;
    document.addEventListener("click", onClick);
  }

  return { table, groups, switches, init, run };
})();
