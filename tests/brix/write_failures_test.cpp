#include <gmock/gmock.h>

#include <map>

#include "marl-base/platform/system.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-registry/container.hpp"
#include "marl-stage/stage.hpp"
#include "standin/game/host.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;

/// A hash of each file of the folder, by name, its lock aside.
std::map<std::string, size_t> files_of(const Path& folder) {
    std::map<std::string, size_t> files;
    for (const Path& path : must(list_folder(folder))) {
        if (path.filename() == ".brix-verrou") continue;
        files[path_text(path.filename())] = std::hash<std::string_view>()(as_text(must(read_file(path))));
    }
    return files;
}

/// Each command that writes, over what an earlier run wrote, with too small a limit on the size of a file: it says
/// which file it could not write, and leaves the earlier files as they were, with no temporary file beside them. A
/// full disk fails the same call.
TEST(WriteFailures, NameTheFileAndLeaveTheEarlierOutput) {
    const auto prlimit = run_process({"prlimit", {"--version"}});
    if (on_windows || !prlimit || prlimit->code != 0) GTEST_SKIP() << "prlimit is missing";
    const TempFolder folder;
    const standin::InstalledGame game = must(standin::write_game(standin::describe_game(), folder / "game"));
    const Path route = folder / "route";
    must(standin::write_route(standin::straight_route(720), route));
    const std::string paks = path_text(game.paks);

    struct Case {
        std::vector<std::string> arguments;
        std::string out;        ///< the output folder, which stands for "{}" in the arguments
        std::string unwritten;  ///< the file of the refusal, in that folder
        std::string_view kind = "écriture impossible";
        bool leaves_temporary = false;
    };
    const Case cases[] = {
        {{"stage", paks, path_text(route), "{}"},
         "stage",
         iostore::container_temporary_name(stage::stage_container_name("BrixStage"), "ucas")},
        {{"route", "--plan", path_text(source_file("examples/plan-2km.json")), "--out", "{}"},
         "route",
         "terrain.f32.tmp",
         "E/S"},
        {{"registry", paks, "{}"},
         "registry",
         iostore::container_temporary_name(registry::registry_container_name, "ucas")},
        // The type mappings keep their temporary file, as they always have.
        {{"mappings", path_text(game.executable), "-o", "{}/marl.usmap"},
         "mappings",
         "marl.usmap.part",
         "écriture impossible",
         true},
    };
    for (const auto& [arguments, name, unwritten, kind, leaves_temporary] : cases) {
        const Path out = folder / name;
        must(create_folders(out));
        std::vector<std::string> words;
        for (std::string argument : arguments) {
            if (const size_t at = argument.find("{}"); at != std::string::npos) argument.replace(at, 2, path_text(out));
            words.push_back(argument);
        }
        Command command{program("brix"), words, {{"BRIX_USMAP", path_text(game.usmap)}}};
        ASSERT_EQ(must(run_process(command)).code, 0) << name;
        const auto earlier = files_of(out);

        command.arguments.insert(command.arguments.begin(), {"--fsize=1000", path_text(command.program)});
        command.program = "prlimit";
        const Finished limited = must(run_process(command));
        // The route's progress lines come first.
        EXPECT_THAT(limited.errors,
                    EndsWith(format("erreur : {} : {} : File too large\n", kind, path_text(out / unwritten))));
        EXPECT_EQ(limited.code, 1) << name;
        auto left = files_of(out);
        if (leaves_temporary) left.erase(unwritten);
        EXPECT_EQ(left, earlier) << name;
    }
}

}  // namespace
}  // namespace marl::test
