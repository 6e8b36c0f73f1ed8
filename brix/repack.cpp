#include "marl-iostore/repack.hpp"

#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "marl-base/file.hpp"
#include "marl-base/quote.hpp"
#include "marl-stage/stage.hpp"
#include "marl-stage/stage_folder.hpp"

namespace brix {

Result<> cmd_repack(Arguments arguments, std::string_view /*usage*/) {
    const Path utoc = to_path(arguments[0]);
    const Path output = to_path(arguments[1]);
    // Once the copy's own checks have passed: a container may be copied anywhere but into a game, and the folder is
    // then taken.
    std::optional<File> lock;
    const std::string name = path_text(utoc.stem());
    const auto take_folder = [&](const Folder& folder) -> Result<> {
        // Windows takes such a name for the stage's own container, whose side files its copy would leave standing.
        if (const auto stage = marl::stage::stage_of_container_in_any_case(name);
            stage && marl::stage::stage_container_name(*stage) != name) {
            return invalid("nom de conteneur", "{} : celui de la spéciale {} dans une autre casse", quoted_text(name),
                           marl::stage::stage_container_name(*stage));
        }
        // Neither into the game of the container nor into one around the folder itself, where a copy of a container
        // taken out of its game would go back in.
        const Path source = utoc.has_parent_path() ? utoc.parent_path() : to_path(".");
        MARL_TRY(const auto paks, iostore::paks_folder_around(source));
        MARL_TRY(check_output_outside_game(folder.path(), paks, "la copie s'écrit hors du dossier du jeu {}", output));
        MARL_TRY(lock, lock_output_folder(folder));
        // A stage's container goes where a stage of its id may stand, or have been cut short, as a build of it would.
        if (const auto stage = marl::stage::stage_of_container(name))
            MARL_TRY(marl::stage::settle_stage_folder(folder, *stage));
        return {};
    };
    MARL_TRY(const size_t count,
             iostore::repack_container(utoc, output, take_folder, marl::stage::container_set_in_stage_folder));
    println("{} morceaux réécrits dans {}", count, arguments[1]);
    return {};
}

}  // namespace brix
