// What floats above the screens: the tooltip, the toasts, the modal layer and the help dialog.
"use strict";

window.COMMANDES = (() => {
  const TIP_DELAY_MS = 350;
  const TIP_GAP_PX = 8;
  const MAX_TOASTS = 3;
  const TOAST_MS = 2600;
  const TOAST_WITH_ACTION_MS = 5200;

  let app = null;

  function appendElement(parent, html) {
    parent.insertAdjacentHTML("beforeend", html);
    return parent.lastElementChild;
  }

  // The tooltip

  const tooltip = appendElement(document.body, `<div id="tip" role="tooltip" hidden></div>`);
  let tipTimer = 0;
  let hovered = null;

  function showTip(owner) {
    if (!owner.isConnected) return;
    tooltip.innerHTML = `<span>${UTILES.esc(owner.dataset.tip)}</span>${ECRANS.kbd(owner.dataset.keys)}`;
    tooltip.hidden = false;
    const box = owner.getBoundingClientRect();
    const { offsetWidth: width, offsetHeight: height } = tooltip;
    const left = UTILES.clamp(box.left + (box.width - width) / 2, TIP_GAP_PX, innerWidth - width - TIP_GAP_PX);
    const fitsBelow = box.bottom + TIP_GAP_PX + height <= innerHeight - TIP_GAP_PX;
    const top = fitsBelow ? box.bottom + TIP_GAP_PX : box.top - TIP_GAP_PX - height;
    tooltip.style.translate = `${Math.round(left)}px ${Math.round(top)}px`;
  }

  function hideTip() {
    clearTimeout(tipTimer);
    tooltip.hidden = true;
  }

  function onPointerOver({ target }) {
    const owner = target.closest("[data-tip]");
    if (owner === hovered) return;
    hovered = owner;
    hideTip();
    if (owner) tipTimer = setTimeout(showTip, TIP_DELAY_MS, owner);
  }

  function onFocusIn({ target }) {
    if (target.matches("[data-tip]:focus-visible:not(input)")) showTip(target);
  }

  // Toasts

  let toasts = null;

  /** Shows plain `text`. Options: icon, action {label, run}, mock (the notice of a mock-up). */
  function toast(text, { icon = "check", action, mock } = {}) {
    toasts ??= appendElement(document.body, `<div class="toasts" role="status"></div>`);
    const shownIcon = mock ? "info" : icon;
    const button = action ? ECRANS.btn({ label: UTILES.esc(action.label), kind: "small" }) : "";
    const content = `${ECRANS.ico(shownIcon)}<span>${UTILES.esc(text)}</span>${button}`;
    // The same words said again take the place of the first, rather than piling up.
    const said = action ? "" : `${shownIcon} ${text}`;
    for (const shown of [...toasts.children]) if (said && shown.dataset.said === said) shown.remove();
    while (toasts.children.length >= MAX_TOASTS) toasts.firstElementChild.remove();

    const element = appendElement(toasts, `<div class="toast is-${shownIcon}">${content}</div>`);
    element.dataset.said = said;
    element.querySelector("button")?.addEventListener("click", () => {
      element.remove();
      action.run();
    });
    setTimeout(() => element.remove(), action ? TOAST_WITH_ACTION_MS : TOAST_MS);
  }

  // The modal layer

  let modal = null;

  function setPageInert(inert) {
    for (const id of ["top", "app"]) document.getElementById(id).inert = inert;
  }

  function close() {
    if (!modal) return;
    const { scrim, opener } = modal;
    modal = null;
    scrim.remove();
    setPageInert(false);
    if (opener?.isConnected) opener.focus({ preventScroll: true });
  }

  /** Shows a dialog in place of any other and returns its element. It gets the keys; Escape closes it. */
  function open({ className, label, content, onKey }) {
    close();
    hideTip();
    const attributes = `role="dialog" aria-modal="true" aria-label="${UTILES.esc(label)}" tabindex="-1"`;
    const scrim = appendElement(document.body, `<div class="scrim"></div>`);
    const dialog = appendElement(scrim, `<div class="dialog ${className}" ${attributes}>${content}</div>`);
    modal = { scrim, opener: document.activeElement };
    setPageInert(true);

    scrim.addEventListener("pointerdown", (event) => {
      if (event.target === scrim) close();
    });
    dialog.addEventListener("keydown", (event) => {
      // The key that closes the dialog must not go on to the screen behind it.
      event.stopPropagation();
      if (event.key === "Escape") close();
      else onKey(event);
    });
    (dialog.querySelector("input") ?? dialog).focus();
    return dialog;
  }

  function openHelp() {
    const { t } = app;
    const closeButton = ECRANS.btn({ icon: "x", kind: "quiet", tip: t("pal.close"), keys: t("k.escK") });
    const dialog = open({
      className: "help",
      label: t("set.keys"),
      content: `<header><h2>${t("set.keys")}</h2>${closeButton}</header>${CLAVIER.keysHTML(t)}`,
      onKey(event) {
        if (event.key === "?") close();
      },
    });
    dialog.querySelector("header button").addEventListener("click", close);
  }

  function init(shell) {
    app = shell;
    document.addEventListener("pointerover", onPointerOver);
    document.addEventListener("focusin", onFocusIn);
    for (const type of ["focusout", "pointerdown", "scroll"]) document.addEventListener(type, hideTip, true);
  }

  return {
    init,
    toast,
    hideTip,
    open,
    close,
    openHelp,
    openPalette: () => PALETTE.open(app),
    isOpen: () => modal !== null,
  };
})();
