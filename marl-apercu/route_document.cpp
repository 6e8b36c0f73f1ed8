#include "marl-apercu/route_document.hpp"

#include <cmath>

#include "marl-base/quote.hpp"

namespace marl::apercu {
namespace {

constexpr uint64_t max_raster_cells = 1 << 28;
constexpr double max_raster_origin_m = 10'000'000;
constexpr double max_raster_step_m = 10'000;
constexpr double max_raster_extent_m = 20'000'000;
constexpr size_t max_file_name_bytes = 255;

PreviewResult<uint64_t> read_cell_count(const Json& entry, std::string_view key, std::string_view field) {
    const uint64_t count = entry[field].as_u64().value_or(0);
    if (count == 0) return refuse("route.json : « {}.{} » n'est pas un entier positif", key, field);
    return count;
}

PreviewResult<retouche::NodeGrid> read_layout(const Json& entry, std::string_view key) {
    retouche::NodeGrid grid;
    MARL_TRY(grid.x0, read_number(entry, "x0"));
    MARL_TRY(grid.y0, read_number(entry, "y0"));
    MARL_TRY(grid.step, read_number(entry, "step"));
    MARL_TRY(grid.nx, read_cell_count(entry, key, "nx"));
    MARL_TRY(grid.ny, read_cell_count(entry, key, "ny"));
    if (grid.nx > max_raster_cells / grid.ny) {
        return refuse("route.json : « {} » annonce {} × {} mailles, plus que les {} permises", key, grid.nx, grid.ny,
                      max_raster_cells);
    }
    if (!has_sound_bounds(grid)) {
        return refuse("route.json : « {} » : origine, pas ou étendue hors bornes", key);
    }
    return grid;
}

}  // namespace

bool stays_in_folder(std::string_view file_name) {
    using namespace std::string_view_literals;
    return !file_name.empty() && file_name.size() <= max_file_name_bytes && !file_name.contains("..") &&
           file_name.find_first_of("/\\:\0"sv) == std::string_view::npos;
}

bool has_sound_bounds(const retouche::NodeGrid& grid) {
    const double extent_m = static_cast<double>(std::max(grid.nx, grid.ny)) * grid.step;
    return std::abs(grid.x0) <= max_raster_origin_m && std::abs(grid.y0) <= max_raster_origin_m && grid.step > 0 &&
           grid.step <= max_raster_step_m && extent_m <= max_raster_extent_m;
}

PreviewResult<Json> read_route_document(const Path& folder) {
    const Path path = folder / "route.json";
    MARL_TRY(const File file, open_regular_file(path));
    MARL_TRY(const uint64_t size, reading(path, file.size()));
    if (size > max_route_document_bytes) {
        return refuse("route.json fait {} octets, plus que les {} permis", size, max_route_document_bytes);
    }
    // One byte more than announced tells a file that has grown since.
    Bytes bytes(size + 1);
    MARL_TRY(size_t got, reading(path, file.read_at(0, bytes)));
    if (got > size) {
        bytes.resize(max_route_document_bytes + 1);
        MARL_TRY(got, reading(path, file.read_at(0, bytes)));
    }
    if (got > max_route_document_bytes) {
        return refuse("route.json dépasse les {} octets permis", max_route_document_bytes);
    }
    auto document = parse_json(as_text(bytes).substr(0, got));
    if (!document) return refuse("route.json illisible : {}", document.error().text());
    return *std::move(document);
}

PreviewResult<std::optional<PreviewRaster>> read_preview_raster(const Path& folder, const Json& document,
                                                                std::string_view key, size_t cell_size) {
    const Json& entry = document[key];
    if (entry.is_null()) return std::nullopt;
    const auto name = entry["file"].as_string();
    if (!name) return refuse("route.json : « {} » sans fichier", key);
    if (!stays_in_folder(*name)) {
        return refuse("route.json : « {} » : nom de fichier refusé ({}), il doit rester dans le dossier de la route",
                      key, quoted_text(*name));
    }
    MARL_TRY(const retouche::NodeGrid grid, read_layout(entry, key));

    const Path path = folder / to_path(*name);
    MARL_TRY(const File file, open_regular_file(path));
    MARL_TRY(const uint64_t size, reading(path, file.size()));
    const uint64_t expected = cell_size * grid.nx * grid.ny;
    if (size != expected) {
        return refuse("{} : {} octets pour {} × {} mailles annoncées ({} attendus)", *name, size, grid.nx, grid.ny,
                      expected);
    }
    return PreviewRaster{grid, path, cell_size};
}

PreviewResult<std::span<const Json>> read_list(const Json& object, std::string_view key) {
    const Json& list = object[key];
    if (!list.is_null() && !list.is_array()) return refuse("route.json : « {} » n'est pas une liste", key);
    return list.items();
}

PreviewResult<const Json*> read_member(const Json& object, std::string_view key) {
    if (const Json* member = object.find(key)) return member;
    return refuse("route.json : champ « {} » absent", key);
}

PreviewResult<double> read_number(const Json& object, std::string_view key) {
    MARL_TRY(const Json* member, read_member(object, key));
    if (const auto number = member->as_f64()) return *number;
    return refuse("route.json : « {} » n'est pas un nombre", key);
}

PreviewResult<std::vector<double>> read_number_list(const Json& object, std::string_view key) {
    MARL_TRY(const auto items, read_list(object, key));
    std::vector<double> numbers;
    for (const Json& item : items) {
        const auto number = item.as_f64();
        if (!number) return refuse("route.json : « {} » : valeur qui n'est pas un nombre", key);
        numbers.push_back(*number);
    }
    return numbers;
}

PreviewResult<std::vector<Vec3>> read_center_points(const Json& object) {
    MARL_TRY(const auto items, read_list(object, "center"));
    std::vector<Vec3> points;
    for (const Json& item : items) {
        const auto x = item[0].as_f64();
        const auto y = item[1].as_f64();
        const auto z = item[2].as_f64();
        if (item.size() != 3 || !x || !y || !z) {
            return refuse("route.json : « center » : point qui n'est pas [x, y, z] fini");
        }
        points.push_back({*x, *y, *z});
    }
    return points;
}

}  // namespace marl::apercu
