// Answers, inside the browser, for the web services that the page calls by itself. Nothing reaches the network.

const TILE = `<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256">
  <rect width="256" height="256" fill="#e8eddf" stroke="#d2dac5"/></svg>`;

export function wikidataRow(number, name, fields = {}) {
  const values = {
    e: `http://www.wikidata.org/entity/Q${number}`,
    art: `https://en.wikipedia.org/wiki/Rally_${number}`,
    eLabel: name,
    ...fields,
  };
  return Object.fromEntries(Object.entries(values).map(([key, value]) => [key, { value }]));
}

export const ARTICLE = `
{{Infobox rally
| rallybase = [[Valcombe]], [[Savoie|Savoy]]<ref>Guide</ref>
| surface = Tarmac and snow
}}
===Itinerary===
{| class="wikitable"
|-
! Date !! No. !! Time !! Stage name !! Distance
|-
| rowspan="4" | 20 January || SS1 || 08:05 || [[Col des Aigrettes]] 1 || align="center" | 15.12&nbsp;km
|-
| SS2
| 09:40
| Les Granges / Le Lavoir {{efn|Shortened}}
| 8,4 km
|-
| || 12:00 || Service park || —
|-
| SS3 || 14:05 || Col des Aigrettes 2 <nowiki>[</nowiki>Power Stage<nowiki>]</nowiki> || 15.12 km
|}
`;

/** What the services answer. A test may change any member: a number stands for that HTTP status. */
export function defaultAnswers({ valley }) {
  const place = (label, type, [lat, lon]) => ({ properties: { label, type }, geometry: { coordinates: [lon, lat] } });
  const alongTheRoad = [valley.from[0] + 0.003, valley.from[1] + 0.017];
  const dates = { start: "2024-01-20T00:00:00Z", end: "2024-01-22T00:00:00Z" };
  const events = [
    wikidataRow(1, "Rallye de Valcombe 2024", { iso: "FR", ...dates }),
    wikidataRow(2, "Lakeland Rally 2023", { iso: "FI", when: "2023-01-01T00:00:00Z", prec: "9" }),
  ];
  return {
    search: {
      features: [place("Valcombe", "municipality", valley.from), place("Le Lavoir", "street", alongTheRoad)],
    },
    reverse: { features: [{ properties: { city: "Valcombe", context: "73, Savoie, Auvergne-Rhône-Alpes" } }] },
    sparql: { results: { bindings: events } },
    "api.php": { parse: { wikitext: ARTICLE } },
  };
}

export function answerServices(page, answers) {
  return page.route(/^https:/, (route) => {
    const service = new URL(route.request().url()).pathname.split("/").at(-1);
    if (service === "wmts") return route.fulfill({ contentType: "image/svg+xml", body: TILE });
    const answer = answers[service] ?? 404;
    const headers = { "Access-Control-Allow-Origin": "*" };
    return route.fulfill(typeof answer === "number" ? { headers, status: answer } : { headers, json: answer });
  });
}
