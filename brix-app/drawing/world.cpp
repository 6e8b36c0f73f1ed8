/*
 * Samples a generated world on a square grid of nodes, for its heights and its forest. The world
 * and the box are checked before any sampling starts, and the box is turned from degrees into the
 * world's local metres, in which all the sampling is done.
 */
#include "brix-app/drawing/world.hpp"

#include "marl-base/rect.hpp"
#include "marl-geo/plan/world.hpp"

namespace brix::app {
namespace {

constexpr uint64_t min_nodes = 16;
constexpr uint64_t default_nodes = 128;
constexpr uint64_t max_nodes = 256;
constexpr double max_reach_m = 3 * geo::world_half_side_m;

ApiFailure world_error(const std::string& text) { return api_error(400, "monde", text, {text}); }

/// In world coordinates.
ApiResult<Rect> read_box(const Json& box) {
    std::vector<double> edges;
    for (const Json& item : box.items()) {
        // Items that are not numbers are skipped, so four items with one text among them leave
        // three edges and are refused below.
        if (const auto number = item.as_f64()) edges.push_back(*number);
    }
    if (edges.size() != 4 || edges[0] >= edges[2] || edges[1] >= edges[3]) {
        return world_error("boite : [sud, ouest, nord, est]");
    }
    const Rect area{geo::world_coordinates.to_local(geo::LatLon{edges[0], edges[1]}),
                    geo::world_coordinates.to_local(geo::LatLon{edges[2], edges[3]})};
    // The lowest and the highest coordinate are enough, as the limit is the same on both axes and
    // both ways.
    if (min_of(area.min.x, area.min.y) < -max_reach_m || max_of(area.max.x, area.max.y) > max_reach_m) {
        return world_error("boite : hors du monde");
    }
    return area;
}

Json world_preview(const geo::Monde& monde, const Rect& area, size_t n) {
    // Nodes lie on both edges of the box: 128 of them over 1270 m are 10 m apart. `n` must be at
    // least 2, which `min_nodes` ensures.
    const Vec2 step = area.size() / static_cast<double>(n - 1);
    const double forest_threshold = geo::forest_threshold(monde.foret);
    Json decimetres;
    std::string forest;
    double lowest = infinity;
    double highest = -infinity;
    // Rows run from n - 1 down to 0, north first; the test comes before the decrement, so row 0 is
    // included.
    for (size_t row = n; row-- > 0;) {
        for (size_t column = 0; column < n; ++column) {
            const Vec2 node = area.min + Vec2{static_cast<double>(column) * step.x, static_cast<double>(row) * step.y};
            const double height = geo::terrain_height(monde, node);
            // Whole decimetres, 12.34 m giving 123, while "min" and "max" are in metres.
            decimetres.push(round_to<int64_t>(height * 10));
            lowest = min_of(lowest, height);
            highest = max_of(highest, height);
            forest += geo::forest_noise(monde, node) > forest_threshold ? '1' : '0';
        }
    }
    return Json::object({
        {"n", n},
        {"h", decimetres},
        {"min", std::round(lowest)},
        {"max", std::round(highest)},
        {"pas", Json::array({step.x, step.y})},
        {"foret", forest.contains('1') ? Json(forest) : Json()},
    });
}

}  // namespace

ApiResult<Json> post_world(const Json& body) {
    const auto monde = geo::parse_world(body["monde"]);
    if (!monde) return world_error("monde : graine, hauteur, taille, relief, forêt");
    MARL_TRY(const Rect area, read_box(body["boite"]));
    // A missing or unusable "n" gives 128; 5 is raised to 16 and 1000 lowered to 256, which bounds
    // the work at 65536 nodes.
    return world_preview(*monde, area, clamp(body["n"].as_u64().value_or(default_nodes), min_nodes, max_nodes));
}

}  // namespace brix::app
