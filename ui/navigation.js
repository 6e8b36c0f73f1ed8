// The navigation rail at the left of the window, and the step bar above the work screens.
"use strict";

window.NAVIGATION = (() => {
  const FAILURE_SHOWN_S = 600;
  const STEPS = [
    { screen: "carte", label: "step.trace", keys: "Alt 2" },
    { screen: "editeur", label: "nav.ed", keys: "Alt 3" },
    { screen: "construction", label: "nav.build", keys: "Alt 4" },
    { screen: "lanceur", label: "step.game", keys: "Alt 5" },
  ];
  const [ROUTE_STEP, EDITOR_STEP, BUILD_STEP, GAME_STEP] = STEPS.keys();
  const BUILD_STEP_STATES = { building: "run", built: "done", failed: "err" };

  // The rail

  function destinationOf(screen) {
    if (ECRANS.NEW.includes(screen)) return "carte";
    return screen === "editeur" || screen === "construction" ? "bibliotheque" : screen;
  }

  function link(screen, current, { icon, label, tip, keys, act }) {
    const attributes = ECRANS.attrs({
      href: `#${screen}`,
      "aria-current": screen === current && "page",
      "data-act": act,
    });
    return `<a class="nav-item" ${attributes} ${ECRANS.tip(tip, keys)}>${ECRANS.ico(icon)}<span>${label}</span></a>`;
  }

  function button(act, { icon, label, tip, keys }) {
    const attributes = `data-act="${act}" ${ECRANS.tip(tip, keys)}`;
    return `<button class="nav-item" ${attributes}>${ECRANS.ico(icon)}<span>${label}</span></button>`;
  }

  function activityItem(tone, title, label, percent) {
    return `
      <a class="nav-item activity ${tone}" href="#construction" ${ECRANS.tip(title)}>
        <svg class="ring ${percent === null ? "endless" : ""}" viewBox="0 0 24 24" aria-hidden="true">
          <circle cx="12" cy="12" r="9"/>
          <circle cx="12" cy="12" r="9" pathLength="100" stroke-dasharray="${percent ?? 28} 100"/>
        </svg>
        <span>${label}</span>
      </a>
      <hr>`;
  }

  function activity(t) {
    const active = REEL.active();
    if (active)
      return activityItem(
        "busy",
        ECRAN_CONSTRUCTION.jobTitle(t, active),
        ECRAN_CONSTRUCTION.jobTime(active),
        ECRAN_CONSTRUCTION.jobPercent(active),
      );
    const [newest] = REEL.st.jobs;
    const justFailed = newest?.etat === "echec" && Date.now() / 1000 - newest.fin < FAILURE_SHOWN_S;
    return justFailed ? activityItem("err", ECRAN_CONSTRUCTION.jobTitle(t, newest), t("nav.act.err"), 100) : "";
  }

  function top(S, t, screen) {
    const current = destinationOf(screen);
    return `
      <nav class="nav" aria-label="${t("top.nav")}">
        <a class="nav-logo" href="#bibliotheque" aria-label="Stagewright" ${ECRANS.tip("Stagewright")}>${ECRANS.MARK("", 32)}</a>
        ${link("bibliotheque", current, { icon: "lib", label: t("nav.s.lib"), tip: t("nav.lib"), keys: "Alt 1" })}
        ${link("carte", current, { icon: "plus", label: t("nav.s.new"), tip: t("nav.map"), keys: "Alt 2", act: "nwNew" })}
        ${link("lanceur", current, { icon: "flag", label: t("nav.s.game"), tip: t("nav.game"), keys: "Alt 5" })}
        <div class="grow"></div>
        ${activity(t)}
        ${button("palette", { icon: "search", label: t("nav.s.find"), tip: t("pal.title"), keys: `${t("k.ctrl")} K` })}
        ${button("help", { icon: "help", label: t("nav.s.help"), tip: t("nav.help"), keys: "?" })}
        ${link("parametres", current, { icon: "gear", label: t("nav.set"), tip: t("nav.set") })}
      </nav>`;
  }

  // The step bar

  function currentStep(screen) {
    if (ECRANS.NEW.includes(screen)) return ROUTE_STEP;
    return screen === "editeur" ? EDITOR_STEP : BUILD_STEP;
  }

  /** "done", "run", "err", "off", or "" for a plain step. */
  function stepState(S, screen, index) {
    const current = currentStep(screen);
    if (index < current) return "done";
    if (index === current && index !== BUILD_STEP) return "";
    if (current === ROUTE_STEP) {
      const routeIsReady = screen === "carte" || (screen === "import" && S.imp.st === "done");
      return index === EDITOR_STEP && routeIsReady ? "" : "off";
    }
    if (index === BUILD_STEP) return BUILD_STEP_STATES[ECRANS.selStage()?.status] ?? "";
    return index === GAME_STEP ? "off" : "";
  }

  function stepMark(state, index, isCurrent) {
    if (state === "done" && !isCurrent) return ECRANS.ico("check");
    return state === "err" ? "!" : index + 1;
  }

  function step(S, t, screen, index) {
    const { screen: target, label, keys } = STEPS[index];
    const state = stepState(S, screen, index);
    const isCurrent = index === currentStep(screen);
    const job = state === "run" && REEL.jobFor(ECRANS.selStage().id);
    const time = job ? `<small>${ECRAN_CONSTRUCTION.jobTime(job)}</small>` : "";
    const content = `<i>${stepMark(state, index, isCurrent)}</i><span>${t(label)}</span>${time}`;
    if (state === "off") {
      const reason = t(index === EDITOR_STEP ? "step.lockedEd" : "step.locked");
      return `<span class="step off" ${ECRANS.tip(reason)}>${content}</span>`;
    }
    const attributes = ECRANS.attrs({ href: `#${target}`, "aria-current": isCurrent && "step" });
    return `<a class="step ${state}" ${attributes} ${ECRANS.tip(t(label), keys)}>${content}</a>`;
  }

  function steps(S, t, screen, extra = "") {
    const items = STEPS.map((_, index) => step(S, t, screen, index)).join(ECRANS.ico("chev", "step-gap"));
    return `<div class="stepbar"><nav class="steps" aria-label="${t("step.aria")}">${items}</nav>${extra}</div>`;
  }

  return { top, steps };
})();
