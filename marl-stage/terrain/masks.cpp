/*
 * Paints two RGBA8 weight pictures for a terrain tile from road distance, canopy, forest and
 * slope, varied by three noises. paint_masks first surveys the tile on a coarse grid, then goes
 * row by row, interpolating the survey and turning each texel's site and noises into two packed
 * colours. The survey reads its rasters at stage points, while the noise takes game coordinates in
 * metres, so its pattern runs on across tile borders. build_masks compresses both pictures to BC3.
 */
#include "marl-stage/terrain/masks.hpp"

#include <algorithm>
#include <optional>

#include "marl-base/grid_cell.hpp"
#include "marl-base/math.hpp"
#include "marl-stage/terrain/mask_noise.hpp"
#include "marl-stage/terrain/pixel.hpp"
#include "marl-stage/terrain/stage_points.hpp"

namespace marl::stage {
namespace {

constexpr double survey_spacing_cm = 160;
constexpr double road_influence_m = 40;
constexpr uint8_t wooded_classes[] = {3, 4, 5, 6, 8};

constexpr NoiseOctave broad_octaves[] = {{0.3, 4.5, 0x53}, {0.5, 9.0, 0x02}, {0.2, 2.25, 0xA5}};
constexpr NoiseOctave patch_octaves[] = {{0.3, 1.5, 0x50}, {0.5, 3.0, 0x01}, {0.2, 0.75, 0xA6}};
constexpr NoiseOctave detail_octaves[] = {{0.5, 1.2, 0x03}, {0.3, 0.6, 0x52}, {0.2, 0.3, 0xA4}};

/// What the masks depend on, besides noise.
struct Site {
    // Also stands for no road in reach. The road's effects end well before it, at 8.5 m at the
    // latest.
    double road_distance_m = road_influence_m;  ///< From the road's edge.
    double canopy_m = 0;
    double forest = 0;  ///< 0 to 1.
    double slope = 0;   ///< Rise per metre.
};

Site between(const Site& a, const Site& b, double t) {
    return {mix(a.road_distance_m, b.road_distance_m, t), mix(a.canopy_m, b.canopy_m, t), mix(a.forest, b.forest, t),
            mix(a.slope, b.slope, t)};
}

// Without this, one NaN sample would spread by interpolation to all the texels of the survey cells
// around it.
double finite_or_zero(double value) { return std::isfinite(value) ? value : 0; }

// Half the width comes off the distance to the axis: 5 m from a road 6 m wide gives 2. On the road
// itself the result stays 0 instead of going negative.
double road_distance(const Axis& axis, Vec2 point) {
    const auto hit = axis.closest(point.x, point.y, road_influence_m);
    return hit ? max_of(hit->distance - 0.5 * hit->width, 0) : road_influence_m;
}

bool is_wooded(const ByteGrid& forest, Vec2 point) {
    const auto cell = nearest_cell(forest, point);
    return cell && std::ranges::count(wooded_classes, forest.cells[*cell]) > 0;
}

double slope_at(const FloatGrid& terrain, Vec2 point) {
    const auto [x, y] = point;
    return finite_or_zero(length(Vec2{(terrain.sample(x + 1, y) - terrain.sample(x - 1, y)) / 2,
                                      (terrain.sample(x, y + 1) - terrain.sample(x, y - 1)) / 2}));
}

/// The game coordinate, in centimetres, of a column or a row of the tile at `index` along that axis.
double texel_centre(const MaskJob& job, int64_t index, size_t texel) {
    // Positions run backwards: for index 2, a tile of 1000 cm and 4 texels, texel 0 lies at 2875
    // and texel 3 at 2125. The survey may also ask for texel 4, half a texel past the low edge.
    const double fraction = (static_cast<double>(texel) + 0.5) / static_cast<double>(job.size);
    return (static_cast<double>(index) + 1 - fraction) * job.tile_size_cm;
}

/// The sites of every `step`-th texel. They vary slowly and cost much, so the others are interpolated.
struct Survey {
    size_t step = 0;
    size_t cells = 0;
    std::vector<Site> sites{};

    // A row holds one site more than it has cells, since a cell needs sites on both its sides.
    [[nodiscard]] const Site& at(size_t column, size_t row) const { return sites[row * (cells + 1) + column]; }
};

bool has_road_nearby(const MaskContext& context, const MaskJob& job) {
    const Vec2 centre = context.placement.to_stage_point(
        {texel_centre(job, job.key.ix, job.size / 2), texel_centre(job, job.key.iy, job.size / 2)});
    // Three quarters of the side is more than half the diagonal (0.707), so the circle takes in
    // the tile's corners and the road's reach beyond them. A tile with no road there skips the
    // search at each site.
    const double radius_m = job.tile_size_cm / cm_per_m * 0.75 + road_influence_m;
    return !context.axis.cells.around(centre.x, centre.y, radius_m).empty();
}

Survey survey_tile(const MaskContext& context, const MaskJob& job) {
    const double texel_cm = job.tile_size_cm / static_cast<double>(job.size);
    // Texels of 100 cm give 1.6, rounded to a step of 2. The clamp keeps the step from being 0 on
    // coarse texels, and leaves at least one cell on a small tile.
    Survey survey{.step = clamp(round_to<size_t>(survey_spacing_cm / texel_cm), 1, job.size)};
    survey.cells = job.size / survey.step;
    survey.sites.reserve(square(survey.cells + 1));

    const Route& route = context.route;
    const StagePoints to_stage(context.placement);
    const bool near_road = has_road_nearby(context, job);
    for (size_t row = 0; row <= survey.cells; ++row) {
        for (size_t column = 0; column <= survey.cells; ++column) {
            const Vec2 point = to_stage({texel_centre(job, job.key.ix, column * survey.step),
                                         texel_centre(job, job.key.iy, row * survey.step)});
            // The site starts from its defaults, so a raster that the route lacks counts as no
            // trees, no forest or flat ground.
            Site& site = survey.sites.emplace_back();
            if (near_road) site.road_distance_m = road_distance(context.axis, point);
            if (route.vegetation) site.canopy_m = max_of(finite_or_zero(route.vegetation->sample(point.x, point.y)), 0);
            if (route.forest) site.forest = is_wooded(*route.forest, point) ? 1 : 0;
            if (route.terrain) site.slope = slope_at(*route.terrain, point);
        }
    }
    return survey;
}

/// Where a column or a row of texels lies in the survey.
struct SurveyPlace {
    size_t cell = 0;
    double fraction = 0;
};

std::vector<SurveyPlace> survey_places(const Survey& survey, size_t texels) {
    std::vector<SurveyPlace> places;
    for (size_t texel = 0; texel < texels; ++texel) {
        // The step need not divide the size. With 8 texels and a step of 3 there are 2 cells;
        // texel 7 is held in cell 1, and its fraction of 4/3 is cut to 1, so that it takes the
        // last site instead of reading past the survey.
        const size_t cell = std::min(texel / survey.step, survey.cells - 1);
        const double fraction = static_cast<double>(texel - cell * survey.step) / static_cast<double>(survey.step);
        places.push_back({cell, min_of(fraction, 1)});
    }
    return places;
}

uint32_t pack_weights(double red, double green, double blue, double alpha) {
    return pack_rgba(round_to_byte(255 * red), round_to_byte(255 * green), round_to_byte(255 * blue),
                     round_to_byte(255 * alpha));
}

/// The three noises run from 0 to 1.
MaskPair<uint32_t> mask_texels(const Site& site, double broad, double patches, double detail) {
    // Nothing up to 2.5 m from the road's edge, all of it from 6 m.
    const double away_from_road = smoothstep((site.road_distance_m - 2.5) / 3.5);
    const double under_trees = smoothstep((site.canopy_m - 1.5) / 2.5);
    // Starts where the broad noise passes 0.42 and is full from 0.82. Canopy from 4 m up removes
    // it.
    const double meadow = clamp((broad - 0.42) * 2.5, 0, 1) * (1 - under_trees) * away_from_road;

    // The noise shifts the verge by up to 1.5 m either way: the ramp runs from 1.5 to 7 m at a
    // broad value of 0.5, but from 0 to 5.5 m at 1.
    const double past_verge = smoothstep((site.road_distance_m + 3 * (broad - 0.5) - 1.5) / 5.5);
    const double steep = smoothstep((site.slope - 0.45) / 0.3);
    // At a broad value of 0.5, full canopy gives 0.9 in a forest class and 0.55 outside it.
    const double woodland =
        clamp(smoothstep((site.canopy_m - 3.0) / 5.0) * (0.8 * (broad - 0.5) + 0.35 * site.forest + 0.55), 0, 1);
    // Without woodland, grass is 0.97 away from the road and 0.30 on gentle ground at its edge.
    // Slopes from 0.75 up keep the 0.97 even there. Full woodland leaves 15 % of either.
    const double grass = (1 - 0.85 * woodland) * (0.97 - 0.67 * (1 - steep) * (1 - past_verge));

    const double variation = 1.1 * (patches - 0.5) + 0.4 + 0.5 * (detail - 0.5);
    const double rock = 0.8 * smoothstep((site.slope - 0.75) / (1.1 - 0.75));
    // The last two weights exclude each other: patches of 0.7 give 0.3 of the meadow to blue and
    // nothing to alpha, and 0.3 does the reverse.
    return {pack_weights(variation, rock, woodland, grass),
            pack_weights(grass, meadow, 0.5 * meadow * clamp(3 * (patches - 0.5), 0, 1),
                         0.5 * meadow * clamp(3 * (0.5 - patches), 0, 1))};
}

}  // namespace

MaskPair<Bytes> paint_masks(const MaskContext& context, const MaskJob& job) {
    const Survey survey = survey_tile(context, job);
    const std::vector<SurveyPlace> places = survey_places(survey, job.size);

    std::vector<double> xs_m;
    for (size_t column = 0; column < job.size; ++column)
        xs_m.push_back(texel_centre(job, job.key.ix, column) / cm_per_m);
    NoiseRows broad_noise(broad_octaves, xs_m);
    NoiseRows patch_noise(patch_octaves, xs_m);
    NoiseRows detail_noise(detail_octaves, xs_m);

    MaskPair<Bytes> masks{Bytes(4 * square(job.size)), Bytes(4 * square(job.size))};
    // The sites along the survey's two rows around a texel row, one a column: the rows of a cell share them.
    std::vector<Site> low(job.size);
    std::vector<Site> high(job.size);
    // Empty at first, so that the first row fills both lines even though its cell is 0.
    std::optional<size_t> crossed;
    for (size_t row = 0; row < job.size; ++row) {
        const double y_m = texel_centre(job, job.key.iy, row) / cm_per_m;
        const auto broad = broad_noise.row(y_m);
        const auto patches = patch_noise.row(y_m);
        const auto detail = detail_noise.row(y_m);
        // The tile is square, so the one table of places serves both rows and columns.
        const auto [v, down] = places[row];
        // The interpolation across is done once a survey cell: with a step of 4, most cells serve
        // four rows, which then differ only in `down`.
        if (crossed != v) {
            crossed = v;
            for (size_t column = 0; column < job.size; ++column) {
                const auto [u, across] = places[column];
                low[column] = between(survey.at(u, v), survey.at(u + 1, v), across);
                high[column] = between(survey.at(u, v + 1), survey.at(u + 1, v + 1), across);
            }
        }
        for (size_t column = 0; column < job.size; ++column) {
            const Site site = between(low[column], high[column], down);
            const auto texels = mask_texels(site, broad[column], patches[column], detail[column]);
            for (size_t i = 0; i < masks.size(); ++i)
                store<uint32_t>(&masks[i][4 * (row * job.size + column)], texels[i]);
        }
    }
    return masks;
}

Result<MaskPair<uasset::VtBuiltData>> build_masks(const MaskContext& context, const MaskJob& job) {
    const MaskPair<Bytes> pictures = paint_masks(context, job);
    MaskPair<uasset::VtBuiltData> masks;
    for (size_t i = 0; i < masks.size(); ++i) {
        MARL_TRY(masks[i], uasset::write_vt_built_data(pictures[i], job.size, uasset::BlockFormat::Bc3));
    }
    return masks;
}

}  // namespace marl::stage
