#include "brix-app/rendu/route_rasters.hpp"

#include "marl-apercu/route_document.hpp"
#include "marl-base/file.hpp"

namespace brix::app {
namespace {

constexpr uint64_t max_loaded_samples = 1 << 26;
constexpr uint64_t max_photo_samples = 1 << 29;

TextResult<double> route_number(const Json& entry, std::string_view key) {
    if (const auto number = entry[key].as_f64()) return *number;
    return refuse("route.json : « {} » absent ou faux", key);
}

TextResult<uint64_t> sample_count(const Json& entry, std::string_view key, std::string_view axis) {
    const uint64_t count = entry[axis].as_u64().value_or(0);
    if (count < 2) return refuse("route.json : « {}.{} » faux", key, axis);
    return count;
}

TextResult<retouche::NodeGrid> checked_layout(const Json& entry, std::string_view key, uint64_t max_samples) {
    retouche::NodeGrid grid;
    MARL_TRY(grid.x0, route_number(entry, "x0"));
    MARL_TRY(grid.y0, route_number(entry, "y0"));
    MARL_TRY(grid.step, route_number(entry, "step"));
    MARL_TRY(grid.nx, sample_count(entry, key, "nx"));
    MARL_TRY(grid.ny, sample_count(entry, key, "ny"));
    if (grid.nx > max_samples / grid.ny)
        return refuse("route.json : « {} » trop grand ({} × {})", key, grid.nx, grid.ny);
    if (!apercu::has_sound_bounds(grid)) return refuse("route.json : « {} » hors bornes", key);
    return grid;
}

template <class Cell>
TextResult<std::optional<Grid<Cell>>> load_raster(const RouteDocument& route, std::string_view key) {
    MARL_TRY(const auto raster, open_route_raster(route, key, sizeof(Cell), max_loaded_samples));
    if (!raster) return std::nullopt;
    std::vector<Cell> cells(raster->nx * raster->ny);
    const std::span into(reinterpret_cast<uint8_t*>(cells.data()), cells.size() * sizeof(Cell));
    if (const auto read = raster->file.read_exactly_at(0, into); !read) {
        return refuse("{} : {}", key, read.error().text());
    }
    return Grid<Cell>{std::move(cells), raster->x0, raster->y0, raster->step, raster->nx, raster->ny};
}

}  // namespace

TextResult<RouteDocument> load_route_document(const Path& folder) {
    const auto text = read_file_capped(folder / "route.json", apercu::max_route_document_bytes);
    if (!text) return std::unexpected(text.error().text());
    auto root = parse_json(*text);
    if (!root) return std::unexpected(root.error().text());
    return RouteDocument{folder, *std::move(root)};
}

TextResult<std::optional<RasterDescriptor>> open_route_raster(const RouteDocument& route, std::string_view key,
                                                              size_t sample_bytes, uint64_t max_samples) {
    const Json& entry = route.root[key];
    if (entry.is_null()) return std::nullopt;
    const std::string_view name = entry["file"].as_string().value_or("");
    if (!apercu::stays_in_folder(name) || name.starts_with('.')) {
        return refuse("route.json : « {} » : nom de fichier refusé", key);
    }
    MARL_TRY(const retouche::NodeGrid grid, checked_layout(entry, key, max_samples));

    const Path path = route.folder / to_path(name);
    const auto info = link_info(path);
    if (!info) return refuse("{} : {}", name, info.error().text());
    if (info->kind != FileKind::File || info->size != sample_bytes * grid.nx * grid.ny) {
        return refuse("{} : {} octets pour {} × {} mailles", name, info->size, grid.nx, grid.ny);
    }
    auto file = File::open(path);
    if (!file) return refuse("{} : {}", name, file.error().text());
    return RasterDescriptor{grid, *std::move(file)};
}

TextResult<std::optional<RasterDescriptor>> open_photo_raster(const RouteDocument& route, std::string_view key) {
    return open_route_raster(route, key, 3, max_photo_samples);
}

TextResult<std::optional<FloatGrid>> load_height_raster(const RouteDocument& route, std::string_view key) {
    return load_raster<float>(route, key);
}

TextResult<std::optional<ByteGrid>> load_class_raster(const RouteDocument& route, std::string_view key) {
    return load_raster<uint8_t>(route, key);
}

}  // namespace brix::app
