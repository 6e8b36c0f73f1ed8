/*
 * Checks how the tags of an OSM way become a road's width, surface, structure and name, and how a
 * path over roads becomes a list of way ids. Each tag is tried in order of preference, and an
 * unusable value falls through to the next source.
 */
#include "marl-geo/data/osm.hpp"

#include <gmock/gmock.h>

namespace marl::geo {
namespace {

using Tags = decltype(Element::tags);

OsmRoad road(Tags tags) { return osm_road({.tags = std::move(tags)}); }

TEST(OsmRoad, TakesItsWidthFromTheTagThenTheLanesThenTheClass) {
    // Widths of 2,5 and 30 are passed over for the lanes, while 3 and 29.9 are used but brought to
    // 4 and 14. Nine lanes are not believed either, so the class decides.
    const std::pair<Tags, double> cases[] = {
        {{}, 6},
        {{{"highway", "primary_link"}}, 7.5},
        {{{"width", " 5,5 m"}, {"lanes", "4"}}, 5.5},
        {{{"width", "3"}}, 4},
        {{{"width", "29.9"}}, 14},
        {{{"width", "7.2.3"}}, 7.2},
        {{{"width", "7."}}, 7},
        {{{"width", "2,5"}, {"lanes", "2;3"}}, 6.5},
        {{{"width", "30"}, {"lanes", "1.9"}}, 4},
        {{{"width", "-5"}, {"lanes", "9"}, {"highway", "service"}}, 4.5},
    };
    for (const auto& [tags, width] : cases) EXPECT_EQ(road(tags).width, width) << testing::PrintToString(tags);
}

TEST(OsmRoad, KeepsOnlyAPlainSurfaceWord) {
    // The first of several values is trimmed and put in lower case. A space or an accent rejects
    // it, and the class then decides.
    const std::pair<Tags, std::string> cases[] = {
        {{{"highway", "track"}}, "gravel"},        {{{"highway", "track_link"}}, "asphalt"},
        {{{"surface", " Sett ;asphalt"}}, "sett"}, {{{"surface", "concrete:plates"}}, "concrete:plates"},
        {{{"surface", "two words"}}, "asphalt"},   {{{"surface", "pavé"}, {"highway", "track"}}, "gravel"},
    };
    for (const auto& [tags, surface] : cases) EXPECT_EQ(road(tags).surface, surface);
}

TEST(OsmRoad, ReadsStructureAndName) {
    // Being covered outranks the bridge.
    EXPECT_EQ(road({{"tunnel", "no"}, {"covered", "yes"}, {"bridge", "yes"}}).structure, Structure::Tunnel);
    EXPECT_EQ(road({{"bridge", "viaduct"}}).structure, Structure::Bridge);
    EXPECT_EQ(road({{"bridge", "no"}}).structure, std::nullopt);
    EXPECT_EQ(road({{"ref", "D 1"}}).name, "D 1");
    // Cut at 120 characters, not bytes: the accented letter takes two bytes in UTF-8, yet 119
    // letters still follow it.
    EXPECT_EQ(road({{"ref", "D 1"}, {"name", "é" + std::string(130, 'a')}}).name, "é" + std::string(119, 'a'));
}

TEST(OsmRoad, ListsAWayAgainWhenThePathComesBackToIt) {
    const std::vector<OsmRoad> roads{{.id = 7}, {.id = 9}};
    // Consecutive repeats of a road merge, later returns do not.
    EXPECT_THAT(osm_way_ids(std::vector<size_t>{0, 0, 1, 0}, roads), testing::ElementsAre(7, 9, 7));
}

}  // namespace
}  // namespace marl::geo
