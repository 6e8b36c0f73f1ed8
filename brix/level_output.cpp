#include "brix/level_output.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/text.hpp"

namespace brix {

Result<std::vector<Path>> positional_paths(Arguments arguments, bool (*takes_value)(std::string_view option),
                                           std::span<const std::string_view> options) {
    std::vector<Path> paths;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const bool is_value = i > 0 && takes_value(arguments[i - 1]);
        if (is_value) continue;
        if (joined_option(arguments[i], options)) return joined_value_error(arguments[i]);
        if (!arguments[i].starts_with("--")) paths.push_back(to_path(arguments[i]));
    }
    return paths;
}

std::optional<std::string> first_option_value(Arguments arguments, std::string_view option) {
    const auto found = std::ranges::find(arguments, option);
    if (arguments.end() - found < 2) return std::nullopt;
    return found[1];
}

Result<> check_level_id(std::string_view id, size_t max_size) {
    if (id.empty() || id.size() > max_size || !std::ranges::all_of(id, is_alphanumeric)) {
        return invalid("id", "{} : lettres et chiffres ASCII", id);
    }
    return {};
}

Result<std::optional<Path>> game_folder_around(const Path& path) {
    MARL_TRY(const Path resolved, canonical_path(path));
    const auto is_named = [](const Path& folder, std::string_view name) {
        return equals_ignoring_case(path_text(folder.filename()), name);
    };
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

Result<> check_outside_game(const Path& folder, const Path& paks, std::string_view refusal) {
    MARL_TRY(const auto game, game_folder_around(paks));
    MARL_TRY(const Path paks_folder, canonical_path(paks));
    MARL_TRY(const bool inside, is_inside(folder, game.value_or(paks_folder)));
    if (inside) return invalid("sortie", "{}", refusal);
    return {};
}

Result<File> lock_output_folder(const Path& folder) {
    MARL_TRY(auto lock, lock_folder(folder, output_lock_name));
    if (!lock) return invalid("sortie", "un autre brix écrit déjà dans {} : attends qu'il finisse", path_text(folder));
    return *std::move(lock);
}

}  // namespace brix
