// The picture tiles under the slippy map.
"use strict";

window.CARTE_TUILES = (() => {
  const SIZE_PX = 256;
  const ZOOM = { min: 5, max: 18 };
  const MAX_BACKDROP_TILES = 160;

  /** The tiles of one zoom level that cover the viewport {left, top, width, height, z}, given in world pixels. */
  function covering({ left, top, width, height, z }) {
    const zoom = UTILES.clamp(Math.round(z), ZOOM.min, ZOOM.max);
    const side = SIZE_PX * 2 ** (z - zoom);
    const indices = (start, length) => UTILES.multiples(1, Math.floor(start / side), (start + length) / side);
    const rows = indices(top, height).filter((row) => row >= 0 && row < 2 ** zoom);
    return rows.flatMap((row) => indices(left, width).map((column) => ({ zoom, column, row })));
  }

  /** Moves a tile's picture to its place; false when that is out of sight. */
  function place({ image, zoom, column, row }, viewport) {
    const side = SIZE_PX * 2 ** (viewport.z - zoom);
    // Both edges fall on whole pixels, or seams would show between neighbours.
    const edges = (index, start) => [index, index + 1].map((edge) => Math.round(edge * side - start));
    const [left, right] = edges(column, viewport.left);
    const [top, bottom] = edges(row, viewport.top);
    image.style.translate = `${left}px ${top}px`;
    image.style.width = `${right - left}px`;
    image.style.height = `${bottom - top}px`;
    return right > 0 && bottom > 0 && left < viewport.width && top < viewport.height;
  }

  /** A layer of tiles inside `container`. Its one function shows a base map ("aucun" for none) in a viewport. */
  function createLayer(container) {
    const tiles = new Map();
    let wanted = new Set();
    let shownLayer = null;

    function drop(key) {
      tiles.get(key).image.remove();
      tiles.delete(key);
    }

    /** Tiles of other zoom levels stay as a backdrop until all the wanted ones have come or failed. */
    function dropBackdrop() {
      const stillLoading = [...wanted].some((key) => !tiles.get(key).image.complete);
      const backdrop = [...tiles.keys()].filter((key) => !wanted.has(key));
      backdrop.slice(0, stillLoading ? -MAX_BACKDROP_TILES : Infinity).forEach(drop);
    }

    function load(tile) {
      const image = new Image();
      const columns = 2 ** tile.zoom;
      image.alt = "";
      image.referrerPolicy = "no-referrer";
      image.addEventListener("load", () => image.classList.add("is-loaded"));
      for (const type of ["load", "error"]) image.addEventListener(type, dropBackdrop);
      image.src = GEOPLATEFORME.tileUrl(shownLayer, tile.zoom, ((tile.column % columns) + columns) % columns, tile.row);
      container.append(image);
      return { ...tile, image };
    }

    return function show(layer, viewport) {
      if (layer !== shownLayer) [...tiles.keys()].forEach(drop);
      shownLayer = layer;
      wanted = new Set();
      for (const tile of layer === "aucun" ? [] : covering(viewport)) {
        const key = `${tile.zoom}/${tile.column}/${tile.row}`;
        if (!tiles.has(key)) tiles.set(key, load(tile));
        wanted.add(key);
      }
      for (const [key, tile] of tiles) {
        const inSight = place(tile, viewport);
        tile.image.style.zIndex = wanted.has(key) ? 1 : 0;
        if (!wanted.has(key) && !(inSight && tile.image.complete)) drop(key);
      }
      dropBackdrop();
    };
  }

  return { SIZE_PX, createLayer };
})();
