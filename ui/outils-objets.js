// The objects tool: moves the race markers along the road, and adds, moves, turns or removes what stands beside it.
"use strict";

(() => {
  // The models that the tool offers, in its order, each named in the texts; the server says which the build adds.
  // prettier-ignore
  const MODELS = [
    "cone", "barriere", "pas-de-public", "tente", "table", "panneau-depart", "chrono", "fin-de-zone",
    "pre-controle", "pre-arrivee", "panneau-arrivee", "panneau-stop",
  ];
  const MAX_OFFSET_M = 24;
  const TURN_DEGREES = 15;
  const CURSOR_M = 1.2;
  const { drag, geoOf } = OUTILS;

  const P = { sub: "deplacer", modele: "cone", tourne: 0 };

  /** The same angle from −180° to 180°, to a tenth. */
  function normalised(degrees) {
    return UTILES.round(((((degrees + 180) % 360) + 360) % 360) - 180, 1);
  }

  /** Shows a message; null is what a gesture that comes to nothing starts with. */
  function refuse(icon, key, ...args) {
    RETOUCHES.A.toast(RETOUCHES.A.t(key, ...args), { icon });
    return null;
  }

  // Adding and removing

  function startAdding(point) {
    const { s, d } = RETOUCHES_3D.abscisse(point.x, point.y);
    if (d > MAX_OFFSET_M) return refuse("warn", "rt.o.loin", MAX_OFFSET_M);
    const angle = normalised((RETOUCHES_3D.axe(s).dir * 180) / Math.PI + P.tourne);
    return { type: "objet", action: "ajouter", modele: P.modele, pos: geoOf(point), angle };
  }

  function startRemoving(point) {
    const item = RETOUCHES_3D.objetSous(point);
    if (!item) return false;
    if (item.kind === "repere") return refuse("info", "rt.o.repFixe");
    return { type: "objet", action: "retirer", modele: item.o.m, pos: geoOf(item.o) };
  }

  // Moving

  /** The record that leaves an object where it is, turned by that much. */
  function turned(object, degrees) {
    const pos = geoOf(object);
    return {
      type: "objet",
      action: "deplacer",
      modele: object.m,
      de: pos,
      vers: pos,
      angle: normalised(object.a + degrees),
    };
  }

  let hasMoved = false;

  function startMoving(point) {
    const item = RETOUCHES_3D.objetSous(point);
    hasMoved = false;
    if (!item) return false;
    return item.kind === "repere" ? { type: "repere", quoi: item.o.q, pos: geoOf(item.o) } : turned(item.o, 0);
  }

  function followPointer(record, point) {
    const onAxis = () => RETOUCHES_3D.axe(RETOUCHES_3D.abscisse(point.x, point.y).s);
    const moved = { ...record, ...(record.type === "repere" ? { pos: geoOf(onAxis()) } : { vers: geoOf(point) }) };
    hasMoved = true;
    RETOUCHES_3D.objetsMaj(moved);
    return moved;
  }

  function acceptMove(record) {
    if (!hasMoved) return false;
    return (
      record.type !== "repere" ||
      RETOUCHES_OBJETS.tiennent(RETOUCHES_3D.reperes(record), RETOUCHES.route().length, RETOUCHES.regles().reperes) ||
      refuse("warn", "rt.o.refus")
    );
  }

  // Pointing and turning

  /** Makes the key R call `turn` with the angle; that says whether it had a use for it. */
  const onTurnKey =
    (turn) =>
    (key, { shift }) =>
      key === "r" && turn(shift ? -TURN_DEGREES : TURN_DEGREES);

  function turnNewObject(degrees) {
    P.tourne = normalised(P.tourne + degrees);
    RETOUCHES.redessiner();
    return true;
  }

  function turnHighlighted(degrees) {
    return RETOUCHES_3D.survol?.kind === "objet" && Boolean(RETOUCHES.ajouter(turned(RETOUCHES_3D.survol.o, degrees)));
  }

  /** The gesture, with a highlight on what a press would take. */
  function pointing(gesture) {
    return {
      ...gesture,
      key: onTurnKey(turnHighlighted),
      move: (point, _, pressed) =>
        pressed ? gesture.move(point) : RETOUCHES_3D.survoler(RETOUCHES_3D.objetSous(point)),
      reset() {
        gesture.reset();
        RETOUCHES_3D.survoler(null);
      },
    };
  }

  // The panel

  function markerList(t) {
    const stations = RETOUCHES_3D.reperes();
    if (!stations) return "";
    const row = ([name, colour]) => [
      `<i class="swatch" style="background: ${colour}"></i>${t(`rt.o.rep.${name}`)}`,
      UTILES.km(stations[name]) + (stations.voulu.has(name) ? " ·" : ""),
      true,
    ];
    return ECRANS.props(Object.entries(RETOUCHES_OBJETS.MARKER_COLOURS).map(row));
  }

  function missingBuild(t) {
    const { objets } = RETOUCHES.etat();
    if (objets?.base && objets.reperes) return "";
    return ECRANS.note("info", t(objets || !ECRANS.selStage()?.built ? "rt.o.noBuild" : "rt.loading"));
  }

  function panel({ sub, tourne }, { t, choices, hint }) {
    // In the page's order, those that the build adds.
    const addable = MODELS.filter((model) => RETOUCHES.regles().objets.includes(model));
    const names = addable.map((model) => [model, RETOUCHES_PANNEAU.modelName(model)]);
    const rotation = ECRANS.props([[t("rt.o.angle"), RETOUCHES_PANNEAU.FORMATS.deg(tourne), true]]);
    const settings = {
      ajouter: choices("modele", "rt.o.modele", names) + rotation + hint("rt.o.turn"),
      deplacer: markerList(t) + hint("rt.o.turn"),
      retirer: markerList(t),
    };
    return ECRANS.section("", missingBuild(t) + settings[sub]);
  }

  OUTILS.register("objets", {
    P,
    title: "nwp.tb.obj",
    hint: "rt.o.hint",
    // The tool's hint is about taking what stands; adding takes nothing.
    hints: { ajouter: "rt.o.ajouter.p" },
    icon: "flag",
    lab: "rt.o.",
    types: ["repere", "objet"],
    objets: true,
    subs: [
      ["deplacer", "D", pointing(drag({ start: startMoving, follow: followPointer, accept: acceptMove }))],
      [
        "ajouter",
        "A",
        { ...drag({ start: startAdding, curseur: () => [CURSOR_M, 0] }), key: onTurnKey(turnNewObject) },
      ],
      ["retirer", "X", pointing(drag({ start: startRemoving }))],
    ],
    panel,
  });
})();
