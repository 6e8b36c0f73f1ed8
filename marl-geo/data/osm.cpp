/*
 * Turns the free text of OpenStreetMap tags into road properties that can be used as they are.
 * osm_road leads: it takes the width from the tags or else from the road class, and the surface
 * and structure from small readers that treat an odd value like a missing one. The parsing helpers
 * are lenient about what follows a number.
 */
#include "marl-geo/data/osm.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/math.hpp"
#include "marl-base/number.hpp"
#include "marl-base/text.hpp"

namespace marl::geo {
namespace {

constexpr size_t max_name_chars = 120;
constexpr size_t max_surface_bytes = 32;

constexpr double min_width_m = 4;
constexpr double max_width_m = 14;
// Plausibility is wider than the final limits: a tagged width of 3 is believed and then raised to
// 4, while 2 is ignored and the lanes are tried.
constexpr double narrowest_plausible_m = 2.5;
constexpr double widest_plausible_m = 30;
constexpr double most_plausible_lanes = 8;
constexpr double lane_width_m = 3.25;

constexpr double other_road_width_m = 6;
constexpr std::pair<std::string_view, double> DEFAULT_ROAD_WIDTHS[] = {
    {"motorway", 11},      {"trunk", 9},         {"primary", 7.5}, {"secondary", 6.5},
    {"unclassified", 5.5}, {"living_street", 5}, {"service", 4.5}, {"track", 4},
};

// "motorway_link" gets the 11 m of "motorway". Classes that are not listed, such as "residential",
// get the 6 m default.
double class_width(std::string_view highway) {
    for (const auto& [word, width] : DEFAULT_ROAD_WIDTHS) {
        if (word == highway_class(highway)) return width;
    }
    return other_road_width_m;
}

// Any value but "no" counts, so "viaduct" is a bridge. The tunnel is tested first and wins when a
// way carries both tags.
std::optional<Structure> structure_of(const Element& way) {
    if (way.tag("tunnel").value_or("no") != "no" || way.tag("covered") == "yes") return Structure::Tunnel;
    if (way.tag("bridge").value_or("no") != "no") return Structure::Bridge;
    return std::nullopt;
}

std::string surface_of(const Element& way) {
    // Only the first of several values is kept: "Asphalt;gravel" gives "asphalt".
    std::string surface = ascii_lower(trim(split(way.tag("surface").value_or(""), ';').front()));
    const auto allowed = [](char c) { return is_alphanumeric(c) || c == '-' || c == ':' || c == '_'; };
    // A value with a space or an accent, or longer than 32 bytes, falls back to the default for
    // the road.
    if (!surface.empty() && surface.size() <= max_surface_bytes && std::ranges::all_of(surface, allowed))
        return surface;
    return way.tag("highway") == "track" ? "gravel" : "asphalt";
}

}  // namespace

// The view points into the element's own map, so it must not outlive the element or a change to
// its tags.
std::optional<std::string_view> Element::tag(std::string_view key) const {
    const auto found = tags.find(key);
    return found == tags.end() ? std::nullopt : std::optional<std::string_view>(found->second);
}

std::optional<std::string_view> Element::label() const {
    const auto name = tag("name");
    return name ? name : tag("ref");
}

std::string_view structure_name(Structure structure) { return structure == Structure::Bridge ? "bridge" : "tunnel"; }

OsmRoad osm_road(const Element& way) {
    OsmRoad road;
    road.id = way.id;
    road.highway = way.tag("highway").value_or("");
    if (const auto label = way.label()) road.name = first_chars(*label, max_name_chars);
    // Five lanes give 16.25 m, cut to 14 here; tagged_width itself does not clamp.
    road.width = clamp(tagged_width(way).value_or(class_width(road.highway)), min_width_m, max_width_m);
    road.surface = surface_of(way);
    road.structure = structure_of(way);
    return road;
}

std::optional<double> tagged_width(const Element& way) {
    // 0 stands for a missing or unreadable tag, and fails both range tests below.
    const auto number = [&](std::string_view key) { return parse_osm_number(way.tag(key).value_or("")).value_or(0); };
    const double width = number("width");
    if (width > narrowest_plausible_m && width < widest_plausible_m) return width;
    // "2.5" lanes count as 2, which gives 6.5 m.
    const double lanes = std::trunc(number("lanes"));
    if (lanes >= 1 && lanes <= most_plausible_lanes) return lane_width_m * lanes;
    return std::nullopt;
}

std::string_view highway_class(std::string_view highway) {
    while (const auto shorter = strip_suffix(highway, "_link")) highway = *shorter;
    return highway;
}

// Stops at the first character that does not fit: "3,5 m" gives 3.5 and "1.2.3" gives 1.2. A sign
// stops it at once, before any digit.
std::optional<double> parse_osm_number(std::string_view text) {
    std::string number;
    for (const char c : trim(text)) {
        const bool first_point = (c == '.' || c == ',') && !number.contains('.');
        if (!is_digit(c) && !first_point) break;
        number += first_point ? '.' : c;
    }
    return parse_f64(number);
}

std::vector<int64_t> osm_way_ids(std::span<const size_t> segment_roads, std::span<const OsmRoad> roads) {
    std::vector<int64_t> ids;
    for (const size_t road : segment_roads) {
        // Compares with the previous id only, so a path that comes back to a way lists it again:
        // 7, 7, 9, 7 gives 7, 9, 7.
        if (ids.empty() || ids.back() != roads[road].id) ids.push_back(roads[road].id);
    }
    return ids;
}

}  // namespace marl::geo
