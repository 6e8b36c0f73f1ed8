#include "tests/support/sweep.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include "marl-base/platform/system.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

/// Runs `body` as the part `step` ("count/2", "1/2", "total/2"...) of a sweep whose list lies in `folder`.
template <class Body>
auto as_part(const TempFolder& folder, const std::string& step, Body body) {
    set_environment("MARL_SWEEP", step);
    set_environment("MARL_SWEEP_LIST", path_text(folder / "sweeps/case.points"));
    auto result = body();
    set_environment("MARL_SWEEP", std::nullopt);
    set_environment("MARL_SWEEP_LIST", std::nullopt);
    return result;
}

const std::vector<std::string> five = {"a 1", "a 2", "b 1", "b 2", "b 3"};

TEST(Sweep, RunWholeKillsAtEveryPointAndGivesItsTallies) {
    EXPECT_EQ(sweep_points([] { return five; }), five);
    EXPECT_EQ(sweep_totals(5, {{"kills", 4}}), Tallies({{"kills", 4}}));
}

TEST(Sweep, InShardsKillsAtEachPointOnceAndAddsUpWhatTheShardsSaw) {
    const TempFolder folder;
    size_t counts = 0;
    const auto count = [&] {
        ++counts;
        return five;
    };
    EXPECT_EQ(as_part(folder, "count/2", [&] { return sweep_points(count); }), std::vector<std::string>());
    EXPECT_EQ(as_part(folder, "count/2", [&] { return sweep_totals(0); }), std::nullopt);
    const std::vector<std::string> first = as_part(folder, "0/2", [&] { return sweep_points(count); });
    EXPECT_EQ(first, std::vector<std::string>({"a 1", "b 1", "b 3"}));
    EXPECT_EQ(as_part(folder, "0/2", [&] { return sweep_totals(3, {{"kills", 3}, {"sets left", 1}}); }), std::nullopt);
    const std::vector<std::string> second = as_part(folder, "1/2", [&] { return sweep_points(count); });
    EXPECT_EQ(second, std::vector<std::string>({"a 2", "b 2"}));
    EXPECT_EQ(as_part(folder, "1/2", [&] { return sweep_totals(2, {{"kills", 1}, {"sets left", 2}}); }), std::nullopt);
    EXPECT_EQ(counts, 1U) << "the points are counted once, for every shard";

    EXPECT_EQ(as_part(folder, "total/2", [&] { return sweep_points(count); }), std::vector<std::string>());
    EXPECT_EQ(as_part(folder, "total/2", [&] { return sweep_totals(0); }), Tallies({{"kills", 4}, {"sets left", 3}}));
}

/// The set-up runs once a sweep, in the counting step, into a folder that every shard then reads; a whole run sets up
/// in a folder of its own, and the last step sets up nothing and removes the counting step's folder.
TEST(Sweep, SetsUpOnceForEveryShardAndTheLastStepRemovesIt) {
    const TempFolder folder;
    size_t set_ups = 0;
    const auto set_up = [&](const Path& at) {
        ++set_ups;
        must(write_file(at / "earlier", "kept"));
    };
    const Path own = folder / "own";
    EXPECT_EQ(sweep_set_up(own, set_up), own);
    EXPECT_EQ(must(read_text_file(own / "earlier")), "kept");

    const auto counted = as_part(folder, "count/2", [&] { return sweep_set_up(own, set_up); });
    ASSERT_TRUE(counted);
    EXPECT_NE(*counted, own);
    EXPECT_EQ(counted->parent_path(), folder / "sweeps");
    for (const char* shard : {"0/2", "1/2"}) {
        EXPECT_EQ(as_part(folder, shard, [&] { return sweep_set_up(own, set_up); }), counted) << shard;
    }
    EXPECT_EQ(set_ups, 2U) << "once in the whole run, once for the shards";
    EXPECT_EQ(must(read_text_file(*counted / "earlier")), "kept");
    EXPECT_EQ(as_part(folder, "total/2", [&] { return sweep_set_up(own, set_up); }), std::nullopt);
    EXPECT_EQ(set_ups, 2U);
    EXPECT_FALSE(is_folder(*counted));
}

/// A shard fails, rather than pass with no points, where the counting step left no set-up or only part of one.
TEST(Sweep, AShardFailsWithoutAWholeSetUp) {
    const TempFolder folder;
    const auto part = [&](const std::string& step, const std::function<void(const Path&)>& set_up) {
        return as_part(folder, step, [&] { return sweep_set_up(folder / "own", set_up); });
    };
    const auto shard = [&] { std::ignore = part("0/2", [](const Path&) {}); };
    EXPECT_THROW(shard(), std::runtime_error) << "none";
    const auto cut_short = [](const Path& at) {
        must(write_file(at / "earlier", "kept"));
        throw std::runtime_error("cut short");
    };
    EXPECT_THROW(std::ignore = part("count/2", cut_short), std::runtime_error);
    EXPECT_THROW(shard(), std::runtime_error) << "one cut short";
    set_environment("MARL_SWEEP", std::nullopt);
    set_environment("MARL_SWEEP_LIST", std::nullopt);
}

/// The messages of the failures that `body` records, one a line.
template <class Body>
std::string failures_of(Body body) {
    testing::TestPartResultArray failures;
    {
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        body();
    }
    std::string messages;
    for (int index = 0; index < failures.size(); ++index)
        messages += failures.GetTestPartResult(index).message() + std::string("\n");
    return messages;
}

/// A point that a shard never reaches fails the shard, and the last step, which also fails for a shard that left
/// nothing behind.
TEST(Sweep, FailsWhereAPointGivenIsNotReached) {
    using testing::HasSubstr;
    const TempFolder folder;
    const auto count = [] { return five; };
    const auto part = [&](const std::string& step, size_t reached) {
        return failures_of([&] {
            as_part(folder, step, [&] {
                std::ignore = sweep_points(count);
                return sweep_totals(reached);
            });
        });
    };
    EXPECT_THAT(failures_of([&] {
                    std::ignore = sweep_points(count);
                    std::ignore = sweep_totals(4);
                }),
                HasSubstr("reached fewer points than it was given"));
    EXPECT_EQ(part("count/2", 0), "");
    EXPECT_THAT(part("0/2", 2), HasSubstr("reached fewer points than it was given"));
    EXPECT_THAT(part("total/2", 0), HasSubstr("shard 1 of 2 left no tallies"));
    EXPECT_EQ(part("1/2", 2), "");
    EXPECT_THAT(part("total/2", 0), HasSubstr("the shards reached fewer points than were counted"));
    EXPECT_EQ(part("0/2", 3), "");
    EXPECT_EQ(part("total/2", 0), "");
}

/// Run again after a shard failed, as a run of the failed tests alone is, with its count step and its last step: what
/// the shards that passed saw of the same points stands, and the shard that failed is counted as it went this time. A
/// new run of the whole sweep starts from nothing.
TEST(Sweep, RunAgainAfterAShardFailedKeepsWhatTheOthersSaw) {
    const TempFolder folder;
    const auto part = [&](const std::string& step, size_t reached) {
        return failures_of([&] {
            as_part(folder, step, [&] {
                std::ignore = sweep_points([] { return five; });
                return sweep_totals(reached);
            });
        });
    };
    EXPECT_EQ(part("count/2", 0), "");
    EXPECT_EQ(part("0/2", 3), "");
    EXPECT_NE(part("1/2", 1), "");
    EXPECT_NE(part("total/2", 0), "");

    set_environment("MARL_SWEEP_AGAIN", "1");
    EXPECT_EQ(part("count/2", 0), "");
    EXPECT_EQ(part("1/2", 2), "");
    EXPECT_EQ(part("total/2", 0), "");
    set_environment("MARL_SWEEP_AGAIN", std::nullopt);

    EXPECT_EQ(part("count/2", 0), "");
    EXPECT_EQ(part("1/2", 2), "");
    EXPECT_NE(part("total/2", 0), "") << "a new run takes nothing of the earlier one";
}

}  // namespace
}  // namespace marl::test
