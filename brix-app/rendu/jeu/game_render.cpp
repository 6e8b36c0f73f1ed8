#include "brix-app/rendu/jeu/game_render.hpp"

#include <algorithm>

#include "brix-app/library/game.hpp"
#include "brix-app/rendu/jeu/ground_layers.hpp"
#include "brix-app/rendu/jeu/plant_kit.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/file.hpp"
#include "marl-base/format.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

constexpr std::string_view error_code = "rendu-jeu";
constexpr std::string_view layers_name = "couches.json";
constexpr std::string_view plants_name = "plantes";
constexpr size_t max_build_key_length = 24;
constexpr size_t max_file_number_digits = 4;
constexpr uint64_t max_layer_size = (16 << 20) - 1;
constexpr uint64_t max_kit_file_size = 64 << 20;

ApiResult<Response> serve_file(const Path& file, std::string_view content_type, uint64_t max_size) {
    auto bytes = read_text_file(file, max_size);
    if (!bytes) return unknown_path_error();
    return Response{200, content_type, *std::move(bytes), {}};
}

ApiResult<Response> serve_layer(const Path& layers, std::string_view name) {
    if (!is_ground_layer(strip_suffix(name, ".jpg").value_or(""))) return unknown_path_error();
    return serve_file(layers / to_path(name), "image/jpeg", max_layer_size);
}

bool is_numbered(std::string_view name, std::string_view prefix, std::string_view suffix) {
    const auto number = strip_suffix(strip_prefix(name, prefix).value_or(""), suffix);
    return number && number->size() <= max_file_number_digits && std::ranges::all_of(*number, is_digit);
}

ApiResult<Response> serve_kit_file(const Path& layers, std::string_view name) {
    const auto serve = [&](std::string_view content_type) {
        return serve_file(layers / plants_name / to_path(name), content_type, max_kit_file_size);
    };
    if (name == plant_kit_name) return serve("application/json");
    if (is_numbered(name, "t", ".png")) return serve("image/png");
    if (is_numbered(name, "m", ".bin")) return serve("application/octet-stream");
    return unknown_path_error();
}

ApiResult<> prepare_layers(const std::optional<std::string>& game_build, view::GameAssets& game, const Path& folder) {
    const GroundLayers layers = write_ground_layers(game, folder);
    if (!layers.sources.contains("asphalte") && !layers.sources.contains("herbe")) {
        return detailed_error(500, error_code, "textures du jeu introuvables", join(layers.errors, " ; "));
    }
    const Json document = Json::object({
        {"format", "brix-rendu-jeu/1"},
        {"build", game_build},
        {"sources", layers.sources},
        {"moyennes", layers.means},
        {"teintes", layers.tints},
        {"tailles", layers.sizes},
        {"erreurs", Json::array_of(layers.errors)},
    });
    const auto written = write_file(folder / layers_name, document.text());
    if (!written) return api_error(500, error_code, written.error().text(), {written.error().text()});
    return {};
}

/// The page has plants of its own to fall back on, so a failure is only printed.
void prepare_plants(view::GameAssets& game, const Path& folder) {
    const Stopwatch watch;
    const auto kit = write_plant_kit(game, folder / plants_name);
    if (!kit) return eprintln("plantes du jeu : {}", kit.error().text());
    println("plantes du jeu : {} modèles, {} textures, {:.1f} Mo, {:.1f} s",
            std::ranges::count_if((*kit)["modeles"].items(), &Json::is_object), (*kit)["textures"].size(),
            (*kit)["octets"].as_f64().value_or(0) / 1e6, watch.seconds());
}

ApiResult<> prepare(const std::optional<std::string>& game_build, const GameFiles& files, const Path& folder) {
    if (const auto made = create_folders(folder); !made) {
        return detailed_error(500, error_code, path_text(folder), made.error().text());
    }
    // Not ready from here on: the pictures are about to be overwritten.
    std::ignore = remove_file_if_present(folder / layers_name);

    auto game = view::GameAssets::open(files.paks, files.usmap);
    if (!game) return detailed_error(500, error_code, "jeu", game.error().text());
    MARL_TRY(prepare_layers(game_build, *game, folder));
    prepare_plants(*game, folder);
    return {};
}

}  // namespace

Path game_layers_dir(const std::optional<std::string>& game_build, const Path& cache_dir) {
    std::string key = game_build.value_or("");
    std::erase_if(key, [](char c) { return !is_alphanumeric(c); });
    return cache_dir / "rendu-jeu" / to_path(key.empty() ? "jeu" : key.substr(0, max_build_key_length));
}

Json game_render_state(const InstalledGame& game, const Path& cache_dir) {
    const Path folder = game_layers_dir(game.game_build, cache_dir);
    const auto layers = parse_json(read_text_file(folder / layers_name).value_or(""));
    return Json::object({
        {"jeu", game.paks_dir && is_folder(*game.paks_dir) && game.usmap_path && is_file(*game.usmap_path)},
        {"pret", layers.has_value()},
        {"couches", layers.value_or(nullptr)},
        {"plantes", is_file(folder / plants_name / plant_kit_name)},
    });
}

ApiResult<Json> extract_game_textures(const InstalledGame& game, const Path& cache_dir, std::mutex& preparing) {
    MARL_TRY(const auto files, require_game(game));
    const std::unique_lock only_one(preparing, std::try_to_lock);
    if (!only_one) return api_error(409, "rendu-jeu-occupe", "textures du jeu : déjà en cours");
    MARL_TRY(prepare(game.game_build, files, game_layers_dir(game.game_build, cache_dir)));
    return game_render_state(game, cache_dir);
}

ApiResult<Response> game_render_route(const InstalledGame& game, const Path& cache_dir, std::mutex& preparing,
                                      const Request& request, std::span<const std::string_view> segments) {
    if (request.is_post() && segments.size() == 1 && segments[0] == "preparer") {
        return result_response(extract_game_textures(game, cache_dir, preparing));
    }
    if (!request.is_get()) return unknown_path_error();
    if (segments.empty()) return ok_json(game_render_state(game, cache_dir));
    const Path layers = game_layers_dir(game.game_build, cache_dir);
    if (segments.size() == 1) return serve_layer(layers, segments[0]);
    if (segments.size() == 2 && segments[0] == plants_name) return serve_kit_file(layers, segments[1]);
    return unknown_path_error();
}

}  // namespace brix::app
