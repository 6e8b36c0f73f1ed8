#pragma once

// What the 3D view takes from the installed game: ground textures and a plant kit, prepared once for each build of
// the game, then served as files.

#include <mutex>

#include "brix-app/library/game.hpp"

namespace brix::app {

/// The folder in the preview's cache that holds a folder for each build of the game.
inline constexpr std::string_view game_builds_folder = "rendu-jeu";
/// The ground layers' document, inside the folder of a build.
inline constexpr std::string_view game_layers_name = "couches.json";
/// The plant kit's folder, inside the folder of a build.
inline constexpr std::string_view game_plants_name = "plantes";

/// Holds what was prepared from this build of the game, inside the preview's cache. It may not exist.
[[nodiscard]] Path game_layers_dir(const std::optional<std::string>& game_build, const Path& cache_dir);

/// {"jeu", "pret", "couches", "plantes"}: whether the game is there, and what is prepared.
[[nodiscard]] Json game_render_state(const InstalledGame& game, const Path& cache_dir);

/// Prepares everything anew on the calling thread, and returns the state. Refused while another preparation holds
/// `preparing`.
[[nodiscard]] LibraryResult<Json> extract_game_textures(const InstalledGame& game, const Path& cache_dir,
                                                        std::mutex& preparing);

}  // namespace brix::app
