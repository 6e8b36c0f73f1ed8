/*
 * Checks the cache on disk and the map fetch built on it. The `Cache` tests call `cache_put` and
 * `cache_get` directly, moving a settable clock to age entries, and look at the files left behind.
 * The `MapFetch` tests make the local service misbehave, then compare the requests it received and
 * the waits the clock recorded. In these, `request_count` gives the requests since its previous
 * call, so the order of the checks matters.
 */
#include "marl-geo/data/cache.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include "marl-base/platform/system.hpp"
#include "marl-geo/data/fetch.hpp"
#include "marl-geo/tests/services.hpp"

namespace marl::geo {
namespace {

using namespace test;
using standin::Fault;
using testing::ElementsAre;

using Cache = WithServices;

// The hashes are written out in full because entries already on disk are found by these names:
// another hash would no longer reach them.
TEST_F(Cache, NamesAnEntryByTheHashOfItsKey) {
    EXPECT_EQ(cache_name("ignbil", "", "bil"), "ignbil_cbf29ce484222325.bil");
    EXPECT_EQ(cache_name("osm", "a", "json"), "osm_af63dc4c8601ec8c.json");
}

TEST_F(Cache, MissesWhatIsTooOldOrTooLarge) {
    cache_put(context, "entry", as_bytes("1234"));
    const double written = must(file_info(cache / "entry")).modified_seconds();
    // Both limits are inclusive: an entry exactly seven days old and exactly four bytes long is
    // still served, while a hundredth of a second more, or a limit of three bytes, is a miss.
    clock.time = written + 7 * 86'400;
    EXPECT_EQ(cache_get(context, "entry", 7, 4), to_bytes(as_bytes("1234")));
    EXPECT_FALSE(cache_get(context, "entry", 7, 3));
    clock.time += 0.01;
    EXPECT_FALSE(cache_get(context, "entry", 7, 4));
    // A clock set back to before the entry was written does not make it stale.
    clock.time = written - 1e6;
    EXPECT_TRUE(cache_get(context, "entry", 7, 4));
    // The misses above left the file in place.
    EXPECT_EQ(cache_files().size(), 1u);
}

TEST_F(Cache, MissesWhateverElseStandsAtAnEntrysNameAndPutsItsAnswerThere) {
    const Path victim = cache / "ailleurs/secret.bin";
    must(create_folders(victim.parent_path()));
    must(replace_file(victim, "secret"));
    for (const Standing standing : standings) {
        if (!stand(standing, cache / "entry", victim)) continue;
        EXPECT_FALSE(cache_get(context, "entry", 7, 100)) << standing_name(standing);
        // A folder has to be removed before an entry can be put at its name; the other standings
        // are left for `cache_put` to replace.
        if (standing == Standing::Folder) must(remove_tree(cache / "entry"));
        cache_put(context, "entry", as_bytes("1234"));
        EXPECT_EQ(cache_get(context, "entry", 7, 100), to_bytes(as_bytes("1234"))) << standing_name(standing);
        must(remove_file(cache / "entry"));
    }
    // Neither the writes nor the removals at the entry's name may have reached the victim.
    EXPECT_EQ(must(read_text_file(victim)), "secret");
}

TEST_F(Cache, WritersOnSeveralThreadsLeaveOneWholeEntry) {
    constexpr size_t writers = 4;
    // Each writer repeats its own letter at its own length, from 65,536 bytes of `a` to 262,144 of
    // `d`. The first byte thus tells which payload to expect, and a mixed or shortened entry
    // cannot equal it.
    const auto payload = [](size_t writer) { return std::string((writer + 1) << 16, static_cast<char>('a' + writer)); };
    std::atomic<size_t> running = writers;
    size_t torn = 0;
    {
        std::vector<std::jthread> threads;
        for (size_t writer = 0; writer < writers; ++writer) {
            threads.emplace_back([&, writer] {
                for (int i = 0; i < 100; ++i) cache_put(context, "entry", as_bytes(payload(writer)));
                --running;
            });
        }
        while (running > 0) {
            const auto entry = cache_get(context, "entry", 1, 1 << 20);
            if (!entry) continue;
            // An empty entry has no first byte to read, so it is given an impossible writer and
            // counted as torn.
            const size_t writer = entry->empty() ? writers : static_cast<size_t>(as_text(*entry)[0] - 'a');
            if (writer >= writers || as_text(*entry) != payload(writer)) ++torn;
        }
    }
    EXPECT_EQ(torn, 0u) << "a reader saw a part of an entry";
    EXPECT_EQ(cache_files().size(), 1u) << "no temporary file is left";
}

TEST_F(Cache, LivesUnderTheFirstVariableThatIsNotEmpty) {
    const std::string_view names[] = {"XDG_CACHE_HOME", "HOME", "LOCALAPPDATA"};
    std::vector<std::optional<std::string>> saved;
    for (const std::string_view name : names) {
        saved.push_back(environment(name));
        // Each variable holds its own name, so the folder shows which one was chosen. They are
        // then emptied one by one, in order of precedence, until no folder is left.
        set_environment(name, name);
    }
    std::vector<std::optional<Path>> folders{make_geo_context().cache_dir};
    for (const std::string_view name : names) {
        set_environment(name, "");
        folders.push_back(make_geo_context().cache_dir);
    }
    for (size_t i = 0; i < saved.size(); ++i) set_environment(names[i], saved[i]);
    EXPECT_THAT(folders, ElementsAre(to_path("XDG_CACHE_HOME/brix"), to_path("HOME/.cache/brix"),
                                     to_path("LOCALAPPDATA/brix"), std::nullopt));
}

struct MapFetch : WithServices {
    TextResult<> fetch(double time_limit_s = 60) {
        // The grid has 8 × 8 samples of 32 bits, which makes 256 bytes: the size limit of the
        // block and the exact length the check accepts.
        const MapBlock block{"ELEVATION.ELEVATIONGRIDCOVERAGE.HIGHRES",
                             {44.9, 5.8, 44.91, 5.81},
                             8,
                             8,
                             "image/x-bil;bits=32",
                             "ignbil",
                             "bil",
                             256,
                             time_limit_s};
        return fetch_map_block(context, block, [](ByteView body) -> TextResult<> {
            if (body.size() != 256) return refuse("illisible");
            return {};
        });
    }
};

TEST_F(MapFetch, RetriesWithGrowingWaitsAndCachesOnlyASoundAnswer) {
    // Three faults, one request each, so the fourth request succeeds after three waits.
    for (const Fault fault : {Fault::Fail, Fault::Cut, Fault::Rubbish}) service.misbehave("wms", fault, 1);
    must(fetch());
    EXPECT_THAT(clock.waits, ElementsAre(1.5, 4, 8));
    EXPECT_EQ(request_count(), 4u);
    must(fetch());
    EXPECT_EQ(request_count(), 0u);

    // The check also applies to what the cache returns: seven damaged bytes cost one new request,
    // whose answer replaces them.
    must(write_file(cache_files().at(0), "damaged"));
    must(fetch());
    EXPECT_EQ(request_count(), 1u);
    EXPECT_EQ(must(file_info(cache_files().at(0))).size, 256u);
}

TEST_F(MapFetch, GivesUpWithTheLastFailure) {
    // Each reply is served four times, once for every attempt. The third is one byte over the
    // limit; the last is within it but refused by the check.
    const std::pair<standin::ServedReply, std::string> cases[] = {
        {{404}, "HTTP 404"},
        {{204}, "HTTP 204"},
        {{200, std::string(257, 'x')}, "réponse de plus de 256 octets"},
        {{200, "x"}, "illisible"},
    };
    for (const auto& [reply, text] : cases) {
        service.answer_with("wms", reply, 4);
        EXPECT_EQ(error_of(fetch()), "IGN ELEVATION.ELEVATIONGRIDCOVERAGE.HIGHRES : " + text);
        EXPECT_EQ(request_count(), 4u);
    }
    EXPECT_TRUE(cache_files().empty());
}

// A stalled service would use up the whole time limit at each attempt, so the first time-out is
// final and no wait is recorded.
TEST_F(MapFetch, DoesNotRetryAfterATimeOut) {
    service.misbehave("wms", Fault::Stall);
    EXPECT_THAT(error_of(fetch(0.2)), testing::EndsWith(" : délai dépassé"));
    EXPECT_TRUE(clock.waits.empty());
}

TEST_F(MapFetch, WorksWithoutAUsableCache) {
    // The cache folder would lie beneath a regular file, so it cannot be created. Here and with no
    // folder at all, the fetch still succeeds, at one request each.
    context.cache_dir = cache.write("file", "") / "brix";
    must(fetch());
    context.cache_dir.reset();
    must(fetch());
    EXPECT_EQ(request_count(), 2u);
}

}  // namespace
}  // namespace marl::geo
