/*
 * Tests how the application's folder writes its state files, sweeps their temporary files and
 * words its errors. The before_change hook runs ahead of each change to the disk, which lets a
 * test fail a chosen step or act in the middle of a write. Each test has a temporary folder and a
 * fake clock of its own.
 */
#include "brix-update/app_folder.hpp"

#include <gmock/gmock.h>

#include "marl-base/platform/system.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"
#include "tests/support/temporaries.hpp"

namespace brix::update {
namespace {

using namespace marl::test;

TEST(AppFolder, TakesAwayTheTemporaryFilesOfItsStatesThatNoWriterHolds) {
    const TempFolder root;
    FakeClock clock;
    AppFolder folder{root.path(), &clock};
    // A write cut short after its temporary file, as a kill leaves it.
    int changes = 0;
    // The first change passes and the later ones fail, so the temporary file is made but neither
    // moved into place nor deleted.
    folder.before_change = [&]() -> IoResult<> {
        if (++changes > 1) return std::unexpected(io_error(std::errc::interrupted));
        return {};
    };
    must(create_folders(folder.maj()));
    EXPECT_FALSE(folder.write_file_atomic(folder.trial_file(), "{}"));
    EXPECT_EQ(names_in(folder.maj()), std::vector<std::string>{format("essai.tmp{}", own_process_id())});
    folder.before_change = [] { return IoResult<>(); };

    // Only a state's own stem followed by ".tmp" and a number is taken. The strangers each miss
    // that by one point: no number, letters for digits, a further suffix, another stem or another
    // case. A file held by a writer, a link and a folder stay too.
    const LaidTemporaries laid(
        folder.maj(), {.killed = {"installe.tmp4242", "installe-avant.tmp4242", "pret.tmp1", "bascule.tmp77",
                                  "echec.tmp9", "derniere.tmp4294967295"},
                       .live = "essai.tmp999",
                       .strangers = {"essai.tmp", "essai.tmpx", "essai.tmp12.old", "essai.json.tmp4", "canal.tmp4242",
                                     "app.tmp4242", "autre.tmp4242", "ESSAI.tmp4"},
                       .link = "echec.tmp5",
                       .folder = "derniere.tmp6"});
    // A document written meanwhile keeps its own temporary file until it has moved it.
    bool swept_while_writing = false;
    // Sweeps at the one moment that matters, when the temporary file exists and its rename is
    // still to come. The flag is set before the sweep, so a change made by the sweep cannot start
    // another.
    folder.before_change = [&]() -> IoResult<> {
        if (!swept_while_writing &&
            is_file(Path(folder.success_file()).replace_extension(format("tmp{}", own_process_id())))) {
            swept_while_writing = true;
            folder.sweep_state_temporaries();
        }
        return {};
    };
    must(folder.write_file_atomic(folder.success_file(), "{}"));
    // Without this the test would also pass if the hook had never met the temporary file.
    EXPECT_TRUE(swept_while_writing);

    std::vector<std::string> kept = laid.kept();
    // Inserted at its sorted place, because the names are compared as an ordered list.
    kept.insert(std::ranges::lower_bound(kept, "derniere.json"), "derniere.json");
    EXPECT_EQ(names_in(folder.maj()), kept);
    EXPECT_TRUE(laid.link_target_whole());
}

TEST(AppFolder, TakesAwayNothingThroughALinkAtItsStatesFolder) {
    if (!links_are_links) GTEST_SKIP() << "links cannot be made here";
    const TempFolder root;
    const TempFolder elsewhere;
    // The name is one that the sweep would take in the real folder, so only the link can be what
    // spares it.
    const Path foreign = elsewhere.write("essai.tmp4242", "not ours");
    FakeClock clock;
    const AppFolder folder{root.path(), &clock};
    set_trap(Trap::SymbolicLink, folder.maj(), elsewhere.path());
    folder.sweep_state_temporaries();
    EXPECT_TRUE(is_file(foreign));
}

TEST(AppFolder, NamesTheFileOnceWhereAnOperationOnItFails) {
    const TempFolder root;
    FakeClock clock;
    const AppFolder folder{root.path(), &clock};
    // One plain file in the folder's place makes all three operations fail.
    root.write("maj", "a file where the folder goes");
    const auto lock = [&]() -> UpdateResult<> {
        MARL_TRY(const File held, folder.take_app_lock(0));
        return {};
    };
    const std::pair<std::string_view, UpdateResult<>> cases[] = {
        {"lock", lock()},
        {"write", folder.write_file_atomic(folder.trial_file(), "{}")},
        {"folder", folder.make_folder(folder.maj() / "ancien")},
    };
    for (const auto& [what, failed] : cases) {
        ASSERT_FALSE(failed) << what;
        const std::string& message = failed.error().message;
        EXPECT_TRUE(message.starts_with(path_text(root / "maj"))) << what << ": " << message;
        // The name is what precedes the first " : "; finding it again right after would mean that
        // two layers had each added it.
        const std::string named = message.substr(0, message.find(" : "));
        EXPECT_FALSE(message.contains(named + " : " + named)) << what << ": " << message;
    }
}

TEST(AppFolder, NamesEachFileOnceWhereAMoveFails) {
    const TempFolder root;
    FakeClock clock;
    const AppFolder folder{root.path(), &clock};
    const Path from = root / "absent.json";
    const Path to = root / "là.json";
    const auto moved = folder.rename_with_retries(from, to);
    ASSERT_FALSE(moved);
    // The second argument holds the bare cause, which must name neither path again.
    const std::string cause = moved.error().args.at(1);
    EXPECT_EQ(moved.error().message, format("{} → {} : {}", path_text(from), path_text(to), cause));
    EXPECT_EQ(cause.find(path_text(from)), std::string::npos) << cause;
    EXPECT_FALSE(cause.empty());
}

}  // namespace
}  // namespace brix::update
