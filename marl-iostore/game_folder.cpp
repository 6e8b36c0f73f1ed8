#include "marl-iostore/game_folder.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "marl-base/file.hpp"
#include "marl-base/naming.hpp"
#include "marl-base/platform/mounts.hpp"
#include "marl-base/text.hpp"

namespace marl::iostore {

namespace {

bool is_named(const Path& folder, std::string_view name) {
    return equals_ignoring_case(path_text(folder.filename()), name);
}

/// The game's folder found by the names on the way up from a path, and whether it is Steam's install folder of it.
struct FoundGame {
    Path folder;
    bool installed_by_steam = false;
};

/// The game's folder by the names on the way up from `resolved`.
std::optional<FoundGame> game_on_path(const Path& resolved) {
    for (Path paks = resolved; paks.has_relative_path(); paks = paks.parent_path()) {
        const Path content = paks.parent_path();
        const Path game = content.parent_path();
        // Content/Paks right under a drive or the root would make every folder of it the game's.
        if (!is_named(paks, "Paks") || !is_named(content, "Content") || !game.has_relative_path()) continue;
        // Steam installs the game's folder into one of its own, beside the engine and the launcher.
        const Path install = game.parent_path();
        const Path library = install.parent_path();
        const bool from_steam = is_named(library, "common") && is_named(library.parent_path(), "steamapps");
        return FoundGame{from_steam ? install : game, from_steam};
    }
    return std::nullopt;
}

/// The Paks folder by the names on the way up from `resolved`, or below one of them.
std::optional<Path> paks_folder_on_path(const Path& resolved) {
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

/// What `find` finds from the resolved path, or else from another path to the same folder through another mount of its
/// volume: a Paks folder given by a bind mount of it lies in the game all the same.
std::optional<Path> found_by_any_path(const Path& resolved, std::optional<Path> (*find)(const Path&)) {
    if (auto found = find(resolved)) return found;
    const auto mounts = MountTable::read();
    if (!mounts) return std::nullopt;
    for (const Path& other : mounts->other_paths(resolved)) {
        if (auto found = find(other)) return found;
    }
    return std::nullopt;
}

/// The path to the folder `resolved` that lies in the installed game, with the game's folder, the same whichever path
/// leads there: of every path to it, the first that reaches Steam's install folder, or else the first that finds the
/// game. A drive or a mount made for a folder of the game cuts the names above it from that path, so that Steam's
/// install folder is only seen from another.
std::optional<std::pair<Path, FoundGame>> path_in_game(const Path& resolved) {
    auto first = game_on_path(resolved);
    if (first && first->installed_by_steam) return std::pair(resolved, std::move(*first));
    std::optional<std::pair<Path, FoundGame>> found;
    if (first) found.emplace(resolved, std::move(*first));
    const auto mounts = MountTable::read();
    if (!mounts) return found;
    for (const Path& other : mounts->other_paths(resolved)) {
        auto game = game_on_path(other);
        if (!game) continue;
        if (game->installed_by_steam) return std::pair(other, std::move(*game));
        if (!found) found.emplace(other, std::move(*game));
    }
    return found;
}

/// The path to the Paks folder `resolved` that lies in the installed game, with the game's folder.
std::optional<std::pair<Path, Path>> paks_in_game(const Path& resolved) {
    auto found = path_in_game(resolved);
    if (!found) return std::nullopt;
    return std::pair(std::move(found->first), std::move(found->second.folder));
}

/// Where `existing` lies by the mount it is on: a folder deeper in the game mounted elsewhere has none of the game's
/// folders on its way up, but lies on the game's volume under the game's own place there. Outside when the system
/// tells no mounts.
GamePlace game_place_by_mount(const Path& existing, const Path& paks, const std::optional<Path>& game) {
    const auto mounts = MountTable::read();
    if (!mounts) return GamePlace::outside;
    const auto place = mounts->place_of(existing);
    if (!place) return GamePlace::outside;
    const auto lies_in_one = [&](const std::vector<VolumePlace>& areas) {
        return std::ranges::any_of(areas, [&](const VolumePlace& area) { return lies_in(*place, area); });
    };
    const auto paks_places = mounts->places_under(paks);
    if (lies_in_one(paks_places)) return *place == paks_places.front() ? GamePlace::paks : GamePlace::in_paks;
    if (game && lies_in_one(mounts->places_under(*game))) return GamePlace::in_game;
    return GamePlace::outside;
}

/// Whether `canonical`, the canonical path of `paks`, leads to the very folder that `paks` does. The text that the
/// system tells for a descriptor, as "/proc/self/fd/3" leads to, is the folder's path where it was opened: for a folder
/// held from another mount namespace, or removed since, it leads to another folder here, whose place is not the game's.
bool leads_to_same_folder(const Path& paks, const Path& canonical) {
    const auto given = file_info(paks);
    const auto found = file_info(canonical);
    return given && found && given->identity == found->identity;
}

/// The canonical path of `path`, which must lead to the folder that `path` does: where it leads elsewhere, nothing can
/// be told of the game around it.
Result<Path> placed_path(const Path& path) {
    MARL_TRY(const Path resolved, canonical_path(path));
    if (!leads_to_same_folder(path, resolved)) {
        return invalid("dossier", "{} : {} est un autre dossier", path_text(path), path_text(resolved));
    }
    return resolved;
}

}  // namespace

Result<std::optional<Path>> game_folder_around(const Path& path) {
    MARL_TRY(const Path resolved, placed_path(path));
    auto found = path_in_game(resolved);
    return found ? std::optional(std::move(found->second.folder)) : std::nullopt;
}

Result<std::optional<Path>> paks_folder_around(const Path& folder) {
    MARL_TRY(const Path resolved, placed_path(folder));
    return found_by_any_path(resolved, paks_folder_on_path);
}

Failure refuse_output_in_game(const OutputRefusal& refusal, const Path& game) {
    return invalid("sortie", "{}",
                   naming_once(path_text(refusal.output), fmt::format(fmt::runtime(refusal.words), path_text(game))));
}

Result<> check_outside_game(const Path& folder, const Path& paks, const OutputRefusal& refusal) {
    MARL_TRY(const Path paks_folder, canonical_path(paks));
    // A Paks folder that cannot be placed may hold anything of the game's: it is the game that the refusal names.
    if (!leads_to_same_folder(paks, paks_folder)) return refuse_output_in_game(refusal, paks);
    MARL_TRY(const auto game, game_folder_around(paks_folder));
    MARL_TRY(const bool inside, is_inside(folder, game.value_or(paks_folder)));
    if (inside) return refuse_output_in_game(refusal, game.value_or(paks_folder));
    return {};
}

GamePlace game_place_by_identity(const Path& folder, const Path& paks) {
    // From the resolved Paks folder: its path names the game's folder, where the walk up stops.
    const auto given = canonical_path(paks);
    if (!given) return GamePlace::outside;
    // One that cannot be placed may be anywhere in the game.
    if (!leads_to_same_folder(paks, *given)) return GamePlace::in_game;
    // By the path that lies in the game, when the Paks folder was given through a mount of it.
    const auto in_game = paks_in_game(*given);
    const Path& resolved = in_game ? in_game->first : *given;
    const std::optional<Path> game = in_game ? std::optional(in_game->second) : std::nullopt;
    std::vector<std::array<uint64_t, 2>> game_folders;  // the Paks folder first
    for (Path up = resolved;; up = up.parent_path()) {
        if (const auto info = file_info(up)) game_folders.push_back(info->identity);
        if (game_folders.empty() || !game || up == *game || up == up.parent_path()) break;
    }
    // From the path with its links and ".." resolved: the parent of "a/.." is not "a".
    const Path start = resolve_path(folder).value_or(folder);
    std::optional<Path> nearest;  // the nearest existing on the way up, which decides by its mount
    for (Path up = start;; up = up.parent_path()) {
        if (const auto info = file_info(up)) {
            if (!nearest) nearest = up;
            const auto found = std::ranges::find(game_folders, info->identity);
            if (found == game_folders.begin()) return up == start ? GamePlace::paks : GamePlace::in_paks;
            if (found != game_folders.end()) return GamePlace::in_game;
        }
        if (up == up.parent_path() || !up.has_relative_path()) break;
    }
    if (!nearest) return GamePlace::outside;
    const GamePlace place = game_place_by_mount(*nearest, resolved, game);
    return place == GamePlace::paks && *nearest != start ? GamePlace::in_paks : place;
}

Result<> check_not_mounted_from_game(const Path& folder, const Path& paks, const OutputRefusal& refusal) {
    if (game_place_by_identity(folder, paks) == GamePlace::outside) return {};
    // The game's folder by the path that lies in it, as the walk by identity took it.
    const auto resolved = canonical_path(paks);
    const auto in_game = resolved ? paks_in_game(*resolved) : std::nullopt;
    return refuse_output_in_game(refusal, in_game ? in_game->second : resolved.value_or(paks));
}

Result<> check_written_outside_game(const Path& folder, const std::optional<Path>& paks, const OutputRefusal& refusal) {
    std::vector<Path> games;
    if (paks) games.push_back(*paks);
    MARL_TRY(Path standing, resolve_path(folder));
    while (!is_folder(standing) && standing.has_relative_path()) standing = standing.parent_path();
    if (is_folder(standing)) {
        MARL_TRY(const auto around, paks_folder_around(standing));
        if (around) games.push_back(*around);
    }
    for (const Path& game_paks : games) {
        MARL_TRY(check_outside_game(folder, game_paks, refusal));
        MARL_TRY(check_not_mounted_from_game(folder, game_paks, refusal));
    }
    return {};
}

}  // namespace marl::iostore
