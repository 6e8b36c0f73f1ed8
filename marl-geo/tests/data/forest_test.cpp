/*
 * Checks how forest formations become a raster of classes: naming the class, drawing the polygons,
 * and fetching them page by page from the WFS service. The first two parts run on values built
 * here, the fetch against the test service with a reply or fault set beforehand. A fetch keeps
 * readable pages in cache files and checks them again on reading, so the request counts tell a
 * cached page from a new one.
 */
#include "marl-geo/data/forest.hpp"

#include "marl-geo/tests/services.hpp"
#include "standin/geodata/cover.hpp"

namespace marl::geo {
namespace {

using namespace test;
using namespace testing;
using enum ForestClass;

TEST(ForestClasses, FollowTheCodeThenTheEssence) {
    // A mixed code wins over the essence, so FO31 with Pin stays mixed. Otherwise a known essence
    // decides, whatever its capitals or accents, even without a code. FP alone is Broadleaf and
    // becomes Poplar just when the essence says so.
    const std::tuple<const char*, const char*, ForestClass> cases[] = {
        {"FO31", "Pin", MixedBroadleaf},
        {"FF32", "", MixedConifer},
        {"FF2", "Sapin", FirAndSpruce},
        {"FF2", "ÉPICÉA", FirAndSpruce},
        {"FF2", "Pin noir", Pine},
        {"FP", "Peuplier", Poplar},
        {"FF2", "MÉLÈZE", Larch},
        {"", "Conifères", Conifer},
        {"FF0", "", Treeless},
        {"FP", "", Broadleaf},
        {"FF1", "Hêtre", Broadleaf},
        {"LA4", "", Treeless},
        {"", "", Treeless},
    };
    for (const auto& [code, essence, kind] : cases)
        EXPECT_EQ(classify_formation(code, essence), kind) << code << essence;
}

TEST(ForestRasterising, LeavesHolesAndLetsLaterFormationsCover) {
    const auto box = [](double west, double south, double east, double north) {
        return std::vector<Vec2>{{west, south}, {east, south}, {east, north}, {west, north}};
    };
    // The second ring of the first formation is a hole. Larch overlaps the corner of Pine and
    // comes later, so it takes the shared cells.
    const std::vector<Formation> formations{{{box(-50, -50, 13, 9), box(3, 3, 5, 5)}, Pine},
                                            {{box(11, 7, 99, 99)}, Larch},
                                            {{box(-9, -9, -1, 99)}, Poplar}};
    // 9 × 7 samples at 2 m span 16 × 12 m, and the classes come out every 4 m: 5 columns by 4
    // rows, south first. The point (4, 4) falls in the hole, and (12, 8) lies in both boxes and
    // goes to Larch.
    const Forest forest = rasterise_formations(formations, {0, 0, 2, 9, 7});
    std::string cells;
    for (const ForestClass kind : forest.classes.cells) cells += std::to_string(static_cast<int>(kind));
    EXPECT_EQ(cells,
              "33330"
              "30330"
              "33355"
              "00055");
    // Counts are per formation, not per cell: Poplar lies wholly west of the grid, yet counts as
    // one.
    EXPECT_THAT(forest.formation_counts, ElementsAre(0, 0, 1, 1, 0, 1, 0, 0, 0, 0));
}

struct ForestFetch : WithServices {
    static constexpr GridArea small{0, 300, 2, 100, 100};
};

TEST_F(ForestFetch, ReadsEveryPage) {
    const GridArea wide{-3010, -2010, 20, 300, 200};
    const size_t stands = standin::valley::stands_in(wide.sample(0, 0), wide.last_sample()).size();
    // A page holds 1000 formations, so a second page is needed, starting at index 1000.
    ASSERT_GT(stands, 1000u);
    EXPECT_EQ(must(fetch_formations(context, frame, wide)).size(), stands);
    EXPECT_EQ(service.take_requests().back().field("STARTINDEX"), "1000");
    // No formation at all is a success holding no forest, not an error.
    EXPECT_FALSE(must(fetch_forest(context, frame, {0, 9000, 2, 100, 100})));
}

TEST_F(ForestFetch, StopsAfterTwentyPages) {
    // Every page comes back full, so no short page ever ends the reading and the limit of 20 pages
    // must.
    service.answer_with("wfs", {200, Json::object({{"features", Json::Array(1000)}}).text()});
    must(fetch_formations(context, frame, small));
    EXPECT_EQ(request_count(), 20u);
    EXPECT_THAT(notices, ElementsAre("BD Forêt : plus de 20 000 formations, la suite est ignorée"));
}

TEST_F(ForestFetch, NeitherKeepsNorTrustsAnUnreadablePage) {
    const std::pair<standin::ServedReply, Matcher<std::string>> cases[] = {
        {{500}, "BD Forêt : HTTP 500"},
        {{200, "<html>"}, "BD Forêt : réponse illisible (JSON invalide ligne 1, colonne 1)"},
        {{200, R"({"features":1})"}, "BD Forêt : pas de liste d'objets"},
    };
    for (const auto& [reply, error] : cases) {
        service.answer_with("wfs", reply, 1);
        EXPECT_THAT(error_of(fetch_forest(context, frame, small)), error);
    }
    EXPECT_TRUE(cache_files().empty());

    must(fetch_forest(context, frame, small));
    // Valid JSON without a feature list: parsing alone would accept it, so the content must be
    // checked again before the cached page is used.
    must(write_file(cache_files().at(0), "{}"));
    EXPECT_TRUE(must(fetch_forest(context, frame, small)));
    // Three refused replies, one good page, and one more to replace the damaged file.
    EXPECT_EQ(request_count(), 5u);
}

TEST_F(ForestFetch, RefusesBrokenGeometry) {
    context.cache_dir.reset();
    // In turn: a ring that is not a list, a latitude given as text, and a vertex far from the area
    // asked for.
    const std::pair<std::string, std::string> cases[] = {
        {"[1]", "BD Forêt : anneau illisible"},
        {R"([[[5.8,"44.9"]]])", "BD Forêt : sommet illisible"},
        {"[[[6.5,45]]]", "BD Forêt : sommet hors de la zone (6.5, 45)"},
    };
    for (const auto& [rings, error] : cases) {
        service.answer_with("wfs",
                            {200, R"({"features":[{"geometry":{"type":"Polygon","coordinates":)" + rings + "}}]}"}, 1);
        EXPECT_EQ(error_of(fetch_forest(context, frame, small)), error);
    }
}

}  // namespace
}  // namespace marl::geo
