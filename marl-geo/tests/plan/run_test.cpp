/*
 * Runs a plan from its files to a finished route folder and checks what is written, reported and
 * refused. The fixture points `run` at the example plan and edit list and at an output folder
 * inside a temporary one; tests replace single inputs and run again, often into the same folder.
 * Two small fingerprint files record which plan and which relief edits the road was laid on. Much
 * of the code checks that these stay in step with the route when a run fails or a write is cut
 * short.
 */
#include "marl-geo/plan/run.hpp"

#include <gmock/gmock.h>

#include "marl-base/fnv.hpp"
#include "marl-base/parallel.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-geo/plan/raster_view.hpp"
#include "marl-geo/route/folder.hpp"
#include "marl-retouche/apply.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::geo {
namespace {

using test::error_of;
using test::must;
using testing::StartsWith;

struct RunPlan : testing::Test {
    // Declared first because `run` builds its output path from it; members are initialised in
    // order of declaration.
    test::TempFolder folder;
    std::vector<std::string> notices;
    // The callback holds `this`, and the context has no agent, so nothing can be fetched.
    GeoContext context{.notice = [this](std::string_view text) { notices.emplace_back(text); }};
    PlanRun run{test::source_file("examples/plan-2km.json"), test::source_file("examples/edits.json"), std::nullopt,
                folder / "route"};

    std::string written(std::string_view name) const { return must(read_text_file(run.out / to_path(name))); }
};

// The figures of this test come from a separate calculation.
TEST_F(RunPlan, LaysTheRoadOnTheEditedGroundAndLeavesTheEditsToTheBuild) {
    DesignedRoute route = must(run_plan(context, run));
    // The matcher also fixes the order: the edits are laid on the ground, then the road's profile
    // is settled, then the terrain is fitted to it.
    EXPECT_THAT(notices,
                testing::ElementsAre(
                    StartsWith("monde inventé : terrain"), StartsWith("monde inventé : relief lointain"),
                    "relief retouché sous la route : 2 retouches, 3748 mailles, de +0.0 à +4.5 m",
                    StartsWith("profil retouché"),
                    "terrain calé sur la route : 10077 mailles, remblai 2.1 m, déblai 1.6 m au plus",
                    StartsWith("relief retouché : la route le suit (écart 4.5 m au plus) ; le terrain écrit")));
    // The fingerprint tells the build which relief edits the road already follows.
    EXPECT_EQ(written(relief_fingerprint_file), "958836e3753a5d3e");
    EXPECT_EQ(fnv1a(written("forest.u8")), 0x1f60334e99e90276U);
    EXPECT_EQ(fnv1a(written("far_terrain.f32")), 0x37b71329ed567f08U);
    EXPECT_TRUE(route.attribution.empty());

    // The route's terrain does not contain the edits yet. Applying them here, as the build does
    // later, must change the same 3748 cells that the notice counted, up to 4.47 m, which the
    // notice rounds to 4.5.
    const auto edits = must(retouche::parse_retouches(must(read_text_file(*run.retouches)))).retouches;
    // The forest cells are copied to plain bytes for apply_retouches, while the terrain and the
    // vegetation are passed as views of the route's own rasters. The copy has to outlive the call.
    Bytes classes = to_bytes(raw_bytes(route.rasters.forest->cells));
    const auto outcome = apply_retouches(edits, {route.origin.lat, route.origin.lon},
                                         {view_of(route.rasters.terrain),
                                          view_of(*route.rasters.vegetation),
                                          {retouche::node_grid(route.rasters.forest->area), classes}});
    EXPECT_EQ(retouches_report(edits, outcome),
              "retouches (13) : relief 2, forêt 2, herbe 1, arbres 3, zones vides 1, repères 1, objets 3\n"
              "    relief : 3748 mailles, de +0.00 à +4.47 m ; végétation : 194 houppiers posés, "
              "3932 mailles baissées, 929 essences\n");
}

TEST_F(RunPlan, WritesTheSameBytesWithAnyNumberOfThreads) {
    // Both runs write into the same folder, so the paths match and the pairs can be compared
    // whole.
    const auto folder_bytes = [&](size_t threads) {
        set_worker_count(threads);
        must(run_plan(context, run));
        std::vector<std::pair<Path, Bytes>> files;
        for (const Path& file : must(list_folder(run.out))) files.emplace_back(file, must(read_file(file)));
        // Sorted so that the order in which the folder is listed plays no part.
        std::ranges::sort(files);
        return files;
    };
    const auto alone = folder_bytes(1);
    EXPECT_EQ(alone.size(), 11u);
    // Compared with == inside EXPECT_TRUE, so a failure does not print whole files.
    EXPECT_TRUE(folder_bytes(7) == alone);
    // The worker count is not part of the fixture, so it is set back for the tests that follow.
    // The checks above are EXPECT and not ASSERT, so a mismatch does not skip this line.
    set_worker_count(0);
}

// The figures come from a separate calculation of FNV-1a 64 over the file's bytes.
TEST_F(RunPlan, RecordsThePlanFileThatTheRoadWasDrawnFrom) {
    must(run_plan(context, run));
    EXPECT_EQ(written(plan_fingerprint_file), "4f75a7b34dd051bb");
    // One byte more, which the plan's reader does not see, is another file all the same.
    run.plan = folder.write("plan.json", must(read_text_file(run.plan)) + " ");
    must(run_plan(context, run));
    EXPECT_EQ(written(plan_fingerprint_file), "d53d90ad38faaa61");
    // A failed run leaves the route and the plan it was drawn from.
    folder.write("plan.json", "{}");
    // `run.plan` already names this file, so overwriting it is enough: "{}" has no points and is
    // refused.
    EXPECT_FALSE(run_plan(context, run));
    EXPECT_EQ(written(plan_fingerprint_file), "d53d90ad38faaa61");
}

TEST_F(RunPlan, AFailedWriteLeavesTheOldFingerprint) {
    folder.write("route/relief-retouche.txt", "0123456789abcdef");
    // Creates a folder with something in it under the name of a raster, so that the file of that
    // name cannot be put in place.
    folder.write("route/terrain.f32/in the way", "");
    EXPECT_THAT(error_of(run_plan(context, run)), StartsWith("E/S : "));
    EXPECT_EQ(written(relief_fingerprint_file), "0123456789abcdef");
}

/// A road laid on edits replaced by one laid on none and back, cut short at each file operation of the write, then
/// recovered as the next run into the folder does: the route and the fingerprint beside it are the earlier ones or the
/// new ones, never one of each.
TEST_F(RunPlan, SwitchesTheFingerprintWithItsRoute) {
    using Side = std::pair<std::string, std::optional<std::string>>;
    // Reads the two halves that must agree. A missing fingerprint is a valid state, meaning a road
    // laid on no edits, and so is kept as nullopt instead of failing.
    const auto side_of = [&] {
        const auto fingerprint = read_text_file(run.out / to_path(relief_fingerprint_file));
        return Side{written("route.json"), fingerprint ? std::optional(*fingerprint) : std::nullopt};
    };
    const DesignedRoute on_edits = must(run_plan(context, run));
    const Side edited = side_of();
    EXPECT_EQ(edited.second, "958836e3753a5d3e");
    run.retouches.reset();
    const DesignedRoute on_none = must(run_plan(context, run));
    const Side plain = side_of();
    EXPECT_EQ(plain.second, std::nullopt);
    // If the two routes had the same text, a mix of old and new could not be told apart.
    ASSERT_NE(plain.first, edited.first);

    const std::string plan = written(plan_fingerprint_file);
    size_t cuts = 0;
    for (const auto& [from, to, route, fingerprint] :
         {std::tuple{&edited, &plain, &on_none, std::optional<std::string>()},
          std::tuple{&plain, &edited, &on_edits, edited.second}}) {
        const Path kept = folder / "kept";
        // Without options, std::filesystem::copy does not overwrite existing files, so the target
        // is removed before each copy.
        must(remove_tree(kept));
        std::filesystem::copy(run.out, kept);
        // Each pass restores the folder and lets the write fail one file operation later than
        // before. The loop ends at the first write that gets through, when the fault lies beyond
        // its last operation.
        for (uint64_t point = 1;; ++point) {
            // Stops the test if the write never succeeds.
            ASSERT_LT(point, 200U);
            must(remove_tree(run.out));
            std::filesystem::copy(kept, run.out);
            // With and_after, later operations fail too, as if the program had died at that point,
            // so the write cannot tidy up after itself.
            arm_file_faults({.fail_at = point, .and_after = true});
            const auto written = write_planned_route_folder(run.out, *route, {plan, fingerprint});
            // Disarmed before the recovery, whose own file operations have to work.
            disarm_file_faults();
            if (written) break;
            ++cuts;
            must(recover_file_set(run.out, route_file_set()));
            EXPECT_THAT(side_of(), testing::AnyOf(*from, *to)) << point;
        }
        // After an uncut write the folder must hold the new side, with no recovery needed.
        EXPECT_EQ(side_of(), *to);
    }
    // Shows that the faults really struck: with none, the loops would pass without testing
    // anything.
    EXPECT_GT(cuts, 20U);
}

TEST_F(RunPlan, RefusesFilesThatAreMissingTooLongOrNotJson) {
    // The file holds 2097152 bytes, but the message says 1048577: reading stops one byte past the
    // limit.
    run.retouches = folder.write("edits.json", std::string(2 << 20, ' '));
    const std::string edits = path_text(*run.retouches);
    EXPECT_EQ(error_of(run_plan(context, run)), format("retouches : {} : 1048577 octets, 1048576 au plus", edits));
    // The edit list is still too long here, yet the plan is the one reported, so the plan is read
    // first.
    run.plan = *run.retouches;
    EXPECT_EQ(error_of(run_plan(context, run)), format("plan : {} : plus de 1048576 octets", edits));
    // Column 4 is where the second value begins; nothing but white space may follow the first.
    run.plan = folder.write("plan.json", "{} {}");
    EXPECT_EQ(error_of(run_plan(context, run)),
              format("plan : {} : JSON invalide ligne 1, colonne 4", path_text(run.plan)));
    run.plan = folder / "missing.json";
    EXPECT_THAT(error_of(run_plan(context, run)), StartsWith(format("E/S : {} : ", path_text(run.plan))));
    // None of the refusals may leave an output folder behind.
    EXPECT_FALSE(is_folder(run.out));
}

TEST_F(RunPlan, OnRealTerrainTheEditListIsNotEvenOpened) {
    // The plan has no `monde`, so it is on real ground. Half a degree of latitude is about 55 km,
    // which the router refuses before anything is fetched; an attempt to open the missing list
    // would have given an E/S error instead.
    run.plan = folder.write("plan.json", R"({"points": [[45, 4], [45.5, 4]]})");
    run.retouches = folder / "missing.json";
    EXPECT_EQ(error_of(run_plan(context, run)), "A et B à plus de 40 km l'un de l'autre");
    EXPECT_THAT(notices, testing::ElementsAre(
                             "retouches ignorées : seul un monde inventé pose sa route sur le relief retouché"));
}

}  // namespace
}  // namespace marl::geo
