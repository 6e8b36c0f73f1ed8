/*
 * Compares the vegetation preview that the app serves with the trees of a really built stage, then
 * tries its cache against damaged files, links and concurrent callers. `wooded_route` and `edits`
 * supply the input, and `Vegetation` splits a binary answer into a JSON head and fixed-size tree
 * records that the tests read by offset. The cache tests put a new `VegetationCache` in the app to
 * drop what is in memory, so that the next request has to turn to the file. The payload tests go
 * without the app and encode small hand-made placements.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "brix-app/rendu/vegetation_cache.hpp"
#include "brix-app/tests/rendu/routed_app.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/stage.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "marl-stage/tests/vegetation/read_back.hpp"

namespace brix::app {
namespace {

/// A payload of trees, decoded as the page does.
struct Vegetation {
    Json head;
    std::string trees;

    // The payload opens with four bytes that are not read here, then the length of the head as a
    // 32-bit number at 4, then the head itself at 8. With a head of 100 bytes, the trees start at
    // byte 108 and run to the end.
    explicit Vegetation(std::string_view payload)
        : head(json(payload.substr(8, value_at<uint32_t>(payload, 4)))),
          trees(payload.substr(8 + value_at<uint32_t>(payload, 4))) {}

    // A record takes 32 bytes; the division would drop a partial one at the end without a word.
    [[nodiscard]] size_t count() const { return trees.size() / 32; }
    // The offsets that the tests use: 0 for the position, 20 for the heading in 65536ths of a
    // turn, 22 for the index into `modeles`, 24 for the treetop that the tree comes from.
    template <class T>
    [[nodiscard]] T field(size_t tree, size_t offset) const {
        return value_at<T>(trees, 32 * tree + offset);
    }
};

/// A winding road in a wood, with a side road.
stage::Route wooded_route(double length_m) {
    // `length_m` must be at least 62: points stand 2 m apart along x, and the side road leaves
    // from point 31, at x = 62.
    std::vector<Vec3> points;
    for (double x = 0; x <= length_m; x += 2) points.push_back({x, 25 * std::sin(x / 40), 100});
    stage::Route route = standin::route_along(points);
    const auto arm = standin::straight_line(points[31], points[31] + Vec3{0, 50, 0});
    route.arms.push_back({.at = 31, .center = arm, .bank = std::vector<double>(arm.size()), .width = 4});
    route.origin = {45, 4};
    // The ground reaches y = 130, well past the end of the side road, which starts near y = 25 and
    // runs 50 m. It rises by 1 m every 9 m.
    route.terrain =
        standin::raster_of({-48, -80}, {length_m + 48, 130}, 2, [](double, double y) { return 100 + y / 9; });
    // Heights swing between 12 and 22 m, which gives the wood separate tops to find instead of one
    // flat canopy.
    route.vegetation = standin::raster_of({-48, -80}, {length_m + 48, 80}, 1, [](double x, double y) {
        return 17 + 5 * std::sin(x / 3) * std::sin(y / 3);
    });
    return route;
}

// One edit of each kind. The last asks to remove a tree 0.01° of latitude from the origin, about
// 1.1 km away and so beyond the raster of even the 680 m route: it is the one edit that has no
// effect.
constexpr std::string_view edits = R"({"format": "brix-retouches/1", "version": 1, "retouches": [
    {"id": "a", "type": "relief", "outil": "monter", "o": [45.0004, 4.0002], "pts": [0, 0, 30, 5], "rayon": 20,
     "force": 0.8, "douceur": 0.5},
    {"id": "b", "type": "foret", "outil": "peindre", "densite": 200, "hauteur": 26, "essence": "sapins",
     "o": [45.0, 4.0], "pts": [0, 0, 80, 20], "rayon": 25, "force": 1, "douceur": 0.3},
    {"id": "c", "type": "herbe", "outil": "gommer", "o": [45.0, 4.0], "pts": [0, 0, 40, 20], "rayon": 15, "force": 1,
     "douceur": 0},
    {"id": "d", "type": "arbre", "action": "ajouter", "pos": [45.0008, 4.0], "hauteur": 12, "essence": "bouleaux"},
    {"id": "e", "type": "arbre", "action": "retirer", "pos": [45.01, 4.0]}]})";

struct BuiltTree {
    Vec2 position;
    std::string mesh;
    double heading = 0;
};

// Builds the stage with the same edits as the preview, then reads the trees back from the written
// package, not from the builder's own lists. Positions and headings are brought back to the
// stage's frame, the one in which the preview gives its own.
std::vector<BuiltTree> trees_of_built_stage(HostGame& game, const StageFolder& folder) {
    stage::Route route = must(stage::read_route(folder.route_dir()));
    const auto applied = must(stage::apply_route_edits(route, must(retouche::parse_retouches(edits)).retouches));
    must(create_folders(folder.build_dir()));
    const auto report = must(stage::run_stage(folder.build_dir(), {game.index, game.schema, "Col", route, applied}));
    // A separate index receives the new container, so `game.index` stays as it was for whoever
    // uses the shared game next.
    auto mounted = must(uasset::GameIndex::load(game.installed.paks));
    mounted.add_container(
        must(iostore::Container::open(folder.build_dir() / (stage::stage_container_name("Col") + ".utoc"))));
    const auto level = must(stage::open_game_package(mounted, game.schema, stage::stage_level_path("Col")));

    const stage::GamePlacement& placement = report.fit.placement;
    std::vector<BuiltTree> trees;
    for (const ReadComponent& component : visible_components(level, game.schema)) {
        const std::string mesh(*component.properties["StaticMesh"].as_string());
        // Visible components hold other meshes too; the folder of the mesh tells the trees apart.
        if (!mesh.starts_with("/Game/Foliage/Trees/")) continue;
        for (const stage::InstanceTransform& tree : component.instances) {
            // The heading is the direction of the instance's x axis in the game, less the yaw that
            // the placement gave to the whole stage.
            trees.push_back({placement.to_stage_point(tree.origin.xy()), mesh,
                             std::atan2(tree.x_axis.y, tree.x_axis.x) - placement.yaw});
        }
    }
    return trees;
}

TEST(PreviewVegetation, HasTheTreesOfTheBuiltStage) {
    HostGame& game = host_game();
    RoutedApp test;
    test.app.game.paks_dir = game.installed.paks;
    test.app.game.usmap_path = game.installed.usmap;
    test.lay(wooded_route(680));
    must(write_file(test.stage().edits_file(), edits));
    const Vegetation preview(test.fetch("vegetation"));
    EXPECT_EQ(preview.head["jeu"], true);
    EXPECT_GT(preview.head["degages"][0].as_u64(), 0U);

    const auto built = trees_of_built_stage(game, test.stage());
    // Equal counts come first: the search below goes from preview to stage only, and would not
    // notice extra trees in the stage.
    ASSERT_EQ(preview.count(), built.size());
    for (size_t i = 0; i < preview.count(); ++i) {
        const Vec2 position = widen(preview.field<Vec2f>(i, 0));
        // The two lists need not share an order, so a twin is sought by position, to within 1 mm
        // on each axis.
        const auto twin = std::ranges::find_if(built, [&](const BuiltTree& tree) {
            return std::abs(tree.position.x - position.x) < 1e-3 && std::abs(tree.position.y - position.y) < 1e-3;
        });
        ASSERT_NE(twin, built.end()) << position.x << ", " << position.y;
        const Json& model = preview.head["modeles"][preview.field<uint8_t>(i, 22)];
        EXPECT_EQ(twin->mesh, stage::principal_object_path(*model.as_string()));
        // One step of the stored heading is about 0.0001 rad, well within the tolerance.
        // `remainder` brings the difference back around zero, so that headings just under and just
        // over a full turn agree.
        EXPECT_NEAR(std::remainder(twin->heading - preview.field<uint16_t>(i, 20) * (2 * pi / 65536), 2 * pi), 0, 1e-3);
    }
}

TEST(PreviewVegetation, WorksWithoutAGameAndEditsNeverAddUp) {
    const RoutedApp test;
    test.lay(wooded_route(100));
    const Vegetation plain(test.fetch("vegetation"));
    EXPECT_EQ(plain.head["jeu"], false);
    EXPECT_GT(plain.count(), 30U);
    // A top either carries a tree or is listed in `absents`, so the two add up to the number of
    // tops.
    EXPECT_EQ(plain.head["sommets"], plain.count() + plain.head["absents"].size());

    must(write_file(test.stage().edits_file(), edits));
    const Vegetation edited(test.fetch("vegetation"));
    // The key has to follow the edits, or a preview cached before them would still pass for
    // current.
    EXPECT_NE(edited.head["cle"], plain.head["cle"]);
    EXPECT_EQ(edited.head["retouches"]["relief"], true);
    // This is edit "e", which finds no tree to remove.
    EXPECT_EQ(edited.head["retouches"]["arbres_sans_effet"], 1);
    EXPECT_GT(edited.head["retouches"]["plantes_enlevees"].as_u64(), 0U);

    must(remove_file(test.stage().edits_file()));
    const Vegetation again(test.fetch("vegetation"));
    // With the edit list gone, the same bytes come back: edits apply to the route as read, never
    // to an earlier edited result.
    EXPECT_TRUE(again.trees == plain.trees);
    EXPECT_EQ(again.head["cases"], plain.head["cases"]);

    // A route without a vegetation raster gets an answer with no trees, not a refusal.
    test.alter([](Json& route) { route.remove("vegetation"); });
    EXPECT_EQ(Vegetation(test.fetch("vegetation")).count(), 0U);
}

TEST(PreviewVegetation, Refusals) {
    const RoutedApp test;
    EXPECT_EQ(test.get("speciales/col/rendu/vegetation").outcome(), "409 route-absente");
    // No route has been laid yet, so a malformed square is refused before the route is looked for.
    EXPECT_EQ(test.refusal("speciales/col/rendu/herbe/3/x"), "400 inconnu: case : i/j");
    EXPECT_EQ(test.refusal("speciales/col/rendu/herbe/3"), "404 inconnu: inconnu");
    test.lay(standin::straight_route(20));
    test.alter([](Json& route) { route.set("format", "autre"); });
    EXPECT_EQ(test.refusal("speciales/col/rendu/herbe/0/0"),
              "409 document-illisible: route.json illisible : format \"autre\" inconnu");
    // route.json still has its unknown format here, yet the expected refusal names the edit list:
    // for this request, that fault is reported first.
    must(write_file(test.stage().edits_file(), "{"));
    // An edit list that does not parse is refused as its every other reader refuses it.
    EXPECT_EQ(test.refusal("speciales/col/rendu/vegetation"),
              "409 retouches-illisibles: retouches.json illisible : " + retouche::parse_retouches("{").error());
}

TEST(RoutePreviews, AnswerOfTheRouteThatStandsWhileItIsWrittenAgain) {
    // route.json written again and again, as a route job does, while the previews read it: each answers of one whole
    // route, or, where the route changes under every read, refuses as for a route being written. None takes the
    // mixed read for a fault of its own.
    const RoutedApp test;
    test.lay(wooded_route(100));
    const Path file = test.stage().route_file();
    const Path next = file.parent_path() / "route.json.nouveau";
    const std::string text = must(read_text_file(file));
    std::atomic<bool> done = false;
    std::atomic<uint64_t> switches = 0;
    std::thread writer([&] {
        while (!done) {
            // Written beside and then renamed over, so a reader that opens route.json finds a
            // complete text, but perhaps another file than a moment before.
            must(write_file(next, text));
            must(rename_file(next, file));
            ++switches;
        }
    });
    std::map<std::string, int> outcomes;
    for (int round = 0; round < 10; ++round) {
        for (const char* request : {"rendu", "rendu/arbres", "rendu/tuile/0/0/0", "rendu/vegetation", "rendu/herbe/0/0",
                                    "apercu", "arbres"}) {
            const Response answer = test.call("GET", format("speciales/col/{}", request));
            // Only refusals are parsed, since a successful answer can be binary.
            const std::string code =
                answer.status == 200 ? "" : std::string(json(answer.body)["code"].as_string().value_or(""));
            // The key joins request and outcome, as in "rendu/vegetation 409 route-absente", so
            // that a failure below names the request it came from.
            ++outcomes[format("{} {}{}", request, answer.status, code.empty() ? "" : " " + code)];
        }
    }
    done = true;
    writer.join();
    // Without enough switches the requests would hardly have met a changing route, and the test
    // would prove little.
    EXPECT_GT(switches, 10U);
    for (const auto& [outcome, times] : outcomes) {
        EXPECT_TRUE(outcome.ends_with(" 200") || outcome.ends_with(" 409 route-absente")) << outcome << " × " << times;
    }
}

TEST(VegetationCache, ServesASoundFileAndRemakesAnyOther) {
    RoutedApp test;
    test.lay(wooded_route(100));
    const std::string payload = test.fetch("vegetation");
    const std::string grass = test.fetch("herbe/+0/-1");
    const Path file = test.folder / "cache/vegetation/col.bin";
    const std::string sound = must(read_text_file(file));
    // Plays a restart of the app on a given cache file: the new cache has nothing in memory, so
    // the answer comes from the file or is computed again.
    const auto restart_with = [&](std::string_view contents) {
        must(write_file(file, contents));
        test.app.vegetation_cache = std::make_shared<VegetationCache>();
        return test.fetch("vegetation");
    };
    // `from` must occur in the text: `replace` throws on the `npos` of a failed search. Only the
    // first occurrence changes.
    const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
        return text.replace(text.find(from), from.size(), to);
    };

    // A word that no computation writes tells that the file was used.
    const std::string marked = replaced(sound, "Larch02", "Marked!");
    EXPECT_TRUE(restart_with(marked) == replaced(payload, "Larch02", "Marked!"));
    // "+0" and "0" name the same square, and its plants are the same whether computed or taken
    // from the file.
    EXPECT_TRUE(test.fetch("herbe/0/-1") == grass);

    // In turn: three files cut short, the last by a single byte; eight bytes overwritten after the
    // opening "BXVC"; another version word; and a square moved elsewhere. The last two
    // replacements keep the length, so length checks alone would let them through.
    for (const std::string& unsound :
         {marked.substr(0, 15), marked.substr(0, 40), marked.substr(0, marked.size() - 1),
          "BXVC????????" + marked.substr(12), replaced(marked, "vegetation/3", "vegetation/2"),
          replaced(marked, R"("cases":[[-1,)", R"("cases":[[99,)")}) {
        EXPECT_TRUE(Vegetation(restart_with(unsound)).trees == Vegetation(payload).trees);
        // These files all derive from `marked`, so finding the computed word again tells that the
        // file was rewritten, and not merely passed over.
        EXPECT_THAT(must(read_text_file(file)), testing::HasSubstr("Larch02"));
    }
}

TEST(VegetationCache, WritesItsFileThroughNoLinkLeftAtItsNames) {
    RoutedApp test;
    test.lay(wooded_route(100));
    const Path file = test.folder / "cache/vegetation/col.bin";
    const Path victim = test.folder.write("victim", "precious");
    for (const Trap trap : traps) {
        must(remove_file_if_present(file));
        set_trap(trap, file, victim);
        // The earlier cache could answer from memory and write nothing, so each trap gets a new
        // one.
        test.app.vegetation_cache = std::make_shared<VegetationCache>();
        std::ignore = test.fetch("vegetation");
        EXPECT_EQ(must(read_text_file(victim)), "precious") << trap_name(trap);
        const auto info = link_info(file);
        // A plain file with a single name: neither a symbolic link nor a hard link shared with the
        // victim.
        EXPECT_TRUE(info && info->kind == FileKind::File && info->names == 1) << trap_name(trap);
        // Nor a temporary file: each write's has a name of its own, which nobody can have put a link at.
        EXPECT_EQ(must(list_folder(file.parent_path())), std::vector<Path>{file}) << trap_name(trap);
    }
}

/// Whether a temporary file of the folder stands empty: its writer has made it and not written it yet.
bool holds_empty_temporary(const Path& folder) {
    for (const Path& file : list_folder(folder).value_or(std::vector<Path>())) {
        const auto info = link_info(file);
        if (path_text(file).ends_with(".tmp") && info && info->size == 0) return true;
    }
    return false;
}

TEST(VegetationCache, TwoWritersOfOneFileLeaveEachOnlyAWholeFile) {
    // Two applications on one cache: the first has written its file and is about to move it into place when the
    // second makes its own temporary file; the first moves what it wrote, whatever the second does meanwhile.
    RoutedApp test;
    test.lay(wooded_route(100));
    const StageFolder stage = test.stage();
    const Path cache_dir = render_cache_dir(*test.app.stage_library);
    const Path file = cache_dir / "vegetation/col.bin";
    VegetationCache first;
    VegetationCache second;
    // The hook below tells the two writers apart by thread: the test's own thread plays the first.
    const std::thread::id first_thread = std::this_thread::get_id();
    std::mutex lock;
    std::condition_variable changed;
    bool second_started = false;
    bool second_made_its_file = false;
    bool first_done = false;
    std::optional<std::string> after_first;
    // The limit turns a missed step into a failed expectation instead of a test that hangs.
    const auto wait_for = [&](const bool& flag) {
        std::unique_lock held(lock);
        return changed.wait_for(held, std::chrono::seconds(60), [&] { return flag; });
    };
    const auto raise = [&](bool& flag) {
        const std::scoped_lock held(lock);
        flag = true;
        changed.notify_all();
    };
    std::jthread second_writer;
    // The hook runs on the thread that is about to touch a file, so blocking in it suspends that
    // writer. In the hook, each writer tests only the flag that it raises itself, which is why
    // those tests need no lock.
    arm_file_faults({.before = [&](uint64_t) {
        const auto thread = std::this_thread::get_id();
        const Path folder = file.parent_path();
        if (thread == first_thread && !second_started && is_folder(folder)) {
            bool written = false;
            for (const Path& entry : list_folder(folder).value_or(std::vector<Path>())) {
                const auto info = link_info(entry);
                written |= path_text(entry).ends_with(".tmp") && info && info->size > 0;
            }
            // The first writer goes on until its temporary file has contents; from then on, the
            // move into place is still to come.
            if (!written) return;
            // Raised before the thread starts, so that the first writer's later file operations do
            // not start another one.
            raise(second_started);
            second_writer =
                std::jthread([&] { std::ignore = second.current_vegetation(test.app.game, cache_dir, stage); });
            EXPECT_TRUE(wait_for(second_made_its_file)) << "the second writer never made its temporary file";
        } else if (thread != first_thread && !second_made_its_file && holds_empty_temporary(folder)) {
            raise(second_made_its_file);
            EXPECT_TRUE(wait_for(first_done)) << "the first writer never ended";
        }
    }});
    const auto vegetation = first.current_vegetation(test.app.game, cache_dir, stage);
    // Read before `first_done` is raised, while the second writer is still held, so this is what
    // the first one alone left in place.
    after_first = read_text_file(file).value_or("");
    raise(first_done);
    // The second writer has to end before the hook is disarmed and before the locals that both use
    // go away. The assertions that can leave the test early therefore come after.
    if (second_writer.joinable()) second_writer.join();
    disarm_file_faults();

    ASSERT_TRUE(second_started) << "the first writer wrote no temporary file";
    ASSERT_TRUE(vegetation && *vegetation);
    const uint64_t key = (*vegetation)->key;
    EXPECT_TRUE(preview_from_cache(as_bytes(*after_first), key))
        << "left in place: " << after_first->size() << " bytes";
    EXPECT_TRUE(preview_from_cache(as_bytes(must(read_text_file(file))), key));
}

TEST(VegetationCache, RequestsThatArriveTogetherShareOnePreview) {
    const RoutedApp test;
    test.lay(wooded_route(100));
    const StageFolder stage = test.stage();
    std::array<SharedVegetation, 6> previews;
    std::vector<std::jthread> requests;
    for (SharedVegetation& preview : previews) {
        // Each thread fills its own slot, so the array needs no lock.
        requests.emplace_back([&] { preview = test.read_vegetation(stage).value_or(nullptr); });
    }
    // Destroying a `jthread` joins it, so the slots are all filled past this line.
    requests.clear();
    ASSERT_NE(previews.front(), nullptr);
    // Every slot must refer to the very preview that the first one holds, not to an equal copy.
    EXPECT_THAT(previews, testing::Each(previews.front()));
}

TEST(VegetationCache, HoldsFewRoutesInMemoryHoweverManyStagesAreAskedAtOnce) {
    const RoutedApp test;
    const std::array<std::string, 6> ids = {"a", "b", "c", "d", "e", "f"};
    for (const std::string& id : ids) test.lay(wooded_route(100), id);
    std::array<bool, ids.size()> placed{};
    std::vector<std::jthread> requests;
    for (size_t i = 0; i < ids.size(); ++i) {
        // `i` is captured by value because the loop moves on while the threads run.
        requests.emplace_back([&, i] { placed[i] = test.read_vegetation(test.stage(ids[i])).has_value(); });
    }
    requests.clear();
    EXPECT_THAT(placed, testing::Each(true));
    // Equality asks for more than a respected limit: the limit must also be reached, so routes are
    // really read side by side.
    EXPECT_EQ(test.app.vegetation_cache->most_routes_in_memory(), max_routes_in_memory);
}

TEST(VegetationPayload, PairsEachTreeWithItsOwnTop) {
    PreviewPlacement placement{.yaw = 1};
    // A dropped top of the same height next door, and a tree pushed far from its own.
    placement.trees.candidates = {{{1.004, 2.006}, 20}, {{3, 2}, 20}, {{90, 0}, 15}, {{95, 0}, 9}};
    // The first tree stands 3 m from a top of its own height that lost its tree, and the second
    // was pushed 40 m from its own. Pairing by height or distance could go wrong, so `candidate`
    // decides.
    placement.trees.instances = {{.x = 3, .y = 2, .height = 20, .yaw = 1 - pi / 2, .candidate = 1},
                                 {.x = 90, .y = 40, .height = 15, .yaw = 1, .candidate = 2},
                                 {.x = 95, .height = 9, .candidate = 3}};
    const Vegetation preview(as_text(vegetation_payload(compute_vegetation(0xAB, placement))));
    EXPECT_EQ(preview.head["cle"], "00000000000000ab");
    // Top 0 is the only one that no tree names; its position is rounded to two decimals.
    EXPECT_EQ(preview.head["absents"], json("[[1.0,2.01]]"));
    EXPECT_EQ(preview.field<Vec2f>(0, 24), (Vec2f{3, 2}));
    EXPECT_EQ(preview.field<Vec2f>(1, 24), (Vec2f{90, 0}));
    // Headings are relative to the yaw of the placement: 1 - pi/2 less 1 is a quarter turn back,
    // stored as three quarters of 65536, or 49152.
    EXPECT_EQ(preview.field<uint16_t>(0, 20), 49152);
    EXPECT_EQ(preview.field<uint16_t>(1, 20), 0);
}

TEST(GrassPayload, HoldsThePlantsOfOneSquareInTheirOrder) {
    PreviewPlacement placement;
    placement.plants = std::make_shared<std::vector<stage::PlacedInstance>>(std::vector<stage::PlacedInstance>{
        {.x = 64}, {.x = 63.99, .mesh = 5, .up = {-1, 0.004, 0}}, {.x = -0.1}, {.x = 1}});
    VegetationPreview preview = compute_vegetation(7, placement);
    // Squares are 64 m wide and the entries read i, j, count: x = 64 already falls in square 1,
    // 63.99 and 1 in square 0, and -0.1 in square -1.
    EXPECT_EQ(json(preview.head)["cases"], json("[[-1,0,1],[0,0,2],[1,0,1]]"));

    const std::string square(as_text(grass_payload(preview, {0, 0})));
    // A header of 16 bytes, then 24 bytes for each of the two plants.
    ASSERT_EQ(square.size(), 16U + 2 * 24);
    // The mesh comes first, then the upward direction in signed bytes scaled by 127: -1 gives
    // -127, or 0x81, and 0.004 gives 0.508, rounded to 1.
    EXPECT_EQ(square.substr(16 + 18, 6), std::string("\x05\x81\x01\0\0\0", 6));
    EXPECT_EQ(value_at<float>(square, 16 + 24), 1);
    // A square without plants still gets its header, with the key 7 in the last eight bytes. The
    // explicit length keeps the zero bytes in the expected string.
    EXPECT_EQ(as_text(grass_payload(preview, {0, 1})), std::string("BXH1\0\0\0\0\7\0\0\0\0\0\0\0", 16));

    // The head keeps its length but now announces five plants where four are stored, which must be
    // enough for the file to be refused.
    preview.head.replace(preview.head.find("[0,0,2]"), 7, "[0,0,3]");
    EXPECT_FALSE(preview_from_cache(vegetation_cache_file(preview), 7));
}

}  // namespace
}  // namespace brix::app
