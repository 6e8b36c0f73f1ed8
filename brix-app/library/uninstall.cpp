#include "brix-app/library/uninstall.hpp"

#include <algorithm>

#include "brix-app/library/mods_set.hpp"
#include "marl-base/file.hpp"
#include "marl-base/own_errors.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

/// Takes the registry's files out of ~mods in one switch, and leaves the rest as it is. Goes by the marker as it is
/// now, which a failed install may have widened. Fails with what kept the registry in place, or cut its switch short.
LibraryResult<> withdraw_registry(const Path& path, const std::optional<Path>& paks, const InstallMarker& before,
                                  const StageLibrary& library) {
    if (const auto ours = refuse_library_as_mods(library, path, paks); !ours) return library_error(ours.error());
    MARL_TRY(const Folder mods, hold_mods(path, paks));
    const auto permit = permit_mods_changes(mods);
    MARL_TRY(const File lock, lock_mods(mods, "installation en cours"));
    MARL_TRY(recover_mods(mods));
    MARL_TRY(const auto now, read_usable_marker(mods));
    if (!now) return library_conflict("liste", "plus de liste dans ~mods");
    std::vector<std::string> registry = movable_claims(mods, now->fichiers);
    std::erase_if(registry, [](std::string_view name) { return !is_registry_file(name); });

    auto replacement = marl::begin_replacement(mods, mods_file_set(registry));
    if (!replacement) return detailed_library_failure("suppression", "~mods", replacement.error().text());
    InstallMarker kept = before;
    kept.fichiers = now->fichiers;  // narrowed once the switch is done
    if (const auto written = replacement->write(install_marker_name, install_marker_text(kept)); !written) {
        return detailed_library_failure("liste", "liste de ~mods", written.error().text());
    }
    if (const auto switched = std::move(*replacement).switch_set(); !switched) {
        // Cut short past its turning point, the switch has taken the registry out, and the next start closes it.
        const auto is_present = [&](const std::string& name) { return mods.info(name).has_value(); };
        if (std::ranges::any_of(registry, is_present)) {
            return detailed_library_failure("suppression", "~mods", switched.error().text());
        }
    }
    // The registry is out once the switch is done; a marker that still claims its names narrows at the next install.
    std::ignore = recover_mods(mods);
    return {};
}

LibraryFailure removal_error(std::string_view name, std::string_view cause) {
    return library_failure("suppression", format("{} : {}", name, cause), {std::string(name), std::string(cause)});
}

/// Removes every file that the marker claims, and the marker's claim with them, in one switch.
LibraryResult<size_t> remove_claimed_files(const Folder& mods, const InstallMarker& marker) {
    // Nor does a folder at a name where the marker waits, which the end of the uninstall clears.
    for (const std::string& held : marker_temporaries()) {
        if (stands_as_folder(mods, held)) return removal_error(held, folder_in_the_way().text());
    }
    size_t count = 0;
    for (const std::string& name : marker.fichiers) {
        // Nothing goes unless everything can: a folder at a name of the switch, or at the temporary name of one, stays.
        for (const std::string& held : {name, temporary_of(name)}) {
            if (stands_as_folder(mods, held)) return removal_error(held, folder_in_the_way().text());
        }
        count += mods.info(name) ? 1 : 0;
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

/// The other files of each container of which the marker's text still names one: an install claims a container's three
/// files at once, and narrows the claim only to those that stand.
std::vector<std::string> rest_of_containers(const Folder& mods, const InstallMarker& marker) {
    std::vector<std::string> names;
    for (const std::string& name : marker.fichiers) {
        const std::string base = name.substr(0, name.rfind('.'));
        for (const std::string_view extension : container_extensions) {
            std::string file = base + std::string(extension);
            if (!marker.claims(file) && std::ranges::find(names, file) == names.end() && mods.info(file))
                names.push_back(std::move(file));
        }
    }
    return names;
}

/// What a damaged marker still shows as ours: the names that its text reads whole, the rest of their containers, and
/// the copies of what the library built.
void add_known_files(const Folder& mods, InstallMarker& marker, const StageLibrary& library) {
    for (std::string& name : rest_of_containers(mods, marker)) marker.fichiers.push_back(std::move(name));
    for (std::string& name : copies_of_library(mods, library)) {
        if (!marker.claims(name)) marker.fichiers.push_back(std::move(name));
    }
}

/// Whether `name` is an entry of the folder itself, and not a way out of it.
bool is_entry_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\\') &&
           !name.contains(':');
}

/// What a damaged marker leaves in ~mods, by name: what its list names besides our containers' files, and the files
/// named as only our installs name theirs that neither it nor the library shows as ours. Such a file may be ours, or
/// another's of the same name, and nothing tells which: it stays, and the answer says so, so that the user can go on
/// while it stands.
std::vector<std::string> left_by_damaged_marker(const Folder& mods, const InstallMarker& marker) {
    std::vector<std::string> left;
    for (const std::string& name : marker.strangers) {
        if (is_entry_name(name) && mods.info(name) && std::ranges::find(left, name) == left.end()) {
            left.push_back(name);
        }
    }
    for (const std::string& name : mods.list().value_or(std::vector<std::string>())) {
        if (is_our_container_file(name) && !marker.claims(name) && std::ranges::find(left, name) == left.end()) {
            left.push_back(name);
        }
    }
    std::ranges::sort(left);
    return left;
}

/// The files that an earlier uninstall could not tell ours: those that are copies of what the library built go, as
/// claimed files do; the others stay, and are given back.
std::vector<std::string> take_known_unknowns(const Folder& mods, InstallMarker& marker, const StageLibrary& library) {
    const std::vector<std::string> copies = copies_of_library(mods, library);
    std::vector<std::string> left;
    for (const std::string& name : marker.inconnus) {
        if (!mods.info(name) || marker.claims(name)) continue;
        if (std::ranges::find(copies, name) != copies.end()) {
            marker.fichiers.push_back(name);
        } else {
            left.push_back(name);
        }
    }
    return left;
}

}  // namespace

LibraryResult<Json> uninstall_from_game(const Path& path, const std::optional<Path>& paks,
                                        const StageLibrary& library) {
    if (is_game_running()) {
        return library_conflict(game_running_uninstall_code, "le jeu tourne : ferme-le avant de désinstaller");
    }
    if (!is_folder(path)) return Json::object({{"retires", 0}});
    if (const auto ours = refuse_library_as_mods(library, path, paks); !ours) return library_error(ours.error());
    MARL_TRY(Folder mods, hold_mods(path, paks));
    const auto permit = permit_mods_changes(mods);
    if (!read_install_marker(mods)) {
        if (!left_unmarked(mods)) return Json::object({{"retires", 0}});
        const bool only_leftovers = holds_only_leftovers(mods);
        // An install holds the lock from its first step, long before its marker stands: it is under way, and would put
        // its files there after this.
        auto lock = lock_mods(mods, "installation en cours");
        if (!lock && lock.error().code == "installation-en-cours") return std::unexpected(std::move(lock.error()));
        // Otherwise what an install or uninstall killed at its start or end left.
        if (lock && left_unmarked(mods)) std::ignore = leave_mods(std::move(mods), *std::move(lock), only_leftovers);
        return Json::object({{"retires", 0}});
    }
    // A folder at the marker's name, which no switch replaces, leaves nothing to record what goes: refused as the
    // install refuses it, before anything changes.
    if (stands_as_folder(mods, install_marker_name)) MARL_TRY(read_usable_marker(mods));
    MARL_TRY(File lock, lock_mods(mods, "installation en cours"));
    MARL_TRY(recover_mods(mods));
    // A damaged marker is read for what it still shows as ours: that goes, and what it names besides stays.
    auto marker = read_install_marker(mods);
    std::vector<std::string> left;
    if (marker && marker->damage) {
        add_known_files(mods, *marker, library);
        left = left_by_damaged_marker(mods, *marker);
    } else if (marker) {
        left = take_known_unknowns(mods, *marker, library);
    }
    size_t count = 0;
    if (marker) {
        MARL_TRY(count, remove_claimed_files(mods, *marker));
    }
    // What may be ours stays recorded, never the marker's name alone: an uninstall by the library that built it, or an
    // install of the same build, can still take it.
    std::vector<std::string> unknown = left;
    std::erase_if(unknown, [](std::string_view name) { return !is_our_container_file(name); });
    if (!unknown.empty()) {
        const InstallMarker kept{
            .cree = marker->cree, .speciales = Json::array(), .build = marker->build, .inconnus = std::move(unknown)};
        MARL_TRY(write_install_marker(mods, kept));
        if (const auto released = release_mods(mods, std::move(lock)); !released) {
            return removal_error(mods_lock_name, released.error().text());
        }
    } else if (const auto removed = mods.remove(install_marker_name); !removed && !removed.error().not_found()) {
        return detailed_library_failure("liste", "liste", removed.error().text());
    } else if (const auto gone = leave_mods(std::move(mods), std::move(lock), marker && marker->cree); !gone) {
        return removal_error(mods_lock_name, gone.error().text());
    }
    Json answer = Json::object({{"retires", count}});
    if (!left.empty()) answer.set("laisses", Json::array_of(left));
    return answer;
}

std::optional<std::string> left_in_mods_text(const Json& answer) {
    const std::span<const Json> left = answer["laisses"].items();
    if (left.empty()) return std::nullopt;
    std::vector<std::string> names;
    for (const Json& name : left) names.emplace_back(name.as_string().value_or(""));
    return format("rien ne montre que l'app a posé {}, {} dans ~mods", join(names, ", "),
                  left.size() == 1 ? "laissé" : "laissés");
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
    if (const auto withdrawn = withdraw_registry(*game.mods_dir, game.paks_dir, *marker, library); !withdrawn) {
        return format("{} : registre à refaire ({}) ; retrait impossible : {}", update, installed.error().message,
                      withdrawn.error().message);
    }
    return format("{} : registre retiré, à refaire ({})", update, installed.error().message);
}

}  // namespace brix::app
