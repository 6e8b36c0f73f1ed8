/*
 * Holds the fast ways of applying strokes to plain references that visit every node, or every
 * lattice candidate, of a stroke's box. Random strokes go through the real functions and through
 * loops written out here, and the rasters must agree to the last bit, not within a tolerance. That
 * works only while both sides do the same arithmetic in the same order. A further test bounds the
 * number of distances measured, so that the speed is held as well as the result.
 */
#include "marl-retouche/stroke_reach.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "marl-base/parallel.hpp"
#include "marl-retouche/ground_cover_mask.hpp"
#include "marl-retouche/hash.hpp"
#include "marl-retouche/tests/edits.hpp"
#include "marl-retouche/vegetation.hpp"

namespace marl::retouche {
namespace {

/// Strokes of four points scattered within `spread_m` of a road along x from -`half_road_m` to `half_road_m`.
std::vector<Retouche> scattered_strokes(size_t count, double half_road_m, double spread_m, double rayon, bool mixed) {
    // The fixed seed gives the same strokes on each run.
    std::mt19937_64 random(7);
    // Keeps the top 53 bits, as many as a double holds, and scales them to [0, 1). The standard's
    // own distributions may differ between libraries, while the engine's numbers may not.
    const auto uniform = [&](double low, double high) {
        return low + (high - low) * static_cast<double>(random() >> 11) * 0x1p-53;
    };
    std::vector<Retouche> edits;
    for (size_t i = 0; i < count; ++i) {
        std::vector<Vec2> points;
        // Each pair is drawn inside braces, which evaluate from left to right, so x always takes
        // the earlier number.
        for (int k = 0; k < 4; ++k)
            points.push_back({uniform(-half_road_m, half_road_m), uniform(-spread_m, spread_m)});
        Trait trait = stroke(std::move(points), rayon, mixed ? uniform(0.2, 1) : 1);
        trait.douceur = mixed ? uniform(0, 1) : 0.5;
        // In a mixed list every third stroke paints (i = 2, 5, 8, ...) and the others erase;
        // otherwise all of them erase.
        const bool erases = !mixed || i % 3 != 2;
        edits.push_back({"e" + std::to_string(i), false, Herbe{erases, std::move(trait)}});
    }
    return edits;
}

/// The mask as the brushes define it: every node of each item's extent asks the stroke for its distance.
VegetationMask mask_node_by_node(std::span<const Retouche> edits, const VegetationMask& layout) {
    // The copy takes over place, cell size and dimensions, so that the two masks can be compared
    // value by value; the values start again from full cover.
    VegetationMask mask = layout;
    std::ranges::fill(mask.values, 1.0F);
    const RasterView<float> view{{mask.x0, mask.y0, mask.cell, mask.nx, mask.ny}, mask.values};
    for (const Retouche& edit : edits) {
        if (const auto* clearing = std::get_if<Vide>(&edit.kind)) {
            const auto polygon = to_local(clearing->zone, origin);
            for_each_node(view, extent_of(polygon), [&](float& share, Vec2 position) {
                if (polygon_contains(polygon, position)) share = 0;
            });
            continue;
        }
        // Takes clearings and grass only: any other kind would throw here.
        const auto& grass = std::get<Herbe>(edit.kind);
        const Stroke brush = prepare_stroke(grass.t, origin);
        for_each_node(view, extent_of(brush), [&](float& share, Vec2 position) {
            const double pressure = stroke_falloff(brush, position) * brush.force;
            // Computed in double and rounded to float once per stroke, which the comparison of
            // bytes relies on. With a pressure of 0.4, erasing takes a share of 1 to 0.6; painting
            // then takes it to 0.6 + 0.4 · 0.4 = 0.76. The order of the edits therefore matters.
            share = static_cast<float>(grass.gomme ? share * (1 - pressure) : share + (1.0 - share) * pressure);
        });
    }
    return mask;
}

TEST(StrokeReach, TheMaskIsTheOneThatEveryNodeWouldGive) {
    auto edits = scattered_strokes(60, 150, 100, 12, true);
    // These two come last, so that the clearing wipes what the strokes left and the painting puts
    // some of it back.
    edits.push_back({"vide", false, Vide{square_zone(20)}});
    edits.push_back({"repeint", false, Herbe{false, stroke({{-10, 0}, {10, 3}}, 30, 0.5)}});
    const VegetationMask mask = build_ground_cover_mask(edits, origin).value();
    const VegetationMask expected = mask_node_by_node(edits, mask);
    ASSERT_EQ(mask.values.size(), expected.values.size());
    // Comparing bytes is stricter than comparing floats, for which 0 and -0 are equal.
    EXPECT_EQ(std::memcmp(mask.values.data(), expected.values.data(), mask.values.size() * sizeof(float)), 0);

    // The same mask must come out however the work is shared among workers.
    set_worker_count(1);
    const VegetationMask alone = build_ground_cover_mask(edits, origin).value();
    set_worker_count(0);
    EXPECT_EQ(std::memcmp(mask.values.data(), alone.values.data(), mask.values.size() * sizeof(float)), 0);
}

TEST(StrokeReach, FourThousandLongStrokesCostTheBandAlongTheirPaths) {
    constexpr double rayon = 5;
    const auto edits = scattered_strokes(4000, 500, 500, rayon, false);
    double band_nodes = 0;  // the nodes within the radius of each path, each stroke counted apart
    double box_nodes = 0;
    for (const Retouche& edit : edits) {
        const Stroke brush = prepare_stroke(std::get<Herbe>(edit.kind).t, origin);
        double length_m = 0;
        for (size_t i = 1; i < brush.points.size(); ++i) length_m += length(brush.points[i] - brush.points[i - 1]);
        // A path of 1000 m with a radius of 5 counts (1000 + 10) · 10 = 10100 nodes, at one node
        // per square metre.
        band_nodes += (length_m + 2 * rayon) * 2 * rayon;
        box_nodes += extent_of(brush).size().x * extent_of(brush).size().y;
    }
    uint64_t measured = 0;
    const VegetationMask mask = build_ground_cover_mask(edits, origin, &measured).value();
    // The estimate above holds only for cells of 1 m; a coarser mask would make the bounds
    // meaningless.
    EXPECT_EQ(mask.cell, 1);
    // The lower bound catches a counter that misses work, the upper one a search that spreads from
    // the band to the whole box.
    EXPECT_GT(static_cast<double>(measured), band_nodes);
    EXPECT_LT(static_cast<double>(measured), 4 * band_nodes) << "the boxes hold " << box_nodes;
    // All strokes erase at full force, so nothing can be left on a path.
    EXPECT_FALSE(keep_plant(mask, std::get<Herbe>(edits[0].kind).t.pts[0]));
}

TEST(StrokeReach, ForestStrokesChangeWhatEveryNodeWouldGive) {
    std::vector<Retouche> erasers;
    std::vector<Retouche> painters;
    for (const Retouche& edit : scattered_strokes(20, 150, 100, 9, true)) {
        const Trait& trait = std::get<Herbe>(edit.kind).t;
        erasers.push_back({edit.id, false, Foret{true, trait}});
        // The same traits as the erasers, so that one loop below can work out both expected
        // rasters.
        painters.push_back({edit.id, false, Foret{false, trait, 50, 12, Essence::Pins}});
    }
    FloatGrid canopy = flat_grid(160, 1, 10.0F);
    ByteGrid classes = flat_grid<uint8_t>(160, 2, 0);
    // Erasers get the canopy alone and painters the classes alone, which keeps the two counts
    // apart.
    const uint64_t lowered = apply_vegetation_edits(erasers, origin, view_of(canopy), {}).lowered;
    const uint64_t species = apply_vegetation_edits(painters, origin, {}, view_of(classes)).classes;

    FloatGrid expected_canopy = flat_grid(160, 1, 10.0F);
    ByteGrid expected_classes = flat_grid<uint8_t>(160, 2, 0);
    uint64_t expected_lowered = 0;
    uint64_t expected_species = 0;
    for (const Retouche& edit : erasers) {
        const Stroke brush = prepare_stroke(std::get<Foret>(edit.kind).t, origin);
        for_each_node(view_of(expected_canopy), extent_of(brush), [&](float& height, Vec2 position) {
            const double pressure = stroke_falloff(brush, position) * brush.force;
            // Written so that NaN is skipped as well as 0. A node under several strokes is counted
            // once for each.
            if (!(height > 0) || pressure <= 0) return;
            height = static_cast<float>(height * (1 - pressure));
            ++expected_lowered;
        });
        for_each_node(view_of(expected_classes), extent_of(brush), [&](uint8_t& code, Vec2 position) {
            // Species ignore the force: a node changes where the falloff is at least one half. One
            // that already has the code of `Pins` is not counted again.
            if (code == 3 || stroke_falloff(brush, position) < 0.5) return;
            code = 3;
            ++expected_species;
        });
    }
    EXPECT_EQ(lowered, expected_lowered);
    EXPECT_EQ(std::memcmp(canopy.cells.data(), expected_canopy.cells.data(), canopy.cells.size() * sizeof(float)), 0);
    EXPECT_EQ(species, expected_species);
    EXPECT_EQ(classes.cells, expected_classes.cells);
}

TEST(StrokeReach, PaintedTreesAreThoseOfTheWholeLattice) {
    std::vector<Retouche> painters;
    for (const Retouche& edit : scattered_strokes(12, 150, 100, 30, true)) {
        painters.push_back({edit.id, false, Foret{false, std::get<Herbe>(edit.kind).t, 300, 14}});
    }
    FloatGrid canopy = flat_grid(160, 1, 0.0F);
    const uint64_t crowns = apply_vegetation_edits(painters, origin, view_of(canopy), {}).crowns;

    // Every candidate of the lattice over each stroke's box draws its chance, in lattice order.
    FloatGrid expected = flat_grid(160, 1, 0.0F);
    uint64_t expected_crowns = 0;
    // 300 trees per hectare stand about 5.77 m apart.
    const double spacing_m = std::sqrt(10000 / 300.0);
    for (const Retouche& edit : painters) {
        const Stroke brush = prepare_stroke(std::get<Foret>(edit.kind).t, origin);
        const Rect box = extent_of(brush);
        // The loops go one lattice line beyond the box on each side, because jitter can bring a
        // candidate in from outside.
        for (int64_t j = std::floor((box.min.y - brush.origin.y) / spacing_m) - 1;
             j <= std::ceil((box.max.y - brush.origin.y) / spacing_m) + 1; ++j) {
            for (int64_t i = std::floor((box.min.x - brush.origin.x) / spacing_m) - 1;
                 i <= std::ceil((box.max.x - brush.origin.x) / spacing_m) + 1; ++i) {
                // Each draw depends only on the lattice indices and a constant of its own, so a
                // candidate has the same place, chance and height under every stroke. The shift is
                // at most 0.35 of the spacing, about 2 m, on each axis.
                const Vec2 jitter{lattice_uniform(i, j, 0x85ebca77) - 0.5, lattice_uniform(i, j, 0xbd794ee) - 0.5};
                const Vec2 at = brush.origin + (Vec2{double(i), double(j)} + jitter * 0.7) * spacing_m;
                // Outside the stroke the product is 0, and no draw lies below 0.
                if (!(lattice_uniform(i, j, 0x17af29dc) < stroke_falloff(brush, at) * brush.force)) continue;
                // Heights run from 0.75 to 1.25 times the 14 m asked for, or 10.5 to 17.5 m.
                stamp_crown(view_of(expected), {at, 14 * (0.75 + 0.5 * lattice_uniform(i, j, 0x91c35f65))});
                ++expected_crowns;
            }
        }
    }
    // Two empty forests would agree too, so enough trees must stand for the comparison to mean
    // something.
    EXPECT_GT(crowns, 100U);
    EXPECT_EQ(crowns, expected_crowns);
    EXPECT_EQ(std::memcmp(canopy.cells.data(), expected.cells.data(), canopy.cells.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace marl::retouche
