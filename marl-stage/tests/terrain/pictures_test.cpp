/*
 * Compares single pixels of ground masks, corrected photos, textures and menu pictures with values
 * fixed in advance. The tests make small routes, rasters and 64-pixel photos from formulas, pass
 * them through one step of the drawing, and read texels back as 32-bit numbers with red in the
 * lowest byte and alpha in the highest. The inputs are plain enough that many expected colours can
 * be worked out by hand. Tests share only the helpers and constants, so their order does not
 * matter.
 */
#include <gmock/gmock.h>

#include "marl-base/grid_cell.hpp"
#include "marl-stage/terrain/mask_noise.hpp"
#include "marl-stage/terrain/masks.hpp"
#include "marl-stage/terrain/menu_pictures.hpp"
#include "marl-stage/terrain/photo_render.hpp"
#include "marl-stage/terrain/pixel.hpp"
#include "marl-stage/terrain/road_erasure.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace testing;
using standin::raster_of;
using standin::route_along;
using standin::straight_line;
using test::must;

uint32_t texel(ByteView rgba, size_t width, size_t x, size_t y) { return load<uint32_t>(&rgba[4 * (y * width + x)]); }
uint32_t texel(const Image& image, size_t x, size_t y) { return texel(image.pixels, image.width, x, y); }

/// A grey photo of 64 pixels a side, one a metre from the origin on.
ByteGrid photo_of(const std::function<int(int x, int y)>& grey) {
    ByteGrid photo{.nx = 64, .ny = 64};
    // Cells run row by row from y = 0, with each grey written three times, once per channel. The
    // cast keeps only the low eight bits, so a formula has to stay within 0 to 255.
    for (int i = 0; i < 64 * 64; ++i)
        photo.cells.insert(photo.cells.end(), 3, static_cast<uint8_t>(grey(i % 64, i / 64)));
    return photo;
}

/// Without its alpha, which must be full.
uint32_t colour_at(const OrthoPyramid& pyramid, double x, double y, double footprint) {
    uint32_t colour = 0;
    pyramid.sample(std::array{Vec2{x, y}}, footprint, {&colour, 1});
    // XOR instead of a mask: an alpha below 255 leaves bits in the top byte, and the comparison
    // with a 24-bit colour then fails.
    return colour ^ pack_rgba(0, 0, 0, 255);
}

/// One value of one octave, with nothing kept from an earlier row.
double value_noise(double x, double y, double scale, uint64_t salt) {
    return NoiseRows(std::array{NoiseOctave{1, scale, salt}}, std::array{x}).row(y)[0];
}

TEST(MaskNoise, RowsGiveTheValuesOfSinglePoints) {
    // Pins the noise itself. The loop below only compares the noise with itself and would still
    // pass if both sides changed together.
    EXPECT_EQ(value_noise(-12.3, 45.6, 4.5, 0x53), 0.46227571969039033);
    const NoiseOctave octave{1, 1.5, 7};
    const double xs[] = {3.2, 0, -0.1, -40};
    NoiseRows rows({&octave, 1}, xs);
    // The rows step forward, back, below zero, far ahead and back to zero, so a value wrongly kept
    // from an earlier row would show.
    for (const double y : {0.2, 0.4, 1.6, 1.4, -0.1, -1.6, 30.0, 0.0}) {
        const auto row = rows.row(y);
        for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(row[i], value_noise(xs[i], y, 1.5, 7)) << y;
    }
}

// The texels come from a separate calculation. The road crosses the tile at column 127.5.
TEST(Masks, FollowTheRoadTheWoodsAndTheSlope) {
    Route route = route_along(straight_line({100, 100, 0}, {500, 100, 0}));
    const Axis axis = Axis::build(route);
    // Paints anew on each call and holds the route by reference, so the rasters set further down
    // reach the last expectation. The axis was built before them and stays as it was.
    const auto texels_at = [&](size_t x, size_t y) {
        const auto masks = paint_masks({axis, {}, route}, {{0, 1}, 20000, 256});
        return MaskPair<uint32_t>{texel(masks[0], 256, x, y), texel(masks[1], 256, x, y)};
    };
    EXPECT_THAT(texels_at(128, 77), ElementsAre(0x4C000062, 0x0000004C));
    EXPECT_THAT(texels_at(117, 31), ElementsAre(0xA200004F, 0x000000A2));
    EXPECT_THAT(texels_at(10, 200), ElementsAre(0xF700009E, 0x0057FFF7));

    route.vegetation = raster_of({0, -50}, {600, 250}, 50, [](double, double) { return 6; });
    route.terrain = raster_of({0, -50}, {600, 250}, 50, [](double x, double) { return 0.9 * x; });
    route.forest = ByteGrid{.cells = Bytes(4, 8), .step = 1000, .nx = 2, .ny = 2};
    EXPECT_THAT(texels_at(10, 200), ElementsAre(0x57C3509E, 0x00000057));
}

TEST(Photo, TheBrightRoadTakesTheColourOfEachVergeAndShadowsStay) {
    // Rows 25 to 39 are the bright road around the axis at y = 32, with a verge of 60 below and 80
    // above. The dark column at x = 40 is a shadow across all of it.
    const ByteGrid photo = photo_of([](int x, int y) {
        return x == 40 ? 10 : y >= 25 && y <= 39 ? 200 : y > 32 ? 80 : 60;
    });
    const ByteGrid erased =
        erase_road_from_photo(photo, Axis::build(route_along(straight_line({0, 32, 0}, {63, 32, 0}))));
    const auto grey_at = [&](double x, double y) { return erased.cells[3 * *nearest_cell(erased, {x, y})]; };
    // Row 38 is repainted and row 39 is not, and likewise 26 and 25 on the other side, so the
    // erased band ends between 6 and 7 m from the axis.
    EXPECT_EQ(grey_at(10, 38), 80);
    EXPECT_EQ(grey_at(10, 39), 200);
    EXPECT_EQ(grey_at(10, 25), 200);
    // On this side the verge's nearest pixel is still bright: rounding takes 24.5 to 25.
    EXPECT_EQ(grey_at(10, 26), 130);
    EXPECT_EQ(grey_at(40, 33), 10);
}

TEST(Photo, WoodsAndFieldsAreBroughtToTheirTargets) {
    // The mean is (63 * 32 * 100 + 63 * 32 * 120 + 64 * 255) / 4096 = 112.3, bright row 62
    // included.
    const ByteGrid photo = photo_of([](int x, int y) { return y == 62 ? 255 : x < 32 ? 100 : 120; });
    const auto corrected = [&](double wood_edge_m) {
        // An edge of 32 puts 20 m trees over exactly the darker half of the photo, and an edge of
        // 0 leaves no trees at all.
        const auto canopy = raster_of({0, 0}, {63, 63}, 1, [&](double x, double) { return x < wood_edge_m ? 20 : 0; });
        return build_ortho_pyramid(photo, fit_colour_correction(photo, canopy, photo_targets));
    };
    EXPECT_EQ(colour_at(corrected(32), 5, 5, 1), pack_rgba(54, 64, 39, 0));
    EXPECT_EQ(colour_at(corrected(32), 50, 5, 1), pack_rgba(72, 79, 51, 0));
    // Without woods, the mean of 112.3 moves to halfway between the targets.
    EXPECT_EQ(colour_at(corrected(0), 50, 5, 1), pack_rgba(71, 79, 53, 0));
    // Pixel centres lie on whole metres, so the photo ends at -0.5 and 63.5. Points beyond it, and
    // NaN, get the colour midway between the two of the wooded case: red 63 lies between 54 and
    // 72.
    for (const double x : {-0.6, 63.6, std::nan("")})
        EXPECT_EQ(colour_at(corrected(0), x, 5, 1), pack_rgba(63, 72, 45, 0));
}

TEST(Photo, AWideTexelAveragesThePixelsAndChannelsNeverWrap) {
    OrthoPyramid stripes = build_ortho_pyramid(photo_of([](int x, int) { return x % 2 * 200; }), {});
    // Even columns are 0 and odd ones 200. At the photo's very edge the last column, 63, gives 200
    // unmixed.
    EXPECT_EQ(colour_at(stripes, 63.5, 9, 1.9), 0xC8C8C8);
    // A quarter of the way from column 8 to column 9 gives 0.25 * 200 = 50, or 0x32.
    EXPECT_EQ(colour_at(stripes, 8.25, 9, 0.1), 0x323232);
    // From a footprint of two pixels on, a dark and a bright stripe average to 100, or 0x64,
    // however large the footprint grows.
    EXPECT_EQ(colour_at(stripes, 9, 9, 2), 0x646464);
    EXPECT_EQ(colour_at(stripes, 9, 9, 1e9), 0x646464);
    // The correction is applied when sampling, so it can be changed on a finished pyramid. From
    // 200, red becomes 600 and is held at 255, green becomes -50 and is held at 0, and blue stays
    // 200.
    stripes.correction = {.gain = {3, 1, 1}, .offset = {0, -250, 0}};
    EXPECT_EQ(colour_at(stripes, 9, 9, 1), 0xC800FF);
}

TEST(Photo, TexturesRunAlongTheGamesYThenBackAlongItsX) {
    const GamePlacement placement{.origin_x = 700, .origin_y = -300, .yaw = 0.6};
    const Vec2 centre = placement.to_game_point({32, 32, 0}).xy();
    // 32 m along the game's x by 16 m along its y, in centimetres. At 32 texels a side, a row
    // covers 100 cm and a column 50 cm.
    const GameRect area{centre - Vec2{1600, 800}, centre + Vec2{1600, 800}};

    const auto pyramid = build_ortho_pyramid(photo_of([](int x, int y) { return 3 * x + y; }), {});
    // The centre of row 0, half a row back from the largest x, and of column 20, 20.5 columns from
    // the smallest y.
    const Vec2 first = placement.to_stage_point({area.max.x - 50, area.min.y + 50 * 20.5});
    EXPECT_NEAR(texel(render_colour_texture(pyramid, placement, area, 32).pixels, 32, 20, 0) & 0xFF,
                3 * first.x + first.y, 0.5);

    // The ground rises by 0.75 along the game's y and ends just past the middle of the picture.
    const auto height = [&](double x, double y) {
        const double along = (placement.to_game_point({x, y, 0}).y - centre.y) / cm_per_m;
        return along < 0.5 ? 0.75 * along : std::nan("");
    };
    const Bytes normals = render_normal_texture(height, 1, placement, area, 32).pixels;
    // A slope of 0.75 has the normal (-0.6, 0, 0.8), stored as (n + 1) * 127.5: 51, 127.5 and
    // 229.5, where the halves may round either way. Column 16 is centred 0.25 m past the middle,
    // the last with ground; column 17, at 0.75 m, has none.
    for (const size_t column : {3, 16}) {
        EXPECT_THAT(texel(normals, 32, column, 9), AnyOf(pack_rgba(51, 127, 230, 255), pack_rgba(51, 128, 230, 255),
                                                         pack_rgba(51, 127, 229, 255), pack_rgba(51, 128, 229, 255)));
    }
    // Where there is no ground, the normal points straight up.
    EXPECT_EQ(texel(normals, 32, 30, 9), pack_rgba(128, 128, 255, 255));
}

constexpr uint32_t white = 0xFFFFFFFF;
constexpr uint32_t red = pack_rgba(220, 26, 22, 255);

TEST(MenuPictures, ShowARoadNorthwardsWithItsMarks) {
    // One pixel a metre: the start is at row 686 and the finish at row 186.
    const Axis axis = Axis::build(route_along(straight_line({50, 0, 10}, {50, 772, 10.4})));
    // The first and last distances are the start and finish. A point y metres along the road falls
    // on row 786 - y.
    const MenuPictures pictures = must(draw_menu_pictures(axis, std::array{100.0, 300.0, 600.0}));
    EXPECT_EQ(texel(pictures.route_map, 403, 400), white);
    // Half coverage at the line's edge lowers only the alpha; the colour stays white.
    EXPECT_EQ(texel(pictures.route_map, 404, 400), 0x80FFFFFF);
    EXPECT_EQ(texel(pictures.route_map, 405, 400), 0);

    const std::tuple<size_t, size_t, uint32_t> stage_map[] = {
        {400, 750, white}, {400, 400, red},        {400, 100, white},  // the road before, along and after the stage
        {400, 686, white}, {410, 686, red},        {370, 680, white},  // the start, and its arrow on the left
        {400, 186, red},   {410, 186, white},      {370, 698, 0},      // the finish; the notch of the arrow
        {415, 184, white}, {424, 184, 0xFF000000}, {424, 193, white},  // the flag, turned clear of the road
    };
    for (const auto& [x, y, colour] : stage_map) EXPECT_EQ(texel(pictures.stage_map, x, y), colour) << x << ' ' << y;

    // A climb of 0.4 m is not stretched to the full height: the line stays near the middle,
    // between the rows 4 and 126 that a fall of 40 m reaches in the next test.
    EXPECT_EQ(texel(pictures.elevation, 5, 64), red);
    EXPECT_EQ(texel(pictures.elevation, 304, 140), white);
    EXPECT_EQ(texel(pictures.elevation, 305, 140), 0);
    EXPECT_EQ(texel(pictures.elevation, 2, 0), 0x60FFFFFF);
    EXPECT_EQ(texel(pictures.elevation, 3, 1), 0);
}

TEST(MenuPictures, TheProfileFillsItsHeightAndTheStageMustLieOnTheRoad) {
    const Axis axis = Axis::build(route_along(straight_line({0, 0, 50}, {700, 0, 10})));
    const Image profile = must(draw_menu_pictures(axis, std::array{0.0, 700.5})).elevation;
    EXPECT_EQ(texel(profile, 0, 4), red);
    EXPECT_EQ(texel(profile, 305, 126), red);
    // Refused in turn: no distances, only one, a start before the road, a finish before the start,
    // and a finish past the end. The first vector is spelled out because bare braces give the loop
    // no type to deduce.
    for (const std::vector<double>& splits : {std::vector<double>{}, {5}, {-1, 50}, {60, 50}, {0, 701.5}}) {
        EXPECT_EQ(test::error_of(draw_menu_pictures(axis, splits)), "images du menu invalide : tracé hors de l'axe");
    }
}

}  // namespace
}  // namespace marl::stage
