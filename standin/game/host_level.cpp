/*
 * Describes the host level and the cells that stream into it. The table of cells drives both
 * sides: the level gets streaming objects for each row and a grid that finds them by square, and
 * the game gets a package for the rows that are not left out by name. Within the level, objects
 * are added before those that refer to them, up to the world itself; where two refer to each
 * other, one path is formed from the name in advance. Names therefore have to be built in the same
 * way wherever they occur.
 */
#include <map>

#include "marl-base/math.hpp"
#include "marl-uasset/property/value.hpp"
#include "standin/game/contents.hpp"
#include "standin/game/host.hpp"
#include "standin/game/static_mesh.hpp"

namespace standin {
namespace {

using uasset::vector_to_json;

constexpr const char* rock_mesh = "/Game/Props/WalesProps/SM_Boulder";
constexpr const char* hills_mesh = "/Game/Environments/WalesS4HafrenSouth/Backgrounds/SM_Hills";
constexpr const char* sky_mesh = "/Game/Sky/SM_Dome";

constexpr const char* scenery_layer = "DataLayer_BE01CD964559FE7DF04AF19AE47AF47A";
constexpr const char* crowd_layer = "DataLayer_E8A330AF4A39FA1008DA5DB320303166";
constexpr const char* idle_layer = "DataLayer_C2CDF8EA4FD154BD45E63F93ACB7BD69";

// 128 squares a side around the origin, which hold the largest physics box that a stage can have.
constexpr double cell_size_cm = 12'800;
constexpr int64_t cells_per_side = 128;
constexpr int64_t middle_cell = cells_per_side / 2;
// Must stay within the grid, which reaches 64 * 12,800 = 819,200 to each side of the origin.
constexpr double world_reach_cm = 700'000;

// A cell of the grid. Column and row count squares from the corner of the grid, not from the
// origin: 64 is the first square on the positive side, and smaller numbers lie on the negative
// side.
struct HostCell {
    std::string name;
    int64_t column = 0;
    int64_t row = 0;
    std::vector<std::string> layers{};
};

// Two cells share the square 89, 73 and differ in their layers, so a square is no key for a cell.
// Two others have no layers, and the last one lies on the negative side of both axes, far from the
// rest.
const HostCell host_cells[] = {
    {"0B7RQ2M4K8TZ1XW5C9HD3VFNJ", 86, 71, {scenery_layer}},
    {template_cell_name, 89, 73, {scenery_layer, crowd_layer}},
    {"7KX0P3LQ9WZD2M6HB4NC8TR1A", 89, 73, {"DataLayer_0F1E2D3C4B5A69788796A5B4C3D2E1F0", crowd_layer}},
    {game_cell_name, 83, 68},
    {"0ZD5H1JW7QK3B9XM2T6RC4LPE", 91, 74},
    {"9CM8T2VB6XN1QJ4ZK7W0HD5RF", 60, 62, {idle_layer}},
};

/// Returns the object path of the runtime cell.
std::string add_cell_objects(Package& level, const HostCell& cell) {
    const std::string runtime_name = in_level(format("{}.{}", spatial_hash_name, cell.name));
    // The middle of a square along one axis. Column 86 gives (86 - 64 + 0.5) * 12,800 = 288,000,
    // and row 71 gives 96,000. Without the half, the result would be the square's lower edge.
    const auto centre_of = [](int64_t square) {
        return (static_cast<double>(square - middle_cell) + 0.5) * cell_size_cm;
    };
    const Vec3 centre{centre_of(cell.column), centre_of(cell.row), 0};

    // The streaming object and the runtime cell refer to each other. The cell is added last, so
    // its path is made from its name here, and the name must be the one it is added under below.
    const std::string streaming = level.add(
        {format("{}:WorldPartitionLevelStreaming_{}", host_name, cell.name), "WorldPartitionLevelStreamingDynamic",
         Json::object({{"StreamingCell", level.object(runtime_name)},
                       {"WorldAsset", format("{}.{}", host_cell(cell.name), host_name)},
                       {"PackageNameToLoad", host_cell(cell.name)}})});
    const std::string data = level.add(
        {runtime_name + ".WorldPartitionRuntimeCellDataSpatialHash_0", "WorldPartitionRuntimeCellDataSpatialHash",
         Json::object({{"Position", vector_to_json(centre)},
                       {"Extent", cell_size_cm / 2},
                       {"ContentBounds", box_value(centre + Vec3{-900, -900, 40'000}, centre + Vec3{900, 900, 43'000})},
                       {"GridName", "MainGrid"}})});

    Json runtime =
        Json::object({{"LevelStreaming", streaming}, {"CellGuid", guid_of(cell.name)}, {"RuntimeCellData", data}});
    // A cell without layers gets no DataLayers property at all, rather than an empty list.
    if (!cell.layers.empty()) runtime.entry("DataLayers").set("DataLayers", Json::array_of(cell.layers));
    return level.add({runtime_name, "WorldPartitionRuntimeLevelStreamingCell", runtime});
}

// Lists the occupied squares of a grid and maps their keys to places in that list. Only the first
// grid level is filled; the second is an empty object. The range for loading follows from the cell
// size: 51,200 for cells of 12,800.
Json streaming_grid(std::string_view name, double cell_size, const std::map<int64_t, Json>& squares) {
    Json finest = Json::object({{"LayerCells", Json::array()}, {"LayerCellsMapping", Json::array()}});
    for (const auto& [key, cells] : squares) {
        // The value is the index that the next push fills, so the mapping must be written before
        // the cells. The map is sorted by key, not by the order of the table: key 7996 gets index
        // 0, 8787 gets 1, 9174 gets 2.
        finest.entry("LayerCellsMapping").push(Json::object({{"key", key}, {"value", finest["LayerCells"].size()}}));
        finest.entry("LayerCells").push(Json::object({{"GridCells", cells}}));
    }
    return Json::object({{"GridName", name},
                         {"Origin", vector_to_json({})},
                         {"CellSize", round_to<int>(cell_size)},
                         {"LoadingRange", 4 * cell_size},
                         {"GridLevels", Json::array({finest, Json::object()})},
                         {"WorldBounds", box_value({-300'000, -200'000, 0}, {world_reach_cm, 450'000, 90'000})}});
}

// Works from the leaves up: cells, grids, hash, partition, and then the world settings, which hold
// the partition's path.
void add_world_partition(Package& level) {
    std::map<int64_t, Json> squares;
    for (const HostCell& cell : host_cells) {
        // The key numbers the squares row by row: row 73 and column 89 give 73 * 128 + 89 = 9433.
        // Both cells of that square are pushed to the same list, so six cells fill five squares.
        squares[cell.row * cells_per_side + cell.column].push(add_cell_objects(level, cell));
    }
    // The second grid has cells four times as large and no squares, so both of its lists stay
    // empty.
    const Json grids =
        Json::array({streaming_grid("MainGrid", cell_size_cm, squares), streaming_grid("HLOD0", 4 * cell_size_cm, {})});
    const std::string hash = level.add(
        {in_level(spatial_hash_name), "WorldPartitionRuntimeSpatialHash", Json::object({{"StreamingGrids", grids}})});
    const std::string partition = level.add(
        {in_level("WorldSettings.WorldPartition_0"), "WorldPartition", Json::object({{"RuntimeHash", hash}})});
    level.add({in_level("WorldSettings"), "MarlWorldSettings",
               Json::object({{"WorldPartition", partition}, {"BakedData", asset(host_baked_data_path)}})});
}

/// A brush of two metres a side, off its own centre, scaled to span the box from `min` to `max`.
void add_volume(Package& level, const std::string& name, Vec3 min, Vec3 max) {
    constexpr Vec3 brush_min{-100, -100, -50};
    constexpr double brush_side = 200;
    // Taken per axis, so the box may have unequal sides, but `max` must lie above `min` on each
    // axis: equal values flatten the brush, and swapped ones mirror it.
    const Vec3 scale = (max - min) / brush_side;
    // The brush scales about its own origin, so its scaled corner has to be taken off the box's
    // corner. For heights from 10,000 to 90,000 the scale is 400 and the location 10,000 + 50 *
    // 400 = 30,000, not the box's middle at 50,000.
    const Vec3 location = min - Vec3{brush_min.x * scale.x, brush_min.y * scale.y, brush_min.z * scale.z};

    const Json convex =
        Json::object({{"ElemBox", box_value(brush_min, brush_min + Vec3{brush_side, brush_side, brush_side})}});
    const std::string body =
        level.add({in_level(name + ".BrushComponent0.BodySetup_0"), "BodySetup",
                   Json::object({{"AggGeom", Json::object({{"ConvexElems", Json::array({convex})}})}})});
    add_actor(level, name, "Volume",
              {"BrushComponent0", "BrushComponent",
               Json::object({{"BrushBodySetup", body},
                             {"RelativeLocation", vector_to_json(location)},
                             {"RelativeScale3D", vector_to_json(scale)}})});
}

Export mesh_component(const char* mesh, Vec3 location) {
    return {"StaticMeshComponent0", "StaticMeshComponent",
            Json::object({{"StaticMesh", asset(mesh)}, {"RelativeLocation", vector_to_json(location)}}),
            native_words({0, 0, 1, 0})};
}

void add_scenery(Package& level) {
    add_actor(level, "StaticMeshActor_12", "StaticMeshActor", mesh_component(rock_mesh, {301'000, 99'000, 41'000}));
    add_actor(level, "BP_DMSky_C_1", "BP_DMSky_C", mesh_component(sky_mesh, {}), Json::object({{"TimeOfDay", 14.5}}));
    add_actor(level, "Background_2", "StaticMeshActor", mesh_component(hills_mesh, {900'000, 0, 30'000}));
    add_actor(level, "DecalActor_4", "DecalActor",
              {"NewDecalComponent", "DecalComponent", Json::object({{"DecalSize", vector_to_json({50, 200, 200})}})});
    add_actor(level, "WorldPartitionHLOD_0", "WorldPartitionHLOD", {"Root", "SceneComponent"},
              Json::object({{"LODLevel", 1}}));

    // Draws the rock's mesh under the terrain's name, at the origin. Its list of override
    // materials is present but holds a single null, so it names no material.
    Export terrain = mesh_component(rock_mesh, {});
    terrain.properties.set("OverrideMaterials", Json::array({nullptr}));
    add_actor(level, "SM_WalesS4HafrenSouthTerrain0001", "StaticMeshActor", std::move(terrain));

    add_actor(level, "RuntimeVirtualTextureVolume_1", "RuntimeVirtualTextureVolume",
              {"VirtualTextureComponent", "RuntimeVirtualTextureComponent",
               Json::object({{"StreamLowMips", 3},
                             {"RelativeLocation", vector_to_json({226'000, 16'500, 30'000})},
                             {"RelativeScale3D", vector_to_json({200'000, 200'000, 30'000})}})});
}

Package level_package() {
    Package level{.path = host_level_path, .is_level = true, .shader_map_hashes = {{0x5A, 0x01, 0x02}}};
    // Has the same type as the physics bounds and comes before them, so only the name tells the
    // two volumes apart.
    add_volume(level, "AudioVolume_0", {0, 0, 0}, {1000, 1000, 1000});
    add_scenery(level);
    // 4000 by 3000 m, and from 100 to 900 m high.
    add_volume(level, "PhysicsWorldBounds_1", {100'000, -50'000, 10'000}, {500'000, 250'000, 90'000});
    add_world_partition(level);
    // The partition's function returns no path, so the settings are referred to by name; it has to
    // be the name that they were added under.
    const std::string persistent =
        level.add({format("{}:PersistentLevel", host_name), "Level",
                   Json::object({{"WorldSettings", level.object(in_level("WorldSettings"))}})});
    level.add({host_name, "World", Json::object({{"PersistentLevel", persistent}})});
    return level;
}

Package rock_cell(std::string_view name) {
    Package cell = empty_cell(name);
    add_actor(cell, "StaticMeshActor_7", "StaticMeshActor", mesh_component(rock_mesh, {290'000, 95'000, 41'000}));
    return cell;
}

}  // namespace

void add_host_level(Game& game) {
    for (const char* mesh : {rock_mesh, hills_mesh, sky_mesh}) {
        game.add(mesh_package(mesh, {.lods = {box_lod({-100, -100, 0}, {100, 100, 150})}}));
    }
    game.add(level_package());
    for (const HostCell& cell : host_cells) {
        // The level lists these two cells like the others, but this function adds no package for
        // them.
        if (cell.name != game_cell_name && cell.name != template_cell_name) game.add(rock_cell(cell.name));
    }
    // A level whose path only begins like the host's.
    game.add(simple_asset(format("{}Reverse", host_level_path), "World"));
}

}  // namespace standin
