/*
 * Prepares the game's ground pictures and plants in a cache folder for each build, and reports
 * what is there. A preparation deletes the layers' document, writes the pictures, writes the
 * document again and then makes the plants. The state is read back from the files alone, so that
 * document is the mark of readiness and its place in the order matters.
 */
#include "brix-app/rendu/jeu/game_render.hpp"

#include <algorithm>

#include "brix-app/library/set_version.hpp"
#include "brix-app/rendu/jeu/ground_layers.hpp"
#include "brix-app/rendu/jeu/plant_kit.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/file.hpp"
#include "marl-base/format.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

constexpr std::string_view error_code = "rendu-jeu";
constexpr size_t max_build_key_length = 24;
constexpr uint64_t max_layers_document_bytes = 1 << 20;

LibraryResult<> prepare_layers(const std::optional<std::string>& game_build, view::GameAssets& game,
                               const Path& folder) {
    const GroundLayers layers = write_ground_layers(game, folder);
    // One of the two main layers is enough to go on. With neither, no document is written, so the
    // folder stays unready, and the errors collected for the layers become the detail of the
    // failure.
    if (!layers.sources.contains("asphalte") && !layers.sources.contains("herbe")) {
        return detailed_library_failure(error_code, "textures du jeu introuvables", join(layers.errors, " ; "));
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
    const auto written = replace_shared_file(folder / game_layers_name, document.text());
    if (!written) return library_failure(error_code, written.error().text(), {written.error().text()});
    return {};
}

/// The page has plants of its own to fall back on, so a failure is only printed.
void prepare_plants(view::GameAssets& game, const Path& folder) {
    const Stopwatch watch;
    const auto kit = write_plant_kit(game, folder / game_plants_name);
    if (!kit) return eprintln("plantes du jeu : {}", kit.error().text());
    // A model that could not be converted is null in the kit, so only objects are counted.
    println("plantes du jeu : {} modèles, {} textures, {:.1f} Mo, {:.1f} s",
            std::ranges::count_if((*kit)["modeles"].items(), &Json::is_object), (*kit)["textures"].size(),
            (*kit)["octets"].as_f64().value_or(0) / 1e6, watch.seconds());
}

LibraryResult<> prepare(const std::optional<std::string>& game_build, const GameFiles& files, const Path& folder) {
    if (const auto made = create_folders(folder); !made) {
        return detailed_library_failure(error_code, path_text(folder), made.error().text());
    }
    // Not ready from here on: the pictures are about to be overwritten.
    std::ignore = remove_file_if_present(folder / game_layers_name);

    auto game = view::GameAssets::open(files.paks, files.usmap);
    if (!game) return detailed_library_failure(error_code, "jeu", game.error().text());
    MARL_TRY(prepare_layers(game_build, *game, folder));
    // Runs after the layers' document is in place, so "pret" can already be true while "plantes"
    // is still false. A failure in the layers returns earlier and leaves the plants untouched.
    prepare_plants(*game, folder);
    return {};
}

}  // namespace

Path game_layers_dir(const std::optional<std::string>& game_build, const Path& cache_dir) {
    std::string key = game_build.value_or("");
    // Only letters and digits remain, so the key is a single folder name without dots or
    // separators: "12.3-rc" becomes "123rc". An unknown build, or one with nothing left, uses
    // "jeu", and longer keys are cut to 24 characters.
    std::erase_if(key, [](char c) { return !is_alphanumeric(c); });
    return cache_dir / to_path(game_builds_folder) / to_path(key.empty() ? "jeu" : key.substr(0, max_build_key_length));
}

Json game_render_state(const InstalledGame& game, const Path& cache_dir) {
    const Path folder = game_layers_dir(game.game_build, cache_dir);
    // What stands at our names and is no plain file of ours is not served either (`game_render_route`).
    const auto layers = parse_json(read_own_file(folder / game_layers_name, max_layers_document_bytes).value_or(""));
    const auto kit = link_info(folder / game_plants_name / plant_kit_name);
    return Json::object({
        {"jeu", game.paks_dir && is_folder(*game.paks_dir) && game.usmap_path && is_file(*game.usmap_path)},
        {"pret", layers.has_value()},
        {"couches", layers.value_or(nullptr)},
        {"plantes", kit && is_plain_file(*kit)},
    });
}

LibraryResult<Json> extract_game_textures(const InstalledGame& game, const Path& cache_dir, std::mutex& preparing) {
    MARL_TRY(const auto files, require_game(game));
    // Does not wait: a second request gets the conflict at once. The lock is held until the
    // function returns, so the state below is read before another preparation through this mutex
    // can delete the document.
    const std::unique_lock only_one(preparing, std::try_to_lock);
    if (!only_one) return library_conflict("rendu-jeu-occupe", "textures du jeu : déjà en cours");
    MARL_TRY(prepare(game.game_build, files, game_layers_dir(game.game_build, cache_dir)));
    return game_render_state(game, cache_dir);
}

}  // namespace brix::app
