/*
 * Makes a package of collision data, ground meshes and simple shapes, along with the physical
 * materials that these refer to. baked_data builds it for a given number of meshes: add_baked_data
 * puts a small one in the game, and a larger one with the same path among the patches. Each list
 * of colliders comes with a table that splits it by data layer, and the counts in that table are
 * those of the lists, so the two agree.
 */
#include "marl-uasset/property/value.hpp"
#include "standin/game/contents.hpp"
#include "standin/game/host.hpp"

namespace standin {
namespace {

using uasset::vector_to_json;

constexpr size_t mesh_collider_count = 12;
// ground_patch takes the first two in turn, so their places matter; add_baked_data makes an asset
// for each of the five.
constexpr const char* material_names[] = {"PM_SurfaceGravelHard", "PM_SurfaceGrassWales", "PM_SurfaceTarmacSmooth",
                                          "PM_WallRock", "PM_WallWoodTreeTrunks"};

std::string material_package(std::string_view name) { return format("/Game/Data/Gameplay/PhysicalMaterials/{}", name); }

/// A sloping square of ground, one vertex a metre: x, height and y. From 19 vertices a side, readers see blobs.
Json ground_patch(size_t number, uint32_t side) {
    Json positions;
    Json indices;
    const double along = static_cast<double>(number);
    for (uint32_t row = 0; row < side; ++row) {
        for (uint32_t column = 0; column < side; ++column) {
            // Each patch lies 100 m further in x, 10 m higher and 75 m further in y than the one
            // before: patch 2 starts at 2660, 420 and 715.
            for (const double value :
                 {2460 + 100 * along + column, 400 + 10 * along + 0.25 * row, 565 + 75 * along + row}) {
                positions.push(value);
            }
            // The first row and column have no square behind them; at vertex 0 the indices would
            // wrap below zero.
            if (row == 0 || column == 0) continue;
            const uint32_t corner = row * side + column;
            // Two triangles that share a diagonal. With 4 vertices a side, vertex 5 at row 1 and
            // column 1 gives 0, 4, 5 and 0, 5, 1.
            for (const uint32_t index :
                 {corner - side - 1, corner - 1, corner, corner - side - 1, corner, corner - side}) {
                indices.push(index);
            }
        }
    }
    return Json::object({{"Positions", positions},
                         {"Indices", indices},
                         {"PhysMaterial", asset(material_package(material_names[number % 2]))},
                         {"bDoubleSided", false},
                         {std::string(uasset::unmasked_key), Json::array({"bDoubleSided"})}});
}

// The centre is in centimetres with the height last, unlike the vertices of the ground, which are
// in metres with the height second.
Json capsule(double x, double z) {
    return Json::object({{"Center", vector_to_json({x, 90'000, z})},
                         {"Rotation", uasset::rotator_to_json(3, 40, 88)},
                         {"Radius", 20.0},
                         {"Length", 600.0},
                         {"RestOffset", 0.5}});
}

Json simple_colliders() {
    const auto collider = [](std::string_view material, const char* list, Json shapes) {
        return Json::object({{list, std::move(shapes)}, {"PhysMaterial", asset(material_package(material))}});
    };
    // The barn on the hill stands highest once squashed: 306 m, a twentieth of 200 m, and half its diagonal of 13 m.
    const Json barn = Json::object(
        {{"Center", vector_to_json({280'000, 80'000, 59'000})}, {"X", 1200.0}, {"Y", 400.0}, {"Z", 300.0}});
    const Json buoy = Json::object({{"Center", vector_to_json({280'000, 70'000, 25'000})}, {"Radius", 80.0}});
    // Five colliders with six shapes: the fourth has two capsules under one material and counts
    // once in the strides.
    return Json::array({
        collider("PM_SurfaceGravelHard", "Boxes", Json::array({barn})),
        collider("PM_SurfaceGrassWales", "Spheres", Json::array({buoy})),
        collider("PM_SurfaceGrassWales", "Capsules", Json::array({capsule(290'000, 43'000)})),
        collider("PM_WallWoodTreeTrunks", "Capsules",
                 Json::array({capsule(291'000, 39'000), capsule(291'100, 41'000)})),
        collider("PM_WallWoodTreeTrunks", "Capsules", Json::array({capsule(292'000, 42'000)})),
    });
}

/// The first collider belongs to a data layer, and the others to none.
Json strides(size_t count) {
    const auto run = [](size_t first, size_t length) {
        return Json::object({{"Values", Json::array({Json::object({{"Index", first}, {"CollidersNum", length}})})}});
    };
    // Twelve colliders give index 0 with length 1, then index 1 with length 11. The count must be
    // at least 1, as the subtraction is unsigned.
    return Json::object({{"DataLayer_BE01CD964559FE7DF04AF19AE47AF47A", run(0, 1)}, {"None", run(1, count - 1)}});
}

Package baked_data(size_t mesh_count) {
    Json meshes;
    // Patches 1, 4, 7 and 10 are large enough to be seen as blobs, which makes one of 3 meshes and
    // four of 12.
    for (size_t i = 0; i < mesh_count; ++i) meshes.push(ground_patch(i, i % 3 == 1 ? 20 : 4));
    const Json shapes = simple_colliders();

    Package package{.path = host_baked_data_path, .bulk = Bytes(96, 0xB1)};
    // The container goes in first, since the asset refers to it by what add gives back.
    const std::string container =
        package.add({.name = package.asset_name() + ":BakedDataContainer_0",
                     .type = "BakedDataContainer",
                     .properties = Json::object({{"BakedMeshCollisionData", meshes},
                                                 {"BakedSimpleCollisionData", shapes},
                                                 {"DataLayerToMeshCollisionDataIndices", strides(mesh_count)},
                                                 {"DataLayerToSimpleCollisionDataIndices", strides(shapes.size())}}),
                     .flags = uasset::object_flag_public});
    package.add({package.asset_name(), "BakedDataAsset", Json::object({{"Container", container}})});
    return package;
}

}  // namespace

void add_baked_data(Game& game) {
    for (const char* name : material_names) {
        game.add(simple_asset(material_package(name), "PhysicalMaterial", Json::object({{"Friction", 0.7}})));
    }
    // The first release has too few colliders to build a stage from: only the patched one will do.
    game.add(baked_data(3));
    game.patches.push_back(baked_data(mesh_collider_count));
    game.patches.back().shader_map_hashes = {{0xBA, 0x4E, 0xD0}};
}

}  // namespace standin
