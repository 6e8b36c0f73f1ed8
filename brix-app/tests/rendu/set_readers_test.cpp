#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "brix-app/library/leftovers.hpp"
#include "brix-app/tests/rendu/routed_app.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-geo/route/folder.hpp"
#include "tests/support/eventually.hpp"

// Whatever the app answers from a route folder or a build answers from the set as it stands whole, never from a file
// that only looks newer, nor from one that a switch has half replaced.

namespace brix::app {
namespace {

/// Two routes that every answer tells apart: the second is longer and has no trees.
stage::Route first_route() { return standin::mountain_route(); }
stage::Route second_route() {
    stage::Route route = standin::straight_route(300);
    route.origin = {45, 4};
    return route;
}

/// What stands at a cache's name when it is asked for.
enum class Oddity { Stale, SymbolicLink, HardLink, Folder, Pipe, Garbage, Empty, Binary };

constexpr std::pair<Oddity, std::string_view> oddities[] = {
    {Oddity::Stale, "dated after the route"},
    {Oddity::SymbolicLink, "symbolic link"},
    {Oddity::HardLink, "second name"},
    {Oddity::Folder, "folder"},
    {Oddity::Pipe, "named pipe"},
    {Oddity::Garbage, "unparsable"},
    {Oddity::Empty, "empty"},
    {Oddity::Binary, "binary"},
};

constexpr std::string_view victim_text = R"({"victim": true})";

void set_up(Oddity oddity, const Path& file, const Path& victim) {
    if (oddity != Oddity::Stale) std::filesystem::remove_all(file);
    switch (oddity) {
        case Oddity::Stale: break;  // the answer of the first route, which is there already
        case Oddity::SymbolicLink: set_trap(Trap::SymbolicLink, file, victim); break;
        case Oddity::HardLink: set_trap(Trap::HardLink, file, victim); break;
        case Oddity::Folder:
            must(create_folders(file));
            must(write_file(file / "dans-le-dossier", "{}"));
            break;
        case Oddity::Pipe:
#ifndef _WIN32
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
#endif
            break;
        case Oddity::Garbage: must(write_file(file, "{{{")); break;
        case Oddity::Empty: must(write_file(file, "")); break;
        case Oddity::Binary: must(write_file(file, std::string("\0\xff\x01{\"n\":0}", 10))); break;
    }
}

/// The call's answer, which may not wait for a writer of a pipe.
Response bounded_call(const RoutedApp& test, std::string_view path, const Path& pipe) {
    auto answer = std::async(std::launch::async, [&] { return test.call("GET", path); });
    const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
#ifdef _WIN32
    std::ignore = pipe;  // none is made there
#else
    if (!answered) ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));  // lets it go on
#endif
    EXPECT_TRUE(answered) << path << " waits for a writer of a named pipe";
    return answer.get();
}

void interrupt(const Path& folder, const FileSet& set) { must(write_file(set_journal_path(folder, set), "{}")); }

/// The three files of stage col's container, as a build leaves them beside its side files.
void write_container_files(const TestApp& test) {
    for (const char* extension : {"ucas", "pak", "utoc"})
        test.folder.write(format("speciales/col/construit/brix_s_brixcol_P.{}", extension), "12345");
}

TEST(CachedAnswers, AreOfTheRouteThatStandsWholeWhateverStandsAtTheirName) {
    if (on_windows) GTEST_SKIP() << "Wine's runtime sets no file time under a name with an accent";
    const std::pair<std::string_view, std::string_view> answers[] = {{"apercu", "apercu.json"},
                                                                     {"arbres", "route/arbres.json"}};
    for (const auto& [name, file_name] : answers) {
        const std::string path = format("speciales/col/{}", name);
        const RoutedApp fresh;
        fresh.lay(second_route());
        const std::string wanted = fresh.call("GET", path).body;
        ASSERT_NE(wanted.find('{'), std::string::npos) << wanted;

        for (const auto& [oddity, oddity_name] : oddities) {
            if (oddity == Oddity::Pipe && on_windows) continue;
            const RoutedApp test;
            const Path file = test.stage().path / to_path(file_name);
            const Path victim = test.folder.write("victim.json", victim_text);
            test.lay(first_route());
            ASSERT_EQ(test.call("GET", path).status, 200);
            ASSERT_TRUE(is_file(file));
            test.lay(second_route());
            set_up(oddity, file, victim);
            // As a route whose switch came after the answer was cached: its route.json was written before.
            const auto route_written = last_write_time(test.stage().route_file());
            if (oddity != Oddity::Pipe) last_write_time(file, route_written + std::chrono::seconds(10));

            const Response first = bounded_call(test, path, file);
            EXPECT_EQ(first.status, 200) << name << ", " << oddity_name;
            EXPECT_EQ(first.body, wanted) << name << ", " << oddity_name;
            EXPECT_EQ(test.call("GET", path).body, wanted) << name << ", " << oddity_name << ", again";
            EXPECT_EQ(must(read_text_file(victim)), victim_text) << name << ", " << oddity_name;
            if (oddity == Oddity::Folder) continue;
            const FileInfo kept = must(link_info(file));
            EXPECT_TRUE(kept.kind == FileKind::File && kept.names == 1) << name << ", " << oddity_name;
        }
    }
}

TEST(CachedAnswers, AreMadeOnceForARouteSet) {
    const RoutedApp test;
    test.lay(first_route());
    for (const char* name : {"apercu", "arbres"}) {
        const std::string path = format("speciales/col/{}", name);
        const std::string made = test.call("GET", path).body;
        const Path file =
            test.stage().path / (name == std::string_view("apercu") ? "apercu.json" : "route/arbres.json");
        const FileInfo stored = must(link_info(file));
        EXPECT_EQ(test.call("GET", path).body, made) << name;
        EXPECT_EQ(must(link_info(file)).identity, stored.identity) << name << " was made again";
    }
}

/// Replaces the stage's route with `route` as a writer does that is killed once its journal stands: the switch is cut
/// short with the new route committed.
void cut_route_switch(const RoutedApp& test, const stage::Route& route) {
    const TempFolder laid;
    must(standin::write_route(route, laid.path()));
    const Path folder = test.stage().route_dir();
    const FileSet set = geo::route_file_set();
    std::vector<std::pair<std::string, std::string>> files;
    for (const Path& file : must(list_folder(laid.path()))) {
        const std::string name = path_text(file.filename());
        const bool member = std::ranges::any_of(set.members, [&](const SetMember& m) { return m.name == name; });
        // The stand-in's rasters are no members of the set: they are in place before the switch.
        if (member)
            files.emplace_back(name, must(read_text_file(file)));
        else
            must(write_file(folder / to_path(name), must(read_text_file(file))));
    }
    for (uint64_t point = 1; !switch_recorded(folder, set); ++point) {
        ASSERT_LT(point, 100U) << "the switch never wrote its journal";
        must(recover_file_set(folder, set));
        arm_file_faults({.fail_at = point, .and_after = true});
        const auto cut = [&]() -> Result<> {
            MARL_TRY(SetReplacement replacement, begin_replacement(folder, set));
            for (const auto& [name, text] : files) MARL_TRY(replacement.write(name, text));
            return std::move(replacement).switch_set();
        }();
        disarm_file_faults();
        ASSERT_FALSE(cut);
    }
}

/// The system's clock, which tells when a reader pauses on it, having met the stage held by another. Only the pauses
/// are seen: the reader measures its waits on a clock of its own, whatever a pause takes, as under Wine.
struct SeenPauses final : Clock {
    std::atomic<int> pauses = 0;

    double now() const override { return system_clock().now(); }
    void wait(double seconds) override {
        ++pauses;
        system_clock().wait(seconds);
    }

    /// Whether the reader of `answer` made `count` pauses after the first `from` before it answered. The bound only
    /// keeps a broken test from hanging.
    [[nodiscard]] bool paused(int from, int count, const std::future<Response>& answer) const {
        const auto answered = [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        return eventually([&] { return pauses >= from + count || answered(); }, 60) && !answered();
    }
};

constexpr const char* route_answers[] = {"apercu", "arbres", "rendu", "rendu/vegetation"};

/// A reader finishes a switch that a killed writer cut short, as the start would, so that what it answers is of the
/// route committed; while a job of any app holds the stage, or a brix the route folder, the set is none, and the
/// answer says that the work at hand will finish it.
TEST(SetReaders, FinishASwitchCutShortUnlessAJobAtWorkWill) {
    std::map<std::string, std::string> wanted;
    {
        const RoutedApp fresh;
        fresh.lay(second_route());
        for (const char* name : {"apercu", "arbres"})
            wanted[name] = fresh.call("GET", format("speciales/col/{}", name)).body;
    }
    SeenPauses clock;
    const RoutedApp test;
    test.app.stage_library->clock = &clock;
    test.lay(first_route());
    const StageFolder stage = test.stage();
    for (const char* name : route_answers)
        ASSERT_EQ(test.call("GET", format("speciales/col/{}", name)).status, 200) << name;

    cut_route_switch(test, second_route());
    const auto held_by = [&](const Path& folder, std::string_view lock_name, std::string_view holder) {
        const auto held = must(lock_folder(folder, lock_name));
        ASSERT_TRUE(held);
        for (const char* name : route_answers) {
            EXPECT_EQ(test.get(format("speciales/col/{}", name)).outcome(), "409 deja-en-cours") << name << holder;
        }
        EXPECT_EQ(test.post("speciales/col/construire").outcome(), "409 deja-en-cours") << holder;
        EXPECT_EQ(test.get("speciales/col").body["route"]["erreur"], geo::interrupted_route_text) << holder;
        EXPECT_EQ(file_set_state(stage.route_dir(), geo::route_file_set()), SetState::Interrupted) << holder;
    };
    held_by(stage.path, stage_lock_name, ", a job holding the stage");
    held_by(stage.route_dir(), folder_lock_name, ", a brix holding the route folder");

    // Another reader holds the stage only while it finishes the switch: a reader meanwhile waits for it.
    {
        auto held = must(lock_folder(stage.path, stage_lock_name));
        ASSERT_TRUE(held);
        const int from = clock.pauses;
        auto answer = std::async(std::launch::async, [&] { return test.call("GET", "speciales/col/apercu"); });
        const bool met = clock.paused(from, 1, answer);
        held.reset();
        ASSERT_TRUE(met) << "the reader never waited on the stage held";
        const Response waited = answer.get();
        EXPECT_EQ(waited.status, 200) << waited.body;
        EXPECT_EQ(waited.body, wanted["apercu"]);
    }
    for (const char* name : route_answers)
        EXPECT_EQ(test.call("GET", format("speciales/col/{}", name)).status, 200) << name << ", once free";
    for (const auto& [name, body] : wanted)
        EXPECT_EQ(test.call("GET", format("speciales/col/{}", name)).body, body) << name << " of the route committed";
    EXPECT_EQ(file_set_state(stage.route_dir(), geo::route_file_set()), SetState::Whole);
}

/// Another reader that takes long to finish a switch, as on a slow disk, is waited for as long as it changes the set.
TEST(SetReaders, WaitForAReaderThatFinishesASwitchSlowly) {
    std::string wanted;
    {
        const RoutedApp fresh;
        fresh.lay(second_route());
        wanted = fresh.call("GET", "speciales/col/apercu").body;
    }
    SeenPauses clock;
    const RoutedApp test;
    test.app.stage_library->clock = &clock;
    test.lay(first_route());
    const StageFolder stage = test.stage();
    cut_route_switch(test, second_route());
    auto held = must(lock_folder(stage.path, stage_lock_name));
    ASSERT_TRUE(held);
    auto answer = std::async(std::launch::async, [&] { return test.call("GET", "speciales/col/apercu"); });
    ASSERT_TRUE(clock.paused(0, 1, answer)) << "the reader never waited on the stage held";
    // As on a slow disk, the finisher changes the sets a fifth of a reader's wait after the reader has looked at them
    // since the last change (two pauses later), for twice a reader's wait from the reader's first pause.
    constexpr double reader_wait_s = 1;  // as `finish_cut_runs` waits by default
    const Path journal = set_journal_path(stage.route_dir(), geo::route_file_set());
    for (const Stopwatch finishing; finishing.seconds() < 2 * reader_wait_s;) {
        system_clock().wait(reader_wait_s / 5);
        const int from = clock.pauses;
        must(write_file(journal, must(read_text_file(journal)) + " "));
        ASSERT_TRUE(clock.paused(from, 2, answer))
            << "the reader stopped waiting " << finishing.seconds() << " s after it met the stage held";
    }
    must(recover_file_set(stage.route_dir(), geo::route_file_set()));
    held.reset();
    const Response waited = answer.get();
    EXPECT_EQ(waited.status, 200) << waited.body;
    EXPECT_EQ(waited.body, wanted);
}

/// A journal that no switch wrote beside a whole set goes, and the answers are those of the set, as before it came.
TEST(SetReaders, AnswerFromTheSetThatStandsBesideAJournalThatNoSwitchWrote) {
    const RoutedApp test;
    test.lay(first_route());
    const StageFolder stage = test.stage();
    write_container_files(test);
    test.folder.write("speciales/col/construit/objets.json", R"({"format":"brix-objets/1","objets":[1]})");
    std::map<std::string, std::string> before;
    for (const char* name : {"apercu", "arbres", "objets"})
        before[name] = test.call("GET", format("speciales/col/{}", name)).body;
    const std::pair<Path, FileSet> sets[] = {{stage.route_dir(), geo::route_file_set()},
                                             {stage.build_dir(), build_file_set(stage)}};
    for (const auto& [folder, set] : sets) {
        for (const std::string_view journal : {"{\"fichiers\":", "", "{}", "[]"}) {
            const std::string row = format("{} in {}", journal, path_text(folder.filename()));
            must(write_file(set_journal_path(folder, set), journal));
            for (const char* name : route_answers)
                EXPECT_EQ(test.call("GET", format("speciales/col/{}", name)).status, 200) << name << ", " << row;
            for (const auto& [name, body] : before)
                EXPECT_EQ(test.call("GET", format("speciales/col/{}", name)).body, body) << name << ", " << row;
            EXPECT_FALSE(link_info(set_journal_path(folder, set))) << row;
        }
    }
}

TEST(SetReaders, TakeASetWhoseSwitchStandsForNoneWhileAJobHoldsTheStage) {
    const RoutedApp test;
    test.lay(first_route());
    const StageFolder stage = test.stage();
    // On a generated world, the fingerprint of the relief edits that its route was laid on, and none are there now.
    test.folder.write("speciales/col/speciale.json", R"({"nom":"Col","plan":{"monde":{}}})");
    test.folder.write("speciales/col/route/relief-retouche.txt", "0123456789abcdef");
    write_container_files(test);
    test.folder.write("speciales/col/construit/objets.json", R"({"format":"brix-objets/1","objets":[1]})");
    const std::string none = R"({"format":"brix-objets/1","reperes":null,"objets":[]})";
    for (const char* name : route_answers)
        ASSERT_EQ(test.call("GET", format("speciales/col/{}", name)).status, 200) << name;
    ASSERT_NE(test.call("GET", "speciales/col/objets").body, none);
    ASSERT_EQ(test.get("speciales/col").body["relief_suivi"], false);

    const auto held = must(lock_folder(stage.path, stage_lock_name));
    ASSERT_TRUE(held);
    interrupt(stage.route_dir(), geo::route_file_set());
    interrupt(stage.build_dir(), build_file_set(stage));
    for (const char* name : route_answers) {
        EXPECT_EQ(test.get(format("speciales/col/{}", name)).outcome(), "409 deja-en-cours") << name;
    }
    EXPECT_EQ(test.call("GET", "speciales/col/objets").body, none);
    EXPECT_EQ(test.get("speciales/col").body["relief_suivi"], true) << "as of a stage without a route";
    EXPECT_EQ(test.post("speciales/col/construire").outcome(), "409 deja-en-cours");
}

TEST(SetReaders, TakeSideFilesBesideNoContainerForNoneAndRefuseOneBehindALink) {
    if (on_windows) GTEST_SKIP() << "Wine's links are its host's, which it follows as plain files";
    const RoutedApp test;
    const std::string none = R"({"format":"brix-objets/1","reperes":null,"objets":[]})";
    const std::string objects = R"({"format":"brix-objets/1","objets":[1]})";
    const Path victim = test.folder.write("victim.json", objects);
    test.folder.write("speciales/col/construit/objets.json", objects);
    EXPECT_EQ(test.call("GET", "speciales/col/objets").body, none) << "without a container";
    test.folder.write("speciales/col/construit/brix_s_brixcol_P.utoc", "12345");
    EXPECT_EQ(test.call("GET", "speciales/col/objets").body, none) << "beside a table of contents alone";
    write_container_files(test);
    EXPECT_EQ(test.call("GET", "speciales/col/objets").body, objects);
    // A second name is the file, whose very bytes stand at its first; a link is not followed, and waits for the user.
    const Path side_file = test.stage().build_dir() / "objets.json";
    for (const Trap trap : traps) {
        must(remove_file(side_file));
        set_trap(trap, side_file, victim);
        const Answer answer = test.get("speciales/col/objets");
        if (trap == Trap::HardLink) {
            EXPECT_EQ(answer.body, json(objects)) << trap_name(trap);
            continue;
        }
        EXPECT_EQ(answer.outcome(), "409 bibliotheque") << trap_name(trap) << ": " << answer.body.text();
        EXPECT_EQ(answer.body["raison"],
                  Json::object({{"code", "lien-fichier"}, {"args", Json::array({path_text(side_file)})}}))
            << answer.body.text();
    }
}

TEST(SetReaders, KeepNothingOfARouteThatOnlyKeptTheDateOfAnother) {
    const RoutedApp fresh;
    fresh.lay(second_route());
    Json wanted_manifest = fresh.get("speciales/col/rendu").body;
    wanted_manifest.remove("version");
    const std::string wanted_trees = fresh.call("GET", "speciales/col/rendu/vegetation").body;

    const RoutedApp test;
    test.lay(first_route());
    const auto first_written = last_write_time(test.stage().route_file());
    ASSERT_EQ(test.get("speciales/col/rendu").status, 200);
    ASSERT_EQ(test.call("GET", "speciales/col/rendu/vegetation").status, 200);
    test.lay(second_route());
    last_write_time(test.stage().route_file(), first_written);

    Json manifest = test.get("speciales/col/rendu").body;
    manifest.remove("version");
    EXPECT_EQ(manifest.text(), wanted_manifest.text());
    // The payload's head holds its key, which is of each app's own files, and its times.
    const auto head_and_trees = [](std::string payload) {
        Json head = json(payload.substr(8, value_at<uint32_t>(payload, 4)));
        head.remove("cle");
        head.remove("ms");
        return head.text() + payload.substr(8 + value_at<uint32_t>(payload, 4));
    };
    EXPECT_EQ(head_and_trees(test.call("GET", "speciales/col/rendu/vegetation").body), head_and_trees(wanted_trees));
}

}  // namespace
}  // namespace brix::app
