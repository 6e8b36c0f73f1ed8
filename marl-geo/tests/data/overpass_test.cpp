/*
 * Checks the parsing of Overpass answers and the fetch that tries four servers in turn. A fetch
 * first looks in the cache; failing that it asks one server after another, waits between full
 * cycles, and gives up after four cycles or when its time budget is spent. The server that
 * answered last is where the next fetch begins. Time comes from a test clock, so waits and expiry
 * are simulated. A memory of parsed answers can sit over the cache files, bound to the bytes each
 * answer was parsed from.
 */
#include "marl-geo/data/overpass.hpp"

#include "marl-geo/tests/services.hpp"

namespace marl::geo {
namespace {

using namespace test;
using standin::Fault;
using namespace testing;

TEST(OverpassAnswer, RefusesWhatAnOverloadedServerSends) {
    // With the leading 0 this makes 4001 nodes, one more than the limit.
    std::string many_nodes = R"({"elements":[{"type":"way","id":1,"nodes":[0)";
    for (int i = 0; i < 4000; ++i) many_nodes += ",1";
    // Markup is spotted by its first character, and its error text is looked for near the start
    // only: 4096 spaces push it out of reach, leaving the general message. A remark is an error
    // just when it speaks of a time-out, whatever its capitals.
    const std::pair<std::string, Matcher<std::string>> cases[] = {
        {" \n", "réponse vide ou illisible"},
        {"[]", "réponse vide ou illisible"},
        {" <p>Error</strong>: timed out </p>", "réponse HTML/XML au lieu de JSON (timed out)"},
        {"<" + std::string(4096, ' ') + "Error</strong>: late", "réponse HTML/XML au lieu de JSON (serveur saturé ?)"},
        {R"({"elements":[],"remark":"Query TIMED OUT"})", "réponse tronquée : Query TIMED OUT"},
        {R"({"elements":[],"remark":"all is well"})", "(no error)"},
        {many_nodes + "]}]}", AllOf(StartsWith("JSON illisible : "), HasSubstr("plus de 4000 éléments"))},
        {R"({"elements":3})", HasSubstr("une liste d'au plus 500000 éléments")},
        {"{\"elements\":[]}\n x", "JSON illisible : JSON invalide ligne 2, colonne 2"},
    };
    for (const auto& [body, error] : cases) EXPECT_THAT(error_of(parse_overpass(body)), error);

    // One broken rule each: no elements, text after the end, a repeated key, an element without a
    // type, an id that is not an integer, a tag that is not text, a point without a longitude. Any
    // of them refuses the whole answer.
    for (const char* body :
         {"{}", R"({"elements":[]} x)", R"({"elements":[],"elements":[]})", R"({"elements":[{"id":1}]})",
          R"({"elements":[{"type":"way","id":1.0}]})", R"({"elements":[{"type":"way","id":1,"tags":{"a":1}}]})",
          R"({"elements":[{"type":"way","id":1,"geometry":[{"lat":1}]}]})"}) {
        EXPECT_THAT(error_of(parse_overpass(body)), StartsWith("JSON illisible : ")) << body;
    }
}

TEST(OverpassAnswer, KeepsOnlyWholeWays) {
    // Unlike malformed JSON, an unusable element is skipped. Dropped here are a node, a way of one
    // point, one with more nodes than points, one with a null point and one just past latitude 90.
    // Way 6 sits exactly on the limits 90 and -180 and stays.
    const auto ways = must(parse_overpass(R"({"elements":[
        {"type":"node","id":1,"nodes":[1,2],"geometry":[{"lat":1,"lon":2},{"lat":1,"lon":2}]},
        {"type":"way","id":2,"nodes":[1],"geometry":[{"lat":1,"lon":2}]},
        {"type":"way","id":3,"nodes":[1,2,3],"geometry":[{"lat":1,"lon":2},{"lat":1,"lon":2}]},
        {"type":"way","id":4,"nodes":[1,2],"geometry":[null,{"lat":1,"lon":2}]},
        {"type":"way","id":5,"nodes":[1,2],"geometry":[{"lat":90.000001,"lon":2},{"lat":1,"lon":2}]},
        {"type":"way","id":6,"nodes":[7,8],"geometry":[{"lat":90,"lon":-180},{"lat":1.5,"lon":2}],"tags":{"a":"b"}}]})"));
    ASSERT_EQ(ways.size(), 1u);
    EXPECT_EQ(ways[0].id, 6);
    EXPECT_THAT(ways[0].nodes, ElementsAre(7, 8));
    EXPECT_THAT(ways[0].geometry, ElementsAre(LatLon{90, -180}, LatLon{1.5, 2}));
    EXPECT_EQ(ways[0].tag("a"), "b");
}

struct Overpass : WithServices {
    GeoResult<std::vector<Element>> fetch(int64_t id) { return overpass_fetch(context, ways_by_id_query({&id, 1})); }

    /// Where the one server with a path of its own comes in a cycle.
    size_t turn_of_third_server() {
        std::ignore = request_count();
        // One failure for each of the four servers, so none answers and the starting server does
        // not move.
        service.misbehave("interpreter", Fault::Fail, 4);
        // So short a budget leaves no room for a second cycle. The setting stays on the context
        // afterwards.
        context.timeout_s = 30;
        EXPECT_FALSE(fetch(1));
        const auto requests = service.take_requests();
        EXPECT_EQ(requests.size(), 4u);
        const auto third =
            std::ranges::find(requests, "/osm/tools/overpass/api/interpreter", &standin::ServedRequest::target);
        return static_cast<size_t>(third - requests.begin());
    }
};

TEST_F(Overpass, MovesOnToTheNextServerAndCachesItsAnswer) {
    // The faults are used up in order, one per server, so the fourth request is the one answered.
    for (const Fault fault : {Fault::Fail, Fault::Cut, Fault::Rubbish}) service.misbehave("interpreter", fault, 1);
    EXPECT_EQ(must(fetch(101)).at(0).id, 101);
    EXPECT_THAT(notices, ElementsAre(EndsWith(" : HTTP 503"), StartsWith("OSM : 127.0.0.1:"),
                                     EndsWith("au lieu de JSON (The server is too busy.)"),
                                     StartsWith("OSM : 1 voie(s) (127.0.0.1:")));
    const standin::ServedRequest request = service.take_requests().at(3);
    EXPECT_EQ(request.field("data"), "[out:json][timeout:90];way(id:101);out geom;");
    EXPECT_EQ(find_header(request.headers, "User-Agent"), "brix/0.1");

    must(fetch(101));
    EXPECT_EQ(notices.back(), "OSM : 1 voie(s) (cache)");
    // A cache file that no longer parses is replaced by a new fetch, not reported as an error.
    must(write_file(cache_files().at(0), "{"));
    must(fetch(101));
    clock.time += 8 * 86'400;
    must(fetch(101));
    // One request for the damaged file and one for the answer grown too old after eight days; the
    // first repeat sent none.
    EXPECT_EQ(request_count(), 2u);
}

TEST_F(Overpass, StartsWithTheServerThatAnsweredLast) {
    const size_t before = turn_of_third_server();
    service.misbehave("interpreter", Fault::Fail, 1);
    must(fetch(101));
    // One failure and then an answer move the start on by one server, so the third server comes
    // one turn earlier, and + 3 is - 1 modulo 4.
    EXPECT_EQ(turn_of_third_server(), (before + 3) % 4);
    EXPECT_TRUE(clock.waits.empty());
}

TEST_F(Overpass, GivesUpAfterFourCycles) {
    service.answer_with("interpreter", {429});
    EXPECT_THAT(error_of(fetch(101)),
                AllOf(StartsWith("réseau : OpenStreetMap ne répond pas"), EndsWith(" : HTTP 429")));
    // Four cycles of four servers, with the three waits falling between cycles and none after the
    // last.
    EXPECT_EQ(request_count(), 16u);
    EXPECT_THAT(clock.waits, ElementsAre(10, 30, 60));
    EXPECT_EQ(notices.at(4), "OSM : tous les serveurs ont échoué, nouvel essai dans 10 s");
    EXPECT_TRUE(cache_files().empty());
}

TEST_F(Overpass, StopsWhenSlowServersHaveSpentTheBudget) {
    service.misbehave("interpreter", Fault::Fail);
    // Each failure gives a notice, and each notice costs 120.1 s. After two, 240.2 s still allow a
    // request; after three, 360.3 s do not, and the cycle ends early.
    context.notice = [this](std::string_view) { clock.time += 120.1; };
    EXPECT_THAT(error_of(fetch(101)), EndsWith(" : HTTP 503"));
    EXPECT_EQ(request_count(), 3u);
    EXPECT_TRUE(clock.waits.empty());
}

TEST_F(Overpass, LeavesAStalledServerAtTheContextsTimeOut) {
    service.misbehave("interpreter", Fault::Stall);
    context.timeout_s = 0.05;
    EXPECT_THAT(error_of(fetch(101)), EndsWith(" : délai dépassé"));
    // One notice per server: the budget shrinks with the time-out, so no second cycle starts.
    EXPECT_EQ(notices.size(), 4u);
}

TEST_F(Overpass, TakesAKeptAnswerOnlyForTheBytesItWasParsedFrom) {
    context.overpass_memory = std::make_shared<OverpassMemory>(2);
    must(fetch(101));
    const Path first = cache_files().at(0);
    EXPECT_EQ(must(fetch(101)).at(0).id, 101);
    // The fetch before this one read the file and kept its parsed answer. The notice still says
    // cache when the memory serves it.
    EXPECT_EQ(must(fetch(101)).at(0).id, 101);
    EXPECT_EQ(notices.back(), "OSM : 1 voie(s) (cache)");
    EXPECT_EQ(context.overpass_memory->size(), 1u);

    // Another answer in the same cache file is read as it now is.
    must(fetch(102));
    must(fetch(102));
    const std::vector<Path> files = cache_files();
    const auto other = std::ranges::find_if(files, [&](const Path& file) { return file != first; });
    // Puts the answer for way 102 in the file of query 101. A memory that went by the file's name
    // would still return 101.
    must(write_file(first, must(read_text_file(*other))));
    EXPECT_EQ(must(fetch(101)).at(0).id, 102);
    must(fetch(103));
    must(fetch(103));
    // Three queries were read from the cache, but the bound of two holds.
    EXPECT_EQ(context.overpass_memory->size(), 2u);
    EXPECT_EQ(request_count(), 3u);
}

TEST_F(Overpass, KeepsTheAnswersOfOtherServicesApart) {
    must(fetch(101));
    const standin::GeodataService other;
    // The same query to another service must not find the first one's file.
    context.services = other.url();
    must(fetch(101));
    EXPECT_EQ(cache_files().size(), 2u);
}

}  // namespace
}  // namespace marl::geo
