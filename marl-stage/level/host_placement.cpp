/*
 * Decides where the stage's ground sits in the host level, and how large the physics box must be.
 * `read_host_space` collects the box and the height of the collision that remains; `fit_placement`
 * then settles the plan and the height in turn. In plan, the host's own box is tried at every
 * whole degree before larger boxes are considered. In height, the ground is set above the host's
 * collision, and the box is raised if the summit comes too near its top. The height offset must be
 * set before `make_headroom`, which computes the summit from it.
 */
#include "marl-stage/level/host_placement.hpp"

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"

namespace marl::stage {
namespace {

constexpr size_t yaw_count = 360;
constexpr double host_clearance_m = 3;
constexpr double headroom_m = 10;

double yaw_of(size_t degrees) { return static_cast<double>(degrees) * pi / 180; }

Vec2 plan_size_m(const GameBox& box) { return (box.max - box.min).xy() / cm_per_m; }
Vec2 plan_centre(const GameBox& box) { return (box.min + box.max).xy() / 2; }

/// None when the points fit in the box at no yaw.
std::optional<GamePlacement> roomiest_placement(std::span<const Vec2> points, const GameBox& box) {
    std::array<GameBox, yaw_count> turned;
    // Each turn writes its own slot, so the threads need no lock. The choice is made afterwards in
    // one loop and does not depend on their timing.
    parallel_for(yaw_count, [&](size_t degrees) { turned[degrees] = turned_bounds(points, yaw_of(degrees)); });

    // The margin is taken off both sides: a box 2,000 m wide leaves 1,800 m.
    const Vec2 usable = plan_size_m(box) - Vec2{2 * play_zone_limits.side_margin_m, 2 * play_zone_limits.side_margin_m};
    size_t best = 0;
    double best_slack = -infinity;
    for (size_t degrees = 0; degrees < yaw_count; ++degrees) {
        const Vec2 room = usable - plan_size_m(turned[degrees]);
        // The tighter direction decides: room of 300 m by 120 m is a slack of 120 m. The strict
        // comparison keeps the smallest yaw among equals.
        if (const double slack = min_of(room.x, room.y); slack > best_slack) {
            best = degrees;
            best_slack = slack;
        }
    }
    if (best_slack < 0) return std::nullopt;
    // The centre of the turned ground is moved onto the centre of the box, so the slack is shared
    // by two sides. A slack of 120 m gives a margin of 60 m, on top of the side margin already
    // taken off.
    const Vec2 origin = plan_centre(box) - plan_centre(turned[best]);
    return GamePlacement{.origin_x = origin.x, .origin_y = origin.y, .yaw = yaw_of(best), .margin = best_slack / 2};
}

Result<StageFit> fit_in_plan(std::span<const Vec2> points, const GameBox& box) {
    if (const auto placement = roomiest_placement(points, box)) return StageFit{*placement, box, false};

    TooLarge smallest;
    // The limits must stay in ascending order, as the first that fits is taken. `smallest` is
    // overwritten at each round, so the error quotes the attempt at the largest box.
    for (const double limit : play_zone_limits.box_sides_m) {
        const YawFit fit = fit_yaw(points, box, limit);
        if (const auto* fitted = std::get_if<Fitted>(&fit)) return StageFit{fitted->placement, fitted->box, true};
        smallest = std::get<TooLarge>(fit);
    }
    return invalid("spéciale",
                   "la route ne tient pas dans une boîte physique de {:.0f} m de côté : {:.0f} × {:.0f} m au mieux "
                   "(marges de {:.0f} m comprises)",
                   play_zone_limits.box_sides_m.back(), smallest.size_x, smallest.size_y,
                   play_zone_limits.side_margin_m);
}

// With an offset of 40 m and a relief of 300 m, the summit is at 340 m. A box topped at 345 m
// leaves 5 m, less than the 10 m wanted, so its top goes to 350 m, or 35,000 cm. The floor does
// not move, and the height limit is measured from it.
Result<> make_headroom(StageFit& fit, double relief_m) {
    const double summit_m = fit.placement.z_offset + relief_m;
    if (!(summit_m > fit.physics_box.max.z / cm_per_m - headroom_m)) return {};
    const double top = (summit_m + headroom_m) * cm_per_m;
    if (top - fit.physics_box.min.z > play_zone_limits.box_height_m * cm_per_m) {
        return invalid("spéciale",
                       "dénivelé trop grand : {:.0f} m au-dessus de {:.0f} m, boîte de {:.0f} m de haut au plus",
                       relief_m, fit.placement.z_offset, play_zone_limits.box_height_m);
    }
    fit.physics_box.max.z = top;
    fit.box_enlarged = true;
    return {};
}

}  // namespace

Result<HostSpace> read_host_space(const uasset::GameIndex& game, uasset::Schema& schema) {
    HostSpace host;
    MARL_TRY(const auto level, open_game_package(game, schema, HOST_LEVEL.level));
    MARL_TRY(host.bounds, read_physics_bounds(level, schema));
    MARL_TRY(const auto baked_asset, open_game_package(game, schema, HOST_LEVEL.baked_data));
    MARL_TRY(const auto baked, read_baked_data(baked_asset, schema));
    MARL_TRY(host.collision, read_host_collision(baked));
    return host;
}

Result<StageFit> fit_placement(const GroundGrid& ground, const HostSpace& host) {
    std::vector<Vec2> points;
    points.reserve(ground.mesh.positions.size());
    // The heights are dropped here: the yaw and the position depend on the plan alone.
    for (const Vec3& position : ground.mesh.positions) points.push_back(position.xy());

    MARL_TRY(auto fit, fit_in_plan(points, host.bounds.world_box()));
    // The lowest point of the ground becomes the reference that lands on the offset. With the
    // host's collision flattened to 12 m, that point goes to 15 m.
    fit.placement.z_ref = ground.z_min;
    fit.placement.z_offset = host.collision.flattened_top + host_clearance_m;
    MARL_TRY(make_headroom(fit, ground.z_max - ground.z_min));
    return fit;
}

}  // namespace marl::stage
