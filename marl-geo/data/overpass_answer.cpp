/*
 * Turns the body of an Overpass answer into its usable ways. parse_overpass sorts out what is not
 * JSON by the first visible character, then parses the text and hands it to read_ways, which
 * passes the elements one by one through read_element and is_usable. A value of the wrong kind
 * fails the whole answer, while a way with unfit geometry is only left out. The remark is judged
 * last, so an answer cut short is refused even when its elements read well.
 */
#include <algorithm>
#include <cmath>

#include "marl-base/json.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/data/overpass.hpp"

namespace marl::geo {
namespace {

constexpr size_t max_elements = 500'000;
constexpr size_t max_way_nodes = 4000;
constexpr size_t error_page_bytes = 4096;
constexpr size_t max_reason_chars = 120;
constexpr size_t max_remark_chars = 160;

std::string error_page_reason(std::string_view body) {
    const std::string page = utf8_lossy(body.substr(0, error_page_bytes));
    const auto sides = split_once(page, "Error</strong>:");
    // The reason runs from the marker to the next tag: "Error</strong>: too busy </p>" gives "too
    // busy".
    const std::string_view reason = sides ? trim(split(sides->second, '<').front()) : "";
    return std::string(reason.empty() ? "serveur saturé ?" : first_chars(reason, max_reason_chars));
}

/// An overloaded server answers 200 with what it had time for, and says so only in a remark.
bool tells_of_truncation(std::string_view remark) {
    const std::string lower = ascii_lower(remark);
    return lower.contains("runtime error") || lower.contains("timed out") || lower.contains("out of memory");
}

std::unexpected<std::string> wrong_kind(std::string_view key, std::string_view expected) {
    return refuse("« {} » : il faut {}", key, expected);
}

/// The items of the list `key`; none when it is absent.
TextResult<std::span<const Json>> bounded_list(const Json& object, std::string_view key, size_t limit) {
    const Json* list = object.find(key);
    if (!list) return {};
    if (!list->is_array()) return wrong_kind(key, marl::format("une liste d'au plus {} éléments", limit));
    // The limit itself is allowed: a way of 4000 nodes passes, and one of 4001 fails the whole
    // answer.
    if (list->size() > limit) return refuse("« {} » : plus de {} éléments", key, limit);
    return list->items();
}

/// A null entry, which stands for a node that the server left out, reads as a point that is nowhere.
TextResult<LatLon> read_point(const Json& point) {
    // NaN fails both comparisons of is_usable, so a missing node costs its way and not the answer.
    if (point.is_null()) return LatLon{NAN, NAN};
    const auto lat = point["lat"].as_f64();
    const auto lon = point["lon"].as_f64();
    if (!lat || !lon) return wrong_kind("geometry", "les nombres lat et lon");
    return LatLon{*lat, *lon};
}

TextResult<Element> read_element(const Json& source) {
    if (!source["type"].is_string()) return wrong_kind("type", "un texte");
    const auto id = source["id"].as_i64();
    if (!id) return wrong_kind("id", "un entier");
    Element element{.id = *id};

    MARL_TRY(const auto nodes, bounded_list(source, "nodes", max_way_nodes));
    for (const Json& node : nodes) {
        if (!node.as_i64()) return wrong_kind("nodes", "des entiers");
        element.nodes.push_back(*node.as_i64());
    }
    MARL_TRY(const auto geometry, bounded_list(source, "geometry", max_way_nodes));
    for (const Json& point : geometry) {
        // Points are kept in the order of the list, the nowhere ones included, so that geometry[k]
        // stays the place of nodes[k].
        MARL_TRY(element.geometry.emplace_back(), read_point(point));
    }
    // Tags may be absent, but a null in their place is refused.
    if (source.contains("tags") && !source["tags"].is_object()) return wrong_kind("tags", "un objet");
    for (const auto& [key, value] : source["tags"].members()) {
        if (!value.is_string()) return wrong_kind("tags", "des textes");
        element.tags.emplace(key, *value.as_string());
    }
    return element;
}

bool is_usable(const Element& way) {
    const auto on_earth = [](LatLon point) { return std::abs(point.lat) <= 90 && std::abs(point.lon) <= 180; };
    return way.nodes.size() >= 2 && way.geometry.size() == way.nodes.size() &&
           std::ranges::all_of(way.geometry, on_earth);
}

TextResult<std::vector<Element>> read_ways(const Json& answer) {
    if (!answer["remark"].is_null() && !answer["remark"].is_string()) return wrong_kind("remark", "un texte");
    // Checked here because bounded_list would take a missing list for an empty one. An empty list
    // is a valid answer without ways.
    if (!answer.contains("elements")) return refuse("« elements » manque");
    MARL_TRY(const auto elements, bounded_list(answer, "elements", max_elements));
    std::vector<Element> ways;
    for (size_t i = 0; i < elements.size(); ++i) {
        auto element = read_element(elements[i]);
        if (!element) return refuse("élément {}, {}", i + 1, element.error());
        // The type is tested only after the element has been read, so a malformed element fails
        // the answer even if it is not a way.
        if (elements[i]["type"].as_string() == "way" && is_usable(*element)) ways.push_back(std::move(*element));
    }
    return ways;
}

}  // namespace

TextResult<std::vector<Element>> parse_overpass(std::string_view body) {
    // On a blank body the search gives npos, on which substr would throw; the minimum turns it
    // into an empty view.
    const std::string_view content = body.substr(std::min(body.find_first_not_of(" \t\n\f\r"), body.size()));
    if (content.starts_with('<')) return refuse("réponse HTML/XML au lieu de JSON ({})", error_page_reason(body));
    if (!content.starts_with('{')) return refuse("réponse vide ou illisible");

    const auto answer = parse_json(body, DuplicateKeys::Refuse);
    if (!answer) return refuse("JSON illisible : {}", answer.error().words());
    auto ways = read_ways(*answer);
    if (!ways) return refuse("JSON illisible : {}", ways.error());
    // read_ways has refused a remark that is neither a text nor null, so the default stands only
    // for an absent or null one.
    const std::string_view remark = (*answer)["remark"].as_string().value_or("");
    if (tells_of_truncation(remark)) return refuse("réponse tronquée : {}", first_chars(remark, max_remark_chars));
    return ways;
}

}  // namespace marl::geo
