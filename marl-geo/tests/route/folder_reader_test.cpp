/*
 * Checks how a route folder is read back: the index route.json first, then the rasters it names.
 * The cases cover the size cap, a file that grows during the read, an index that is missing or no
 * regular file, and a switch between routes that was cut short. Error texts are compared as well
 * as error kinds, so rewording a message means changing it here too.
 */
#include "marl-geo/route/folder_reader.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "marl-base/file.hpp"
#include "marl-base/file_set.hpp"
#include "marl-geo/route/folder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::geo {
namespace {

using namespace test;
using testing::HasSubstr;

TEST(RouteFolderReader, TakesRouteJsonUpToItsCapAndRefusesOneByteMore) {
    const TempFolder folder;
    std::string text = "{}";
    // JSON allows spaces after the document, so the padding brings the file exactly to the cap and
    // leaves its content valid.
    text.resize(max_route_json_bytes, ' ');
    folder.write("route.json", text);
    EXPECT_TRUE(must(read_route_json(folder.path())).root.is_object());

    folder.write("route.json", text + " ");
    const auto refused = read_route_json(folder.path());
    // Stops the test here if the read succeeds, since the lines below use the error.
    ASSERT_FALSE(refused);
    ASSERT_NE(refused.error().as<IoError>(), nullptr);
    EXPECT_EQ(refused.error().as<IoError>()->code, std::errc::file_too_large);
    EXPECT_THAT(error_of(refused), HasSubstr(format("route.json : {} octets, {} au plus", max_route_json_bytes + 1,
                                                    max_route_json_bytes)));
}

TEST(RouteFolderReader, RefusesARouteJsonThatGrowsWhileItIsRead) {
    const TempFolder folder;
    std::string text = "{}";
    // At 4 MiB a read lasts long enough for the writer to append in the middle of it.
    text.resize(4 << 20, ' ');
    const Path path = folder.write("route.json", text);

    // Spaces keep the document valid JSON as it grows, so only the growth can refuse it.
    std::atomic<bool> done = false;
    // The loop ends only through the flag, and the thread is joined when it goes out of scope. So
    // nothing before the flag is set may leave the test early, or the join would wait for ever.
    // The thread is declared after the flag and the path it uses, so it ends before they go.
    std::jthread writer([&] {
        File file = must(File::append(path));
        const std::string spaces(64, ' ');
        while (!done) must(file.write(as_bytes(spaces)));
    });
    size_t grown = 0;
    // Whether an append falls within a read is a matter of timing, so reads that succeed are
    // simply tried again, up to 200 times, until one is refused.
    for (int attempt = 0; attempt < 200 && grown == 0; ++attempt) {
        const auto read = read_route_json(folder.path());
        if (!read) {
            EXPECT_THAT(error_of(read), HasSubstr("route.json : a grossi pendant la lecture"));
            ++grown;
        }
    }
    done = true;
    EXPECT_EQ(grown, 1u);
}

TEST(RouteFolderReader, RefusesWhatIsNoRegularFile) {
    const TempFolder folder;
    must(create_folders(folder / "route.json"));
    EXPECT_EQ(error_of(read_route_json(folder.path())), "route.json : pas un fichier ordinaire");
}

TEST(RouteFolderReader, SaysWhyThereIsNoRoute) {
    const TempFolder folder;
    const auto missing = read_route_json(folder.path());
    ASSERT_FALSE(missing);
    ASSERT_NE(missing.error().as<IoError>(), nullptr);
    EXPECT_TRUE(missing.error().as<IoError>()->not_found());
    // Only the start is compared, because the rest of the message comes from the system and
    // differs between platforms.
    EXPECT_THAT(error_of(missing),
                testing::StartsWith(format("lecture impossible : {} : ", path_text(folder / "route.json"))));

    // A journal that no switch wrote is not acted on: the reader names it once, it goes, and the route stands.
    folder.write("route.json", "{}");
    folder.write(path_text(set_journal_path({}, route_file_set())), "{}");
    EXPECT_THAT(error_of(read_route_json(folder.path())), testing::StartsWith("bascule invalide : "));
    EXPECT_TRUE(read_route_json(folder.path()));

    // While another holds the folder, a switch cut short stays for it to end, and the route is none meanwhile.
    folder.write(path_text(set_journal_path({}, route_file_set())), "{}");
    // Held until the test ends, as the read through the link further down needs the folder to be
    // still locked.
    const auto lock = must(lock_folder(folder.path(), folder_lock_name));
    EXPECT_EQ(error_of(read_route_json(folder.path())),
              format("{} : un autre brix écrit dans {} et la finira : attends qu'il finisse", interrupted_route_text,
                     path_text(folder.path())));
    // So too through a link to the folder, whose lock is the folder's own.
    const TempFolder elsewhere;
    // Creating a link can be refused, for instance for lack of rights on Windows. The error code
    // keeps that from throwing, and the rest is then skipped; the checks above have run by that
    // time.
    std::error_code linked;
    std::filesystem::create_directory_symlink(folder.path(), elsewhere / "link", linked);
    if (linked) GTEST_SKIP() << "no links here";
    EXPECT_EQ(error_of(read_route_json(elsewhere / "link")),
              format("{} : un autre brix écrit dans {} et la finira : attends qu'il finisse", interrupted_route_text,
                     path_text(elsewhere / "link")));
}

TEST(RouteFolderReader, NamesAMissingRasterAsAnAbsentFile) {
    const TempFolder folder;
    folder.write("route.json", R"({"terrain": {"file": "terrain.f32", "x0": 0, "y0": 0, "step": 2, "nx": 2, "ny": 2},
                                   "forest": null})");
    const RouteJson route = must(read_route_json(folder.path()));
    // A raster set to null and one whose key is absent both read as no raster, which is not an
    // error.
    EXPECT_EQ(must(open_route_raster(route, "forest", 1)), std::nullopt);
    EXPECT_EQ(must(read_route_raster<uint8_t>(route, "ortho", 3)), std::nullopt);

    // A raster that the index does name must exist: the missing file is an error, not an empty
    // result.
    const auto missing = read_route_raster<float>(route, "terrain");
    ASSERT_FALSE(missing);
    ASSERT_NE(missing.error().as<IoError>(), nullptr);
    EXPECT_TRUE(missing.error().as<IoError>()->not_found());
    EXPECT_THAT(error_of(missing),
                testing::StartsWith(format("lecture impossible : {} : ", path_text(folder / "terrain.f32"))));

    // A grid of 2 by 2 floats takes 2 * 2 * 4 = 16 bytes, and zero bytes read as 0.0f.
    folder.write("terrain.f32", std::string(16, '\0'));
    const FloatGrid terrain = *must(read_route_raster<float>(route, "terrain"));
    EXPECT_EQ(terrain.cells, std::vector<float>(4, 0.0f));
    EXPECT_EQ(terrain.step, 2);
}

}  // namespace
}  // namespace marl::geo
