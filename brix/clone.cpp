#include "marl-stage/packages/clone.hpp"

#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "marl-base/file.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/stage.hpp"
#include "marl-stage/stage_folder.hpp"

namespace brix {
namespace {

using namespace marl::stage;

constexpr size_t max_leftovers_shown = 12;

constexpr auto& options = clone_options_with_value;

/// Every option, known or not, takes the argument after it.
bool takes_value(std::string_view option) { return option.starts_with("--"); }

CellFilter cell_filter(std::string selection) {
    return [=](std::string_view cell) {
        return selection == "all" || (selection != "none" && cell.starts_with(selection));
    };
}

Result<Bytes> unchanged_package(std::string_view, Bytes bytes) { return bytes; }

void print_packages(std::span<const ClonedPackage> packages) {
    size_t cells = 0;
    size_t host_names_in_cells = 0;
    uint64_t size = 0;
    for (const ClonedPackage& package : packages) {
        size += package.bytes_read;
        const std::span leftovers = package.leftover_names;
        if (package.old_path.contains(generated_infix)) {
            ++cells;
            host_names_in_cells += leftovers.size();
            continue;
        }
        println("{} → {} : {} noms renommés, {} exports rehachés", package.old_path, package.new_path,
                package.renamed_names, package.rehashed_exports);
        for (const std::string& name : leftovers.first(std::min(leftovers.size(), max_leftovers_shown))) {
            println("    reste : {}", name);
        }
    }
    println("{} cellules ({} noms citant encore l'hôte), {:.1f} Mo", cells, host_names_in_cells, megabytes(size));
}

}  // namespace

Result<> cmd_clone(Arguments arguments, std::string_view usage) {
    MARL_TRY(const auto folders, positional_paths(arguments, takes_value, options));
    if (folders.size() != 2) return usage_error(usage);
    const Path& paks = folders[0];
    const Path& output = folders[1];
    const std::string id = first_option_value(arguments, "--id").value_or("BrixHafrenClone");
    MARL_TRY(check_level_id(id));
    const CellFilter keep_cell = cell_filter(first_option_value(arguments, "--cells").value_or("all"));
    // Held once: a link that is pointed elsewhere meanwhile, or the folder moved away, leads nothing elsewhere.
    MARL_TRY(const Folder existing_output, hold_output_folder(output));
    MARL_TRY(
        check_output_outside_game(existing_output.path(), paks, "le clone s'écrit hors du dossier du jeu {}", output));
    MARL_TRY(const auto game, uasset::GameIndex::load(paks));

    MARL_TRY(const File lock, lock_output_folder(existing_output));
    // The container is a stage's, whose build may have been cut short in its switch here: its journal names the side
    // files too, which the container's own set does not know. And the folder holds no other stage.
    MARL_TRY(settle_stage_folder(existing_output, id));
    const std::string name = stage_container_name(id);
    std::vector<ClonedPackage> packages;
    const auto fill = [&](iostore::ContainerWriter& writer) -> Result<> {
        MARL_TRY(packages, clone_level(game, host_clone_spec(id), keep_cell, unchanged_package, writer));
        return {};
    };
    // Written as the stage's set, so that the side files of an earlier build of the id leave with its container.
    MARL_TRY(
        iostore::write_container_alone(existing_output, stage_file_set(id), name, iostore::game_mount_point, fill));

    print_packages(packages);
    println("niveau : {}", principal_object_path(stage_level_path(id)));
    println("écrit : {}", path_text(output / to_path(name + ".utoc")));
    return {};
}

}  // namespace brix
