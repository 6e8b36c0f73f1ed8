/*
 * Carries stage-local metres into the game's centimetre frame and searches for the yaw at which a
 * stage fits its host box. The horizontal map is one reflection, `Turn`, so the same formula
 * serves points, directions and the way back. `fit_yaw` measures the turned points once per whole
 * degree, then scans those boxes in order and lets `centre_in_host` turn the winner into an origin
 * and a box. Heights take no part in the fit.
 */
#include "marl-stage/corridor/placement.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"

namespace marl::stage {
namespace {

constexpr double fit_margin_m = 100;
constexpr size_t yaw_count = 360;

/// The horizontal part of a placement's turn and mirror. It is its own inverse.
struct Turn {
    explicit Turn(double yaw) : cos(std::cos(yaw)), sin(std::sin(yaw)) {}

    // The matrix is symmetric and orthogonal with determinant -1, so applying it twice gives the
    // vector back. At yaw 0, (1, 2) becomes (2, 1).
    Vec2 operator()(Vec2 v) const { return {cos * v.y - sin * v.x, cos * v.x + sin * v.y}; }

    double cos;
    double sin;
};

double yaw_of(size_t degrees) { return static_cast<double>(degrees) * pi / 180; }

double longer_side(Vec2 size) { return max_of(size.x, size.y); }

Fitted centre_in_host(const GameBox& host, double yaw, const GameBox& stage, Vec2 box_size_m) {
    const Vec2 centre = (host.min.xy() + host.max.xy()) / 2;
    const Vec2 origin = centre - (stage.min.xy() + stage.max.xy()) / 2;
    // Two opposite sides share this room: a 300 by 200 m stage in a 500 by 600 m box leaves 200
    // and 400 m, so the margin is 100 m.
    const Vec2 room_m = box_size_m - (stage.max.xy() - stage.min.xy()) / cm_per_m;
    const Vec2 low = centre - box_size_m * (cm_per_m / 2);
    const Vec2 high = centre + box_size_m * (cm_per_m / 2);
    return {{.origin_x = origin.x, .origin_y = origin.y, .yaw = yaw, .margin = 0.5 * min_of(room_m.x, room_m.y)},
            {{low.x, low.y, host.min.z}, {high.x, high.y, host.max.z}}};
}

}  // namespace

Vec3 GamePlacement::to_game_point(Vec3 point) const {
    const Turn turn(yaw);
    const Vec2 cm = point.xy() * cm_per_m;
    return {origin_x + turn.cos * cm.y - turn.sin * cm.x, origin_y + turn.cos * cm.x + turn.sin * cm.y,
            cm_per_m * (point.z - z_ref + z_offset)};
}

Vec3 GamePlacement::to_game_direction(Vec3 direction) const {
    const Vec2 turned = Turn(yaw)(direction.xy());
    return {turned.x, turned.y, direction.z};
}

Vec2 GamePlacement::to_stage_point(Vec2 game_point) const {
    return Turn(yaw)(game_point - Vec2{origin_x, origin_y}) / cm_per_m;
}

GameVertex to_game_vertex(const GamePlacement& placement, const LayerMesh& mesh, size_t index,
                          uint32_t default_colour) {
    GameVertex vertex;
    vertex.position = placement.to_game_point(mesh.positions[index]);
    vertex.normal = index < mesh.normals.size() ? placement.to_game_direction(mesh.normals[index]) : Vec3{0, 0, 1};

    // Needs the normal set above, since the fallback lays the stage's x axis, turned into the
    // game, on that normal.
    vertex.tangent = index < mesh.tangents.size()
                         ? unit_vector(placement.to_game_direction(mesh.tangents[index]))
                         : tangent_along(placement.to_game_direction({1, 0, 0}).xy(), vertex.normal);
    vertex.colour = index < mesh.colours.size() ? mesh.colours[index] : default_colour;
    if (index < mesh.uv0.size()) vertex.uv[0] = mesh.uv0[index];
    if (index < mesh.uvs.size()) std::ranges::copy(mesh.uvs[index], vertex.uv.begin() + 1);
    return vertex;
}

GameBox turned_bounds(std::span<const Vec2> points, double yaw) {
    const Turn turn(yaw);
    Rect bounds;
    for (const Vec2& point : points) bounds.include(turn(point * cm_per_m));
    return {{bounds.min.x, bounds.min.y, 0}, {bounds.max.x, bounds.max.y, 0}};
}

YawFit fit_yaw(std::span<const Vec2> points, const GameBox& host, double limit_m) {
    std::array<GameBox, yaw_count> bounds;
    // Each task writes only its own slot, so the scan below does not depend on the order in which
    // tasks finish.
    parallel_for(yaw_count, [&](size_t degrees) { bounds[degrees] = turned_bounds(points, yaw_of(degrees)); });

    const Vec2 host_size = (host.max.xy() - host.min.xy()) / cm_per_m;
    Vec2 most_compact{infinity, infinity};
    std::optional<Fitted> best;
    double best_area = infinity;
    for (size_t degrees = 0; degrees < yaw_count; ++degrees) {
        const GameBox& stage = bounds[degrees];
        const Vec2 size = (stage.max.xy() - stage.min.xy()) / cm_per_m + Vec2{2 * fit_margin_m, 2 * fit_margin_m};
        // Tracked before the limit is applied, so that there is a size to report when no yaw
        // passes.
        if (longer_side(size) < longer_side(most_compact)) most_compact = size;

        const Vec2 needed{max_of(host_size.x, size.x), max_of(host_size.y, size.y)};
        // An equal area does not replace the best, so the lowest yaw wins a tie, as when the host
        // already has room at several yaws.
        if (longer_side(needed) > limit_m || needed.x * needed.y >= best_area) continue;
        best_area = needed.x * needed.y;
        best = centre_in_host(host, yaw_of(degrees), stage, needed);
    }
    if (best) return *best;
    return TooLarge{most_compact.x, most_compact.y};
}

}  // namespace marl::stage
