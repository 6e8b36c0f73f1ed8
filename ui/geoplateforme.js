// The IGN Géoplateforme as the page uses it: map tiles, address search and reverse geocoding.
"use strict";

window.GEOPLATEFORME = (() => {
  const ORIGIN = "https://data.geopf.fr";
  const TILE_LAYERS = {
    plan: { LAYER: "GEOGRAPHICALGRIDSYSTEMS.PLANIGNV2", FORMAT: "image/png" },
    photo: { LAYER: "ORTHOIMAGERY.ORTHOPHOTOS", FORMAT: "image/jpeg" },
  };
  const MAX_RESULTS = 5;

  function tileUrl(layer, zoom, column, row) {
    const query = new URLSearchParams({
      SERVICE: "WMTS",
      REQUEST: "GetTile",
      VERSION: "1.0.0",
      STYLE: "normal",
      TILEMATRIXSET: "PM",
      TILEMATRIX: zoom,
      TILEROW: row,
      TILECOL: column,
      ...TILE_LAYERS[layer],
    });
    return `${ORIGIN}/wmts?${query}`;
  }

  async function geocode(operation, query) {
    const url = `${ORIGIN}/geocodage/${operation}?${new URLSearchParams(query)}`;
    const response = await fetch(url, { credentials: "omit", referrerPolicy: "no-referrer" });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const { features } = await response.json();
    return Array.isArray(features) ? features : [];
  }

  function toPlace(feature) {
    const [lon, lat] = feature.geometry?.coordinates ?? [];
    return { label: UTILES.cut(feature.properties?.label ?? "", 120), kind: feature.properties?.type, lat, lon };
  }

  /** The places whose address matches `text`, as {label, kind, lat, lon}. */
  async function search(text) {
    const features = await geocode("search", { q: text, limit: MAX_RESULTS });
    const places = features.slice(0, MAX_RESULTS).map(toPlace);
    return places.filter((place) => Number.isFinite(place.lat) && Number.isFinite(place.lon));
  }

  /** The town and the département of a point; empty texts where the service knows none. */
  async function reverse([lat, lon]) {
    const [feature] = await geocode("reverse", { lat: lat.toFixed(5), lon: lon.toFixed(5), limit: 1 });
    // The context reads "73, Savoie, Auvergne-Rhône-Alpes".
    const [, department = ""] = String(feature?.properties?.context ?? "").split(",");
    return { city: UTILES.cut(feature?.properties?.city ?? "", 80), dep: UTILES.cut(department.trim(), 60) };
  }

  return { tileUrl, search, reverse };
})();
