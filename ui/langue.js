// Choice of the language and lookup in the six translation tables.
"use strict";

window.LANGUE = (() => {
  const LANGS = ["en", "fr", "de", "es", "it", "pt"];
  const NAMES = { en: "English", fr: "Français", de: "Deutsch", es: "Español", it: "Italiano", pt: "Português" };
  const LOCALES = { en: "en-GB", fr: "fr-FR", de: "de-DE", es: "es-ES", it: "it-IT", pt: "pt-BR" };

  function has(key) {
    return key in I18N.en || key in I18N.fr;
  }

  /** The text of `key`, falling back on English, French, then the key itself. Arguments go in as they are. */
  function t(lang, key, ...args) {
    const value = I18N[lang]?.[key] ?? I18N.en[key] ?? I18N.fr[key] ?? key;
    return typeof value === "function" ? value(...args) : value;
  }

  /** The language to start in: the stored choice, else the first of the browser's that the page speaks. */
  function first() {
    const preferred = navigator.languages?.length ? navigator.languages : [navigator.language ?? ""];
    const candidates = [UTILES.stored.get("lang"), ...preferred.map((tag) => tag.slice(0, 2).toLowerCase())];
    return candidates.find((code) => LANGS.includes(code)) ?? "en";
  }

  function save(lang) {
    UTILES.stored.set("lang", lang);
  }

  return { LANGS, NAMES, LOCALES, has, t, first, save };

  document.documentElement.lang = first();
  document.querySelector("#app .boot").textContent = t(first(), "boot");
})();
