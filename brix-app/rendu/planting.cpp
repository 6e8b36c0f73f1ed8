#include "brix-app/rendu/planting.hpp"

#include <algorithm>
#include <future>
#include <tuple>
#include <utility>

#include "marl-base/clock.hpp"
#include "marl-base/math.hpp"
#include "marl-stage/level/host_placement.hpp"
#include "marl-stage/vegetation/ground_cover.hpp"

namespace brix::app {
namespace {

using namespace marl::stage;

/// Those of the game's meshes, for a preview without it.
constexpr TreeHeights DEFAULT_TREE_HEIGHTS = {19.7, 13.0, 13.3, 22.1, 18.2, 10.2, 22.8, 15.5, 9.0, 22.6, 11.5, 18.9};

/// The milliseconds of a phase that ends, as the next one begins.
uint64_t lap_ms(Stopwatch& phase) { return to_int<uint64_t>(std::exchange(phase, Stopwatch()).seconds() * 1000); }

/// Which crowns reach over the road depends on this yaw, so it is fitted on the very ground that the build fits.
/// 0 for a stage that the build will refuse.
double yaw_in_host(const Route& route, const Axis& axis, const HostInformation& host) {
    const auto ground = build_ground_vertices(axis, route.terrain);
    if (!ground) return 0;
    const auto fit = fit_placement(*ground, {.bounds = host.bounds});
    return fit ? fit->placement.yaw : 0;
}

/// `compute()`, which is done once for all the calls that leave the relief alone.
template <class T, class Compute>
T for_relief(bool relief_edited, std::optional<T>& kept, Compute compute) {
    if (relief_edited) return compute();
    if (!kept) kept = compute();
    return *kept;
}

}  // namespace

Result<PreviewRouteState> read_preview_route(const Path& folder, std::optional<std::string>& text) {
    MARL_TRY(Route route, read_route(folder, text));
    route.ortho = route.far_ortho = route.horizon_ortho = route.far_forest = std::nullopt;
    route.far_terrain = route.horizon_terrain = std::nullopt;
    return PreviewRouteState{std::move(route)};
}

PreviewPlacement place_preview_trees(PreviewRouteState& state, const std::optional<HostInformation>& host,
                                     std::span<const retouche::Retouche> edits) {
    Stopwatch phase;
    std::optional<Route> edited;
    retouche::RetoucheOutcome outcome;
    if (state.route.origin && !std::ranges::all_of(edits, &retouche::Retouche::cachee)) {
        using retouche::view_of;
        edited = state.route;
        outcome =
            retouche::apply_retouches(edits, {edited->origin->lat, edited->origin->lon},
                                      {view_of(edited->terrain), view_of(edited->vegetation), view_of(edited->forest)});
    }
    const Route& route = edited ? *edited : state.route;
    const Axis axis = Axis::build(route);

    PreviewPlacement placed{.host_available = host.has_value(), .relief_edited = outcome.cells != 0};
    // The ground cover needs neither the yaw nor the trees, so it is placed beside them: each step leaves cores idle
    // in its serial parts, which the other fills. Both only read the route and the axis.
    auto ground_cover = std::async(std::launch::async, [&] {
        Stopwatch own;
        // Shared, not copied: the kept plants are some 60 MB for 10 km, which took a tenth of a second to copy.
        std::shared_ptr<const std::vector<PlacedInstance>> plants;
        const auto scatter = [&] {
            return std::make_shared<const std::vector<PlacedInstance>>(scatter_route_ground_cover(axis, route.terrain));
        };
        if (placed.relief_edited) {
            plants = scatter();
        } else {
            if (!state.ground_cover) state.ground_cover = scatter();
            plants = state.ground_cover;
        }
        return std::pair(std::move(plants), own.seconds());
    });

    if (host) placed.yaw = for_relief(placed.relief_edited, state.yaw, [&] { return yaw_in_host(route, axis, *host); });
    placed.preparation_ms = lap_ms(phase);

    const auto crowns = host ? host->crowns : std::vector<CrownProfile>(TREE_MESHES.size());
    const TreeHeights& heights = host ? host->tree_heights : DEFAULT_TREE_HEIGHTS;
    placed.trees = place_trees(route, axis, heights, crowns, placed.yaw, outcome.tree_edits);
    placed.trees_ms = lap_ms(phase);

    double ground_cover_seconds = 0;
    std::tie(placed.plants, ground_cover_seconds) = ground_cover.get();
    Stopwatch clearing;
    if (outcome.ground_cover) {
        auto plants = *placed.plants;
        placed.plants_removed = clear_edited_ground_cover(outcome.ground_cover, plants);
        placed.plants = std::make_shared<const std::vector<PlacedInstance>>(std::move(plants));
    }
    placed.ground_cover_ms = to_int<uint64_t>((ground_cover_seconds + clearing.seconds()) * 1000);
    return placed;
}

std::vector<Vec2> absent_tops(const TreePlacement& trees) {
    std::vector<bool> planted(trees.candidates.size());
    for (const PlacedInstance& tree : trees.instances) planted[tree.candidate] = true;
    std::vector<Vec2> absent;
    for (size_t top = 0; top < planted.size(); ++top) {
        if (!planted[top]) absent.push_back(trees.candidates[top].position);
    }
    return absent;
}

}  // namespace brix::app
