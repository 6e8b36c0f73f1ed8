#include "brix-app/drawing/cached_answer.hpp"

#include "marl-base/file.hpp"

namespace brix::app {
namespace {

constexpr uint64_t max_cached_bytes = 64 << 20;

/// A failure only costs making the answer again. The library's lock keeps other writers, in this process or another,
/// off the temporary file.
void store_answer(const StageLibrary& library, const StageFolder& stage, const FileInfo& route, const Path& file,
                  std::string_view text) {
    const auto lock = lock_library(library);
    if (!lock) return;
    std::ignore = replace_file(file, text);
    // A job that ended meanwhile would leave the old route's answer looking newer than the new route.
    const auto now = file_info(stage.route_file());
    if (!now || now->modified_ns != route.modified_ns) std::ignore = remove_file(file);
}

}  // namespace

ApiResult<Response> serve_cached(const StageLibrary& library, const StageFolder& stage, const CachedAnswer& answer) {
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
    store_answer(library, stage, *route, answer.file, response.body);
    return response;
}

}  // namespace brix::app
