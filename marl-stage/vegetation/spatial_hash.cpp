/*
 * Adds vegetation cells to the runtime spatial hash of a host level. `read_host_grid` derives the
 * grid from the level and tests it on the cells already there. `register_vegetation_cells` works
 * on package bytes and gives each new cell copies of a template cell's three exports.
 * `rewrite_spatial_hash` then needs a level that holds those copies: it fills in their properties,
 * lists each cell under its square and widens the world bounds. The hash is edited as JSON in
 * place, through pointers and references into it, so it has to outlive them.
 */
#include "marl-stage/vegetation/spatial_hash.hpp"

#include <algorithm>
#include <bit>

#include "marl-base/rect.hpp"
#include "marl-base/text.hpp"
#include "marl-uasset/package/zen_add.hpp"
#include "marl-uasset/property/box_value.hpp"

namespace marl::stage {
namespace {

using uasset::Asset;
using uasset::Schema;

constexpr std::string_view hash_name = "WorldPartitionRuntimeSpatialHash_0";

std::string streaming_name(std::string_view cell) { return format("WorldPartitionLevelStreaming_{}", cell); }

std::optional<Vec2> read_xy(const Json& value) {
    const auto x = value["X"].as_f64();
    const auto y = value["Y"].as_f64();
    if (!x || !y) return std::nullopt;
    return Vec2{*x, *y};
}

void write_xy(Json& value, Vec2 point) {
    value.set("X", point.x);
    value.set("Y", point.y);
}

std::optional<Rect> read_world_bounds(const Json& main_grid) {
    const auto min = read_xy(main_grid["WorldBounds"]["Min"]);
    const auto max = read_xy(main_grid["WorldBounds"]["Max"]);
    if (!min || !max) return std::nullopt;
    return Rect{*min, *max};
}

/// What the hash files a square under. It wraps for a square far outside the grid.
int64_t square_number(const HostGrid& grid, CellKey key) {
    // Squares are numbered row by row: with 8 to a row, column 3 of row 2 has the number 2 * 8 + 3
    // = 19. Unsigned arithmetic makes the wrap well defined, which signed overflow would not be.
    return static_cast<int64_t>(static_cast<uint64_t>(key.iy) * grid.cells + static_cast<uint64_t>(key.ix));
}

// The result points into `hash`, which must outlive it. Only the first grid is looked at, and it
// has to be the main one.
Result<Json*> main_grid_of(Json& hash) {
    const auto grids = hash.entry("StreamingGrids").items();
    if (grids.empty() || grids.front()["GridName"].as_string() != "MainGrid") {
        return invalid(cells_subject, "première grille autre que MainGrid");
    }
    return &grids.front();
}

/// The finest level of the main grid: lists of cells, and which list each square has.
struct Squares {
    Json& lists;
    Json& mapping;
};

Result<Squares> squares_of(Json& main_grid) {
    const auto levels = main_grid.entry("GridLevels").items();
    // Both members are checked here because the results of `find` below are dereferenced without a
    // test.
    for (const std::string_view member : {"LayerCells", "LayerCellsMapping"}) {
        if (levels.empty() || !levels.front()[member].is_array()) return invalid(cells_subject, "{} absent", member);
    }
    return Squares{*levels.front().find("LayerCells"), *levels.front().find("LayerCellsMapping")};
}

// Works out a host cell's square from its stored position and compares it with the number that the
// host files it under. If they differed, new cells would be filed under the wrong squares.
Result<> check_host_cell(const Asset& level, const ExportFinder& finder, const Schema& schema, const HostGrid& grid,
                         std::string_view name, int64_t number) {
    MARL_TRY(const auto exports, find_cell_exports(finder, name));
    MARL_TRY(const auto data, level.read_properties(schema, exports.cell_data));
    const auto position = read_xy(data.properties["Position"]);
    if (!position) return invalid(cells_subject, "{} : position illisible", name);
    if (square_number(grid, grid.key_of(*position)) != number) {
        return invalid(cells_subject, "{} : clé {}, la grille calculée en donne une autre", name, number);
    }
    return {};
}

Result<> check_host_cells(const Asset& level, const Schema& schema, const HostGrid& grid, const Squares& squares) {
    const ExportFinder finder(level);
    for (const Json& entry : squares.mapping.items()) {
        const auto number = entry["key"].as_i64();
        const auto list = entry["value"].as_u64();
        if (!number || !list) return invalid(cells_subject, "clé de case illisible");
        for (const Json& cell : squares.lists[*list]["GridCells"].items()) {
            const std::string_view path = cell.as_string().value_or("");
            // Entries that are not text or have no dot are skipped; in the others the cell's name
            // follows the last dot.
            if (!path.contains('.')) continue;
            MARL_TRY(check_host_cell(level, finder, schema, grid, after_last(path, '.'), *number));
        }
    }
    return {};
}

/// The same in every build.
std::string cell_guid(std::string_view name) {
    const uint64_t id = iostore::package_id_from_name(name);
    // Both halves come from one 64-bit id, which depends on the name alone, and make 32
    // hexadecimal digits together.
    return format("{:016X}{:016X}", id, std::rotl(id, 23) ^ 0x5EEDA11CE11FACE5);
}

// The exports start out as copies of the template cell's, so the links between the three, the
// place of the cell and the package to load must all be set anew.
Result<> describe_cell(Asset& level, const Schema& schema, const HostGrid& grid, const VegetationCell& cell,
                       const CellExports& exports, const std::string& package, std::string_view stage_id) {
    MARL_TRY(edit_properties(level, schema, exports.runtime_cell, [&](Json& runtime) {
        runtime.set("LevelStreaming", level.export_paths[exports.level_streaming]);
        runtime.set("RuntimeCellData", level.export_paths[exports.cell_data]);
        runtime.set("DataLayers", Json::object({{"DataLayers", Json::array()}}));
        runtime.set("CellGuid", cell_guid(cell.name));
    }));
    MARL_TRY(edit_properties(level, schema, exports.cell_data, [&](Json& data) {
        const Vec2 centre = grid.point_in(cell.key, 0.5);
        data.set("Position", uasset::vector_to_json({centre.x, centre.y, 0}));
        data.set("Extent", grid.cell_size / 2);
        data.set("ContentBounds", uasset::box_value(cell.bounds.min, cell.bounds.max));
    }));
    return edit_properties(level, schema, exports.level_streaming, [&](Json& streaming) {
        streaming.set("StreamingCell", level.export_paths[exports.runtime_cell]);
        streaming.set("WorldAsset", format("{}.{}", package, stage_id));
        streaming.set("PackageNameToLoad", package);
    });
}

// The cell is appended without a search for it, so listing one twice would leave it there twice.
Result<> list_in_square(const Squares& squares, int64_t number, const std::string& runtime_cell) {
    const auto entries = squares.mapping.items();
    const auto entry =
        std::ranges::find_if(entries, [&](const Json& known) { return known["key"].as_i64() == number; });
    const auto list = entry == entries.end() ? std::nullopt : (*entry)["value"].as_u64();
    if (!list) {
        // The mapping takes the length of the lists before the push below: with 12 lists it stores
        // 12, the position that the new list is about to get.
        squares.mapping.push(Json::object({{"key", number}, {"value", squares.lists.size()}}));
        squares.lists.push(Json::object({{"GridCells", Json::array({runtime_cell})}}));
        return {};
    }
    if (!squares.lists[*list]["GridCells"].is_array()) return invalid(cells_subject, "GridCells absent");
    squares.lists.items()[*list].entry("GridCells").push(runtime_cell);
    return {};
}

/// The game works its grid out from the bounds, so they may only grow as far as that gives the same grid.
Result<> widen_world_bounds(Json& main_grid, const HostGrid& grid, std::span<const VegetationCell> cells) {
    auto bounds = read_world_bounds(main_grid);
    if (!bounds) return invalid(cells_subject, "WorldBounds illisible");
    for (const VegetationCell& cell : cells) {
        bounds->include(grid.point_in(cell.key, 0));
        bounds->include(grid.point_in(cell.key, 1));
    }
    const auto centre = read_xy(main_grid["Origin"]);
    if (!centre) return invalid(cells_subject, "Origin illisible");
    // Finding no grid at all counts as a difference too. Nothing has been written yet, so a
    // refusal leaves the stored bounds as they were.
    if (fit_grid(*centre, grid.cell_size, bounds->min, bounds->max) != grid) {
        return invalid(cells_subject, "nos cellules sortent de la grille de l'hôte");
    }
    // Only X and Y are set; the height range stays as the host has it.
    write_xy(main_grid.entry("WorldBounds").entry("Min"), bounds->min);
    write_xy(main_grid.entry("WorldBounds").entry("Max"), bounds->max);
    return {};
}

}  // namespace

Result<CellExports> find_cell_exports(const ExportFinder& level, std::string_view cell_name) {
    const std::string runtime_cell = format("{}.{}", hash_name, cell_name);
    CellExports exports;
    MARL_TRY(exports.runtime_cell, level.find(runtime_cell));
    // This last part of the name is the same for each cell; the path through the runtime cell
    // tells them apart.
    MARL_TRY(exports.cell_data, level.find(runtime_cell + ".WorldPartitionRuntimeCellDataSpatialHash_0"));
    MARL_TRY(exports.level_streaming, level.find(format(":{}", streaming_name(cell_name))));
    return exports;
}

Result<HostGrid> read_host_grid(const Asset& level, const Schema& schema) {
    MARL_TRY(const size_t hash_export, level.find_export(hash_name));
    MARL_TRY(auto hash, level.read_properties(schema, hash_export));
    MARL_TRY(Json* const main_grid, main_grid_of(hash.properties));

    const auto centre = read_xy((*main_grid)["Origin"]);
    const auto cell_size = (*main_grid)["CellSize"].as_f64();
    const auto bounds = read_world_bounds(*main_grid);
    const auto grid =
        centre && cell_size && bounds ? fit_grid(*centre, *cell_size, bounds->min, bounds->max) : std::nullopt;
    if (!grid) return invalid(cells_subject, "grille illisible");

    MARL_TRY(const auto squares, squares_of(*main_grid));
    // A grid can fit the bounds and still number its squares differently, so it is returned only
    // once the host's own cells agree with it.
    MARL_TRY(check_host_cells(level, schema, *grid, squares));
    return *grid;
}

Result<Bytes> register_vegetation_cells(const uasset::GameIndex& game, Schema& schema, Bytes level,
                                        std::string_view template_cell, std::span<const std::string> names) {
    if (names.empty()) return level;
    MARL_TRY(const auto asset, Asset::open(game, schema, std::move(level)));
    MARL_TRY(const auto model, find_cell_exports(ExportFinder(asset), template_cell));

    // Each copy keeps the template's name for its cell data, as `find_cell_exports` looks for one
    // fixed name under each cell.
    const std::vector<std::string> data_names(names.size(), asset.package.export_map[model.cell_data].name);
    std::vector<std::string> streaming_names;
    for (const std::string& name : names) streaming_names.push_back(streaming_name(name));

    // The cells come first because the copies of the data take the new cells' indexes. The
    // template's own indexes are used again on the grown packages, so adding exports must not move
    // those already there.
    MARL_TRY(const auto cells, uasset::add_exports_by_copy(asset.bytes, model.runtime_cell, names));
    MARL_TRY(const auto data, uasset::add_exports_by_copy(cells.bytes, model.cell_data, data_names, cells.indexes));
    MARL_TRY(auto streaming, uasset::add_exports_by_copy(data.bytes, model.level_streaming, streaming_names));
    return std::move(streaming.bytes);
}

Result<> rewrite_spatial_hash(Asset& level, const Schema& schema, const HostGrid& grid,
                              std::span<const VegetationCell> cells, std::string_view folder,
                              std::string_view stage_id) {
    MARL_TRY(const size_t hash_export, level.find_export(hash_name));
    // Read before the cells are edited and written back after them; the edits go to other exports,
    // so neither overwrites the other.
    MARL_TRY(auto hash, level.read_properties(schema, hash_export));
    MARL_TRY(Json* const main_grid, main_grid_of(hash.properties));
    MARL_TRY(const auto squares, squares_of(*main_grid));

    const ExportFinder finder(level);
    // A failure part of the way leaves the earlier cells edited in `level` but the hash unwritten,
    // so a level that failed here should not be saved.
    for (const VegetationCell& cell : cells) {
        MARL_TRY(const auto exports, find_cell_exports(finder, cell.name));
        MARL_TRY(describe_cell(level, schema, grid, cell, exports, format("{}/{}", folder, cell.name), stage_id));
        MARL_TRY(list_in_square(squares, square_number(grid, cell.key), level.export_paths[exports.runtime_cell]));
    }
    MARL_TRY(widen_world_bounds(*main_grid, grid, cells));
    return level.write_properties(schema, hash_export, hash);
}

}  // namespace marl::stage
