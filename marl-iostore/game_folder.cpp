#include "marl-iostore/game_folder.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "marl-base/file.hpp"
#include "marl-base/text.hpp"

namespace marl::iostore {

namespace {

bool is_named(const Path& folder, std::string_view name) {
    return equals_ignoring_case(path_text(folder.filename()), name);
}

}  // namespace

Result<std::optional<Path>> game_folder_around(const Path& path) {
    MARL_TRY(const Path resolved, canonical_path(path));
    for (Path paks = resolved; paks.has_relative_path(); paks = paks.parent_path()) {
        const Path content = paks.parent_path();
        const Path game = content.parent_path();
        // Content/Paks right under a drive or the root would make every folder of it the game's.
        if (!is_named(paks, "Paks") || !is_named(content, "Content") || !game.has_relative_path()) continue;
        // Steam installs the game's folder into one of its own, beside the engine and the launcher.
        const Path install = game.parent_path();
        const Path library = install.parent_path();
        const bool from_steam = is_named(library, "common") && is_named(library.parent_path(), "steamapps");
        return from_steam ? install : game;
    }
    return std::nullopt;
}

Result<std::optional<Path>> paks_folder_around(const Path& folder) {
    MARL_TRY(const Path resolved, canonical_path(folder));
    for (Path paks = resolved; paks.has_relative_path(); paks = paks.parent_path()) {
        if (is_named(paks, "Paks") && is_named(paks.parent_path(), "Content")) return paks;
    }
    for (Path game = resolved; game.has_relative_path(); game = game.parent_path()) {
        if (const Path paks = game / "Content" / "Paks"; is_folder(paks)) return paks;
        // Steam's install folder holds the game's folder beside the engine's.
        const Path library = game.parent_path();
        if (!is_named(library, "common") || !is_named(library.parent_path(), "steamapps")) continue;
        for (const Path& inner : list_folder(game).value_or(std::vector<Path>())) {
            if (const Path paks = inner / "Content" / "Paks"; is_folder(paks)) return paks;
        }
    }
    return std::nullopt;
}

Result<> check_outside_game(const Path& folder, const Path& paks, std::string_view refusal) {
    MARL_TRY(const auto game, game_folder_around(paks));
    MARL_TRY(const Path paks_folder, canonical_path(paks));
    MARL_TRY(const bool inside, is_inside(folder, game.value_or(paks_folder)));
    if (inside) return invalid("sortie", "{}", refusal);
    return {};
}

GamePlace game_place_by_identity(const Path& folder, const Path& paks) {
    // From the resolved Paks folder: its path names the game's folder, where the walk up stops.
    const auto resolved = canonical_path(paks);
    if (!resolved) return GamePlace::outside;
    const auto game = game_folder_around(*resolved).value_or(std::nullopt);
    std::vector<std::array<uint64_t, 2>> game_folders;  // the Paks folder first
    for (Path up = *resolved;; up = up.parent_path()) {
        if (const auto info = file_info(up)) game_folders.push_back(info->identity);
        if (game_folders.empty() || !game || up == *game || up == up.parent_path()) break;
    }
    // From the path with its links and ".." resolved: the parent of "a/.." is not "a".
    const Path start = resolve_path(folder).value_or(folder);
    for (Path up = start;; up = up.parent_path()) {
        if (const auto info = file_info(up)) {
            const auto found = std::ranges::find(game_folders, info->identity);
            if (found == game_folders.begin()) return up == start ? GamePlace::paks : GamePlace::in_paks;
            if (found != game_folders.end()) return GamePlace::in_game;
        }
        if (up == up.parent_path() || !up.has_relative_path()) return GamePlace::outside;
    }
}

Result<> check_not_mounted_from_game(const Path& folder, const Path& paks, std::string_view refusal) {
    if (game_place_by_identity(folder, paks) != GamePlace::outside) return invalid("sortie", "{}", refusal);
    return {};
}

}  // namespace marl::iostore
