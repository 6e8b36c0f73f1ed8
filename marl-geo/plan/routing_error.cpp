/*
 * Shifts the point numbers of a routing error from those of one run, which start at 0, to those of
 * the plan by adding `run.start`. The message is recognised by its literal French phrases, so
 * these must match the router's wording; text that fits none of them comes back as it was. The
 * refusal is shifted separately, through its list of points.
 */
#include "marl-geo/plan/routing_error.hpp"

#include <charconv>
#include <optional>

#include "marl-base/format.hpp"

namespace marl::geo {
namespace {

/// Removes `prefix` from `text` when it is there.
bool take(std::string_view& text, std::string_view prefix) {
    // A failed match leaves `text` untouched, so the caller can try one phrase after another.
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

std::optional<size_t> take_number(std::string_view& text) {
    size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{}) return std::nullopt;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return number;
}

std::string about_point(size_t point, std::string_view complaint) {
    return format("point de passage {} : {}", point, complaint);
}

std::string no_path(size_t from, size_t to, std::string_view where) {
    return format("aucun chemin roulable du point {} au point {} {}", from, to, where);
}

}  // namespace

std::string renumber_routing_error(std::string_view message, const TronconRun& run, size_t last_point) {
    if (run.start == 0 && run.end == last_point) return std::string(message);
    std::string_view rest = message;
    // The start of a later run is a via point of the plan: for a run from 2 to 5, "départ : "
    // becomes "point de passage 2 : ". In the first run it is still the real start.
    if (run.start != 0 && take(rest, "départ : ")) return about_point(run.start, rest);
    if (run.end != last_point && take(rest, "arrivée : ")) return about_point(run.end, rest);
    if (take(rest, "aucun chemin roulable de A à B")) return no_path(run.start, run.end, "dans la carte");

    if (take(rest, "point de passage ")) {
        const auto via = take_number(rest);
        if (via && take(rest, " : ")) return about_point(*via + run.start, rest);
    } else if (take(rest, "aucun chemin roulable du point ")) {
        const auto from = take_number(rest);
        const auto to = take(rest, " au point ") ? take_number(rest) : std::nullopt;
        if (from && to && (rest.empty() || take(rest, " "))) return no_path(*from + run.start, *to + run.start, rest);
    }
    // `rest` may be partly consumed by now, so the whole message is returned.
    return std::string(message);
}

GeoError renumber_routing_error(GeoError error, const TronconRun& run, size_t last_point) {
    error.detail = renumber_routing_error(error.detail, run, last_point);
    if (!error.refusal || (run.start == 0 && run.end == last_point)) return error;
    RouteRefusal& refusal = *error.refusal;
    // These points are still in the run's numbers, because the loop below shifts them: a run from
    // 3 to 7 gives {0, 4}, then {3, 7}.
    if (refusal.kind == RouteRefusal::Kind::no_path)
        refusal = {RouteRefusal::Kind::no_path_between, {0, run.end - run.start}};
    for (size_t& point : refusal.points) point += run.start;
    return error;
}

}  // namespace marl::geo
