// The vegetation tool: forest and grass brushes, single trees, forest zones and clearings.
"use strict";

(() => {
  const SPECIES = ["feuillus", "bouleaux", "pins", "sapins", "melezes", "melangee"];
  const CLOSING_M = 4;
  const { drag, geoOf } = OUTILS;

  const P = {
    sub: "foret",
    rayon: 20,
    force: 0.8,
    douceur: 0.3,
    densite: 250,
    hauteur: 18,
    essence: null,
    arbreH: 16,
  };

  function forestFields() {
    const { densite, hauteur, essence } = P;
    return { densite, hauteur, ...(essence && { essence }) };
  }

  const previewTrees = (record) => RETOUCHES_3D.arbresPlus(record);
  const previewPaint = (record) => RETOUCHES_3D.calquePlus(record);
  const brush = (type, outil, preview, extra) =>
    OUTILS.stroke(P, (shape) => ({ type, outil, ...shape, ...extra?.() }), preview);
  const zone = (type, extra) =>
    OUTILS.polygon(
      () => CLOSING_M,
      (shape) => ({ type, ...shape, ...extra?.() }),
    );

  // Single trees

  const curseur = () => [RETOUCHES.regles().prise_m, 0];

  /** The start of a gesture on the tree under the pointer, whose record `fields` gives from its position. */
  const onTree = (fields) => (point) => {
    const tree = RETOUCHES_3D.arbreProche(point);
    return tree && { type: "arbre", ...fields(geoOf(tree)) };
  };

  const plant = drag({
    curseur,
    start: (point) => ({ type: "arbre", action: "ajouter", pos: geoOf(point), hauteur: P.arbreH, essence: P.essence }),
  });

  const fell = drag({ curseur, start: onTree((pos) => ({ action: "retirer", pos })) });

  const transplant = drag({
    curseur,
    start: onTree((pos) => ({ action: "deplacer", de: pos, vers: pos })),
    follow(record, point) {
      const moved = { ...record, vers: geoOf(point) };
      previewTrees(moved);
      return moved;
    },
    accept: ({ de, vers }) => de.join() !== vers.join(),
  });

  function panel({ sub }, { t, sliders, choices, hint }) {
    const names = SPECIES.map((name) => [name, t(`rt.e.${name}`)]);
    const species = choices("essence", "rt.p.essence", [[null, t("rt.e.auto")], ...names]);
    const brushSliders = sliders("rayon", "force", "douceur");
    const settings = {
      foret: brushSliders + sliders("densite", "hauteur") + species,
      ajouter: sliders("arbreH") + species,
      zoneF: sliders("densite", "hauteur") + species + hint("rt.zone.how"),
      vide: hint("rt.zone.how"),
    };
    if (sub === "retirer" || sub === "deplacer") return "";
    return ECRANS.section("", settings[sub] ?? brushSliders + hint("rt.p.keys"));
  }

  OUTILS.register("vegetation", {
    P,
    title: "nwp.tb.veg",
    hint: "rt.v.hint",
    icon: "tree",
    lab: "rt.v.",
    types: ["foret", "foret-zone", "herbe", "vide", "arbre"],
    min: 3,
    fmt: {
      ...OUTILS.BRUSH,
      densite: { label: "rt.p.densite", unit: "ha", range: OUTILS.bounded("densite", 10) },
      hauteur: { label: "rt.p.hauteur", unit: "m", range: OUTILS.bounded("hauteur_foret_m", 1) },
      arbreH: { label: "rt.p.hauteur", unit: "m", range: OUTILS.bounded("hauteur_arbre_m", 1) },
    },
    subs: [
      ["foret", "F", brush("foret", "peindre", previewTrees, forestFields)],
      ["gommer", "G", brush("foret", "gommer", previewTrees)],
      ["herbe", "E", brush("herbe", "gommer", previewPaint)],
      ["herbeR", "N", brush("herbe", "peindre", previewPaint)],
      ["ajouter", "A", plant],
      ["retirer", "X", fell],
      ["deplacer", "D", transplant],
      ["zoneF", "Z", zone("foret-zone", forestFields)],
      ["vide", "V", zone("vide")],
    ],
    panel,
  });
})();
