#include "brix-app/drawing/route_answers.hpp"

#include "brix-app/drawing/cached_answer.hpp"
#include "marl-apercu/route_document.hpp"
#include "marl-apercu/summary.hpp"
#include "marl-apercu/tree_tops.hpp"
#include "marl-base/base64.hpp"
#include "marl-base/file.hpp"
#include "marl-base/file_name.hpp"
#include "marl-geo/data/raster.hpp"

namespace brix::app {
namespace {

constexpr uint64_t max_objects_bytes = 4 << 20;
constexpr std::string_view objects_format = "brix-objets/1";

template <class T>
TextResult<T> with_error_text(IoResult<T> result) {
    if (!result) return std::unexpected(result.error().text());
    return *std::move(result);
}

TextResult<retouche::NodeGrid> read_canopy_layout(const Json& entry) {
    retouche::NodeGrid grid{.nx = entry["nx"].as_u64().value_or(0), .ny = entry["ny"].as_u64().value_or(0)};
    for (const auto& [key, field] : {std::pair("x0", &grid.x0), {"y0", &grid.y0}, {"step", &grid.step}}) {
        const auto number = entry[key].as_f64();
        if (!number) return refuse("vegetation.{}", key);
        *field = *number;
    }
    if (grid.nx < 3 || grid.ny < 3 || grid.nx > geo::max_raster_cells / grid.ny || grid.step <= 0) {
        return refuse("végétation de {} × {}", grid.nx, grid.ny);
    }
    return grid;
}

TextResult<std::vector<retouche::Summit>> find_trees(const Path& route_dir, const Json& entry) {
    if (entry.is_null()) return {};
    const std::string_view name = entry["file"].as_string().value_or("");
    if (name.empty() || !is_plain_file_name(name)) return refuse("vegetation.file");
    MARL_TRY(const retouche::NodeGrid grid, read_canopy_layout(entry));
    MARL_TRY(const File canopy, with_error_text(File::open(route_dir / to_path(name))));
    MARL_TRY(const uint64_t size, with_error_text(canopy.size()));
    if (size != grid.nx * grid.ny * sizeof(float)) {
        return refuse("{} : taille inattendue pour {} × {}", name, grid.nx, grid.ny);
    }
    return with_error_text(apercu::read_tree_tops(canopy, grid));
}

TextResult<Json> tree_list(const Path& route_dir) {
    MARL_TRY(const std::string text,
             with_error_text(read_file_capped(route_dir / "route.json", apercu::max_route_document_bytes)));
    const auto document = parse_json(text);
    if (!document) return refuse("route.json : {}", document.error().text());
    MARL_TRY(const auto trees, find_trees(route_dir, (*document)["vegetation"]));

    std::vector<Vec3f> packed;
    for (const retouche::Summit& tree : trees) packed.push_back(narrow(Vec3{tree.x, tree.y, tree.h}));
    Json list = Json::object({{"n", trees.size()}});
    list.set("pts", to_base64(raw_bytes(packed)));
    return list;
}

}  // namespace

ApiResult<Response> get_preview(const StageLibrary& library, std::string_view id) {
    MARL_TRY(const StageFolder stage, named_stage(library, id));
    return serve_cached(library, stage, {stage.path / "apercu.json", apercu::build_route_preview, "apercu", "aperçu"});
}

ApiResult<Response> get_trees(const StageLibrary& library, std::string_view id) {
    MARL_TRY(const StageFolder stage, named_stage(library, id));
    return serve_cached(library, stage, {stage.route_dir() / "arbres.json", tree_list, "arbres", "arbres"});
}

ApiResult<Json> get_objects(const StageLibrary& library, std::string_view id) {
    MARL_TRY(const StageFolder stage, named_stage(library, id));
    auto objects = read_json_object(stage.build_dir() / "objets.json", max_objects_bytes);
    if (objects && (*objects)["format"].as_string() == objects_format) return *std::move(objects);
    return Json::object({{"format", objects_format}, {"reperes", nullptr}, {"objets", Json::array()}});
}

}  // namespace brix::app
