#include "brix-app/library/uninstall.hpp"

#include <algorithm>

#include "brix-app/library/mods_set.hpp"
#include "marl-base/file.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

/// Takes the registry's files out of ~mods in one switch, and leaves the rest as it is. Goes by the marker as it is
/// now, which a failed install may have widened.
void withdraw_registry(const Path& mods, const std::optional<Path>& paks, const InstallMarker& before) {
    if (!check_mods_place(mods, paks)) return;
    auto lock = lock_mods(mods, "");
    if (!lock || !recover_mods(mods)) return;
    const auto now = read_install_marker(mods);
    if (!now || now->damage) return;
    std::vector<std::string> registry = movable_claims(mods, now->fichiers);
    std::erase_if(registry, [](std::string_view name) { return !is_registry_file(name); });

    auto replacement = marl::begin_replacement(mods, mods_file_set(registry));
    InstallMarker kept = before;
    kept.fichiers = now->fichiers;  // narrowed once the switch is done
    if (!replacement || !replacement->write(install_marker_name, install_marker_text(kept))) return;
    if (std::move(*replacement).switch_set()) std::ignore = recover_mods(mods);
}

LibraryFailure removal_error(std::string_view name, std::string_view cause) {
    return library_failure("suppression", format("{} : {}", name, cause), {std::string(name), std::string(cause)});
}

/// Removes every file that the marker claims, and the marker's claim with them, in one switch.
LibraryResult<size_t> remove_claimed_files(const Path& mods, const InstallMarker& marker) {
    size_t count = 0;
    for (const std::string& name : marker.fichiers) {
        // Nothing goes unless everything can: a folder at a name of the switch, or at the temporary name of one, stays.
        for (const std::string& held : {name, temporary_of(name)}) {
            if (stands_as_folder(mods / to_path(held))) {
                return removal_error(held, folder_in_the_way().text());
            }
        }
        count += link_info(mods / to_path(name)) ? 1 : 0;
    }
    auto replacement = marl::begin_replacement(mods, mods_file_set(marker.fichiers));
    if (!replacement) return removal_error("~mods", replacement.error().text());
    // Claims all until the end, as every marker that a switch writes does.
    InstallMarker leaving = marker;
    leaving.speciales = Json::array();
    leaving.damage.reset();
    if (const auto written = replacement->write(install_marker_name, install_marker_text(leaving)); !written) {
        return detailed_library_failure("liste", "liste", written.error().text());
    }
    if (const auto switched = std::move(*replacement).switch_set(); !switched) {
        return removal_error("~mods", switched.error().text());
    }
    return count;
}

bool same_file_contents(const Path& a, const Path& b) {
    const auto first = link_info(a);
    const auto second = link_info(b);
    if (!first || !second || first->kind != FileKind::File || second->kind != FileKind::File ||
        first->size != second->size) {
        return false;
    }
    const auto first_bytes = read_file(a);
    const auto second_bytes = first_bytes ? read_file(b) : first_bytes;
    return first_bytes && second_bytes && *first_bytes == *second_bytes;
}

/// The container files of ~mods that are, byte for byte, what the library built: whatever a damaged marker no longer
/// says, those are surely ours.
std::vector<std::string> copies_of_library(const Path& mods, const StageLibrary& library) {
    std::vector<Path> sources;
    const auto add_container = [&](const Path& folder, std::string_view name) {
        for (const std::string_view extension : container_extensions) {
            sources.push_back(folder / to_path(std::string(name) + std::string(extension)));
        }
    };
    for (const StageFolder& stage : list_stages(library))
        add_container(stage.build_dir(), speciale_container_name(stage.id));
    add_container(registry_dir(library), registry_container_name);

    std::vector<std::string> names;
    for (const Path& source : sources) {
        if (same_file_contents(source, mods / source.filename())) names.push_back(path_text(source.filename()));
    }
    return names;
}

/// Whether the name is one that only our installs give: a stage's container or the registry's.
bool looks_like_ours(std::string_view name) {
    return (name.starts_with("brix_s_") || is_registry_file(name)) && has_container_extension(name);
}

/// The other files of each container of which the marker's text still names one: an install claims a container's three
/// files at once, and narrows the claim only to those that stand.
std::vector<std::string> rest_of_containers(const Path& mods, const InstallMarker& marker) {
    std::vector<std::string> names;
    for (const std::string& name : marker.fichiers) {
        const std::string base = name.substr(0, name.rfind('.'));
        for (const std::string_view extension : container_extensions) {
            std::string file = base + std::string(extension);
            if (!marker.claims(file) && std::ranges::find(names, file) == names.end() &&
                link_info(mods / to_path(file)))
                names.push_back(std::move(file));
        }
    }
    return names;
}

/// What a damaged marker still shows as ours: the names that its text reads whole, the rest of their containers, and
/// the copies of what the library built.
void add_known_files(const Path& mods, InstallMarker& marker, const StageLibrary& library) {
    for (std::string& name : rest_of_containers(mods, marker)) marker.fichiers.push_back(std::move(name));
    for (std::string& name : copies_of_library(mods, library)) {
        if (!marker.claims(name)) marker.fichiers.push_back(std::move(name));
    }
}

/// A damaged marker stays while a file that only our installs would place is shown as ours neither by it nor by the
/// library: removed, it would leave that file unclaimed for good, where the file may be ours, or another's of the same
/// name, and nothing tells which. Nothing is removed then, as whenever not all of ours can go.
LibraryResult<> check_nothing_of_ours_unknown(const Path& mods, const InstallMarker& marker) {
    std::vector<std::string> unknown;
    for (const Path& file : list_folder(mods).value_or(std::vector<Path>())) {
        const std::string name = path_text(file.filename());
        if (looks_like_ours(name) && !marker.claims(name)) unknown.push_back(name);
    }
    if (unknown.empty()) return {};
    std::ranges::sort(unknown);
    const std::string path = path_text(mods / install_marker_name);
    return library_conflict(
        "liste-abimee",
        format("{} est abîmé ({}) : ni lui ni la bibliothèque ne montrent que {} sont à nous ; désinstalle depuis "
               "Stagewright avec la bibliothèque qui les a construits, ou ôte-les de ~mods puis désinstalle",
               path, *marker.damage, join(unknown, ", ")),
        {path, *marker.damage});
}

}  // namespace

LibraryResult<Json> uninstall_from_game(const Path& mods, const std::optional<Path>& paks,
                                        const StageLibrary& library) {
    if (is_game_running()) {
        return library_conflict(game_running_uninstall_code, "le jeu tourne : ferme-le avant de désinstaller");
    }
    if (!is_folder(mods)) return Json::object({{"retires", 0}});
    MARL_TRY(check_mods_place(mods, paks));
    if (!read_install_marker(mods)) {
        // Unless somebody holds the lock, and so is changing ~mods now.
        if (left_unmarked(mods)) {
            if (auto lock = lock_mods(mods, ""); lock && left_unmarked(mods)) {
                std::ignore = leave_mods(mods, *std::move(lock), false);
            }
        }
        return Json::object({{"retires", 0}});
    }
    MARL_TRY(File lock, lock_mods(mods, "installation en cours"));
    MARL_TRY(recover_mods(mods));
    // A damaged marker is read for what it still shows as ours: that goes, unless a file that may be ours is unknown.
    auto marker = read_install_marker(mods);
    if (marker && marker->damage) {
        add_known_files(mods, *marker, library);
        MARL_TRY(check_nothing_of_ours_unknown(mods, *marker));
    }
    size_t count = 0;
    if (marker) {
        MARL_TRY(count, remove_claimed_files(mods, *marker));
    }
    if (const auto removed = remove_file_if_present(mods / install_marker_name); !removed) {
        return detailed_library_failure("liste", "liste", removed.error().text());
    }
    if (const auto left = leave_mods(mods, std::move(lock), marker && marker->cree); !left) {
        return removal_error(mods_lock_name, left.error().text());
    }
    return Json::object({{"retires", count}});
}

LibraryResult<Json> post_uninstall(const InstalledGame& game, const StageLibrary& library) {
    MARL_TRY(const auto lock, take_install_lock("installation en cours"));
    if (!game.mods_dir) return unknown_mods_error();
    return uninstall_from_game(*game.mods_dir, game.paks_dir, library);
}

std::optional<std::string> refresh_install_after_game_update(const InstalledGame& game, StageLibrary& library,
                                                             const Path& brix_exe, const HoldBuilds& hold_builds) {
    if (!game.mods_dir || !game.game_build) return std::nullopt;
    const auto marker = read_install_marker(*game.mods_dir);
    if (!marker || marker->damage || marker->build == *game.game_build || !marker->claims_registry() ||
        is_game_running()) {
        return std::nullopt;
    }

    const std::string update =
        format("jeu mis à jour ({} → {})", marker->build.as_string().value_or("inconnue"), *game.game_build);
    const auto installed = install_into_game(game, library, brix_exe, hold_builds);
    if (installed) return update + " : registre refait";
    withdraw_registry(*game.mods_dir, game.paks_dir, *marker);
    return format("{} : registre retiré, à refaire ({})", update, installed.error().message);
}

}  // namespace brix::app
