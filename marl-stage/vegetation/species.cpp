/*
 * Picks a tree mesh and a scale for a wanted height, in two ways. For a tree known by its forest
 * class, the caller draws a species from a weighted mix, then a mesh among those that fit the
 * height. For a tree with an essence, the mesh is settled without chance. Both ways end in rows of
 * `TREE_MESHES`, which also index the table of mesh heights. The random numbers come from the
 * caller and no state is kept, so equal arguments give equal trees.
 */
#include "marl-stage/vegetation/species.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "marl-base/math.hpp"
#include "marl-base/small_vector.hpp"

namespace marl::stage {
namespace {

using enum TreeSpecies;

// Within this range a mesh counts as fitting, and `draw_mesh` leaves the choice to chance. For a
// 12 m tree, a 10 m mesh fits at 1.2 and an 8 m mesh at 1.5 does not.
constexpr double min_natural_scale = 0.75;
constexpr double max_natural_scale = 1.35;
// Limits for the fallback in `least_scaled`: beyond them the tree misses the wanted height rather
// than being stretched further.
constexpr double min_scale = 0.4;
constexpr double max_scale = 1.8;

// The weights of a mix need not add up to 1, since `draw_species` divides the draw over their sum.
struct SpeciesShare {
    TreeSpecies species;
    double weight;
};

/// By forest class. The first row also serves the classes that have none.
const std::vector<SpeciesShare> SPECIES_MIX[] = {
    {{Blackmaple, 0.85}, {Silverbirch, 0.15}},                                     // none
    {{Blackmaple, 0.85}, {Silverbirch, 0.15}},                                     // broadleaves
    {{Silverbirch, 0.6}, {Blackmaple, 0.4}},                                       // poplars
    {{Blackpine, 0.9}, {Blackmaple, 0.1}},                                         // pines
    {{Spruce, 0.9}, {Blackmaple, 0.1}},                                            // firs and spruces
    {{Larch, 0.8}, {Spruce, 0.2}},                                                 // larches
    {{Blackpine, 0.5}, {Spruce, 0.4}, {Larch, 0.1}},                               // conifers
    {{Blackmaple, 0.6}, {Silverbirch, 0.1}, {Blackpine, 0.2}, {Spruce, 0.1}},      // mixed, mostly broadleaves
    {{Blackpine, 0.35}, {Spruce, 0.35}, {Blackmaple, 0.25}, {Silverbirch, 0.05}},  // mixed, mostly conifers
};

using MeshRows = SmallVector<size_t, TREE_MESHES.size()>;

// Rows come out in table order, which settles ties in `least_scaled`. Each species needs at least
// one row in `TREE_MESHES`.
MeshRows meshes_of(std::initializer_list<TreeSpecies> species) {
    MeshRows rows;
    for (size_t row = 0; row < TREE_MESHES.size(); ++row) {
        if (std::ranges::count(species, TREE_MESHES[row].species) > 0) rows.push_back(row);
    }
    return rows;
}

MeshRows meshes_of(retouche::Essence essence) {
    using enum retouche::Essence;
    switch (essence) {
        case Feuillus: return meshes_of({Blackmaple});
        case Bouleaux: return meshes_of({Silverbirch});
        case Pins: return meshes_of({Blackpine});
        case Sapins: return meshes_of({Spruce});
        case Melezes: return meshes_of({Larch});
        case Melangee: break;
    }
    return meshes_of({Blackmaple, Blackpine, Spruce});
}

// The logarithm makes stretching and shrinking count alike: for 10 m, meshes of 5 m and 20 m are
// equally bad, and the earlier row wins. `rows` must not be empty, and heights must be above 0.
MeshChoice least_scaled(const MeshRows& rows, double height_m, const TreeHeights& mesh_heights) {
    const auto misfit = [&](size_t row) { return std::abs(std::log(height_m / mesh_heights[row])); };
    const size_t best = *std::ranges::min_element(rows, total_less, misfit);
    return {best, clamp(height_m / mesh_heights[best], min_scale, max_scale)};
}

}  // namespace

// Walks the shares until the draw is used up. Class 2 with a draw of 0.7 leaves 0.1 after
// Silverbirch and -0.3 after Blackmaple, so Blackmaple it is.
TreeSpecies draw_species(uint8_t forest_class, double draw) {
    const auto& shares = SPECIES_MIX[forest_class < std::size(SPECIES_MIX) ? forest_class : 0];
    double total = 0;
    for (const SpeciesShare& share : shares) total += share.weight;
    double rest = total * draw;
    for (const SpeciesShare& share : shares) {
        rest -= share.weight;
        if (rest < 0) return share.species;
    }
    // Reached when rounding leaves `rest` at 0 or just above for a draw close to 1.
    return shares.back().species;
}

MeshChoice draw_mesh(TreeSpecies species, double height_m, const TreeHeights& mesh_heights, double draw) {
    const MeshRows rows = meshes_of({species});
    MeshRows natural;
    for (const size_t row : rows) {
        const double scale = height_m / mesh_heights[row];
        if (scale >= min_natural_scale && scale <= max_natural_scale) natural.push_back(row);
    }
    if (natural.empty()) return least_scaled(rows, height_m, mesh_heights);
    const size_t pick = to_int<size_t>(draw * static_cast<double>(natural.size()));
    // The bound keeps a draw of 1 from indexing past the end.
    const size_t row = natural[std::min(pick, natural.size() - 1)];
    return {row, height_m / mesh_heights[row]};
}

MeshChoice mesh_for_essence(retouche::Essence essence, double height_m, const TreeHeights& mesh_heights) {
    return least_scaled(meshes_of(essence), height_m, mesh_heights);
}

}  // namespace marl::stage
