#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "brix-app/rendu/vegetation_cache.hpp"
#include "brix-app/tests/rendu/routed_app.hpp"

namespace brix::app {
namespace {

using namespace std::chrono_literals;

/// A pipe at a stage's cache file is no cache: neither that stage's preview nor another's waits for a writer of it,
/// and the placed vegetation takes the pipe's place as the cache.
TEST(StagePreviews, AStageWhoseCacheFileIsAPipeHoldsUpNoneOfThem) {
    const RoutedApp test;
    test.lay(standin::straight_route(200), "col");
    test.lay(standin::straight_route(150), "val");
    const Path pipe = test.folder / "cache" / "vegetation" / "col.bin";
    must(create_folders(pipe.parent_path()));
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    auto col = std::async(std::launch::async, [&] { return test.read_vegetation(test.stage("col")).has_value(); });
    auto val = std::async(std::launch::async, [&] { return test.read_vegetation(test.stage("val")).has_value(); });
    const bool answered =
        col.wait_for(120s) == std::future_status::ready && val.wait_for(120s) == std::future_status::ready;
    if (!answered) ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));  // lets a reader of the pipe go on
    ASSERT_TRUE(answered) << "a preview waited for a writer of the pipe";
    EXPECT_TRUE(col.get());
    EXPECT_TRUE(val.get());
    struct stat standing {};
    ASSERT_EQ(::lstat(pipe.c_str(), &standing), 0);
    EXPECT_TRUE(S_ISREG(standing.st_mode));
}

}  // namespace
}  // namespace brix::app
