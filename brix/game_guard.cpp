#include "brix/game_guard.hpp"

#include <algorithm>
#include <array>

#include "marl-base/file.hpp"
#include "marl-base/platform/game_guard.hpp"
#include "marl-iostore/game_folder.hpp"

namespace brix {
namespace {

/// The commands whose first argument is the game's Paks folder, which need not lie in a folder named "Content".
constexpr std::array<std::string_view, 3> given_paks = {"stage", "clone", "registry"};

/// The game's own folder around `paks`, or `paks` itself where it lies in no installed game's folder.
Result<> guard_game_of(const Path& paks) {
    MARL_TRY(const auto game, iostore::game_folder_around(paks));
    const Path guarded = game.value_or(paks);
    MARL_TRY(in_writing(naming(guarded, guard_game_folder(guarded, guarded))));
    return {};
}

/// `path`, or the nearest folder above it that stands; "." where none does.
Path nearest_standing_folder(Path path) {
    for (; !path.empty(); path = path.parent_path()) {
        if (const auto info = file_info(path); info && info->kind == FileKind::Folder) return path;
        if (path == path.parent_path()) break;
    }
    return to_path(".");
}

}  // namespace

Result<> guard_known_games(std::string_view command, Arguments arguments) {
    const bool first_is_paks = std::ranges::find(given_paks, command) != given_paks.end();
    bool first = true;
    for (const std::string& argument : arguments) {
        if (argument.starts_with("--")) continue;
        const Path path = to_path(argument);
        const auto standing = file_info(path);
        const bool is_paks = std::exchange(first, false) && first_is_paks;
        if (is_paks && standing && standing->kind == FileKind::Folder) MARL_TRY(guard_game_of(path));
        // A file that does not stand, as a container whose switch was cut once its table of contents had gone, is
        // placed by the folder that it would lie in.
        const Path folder =
            nearest_standing_folder(standing && standing->kind == FileKind::Folder ? path : path.parent_path());
        // One that cannot be placed guards nothing: a command checks the folders that it writes itself.
        const auto paks = iostore::paks_folder_around(folder);
        if (paks && *paks) MARL_TRY(guard_game_of(**paks));
    }
    return {};
}

}  // namespace brix
