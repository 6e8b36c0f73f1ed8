// What the editor screen does: mounting the 3D view, the cursor along the road, its actions and its keys.
"use strict";

window.GESTES_EDITEUR = (() => {
  const CURSOR_STEP_M = { plain: 10, withShift: 100 };
  const GRADE_REACH_M = 10;
  const LEVEL_GRADE_PERCENT = 0.5;

  let app = null;
  let chart = null; // the profile strip, while the dock shows it
  let drawnFrom = []; // the server's data that the screen was last drawn from
  const byId = (id) => document.getElementById(id);

  // The cursor

  /** Shows a station in the readout and on the strip. */
  function showStation(station) {
    const { route } = app.S.ed;
    if (!byId("hud-dist")) return;
    const heightAt = (offset) => PROFIL_LONG.heightAt(route, UTILES.clamp(station + offset, 0, route.length));
    const grade = ((heightAt(GRADE_REACH_M) - heightAt(-GRADE_REACH_M)) / (2 * GRADE_REACH_M)) * 100;
    byId("hud-dist").textContent = UTILES.km(station);
    byId("hud-alt").textContent = UTILES.m(heightAt(0));
    byId("hud-grade").textContent = `${grade > LEVEL_GRADE_PERCENT ? "+" : ""}${UTILES.n(Math.round(grade) || 0)} %`;
    byId("edprof")?.setAttribute("aria-valuenow", Math.round(station));
    chart?.place(station);
  }

  function setCur(station) {
    const { ed } = app.S;
    if (!ed.route) return;
    ed.cur = UTILES.clamp(station, 0, ed.route.length);
    showStation(ed.cur);
    VUE3D.setCursor(ed.cur);
  }

  function goTo(station) {
    setCur(station);
    VUE3D.goTo(station);
  }

  // After a render

  function setUpStrip(svg, route) {
    const { t, S } = app;
    const options = {
      len: route.length,
      every: route.every,
      z: route.z,
      segs: ECRAN_EDITEUR.segments(route),
      bridges: route.bridges,
      arms: ECRAN_EDITEUR.junctions(route),
      lab: { prof: t("ed.trk.prof"), surf: t("ed.trk.surf"), marks: t("ed.trk.marks") },
    };
    const stationOf = (event) => chart.inv(UTILES.pointer(event, svg)[0]);
    UTILES.drawToSize(svg, () => (chart = PROFIL_LONG.timeline(svg, { ...options, cur: S.ed.cur })));
    svg.addEventListener("pointermove", (event) => (event.buttons ? setCur : showStation)(stationOf(event)));
    svg.addEventListener("pointerleave", () => showStation(S.ed.cur));
    svg.addEventListener("click", (event) => setCur(stationOf(event)));
  }

  function mountView(route) {
    const { view, cur } = app.S.ed;
    if (VUE3D.route !== route) {
      RETOUCHES_3D.debrancher();
      VUE3D.init(route, { cur, onCursor: setCur });
    }
    VUE3D.mount(byId("edview"));
    VUE3D.setMode(view);
  }

  function serverData() {
    const stage = ECRANS.selStage();
    const facts = [
      stage?.id,
      stage?.name,
      stage?.status,
      stage?.reliefSuivi,
      stage?.built?.date,
      REEL.roadOfOtherPlan(stage?.id),
    ];
    return [ECRAN_EDITEUR.shownRoute(), REEL.st.loaded, REEL.st.failed.get(stage?.id), ...facts];
  }

  /** The editor is costly to draw: news from the server concern it only when they change what it shows. */
  function isStale() {
    return serverData().some((value, index) => value !== drawnFrom[index]);
  }

  function setup() {
    const { ed } = app.S;
    const route = ECRAN_EDITEUR.shownRoute();
    drawnFrom = serverData();
    chart = null;
    if (route !== ed.route) Object.assign(ed, { route, cur: 0 });
    if (byId("edprof")) setUpStrip(byId("edprof"), route);
    if (route && VUE3D.ok) mountView(route);
    showStation(ed.cur);
    RETOUCHES.after();
  }

  // Actions and keys

  function change(fields) {
    Object.assign(app.S.ed, fields);
    app.refresh();
  }

  function commandOf({ key, ctrl, shift }) {
    const { cur, table } = app.S.ed;
    const step = shift ? CURSOR_STEP_M.withShift : CURSOR_STEP_M.plain;
    const view = ECRAN_EDITEUR.VIEWS[Number(key) - 1];
    if (ctrl) return key === "b" && (() => app.act("build"));
    if (view) return VUE3D.ok && (() => change({ view }));
    if (key === "t") return () => change({ table: !table });
    const stations = { ArrowLeft: cur - step, ArrowRight: cur + step, Home: 0, End: Infinity };
    return key in stations && (() => setCur(stations[key]));
  }

  function key(press) {
    const command = commandOf(press);
    if (command) command();
    return Boolean(command);
  }

  function init(shell) {
    app = shell;
    const { ed } = app.S;
    Object.assign(ACTIONS.table, {
      edOutil: ({ dataset }) => change({ outil: dataset.v === ed.outil ? null : dataset.v }),
      edGoTo: ({ dataset }) => goTo(Number(dataset.v)),
    });
    Object.assign(ACTIONS.groups, {
      view: (view) => (ed.view = view),
      edtable: (dock) => (ed.table = dock === "table"),
    });
  }

  return { init, setup, key, isStale, setCur };
})();
