/*
 * Reads a route folder back, checking route.json and each raster's layout before anything is
 * allocated or read from that raster. `read_route_json` gets the text, after finishing a switch
 * that was cut short, and parses it into a `RouteJson`. That object carries the folder too, which
 * `open_route_raster` joins to the file name in an entry; `read_route_raster` then loads the
 * opened file into memory. File errors pass through as they are, while faults of content become
 * stated refusals in French.
 */
#include "marl-geo/route/folder_reader.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/file.hpp"
#include "marl-base/file_name.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/own_errors.hpp"
#include "marl-geo/route/folder.hpp"

namespace marl::geo {
namespace {

constexpr double max_raster_origin_m = 10'000'000;
constexpr double max_raster_step_m = 10'000;
constexpr double max_raster_extent_m = 20'000'000;
constexpr size_t max_file_name_bytes = 255;

template <class... Args>
Failure refused(fmt::format_string<Args...> pattern, Args&&... args) {
    return Failure(ReadError::Stated{fmt::vformat(pattern, fmt::make_format_args(args...))});
}

Result<double> layout_number(const Json& entry, std::string_view key, std::string_view field) {
    if (const auto number = entry[field].as_f64()) return *number;
    return refused("route.json : « {}.{} » faux", key, field);
}

Result<size_t> cell_count(const Json& entry, std::string_view key, std::string_view field) {
    // A count that is missing or no unsigned integer reads as 0 and so gets the same refusal as 0
    // or 1.
    const uint64_t count = entry[field].as_u64().value_or(0);
    if (count < 2) return refused("route.json : « {}.{} » faux", key, field);
    return count;
}

Result<retouche::NodeGrid> read_layout(const Json& entry, std::string_view key, uint64_t max_cells) {
    retouche::NodeGrid grid;
    MARL_TRY(grid.x0, layout_number(entry, key, "x0"));
    MARL_TRY(grid.y0, layout_number(entry, key, "y0"));
    MARL_TRY(grid.step, layout_number(entry, key, "step"));
    MARL_TRY(grid.nx, cell_count(entry, key, "nx"));
    MARL_TRY(grid.ny, cell_count(entry, key, "ny"));
    // Dividing the limit avoids the product nx × ny, which could overflow. With a limit of 100 and
    // ny = 30 the quotient is 3: nx = 3 passes with 90 cells, nx = 4 would make 120 and is
    // refused. `cell_count` has ensured that ny is at least 2, so this never divides by zero.
    if (grid.nx > std::min(max_cells, max_raster_cells) / grid.ny) {
        return refused("route.json : « {} » trop grand ({} × {})", key, grid.nx, grid.ny);
    }
    if (!has_sound_bounds(grid)) return refused("route.json : « {} » hors bornes", key);
    return grid;
}

// An empty name is also what a missing "file" member gives.
bool stays_in_folder(std::string_view name) {
    return !name.empty() && name.size() <= max_file_name_bytes && is_plain_file_name(name);
}

}  // namespace

bool has_sound_bounds(const retouche::NodeGrid& grid) {
    // The larger count bounds both sides at once: at a step of 10,000 m, 2,000 nodes reach the
    // limit of 20,000,000 m and 2,001 exceed it. The tests below are written so that a NaN fails
    // them.
    const double extent_m = static_cast<double>(std::max(grid.nx, grid.ny)) * grid.step;
    return std::abs(grid.x0) <= max_raster_origin_m && std::abs(grid.y0) <= max_raster_origin_m && grid.step > 0 &&
           grid.step <= max_raster_step_m && extent_m <= max_raster_extent_m;
}

Result<> finish_interrupted_route(const Path& folder) {
    // Any other state returns at once, so an ordinary read doesn't try for the lock.
    if (file_set_state(folder, route_file_set()) != SetState::Interrupted) return {};
    const std::string next_writer =
        format("le prochain brix route dans {}, ou Stagewright à son démarrage, la finira", path_text(folder));
    // An error here is a failure of the attempt itself; a value is the text of a refusal, and an
    // empty one means that reading may go on.
    MARL_TRY(const auto refusal, finish_cut_switch_for_reader(folder, route_file_set(), folder_lock_name,
                                                              interrupted_route_text, next_writer));
    if (refusal) return refused("{}", *refusal);
    return {};
}

Result<RouteJson> read_route_json(const Path& folder) {
    MARL_TRY(const std::string text, read_route_json_text(folder));
    return parse_route_json(folder, text);
}

// The order matters: the switch is finished first, as it may replace route.json, and the kind of
// file is looked at only then.
Result<std::string> read_route_json_text(const Path& folder) {
    const Path path = folder / "route.json";
    // Until a switch that was cut short is finished, the folder may hold rasters of two routes.
    MARL_TRY(finish_interrupted_route(folder));
    // A folder, a link or a device is no route.json; reading a pipe would wait for ever.
    const auto standing = link_info(path);
    if (!standing) return Failure(standing.error());
    const FileInfo& info = *standing;
    if (info.kind != FileKind::File) return refused("route.json : {}", not_a_plain_file_words);
    // The cap bounds the memory that the text can take.
    return read_plain_file_capped(path, max_route_json_bytes);
}

Result<RouteJson> parse_route_json(const Path& folder, std::string_view text) {
    auto root = parse_json(text);
    if (!root) return refused("route.json : {}", root.error().words());
    return RouteJson{folder, *std::move(root)};
}

Result<std::optional<RouteRaster>> open_route_raster(const RouteJson& route, std::string_view key, size_t cell_bytes,
                                                     uint64_t max_cells) {
    const Json& entry = route.root[key];
    // No raster is a normal answer, not an error: the writer gives null for each one that the
    // route lacks.
    if (entry.is_null()) return std::nullopt;
    const std::string_view name = entry["file"].as_string().value_or("");
    if (!stays_in_folder(name)) return refused("route.json : « {} » : nom de fichier refusé", key);
    MARL_TRY(const retouche::NodeGrid grid, read_layout(entry, key, max_cells));

    const Path path = route.folder / to_path(name);
    const auto info = link_info(path);
    if (!info) return Failure(info.error());
    if (info->kind != FileKind::File) return refused("{} : {}", name, not_a_plain_file_words);
    // The size must match exactly, neither short nor with bytes to spare: 100 × 50 cells of 3
    // bytes need 15,000. `read_layout` has already bounded nx × ny, and `cell_bytes` comes from
    // the caller, not from the folder.
    if (info->size != cell_bytes * grid.nx * grid.ny) {
        return refused("{} : {} octets pour {} × {} mailles", name, info->size, grid.nx, grid.ny);
    }
    auto file = File::open_plain(path);
    if (!file) return Failure(file.error());
    return RouteRaster{grid, path, *std::move(file), cell_bytes};
}

template <class Cell>
Result<std::optional<Grid<Cell>>> read_route_raster(const RouteJson& route, std::string_view key,
                                                    size_t values_per_cell, uint64_t max_cells) {
    // The bytes of a cell follow from the type and the count: one float makes 4, three bytes of
    // colour make 3.
    MARL_TRY(const auto raster, open_route_raster(route, key, values_per_cell * sizeof(Cell), max_cells));
    if (!raster) return std::nullopt;
    const std::string name = path_text(raster->path.filename());
    // Allocated after the file was found to have the size that the layout implies, so a layout
    // alone can't ask for a large block.
    Grid<Cell> grid{.cells = std::vector<Cell>(raster->nx * raster->ny * values_per_cell),
                    .x0 = raster->x0,
                    .y0 = raster->y0,
                    .step = raster->step,
                    .nx = raster->nx,
                    .ny = raster->ny};
    // The bytes land in the cells without conversion, so floats must be stored in the byte order
    // of the machine that reads them.
    const std::span into(reinterpret_cast<uint8_t*>(grid.cells.data()), grid.cells.size() * sizeof(Cell));
    if (const auto read = raster->file.read_exactly_at(0, into); !read) return Failure(read.error());
    // The same size after the read as before tells a file that nobody was writing meanwhile.
    const auto size = raster->file.size();
    if (!size) return Failure(size.error());
    if (*size != into.size()) return refused("{} : a changé de taille pendant la lecture", name);
    return grid;
}

// The template's body is in this source file, so another cell type needs its own instantiation
// here and an extern declaration in the header.
template Result<std::optional<FloatGrid>> read_route_raster(const RouteJson&, std::string_view, size_t, uint64_t);
template Result<std::optional<ByteGrid>> read_route_raster(const RouteJson&, std::string_view, size_t, uint64_t);

}  // namespace marl::geo
