/*
 * Downloads the forest map around a grid as pages of GeoJSON, turns the features into rings of
 * local metres with a forest class, and hands them to the rasteriser. A page comes from the cache
 * when a readable copy is there, else from the network. One reader lives through all the pages of
 * a fetch, so its vertex count and its formations build up from page to page. The first unreadable
 * page, ring or vertex ends the fetch with an error, and what was read before it is dropped.
 */
#include "marl-geo/data/forest.hpp"

#include "marl-base/json.hpp"
#include "marl-base/number.hpp"
#include "marl-base/unicode_case.hpp"
#include "marl-geo/data/cache.hpp"
#include "marl-geo/data/fetch.hpp"

namespace marl::geo {
namespace {

// Doubles as the test for the last page: fetch_formations stops at the first page with fewer
// features than this.
constexpr size_t page_size = 1000;
// Caps a fetch at 20 × 1000 = 20 000 features, the figure written out in the notice of
// fetch_formations.
constexpr size_t max_pages = 20;
constexpr uint64_t max_page_bytes = 64 << 20;
constexpr double time_limit_s = 120;
constexpr size_t max_vertices = 2'000'000;
constexpr double vertex_margin_degrees = 0.5;  // A formation may reach well beyond the box that it touches.

/// The first word found in the essence decides: "sapin" holds "pin".
constexpr std::pair<std::string_view, ForestClass> essence_classes[] = {
    {"peuplier", ForestClass::Poplar},     {"sapin", ForestClass::FirAndSpruce},   {"pin", ForestClass::Pine},
    {"épicéa", ForestClass::FirAndSpruce}, {"douglas", ForestClass::FirAndSpruce}, {"mélèze", ForestClass::Larch},
    {"conifère", ForestClass::Conifer},
};

/// CRS84 takes the longitude first.
std::string page_url(const GeoContext& context, const LatLonBox& box, size_t page) {
    // The fixed sort order keeps the pages consistent: without it a feature could show up on two
    // pages or on none. Page 2 starts at index 2000.
    return ign_url(context,
                   marl::format("/wfs/ows?SERVICE=WFS&VERSION=2.0.0&REQUEST=GetFeature&TYPENAMES={}"
                                "&OUTPUTFORMAT=application/json&SRSNAME=urn:ogc:def:crs:OGC:1.3:CRS84"
                                "&BBOX={:.7f},{:.7f},{:.7f},{:.7f},urn:ogc:def:crs:OGC:1.3:CRS84"
                                "&COUNT={}&STARTINDEX={}&SORTBY=id",
                                forest_layer, box.west, box.south, box.east, box.north, page_size, page_size * page));
}

// An empty list is a success, since it is how an area without forest or a page past the end looks.
// Only a missing list or one of another type is refused.
TextResult<Json> parse_features(ByteView body) {
    auto page = parse_json(as_text(body));
    if (!page) return refuse("BD Forêt : réponse illisible ({})", page.error().words());
    Json* features = page->find("features");
    if (!features || !features->is_array()) return refuse("BD Forêt : pas de liste d'objets");
    return std::move(*features);
}

// A cached page that cannot be parsed is fetched again rather than reported. A new body is stored
// only once it has parsed, so a bad reply is not replayed from the cache. The URL names the entry,
// so each box and page has its own.
TextResult<Json> fetch_features(const GeoContext& context, const std::string& url) {
    const std::string entry = cache_name("bdforet", url, "json");
    if (const auto cached = cache_get(context, entry, ign_cache_days, max_page_bytes)) {
        if (auto features = parse_features(*cached)) return features;
    }
    const auto body = http_get(context, url, time_limit_s, max_page_bytes);
    if (!body) return refuse("BD Forêt : {}", body.error().text());
    auto features = parse_features(*body);
    if (features) cache_put(context, entry, *body);
    return features;
}

/// Turns GeoJSON features into formations, counting vertices over all pages.
struct FormationReader {
    LocalFrame frame;
    LatLonBox plausible;
    // Counts vertices as they arrive, including closing points and rings that are dropped later.
    size_t vertex_count = 0;
    std::vector<Formation> formations;

    TextResult<std::vector<Vec2>> read_ring(const Json& ring) {
        if (!ring.is_array()) return refuse("BD Forêt : anneau illisible");
        vertex_count += ring.size();
        // Tested before the ring is converted, so an oversized ring costs no further memory.
        if (vertex_count > max_vertices) return refuse("BD Forêt : trop de sommets");
        std::vector<Vec2> points;
        for (const Json& vertex : ring.items()) {
            const auto lon = vertex[size_t{0}].as_f64();
            const auto lat = vertex[1].as_f64();
            if (!lon || !lat) return refuse("BD Forêt : sommet illisible");
            // Catches swapped coordinates and NaN too. For a request from 45 to 45.1° north and 5
            // to 5.1° east, latitudes between 44.5 and 45.6 pass; a swapped vertex would have
            // latitude 5 and be refused.
            if (!plausible.strictly_contains({*lat, *lon})) {
                return refuse("BD Forêt : sommet hors de la zone ({}, {})", plain_text(*lon), plain_text(*lat));
            }
            points.push_back(frame.to_local(LatLon{*lat, *lon}));
        }
        return points;
    }

    // Outer ring and holes go into one formation without a mark, because the even-odd rule tells
    // them apart when painting.
    TextResult<> read_polygon(const Json& rings, ForestClass kind) {
        Formation formation{.kind = kind};
        for (const Json& ring : rings.items()) {
            MARL_TRY(auto points, read_ring(ring));
            // Fewer than three points enclose nothing. The rasteriser also relies on this: it
            // takes the last point of each ring, so an empty one must not get through.
            if (points.size() >= 3) formation.rings.push_back(std::move(points));
        }
        if (!formation.rings.empty()) formations.push_back(std::move(formation));
        return {};
    }

    // A geometry that is neither Polygon nor MultiPolygon is skipped without an error. Each part
    // of a MultiPolygon becomes a formation of its own, so later counts are of polygons, not of
    // features. Missing attributes read as empty text, which classifies as Treeless.
    TextResult<> read_feature(const Json& feature) {
        const Json& properties = feature["properties"];
        const ForestClass kind = classify_formation(properties["code_tfv"].as_string().value_or(""),
                                                    properties["essence"].as_string().value_or(""));
        const auto type = feature["geometry"]["type"].as_string();
        const Json& coordinates = feature["geometry"]["coordinates"];
        if (type == "Polygon") return read_polygon(coordinates, kind);
        if (type != "MultiPolygon") return {};
        for (const Json& polygon : coordinates.items()) MARL_TRY(read_polygon(polygon, kind));
        return {};
    }
};

}  // namespace

// Three steps, the first match wins: the mixed codes, then a word in the essence, then the code
// alone. "FF31" is MixedBroadleaf whatever its essence; "FF2" with "sapin" is FirAndSpruce; "FO0"
// without an essence is Treeless.
ForestClass classify_formation(std::string_view code_tfv, std::string_view essence) {
    // "FF" is a closed forest, "FO" an open one and "FP" a poplar grove.
    const bool forest = code_tfv.starts_with("FF") || code_tfv.starts_with("FO");
    const std::string_view composition = forest ? code_tfv.substr(2) : "";
    if (composition.starts_with("31")) return ForestClass::MixedBroadleaf;
    if (composition.starts_with("32")) return ForestClass::MixedConifer;

    // Accented capitals must be lowered as well, or "ÉPICÉA" would not match "épicéa".
    const std::string lower = unicode_lower(essence);
    // The order of the table decides, not that of the text: "pin, sapin" gives FirAndSpruce
    // because "sapin" is tried first.
    for (const auto& [word, kind] : essence_classes) {
        if (lower.contains(word)) return kind;
    }
    // Reached when no listed word was found. A poplar grove whose essence does not say so
    // therefore counts as Broadleaf.
    const bool wooded = forest ? !composition.starts_with('0') : code_tfv.starts_with("FP");
    return wooded ? ForestClass::Broadleaf : ForestClass::Treeless;
}

TextResult<std::vector<Formation>> fetch_formations(const GeoContext& context, const LocalFrame& frame,
                                                    const GridArea& area) {
    // The request uses the bare box; the margin only widens the test on the vertices that come
    // back.
    const LatLonBox box = frame.to_box(area.sample(0, 0), area.last_sample());
    FormationReader reader{frame,
                           {box.south - vertex_margin_degrees, box.west - vertex_margin_degrees,
                            box.north + vertex_margin_degrees, box.east + vertex_margin_degrees}};
    for (size_t page = 0; page < max_pages; ++page) {
        MARL_TRY(const Json features, fetch_features(context, page_url(context, box, page)));
        for (const Json& feature : features.items()) MARL_TRY(reader.read_feature(feature));
        // 2300 features take three pages of 1000, 1000 and 300. Exactly 2000 also take three, the
        // last one empty.
        if (features.size() < page_size) return std::move(reader.formations);
    }
    progress_line(context, "BD Forêt : plus de 20 000 formations, la suite est ignorée");
    return std::move(reader.formations);
}

// Three outcomes: an error, no value when nothing was read, or a raster. Callers word their
// notices by the difference.
TextResult<std::optional<Forest>> fetch_forest(const GeoContext& context, const LocalFrame& frame,
                                               const GridArea& area) {
    MARL_TRY(const auto formations, fetch_formations(context, frame, area));
    if (formations.empty()) return std::nullopt;
    return rasterise_formations(formations, area);
}

}  // namespace marl::geo
