// Real rallies: their list from Wikidata, and the stages of one from its English Wikipedia article.
// Anyone can write there, so everything read is bounded and cleaned.
"use strict";

window.EPREUVES_SOURCES = (() => {
  const SPARQL_URL = "https://query.wikidata.org/sparql";
  const WIKIPEDIA_API_URL = "https://en.wikipedia.org/w/api.php";
  const ARTICLE_PREFIX = "https://en.wikipedia.org/wiki/";
  const LIMITS = { bytes: 600000, rows: 200, events: 40, stages: 40, text: 120, title: 200, itinerary: 60000 };
  const TIMEOUT_MS = 8000;
  const DAY_PRECISION = 11;
  const MAX_STAGE_KM = 100;
  const SURFACE_WORDS = { asphalt: /tarmac|asphalt/i, gravel: /gravel|dirt|sand/i, snow: /snow|ice/i };

  /** `why` is "offline", "blocked", "timeout", "busy", "size" or "format". */
  class SourceError extends Error {
    constructor(why) {
      super(why);
      this.why = why;
    }
  }

  // Requests

  async function readBoundedText(response) {
    if (Number(response.headers.get("Content-Length")) > LIMITS.bytes) throw new SourceError("size");
    const reader = response.body.getReader();
    const chunks = [];
    let bytes = 0;
    for (let chunk = await reader.read(); !chunk.done; chunk = await reader.read()) {
      bytes += chunk.value.length;
      if (bytes > LIMITS.bytes) {
        await reader.cancel();
        throw new SourceError("size");
      }
      chunks.push(chunk.value);
    }
    return new Blob(chunks).text();
  }

  async function fetchJson(url, query) {
    if (!navigator.onLine) throw new SourceError("offline");
    const signal = AbortSignal.timeout(TIMEOUT_MS);
    try {
      const options = { signal, credentials: "omit", referrerPolicy: "no-referrer" };
      const response = await fetch(`${url}?${new URLSearchParams(query)}`, options);
      if (!response.ok) throw new SourceError([429, 503].includes(response.status) ? "busy" : "format");
      return JSON.parse(await readBoundedText(response));
    } catch (error) {
      if (error instanceof SourceError) throw error;
      if (error instanceof SyntaxError) throw new SourceError("format");
      throw new SourceError(signal.aborted ? "timeout" : "blocked");
    }
  }

  /** One line of bounded length, without control characters or marks that reorder text. */
  function cleanText(text) {
    const spaced = text.replace(/[\u0000-\u001f\u007f\u202a-\u202e\u2066-\u2069\s]+/g, " ");
    return UTILES.cut(spaced.trim(), LIMITS.text);
  }

  // The list of events

  /** Editions of rallies that count for the World or the European championship, newest first. */
  function eventsQuery(lang) {
    return `
      SELECT ?e ?eLabel ?art ?start ?end ?when ?prec ?iso ?placeLabel WHERE {
        VALUES ?series { wd:Q7852 wd:Q303871 }
        ?e wdt:P31 wd:Q101246533; wdt:P361/wdt:P3450 ?series.
        ?art schema:about ?e; schema:isPartOf <https://en.wikipedia.org/>.
        OPTIONAL { ?e wdt:P580 ?start }
        OPTIONAL { ?e wdt:P582 ?end }
        OPTIONAL { ?e p:P585/psv:P585 [ wikibase:timeValue ?when; wikibase:timePrecision ?prec ] }
        OPTIONAL { ?e wdt:P17/wdt:P297 ?iso }
        OPTIONAL { ?e wdt:P276 ?place }
        BIND(COALESCE(?end, ?when) AS ?d)
        FILTER(?d >= "2022-01-01T00:00:00Z"^^xsd:dateTime && ?d <= NOW())
        SERVICE wikibase:label { bd:serviceParam wikibase:language "${lang === "en" ? "en" : `${lang},en`}" }
      } ORDER BY DESC(?d) LIMIT ${LIMITS.rows}`;
  }

  function articleTitle(address) {
    if (!address.startsWith(ARTICLE_PREFIX)) return null;
    try {
      const title = decodeURIComponent(address.slice(ARTICLE_PREFIX.length));
      return title.length > LIMITS.title || /[|#<>[\]{}]/.test(title) ? null : title;
    } catch {
      return null;
    }
  }

  function dateOf(text) {
    const date = /^(\d{4}-\d\d-\d\d)T/.exec(text)?.[1];
    return date && !Number.isNaN(Date.parse(date)) ? date : null;
  }

  function toEvent(row) {
    const value = (name) => String(row?.[name]?.value ?? "");
    const item = /\/entity\/(Q\d{1,12})$/.exec(value("e"))?.[1];
    const wiki = articleTitle(value("art"));
    const name = cleanText(value("eLabel"));
    if (!item || !wiki || !name) return null;
    const exactDay = Number(value("prec")) >= DAY_PRECISION ? dateOf(value("when")) : null;
    return {
      id: `wd:${item}`,
      name,
      country: /^[A-Z]{2}$/.test(value("iso")) ? value("iso") : null,
      start: dateOf(value("start")),
      end: dateOf(value("end")) ?? exactDay,
      year: Number((value("end") || value("when")).slice(0, 4)) || null,
      place: cleanText(value("placeLabel")) || null,
      surface: null,
      stages: null,
      src: "wd",
      wiki,
    };
  }

  async function listEvents(lang) {
    const answer = await fetchJson(SPARQL_URL, { format: "json", query: eventsQuery(lang) });
    const rows = answer?.results?.bindings;
    if (!Array.isArray(rows)) throw new SourceError("format");
    const events = new Map();
    for (const event of rows.slice(0, LIMITS.rows).map(toEvent)) {
      if (event && !events.has(event.id)) events.set(event.id, event);
    }
    return [...events.values()].slice(0, LIMITS.events);
  }

  // The stages of an event

  function withoutMarkup(wikitext) {
    return wikitext
      .replace(/<ref[^>]*\/>|<ref[^>]*>.*?<\/ref>/gis, "")
      .replace(/\[\[(?:File|Image):[^\]]*\]\]/gi, "")
      .replace(/<nowiki>([[\]])<\/nowiki>/gi, "$1")
      .replace(/\[\[(?:[^|[\]]*\|)?([^[\]]*)\]\]/g, "$1")
      .replace(/\{\{[^{}]*\}\}/g, "")
      .replace(/<[^>]*>/g, "")
      .replace(/&nbsp;|&#160;/gi, " ")
      .replace(/'{2,}/g, "")
      .replace(/\s+/g, " ")
      .trim();
  }

  function infoboxField(wikitext, name) {
    return withoutMarkup(new RegExp(`\\|[ \\t]*${name}[ \\t]*=(.*)`).exec(wikitext)?.[1] ?? "");
  }

  function itineraryRows(wikitext) {
    const start = wikitext.search(/^=+ *Itinerary *=+/im);
    if (start < 0) return [];
    const [table] = wikitext.slice(start, start + LIMITS.itinerary).split(/^\|\}/m);
    return table.split(/^(?=\|-)/m).slice(0, LIMITS.rows);
  }

  function cellsOf(row) {
    const lines = row.split("\n").filter((line) => /^[|!]/.test(line));
    const cells = lines.flatMap((line) => line.slice(1).split(/\|\||!!/));
    return cells.map((cell) => withoutMarkup(cell.replace(/^\s*(?:[\w-]+="[^"]*"\s*)+\|/, "")));
  }

  /** The {name, km} of an itinerary row, or null when it is no stage (a service park, a heading). */
  function stageOf(cells) {
    const distance = /^(\d+(?:[.,]\d+)?) ?km/;
    const numberCell = cells.findIndex((cell) => /^SS ?\d+/.test(cell));
    const distanceCell = cells.findIndex((cell, index) => index > numberCell && distance.test(cell));
    if (numberCell < 0 || distanceCell < 0) return null;

    const km = Number(distance.exec(cells[distanceCell])[1].replace(",", "."));
    const name = cleanText(cells[distanceCell - 1].replace(/[[(][^[(]*[\])]$/, "").replace(/^[\s/–—-]+/, ""));
    const isTimeOfDay = /^(?:after )?\d{1,2}:\d\d/i.test(name);
    if (!name || isTimeOfDay || km <= 0 || km >= MAX_STAGE_KM) return null;
    // "Col de Turini 2" is the second pass over "Col de Turini".
    return { name: name.replace(/ \d$/, ""), km };
  }

  function countPasses(runs) {
    const stages = [];
    for (const { name, km } of runs) {
      const known = stages.find((stage) => stage.name === name && stage.km === km);
      if (known) known.passes++;
      else if (stages.length < LIMITS.stages) stages.push({ name, km, passes: 1 });
    }
    return stages;
  }

  function parseArticle(wikitext) {
    const surfaceField = infoboxField(wikitext, "surface");
    const surfaces = Object.keys(SURFACE_WORDS).filter((surface) => SURFACE_WORDS[surface].test(surfaceField));
    return {
      surface: surfaces.length ? surfaces : null,
      place: cleanText(infoboxField(wikitext, "rallybase")) || null,
      stages: countPasses(itineraryRows(wikitext).map(cellsOf).map(stageOf).filter(Boolean)),
    };
  }

  async function loadStages({ wiki: page }) {
    const query = {
      action: "parse",
      prop: "wikitext",
      format: "json",
      formatversion: 2,
      redirects: 1,
      origin: "*",
      page,
    };
    const wikitext = (await fetchJson(WIKIPEDIA_API_URL, query))?.parse?.wikitext;
    if (typeof wikitext !== "string") throw new SourceError("format");
    return parseArticle(wikitext);
  }

  function articleUrl(title) {
    return ARTICLE_PREFIX + encodeURIComponent(title.replaceAll(" ", "_"));
  }

  return { listEvents, loadStages, parseArticle, articleUrl };
})();
