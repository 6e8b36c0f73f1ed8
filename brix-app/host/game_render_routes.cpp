/*
 * Answers the requests for a game's prepared render files, choosing by method and by the number of
 * path segments. A POST runs the extraction, a GET without segments gives the state as JSON, and a
 * GET with one or two segments reads a ground layer or a plant kit file. Names are matched against
 * the expected forms before they join a path, and both kinds of file then go through one
 * size-capped read.
 */
#include "brix-app/host/game_render_routes.hpp"

#include <algorithm>

#include "brix-app/rendu/jeu/game_render.hpp"
#include "brix-app/rendu/jeu/ground_layers.hpp"
#include "brix-app/rendu/jeu/plant_kit.hpp"
#include "marl-base/file.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

constexpr size_t max_file_number_digits = 4;
constexpr uint64_t max_layer_size = (16 << 20) - 1;
constexpr uint64_t max_kit_file_size = 64 << 20;

/// Only a file that the preparation wrote is served: whatever else stands at its name, a link above all, is not.
ApiResult<Response> serve_file(const Path& file, std::string_view content_type, uint64_t max_size) {
    // A failed read, whatever its cause, gets the same answer as a name that is not served.
    auto bytes = read_own_file(file, max_size);
    if (!bytes) return unknown_path_error();
    return Response{200, content_type, *std::move(bytes), {}};
}

ApiResult<Response> serve_layer(const Path& layers, std::string_view name) {
    if (!is_ground_layer(strip_suffix(name, ".jpg").value_or(""))) return unknown_path_error();
    return serve_file(layers / to_path(name), "image/jpeg", max_layer_size);
}

// With "t" and ".png", "t12.png" leaves "12" and passes, while "t12345.png" has five digits and
// "t1a.png" a letter, so both fail.
bool is_numbered(std::string_view name, std::string_view prefix, std::string_view suffix) {
    const auto number = strip_suffix(strip_prefix(name, prefix).value_or(""), suffix);
    return number && number->size() <= max_file_number_digits && std::ranges::all_of(*number, is_digit);
}

// The name picks the content type, and one that fits no form is refused before the disk is
// touched.
ApiResult<Response> serve_kit_file(const Path& layers, std::string_view name) {
    const auto serve = [&](std::string_view content_type) {
        return serve_file(layers / game_plants_name / to_path(name), content_type, max_kit_file_size);
    };
    if (name == plant_kit_name) return serve("application/json");
    if (is_numbered(name, "t", ".png")) return serve("image/png");
    if (is_numbered(name, "m", ".bin")) return serve("application/octet-stream");
    return unknown_path_error();
}

}  // namespace

ApiResult<Response> game_render_route(const InstalledGame& game, const Path& cache_dir, std::mutex& preparing,
                                      const Request& request, std::span<const std::string_view> segments) {
    if (request.is_post() && segments.size() == 1 && segments[0] == "preparer") {
        return result_response(extract_game_textures(game, cache_dir, preparing));
    }
    // Must follow the POST case above, since it turns away every other method.
    if (!request.is_get()) return unknown_path_error();
    if (segments.empty()) return ok_json(game_render_state(game, cache_dir));
    const Path layers = game_layers_dir(game.game_build, cache_dir);
    if (segments.size() == 1) return serve_layer(layers, segments[0]);
    if (segments.size() == 2 && segments[0] == game_plants_name) return serve_kit_file(layers, segments[1]);
    return unknown_path_error();
}

}  // namespace brix::app
