#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "brix-app/rendu/vegetation_cache.hpp"
#include "brix-app/tests/rendu/routed_app.hpp"

namespace brix::app {
namespace {

using namespace std::chrono_literals;

TEST(StagePreviews, OneStageStuckOnItsFilesHoldsUpNoOther) {
    const RoutedApp test;
    test.lay(standin::straight_route(200), "col");
    test.lay(standin::straight_route(150), "val");
    // The cache file of "col" is a pipe, so that reading it waits until the test writes to it.
    const Path stuck = test.folder / "cache" / "vegetation" / "col.bin";
    must(create_folders(stuck.parent_path()));
    ASSERT_EQ(mkfifo(stuck.c_str(), 0600), 0);

    auto col = std::async(std::launch::async, [&] {
        return test.app.vegetation_cache->current_vegetation(test.app, test.stage("col")).has_value();
    });
    std::this_thread::sleep_for(200ms);  // long enough for "col" to reach its file; sooner only lets this test pass
    auto val = std::async(std::launch::async, [&] {
        return test.app.vegetation_cache->current_vegetation(test.app, test.stage("val")).has_value();
    });
    const bool val_went_on = val.wait_for(20s) == std::future_status::ready;

    const int writer = open(stuck.c_str(), O_WRONLY);  // frees "col": an empty file, and its vegetation is placed
    ASSERT_GE(writer, 0);
    close(writer);
    EXPECT_TRUE(val_went_on) << "the preview of another stage waited";
    EXPECT_TRUE(col.get());
    EXPECT_TRUE(val.get());
}

}  // namespace
}  // namespace brix::app
