#include "marl-stage/corridor/route.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "marl-base/file.hpp"
#include "marl-base/file_name.hpp"
#include "marl-base/json.hpp"
#include "marl-base/number.hpp"
#include "marl-base/text.hpp"

namespace marl::stage {
namespace {

constexpr std::string_view what = "route";
constexpr std::string_view default_surface = "gravel";

constexpr uint64_t max_document_bytes = 256 << 20;
constexpr uint64_t max_raster_cells = 256'000'000;
constexpr size_t max_centre_points = 200'000;
constexpr size_t max_arms = 2000;
constexpr size_t max_arm_points = 20'000;
constexpr size_t max_arm_surface_chars = 32;
constexpr double max_coordinate_m = 10'000'000;
constexpr double max_width_m = 1000;
constexpr double min_arm_width_m = 2.5;
constexpr double max_arm_width_m = 20;

/// The size of a file, which may not pass `cap`.
Result<uint64_t> capped_file_size(const Path& path, uint64_t cap) {
    MARL_TRY(const FileInfo info, file_info(path));
    if (info.kind == FileKind::Folder) return Failure(io_error(std::errc::is_a_directory));
    if (info.size > cap) return invalid(what, "{} : {} octets (au plus {})", path_text(path), info.size, cap);
    return info.size;
}

Result<double> read_number(const Json& value, std::string_view label) {
    const auto number = value.as_f64();
    if (!number) return invalid(what, "{} : nombre attendu", label);
    return *number;
}

Result<double> read_number_within(const Json& value, std::string_view label, double low, double high) {
    MARL_TRY(const double number, read_number(value, label));
    if (number < low || number > high) return invalid(what, "{} : {} hors limites", label, debug_text(number));
    return number;
}

Result<double> read_coordinate(const Json& value, std::string_view label) {
    return read_number_within(value, label, -max_coordinate_m, max_coordinate_m);
}

Result<std::vector<Vec3>> read_points(const Json& list, std::string_view error_prefix) {
    std::vector<Vec3> points;
    for (const Json& item : list.items()) {
        if (item.items().size() != 3) return invalid(what, "{}point [x, y, z] attendu", error_prefix);
        Vec3& point = points.emplace_back();
        MARL_TRY(point.x, read_coordinate(item[0], "x"));
        MARL_TRY(point.y, read_coordinate(item[1], "y"));
        MARL_TRY(point.z, read_coordinate(item[2], "z"));
    }
    return points;
}

/// Zeros unless the list has one value a point.
Result<std::vector<double>> read_banks(const Json& list, size_t point_count) {
    std::vector<double> banks(point_count);
    if (list.items().size() != point_count) return banks;
    for (size_t i = 0; i < point_count; ++i) {
        MARL_TRY(banks[i], read_number(list[i], "dévers"));
    }
    return banks;
}

Result<> read_centre_line(const Json& document, Route& route) {
    for (const std::string_view key : {"center", "width", "surface"}) {
        if (!document[key].is_array()) return invalid(what, "{} absent", key);
    }
    const size_t count = document["center"].size();
    const Json& widths = document["width"];
    const Json& surfaces = document["surface"];
    if (count < 2 || count > max_centre_points || widths.size() != count || surfaces.size() != count) {
        return invalid(what, "{} points, {} largeurs, {} surfaces", count, widths.size(), surfaces.size());
    }

    MARL_TRY(route.center, read_points(document["center"], ""));
    for (const Json& width : widths.items()) {
        MARL_TRY(route.width.emplace_back(), read_number_within(width, "largeur", 0, max_width_m));
    }
    for (const Json& surface : surfaces.items())
        route.surface.emplace_back(surface.as_string().value_or(default_surface));

    const Json& banks = document["bank"];
    if (banks.is_array() && banks.size() != count)
        return invalid(what, "{} dévers pour {} points", banks.size(), count);
    MARL_TRY(route.bank, read_banks(banks, count));
    MARL_TRY(route.step, read_number(document["step"], "step"));
    return {};
}

template <class Cell>
Result<std::optional<Grid<Cell>>> read_raster(const Path& folder, const Json& document, std::string_view key,
                                              size_t values_per_cell = 1) {
    const Json& entry = document[key];
    if (entry.is_null()) return std::nullopt;
    const auto name = entry["file"].as_string();
    if (!name) return invalid(what, "{}.file", key);
    if (!is_plain_file_name(*name)) return invalid(what, "fichier {} hors du dossier", *name);

    const uint64_t nx = entry["nx"].as_u64().value_or(0);
    const uint64_t ny = entry["ny"].as_u64().value_or(0);
    if (nx < 2 || ny < 2 || nx > max_raster_cells / ny) return invalid(what, "{} : grille {} × {}", key, nx, ny);

    const uint64_t size = nx * ny * values_per_cell * sizeof(Cell);
    const Path path = folder / to_path(*name);
    MARL_TRY(const uint64_t found, capped_file_size(path, size));
    if (found != size) return invalid(what, "{} : {} octets pour {} × {}", *name, found, nx, ny);

    Grid<Cell> grid{.cells = std::vector<Cell>(size / sizeof(Cell)), .nx = nx, .ny = ny};
    MARL_TRY(const File file, File::open(path));
    MARL_TRY(file.read_exactly_at(0, {reinterpret_cast<uint8_t*>(grid.cells.data()), size}));
    MARL_TRY(grid.step, read_number(entry["step"], format("{}.step", key)));
    if (grid.step <= 0) return invalid(what, "{} : pas {}", key, plain_text(grid.step));
    MARL_TRY(grid.x0, read_coordinate(entry["x0"], "x0"));
    MARL_TRY(grid.y0, read_coordinate(entry["y0"], "y0"));
    return grid;
}

Result<> read_rasters(const Path& folder, const Json& document, Route& route) {
    constexpr size_t rgb = 3;
    MARL_TRY(route.terrain, read_raster<float>(folder, document, "terrain"));
    MARL_TRY(route.vegetation, read_raster<float>(folder, document, "vegetation"));
    MARL_TRY(route.forest, read_raster<uint8_t>(folder, document, "forest"));
    MARL_TRY(route.ortho, read_raster<uint8_t>(folder, document, "ortho", rgb));
    MARL_TRY(route.far_terrain, read_raster<float>(folder, document, "far_terrain"));
    MARL_TRY(route.far_ortho, read_raster<uint8_t>(folder, document, "far_ortho", rgb));
    MARL_TRY(route.far_forest, read_raster<uint8_t>(folder, document, "far_forest"));
    MARL_TRY(route.horizon_terrain, read_raster<float>(folder, document, "horizon_terrain"));
    MARL_TRY(route.horizon_ortho, read_raster<uint8_t>(folder, document, "horizon_ortho", rgb));
    return {};
}

std::optional<ArmKind> arm_kind(const Json& value) {
    const auto name = value.as_string();
    if (name == "avant") return ArmKind::Avant;
    if (name == "apres") return ArmKind::Apres;
    if (name == "embranchement") return ArmKind::Embranchement;
    return std::nullopt;
}

Result<size_t> read_centre_index(const Json& entry, std::string_view key, size_t centre_points) {
    const auto index = entry[key].as_u64();
    if (!index || *index >= centre_points) return invalid(what, "arms.{}", key);
    return *index;
}

Result<Arm> read_arm(const Json& entry, size_t centre_points) {
    const auto kind = arm_kind(entry["kind"]);
    if (!kind) return invalid(what, "arms.kind");
    Arm arm{.kind = *kind, .continues = arm_kind(entry["continues"])};
    MARL_TRY(arm.at, read_centre_index(entry, "at", centre_points));
    if (!entry["back"].is_null()) {
        MARL_TRY(arm.back, read_centre_index(entry, "back", centre_points));
    }

    const size_t count = entry["center"].items().size();
    if (count < 2 || count > max_arm_points) return invalid(what, "arms.center");
    MARL_TRY(arm.center, read_points(entry["center"], "arms : "));
    MARL_TRY(arm.bank, read_banks(entry["bank"], count));
    MARL_TRY(const double width, read_number(entry["width"], "arms.width"));
    arm.width = std::clamp(width, min_arm_width_m, max_arm_width_m);
    arm.surface = first_chars(entry["surface"].as_string().value_or(default_surface), max_arm_surface_chars);
    return arm;
}

Result<std::vector<Arm>> read_arms(const Json& document, size_t centre_points) {
    const auto entries = document["arms"].items();
    if (entries.size() > max_arms) return invalid(what, "{} routes qui rejoignent la spéciale", entries.size());
    std::vector<Arm> arms;
    for (const Json& entry : entries) {
        MARL_TRY(arms.emplace_back(), read_arm(entry, centre_points));
    }
    return arms;
}

std::optional<RouteOrigin> read_origin(const Json& entry) {
    const auto lat = entry["lat"].as_f64();
    const auto lon = entry["lon"].as_f64();
    if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) return std::nullopt;
    return RouteOrigin{*lat, *lon};
}

}  // namespace

Result<Route> read_route(const Path& folder) {
    const Path path = folder / "route.json";
    MARL_TRY(capped_file_size(path, max_document_bytes));
    MARL_TRY(const Bytes bytes, read_file(path, max_document_bytes));
    const auto parsed = parse_json(as_text(bytes));
    if (!parsed) return invalid(what, "route.json : {}", parsed.error().text());
    const Json& document = *parsed;
    if (document["format"].as_string() != "brix-route/1") {
        return invalid(what, "format {} inconnu", document["format"].text());
    }

    Route route;
    MARL_TRY(read_centre_line(document, route));
    MARL_TRY(read_rasters(folder, document, route));
    for (const Json& credit : document["attribution"].items()) {
        if (const auto text = credit.as_string()) route.attribution.emplace_back(*text);
    }
    MARL_TRY(route.arms, read_arms(document, route.center.size()));
    route.origin = read_origin(document["origin"]);
    if (const auto name = document["name"].as_string()) route.name = *name;
    return route;
}

bool is_paved(std::string_view surface) { return std::ranges::find(paved_surfaces, surface) != paved_surfaces.end(); }

}  // namespace marl::stage
