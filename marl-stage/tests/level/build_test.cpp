/*
 * Builds stages on the generated game and reads the results back. The first test runs the whole
 * build, mounts the container it wrote and compares the baked colliders with the sector triggers
 * and the physics bounds. The other two fill a StageBuild by hand and run single steps on it, in
 * the order that the build needs: sorting into cells before the level is rewritten, shaping the
 * ground before the terrain is taken. The first installs a game of its own, because it alters a
 * package and adds a container to the index; the others borrow the shared one.
 */
#include <gmock/gmock.h>

#include "marl-base/parallel.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/stage.hpp"
#include "marl-stage/steps/steps.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "marl-stage/tests/stage_parts.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace test;
using namespace testing;

/// The height of the highest collider of that material at a game position, in centimetres.
std::optional<double> collision_height(const Json& baked, std::string_view material, Vec2 position_cm) {
    // Vertices are compared, not triangle interiors: a triangle that covers the position but has
    // no corner within this distance in plan is not found.
    constexpr double within_m = 0.75;
    std::optional<double> height;
    for (const Json& collider : baked["BakedMeshCollisionData"].items()) {
        if (!collider["PhysMaterial"].as_string().value().ends_with(material)) continue;
        const auto coordinate = [&](size_t i) { return collider["Positions"][i].as_f64().value(); };
        // Positions is a flat list of x, height, y in metres, while the position is in centimetres
        // with the height third. Hence i and i + 2 make the plan position, and i + 1 times 100 the
        // height.
        for (size_t i = 0; i < collider["Positions"].size(); i += 3) {
            if (length(Vec2{coordinate(i), coordinate(i + 2)} - position_cm / 100) > within_m) continue;
            height = std::max(height.value_or(0), 100 * coordinate(i + 1));
        }
    }
    // Stays empty when no vertex matched, so that the Optional matcher fails instead of comparing
    // a made-up height.
    return height;
}

TEST(BuiltStage, HasTarmacUnderItsMarkersInsideBoundsThatGrewToHoldIt) {
    standin::Game described = standin::describe_game();
    // Altered before HostGame is constructed, since the constructor installs the description it is
    // given. The scale leaves a box that the stage does not fit, which box_enlarged confirms
    // below.
    export_named(*described.find(HOST_LEVEL.level), "PhysicsWorldBounds_1.BrushComponent0")
        .properties.set("RelativeScale3D", uasset::vector_to_json({200, 200, 100}));
    HostGame game(described);
    // About 721 m in plan, just above the 700 m that the host's layout needs for 500 m of timing,
    // and climbing 60 m so that each sector has a height of its own.
    const Route route = standin::route_along(standin::straight_line({0, 0, 900}, {600, 400, 960}), "asphalt");
    const StageReport report = must(run_stage(game.folder.path(), {game.index, game.schema, "Col", route, {}}));
    EXPECT_TRUE(report.fit.box_enlarged);

    // The container exists once run_stage has returned. The packages opened below are found
    // through this index, so it has to be added first.
    game.index.add_container(must(iostore::Container::open(game.folder / "brix_s_col_P.utoc")));
    const auto open = [&](const std::string& path) { return must(open_game_package(game.index, game.schema, path)); };
    const GameBox bounds = must(read_physics_bounds(open(stage_level_path("Col")), game.schema)).world_box();
    const auto baked = open(stage_baked_data_path("Col"));
    EXPECT_THAT(dependencies_of(baked, "BakedDataContainer_0"), Contains(EndsWith("PM_SurfaceTarmacSmooth")));
    const Json colliders = game.properties(baked, "BakedDataContainer_0");

    const auto cell = open(cell_path(stage_level_path("Col"), HOST_LEVEL.game_cell));
    for (const char* sector : {"RaceSector_0.Trigger", "RaceSector_1.Trigger", "RaceSector_2.Trigger"}) {
        const Vec3 trigger = uasset::vector_from_json(game.properties(cell, sector)["RelativeLocation"]).value();
        // The host's sector triggers float 2 m above its road.
        EXPECT_THAT(collision_height(colliders, "TarmacSmooth", trigger.xy()),
                    Optional(DoubleNear(trigger.z - 200, 10)));
        // Strict on both sides: a trigger lying on a face of the box fails too.
        for (size_t axis = 0; axis < 3; ++axis)
            EXPECT_THAT(trigger[axis], AllOf(Gt(bounds.min[axis]), Lt(bounds.max[axis])));
    }
}

TEST(BuiltStage, ItsVirtualTextureIsLoadedBeforeTheVolumeThatStreamsIt) {
    HostGame& game = host_game();
    const Route route;
    const StageEdits edits;
    iostore::ContainerWriter writer("unused", "../../../", {});
    StageBuild build{{game.index, game.schema, "Col", route, edits}, writer};
    build.tiles.tiles.emplace_back();
    // One name for the one tile added above; the two lists go together by position.
    build.tiles.mesh_names = {stage_tile_mesh_path("Col", 0)};
    build.ground_assets.svt_path = "/Game/BRIX/Stages/Col/SVT_Col";
    must(run_task(build, steps::sort_into_cells));

    const auto host_level = must(game.index.read_package(HOST_LEVEL.level));
    const auto level = game.open(must(steps::rewrite_level(clone_context(build), host_level, build.level)));
    const std::string& volume = level.export_paths[level.exports_of_class("RuntimeVirtualTextureComponent").at(0)];
    const std::string texture(game.properties(level, volume)["StreamingTexture"].as_string().value());
    // An object path is the package path, a dot and the object's name. The dot keeps a package
    // such as SVT_Col2 from matching.
    EXPECT_THAT(texture, StartsWith(*build.ground_assets.svt_path + "."));
    EXPECT_THAT(dependencies_of(level, volume), Contains(texture));
}

TEST(BuiltStage, TakesTheTerrainFinishedBesideTheNextStepsAsBuiltInOneGo) {
    HostGame& game = host_game();
    const Route route = standin::mountain_route();
    const StageEdits edits;
    iostore::ContainerWriter writer("unused", "../../../", {});
    StageBuild build{{game.index, game.schema, "Col", route, edits}, writer};
    must(run_task(build, steps::shape_ground));
    EXPECT_TRUE(build.ground.terrain.mesh.triangles.empty()) << "not before \"tuiles\"";
    // Other work on the shared threads meanwhile, as "hote" and "arbres" do.
    std::vector<double> busy(1000);
    // Reads the grid from 0 to 499.5 m while the terrain may still be in the making, so
    // shape_ground must leave a grid that can already be used although the mesh is empty.
    parallel_for(busy.size(), [&](size_t i) { busy[i] = height_at(build.ground.terrain.grid, 0.5 * i, 0); });
    must(run_task(build, steps::take_terrain));

    const TerrainMesh whole = must(build_stage_ground(build.axis, route.terrain)).terrain;
    const LayerMesh& taken = build.ground.terrain.mesh;
    ASSERT_FALSE(taken.triangles.empty());
    // Compared without tolerance, so the order of vertices and triangles must not depend on how
    // the threads shared the work.
    EXPECT_EQ(taken.triangles, whole.mesh.triangles);
    EXPECT_EQ(taken.positions, whole.mesh.positions);
    EXPECT_EQ(taken.normals, whole.mesh.normals);
    EXPECT_EQ(taken.uv0, whole.mesh.uv0);
    EXPECT_EQ(build.ground.terrain.grid.heights.size(), whole.grid.heights.size());
    // The draft is held no longer than that.
    const TerrainDraft& draft = build.terrain_finish.draft;
    // Capacity and not size: a vector that was merely cleared has size 0 but still holds its
    // memory.
    EXPECT_EQ(draft.fixed.capacity() + draft.chunks.capacity() + draft.seam.positions.capacity() +
                  draft.seam.triangles.capacity() + draft.seam.marks.capacity(),
              0u);
}

}  // namespace
}  // namespace marl::stage
