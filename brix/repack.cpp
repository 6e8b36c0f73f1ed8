#include "marl-iostore/repack.hpp"

#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "marl-base/file.hpp"

namespace brix {

Result<> cmd_repack(Arguments arguments, std::string_view /*usage*/) {
    const Path utoc = to_path(arguments[0]);
    const Path output = to_path(arguments[1]);
    // A container of the game may be copied anywhere but into the game.
    MARL_TRY(const auto game, game_folder_around(utoc.has_parent_path() ? utoc.parent_path() : to_path(".")));
    if (game) {
        MARL_TRY(const Path existing_output, canonical_path(output));
        MARL_TRY(const bool inside, is_inside(existing_output, *game));
        if (inside) return invalid("sortie", "la copie s'écrit hors du dossier du jeu");
    }
    // The container's own folder is refused below, and gets no lock file.
    std::optional<File> lock;
    if (!same_file(output, utoc.parent_path().empty() ? Path(".") : utoc.parent_path())) {
        MARL_TRY(lock, lock_output_folder(output));
    }
    MARL_TRY(const size_t count, iostore::repack_container(utoc, output));
    println("{} morceaux réécrits dans {}", count, arguments[1]);
    return {};
}

}  // namespace brix
