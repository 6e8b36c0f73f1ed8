/*
 * Follows plants from a loose list to cells that the game can stream: they are sorted into the
 * squares of a grid, each square is written as a package modelled on one of the host's cells, and
 * the cells are entered in the level's spatial hash. Tests alter the host in its described form,
 * cook it, run the code on the result and read the output back. A cell has to be registered in the
 * level before the hash can refer to it.
 */
#include <gmock/gmock.h>

#include "marl-base/parallel.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/container_writer.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "marl-stage/tests/vegetation/read_back.hpp"
#include "marl-stage/vegetation/cell_package.hpp"
#include "marl-stage/vegetation/plant_meshes.hpp"
#include "marl-stage/vegetation/spatial_hash.hpp"
#include "standin/game/host.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using test::error_of;
using test::json;
using test::must;
using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::Not;

std::string cells_error(std::string_view message) { return format("cellules de végétation invalide : {}", message); }

TEST(Grid, HasAPowerOfTwoOfSquaresAroundItsCentre) {
    // An extent of 320 takes exactly 32 squares of 10, and a maximum on the far edge still counts
    // as inside. One unit more no longer fits, so the count doubles to 64 and the origin moves to
    // 0 - 64 × 10 / 2 = -320.
    EXPECT_EQ(fit_grid({}, 10, {-160, -160}, {160, 160}), (HostGrid{{-160, -160}, 10, 32}));
    EXPECT_EQ(fit_grid({}, 10, {-160, -160}, {160, 161}), (HostGrid{{-320, -320}, 10, 64}));
    // An extent of no size still gets one square, centred on the point: 7 - 10 / 2 = 2.
    EXPECT_EQ(fit_grid({7, 7}, 10, {7, 7}, {7, 7}), (HostGrid{{2, 2}, 10, 1}));
    // Reaching 2^30 to one side of the centre takes 2^31 squares of size 1, which is still
    // accepted. At 0.999 the next power of two would be 2^32, which is refused, as are sizes that
    // are zero, negative, infinite or NaN.
    EXPECT_TRUE(fit_grid({}, 1, {}, {0x1p30, 0}));
    for (const double size : {0.999, 0.0, -1.0, infinity, std::nan("")})
        EXPECT_FALSE(fit_grid({}, size, {}, {0x1p30, 0}));
}

TEST(Grid, InstancesAreSortedIntoItsSquares) {
    const MeshSet meshes{{.path = "", .bounds = {.sphere_radius = 50}}};
    // North is the game's x.
    const std::vector<PlacedInstance> instances{
        {.x = 1, .y = 10, .scale = 2}, {.x = 1, .y = 9.99}, {.x = 1, .y = -1}, {.x = 1, .y = 10, .z = std::nan("")}};
    // A y of 10 m is 1000 in the game's x and opens square 1, while 9.99 m stays in square 0. For
    // -1 m the division has to round down to -1, written m1 in the name; rounding towards zero
    // would put it in square 0.
    const auto cells = bucket_by_cell({{0, 0}, 1000, 8}, "ColVeg", instances, meshes, {});
    ASSERT_EQ(cells.size(), 3U);
    EXPECT_THAT((std::array{cells[0].name, cells[1].name, cells[2].name}),
                ElementsAre("ColVegm1x0", "ColVeg0x0", "ColVeg1x0"));
    EXPECT_EQ(cells[2].instances.size(), 2U);
    // The sphere's radius of 50 doubles with the scale, so the plant at (1000, 100, 0) reaches 100
    // in each direction. The NaN height of the other plant in this cell must not spread into the
    // box.
    EXPECT_EQ(cells[2].bounds.min, (Vec3{900, 0, -100}));
    EXPECT_EQ(cells[2].bounds.max, (Vec3{1100, 200, 100}));
}

class CellPackage : public testing::Test {
protected:
    test::HostGame& game = test::host_game();
    standin::Package model = game.package(standin::host_cell(standin::template_cell_name));
    MeshSet meshes = must(load_ground_cover_meshes(game.index, game.schema));

    // The model is cooked anew on each call, so whatever a test has changed in it by then takes
    // effect.
    Result<Bytes> write(std::vector<PlacedInstance> instances) {
        const CellTemplate cooked{standin::host_level_path, standin::template_cell_name, test::cooked(model)};
        return write_vegetation_cell(game.index, game.schema, cooked, {"ColVeg1x2", std::move(instances)}, meshes, {});
    }
};

TEST_F(CellPackage, HasOneComponentForEachMeshInUse) {
    // Three plants of two meshes, given out of order. Components come out by rising mesh number,
    // so mesh 2 is first and mesh 4, with two instances, second.
    const auto cell = game.open(must(write({{.mesh = 4}, {.mesh = 2}, {.mesh = 4}})));
    EXPECT_EQ(cell.package.name, standin::host_cell("ColVeg1x2"));
    EXPECT_THAT(std::string(*game.properties(cell, ":PersistentLevel")["WorldPartitionRuntimeCell"].as_string()),
                EndsWith(".WorldPartitionRuntimeSpatialHash_0.ColVeg1x2"));

    const auto components = test::visible_components(cell, game.schema);
    ASSERT_EQ(components.size(), 2U);
    EXPECT_EQ(game.properties(cell, "_25_9")["InstanceComponents"],
              Json::array({components[0].path, components[1].path}));
    const Json& stones = components[0].properties;
    const Json& ribwort = components[1].properties;
    const std::string material = principal_object_path(*meshes[4].material);
    EXPECT_EQ(stones["StaticMesh"], principal_object_path(meshes[2].path));
    EXPECT_EQ(stones["InstanceEndCullDistance"], 10000);
    EXPECT_EQ(stones["CastShadow"], false);
    // A component written without a material has no such property at all, and further down it must
    // not depend on the other component's material either.
    EXPECT_FALSE(stones.contains("OverrideMaterials"));
    EXPECT_EQ(ribwort["OverrideMaterials"], Json::array({material}));
    EXPECT_EQ(ribwort["NumBuiltInstances"], 2);
    EXPECT_EQ(ribwort["InstanceReorderTable"], json("[0, 1]"));

    // Both the mesh and the material have to be listed, so that they are loaded before the
    // component that uses them.
    EXPECT_THAT(test::dependencies_of(cell, "HISM_BrixPlant_1"),
                testing::IsSupersetOf({material, principal_object_path(meshes[4].path)}));
    EXPECT_THAT(test::dependencies_of(cell, "HISM_SM_Bush_0"), Not(Contains(material)));

    // With a single mesh in use, no second component may be left showing.
    EXPECT_EQ(test::visible_components(game.open(must(write({{.mesh = 7}}))), game.schema).size(), 1U);
}

TEST_F(CellPackage, NamesAMeshAndItsMaterialAsTheGameSpellsThem) {
    // This copy keeps the game's own spelling before both paths are changed in letter case only.
    // The assets must still be found, and the written package must use the game's spelling and not
    // the one that was asked for.
    const InstancedMesh spelt = meshes[4];
    meshes[4].path = replace_all(spelt.path, "GroundCover", "Groundcover");
    meshes[4].material = replace_all(*spelt.material, "Generated", "generated");

    const Json component =
        test::visible_components(game.open(must(write({{.mesh = 4}}))), game.schema).at(0).properties;
    EXPECT_EQ(component["StaticMesh"], principal_object_path(spelt.path));
    EXPECT_EQ(component["OverrideMaterials"][0], principal_object_path(*spelt.material));
}

TEST_F(CellPackage, RefusesATemplateOfAnotherShape) {
    // The level is still missing when the second root is added, yet the error changes, so roots
    // are checked before the level. The last template is a new and empty cell, which fails for
    // want of a HISM.
    test::export_named(model, ":PersistentLevel") = {format("{}:PersistentLevel", standin::host_name), "Object"};
    EXPECT_EQ(error_of(write({{}})), cells_error("cellule sans niveau"));
    model.add({standin::in_level("SecondRoot"), "SceneComponent"});
    EXPECT_EQ(error_of(write({{}})), cells_error(model.path + " : un acteur PCG et une racine attendus"));
    model = standin::empty_cell(standin::template_cell_name);
    EXPECT_EQ(error_of(write({{}})), cells_error(model.path + " : pas de HISM"));
}

TEST_F(CellPackage, CellsGiveTheSameContainerAtAnyThreadCount) {
    // More cells than are arranged ahead of the one being written, of a few hundred instances each.
    std::vector<VegetationCell> cells;
    // The cells fill 5 × 8 squares of 400 m. Their instance counts range from 50 to 170 and repeat
    // every seven cells, so the threads get pieces of work of unequal size.
    for (size_t cell = 0; cell < 40; ++cell) {
        std::vector<PlacedInstance> instances;
        for (size_t i = 0; i < 50 + 20 * (cell % 7); ++i) {
            const double along = static_cast<double>(i * 7 + cell);
            instances.push_back({.x = 400.0 * (cell % 5) + std::fmod(along * 3.7, 400),
                                 .y = 400.0 * (cell / 5) + std::fmod(along * 11.3, 400),
                                 .mesh = (i * 3 + cell) % meshes.size(),
                                 .scale = 0.8 + 0.01 * static_cast<double>(i % 40),
                                 .yaw = along});
        }
        cells.push_back({format("ColVeg{}x{}", cell % 5, cell / 5), std::move(instances)});
    }
    const CellTemplate cooked{standin::host_level_path, standin::template_cell_name, test::cooked(model)};
    // Builds a whole container in memory. The data buffer is declared before the writer because
    // the writer's callback appends to it by reference, and the bytes are complete once finish()
    // has returned the other two files.
    const auto container_of = [&](size_t threads) {
        set_worker_count(threads);
        Bytes data;
        iostore::ContainerWriter writer("cells", "../../../", [&](ByteView bytes) -> Result<> {
            data.insert(data.end(), bytes.begin(), bytes.end());
            return {};
        });
        must(add_vegetation_cells(game.index, game.schema, cooked, cells, meshes, {}, writer));
        const iostore::ContainerFiles files = must(std::move(writer).finish());
        set_worker_count(0);
        return std::tuple(data, files.utoc, files.pak);
    };
    const auto one = container_of(1);
    // Asks for more than 1000 bytes a cell on average, so two nearly empty containers cannot pass
    // as equal.
    EXPECT_GT(std::get<0>(one).size(), 40 * 1000U);
    EXPECT_TRUE(one == container_of(5));
}

class SpatialHash : public testing::Test {
protected:
    static constexpr const char* hash_name = "WorldPartitionRuntimeSpatialHash_0";
    // 128 squares of 12,800 are 1,638,400 wide, and centring that on zero puts the origin at
    // -819,200.
    static constexpr HostGrid host_grid{{-819'200, -819'200}, 12'800, 128};

    test::HostGame& game = test::host_game();
    standin::Package described = game.package(standin::host_level_path);

    // Returns a reference into the description, so a change made through it is there at the next
    // cooking.
    Json& main_grid() { return test::export_named(described, hash_name).properties.entry("StreamingGrids").items()[0]; }
    Json& finest_level() { return main_grid().entry("GridLevels").items()[0]; }

    std::string read_error() { return error_of(read_host_grid(game.open(described), game.schema)); }

    // The names are registered first, which gives the level exports for the cells, and then the
    // hash is rewritten to list them. Saving and opening the level again means that tests see what
    // a file would hold. An error from the rewriting is returned to the test.
    Result<uasset::Asset> add(const std::vector<CellKey>& keys) {
        std::vector<VegetationCell> cells;
        std::vector<std::string> names;
        for (const CellKey key : keys) {
            names.push_back(format("Ours{}", names.size()));
            cells.push_back({names.back(), {}, key, {{1, 2, 3}, {4, 5, 6}}});
        }
        auto level = game.open(must(register_vegetation_cells(game.index, game.schema, test::cooked(described),
                                                              standin::template_cell_name, names)));
        MARL_TRY(rewrite_spatial_hash(level, game.schema, host_grid, cells, "/Game/Col/_Generated_", "Col"));
        return game.open(must(level.to_bytes()));
    }
};

TEST_F(SpatialHash, NewCellsJoinASquareOrOpenOne) {
    EXPECT_EQ(must(read_host_grid(game.open(described), game.schema)), host_grid);
    const auto level = must(add({{89, 73}, {2, 3}, {2, 3}}));
    // Reading checks every listed cell against its square, ours included.
    EXPECT_EQ(must(read_host_grid(level, game.schema)), host_grid);

    const Json grid = game.properties(level, hash_name)["StreamingGrids"][0];
    const Json& lists = grid["GridLevels"][0]["LayerCells"];
    const auto path = [&](const char* name) {
        return level.export_paths[must(find_cell_exports(ExportFinder(level), name)).runtime_cell];
    };
    // Square (89, 73) already has a list, number 3, where our cell becomes the third entry. Square
    // (2, 3) has none, so its two cells share one new list at the end, number 5.
    ASSERT_EQ(lists.size(), 6U);
    EXPECT_EQ(lists[3]["GridCells"][2], path("Ours0"));
    EXPECT_EQ(lists[5]["GridCells"], Json::array({path("Ours1"), path("Ours2")}));
    // This is the corner of square (2, 3): -819,200 + 2 × 12,800 = -793,600 and -819,200 + 3 ×
    // 12,800 = -780,800. The world grows by the whole square, not by the small box of the cells'
    // contents.
    EXPECT_EQ(test::box_from_json(grid["WorldBounds"]).min, (Vec3{-793'600, -780'800, 0}));

    const Json runtime = game.properties(level, ".Ours1");
    EXPECT_EQ(runtime["DataLayers"]["DataLayers"].size(), 0U);
    // Both cells come from the same template, so a guid that was merely copied would be equal in
    // the two.
    EXPECT_NE(runtime["CellGuid"], game.properties(level, ".Ours2")["CellGuid"]);
    const Json streaming = game.properties(level, *runtime["LevelStreaming"].as_string());
    EXPECT_EQ(streaming["StreamingCell"], path("Ours1"));
    EXPECT_EQ(streaming["WorldAsset"], "/Game/Col/_Generated_/Ours1.Col");
}

TEST_F(SpatialHash, CellsOutsideTheGridAreRefused) {
    must(add({{0, 127}}));
    // Each index has to be checked before the square's number is formed. (128, 0) would give 128,
    // which is the number of square (0, 1), and INT64_MIN × 128 overflows.
    for (const CellKey key : {CellKey{128, 0}, CellKey{0, -1}, CellKey{INT64_MAX, INT64_MIN}}) {
        EXPECT_EQ(error_of(add({key})), cells_error("nos cellules sortent de la grille de l'hôte"));
    }
}

TEST_F(SpatialHash, AListPastTheEndIsSkippedButNotAddedTo) {
    // Key 386 is square (2, 3), and there is no list 99. Reading passes over such an entry, but a
    // new cell for that square has no list to join, so adding one has to fail.
    finest_level().entry("LayerCellsMapping").push(json(R"({"key": 386, "value": 99})"));
    EXPECT_EQ(read_error(), "(no error)");
    EXPECT_EQ(error_of(add({{2, 3}})), cells_error("GridCells absent"));
}

// Each fault is met before those that were made earlier.
TEST_F(SpatialHash, AnUnexpectedHostIsRefused) {
    constexpr const char* cell = "9CM8T2VB6XN1QJ4ZK7W0HD5RF";
    Json& data =
        test::export_named(described, format("{}.WorldPartitionRuntimeCellDataSpatialHash_0", cell)).properties;
    // Key 7996 is 62 × 128 + 60, whereas X = 0 lies 819,200 / 12,800 = 64 columns in, which makes
    // the number 8000.
    data.entry("Position").set("X", 0.0);
    EXPECT_EQ(read_error(), cells_error(format("{} : clé 7996, la grille calculée en donne une autre", cell)));
    data.remove("Position");
    EXPECT_EQ(read_error(), cells_error(format("{} : position illisible", cell)));
    finest_level().remove("LayerCellsMapping");
    EXPECT_EQ(read_error(), cells_error("LayerCellsMapping absent"));
    // The lists are looked up through the levels, so the message names LayerCells although it is
    // GridLevels that was removed.
    main_grid().remove("GridLevels");
    EXPECT_EQ(read_error(), cells_error("LayerCells absent"));
    main_grid().set("CellSize", 0);
    EXPECT_EQ(read_error(), cells_error("grille illisible"));
    main_grid().set("GridName", "HLOD0");
    EXPECT_EQ(read_error(), cells_error("première grille autre que MainGrid"));
    // Has to be the last change, since main_grid() reaches into this list. A host without grids
    // gets the same message as one whose first grid has another name.
    test::export_named(described, hash_name).properties.remove("StreamingGrids");
    EXPECT_EQ(read_error(), cells_error("première grille autre que MainGrid"));
}

}  // namespace
}  // namespace marl::stage
