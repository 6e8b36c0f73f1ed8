// The relief tool: brushes that raise, dig, flatten, smooth or restore the ground, and flat zones.
"use strict";

(() => {
  const MIN_CLOSING_M = 3;
  const ZONE_SURVEY = { leastStepM: 2, samples: 10_000 };

  const P = { sub: "monter", rayon: 15, force: 0.5, douceur: 0.5, bord: 8 };

  function strokeFields(shape, { z }) {
    return { type: "relief", outil: P.sub, ...shape, ...(P.sub === "aplanir" && { hauteur: UTILES.round(z, 2) }) };
  }

  /** Only the stroke's last segment is new to the previewed ground. */
  function previewLastSegment(record) {
    RETOUCHES_3D.reliefTouche({ ...record, pts: record.pts.slice(-4) });
  }

  function latticeInside({ boite: [left, bottom, right, top], dedans }) {
    const step = Math.max(ZONE_SURVEY.leastStepM, Math.sqrt(((right - left) * (top - bottom)) / ZONE_SURVEY.samples));
    const points = [];
    for (let y = bottom; y <= top; y += step) {
      for (let x = left; x <= right; x += step) if (dedans(x, y)) points.push([x, y]);
    }
    return points;
  }

  function meanAltitude(points) {
    const altitudes = points.map(([x, y]) => RETOUCHES_3D.altitude(x, y)).filter(Number.isFinite);
    return altitudes.length ? UTILES.sum(altitudes) / altitudes.length : null;
  }

  function zoneFields(shape, corners) {
    const altitude = meanAltitude(latticeInside(RETOUCHES_CALCUL.poly(corners))) ?? meanAltitude(corners);
    return altitude === null
      ? null
      : { type: "zone-plane", ...shape, hauteur: UTILES.round(altitude, 2), bord: P.bord };
  }

  // On an invented world the road can be laid again over the edited ground.

  async function layRoad(button) {
    const { t, toast, fail } = RETOUCHES.A;
    const { id } = ECRANS.selStage();
    button.disabled = true;
    try {
      await RETOUCHES.saved(id);
      await REEL.reroute(id);
      toast(t("rt.w.started"), { icon: "route" });
    } catch (error) {
      fail(error);
    }
    button.disabled = false;
  }

  function roadBlock(t, stage) {
    if (!stage?.world) return "";
    const busy = stage.status === "building";
    if (!busy && stage.reliefSuivi !== false) return ECRANS.section(t("rt.w.t"), ECRANS.note("ok", t("rt.w.ok")));
    const state = busy ? ECRANS.note("run", t("rt.w.busy")) : ECRANS.note("warn", t("rt.w.stale"));
    return ECRANS.section(
      t("rt.w.t"),
      ECRANS.btn({ act: "rtLay", icon: "route", label: t("rt.w.go"), disabled: busy }) + state,
    );
  }

  function panel({ sub }, { t, sliders, hint }) {
    const settings =
      sub === "zone" ? sliders("bord") + hint("rt.zone.how") : sliders("rayon", "force", "douceur") + hint("rt.p.keys");
    return ECRANS.section("", settings) + roadBlock(t, ECRANS.selStage());
  }

  const brush = OUTILS.stroke(P, strokeFields, previewLastSegment);
  const zone = OUTILS.polygon(() => Math.max(MIN_CLOSING_M, P.rayon / 4), zoneFields);

  OUTILS.register("relief", {
    P,
    title: "nwp.tb.relief",
    hint: "rt.r.hint",
    icon: "mountain",
    cle: (sub) => (sub === "retablir" && ECRANS.selStage()?.world ? "rt.r.retablirW" : `rt.r.${sub}`),
    types: ["relief", "zone-plane"],
    min: 3,
    fmt: { ...OUTILS.BRUSH, bord: { label: "rt.p.bord", unit: "m", range: OUTILS.bounded("bord_m", 1) } },
    subs: [
      ["monter", "M", brush],
      ["creuser", "C", brush],
      ["aplanir", "A", brush],
      ["adoucir", "D", brush],
      ["retablir", "R", brush],
      ["zone", "Z", zone],
    ],
    panel,
    layRoad,
  });
})();
