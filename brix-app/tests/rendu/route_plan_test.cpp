#include <gtest/gtest.h>

#include <map>

#include "brix-app/tests/rendu/routed_app.hpp"
#include "marl-geo/plan/run.hpp"
#include "marl-geo/route/folder.hpp"
#include "tests/support/files.hpp"

// A stage's route is of the plan that it was drawn from: once the stage holds another plan, whatever reads the route
// says so, and the build refuses it.

namespace brix::app {
namespace {

/// Every request that reads the stage's route, or its build of it.
constexpr std::string_view route_readers[] = {
    "speciales/col/apercu",           "speciales/col/arbres",
    "speciales/col/objets",           "speciales/col/rendu",
    "speciales/col/rendu/arbres",     "speciales/col/rendu/tuile/0/0/0",
    "speciales/col/rendu/vegetation", "speciales/col/rendu/herbe/0/0",
};

constexpr std::string_view other_plan_refusal = "409 route-autre-plan";

Json plan_of(std::string_view example) { return json(must(read_text_file(source_file(example)))); }

/// What each reader says of the route's plan: "true", "false", or "" where it says nothing; what the summary and the
/// list say; and whether the build is refused for it.
std::map<std::string, std::string> told(const RoutedApp& test) {
    std::map<std::string, std::string> said;
    for (const std::string_view reader : route_readers) {
        const Response answer = test.call("GET", reader);
        EXPECT_EQ(answer.status, 200) << reader << ": " << answer.body;
        said[std::string(reader)] = std::string(find_header(answer.headers, "X-Brix-Plan-Suivi").value_or(""));
    }
    said["summary"] = test.get("speciales/col").body["plan_suivi"].text();
    said["list"] = test.get("speciales").body[0]["plan_suivi"].text();
    const Answer build = test.post("speciales/col/construire");
    said["build"] = build.status == 409 ? build.outcome() : "not refused";
    if (build.status == 201) test.finished_job(build.body["travail"]);
    return said;
}

std::map<std::string, std::string> all_say(std::string_view header, std::string_view field, std::string_view build) {
    std::map<std::string, std::string> said;
    for (const std::string_view reader : route_readers) said[std::string(reader)] = header;
    said["summary"] = said["list"] = field;
    said["build"] = build;
    return said;
}

/// A plan change whose route job ends without a route, as a killed or stopped one does, leaves the route of the
/// earlier plan: every reader says so, and the build names what to run again, until the route is drawn anew.
TEST(RoutePlan, EveryReaderOfTheRouteSaysWhetherItIsOfTheStagesPlan) {
    const RoutedApp test;  // its brix writes nothing
    const Answer made =
        test.post("speciales", Json::object({{"nom", "Col"}, {"plan", plan_of("examples/plan-2km.json")}}));
    ASSERT_EQ(made.status, 201) << made.body.text();
    test.finished_job(made.body["travail"]);
    const StageFolder stage = test.stage();
    // What brix route leaves of the stage's plan. Drawn again, the route's own files stay as they are: the readers
    // hold them open, and Wine replaces no file that is open.
    const auto drawn_from_plan_file = [&] {
        test.folder.write("speciales/col/route/plan-empreinte.txt",
                          geo::plan_fingerprint(must(read_text_file(stage.plan_file()))));
    };
    test.lay(standin::mountain_route());
    drawn_from_plan_file();
    EXPECT_EQ(told(test), all_say("true", "true", "not refused")) << "drawn from the stage's plan";

    const Answer changed =
        test.post("speciales/col/plan", Json::object({{"plan", plan_of("examples/plan-10km.json")}}));
    ASSERT_EQ(changed.status, 201) << changed.body.text();
    test.finished_job(changed.body["travail"]);
    EXPECT_EQ(told(test), all_say("false", "false", other_plan_refusal)) << "the route of the earlier plan";
    const Answer refused = test.post("speciales/col/construire");
    EXPECT_EQ(refused.body["erreur"],
              "la route a été tirée d'un autre plan : tire la route à nouveau avant de construire");

    drawn_from_plan_file();
    EXPECT_EQ(told(test), all_say("true", "true", "not refused")) << "drawn again";

    // A plan.json that stands but cannot be read tells nothing of the road: the build, which would put a road of any
    // plan in the game, refuses it as damaged, and the readers, which show the route alone, say nothing.
    const Path plan = stage.plan_file();
    const Path kept = test.folder.path() / "plan.json";
    must(rename_file(plan, kept));
    const std::pair<std::string_view, std::function<bool()>> unreadable_plans[] = {
        {"a folder", [&] { return stand(Standing::Folder, plan / "dedans", {}); }},
        {"a pipe", [&] { return stand(Standing::Pipe, plan, {}); }},
        {"a link to the plan", [&] { return stand(Standing::SymbolicLink, plan, kept); }},
        {"over its cap",
         [&] {
             std::filesystem::copy_file(kept, plan);
             std::filesystem::resize_file(plan, geo::max_plan_file_bytes + 1);
             return true;
         }},
    };
    for (const auto& [damage, make] : unreadable_plans) {
        if (!make()) continue;
        EXPECT_EQ(told(test), all_say("", "null", "409 document-illisible")) << damage;
        EXPECT_EQ(test.post("speciales/col/construire").body["args"][0], "plan.json") << damage;
        must(remove_tree(plan));
    }
    // None at all, beside the record: the road is of a plan that the stage no longer has.
    EXPECT_EQ(told(test), all_say("false", "false", other_plan_refusal)) << "no plan.json";
    must(rename_file(kept, plan));
    EXPECT_EQ(told(test), all_say("true", "true", "not refused")) << "its plan back";

    // A route drawn by a version that recorded no plan is taken as it was before: nobody can tell.
    const Path record = stage.route_dir() / to_path(geo::plan_fingerprint_file);
    must(remove_file(record));
    EXPECT_EQ(told(test), all_say("", "null", "not refused")) << "no plan recorded";

    // A record that stands but cannot be read tells no plan that the route is of: it is drawn anew before a build.
    const std::pair<std::string_view, std::function<void()>> damages[] = {
        {"a folder", [&] { must(create_folders(record)); }},
        {"too long", [&] { test.folder.write("speciales/col/route/plan-empreinte.txt", std::string(100'000, '0')); }},
    };
    for (const auto& [damage, make] : damages) {
        make();
        EXPECT_EQ(told(test), all_say("false", "false", other_plan_refusal)) << damage;
        must(remove_tree(record));
    }
}

}  // namespace
}  // namespace brix::app
