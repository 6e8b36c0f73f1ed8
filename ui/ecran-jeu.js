// The game screen: is the game ready, what is left to install, and what lies in its ~mods folder.
"use strict";

window.ECRAN_JEU = (() => {
  const REGISTRY_CONTAINER = "zz_brix_registry_9999_P";
  const KIND_ICONS = { reg: "archive", stage: "route", mod: "pkg" };
  const HEADLINE_TONES = { nogame: "err", running: "warn", empty: "off", todo: "warn", ok: "ok" };

  /** The built stages, each with its entry in the last install and whether it needs installing. */
  function builtStages(installedEntries) {
    return ECRANS.STAGES.filter((stage) => stage.built).map((stage) => {
      const entry = installedEntries.find(({ speciale }) => speciale === stage.id);
      return { stage, entry, toInstall: !entry || stage.built.date > (entry.date ?? 0) };
    });
  }

  /** The server's game state with what the screen concludes from it. */
  function assess(game) {
    const entries = game.installe?.speciales ?? [];
    const built = builtStages(entries);
    return {
      ...game,
      conteneurs: game.conteneurs ?? [],
      entries,
      built,
      toInstall: built.filter((row) => row.toInstall).length,
      // An install claims its files in the marker before it places them: until it ends, a registry not yet in place
      // is not one that a new game version took away.
      registryGone: !game.installation && Boolean(game.installe) && !game.installe.registre,
    };
  }

  /** A registry that a game update took away leaves the stages of the last install in place, for an earlier build. */
  function takenByUpdate(game) {
    return game.registryGone && game.entries.length > 0 && game.installe.build !== game.build;
  }

  /** What the server says of ~mods beside its state: a damaged marker, a switch cut short, files that may be ours. */
  function alertText(t, alert) {
    const key = `err.${alert.code}`;
    const args = API.reasoned(alert.args, alert.raison, (value) => UTILES.esc(String(value)));
    return LANGUE.has(key) ? t(key, ...args) : UTILES.esc(alert.erreur ?? "");
  }

  function headline(game) {
    if (!game.trouve) return "nogame";
    if (game.jeuLance) return "running";
    if (!game.built.length) return "empty";
    return game.toInstall ? "todo" : "ok";
  }

  // The status plate

  function registryLamp(t, game) {
    if (game.registryGone) return ["err", t("g.r.regGone")];
    return game.installe ? ["ok", t("g.r.nStages", game.entries.length)] : ["wait", t("g.r.notPut")];
  }

  function stagesLamp(t, game) {
    if (game.toInstall) return ["wait", t("g.r.nTodo", game.toInstall)];
    return game.built.length ? ["ok", t("g.r.upToDate")] : ["off", t("g.r.none")];
  }

  function lamps(t, game) {
    const mappings = game.usmap?.trouve ? ["ok", t("g.r.usmapOk")] : ["wait", t("g.r.usmapMissing")];
    const rows = [
      [t("g.l.game"), ...(game.trouve ? ["ok", t("g.e.found")] : ["err", t("g.r.missing")])],
      game.trouve && [t("g.l.usmap"), ...mappings],
      [t("g.l.reg"), ...registryLamp(t, game)],
      [t("nav.s.lib"), ...stagesLamp(t, game)],
      [t("g.l.closed"), ...(game.jeuLance ? ["err", t("g.r.open")] : ["ok", t("g.e.ready")])],
    ];
    return ECRANS.lamps(rows.filter(Boolean), "stacked");
  }

  /** An install or an uninstall under way: this page's own, or one that the server was running when it was opened. */
  function changing(S, game) {
    return S.gameBusy || Boolean(game.installation);
  }

  function notes(S, t, game) {
    const build = (id) => UTILES.esc(id ?? "?");
    const lacksMappings = game.trouve && !game.usmap?.trouve;
    const shown = [
      !game.trouve && ECRANS.note("err", t("g.r.missingHow")),
      changing(S, game) && ECRANS.note("run", t("g.r.installing")),
      REEL.active() && ECRANS.note("warn", t("g.r.busy")),
      game.alerte && ECRANS.note("warn", alertText(t, game.alerte)),
      takenByUpdate(game) && ECRANS.note("warn", t("g.r.regGoneHow", build(game.installe.build), build(game.build))),
      lacksMappings && ECRANS.note("info", t("g.r.usmapHow", UTILES.esc(game.usmap?.chemin ?? "—"))),
    ];
    return shown.filter(Boolean).join("");
  }

  function buttons(S, t, game) {
    const busy = changing(S, game);
    const possible = game.trouve && !game.jeuLance && game.built.length && !REEL.active() && !busy;
    const useful = game.toInstall || !game.installe || game.registryGone;
    const install = ECRANS.btn({
      act: "gInstall",
      icon: "down",
      label: t(game.installe ? "g.r.update" : "g.r.install"),
      kind: "primary wide",
      disabled: !(possible && useful),
    });
    const uninstall = { act: "gUninstall", icon: "trash", label: t("g.r.uninstall"), kind: "wide" };
    // Also the way out that an alert names: of a damaged marker, of a switch cut short, of files that may be ours.
    const removable = game.installe || game.alerte;
    return install + (removable ? ECRANS.btn({ ...uninstall, disabled: game.jeuLance || busy }) : "");
  }

  function folders(t, game) {
    const rows = [
      [t("g.r.mods"), ECRANS.path(game.mods)],
      [t("g.folder"), ECRANS.path(game.paks)],
      game.build && [t("g.r.build"), UTILES.esc(game.build), true],
    ];
    return `${ECRANS.props(rows)}<p class="hint">${t("g.r.how")}</p><p class="hint">${t("g.offline")}</p>`;
  }

  function plate(S, t, game) {
    const state = headline(game);
    return `
      <section class="panel plate scrolls" id="gameplate">
        <header class="plate-head ${HEADLINE_TONES[state]}">
          <span class="kick">${t("g.ready")}</span><h2>${t(`g.r.h.${state}`, game.toInstall)}</h2>
        </header>
        ${ECRANS.section("", lamps(t, game) + notes(S, t, game) + buttons(S, t, game))}
        ${ECRANS.section("", folders(t, game))}
      </section>`;
  }

  // The containers

  function kindOf({ nom }) {
    if (nom === REGISTRY_CONTAINER) return "reg";
    return nom.startsWith("brix_s_") ? "stage" : "mod";
  }

  function displayName(t, game, container) {
    if (kindOf(container) === "reg") return t("m.t.reg");
    const entry = game.entries.find(({ id }) => `brix_s_${String(id).toLowerCase()}_P` === container.nom);
    return entry?.nom ?? container.nom;
  }

  function size(S, bytes) {
    return bytes >= 1e9 ? ECRANS.unit(S, bytes / 1e9, "gb") : ECRANS.unit(S, Math.max(0.1, bytes / 1e6), "mb");
  }

  function containerTable(S, t, game, selected) {
    const row = (container, index) => {
      const name = displayName(t, game, container);
      const subtitle = name === container.nom ? t(`m.t.${kindOf(container)}`) : UTILES.esc(container.nom);
      const identity = `data-mod="${UTILES.esc(container.nom)}"`;
      return `
        <tr ${identity} aria-selected="${container === selected}">
          <td class="rank">${UTILES.twoDigits(index + 1)}</td>
          <td>
            <button class="cell-button" ${identity}>${UTILES.esc(name)}</button>
            ${container.notre ? ECRANS.chip("Stagewright", "tag") : ""}<small>${subtitle}</small>
          </td>
          <td class="num">${size(S, container.octets)}</td>
        </tr>`;
    };
    return `
      <table class="table">
        <thead><tr><th class="rank">#</th><th>${t("m.c.name")}</th><th class="num">${t("m.c.size")}</th></tr></thead>
        <tbody>${UTILES.each(game.conteneurs, row)}</tbody>
      </table>`;
  }

  function containerList(S, t, game, selected) {
    return `
      <section class="panel scrolls" id="gamemods">
        <header class="sect tight">
          <h2>${t("g.r.content")} · ${game.conteneurs.length}</h2><p class="hint">${t("g.r.contentSub")}</p>
        </header>
        ${selected ? containerTable(S, t, game, selected) : ECRANS.empty("folderOpen", t("g.r.emptyMods"))}
      </section>`;
  }

  function containerDetails(S, t, game, container) {
    const kind = kindOf(container);
    return `
      <section class="sect">
        <span class="kick">${ECRANS.ico(KIND_ICONS[kind])}${t(`m.t.${kind}`)}</span>
        <h2>${UTILES.esc(displayName(t, game, container))}</h2>
        <p class="hint">${t(container.notre ? "g.r.oursP" : "g.r.theirsP")}</p>
        ${kind === "reg" ? ECRANS.note("info", t("m.why.reg")) : ""}
        ${ECRANS.props([
          [t("m.c.size"), size(S, container.octets), true],
          [t("g.r.file"), ECRANS.path(container.nom)],
        ])}
      </section>`;
  }

  function stageStates(t, game) {
    const row = ({ stage, entry, toInstall }) => {
      const pending = t(entry ? "g.r.rebuilt" : "g.r.notYet");
      return [UTILES.esc(stage.name), toInstall ? ECRANS.st("wait", pending) : ECRANS.st("ok", t("g.r.upToDate"))];
    };
    const content = game.built.length ? ECRANS.props(game.built.map(row)) : `<p class="hint">${t("g.r.none")}</p>`;
    return ECRANS.section(t("nav.lib"), content);
  }

  function gameScreen(S, t) {
    const refresh = ECRANS.btn({ act: "gRefresh", icon: "redo2", label: t("g.r.refresh") });
    const header = ECRANS.head("Stagewright", t("nav.game"), "", "", refresh) + ECRANS.down(t);
    const { jeu, jeuErr } = REEL.st;
    if (!jeu) return `${header}<p class="boot">${jeuErr ? t("g.r.err", UTILES.esc(jeuErr)) : t("g.r.loading")}</p>`;

    const game = assess(jeu);
    const selected = game.conteneurs.find(({ nom }) => nom === S.modSel) ?? game.conteneurs[0];
    return `
      ${header}
      <div class="game">
        ${plate(S, t, game)}${containerList(S, t, game, selected)}
        <aside class="panel scrolls" id="gameside">
          ${selected ? containerDetails(S, t, game, selected) : ""}${stageStates(t, game)}
        </aside>
      </div>`;
  }

  return { game: gameScreen };
})();
