// The shell: the page state, the screens by address fragment, the render cycle and the theme. Starts the page.
"use strict";

(() => {
  const HOME_SCREEN = "bibliotheque";
  const ENTRANCE_MS = 400;
  const IDENTIFYING_ATTRIBUTES = ["act", "seg", "sw", "scroll", "lib", "job", "mod", "v", "i", "id", "rt-pick"];

  const root = document.documentElement;
  const rail = document.getElementById("top");
  const main = document.getElementById("app");
  const themeAtLoad = root.dataset.theme;
  const prefersLight = matchMedia("(prefers-color-scheme: light)");

  const S = {
    lang: LANGUE.first(),
    theme: UTILES.stored.get("theme") ?? "sys",
    filter: "all",
    libq: "",
    // `picked` once the user has chosen a stage: until then the selection is only the library's first stage.
    lib: { sel: "montvernier", picked: false },
    nw: ECRAN_NOUVELLE.S0(),
    draft: {},
    map: ECRAN_IMPORT.wholeRouteView(),
    imp: ECRAN_IMPORT.S0(),
    ep: EPREUVES.S0(),
    ed: ECRAN_EDITEUR.S0(),
    jobSel: null,
    jobLog: null,
    logf: "all",
    modSel: null,
    gameBusy: false, // an install or an uninstall is under way
    set: { auto: true, close: false },
    setOn: null,
  };

  /** What the scripts above may read of the shell. */
  window.APP = {
    /** The id of the stage that the screens show. */
    get selectedId() {
      return S.lib.sel;
    },
  };

  /** What the screens and their hooks get from the shell. */
  const app = {
    S,
    t,
    route,
    go,
    pickStage: (id) => ECRANS.pickStage(S, id),
    render,
    refresh,
    refreshParts: () => whenPointerIsUp(renderParts),
    setTheme,
    shownTheme,
    act: ACTIONS.run,
    toast: COMMANDES.toast,
    notice: (key) => COMMANDES.toast(t(key), { mock: true }),
    fail: (error, key = "b.real.err") => COMMANDES.toast(t(key, error.message), { icon: "warn" }),
  };

  /**
   * The screens, by address fragment. `html` draws one, `after` runs once it is in the page, `key` takes the key
   * presses that the shell leaves and says whether it used them, `isStale` whether news from the server concerns it.
   * `parts` holds, by element id, the HTML functions of what can be drawn again without the rest.
   */
  const SCREENS = {
    bibliotheque: {
      html: ECRAN_BIBLIO.library,
      after: ECRAN_BIBLIO.setup,
      key: ECRAN_BIBLIO.key,
      isStale: htmlHasChanged,
    },
    carte: { html: ECRAN_NOUVELLE.screen, after: ECRAN_NOUVELLE.setup, key: TRACE_ACTES.key },
    import: { html: ECRAN_IMPORT.screen, after: GESTES.impSetup, key: ECRAN_IMPORT.key },
    epreuves: { html: EPREUVES.screen, after: EPREUVES.after },
    editeur: {
      html: ECRAN_EDITEUR.editor,
      after: GESTES_EDITEUR.setup,
      key: GESTES_EDITEUR.key,
      isStale: GESTES_EDITEUR.isStale,
      parts: ECRAN_EDITEUR.PARTS,
    },
    construction: { html: ECRAN_CONSTRUCTION.build, after: ECRAN_CONSTRUCTION.buildSetup, isStale: htmlHasChanged },
    lanceur: { html: ECRAN_JEU.game, isStale: htmlHasChanged },
    parametres: { html: ECRAN_PARAMETRES.settings, isStale: htmlHasChanged, scrolls: true },
  };

  const shown = { screen: null, html: "", rail: "" };
  const input = { keyboardLast: false, pointerDown: false, afterRelease: new Set() };

  function t(key, ...args) {
    return LANGUE.t(S.lang, key, ...args);
  }

  function route() {
    const name = location.hash.slice(1);
    return Object.hasOwn(SCREENS, name) ? name : HOME_SCREEN;
  }

  function go(screen) {
    if (screen === route()) render();
    else location.hash = screen;
  }

  // The theme

  function shownTheme() {
    if (S.theme !== "sys") return S.theme;
    return themeAtLoad ?? (prefersLight.matches ? "light" : "dark");
  }

  function applyTheme() {
    root.dataset.theme = shownTheme();
    if (window.VUE3D?.inited) VUE3D.recolor();
  }

  function setTheme(theme) {
    S.theme = theme;
    UTILES.stored.set("theme", theme);
    applyTheme();
  }

  // What a render must not lose

  function selectorOf(element) {
    if (element.id) return `#${CSS.escape(element.id)}`;
    const names = ["href", ...IDENTIFYING_ATTRIBUTES.map((name) => `data-${name}`)];
    const present = names.filter((name) => element.hasAttribute(name));
    if (!present.length) return null;
    const attributes = UTILES.each(present, (name) => `[${name}="${CSS.escape(element.getAttribute(name))}"]`);
    return (element.classList.length ? `.${CSS.escape(element.classList[0])}` : "") + attributes;
  }

  /** Notes the focus and the caret inside `container`; the result puts them back. */
  function rememberFocus(container) {
    const focused = document.activeElement;
    const selector = container.contains(focused) && selectorOf(focused);
    const { selectionStart, selectionEnd } = focused ?? {};
    return () => {
      const element = selector && container.querySelector(selector);
      if (!element) return;
      element.focus({ preventScroll: true, focusVisible: input.keyboardLast });
      if (Number.isInteger(selectionStart)) element.setSelectionRange(selectionStart, selectionEnd);
    };
  }

  /** Notes how far the panels that have an id are scrolled and which sections are unfolded. */
  function rememberPanels() {
    const panels = [...main.querySelectorAll(".scrolls[id]")].map(({ id, scrollTop }) => ({ id, scrollTop }));
    const unfolded = [...main.querySelectorAll("details[id][open]")].map(({ id }) => id);
    return () => {
      for (const id of unfolded) document.getElementById(id)?.setAttribute("open", "");
      for (const { id, scrollTop } of panels) document.getElementById(id)?.scrollTo(0, scrollTop);
    };
  }

  /** Spinners are new elements after each render; on one clock they do not jump back to their start. */
  function keepSpinnersTurning() {
    for (const animation of document.getAnimations()) {
      if (animation.effect.getTiming().iterations === Infinity) animation.startTime = 0;
    }
  }

  // Rendering

  function publishState() {
    UTILES.lang = S.lang;
    root.lang = S.lang;
    ECRANS.dropGoneStage(S);
  }

  function renderRail() {
    const html = NAVIGATION.top(S, t, route());
    if (html === shown.rail) return;
    const restoreFocus = rememberFocus(rail);
    rail.innerHTML = shown.rail = html;
    restoreFocus();
    keepSpinnersTurning();
  }

  function playEntrance() {
    main.scrollTop = 0;
    main.classList.add("enter");
    setTimeout(() => main.classList.remove("enter"), ENTRANCE_MS);
  }

  function render() {
    const name = route();
    const screen = SCREENS[name];
    const restoreFocus = rememberFocus(main);
    const restorePanels = rememberPanels();
    publishState();
    renderRail();

    main.classList.toggle("fit", !screen.scrolls);
    main.classList.remove("enter");
    main.innerHTML = shown.html = screen.html(S, t);
    if (name !== shown.screen) playEntrance();
    shown.screen = name;

    restorePanels();
    screen.after?.(app);
    restoreFocus();
    keepSpinnersTurning();
    COMMANDES.hideTip();
  }

  function renderParts() {
    const restoreFocus = rememberFocus(main);
    for (const [id, html] of Object.entries(SCREENS[shown.screen].parts ?? {})) {
      document.getElementById(id).innerHTML = html(S, t);
    }
    restoreFocus();
    keepSpinnersTurning();
    COMMANDES.hideTip();
  }

  /** Replacing the element under a pressed button would swallow the click or cut the drag short. */
  function whenPointerIsUp(task) {
    if (input.pointerDown) input.afterRelease.add(task);
    else task();
  }

  /** A render that the user did not ask for, such as after an answer from the server. */
  function refresh() {
    whenPointerIsUp(render);
  }

  function htmlHasChanged() {
    return SCREENS[route()].html(S, t) !== shown.html;
  }

  function showServerNews() {
    const typing = main.contains(document.activeElement) && CLAVIER.isTextField(document.activeElement);
    if (typing || COMMANDES.isOpen()) return;
    publishState();
    if (SCREENS[route()].isStale?.(app)) render();
    else renderRail();
  }

  /** What only this page holds, and leaving it would lose: the browser asks the user first. */
  function askBeforeLeaving(event) {
    if (!ECRAN_NOUVELLE.isUnsaved()) return;
    event.preventDefault();
    event.returnValue = ""; // older engines ask only when a return value is set
  }

  // Start

  function onPointerRelease() {
    input.pointerDown = false;
    // The click that follows the release must still find its element.
    setTimeout(() => {
      const tasks = [...input.afterRelease];
      input.afterRelease.clear();
      tasks.forEach(whenPointerIsUp);
    });
  }

  function watchInputDevices() {
    addEventListener("keydown", () => (input.keyboardLast = true), true);
    addEventListener("pointerdown", () => Object.assign(input, { keyboardLast: false, pointerDown: true }), true);
    for (const type of ["pointerup", "pointercancel", "contextmenu"]) addEventListener(type, onPointerRelease, true);
  }

  function start() {
    watchInputDevices();
    for (const module of [
      ACTIONS,
      COMMANDES,
      TRACE_ACTES,
      ECRAN_IMPORT,
      EPREUVES,
      GESTES,
      GESTES_EDITEUR,
      RETOUCHES,
      RENDU_REGLAGES,
    ])
      module.init(app);
    CLAVIER.init(app, (press) => SCREENS[route()].key?.(press, app));

    addEventListener("beforeunload", askBeforeLeaving);
    addEventListener("hashchange", () => {
      COMMANDES.close();
      render();
    });
    prefersLight.addEventListener("change", () => {
      applyTheme();
      refresh();
    });

    document.body.dataset.nav = "rail";
    applyTheme();
    render();
    REEL.init(() => whenPointerIsUp(showServerNews));
  }

  start();
})();
