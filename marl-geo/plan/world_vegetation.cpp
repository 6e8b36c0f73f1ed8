/*
 * Plants trees on a jittered lattice, draws each crown into a canopy height raster, then measures
 * the forest share from that raster. Hashes of the lattice indices and the world's seed decide
 * whether a tree stands, where and how tall, so nothing carries over from one tree to the next.
 * Overlapping crowns keep the higher value, so drawing order does not matter.
 */
#include "marl-geo/plan/world_vegetation.hpp"

#include <algorithm>

#include "marl-geo/plan/raster_view.hpp"
#include "marl-retouche/node_range.hpp"

namespace marl::geo {
namespace {

constexpr double lattice_spacing_m = 7;
constexpr double lattice_margin_m = 10;  // trees just outside still shade the edge
constexpr double forest_tree_chance = 0.92;
constexpr double lone_tree_chance = 0.015;
constexpr double default_forest_share = 0.34;  // below it, lone trees thin out with the forest
constexpr double shortest_tree_m = 14;
constexpr double tree_height_range_m = 12;
constexpr float forest_height_m = 5;

// Each kind of draw alters the seed with its own value, so that the position, presence and height
// of one tree do not hang on a single number.
enum class Draw : uint32_t { East = 0xa11, North = 0xb22, ForestTree = 0xc33, LoneTree = 0xd44, Height = 0xe55 };

struct Tree {
    Vec2 position;
    double height_m = 0;
};

std::optional<Tree> tree_at(const Monde& monde, const WorldFrame& frame, int64_t i, int64_t j) {
    const auto fraction = [&](Draw draw, int64_t a, int64_t b) {
        return lattice_hash(a, b, seed_term(monde.graine ^ static_cast<uint32_t>(draw))) / 4294967295.0;
    };
    // The jitter stays between 0.15 and 0.85 of a cell, so two neighbours in a row keep at least
    // 0.3 * 7 = 2.1 m between them.
    const Vec2 position{lattice_spacing_m * (static_cast<double>(i) + 0.15 + 0.7 * fraction(Draw::East, i, j)),
                        lattice_spacing_m * (static_cast<double>(j) + 0.15 + 0.7 * fraction(Draw::North, j, i))};
    const bool in_forest = forest_noise(monde, frame.to_world(position)) > forest_threshold(monde.foret);
    // With a forest share of 0.17 the chance is halved to 0.0075; from 0.34 up it stays at 0.015.
    const double lone_chance =
        lone_tree_chance * std::min(monde.foret.value_or(default_forest_share) / default_forest_share, 1.0);
    const bool stands = (in_forest && fraction(Draw::ForestTree, i, j) < forest_tree_chance) ||
                        fraction(Draw::LoneTree, i, j) < lone_chance;
    if (!stands) return std::nullopt;
    return Tree{position, shortest_tree_m + tree_height_range_m * fraction(Draw::Height, i, j)};
}

void draw_dome(const Tree& tree, HeightRaster& canopy) {
    // A 14 m tree gets a radius of about 2.4 m and a 26 m tree about 4.6 m, both within
    // `lattice_margin_m`.
    const double radius_m = (3.1 + 0.00895 * (tree.height_m * tree.height_m)) * 0.5;
    const Rect crown = retouche::extent_around(tree.position, radius_m);
    for_each_node(view_of(canopy), crown, [&](float& height, Vec2 position) {
        const double outwards = length(position - tree.position) / radius_m;
        // Beyond the crown the root below would be taken of a negative number.
        if (outwards >= 1) return;
        height = std::max(height, static_cast<float>(tree.height_m * std::sqrt(1 - outwards * outwards)));
    });
}

}  // namespace

WorldVegetation fill_vegetation_heights(const Monde& monde, const WorldFrame& frame, const GridArea& terrain_area) {
    auto canopy = HeightRaster::filled(with_step(terrain_area, canopy_step_m));
    const auto first = [](double m) { return floor_to<int64_t>((m - lattice_margin_m) / lattice_spacing_m); };
    const auto last = [](double m) { return ceil_to<int64_t>((m + lattice_margin_m) / lattice_spacing_m); };
    const Vec2 end = canopy.area.last_sample();
    const retouche::NodeRange lattice{first(canopy.area.x0), last(end.x), first(canopy.area.y0), last(end.y)};
    for_each_node(lattice, [&](int64_t i, int64_t j) {
        if (const auto tree = tree_at(monde, frame, i, j)) draw_dome(*tree, canopy);
    });

    const auto wooded = std::ranges::count_if(canopy.cells, [](float height) { return height >= forest_height_m; });
    // The lower bound of 1 keeps an empty raster from dividing by zero; it gives 0 percent.
    const double percent = 100 * static_cast<double>(wooded) / std::max(static_cast<double>(canopy.cells.size()), 1.0);
    return {std::move(canopy), percent};
}

}  // namespace marl::geo
