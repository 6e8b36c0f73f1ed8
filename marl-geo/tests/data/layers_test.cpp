/*
 * Checks the grid laid around a path and the fetch that gathers all map layers over it. Terrain is
 * the one layer whose loss fails the whole fetch; the others are left empty and a notice says what
 * replaces them. Some depend on others: the forest is not asked for without a canopy, and the far
 * terrain is dropped without its photo. Notices follow the order of the fetches, so they show
 * which step was skipped.
 */
#include "marl-geo/data/layers.hpp"

#include "marl-base/number.hpp"
#include "marl-geo/tests/services.hpp"

namespace marl::geo {
namespace {

using namespace test;
using namespace testing;
using standin::Fault;

TEST(Grid, StartsOnAMultipleOfItsStepAndIsBounded) {
    // With a margin of 200, x runs from -100 to 500, which is 600 / 2 + 1 = 301 samples. y starts
    // at -199.5, lowered to -200, and must reach 201, which takes 202 samples.
    EXPECT_EQ(must(grid_for_area(std::vector<Vec2>{{100, 1}, {300, 0.5}}, 200, 2)),
              (GridArea{-100, -200, 2, 301, 202}));
    EXPECT_EQ(error_of(grid_for_area(std::vector<Vec2>{{0, 0}, {20'000, 20'000}}, 0, 2)),
              "terrain trop grand (10001 × 10001 mailles de 2 m)");
    EXPECT_FALSE(grid_for_area(std::vector<Vec2>{{0, 0}, {1e300, 1e300}}, 0, 2));
}

struct Layers : WithServices {
    // Photos fail in every test here.
    Layers() { service.misbehave("ORTHO", Fault::Fail); }

    GeoResult<IgnLayers> fetch() { return fetch_ign_layers(context, frame, std::vector<Vec2>{{-900, 700}}); }
};

TEST_F(Layers, OtherThanTheTerrainMayBeMissing) {
    service.misbehave("wfs", Fault::Fail);
    const IgnLayers layers = must(fetch());
    EXPECT_TRUE(layers.rasters.vegetation);
    EXPECT_FALSE(layers.rasters.forest || layers.rasters.ortho || layers.rasters.far_terrain ||
                 layers.rasters.horizon_terrain);
    // The far heights did arrive, and their sources stay recorded although the terrain itself was
    // dropped for want of a photo.
    EXPECT_TRUE(layers.far_sources.used_lidar);
    EXPECT_THAT(notices, ElementsAre("IGN : terrain 201 × 201 au pas de 2 m",
                                     StartsWith("IGN : végétation 401 × 401 au mètre, "),
                                     "BD Forêt : HTTP 503 ; feuillus par défaut",
                                     "IGN ORTHOIMAGERY.ORTHOPHOTOS : HTTP 503 ; herbe à la couleur par défaut",
                                     "IGN : relief lointain 201 × 201 au pas de 20 m",
                                     "IGN ORTHOIMAGERY.ORTHOPHOTOS : HTTP 503 ; pas de relief lointain"));
}

TEST_F(Layers, NeedTheTerrain) {
    service.misbehave("wms", Fault::Fail);
    EXPECT_THAT(error_of(fetch()), StartsWith("réseau : IGN "));
}

TEST_F(Layers, HaveNoForestWithoutABelievableCanopy) {
    service.misbehave("MNH", Fault::Fail, 4);
    EXPECT_FALSE(must(fetch()).rasters.vegetation);
    EXPECT_THAT(notices.at(1), EndsWith(" : HTTP 503 ; pas d'arbres réels"));

    // Request 0 is the terrain and request 1 the canopy. Its size is reused so that the false
    // canopy has the length the fetch expects.
    const standin::ServedRequest canopy = service.take_requests().at(1);
    const std::vector<float> towering(*parse_u32(canopy.field("WIDTH")) * *parse_u32(canopy.field("HEIGHT")), 75.0f);
    service.answer_with("MNH", {200, std::string(as_text(raw_bytes(towering)))});
    EXPECT_FALSE(must(fetch()).rasters.vegetation);
    EXPECT_THAT(notices, Contains("IGN : hauteur de végétation absente ici (pas d'arbres réels)"));
    // Covers the notices of both fetches, as they were not cleared in between.
    EXPECT_THAT(notices, Each(Not(HasSubstr("BD Forêt"))));
}

}  // namespace
}  // namespace marl::geo
