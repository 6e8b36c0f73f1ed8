/*
 * Scatters stones, grasses and branches along both sides of a road by hashed draws. Each metre of
 * the axis is divided by band, side and kind into patches; a patch draws its number of items, and
 * each item draws its place, mesh, size and yaw from one key with a different salt for each. An
 * item that fails a test is dropped, not drawn again elsewhere. Nothing passes from one metre to
 * another, so the metres run in parallel and are then joined in order.
 */
#include "marl-stage/vegetation/ground_cover.hpp"

#include <cmath>
#include <numeric>

#include "marl-base/concatenate.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/corridor/road_mesh.hpp"
#include "marl-stage/corridor/road_side.hpp"
#include "marl-stage/vegetation/draws.hpp"
#include "marl-stage/vegetation/ground_rest.hpp"

namespace marl::stage {
namespace {

// The values index Band::items_per_m2 and enter Patch::key, so a change of order alters both the
// densities and the draws.
enum class GroundCoverKind : size_t { Stones, Grasses, Branches };
using enum GroundCoverKind;

struct Band {
    double from_m;  ///< From the road's edge, outwards.
    double to_m;
    std::array<double, 3> items_per_m2;  ///< By kind.
    // Relative weights, which draw_grass divides by their sum. Those left out of the table are
    // zero.
    std::array<double, first_branch_mesh - first_grass_mesh> grass_weights;
};

// clang-format off
constexpr std::array<Band, ground_cover_band_count> GROUND_COVER_BANDS{{
    {-infinity, 0.4, {3.2,  0,    0},    {}},
    {0.4,       1.4, {4.7,  0.52, 0},    {0.52, 0.48}},
    {1.4,       2.4, {2.1,  1.78, 0},    {0.51, 0.49}},
    {2.4,       4.4, {0.65, 1.8,  0},    {0.52, 0.47, 0.01}},
    {4.4,       8.4, {0.1,  0.48, 0.1},  {0.58, 0.22, 0.15, 0.04, 0.01}},
    {8.4,      18.4, {0.02, 0.5,  0.12}, {0.38, 0.08, 0.35, 0.15, 0.04}},
    {18.4,     24.0, {0,    0.5,  0},    {0.35, 0.07, 0.37, 0.16, 0.05}},
}};
// clang-format on

/// The share of the stones that take the first mesh, and one of the first two.
constexpr std::array stone_shares{0.63, 0.86};

constexpr double lift_m = 0.01;
constexpr double road_search_m = 30;
/// An item that is nearer to a road than meant by more than this belongs to another stretch, which has its own.
constexpr double stray_tolerance_m = 0.3;
constexpr double bare_verge_m = 0.4;

constexpr int fit_tries = 4;
constexpr double shrink_per_try = 0.6;
constexpr double min_footprint_m = 0.4;
constexpr double max_gap_m = 0.08;

constexpr uint64_t count_salt = 0xC2B2AE3D27D4EB4F;
constexpr uint64_t along_salt = 0x85655C7A4FA9D69E;
constexpr uint64_t across_salt = 0x48180AB7777EC1ED;
constexpr uint64_t mesh_salt = 0xACAB8F49F53AD3C;
constexpr uint64_t scale_salt = 0xCD7D6731C728988B;
constexpr uint64_t yaw_salt = 0x9030156EEEFD83DA;

// Holds references only: the axis, the index and the ground function must outlive it.
struct CoverSite {
    const Axis& axis;
    const GrassIndex& carriageway;
    const GroundFunction& ground;
};

/// The items of one kind in one metre of one band, on one side of the road.
struct Patch {
    uint64_t metre;
    size_t band;
    RoadSide side;
    GroundCoverKind kind;
    double from_m;
    double width_m;

    [[nodiscard]] uint64_t key() const {
        // Kinds stay below 4, the side adds 4 and the band counts in sixteens, so no two patches
        // share a key. Metre 1, band 2, right side, grasses gives 4096 + 32 + 4 + 1 = 4133. A new
        // kind or band must still fit its range.
        return metre * 4096 + band * 16 + (side == RoadSide::Right ? 4 : 0) + std::to_underlying(kind);
    }
    [[nodiscard]] uint64_t item_key(uint64_t item) const { return (item + 131 * key()) * golden_gamma; }
};

uint64_t item_count(const Patch& patch) {
    const double mean = GROUND_COVER_BANDS[patch.band].items_per_m2[std::to_underlying(patch.kind)] * patch.width_m;
    // A patch is one metre long, so its width is also its area. A mean of 4.7 gives four items,
    // and a fifth in about seven patches out of ten, which keeps the average density.
    const bool one_more = mean - std::trunc(mean) > unit_hash(patch.key() * golden_gamma, count_salt);
    return to_int<uint64_t>(mean) + (one_more ? 1 : 0);
}

std::optional<Vec2> draw_position(const CoverSite& site, const Patch& patch, uint64_t key) {
    const AxisSample foot = site.axis.sample(static_cast<double>(patch.metre) + unit_hash(key, along_salt));
    const double meant_from_edge = patch.from_m + unit_hash(key, across_salt) * patch.width_m;
    const Vec2 position = beside(foot, patch.side, foot.width / 2 + meant_from_edge);

    // The item was placed from one point of the axis, but in a bend another stretch may be nearer,
    // so its distance is measured again from the closest one.
    const auto road = site.axis.closest(position.x, position.y, foot.width / 2 + road_search_m);
    if (!road) return std::nullopt;
    const double from_edge = road->distance - road->width / 2;
    // An item meant for 2 m from the edge is dropped if it turns out to be 1.5 m from one, and
    // kept at 1.8 m.
    if (meant_from_edge - stray_tolerance_m > from_edge) return std::nullopt;
    // Stones may lie on the road itself. Plants and branches must clear both the axis's nominal
    // edge and the triangles as drawn.
    if (patch.kind == Stones) return position;
    if (from_edge < bare_verge_m || site.carriageway.query(position.x, position.y, bare_verge_m)) return std::nullopt;
    return position;
}

size_t draw_grass(const Band& band, double draw) {
    // A band with a grass density needs at least one weight above zero, or the division below has
    // no meaning. The first band has neither.
    const double total = std::accumulate(band.grass_weights.begin(), band.grass_weights.end(), 0.0);
    double so_far = 0;
    for (size_t grass = 0; grass + 1 < band.grass_weights.size(); ++grass) {
        so_far += band.grass_weights[grass];
        if (so_far / total > draw) return first_grass_mesh + grass;
    }
    // The last grass takes whatever remains, so a rounding error in the running sum can't leave a
    // draw without a mesh.
    return first_branch_mesh - 1;
}

size_t draw_cover_mesh(const Patch& patch, double draw) {
    if (patch.kind == Stones) return draw < stone_shares[0] ? 0 : draw < stone_shares[1] ? 1 : 2;
    if (patch.kind == Grasses) return draw_grass(GROUND_COVER_BANDS[patch.band], draw);
    constexpr size_t branches = GROUND_COVER_MESHES.size() - first_branch_mesh;
    return first_branch_mesh + std::min(to_int<size_t>(branches * draw), branches - 1);
}

/// An item too large to lie on the ground there is tried smaller.
std::optional<PlacedInstance> draw_item(const CoverSite& site, const Patch& patch, uint64_t key) {
    const auto position = draw_position(site, patch, key);
    if (!position) return std::nullopt;
    const auto [x, y] = *position;
    const auto z = site.ground(x, y);
    if (!z) return std::nullopt;

    const size_t row = draw_cover_mesh(patch, unit_hash(key, mesh_salt));
    const GroundCoverMesh& mesh = GROUND_COVER_MESHES[row];
    // A jitter of 0.2 spreads the scale from 0.8 to 1.2 times the base scale of the band.
    double scale = mesh.base_scale[patch.band] * (1 + mesh.jitter * (2 * unit_hash(key, scale_salt) - 1));
    for (int tries = 0; tries < fit_tries; ++tries, scale *= shrink_per_try) {
        // A footprint of 1 m is tried at 1, 0.6, 0.4 and 0.4 m: the scale goes on shrinking but
        // the tested radius stops at the minimum.
        const double radius = max_of(scale * mesh.footprint_m, min_footprint_m);
        const GroundRest rest = rest_on_ground(site.ground, {x, y, *z}, radius);
        if (rest.gap > max_gap_m) continue;
        const double yaw = 2 * pi * unit_hash(key, yaw_salt);
        return PlacedInstance{.x = x, .y = y, .z = rest.z, .mesh = row, .scale = scale, .yaw = yaw, .up = rest.up};
    }
    return std::nullopt;
}

void scatter_patch(const CoverSite& site, const Patch& patch, std::vector<PlacedInstance>& items) {
    for (uint64_t i = 0, count = item_count(patch); i < count; ++i) {
        if (const auto item = draw_item(site, patch, patch.item_key(i))) items.push_back(*item);
    }
}

std::vector<PlacedInstance> scatter_metre(const CoverSite& site, uint64_t metre) {
    std::vector<PlacedInstance> items;
    const double half_width = site.axis.sample(static_cast<double>(metre)).width / 2;
    for (size_t band = 0; band < GROUND_COVER_BANDS.size(); ++band) {
        // The first band has no lower limit and so begins at the centre line, where the two sides
        // meet. With a half width of 3 m it runs from -3 to 0.4, which is 3.4 m wide.
        const double from_m = max_of(GROUND_COVER_BANDS[band].from_m, -half_width);
        const double width_m = GROUND_COVER_BANDS[band].to_m - from_m;
        for (const RoadSide side : {RoadSide::Left, RoadSide::Right}) {
            for (const GroundCoverKind kind : {Stones, Grasses, Branches}) {
                scatter_patch(site, {metre, band, side, kind, from_m, width_m}, items);
            }
        }
    }
    return items;
}

}  // namespace

GroundFunction bind_ground_cover_height(const Axis& axis, const std::optional<FloatGrid>& terrain) {
    // Captured by reference, so the axis and the terrain must live as long as the returned
    // function.
    return [&axis, &terrain](double x, double y) {
        const auto z = ground_height(axis, terrain, x, y);
        return z ? std::optional(*z + lift_m) : std::nullopt;
    };
}

std::vector<PlacedInstance> scatter_ground_cover(const Axis& axis, const GrassIndex& carriageway,
                                                 const GroundFunction& ground) {
    const CoverSite site{axis, carriageway, ground};
    std::vector<std::vector<PlacedInstance>> by_metre(ceil_to<size_t>(axis.main_length));
    // Each call fills only its own metre's list. The ground function is called from several
    // threads at once and must allow it.
    parallel_for(by_metre.size(), [&](size_t metre) { by_metre[metre] = scatter_metre(site, metre); });

    return concatenate(std::move(by_metre));
}

std::vector<PlacedInstance> scatter_route_ground_cover(const Axis& axis, const std::optional<FloatGrid>& terrain) {
    const RoadMeshes meshes = build_road_meshes(axis, surface_classes(axis), terrain);
    // The index and the ground function are temporaries that last until the scattering returns,
    // and the items keep no reference to them.
    return scatter_ground_cover(axis, GrassIndex::build(meshes.road, meshes.asphalt),
                                bind_ground_cover_height(axis, terrain));
}

size_t clear_edited_ground_cover(const std::optional<retouche::VegetationMask>& mask,
                                 std::vector<PlacedInstance>& instances) {
    if (!mask) return 0;
    return std::erase_if(instances, [&](const PlacedInstance& item) {
        // Stones come before first_grass_mesh and always stay. The test relies on item.mesh still
        // being a row of GROUND_COVER_MESHES, so it must come before any renumbering of the
        // meshes.
        return item.mesh >= first_grass_mesh && !retouche::keep_plant(*mask, item.xy());
    });
}

}  // namespace marl::stage
