#include "brix-app/drawing/route_answers.hpp"

#include "marl-apercu/route_document.hpp"
#include "marl-apercu/summary.hpp"
#include "marl-apercu/tree_tops.hpp"
#include "marl-base/base64.hpp"
#include "marl-base/file.hpp"
#include "marl-base/file_name.hpp"

namespace brix::app {
namespace {

template <class T>
using TextResult = Result<T, std::string>;

constexpr uint64_t max_cached_bytes = 64 << 20;
constexpr uint64_t max_canopy_cells = 256'000'000;
constexpr uint64_t max_objects_bytes = 4 << 20;
constexpr std::string_view objects_format = "brix-objets/1";

/// An answer that depends on the route folder alone, and so holds until route.json is written again.
struct CachedAnswer {
    Path file;
    TextResult<Json> (*make)(const Path& route_dir);
    std::string_view error_code;
    std::string_view error_context;
};

/// A failure only costs making the answer again.
void store_answer(const StageFolder& stage, const FileInfo& route, const Path& file, std::string_view text) {
    static std::mutex temporary_file_lock;
    const std::scoped_lock lock(temporary_file_lock);
    std::ignore = replace_file(file, text);
    // A job that ended meanwhile would leave the old route's answer looking newer than the new route.
    const auto now = file_info(stage.route_file());
    if (!now || now->modified_ns != route.modified_ns) std::ignore = remove_file(file);
}

ApiResult<Response> serve(const StageFolder& stage, const CachedAnswer& answer) {
    const auto route = file_info(stage.route_file());
    if (!route) return missing_route_error();
    if (const auto cached = file_info(answer.file); cached && cached->modified_ns >= route->modified_ns) {
        if (auto text = read_file_capped(answer.file, max_cached_bytes)) {
            return Response{200, json_content_type, *std::move(text)};
        }
    }
    const auto value = answer.make(stage.route_dir());
    if (!value) return detailed_error(500, answer.error_code, answer.error_context, value.error());
    Response response = ok_json(*value);
    store_answer(stage, *route, answer.file, response.body);
    return response;
}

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
    if (grid.nx < 3 || grid.ny < 3 || grid.nx > max_canopy_cells / grid.ny || grid.step <= 0) {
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
    return serve(stage, {stage.path / "apercu.json", apercu::build_route_preview, "apercu", "aperçu"});
}

ApiResult<Response> get_trees(const StageLibrary& library, std::string_view id) {
    MARL_TRY(const StageFolder stage, named_stage(library, id));
    return serve(stage, {stage.route_dir() / "arbres.json", tree_list, "arbres", "arbres"});
}

ApiResult<Json> get_objects(const StageLibrary& library, std::string_view id) {
    MARL_TRY(const StageFolder stage, named_stage(library, id));
    auto objects = read_json_object(stage.build_dir() / "objets.json", max_objects_bytes);
    if (objects && (*objects)["format"].as_string() == objects_format) return *std::move(objects);
    return Json::object({{"format", objects_format}, {"reperes", nullptr}, {"objets", Json::array()}});
}

}  // namespace brix::app
