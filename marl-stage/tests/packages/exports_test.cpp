/*
 * Checks that `ExportFinder` gives the same answer as the asset's own `find_export`, both when an
 * export is found and when it is not.
 */
#include "marl-stage/packages/exports.hpp"

#include <gtest/gtest.h>

#include "marl-stage/packages/host.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace test;

TEST(ExportFinder, AnswersAsTheAssetDoes) {
    const auto level = must(open_game_package(host_game().index, host_game().schema, HOST_LEVEL.level));
    const ExportFinder finder(level);
    for (const std::string& path : level.export_paths) {
        // The whole path is there to be found, its last nine characters may fit several exports,
        // and the path with an `x` before it fits none. Paths shorter than nine characters would
        // make `substr` throw.
        for (const std::string& suffix : {path, path.substr(path.size() - 9), "x" + path}) {
            const auto expected = level.find_export(suffix);
            const auto found = finder.find(suffix);
            EXPECT_EQ(error_of(found), error_of(expected));
            EXPECT_EQ(found.value_or(0), expected.value_or(0));
        }
    }
}

}  // namespace
}  // namespace marl::stage
