#include "marl-iostore/repack.hpp"

#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "marl-base/file.hpp"

namespace brix {

Result<> cmd_repack(Arguments arguments) {
    const Path source = to_path(arguments[0]);
    const Path output = to_path(arguments[1]);
    // A container of the game may be copied anywhere but into the game.
    MARL_TRY(const auto game, game_folder_around(source.has_parent_path() ? source.parent_path() : to_path(".")));
    if (game) {
        MARL_TRY(const Path existing_output, canonical_path(output));
        MARL_TRY(const bool inside, is_inside(existing_output, *game));
        if (inside) return invalid("sortie", "la copie s'écrit hors du dossier du jeu");
    }
    MARL_TRY(const size_t count, iostore::repack_container(source, output));
    println("{} morceaux réécrits dans {}", count, arguments[1]);
    return {};
}

}  // namespace brix
