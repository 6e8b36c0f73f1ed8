/*
 * Runs run_pipeline on six workers to check that products are consumed in index order within a
 * bounded window, and that a returned error or an exception ends the run.
 */
#include "marl-base/pipeline.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/must.hpp"

namespace marl {
namespace {

struct Pipeline : testing::Test {
    void SetUp() override { set_worker_count(6); }
    void TearDown() override { set_worker_count(0); }
};

TEST_F(Pipeline, ConsumesInOrderAndWithinItsWindowUntilAFailure) {
    constexpr size_t window = 4;
    constexpr size_t failing = 300;
    std::atomic<size_t> consumed = 0;
    const auto produce = [&](size_t i) {
        // Before anything is consumed, only indices 0 to 3 may be produced.
        EXPECT_LT(i, consumed + window);
        if (i % 7 == 0) std::this_thread::yield();
        return std::vector<size_t>{i};
    };
    const auto consume = [&](size_t i, std::vector<size_t> product) -> Result<> {
        EXPECT_EQ(i, consumed++);
        EXPECT_EQ(product, std::vector{i});
        if (i >= failing) return invalid("rang", "{}", i);
        return {};
    };
    EXPECT_EQ(test::error_of(run_pipeline(1000, window, produce, consume)), "rang invalide : 300");
    // Item 300 is counted before it fails, hence 301, and no call follows it.
    EXPECT_EQ(consumed, failing + 1);
}

TEST_F(Pipeline, AnExceptionReleasesTheWaitingThreads) {
    const auto produce = [](size_t i) { return i == 20 ? throw std::bad_alloc() : i; };
    // Were threads left waiting on the window, this call would not return.
    EXPECT_THROW(std::ignore = run_pipeline(100, 2, produce, [](size_t, size_t) { return Result<>(); }),
                 std::bad_alloc);
}

}  // namespace
}  // namespace marl
