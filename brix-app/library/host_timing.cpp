/*
 * Fits the race markers of the game's host level to a stage's route and marker edits, to find what
 * a build would time too short. The markers come from the game's packages through
 * read_host_markers, and the caller hands them to the other functions, which read no game package.
 * A failed read becomes an empty optional without its error, so an empty shortfall means either
 * enough timing or a stage that could not be checked.
 */
#include "brix-app/library/host_timing.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "brix-app/library/edits.hpp"
#include "marl-stage/corridor/placement.hpp"
#include "marl-stage/corridor/route.hpp"
#include "marl-stage/edits/stage_edits.hpp"
#include "marl-stage/level/anchors.hpp"
#include "marl-stage/level/polyline.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-uasset/asset/game_index.hpp"
#include "marl-uasset/property/usmap.hpp"

namespace brix::app {
namespace {

// A schema that cannot be read fails here before the game's packages are indexed.
Result<stage::HostMarkers> read_from_game(const Path& paks, const Path& usmap) {
    MARL_TRY(auto schema, uasset::read_schema_file(usmap));
    MARL_TRY(const auto game, uasset::GameIndex::load(paks));
    return stage::read_host_markers(game, schema, stage::host_cell_path(stage::HOST_LEVEL.game_cell));
}

/// The markers that the build is given, placed as it places them; none where it would fail on the edits first.
std::optional<stage::WantedMarkers> wanted_markers(
    const LibraryResult<std::optional<retouche::RetouchesDocument>>& document, stage::Route& route) {
    // Two kinds of absence differ: edits that failed to read end the check, while a stage without
    // an edit document goes on with default markers.
    if (!document) return std::nullopt;
    if (!*document) return stage::WantedMarkers{};
    // Only the markers: the rasters that the other edits change are not read here.
    std::vector<retouche::Retouche> markers;
    std::ranges::copy_if((*document)->retouches, std::back_inserter(markers),
                         [](const retouche::Retouche& edit) { return retouche::visible_as<retouche::Repere>(edit); });
    if (markers.empty()) return stage::WantedMarkers{};
    const auto edits = stage::apply_route_edits(route, markers);
    if (!edits) return std::nullopt;
    return edits->wanted;
}

}  // namespace

std::optional<stage::HostMarkers> read_host_markers(const InstalledGame& game) {
    if (!game.paks_dir || !game.usmap_path) return std::nullopt;
    auto host = read_from_game(*game.paks_dir, *game.usmap_path);
    return host ? std::optional(*host) : std::nullopt;
}

std::optional<double> shortest_timed_road(const stage::HostMarkers& host) {
    const double metres = stage::shortest_timed_road_m(host);
    // Infinity or NaN becomes none, so a caller that gets a value can compute with it.
    return std::isfinite(metres) ? std::optional(metres) : std::nullopt;
}

std::optional<stage::TimingShortfall> build_timing_shortfall(const StageFolder& stage, const stage::HostMarkers& host) {
    return build_timing_shortfall(stage, host, retouches_for_job(stage));
}

std::optional<stage::TimingShortfall> build_timing_shortfall(
    const StageFolder& stage, const stage::HostMarkers& host,
    const LibraryResult<std::optional<retouche::RetouchesDocument>>& edits) {
    auto route = stage::read_route_line(stage.route_dir());
    if (!route) return std::nullopt;
    const auto wanted = wanted_markers(edits, *route);
    // The length below is measured only after the edits, which were given the route by mutable
    // reference.
    if (!wanted) return std::nullopt;
    // The length of the main line, which the build fits the markers to.
    const double length_m = stage::plan_distances(route->center).back();
    // The route is in metres and the fit takes centimetres: a line of 1200 m is passed as 120000.
    return stage::timing_shortfall(stage::MarkerMap::fit(host, length_m * stage::cm_per_m, *wanted));
}

}  // namespace brix::app
