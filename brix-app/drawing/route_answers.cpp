#include "brix-app/drawing/route_answers.hpp"

#include "brix-app/drawing/cached_answer.hpp"
#include "brix-app/library/built.hpp"
#include "brix-app/library/leftovers.hpp"
#include "marl-apercu/route_document.hpp"
#include "marl-apercu/summary.hpp"
#include "marl-apercu/tree_tops.hpp"
#include "marl-base/base64.hpp"
#include "marl-base/file.hpp"
#include "marl-geo/route/folder_reader.hpp"

namespace brix::app {
namespace {

constexpr uint64_t max_objects_bytes = 4 << 20;
constexpr std::string_view objects_format = "brix-objets/1";

template <class T, class Error>
TextResult<T> with_error_text(Result<T, Error> result) {
    if (!result) return std::unexpected(result.error().text());
    return *std::move(result);
}

TextResult<Json> tree_list(const geo::RouteJson& route) {
    // Whose members would all read as absent, and so give no trees at all.
    if (!route.root.is_object()) return refuse("route.json : pas un objet JSON");
    MARL_TRY(const auto canopy, with_error_text(geo::open_route_raster(route, "vegetation", sizeof(float))));
    std::vector<retouche::Summit> trees;
    if (canopy) {
        if (canopy->nx < 3 || canopy->ny < 3) return refuse("végétation de {} × {}", canopy->nx, canopy->ny);
        MARL_TRY(trees, with_error_text(apercu::read_tree_tops(canopy->file, retouche::node_grid(*canopy))));
    }

    std::vector<Vec3f> packed;
    for (const retouche::Summit& tree : trees) packed.push_back(narrow(Vec3{tree.x, tree.y, tree.h}));
    Json list = Json::object({{"n", trees.size()}});
    list.set("pts", to_base64(raw_bytes(packed)));
    return list;
}

TextResult<Json> preview_of(const geo::RouteJson& route) { return apercu::build_route_preview(route); }

}  // namespace

ApiResult<Response> get_preview(const StageLibrary& library, std::string_view id) {
    MARL_TRY(const StageFolder stage, named_stage(library, id));
    MARL_TRY(finish_cut_runs(library, stage));
    return serve_cached(library, stage, {stage.path / "apercu.json", preview_of, "apercu", "aperçu"});
}

ApiResult<Response> get_trees(const StageLibrary& library, std::string_view id) {
    MARL_TRY(const StageFolder stage, named_stage(library, id));
    MARL_TRY(finish_cut_runs(library, stage));
    return serve_cached(library, stage, {stage.route_dir() / "arbres.json", tree_list, "arbres", "arbres"});
}

ApiResult<Json> get_objects(const StageLibrary& library, std::string_view id) {
    MARL_TRY(const StageFolder stage, named_stage(library, id));
    std::ignore = finish_cut_runs(library, stage);  // a build that stays cut is none, as below
    // Side files beside no container, or beside another build's, belong to no built stage. Something else than a
    // plain file at one of the build's files waits for the user, as a damaged document does.
    MARL_TRY(const auto build, whole_build(stage));
    std::optional<std::string> text;
    if (build) {
        MARL_TRY(text, read_side_file(stage, *build, "objets.json", max_objects_bytes));
    }
    auto objects = parse_json(text.value_or(""));
    if (objects && (*objects)["format"].as_string() == objects_format) return *std::move(objects);
    return Json::object({{"format", objects_format}, {"reperes", nullptr}, {"objets", Json::array()}});
}

}  // namespace brix::app
