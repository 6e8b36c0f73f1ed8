#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include "marl-base/number.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/must.hpp"

// A route that the user lays by hand with `brix route` into a stage's folder while Stagewright shows the stage: what
// the app answers from the route before the switch is of the earlier route, during it of none, and after it of the new
// one, though an answer of the earlier route was kept after the new route.json was written.

namespace marl::test {
namespace {

Json example(std::string_view name) { return json(must(read_text_file(source_file("examples") / name))); }

/// The thread that the tracer stopped after the first call that `after` begins, as its log tells it:
/// "1234 --- stopped by SIGSTOP ---". Every thread of the process stops; the first to say so is taken.
std::optional<uint64_t> stopped_thread(const Path& log, std::string_view after = "") {
    const std::string text = read_text_file(log).value_or("");
    const size_t call = text.find(after);
    if (call == std::string::npos) return std::nullopt;
    const size_t at = text.find(" --- stopped by SIGSTOP ---", call);
    if (at == std::string::npos) return std::nullopt;
    const size_t line = text.rfind('\n', at) + 1;  // 0 on the first line
    return parse_u64(trim(std::string_view(text).substr(line, at - line)));
}

TEST(HandRoute, StoppedOnItsSwitchLeavesNoAnswerOfTheEarlierRouteBehind) {
    const auto strace = run_process({"strace", {"-V"}});
    if (!strace || strace->code != 0) GTEST_SKIP() << "strace is missing";
    const TempFolder home;
    RunningApp app(stagewright_command(home.path(), {"--sans-fenetre"}));
    const Json made = app.post("speciales", Json::object({{"nom", "Col"}, {"plan", example("plan-2km.json")}}));
    ASSERT_EQ(app.finished_job(made["travail"])["etat"], "fini");
    const Path route = home / "Stagewright/speciales/col/route";
    // "200 1899": the status of the preview's answer and the length of its route, in metres.
    const auto preview = [&] {
        const auto reply = app.request("speciales/col/apercu");
        return format("{} {}", must(reply).status, json(as_text(reply->body))["length"].as_f64().value_or(-1));
    };
    const std::string short_route = preview();
    ASSERT_TRUE(short_route.starts_with("200 ")) << short_route;
    ASSERT_EQ(must(app.request("speciales/col/arbres")).status, 200);

    // What the app computes next comes after the new route.json was written, and before it was switched in.
    must(remove_file(route.parent_path() / "apercu.json"));
    must(remove_file(route / "arbres.json"));
    // Stopped twice on the journal of its switch: as it begins to write it, after route.json.tmp, and once it stands.
    const Path log = home / "trace.log";
    // Its calls name the file within the folder that it holds.
    const std::string journal = ".route.bascule.tmp";
    Process tracer = must(
        Process::start({"strace",
                        {"-f", "-o", path_text(log), "-P", journal, "-e", "trace=openat,renameat", "-e",
                         "inject=openat:signal=STOP:when=1", "-e", "inject=renameat:signal=STOP:when=1",
                         path_text(program("brix")), "route", "--plan",
                         path_text(source_file("examples/plan-10km.json")), "--out", path_text(route), "--name", "Col"},
                        // The leak check of a sanitized brix cannot run under a tracer.
                        {{"ASAN_OPTIONS", "detect_leaks=0"}}}));
    const auto stop = [&](std::string_view after) {
        std::optional<uint64_t> stopped;
        EXPECT_TRUE(eventually([&] { return (stopped = stopped_thread(log, after)).has_value(); }, 300));
        return stopped;
    };
    const auto before_journal = stop("openat(");
    ASSERT_TRUE(before_journal);
    ASSERT_FALSE(is_file(route / ".route.bascule"));
    EXPECT_EQ(preview(), short_route) << "before the switch";
    ::kill(static_cast<pid_t>(*before_journal), SIGCONT);

    const auto switching = stop("renameat(");
    ASSERT_TRUE(switching);
    ASSERT_TRUE(is_file(route / ".route.bascule"));
    const std::string during = preview();
    EXPECT_TRUE(during.starts_with("409 ")) << during;
    EXPECT_EQ(must(app.request("speciales/col/arbres")).status, 409);
    ::kill(static_cast<pid_t>(*switching), SIGCONT);

    const std::string output = tracer.output.read_to_end();
    std::ignore = tracer.errors.read_to_end();
    ASSERT_EQ(must(tracer.wait()), 0) << output;
    const Json laid = json(must(read_text_file(route / "route.json")));
    const double laid_m = std::round(laid["length"].as_f64().value_or(0));
    const std::string long_route = format("200 {}", laid_m);
    ASSERT_NE(long_route, short_route);
    EXPECT_EQ(preview(), long_route);
    EXPECT_EQ(app.get("speciales/col")["route"]["length"].as_f64(), laid_m);
}

}  // namespace
}  // namespace marl::test
