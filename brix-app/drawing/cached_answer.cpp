#include "brix-app/drawing/cached_answer.hpp"

#include "brix-app/library/set_version.hpp"
#include "marl-base/file.hpp"

namespace brix::app {
namespace {

constexpr uint64_t max_cached_bytes = 64 << 20;

std::string key_line(uint64_t route_version) {
    return Json::object({{"cle", format("{:016x}", route_version)}}).text() + "\n";
}

/// The answer kept in `file` for this version of the route, if it is whole: a file of another route, of another
/// program or cut short is a miss.
std::optional<std::string> kept_answer(const Path& file, uint64_t route_version) {
    auto text = read_plain_file(file, max_cached_bytes);
    const std::string key = key_line(route_version);
    if (!text || !text->starts_with(key)) return std::nullopt;
    text->erase(0, key.size());
    if (!parse_json(*text)) return std::nullopt;
    return text;
}

/// A failure only costs making the answer again, and so does a stage with a link or a folder of the game among its
/// folders. The library's lock
/// keeps other writers, in this process or another, off the temporary file.
void store_answer(const StageLibrary& library, const StageFolder& stage, const Path& file, uint64_t route_version,
                  std::string_view text) {
    if (!refuse_foreign_folders(library, stage)) return;
    const auto lock = lock_library(library);
    if (!lock) return;
    std::ignore = replace_file(file, key_line(route_version) + std::string(text));
}

/// The answer made of route.json's text as it was read, or the words of what failed.
Result<Json, std::string> made_of(const CachedAnswer& answer, const StageFolder& stage,
                                  const IoResult<std::string>& text) {
    if (!text) return std::unexpected(ReadError(text.error()).text());
    const auto route = geo::parse_route_json(stage.route_dir(), *text);
    if (!route) return std::unexpected(route.error().text());
    return answer.make(*route);
}

}  // namespace

ApiResult<Response> serve_cached(const StageLibrary& library, const StageFolder& stage, const CachedAnswer& answer) {
    for (uint32_t read = 1;; ++read) {
        MARL_TRY(const uint64_t route, readable_route_set(stage));
        if (auto kept = kept_answer(answer.file, route)) return Response{200, json_content_type, *std::move(kept)};

        const auto text = read_plain_file_capped(stage.route_file(), geo::max_route_json_bytes);
        const auto value = made_of(answer, stage, text);
        // A switch of the route set that began meanwhile may have mixed two routes under the answer.
        const auto after = route_set_version(stage);
        if (!after) return missing_route_error(stage);
        if (!value) {
            MARL_TRY(const bool again, changed_under_the_read(stage, route, read));
            if (again) continue;
            MARL_TRY(refuse_damaged_route(stage, text));
            if (!text) return detailed_error(500, answer.error_code, answer.error_context, value.error());
            return ApiFailure(unusable_route_error(value.error()).error());
        }
        Response response = ok_json(*value);
        // One that ended meanwhile leaves an answer of the earlier route, which is kept for no route.
        if (*after == route) store_answer(library, stage, answer.file, route, response.body);
        return response;
    }
}

}  // namespace brix::app
