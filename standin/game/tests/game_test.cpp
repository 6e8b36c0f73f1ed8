/*
 * Writes the whole described game to disk and reads it back through the asset library. The tests
 * check that exports and tables survive a round trip, that imports resolve, and that the output
 * does not depend on the folder it goes to.
 */
#include "standin/game/game.hpp"

#include <gmock/gmock.h>

#include "marl-uasset/asset/asset.hpp"
#include "marl-uasset/asset/roundtrip.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace standin {
namespace {

using test::must;
using testing::IsEmpty;

class WholeGame : public testing::Test {
protected:
    // The statics are set on first use, so the tests of one run share a single written game. The
    // folder is declared first because it must outlive the game written into it.
    static const InstalledGame& installed() {
        static const test::TempFolder folder;
        static const InstalledGame written = must(write_game(describe_game(), folder.path()));
        return written;
    }

    // Loaded anew for each test, unlike the files beneath.
    const uasset::GameIndex game = must(uasset::GameIndex::load(installed().paks));
    uasset::Schema schema = must(uasset::read_schema_file(installed().usmap));
};

TEST_F(WholeGame, EveryExportAndTableIsWrittenBackAsItIs) {
    const auto exports = uasset::roundtrip_exports(game, schema, "");
    EXPECT_THAT(exports.differences, IsEmpty());
    EXPECT_EQ(exports.unreadable_exports, 0);
    EXPECT_GT(exports.packages, game.packages.size()) << "a patch ships a package again";

    const auto tables = uasset::roundtrip_tables(game, schema, "");
    EXPECT_THAT(tables.differences, IsEmpty());
    EXPECT_THAT(tables.unreadable, IsEmpty());
}

TEST_F(WholeGame, EveryImportResolves) {
    for (const auto& [id, location] : game.packages) {
        const auto package = must(uasset::parse_zen_package(must(game.read_package(id))));
        // A question mark in a path is taken as the sign of an import that was not found.
        for (const std::string& path : resolve_import_paths(game, package)) {
            EXPECT_FALSE(path.contains('?')) << package.name << " imports " << path;
        }
    }
}

// The two games lie in different temporary folders, so a location that leaked into a file would
// show up as a difference.
TEST_F(WholeGame, HasTheSameBytesWhereverItIsWritten) {
    const test::TempFolder other;
    const InstalledGame again = must(write_game(describe_game(), other.path()));
    EXPECT_TRUE(must(read_file(again.usmap)) == must(read_file(installed().usmap)));
    for (const Path& file : must(list_folder(installed().paks))) {
        EXPECT_TRUE(must(read_file(file)) == must(read_file(again.paks / file.filename()))) << path_text(file);
    }
}

}  // namespace
}  // namespace standin
